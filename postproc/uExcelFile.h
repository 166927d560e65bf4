// The spreadsheet writer of the printers: a cursor and a row buffer over the current worksheet,
// ranges with number formats, worksheets and chart sheets, chart and series formatting, the
// version and the colour palette. It drives a workbook layer (`TLibroHojas`) that answers the
// calls a spreadsheet application would: a recorder of the calls for tests, a workbook held in
// memory until it is saved (formats arrive after values), which app/ writes as an .xlsx file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/udiagnosticos.h"

// A cell value: text, real, date-time (days since 1899-12-30), integer or the empty text.
struct TValorCelda {
  enum class Tipo : uint8_t { Vacio, Texto, Real, Fecha, Entero };
  Tipo tipo = Tipo::Vacio;
  std::string texto;
  double real = 0.0;
  int64_t entero = 0;

  static TValorCelda Texto(std::string s) {
    TValorCelda v;
    v.tipo = s.empty() ? Tipo::Vacio : Tipo::Texto;
    v.texto = std::move(s);
    return v;
  }
  static TValorCelda Real(double x) {
    TValorCelda v;
    v.tipo = Tipo::Real;
    v.real = x;
    return v;
  }
  static TValorCelda Fecha(double dt) {
    TValorCelda v;
    v.tipo = Tipo::Fecha;
    v.real = dt;
    return v;
  }
  static TValorCelda Entero(int64_t n) {
    TValorCelda v;
    v.tipo = Tipo::Entero;
    v.entero = n;
    return v;
  }
  std::string ATexto() const;
};
using TDAOfVariant = std::vector<TValorCelda>;

// A value put on a chart member; monostate stands for a method call without arguments.
using TValorAuto = std::variant<std::monostate, bool, int64_t, double, std::string>;
std::string ValorAutoATexto(const TValorAuto& v);

inline constexpr int32_t kColorPorDefecto = 0x20000000;
inline constexpr int32_t kSinColor = 0x1FFFFFFF;

// The 56 colours of a new workbook's palette (index 1 to 56 at positions 0 to 55).
const std::vector<int32_t>& PaletaPorDefecto();

// What the writer asks of a spreadsheet. Sheet and chart names are compared without case.
class TLibroHojas {
 public:
  virtual ~TLibroHojas() = default;
  virtual std::string Version() = 0;
  virtual std::vector<int32_t> Colores() = 0;
  // A worksheet inserted before the active sheet (at the front when there is none).
  virtual void AgregarHoja() = 0;
  // Names the worksheet at position indice (from 1, chart sheets not counted).
  virtual void NombrarHoja(int32_t indice, const std::string& nombre) = 0;
  virtual bool ExisteHoja(const std::string& nombre) = 0;
  // Makes the named sheet (worksheet or chart) the active one; raises when there is none.
  virtual void SeleccionarHoja(const std::string& nombre) = 0;
  virtual void PonerValores(const std::string& hoja, int32_t fila, int32_t columna, std::span<const TValorCelda> v) = 0;
  // rango: "B3", "A2:D10" or whole rows "3:12".
  virtual void PonerFormato(const std::string& hoja, const std::string& rango, const std::string& formato) = 0;
  // A chart sheet before the active sheet; it becomes the active one. Returns its name.
  virtual std::string AgregarGrafico() = 0;
  // The chart's data, series by column: the first column gives X, the first row the series' names.
  virtual void FuenteDeGrafico(const std::string& grafico, const std::string& hoja, const std::string& rango) = 0;
  // A member of the chart or of an object under it ("" the chart; "Axes(1)", "SeriesCollection(2).Border",
  // ...). "Name" on the chart itself renames it.
  virtual void Grafico(const std::string& grafico, const std::string& objeto, const std::string& miembro,
                       const TValorAuto& valor) = 0;
  virtual int32_t CantidadDeSeries(const std::string& grafico) = 0;
};

// Records every call as a line (and passes it on to another layer when given one).
class TLibroRegistrador final : public TLibroHojas {
 public:
  explicit TLibroRegistrador(TLibroHojas* interior = nullptr) : interior_(interior) {}
  std::vector<std::string> llamadas;
  std::string version = "14.0";

  std::string Version() override;
  std::vector<int32_t> Colores() override;
  void AgregarHoja() override;
  void NombrarHoja(int32_t indice, const std::string& nombre) override;
  bool ExisteHoja(const std::string& nombre) override;
  void SeleccionarHoja(const std::string& nombre) override;
  void PonerValores(const std::string& hoja, int32_t fila, int32_t columna, std::span<const TValorCelda> v) override;
  void PonerFormato(const std::string& hoja, const std::string& rango, const std::string& formato) override;
  std::string AgregarGrafico() override;
  void FuenteDeGrafico(const std::string& grafico, const std::string& hoja, const std::string& rango) override;
  void Grafico(const std::string& grafico, const std::string& objeto, const std::string& miembro,
               const TValorAuto& valor) override;
  int32_t CantidadDeSeries(const std::string& grafico) override;

 private:
  TLibroHojas* interior_;
  int32_t nGraficos_ = 0;
  std::map<std::string, int32_t> series_;
};

// A workbook held in memory: worksheets with their cells and number formats, and chart sheets
// with their data range and every member put on them (keys "objeto.miembro" in lower case).
class TLibroEnMemoria final : public TLibroHojas {
 public:
  struct TCelda {
    TValorCelda valor;
    std::string formato;
  };
  struct THoja {
    std::string nombre;
    bool esGrafico = false;
    std::vector<std::vector<TCelda>> filas;  // [row - 1][column - 1]
    // Chart sheets: the data and the members put.
    std::string hojaDatos;
    int32_t fila1 = 0, columna1 = 0, fila2 = 0, columna2 = 0;
    std::map<std::string, TValorAuto> propiedades;
    const TValorAuto* propiedad(const std::string& clave) const;
  };
  std::vector<THoja> hojas;
  int32_t activa = -1;

  std::string Version() override { return "14.0"; }
  std::vector<int32_t> Colores() override { return PaletaPorDefecto(); }
  void AgregarHoja() override;
  void NombrarHoja(int32_t indice, const std::string& nombre) override;
  bool ExisteHoja(const std::string& nombre) override { return buscar(nombre) >= 0; }
  void SeleccionarHoja(const std::string& nombre) override;
  void PonerValores(const std::string& hoja, int32_t fila, int32_t columna, std::span<const TValorCelda> v) override;
  void PonerFormato(const std::string& hoja, const std::string& rango, const std::string& formato) override;
  std::string AgregarGrafico() override;
  void FuenteDeGrafico(const std::string& grafico, const std::string& hoja, const std::string& rango) override;
  void Grafico(const std::string& grafico, const std::string& objeto, const std::string& miembro,
               const TValorAuto& valor) override;
  int32_t CantidadDeSeries(const std::string& grafico) override;

  const THoja* Hoja(const std::string& nombre) const;
  // nil when the cell was never written.
  const TCelda* Celda(const std::string& hoja, int32_t fila, int32_t columna) const;

 private:
  int32_t buscar(const std::string& nombre) const;
  THoja& hoja(const std::string& nombre);
  int32_t nGraficos_ = 0;
};

// Parses "B3", "A2:D10" or "3:12" into rows and columns (columns 0 for whole rows); false on other text.
bool ParsearRango(const std::string& rango, int32_t& f1, int32_t& c1, int32_t& f2, int32_t& c2);
// The first n bytes of s, never splitting a UTF-8 character.
std::string CortarUTF8(const std::string& s, size_t n);

class TExcelFile {
 public:
  explicit TExcelFile(TLibroHojas* libro, int32_t capacidadBuffer = 256)
      : buffer_(static_cast<size_t>(capacidadBuffer < 1 ? 1 : capacidadBuffer)), aplicacion_(libro) {}

  // The cursor: the next cell's row and column, and the values held before they are written.
  int32_t Fila() const { return fila_; }
  int32_t Columna() const { return columna_; }
  int32_t EnBuffer() const { return nBuffer_; }
  const std::string& HojaActual() const { return hojaActual_; }
  // The line that names the run in the text outputs.
  const std::string& TextoIdentificacion() const { return textoIdentificacion_; }
  void FijarTextoIdentificacion(std::string t) { textoIdentificacion_ = std::move(t); }
  // The run's output folder: the text and script printers write only inside it.
  const std::string& CarpetaSalida() const { return carpetaSalida_; }
  void FijarCarpetaSalida(std::string c) { carpetaSalida_ = std::move(c); }
  // Where the trace lines of cambiarFormato go (nil: nowhere; not owned).
  void FijarSalida(TSumideroDiagnosticos* s) { salida_ = s; }

  void posicionar(int32_t f, int32_t c) {
    fila_ = f;
    columna_ = c;
  }
  static std::string letrasColumna(int32_t c);
  static std::string nombreCelda(int32_t f, int32_t c);
  static std::string nombreRango(int32_t f1, int32_t c1, int32_t f2, int32_t c2);
  int32_t columnaActual() const { return columna_ + nBuffer_; }
  void saltarLinea() {
    ++fila_;
    columna_ = 1;
  }

  std::string obtenerHoja(const std::string& nombre);
  void activarHoja(const std::string& nombre);
  void activarHojaEn(const std::string& nombre, int32_t f, int32_t c) {
    activarHoja(nombre);
    posicionar(f, c);
  }
  void agregarHoja(const std::string& nombre);

  void escribirCelda(const TValorCelda& v);
  void escribirTexto(const std::string& s) { escribirCelda(TValorCelda::Texto(CortarUTF8(s, 255))); }
  void escribirLineaTexto(const std::string& s) {
    escribirTexto(s);
    saltarLinea();
  }
  void escribir(TValorCelda v);
  void escribir(double x) { escribir(TValorCelda::Real(x)); }
  void escribir(const std::string& s) { escribir(TValorCelda::Texto(s)); }
  void escribirFecha(double dt) { escribir(TValorCelda::Fecha(dt)); }
  void nuevaLinea();
  void volcarBuffer(std::span<const TValorCelda> v);
  void volcarLinea(std::span<const TValorCelda> v);

  void seleccionarRango(int32_t f1, int32_t c1, int32_t f2, int32_t c2);
  void cambiarFormato(const std::string& formato);

  double version();
  std::vector<int32_t> leerPaleta();
  static int32_t indiceDeColor(int32_t color, const std::vector<int32_t>& paleta);

  std::string agregarGrafico(const std::string& hoja, int32_t c1, int32_t c2, int32_t f1, int32_t f2, int32_t tipo);
  void formatearGrafico(const std::string& grafico, int32_t tipo, const std::string& titulo, const std::string& tituloEje,
                        bool minAuto, bool maxAuto, double min, double max, double xmin, double xmax);
  void formatearSerie(const std::string& grafico, int32_t serie, int32_t tipo, int32_t grupoEje, int32_t color,
                      int32_t colorFondoMarcador);
  // A member of a chart, as the chart layouts set them.
  void grafico(const std::string& g, const std::string& objeto, const std::string& miembro,
               const TValorAuto& valor = std::monostate{}) {
    aplicacion_->Grafico(g, objeto, miembro, valor);
  }

 private:
  int32_t nBuffer_ = 0;
  TDAOfVariant buffer_;
  TLibroHojas* aplicacion_ = nullptr;  // not owned
  std::string hojaActual_;
  std::string rangoActual_;
  std::string hojaDelRango_;
  int32_t fila_ = 1, columna_ = 1;
  std::string textoIdentificacion_;
  std::string carpetaSalida_;
  TSumideroDiagnosticos* salida_ = nullptr;
};
