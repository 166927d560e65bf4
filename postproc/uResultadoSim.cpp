/*
 * Reads a simulation results text file one step at a time and computes sums, averages and capped
 * totals over columns of the current step. TLectorDeLineas delivers lines, TEncabezadoQuoral
 * consumes the header up to the first step, and TResultadoSim then keeps one line of look-ahead so
 * it can recognise the end of the file. LeerPaso overwrites valores, which the aggregates read, so
 * a step must be read before they are called. Column lists come from ColumnasDeVariable and hold
 * either one column per time block or a single one.
 */
#include "postproc/uResultadoSim.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "model/uauxiliares.h"
#include "model/ufechas.h"

// ---------------------------------------------------------------------------------------------
// Lines through a fixed buffer
// ---------------------------------------------------------------------------------------------

TLectorDeLineas::TLectorDeLineas(const std::string& archivo) : archivo_(archivo) {
  // Binary mode leaves line ends untouched on every platform; LeerLinea removes the "\r" itself.
  f_ = std::fopen(archivo.c_str(), "rb");
  if (f_ == nullptr) throw std::runtime_error("No se pudo abrir el archivo: " + archivo);
}

TLectorDeLineas::~TLectorDeLineas() {
  if (f_ != nullptr) std::fclose(f_);
}

// Overwrites the buffer, so it may be called only once its bytes are used up. A read of zero bytes
// is the end of the file unless the stream reports an error, which raises.
bool TLectorDeLineas::llenar() {
  pos_ = 0;
  fin_ = std::fread(buf_.data(), 1, buf_.size(), f_);
  if (fin_ == 0 && std::ferror(f_)) throw std::runtime_error("Error de lectura del archivo: " + archivo_);
  return fin_ > 0;
}

// False means that not one byte was left. An empty line returns true with linea empty, and a last
// line without a line break is still delivered.
bool TLectorDeLineas::LeerLinea(std::string& linea) {
  linea.clear();
  bool algo = false;
  for (;;) {
    if (pos_ >= fin_ && !llenar()) break;
    algo = true;
    const char* ini = buf_.data() + pos_;
    const void* nl = std::memchr(ini, '\n', fin_ - pos_);
    if (nl != nullptr) {
      const size_t n = static_cast<const char*>(nl) - ini;
      linea.append(ini, n);
      pos_ += n + 1;
      break;
    }
    // No line break in what is left of the buffer: this piece is kept and the loop refills, so a
    // line may be longer than the buffer.
    linea.append(ini, fin_ - pos_);
    pos_ = fin_;
  }
  // Done once the line is complete, because "\r" and "\n" can fall into different buffer loads.
  if (!linea.empty() && linea.back() == '\r') linea.pop_back();
  return algo;
}

// With the buffer used up, the end can be known only by trying to read more, so this call may
// advance the file. The bytes it loads remain available to LeerLinea.
bool TLectorDeLineas::Fin() { return pos_ >= fin_ && !llenar(); }

void TLectorDeLineas::Rebobinar() {
  std::rewind(f_);
  // Marks the buffer as used up; otherwise the next line would come from the bytes loaded before
  // the rewind.
  pos_ = fin_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Fields
// ---------------------------------------------------------------------------------------------

namespace {

// Drops blanks and control characters at both ends. The cast keeps UTF-8 bytes, negative where
// char is signed, from counting as below 33. The result points into the caller's text and copies
// nothing.
std::string_view recortar(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) < 33) ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) < 33) --b;
  return s.substr(a, b - a);
}

// Both characters must be consumed, so "1 " raises instead of reading as 1. The caller must have
// checked that desde + 2 lies within t; texto serves the message.
int dosDigitos(std::string_view t, size_t desde, std::string_view texto) {
  int v = 0;
  const auto r = std::from_chars(t.data() + desde, t.data() + desde + 2, v);
  if (r.ec != std::errc() || r.ptr != t.data() + desde + 2)
    throw std::runtime_error("\"" + std::string(texto) + "\" no es una fecha válida");
  return v;
}

// The number must fill the trimmed field: an empty field, "12x" and a value beyond 32 bits all
// raise.
int32_t enteroDeCampo(std::string_view campo) {
  campo = recortar(campo);
  int32_t v = 0;
  const auto r = std::from_chars(campo.data(), campo.data() + campo.size(), v);
  if (r.ec != std::errc() || r.ptr != campo.data() + campo.size())
    throw std::runtime_error("\"" + std::string(campo) + "\" no es un valor entero válido");
  return v;
}

NReal realDeCampo(std::string_view campo) {
  campo = recortar(campo);
  // std::from_chars does not accept a leading "+", so it is removed first.
  if (!campo.empty() && campo.front() == '+') campo.remove_prefix(1);
  NReal v = 0.0;
  const auto r = std::from_chars(campo.data(), campo.data() + campo.size(), v);
  if (r.ec != std::errc() || r.ptr != campo.data() + campo.size())
    throw std::runtime_error("\"" + std::string(campo) + "\" no es un valor de punto flotante válido");
  return v;
}

// The rest of the line after its first field.
std::string sinPrimerCampo(std::string linea) {
  NextCampo(linea);
  return linea;
}

}  // namespace

// Fields are taken by position: in "2024-03-05 14:30" the year starts at 0, the month at 5, the
// day at 8, the hour at 11 and the minutes at 14. The separators are not examined and seconds are
// ignored. A text of 10 to 12 characters is a date at midnight; one of 13 to 15 has an hour but no
// minutes.
NReal StrToFechaResultados(std::string_view texto) {
  const std::string_view t = recortar(texto);
  if (t.size() < 10) throw std::runtime_error("\"" + std::string(texto) + "\" no es una fecha válida");
  int anio = 0;
  const auto r = std::from_chars(t.data(), t.data() + 4, anio);
  if (r.ec != std::errc() || r.ptr != t.data() + 4)
    throw std::runtime_error("\"" + std::string(texto) + "\" no es una fecha válida");
  const int mes = dosDigitos(t, 5, texto), dia = dosDigitos(t, 8, texto);
  int hora = 0, minuto = 0;
  if (t.size() >= 13) {
    hora = dosDigitos(t, 11, texto);
    if (t.size() >= 16) minuto = dosDigitos(t, 14, texto);
  }
  return EncodeDate(anio, mes, dia) + EncodeTime(hora, minuto, 0);
}

// Removes the field and its tab from linea and returns it trimmed. The last field leaves linea
// empty, which is what the loops over a header row test for: "A\tB\t" yields "A" and "B", with no
// third field.
std::string NextCampo(std::string& linea) {
  const size_t p = linea.find('\t');
  std::string campo;
  if (p == std::string::npos) {
    campo = std::string(recortar(linea));
    linea.clear();
  } else {
    campo = std::string(recortar(std::string_view(linea).substr(0, p)));
    linea.erase(0, p + 1);
  }
  return campo;
}

// ---------------------------------------------------------------------------------------------
// Header
// ---------------------------------------------------------------------------------------------

TEncabezadoQuoral::TEncabezadoQuoral(TLectorDeLineas& f) {
  std::string linea;
  // Counts the lines as it goes, because Reiniciar later needs to know where the first chronicle
  // block starts. It returns a copy, so r can be cut up without touching linea.
  auto leer = [&] {
    f.LeerLinea(linea);
    ++lineasLeidas;
    return linea;
  };
  static constexpr std::string_view kVersion = "Versión del simulador:";
  leer();
  // The version line is optional; when it is absent, the line just read already is the one with
  // the simulation start.
  if (linea.compare(0, kVersion.size(), kVersion) == 0) {
    version = std::string(recortar(std::string_view(linea).substr(kVersion.size())));
    leer();
  }
  inicioSimulacion = StrToFechaResultados(sinPrimerCampo(linea));
  std::string r = leer();
  NextCampo(r);
  FechaIniSim = StrToFechaResultados(NextCampo(r));
  NextCampo(r);
  FechaFinSim = StrToFechaResultados(NextCampo(r));
  // The three counts occupy one line each, in this order.
  for (int32_t* v : {&NCronicas, &NPasos, &NPostes}) {
    r = sinPrimerCampo(leer());
    *v = NextInt(r);
  }
  // Stops a negative count from becoming an enormous size in the assign below, and zero blocks
  // from giving a step of zero hours to divide by.
  if (NPostes < 1) throw std::runtime_error("NPostes: " + std::to_string(NPostes) + " en el archivo " + f.archivo());
  DurPos.assign(static_cast<size_t>(NPostes), 0.0);
  r = sinPrimerCampo(leer());
  for (NReal& d : DurPos) d = NextFloat(r);
  // The step length is the sum of its blocks: durations of 2, 10 and 12 hours give 24, and the
  // inverse is stored for the weighted averages.
  horasPaso = 0.0;
  for (NReal d : DurPos) horasPaso += d;
  invHorasPaso = 1.0 / horasPaso;
  r = sinPrimerCampo(leer());
  NActores = NextInt(r);
  leer();  // heading of the actor list
  actores.reserve(static_cast<size_t>(std::max(NActores, 0)));
  for (int32_t k = 0; k < NActores; ++k) {
    r = leer();
    std::string nombre = NextCampo(r);
    std::string clase = NextCampo(r);
    std::string info = NextCampo(r);
    actores.emplace_back(std::move(nombre), std::move(clase), std::move(info));
  }
  // The count so far plus one, so that it includes the empty line which opens the first chronicle
  // block.
  lineasAntesDeCronicas = lineasLeidas + 1;
  leer();  // the empty line of the first chronicle block
  r = sinPrimerCampo(leer());
  primeraCronica = NextInt(r);
  NextCampo(r);
  semilla = NextInt(r);
  r = leer();
  // This row decides the number of columns, and with it the size of valores. A blank field between
  // tabs still counts as a column.
  while (!r.empty()) {
    ++NColumnas;
    nombresCosas.push_back(NextCampo(r));
  }
  r = leer();
  unidades.reserve(nombresCosas.size());
  while (!r.empty()) {
    std::string u = NextCampo(r);
    // Units are stored in brackets whichever way the file has them: "MW" becomes "[MW]" and "[MW]"
    // stays.
    if (u.find('[') == std::string::npos) u = "[" + u + "]";
    unidades.push_back(std::move(u));
  }
  r = leer();
  while (!r.empty()) nombresVariables.push_back(NextCampo(r));
  leer();  // the row of index texts
}

// ---------------------------------------------------------------------------------------------
// One results file
// ---------------------------------------------------------------------------------------------

TResultadoSim::TResultadoSim(const std::string& archivo_) { abrir(archivo_); }

TResultadoSim::~TResultadoSim() = default;

// The header must be read first, since it leaves the reader at the first step line and supplies
// the column count. The final AvanzarLinea loads that line as look-ahead, so the first LeerPaso
// returns the first step.
void TResultadoSim::abrir(const std::string& archivo_) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(archivo_, ec))
    throw std::runtime_error("TResultadoSim.Create: error, no se encuentra el archivo " + archivo_);
  archivo = archivo_;
  f_ = std::make_unique<TLectorDeLineas>(archivo_);
  encabezadoPropio_ = std::make_unique<TEncabezadoQuoral>(*f_);
  // A plain pointer to the header owned by encabezadoPropio_; it is valid as long as that object
  // is.
  encabezado = encabezadoPropio_.get();
  valores.assign(static_cast<size_t>(encabezado->NColumnas), 0.0);
  cronica = encabezado->primeraCronica;
  semilla = encabezado->semilla;
  lineaSiguiente.clear();
  AvanzarLinea();
}

// Moves the look-ahead into actual_ and reads the next line. Swapping lets the two strings reuse
// their storage, and the old content left in lineaSiguiente is cleared by LeerLinea.
void TResultadoSim::AvanzarLinea() {
  actual_.swap(lineaSiguiente);
  hayLookAhead_ = f_->LeerLinea(lineaSiguiente);
}

// Column 0 is an integer, column 1 a date and the rest are reals. Fields beyond the header's
// column count are ignored.
void TResultadoSim::parsearPaso(const std::string& p) {
  const size_t n = valores.size();
  std::string_view resto(p);
  auto campo = [&](size_t) {
    // After the last field resto becomes a view with a null pointer, so asking for one more
    // raises. A line ending in a tab instead leaves an empty field, which fails later as an
    // invalid number.
    if (resto.data() == nullptr)
      throw std::runtime_error("Línea de paso incompleta en el archivo " + archivo);
    const size_t t = resto.find('\t');
    std::string_view c;
    if (t == std::string_view::npos) {
      c = resto;
      resto = std::string_view();
    } else {
      c = resto.substr(0, t);
      resto.remove_prefix(t + 1);
    }
    return c;
  };
  if (n > 0) valores[0] = enteroDeCampo(campo(0));
  if (n > 1) valores[1] = StrToFechaResultados(campo(1));
  for (size_t i = 2; i < n; ++i) valores[i] = realDeCampo(campo(i));
}

// Ask FinDeArchivo first: an empty line is taken for the start of a new chronicle, not for the end
// of the file.
void TResultadoSim::LeerPaso() {
  AvanzarLinea();
  if (actual_.empty()) {
    AvanzarLinea();
    std::string r = actual_;
    NextCampo(r);
    cronica = NextInt(r);
    NextCampo(r);
    semilla = NextInt(r);
    // Five lines on from the chronicle line: names, units, variables and index texts are skipped,
    // and the fifth is the chronicle's first step.
    for (int k = 0; k < 5; ++k) AvanzarLinea();
  }
  parsearPaso(actual_);
}

bool TResultadoSim::FinDeArchivo() {
  if (hayLookAhead_ && !f_->Fin()) return false;
  // The look-ahead is the file's last line: the closing line of a complete file. A file cut
  // short after a step line still yields that step.
  if (!hayLookAhead_) return true;
  const std::string_view t = recortar(lineaSiguiente);
  // A step line starts with its integer column, so a first character other than a digit means that
  // no step is left.
  return t.empty() || !(t.front() >= '0' && t.front() <= '9');
}

// Advances until the empty line of the first block is the look-ahead. LeerPaso then treats it like
// a change of chronicle, which restores cronica and semilla and leaves the first step in valores.
void TResultadoSim::Reiniciar() {
  f_->Rebobinar();
  lineaSiguiente.clear();
  for (int32_t k = 0; k < encabezado->lineasAntesDeCronicas; ++k) AvanzarLinea();
  LeerPaso();
}

void TResultadoSim::ReiniciarYLeerPaso() {
  Reiniciar();
  LeerPaso();
}

// Steps are numbered from 1. Dates up to the start give 1, and dates from the end onwards give
// NPasos + 1, one past the last step.
int32_t TResultadoSim::FechaToKPaso(NReal fecha) const {
  const TEncabezadoQuoral& e = *encabezado;
  if (fecha <= e.FechaIniSim) return 1;
  if (fecha >= e.FechaFinSim) return e.NPasos + 1;
  // The small addend guards against rounding before truncation: with 24-hour steps, a date two
  // days after the start may compute as 1.9999999, and still gives step 3.
  return static_cast<int32_t>((fecha - e.FechaIniSim) / (e.horasPaso / 24.0) + 0.0001) + 1;
}

// Gives the start of step k, the inverse of FechaToKPaso: with 24-hour steps, k = 3 is two days
// after the start.
NReal TResultadoSim::KPasoToFecha(int32_t k) const {
  return encabezado->FechaIniSim + (k - 1) * encabezado->horasPaso / 24.0;
}

// Returns the first match, or -1. The name "-" also matches the columns headed "Sala". The search
// stops at the shorter of the two rows, so a short header row is not overrun.
int32_t TResultadoSim::BuscarColumna(const std::string& cosa, const std::string& variable) const {
  const TEncabezadoQuoral& e = *encabezado;
  const size_t n = std::min(e.nombresVariables.size(), e.nombresCosas.size());
  for (size_t i = 0; i < n; ++i)
    if (e.nombresVariables[i] == variable && (e.nombresCosas[i] == cosa || (cosa == "-" && e.nombresCosas[i] == "Sala")))
      return static_cast<int32_t>(i);
  return -1;
}

// Looks for one column per block, such as "X_P1" to "X_P3" with three blocks. If one is missing,
// the partial list is dropped and the plain name "X" is tried, giving a single column. The result
// is never empty: failure raises.
TDAofNInt TResultadoSim::ColumnasDeVariable(const std::string& cosa, const std::string& variable) const {
  TDAofNInt res;
  for (int32_t j = 1; j <= encabezado->NPostes; ++j) {
    const int32_t c = BuscarColumna(cosa, variable + "_P" + std::to_string(j));
    if (c < 0) {
      res.clear();
      break;
    }
    res.push_back(c);
  }
  if (!res.empty()) return res;
  const int32_t c = BuscarColumna(cosa, variable);
  if (c < 0) {
    if (variable == "CFaux")
      throw std::runtime_error("No encontré variable: " + variable + " del actor: " + cosa +
                               ". Asegurese de haber ejecutado la simulación seleccionando un Costo Futuro Auxiliar.");
    throw std::runtime_error("No encontré variable: " + variable + " del actor: " + cosa);
  }
  return {c};
}

// ---------------------------------------------------------------------------------------------
// Aggregates
// ---------------------------------------------------------------------------------------------

namespace {
// A list shorter than the number of blocks repeats its last column, which is how a variable with a
// single column gets a value in each block. c must not be empty, because size() - 1 would wrap
// around.
inline size_t bloque(const TDAofNInt& c, size_t p) { return static_cast<size_t>(c[std::min(p, c.size() - 1)]); }
}  // namespace

NReal TResultadoSim::suma(const TDAofNInt& c) const {
  NReal s = 0.0;
  for (int32_t j : c) s += valores[static_cast<size_t>(j)];
  return s;
}

// Unweighted: block durations play no part here. An empty list would divide zero by zero.
NReal TResultadoSim::promedio(const TDAofNInt& c) const { return suma(c) / static_cast<NReal>(c.size()); }

NReal TResultadoSim::maximo(const TDAofNInt& c) const {
  // Starting value below realistic data; it is also what an empty list returns.
  NReal m = -1.7e308;
  for (int32_t j : c) {
    const NReal v = valores[static_cast<size_t>(j)];
    if (!(m >= v)) m = v;
  }
  return m;
}

// Splits the sum by sign, overwriting both outputs: 5, -2 and 3 give 8 and -2.
void TResultadoSim::sumaConSigno(const TDAofNInt& c, NReal& positivos, NReal& negativos) const {
  positivos = 0.0;
  negativos = 0.0;
  for (int32_t j : c) {
    const NReal v = valores[static_cast<size_t>(j)];
    if (v >= 0.0)
      positivos += v;
    else
      negativos += v;
  }
}

// Weighted sum of the group totals; a needs at least one coefficient per group in C.
NReal TResultadoSim::combinar(const std::vector<TDAofNInt>& C, const TDAofNReal& a) const {
  NReal s = 0.0;
  for (size_t i = 0; i < C.size(); ++i) s += a[i] * suma(C[i]);
  return s;
}

NReal TResultadoSim::suma_m(const std::vector<TDAofNInt>& C) const {
  NReal s = 0.0;
  for (const TDAofNInt& c : C) s += suma(c);
  return s;
}

// Divides by the total number of columns, so larger groups weigh more: {10, 20, 30} and {40} give
// 100 / 4 = 25, not the 30 that averaging the two averages would give.
NReal TResultadoSim::promedio_m(const std::vector<TDAofNInt>& C) const {
  size_t n = 0;
  for (const TDAofNInt& c : C) n += c.size();
  return suma_m(C) / static_cast<NReal>(n);
}

// Adds up the maximum of each group; it is not the overall maximum. {3, 5} and {2, 7} give 12.
NReal TResultadoSim::maximo_m(const std::vector<TDAofNInt>& C) const {
  NReal s = 0.0;
  for (const TDAofNInt& c : C) s += maximo(c);
  return s;
}

NReal TResultadoSim::sumaProductoConDurpos(const TDAofNInt& c) const {
  return sumaProductoConDurposHasta(c, encabezado->NPostes);
}

// Value times hours over the first n blocks, with n limited to the range from 0 to the number of
// blocks. With durations 2, 10 and 12, a single column holding 100 and n = 2 give 1200.
NReal TResultadoSim::sumaProductoConDurposHasta(const TDAofNInt& c, int32_t n) const {
  NReal s = 0.0;
  const TDAofNReal& d = encabezado->DurPos;
  const size_t m = std::min(static_cast<size_t>(std::max(n, 0)), d.size());
  for (size_t p = 0; p < m; ++p) s += valores[bloque(c, p)] * d[p];
  return s;
}

NReal TResultadoSim::promedioPonderadoPorDurpos(const TDAofNInt& c) const {
  return sumaProductoConDurpos(c) * encabezado->invHorasPaso;
}

NReal TResultadoSim::sumaProductoConDurpos_m(const std::vector<TDAofNInt>& C) const {
  NReal s = 0.0;
  for (const TDAofNInt& c : C) s += sumaProductoConDurpos(c);
  return s;
}

NReal TResultadoSim::promedioPonderadoConDurpos_m(const std::vector<TDAofNInt>& C) const {
  return sumaProductoConDurpos_m(C) * encabezado->invHorasPaso;
}

// Cuts the value of each block at tope before weighting, and puts the excess in recorte. A value
// of 120 with tope 100 over 2 hours adds 200 to the result and 40 to recorte, so the two together
// equal the uncapped total.
NReal TResultadoSim::sumaProductoConDurposTopeado(const TDAofNInt& c, NReal tope, NReal& recorte) const {
  NReal s = 0.0;
  recorte = 0.0;
  const TDAofNReal& d = encabezado->DurPos;
  for (size_t p = 0; p < d.size(); ++p) {
    const NReal x = valores[bloque(c, p)];
    if (tope >= x) {
      s += x * d[p];
    } else {
      s += tope * d[p];
      recorte += (x - tope) * d[p];
    }
  }
  return s;
}

// Two modes over the product of A, B and the duration. Without separarPorTope, B is cut at tope: A
// = 3, B = 120, tope = 100 and 2 hours add 600 to the result and 120 to recorte. With it, the
// whole block goes to one side or the other, and multiplicarPorB, ignored in the first mode,
// decides whether B is a factor or just the selector.
NReal TResultadoSim::sumaDobleProductoConDurposTopeado(const TDAofNInt& cA, const TDAofNInt& cB, NReal tope,
                                                       NReal& recorte, bool separarPorTope, bool multiplicarPorB) const {
  NReal s = 0.0;
  recorte = 0.0;
  const TDAofNReal& d = encabezado->DurPos;
  for (size_t p = 0; p < d.size(); ++p) {
    const NReal a = valores[bloque(cA, p)], b = valores[bloque(cB, p)];
    if (!separarPorTope) {
      if (tope >= b) {
        s += a * b * d[p];
      } else {
        s += a * tope * d[p];
        recorte += (b - tope) * a * d[p];
      }
    } else {
      const NReal w = multiplicarPorB ? a * d[p] * b : a * d[p];
      // A B equal to tope goes to recorte here, whereas in the other mode it counts in full
      // towards the result.
      if (b < tope)
        s += w;
      else
        recorte += w;
    }
  }
  return s;
}
