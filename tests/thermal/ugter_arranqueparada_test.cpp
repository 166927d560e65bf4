// The plant with start-up and shut-down costs: the change of state priced in the problem, its
// costs booked in the step, the hysteresis, the failure flag and the refusal of several units.
#include "thermal/ugter_arranqueparada.h"

#include <gtest/gtest.h>

#include <sstream>

#include "state/uEstados.h"
#include "termicas_prueba.h"

using namespace termicas_prueba;

namespace {

struct Hoja {
  NReal arranque = 1000, parada = 400, penalidad = 0;
  NInt minOn = 0, minOff = 0;
};

std::unique_ptr<TGTer_ArranqueParada> planta(int n, const Hoja& h, bool encendido = false, NReal cambio = 0) {
  auto f = std::make_unique<TFichaGTer_ArranqueParada>(0, fecha0(), nullptr, 40, 100, 30, 50, 0.0, nullptr, "", 0.9,
                                                       48, h.arranque, h.parada, false, 0, h.minOn, h.minOff,
                                                       h.penalidad, 0.0, 0.0);
  return std::make_unique<TGTer_ArranqueParada>(0, "G3", nullptr, nullptr, unidades(n), fichas(std::move(f)), nullptr,
                                                encendido, cambio);
}

TGTer_ArranqueParada& ap(Sistema& s) { return static_cast<TGTer_ArranqueParada&>(*s.planta); }

}  // namespace

// Blocks of 2 h and 3 h (H = 5), c0 = 1200 USD/h, start 1000 USD, stop 400 USD.
TEST(TGTer_ArranqueParada, CambiosDeEstadoPorTabla) {
  struct Caso {
    const char* nombre;
    NInt A;
    NReal horas;  // hysteresis at the start of the step
    Hoja h;
    TDAofNReal D;
    NInt x;
    NReal cdp, costoProblema, horasSiguientes;
  };
  Hoja pen;
  pen.penalidad = 5000;
  pen.minOn = 24;
  pen.minOff = 12;
  const NReal marcha = 1200 * 5 + (20 * 2 + 50 * 3) * 50;  // one machine serving 60 and 90 MW
  const std::vector<Caso> casos = {
      {"arranque", 0, 0, pen, {60, 90}, 1, marcha + 1000, marcha + 1000, 24},
      {"sigue encendida", 1, 30, pen, {60, 90}, 1, marcha, marcha, 25},
      {"sigue encendida sin histeresis", 1, 3, pen, {60, 90}, 1, marcha, marcha, 0},
      // Below the minimum it must stop: the problem pays the penalty, the step books only the stop.
      {"parada con penalidad", 1, 10, pen, {10, 10}, 0, 400, 10 * 5 * 1000 + 400 + 5000, 12},
      {"sigue apagada", 0, 0, pen, {10, 10}, 0, 0, 10 * 5 * 1000, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Sistema s({2, 3}, c.D);
    s.g->estado = CES_SIMULANDO;
    s.preparar(planta(1, c.h));
    TGTer_ArranqueParada& p = ap(s);
    s.sortear(false);
    p.A = c.A;
    p.X_HorasHisteresisAP = c.horas;
    ASSERT_GE(s.despachar(), 0);
    EXPECT_EQ(p.x, c.x);
    EXPECT_NEAR(p.cdp, c.cdp, 1e-6);
    EXPECT_NEAR(s.costo(), c.costoProblema, 1e-6);
    EXPECT_DOUBLE_EQ(p.horasHisteresisSiguiente, c.horasSiguientes);
    p.RestaurarEstado();
    EXPECT_EQ(p.A, c.x);
    EXPECT_DOUBLE_EQ(p.X_HorasHisteresisAP, c.horasSiguientes);
  }
}

// With A = 0, a start of 1000 USD and dCF = 200 the objective coefficient of A is -(c0 H + 1200);
// with A = 1 a stop of 400 USD and dCF = -200 raise it by 200 and lower the constant by 200.
TEST(TGTer_ArranqueParada, ElCambioSePrecioConLaTabla) {
  Sistema s({2, 3}, {60, 90});
  s.g->estado = CES_OPTIMIZANDO;
  s.preparar(planta(1, {}));
  TGTer_ArranqueParada& p = ap(s);
  int32_t ixr = 0, ixd = 0, a1 = 0, a2 = 0;
  p.DimensionarEstado(ixr, ixd, a1, a2);
  auto cf = std::make_shared<TAdminEstados>(0, 1, 3);
  p.DeclararVariablesDeEstado(*cf);
  cf->ClearElEspacioTiempo(*s.g->fechaIniOpt, *s.g->fechaFinOpt, s.g->HorasDelPaso, nullptr, false);
  s.g->CF = cf;
  s.g->kPasoOpt = 1;
  s.g->fActPaso = 0.5;
  (*cf->constelacion->CF)[2][0] = 1000;  // off at the next step
  (*cf->constelacion->CF)[2][1] = 1400;  // on
  for (NInt A : {0, 1}) {
    SCOPED_TRACE(A);
    cf->xd[0] = A;
    p.LeerEstadoDesdeCF();
    s.sortear(false);
    s.cargar();
    const int32_t jA = p.ivar + 2;
    EXPECT_DOUBLE_EQ(p.dCF, A == 0 ? 200.0 : -200.0);
    if (A == 0) {
      EXPECT_DOUBLE_EQ(s.spx->leerElemento(s.spx->nf, jA), -(1200 * 5 + 1200));
    } else {
      EXPECT_DOUBLE_EQ(s.spx->leerElemento(s.spx->nf, jA), -(1200 * 5) + 200);
      EXPECT_DOUBLE_EQ(s.spx->leerElemento(s.spx->nf, s.spx->nc), -200);
    }
    std::ostringstream o;
    p.EscribirEstadoOpt(o);
    p.EscribirValorOpt(o);
    EXPECT_EQ(o.str(), "\t" + std::to_string(A) + (A == 0 ? "\t200" : "\t-200"));
  }
}

TEST(TGTer_ArranqueParada, FallaAlOptimizarSacaLaMaquinaEncendida) {
  Sistema s({2, 3}, {60, 90});
  s.g->estado = CES_OPTIMIZANDO;
  s.preparar(planta(1, {}));
  TGTer_ArranqueParada& p = ap(s);
  s.sortear(false);
  p.A = 1;
  p.falla = true;
  ASSERT_GE(s.despachar(), 0);
  EXPECT_EQ(s.columnas, 0);
  EXPECT_EQ(p.x, 0);
  EXPECT_DOUBLE_EQ(p.cdp, 400.0);  // a stop
  for (NReal v : p.cv_Spot) EXPECT_EQ(v, CV_Indisponible());
}

TEST(TGTer_ArranqueParada, InicioDeCronicaConLaFechaDelUltimoCambio) {
  Hoja h;
  h.minOn = 24;
  Sistema s({2, 3}, {60, 90});
  s.g->estado = CES_SIMULANDO;
  s.preparar(planta(1, h, true, s.g->fechaIniSim->dt - 10.0 / 24));
  ap(s).InicioCronica();
  EXPECT_EQ(ap(s).A, 1);
  EXPECT_DOUBLE_EQ(ap(s).X_HorasHisteresisAP, 14.0);
  std::ostringstream d;
  ap(s).DumpEstado(d);
  EXPECT_EQ(d.str().rfind("G3.X_NMaquinasDespachadas = 1\nG3.X_HorasHisteresisAP = 14\nG3.FechaCambioEstado_ini = ", 0), 0u)
      << d.str();
}

TEST(TGTer_ArranqueParada, MasDeUnaUnidadSeRechazaAlPrepararLaCorrida) {
  Sistema s({2, 3}, {60, 90});
  try {
    s.preparar(planta(2, {}));
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Por ahora TGer_ArranqueParada soporta solamente centrales de una sóla máquina");
  }
}

TEST(TGTer_ArranqueParada, ArchivosAntiguos) {
  ugter_arranqueparada_Inicializar();
  const std::string cuerpo = "PMin= 40;\nPMax= 100;\nMinHorasON= 6;\nPenalidadONOFF= 77;\n";
  for (const auto& [v, pen, minOn] : std::vector<std::tuple<int, NReal, NInt>>{{13, 0, 0}, {51, 30000000, 0},
                                                                               {52, 30000000, 6}, {53, 77, 6}}) {
    SCOPED_TRACE(v);
    auto f = leerComoDeTexto<TFichaGTer_ArranqueParada>(v, "TFichaGTer_ArranqueParada", cuerpo);
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(f->PenalidadONOFF, pen);
    EXPECT_EQ(f->MinHorasON, minOn);
  }
}
