// The loan contract: phases, the credit row in both windows, the settlement of the last return
// step, the price from the future-cost derivative, and the refused sheets.
#include "actors/ucontratomodalidaddevolucion.h"

#include <gtest/gtest.h>

#include "state/uEstados.h"
#include "tests/actors/red_prueba.h"
#include "tests/mensaje_de.h"

using namespace red_prueba;

namespace {

class Contrato : public ::testing::Test {
 protected:
  void SetUp() override {
    registrarClasesActoresPrueba();
    ucontratomodalidaddevolucion_Inicializar();
  }
};

const NReal kImpoIni = fechaDt(2020, 1, 1), kImpoFin = fechaDt(2020, 1, 31);
const NReal kDevoIni = fechaDt(2020, 3, 1), kDevoFin = fechaDt(2020, 3, 31);

// One block of 10 h at N1; a generator at 50 USD/MWh and a load of 80 MW.
struct TEscenaContrato {
  TEscenaRed e{{10}};
  TContratoModalidadDevolucion c;
  TFichaContratoModalidadDevolucion* f;
  TActorPrueba gen{"G", &e.n1, 50.0, 1000};
  TCargaFija carga{"C", &e.n1, {80}};

  TEscenaContrato() : c(0, "K", &e.n1, 0.0, 5, nullptr) {
    f = new TFichaContratoModalidadDevolucion(0, std::make_unique<TFecha>(), kImpoIni, kImpoFin, kDevoIni, kDevoFin,
                                              1000, 60, 20, 1.0, 1.0, 1.0, -60, 5, 1.0, 200, 1.0);
    c.lpd->Add(std::unique_ptr<TCosa>(f));
    e.preparar(c);
    e.preparar(gen);
    e.preparar(carga);
    c.pa = f;
  }
  // A step from t0 with the credit E.
  int32_t paso(NReal t0, NReal E, NReal horas = 10) {
    e.g->FechaInicioDelPaso->dt = t0;
    e.g->FechaFinDelPaso->dt = t0 + horas / 24.0;
    c.E_Credito = E;
    c.SortearDisponibilidad(false);
    c.PrepararPaso_ps();
    return e.despachar({&gen, &carga, &c});
  }
};

TEST_F(Contrato, Fases) {
  TEscenaContrato t;
  struct Caso {
    NReal t0, t1;
    NInt fase;
  };
  for (const Caso k : {Caso{kImpoIni, kImpoIni + 1, 1}, Caso{fechaDt(2020, 2, 10), fechaDt(2020, 2, 11), 0},
                       Caso{kDevoIni, kDevoIni + 1, 2}, Caso{kDevoFin - 1, kDevoFin, 3}, Caso{kDevoFin, kDevoFin + 1, 3}})
    EXPECT_EQ(t.c.CalcularFase(k.t0, k.t1), k.fase);
  // Overlapping windows: the import window wins.
  t.f->dtDevoIni->dt = kImpoIni;
  EXPECT_EQ(t.c.CalcularFase(kImpoIni + 2, kImpoIni + 3), 1);
}

TEST_F(Contrato, VentanasYFilaDelCredito) {
  struct Caso {
    const char* que;
    NReal t0, E;
    NReal P, Efin, cdp;
    bool columnas;
  };
  const Caso casos[] = {
      {"importa hasta la potencia", kImpoIni, 1000, 60, 400, 60 * 10 * 20.0, true},
      {"importa hasta el credito", kImpoIni, 300, 30, 0, 300 * 20.0, true},
      {"sin credito no importa", kImpoIni, 0, 0, 0, 0, true},
      {"entre ventanas: nada", fechaDt(2020, 2, 10), 500, 0, 500, 0, false},
      {"con el credito lleno no devuelve", kDevoIni, 1000, 0, 1000, 0, true},
      {"ultimo paso: devuelve lo que debe", kDevoFin - 0.2, 800, -20, 1000, 200 * 5.0, true},
      {"sin valor futuro no devuelve antes del ultimo paso", kDevoIni, 800, 0, 800, 0, true},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.que);
    TEscenaContrato t;
    t.gen.cv = k.t0 >= kDevoIni ? 1 : 50;  // cheap energy at home in the return window
    ASSERT_EQ(t.paso(k.t0, k.E), 0);
    EXPECT_NEAR(t.c.P[0], k.P, 1e-9);
    EXPECT_NEAR(t.c.E_CreditoSiguiente, k.Efin, 1e-9);
    EXPECT_NEAR(t.c.cdp, k.cdp, 1e-6);
    std::string s;
    EXPECT_EQ(t.c.NombreColumnaLP(t.c.ivar, s), k.columnas);
    if (!k.columnas) {
      EXPECT_EQ(t.c.cv_Spot[0], 10000);
    }
    t.c.RestaurarEstado();
    EXPECT_NEAR(t.c.E_Credito, k.Efin, 1e-9);
  }
}

TEST_F(Contrato, UltimoPasoDeDevolucionSaldaLaDeuda) {
  // Available: it returns what it can (60 MW x 10 h), the rest is paid at cvDevolucion.
  TEscenaContrato t;
  t.gen.cv = 1;
  ASSERT_EQ(t.paso(kDevoFin - 0.2, 0), 0);
  EXPECT_EQ(t.c.fase, 3);
  EXPECT_NEAR(t.c.P[0], -60, 1e-9);
  EXPECT_NEAR(t.c.E_CreditoSiguiente, 1000, 1e-9);
  EXPECT_NEAR(t.c.cdp, 600 * 5 + 400 * 200, 1e-6);
  // Drawn out: the whole debt at cvDevolucion, the credit back to EMaxImp.
  TEscenaContrato u;
  u.f->fdExp = 0.0;
  u.e.g->FechaInicioDelPaso->dt = kDevoFin - 0.2;
  u.e.g->FechaFinDelPaso->dt = kDevoFin + 0.2;
  u.c.E_Credito = 250;
  u.c.InicioCronica();
  u.c.E_Credito = 250;
  u.c.SortearDisponibilidad(true);
  ASSERT_FALSE(u.c.Disponible);
  u.c.PrepararPaso_ps();
  ASSERT_EQ(u.e.despachar({&u.gen, &u.carga, &u.c}), 0);
  EXPECT_NEAR(u.c.cdp, 750 * 200, 1e-6);
  EXPECT_NEAR(u.c.E_CreditoSiguiente, 1000, 1e-9);
}

TEST_F(Contrato, PrecioConLaDerivadaDelCostoFuturo) {
  TEscenaContrato t;
  auto cf = std::make_shared<TAdminEstados>(1, 0, 1);
  int32_t ixr = 0, ixd = 0, ia = 0, ib = 0;
  t.c.DimensionarEstado(ixr, ixd, ia, ib);
  t.c.DeclararVariablesDeEstado(*cf);
  cf->ClearElEspacioTiempo(TFecha(45000.0), TFecha(45007.0), 24, nullptr, false);
  // Next step: each MWh of credit saves 30 USD (5 points over 0..1000).
  for (NInt i = 0; i < 5; ++i) cf->constelacion->SetCF(1, i, 40000 - 30 * 250.0 * i);
  t.e.g->CF = cf;
  t.e.g->kPasoOpt = 0;
  t.e.g->fActPaso = 0.5;
  cf->xr[0] = 500;
  t.c.LeerEstadoDesdeCF();
  EXPECT_EQ(t.c.E_Credito, 500);
  // Import: 20 + 30 x 0.5; the generator at 50 is dearer, so it imports.
  ASSERT_EQ(t.paso(kImpoIni, 500), 0);
  EXPECT_DOUBLE_EQ(t.c.cv, 20 + 30 * 0.5);
  EXPECT_NEAR(t.c.P[0], 50, 1e-9);
  // Return: -5 + 30 x 0.5, cheaper than the credit's value, so it returns the whole debt.
  t.gen.cv = 1;
  ASSERT_EQ(t.paso(kDevoIni, 500), 0);
  EXPECT_DOUBLE_EQ(t.c.cv, -5 + 30 * 0.5);
  EXPECT_NEAR(t.c.P[0], -50, 1e-9);
  EXPECT_NEAR(t.c.E_CreditoSiguiente, 1000, 1e-9);
  t.c.EscribirEstadoEnCF(false);
  EXPECT_EQ(cf->xr[0], 500);
  t.e.g->CF.reset();
}

// A credit worth nothing in its top cell and 100 USD/MWh below it. The envelope over the credits
// the import can reach (1000 down to 400) prices every MWh below 750 at 20 + 100 x 0.5, dearer
// than the generator at 50, so only the top cell's 250 MWh are imported; the slope at the state
// (0, the top cell's) imports the whole 600 MWh. cv is the slope's price in both.
TEST_F(Contrato, ValorDelCreditoPorLaEnvolventeDeLaTabla) {
  struct Caso {
    bool envolvente;
    NReal P, Efin;
    int32_t columnas;
  };
  for (const Caso k : {Caso{true, 25, 750, 1 + 4}, Caso{false, 60, 400, 1}}) {
    SCOPED_TRACE(k.envolvente);
    TEscenaContrato t;
    auto cf = std::make_shared<TAdminEstados>(1, 0, 1);
    int32_t ixr = 0, ixd = 0, ia = 0, ib = 0;
    t.c.DimensionarEstado(ixr, ixd, ia, ib);
    t.c.DeclararVariablesDeEstado(*cf);
    cf->ClearElEspacioTiempo(TFecha(45000.0), TFecha(45007.0), 24, nullptr, false);
    const NReal costo[5] = {75000, 50000, 25000, 0, 0};  // credit 0, 250, 500, 750, 1000
    for (NInt i = 0; i < 5; ++i) cf->constelacion->SetCF(1, i, costo[i]);
    t.e.g->CF = cf;
    t.e.g->kPasoOpt = 0;
    t.e.g->fActPaso = 0.5;
    cf->xr[0] = 1000;
    t.c.valorizarPorEnvolvente = k.envolvente;
    ASSERT_EQ(t.paso(kImpoIni, 1000), 0);
    EXPECT_DOUBLE_EQ(t.c.cv, 20);
    EXPECT_NEAR(t.c.P[0], k.P, 1e-9);
    EXPECT_NEAR(t.c.E_CreditoSiguiente, k.Efin, 1e-9);
    EXPECT_NEAR(t.c.cdp, k.P * 10 * 20, 1e-6);
    EXPECT_EQ(t.c.nSegmentosLP, k.columnas - 1);
    std::string s;
    EXPECT_EQ(t.c.NombreColumnaLP(t.c.ivar + 1, s), k.envolvente);
    if (k.envolvente) {
      EXPECT_EQ(s, "K_Xs_E_Credito[MWh]_Tramo1");
      ASSERT_TRUE(t.c.NombreFilaLP(t.c.ires, s));
      EXPECT_EQ(s, "K_dinamica(E_Credito)");
      // Two segments, 50 and 0 USD/MWh, covering the grid.
      ASSERT_EQ(t.c.valorizacion.nSegmentos, 2);
      EXPECT_NEAR(t.c.valorizacion.valor[0], 50, 1e-9);
      EXPECT_NEAR(t.c.valorizacion.valor[1], 0, 1e-9);
      EXPECT_NEAR(t.c.valorizacion.longitud[0] + t.c.valorizacion.longitud[1], 1000, 1e-9);
    }
    t.e.g->CF.reset();
  }
}

TEST_F(Contrato, FichasSinFechasORenImpNuloSeRechazan) {
  struct Caso {
    const char* clave;
    NReal renImp;
    bool sinFecha;
  };
  for (const Caso& k : {Caso{"dtDevoFin", 1.0, true}, Caso{"renImp", 0.0, false}}) {
    TEscenaRed e({10});
    TContratoModalidadDevolucion c(0, "Prestamo", &e.n1, 0.0, 5, nullptr);
    c.lpd->Add(std::make_unique<TFichaContratoModalidadDevolucion>(0, std::make_unique<TFecha>(fechaDt(2020, 1, 1)),
                                                                   kImpoIni, kImpoFin, kDevoIni,
                                                                   k.sinFecha ? 0.0 : kDevoFin, 1000, 60, 20, k.renImp,
                                                                   1.0, 1.0, -60, 5, 1.0, 200, 1.0));
    const std::string m = mensajeDe([&] { c.PrepararMemoria(nullptr, e.g.get()); });
    EXPECT_NE(m.find("\"Prestamo\""), std::string::npos) << m;
    EXPECT_NE(m.find(k.clave), std::string::npos) << m;
    EXPECT_NE(m.find("2020-01-01"), std::string::npos) << m;
  }
  // A credit grid whose column of the table cannot fit in memory is refused before it sizes anything.
  TEscenaRed e({10});
  TContratoModalidadDevolucion c(0, "Prestamo", &e.n1, 0.0, 2000000000, nullptr);
  c.lpd->Add(std::make_unique<TFichaContratoModalidadDevolucion>(0, std::make_unique<TFecha>(), kImpoIni, kImpoFin,
                                                                 kDevoIni, kDevoFin, 1000, 60, 20, 1.0, 1.0, 1.0, -60,
                                                                 5, 1.0, 200, 1.0));
  const std::string m = mensajeDe([&] { c.PrepararMemoria(nullptr, e.g.get()); });
  EXPECT_NE(m.find("Prestamo_E_Credito NPuntos: 2000000000"), std::string::npos) << m;
  EXPECT_NE(m.find("de memoria"), std::string::npos) << m;
}

}  // namespace
