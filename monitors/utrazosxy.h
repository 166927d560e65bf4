// XY line charts that grow point by point: ring-buffer series, the plot with its pixel mapping
// and clipping, and the chart of a plot window (margins, axes, grid, legend, title, export) drawn
// on an abstract canvas. Nothing here needs a display: the plot window of the program gives the
// canvas and the window services (TVentanaGrafico), tests give their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/uauxiliares.h"

// A colour value: red in the low byte, then green, then blue.
using TColor = int32_t;
constexpr TColor ColorRGB(int32_t r, int32_t g, int32_t b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }
constexpr int32_t RojoDe(TColor c) { return c & 0xFF; }
constexpr int32_t VerdeDe(TColor c) { return (c >> 8) & 0xFF; }
constexpr int32_t AzulDe(TColor c) { return (c >> 16) & 0xFF; }
constexpr TColor clGris = ColorRGB(128, 128, 128);
constexpr TColor clPlata = ColorRGB(192, 192, 192);
constexpr TColor clBlanco = ColorRGB(255, 255, 255);
constexpr TColor clNegro = ColorRGB(0, 0, 0);

// Where a chart is drawn: the paint box's surface, in pixels from its top-left corner.
class TLienzo {
 public:
  virtual ~TLienzo() = default;
  virtual int32_t Ancho() const = 0;
  virtual int32_t Alto() const = 0;
  // A one-pixel line, both ends included.
  virtual void Linea(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor c) = 0;
  // The rectangle with both corners included.
  virtual void Rellenar(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor c) = 0;
  // Text whose top-left corner is (x, y), turned by grados counter-clockwise about that corner
  // (90: reading upwards, -90: reading downwards).
  virtual void Texto(int32_t x, int32_t y, const std::string& s, int32_t puntos, TColor c, int32_t grados) = 0;
  virtual int32_t AnchoTexto(const std::string& s, int32_t puntos) = 0;
  virtual int32_t AltoTexto(const std::string& s, int32_t puntos) = 0;
};

// Cohen-Sutherland clipping of a segment to the rectangle [izq, der] x [arr, aba] (borders inside).
// False when nothing of it is inside; otherwise the ends are moved onto the borders they cross
// (rounded to the nearest pixel).
bool RecortarSegmento(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, int32_t izq, int32_t arr, int32_t der,
                      int32_t aba);

// "%8.1f" without the locale: one decimal, right-aligned in 8 characters.
std::string FormatoValorEje(NReal v);

class TTrazoXY;

// A graphic object of a plot; it enters its plot's list at creation and leaves it when freed.
class TOGxy {
 public:
  TTrazoXY* trazo;
  std::string nombre;
  bool visible = true;
  TOGxy(TTrazoXY* trazo_, std::string nombre_);
  TOGxy(const TOGxy&) = delete;
  TOGxy& operator=(const TOGxy&) = delete;
  virtual ~TOGxy();
  virtual void Dibujar() {}
};

// A series: a ring buffer of N + 1 slots that keeps the last N values.
class TSerie : public TOGxy {
 public:
  TDAofNReal valores;
  int32_t kPrimero = 0;    // oldest value
  int32_t kSiguiente = 0;  // where the next one goes
  TColor color;
  int32_t xUltimo = 0, yUltimo = 0;  // last drawn point, in pixels
  bool nuevaLinea = true;            // the next point starts a new line

  TSerie(TTrazoXY* trazo_, std::string nombre_, int32_t nPuntos, TColor color_);
  int32_t Capacidad() const { return static_cast<int32_t>(valores.size()) - 1; }
  int32_t Cantidad() const;
  virtual void AgregarValor(NReal v);
  virtual void Reiniciar();
  void Dibujar() override;
};

class TTrazoXY {
 public:
  std::string nombre;
  NReal x1, x2, y1, y2;
  std::vector<TOGxy*> objetos;  // the series, in creation order (declared before series: they leave it)
  std::vector<std::unique_ptr<TSerie>> series;  // 0: the x series; empty places are nil
  TLienzo* lienzo = nullptr;
  int32_t izquierda = 0, arriba = 0, derecha = -1, abajo = -1, ancho = 0, alto = 0;
  NReal sx = 0, sy = 0;
  int32_t columnaUltimoX = 0;

  TTrazoXY(std::string nombre_, int32_t nPuntos, const std::string& nombreSX, const std::string& nombreSY1,
           TColor colorSY1, NReal x1_, NReal x2_, NReal y1_, NReal y2_, int32_t nSeries);
  TTrazoXY(const TTrazoXY&) = delete;  // its series point back at it
  TTrazoXY& operator=(const TTrazoXY&) = delete;
  ~TTrazoXY();
  void SetArea(int32_t izq, int32_t arr, int32_t ancho_, int32_t alto_);
  int32_t Columna(NReal x) const;
  int32_t Fila(NReal y) const;
  void AgregarX(NReal x);
  void AgregarY(int32_t k, NReal y);
  void NuevoTrazo();
  void Limpiar();
  void DibujarSeries();
  // A segment clipped to the plot area.
  void Segmento(int32_t xa, int32_t ya, int32_t xb, int32_t yb, TColor c);
};

// The chart of a plot window: its state, the operations the chart monitor calls, the parts it
// draws and the whole redraw of a paint.
class TGraficoXY {
 public:
  static constexpr int32_t kPuntosCaja = 10;  // font size of the paint box

  TColor colorMarco = clGris, colorGrilla = clPlata, colorFondo = clBlanco;
  int32_t divisionesX = 10, divisionesY = 8;
  bool conMarco = false, conGrillaX = false, conGrillaY = false;
  std::string etiquetaX, etiquetaY, titulo;
  bool rangoXFijado = false, rangoYFijado = false;
  NReal rx1 = 0, rx2 = 0, ry1 = 0, ry2 = 0;
  bool conLeyenda = true;
  int32_t puntosTitulo = 14, puntosEtiquetas = 10, puntosValores = 8, puntosLeyenda = 8;
  int32_t mSup = 0, mIzq = 0, mDer = 0, mInf = 0;
  std::unique_ptr<TTrazoXY> trazo;

  // The canvas is kept (not owned); the margins follow from its text sizes.
  void SetLienzo(TLienzo* l);
  TLienzo* Lienzo() const { return lienzo; }

  void CrearTrazo(const std::string& nombre, int32_t nPuntos, bool circular, const std::string& nombreSX,
                  const std::string& nombreSY1, TColor colorSY1, NReal x1, NReal x2, NReal y1, NReal y2,
                  int32_t divX, int32_t divY, int32_t nSeries);
  int32_t AgregarSerie(const std::string& nombre, int32_t nPuntos, bool circular, TColor color);
  void SetEtiquetaX(const std::string& s);
  void SetEtiquetaY(const std::string& s);
  void SetTitulo(const std::string& s);
  void SetRangoX(NReal a, NReal b);
  void SetRangoY(NReal a, NReal b);
  void DibujarEjeX();
  void DibujarEjeY();
  void DibujarTitulo();
  void DibujarValoresX();
  void DibujarValoresY();
  void DibujarMarco();
  void DibujarGrillaX();
  void DibujarGrillaY();
  // The paint box changed its size: the plot area follows.
  void Redimensionar();
  // The whole chart, from the stored points.
  void Pintar();
  // The tab-separated export of the buffers.
  std::string TextoExportado() const;

 private:
  TLienzo* lienzo = nullptr;
  void calcularMargenes();
  void fijarArea();
  void marco();
  void grillaX();
  void grillaY();
};

class TVentanaGrafico;

// The owner of plot windows (the main window): told, from its event loop, that the user closed a
// chart window whose monitor is connected.
class TDuenoGraficos {
 public:
  virtual ~TDuenoGraficos() = default;
  virtual void AvisoDeCierre(int32_t mensaje, int64_t param1, int64_t param2) = 0;
};

// The plot window as its monitor uses it: the chart, and the window services of the program.
class TVentanaGrafico {
 public:
  TGraficoXY grafico;

  virtual ~TVentanaGrafico() = default;
  virtual void Mostrar() = 0;
  virtual void TraerAlFrente() = 0;
  // Redraws the whole chart and shows it.
  virtual void Repintar() = 0;
  // Shows what was drawn since the last time (the segments of new points).
  virtual void Actualizar() {}

  void CrearTrazo(const std::string& nombre, int32_t nPuntos, bool circular, const std::string& nombreSX,
                  const std::string& nombreSY1, TColor colorSY1, NReal x1, NReal x2, NReal y1, NReal y2,
                  int32_t divX, int32_t divY, int32_t nSeries);
  // What the window posts to its owner when the user closes it.
  void SetAvisoDeCierre(TDuenoGraficos* dueno, int32_t mensaje, int64_t param1, int64_t param2);
  // The monitor is being freed: the window closes whatever its notification.
  void CerrarDesdeDueno();
  // The user asks to close it. While a notification is set (and the owner is not closing it) the
  // notification is queued to the owner and the window stays open (false); otherwise its plot is
  // freed and it may close (true).
  bool ConsultaDeCierre();
  bool CerrandoDesdeDueno() const { return cerrandoDesdeDueno; }

 protected:
  // Queues the call to run later from the event loop; false when it cannot be queued.
  virtual bool Encolar(std::function<void()> llamada) = 0;
  // Closes the window (it calls ConsultaDeCierre, which lets it close).
  virtual void Cerrar() = 0;

 private:
  TDuenoGraficos* dueno = nullptr;
  int32_t mensaje = 0;
  int64_t param1 = 0, param2 = 0;
  bool cerrandoDesdeDueno = false;
};

// Makes the plot windows of the program; their owner is the one given to the chart monitors.
class TFabricaVentanasGrafico {
 public:
  virtual ~TFabricaVentanasGrafico() = default;
  virtual std::unique_ptr<TVentanaGrafico> CrearVentana() = 0;
};
