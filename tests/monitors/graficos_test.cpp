// The plot without a display (ring buffers, pixel mapping, clipping, incremental drawing and the
// repaint, the export layout) and the chart monitor on a recording window: sweeps, restart, the
// close notification through the owner, partial resolution and the monitors file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/uListaDeArranque.h"
#include "engine/usalasdejuego.h"
#include "model/udiagnosticos.h"
#include "monitors/uManejadoresDeMonitores.h"
#include "monitors/uReferenciaMonitorConsola.h"
#include "monitors/uReferenciaMonitorGraficoSimple.h"
#include "monitors/utrazosxy.h"

namespace fs = std::filesystem;

namespace {

struct TSegmento {
  int32_t x1, y1, x2, y2;
  TColor c;
  bool operator==(const TSegmento&) const = default;
};

// A canvas that records its lines and texts; every character is 6 x 10 pixels.
class TLienzoRegistro : public TLienzo {
 public:
  int32_t w = 400, h = 300;
  std::vector<TSegmento> lineas;
  std::vector<std::string> textos;
  int32_t Ancho() const override { return w; }
  int32_t Alto() const override { return h; }
  void Linea(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor c) override { lineas.push_back({x1, y1, x2, y2, c}); }
  void Rellenar(int32_t, int32_t, int32_t, int32_t, TColor) override {}
  void Texto(int32_t, int32_t, const std::string& s, int32_t, TColor, int32_t) override { textos.push_back(s); }
  int32_t AnchoTexto(const std::string& s, int32_t) override { return 6 * static_cast<int32_t>(s.size()); }
  int32_t AltoTexto(const std::string&, int32_t) override { return 10; }
  std::vector<TSegmento> DeColor(TColor c) const {
    std::vector<TSegmento> r;
    for (const TSegmento& s : lineas)
      if (s.c == c) r.push_back(s);
    return r;
  }
};

// A window of the tests: its queued calls wait in a list until the test runs the "event loop".
class TVentanaPrueba : public TVentanaGrafico {
 public:
  TLienzoRegistro lienzo;
  std::deque<std::function<void()>>* cola;
  int32_t repintadas = 0, cerrada = 0, mostrada = 0;
  bool* viva;
  TVentanaPrueba(std::deque<std::function<void()>>* cola_, bool* viva_) : cola(cola_), viva(viva_) {
    grafico.SetLienzo(&lienzo);
    if (viva) *viva = true;
  }
  ~TVentanaPrueba() override {
    if (viva) *viva = false;
  }
  void Mostrar() override { ++mostrada; }
  void TraerAlFrente() override {}
  void Repintar() override {
    ++repintadas;
    grafico.Pintar();
  }
  // What the window does when its close box is pressed.
  bool CerrarPorElUsuario() { return ConsultaDeCierre(); }

 protected:
  bool Encolar(std::function<void()> f) override {
    if (cola == nullptr) return false;
    cola->push_back(std::move(f));
    return true;
  }
  void Cerrar() override {
    if (ConsultaDeCierre()) ++cerrada;
  }
};

class TFabricaPrueba : public TFabricaVentanasGrafico {
 public:
  std::deque<std::function<void()>> cola;
  std::vector<TVentanaPrueba*> hechas;
  bool viva = false;
  std::unique_ptr<TVentanaGrafico> CrearVentana() override {
    auto v = std::make_unique<TVentanaPrueba>(&cola, &viva);
    hechas.push_back(v.get());
    return v;
  }
  void CorrerCola() {
    while (!cola.empty()) {
      auto f = std::move(cola.front());
      cola.pop_front();
      f();
    }
  }
};

// A thing that publishes a real, an integer and a Boolean.
class TCosaGraficada : public TCosaConNombre {
 public:
  NReal r = 0;
  NInt i = 0;
  bool b = false;
  TCosaGraficada() = default;
  explicit TCosaGraficada(std::string n) : TCosaConNombre(0, std::move(n)) {}
  static void Rec(Schema<TCosaGraficada> s) { TCosaConNombre::Rec(s); }
  void PubliVars() override {
    TCosaConNombre::PubliVars();
    PubliVarNR(*this, "R", "[u]", 8, 2, &r);
    PubliVarNI(*this, "I", "-", &i);
    PubliVarB(*this, "B", "-", &b);
  }
};

void registrar() {
  IniciarUnidades();
  static const bool hecho = [] {
    RegistrarClase<TCosaGraficada>("TCosaGraficada");
    return true;
  }();
  (void)hecho;
}

std::unique_ptr<TReferenciaMonGrafico> grafico(const std::string& nombre, int32_t n, int32_t xIni, int32_t dx) {
  auto g = std::make_unique<TReferenciaMonGrafico>(0, nombre);
  g->enabled = true;
  g->nombreGrafico = "prueba";
  g->MaxNPuntos = n;
  g->x1 = 0;
  g->x2 = 200;
  g->y1 = 0;
  g->y2 = 10;
  g->NDivisionesX = 10;
  g->NDivisionesY = 5;
  g->XIni = xIni;
  g->diffX = dx;
  g->AgregarEvento(E_Sim_FinPaso, 1);
  g->AgregarEvento(E_Sim_InicioCronica, 2);
  return g;
}

// A manager on no case, its monitorable things given by hand.
struct Banco {
  TFabricaPrueba fabrica;
  TCosaGraficada cosa{"c"};
  std::unique_ptr<TManejadoresDeMonitores> m = std::make_unique<TManejadoresDeMonitores>(0, nullptr);
  TDuenoGraficosDeMonitores dueno{m.get()};
  Banco() {
    registrar();
    cosa.PubliVars();
    m->fabricaVentanas = &fabrica;
    m->duenoVentanas = &dueno;
  }
  TCosasMonitoreables cosas() {
    TCosasMonitoreables c = m->ListaCosasMonitoreables();
    c.Agregar(&cosa);
    return c;
  }
};

std::unique_ptr<TTrazoXY> trazoDePrueba(TLienzo* l) {
  auto t = std::make_unique<TTrazoXY>("t", 10, "x", "y", ColorRGB(255, 0, 0), 0, 10, 0, 5, 1);
  t->lienzo = l;
  t->SetArea(10, 20, 100, 50);  // columns 10..109, rows 20..69
  return t;
}

}  // namespace

TEST(Trazos, AnilloGuardaLosUltimosNValores) {
  TTrazoXY t("t", 3, "x", "y", 0, 0, 1, 0, 1, 1);
  TSerie& s = *t.series[1];
  EXPECT_EQ(s.valores.size(), 4u);
  for (NReal v : {1.0, 2.0, 3.0}) s.AgregarValor(v);
  EXPECT_EQ(s.Cantidad(), 3);
  EXPECT_EQ(s.kPrimero, 0);
  s.AgregarValor(4);
  s.AgregarValor(5);
  EXPECT_EQ(s.Cantidad(), 3);
  EXPECT_EQ(s.kPrimero, 2);
  EXPECT_EQ(s.kSiguiente, 1);
  EXPECT_EQ(s.valores, (TDAofNReal{5, 2, 3, 4}));
  s.Reiniciar();
  EXPECT_EQ(s.Cantidad(), 0);
  EXPECT_TRUE(s.nuevaLinea);
  // A capacity of 0 keeps nothing.
  TTrazoXY vacio("v", 0, "x", "y", 0, 0, 1, 0, 1, 1);
  vacio.series[1]->AgregarValor(7);
  EXPECT_EQ(vacio.series[1]->Cantidad(), 0);
}

TEST(Trazos, RecorteDeCohenSutherland) {
  // Area columns 10..109, rows 20..69, borders inside.
  struct Caso {
    TSegmento entra;
    bool dibuja;
    TSegmento sale;
  } casos[] = {
      {{20, 30, 50, 60, 0}, true, {20, 30, 50, 60, 0}},      // inside
      {{10, 20, 109, 69, 0}, true, {10, 20, 109, 69, 0}},    // corner to corner, on the borders
      {{10, 20, 10, 69, 0}, true, {10, 20, 10, 69, 0}},      // along the left border
      {{50, 40, 500, 40, 0}, true, {50, 40, 109, 40, 0}},    // to far right: stops at the right border
      {{50, 40, 50, 1000, 0}, true, {50, 40, 50, 69, 0}},    // to far below
      {{0, 40, 200, 40, 0}, true, {10, 40, 109, 40, 0}},     // across, both ends moved
      {{20, 0, 90, 19, 0}, false, {}},                       // wholly above
      {{9, 20, 9, 69, 0}, false, {}},                        // one column left of the area
      {{110, 30, 200, 60, 0}, false, {}},                    // right of it
      {{0, 30, 20, 0, 0}, false, {}},                        // passes outside the top-left corner
      {{0, 20, 20, 40, 0}, true, {10, 30, 20, 40, 0}},       // enters through the left border
      {{60, 0, 60, 100, 0}, true, {60, 20, 60, 69, 0}},      // crosses top and bottom
  };
  for (const Caso& c : casos) {
    TSegmento s = c.entra;
    const bool d = RecortarSegmento(s.x1, s.y1, s.x2, s.y2, 10, 20, 109, 69);
    EXPECT_EQ(d, c.dibuja) << c.entra.x1 << "," << c.entra.y1 << " " << c.entra.x2 << "," << c.entra.y2;
    if (d && c.dibuja) {
      EXPECT_EQ(s, c.sale) << c.entra.x1 << "," << c.entra.y1 << " " << c.entra.x2 << "," << c.entra.y2;
    }
  }
}

TEST(Trazos, PixelesDeLosValores) {
  TLienzoRegistro l;
  auto pt = trazoDePrueba(&l);
  TTrazoXY& t = *pt;
  EXPECT_EQ(t.derecha, 109);
  EXPECT_EQ(t.abajo, 69);
  EXPECT_DOUBLE_EQ(t.sx, 10.0);
  EXPECT_DOUBLE_EQ(t.sy, 10.0);
  struct { NReal v; int32_t col, fila; } casos[] = {
      {0, 10, 70}, {10, 110, 20}, {5, 60, 45}, {0.04, 10, 70}, {0.05, 11, 70}, {2.26, 33, 59}, {-1, 1, 75},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(t.Columna(c.v), c.col) << c.v;
    EXPECT_EQ(t.Fila(c.v / 2), c.fila) << c.v;
  }
  // Far away values stay in range and clip as anything else; empty ranges map onto the left column.
  EXPECT_LT(t.Columna(1e300), 200000000);
  t.x2 = t.x1;
  t.SetArea(10, 20, 100, 50);
  EXPECT_DOUBLE_EQ(t.sx, 0.0);
  EXPECT_EQ(t.Columna(123), 10);
}

TEST(Trazos, SegmentosAlAgregarYAlRepintar) {
  TLienzoRegistro l;
  auto pt = trazoDePrueba(&l);
  TTrazoXY& t = *pt;
  const TColor rojo = ColorRGB(255, 0, 0);
  auto punto = [&](NReal x, NReal y) {
    t.AgregarX(x);
    t.AgregarY(1, y);
  };
  punto(0, 0.5);
  EXPECT_TRUE(l.lineas.empty());  // the first point only moves the pen
  punto(5, 2.5);
  ASSERT_EQ(l.lineas.size(), 1u);
  EXPECT_EQ(l.lineas[0], (TSegmento{10, 65, 60, 45, rojo}));
  t.NuevoTrazo();
  punto(6, 1);
  EXPECT_EQ(l.lineas.size(), 1u);  // a new sweep is not joined to the last point
  punto(20, 1);                    // far right: drawn up to the right border
  ASSERT_EQ(l.lineas.size(), 2u);
  EXPECT_EQ(l.lineas[1], (TSegmento{70, 60, 109, 60, rojo}));
  // A repaint joins every stored point, oldest first, the oldest to itself.
  l.lineas.clear();
  t.DibujarSeries();
  ASSERT_EQ(l.lineas.size(), 4u);
  EXPECT_EQ(l.lineas[0].x1, l.lineas[0].x2);
  EXPECT_EQ(l.lineas[2], (TSegmento{60, 45, 70, 60, rojo}));  // the broken line is joined now
  // A single value paints the point joined to itself, nothing from unfilled slots.
  l.lineas.clear();
  t.Limpiar();
  punto(1, 1);
  t.DibujarSeries();
  ASSERT_EQ(l.lineas.size(), 1u);
  EXPECT_EQ(l.lineas[0], (TSegmento{20, 60, 20, 60, rojo}));
  // A value that is not a number breaks the line instead of drawing it.
  punto(2, std::numeric_limits<NReal>::quiet_NaN());
  punto(3, 1);
  EXPECT_EQ(l.lineas.size(), 1u);
}

TEST(Trazos, PartesDelGraficoYVentanaRedimensionada) {
  TLienzoRegistro l;
  TGraficoXY g;
  g.SetLienzo(&l);
  EXPECT_EQ(g.mSup, 2 * 10 + 2 * 10);
  EXPECT_EQ(g.mIzq, 36);
  g.CrearTrazo("t", 5, true, "x", "y1", ColorRGB(0, 0, 255), 0, 4, 0, 1, 4, 2, 1);
  EXPECT_EQ(g.AgregarSerie("y2", 5, true, ColorRGB(0, 255, 0)), 2);
  EXPECT_EQ(g.AgregarSerie("y3", 5, true, ColorRGB(0, 255, 0)), 3);
  EXPECT_THROW(g.AgregarSerie("z", 5, false, 0), std::invalid_argument);
  g.SetRangoX(0, 4);
  EXPECT_EQ(l.textos, (std::vector<std::string>{"", "     0.0", "     1.0", "     2.0", "     3.0", "     4.0"}));
  l.textos.clear();
  g.SetTitulo("T");
  EXPECT_EQ(l.textos, (std::vector<std::string>{"T", "y1", "y2", "y3"}));
  g.DibujarMarco();
  g.DibujarGrillaX();
  EXPECT_EQ(l.DeColor(clGris).size(), 4u);
  const auto grilla = l.DeColor(clPlata);
  ASSERT_EQ(grilla.size(), 3u);  // 4 divisions
  EXPECT_EQ(grilla[0], (TSegmento{36 + 82, 40, 36 + 82, 300 - 36, clPlata}));  // (400 - 72) / 4 = 82
  // A larger paint box: the area follows and a paint draws the points at the new scale.
  TTrazoXY& t = *g.trazo;
  t.AgregarX(2);
  t.AgregarY(1, 1);
  l.lineas.clear();
  g.Pintar();
  EXPECT_EQ(l.DeColor(ColorRGB(0, 0, 255)).at(0).x1, 36 + 164);
  l.w = 800;
  g.Redimensionar();
  EXPECT_EQ(t.ancho, 800 - 72);
  l.lineas.clear();
  g.Pintar();
  const auto azul = l.DeColor(ColorRGB(0, 0, 255));
  ASSERT_EQ(azul.size(), 1u);
  EXPECT_EQ(azul[0], (TSegmento{36 + 364, 40, 36 + 364, 40, ColorRGB(0, 0, 255)}));
  EXPECT_EQ(l.DeColor(clGris).size(), 4u);
  EXPECT_EQ(l.DeColor(clPlata).size(), 3u);
  EXPECT_EQ(FormatoValorEje(-1234.56), " -1234.6");
  EXPECT_EQ(FormatoValorEje(123456789), "123456789.0");
}

TEST(Trazos, ExportacionEnOrdenDeRanuras) {
  TGraficoXY g;
  g.CrearTrazo("t", 3, true, "paso", "a", 0, 0, 1, 0, 1, 1, 1, 1);
  g.AgregarSerie("b", 3, true, 0);
  TTrazoXY& t = *g.trazo;
  for (int k = 1; k <= 5; ++k) {
    t.AgregarX(k);
    t.AgregarY(1, 10 * k);
    t.AgregarY(2, 0.5 * k);
  }
  EXPECT_EQ(g.TextoExportado(),
            "serie\tnombre\tkPrimero\tkSiguiente\n"
            "1\ta\t2\t1\n"
            "2\tb\t2\t1\n"
            "\n"
            "\ta\tb\n"
            "5.0000000000000000E+000\t5.0000000000000000E+001\t2.5000000000000000E+000\n"
            "2.0000000000000000E+000\t2.0000000000000000E+001\t1.0000000000000000E+000\n"
            "3.0000000000000000E+000\t3.0000000000000000E+001\t1.5000000000000000E+000\n"
            "4.0000000000000000E+000\t4.0000000000000000E+001\t2.0000000000000000E+000\n");
}

TEST(MonitorGrafico, BarridosDeCienPuntos) {
  struct Caso {
    int32_t n, xIni, dx;
    int32_t xMax;
    std::vector<NReal> primerasX;  // x of the first points
    size_t segmentos;              // after 101 points
  } casos[] = {
      {100, 0, 1, 99, {0, 1, 2}, 99},  // 0..99, the 101st point at x = 0 of a new sweep
      {0, 0, 0, -1, {0, 0, 0}, 0},     // the defaults: every point at XIni, each a new sweep
      {100, 5, 0, 4, {5, 5}, 0},       // diffX 0
      {50, 10, 2, 109, {10, 12, 14}, 98},  // two sweeps of 50 points and one more
  };
  for (const Caso& c : casos) {
    Banco b;
    auto ref = grafico("g", c.n, c.xIni, c.dx);
    ref->AgregarVariable(std::make_unique<TReferenciaSerie>(0, "c", "TCosaGraficada", "R", "R", ColorRGB(255, 0, 0)));
    ref->CrearMonitor(b.cosas());
    auto* mon = dynamic_cast<TMonGraficoSimple*>(ref->monitor.get());
    ASSERT_NE(mon, nullptr);
    EXPECT_EQ(mon->xMax, c.xMax);
    TVentanaPrueba& v = *b.fabrica.hechas.at(0);
    EXPECT_EQ(v.mostrada, 1);
    v.lienzo.lineas.clear();
    std::vector<NReal> xs;
    for (int k = 0; k < 101; ++k) {
      b.cosa.r = k % 10;
      if (k < static_cast<int>(c.primerasX.size())) xs.push_back(mon->xActual);
      mon->AgregarPunto();
    }
    EXPECT_EQ(xs, c.primerasX) << c.n << " " << c.dx;
    EXPECT_EQ(v.lienzo.DeColor(ColorRGB(255, 0, 0)).size(), c.segmentos) << c.n << " " << c.dx;
    if (c.n == 100 && c.dx == 1) {
      const TSerie& sx = *v.grafico.trazo->series[0];
      EXPECT_EQ(sx.valores[100], 0.0);  // the 101st x is 0 again
      EXPECT_EQ(sx.valores[99], 99.0);
      EXPECT_EQ(mon->xActual, 1);
    }
  }
}

TEST(MonitorGrafico, ReinicioYVariablesEnterasYBooleanas) {
  Banco b;
  auto ref = grafico("g", 10, 0, 1);
  ref->AgregarVariable(std::make_unique<TReferenciaSerie>(0, "c", "TCosaGraficada", "B", "B", 1));
  ref->AgregarVariable(std::make_unique<TReferenciaSerie>(0, "c", "TCosaGraficada", "I", "I", 2));
  ref->CrearMonitor(b.cosas());
  auto* mon = dynamic_cast<TMonGraficoSimple*>(ref->monitor.get());
  ASSERT_NE(mon, nullptr);
  TTrazoXY& t = *b.fabrica.hechas.at(0)->grafico.trazo;
  ASSERT_EQ(t.series.size(), 3u);
  EXPECT_EQ(t.series[1]->nombre, "B");
  EXPECT_EQ(t.series[2]->color, 2);
  b.cosa.b = true;
  b.cosa.i = 7;
  mon->AgregarPunto();
  b.cosa.b = false;
  mon->AgregarPunto();
  EXPECT_EQ(t.series[1]->valores[0], 1.0);
  EXPECT_EQ(t.series[1]->valores[1], 0.0);
  EXPECT_EQ(t.series[2]->valores[0], 7.0);
  EXPECT_EQ(mon->xActual, 2);
  const int32_t antes = b.fabrica.hechas[0]->repintadas;
  mon->Reiniciar();
  EXPECT_EQ(mon->xActual, 0);
  EXPECT_EQ(t.series[1]->Cantidad(), 0);
  EXPECT_EQ(t.series[0]->Cantidad(), 0);
  EXPECT_EQ(b.fabrica.hechas[0]->repintadas, antes + 1);
  // The procedures by number.
  EXPECT_NE(mon->resolverRefProc(1), nullptr);
  EXPECT_NE(mon->resolverRefProc(2), nullptr);
  try {
    mon->resolverRefProc(3);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Metodo no registrado para TMonGraficoSimple3");
  }
  EXPECT_THROW(TMonGraficoSimple(std::make_unique<TVentanaPrueba>(nullptr, nullptr), nullptr,
                                 TMonGraficoSimple::TParametros{}, {}, 0),
               std::invalid_argument);
}

TEST(MonitorGrafico, SeriesResueltasEnParteYSinVentanas) {
  Banco b;
  auto ref = grafico("parcial", 10, 0, 1);
  ref->AgregarVariable(std::make_unique<TReferenciaSerie>(0, "c", "TCosaGraficada", "R", "R", 1));
  ref->AgregarVariable(std::make_unique<TReferenciaSerie>(0, "c", "TCosaGraficada", "Nada", "N", 2));
  ref->AgregarVariable(std::make_unique<TReferenciaSerie>(0, "otra", "TCosaGraficada", "R", "O", 3));
  try {
    ref->CrearMonitor(b.cosas());
    FAIL();
  } catch (const EMonitorException& e) {
    EXPECT_EQ(e.nResueltas, 1);
    EXPECT_EQ(std::string(e.what()),
              "No se encuentra la variable Nada en el actor TCosaGraficada, c.\r"
              "No se encuentra el actor TCosaGraficada, otra.\rEn el monitor parcial.");
  }
  ASSERT_NE(ref->monitor, nullptr);
  EXPECT_EQ(b.fabrica.hechas.at(0)->grafico.trazo->series.size(), 2u);

  auto nada = grafico("nada", 10, 0, 1);
  nada->AgregarVariable(std::make_unique<TReferenciaSerie>(0, "otra", "TCosaGraficada", "R", "O", 3));
  EXPECT_THROW(nada->CrearMonitor(b.cosas()), EMonitorException);
  EXPECT_EQ(nada->monitor, nullptr);
  EXPECT_EQ(b.fabrica.hechas.size(), 1u);  // no window for it

  TCosasMonitoreables sinVentanas = b.cosas();
  sinVentanas.ventanas = nullptr;
  try {
    ref->CrearMonitor(sinVentanas);
    FAIL();
  } catch (const EMonitorException& e) {
    EXPECT_EQ(e.nResueltas, 0);
    EXPECT_NE(std::string(e.what()).find("no tiene ventanas"), std::string::npos);
  }
}

// The user closes the window of the third reference (orden 2): the window stays open and queues
// 1025 with 3 to the owner; run from the event loop, the owner disconnects that monitor, whose
// freeing closes and frees the window, and its procedures are no longer called.
TEST(MonitorGrafico, CierrePorElUsuarioDesconectaSuMonitor) {
  Banco b;
  for (const char* n : {"uno", "dos"}) {
    auto c = std::make_unique<TReferenciaMonConsola>(0, n);
    c->enabled = true;
    c->defVar = std::make_unique<TReferenciaDefVar>(0, "c", "TCosaGraficada", "R");
    c->AgregarEvento(E_Sim_FinPaso, 1);
    b.m->referenciasMonitores->Add(std::move(c));
  }
  auto ref = grafico("tres", 10, 0, 1);
  ref->AgregarVariable(std::make_unique<TReferenciaSerie>(0, "c", "TCosaGraficada", "R", "R", 1));
  TReferenciaMonGrafico* g = ref.get();
  b.m->referenciasMonitores->Add(std::move(ref));
  std::vector<std::tuple<int32_t, int64_t, int64_t>> avisos;
  struct TDuenoEspia : TDuenoGraficos {
    TDuenoGraficos* real = nullptr;
    std::vector<std::tuple<int32_t, int64_t, int64_t>>* avisos = nullptr;
    void AvisoDeCierre(int32_t m, int64_t p1, int64_t p2) override {
      avisos->emplace_back(m, p1, p2);
      real->AvisoDeCierre(m, p1, p2);
    }
  } espia;
  espia.real = &b.dueno;
  espia.avisos = &avisos;
  TCosasMonitoreables cosas = b.cosas();
  cosas.duenoGraficos = &espia;
  g->setOrden(2);
  g->CrearMonitor(cosas);
  for (const TEventoProc& e : g->eventos) b.m->listasDeEventos[e.evento].push_back(g->monitor->resolverRefProc(e.idProc));
  auto* mon = dynamic_cast<TMonGraficoSimple*>(g->monitor.get());
  ASSERT_NE(mon, nullptr);
  TVentanaPrueba& v = *b.fabrica.hechas.at(0);

  EXPECT_FALSE(v.CerrarPorElUsuario());  // stays open
  EXPECT_TRUE(b.fabrica.viva);
  EXPECT_NE(g->monitor, nullptr);
  ASSERT_EQ(b.fabrica.cola.size(), 1u);
  b.m->DispararEvento(E_Sim_FinPaso);  // still connected until the owner acts
  EXPECT_EQ(mon->xActual, 1);
  b.fabrica.CorrerCola();
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_EQ(avisos[0], std::make_tuple(1025, int64_t{3}, int64_t{-1}));
  EXPECT_EQ(g->monitor, nullptr);
  EXPECT_FALSE(b.fabrica.viva);
  EXPECT_TRUE(b.m->listasDeEventos[E_Sim_InicioCronica].empty());
  b.m->DispararEvento(E_Sim_FinPaso);  // the two console monitors were never subscribed here

  // Without a notification, or when it cannot be queued, the window closes at once.
  TVentanaPrueba suelta(nullptr, nullptr);
  suelta.CrearTrazo("t", 3, true, "x", "y", 0, 0, 1, 0, 1, 1, 1, 1);
  EXPECT_TRUE(suelta.CerrarPorElUsuario());
  EXPECT_EQ(suelta.grafico.trazo, nullptr);
  suelta.CrearTrazo("t", 3, true, "x", "y", 0, 0, 1, 0, 1, 1, 1, 1);
  suelta.SetAvisoDeCierre(&b.dueno, 1025, 1, -1);
  EXPECT_TRUE(suelta.CerrarPorElUsuario());  // no queue: the post fails
}

TEST(MonitorGrafico, ArchivoDeMonitoresDeEjemplo) {
  registrar();
  const std::string archivo = std::string(TARVEX_FUENTES) + "/examples/monitores_grafico_hidrotermico.mon";
  auto m = TManejadoresDeMonitores::CargarManejadorDeMonitores(archivo, true, nullptr);
  ASSERT_EQ(m->CantidadDeReferencias(), 1);
  auto* g = dynamic_cast<TReferenciaMonGrafico*>(m->Referencia(0));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->DescClase(), "Monitor Gráfico Simple");
  EXPECT_EQ(g->MaxNPuntos, 52);
  EXPECT_EQ(g->XIni, 1);
  EXPECT_DOUBLE_EQ(g->y2, 2400.0);
  EXPECT_TRUE(g->grilla);
  const auto vars = g->referenciasDefVars();
  ASSERT_EQ(vars.size(), 2u);
  auto* s = dynamic_cast<TReferenciaSerie*>(vars[1]);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->nombreVar, "cmg_P1");
  EXPECT_EQ(s->colorEnUso, 255);
  // Written back, the file is the same.
  auto salida = std::make_unique<std::ostringstream>();
  std::ostringstream* t = salida.get();
  TArchiTexto w(std::move(salida), "memoria");
  w.WriteCosa("manejadorMonitores", m.get());
  w.Cerrar();
  std::ifstream f(archivo, std::ios::binary);
  std::stringstream original;
  original << f.rdbuf();
  std::string escrito = t->str();
  const std::string sinSala = "sala= <?.?>;";  // no case was given to resolve it
  escrito.replace(escrito.find(sinSala), sinSala.size(), "sala= <TSalaDeJuego.sala>;");
  EXPECT_EQ(escrito, original.str());
}
