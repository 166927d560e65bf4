// Pumped-storage and run-of-river plants, the wind farm on velocity components and the
// solar-thermal plant: their example tables, their dispatch on a real solver and the data they
// refuse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "actors/udemandas01.h"
#include "hydro_renewables/uHidroConBombeo.h"
#include "hydro_renewables/uHidroDePasada.h"
#include "hydro_renewables/uParqueEolico_vxy.h"
#include "hydro_renewables/usolartermico.h"
#include "tests/hydro_renewables/hidro_prueba.h"
#include "tests/model/ucosa_clases_prueba.h"

namespace {

using ::testing::HasSubstr;

// SetUp runs before each test of the fixture, so the registrations and the four initialisers
// repeat many times in one process and have to tolerate being called again.
class RenovablesII : public ::testing::Test {
 protected:
  void SetUp() override {
    registrarClasesHidroPrueba();
    uHidroConBombeo_Inicializar();
    uHidroDePasada_Inicializar();
    uParqueEolico_vxy_Inicializar();
    usolartermico_Inicializar();
  }
};

// A solver whose values the test gives (the read-back of a plant without solving).
class TSimplexDado : public TMIPSimplex {
 public:
  // Keyed by the solver's column index, as the plants use it (ivar plus an offset). A column the
  // test leaves out reads as 0, so a test sets just the values it is about.
  std::map<int32_t, NReal> valores;
  TSimplexDado(int32_t nf, int32_t nc, int32_t ne) : TMIPSimplex(nf, nc, ne) {}
  NReal valorVariable(int32_t j) const override {
    auto it = valores.find(j);
    return it == valores.end() ? 0.0 : it->second;
  }
  // Reduced costs and multipliers are zero, so whatever a plant derives from them in its read-back
  // sees no marginal values.
  NReal costoReducido(int32_t) const override { return 0.0; }
  NReal multiplicadorRestriccion(int32_t) const override { return 0.0; }
};

// 24 equal values: a demand flat over the day, which makes the power of each block the same known
// number.
TDAofNReal plana(NReal p) { return TDAofNReal(24, p); }

// A week of two blocks (50 h and 118 h): a demand with failure at 2000 USD/MWh, a thermal plant of
// 200 MW at 100 USD/MWh and the plants a test adds.
struct TSistema {
  std::unique_ptr<TGlobs> g = globsDePrueba({50, 118}, fechaDt(2020, 1, 6));
  TNodo nodo{0, "N"};
  // The order of the names is the index in bornera: 0 is Q, 1 is Q2, 2 is S1 and 3 is S2. The
  // tests write their inflows and solar powers there by index, and the source is not in actores(),
  // so a new output belongs at the end of the list.
  TFuenteFijaHidro fuente{"F", {"Q", "Q2", "S1", "S2"}};
  std::unique_ptr<TDemanda01> dem;
  TActorPrueba termica{"T", &nodo, 100, 200};
  // Not owned. Each test keeps its plants in its own pointers, declared after the TSistema, so
  // they are destroyed before the node and the source they point to.
  std::vector<TActor*> extra;
  std::unique_ptr<TMIPSimplex> spx;

  // The default of 150 MW is below the 200 MW of the thermal plant, so the demand can be met
  // without failure even if the added plants give nothing.
  explicit TSistema(NReal demanda = 150) {
    auto l = std::make_unique<TFichasLPD>(0, "lpd", nullptr, typeid(TFichaDemanda01));
    l->Add(std::make_unique<TFichaDemanda01>(0, std::make_unique<TFecha>(fechaDt(2000, 1, 1)), nullptr, plana(demanda),
                                             plana(demanda), plana(demanda)));
    dem = std::make_unique<TDemanda01>(0, "D", nullptr, nullptr, nullptr, &nodo, TDAofNReal{1.0}, TDAofNReal{2000},
                                       std::move(l));
    g->estado = CES_SIMULANDO;
    g->fActPaso = 1;
    // The list names its element type because the three pointers have different types, and a plain
    // braced list would not deduce a common one.
    for (TActor* a : std::initializer_list<TActor*>{&nodo, dem.get(), &termica}) a->PrepararMemoria(nullptr, g.get());
    fuente.PrepararMemoria(nullptr, g.get());
    dem->RegistrarFichas(nullptr);
  }
  // Refused data can show up at two moments: a list of the wrong length can already throw here,
  // from PrepararMemoria, while the data of a sheet is refused later, when activarFichas puts it
  // in force. A plant that throws here does not enter extra.
  void agregar(TActor& a) {
    a.PrepararMemoria(nullptr, g.get());
    a.RegistrarFichas(nullptr);
    extra.push_back(&a);
  }
  std::vector<TActor*> actores() {
    std::vector<TActor*> v = {&nodo, dem.get(), &termica};
    // The plants follow in the order they were added, and that is the order of the loops over
    // actores(): step start, column reservation, loading and read-back. The cascade tests add the
    // upstream plant first.
    v.insert(v.end(), extra.begin(), extra.end());
    return v;
  }
  // Has to run before despacho(): it puts the sheets in force for the date of the step, then
  // starts the chronicle of the added plants and the step of all actors. It also sets the
  // iteration count to 1, so the dispatch is the first one of the step.
  void inicio(int32_t paso = 1) {
    activarFichas(*g);
    g->SetPaso(paso);
    g->actualizadorFichas->ActualizarA(*g->FechaInicioDelPaso);
    for (TActor* a : extra) a->InicioCronica();
    auto as = actores();
    IniciarPasoDeActores(*g, as);
    g->cntIteracionesDelPaso = 1;
  }
  int32_t despacho() {
    auto as = actores();
    // The cast selects the plants with a reservoir; the others give null and are skipped. Their
    // state is written before PrepararPaso_ps.
    for (TActor* a : extra)
      if (auto* h = dynamic_cast<THidroConEmbalse*>(a)) h->EscribirEstadoEnCF(true);
    for (TActor* a : as) a->PrepararPaso_ps();
    // Indices count from 1. Each actor takes its columns, integer variables and rows from the
    // running counters and leaves them at the next free position.
    int32_t ivar = 1, ivae = 1, ires = 1;
    for (TActor* a : as) a->ReservarIndicesLP(ivar, ivae, ires);
    // After the loop the counters stand one past the last index in use, so ires and ivar already
    // include one extra row and one extra column (the last column, nc, holds the constant terms),
    // while the integers need the minus 1. With 5 columns reserved, ivar is 6.
    spx = TMIPSimplex::Create_init(ires, ivar, ivae - 1);
    for (TActor* a : as) a->CargarCoeficientesLP(*spx);
    // A second pass, after every actor has loaded its own coefficients: here the water sent by the
    // upstream plants enters the balance of the plant below. Without it a cascade would solve as
    // separate plants.
    for (TActor* a : extra)
      if (auto* h = dynamic_cast<TGeneradorHidraulico*>(a)) h->cargarAportesAguasArriba(*spx);
    for (TActor* a : as) a->FijarCotasLP(*spx);
    const int32_t r = spx->Solucionar();
    // A negative result returns before the read-back, so the plants would still hold the values of
    // an earlier step. That is why the tests assert 0 before looking at any of them.
    if (r < 0) return r;
    for (TActor* a : as) a->LeerSolucionLP(*spx);
    return r;
  }
};

// ----- Pumped storage -----------------------------------------------------------------------------

std::unique_ptr<TFichaHidroConBombeo> fichaBombeo(NReal pmaxB, NReal qmaxB, NReal renB = 0.8) {
  auto f = fichaDePrueba<TFichaHidroConBombeo>();
  f->PMaxBombeo = pmaxB;
  f->QMaxBombeo = qmaxB;
  f->renBombeo = renB;
  return f;
}

// cvAgua is the water value set by hand, and it steers the dispatch: 1e5 makes lifting water worth
// far more than the thermal energy at 100 USD/MWh, and 1 makes the water almost free.
std::unique_ptr<THidroConBombeo> bombeo(TNodo& nodo, TFuenteAleatoria& fu, std::unique_ptr<TFichaHidroConBombeo> f,
                                        NReal hIni, NReal cvAgua) {
  f->cv_USD_MWh_ValorizadoManual = cvAgua;
  auto l = std::make_unique<TFichasLPD>(0, "lpd", nullptr, typeid(TFichaHidroConBombeo));
  l->Add(std::move(f));
  return std::make_unique<THidroConBombeo>(0, "B", nullptr, nullptr, nullptr, &nodo, hIni, 5, std::move(l), &fu, "Q",
                                           true);
}

// The pumping power: the room left in the reservoir, QMaxBombeo and PMaxBombeo, whichever binds.
TEST_F(RenovablesII, PotenciaMaximaDeBombeo) {
  struct Caso {
    NReal hIni, aporte, pmax, qmax;
    const char* limite;
  };
  // Each row leaves one limit clearly below the others. The levels matter as much as the caps: at
  // 10 the reservoir is full, at 9.99 there is a sliver of room, and at 5 there is enough for the
  // caps to bind.
  const Caso casos[] = {
      {10, 0, 500, 300, "lleno"},          // full: no room
      {5, 0, 20, 300, "PMaxBombeo"},       // the power cap binds
      {5, 0, 1e6, 30, "QMaxBombeo"},       // the flow cap binds
      {9.99, 0, 1e6, 1e6, "lugar"},        // the room binds
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.limite);
    TSistema s;
    s.fuente.bornera[0] = c.aporte;
    auto b = bombeo(s.nodo, s.fuente, fichaBombeo(c.pmax, c.qmax), c.hIni, 1);
    s.agregar(*b);
    s.inicio();
    ASSERT_EQ(s.despacho(), 0);
    const NReal seg = s.g->SegundosDelPaso;
    // Free volume in hm3, with 1 % held back, turned into a mean flow over the step. The week has
    // 604800 s, so 1 hm3 of room allows 0.99 / 0.6048 = 1.64 m3/s. The max with 0 keeps a full
    // reservoir from giving a negative flow.
    const NReal lugar = std::max((b->V_max - b->Vs_SinErogado - b->VAportes) * 0.99 / (seg / 1e6), 0.0);
    // Energy to lift one m3: 9800 J per metre of head, divided by the efficiency because pumping
    // takes more than the water gains, then from J to MWh. A head of 10 m gives 98000 / 0.8 /
    // 3.6e9 = 3.40e-5 MWh/m3.
    EXPECT_NEAR(b->ce_bombeo, b->salto * 9800 / 0.8 / 3.6e9, 1e-15);
    // Flow times MWh/m3 times 3600 s/h gives MW: 30 m3/s at a head of 10 m need 3.675 MW.
    const NReal esperada = std::min(std::min(c.qmax, lugar) * b->ce_bombeo * 3600, c.pmax);
    EXPECT_NEAR(b->PMaxBombeoDisponible, esperada, 1e-9);
    if (std::string(c.limite) == "lleno") {
      // Compared exactly: a full reservoir has to give a true zero, not a small remainder that
      // would still let the pump run.
      EXPECT_EQ(b->PMaxBombeoDisponible, 0.0);
    }
    if (std::string(c.limite) == "PMaxBombeo") {
      EXPECT_EQ(b->PMaxBombeoDisponible, 20.0);
    }
    // Pumping is negative power, so the valid range goes from minus the available power up to 0.
    for (NReal p : b->PBombeado) {
      EXPECT_LE(p, 1e-9);
      EXPECT_GE(p, -b->PMaxBombeoDisponible - 1e-6);
    }
  }
}

// Water worth more than the thermal energy that lifts it: the plant pumps with the thermal plant,
// never generates in the same block, and the pumped water closes the reservoir's balance.
TEST_F(RenovablesII, BombeaConEnergiaBarataYCierraElBalance) {
  TSistema s(50);
  s.fuente.bornera[0] = 0;
  auto b = bombeo(s.nodo, s.fuente, fichaBombeo(50, 300), 5, 1e5);
  s.agregar(*b);
  s.inicio();
  ASSERT_EQ(s.despacho(), 0);
  NReal eBombeada = 0;
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_NEAR(b->PBombeado[k], -50, 1e-6) << k;
    EXPECT_NEAR(b->P[k], 0, 1e-6);
    EXPECT_NEAR(s.termica.P[k], 100, 1e-6);  // 50 of demand and 50 pumped
    // The minus turns the negative powers into a positive energy: 50 MW over 50 h and 118 h make
    // 8400 MWh.
    eBombeada -= b->PBombeado[k] * s.g->durpos[k];
  }
  EXPECT_NEAR(b->energiaBombeada, eBombeada, 1e-6);
  EXPECT_NEAR(b->VBombeado, eBombeada / (b->ce_bombeo * 1e6), 1e-12);
  // The turbined volume is missing from this balance because the loop above has already checked
  // that P is 0 in both blocks.
  EXPECT_NEAR(b->Vsiguiente, b->Vs_SinErogado - b->VVertido + b->VBombeado, 1e-6);
  EXPECT_NEAR(b->QBombeado, 1e6 * b->VBombeado / s.g->SegundosDelPaso, 1e-9);
  std::string nombre;
  // Offset 1 from ivarBombeo is the second block; the name of the column counts blocks from 1 and
  // so ends in 2.
  ASSERT_TRUE(b->NombreColumnaLP(b->ivarBombeo + 1, nombre));
  EXPECT_EQ(nombre, "B_PBombeado[MW]2");
}

// Upstream of a reservoir its pumping takes water from that reservoir: coef times the pumped volume.
TEST_F(RenovablesII, BombeoAguasArribaTomaAguaDelEmbalseDeAbajo) {
  TSistema s(50);
  auto b = bombeo(s.nodo, s.fuente, fichaBombeo(50, 300), 5, 1e5);
  auto fAbajo = fichaDePrueba();
  fAbajo->centralesAguasArriba->Add(std::make_unique<TFichaCentralAguasArriba>(0, b.get(), 0.5));
  // Water is nearly worthless below and very valuable above, so the upper plant pumps even though
  // it empties the lower reservoir.
  fAbajo->cv_USD_MWh_ValorizadoManual = 1;
  auto abajo = std::make_unique<THidroConEmbalse>(0, "Abajo", nullptr, nullptr, nullptr, &s.nodo, 5, 5,
                                                  listaDeFichas(std::move(fAbajo)), &s.fuente, "Q", true);
  s.agregar(*b);
  s.agregar(*abajo);
  s.inicio();
  ASSERT_EQ(s.despacho(), 0);
  // Without this the balance below could hold with nothing pumped and prove nothing about the sign
  // of the pumped term.
  ASSERT_GT(b->VBombeado, 0);
  // The net release of the upper plant is negative when it pumps: with no outflow and 2 hm3
  // pumped, the coefficient 0.5 takes 1 hm3 from the lower reservoir.
  EXPECT_NEAR(abajo->Vsiguiente, abajo->Vs_SinErogado + 0.5 * (b->VErogado - b->VBombeado) - abajo->VErogado, 1e-6);
}

TEST_F(RenovablesII, BombeoYGeneracionALaVezLevantaLaExcepcionConCentralPasoYPoste) {
  TSistema s;
  auto b = bombeo(s.nodo, s.fuente, fichaBombeo(50, 300), 5, 1);
  s.agregar(*b);
  s.inicio();
  ASSERT_EQ(s.despacho(), 0);
  struct Caso {
    NReal p, pb;
    bool falla;
  };
  // The two powers count as simultaneous when both are clearly away from zero. One of them at 0.05
  // is taken as solver noise and passes, even if the other is at 0.2.
  for (const Caso& c : {Caso{0.2, -0.2, true}, Caso{0.05, -0.2, false}, Caso{0.2, -0.05, false}}) {
    TSimplexDado spx(s.spx->nf, s.spx->nc, 0);
    // Offset 1 is the second block in both sets of columns, which is why the message says poste 2.
    spx.valores[b->ivar + 1] = c.p;
    spx.valores[b->ivarBombeo + 1] = c.pb;
    const int64_t antes = b->LecturasDelDespacho();
    if (c.falla) {
      try {
        b->LeerSolucionLP(spx);
        ADD_FAILURE() << "sin excepción";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "THidroConBombeo erogando y bombeando a la vez!!!, cnt_dbg: " +
                                             std::to_string(antes + 1) + ", central: B, paso: 1, poste: 2");
      }
    } else {
      EXPECT_NO_THROW(b->LeerSolucionLP(spx));
    }
    // The read-back is counted whether or not it throws, so the number in the message is that of
    // the failing read.
    EXPECT_EQ(b->LecturasDelDespacho(), antes + 1);
  }
  // A new dispatch counts from 1 again.
  ASSERT_EQ(s.despacho(), 0);
  EXPECT_EQ(b->LecturasDelDespacho(), 1);
}

TEST_F(RenovablesII, RenBombeoFueraDeSentidoSeRechazaAlEntrarLaFicha) {
  // Both ends of the range: 0 would divide by zero in the energy per m3, and above 1 pumping would
  // take less energy than the water gains.
  for (const NReal ren : {0.0, 3.0}) {
    SCOPED_TRACE(ren);
    TSistema s;
    auto b = bombeo(s.nodo, s.fuente, fichaBombeo(50, 300, ren), 5, 1);
    s.agregar(*b);
    try {
      activarFichas(*s.g);
      ADD_FAILURE() << "sin excepción";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr("central \"B\""));
      EXPECT_THAT(e.what(), HasSubstr("renBombeo = " + NRealToStrGeneral(ren, 10) + ", tiene que ser 0 < renBombeo <= 1"));
    }
  }
}

// ----- Run-of-river ---------------------------------------------------------------------------------

std::unique_ptr<TFichaHidroDePasada> fichaPasada(NReal cvAgua = 10) {
  // With these values the gross head is 30 m, and the outflow reduces it by 0.01 m per m3/s: 100
  // m3/s leave 29 m, well above the minimum operating head of 5 m.
  auto f = std::make_unique<TFichaHidroDePasada>(0, std::make_unique<TFecha>(EncodeDate(2000, 1, 1)), nullptr);
  f->hToma = 30;
  f->hDescarga = 0;
  f->caQE = 0.01;
  f->ren = 0.9;
  f->Pmax_Gen = 40;
  f->Qmax_Turb = 200;
  f->SaltoMinimoOperativo = 5;
  f->fDispo = 1;
  f->cv_agua_USD_Hm3 = cvAgua;
  return f;
}

std::unique_ptr<THidroDePasada> pasada(const std::string& nombre, TNodo& nodo, TFuenteAleatoria& fu,
                                       const std::string& borne, std::unique_ptr<TFichaHidroDePasada> f) {
  auto l = std::make_unique<TFichasLPD>(0, "lpd", nullptr, typeid(TFichaHidroDePasada));
  l->Add(std::move(f));
  return std::make_unique<THidroDePasada>(0, nombre, nullptr, nullptr, nullptr, &nodo, std::move(l), &fu, borne);
}

// The outflow memory keeps 0.7 of the difference at every call.
TEST_F(RenovablesII, PasadaAmortiguaElErogado) {
  TSistema s;
  auto p = pasada("P", s.nodo, s.fuente, "Q", fichaPasada());
  s.agregar(*p);
  struct Caso {
    NReal memoria, erogado, siguiente;
    bool reitera;
  };
  // The new value is the memory plus 0.3 of the difference: 100 + 0.3 * 20 = 106. A change of 20
  // on 100 asks for another iteration and one of 5 does not. In the last case the relative change
  // is large, but the flow is so small that it does not iterate either.
  for (const Caso& c : {Caso{100, 120, 106, true}, Caso{100, 105, 101.5, false}, Caso{0.5, 0.9, 0.62, false}}) {
    p->QEmemoria = c.memoria;
    p->QErogado = c.erogado;
    NReal cambio = 0;
    EXPECT_EQ(p->NecesitaReiterar(1, cambio), c.reitera) << c.erogado;
    EXPECT_NEAR(p->QErogado, c.siguiente, 1e-12);
    EXPECT_NEAR(p->QEmemoria, c.siguiente, 1e-12);
  }
}

// A cascade: the lower plant turbines and spills its own inflow plus what the upper one sends.
TEST_F(RenovablesII, CascadaDePasadaPasaSuErogadoAguasAbajo) {
  TSistema s;
  s.fuente.bornera[0] = 150;  // upper
  s.fuente.bornera[1] = 60;   // lower, own
  auto arriba = pasada("Arriba", s.nodo, s.fuente, "Q", fichaPasada());
  auto fAbajo = fichaPasada();
  fAbajo->centralesAguasArriba->Add(std::make_unique<TFichaCentralAguasArriba>(0, arriba.get(), 1.0));
  auto abajo = pasada("Abajo", s.nodo, s.fuente, "Q2", std::move(fAbajo));
  s.agregar(*arriba);
  s.agregar(*abajo);
  s.inicio();
  ASSERT_EQ(s.despacho(), 0);
  EXPECT_NEAR(arriba->VErogado, arriba->VAportes, 1e-9);
  EXPECT_NEAR(abajo->VErogado, abajo->VAportes + arriba->VErogado, 1e-9);
  // Both flows leave through the lower plant, because a run-of-river plant stores nothing: what it
  // cannot turbine it spills.
  EXPECT_NEAR(abajo->QErogado, 60 + 150, 1e-6);
  for (size_t k = 0; k < 2; ++k) EXPECT_LE(abajo->P[k], abajo->Pmax_Central + 1e-9);
  // the rise follows the outflow with upstream plants, the own inflow without
  EXPECT_NEAR(abajo->calcular_dhRedQE(100), 0.01 * 100, 1e-12);
  // The same argument of 100 gives 1 m below and 1.5 m here: without upstream plants the argument
  // is ignored and the inflow of 150 m3/s is used.
  EXPECT_NEAR(arriba->calcular_dhRedQE(100), 0.01 * 150, 1e-12);
}

TEST_F(RenovablesII, PasadaSinSaltoVierteTodoYNoSeOfrece) {
  TSistema s;
  s.fuente.bornera[0] = 100;
  auto f = fichaPasada();
  f->SaltoMinimoOperativo = 40;  // head about 29 m
  auto p = pasada("P", s.nodo, s.fuente, "Q", std::move(f));
  s.agregar(*p);
  s.inicio();
  ASSERT_EQ(s.despacho(), 0);
  EXPECT_FALSE(p->turbinando);
  EXPECT_NEAR(p->VVertido, p->VAportes, 1e-9);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(p->P[k], 0.0);
    EXPECT_EQ(p->cv_Spot[k], CV_Indisponible());
  }
}

TEST_F(RenovablesII, PasadaConUnaColumnaIgualEnTodosLosPostes) {
  TSistema s;
  s.fuente.bornera[0] = 50;
  auto p = pasada("P", s.nodo, s.fuente, "Q", fichaPasada());
  // One power column then serves both blocks, so the plant gives the same MW during the 50 h and
  // the 118 h, and the water balance still has to close over the whole step.
  p->flg_IgualPotenciaEnTodosLosPostes = true;
  s.agregar(*p);
  s.inicio();
  ASSERT_EQ(s.despacho(), 0);
  EXPECT_EQ(p->nColumnasDePotencia(), 1);
  // Checked first because two blocks at zero would also be equal.
  EXPECT_GT(p->P[0], 0);
  EXPECT_DOUBLE_EQ(p->P[0], p->P[1]);
  EXPECT_NEAR(p->VErogado, p->VAportes, 1e-9);
}

TEST_F(RenovablesII, PasadaRenCeroSeRechazaYArchivoViejoPierdeElValorDelAgua) {
  TSistema s;
  auto f = fichaPasada();
  f->ren = 0;
  auto p = pasada("P", s.nodo, s.fuente, "Q", std::move(f));
  s.agregar(*p);
  try {
    activarFichas(*s.g);
    // FAIL leaves the test at once, so the reading of the old record below runs just when the
    // exception was thrown as expected.
    FAIL() << "sin excepción";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("central \"P\""));
    EXPECT_THAT(e.what(), HasSubstr("ren = 0"));
  }
  const TLectura l = leerTexto(
      "VERSION=20\n_= <+TFichaHidroDePasada>\n  capa= 0;\n  fecha= 01/01/2010;\n  expandida= 0;\n"
      "  cv_agua_USD_MWh= 7;\n  cv_agua_USD_Hm3= 12;\n  ren= 0.9;\n  tRepHoras= 10;\n<-TFichaHidroDePasada>;\n");
  const auto* v = como<TFichaHidroDePasada>(l);
  ASSERT_NE(v, nullptr);
  // The record of version 20 carries both water values; the one per hm3 is dropped although the
  // text says 12, and the one per MWh is kept.
  EXPECT_EQ(v->cv_agua_USD_Hm3, 0.0);
  EXPECT_EQ(v->cv_agua_USD_MWh, 7.0);
  EXPECT_EQ(v->tRepHoras, 10.0);
  // The text has no key for the minimum head, so the value is the one the reader fills in.
  EXPECT_EQ(v->SaltoMinimoOperativo, 0.1);
}

// ----- Wind farm on velocity components -------------------------------------------------------------

std::string curva(NReal p) {
  // Two points, 0 at speed 0 and p at speed 20, so evaluating at 20 gives back p and tells which
  // curve ended up in a sector.
  return "<+TFVectR>\n    capa= 0;\n    xmin= 0;\n    xmax= 20;\n    vector= [2| 0, " + NRealToStrGeneral(p, 10) +
         "];\n  <-TFVectR>";
}

TEST_F(RenovablesII, EolicoVxyLeeLasCurvasDeCadaVersion) {
  const std::string perdidas = "  fPerdidasAerodinamicas= [16| 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1];\n";
  // version 39: one curve for every sector
  {
    const TLectura l = leerTexto("VERSION=39\n_= <+TParqueEolico_vxy>\n  capa= 0;\n" + perdidas + "  CurvaVP= " +
                                 curva(7) + ";\n<-TParqueEolico_vxy>;\n");
    auto* w = como<TParqueEolico_vxy>(l);
    ASSERT_NE(w, nullptr);
    for (int k = 0; k < 16; ++k) {
      ASSERT_TRUE(w->curva(k)) << k;
      EXPECT_DOUBLE_EQ(w->curva(k)->Evaluar(20), 7.0);
    }
    // Once shared out among the sectors, the single curve is left empty in the farm.
    EXPECT_FALSE(w->CurvaVP);
  }
  // version 40: its 16 keys in their order, CurvaVP_N first and last
  {
    // The first and last keys have the same name, so they can be told apart by position alone:
    // sector 0 must get 100 and sector 15 must get 115. A search by name would give both the same
    // curve.
    const char* claves[16] = {"N", "NNE", "NE", "ENE", "ESE", "SE", "SSE", "S", "SSO", "SO", "OSO", "O", "ONO", "NO",
                              "NNO", "N"};
    std::string t = "VERSION=40\n_= <+TParqueEolico_vxy>\n  capa= 0;\n" + perdidas;
    for (int k = 0; k < 16; ++k) t += std::string("  CurvaVP_") + claves[k] + "= " + curva(100 + k) + ";\n";
    t += "<-TParqueEolico_vxy>;\n";
    const TLectura l = leerTexto(t);
    auto* w = como<TParqueEolico_vxy>(l);
    ASSERT_NE(w, nullptr);
    for (int k = 0; k < 16; ++k) {
      ASSERT_TRUE(w->curva(k)) << k;
      EXPECT_DOUBLE_EQ(w->curva(k)->Evaluar(20), 100.0 + k) << k;
    }
  }
  // a loss factor per sector, or the farm is refused
  EXPECT_THROW(leerTexto("VERSION=170\n_= <+TParqueEolico_vxy>\n  capa= 0;\n  fPerdidasAerodinamicas= [15| 1, 1, 1, "
                         "1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1];\n<-TParqueEolico_vxy>;\n"),
               std::exception);
}

// ----- Solar-thermal ------------------------------------------------------------------------------

TEST_F(RenovablesII, UnidadesParaUnaPotenciaForzada) {
  // The number of units is the fewest whose full power covers pf, up to n; sobreMin is what
  // remains above their minimums. For 60 MW, two units of 50 are needed, and 60 - 2 * 10 = 40. For
  // 500 MW the three units give 3 * (50 - 10) = 120.
  struct Caso {
    NReal pf;
    int32_t n, m;
    NReal sobreMin;
  };
  // PMin 10, PMax 50
  const Caso casos[] = {
      {0, 3, 0, 0},   {5, 3, 0, 0},     // below one unit's minimum: none on, never a negative power
      {10, 3, 1, 0},  {45, 3, 1, 35},   {60, 3, 2, 40},
      {500, 3, 3, 120},                // more than the plant: all units at full power
  };
  for (const Caso& c : casos) {
    // Starting from -1, a value no case expects, an output left unwritten fails the test.
    int32_t m = -1;
    NReal s = -1;
    TSolarTermico::UnidadesParaPotenciaForzada(c.pf, 10, 50, c.n, m, s);
    EXPECT_EQ(m, c.m) << c.pf;
    EXPECT_DOUBLE_EQ(s, c.sobreMin) << c.pf;
  }
}

// Each unit pays 20 USD/MWh on its minimum and 5 on the power above it. One unit at 50 MW costs 10
// * 20 + 40 * 5 = 400 USD/h, or 8 USD/MWh, below the thermal plant's 100.
std::unique_ptr<TFichaSolarTermico> fichaSolar(bool almacen) {
  auto f = std::make_unique<TFichaSolarTermico>(0, std::make_unique<TFecha>(EncodeDate(2000, 1, 1)), nullptr);
  f->PMin = 10;
  f->PMax = 50;
  f->cv_min = 20;
  f->cv = 5;
  f->disp = 1;
  f->HayAlmacenDeEnergia = almacen;
  f->rendimiento_almacen = {0.9, 0.8};
  f->FAmp = 1;
  return f;
}

std::unique_ptr<TSolarTermico> solar(TNodo& nodo, TFuenteAleatoria& fu, std::unique_ptr<TFichaSolarTermico> f,
                                     int32_t nUnidades, int32_t nFuentes = 2) {
  auto fuentes = std::make_unique<TListaDeCosas>();
  // One source per block, in block order: S1 feeds the first and S2 the second. Passing nFuentes =
  // 1 leaves the second block without a source, which the plant has to refuse.
  for (int32_t k = 0; k < nFuentes; ++k)
    fuentes->Add(std::make_unique<TFuenteAleatoria_Borne>(0, &fu, k == 0 ? "S1" : "S2"));
  auto l = std::make_unique<TFichasLPD>(0, "lpd", nullptr, typeid(TFichaSolarTermico));
  l->Add(std::move(f));
  auto u = std::make_unique<TFichasLPD>(0, "lpdUnidades", nullptr, typeid(TFichaUnidades));
  const TDAofNInt mant{0};
  u->Add(std::make_unique<TFichaUnidades>(0, std::make_unique<TFecha>(EncodeDate(2000, 1, 1)), nullptr,
                                          TDAofNInt{nUnidades}, &mant, TDAOfBoolean{0}, TDAOfBoolean{0}));
  return std::make_unique<TSolarTermico>(0, "ST", nullptr, nullptr, std::move(u), &nodo, std::move(fuentes),
                                         std::move(l));
}

// Without a store the block's solar power caps the units' power: a block of 8 MW of sun (below
// PMin) allows units only at their minimum; with a store the step's energy is the limit.
TEST_F(RenovablesII, SolarTermicoSinYConAlmacen) {
  for (bool almacen : {false, true}) {
    SCOPED_TRACE(almacen ? "con almacen" : "sin almacen");
    TSistema s(150);
    s.fuente.bornera[2] = 8;   // block 1, one unit
    s.fuente.bornera[3] = 45;  // block 2
    auto st = solar(s.nodo, s.fuente, fichaSolar(almacen), 2);
    s.agregar(*st);
    s.inicio();
    ASSERT_EQ(s.despacho(), 0);
    EXPECT_EQ(st->NMaquinasDisponibles, 2);
    // Energy of the sun over the step: 400 MWh in the first block and 5310 in the second, 5710 in
    // all.
    const NReal ETotal = 8 * 50 + 45 * 118;
    EXPECT_DOUBLE_EQ(st->ETotal, ETotal);
    NReal usada = 0;
    for (size_t k = 0; k < 2; ++k) {
      const int32_t m = st->NMaqsDespachadas[k];
      EXPECT_GE(st->P[k], m * 10 - 1e-9);
      EXPECT_LE(st->P[k], m * 50 + 1e-9);
      EXPECT_NEAR(st->Costo[k], (m * 10 * 20 + (st->P[k] - m * 10) * 5) * s.g->durpos[k], 1e-6);
      // With a store, delivered energy is divided by the efficiency of its block, since 0.9 MWh
      // delivered in the first block take 1 MWh of sun. Without a store nothing is lost on the
      // way.
      usada += st->P[k] * s.g->durpos[k] / (almacen ? fichaSolar(true)->rendimiento_almacen[k] : 1.0);
      if (!almacen) {
        // Each unit on may rise above its minimum by the sun left over: max(0, 8 - 10) = 0 in the
        // first block and 35 MW in the second.
        EXPECT_LE(st->P[k] - m * 10, m * std::max(0.0, (k == 0 ? 8.0 : 45.0) - 10) + 1e-6);
      }
    }
    if (!almacen) {
      EXPECT_NEAR(st->P[0], st->NMaqsDespachadas[0] * 10.0, 1e-9);  // units at their minimum only
    } else {
      EXPECT_LE(usada, ETotal + 1e-6);
      EXPECT_GT(st->P[0], 8 * 2);  // a block above its own sun
    }
  }
}

// Units on come from the integer (value + 0.2, truncated) whatever the power above the minimums.
TEST_F(RenovablesII, SolarTermicoCuentaUnidadesDelEntero) {
  TSistema s;
  s.fuente.bornera[2] = s.fuente.bornera[3] = 50;
  auto st = solar(s.nodo, s.fuente, fichaSolar(false), 3);
  s.agregar(*st);
  s.inicio();
  ASSERT_EQ(s.despacho(), 0);
  TSimplexDado spx(s.spx->nf, s.spx->nc, 2);
  // The four columns from ivar are the power above the minimum for blocks 1 and 2, then the units
  // for blocks 1 and 2. Here 0.85 + 0.2 = 1.05 truncates to 1 unit, while 0.75 + 0.2 = 0.95
  // truncates to 0.
  spx.valores[st->ivar + 2] = 0.85;  // units of block 1, nothing above the minimum
  spx.valores[st->ivar + 3] = 0.75;  // units of block 2
  // Power above the minimum in a block with no unit on: its cost must still be 0, and cdp must
  // equal the cost of the first block alone.
  spx.valores[st->ivar + 1] = 3;
  st->LeerSolucionLP(spx);
  EXPECT_EQ(st->NMaqsDespachadas[0], 1);
  EXPECT_DOUBLE_EQ(st->P[0], 10.0);
  EXPECT_DOUBLE_EQ(st->Costo[0], 10 * 20 * 50.0);
  EXPECT_EQ(st->NMaqsDespachadas[1], 0);
  EXPECT_EQ(st->Costo[1], 0.0);
  EXPECT_DOUBLE_EQ(st->cdp, 10 * 20 * 50.0);
}

TEST_F(RenovablesII, SolarTermicoRechazaListasCortasYAvisaPagosQueNoSeGuardan) {
  {
    TSistema s;
    auto st = solar(s.nodo, s.fuente, fichaSolar(false), 1, 1);
    try {
      s.agregar(*st);
      FAIL() << "sin excepción";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr("fuentesAleatoriasPotenciasPorPoste"));
    }
  }
  {
    TSistema s;
    auto f = fichaSolar(true);
    // One efficiency for two blocks. The source list is complete, so agregar accepts the plant and
    // the refusal comes when the sheet enters.
    f->rendimiento_almacen = {0.9};
    auto st = solar(s.nodo, s.fuente, std::move(f), 1);
    s.agregar(*st);
    try {
      activarFichas(*s.g);
      FAIL() << "sin excepción";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr("central \"ST\""));
      EXPECT_THAT(e.what(), HasSubstr("rendimiento_almacen"));
    }
  }
  // This record repeats the efficiencies and FAmp, and the reader has to get past both copies. It
  // has no key for the store, which stays off, and its payments are read but bring a warning that
  // they will not be saved.
  const TLectura viejo = leerTexto(
      "VERSION=80\n_= <+TFichaSolarTermico>\n  capa= 0;\n  fecha= 2010-01-01;\n  expandida= 0;\n"
      "  PagoPorDisponibilidad_USD_uh= 3;\n  PagoPorEnergia= 4;\n  rendimiento_almacen= [2| 0.5, 0.5];\n"
      "  FAmp= 2;\n  rendimiento_almacen= [2| 0.5, 0.5];\n  FAmp= 2;\n<-TFichaSolarTermico>;\n");
  const auto* f = como<TFichaSolarTermico>(viejo);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->PagoPorEnergia, 4.0);
  EXPECT_FALSE(f->HayAlmacenDeEnergia);
  EXPECT_DOUBLE_EQ(f->FAmp, 2.0);
  ASSERT_FALSE(viejo.avisos.empty());
  EXPECT_THAT(viejo.avisos.back(), HasSubstr("no se guardan"));
  const TLectura nuevo = leerTexto(
      "VERSION=77\n_= <+TFichaSolarTermico>\n  capa= 0;\n  fecha= 2010-01-01;\n  expandida= 0;\n"
      "  rendimiento_almacen= [2| 0.5, 0.5];\n  FAmp= 2;\n<-TFichaSolarTermico>;\n");
  const auto* g = como<TFichaSolarTermico>(nuevo);
  ASSERT_NE(g, nullptr);
  // In version 77 the FAmp of the text is not taken: the file says 2 and the sheet ends with 1.
  EXPECT_DOUBLE_EQ(g->FAmp, 1.0);
}

}  // namespace
