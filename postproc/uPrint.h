// Chart kinds, value axes, X-axis kinds and compared statistics with their converters; the result
// sheets laid out through the spreadsheet writer (histogram, global histogram, data matrix,
// comparison), their charts, and the histogram as a tab-separated text file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "numerics/xmatdefs.h"
#include "postproc/uExcelFile.h"

enum class TTipoGrafico : uint8_t { areaApilada = 0, dispersion = 1, linea = 2 };
enum class TTipoEje : uint8_t { Primario = 0, Secundario = 1 };
enum class TEje : uint8_t { tiempo = 0, PE = 1, CronVar = 2 };
enum class TTipoValoresAComparar : uint8_t { prom = 0, desv = 1, pbex = 2, var = 3, tdlcrs = 4 };
using TDAOfTTipoGrafico = std::vector<TTipoGrafico>;
using TDAOfTTipoEje = std::vector<TTipoEje>;
using TDAOfTColor = std::vector<int32_t>;

int32_t TTipoGraficoToXLConst(TTipoGrafico t, int32_t k);
std::string TTipoGraficoToString(TTipoGrafico t);
TTipoGrafico StringToTTipoGrafico(const std::string& s);
int32_t TTipoEjeToXLConst(TTipoEje t);
std::string TTipoEjeToString(TTipoEje t);
TTipoEje StringToTTipoEje(const std::string& s);
std::string TEjeToString(TEje t);
TEje StringToTEje(const std::string& s);
std::string TTipoValoresACompararToString(TTipoValoresAComparar t);
TTipoValoresAComparar StringToTTipoValoresAComparar(const std::string& s);
std::string TTipoValoresACompararToShortStringSingular(TTipoValoresAComparar t, NReal p);

// Most significant digits and decimals a value is printed with.
inline constexpr int32_t kMaxDigitosImpresos = 30;

// The format of one value axis.
struct TFormatoEje {
  std::string titulo;
  int32_t precision = 12;
  int32_t decimales = 2;
  bool minAuto = true;
  bool maxAuto = true;
  NReal min = 0.0;
  NReal max = 100.0;
  bool operator==(const TFormatoEje&) const = default;
};

// Fixed notation with `decimales` decimals and at most `precision` significant digits (the
// exponent form when the integer part has more digits); decimal point ".".
std::string FormatoFijo(NReal x, int32_t precision, int32_t decimales);
// The short date format of the sheets and its hourly form.
inline const char* kFormatoFechaCorta = "yyyy-mm-dd";

// Statistics shared by the sheets and the text file.
int32_t PosicionExcedencia(int32_t nCron, NReal p);
NReal mediaEntre(const TDAofNReal& fila, int32_t a, int32_t b);

void printHistograma(TExcelFile& w, const std::string& nombre, TMatOfNReal& valores, const std::string& titulo,
                     const std::string& tituloEje, int32_t nPasos, int32_t nCron, NReal x0, NReal dx, int32_t decimales,
                     bool imprimirColumnas, bool imprimirPromedio, bool ordenar, bool modoExcedencia,
                     const TDAofNReal& probs, bool graficar, bool minAuto, bool maxAuto, NReal min, NReal max);
void printHistogramaGlobal(TExcelFile& w, const std::string& nombre, const TMatOfNReal& valores,
                           const std::string& titulo, const std::string& tituloEje, int32_t decimales, NReal xmin,
                           NReal xmax, int32_t nClases);
void printMatrizDeDatos(TExcelFile& w, const std::string& nombre, const TMatOfNReal& valores, const std::string& titulo,
                        const std::string& tituloEje, const TDAofString& titulos, int32_t nPasos, int32_t nCron, NReal x0,
                        NReal dx, int32_t decimales, bool imprimirPromedio, bool graficar, bool minAuto, bool maxAuto,
                        NReal min, NReal max);
void printCompararValores(TExcelFile& w, TTipoValoresAComparar tipo, NReal p, bool ordenar, NReal p2,
                          const TDAofString& nombres, const std::vector<const TMatOfNReal*>& matrices,
                          const std::string& nombreX, const std::string& nombreHoja, const std::string& titulo, NReal x0,
                          NReal dx, bool graficar, const TDAOfTTipoGrafico& tipos, const TDAOfTTipoEje& ejes,
                          const TDAOfTColor& colores, const TFormatoEje& ejePrincipal, const TFormatoEje& ejeSecundario,
                          TEje ejeX, const std::string& tituloEjeX);

void formatearGraficoTemporal(TExcelFile& w, const std::string& hoja, const std::string& titulo,
                              const std::string& tituloEje, int32_t c1, int32_t c2, int32_t f1, int32_t f2, bool minAuto,
                              bool maxAuto, NReal min, NReal max, NReal xmin, NReal xmax, TTipoGrafico tipo, NReal dx);
void formatearGraficoComparar(TExcelFile& w, const std::string& hoja, const std::string& titulo,
                              const std::string& tituloEje, int32_t c1, int32_t c2, int32_t f1, int32_t f2, bool minAuto,
                              bool maxAuto, NReal min, NReal max, NReal xmin, NReal xmax, const TDAOfTTipoGrafico& tipos,
                              const TDAOfTTipoEje& ejes, const TDAOfTColor& colores, NReal dx,
                              const std::string& tituloX = "fecha", bool ejeX_Fechas = true);

// The histogram as a text file (name unchanged when it holds a ".", else + "_rpex.xlt"), written
// through the one write helper. archivo is the full path.
void printHistograma_text(const std::string& archivo, const std::string& identificacion, TMatOfNReal& valores,
                          const std::string& titulo, int32_t nPasos, int32_t nCron, NReal x0, NReal dx,
                          int32_t precision, int32_t decimales, bool imprimirColumnas, bool imprimirPromedio,
                          bool ordenar, bool modoExcedencia, const TDAofNReal& probs);
std::string NombreArchivoHistogramaText(const std::string& nombre);
