// Reservoir plant in the step's problem: columns, rows, bounds and objective on a real solver with
// a node, a three-curve demand and a thermal plant; head iteration, upstream coupling, minimum
// outflow and flood control.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "hydro_renewables/uHidroConEmbalse.h"
#include "tests/hydro_renewables/hidro_prueba.h"

namespace {

class DespachoHidro : public ::testing::Test {
 protected:
  void SetUp() override { registrarClasesHidroPrueba(); }
};

TDAofNReal plana(NReal p) { return TDAofNReal(24, p); }

// A week of two blocks (50 h and 118 h): a demand of 150 MW with failure at 2000 USD/MWh, a
// thermal plant of 200 MW at 100 USD/MWh, and the reservoir plants the test adds.
struct TSistema {
  std::unique_ptr<TGlobs> g = globsDePrueba({50, 118}, fechaDt(2020, 1, 6));
  TNodo nodo{0, "N"};
  TFuenteFijaHidro fuente{"F", {"Q"}};
  std::unique_ptr<TDemanda01> dem;
  TActorPrueba termica{"T", &nodo, 100, 200};
  std::vector<std::unique_ptr<THidroConEmbalse>> plantas;
  std::unique_ptr<TMIPSimplex> spx;
  int32_t iteraciones = 0;

  explicit TSistema(NReal demanda = 150) {
    auto l = std::make_unique<TFichasLPD>(0, "lpd", nullptr, typeid(TFichaDemanda01));
    l->Add(std::make_unique<TFichaDemanda01>(0, std::make_unique<TFecha>(fechaDt(2000, 1, 1)), nullptr, plana(demanda),
                                             plana(demanda), plana(demanda)));
    dem = std::make_unique<TDemanda01>(0, "D", nullptr, nullptr, nullptr, &nodo, TDAofNReal{1.0}, TDAofNReal{2000},
                                       std::move(l));
    g->estado = CES_SIMULANDO;
    g->fActPaso = 1;
    for (TActor* a : std::initializer_list<TActor*>{&nodo, dem.get(), &termica}) a->PrepararMemoria(nullptr, g.get());
    fuente.PrepararMemoria(nullptr, g.get());
    dem->RegistrarFichas(nullptr);
  }
  THidroConEmbalse& agregar(std::string nombre, std::unique_ptr<TFichaHidroConEmbalse> f, NReal cvAgua,
                            NReal hIni = 5) {
    f->cv_USD_MWh_ValorizadoManual = cvAgua;
    plantas.push_back(std::make_unique<THidroConEmbalse>(0, std::move(nombre), nullptr, nullptr, nullptr, &nodo, hIni,
                                                         5, listaDeFichas(std::move(f)), &fuente, "Q", true));
    THidroConEmbalse& p = *plantas.back();
    p.PrepararMemoria(nullptr, g.get());
    p.RegistrarFichas(nullptr);
    return p;
  }
  std::vector<TActor*> actores() {
    std::vector<TActor*> v = {&nodo, dem.get(), &termica};
    for (auto& p : plantas) v.push_back(p.get());
    return v;
  }
  void inicio() {
    activarFichas(*g);
    for (auto& p : plantas) p->InicioCronica();
  }
  // One dispatch as the case runs it.
  int32_t despacho() {
    std::vector<TGeneradorHidraulico*> conAportes;
    for (auto& p : plantas) conAportes.push_back(p.get());
    return DespachoConNombres(actores(), conAportes, spx);
  }
  // One simulated step: draws, inflow, the iterations while a plant asks (at most 10).
  void paso(int32_t k, bool restaurar = true) {
    g->SetPaso(k);
    g->actualizadorFichas->ActualizarA(*g->FechaInicioDelPaso);
    auto as = actores();
    IniciarPasoDeActores(*g, as);
    for (auto& p : plantas) p->EscribirEstadoEnCF(true);
    g->cntIteracionesDelPaso = 0;
    for (;;) {
      ++g->cntIteracionesDelPaso;
      for (TActor* a : as) a->PrepararPaso_ps();
      ASSERT_EQ(despacho(), 0);
      if (g->cntIteracionesDelPaso >= 10) break;
      int n = 0;
      NReal cambio = 0;
      for (auto& p : plantas) n += p->NecesitaReiterar(g->cntIteracionesDelPaso, cambio) ? 1 : 0;
      if (n == 0) break;
    }
    iteraciones = g->cntIteracionesDelPaso;
    if (restaurar)
      for (auto& p : plantas) p->RestaurarEstado();
  }
};

NReal energia(const THidroConEmbalse& p, const TGlobs& g) {
  NReal e = 0;
  for (size_t k = 0; k < p.P.size(); ++k) e += p.P[k] * g.durpos[k];
  return e;
}

}  // namespace

TEST_F(DespachoHidro, ProblemaDelPasoYBalanceDelAgua) {
  TSistema s;
  s.fuente.bornera[0] = 50;
  THidroConEmbalse& h = s.agregar("H", fichaDePrueba(), 1000);
  s.inicio();
  for (int32_t k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    const NReal V0 = h.V;
    s.paso(k, false);
    // Columns: 2 powers, 1 spill, the next volume; rows: the balance only.
    EXPECT_EQ(h.ivarVertimiento, h.ivar + 2);
    EXPECT_EQ(h.ivarVolumen, h.ivar + 3);
    EXPECT_EQ(s.spx->nc, h.ivarVolumen + 1);
    EXPECT_EQ(s.spx->nf, h.ires + 1);
    // V next = V + inflow - losses - turbined - spilled.
    EXPECT_NEAR(h.Vsiguiente, V0 + h.VAportes - h.VPerdidas - h.VTurbinado - h.VVertido, 1e-6);
    EXPECT_NEAR(h.VErogado, h.VTurbinado + h.VVertido, 1e-12);
    EXPECT_NEAR(h.QErogado, h.VErogado * 1e6 / s.g->SegundosDelPaso, 1e-9);
    EXPECT_GE(h.Vsiguiente, h.V_min - 1e-9);
    // Cheap water displaces the thermal plant up to the turbine bound; the node's balance holds.
    for (size_t b = 0; b < 2; ++b) {
      EXPECT_NEAR(h.P[b] + s.termica.P[b] + s.dem->P[b], 0, 1e-6);
      EXPECT_LE(h.P[b], h.potenciaDisponible + 1e-9);
    }
    EXPECT_GT(energia(h, *s.g), 0);
    EXPECT_NEAR(h.ce, h.salto * h.coefRen, 1e-15);
    EXPECT_NEAR(h.CV_USD_MWh, h.CV_aguaDec / (1e6 * h.ce), 1e-12);
    EXPECT_GE(s.iteraciones, 1);
    h.RestaurarEstado();
    EXPECT_NEAR(h.h, h.CotaDeVolumen(h.V), 1e-12);
  }
  // Names for the dumps.
  std::string n;
  ASSERT_TRUE(h.NombreColumnaLP(h.ivar + 1, n));
  EXPECT_EQ(n, "H_P[MW]2");
  ASSERT_TRUE(h.NombreColumnaLP(h.ivarVertimiento, n));
  EXPECT_EQ(n, "H_Vertimiento[Hm3]");
  ASSERT_TRUE(h.NombreColumnaLP(h.ivarVolumen, n));
  EXPECT_EQ(n, "H_Xs_VolumenEmbalsado[hm3]");
  EXPECT_FALSE(h.NombreColumnaLP(h.ivarVolumen + 1, n));
  ASSERT_TRUE(h.NombreFilaLP(h.ires, n));
  EXPECT_EQ(n, "HXV-Erog+Apo-XsV=0");
  EXPECT_FALSE(h.NombreFilaLP(h.ires + 1, n));
  // The dual of the balance is the water's value in the problem (negated).
  EXPECT_NEAR(h.Dual_RestriccionDinamica_USDxHm3, -s.spx->multiplicadorRestriccion(h.ires), 1e-12);
  std::ostringstream dump;
  h.VolcarDatosDelPaso(dump, '\t');
  EXPECT_NE(dump.str().find("\tVMax[hm^3]= 100.000\n"), std::string::npos) << dump.str();
}

TEST_F(DespachoHidro, MayorValorDelAguaTurbinaMenos) {
  NReal anterior = 1e30;
  std::vector<NReal> energias;
  for (NReal cv : {1000.0, 10000.0, 50000.0}) {
    SCOPED_TRACE(cv);
    TSistema s;
    s.fuente.bornera[0] = 50;
    THidroConEmbalse& h = s.agregar("H", fichaDePrueba(), cv);
    s.inicio();
    s.paso(1);
    const NReal e = energia(h, *s.g);
    EXPECT_LE(e, anterior + 1e-6);
    anterior = e;
    energias.push_back(e);
    // The water left in the lake is worth its value in the objective.
    EXPECT_NEAR(h.CV_aguaDec, cv, 1e-9);
  }
  EXPECT_GT(energias.front(), energias.back() + 1000);
  EXPECT_NEAR(energias.back(), 0, 1e-6);  // dearer than the thermal plant: it keeps the water
}

TEST_F(DespachoHidro, CascadaPasaElErogadoAguasAbajo) {
  TSistema s(300);
  s.fuente.bornera[0] = 80;
  THidroConEmbalse& arriba = s.agregar("Arriba", fichaDePrueba(), 1000);
  auto f = fichaDePrueba();
  f->centralesAguasArriba->Add(std::make_unique<TFichaCentralAguasArriba>(0, &arriba, 0.8));
  THidroConEmbalse& abajo = s.agregar("Abajo", std::move(f), 1000);
  s.inicio();
  for (int32_t k = 1; k <= 2; ++k) {
    SCOPED_TRACE(k);
    s.paso(k, false);
    EXPECT_GT(arriba.VErogado, 1);
    EXPECT_NEAR(abajo.Vsiguiente, abajo.Vs_SinErogado + 0.8 * arriba.VErogado - abajo.VErogado, 1e-6);
    EXPECT_NEAR(arriba.Vsiguiente, arriba.Vs_SinErogado - arriba.VErogado, 1e-6);
    for (auto& p : s.plantas) p->RestaurarEstado();
  }
}

TEST_F(DespachoHidro, SinTurbinas) {
  struct Caso {
    const char* nombre;
    int32_t unidades;
    NReal pmax, saltoMinimo;
  };
  const Caso casos[] = {{"sinUnidades", 0, 100, 0.1}, {"potenciaNula", 1, 0.005, 0.1}, {"saltoMinimo", 1, 100, 80}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TSistema s;
    s.fuente.bornera[0] = 50;
    auto f = fichaDePrueba();
    f->Pmax_Gen = c.pmax;
    f->saltoMinimoOperativo = c.saltoMinimo;
    f->HayRestriccionEmaxPasoDeTiempo = true;
    f->EmaxPasoDeTiempo = 1e6;
    THidroConEmbalse& h = s.agregar("H", std::move(f), 1000);
    static_cast<TFichaUnidades*>(h.lpdUnidades->GetFicha(0))->nUnidades_Instaladas = {c.unidades};
    s.inicio();
    s.paso(1, false);
    EXPECT_FALSE(h.turbinando);
    EXPECT_EQ(h.iresEMax, 0);  // no energy-limit row
    for (size_t b = 0; b < 2; ++b) {
      EXPECT_EQ(h.P[b], 0);
      EXPECT_EQ(h.cv_Spot[b], 10000);
    }
    EXPECT_NEAR(h.Vsiguiente, h.Vs_SinErogado - h.VVertido, 1e-6);
  }
}

TEST_F(DespachoHidro, LimiteDeEnergiaYPagos) {
  TSistema s;
  s.fuente.bornera[0] = 50;
  auto f = fichaDePrueba();
  f->HayRestriccionEmaxPasoDeTiempo = true;
  f->EmaxPasoDeTiempo = 3000;
  f->PagoPorEnergia_USD_MWh = 2;
  f->PagoPorDisponibilidad_USD_MWh = 1;
  THidroConEmbalse& h = s.agregar("H", std::move(f), 1000);
  s.inicio();
  s.paso(1, false);
  EXPECT_GT(h.iresEMax, 0);
  std::string n;
  ASSERT_TRUE(h.NombreFilaLP(h.iresEMax, n));
  EXPECT_EQ(n, "H_res-EMax");
  EXPECT_NEAR(energia(h, *s.g), 3000, 1e-6);
  EXPECT_NEAR(h.Ingreso_PorEnergia, 6000, 1e-6);
  EXPECT_NEAR(h.Ingreso_PorDisponibilidad, h.potenciaDisponible * 168, 1e-6);
}

TEST_F(DespachoHidro, IteracionDelSalto) {
  TSistema s;
  s.fuente.bornera[0] = 50;
  auto f = fichaDePrueba();
  f->Pmax_Gen = 80;
  THidroConEmbalse& h = s.agregar("H", std::move(f), 1000);
  s.inicio();
  s.paso(1, false);
  // Outflow changes: 100 -> 115 asks again (0.15 / 1.15 > 0.1), 100 -> 110 does not, below 1 m3/s never.
  struct Caso {
    NReal memoria, erogado;
    bool otra;
  };
  const Caso casos[] = {{100, 115, true}, {100, 110, false}, {115, 100, true}, {0.5, 0.9, false}, {0, 0, false}};
  for (const Caso& c : casos) {
    h.QEmemoria = c.memoria;
    h.QErogado = c.erogado;
    NReal cambio = -1;
    EXPECT_EQ(h.NecesitaReiterar(1, cambio), c.otra) << c.memoria << " " << c.erogado;
    EXPECT_GE(cambio, 0);
  }
  // The relaxed outflow: 0.7 of the solution and 0.3 of the memory; the bounds halve towards the
  // power dispatched (0 here) from the available 80 MW.
  h.QErogado = 100;
  h.QEmemoria = 50;
  h.P = {0, 0};
  s.g->cntIteracionesDelPaso = 1;
  h.PrepararPaso_ps();
  EXPECT_NEAR(h.QEmemoria, 85, 1e-12);
  EXPECT_NEAR(h.potenciaDisponible, 80, 1e-9);
  EXPECT_EQ(h.cotaTurbinadoPoste, (TDAofNReal{80, 80}));
  s.g->cntIteracionesDelPaso = 2;
  h.PrepararPaso_ps();
  EXPECT_EQ(h.cotaTurbinadoPoste, (TDAofNReal{40, 40}));
  EXPECT_NEAR(h.QTurbinadoCota, 40 * 168 / (s.g->SegundosDelPaso * h.ce), 1e-9);
  s.g->cntIteracionesDelPaso = 3;
  h.PrepararPaso_ps();
  EXPECT_EQ(h.cotaTurbinadoPoste, (TDAofNReal{20, 20}));

  // From the second iteration the head is the mean over the volume trajectory: a level between
  // the start and the end levels when they differ, the start level when the volume barely moves.
  h.Vsiguiente = h.V + 20;
  h.PrepararPaso_ps();
  EXPECT_GT(h.h_real, h.h);
  EXPECT_LT(h.h_real, h.CotaDeVolumen(h.V + 20));
  h.Vsiguiente = h.V + 1e-9;
  h.PrepararPaso_ps();
  EXPECT_EQ(h.h_real, h.h);
}

// The mean head of a linear lake is the head at the mean level.
TEST_F(DespachoHidro, SaltoMedioLagoLineal) {
  TSistema s;
  auto f = fichaDePrueba();
  f->PuntosCotaVolumen_V = {0, 50, 100};
  THidroConEmbalse& h = s.agregar("H", std::move(f), 1000);
  s.inicio();
  s.paso(1, false);
  h.V = 20;
  h.h = h.CotaDeVolumen(20);
  h.Vsiguiente = 60;
  s.g->cntIteracionesDelPaso = 2;
  h.PrepararPaso_ps();
  EXPECT_NEAR(h.h_real, (2 + 6) / 2.0, 1e-9);
}

TEST_F(DespachoHidro, ErogadoMinimoPorPosteEnElProblema) {
  TSistema s;
  s.fuente.bornera[0] = 50;
  auto f = fichaDePrueba();
  f->ImponerQminPorPoste = true;
  f->HayRestriccionQTmin = true;
  f->QTmin = 150;
  THidroConEmbalse& h = s.agregar("H", std::move(f), 50000);  // dear water: only the minimum leaves
  s.inicio();
  s.paso(1, false);
  ASSERT_TRUE(h.hayErogadoMinimo);
  const NReal vmin = h.VErogadoMinimo;
  EXPECT_NEAR(vmin,
              std::min({0.95 * (h.V - h.V_min + h.VAportes - h.VPerdidas), 168 * 3600 * 150 / 1e6, 0.95 * h.VErogadoMaximo}),
              1e-9);
  // Per block: spill columns and rows share the step by the blocks' hours.
  EXPECT_EQ(h.ivarVolumen, h.ivar + 4);
  std::string n;
  ASSERT_TRUE(h.NombreColumnaLP(h.ivarVertimiento + 1, n));
  EXPECT_EQ(n, "H_Vertimiento[Hm3]2");
  ASSERT_TRUE(h.NombreFilaLP(h.iresQTMin + 1, n));
  EXPECT_EQ(n, "H_res-QTMin_Poste2");
  EXPECT_NEAR(h.VErogado, vmin, 1e-6);
  for (size_t b = 0; b < 2; ++b) {
    const NReal vBloque = h.P[b] * s.g->durpos[b] * h.k_ce +
                          s.spx->valorVariable(h.ivarVertimiento + static_cast<int32_t>(b));
    EXPECT_NEAR(vBloque, h.VErogadoMinimoPorHora * s.g->durpos[b], 1e-6);
    // The row binds: its multiplier is not zero.
    EXPECT_NE(h.Dual_QErogadoMin[b], 0);
  }
  EXPECT_NEAR(h.Vsiguiente, h.Vs_SinErogado - h.VErogado, 1e-6);
}

TEST_F(DespachoHidro, ErogadoMinimoConFalla) {
  for (bool porPoste : {false, true}) {
    SCOPED_TRACE(porPoste);
    TSistema s;
    s.fuente.bornera[0] = 0;
    auto f = fichaDePrueba();
    f->ImponerQminPorPoste = porPoste;
    f->flg_ErogadoMin_Falla = true;
    f->QErogadoMin_Falla = 30;
    f->cv_USD_hm3_falla_ErogadoMin = 7;
    f->QMV1 = 0;  // nothing can be spilled
    THidroConEmbalse& h = s.agregar("H", std::move(f), 1000);
    static_cast<TFichaUnidades*>(h.lpdUnidades->GetFicha(0))->nUnidades_Instaladas = {0};
    s.inicio();
    s.paso(1, false);
    // Nothing can leave: the shortfall column fills the whole soft minimum, at its cost.
    for (NReal q : h.QErogadoFalla) EXPECT_NEAR(q, 30, 1e-6);
    const NReal v = 168 * 3600 * 30 / 1e6;
    EXPECT_NEAR(h.cdp, v * 7, 1e-6);
    EXPECT_NEAR(h.Vsiguiente, h.Vs_SinErogado, 1e-6);
    std::string n;
    ASSERT_TRUE(h.NombreColumnaLP(h.ivarFalla, n));
    EXPECT_EQ(n, porPoste ? "H_ErogadoFalla[Hm3]1" : "H_ErogadoFalla[Hm3]");
    EXPECT_FALSE(h.NombreFilaLP(h.iresFalla, n));
  }
}

// Minimum outflow and flood control, from the plant's state of a step.
TEST_F(DespachoHidro, ErogadoMinimoYControlDeCrecida) {
  TSistema s;
  THidroConEmbalse& h = s.agregar("H", fichaDePrueba(), 1000);
  s.inicio();
  s.paso(1, false);
  TFichaHidroConEmbalse& f = *h.pa;
  const NReal seg = s.g->SegundosDelPaso, horas = s.g->HorasDelPaso;
  auto preparar = [&](NReal V, NReal QA, NReal qTurb, NReal qVert) {
    h.V = V;
    h.QAportesP = QA;
    h.QEvaporacion = h.QFiltracion = 0;
    h.VAportes = seg * QA / 1e6;
    h.VPerdidas = 0;
    h.Vs_SinErogado = V + h.VAportes;
    h.QTurbinadoCota = qTurb;
    h.QMaxVert = qVert;
    h.VErogadoMaximo = seg * (qTurb + qVert) * 0.95e-6;
  };
  // Nothing asked: no rows.
  preparar(50, 10, 200, 1000);
  f.flg_ControlCrecidaPorCota = false;
  h.CalcularErogadoMinimo();
  EXPECT_FALSE(h.hayErogadoMinimo);
  EXPECT_EQ(h.VErogadoMinimo, 0);

  struct Caso {
    const char* nombre;
    NReal V, QA, QTmin, qTurb, qVert, volumen;
    bool filas;
  };
  const NReal vSem = seg / 1e6;  // hm3 of 1 m3/s over the week
  const Caso casos[] = {
      {"QTmin", 50, 10, 20, 200, 1000, 20 * vSem, true},
      {"aguaDisponible", 5, 0, 500, 200, 1000, 0.95 * 5, true},
      {"capacidad", 90, 500, 400, 100, 50, 0.95 * 0.95 * 150 * vSem, true},
      {"pequenio", 50, 0, 0.01, 200, 1000, 0.01 * vSem, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    preparar(c.V, c.QA, c.qTurb, c.qVert);
    f.HayRestriccionQTmin = true;
    f.QTmin = c.QTmin;
    h.CalcularErogadoMinimo();
    EXPECT_NEAR(h.VErogadoMinimo, c.volumen, 1e-9);
    EXPECT_NEAR(h.VErogadoMinimoPorHora, c.volumen / horas, 1e-12);
    EXPECT_EQ(h.hayErogadoMinimo, c.filas);
  }
  f.HayRestriccionQTmin = false;
  f.QTmin = 0;

  // Flood control by level and inflow: target level by twice the inflow.
  f.flg_ControlCrecidaPOrCotaYAportes = true;
  f.PuntosControlCrecidaPorCotaYAportes_QA = {0, 100, 200};
  f.PuntosControlCrecidaPorCotaYAportes_h = {9, 8, 6};
  h.cambioFichaPD();
  preparar(90, 150, 200, 1000);  // 2 QA above the third inflow: down to the third level
  EXPECT_NEAR(h.ErogadoControlCrecidaPorCotaYAportes(150), h.Vs_SinErogado - h.VolumenDeCota(6), 1e-9);
  preparar(90, 50, 200, 1000);  // 2 QA = 100: the fitted target level 8 m
  EXPECT_NEAR(h.ErogadoControlCrecidaPorCotaYAportes(50), h.Vs_SinErogado - h.VolumenDeCota(8), 1e-9);
  preparar(30, 50, 200, 1000);  // the lake is below the target: nothing
  EXPECT_EQ(h.ErogadoControlCrecidaPorCotaYAportes(50), 0);
  preparar(90, 50, 200, 1000);
  h.CalcularErogadoMinimo();
  const NReal liberar = h.Vs_SinErogado - h.VolumenDeCota(8);
  EXPECT_NEAR(h.VErogadoMinimo, std::min(0.95 * (90 - h.V_min + h.VAportes), liberar), 1e-9);
  EXPECT_TRUE(h.hayErogadoMinimo);
  f.flg_ControlCrecidaPOrCotaYAportes = false;

  // Flood control by level over 1000 sub-steps: from 10 m (100 hm3) to full release at 12 m.
  f.flg_ControlCrecidaPorCota = true;
  f.QE_ControlDeCrecidaInicio = 500;
  f.QE_ControlDeCrecidaMedio = 600;
  f.QE_ControlDeCrecidaAPleno = 1000;
  h.cambioFichaPD();
  ASSERT_NEAR(h.V_inicio, 100, 1e-9);
  // Above the full level, fed enough to stay there: the full flow.
  preparar(h.V_pleno + 50, 2000, 5000, 5000);
  EXPECT_NEAR(h.ErogadoControlCrecidaPorCota(h.V), 1000, 1e-9);
  // Just above the start, no inflow: the release never takes the lake below the start.
  preparar(100.5, 0, 5000, 5000);
  EXPECT_NEAR(h.ErogadoControlCrecidaPorCota(h.V), 0.5 * 1e6 / seg, 1e-9);
  // At or below the start level nothing is released.
  preparar(99, 0, 5000, 5000);
  h.CalcularErogadoMinimo();
  EXPECT_FALSE(h.hayErogadoMinimo);
  EXPECT_EQ(h.VErogadoMinimo, 0);
  // Capped at 90 % of what turbines and spillway pass.
  preparar(h.V_pleno + 50, 2000, 100, 200);
  h.CalcularErogadoMinimo();
  EXPECT_NEAR(h.QCrecidaCota, 0.9 * 300, 1e-9);
  EXPECT_NEAR(h.VErogadoMinimo, std::min(seg * 270 / 1e6, h.VErogadoMaximo), 1e-9);
  EXPECT_TRUE(h.hayErogadoMinimo);
  // A flood volume of at most HorasDelPaso / 168 hm3 leaves the rows out.
  preparar(100.5, 0, 5000, 5000);
  h.CalcularErogadoMinimo();
  EXPECT_NEAR(h.VErogadoMinimo, 0.5, 1e-9);
  EXPECT_FALSE(h.hayErogadoMinimo);
}

// A wet week: the inflow lifts the lake above V_max while its level before any outflow is below
// the spill threshold, so the spillway's own bound is 0. The lake ends at V_max and spills the rest;
// a spillway that passes more keeps its own bound.
TEST_F(DespachoHidro, ElLagoViertePrimeroQueDesbordar) {
  for (NReal qmv1 : {0.0, 1e5}) {
    SCOPED_TRACE(qmv1);
    TSistema s;
    s.fuente.bornera[0] = 400;  // 242 hm3 in the week
    auto f = fichaDePrueba();
    f->cotaMV0 = qmv1 > 0 ? 0 : 11;  // above hmax: nothing spills at the level before outflow
    f->cotaMV1 = qmv1 > 0 ? 10 : 12;
    f->QMV1 = qmv1;
    THidroConEmbalse& h = s.agregar("H", std::move(f), 50000, 9);  // dear water: it keeps all it can
    s.inicio();
    s.paso(1, false);
    const NReal exceso = h.Vs_SinErogado - h.V_max;
    ASSERT_GT(exceso, 100);
    EXPECT_NEAR(h.QMaxVert, qmv1 > 0 ? qmv1 : 0, 1e-9);
    EXPECT_NEAR(h.VVertidoCota, qmv1 > 0 ? s.g->SegundosDelPaso * qmv1 / 1e6 : exceso, 1e-9);
    EXPECT_NEAR(h.Vsiguiente, h.V_max, 1e-6);
    EXPECT_NEAR(h.VVertido + h.VTurbinado, exceso, 1e-6);
    EXPECT_GT(h.VVertido, 0);
    EXPECT_NEAR(h.Vsiguiente, h.Vs_SinErogado - h.VErogado, 1e-6);
  }
}

// With the future-cost table the next volume is valued by the table's convex envelope over the
// cells the turbines reach: the problem draws the lake down to the volume where water becomes
// worth more than the thermal plant's energy, across a cell where the table is not convex.
TEST_F(DespachoHidro, ValorDelAguaPorLaEnvolventeDeLaTabla) {
  TSistema s;
  s.fuente.bornera[0] = 50;  // 30.24 hm3 in the week
  auto l = listaDeFichas(fichaDePrueba());
  auto planta = std::make_unique<THidroConEmbalse>(0, "H", nullptr, nullptr, nullptr, &s.nodo, 5, 11, std::move(l),
                                                   &s.fuente, "Q", false);
  THidroConEmbalse& h = *planta;
  s.plantas.push_back(std::move(planta));
  h.PrepararMemoria(nullptr, s.g.get());
  h.RegistrarFichas(nullptr);
  int32_t ixr = 0, ixd = 0, iauxr = 0, iauxd = 0;
  h.DimensionarEstado(ixr, ixd, iauxr, iauxd);
  s.inicio();  // the sheet in force: V_min 0, V_max 100; hIni 5 m is 40 hm3
  auto cf = std::make_unique<TAdminEstados>(1, 0, 4);
  h.DeclararVariablesDeEstado(*cf);
  cf->ClearElEspacioTiempo(*s.g->fechaIniSim, *s.g->fechaFinSim, 168, nullptr, false);
  // Slopes per cell of 10 hm3 [USD/hm3]: dear water below 50 hm3 (the cell 40-50 falls faster
  // than the one before it), cheaper than the thermal plant's 100 USD/MWh (about 13500 USD/hm3 at
  // this head) above.
  const NReal pendientes[] = {-30000, -30000, -30000, -20000, -22000, -5000, -5000, -5000, -1000, -1000};
  for (NInt kT = 0; kT < cf->nPuntosT; ++kT) {
    NReal c = 5e6;
    for (NInt i = 0; i < 11; ++i) {
      cf->constelacion->SetCF(kT, i, c);
      if (i < 10) c += pendientes[i] * 10;
    }
  }
  s.g->AdoptarCF(std::move(cf));
  s.paso(1, false);
  // The segments replace the next-volume column.
  EXPECT_EQ(h.ivarVolumen, 0);
  EXPECT_EQ(h.nSegmentosLP, THidroConEmbalse::kMaxSegmentosValor);
  EXPECT_EQ(s.spx->nc, h.ivarSegmentos + h.nSegmentosLP);
  std::string n;
  ASSERT_TRUE(h.NombreColumnaLP(h.ivarSegmentos + 1, n));
  EXPECT_EQ(n, "H_Xs_VolumenEmbalsado[hm3]_Tramo2");
  // Envelope over the cells of 0..70.24 hm3 (grid points 0 to 80): 30000, the chord 21000 over
  // 30-50, and 5000 over 50-80, on to V_max.
  ASSERT_EQ(h.valorizacion.nSegmentos, 3);
  EXPECT_NEAR(h.valorizacion.valor[0], 30000, 1e-6);
  EXPECT_NEAR(h.valorizacion.valor[1], 21000, 1e-6);
  EXPECT_NEAR(h.valorizacion.valor[2], 5000, 1e-6);
  EXPECT_NEAR(h.valorizacion.longitud[1], 20, 1e-9);
  EXPECT_NEAR(h.valorizacion.longitud[2], 50, 1e-9);
  // Published: the value at the volume without outflow (70.24 hm3, in the last segment).
  EXPECT_NEAR(h.CV_aguaDec, 5000, 1e-6);
  // The lake is drawn down to 50 hm3, where the water's value jumps above the thermal cost.
  EXPECT_NEAR(h.Vsiguiente, 50, 1e-6);
  EXPECT_NEAR(h.Vsiguiente, h.Vs_SinErogado - h.VErogado, 1e-6);
  EXPECT_GT(s.termica.P[0] + s.termica.P[1], 0);
}

// The head iteration's outflow test over a step: a dispatch that no longer changes settles it,
// however far the damped outflow assumed by a run-of-river plant (70 % memory) still is from it;
// a dispatch that swings back to the one of two iterations before ends it too.
TEST(IteracionErogado, SeAsientaCuandoElDespachoNoCambiaOVuelveAtras) {
  struct Caso {
    const char* nombre;
    std::vector<NReal> despachos;  // outflow of each dispatch, m3/s
    int32_t iteraciones;           // dispatches of the step under a limit of 10
  };
  const Caso casos[] = {
      {"constante", {100, 100, 100, 100, 100, 100, 100, 100, 100, 100}, 2},
      {"converge", {100, 80, 75, 74, 74, 74, 74, 74, 74, 74}, 3},
      {"oscila", {100, 0, 100, 0, 100, 0, 100, 0, 100, 0}, 3},
      {"sin cambio desde lo asumido", {40, 40, 40, 40, 40, 40, 40, 40, 40, 40}, 1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TIteracionErogado it;
    NReal memoria = 40;  // assumed at the start of the step
    int32_t k = 0;
    for (;;) {
      ++k;
      NReal q = c.despachos[static_cast<size_t>(k - 1)];
      if (k >= 10) break;
      NReal cambio = 0;
      const bool otra = it.Reiterar(k, memoria, q, cambio);
      memoria = 0.3 * q + 0.7 * memoria;
      if (!otra) break;
    }
    EXPECT_EQ(k, c.iteraciones);
  }
  // A new step starts over from the outflow assumed for it.
  TIteracionErogado it;
  NReal cambio = 0;
  EXPECT_TRUE(it.Reiterar(1, 40, 100, cambio));
  EXPECT_FALSE(it.Reiterar(2, 58, 100, cambio));
  EXPECT_TRUE(it.Reiterar(1, 100, 40, cambio));
  EXPECT_NEAR(cambio, 0.6, 1e-12);
}
