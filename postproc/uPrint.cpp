/*
 * Turns enums into spreadsheet codes and text, and lays matrices of steps by chronicles out as
 * worksheets, charts or a tab-separated text file. The sheet writers share one layout: marco puts
 * a title in row 1, headers go in row 2 and step data starts in row 3, so the last data row is 2 +
 * nPasos. Cells are written strictly left to right, and the column numbers later given to formatos
 * and the chart builders are recomputed from that same order, so a column added in one place must
 * be counted in the other. Exceedance positions assume rows in descending order, which the ordenar
 * flag provides by sorting first. The chart builders run last, over ranges that are already
 * filled.
 */
#include "postproc/uPrint.h"

#include <charconv>
#include <cmath>
#include <map>
#include <stdexcept>

#include "model/uarchivoseguro.h"
#include "model/uauxiliares.h"
#include "model/ufechas.h"

// ---------------------------------------------------------------------------------------------
// Converters
// ---------------------------------------------------------------------------------------------

int32_t TTipoGraficoToXLConst(TTipoGrafico t, int32_t k) {
  // k is compared with 1, the value of dispersion in the enum. formatearGraficoComparar passes the
  // chart's main kind as k, so a dispersion series gets 74 in a dispersion chart and 65 inside a
  // chart of another main kind. Renumbering the enum would break this.
  switch (t) {
    case TTipoGrafico::areaApilada: return 76;
    case TTipoGrafico::dispersion: return k == 1 ? 74 : 65;
    case TTipoGrafico::linea: return 4;
  }
  // Reached by a value outside the enum, for instance one cast from a bad integer; it is treated
  // as linea.
  return 4;
}

// linea has no text form here and throws, so callers must pass areaApilada or dispersion.
std::string TTipoGraficoToString(TTipoGrafico t) {
  if (t == TTipoGrafico::areaApilada) return "are";
  if (t == TTipoGrafico::dispersion) return "dis";
  throw std::runtime_error("uPrint.TTipoGraficoToString: tipo de grafico desconocido " +
                           std::to_string(static_cast<int>(t)));
}

// Long names match by a case-sensitive fragment, so a label merely containing "Area" or "Disp" is
// accepted, while the short codes must match exactly. "Area" is tested first and wins if both
// appear.
TTipoGrafico StringToTTipoGrafico(const std::string& s) {
  if (s.find("Area") != std::string::npos || s == "are") return TTipoGrafico::areaApilada;
  if (s.find("Disp") != std::string::npos || s == "dis") return TTipoGrafico::dispersion;
  throw std::runtime_error("uPrint.StringToTTipoGrafico: tipo de gráfico desconocido " + s);
}

int32_t TTipoEjeToXLConst(TTipoEje t) { return t == TTipoEje::Primario ? 1 : 2; }
std::string TTipoEjeToString(TTipoEje t) { return t == TTipoEje::Primario ? "pri" : "sec"; }
// Accepts both the long name and the code TTipoEjeToString writes, so stored text reads back to
// the same axis.
TTipoEje StringToTTipoEje(const std::string& s) {
  if (s == "Primario" || s == "pri") return TTipoEje::Primario;
  if (s == "Secundario" || s == "sec") return TTipoEje::Secundario;
  throw std::runtime_error("StringToTTipoEje: tipo de eje desconocido " + s);
}

std::string TEjeToString(TEje t) {
  switch (t) {
    case TEje::tiempo: return "tiempo";
    case TEje::PE: return "PE";
    case TEje::CronVar: return "CronVar";
  }
  // An out-of-range value falls back to time here, whereas StringToTEje throws on unknown text.
  return "tiempo";
}
TEje StringToTEje(const std::string& s) {
  if (s == "tiempo") return TEje::tiempo;
  if (s == "PE") return TEje::PE;
  if (s == "CronVar") return TEje::CronVar;
  throw std::runtime_error("StringToTEje: tipo de eje desconocido " + s);
}

namespace {
// A sheet of a matrix holds this many chronicles' columns [columns]; more go to further sheets.
constexpr int32_t kColumnasPorHoja = 250;

// corto and largo are both accepted when parsing, corto is what gets written out, and columna
// heads the result columns.
struct TTextosEstadistico {
  const char* corto;
  const char* largo;
  const char* columna;
};
// Indexed by the numeric value of TTipoValoresAComparar, so rows must keep the enum's order. A new
// statistic needs a row here and a larger bound in the parsing loop.
constexpr TTextosEstadistico kEstadisticos[] = {{"prom", "Promedios", "Prom"},
                                                {"desv", "Desviaciones Estandar", "DesvE"},
                                                {"pbex", "Probabilidades de Excedencia", "PE_"},
                                                {"var", "Valores en Riesgo", "VaR_"},
                                                {"tdlcrs", "Todas las crónicas", "Todas las crónicas"}};
}  // namespace

std::string TTipoValoresACompararToString(TTipoValoresAComparar t) { return kEstadisticos[static_cast<int>(t)].corto; }

TTipoValoresAComparar StringToTTipoValoresAComparar(const std::string& s) {
  // The row where either name matches is the enum value itself; the bound must equal the number of
  // rows in kEstadisticos.
  for (int i = 0; i < 5; ++i)
    if (s == kEstadisticos[i].corto || s == kEstadisticos[i].largo) return static_cast<TTipoValoresAComparar>(i);
  throw std::runtime_error("uPrintCronVars.StringToTTipoValoresAComparar: tipo de gráfico desconocido " + s);
}

std::string TTipoValoresACompararToShortStringSingular(TTipoValoresAComparar t, NReal p) {
  const int i = static_cast<int>(t);
  // These two statistics depend on a probability, so it joins the heading as a percentage: pbex
  // with p = 0.05 gives "PE_ 5.00%". The others ignore p.
  if (t == TTipoValoresAComparar::pbex || t == TTipoValoresAComparar::var)
    return std::string(kEstadisticos[i].columna) + " " + FormatoFijo(100.0 * p, 6, 2) + "%";
  return kEstadisticos[i].columna;
}

// ---------------------------------------------------------------------------------------------
// Numbers and statistics
// ---------------------------------------------------------------------------------------------

std::string FormatoFijo(NReal x, int32_t precision, int32_t decimales) {
  // Non-finite values leave here because the digit count below needs a finite logarithm.
  if (!std::isfinite(x)) return std::isnan(x) ? "NAN" : (x > 0 ? "INF" : "-INF");
  char b[400];
  const double a = std::fabs(x);
  // Digits before the decimal point: 1234.5 has log10 of about 3.09, so 4. Values under 1 count as
  // one digit, which also keeps zero away from log10.
  const int enteros = a < 1.0 ? 1 : static_cast<int>(std::floor(std::log10(a))) + 1;
  if (precision < 1) precision = 1;
  // The integer part alone exceeds the allowed digits, so the exponent form carries exactly
  // precision significant digits: 1234567 with precision 6 becomes 1.23457e+06.
  if (enteros > precision) {
    const auto r = std::to_chars(b, b + sizeof b, x, std::chars_format::scientific, precision - 1);
    return std::string(b, r.ptr);
  }
  int d = decimales < 0 ? 0 : decimales;
  // Decimals give way to the integer part: 123456.78 with precision 6 and 2 decimals has no digits
  // left and prints 123457. Below 1 the requested decimals are kept as they are.
  if (a >= 1.0 && d > precision - enteros) d = precision - enteros;
  const auto r = std::to_chars(b, b + sizeof b, x, std::chars_format::fixed, d);
  std::string s(b, r.ptr);
  // A small negative that rounds to zero would print as "-0.00"; when nothing but zeros remains,
  // the sign is dropped.
  if (s.compare(0, 1, "-") == 0 && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

// Zero-based index, in a row sorted in descending order, of the value exceeded with probability p.
// With 100 chronicles and p = 0.05 it is 4, the fifth largest. Needs nCron of at least 1.
int32_t PosicionExcedencia(int32_t nCron, NReal p) {
  // Under the default rounding mode, 10 chronicles with p = 0.25 give 2.5, which rounds to 2 and
  // so to index 1.
  auto k = static_cast<int32_t>(std::nearbyint(nCron * p)) - 1;  // halves to even
  // p = 0 would give -1; the clamps keep the result a valid index for p at or beyond either end.
  if (k < 0) k = 0;
  if (k > nCron - 1) k = nCron - 1;
  return k;
}

// Both ends are included, so b must be at least a; b = a - 1 would divide by zero. Indexes are not
// checked against the row.
NReal mediaEntre(const TDAofNReal& fila, int32_t a, int32_t b) {
  NReal s = 0.0;
  for (int32_t k = a; k <= b; ++k) s += fila[static_cast<size_t>(k)];
  return s / (b - a + 1);
}

namespace {

// Sums the whole row but divides by nCron, so the two sizes must agree.
NReal media(const TDAofNReal& fila, int32_t nCron) {
  NReal s = 0.0;
  for (NReal v : fila) s += v;
  return s / nCron;
}

// Splits a descending row at the position of each probability and averages each piece, giving one
// more value than there are probabilities. The probabilities must be ascending, or a piece would
// run backwards in mediaEntre.
TDAofNReal mediasDeSegmentos(const TDAofNReal& fila, int32_t nCron, const TDAofNReal& probs) {
  TDAofNReal r;
  // With no cuts the whole row is one segment, which matches the single 0.0-100.0 heading
  // printHistograma writes in that case.
  if (probs.empty()) return {mediaEntre(fila, 0, nCron - 1)};
  int32_t anterior = 0;
  for (size_t i = 0; i < probs.size(); ++i) {
    const int32_t k = PosicionExcedencia(nCron, probs[i]);
    // The cut position closes one segment and opens the next. With 10 chronicles and cuts 0.2 and
    // 0.5 the positions are 1 and 4, and the segments are 0 to 1, 1 to 4 and 4 to 9.
    r.push_back(mediaEntre(fila, i == 0 ? 0 : anterior, k));
    anterior = k;
  }
  r.push_back(mediaEntre(fila, anterior, nCron - 1));
  return r;
}

std::string F1(NReal x) { return FormatoFijo(x, 6, 1); }

std::string formatoNumerico(TExcelFile& w, int32_t decimales) {
  // The decimal mask is used just for version 14.0; other versions get the General format, and
  // decimales has no effect there.
  return w.version() == 14.0 ? MascaraDecimales(decimales) : std::string("General");
}
// dx is the step in days, so steps shorter than a day also show the hour.
std::string formatoFecha(NReal dx) { return dx < 1.0 ? std::string(kFormatoFechaCorta) + " hh" : kFormatoFechaCorta; }

// Adds the worksheet, activates it and writes the first line; returns the sheet's name.
std::string marco(TExcelFile& w, const std::string& nombreHoja, const std::string& titulo, const std::string& tituloEje) {
  // The sheet must exist before it can be activated, and the position set at row 1, column 1 is
  // where the title line goes.
  w.agregarHoja(nombreHoja);
  w.activarHojaEn(nombreHoja, 1, 1);
  w.escribirLineaTexto(CortarUTF8("# " + titulo + " " + tituloEje + " " + w.TextoIdentificacion(), 255));
  return nombreHoja;
}

// Applies number and date formats from row 3 down, leaving title and headers alone. Ranges are
// passed row first, unlike agregarGrafico, which takes the columns first.
void formatos(TExcelFile& w, int32_t filaUltima, int32_t colNum1, int32_t colNum2, int32_t colFecha, int32_t decimales,
              NReal dx) {
  // An empty column range, as when a sheet has no values, is skipped rather than selected
  // backwards.
  if (colNum2 >= colNum1) {
    w.seleccionarRango(3, colNum1, filaUltima, colNum2);
    w.cambiarFormato(formatoNumerico(w, decimales));
  }
  // Callers pass -1 when the sheet has no date column.
  if (colFecha > 0) {
    w.seleccionarRango(3, colFecha, filaUltima, colFecha);
    w.cambiarFormato(formatoFecha(dx));
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Sheets
// ---------------------------------------------------------------------------------------------

void printHistograma(TExcelFile& w, const std::string& nombre, TMatOfNReal& valores, const std::string& titulo,
                     const std::string& tituloEje, int32_t nPasos, int32_t nCron, NReal x0, NReal dx, int32_t decimales,
                     bool imprimirColumnas, bool imprimirPromedio, bool ordenar, bool modoExcedencia,
                     const TDAofNReal& probs, bool graficar, bool minAuto, bool maxAuto, NReal min, NReal max) {
  const std::string hoja = marco(w, StrToIdentificador(nombre), titulo, tituloEje);
  // The statistics block appears when a mean or at least one probability is requested; header,
  // rows and column arithmetic below all depend on this same flag.
  const bool estadisticos = imprimirPromedio || !probs.empty();
  w.escribir(std::string("paso"));
  if (imprimirColumnas) {
    w.escribir(std::string("fecha"));
    // Each column is headed by its exceedance fraction: with 4 chronicles, 0.25, 0.5, 0.75 and 1.
    for (int32_t k = 1; k <= nCron; ++k) w.escribir(static_cast<NReal>(k) / nCron);
  }
  if (estadisticos) {
    // The empty cell is a separator column between the two blocks; each data row writes one too.
    w.escribir(std::string());
    w.escribir(std::string("fecha"));
    if (imprimirPromedio) w.escribir(std::string("Prom"));
    if (modoExcedencia) {
      for (NReal p : probs) w.escribir("Pe" + F1(100.0 * p) + "%");
    } else {
      // Each heading names a segment by its two bounds: probabilities 0.05 and 0.5 give
      // VaR(0.0-5.0)%, VaR(5.0-50.0)% and VaR(50.0-100.0)%, in the order mediasDeSegmentos returns
      // them.
      NReal anterior = 0.0;
      for (NReal p : probs) {
        w.escribir("VaR(" + F1(100.0 * anterior) + "-" + F1(100.0 * p) + ")%");
        anterior = p;
      }
      w.escribir("VaR(" + F1(100.0 * anterior) + "-" + F1(100.0) + ")%");
    }
  }
  w.nuevaLinea();
  for (int32_t j = 0; j < nPasos; ++j) {
    TDAofNReal& fila = valores[static_cast<size_t>(j)];
    // Sorts the caller's matrix in place, so afterwards its columns no longer correspond to
    // chronicles. Without ordenar, the caller must supply rows already in descending order for the
    // exceedance figures to hold.
    if (ordenar) QuickSortDescendente(fila);
    const NReal fecha = x0 + j * dx;
    w.escribir(TValorCelda::Entero(j + 1));
    if (imprimirColumnas) {
      w.escribirFecha(fecha);
      for (int32_t c = 0; c < nCron; ++c) w.escribir(fila[static_cast<size_t>(c)]);
    }
    if (estadisticos) {
      w.escribir(std::string());
      w.escribirFecha(fecha);
      if (imprimirPromedio) w.escribir(media(fila, nCron));
      if (modoExcedencia) {
        for (NReal p : probs) w.escribir(fila[static_cast<size_t>(PosicionExcedencia(nCron, p))]);
      } else {
        for (NReal m : mediasDeSegmentos(fila, nCron, probs)) w.escribir(m);
      }
    }
    w.nuevaLinea();
  }
  w.nuevaLinea();
  // The last block written gives the formats and the chart; with no block there is neither.
  int32_t colFecha = -1, colUltima = -1;
  if (estadisticos) {
    // With columns printed, step, date and nCron values fill 2 + nCron columns and the separator
    // takes the next; without them the separator is column 2. The date comes right after it:
    // column 104 for 100 chronicles, or column 3.
    colFecha = (imprimirColumnas ? 3 + nCron : 2) + 1;
    // Segments number one more than the probabilities, exceedance values exactly as many. From
    // date column 104, a mean and three probabilities end at 108 in exceedance mode and at 109
    // otherwise.
    colUltima = colFecha + (imprimirPromedio ? 1 : 0) +
                (modoExcedencia ? static_cast<int32_t>(probs.size()) : static_cast<int32_t>(probs.size()) + 1);
  } else if (imprimirColumnas) {
    colFecha = 2;
    colUltima = 2 + nCron;
  }
  if (colFecha < 0) return;
  formatos(w, 2 + nPasos, colFecha + 1, colUltima, colFecha, decimales, dx);
  // The chart range starts at header row 2, and the X axis runs from the first step's date to the
  // last one's.
  if (graficar)
    formatearGraficoTemporal(w, hoja, titulo, tituloEje, colFecha, colUltima, 2, 2 + nPasos, minAuto, maxAuto, min, max,
                             x0, x0 + (nPasos - 1) * dx, TTipoGrafico::dispersion, dx);
}

void printHistogramaGlobal(TExcelFile& w, const std::string& nombre, const TMatOfNReal& valores,
                           const std::string& titulo, const std::string& tituloEje, int32_t decimales, NReal xmin,
                           NReal xmax, int32_t nClases) {
  marco(w, StrToIdentificador(nombre), titulo, tituloEje);
  const size_t nPasos = valores.size();
  // Needs at least one row. The weight below takes this length for the rest, so rows must be
  // equally long for the accumulated probability to end at 1.
  const size_t nCron = valores[0].size();
  const NReal peso = 1.0 / static_cast<NReal>(nPasos * nCron);
  TDAofNReal frec(static_cast<size_t>(nClases), 0.0);
  for (const TDAofNReal& fila : valores)
    for (NReal v : fila) {
      // Kept within the classes before the conversion: an infinite or far value, or one that is
      // not a number (first class), never overflows the integer.
      NReal x = std::trunc((nClases - 1) * (v - xmin) / (xmax - xmin));
      // With xmin 0, xmax 10 and 11 classes, 3.7 lands in class 3, while 10 and beyond go to class
      // 10. Values below xmin join class 0.
      if (!(x > 0.0)) x = 0.0;
      if (x > nClases - 1) x = nClases - 1;
      frec[static_cast<size_t>(x)] += peso;
    }
  w.escribir(titulo);
  w.escribir(std::string("Probabilidad Acumulada"));
  w.nuevaLinea();
  NReal borde = xmin, acumulada = 0.0;
  // One class has no width to divide, so the step is 0 and the single edge is xmin.
  const NReal paso = nClases > 1 ? (xmax - xmin) / (nClases - 1) : 0.0;
  for (int32_t i = 0; i < nClases; ++i) {
    acumulada += frec[static_cast<size_t>(i)];
    w.escribir(borde);
    w.escribir(acumulada);
    w.nuevaLinea();
    borde += paso;
  }
  w.nuevaLinea();
  // Column 1 holds the class edges; -1 says there is no date column, which leaves the step
  // argument without effect. The probabilities in column 2 get their percentage format separately.
  formatos(w, 2 + nClases, 1, 1, -1, decimales, 1.0);
  w.seleccionarRango(3, 2, 2 + nClases, 2);
  w.cambiarFormato("0%");
}

void printMatrizDeDatos(TExcelFile& w, const std::string& nombre, const TMatOfNReal& valores, const std::string& titulo,
                        const std::string& tituloEje, const TDAofString& titulos, int32_t nPasos, int32_t nCron, NReal x0,
                        NReal dx, int32_t decimales, bool imprimirPromedio, bool graficar, bool minAuto, bool maxAuto,
                        NReal min, NReal max) {
  const std::string base = StrToIdentificador(nombre);
  // Rounds up in integer arithmetic: 250 chronicles fit one sheet, 251 need two and 600 need
  // three, the last holding indexes 500 to 599.
  const int32_t nHojas = (nCron - 1) / kColumnasPorHoja + 1;
  for (int32_t s = 1; s <= nHojas; ++s) {
    // A single sheet keeps the plain name; several are numbered from _1.
    const std::string hoja = nHojas == 1 ? base : base + "_" + std::to_string(s);
    marco(w, hoja, titulo, tituloEje);
    const int32_t desde = kColumnasPorHoja * (s - 1), hasta = std::min(kColumnasPorHoja * s - 1, nCron - 1);
    w.escribir(std::string("paso"));
    w.escribir(std::string("fecha"));
    // Missing titles are replaced by the chronicle number counted across sheets, so the second
    // sheet continues at Col_251.
    for (int32_t k = desde; k <= hasta; ++k)
      w.escribir(static_cast<size_t>(k) < titulos.size() ? titulos[static_cast<size_t>(k)] : "Col_" + std::to_string(k + 1));
    if (imprimirPromedio) w.escribir(std::string("Prom"));
    w.nuevaLinea();
    for (int32_t j = 0; j < nPasos; ++j) {
      const TDAofNReal& fila = valores[static_cast<size_t>(j)];
      w.escribir(TValorCelda::Entero(j + 1));
      w.escribirFecha(x0 + j * dx);
      NReal suma = 0.0;
      for (int32_t k = desde; k <= hasta; ++k) {
        w.escribir(fila[static_cast<size_t>(k)]);
        suma += fila[static_cast<size_t>(k)];
      }
      if (imprimirPromedio) w.escribir(suma / nCron);
      w.nuevaLinea();
    }
    w.nuevaLinea();
    // Step and date take columns 1 and 2; a full sheet with its mean column ends at 253.
    const int32_t ultima = 2 + (hasta - desde + 1) + (imprimirPromedio ? 1 : 0);
    formatos(w, 2 + nPasos, 3, ultima, 2, decimales, dx);
    // A chart is drawn just when one sheet holds the whole matrix, since it takes its data from a
    // single range.
    if (nHojas == 1 && graficar)
      formatearGraficoTemporal(w, hoja, titulo, tituloEje, 2, ultima, 2, 2 + nPasos, minAuto, maxAuto, min, max, x0,
                               x0 + (nPasos - 1) * dx, TTipoGrafico::dispersion, dx);
  }
}

void printCompararValores(TExcelFile& w, TTipoValoresAComparar tipo, NReal p, bool ordenar, NReal p2,
                          const TDAofString& nombres, const std::vector<const TMatOfNReal*>& matrices,
                          const std::string& nombreX, const std::string& nombreHoja, const std::string& titulo, NReal x0,
                          NReal dx, bool graficar, const TDAOfTTipoGrafico& tipos, const TDAOfTTipoEje& ejes,
                          const TDAOfTColor& colores, const TFormatoEje& ejePrincipal, const TFormatoEje& ejeSecundario,
                          TEje ejeX, const std::string& tituloEjeX) {
  const std::string hoja = StrToIdentificador(nombreHoja);
  std::string tituloEje = ejePrincipal.titulo;
  // The secondary title goes into the sheet's first line; the chart below receives the primary
  // title alone.
  if (!ejeSecundario.titulo.empty()) tituloEje += " Eje2:" + ejeSecundario.titulo;
  marco(w, hoja, titulo, tituloEje);
  const auto n = static_cast<int32_t>(matrices.size());
  // The first matrix sets the number of rows in the sheet, so there must be at least one matrix,
  // with at least one row. nombres needs an entry per matrix.
  const auto nPasos = static_cast<int32_t>(matrices[0]->size());
  const auto nCron = static_cast<int32_t>((*matrices[0])[0].size());
  w.escribir(std::string("paso"));
  w.escribir(ejeX == TEje::tiempo ? std::string("fecha") : ejeX == TEje::PE ? std::string("PE") : nombreX);
  for (int32_t i = 0; i < n; ++i)
    w.escribir(nombres[static_cast<size_t>(i)] + "_" + TTipoValoresACompararToShortStringSingular(tipo, p));
  w.nuevaLinea();
  const int32_t colX = 2;
  int32_t ultima = colX + n;
  if (tipo == TTipoValoresAComparar::tdlcrs) ultima = ejeX == TEje::CronVar ? colX + nCron * (n + 1) - 1 : colX + nCron * n;
  TDAofNReal copia;
  for (int32_t j = 0; j < nPasos; ++j) {
    w.escribir(TValorCelda::Entero(j + 1));
    if (ejeX == TEje::tiempo) w.escribirFecha(x0 + j * dx);
    else if (ejeX == TEje::PE) w.escribir(static_cast<NReal>(j) / nPasos);
    else w.escribir(std::string());  // the X variable's cell is left empty, the columns stay aligned
    if (tipo != TTipoValoresAComparar::tdlcrs)
      for (const TMatOfNReal* m : matrices) {
        // A matrix shorter than the first repeats its last row for the remaining steps, which
        // keeps the index in range; each one must have at least one row.
        const TDAofNReal& fila = (*m)[static_cast<size_t>(std::min<int32_t>(j, static_cast<int32_t>(m->size()) - 1))];
        const auto len = static_cast<int32_t>(fila.size());
        NReal v = 0.0;
        switch (tipo) {
          case TTipoValoresAComparar::prom: v = media(fila, len); break;
          case TTipoValoresAComparar::desv: {
            if (len >= 2) {
              const NReal mu = media(fila, len);
              for (NReal x : fila) v += (x - mu) * (x - mu);
              v /= (len - 1);
            }
            break;
          }
          case TTipoValoresAComparar::pbex:
            // The input is const and may be used again by the caller, so sorting is done on a
            // copy; copia is declared outside the loops to reuse its storage.
            copia = fila;
            if (ordenar) QuickSortDescendente(copia);
            v = copia[static_cast<size_t>(PosicionExcedencia(len, p))];
            break;
          case TTipoValoresAComparar::var: {
            copia = fila;
            if (ordenar) QuickSortDescendente(copia);
            // Averages the band between two probabilities, both positions included. With 101
            // values, p = 0.05 and p2 = 0.10 give positions 5 to 10. Both must lie between 0 and
            // 1, as nothing clamps them.
            const auto a = static_cast<int32_t>(std::trunc((len - 1) * p));
            const auto b = static_cast<int32_t>(std::trunc((len - 1) * p2));
            // A reversed band has nothing to average and yields NaN instead of a division by zero
            // or a wrong sign.
            v = b >= a ? mediaEntre(copia, a, b) : std::nan("");
            break;
          }
          case TTipoValoresAComparar::tdlcrs: break;
        }
        w.escribir(v);
      }
    w.nuevaLinea();
  }
  w.nuevaLinea();
  // Column 2 gets the date format just when X is time; fractions and the empty CronVar cells are
  // left alone.
  formatos(w, 2 + nPasos, colX + 1, ultima, ejeX == TEje::tiempo ? colX : -1, ejePrincipal.decimales, dx);
  if (!graficar) return;
  NReal xmin = x0, xmax = x0 + (nPasos - 1) * dx;
  // Fractions of probability replace the dates, so the axis covers the full 0 to 1 range.
  if (ejeX == TEje::PE) {
    xmin = 0.0;
    xmax = 1.0;
  } else if (ejeX == TEje::CronVar) {
    xmax = p;
  }
  std::string tituloX = tituloEjeX;
  if (tituloX.empty()) tituloX = ejeX == TEje::tiempo ? "fecha" : ejeX == TEje::PE ? "PE" : nombreX;
  formatearGraficoComparar(w, hoja, titulo, ejePrincipal.titulo, colX, ultima, 2, 2 + nPasos, ejePrincipal.minAuto,
                           ejePrincipal.maxAuto, ejePrincipal.min, ejePrincipal.max, xmin, xmax, tipos, ejes, colores, dx,
                           tituloX, ejeX == TEje::tiempo);
}

// ---------------------------------------------------------------------------------------------
// Charts
// ---------------------------------------------------------------------------------------------

namespace {

enum class TPasos { horario, diario, semanal, otro };
// Classifies the step, in days, for espaciado. 1/24 has no exact binary form, hence the tolerance,
// while one day is compared exactly. Steps of 7 days or more, monthly ones included, count as
// semanal; something like 2 days is otro.
TPasos clasePasos(NReal dx) {
  if (std::fabs(dx - 1.0 / 24.0) < 0.00001) return TPasos::horario;
  if (dx == 1.0) return TPasos::diario;
  if (dx >= 7.0) return TPasos::semanal;
  return TPasos::otro;
}

void estiloEje(TExcelFile& w, const std::string& g) {
  w.grafico(g, "Axes(1)", "Select");
  w.grafico(g, "Axes(1).TickLabels", "Orientation", int64_t{-4128});
  w.grafico(g, "Axes(1).TickLabels", "Orientation", int64_t{w.version() < 12.0 ? 73 : -89});
  w.grafico(g, "Axes(1)", "MajorTickMark", int64_t{3});
  w.grafico(g, "Axes(1)", "MinorTickMark", int64_t{2});
  w.grafico(g, "Axes(1)", "TickLabelPosition", int64_t{-4134});
}

void rejillas(TExcelFile& w, const std::string& g) {
  w.grafico(g, "Axes(1)", "HasMajorGridlines", true);
  w.grafico(g, "Axes(1)", "HasMinorGridlines", true);
  w.grafico(g, "Axes(1).MajorGridlines.Border", "ColorIndex", int64_t{15});
  w.grafico(g, "Axes(1).MajorGridlines.Border", "LineStyle", int64_t{4});
  w.grafico(g, "Axes(1).MinorGridlines.Border", "ColorIndex", int64_t{15});
  w.grafico(g, "Axes(1).MinorGridlines.Border", "Weight", int64_t{1});
  w.grafico(g, "Axes(1).MinorGridlines.Border", "LineStyle", int64_t{-4118});
}

// Sets label and tick spacing from the step length. Area charts count steps, so 24 hourly steps
// make a day; the others use days, so 0.25 is six hours. Class otro leaves the axis untouched.
void espaciado(TExcelFile& w, const std::string& g, bool area, NReal dx, bool comparar) {
  auto put = [&](const char* m, TValorAuto v) { w.grafico(g, "Axes(1)", m, std::move(v)); };
  switch (clasePasos(dx)) {
    case TPasos::horario:
      if (area) {
        put("TickLabelSpacing", int64_t{24});
        put("TickMarkSpacing", int64_t{12});
      } else {
        put("MajorUnit", 1.0);
        put("MinorUnit", 0.25);
      }
      break;
    case TPasos::diario:
      // Undoes the minor gridlines rejillas has just turned on, so in a comparison chart rejillas
      // must run before this function.
      if (comparar) put("HasMinorGridlines", false);
      if (area) {
        put("TickLabelSpacing", int64_t{7});
        put("TickMarkSpacing", int64_t{1});
        if (comparar) {
          put("MajorUnit", 3.0);
          put("MajorUnitScale", int64_t{1});
          put("MinorUnit", 1.0);
          put("MinorUnitScale", int64_t{1});
        }
      } else {
        put("MajorUnit", 7.0);
        put("MinorUnit", 1.0);
      }
      break;
    case TPasos::semanal:
      if (area) {
        put("TickLabelSpacing", int64_t{4});
        put("TickMarkSpacing", int64_t{1});
      } else {
        // One year in days, and a third of it for the minor unit.
        put("MajorUnit", 365.2425);
        put("MinorUnit", 121.7475);
      }
      break;
    case TPasos::otro: break;
  }
}

// A date axis over its horizon: a label a month on a year or less (from two months), a label a
// year beyond. Area charts count categories (steps); the others count days.
void ejeDeFechas(TExcelFile& w, const std::string& g, bool area, NReal xmin, NReal xmax, NReal dx) {
  constexpr NReal kAnio = 365.2425, kMes = kAnio / 12.0;
  const NReal largo = xmax - xmin;
  // Below about 61 days the spacing set by espaciado stays. The negated test also rejects a NaN
  // step, and keeps the division below from meeting zero.
  if (!(dx > 0.0) || largo < 2.0 * kMes) return;
  // The extra day lets a leap year of 366 days still count as one year and get monthly labels.
  const NReal unidad = largo <= kAnio + 1.0 ? kMes : kAnio;
  auto put = [&](const char* m, TValorAuto v) { w.grafico(g, "Axes(1)", m, std::move(v)); };
  if (area) {
    // Converts the unit to whole steps: a month of daily steps gives 30, a year of weekly steps
    // 52. The minimum of 1 covers steps much longer than the unit, which would round to 0.
    put("TickLabelSpacing", int64_t{std::max<int64_t>(1, std::llround(unidad / dx))});
  } else {
    put("MajorUnit", unidad);
    // Monthly labels get minor marks every 7 days, or every step if steps are longer; yearly
    // labels get monthly marks.
    put("MinorUnit", unidad == kMes ? std::max(dx, std::min(7.0, kMes)) : kMes);
  }
}

void tituloEjeX(TExcelFile& w, const std::string& g, const std::string& titulo) {
  if (titulo.empty()) return;
  w.grafico(g, "Axes(1,1)", "HasTitle", true);
  w.grafico(g, "Axes(1,1).AxisTitle.Characters", "Text", CortarUTF8(titulo, 255));
}

}  // namespace

void formatearGraficoTemporal(TExcelFile& w, const std::string& hoja, const std::string& titulo,
                              const std::string& tituloEje, int32_t c1, int32_t c2, int32_t f1, int32_t f2, bool minAuto,
                              bool maxAuto, NReal min, NReal max, NReal xmin, NReal xmax, TTipoGrafico tipo, NReal dx) {
  // 74 is what TTipoGraficoToXLConst gives for dispersion with k = 1; the kind actually requested
  // is passed to formatearGrafico next.
  const std::string g = w.agregarGrafico(StrToIdentificador(hoja), c1, c2, f1, f2, 74);
  w.formatearGrafico(g, TTipoGraficoToXLConst(tipo, 1), titulo, tituloEje, minAuto, maxAuto, min, max, xmin, xmax);
  w.grafico(g, "", "Select");
  estiloEje(w, g);
  espaciado(w, g, tipo == TTipoGrafico::areaApilada, dx, false);
  // Must follow espaciado, because it overwrites the step-based spacing with one suited to the
  // horizon when that is long enough.
  ejeDeFechas(w, g, tipo == TTipoGrafico::areaApilada, xmin, xmax, dx);
  tituloEjeX(w, g, "fecha");
  rejillas(w, g);
}

void formatearGraficoComparar(TExcelFile& w, const std::string& hoja, const std::string& titulo,
                              const std::string& tituloEje, int32_t c1, int32_t c2, int32_t f1, int32_t f2, bool minAuto,
                              bool maxAuto, NReal min, NReal max, NReal xmin, NReal xmax, const TDAOfTTipoGrafico& tipos,
                              const TDAOfTTipoEje& ejes, const TDAOfTColor& colores, NReal dx,
                              const std::string& tituloX, bool ejeX_Fechas) {
  // One counter per TTipoGrafico value, indexed by the enum; a fourth kind needs a larger array
  // and loop bound.
  int cuenta[3] = {0, 0, 0};
  for (TTipoGrafico t : tipos) ++cuenta[static_cast<int>(t)];
  TTipoGrafico principal = TTipoGrafico::dispersion;
  if (!tipos.empty()) {
    // The most frequent kind becomes the chart's main kind. The strict comparison gives ties to
    // the lower enum value: one areaApilada and one dispersion yield areaApilada. With no kinds
    // given it stays dispersion.
    int mejor = 0;
    for (int i = 1; i < 3; ++i)
      if (cuenta[i] > cuenta[mejor]) mejor = i;
    principal = static_cast<TTipoGrafico>(mejor);
  }
  const int32_t tipoXL = TTipoGraficoToXLConst(principal, 1);
  const std::string g = w.agregarGrafico(StrToIdentificador(hoja), c1, c2, f1, f2, tipoXL);
  w.formatearGrafico(g, tipoXL, titulo, tituloEje, minAuto, maxAuto, min, max, xmin, xmax);
  // Series are numbered from 1 and follow tipos; a missing axis or colour entry falls back to the
  // primary axis or the default colour. Passing principal as k picks the dispersion variant that
  // fits the main kind.
  for (size_t i = 0; i < tipos.size(); ++i)
    w.formatearSerie(g, static_cast<int32_t>(i) + 1, TTipoGraficoToXLConst(tipos[i], static_cast<int32_t>(principal)),
                     TTipoEjeToXLConst(i < ejes.size() ? ejes[i] : TTipoEje::Primario),
                     i < colores.size() ? colores[i] : kColorPorDefecto, kSinColor);
  w.grafico(g, "", "Select");
  w.grafico(g, "Axes(1)", "Select");
  w.grafico(g, "Axes(1).TickLabels", "NumberFormat",
            dx >= 1.0 ? std::string(kFormatoFechaCorta) : std::string(kFormatoFechaCorta) + " hh");
  estiloEje(w, g);
  rejillas(w, g);
  // For area charts with steps under a day, the date column is reformatted as a number with 8
  // decimals, replacing the date mask set earlier by formatos. f1 is the header row, so the range
  // starts one row below.
  if (principal == TTipoGrafico::areaApilada && dx < 1.0) {
    w.seleccionarRango(f1 + 1, c1, f2, c1);
    w.cambiarFormato(MascaraDecimales(8));
  }
  espaciado(w, g, principal == TTipoGrafico::areaApilada, dx, true);
  // Skipped for probability or variable axes, where month and year units have no meaning.
  if (ejeX_Fechas) ejeDeFechas(w, g, principal == TTipoGrafico::areaApilada, xmin, xmax, dx);
  tituloEjeX(w, g, tituloX);
  w.grafico(g, "ChartArea.Border", "LineStyle", int64_t{-4115});
  w.grafico(g, "PlotArea.Border", "LineStyle", int64_t{-4118});
  w.grafico(g, "PlotArea", "Select");
}

// ---------------------------------------------------------------------------------------------
// Histogram text file
// ---------------------------------------------------------------------------------------------

std::string NombreArchivoHistogramaText(const std::string& nombre) {
  const size_t s = nombre.find_last_of("/\\");
  // The dot is searched after the last separator, so one in a directory name does not count:
  // "out.d/hist" becomes "out.d/hist_rpex.xlt", while "out.d/hist.txt" is kept.
  const size_t punto = nombre.find('.', s == std::string::npos ? 0 : s + 1);
  return punto != std::string::npos ? nombre : nombre + "_rpex.xlt";
}

void printHistograma_text(const std::string& archivo, const std::string& identificacion, TMatOfNReal& valores,
                          const std::string& titulo, int32_t nPasos, int32_t nCron, NReal x0, NReal dx,
                          int32_t precision, int32_t decimales, bool imprimirColumnas, bool imprimirPromedio,
                          bool ordenar, bool modoExcedencia, const TDAofNReal& probs) {
  // Left-pads percentages to six characters so the headings line up: 5 becomes three spaces and
  // "5.0".
  auto P = [](NReal x) {
    std::string s = FormatoFijo(x, 15, 1);
    return s.size() < 6 ? std::string(6 - s.size(), ' ') + s : s;
  };
  auto V = [&](NReal x) { return FormatoFijo(x, precision, decimales); };
  const bool estadisticos = imprimirPromedio || !probs.empty();
  std::string t = "# " + titulo + " " + identificacion + "\r\n";
  t += "paso";
  if (imprimirColumnas) {
    // This extra tab leaves the date column without a heading; the column titles then start above
    // the values.
    t += "\t";
    for (int32_t k = 1; k <= nCron; ++k) t += "\t" + P(100.0 * k / nCron) + "%";
  }
  if (estadisticos) {
    t += "\t\t";
    if (imprimirPromedio) t += "\tProm";
    if (modoExcedencia) {
      for (NReal p : probs) t += "\tPE" + F1(100.0 * p) + "%";
    } else {
      // Unlike the sheet headings, these give just the upper bound of each segment, closing with
      // 100.0.
      for (NReal p : probs) t += "\tVaR" + F1(100.0 * p) + "%";
      t += "\tVaR" + F1(100.0) + "%";
    }
  }
  t += "\r\n";
  for (int32_t j = 0; j < nPasos; ++j) {
    TDAofNReal& fila = valores[static_cast<size_t>(j)];
    // As in printHistograma, this reorders the caller's rows in place, and must come before the
    // statistics, which read by position.
    if (ordenar) QuickSortDescendente(fila);
    const std::string fecha = DateTimeToStrSistema(x0 + j * dx);
    // Steps are numbered from 0 in the text file, and from 1 in the sheets.
    t += std::to_string(j);
    if (imprimirColumnas) {
      t += "\t" + fecha;
      for (int32_t c = 0; c < nCron; ++c) t += "\t" + V(fila[static_cast<size_t>(c)]);
    }
    if (estadisticos) {
      // Two tabs leave the same empty separator column as the header row, so dates and statistics
      // stay aligned.
      t += "\t\t" + fecha;
      if (imprimirPromedio) t += "\t" + V(media(fila, nCron));
      if (modoExcedencia) {
        for (NReal p : probs) t += "\t" + V(fila[static_cast<size_t>(PosicionExcedencia(nCron, p))]);
      } else {
        for (NReal m : mediasDeSegmentos(fila, nCron, probs)) t += "\t" + V(m);
      }
    }
    t += "\r\n";
  }
  t += "\r\n";
  // The whole text is built in memory and handed over in one call, after the name has received its
  // default ending if it had none.
  EscribirArchivoPorTemporal(NombreArchivoHistogramaText(archivo), t);
}
