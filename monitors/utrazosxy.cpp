#include "monitors/utrazosxy.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace {

// A pixel offset as an integer: the integer part of d, kept far inside the 32-bit range (a point
// millions of pixels away is clipped all the same); not a number gives 0.
int32_t aPixel(NReal d) {
  if (std::isnan(d)) return 0;
  d = std::clamp(d, -1.0e8, 1.0e8);
  return static_cast<int32_t>(std::trunc(d));
}

enum : uint8_t { kIzq = 1, kDer = 2, kArr = 4, kAba = 8 };

uint8_t codigo(int32_t x, int32_t y, int32_t izq, int32_t arr, int32_t der, int32_t aba) {
  uint8_t c = 0;
  if (x < izq) c |= kIzq;
  else if (x > der) c |= kDer;
  if (y < arr) c |= kArr;
  else if (y > aba) c |= kAba;
  return c;
}

int32_t redondear(NReal d) { return static_cast<int32_t>(std::lround(d)); }

std::string numeroExportado(NReal v) {
  std::string s = NRealToStrPorDefecto(v);
  if (!s.empty() && s[0] == ' ') s.erase(0, 1);
  return s;
}

}  // namespace

bool RecortarSegmento(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, int32_t izq, int32_t arr, int32_t der,
                      int32_t aba) {
  uint8_t c1 = codigo(x1, y1, izq, arr, der, aba);
  uint8_t c2 = codigo(x2, y2, izq, arr, der, aba);
  // Each pass moves one end onto a border; a few passes always settle it.
  for (int pasada = 0; pasada < 8; ++pasada) {
    if ((c1 | c2) == 0) return true;
    if ((c1 & c2) != 0) return false;
    const uint8_t c = c1 != 0 ? c1 : c2;
    const NReal dx = static_cast<NReal>(x2) - x1, dy = static_cast<NReal>(y2) - y1;
    NReal x = 0, y = 0;
    if (c & kArr) {
      x = x1 + dx * (arr - y1) / dy;
      y = arr;
    } else if (c & kAba) {
      x = x1 + dx * (aba - y1) / dy;
      y = aba;
    } else if (c & kDer) {
      y = y1 + dy * (der - x1) / dx;
      x = der;
    } else {
      y = y1 + dy * (izq - x1) / dx;
      x = izq;
    }
    if (c == c1) {
      x1 = redondear(x);
      y1 = redondear(y);
      c1 = codigo(x1, y1, izq, arr, der, aba);
    } else {
      x2 = redondear(x);
      y2 = redondear(y);
      c2 = codigo(x2, y2, izq, arr, der, aba);
    }
  }
  return (c1 | c2) == 0;
}

std::string FormatoValorEje(NReal v) {
  std::string s;
  if (std::isnan(v)) {
    s = "Nan";
  } else if (std::isinf(v)) {
    s = v > 0 ? "+Inf" : "-Inf";
  } else {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    s.assign(buf, r.ptr);
    if (s == "-0.0") s = "0.0";
  }
  if (s.size() < 8) s.insert(0, 8 - s.size(), ' ');
  return s;
}

// ----- TOGxy, TSerie ----------------------------------------------------------------------------

TOGxy::TOGxy(TTrazoXY* trazo_, std::string nombre_) : trazo(trazo_), nombre(std::move(nombre_)) {
  if (trazo != nullptr) trazo->objetos.push_back(this);
}

TOGxy::~TOGxy() {
  if (trazo == nullptr) return;
  auto& o = trazo->objetos;
  o.erase(std::remove(o.begin(), o.end(), this), o.end());
}

TSerie::TSerie(TTrazoXY* trazo_, std::string nombre_, int32_t nPuntos, TColor color_)
    : TOGxy(trazo_, std::move(nombre_)), valores(static_cast<size_t>(std::max<int32_t>(nPuntos, 0)) + 1, 0.0), color(color_) {}

int32_t TSerie::Cantidad() const {
  const int32_t n = static_cast<int32_t>(valores.size());
  return (kSiguiente - kPrimero + n) % n;
}

void TSerie::AgregarValor(NReal v) {
  const int32_t n = static_cast<int32_t>(valores.size());
  valores[static_cast<size_t>(kSiguiente)] = v;
  kSiguiente = (kSiguiente + 1) % n;
  if (kSiguiente == kPrimero) kPrimero = (kPrimero + 1) % n;
}

void TSerie::Reiniciar() {
  kPrimero = 0;
  kSiguiente = 0;
  xUltimo = 0;
  yUltimo = 0;
  nuevaLinea = true;
}

void TSerie::Dibujar() {
  if (!visible || trazo == nullptr || trazo->lienzo == nullptr || kPrimero == kSiguiente) return;
  const TSerie* sx = trazo->series.empty() ? nullptr : trazo->series[0].get();
  const int32_t n = static_cast<int32_t>(valores.size());
  bool hayPrevio = false;
  int32_t xp = 0, yp = 0;
  for (int32_t k = kPrimero; k != kSiguiente; k = (k + 1) % n) {
    const NReal y = valores[static_cast<size_t>(k)];
    const bool conX = sx != nullptr && static_cast<size_t>(k) < sx->valores.size();
    if (std::isnan(y) || !conX) {
      hayPrevio = false;  // a missing value breaks the line
      continue;
    }
    const int32_t xc = trazo->Columna(sx->valores[static_cast<size_t>(k)]);
    const int32_t yc = trazo->Fila(y);
    if (!hayPrevio) {
      xp = xc;
      yp = yc;
      hayPrevio = true;
    }
    trazo->Segmento(xp, yp, xc, yc, color);
    xp = xc;
    yp = yc;
  }
}

// ----- TTrazoXY ---------------------------------------------------------------------------------

TTrazoXY::TTrazoXY(std::string nombre_, int32_t nPuntos, const std::string& nombreSX, const std::string& nombreSY1,
                   TColor colorSY1, NReal x1_, NReal x2_, NReal y1_, NReal y2_, int32_t nSeries)
    : nombre(std::move(nombre_)), x1(x1_), x2(x2_), y1(y1_), y2(y2_) {
  series.resize(static_cast<size_t>(std::max<int32_t>(nSeries, 1)) + 1);
  series[0] = std::make_unique<TSerie>(this, nombreSX, nPuntos, clNegro);
  series[0]->visible = false;
  series[1] = std::make_unique<TSerie>(this, nombreSY1, nPuntos, colorSY1);
}

TTrazoXY::~TTrazoXY() { series.clear(); }

void TTrazoXY::SetArea(int32_t izq, int32_t arr, int32_t ancho_, int32_t alto_) {
  izquierda = izq;
  arriba = arr;
  ancho = ancho_;
  alto = alto_;
  derecha = izq + ancho_ - 1;
  abajo = arr + alto_ - 1;
  sx = x2 != x1 ? ancho / (x2 - x1) : 0.0;
  sy = y2 != y1 ? alto / (y2 - y1) : 0.0;
}

int32_t TTrazoXY::Columna(NReal x) const { return izquierda + aPixel((x - x1) * sx + 0.5); }

int32_t TTrazoXY::Fila(NReal y) const { return arriba + aPixel(alto - (y - y1) * sy + 0.5); }

void TTrazoXY::AgregarX(NReal x) {
  series[0]->AgregarValor(x);
  if (lienzo != nullptr) columnaUltimoX = Columna(x);
}

void TTrazoXY::AgregarY(int32_t k, NReal y) {
  if (k < 1 || static_cast<size_t>(k) >= series.size() || !series[static_cast<size_t>(k)])
    throw std::out_of_range("TTrazoXY.AgregarY: no hay serie " + std::to_string(k) + " en " + nombre);
  TSerie& s = *series[static_cast<size_t>(k)];
  s.AgregarValor(y);
  if (lienzo == nullptr) return;
  if (std::isnan(y)) {
    s.nuevaLinea = true;
    return;
  }
  const int32_t fila = Fila(y);
  if (s.nuevaLinea) s.nuevaLinea = false;
  else Segmento(s.xUltimo, s.yUltimo, columnaUltimoX, fila, s.color);
  s.xUltimo = columnaUltimoX;
  s.yUltimo = fila;
}

void TTrazoXY::NuevoTrazo() {
  for (auto& s : series)
    if (s) s->nuevaLinea = true;
}

void TTrazoXY::Limpiar() {
  for (auto& s : series)
    if (s) s->Reiniciar();
}

void TTrazoXY::DibujarSeries() {
  if (lienzo == nullptr) return;
  for (TOGxy* o : objetos) o->Dibujar();
}

void TTrazoXY::Segmento(int32_t xa, int32_t ya, int32_t xb, int32_t yb, TColor c) {
  if (lienzo == nullptr) return;
  if (RecortarSegmento(xa, ya, xb, yb, izquierda, arriba, derecha, abajo)) lienzo->Linea(xa, ya, xb, yb, c);
}

// ----- TGraficoXY -------------------------------------------------------------------------------

void TGraficoXY::SetLienzo(TLienzo* l) {
  lienzo = l;
  calcularMargenes();
  if (trazo) trazo->lienzo = l;
  fijarArea();
}

void TGraficoXY::calcularMargenes() {
  if (lienzo == nullptr) return;
  mSup = 2 * lienzo->AltoTexto("M", kPuntosCaja) + (conLeyenda ? 2 * lienzo->AltoTexto("M", puntosLeyenda) : 0);
  mIzq = 6 * lienzo->AnchoTexto("M", kPuntosCaja);
  mDer = mIzq;
  mInf = mIzq;
}

void TGraficoXY::fijarArea() {
  if (!trazo || lienzo == nullptr) return;
  trazo->SetArea(mIzq, mSup, lienzo->Ancho() - mIzq - mDer, lienzo->Alto() - mSup - mInf);
}

void TGraficoXY::Redimensionar() {
  calcularMargenes();
  fijarArea();
}

void TGraficoXY::CrearTrazo(const std::string& nombre, int32_t nPuntos, bool circular, const std::string& nombreSX,
                            const std::string& nombreSY1, TColor colorSY1, NReal x1, NReal x2, NReal y1, NReal y2,
                            int32_t divX, int32_t divY, int32_t nSeries) {
  if (!circular) throw std::invalid_argument("TfrmDllForm.CrearTrazo: solo se trazan series circulares");
  trazo.reset();
  divisionesX = divX;
  divisionesY = divY;
  trazo = std::make_unique<TTrazoXY>(nombre, nPuntos, nombreSX, nombreSY1, colorSY1, x1, x2, y1, y2, nSeries);
  trazo->lienzo = lienzo;
  calcularMargenes();
  fijarArea();
}

int32_t TGraficoXY::AgregarSerie(const std::string& nombre, int32_t nPuntos, bool circular, TColor color) {
  if (!trazo) throw std::logic_error("TfrmDllForm.AgregarSerie: no hay trazo");
  if (!circular) throw std::invalid_argument("TfrmDllForm.AgregarSerie: solo se trazan series circulares");
  size_t k = 2;
  while (k < trazo->series.size() && trazo->series[k]) ++k;
  if (k >= trazo->series.size()) trazo->series.resize(k + 1);
  trazo->series[k] = std::make_unique<TSerie>(trazo.get(), nombre, nPuntos, color);
  return static_cast<int32_t>(k);
}

void TGraficoXY::SetEtiquetaX(const std::string& s) {
  etiquetaX = s;
  DibujarEjeX();
}

void TGraficoXY::SetEtiquetaY(const std::string& s) {
  etiquetaY = s;
  DibujarEjeY();
}

void TGraficoXY::SetTitulo(const std::string& s) {
  titulo = s;
  DibujarTitulo();
}

void TGraficoXY::SetRangoX(NReal a, NReal b) {
  rx1 = a;
  rx2 = b;
  rangoXFijado = true;
  DibujarEjeX();
  DibujarValoresX();
}

void TGraficoXY::SetRangoY(NReal a, NReal b) {
  ry1 = a;
  ry2 = b;
  rangoYFijado = true;
  DibujarEjeY();
  DibujarValoresY();
}

void TGraficoXY::DibujarEjeX() {
  if (lienzo == nullptr) return;
  const int32_t W = lienzo->Ancho(), H = lienzo->Alto();
  lienzo->Rellenar(0, H - mInf, W, H - 1, colorFondo);
  const int32_t w = lienzo->AnchoTexto(etiquetaX, puntosEtiquetas), h = lienzo->AltoTexto(etiquetaX, puntosEtiquetas);
  lienzo->Texto((W - w) / 2, H - h, etiquetaX, puntosEtiquetas, clNegro, 0);
}

void TGraficoXY::DibujarEjeY() {
  if (lienzo == nullptr) return;
  const int32_t H = lienzo->Alto();
  lienzo->Rellenar(0, 0, mIzq - 1, H - 1, colorFondo);
  const int32_t w = lienzo->AnchoTexto(etiquetaY, puntosEtiquetas);
  lienzo->Texto(0, (H + w) / 2, etiquetaY, puntosEtiquetas, clNegro, 90);
}

// Axis values and grid lines need at least one division; fewer draw the two ends only.
void TGraficoXY::DibujarValoresX() {
  if (lienzo == nullptr) return;
  const int32_t W = lienzo->Ancho(), H = lienzo->Alto();
  const int32_t div = std::max<int32_t>(divisionesX, 1);
  for (int32_t i = 0; i <= div; ++i) {
    const NReal v = rx1 + (rx2 - rx1) / div * i;
    const int32_t col = aPixel(static_cast<NReal>(i) * (W - mDer - mIzq) / div + mIzq + 0.5);
    lienzo->Texto(col, H - mInf, FormatoValorEje(v), puntosValores, clNegro, -90);
  }
}

void TGraficoXY::DibujarValoresY() {
  if (lienzo == nullptr) return;
  const int32_t H = lienzo->Alto();
  const int32_t div = std::max<int32_t>(divisionesY, 1);
  const int32_t col = lienzo->AltoTexto(etiquetaY, puntosEtiquetas);
  for (int32_t i = 0; i <= div; ++i) {
    const NReal v = ry1 + (ry2 - ry1) / div * i;
    const int32_t fila = aPixel((1.0 - static_cast<NReal>(i) / div) * (H - mSup - mInf) + mSup + 0.5);
    lienzo->Texto(col, fila, FormatoValorEje(v), puntosValores, clNegro, 0);
  }
}

void TGraficoXY::DibujarTitulo() {
  if (lienzo == nullptr) return;
  const int32_t W = lienzo->Ancho();
  lienzo->Rellenar(0, 0, W - 1, mSup - 1, colorFondo);
  lienzo->Texto((W - lienzo->AnchoTexto(titulo, puntosTitulo)) / 2, 5, titulo, puntosTitulo, clNegro, 0);
  if (!conLeyenda || !trazo) return;
  const std::string sep = "   ";
  int32_t total = 0;
  for (size_t k = 1; k < trazo->series.size(); ++k)
    if (trazo->series[k]) total += lienzo->AnchoTexto(trazo->series[k]->nombre + sep, puntosLeyenda);
  total -= lienzo->AnchoTexto(sep, puntosLeyenda);
  int32_t x = (W - total) / 2;
  const int32_t fila = lienzo->AltoTexto(titulo, puntosTitulo) + 10;
  for (size_t k = 1; k < trazo->series.size(); ++k) {
    if (!trazo->series[k]) continue;
    const TSerie& s = *trazo->series[k];
    lienzo->Texto(x, fila, s.nombre, puntosLeyenda, s.color, 0);
    x += lienzo->AnchoTexto(s.nombre + sep, puntosLeyenda);
  }
}

void TGraficoXY::DibujarMarco() {
  conMarco = true;
  marco();
}

void TGraficoXY::DibujarGrillaX() {
  conGrillaX = true;
  grillaX();
}

void TGraficoXY::DibujarGrillaY() {
  conGrillaY = true;
  grillaY();
}

void TGraficoXY::marco() {
  if (lienzo == nullptr) return;
  const int32_t W = lienzo->Ancho(), H = lienzo->Alto();
  const int32_t l = mIzq, t = mSup, r = W - mDer - 1, b = H - mInf - 1;
  lienzo->Linea(l, t, r, t, colorMarco);
  lienzo->Linea(r, t, r, b, colorMarco);
  lienzo->Linea(r, b, l, b, colorMarco);
  lienzo->Linea(l, b, l, t, colorMarco);
}

void TGraficoXY::grillaX() {
  if (lienzo == nullptr || divisionesX < 1) return;
  const int32_t W = lienzo->Ancho(), H = lienzo->Alto();
  for (int32_t i = 1; i < divisionesX; ++i) {
    const int32_t col = mIzq + aPixel(static_cast<NReal>(W - mIzq - mDer) / divisionesX * i + 0.5);
    lienzo->Linea(col, mSup, col, H - mInf, colorGrilla);
  }
}

void TGraficoXY::grillaY() {
  if (lienzo == nullptr || divisionesY < 1) return;
  const int32_t W = lienzo->Ancho(), H = lienzo->Alto();
  for (int32_t i = 1; i < divisionesY; ++i) {
    const int32_t fila = mSup + aPixel(static_cast<NReal>(H - mSup - mInf) / divisionesY * i + 0.5);
    lienzo->Linea(mIzq, fila, W - mDer, fila, colorGrilla);
  }
}

void TGraficoXY::Pintar() {
  if (lienzo == nullptr) return;
  lienzo->Rellenar(0, 0, lienzo->Ancho() - 1, lienzo->Alto() - 1, colorFondo);
  if (!etiquetaX.empty() || rangoXFijado) {
    DibujarEjeX();
    DibujarValoresX();
  }
  if (!etiquetaY.empty() || rangoYFijado) {
    DibujarEjeY();
    DibujarValoresY();
  }
  if (!titulo.empty()) DibujarTitulo();
  if (conGrillaX) grillaX();
  if (conGrillaY) grillaY();
  if (trazo) trazo->DibujarSeries();
  if (conMarco) marco();
}

std::string TGraficoXY::TextoExportado() const {
  std::string t = "serie\tnombre\tkPrimero\tkSiguiente\n";
  if (!trazo) return t;
  std::vector<const TSerie*> ys;
  for (size_t k = 1; k < trazo->series.size(); ++k)
    if (trazo->series[k]) {
      const TSerie& s = *trazo->series[k];
      ys.push_back(&s);
      t += std::to_string(k) + "\t" + s.nombre + "\t" + std::to_string(s.kPrimero) + "\t" + std::to_string(s.kSiguiente) + "\n";
    }
  t += "\n";
  for (const TSerie* s : ys) t += "\t" + s->nombre;
  t += "\n";
  const TSerie& x = *trazo->series[0];
  for (size_t k = 0; k < x.valores.size(); ++k) {
    t += numeroExportado(x.valores[k]);
    for (const TSerie* s : ys) {
      t += "\t";
      if (k < s->valores.size()) t += numeroExportado(s->valores[k]);
    }
    t += "\n";
  }
  return t;
}

// ----- TVentanaGrafico --------------------------------------------------------------------------

void TVentanaGrafico::CrearTrazo(const std::string& nombre, int32_t nPuntos, bool circular, const std::string& nombreSX,
                                 const std::string& nombreSY1, TColor colorSY1, NReal x1, NReal x2, NReal y1, NReal y2,
                                 int32_t divX, int32_t divY, int32_t nSeries) {
  dueno = nullptr;
  mensaje = 0;
  param1 = 0;
  param2 = 0;
  cerrandoDesdeDueno = false;
  grafico.CrearTrazo(nombre, nPuntos, circular, nombreSX, nombreSY1, colorSY1, x1, x2, y1, y2, divX, divY, nSeries);
}

void TVentanaGrafico::SetAvisoDeCierre(TDuenoGraficos* dueno_, int32_t mensaje_, int64_t param1_, int64_t param2_) {
  dueno = dueno_;
  mensaje = mensaje_;
  param1 = param1_;
  param2 = param2_;
}

void TVentanaGrafico::CerrarDesdeDueno() {
  cerrandoDesdeDueno = true;
  Cerrar();
}

bool TVentanaGrafico::ConsultaDeCierre() {
  if (!cerrandoDesdeDueno && dueno != nullptr) {
    TDuenoGraficos* d = dueno;
    const int32_t m = mensaje;
    const int64_t p1 = param1, p2 = param2;
    if (Encolar([d, m, p1, p2] { d->AvisoDeCierre(m, p1, p2); })) return false;
  }
  grafico.trazo.reset();
  return true;
}
