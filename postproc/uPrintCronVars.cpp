/*
 * Checks and prints chronicle variables as worksheets, as a text file, or as CSV files with a
 * script, and writes the tab-separated line that describes a printer. A printer is built with its
 * settings; validar collects messages without raising, while Imprimir repeats the checks and
 * raises the first message before the values reach a print function. The values stay in the
 * TCronVar objects, held through raw pointers, so those objects must outlive the printer. The
 * field order in lineaDefinicion is a file format, so it must stay in step with the code that
 * reads it back.
 */
#include "postproc/uPrintCronVars.h"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "model/uarchivoseguro.h"
#include "model/uCarpetasDeTrabajo.h"
#include "model/uauxiliares.h"
#include "model/ufechas.h"

namespace fs = std::filesystem;

namespace {

std::string q(const std::string& s) { return ComillarSiHayBlancos(s); }
// True/False is the form used in definition lines; the parameter texts take their yes/no words
// from S instead.
std::string B(bool b) { return b ? "True" : "False"; }
// Fifteen significant digits for probabilities and class limits, against the eight that R gives to
// axis limits.
std::string F(NReal x) { return NRealToStrGeneral(x, 15); }
// A real of an axis scale: 8 significant digits, at least three exponent digits.
std::string R(NReal x) {
  std::string s = NRealToStrGeneral(x, 8);
  const size_t e = s.find_first_of("Ee");
  if (e == std::string::npos) return s;
  // Zeros go in after the exponent's sign: "1E5" has one digit, so two are inserted and it becomes
  // "1E005", and "1E-12" becomes "1E-012". Three or more digits stay as they are.
  size_t d = e + 1;
  if (d < s.size() && (s[d] == '+' || s[d] == '-')) ++d;
  const size_t n = s.size() - d;
  if (n < 3) s.insert(d, 3 - n, '0');
  return s;
}
std::string P(const TDAofNReal& p) { return DAOfNRealToFilaTab(p, 8, 3); }
std::string S(bool b) { return BoolToSiNo(b); }
std::string L(const TDAofNReal& p) { return DAOfNRealToStrSinCantidad(p, 4, 3, ", "); }

// Both the collected errors of validar and the exception raised from exigirDimensionadas carry
// this text, so the user reads the same advice at either point.
std::string mensajeNoInicializada(const std::string& n) {
  return "La cronVar \"" + n + "\" no ha sido inicializada. Asegurese de que \"" + n +
         "\" sea el resultado de al menos una cronOper o una postOper.";
}

struct TColorConNombre {
  const char* nombre;
  int32_t valor;
};
// No two entries share a value, so the name that ColorToString finds does not depend on the order
// of the table. Keep it so when adding a colour, or a name read by StringToColor could be written
// back as another one.
constexpr TColorConNombre kColores[] = {
    {"clBlack", 0x000000},      {"clMaroon", 0x000080},   {"clGreen", 0x008000},    {"clOlive", 0x008080},
    {"clNavy", 0x800000},       {"clPurple", 0x800080},   {"clTeal", 0x808000},     {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},     {"clRed", 0x0000FF},      {"clLime", 0x00FF00},     {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},       {"clFuchsia", 0xFF00FF},  {"clAqua", 0xFFFF00},     {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},  {"clCream", 0xF0FBFF},    {"clMedGray", 0xA4A0A0},
    {"clNone", 0x1FFFFFFF},     {"clDefault", 0x20000000}};

// Script variables and file names are built from these strings, so separators, dots, quotes and
// blanks are refused, as are an empty text and a leading digit: "P_1" passes, "1P" and "P-1" do
// not. The cast to unsigned char is needed because the cctype functions are undefined for negative
// char values, such as accented letters in UTF-8.
bool esIdentificador(const std::string& s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// Day count from 1899-12-30 of the present moment (UTC).
NReal ahora() {
  const auto s = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  // 25569 is the number of days from 1899-12-30 to 1970-01-01, where the system clock starts
  // counting. Noon of that first day is 43200 s, which gives 25569.5.
  return 25569.0 + s / 86400.0;
}

}  // namespace

// A value outside the table falls back to the hexadecimal form, which StringToColor reads back to
// the same number.
std::string ColorToString(int32_t color) {
  for (const auto& c : kColores)
    if (c.valor == color) return c.nombre;
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string s = "$";
  // Digits are taken from the highest four bits down, with leading zeros kept: 0x123456 gives
  // "$00123456". The unsigned cast keeps the sign bit of a negative colour from being copied into
  // the shifted result.
  for (int i = 7; i >= 0; --i) s.push_back(hex[(static_cast<uint32_t>(color) >> (4 * i)) & 0xF]);
  return s;
}

// Names are tried first, then the hexadecimal form, then a decimal integer. The lowered copy
// serves the name search; the other two forms and the error messages use the text as given.
int32_t StringToColor(const std::string& s) {
  std::string m = s;
  for (char& c : m) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& c : kColores) {
    std::string n = c.nombre;
    for (char& ch : n) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (n == m) return c.valor;
  }
  // At most eight digits are accepted after "$", so v cannot overflow 32 bits. Fewer are enough:
  // "$FF" gives 255, the value of clRed.
  if (s.size() > 1 && s.size() <= 9 && s[0] == '$') {
    uint32_t v = 0;
    for (size_t i = 1; i < s.size(); ++i) {
      const int h = valorHex(s[i]);
      if (h < 0) throw std::runtime_error("\"" + s + "\" no es un valor de color válido");
      v = v * 16 + static_cast<uint32_t>(h);
    }
    // Values with the top bit set come back negative, so "$FFFFFFFF" returns -1; ColorToString
    // undoes this with its own unsigned cast.
    return static_cast<int32_t>(v);
  }
  int32_t v = 0;
  if (TryStrToIntDecimal(s, v)) return v;
  throw std::runtime_error("\"" + s + "\" no es un valor de color válido");
}

// With carpeta "/r/a", the path "out\h.xlt" gives "/r/a/out/h.xlt", while "../b" raises because
// its relative form starts with "..". The work is done on the text of the paths: the disk is not
// consulted, so the result need not exist and symbolic links are not followed.
std::string ResolverDentroDeCarpeta(const std::string& carpeta, const std::string& ruta, const std::string& que) {
  if (carpeta.empty()) throw std::runtime_error(que + ": no hay carpeta de la corrida donde escribir " + ruta);
  std::string r = ruta, c = carpeta;
  // Both texts are converted before becoming paths, because on systems where "\" is an ordinary
  // character a Windows-style path would count as a single name.
  ReemplazarCaracter(r, '\\', '/');
  ReemplazarCaracter(c, '\\', '/');
  const fs::path base = fs::path(c).lexically_normal();
  fs::path p = fs::path(r);
  // An absolute path is not joined to the base; it goes on as given and must pass the same
  // containment test.
  if (p.is_relative()) p = base / p;
  p = p.lexically_normal();
  // Both sides are normalised by now, so "x/../../b" has already been reduced and its ".." shows
  // up as the first component here. An empty result means that no relative path could be formed,
  // for instance between an absolute and a relative one.
  const fs::path rel = p.lexically_relative(base);
  // The comparison takes a whole path component, so a file called "..x" inside the folder is still
  // accepted. The folder itself gives "." and is accepted too.
  if (rel.empty() || *rel.begin() == "..")
    throw std::runtime_error(que + " " + ruta + " queda fuera de la carpeta de la corrida " + carpeta);
  std::string s = p.string();
  // Callers append "/" and a file name, so a trailing separator left by a path such as "out/" is
  // removed.
  if (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// The count comes first so that a reader knows how many groups follow. Two series give nine
// fields: the count, then name, chart type, axis and colour for one series and the same four for
// the next.
std::string ListaSeriesComparar(const TDAOfCronVar& cronVars, const TDAOfTTipoGrafico& tipos, const TDAOfTTipoEje& ejes,
                                const TDAOfTColor& colores) {
  std::string s = std::to_string(cronVars.size());
  for (size_t i = 0; i < cronVars.size(); ++i)
    s += "\t" + q(cronVars[i]->nombre) + "\t" + q(TTipoGraficoToString(tipos[i])) + "\t" + q(TTipoEjeToString(ejes[i])) +
         "\t" + ColorToString(colores[i]);
  return s;
}

// ---------------------------------------------------------------------------------------------
// Bases
// ---------------------------------------------------------------------------------------------

void TPrintCronVar::validar(TDAofString& errores) const {
  // Digits are laid out before anything is printed: a count out of range is refused here.
  for (const TFormatoEje* eje : {&ejePrincipal, &ejeSecundario})
    for (const auto& [clave, n] : {std::pair{"precision", eje->precision}, std::pair{"decimales", eje->decimales}})
      if (n < 0 || n > kMaxDigitosImpresos)
        errores.push_back(nombreTipo() + " " + nombre + ": " + clave + " = " + std::to_string(n) +
                          " fuera de rango, debe estar entre 0 y " + std::to_string(kMaxDigitosImpresos));
  // Null pointers are skipped here, not reported. A CronVar counts as initialised when it has been
  // sized, has at least one chronicle and holds values; failing one of the three adds one message,
  // after those about digits.
  for (const TCronVar* v : cronVarsParametros())
    if (v != nullptr && (!v->dimensionada() || v->nCronicas < 1 || v->valores.empty()))
      errores.push_back(mensajeNoInicializada(v->nombre));
}

// The qualified call runs the base checks even when a derived class overrides validar. Digit
// counts are tested before the CronVars, so the message raised can be about "precision" or
// "decimales".
void TPrintCronVar::exigirDimensionadas() const {
  TDAofString e;
  TPrintCronVar::validar(e);
  if (!e.empty()) throw std::runtime_error(e[0]);
}

// Type and CronVar name open the line; the derived printers append their own fields after these
// two.
std::string TPrintCronVar_UniCronVar::lineaDefinicion() const { return nombreTipo() + "\t" + q(cronVar->nombre); }

std::string TPrintCronVar_MultiCronVar::nombresCronVars() const {
  std::string s;
  for (size_t i = 0; i < cronVars.size(); ++i) s += (i ? ", " : "") + cronVars[i]->nombre;
  return s;
}

// Compares addresses, not names: two CronVars with equal names are different here.
bool TPrintCronVar_MultiCronVar::usaCronVar(const TCronVar* v) const {
  for (const TCronVar* c : cronVars)
    if (c == v) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Histograms
// ---------------------------------------------------------------------------------------------

TPrintCronVar_histograma::TPrintCronVar_histograma(TCronVar* cv, std::string nombre_, std::string titulo_,
                                                   std::string tituloEje, int32_t precision, int32_t decimales,
                                                   bool columnas, bool promedio, bool ordenar_, bool excedencia,
                                                   TDAofNReal probs, bool graficar_, bool minAuto, bool maxAuto,
                                                   NReal min, NReal max)
    : graficar(graficar_),
      imprimirColumnas(columnas),
      imprimirPromedio(promedio),
      ordenar(ordenar_),
      ProbsAisladas(std::move(probs)),
      modoExcedencia(excedencia) {
  // These members belong to the base classes, so C++ does not allow them in the initialiser list
  // above.
  cronVar = cv;
  nombre = std::move(nombre_);
  titulo = std::move(titulo_);
  // Filled by position, so reordering the fields of TFormatoEje would silently mix up the
  // precision, the decimals and the limits.
  ejePrincipal = {std::move(tituloEje), precision, decimales, minAuto, maxAuto, min, max};
}

// The sizes must be checked first, because the call below relies on nPasos, nCronicas and valores.
// The step length is handed over in days: a step of 168 hours becomes 7.
void TPrintCronVar_histograma::Imprimir(TExcelFile& w) {
  exigirDimensionadas();
  TCronVar& v = *cronVar;
  printHistograma(w, nombre, v.valores, titulo, ejePrincipal.titulo, v.nPasos, v.nCronicas, v.dtPrimeraMuestra,
                  v.durPasoHoras / 24.0, ejePrincipal.decimales, imprimirColumnas, imprimirPromedio, ordenar,
                  modoExcedencia, ProbsAisladas, graficar, ejePrincipal.minAuto, ejePrincipal.maxAuto, ejePrincipal.min,
                  ejePrincipal.max);
}

// An empty list of isolated probabilities is shown as "no", not as an empty text.
std::string TPrintCronVar_histograma::textoParametros() const {
  return "Imprimir Promedio= " + S(imprimirPromedio) + ", Graficar= " + S(graficar) +
         (ProbsAisladas.empty() ? ", PrintProbsAisladas= no" : ", PrintProbsAisladas= " + L(ProbsAisladas));
}

// After the CronVar name, the fields follow the order of the constructor's arguments, from nombre
// to the axis maximum. A new setting has to be added in both places and in the reader.
std::string TPrintCronVar_histograma::lineaDefinicion() const {
  return TPrintCronVar_UniCronVar::lineaDefinicion() + "\t" + q(nombre) + "\t" + q(titulo) + "\t" +
         q(ejePrincipal.titulo) + "\t" + std::to_string(ejePrincipal.precision) + "\t" +
         std::to_string(ejePrincipal.decimales) + "\t" + B(imprimirColumnas) + "\t" + B(imprimirPromedio) + "\t" +
         B(ordenar) + "\t" + B(modoExcedencia) + "\t" + P(ProbsAisladas) + "\t" + B(graficar) + "\t" +
         B(ejePrincipal.minAuto) + "\t" + B(ejePrincipal.maxAuto) + "\t" + R(ejePrincipal.min) + "\t" +
         R(ejePrincipal.max);
}

TPrintCronVar_histograma_text::TPrintCronVar_histograma_text(TCronVar* cv, std::string nombre_, std::string titulo_,
                                                             std::string tituloEje, int32_t precision,
                                                             int32_t decimales, bool columnas, bool promedio,
                                                             bool ordenar_, bool excedencia, TDAofNReal probs)
    : imprimirColumnas(columnas),
      imprimirPromedio(promedio),
      ordenar(ordenar_),
      modoExcedencia(excedencia),
      ProbsAisladas(std::move(probs)) {
  cronVar = cv;
  // A dot anywhere in the name counts as an extension: "res" becomes "res.xlt" while "res.txt" is
  // kept. The test on nombre_ is complete before either branch runs, so moving from it afterwards
  // is fine.
  nombre = nombre_.find('.') == std::string::npos ? nombre_ + ".xlt" : std::move(nombre_);
  titulo = std::move(titulo_);
  // The text file has no chart, so the axis limits are not among the arguments and keep whatever
  // TFormatoEje starts with.
  ejePrincipal.titulo = std::move(tituloEje);
  ejePrincipal.precision = precision;
  ejePrincipal.decimales = decimales;
}

// The spreadsheet object is used here for its output folder and identification text; no sheet is
// written to it. A name that leads outside that folder raises before printing begins.
void TPrintCronVar_histograma_text::Imprimir(TExcelFile& w) {
  exigirDimensionadas();
  // The file goes into the run's output folder whatever its name says.
  const std::string archivo = ResolverDentroDeCarpeta(w.CarpetaSalida(), nombre, "El archivo de histograma");
  TCronVar& v = *cronVar;
  printHistograma_text(archivo, w.TextoIdentificacion(), v.valores, titulo, v.nPasos, v.nCronicas, v.dtPrimeraMuestra,
                       v.durPasoHoras / 24.0, ejePrincipal.precision, ejePrincipal.decimales, imprimirColumnas,
                       imprimirPromedio, ordenar, modoExcedencia, ProbsAisladas);
}

std::string TPrintCronVar_histograma_text::textoParametros() const {
  return "Imprimir Promedio= " + S(imprimirPromedio) +
         (ProbsAisladas.empty() ? ", PrintProbsAisladas= no" : ", PrintProbsAisladas= " + L(ProbsAisladas));
}

// Same layout as the worksheet histogram up to the isolated probabilities, where the line ends:
// there are no chart or axis fields.
std::string TPrintCronVar_histograma_text::lineaDefinicion() const {
  return TPrintCronVar_UniCronVar::lineaDefinicion() + "\t" + q(nombre) + "\t" + q(titulo) + "\t" +
         q(ejePrincipal.titulo) + "\t" + std::to_string(ejePrincipal.precision) + "\t" +
         std::to_string(ejePrincipal.decimales) + "\t" + B(imprimirColumnas) + "\t" + B(imprimirPromedio) + "\t" +
         B(ordenar) + "\t" + B(modoExcedencia) + "\t" + P(ProbsAisladas);
}

TPrintCronVar_HistogramaGlobal::TPrintCronVar_HistogramaGlobal(TCronVar* cv, std::string nombre_, std::string titulo_,
                                                               std::string tituloEje, int32_t precision,
                                                               int32_t decimales, NReal xmin_, NReal xmax_,
                                                               int32_t nClases_)
    : xmin(xmin_), xmax(xmax_), nClases(nClases_) {
  cronVar = cv;
  nombre = std::move(nombre_);
  titulo = std::move(titulo_);
  ejePrincipal.titulo = std::move(tituloEje);
  ejePrincipal.precision = precision;
  ejePrincipal.decimales = decimales;
}

// The base messages come first, so they are the ones raised by Imprimir when several things are
// wrong. Writing the range test as !(xmax > xmin) also refuses a NaN limit, which xmax <= xmin
// would let through; equal limits are refused because the classes would have no width.
void TPrintCronVar_HistogramaGlobal::validar(TDAofString& errores) const {
  TPrintCronVar::validar(errores);
  if (nClases < 2 || !(xmax > xmin))
    errores.push_back("HistogramaGlobal " + nombre + ": se necesitan al menos 2 clases y xmax mayor que xmin.");
}

// Runs the full validar instead of exigirDimensionadas, since the class count and range have to be
// checked as well as the CronVar.
void TPrintCronVar_HistogramaGlobal::Imprimir(TExcelFile& w) {
  TDAofString e;
  validar(e);
  if (!e.empty()) throw std::runtime_error(e[0]);
  printHistogramaGlobal(w, nombre, cronVar->valores, titulo, ejePrincipal.titulo, ejePrincipal.decimales, xmin, xmax,
                        nClases);
}

// The class limits are written with fifteen digits through F, unlike the axis limits of the other
// printers, which go through R.
std::string TPrintCronVar_HistogramaGlobal::lineaDefinicion() const {
  return TPrintCronVar_UniCronVar::lineaDefinicion() + "\t" + q(nombre) + "\t" + q(titulo) + "\t" +
         q(ejePrincipal.titulo) + "\t" + std::to_string(ejePrincipal.precision) + "\t" +
         std::to_string(ejePrincipal.decimales) + "\t" + F(xmin) + "\t" + F(xmax) + "\t" + std::to_string(nClases);
}

// ---------------------------------------------------------------------------------------------
// Data matrix and comparison
// ---------------------------------------------------------------------------------------------

TPrintCronVar_matrizDeDatos::TPrintCronVar_matrizDeDatos(TCronVar* cv, std::string nombre_, std::string titulo_,
                                                         std::string tituloEje, TDAofString titulos, int32_t precision,
                                                         int32_t decimales, bool promedio, bool graficar_, bool minAuto,
                                                         bool maxAuto, NReal min, NReal max)
    : imprimirPromedio(promedio),
      titulosColumnas(std::move(titulos)),
      graficar(graficar_),
      ejeMinAuto(minAuto),
      ejeMaxAuto(maxAuto),
      ejeMin(min),
      ejeMax(max) {
  cronVar = cv;
  nombre = std::move(nombre_);
  titulo = std::move(titulo_);
  ejePrincipal.titulo = std::move(tituloEje);
  ejePrincipal.precision = precision;
  ejePrincipal.decimales = decimales;
}

// With four chronicles and the titles "A" and "B", the result is "A", "B", "Cron_3", "Cron_4": the
// numbers follow the column position, starting from 1. Five titles would raise, with the surplus
// ones listed in the message. nCronicas must already be set.
TDAofString TPrintCronVar_matrizDeDatos::TitulosDeColumnas() const {
  const auto n = static_cast<size_t>(cronVar->nCronicas);
  if (titulosColumnas.size() > n) {
    std::string m = "Error, en TPrintCronVar_matrizDeDatos. \r\nDe la cronVar: " + cronVar->nombre +
                    "\r\nEspecificó más titulos de columnas que la cantidad columnas de la matriz.\r\n Se ignoran los "
                    "títulos: \r\n";
    for (size_t i = n; i < titulosColumnas.size(); ++i) m += ", " + titulosColumnas[i];
    throw std::runtime_error(m);
  }
  TDAofString t = titulosColumnas;
  for (size_t i = t.size(); i < n; ++i) t.push_back("Cron_" + std::to_string(i + 1));
  return t;
}

// The titles are worked out before the print call, so a surplus title raises while the workbook is
// still untouched by this printer.
void TPrintCronVar_matrizDeDatos::Imprimir(TExcelFile& w) {
  exigirDimensionadas();
  const TDAofString t = TitulosDeColumnas();
  const TCronVar& v = *cronVar;
  printMatrizDeDatos(w, nombre, v.valores, titulo, ejePrincipal.titulo, t, v.nPasos, v.nCronicas, v.dtPrimeraMuestra,
                     v.durPasoHoras / 24.0, ejePrincipal.decimales, imprimirPromedio, graficar, ejeMinAuto, ejeMaxAuto,
                     ejeMin, ejeMax);
}

std::string TPrintCronVar_matrizDeDatos::textoParametros() const {
  return "Imprimir Promedio= " + S(imprimirPromedio) + ", Graficar= " + S(graficar);
}

// ListaTextos receives the titles as configured, without the generated "Cron_" names, so the
// definition does not depend on the number of chronicles.
std::string TPrintCronVar_matrizDeDatos::lineaDefinicion() const {
  return TPrintCronVar_UniCronVar::lineaDefinicion() + "\t" + q(nombre) + "\t" + q(titulo) + "\t" +
         q(ejePrincipal.titulo) + "\t" + ListaTextos(titulosColumnas) + "\t" + std::to_string(ejePrincipal.precision) +
         "\t" + std::to_string(ejePrincipal.decimales) + "\t" + B(imprimirPromedio) + "\t" + B(graficar) + "\t" +
         B(ejeMinAuto) + "\t" + B(ejeMaxAuto) + "\t" + R(ejeMin) + "\t" + R(ejeMax);
}

TPrintCronVar_compararValoresMultiplesCronVars::TPrintCronVar_compararValoresMultiplesCronVars(
    TDAOfCronVar cvs, std::string nombre_, std::string titulo_, std::string tituloEje, int32_t precision,
    int32_t decimales, TTipoValoresAComparar tipo, NReal p, std::string tituloX, TEje ejeX_, TCronVar* cvX,
    bool ordenar_, NReal p2, bool graficar_, TDAOfTTipoGrafico tipos, TDAOfTTipoEje ejes, TDAOfTColor cols,
    bool minAuto, bool maxAuto, NReal min, NReal max, TFormatoEje secundario)
    : tipoValores(tipo),
      probabilidad(p),
      ejeX(ejeX_),
      cronVarX(cvX),
      tituloEjeX(std::move(tituloX)),
      ordenar(ordenar_),
      probabilidad2(p2),
      graficar(graficar_),
      tiposGrafico(std::move(tipos)),
      tiposEje(std::move(ejes)),
      colores(std::move(cols)) {
  cronVars = std::move(cvs);
  nombre = std::move(nombre_);
  titulo = std::move(titulo_);
  ejePrincipal = {std::move(tituloEje), precision, decimales, minAuto, maxAuto, min, max};
  // The secondary axis arrives already built, whereas the main one is put together from separate
  // arguments.
  ejeSecundario = std::move(secundario);
}

// The empty list is tested here because the base check loops over the CronVars and would find
// nothing to report.
void TPrintCronVar_compararValoresMultiplesCronVars::validar(TDAofString& errores) const {
  if (cronVars.empty()) errores.push_back("CompararValoresMultiplesCronVars " + nombre + ": no hay cronVars que comparar.");
  TPrintCronVar::validar(errores);
}

// Names and matrices are gathered in the same order as cronVars, so position i means the same
// series in both, and in the type, axis and colour lists passed with them.
void TPrintCronVar_compararValoresMultiplesCronVars::Imprimir(TExcelFile& w) {
  TDAofString e;
  validar(e);
  if (!e.empty()) throw std::runtime_error(e[0]);
  TDAofString nombres;
  std::vector<const TMatOfNReal*> matrices;
  for (const TCronVar* v : cronVars) {
    nombres.push_back(v->nombre);
    // Addresses are stored, not copies, so the CronVars must not be resized or destroyed until the
    // print call returns.
    matrices.push_back(&v->valores);
  }
  // The first CronVar supplies the start date and step length for the whole comparison. validar
  // has already refused an empty list, so index 0 exists.
  const TCronVar& v0 = *cronVars[0];
  printCompararValores(w, tipoValores, probabilidad, ordenar, probabilidad2, nombres, matrices,
                       cronVarX ? cronVarX->nombre : std::string(), nombre, titulo, v0.dtPrimeraMuestra,
                       v0.durPasoHoras / 24.0, graficar, tiposGrafico, tiposEje, colores, ejePrincipal, ejeSecundario,
                       ejeX, tituloEjeX);
}

// The probability is shown for the pbex type alone; for the other types the name of the type is
// enough.
std::string TPrintCronVar_compararValoresMultiplesCronVars::textoParametros() const {
  const std::string v = tipoValores == TTipoValoresAComparar::pbex
                            ? "Valores a Comparar= P.E. " + F(probabilidad) + "[p.u], "
                            : "Valores a Comparar= " + TTipoValoresACompararToString(tipoValores) + ", ";
  return v + (graficar ? "Graficar= si" : "Graficar= no");
}

// Series with the default colour are left out, so the result can be shorter than colores and its
// positions do not correspond to the series.
TDAOfTColor TPrintCronVar_compararValoresMultiplesCronVars::parametrosGraficos() const {
  TDAOfTColor r;
  for (int32_t c : colores)
    if (c != kColorPorDefecto) r.push_back(c);
  return r;
}

// The chart types, axes and colours travel inside the series list at the start, not where the
// constructor takes them. Two fields have their own spelling: ordenar is written as -1 or 0, and
// an absent X variable as "nil".
std::string TPrintCronVar_compararValoresMultiplesCronVars::lineaDefinicion() const {
  const TFormatoEje& a = ejePrincipal;
  const TFormatoEje& s = ejeSecundario;
  return nombreTipo() + "\t" + ListaSeriesComparar(cronVars, tiposGrafico, tiposEje, colores) + "\t" + q(nombre) + "\t" +
         q(titulo) + "\t" + q(a.titulo) + "\t" + std::to_string(a.precision) + "\t" + std::to_string(a.decimales) + "\t" +
         q(TTipoValoresACompararToString(tipoValores)) + "\t" + F(probabilidad) + "\t" + q(tituloEjeX) + "\t" +
         TEjeToString(ejeX) + "\t" + q(cronVarX ? cronVarX->nombre : "nil") + "\t" + (ordenar ? "-1" : "0") + "\t" +
         F(probabilidad2) + "\t" + B(graficar) + "\t" + B(a.minAuto) + "\t" + B(a.maxAuto) + "\t" + R(a.min) + "\t" +
         R(a.max) + "\t" + q(s.titulo) + "\t" + std::to_string(s.precision) + "\t" + std::to_string(s.decimales) + "\t" +
         B(s.minAuto) + "\t" + B(s.maxAuto) + "\t" + R(s.min) + "\t" + R(s.max);
}

// ---------------------------------------------------------------------------------------------
// Script printer
// ---------------------------------------------------------------------------------------------

TPrintCronVar_R::TPrintCronVar_R(TDAOfCronVar cvs, std::string carpeta_, std::string archivo, std::string codigo_,
                                 std::string tipo, bool ejecutar_, bool cerrar)
    : carpeta(std::move(carpeta_)),
      archivoScript(std::move(archivo)),
      codigo(std::move(codigo_)),
      tipoScript(std::move(tipo)),
      cerrarAlTerminar(cerrar),
      ejecutar(ejecutar_) {
  cronVars = std::move(cvs);
}

// The CronVar names are checked too, because each one becomes both a CSV file name and a variable
// in the script.
void TPrintCronVar_R::validar(TDAofString& errores) const {
  TPrintCronVar::validar(errores);
  if (!esIdentificador(archivoScript))
    errores.push_back("Script_R_Octave_Matlab: el nombre del script \"" + archivoScript +
                      "\" debe ser un identificador (letras, dígitos y _), sin carpetas.");
  for (const TCronVar* v : cronVars)
    if (!esIdentificador(v->nombre))
      errores.push_back("Script_R_Octave_Matlab: el nombre de la cronVar \"" + v->nombre +
                        "\" no sirve como nombre de archivo y de variable del script: debe ser un identificador.");
}

void TPrintCronVar_R::Imprimir(TExcelFile& w) {
  // Both flags are cleared before anything can raise, so a definition line written after this call
  // says False for them whatever the constructor received.
  ejecutar = false;
  cerrarAlTerminar = false;
  // R has its own syntax and extension; Octave and Matlab share the other branch and the ".m"
  // file. Another type raises before files are written.
  const bool esR = tipoScript == "R";
  if (!esR && tipoScript != "Octave" && tipoScript != "Matlab")
    throw std::runtime_error("TPrintCronVar_R, tipo script desconocido: " + tipoScript);
  TDAofString e;
  validar(e);
  if (!e.empty()) throw std::runtime_error(e[0]);
  const std::string dir = ResolverDentroDeCarpeta(w.CarpetaSalida(), carpeta, "La carpeta del script");
  std::error_code ec;
  // The overloads with an error code do not throw, so a failure turns into the message below. One
  // level is created: with "a/b", folder "a" must already exist.
  if (!fs::is_directory(dir, ec)) {
    fs::create_directory(dir, ec);
    if (ec) throw std::runtime_error("No se pudo crear la carpeta " + dir + ": " + ec.message());
  }
  // The data files are written before the script that loads them, so a failure here leaves no new
  // script behind.
  for (const TCronVar* v : cronVars) v->escribirCSV(dir + "/" + v->nombre, w.TextoIdentificacion());
  const std::string DQ = "\"";
  std::string t = "# " + w.TextoIdentificacion() + "\n";
  t += std::string("# Inicio ") + (esR ? "R" : "Octave") + " script generado por Tarvex\n";
  t += "# Versión Tarvex: _176\n";
  t += "# Fecha: " + DateTimeToStrSistema(ahora()) + "\n";
  // The script moves into its own folder first, which lets the loading lines below use bare file
  // names. The folder has "/" separators by now, so there are no backslashes for R to read as
  // escapes.
  t += esR ? "setwd(" + DQ + dir + DQ + ")\n" : "cd " + DQ + dir + DQ + "\n";
  for (const TCronVar* v : cronVars) {
    // The name is pasted unquoted as a variable, which works because validar accepted it as an
    // identifier. A CronVar "P" gives the variables P and P_def, loaded from P.csv and P_def.csv.
    const std::string& N = v->nombre;
    if (esR) {
      t += N + " <- as.matrix( read.table( " + DQ + N + ".csv" + DQ + ",  skip=0, header=FALSE, sep=" + DQ + "," + DQ +
           ", dec=" + DQ + "." + DQ + " )) \n";
      t += N + "_def <- read.table( " + DQ + N + "_def.csv" + DQ + ",  skip=0, header=FALSE, sep=" + DQ + "," + DQ +
           ", dec=" + DQ + "." + DQ + " ) \n";
    } else {
      t += N + "= csvread( " + DQ + N + ".csv" + DQ + " ); \n";
      t += N + "_def= csvread( " + DQ + N + "_def.csv" + DQ + " ); \n";
    }
  }
  // The user's code goes in unchanged after the loading lines, so it can use the variables they
  // define.
  t += codigo + "\n";
  EscribirArchivoPorTemporal(dir + "/" + archivoScript + (esR ? ".R" : ".m"), t);
}

// The script code is URL-encoded because its line breaks and tabs would otherwise split this
// single tab-separated line.
std::string TPrintCronVar_R::lineaDefinicion() const {
  std::string s = nombreTipo() + "\t" + std::to_string(cronVars.size());
  for (const TCronVar* v : cronVars) s += "\t" + q(v->nombre);
  return s + "\t" + q(carpeta) + "\t" + q(archivoScript) + "\t" + URLEncode(codigo) + "\t" + tipoScript + "\t" +
         B(ejecutar) + "\t" + B(cerrarAlTerminar);
}
