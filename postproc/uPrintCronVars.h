// Printers of chronicle variables: worksheets through the spreadsheet writer (histogram, global
// histogram, data matrix, comparison), the histogram text file and the script printer (CSV files
// and an R or Octave script, never run). Each writes its own definition line, read back by the
// printer factory of the definitions reader. Colours have their own name table.
#pragma once

#include <string>
#include <vector>

#include "postproc/uHistoVarsOps.h"
#include "postproc/uPrint.h"

// Colour names ("clRed", "clDefault", ...) or "$" and eight hexadecimal digits; values with red
// in the low byte.
std::string ColorToString(int32_t color);
// A colour name (case ignored), "$" and hexadecimal digits, or a decimal integer; raises otherwise.
int32_t StringToColor(const std::string& s);

// ruta ("/" or "\" separators; relative to carpeta, or absolute) resolved lexically; raises unless
// it lies inside carpeta. que names the setting in the message.
std::string ResolverDentroDeCarpeta(const std::string& carpeta, const std::string& ruta, const std::string& que);

// tipos, ejes and colores are read at the same index as cronVars, with no length check, so each
// must have at least as many entries.
std::string ListaSeriesComparar(const TDAOfCronVar& cronVars, const TDAOfTTipoGrafico& tipos, const TDAOfTTipoEje& ejes,
                                const TDAOfTColor& colores);

// Common interface of the printers. The two intermediate classes supply the CronVars, one or
// several, and the concrete classes supply the type name and Imprimir. The base checks reach the
// CronVars through cronVarsParametros, so they work for both kinds.
class TPrintCronVar {
 public:
  // nombre is passed on as the output name, and for the text histogram it is the file name. The
  // script printer does not set either of these.
  std::string nombre, titulo;
  // Both axes have their digit counts checked by validar, even in printers that fill in just the
  // main one.
  TFormatoEje ejePrincipal, ejeSecundario;
  virtual ~TPrintCronVar() = default;

  // Appends to errores without clearing it, so one list can collect the messages of several
  // printers. An override must call this version to keep the common checks.
  virtual void validar(TDAofString& errores) const;
  // False in the printers that write their own files instead of a worksheet.
  virtual bool usaExcel() const { return true; }
  // Those printers receive the writer too, because it supplies the output folder and the
  // identification text.
  virtual void Imprimir(TExcelFile& w) = 0;
  virtual std::string nombreTipo() const = 0;
  virtual std::string nombresCronVars() const = 0;
  virtual bool usaCronVar(const TCronVar* v) const = 0;
  // "-" stands for a printer with no parameters to show.
  virtual std::string textoParametros() const { return "-"; }
  virtual TDAOfTColor parametrosGraficos() const { return {}; }
  virtual std::string lineaDefinicion() const { return nombreTipo(); }
  virtual TDAOfCronVar cronVarsParametros() const = 0;

 protected:
  // Raises the validation message of the first CronVar that was never sized.
  void exigirDimensionadas() const;
};

class TPrintCronVar_UniCronVar : public TPrintCronVar {
 public:
  // Not deleted by the printer. It must be set before nombresCronVars or lineaDefinicion is
  // called, since both dereference it without a test.
  TCronVar* cronVar = nullptr;
  std::string nombresCronVars() const override { return cronVar->nombre; }
  bool usaCronVar(const TCronVar* v) const override { return v == cronVar; }
  std::string lineaDefinicion() const override;
  // A null pointer would still be placed in the list; validar is prepared for that and skips it.
  TDAOfCronVar cronVarsParametros() const override { return {cronVar}; }
};

class TPrintCronVar_MultiCronVar : public TPrintCronVar {
 public:
  // The pointers are borrowed, and their order matters: it is the order of the series, of the
  // names in the texts and of the loading lines in the script.
  TDAOfCronVar cronVars;
  std::string nombresCronVars() const override;
  bool usaCronVar(const TCronVar* v) const override;
  TDAOfCronVar cronVarsParametros() const override { return cronVars; }
};

class TPrintCronVar_histograma : public TPrintCronVar_UniCronVar {
 public:
  bool graficar, imprimirColumnas, imprimirPromedio, ordenar;
  // May be empty, which the parameter text shows as "no".
  TDAofNReal ProbsAisladas;
  bool modoExcedencia;
  TPrintCronVar_histograma(TCronVar* cv, std::string nombre_, std::string titulo_, std::string tituloEje,
                           int32_t precision, int32_t decimales, bool columnas, bool promedio, bool ordenar_,
                           bool excedencia, TDAofNReal probs, bool graficar_, bool minAuto, bool maxAuto, NReal min,
                           NReal max);
  // Static, so the type name can be had without an object. It is the first field of the definition
  // line: changing the text would leave existing definitions unrecognised.
  static std::string Tipo() { return "histograma"; }
  std::string nombreTipo() const override { return Tipo(); }
  void Imprimir(TExcelFile& w) override;
  std::string textoParametros() const override;
  std::string lineaDefinicion() const override;
};

// Takes the same settings as the worksheet histogram minus the chart and its axis limits, and
// passes on the precision as well as the decimals.
class TPrintCronVar_histograma_text : public TPrintCronVar_UniCronVar {
 public:
  bool imprimirColumnas, imprimirPromedio, ordenar, modoExcedencia;
  TDAofNReal ProbsAisladas;
  TPrintCronVar_histograma_text(TCronVar* cv, std::string nombre_, std::string titulo_, std::string tituloEje,
                                int32_t precision, int32_t decimales, bool columnas, bool promedio, bool ordenar_,
                                bool excedencia, TDAofNReal probs);
  static std::string Tipo() { return "histograma_text"; }
  std::string nombreTipo() const override { return Tipo(); }
  bool usaExcel() const override { return false; }
  void Imprimir(TExcelFile& w) override;
  std::string textoParametros() const override;
  std::string lineaDefinicion() const override;
};

class TPrintCronVar_HistogramaGlobal : public TPrintCronVar_UniCronVar {
 public:
  // Range covered by the classes; printing requires xmax to be strictly greater than xmin.
  NReal xmin, xmax;
  // Must be at least 2 for validar to accept the printer.
  int32_t nClases;
  TPrintCronVar_HistogramaGlobal(TCronVar* cv, std::string nombre_, std::string titulo_, std::string tituloEje,
                                 int32_t precision, int32_t decimales, NReal xmin_, NReal xmax_, int32_t nClases_);
  static std::string Tipo() { return "HistogramaGlobal"; }
  std::string nombreTipo() const override { return Tipo(); }
  void validar(TDAofString& errores) const override;
  void Imprimir(TExcelFile& w) override;
  std::string lineaDefinicion() const override;
};

class TPrintCronVar_matrizDeDatos : public TPrintCronVar_UniCronVar {
 public:
  bool imprimirPromedio;
  // Can hold fewer titles than there are chronicles; the rest are generated when printing.
  TDAofString titulosColumnas;
  // This class keeps the axis limits in its own members, so those inside ejePrincipal are not set
  // by its constructor and are not the ones printed.
  bool graficar, ejeMinAuto, ejeMaxAuto;
  NReal ejeMin, ejeMax;
  TPrintCronVar_matrizDeDatos(TCronVar* cv, std::string nombre_, std::string titulo_, std::string tituloEje,
                              TDAofString titulos, int32_t precision, int32_t decimales, bool promedio, bool graficar_,
                              bool minAuto, bool maxAuto, NReal min, NReal max);
  static std::string Tipo() { return "matrizDeDatos"; }
  std::string nombreTipo() const override { return Tipo(); }
  // The chronicle columns' titles (given ones, then "Cron_" + number); raises when too many are given.
  TDAofString TitulosDeColumnas() const;
  void Imprimir(TExcelFile& w) override;
  std::string textoParametros() const override;
  std::string lineaDefinicion() const override;
};

class TPrintCronVar_compararValoresMultiplesCronVars : public TPrintCronVar_MultiCronVar {
 public:
  TTipoValoresAComparar tipoValores;
  // Written to the definition line whatever tipoValores is, though the parameter text shows it for
  // pbex alone.
  NReal probabilidad;
  TEje ejeX;
  // Optional: null is passed to the print function as an empty name and written as "nil".
  TCronVar* cronVarX;
  std::string tituloEjeX;
  bool ordenar;
  NReal probabilidad2;
  bool graficar;
  // This list and the two after it run parallel to cronVars, with one entry per series at the same
  // index.
  TDAOfTTipoGrafico tiposGrafico;
  TDAOfTTipoEje tiposEje;
  TDAOfTColor colores;
  TPrintCronVar_compararValoresMultiplesCronVars(TDAOfCronVar cvs, std::string nombre_, std::string titulo_,
                                                 std::string tituloEje, int32_t precision, int32_t decimales,
                                                 TTipoValoresAComparar tipo, NReal p, std::string tituloX, TEje ejeX_,
                                                 TCronVar* cvX, bool ordenar_, NReal p2, bool graficar_,
                                                 TDAOfTTipoGrafico tipos, TDAOfTTipoEje ejes, TDAOfTColor cols,
                                                 bool minAuto, bool maxAuto, NReal min, NReal max, TFormatoEje secundario);
  static std::string Tipo() { return "CompararValoresMultiplesCronVars"; }
  std::string nombreTipo() const override { return Tipo(); }
  void validar(TDAofString& errores) const override;
  void Imprimir(TExcelFile& w) override;
  std::string textoParametros() const override;
  TDAOfTColor parametrosGraficos() const override;
  std::string lineaDefinicion() const override;
};

// Writes its CSV files and script into carpeta, which is resolved against the run's output folder.
// Its names must be identifiers because they are used in script code.
class TPrintCronVar_R : public TPrintCronVar_MultiCronVar {
 public:
  // archivoScript has no extension, since Imprimir adds ".R" or ".m" according to tipoScript,
  // which must be "R", "Octave" or "Matlab".
  std::string carpeta, archivoScript, codigo, tipoScript;
  // Kept for the definition line; Imprimir sets both to false.
  bool cerrarAlTerminar, ejecutar;
  TPrintCronVar_R(TDAOfCronVar cvs, std::string carpeta_, std::string archivo, std::string codigo_, std::string tipo,
                  bool ejecutar_, bool cerrar);
  static std::string Tipo() { return "Script_R_Octave_Matlab"; }
  std::string nombreTipo() const override { return Tipo(); }
  bool usaExcel() const override { return false; }
  void validar(TDAofString& errores) const override;
  void Imprimir(TExcelFile& w) override;
  std::string textoParametros() const override { return carpeta + ", " + archivoScript + ", " + codigo; }
  std::string lineaDefinicion() const override;
};
