/*
 * Checks a thermal plant by dispatching it in a one-node linear problem against a fixed load and a
 * backup at 1000 USD/MWh. Building a Sistema wires the actors to shared globals and puts their
 * dated sheets in force; sortear then sets the available units, and despachar prepares the step,
 * builds and solves the problem and has each actor read its results. That order matters, since the
 * step's bounds and costs rest on the availability and the sheet in force. Other tests draw
 * availability repeatedly, scale costs with an index source, read sheets of several file versions
 * and write a plant out and back.
 */
#include "thermal/ugter_basico.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <sstream>

#include "actors/unodos.h"
#include "actors/uunidades.h"
#include "model/ucosa.h"
#include "model/uglobs.h"
#include "numerics/umipsimplex.h"
#include "sources/uFuentesAleatorias.h"
#include "tests/texto_cosa.h"
#include "tests/registro_operaciones.h"

namespace {

NReal fecha(int a, int m, int d) { return EncodeDate(a, m, d); }

// The horizon is the 30 days from 1 January 2030, whatever the case; durpos gives the hours of
// each block and, by its length, how many blocks a step has.
std::unique_ptr<TGlobs> crearGlobs(const TDAofNReal& durpos) {
  uglobs_Inicializar();
  const NReal ini = fecha(2030, 1, 1);
  auto g = std::make_unique<TGlobs>("globs", 0, std::make_unique<TFecha>(ini), std::make_unique<TFecha>(ini + 30),
                                    std::make_unique<TFecha>(ini), std::make_unique<TFecha>(ini),
                                    std::make_unique<TFecha>(ini + 30), durpos);
  g->CalcularHorasPorPoste();
  return g;
}

// The sheet is dated 0, long before the 2030 horizon, so it is already in force at the first step.
std::unique_ptr<TFichasLPD> unidades(int n) {
  auto l = std::make_unique<TFichasLPD>(0, "lpdUnidades", nullptr, typeid(TFichaUnidades));
  l->Add(std::make_unique<TFichaUnidades>(0, std::make_unique<TFecha>(0.0), nullptr, TDAofNInt{n}, nullptr,
                                          TDAOfBoolean{0}, TDAOfBoolean{0}));
  return l;
}

// The defaults describe a plant with full availability and no cap, payment, reserve or index, so a
// test sets just the fields it is about. The source is a raw pointer: it must outlive the plant
// built from the sheet.
struct Hoja {
  NReal PMax = 100, cv = 50, cvNoComb = 0, disp = 1, tRep = 0;
  bool tope = false;
  NReal Emax = 0, pagoDisp = 0, pagoEnergia = 0, fReserva = 0;
  TFuenteAleatoria* indice = nullptr;
  std::string borne;
};

std::unique_ptr<TGTer_Basico> planta(const std::string& nombre, TNodo* nodo, int n, const Hoja& h) {
  auto lpd = std::make_unique<TFichasLPD>(0, "lpd", nullptr, typeid(TFichaGTer_Basico));
  lpd->Add(std::make_unique<TFichaGTer_Basico>(0, std::make_unique<TFecha>(0.0), nullptr, h.PMax, h.cv, h.cvNoComb,
                                               h.indice, h.borne, h.disp, h.tRep, h.tope, h.Emax, h.pagoDisp,
                                               h.pagoEnergia, h.fReserva));
  return std::make_unique<TGTer_Basico>(0, nombre, nullptr, nullptr, unidades(n), std::move(lpd), nodo, false, 0.0,
                                        false, false);
}

// A fixed load at the node and, with the spinning reserve, a fixed reserve requirement.
class TCargaFija : public TActorUniNodal {
 public:
  // MW per block. R is read only when the run has the spinning reserve switched on.
  TDAofNReal D, R;
  TCargaFija(TNodo* n, TDAofNReal d, TDAofNReal r)
      : TActorUniNodal(0, "carga", nullptr, nullptr, nullptr, n), D(std::move(d)), R(std::move(r)) {}
  // The load touches just the constants column, with a minus sign because it takes power out of
  // the node's balance. The node's reserve rows come right after its NPostes balance rows: with
  // two blocks, offsets 0 and 1 are balances, 2 and 3 reserves.
  void CargarCoeficientesLP(TSimplex& spx) override {
    const int32_t np = globs->NPostes;
    for (int32_t k = 0; k < np; ++k) {
      spx.ponerElemento(iresNodo() + k, spx.nc, -D[static_cast<size_t>(k)]);
      if (globs->flg_ReservaRotante) spx.ponerElemento(iresNodo() + np + k, spx.nc, -R[static_cast<size_t>(k)]);
    }
  }
};
// Initialising this constant runs the registration before main starts the tests.
const bool kOperaciones = registrarOperaciones<TCargaFija>();


// One node, a load, the plant under test and an expensive backup plant, dispatched as the case does.
struct Sistema {
  // Declared first so that it is destroyed last: the actors receive raw pointers to the globals,
  // and the load and plants also point to the node.
  std::unique_ptr<TGlobs> g;
  TNodo nodo{0, "N1"};
  std::unique_ptr<TCargaFija> carga;
  std::unique_ptr<TGTer_Basico> g1, respaldo;
  std::unique_ptr<TMIPSimplex> spx;
  // Columns and rows that G1 alone reserved in the last call to despachar.
  int32_t columnasG1 = 0, filasG1 = 0;

  Sistema(const TDAofNReal& durpos, int n, const Hoja& h, TDAofNReal D, TDAofNReal R = {}, bool reserva = false,
          NReal fReservaRespaldo = 0.0, const TDAofNReal* forzamiento = nullptr) {
    g = crearGlobs(durpos);
    g->flg_ReservaRotante = reserva;
    // The load indexes R by block when the reserve is on, so an omitted requirement becomes one
    // zero per block.
    if (R.empty()) R.assign(durpos.size(), 0.0);
    carga = std::make_unique<TCargaFija>(&nodo, std::move(D), std::move(R));
    g1 = planta("G1", &nodo, n, h);
    // With 1000 MW at 1000 USD/MWh the backup serves what G1 cannot, which keeps the problem
    // feasible and makes the price show when G1 runs out.
    Hoja hr;
    hr.PMax = 1000;
    hr.cv = 1000;
    hr.fReserva = fReservaRespaldo;
    respaldo = planta("Respaldo", &nodo, 1, hr);
    // The forcing has to be in G1's list before the sheets are registered, sorted and brought to
    // the start date below.
    if (forzamiento)
      g1->lpdForzamientos->Add(std::make_unique<TFichaForzamientos>(0, std::make_unique<TFecha>(0.0), nullptr, true,
                                                                    *forzamiento, false, false, false, 0.0, 0.0));
    // Two separate loops: each actor has its memory and the globals before the first one registers
    // sheets. Once ActualizarA has run, the sheet in force can be read through pa without
    // dispatching.
    for (TActor* a : actores()) a->PrepararMemoria(nullptr, g.get());
    for (TActor* a : actores()) a->RegistrarFichas(nullptr);
    g->actualizadorFichas->Ordenar(true);
    g->actualizadorFichas->Inicializar(*g->fechaIniSim, *g->fechaFinSim);
    g->actualizadorFichas->ActualizarA(*g->fechaIniSim);
  }
  std::vector<TActor*> actores() { return {&nodo, carga.get(), g1.get(), respaldo.get()}; }

  // false takes the expected availability, true draws it. The backup needs this too, or it would
  // enter the problem without its available power.
  void sortear(bool s) {
    for (TGTer_Basico* p : {g1.get(), respaldo.get()}) p->SortearDisponibilidad(s);
  }
  // Returns the solver's code. When it is negative the actors do not read the solution, so their
  // results must not be used; the tests assert on the code first.
  int32_t despachar() {
    for (TActor* a : actores()) a->PrepararPaso_ps();
    // Indices count from 1 and each actor advances them by what it reserves. They end one past the
    // last used: four columns leave ivar at 5, which is the size with the constants column
    // included. Likewise ires includes the objective row, while the integer count needs the minus
    // 1.
    int32_t ivar = 1, ivae = 1, ires = 1;
    for (TActor* a : actores()) {
      const int32_t c = ivar, f = ires;
      a->ReservarIndicesLP(ivar, ivae, ires);
      if (a == g1.get()) {
        columnasG1 = ivar - c;
        filasG1 = ires - f;
      }
    }
    spx = TMIPSimplex::Create_init(ires, ivar, ivae - 1);
    for (TActor* a : actores()) a->CargarCoeficientesLP(*spx);
    for (TActor* a : actores()) a->FijarCotasLP(*spx);
    const int32_t r = spx->Solucionar();
    if (r < 0) return r;
    for (TActor* a : actores()) a->LeerSolucionLP(*spx);
    return r;
  }
};

}  // namespace

// Blocks of 2 h and 3 h, cost 50 USD/MWh, a backup at 1000 USD/MWh.
TEST(TGTer_Basico, EjemplosDelDespachoPorTabla) {
  struct Caso {
    const char* nombre;
    int n;
    NReal disp;
    Hoja extra;  // PMax, tope, Emax taken from here
    TDAofNReal D;
    // Expected.
    int nDisp;
    NReal pDisp;
    int columnas, filas;
    // Left empty when the optimum does not fix the split between blocks. The loop over P.size()
    // then checks neither P, maqs nor Costo.
    TDAofNReal P;
    TDAofNInt maqs;
    NReal cdp;
  };
  auto hoja = [](NReal PMax, bool tope = false, NReal Emax = 0) {
    Hoja h;
    h.PMax = PMax;
    h.tope = tope;
    h.Emax = Emax;
    return h;
  };
  // cdp is G1's cost alone, without the backup's. In "valor esperado" the load of 250 MW meets 240
  // MW available, so G1 books (480 + 300) MWh x 50 = 39000 USD and the backup's 10 MW do not
  // appear.
  const std::vector<Caso> casos = {
      // No unit: nothing in the problem, the unavailable marginal cost, zero results.
      {"sin unidades", 0, 1.0, hoja(100), {50, 50}, 0, 0.0, 0, 0, {0, 0}, {0, 0}, 0.0},
      // Expected value without draws: 3 x 100 x 0.8 MW.
      {"valor esperado", 3, 0.8, hoja(100), {250, 100}, 3, 240.0, 2, 0, {240, 100}, {3, 1}, (240 * 2 + 100 * 3) * 50},
      // 0.001 MW is no machine and no cost; 0.0011 MW is one machine, costed.
      {"umbral", 1, 1.0, hoja(100), {0.001, 0.0011}, 1, 100.0, 2, 0, {0.001, 0.0011}, {0, 1}, 0.0011 * 3 * 50},
      // 2 PMax + 0.001 is 2 machines, 2 PMax + 0.002 is 3.
      {"maquinas", 3, 1.0, hoja(10), {20.001, 20.002}, 3, 30.0, 2, 0, {20.001, 20.002}, {2, 3},
       (20.001 * 2 + 20.002 * 3) * 50},
      // Energy cap of 400 MWh: the second block gets what is left, the backup the rest.
      {"tope de energia", 2, 1.0, hoja(100, true, 400), {100, 100}, 2, 200.0, 2, 1, {}, {}, 400 * 50},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Hoja h = c.extra;
    h.disp = c.disp;
    Sistema s({2, 3}, c.n, h, c.D);
    s.sortear(false);
    ASSERT_GE(s.despachar(), 0);
    const TGTer_Basico& p = *s.g1;
    EXPECT_EQ(p.NMaqsDisponibles, c.nDisp);
    EXPECT_DOUBLE_EQ(p.PMaxDisponible, c.pDisp);
    EXPECT_EQ(s.columnasG1, c.columnas);
    EXPECT_EQ(s.filasG1, c.filas);
    EXPECT_NEAR(p.cdp, c.cdp, 1e-6);
    for (size_t k = 0; k < c.P.size(); ++k) {
      EXPECT_NEAR(p.P[k], c.P[k], 1e-9) << k;
      EXPECT_EQ(p.NMaqsDespachadas[k], c.maqs[k]) << k;
      // Costo is compared with the same 0.001 MW threshold as the machine count, so a block at the
      // threshold has power but no cost.
      EXPECT_NEAR(p.Costo[k], c.P[k] > 0.001 ? c.P[k] * s.g->durpos[k] * 50 : 0.0, 1e-6) << k;
    }
    // The marker is compared exactly because it is assigned, not computed. Having reserved no
    // column, the plant must not put its name on an index, which would belong to another actor.
    if (c.nDisp == 0) {
      for (NReal v : p.cv_Spot) EXPECT_EQ(v, CV_Indisponible());
      std::string nombre;
      EXPECT_FALSE(p.NombreColumnaLP(1, nombre));
      EXPECT_FALSE(p.NombreColumnaLP(p.ivar, nombre));
    } else {
      // Running below its limit the plant sets the price: cv_Spot = cmg - Lambda_P.
      for (size_t k = 0; k < 2; ++k) EXPECT_NEAR(p.cv_Spot[k], s.nodo.cmg[k] - p.Lambda_P[k], 1e-9);
    }
    // The load asks for 500 MWh and G1 is cheaper than the backup, so the cap is used up: 2 P1 + 3
    // P2 = 400. Without reserve rows the cap is G1's only row, at ires itself.
    if (c.filas == 1) {
      EXPECT_NEAR(p.P[0] * 2 + p.P[1] * 3, 400.0, 1e-6);
      std::string nombre;
      ASSERT_TRUE(p.NombreFilaLP(p.ires, nombre));
      EXPECT_EQ(nombre, "G1_res-EMax");
    }
  }
}

TEST(TGTer_Basico, PrecioMarginalYNombresDeColumnas) {
  Hoja h;
  Sistema s({2, 3}, 2, h, {50, 150});
  s.sortear(false);
  ASSERT_GE(s.despachar(), 0);
  TGTer_Basico& p = *s.g1;
  // Below its limit the plant is marginal.
  EXPECT_NEAR(s.nodo.cmg[0], 50.0, 1e-9);
  EXPECT_NEAR(p.cv_Spot[0], 50.0, 1e-9);
  std::string n;
  // Names number the blocks from 1, so the column at offset 1 is block 2; offset 2 is already past
  // the plant's two columns.
  ASSERT_TRUE(p.NombreColumnaLP(p.ivar + 1, n));
  EXPECT_EQ(n, "G1_P[MW]2");
  EXPECT_FALSE(p.NombreColumnaLP(p.ivar + 2, n));
  p.CalcularPMediaDespachada();
  // Weighted by hours: (100 + 450) MWh over 5 h is 110 MW, not the plain mean of 100.
  EXPECT_DOUBLE_EQ(p.PMediaDespachada, (50.0 * 2 + 150.0 * 3) / 5.0);
  // At its limit the reduced cost is the scarcity rent: the backup sets cmg, cv_Spot stays 50.
  Sistema t({2, 3}, 1, h, {150, 50});
  t.sortear(false);
  ASSERT_GE(t.despachar(), 0);
  EXPECT_NEAR(t.nodo.cmg[0], 1000.0, 1e-9);
  // One more MW of G1 would replace backup energy: 1000 - 50 = 950 USD/MWh.
  EXPECT_NEAR(t.g1->Lambda_P[0], 950.0, 1e-9);
  EXPECT_NEAR(t.g1->cv_Spot[0], 50.0, 1e-9);
}

TEST(TGTer_Basico, ReservaRotanteConTopeDeEnergia) {
  Hoja h;
  h.PMax = 100;
  h.fReserva = 0.3;
  h.tope = true;
  h.Emax = 1000;
  // Block 1: 90 MW of load and 25 MW of reserve; block 2: nothing.
  Sistema s({2, 3}, 1, h, {90, 0}, {25, 0}, true, 1.0);
  s.sortear(false);
  ASSERT_GE(s.despachar(), 0);
  TGTer_Basico& p = *s.g1;
  // The two power columns come first, then the two reserve columns, which is why R1 and R2 are
  // read at offsets 2 and 3.
  EXPECT_EQ(s.columnasG1, 4);
  EXPECT_EQ(s.filasG1, 2 * 2 + 1);
  std::string n;
  ASSERT_TRUE(p.NombreFilaLP(p.ires + 4, n));  // the energy cap is the last row
  EXPECT_EQ(n, "G1_res-EMax");
  // Of the rows probed, only the cap answers with a name; the reserve row just before it returns
  // false.
  EXPECT_FALSE(p.NombreFilaLP(p.ires + 3, n));
  const NReal R1 = s.spx->valorVariable(p.ivar + 2), R2 = s.spx->valorVariable(p.ivar + 3);
  // Reserve up to the power left over and to 30 MW; the backup holds the rest only by generating.
  EXPECT_LE(R1, 30.0 + 1e-9);
  EXPECT_LE(p.P[0] + R1, 100.0 + 1e-9);
  // Let the backup generate x MW. G1 then gives 90 - x and can hold 10 + x of reserve, leaving 15
  // - x to the backup. The expected figures correspond to 15 - x = 100 x, so x = 15 / 101 and G1
  // gives 9075 / 101, about 89.85 MW.
  EXPECT_NEAR(p.P[0], 9075.0 / 101.0, 1e-7);
  EXPECT_NEAR(R1, 100.0 - 9075.0 / 101.0, 1e-7);
  EXPECT_EQ(p.P[1], 0.0);
  EXPECT_NEAR(R2, 0.0, 1e-12);
  // The reserve's ceiling binds when it is below the power left over.
  Sistema t({2, 3}, 1, h, {50, 0}, {40, 0}, true, 1.0);
  t.sortear(false);
  ASSERT_GE(t.despachar(), 0);
  // G1 has about 50 MW left over but its ceiling is 0.3 x 100 = 30 MW; the other 10 MW of the
  // requirement fall to the backup.
  EXPECT_NEAR(t.spx->valorVariable(t.g1->ivar + 2), 30.0, 1e-9);
}

TEST(TGTer_Basico, DisponibilidadSorteadaObligadaYForzada) {
  Hoja h;
  h.PMax = 10;
  h.disp = 0.5;
  // With no repair time a step's draw does not depend on the previous one, as sorteoIndependiente
  // confirms below.
  h.tRep = 0;
  {
    // Independent draws on the plant's own stream: the count follows the draw.
    Sistema s({24}, 8, h, {10});
    s.g->estado = CES_SIMULANDO;
    s.g1->InicioCronica();
    int vistos0 = 0, vistos8 = 0;
    for (int i = 0; i < 200; ++i) {
      s.g1->SortearDisponibilidad(true);
      EXPECT_EQ(s.g1->NMaqsDisponibles, s.g1->rotRep[0].nDisponibles);
      EXPECT_DOUBLE_EQ(s.g1->PMaxDisponible, s.g1->NMaqsDisponibles * 10.0);
      vistos0 += s.g1->NMaqsDisponibles == 0;
      vistos8 += s.g1->NMaqsDisponibles == 8;
    }
    // With eight independent units at 0.5, none or all are available in 2 of 256 draws, about 1.6
    // times in 200. Drawing the units as one block would give 0 or 8 every time, far above the
    // limit of 20.
    EXPECT_LT(vistos0 + vistos8, 20);
    EXPECT_TRUE(s.g1->rotRep[0].sorteoIndependiente);
    EXPECT_DOUBLE_EQ(s.g1->rotRep[0].fd, 0.5);
    // The run's forced-availability flag: every operable unit, at full power.
    s.g->ObligarDisponibilidad_1_Vigente = true;
    // A draw is requested, yet the flag prevails: 8 x 10 MW, without the 0.5 factor.
    s.g1->SortearDisponibilidad(true);
    EXPECT_EQ(s.g1->NMaqsDisponibles, 8);
    EXPECT_DOUBLE_EQ(s.g1->PMaxDisponible, 80.0);
  }
  {
    // A forcing in force while simulating: all units and the power fixed at the forcing's first value.
    const TDAofNReal forzada{7.5, 99};
    // The second value, 99, exceeds both the plant's 40 MW and the load, so using it for block 2
    // could not go unnoticed.
    Sistema s({2, 3}, 4, h, {30, 30}, {}, false, 0.0, &forzada);
    s.g->estado = CES_SIMULANDO;
    s.sortear(true);
    EXPECT_EQ(s.g1->NMaqsDisponibles, 4);
    ASSERT_GE(s.despachar(), 0);
    EXPECT_NEAR(s.g1->P[0], 7.5, 1e-12);
    EXPECT_NEAR(s.g1->P[1], 7.5, 1e-12);
    // Never while optimising.
    s.g->estado = CES_OPTIMIZANDO;
    s.g1->SortearDisponibilidad(false);
    // The forcing is still in force but ignored, so the expected value returns: 20 MW.
    EXPECT_DOUBLE_EQ(s.g1->PMaxDisponible, 4 * 10 * 0.5);
  }
}

namespace {

// A source publishing one terminal "indice" with a fixed value.
class TFuenteIndice : public TFuenteAleatoria {
 public:
  NReal valor = 1.0;
  TFuenteIndice() = default;
  TFuenteIndice(NReal v) : TFuenteAleatoria(0, "Petroleo", 0, true), valor(v) {
    *NombresDeBornes_Publicados = TDAofString{"indice"};
  }
  // Drawn and expected values coincide, so the index does not depend on the mode of the step.
  void SortearBornera(TDAofNReal& b) override { b[0] = valor; }
  void ValorEsperadoBornera(TDAofNReal& b) override { b[0] = valor; }
};

}  // namespace

TEST(TGTer_Basico, IndiceDePreciosPagosYBorneInexistente) {
  uglobs_Inicializar();
  TFuenteIndice fuente(2.0);
  Hoja h;
  h.cv = 40;
  h.cvNoComb = 3;
  h.pagoEnergia = 5;
  h.pagoDisp = 0.5;
  h.indice = &fuente;
  h.borne = "INDICE";  // terminal names ignore case
  Sistema s({2, 3}, 1, h, {60, 60});
  // The source is not among the Sistema's actors, so the test prepares and draws it by hand,
  // before the plant reads its terminal in the dispatch.
  fuente.PrepararMemoria(nullptr, s.g.get());
  fuente.SortearPaso(true);
  s.sortear(false);
  ASSERT_GE(s.despachar(), 0);
  // The index multiplies the fuel cost and the energy payment, but neither the non-fuel cost nor
  // the availability payment: cv = 83, cve = 10. The step's cost uses cv alone, 300 MWh x 83 =
  // 24900 USD, and the payments are booked apart.
  EXPECT_DOUBLE_EQ(s.g1->cv, 40 * 2.0 + 3);
  EXPECT_DOUBLE_EQ(s.g1->cve, 5 * 2.0);
  EXPECT_NEAR(s.g1->Ingreso_PorEnergia, 60 * 5 * 10.0, 1e-9);
  EXPECT_NEAR(s.g1->Ingreso_PorDisponibilidad, 100 * 5 * 0.5, 1e-9);
  EXPECT_NEAR(s.g1->cdp, 60 * 5 * 83.0, 1e-6);

  // Without an index source: no scaling.
  Hoja sin = h;
  sin.indice = nullptr;
  Sistema t({2, 3}, 1, sin, {60, 60});
  t.sortear(false);
  // cv and cve are set while preparing the step, so nothing needs to be solved.
  t.g1->PrepararPaso_ps();
  EXPECT_DOUBLE_EQ(t.g1->cv, 43.0);
  EXPECT_DOUBLE_EQ(t.g1->cve, 5.0);

  // A terminal the source does not publish fails when the sheets are registered.
  Hoja mal = h;
  mal.borne = "gasoil";
  try {
    Sistema u({2, 3}, 1, mal, {60, 60});
    FAIL() << "no error";
  } catch (const EBorneSinDefinir& e) {
    EXPECT_EQ(std::string(e.what()), "Error en referencia a fuente: \"Petroleo\", por \"G1\" el BORNE: \"gasoil\" NO Existe!");
  }
}

namespace {

// Wraps the body as a text object under a header with the given version, which decides the fields
// the sheet reads. The class is registered first so that the reader can create it from its name.
std::unique_ptr<TFichaGTer_Basico> leerFicha(int version, const std::string& cuerpo) {
  ugter_basico_Inicializar();
  const std::string texto = "VERSION=" + std::to_string(version) + "\n_= <+TFichaGTer_Basico>\nfecha= 0;\n" +
                            cuerpo + "<-TFichaGTer_Basico>;\n";
  TArchiTexto r(std::make_unique<std::istringstream>(texto), "ficha.txt", 0, nullptr);
  r.avisosEnConsola = false;
  std::unique_ptr<TFichaGTer_Basico> f;
  r.ReadCosa("_", f);
  return f;
}

}  // namespace

TEST(TGTer_Basico, ArchivosAntiguos) {
  // The text carries the fields of every version tested, and the payments under both their names
  // with different values: 7 and 3 under the old, 8 and 4 under the new. The value read therefore
  // tells which name a version uses, and fields it does not read must be skipped without error.
  const std::string todo =
      "PMax= 120;\ncv= 40;\ncv_NoCombustible= 2;\nbornePreciosPorCombustible= x;\ndisp= 0.9;\ntRepHoras= 48;\n"
      "HayRestriccionEmaxPasoDeTiempo= F;\nEmaxPasoDeTiempo= 0;\nPagoPorPotencia= 7;\nPagoPorEnergia= 3;\n"
      "PagoPorDisponibilidad_USD_MWh= 8;\nPagoPorEnergia_USD_MWh= 4;\nfReserva= 0.25;\n";
  struct Caso {
    int version;
    NReal tRep, pagoDisp, pagoEnergia, fReserva, cvNoComb;
    std::string borne;
  };
  // A field the version does not read keeps a default: tRepHoras is 360 up to version 13, though
  // the text says 48. Versions 129 and 130 are neighbours and pin the exact step at which fReserva
  // begins to be read.
  for (const Caso& c : std::vector<Caso>{{5, 360, 0, 0, 0, 0, ""},
                                         {13, 360, 0, 0, 0, 0, "x"},
                                         {34, 48, 7, 3, 0, 0, "x"},
                                         {97, 48, 7, 3, 0, 0, "x"},
                                         {129, 48, 8, 4, 0, 2, "x"},
                                         {130, 48, 8, 4, 0.25, 2, "x"}}) {
    SCOPED_TRACE(c.version);
    auto f = leerFicha(c.version, todo);
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(f->PMax, 120);
    EXPECT_DOUBLE_EQ(f->tRepHoras, c.tRep);
    EXPECT_DOUBLE_EQ(f->PagoPorDisponibilidad_USD_MWh, c.pagoDisp);
    EXPECT_DOUBLE_EQ(f->PagoPorEnergia_USD_MWh, c.pagoEnergia);
    EXPECT_DOUBLE_EQ(f->fReserva, c.fReserva);
    EXPECT_DOUBLE_EQ(f->cv_NoCombustible, c.cvNoComb);
    EXPECT_EQ(f->bornePreciosPorCombustible, c.borne);
  }
}

TEST(TGTer_Basico, CeldasDePotenciaFirmeYTextos) {
  Hoja h;
  h.PMax = 75;
  h.disp = 0.8;
  h.cv = 52.347;
  h.tRep = 36;
  Sistema s({2, 3}, 2, h, {10, 10});
  // Units x PMax x availability: 2 x 75 x 0.8 = 120 MW.
  EXPECT_DOUBLE_EQ(s.g1->PotenciaFirme(), 120.0);
  std::ostringstream o;
  // The three header kinds give name, unit and quantity in turn; each cell brings its own leading
  // tab, so the pieces join into one line.
  for (int tipo : {0, 1, 2}) s.g1->EscribirEncabezadoPFirme(o, tipo);
  s.g1->EscribirPFirme(o);
  EXPECT_EQ(o.str(), "\tG1\t[MW]\tPFirme\t 1.2000000000000000E+002");
  EXPECT_EQ(s.g1->pa->InfoAd(), "PMax= 75 MW, cv= 52.347 USD/MWh, fdisp= 0.8 p.u., tRep= 36h");
  std::ostringstream fila;
  s.g1->pa->EscribirFilaParametros(fila);
  EXPECT_EQ(fila.str(), "-\t75.0\t-\t52.35\t52.35\t0.80\t-\t-\t-\t-\t-\t-\t-\t-\t");
  // The dump shows the step's values, so availability and costs must be set first; no solution is
  // needed.
  s.sortear(false);
  s.g1->PrepararPaso_ps();
  std::ostringstream d;
  s.g1->VolcarDatosDelPaso(d, '\t');
  EXPECT_NE(d.str().find("\tcv[USD/MWh]= 52.347\n\tPMax[MW]= 75.000\n\tPMaxDisponible[MW]= 120.000\n"
                         "\tNMaquinasDisponibles= 2\n\tHayRestrEMaxPasoDeTiempo= FALSE\n\tEMaxPasoDeTiempo[MW/h]= 0.000\n\n"),
            std::string::npos)
      << d.str();
}

TEST(TGTer_Basico, SeEscribeYSeLeeDeNuevoIgual) {
  ucosa_Inicializar();
  uCosaConNombre_Inicializar();
  ufichasLPD_Inicializar();
  uunidades_Inicializar();
  uforzamientos_Inicializar();
  unodos_Inicializar();
  ugter_basico_Inicializar();
  static std::once_flag una;
  // Registered once per process, even if the test is repeated in the same run.
  std::call_once(una, [] { RegistrarClase<TFuenteIndice>("TFuenteIndice"); });
  TNodo nodo(0, "N1");
  TFuenteIndice fuente(1.0);
  Hoja h;
  h.PMax = 125.5;
  h.indice = &fuente;
  h.borne = "indice";
  h.tope = true;
  h.Emax = 2000;
  h.fReserva = 0.1;
  auto p = planta("G7", &nodo, 3, h);
  // A forcing sheet makes the round trip cover a filled forcing list too.
  p->lpdForzamientos->Add(std::make_unique<TFichaForzamientos>(0, std::make_unique<TFecha>(0.0), nullptr, false,
                                                               TDAofNReal{0.0}, false, false, false, 0.0, 0.0));
  const std::string texto = textoDe(*p);
  // The node is written as a reference by class and name, not as a nested object, and so has to be
  // resolved after reading.
  EXPECT_NE(texto.find("nodo= <TNodo.N1>;"), std::string::npos) << texto;
  EXPECT_LT(texto.find("flg_CalcularGradienteDeInversion="), texto.find("lpd= <+TFichasLPD>"));

  // Collects the references met while reading; they stay pending until ResolverReferencias looks
  // them up among the targets by class and name. Its result of 0 means none was left over.
  TCatalogoReferencias cat;
  TArchiTexto r(std::make_unique<std::istringstream>(texto), "planta.txt", 0, &cat);
  r.avisosEnConsola = false;
  std::unique_ptr<TGTer_Basico> leida;
  r.ReadCosa("_", leida);
  ASSERT_TRUE(leida);
  TListaDeCosasConNombre destinos(0, "destinos");
  destinos.Add(std::make_unique<TNodo>(0, "N1"));
  // The constructor names it "Petroleo", the same name as the source the written sheet refers to.
  destinos.Add(std::make_unique<TFuenteIndice>(1.0));
  auto* nodoLeido = static_cast<TNodo*>(destinos.Items(0));
  EXPECT_EQ(cat.ResolverReferencias(destinos), 0);
  EXPECT_EQ(leida->nodo.get(), nodoLeido);
  const std::string otra = textoDe(*leida);
  // The texts are compared from the nodo field on; what comes before it is left out of the
  // comparison.
  EXPECT_EQ(otra.substr(otra.find("  nodo= ")), texto.substr(texto.find("  nodo= ")));
  // The list read must point back to the new plant, not to the one that was written.
  EXPECT_EQ(leida->lpd->propietario, leida.get());
  ASSERT_EQ(leida->lpd->Count(), 1);
  auto* f = static_cast<TFichaGTer_Basico*>(leida->lpd->GetFicha(0));
  EXPECT_DOUBLE_EQ(f->PMax, 125.5);
  EXPECT_TRUE(f->HayRestriccionEmaxPasoDeTiempo);
  EXPECT_DOUBLE_EQ(f->fReserva, 0.1);
  EXPECT_EQ(f->bornePreciosPorCombustible, "indice");
}
