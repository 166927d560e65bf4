#include "sources/uDatosHistoricos.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr NReal kAnio = 365.2425;
constexpr NReal kSemana = 168.57346153846154;  // hours of a week of 365.2425/52 days

// Fractional part keeping the sign of x.
NReal frac(NReal x) { return x - std::trunc(x); }

}  // namespace

TDatosHistoricos::TDatosHistoricos(const std::string& archivo) : TSeriesDeDatos(archivo) { calcularFechasH(); }

TDatosHistoricos::TDatosHistoricos(std::istream& entrada, const std::string& archivo)
    : TSeriesDeDatos(entrada, archivo) {
  calcularFechasH();
}

void TDatosHistoricos::calcularFechasH() {
  fechaPrimera = std::make_unique<TFecha>(dtPrimeraMuestra);
  NReal p = PeriodoDeMuestreo_horas;
  if (std::abs(p - kSemana) < 0.25) p = kSemana;
  dtPaso = p * 0.041666666666666664;
  pasosPorDia = 1.0 / dtPaso;
  NPuntos = NPuntosPorSerie;
  anioIniH = anioIni;
  mesIniH = static_cast<int16_t>(mesIni);
  diaIniH = static_cast<int16_t>(diaIni);
  nAnios = static_cast<int32_t>(std::trunc(static_cast<NReal>(NPuntosPorSerie) * dtPaso / 365.0 + 0.5));
  nAniosMasUno = nAnios + 1;
  NPuntosCiclo = static_cast<int32_t>(std::nearbyint(NPuntosPorCiclo));  // ties to even
  fechaUltima = std::make_unique<TFecha>(fechaPrimera->dt +
                                         std::trunc(static_cast<NReal>(NPuntosPorSerie) * dtPaso + 0.1));
  nPuntosCiclosCompletos = NPuntosCiclo > 0 ? NPuntosCiclo * (NPuntosPorSerie / NPuntosCiclo) : 0;
  dtPrimera = fechaPrimera->dt;
  duracionDatos = fechaUltima->dt - fechaPrimera->dt;
  duracionAnios = static_cast<NReal>(static_cast<float>(std::ceil(duracionDatos / kAnio)) * static_cast<float>(kAnio));
  pasoDivideAlDia = dtPaso < 1.0000057870370371 && frac(1.0 / dtPaso) < 1.1574074074074075e-05;
}

void TDatosHistoricos::PrepararInterpolacion(TDAofNInt& indices, TDAofNReal& pesos) const {
  const size_t n = pasoDivideAlDia ? 1 : 2;
  indices.assign(n, 0);
  pesos.assign(n, 0.0);
}

void TDatosHistoricos::PosicionEnDatos(int32_t desplazamientoAnios, NReal fecha, TDAofNInt& indices,
                                       TDAofNReal& pesos) const {
  const NReal F = dtPrimera, D = duracionDatos, L = duracionAnios, Y = kAnio;
  const NReal aY32 = static_cast<NReal>(static_cast<float>(desplazamientoAnios) * static_cast<float>(kAnio));
  NReal b = L > 0.0 ? frac((fecha - F - aY32) / L) * L : 0.0;
  if (!std::isfinite(b)) b = 0.0;
  // In the tail of the span beyond the records: back to the same time of year (a no-op when the
  // records cover one year or less).
  if (b >= D) b += Y - L;
  if (pasoDivideAlDia) {
    // The time of day of the date. Each turn moves by whole years; records of one year or less
    // cannot take a position beyond their end back, so the turns are bounded.
    for (int vuelta = 0; vuelta < 64; ++vuelta) {
      b += frac(fecha - F - b);
      if (b < 0.0) {
        b += Y;
      } else if (b >= D && Y - L < 0.0) {
        b += Y - L;
      } else {
        break;
      }
    }
  } else if (b < 0.0) {
    // Before the records' start: whole years forward (the span is whole years).
    b += std::ceil(-b / Y) * Y;
    if (b >= D) b += Y - L;
  }
  // Whatever is still outside the records moves by whole days into them (records of one year or
  // less do not cover the last hours of a year).
  if (b >= D) b -= std::floor(b - D) + 1.0;
  if (b < 0.0) b += std::ceil(-b);
  if (!(b >= 0.0 && b < D)) b = 0.0;

  const int32_t n = NPuntosPorSerie;
  if (indices.size() >= 2 && pesos.size() >= 2) {
    const NReal q = b / dtPaso;
    int32_t k = static_cast<int32_t>(std::trunc(q));
    const NReal f = frac(q);
    if (k >= n) k = n > 0 ? n - 1 : 0;
    indices[0] = k;
    pesos[0] = 1.0 - f;
    indices[1] = k + 1 < n ? k + 1 : 0;
    pesos[1] = f;
  } else if (!indices.empty() && !pesos.empty()) {
    const int32_t k = static_cast<int32_t>(std::trunc(b / dtPaso + 0.5));
    indices[0] = k < n ? k : 0;
    pesos[0] = 1.0;
  }
}

NReal TDatosHistoricos::ValorInterpolado(int32_t kSerie, const TDAofNInt& indices, const TDAofNReal& pesos) {
  const TVectR& s = GetSerie(kSerie);
  NReal r = 0.0;
  for (size_t i = 0; i < indices.size() && i < pesos.size(); ++i)
    if (indices[i] >= 0 && indices[i] < s.n) r += pesos[i] * s[indices[i] + 1];
  return r;
}
