/*
 * Gives access to a binary file of hourly reals, either as blocks of consecutive hours or as one
 * value interpolated at a date-time. The constructor checks the header against the file's size and
 * leaves the first day in buffer. Reads after the header go through leer, which clips a request to
 * the hours the file holds; ReadBuff turns a date into an hour index and insists on a full block.
 * ValorEnFecha works on the one-day window from inicioBuffer to finBuffer, which leerBufferPropio
 * moves, so even a lookup changes the object's state.
 */
#include "actors/udatoshorariosdetallados.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "model/uauxiliares.h"
#include "model/ufechas.h"

static_assert(std::endian::native == std::endian::little, "the hourly files are little-endian");

TDatosHorariosDetallados::TDatosHorariosDetallados(std::string archivo_) : archivo(std::move(archivo_)) {
  buffer.assign(24, 0.0);
  f_.open(archivo, std::ios::binary);
  if (!f_) throw std::runtime_error(kMsgDatosHorariosSinUnDia + archivo);
  f_.seekg(0, std::ios::end);
  const std::streamoff tam = f_.tellg();
  f_.seekg(0);
  NReal cab[2] = {0.0, 0.0};
  // A failed tellg gives -1 and is refused here along with files too short for the two header
  // reals.
  if (tam < 16 || !f_.read(reinterpret_cast<char*>(cab), sizeof cab)) {
    f_.close();
    throw std::runtime_error(kMsgDatosHorariosSinUnDia + archivo);
  }
  // The division drops an incomplete last value, which restoDeBytes detects further down.
  nHoras_ = (static_cast<int64_t>(tam) - 16) / 8;
  fechaInicial = cab[0];
  fechaFinal = cab[1];
  // The floor lets a first hour later than midnight share its day with fechaFinal. The 3e6-day
  // limit also keeps the hour count computed below well inside int64_t.
  if (!std::isfinite(fechaInicial) || !std::isfinite(fechaFinal) || fechaFinal < std::floor(fechaInicial) ||
      std::abs(fechaInicial) > 3e6 || std::abs(fechaFinal) > 3e6) {
    f_.close();
    throw std::runtime_error("DatosHorariosDetallados.Create !!! Error. Encabezado dañado. Archivo:" + archivo);
  }
  if (leer(buffer, 0) < 24) {
    f_.close();
    throw std::runtime_error(kMsgDatosHorariosSinUnDia + archivo);
  }
  // The header's days hold 24 values each, from the first hour to the end of the last day.
  const NReal esperadasR = std::round((fechaFinal + 1.0 - fechaInicial) * 24.0);
  // Rounding absorbs the error of dates held as fractions of a day. With fechaInicial 100 and
  // fechaFinal 101 this gives 48 hours, so the file must have 16 + 48 * 8 = 400 bytes; a longer
  // file is refused like a shorter one.
  const int64_t esperadas = static_cast<int64_t>(esperadasR);
  const bool restoDeBytes = (static_cast<int64_t>(tam) - 16) % 8 != 0;
  if (esperadas != nHoras_ || restoDeBytes) {
    f_.close();
    throw std::runtime_error("DatosHorariosDetallados.Create: el archivo " + archivo + " tiene " +
                             std::to_string(nHoras_) + " valores horarios" +
                             (restoDeBytes ? " y " + std::to_string((static_cast<int64_t>(tam) - 16) % 8) + " bytes sueltos" : "") +
                             " y su encabezado (" + DateTimeToStrSistema(fechaInicial) + " a " +
                             DateTimeToStrSistema(fechaFinal) + ", días enteros) pide " +
                             std::to_string(esperadas) + ": se esperaban " + std::to_string(esperadas) +
                             " valores y se encontraron " + std::to_string(nHoras_));
  }
  inicioBuffer = fechaInicial;
  finBuffer = fechaInicial + 1.0;
}

void ExigirValoresHorarios(std::span<const NReal> valores, int64_t primeraHora, NReal fecha, bool noNegativos,
                           NReal maximo, const std::string& archivo, const std::string& quien) {
  for (size_t k = 0; k < valores.size(); ++k) {
    const NReal v = valores[k];
    std::string razon;
    // This test goes first because a NaN would pass both comparisons below.
    if (!std::isfinite(v))
      razon = "debe ser un número finito";
    else if (noNegativos && v < 0.0)
      razon = "no puede ser negativo";
    else if (v > maximo)
      razon = "no puede ser mayor que " + NRealToStrGeneral(maximo, 10);
    else
      continue;
    const int64_t hora = primeraHora + static_cast<int64_t>(k);
    const NReal dt = fecha + static_cast<NReal>(k) / 24.0;
    const std::string cuando = std::isfinite(dt) && std::abs(dt) < 3e6 ? " (" + DateTimeToStrSistema(dt) + ")" : "";
    throw std::runtime_error(quien + ": el archivo de datos horarios " + archivo + " tiene en la hora " +
                             std::to_string(hora + 1) + cuando + " el valor " + NRealToStrGeneral(v, 10) + ": " + razon);
  }
}

void TDatosHorariosDetallados::ExigirValores(bool noNegativos, NReal maximo, const std::string& quien) {
  // Blocks of 1536 hours keep memory small and leave buffer and its window alone. A file of 8784
  // hours takes five full blocks and a last one of 1104.
  TDAofNReal trozo(24 * 64);
  for (int64_t h = 0; h < nHoras_;) {
    const int64_t n = leer(trozo, h);
    // A count of zero would leave h where it is and the loop would not end.
    if (n <= 0) throw std::runtime_error(kMsgDatosHorariosReadBuff + std::string(" Archivo: ") + archivo);
    ExigirValoresHorarios(std::span<const NReal>(trozo.data(), static_cast<size_t>(n)), h,
                          fechaInicial + static_cast<NReal>(h) / 24.0, noNegativos, maximo, archivo, quien);
    h += n;
  }
}

// Returns 0 for an hour outside the file and a smaller count near its end; the rest of destino is
// then left as it was.
int64_t TDatosHorariosDetallados::leer(std::span<NReal> destino, int64_t h) {
  if (h < 0 || h >= nHoras_) return 0;
  const int64_t n = std::min<int64_t>(static_cast<int64_t>(destino.size()), nHoras_ - h);
  // A failed read leaves the stream in an error state in which the next seek and read would fail
  // too.
  f_.clear();
  f_.seekg(16 + h * 8);
  if (!f_.read(reinterpret_cast<char*>(destino.data()), static_cast<std::streamsize>(n * 8))) return f_.gcount() / 8;
  return n;
}

void TDatosHorariosDetallados::ReadBuff(std::span<NReal> destino, NReal dia) {
  const NReal horas = (dia - fechaInicial) * 24.0;
  // Dates are fractions of a day, so hour 5 may come out as 4.9999999; adding 0.1 before
  // truncating gives 5. Negative offsets are treated by magnitude, so -1 stays -1 and is refused
  // below.
  const int64_t h = horas < 0 ? -static_cast<int64_t>(std::trunc(-horas + 0.1)) : static_cast<int64_t>(std::trunc(horas + 0.1));
  if (h < 0 || leer(destino, h) < static_cast<int64_t>(destino.size())) {
    const std::string desde = std::isfinite(dia) && std::abs(dia) < 3e6 ? " (" + DateTimeToStrSistema(dia) + ")" : "";
    throw std::runtime_error(std::string(kMsgDatosHorariosReadBuff) + " Archivo: " + archivo + ", " +
                             std::to_string(destino.size()) + " horas desde la hora " + std::to_string(h + 1) + desde +
                             "; el archivo tiene " + std::to_string(nHoras_) + " horas");
  }
}

void TDatosHorariosDetallados::leerBufferPropio(NReal dia) {
  ReadBuff(buffer, dia);
  inicioBuffer = dia;
  finBuffer = dia + static_cast<NReal>(buffer.size()) / 24.0;
}

NReal TDatosHorariosDetallados::ValorEnFecha(NReal x) {
  if (x < inicioBuffer || !(x < finBuffer)) leerBufferPropio(std::trunc(x));
  const NReal t = (x - inicioBuffer) * 24.0;
  // For a date 5.25 hours into the window, k is 5 and f is 0.25, giving 0.75 of buffer[5] plus
  // 0.25 of buffer[6].
  const auto k = static_cast<int32_t>(std::trunc(t));
  const NReal f = t - k;
  if (k < 23) return (1 - f) * buffer[static_cast<size_t>(k)] + f * buffer[static_cast<size_t>(k) + 1];
  if (finBuffer >= fechaFinal) return buffer[23];
  // The share of hour 23 must be taken before the next load overwrites buffer. Afterwards the
  // window is on the following day, and buffer[0] is the neighbouring hour.
  const NReal v = (1 - f) * buffer[23];
  leerBufferPropio(std::trunc(finBuffer));
  return v + f * buffer[0];
}
