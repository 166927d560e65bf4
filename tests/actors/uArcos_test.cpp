// Links: sheets of older files, availability of the lines, the condition terminal, flows, tolls
// and marginal values on a real solver; the link with a scheduled disconnection and its state.
#include "actors/uArcos.h"

#include <gtest/gtest.h>

#include "actors/uArcoConSalidaProgramable.h"
#include "state/uEstados.h"
#include "tests/actors/red_prueba.h"
#include "tests/mensaje_de.h"

using namespace red_prueba;

namespace {

// gtest builds a new fixture for each test, so both registration calls run again before every one
// of them and must tolerate being repeated.
class Arcos : public ::testing::Test {
 protected:
  void SetUp() override {
    registrarClasesActoresPrueba();
    uArcoConSalidaProgramable_Inicializar();
  }
};

// The arrays may hold a single value for all blocks. A test with several blocks stretches them
// with ExtenderAPostes before using them, except where it writes a value per block itself.
std::unique_ptr<TFichaArco> ficha(TDAofNReal rend, TDAofNReal peaje, NReal fd, TDAofNReal pmax) {
  auto f = std::make_unique<TFichaArco>(0, std::make_unique<TFecha>(), nullptr, rend, peaje, fd, pmax, 10.0);
  return f;
}

// A link N1 -> N2 of n lines with the sheet s in force.
struct TArcoEnEscena {
  TArco arco;
  TFichaArco* s;
  // s is taken from f before the body moves the sheet into lpd, which owns it from then on, so s
  // is valid only as long as arco is. The link also keeps the addresses of the scene's nodes, so
  // the scene has to be declared first.
  TArcoEnEscena(TEscenaRed& e, int32_t n, std::unique_ptr<TFichaArco> f)
      : arco(0, "L", nullptr, nullptr, unidades(n), &e.n1, &e.n2, nullptr), s(f.get()) {
    arco.lpd->Add(std::move(f));
    e.preparar(arco);
    // No sheet updater runs in these scenes, so the sheet in force is set by hand.
    arco.fichaArco = s;
  }
};

TEST_F(Arcos, FichasDeArchivosViejosYBloquesExtendidos) {
  TCatalogoReferencias cat;
  auto v60 = leerComo<TFichaArco>("VERSION=60\n_= <+TFichaArco>\nfecha= 2020-01-01;\nrendimiento= 0.9;\npeaje= 3;\n"
                                  "fd= 0.5;\nPMax= 100;\n<-TFichaArco>;\n",
                                  &cat);
  ASSERT_TRUE(v60);
  // A plain number in the text is read as an array of one value.
  EXPECT_EQ(v60->PMax, TDAofNReal{100});
  EXPECT_EQ(v60->rendimiento, TDAofNReal{0.9});
  // The text carries none of these three keys, so the values come from the defaults for version
  // 60: the toll counts in the dispatch and goes whole into the cdp.
  EXPECT_TRUE(v60->ConsiderarPeajeEnElDespacho);
  EXPECT_TRUE(v60->SumarPeajeAlCDP);
  EXPECT_EQ(v60->factorPeajeCDP, 1.0);
  v60->ExtenderAPostes(3);
  EXPECT_EQ(v60->PMax, (TDAofNReal{100, 100, 100}));
  EXPECT_EQ(v60->peaje, (TDAofNReal{3, 3, 3}));

  auto v70 = leerComo<TFichaArco>("VERSION=70\n_= <+TFichaArco>\nfecha= 2020-01-01;\nfd= 1;\n"
                                  "rendimiento= [2| 1, 0.9];\npeaje= [2| 0, 1];\nPMax= [2| 100, 80];\n<-TFichaArco>;\n",
                                  &cat);
  ASSERT_TRUE(v70);
  EXPECT_FALSE(v70->ConsiderarPeajeEnElDespacho);  // the key's default from version 70
  // A short array is filled by repeating its last value, so {100, 80} becomes {100, 80, 80} and
  // not a cycle of the two.
  v70->ExtenderAPostes(3);
  EXPECT_EQ(v70->PMax, (TDAofNReal{100, 80, 80}));
  EXPECT_EQ(v70->rendimiento, (TDAofNReal{1, 0.9, 0.9}));
}

TEST_F(Arcos, DisponibilidadDeLasLineas) {
  TEscenaRed e({10, 14});
  TArcoEnEscena l(e, 2, ficha({1}, {0}, 0.9, {100}));
  l.s->ExtenderAPostes(2);
  l.arco.SortearDisponibilidad(false);
  EXPECT_EQ(l.arco.NLineasDisponibles, 2);
  // Two lines of 100 with a factor of 0.9 give 2 x 100 x 0.9 = 180 in each block.
  EXPECT_EQ(l.arco.PMaxDisponible, (TDAofNReal{180, 180}));
  e.g->ObligarDisponibilidad_1_Vigente = true;
  l.arco.SortearDisponibilidad(true);
  // With the flag set, the 0.9 no longer applies and the full 2 x 100 = 200 is available.
  EXPECT_EQ(l.arco.PMaxDisponible, (TDAofNReal{200, 200}));
}

// Flow, toll, losses and the costs of a dispatch: one case per row.
TEST_F(Arcos, FlujoPeajeYPerdidas) {
  struct Caso {
    NReal rend, peaje, factor, carga;
    NReal P, PB, costo, cdp, ingreso;
  };
  // First row: 50 MW x 2 x 10 h = 1000 of toll, of which a quarter, 250, goes to cdp and the other
  // 750 is income. Second row: to deliver 97 at an efficiency of 0.97 the link must take 97 / 0.97
  // = 100 from N1, with no toll.
  for (const Caso& k : {Caso{1.0, 2.0, 0.25, 50, 50, 50, 1000, 250, 750}, Caso{0.97, 0.0, 1.0, 97, 100, 97, 0, 0, 0}}) {
    SCOPED_TRACE("rendimiento " + std::to_string(k.rend));
    TEscenaRed e({10});
    TArcoEnEscena l(e, 1, ficha({k.rend}, {k.peaje}, 1.0, {500}));
    l.s->factorPeajeCDP = k.factor;
    TActorPrueba gen("G", &e.n1, 10.0, 1000);
    TCargaFija carga("C", &e.n2, {k.carga});
    e.preparar(gen);
    e.preparar(carga);
    l.arco.SortearDisponibilidad(false);
    ASSERT_EQ(e.despachar({&gen, &carga, &l.arco}), 0);
    EXPECT_NEAR(l.arco.P[0], k.P, 1e-9);
    // Signs are seen from the node: what leaves N1 is negative, and what reaches N2 is positive
    // and already net of losses.
    EXPECT_NEAR(l.arco.P_nodoA[0], -k.P, 1e-9);
    EXPECT_NEAR(l.arco.P_nodoB[0], k.PB, 1e-9);
    EXPECT_NEAR(l.arco.Costo[0], k.costo, 1e-9);
    EXPECT_NEAR(l.arco.cdp, k.cdp, 1e-9);
    EXPECT_NEAR(l.arco.Ingreso_PorEnergia, k.ingreso, 1e-9);
    // Not congested: no marginal value, the receiving node's cost.
    EXPECT_NEAR(l.arco.Lambda_P[0], 0.0, 1e-9);
    EXPECT_NEAR(l.arco.cv_Spot[0], e.n2.cmg[0], 1e-9);
  }
}

TEST_F(Arcos, CongestionYValorMarginal) {
  TEscenaRed e({10});
  // The limit of 100 applies to the sending end, so at most 80 MW arrive at N2. The load of 300
  // needs 220 more from G2, which makes each node keep its own generator's price.
  TArcoEnEscena l(e, 1, ficha({0.8}, {0}, 1.0, {100}));
  TActorPrueba barato("G1", &e.n1, 10.0, 1000), caro("G2", &e.n2, 100.0, 1000);
  TCargaFija carga("C", &e.n2, {300});
  // The list type is spelled out because the addresses have different pointer types and a bare
  // braced list would not deduce a common one.
  for (TActor* a : std::initializer_list<TActor*>{&barato, &caro, &carga}) e.preparar(*a);
  l.arco.SortearDisponibilidad(false);
  ASSERT_EQ(e.despachar({&barato, &caro, &carga, &l.arco}), 0);
  EXPECT_NEAR(l.arco.P[0], 100, 1e-9);
  EXPECT_NEAR(e.n1.cmg[0], 10, 1e-9);
  EXPECT_NEAR(e.n2.cmg[0], 100, 1e-9);
  // Each MW sent is worth 0.8 x 100 at N2 and costs 10 at N1.
  EXPECT_NEAR(l.arco.CostoCongestion[0], -(0.8 * 100 - 10) * 10, 1e-6);
  // The congestion cost is -700, so the marginal value is 700 / 10 h / 0.8 = 87.5 per MWh
  // delivered at N2.
  EXPECT_NEAR(l.arco.Lambda_P[0], l.arco.CostoCongestion[0] * -1 / 10 / 0.8, 1e-9);
  // 100 - 87.5 = 12.5, which is the 10 of N1 divided by the efficiency of 0.8: the cost of N1
  // energy once it has arrived at N2.
  EXPECT_NEAR(l.arco.cv_Spot[0], e.n2.cmg[0] - l.arco.Lambda_P[0], 1e-9);
}

TEST_F(Arcos, CondicionEnCeroDejaElArcoFuera) {
  TEscenaRed e({10, 14});
  TArco arco(0, "L", nullptr, nullptr, unidades(1), &e.n1, &e.n2, nullptr);
  arco.lpd->Add(ficha({1}, {0}, 1.0, {100, 100}));
  arco.Condicion_fuente = &e.fuente;
  arco.Condicion_nombreBorne = "cond";
  e.preparar(arco);
  arco.fichaArco = static_cast<TFichaArco*>(arco.lpd->GetFicha(0));
  // The condition is written after preparing the link and before the draw and the step
  // preparation.
  e.fuente.bornera[1] = 0.0;
  arco.SortearDisponibilidad(false);
  arco.PrepararPaso_ps();
  int32_t ivar = 1, ivae = 1, ires = 1;
  arco.ReservarIndicesLP(ivar, ivae, ires);
  // The index comes back untouched: a link that is out takes no columns, so the variables of the
  // next actor start where its own would have.
  EXPECT_EQ(ivar, 1);
  // Nothing has been solved in this problem. It only fills the parameter, because the results of a
  // link that is out must not come from the solver.
  TSimplex spx(1, 1);
  arco.LeerSolucionLP(spx);
  EXPECT_EQ(arco.cv_Spot, (TDAofNReal{10000, 10000}));
  EXPECT_EQ(arco.P, (TDAofNReal{0, 0}));

  // A terminal the source does not publish is the terminal error, never index -1.
  TArco otro(0, "L2", nullptr, nullptr, unidades(1), &e.n1, &e.n2, nullptr);
  otro.Condicion_fuente = &e.fuente;
  otro.Condicion_nombreBorne = "no_hay";
  EXPECT_THROW(otro.PrepararMemoria(nullptr, e.g.get()), EBorneSinDefinir);
}

TEST_F(Arcos, RendimientoNoPositivoSeRechazaAlEntrarLaFicha) {
  TEscenaRed e({10});
  auto f = ficha({0.0}, {0}, 1.0, {100});
  // The default date is replaced by a known one so that the message can be checked for it.
  f->fecha = std::make_unique<TFecha>(fechaDt(2020, 3, 1));
  TArco arco(0, "Enlace", nullptr, nullptr, unidades(1), &e.n1, &e.n2, nullptr);
  arco.lpd->Add(std::move(f));
  e.preparar(arco);
  arco.RegistrarFichas(nullptr);
  // Only this call is captured, so building, adding and preparing a sheet with efficiency 0 must
  // pass without an error; the refusal comes when the sheet enters into force.
  const std::string m = mensajeDe([&] { arco.lpd->SetFichaPorIndice(0); });
  EXPECT_NE(m.find("\"Enlace\""), std::string::npos) << m;
  EXPECT_NE(m.find("rendimiento"), std::string::npos) << m;
  EXPECT_NE(m.find("2020-03-01"), std::string::npos) << m;
}

// ----- Scheduled disconnection -------------------------------------------------------------------

std::unique_ptr<TFichaArcoConSalidaProgramable> fichaProg(NInt N, NInt D, NInt A, NReal costo) {
  auto f = std::make_unique<TFichaArcoConSalidaProgramable>(0, std::make_unique<TFecha>(), nullptr, TDAofNReal{1},
                                                            TDAofNReal{0}, 1.0, TDAofNReal{100}, 10.0);
  f->NPasosDePreAviso = N;
  f->NPasosDeDesconexion = D;
  f->NPasosAntesNuevaProg = A;
  f->CostoPorDesconexion = costo;
  return f;
}

TEST_F(Arcos, SalidaProgramadaRecorreSusEstados) {
  TEscenaRed e({10});
  TArcoConSalidaProgramable arco(0, "LP", nullptr, nullptr, unidades(1), &e.n1, &e.n2, nullptr);
  // Disconnecting is a gain here, so the link disconnects whenever it is free to.
  auto f = fichaProg(2, 3, 1, -1000);
  // Both pointers refer to the same sheet and are taken before the list receives it; after the
  // move f is empty.
  arco.fichaProg = f.get();
  arco.fichaArco = f.get();
  arco.lpd->Add(std::move(f));
  e.preparar(arco);
  // The state runs from -(D + A) = -4 to N = 2, which makes N + D + A + 1 = 7 values.
  EXPECT_EQ(arco.NValores(), 7);
  TActorPrueba gen("G", &e.n1, 10.0, 1000);
  TCargaFija carga("C", &e.n2, {50});
  // Feeds the load at N2 while the link is out. The load is fixed, so without this generator those
  // steps would have no feasible dispatch.
  TActorPrueba respaldo("R", &e.n2, 500.0, 1000);
  for (TActor* a : std::initializer_list<TActor*>{&gen, &carga, &respaldo}) e.preparar(*a);
  arco.X_Desc = 0;
  std::vector<NInt> xs;
  std::vector<bool> fuera;
  for (int paso = 0; paso < 8; ++paso) {
    xs.push_back(arco.X_Desc);
    fuera.push_back(arco.Desconectado());
    arco.PrepararPaso_ps();
    ASSERT_EQ(e.despachar({&gen, &carga, &respaldo, &arco}), 0);
    // The flow is compared before RestaurarEstado, so that it is judged with the state of the step
    // just dispatched.
    EXPECT_NEAR(arco.P[0], arco.Desconectado() ? 0.0 : 50.0, 1e-9);
    arco.RestaurarEstado();
  }
  // From 0 the link programs its exit and goes to N = 2, counts down to 1, jumps to -(D + A) = -4
  // and climbs one per step back to 0, where it can program again.
  EXPECT_EQ(xs, (std::vector<NInt>{0, 2, 1, -4, -3, -2, -1, 0}));
  // The link is out at 1, -4, -3 and -2. At -1 it carries power again but is not yet free to
  // program another exit.
  EXPECT_EQ(fuera, (std::vector<bool>{false, false, true, true, true, true, false, false}));
}

// Every move is valued with the move the state really makes; from X = 1 that is to -(D + A).
TEST_F(Arcos, SalidaProgramadaValuaElMovimientoReal) {
  TEscenaRed e({10});
  TArcoConSalidaProgramable arco(0, "LP", nullptr, nullptr, unidades(1), &e.n1, &e.n2, nullptr);
  // A disconnection cost of 0 leaves the future cost as the only value of a move.
  auto f = fichaProg(2, 3, 1, 0);
  arco.fichaProg = f.get();
  arco.fichaArco = f.get();
  arco.lpd->Add(std::move(f));
  e.preparar(arco);
  // A table over the stored state 0..6 whose next step costs 10 per unit of the stored value.
  auto cf = std::make_shared<TAdminEstados>(0, 1, 1);
  int32_t ixr = 0, ixd = 0, ia = 0, ib = 0;
  // The state is sized and declared before the space is created, and the table values are written
  // last.
  arco.DimensionarEstado(ixr, ixd, ia, ib);
  arco.DeclararVariablesDeEstado(*cf);
  cf->ClearElEspacioTiempo(TFecha(45000.0), TFecha(45007.0), 24, nullptr, false);
  for (NInt v = 0; v < 7; ++v) cf->constelacion->SetCF(1, v, 10.0 * v);
  e.g->CF = cf;
  e.g->kPasoOpt = 0;
  e.g->fActPaso = 0.5;
  struct Caso {
    NInt X, delta;
  };
  // From X = 1 the real move is to -4, a delta of -5, so dCF is 10 x -5 x 0.5 = -25; a plain
  // countdown would give -5.
  for (const Caso k : {Caso{0, 2}, Caso{2, -1}, Caso{1, -5}, Caso{-4, 1}, Caso{-1, 1}}) {
    arco.X_Desc = k.X;
    arco.EscribirEstadoEnCF(false);
    // The stored value is shifted by D + A = 4, so that -4 becomes 0 and the table index is never
    // negative.
    EXPECT_EQ(cf->xd[0], k.X + 4);
    EXPECT_EQ(arco.DeltaDelPaso(), k.delta) << k.X;
    arco.PrepararPaso_ps();
    EXPECT_DOUBLE_EQ(arco.dCF, 10.0 * k.delta * 0.5) << k.X;
    arco.LeerEstadoDesdeCF();
    EXPECT_EQ(arco.X_Desc, k.X);
  }
  // Without this the globals would hold the table until after the link is destroyed, since e
  // outlives arco.
  e.g->CF.reset();
}

}  // namespace
