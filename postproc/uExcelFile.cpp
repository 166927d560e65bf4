/*
 * Writes tables and charts into a workbook through a common set of calls, and supplies two
 * workbooks that answer them: one holds the sheets in memory, the other logs calls as text and
 * forwards them to an inner workbook if it has one. The writer keeps a cursor of sheet, row and
 * column, and gathers cells in a buffer that goes out when it fills or the line ends. A sheet must
 * be activated before cells are written, and a range selected before a format is applied. Charts
 * are addressed by name, so a rename changes the handle that later calls must use.
 */
#include "postproc/uExcelFile.h"

#include <cmath>
#include <charconv>
#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "model/uauxiliares.h"

namespace {

bool igualesSinCaso(const std::string& a, const std::string& b) { return minusculas(a) == minusculas(b); }

// A text cell ab followed by an integer cell 3 gives [ab|I3]; an empty span gives [].
std::string listaDeValores(std::span<const TValorCelda> v) {
  std::string s = "[";
  for (size_t i = 0; i < v.size(); ++i) s += (i ? "|" : "") + v[i].ATexto();
  return s + "]";
}

}  // namespace

std::string TValorCelda::ATexto() const {
  switch (tipo) {
    case Tipo::Vacio: return "";
    case Tipo::Texto: return texto;
    case Tipo::Real: return NRealToStrGeneral(real, 15);
    case Tipo::Fecha: return "F" + NRealToStrGeneral(real, 15);
    case Tipo::Entero: return "I" + std::to_string(entero);
  }
  return {};
}

std::string ValorAutoATexto(const TValorAuto& v) {
  struct V {
    std::string operator()(std::monostate) const { return ""; }
    std::string operator()(bool b) const { return b ? "True" : "False"; }
    std::string operator()(int64_t n) const { return std::to_string(n); }
    std::string operator()(double x) const { return NRealToStrGeneral(x, 15); }
    std::string operator()(const std::string& s) const { return s; }
  };
  // The overload is chosen by the alternative held; a value that holds nothing gives empty text,
  // the same as an empty string.
  return std::visit(V{}, v);
}

const std::vector<int32_t>& PaletaPorDefecto() {
  // Built once, on the first call, and kept until the program ends, so callers may hold the
  // reference.
  static const std::vector<int32_t> p = [] {
    const uint32_t rgb[56] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
                              0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
                              0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
                              0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
                              0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
                              0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
                              0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};
    std::vector<int32_t> v;
    // Red and blue change places while green stays: 0x0066CC is stored as 0xCC6600. Repeated
    // colours are kept, because an entry's position is its index.
    for (uint32_t c : rgb)  // red in the low byte
      v.push_back(static_cast<int32_t>(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF)));
    return v;
  }();
  return p;
}

std::string CortarUTF8(const std::string& s, size_t n) {
  if (s.size() <= n) return s;
  // The limit n counts bytes, not characters. For "año" in UTF-8 and n = 2, s[2] is the second
  // byte of ñ, so k steps back to 1 and the result is "a".
  size_t k = n;
  // Back over continuation bytes to the start of the character that does not fit whole.
  while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
  return s.substr(0, k);
}

// Accepts a cell (B3), a block (A1:C5) or whole rows (3:5), with rows and columns counted from 1.
// Missing letters leave the column at 0, which PonerFormato takes as the entire row. On a false
// result the outputs may be partly written, so callers must not use them.
bool ParsearRango(const std::string& rango, int32_t& f1, int32_t& c1, int32_t& f2, int32_t& c2) {
  auto celda = [](std::string_view t, int32_t& f, int32_t& c) {
    size_t i = 0;
    c = 0;
    while (i < t.size() && std::isalpha(static_cast<unsigned char>(t[i]))) {
      // Letters are base-26 digits running from A = 1 to Z = 26, without a zero: AB is 1 * 26 + 2
      // = 28. Case does not matter.
      c = c * 26 + (std::toupper(static_cast<unsigned char>(t[i])) - 'A' + 1);
      ++i;
    }
    // Stops here for empty text and for letters without a row number.
    if (i == t.size()) return false;
    f = 0;
    for (; i < t.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
      f = f * 10 + (t[i] - '0');
    }
    return f >= 1;
  };
  const size_t p = rango.find(':');
  if (p == std::string::npos) {
    if (!celda(rango, f1, c1)) return false;
    // A single cell is returned as a block whose two corners coincide.
    f2 = f1;
    c2 = c1;
    return true;
  }
  return celda(std::string_view(rango).substr(0, p), f1, c1) && celda(std::string_view(rango).substr(p + 1), f2, c2);
}

// ---------------------------------------------------------------------------------------------
// Recorder
// ---------------------------------------------------------------------------------------------

std::string TLibroRegistrador::Version() {
  // Here and in the other logged calls the line is added before forwarding, so a call that throws
  // in the inner workbook still appears in the log.
  llamadas.push_back("Version");
  return interior_ ? interior_->Version() : version;
}
std::vector<int32_t> TLibroRegistrador::Colores() {
  llamadas.push_back("Colors");
  return interior_ ? interior_->Colores() : PaletaPorDefecto();
}
void TLibroRegistrador::AgregarHoja() {
  llamadas.push_back("WorkSheets.Add(,,1,-4167)");
  if (interior_) interior_->AgregarHoja();
}
void TLibroRegistrador::NombrarHoja(int32_t indice, const std::string& nombre) {
  llamadas.push_back("WorkSheets(" + std::to_string(indice) + ").Name=" + nombre);
  if (interior_) interior_->NombrarHoja(indice, nombre);
}
// This query leaves no line in the log. With no inner workbook every name counts as present, which
// lets the writer's sheet checks pass during a pure recording.
bool TLibroRegistrador::ExisteHoja(const std::string& nombre) { return interior_ ? interior_->ExisteHoja(nombre) : true; }
void TLibroRegistrador::SeleccionarHoja(const std::string& nombre) {
  llamadas.push_back("Sheets(" + nombre + ").Select");
  if (interior_) interior_->SeleccionarHoja(nombre);
}
void TLibroRegistrador::PonerValores(const std::string& hoja, int32_t f, int32_t c, std::span<const TValorCelda> v) {
  // The values lie along one row: three of them from row 2, column 2 are logged as B2:D2, a single
  // one as B2.
  const std::string r = v.size() == 1 ? TExcelFile::nombreCelda(f, c)
                                      : TExcelFile::nombreRango(f, c, f, c + static_cast<int32_t>(v.size()) - 1);
  llamadas.push_back(hoja + "!" + r + ".Value=" + listaDeValores(v));
  if (interior_) interior_->PonerValores(hoja, f, c, v);
}
void TLibroRegistrador::PonerFormato(const std::string& hoja, const std::string& rango, const std::string& formato) {
  llamadas.push_back(hoja + "!" + rango + ".NumberFormat=" + formato);
  if (interior_) interior_->PonerFormato(hoja, rango, formato);
}
std::string TLibroRegistrador::AgregarGrafico() {
  llamadas.push_back("Charts.Add");
  return interior_ ? interior_->AgregarGrafico() : "Grafico" + std::to_string(++nGraficos_);
}
void TLibroRegistrador::FuenteDeGrafico(const std::string& g, const std::string& hoja, const std::string& rango) {
  llamadas.push_back("Charts(" + g + ").SetSourceData(" + hoja + "!" + rango + ",2)");
  int32_t f1 = 0, c1 = 0, f2 = 0, c2 = 0;
  // The first column of the range is not counted as a series, so A1:D10 gives 3. A range that
  // cannot be parsed counts as 0 here instead of throwing.
  series_[minusculas(g)] = ParsearRango(rango, f1, c1, f2, c2) ? c2 - c1 : 0;
  if (interior_) interior_->FuenteDeGrafico(g, hoja, rango);
}
void TLibroRegistrador::Grafico(const std::string& g, const std::string& objeto, const std::string& miembro,
                                const TValorAuto& valor) {
  std::string l = "Charts(" + g + ")" + (objeto.empty() ? "" : "." + objeto) + "." + miembro;
  // A call without a value, such as Activate, is logged without the equals sign.
  if (!std::holds_alternative<std::monostate>(valor)) l += "=" + ValorAutoATexto(valor);
  llamadas.push_back(l);
  if (miembro == "Name" && objeto.empty() && std::holds_alternative<std::string>(valor)) {
    // A rename carries the series count over to the new name, so CantidadDeSeries finds it there.
    // If no source has been set yet there is nothing to carry, and FuenteDeGrafico stores the
    // count later under the name it receives.
    auto it = series_.find(minusculas(g));
    if (it != series_.end()) series_[minusculas(std::get<std::string>(valor))] = it->second;
  }
  if (interior_) interior_->Grafico(g, objeto, miembro, valor);
}
int32_t TLibroRegistrador::CantidadDeSeries(const std::string& g) {
  llamadas.push_back("Charts(" + g + ").SeriesCollection.Count");
  // The inner workbook's answer takes precedence over the count kept here.
  if (interior_) return interior_->CantidadDeSeries(g);
  auto it = series_.find(minusculas(g));
  return it == series_.end() ? 0 : it->second;
}

// ---------------------------------------------------------------------------------------------
// Workbook in memory
// ---------------------------------------------------------------------------------------------

const TValorAuto* TLibroEnMemoria::THoja::propiedad(const std::string& clave) const {
  // Keys are stored in lower case by Grafico, so the lookup must fold them the same way. A null
  // result means the property was never set.
  auto it = propiedades.find(minusculas(clave));
  return it == propiedades.end() ? nullptr : &it->second;
}

int32_t TLibroEnMemoria::buscar(const std::string& nombre) const {
  // Worksheets and charts share one list and therefore one set of names, compared without regard
  // to case. The result is a position that shifts when a sheet is inserted before it.
  for (size_t i = 0; i < hojas.size(); ++i)
    if (igualesSinCaso(hojas[i].nombre, nombre)) return static_cast<int32_t>(i);
  return -1;
}

// The reference points into the vector hojas, so it must not be kept across AgregarHoja or
// AgregarGrafico, whose insertion can move the elements.
TLibroEnMemoria::THoja& TLibroEnMemoria::hoja(const std::string& nombre) {
  const int32_t i = buscar(nombre);
  if (i < 0) throw std::runtime_error("El libro no tiene la hoja " + nombre);
  return hojas[static_cast<size_t>(i)];
}

const TLibroEnMemoria::THoja* TLibroEnMemoria::Hoja(const std::string& nombre) const {
  const int32_t i = buscar(nombre);
  return i < 0 ? nullptr : &hojas[static_cast<size_t>(i)];
}

const TLibroEnMemoria::TCelda* TLibroEnMemoria::Celda(const std::string& h, int32_t f, int32_t c) const {
  const THoja* p = Hoja(h);
  // Rows have different lengths and exist as far as something was written, so a valid coordinate
  // beyond them gives null rather than an empty cell.
  if (p == nullptr || f < 1 || c < 1 || static_cast<size_t>(f) > p->filas.size()) return nullptr;
  const auto& fila = p->filas[static_cast<size_t>(f - 1)];
  if (static_cast<size_t>(c) > fila.size()) return nullptr;
  return &fila[static_cast<size_t>(c - 1)];
}

void TLibroEnMemoria::AgregarHoja() {
  // The new sheet goes in just before the active one, or first if none is active.
  const size_t pos = activa < 0 ? 0 : static_cast<size_t>(activa);
  THoja h;
  int32_t n = 1;
  while (buscar("Hoja" + std::to_string(n)) >= 0) ++n;
  h.nombre = "Hoja" + std::to_string(n);
  hojas.insert(hojas.begin() + static_cast<std::ptrdiff_t>(pos), std::move(h));
  // The insertion pushed the active sheet one place to the right; without this step activa would
  // point at the new sheet.
  if (activa >= 0) ++activa;
}

void TLibroEnMemoria::NombrarHoja(int32_t indice, const std::string& nombre) {
  int32_t k = 0;
  for (THoja& h : hojas) {
    // The index counts worksheets from 1 and passes over charts: in Grafico1, Hoja1, Hoja2 the
    // index 2 means Hoja2.
    if (h.esGrafico) continue;
    if (++k == indice) {
      const int32_t otra = buscar(nombre);
      // Comparing addresses lets a sheet take its own name again, for instance to change just its
      // case.
      if (otra >= 0 && &hojas[static_cast<size_t>(otra)] != &h)
        throw std::runtime_error("Ya hay una hoja de nombre " + nombre + " en el libro");
      h.nombre = nombre;
      return;
    }
  }
  throw std::runtime_error("El libro no tiene la hoja número " + std::to_string(indice));
}

void TLibroEnMemoria::SeleccionarHoja(const std::string& nombre) {
  const int32_t i = buscar(nombre);
  if (i < 0) throw std::runtime_error("El libro no tiene la hoja " + nombre);
  activa = i;
}

void TLibroEnMemoria::PonerValores(const std::string& nombre, int32_t f, int32_t c, std::span<const TValorCelda> v) {
  THoja& h = hoja(nombre);
  if (f < 1 || c < 1) throw std::runtime_error("Celda fuera de la hoja " + nombre);
  if (h.filas.size() < static_cast<size_t>(f)) h.filas.resize(static_cast<size_t>(f));
  auto& fila = h.filas[static_cast<size_t>(f - 1)];
  // Three values from column 2 need a row of 4 cells; cell 1 is created too if it was absent. Rows
  // and cells grow but are never shortened here.
  const size_t fin = static_cast<size_t>(c - 1) + v.size();
  if (fila.size() < fin) fila.resize(fin);
  // Assigning valor alone keeps a format that was set on the cell earlier.
  for (size_t i = 0; i < v.size(); ++i) fila[static_cast<size_t>(c - 1) + i].valor = v[i];
}

void TLibroEnMemoria::PonerFormato(const std::string& nombre, const std::string& rango, const std::string& formato) {
  THoja& h = hoja(nombre);
  int32_t f1 = 0, c1 = 0, f2 = 0, c2 = 0;
  if (!ParsearRango(rango, f1, c1, f2, c2)) throw std::runtime_error("Rango no válido: " + rango);
  // Rows that do not exist yet are not created, so a format has to be applied after the data is
  // written. Within existing rows, missing cells up to the last column of the range are created.
  for (int32_t f = f1; f <= f2 && static_cast<size_t>(f) <= h.filas.size(); ++f) {
    auto& fila = h.filas[static_cast<size_t>(f - 1)];
    // Column 0 comes from a range of whole rows; the format then covers the cells the row already
    // has.
    const int32_t desde = c1 == 0 ? 1 : c1;
    const int32_t hasta = c1 == 0 ? static_cast<int32_t>(fila.size()) : c2;
    if (fila.size() < static_cast<size_t>(hasta)) fila.resize(static_cast<size_t>(hasta));
    for (int32_t c = desde; c <= hasta; ++c) fila[static_cast<size_t>(c - 1)].formato = formato;
  }
}

std::string TLibroEnMemoria::AgregarGrafico() {
  const size_t pos = activa < 0 ? 0 : static_cast<size_t>(activa);
  THoja h;
  h.esGrafico = true;
  // The counter keeps rising, so a number is not reused after its chart is renamed; the loop also
  // passes over names already taken.
  do h.nombre = "Grafico" + std::to_string(++nGraficos_);
  while (buscar(h.nombre) >= 0);
  // The name is copied before h is moved into the list, since the moved-from string can no longer
  // be relied on.
  std::string n = h.nombre;
  hojas.insert(hojas.begin() + static_cast<std::ptrdiff_t>(pos), std::move(h));
  // Unlike a new worksheet, a new chart becomes the active sheet.
  activa = static_cast<int32_t>(pos);
  return n;
}

void TLibroEnMemoria::FuenteDeGrafico(const std::string& g, const std::string& datos, const std::string& rango) {
  THoja& h = hoja(g);
  if (buscar(datos) < 0) throw std::runtime_error("El libro no tiene la hoja " + datos);
  // Whole-row ranges parse with column 0 and are refused, because the series count needs real
  // columns.
  if (!ParsearRango(rango, h.fila1, h.columna1, h.fila2, h.columna2) || h.columna1 < 1)
    throw std::runtime_error("Rango no válido: " + rango);
  // Stores the sheet's name as the workbook spells it, not as the caller typed it.
  h.hojaDatos = hoja(datos).nombre;
}

void TLibroEnMemoria::Grafico(const std::string& g, const std::string& objeto, const std::string& miembro,
                              const TValorAuto& valor) {
  THoja& h = hoja(g);
  if (!h.esGrafico) throw std::runtime_error(g + " no es un gráfico");
  if (std::holds_alternative<std::monostate>(valor)) return;  // Select, Activate: no state of a file
  // The name lives in the sheet itself rather than among the properties, because buscar looks
  // there. From here on the old name no longer finds the chart.
  if (objeto.empty() && miembro == "Name") {
    const std::string n = ValorAutoATexto(valor);
    const int32_t otra = buscar(n);
    if (otra >= 0 && &hojas[static_cast<size_t>(otra)] != &h)
      throw std::runtime_error("Ya hay una hoja de nombre " + n + " en el libro");
    h.nombre = n;
    return;
  }
  // Object and member form one key, for example axes(2).minimumscale, and a later value replaces
  // an earlier one.
  h.propiedades[minusculas(objeto.empty() ? miembro : objeto + "." + miembro)] = valor;
}

int32_t TLibroEnMemoria::CantidadDeSeries(const std::string& g) {
  const THoja& h = hoja(g);
  // Same rule as the recorder's: columns A to D give 3 series, and a single column gives none.
  return h.columna2 > h.columna1 ? h.columna2 - h.columna1 : 0;
}

// ---------------------------------------------------------------------------------------------
// The writer
// ---------------------------------------------------------------------------------------------

std::string TExcelFile::letrasColumna(int32_t c) {
  std::string s;
  // Letters have no zero digit, hence the extra -1 after each division. For c = 28, k is 27 and
  // gives B, then 27 / 26 - 1 = 0 gives A, so the result is AB. A column of 0 gives no letters.
  for (int64_t k = static_cast<int64_t>(c) - 1; k >= 0; k = k / 26 - 1) s.insert(s.begin(), static_cast<char>('A' + k % 26));
  return s;
}

std::string TExcelFile::nombreCelda(int32_t f, int32_t c) { return letrasColumna(c) + std::to_string(f); }

std::string TExcelFile::nombreRango(int32_t f1, int32_t c1, int32_t f2, int32_t c2) {
  return nombreCelda(f1, c1) + ":" + nombreCelda(f2, c2);
}

std::string TExcelFile::obtenerHoja(const std::string& nombre) {
  // Returns the name unchanged; its use is the exception, which stops callers before they alter
  // anything.
  if (!aplicacion_->ExisteHoja(nombre)) throw std::runtime_error("El libro no tiene la hoja " + nombre);
  return nombre;
}

void TExcelFile::activarHoja(const std::string& nombre) {
  // A missing sheet throws before the cursor changes. Buffered cells are not flushed here and
  // would land on the new sheet, so call nuevaLinea first.
  hojaActual_ = obtenerHoja(nombre);
  aplicacion_->SeleccionarHoja(hojaActual_);
  fila_ = 1;
  columna_ = 1;
}

void TExcelFile::agregarHoja(const std::string& nombre) {
  aplicacion_->AgregarHoja();
  // The cursor stays on its previous sheet; activarHoja must follow before cells go to the new
  // one.
  aplicacion_->NombrarHoja(1, CortarUTF8(nombre, 255));
}

void TExcelFile::escribirCelda(const TValorCelda& v) {
  // Goes straight to the workbook, past the buffer: cells still waiting there would come out to
  // the right of this one.
  aplicacion_->PonerValores(hojaActual_, fila_, columna_, std::span<const TValorCelda>(&v, 1));
  ++columna_;
}

void TExcelFile::escribir(TValorCelda v) {
  // A full buffer is written without ending the line, and the row continues after it. With 3 slots
  // and 5 cells, columns 1 to 3 go out when the fourth cell arrives, and 4 and 5 at nuevaLinea.
  if (nBuffer_ >= static_cast<int32_t>(buffer_.size())) {
    volcarBuffer(std::span<const TValorCelda>(buffer_.data(), static_cast<size_t>(nBuffer_)));
    nBuffer_ = 0;
  }
  buffer_[static_cast<size_t>(nBuffer_++)] = std::move(v);
}

void TExcelFile::nuevaLinea() {
  // With nothing buffered the cursor stays where it is, so this call does not produce a blank row.
  if (nBuffer_ > 0) volcarLinea(std::span<const TValorCelda>(buffer_.data(), static_cast<size_t>(nBuffer_)));
  nBuffer_ = 0;
}

void TExcelFile::volcarBuffer(std::span<const TValorCelda> v) {
  if (v.empty()) return;
  aplicacion_->PonerValores(hojaActual_, fila_, columna_, v);
  // Advancing the column is what lets one row be written in several pieces.
  columna_ += static_cast<int32_t>(v.size());
}

void TExcelFile::volcarLinea(std::span<const TValorCelda> v) {
  // An empty span returns before saltarLinea, so the row does not advance.
  if (v.empty()) return;
  volcarBuffer(v);
  saltarLinea();
}

void TExcelFile::seleccionarRango(int32_t f1, int32_t c1, int32_t f2, int32_t c2) {
  rangoActual_ = nombreRango(f1, c1, f2, c2);
  // The sheet is remembered with the range, so a later cambiarFormato still reaches it after
  // another sheet has been activated.
  hojaDelRango_ = hojaActual_;
}

void TExcelFile::cambiarFormato(const std::string& formato) {
  // The version is requested just for this message, so a recording workbook logs an extra Version
  // call when an output is attached.
  if (salida_ != nullptr)
    salida_->Reportar("EXCEL v:" + NRealToStrGeneral(version(), 15) + " cambiarForamto: " + formato);
  aplicacion_->PonerFormato(hojaDelRango_, rangoActual_, formato);
}

double TExcelFile::version() {
  const std::string v = aplicacion_->Version();
  // The whole text as a number with a decimal point, whatever the process locale.
  double x = 0.0;
  const auto [fin, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
  // The entire text must be consumed: "16.0" gives 16, while "16.0b" stops early and falls through
  // to 99.
  if (ec == std::errc() && fin == v.data() + v.size() && std::isfinite(x)) return x;
  return 99.0;  // not a number: the colour-value path, as for any recent version
}

std::vector<int32_t> TExcelFile::leerPaleta() {
  std::vector<int32_t> p = aplicacion_->Colores();
  // Brings the palette to exactly 56 entries: a longer one is cut, and a shorter one is filled
  // with 0, which is black.
  p.resize(56, 0);
  return p;
}

int32_t TExcelFile::indiceDeColor(int32_t color, const std::vector<int32_t>& paleta) {
  // Looks for an exact match, not the nearest colour, and the first one wins: dark blue stands at
  // positions 11 and 25 of the default palette and gives 11. Indexes start at 1.
  for (size_t i = 0; i < paleta.size() && i < 56; ++i)
    if (paleta[i] == color) return static_cast<int32_t>(i) + 1;
  return -1;
}

std::string TExcelFile::agregarGrafico(const std::string& nombreHoja, int32_t c1, int32_t c2, int32_t f1, int32_t f2,
                                       int32_t tipo) {
  // Checked before the chart is added, so a missing data sheet does not leave an empty chart
  // behind.
  const std::string hoja = obtenerHoja(nombreHoja);
  std::string g = aplicacion_->AgregarGrafico();
  grafico(g, "", "Activate");
  grafico(g, "", "ChartType", int64_t{tipo});
  const std::string nombre = CortarUTF8("g" + nombreHoja, 255);
  grafico(g, "", "Name", nombre);
  // The workbook now knows the chart by its new name, so the provisional one must not be used in
  // the calls below. The same name is returned as the handle for formatearGrafico and
  // formatearSerie.
  g = nombre;
  // Columns 1 to 3 and rows 1 to 10 become A1:C10, which the workbooks in this unit count as two
  // series.
  aplicacion_->FuenteDeGrafico(g, hoja, letrasColumna(c1) + std::to_string(f1) + ":" + letrasColumna(c2) + std::to_string(f2));
  grafico(g, "chartarea.font", "size", int64_t{14});
  grafico(g, "Axes(2).TickLabels", "NumberFormat", std::string("0.0"));
  grafico(g, "chartarea", "Select");
  return g;
}

void TExcelFile::formatearGrafico(const std::string& g, int32_t tipo, const std::string& titulo,
                                  const std::string& tituloEje, bool minAuto, bool maxAuto, double min, double max,
                                  double xmin, double xmax) {
  grafico(g, "", "ChartType", int64_t{tipo});
  // An empty title leaves any title already on the chart untouched instead of removing it.
  if (!titulo.empty()) {
    grafico(g, "", "HasTitle", true);
    grafico(g, "ChartTitle.Characters", "Text", CortarUTF8(titulo, 255));
  }
  grafico(g, "Axes(1,1)", "HasTitle", false);
  // For type 76, xmin and xmax are ignored.
  if (tipo != 76) {
    grafico(g, "Axes(1)", "MinimumScale", xmin);
    grafico(g, "Axes(1)", "MaximumScale", xmax);
  }
  if (!tituloEje.empty()) {
    grafico(g, "Axes(2,1)", "HasTitle", true);
    grafico(g, "Axes(2,1).AxisTitle.Characters", "Text", CortarUTF8(tituloEje, 255));
  }
  grafico(g, "PlotArea.Interior", "ColorIndex", int64_t{2});
  // Each limit is either automatic or explicit: min is ignored when minAuto is set, and max when
  // maxAuto is.
  if (minAuto) grafico(g, "Axes(2)", "MinimumScaleIsAuto", true);
  else grafico(g, "Axes(2)", "MinimumScale", min);
  if (maxAuto) grafico(g, "Axes(2)", "MaximumScaleIsAuto", true);
  else grafico(g, "Axes(2)", "MaximumScale", max);
  // The count comes from the chart's data source, so the source must be set first, as
  // agregarGrafico does; otherwise no marker size is set.
  const int32_t n = aplicacion_->CantidadDeSeries(g);
  for (int32_t i = 1; i <= n; ++i) grafico(g, "SeriesCollection(" + std::to_string(i) + ")", "MarkerSize", int64_t{2});
}

void TExcelFile::formatearSerie(const std::string& g, int32_t serie, int32_t tipo, int32_t grupoEje, int32_t color,
                                int32_t colorFondoMarcador) {
  const std::string s = "SeriesCollection(" + std::to_string(serie) + ")";
  grafico(g, s, "ChartType", int64_t{tipo});
  grafico(g, s, "AxisGroup", int64_t{grupoEje});
  // With the default colour, type and axis group are all that is set; colorFondoMarcador is
  // ignored too.
  if (color == kColorPorDefecto) return;
  // The marker background: the default colour itself, else its palette index (-1: none).
  auto fondo = [&](const std::vector<int32_t>& paleta) -> int64_t {
    // The default constant is passed on as it is; looking it up as a colour would not keep its
    // meaning.
    return colorFondoMarcador == kColorPorDefecto ? kColorPorDefecto : indiceDeColor(colorFondoMarcador, paleta);
  };
  // Below version 12 colours go out as indexes into the workbook's own palette, and from 12 on as
  // colour values. A version that cannot be read counts as 99 and takes the second path.
  if (version() < 12.0) {
    const std::vector<int32_t> paleta = leerPaleta();
    // A colour missing from the palette gives -1, and that value is sent on as the index.
    const int64_t k = indiceDeColor(color, paleta);
    if (tipo == 76) grafico(g, s + ".Interior", "Colorindex", k);
    grafico(g, s + ".Border", "Colorindex", k);
    if (tipo == 74) {
      grafico(g, s, "MarkerStyle", int64_t{-4105});
      grafico(g, s, "MarkerSize", int64_t{2});
      grafico(g, s, "MarkerBackgroundColorIndex", fondo(paleta));
      grafico(g, s, "MarkerForegroundColorIndex", k);
    }
    return;
  }
  if (tipo == 76) grafico(g, s + ".Interior", "Color", int64_t{color});
  grafico(g, s + ".Border", "Color", int64_t{color});
  if (tipo == 74) {
    grafico(g, s, "MarkerStyle", int64_t{-4105});
    grafico(g, s, "MarkerSize", int64_t{2});
    // The background is still an index on this path, searched in the default palette, so the
    // workbook is not asked for its colours.
    grafico(g, s, "MarkerBackgroundColorIndex", fondo(PaletaPorDefecto()));
    grafico(g, s, "MarkerForegroundColor", int64_t{color});
  }
}
