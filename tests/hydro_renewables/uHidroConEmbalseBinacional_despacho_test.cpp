// Binational plant in the step's problem on a real solver (a node, a demand with failure and a
// thermal plant): columns, rows, names and bounds, the head-too-low step, the per-block spill
// columns, the spill rule of the share, the minimum outflow held to what the step can release,
// and the step heuristics as one table.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "hydro_renewables/uHidroConEmbalseBinacional.h"
#include "tests/hydro_renewables/hidro_prueba.h"

namespace {

TDAofNReal plana(NReal p) { return TDAofNReal(24, p); }

std::unique_ptr<TFichaHidroConEmbalseBinacional> ficha() {
  auto f = std::make_unique<TFichaHidroConEmbalseBinacional>(0, std::make_unique<TFecha>(EncodeDate(2000, 1, 1)), nullptr);
  f->hmin = 40;
  f->hmax = 60;
  f->PuntosCotaVolumen_h = {40, 50, 60};
  f->PuntosCotaVolumen_V = {200, 1000, 2200};
  f->ren = 0.9;
  f->Pmax_Gen = 150;
  f->Qmax_Turb = 350;
  f->fDispo = 1;
  f->hVistaMin = 40;
  f->cotaMV0 = 59;
  f->cotaMV1 = 60;
  f->QMV1 = 100;
  f->cotaControlCrecida_Inicio = 61;
  f->cotaControlCrecida_Medio = 62;
  f->cotaControlCrecida_Pleno = 63;
  f->cv_USD_MWh_ValorizadoManual = 20;
  f->PotenciaParaArgentina.assign(168, 30.0);
  return f;
}

// A week of two blocks (50 h, 118 h): a demand of 250 MW with failure at 2000 USD/MWh, a thermal
// plant of 300 MW at 100 USD/MWh and the binational plant (manual water value 20 USD/hm3).
struct TSistema {
  std::unique_ptr<TGlobs> g = globsDePrueba({50, 118}, fechaDt(2020, 1, 5));
  TNodo nodo{0, "N"};
  TFuenteFijaHidro fuente{"F", {"Q"}};
  std::unique_ptr<TDemanda01> dem;
  TActorPrueba termica{"T", &nodo, 100, 300};
  std::unique_ptr<THidroConEmbalseBinacional> b;
  std::unique_ptr<TMIPSimplex> spx;

  explicit TSistema(const std::function<void(TFichaHidroConEmbalseBinacional&)>& ajustar = {}, NReal hIni = 50,
                    NReal dEEIni = 0, NReal aporte = 100) {
    uHidroConEmbalseBinacional_Inicializar();
    auto l = std::make_unique<TFichasLPD>(0, "lpd", nullptr, typeid(TFichaDemanda01));
    l->Add(std::make_unique<TFichaDemanda01>(0, std::make_unique<TFecha>(fechaDt(2000, 1, 1)), nullptr, plana(250),
                                             plana(250), plana(250)));
    dem = std::make_unique<TDemanda01>(0, "D", nullptr, nullptr, nullptr, &nodo, TDAofNReal{1.0}, TDAofNReal{2000},
                                       std::move(l));
    g->estado = CES_SIMULANDO;
    g->fActPaso = 1;
    for (TActor* a : std::initializer_list<TActor*>{&nodo, dem.get(), &termica}) a->PrepararMemoria(nullptr, g.get());
    fuente.PrepararMemoria(nullptr, g.get());
    fuente.bornera[0] = aporte;
    dem->RegistrarFichas(nullptr);
    auto f = ficha();
    if (ajustar) ajustar(*f);
    auto lb = std::make_unique<TFichasLPD>(0, "lpd", nullptr, typeid(TFichaHidroConEmbalseBinacional));
    lb->Add(std::move(f));
    b = std::make_unique<THidroConEmbalseBinacional>(0, "B", nullptr, nullptr, nullptr, &nodo, hIni, dEEIni, 5, 5,
                                                     std::move(lb), &fuente, "Q", true);
    b->PrepararMemoria(nullptr, g.get());
    b->RegistrarFichas(nullptr);
    activarFichas(*g);
    b->InicioCronica();
  }
  std::vector<TActor*> actores() { return {&nodo, dem.get(), &termica, b.get()}; }
  // The step's preparation and its first dispatch; the solver's result.
  int32_t primerDespacho() {
    g->SetPaso(1);
    g->actualizadorFichas->ActualizarA(*g->FechaInicioDelPaso);
    auto as = actores();
    IniciarPasoDeActores(*g, as);
    b->EscribirEstadoEnCF(true);
    g->cntIteracionesDelPaso = 1;
    for (TActor* a : as) a->PrepararPaso_ps();
    return DespachoConNombres(as, {b.get()}, spx);
  }
  std::string columna(int32_t j) const {
    std::string s;
    return b->NombreColumnaLP(j, s) ? s : std::string();
  }
  std::string fila(int32_t i) const {
    std::string s;
    return b->NombreFilaLP(i, s) ? s : std::string();
  }
};

}  // namespace

TEST(DespachoBinacional, ColumnasFilasYCotasDelPrimerDespacho) {
  TSistema s;
  ASSERT_EQ(s.primerDespacho(), 0);
  const THidroConEmbalseBinacional& b = *s.b;
  // Columns: 2 powers, 1 spill, 1 segment of the next volume (manual value); rows: volume, home.
  EXPECT_EQ(b.ivarVertimiento, b.ivar + 2);
  EXPECT_EQ(b.ivarSegmentos, b.ivar + 3);
  EXPECT_EQ(s.spx->nc, b.ivarSegmentos + 1);
  EXPECT_EQ(s.spx->nf, b.ires + 2);
  EXPECT_EQ(b.iresEMax, 0);
  EXPECT_EQ(b.iresQTMin, 0);
  EXPECT_EQ(s.columna(b.ivar), "B_P[MW]1");
  EXPECT_EQ(s.columna(b.ivar + 1), "B_P[MW]2");
  EXPECT_EQ(s.columna(b.ivarVertimiento), "B_Vertimiento[Hm3]");
  EXPECT_EQ(s.columna(b.ivarSegmentos), "B_Xs_VolumenEmbalsado[hm3]_Tramo1");
  EXPECT_EQ(s.columna(b.ivarSegmentos + 1), "");
  EXPECT_EQ(s.fila(b.ires), "B_VOL>=0_1");
  EXPECT_EQ(s.fila(b.ires + 1), "Bhvista_uy > hv_min_1");
  EXPECT_EQ(s.fila(b.ires + 2), "");
  // The bounds of the first iteration: the partner's 30 MW plus the home minimum (0) below, half
  // the capacity more above.
  const NReal Pc = b.Pcentral;
  ASSERT_NEAR(Pc, 150, 1e-9);  // one unit
  for (int32_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(b.cotaInf[static_cast<size_t>(k)], 30.0, 1e-9);
    EXPECT_NEAR(b.cotaSup[static_cast<size_t>(k)], std::min(Pc, 0.5 * Pc + 30), 1e-9);
    EXPECT_GE(b.P[static_cast<size_t>(k)], 30.0 - 1e-9);
    EXPECT_NEAR(b.P_Uy_despachada[static_cast<size_t>(k)], b.P[static_cast<size_t>(k)] - 30.0, 1e-9);
  }
  // The segment spans [V_min, V_max]; the spill bound is the spillway's (the lake is below cotaMV0).
  EXPECT_NEAR(s.spx->x_sup[b.ivarSegmentos], b.V_max - b.V_min, 1e-9);
  EXPECT_NEAR(s.spx->x_sup[b.ivarVertimiento], 0.0, 1e-12);
  // The water balance and the share: DEE next = E_Ag - E_Uy.
  EXPECT_NEAR(b.Vsiguiente, b.Vs_SinErogado - b.VTurbinado - b.VVertido, 1e-6);
  EXPECT_NEAR(b.DEEsiguiente, b.E_Ag - b.E_Uy, 1e-6);
  EXPECT_NEAR(b.E_Ag, 30.0 * 168, 1e-6);
}

TEST(DespachoBinacional, SinSaltoNadaSaleDelNodoYSeRecortaTodoElPedido) {
  TSistema s([](TFichaHidroConEmbalseBinacional& f) { f.saltoMinimoOperativo = 80; });
  ASSERT_EQ(s.primerDespacho(), 0);
  const THidroConEmbalseBinacional& b = *s.b;
  EXPECT_FALSE(b.puedeGenerar);
  for (int32_t k = 0; k < 2; ++k) {
    const auto kk = static_cast<size_t>(k);
    EXPECT_EQ(b.P[kk], 0.0);
    EXPECT_EQ(b.P_Ag_despachada[kk], 0.0);
    EXPECT_NEAR(b.P_Ag_recortada[kk], 30.0, 1e-9);
    EXPECT_EQ(b.cv_Spot[kk], CV_Indisponible());
  }
  // Nothing turbined; the demand is met by the thermal plant alone (250 MW, nothing of the
  // partner leaves the node) and DEE does not move.
  EXPECT_EQ(b.VTurbinado, 0.0);
  EXPECT_NEAR(b.Vsiguiente, b.Vs_SinErogado - b.VVertido, 1e-6);
  EXPECT_NEAR(s.termica.P[0], 250.0, 1e-6);
  EXPECT_EQ(b.DEEsiguiente, 0.0);
}

TEST(DespachoBinacional, VertimientoYErogadoMinimoPorPoste) {
  TSistema s([](TFichaHidroConEmbalseBinacional& f) {
    f.ImponerQminPorPoste = true;
    f.HayRestriccionQTmin = true;
    f.QTmin = 200;
    f.HayRestriccionEmaxPasoDeTiempo = true;
    f.EmaxPasoDeTiempo = 1e6;
  }, 59.5);
  ASSERT_EQ(s.primerDespacho(), 0);
  const THidroConEmbalseBinacional& b = *s.b;
  const NReal dur[2] = {50, 118};
  // Two spill columns with caps in proportion to the blocks' hours; the energy row and one
  // minimum-outflow row per block.
  EXPECT_EQ(b.ivarSegmentos, b.ivarVertimiento + 2);
  EXPECT_EQ(b.iresEMax, b.ires + 2);
  EXPECT_EQ(b.iresQTMin, b.ires + 3);
  EXPECT_EQ(s.spx->nf, b.ires + 5);
  EXPECT_EQ(s.columna(b.ivarVertimiento + 1), "B_Vertimiento[Hm3]2");
  EXPECT_EQ(s.fila(b.iresEMax), "B_res-EMax_1");
  EXPECT_EQ(s.fila(b.iresQTMin + 1), "B_res-QTMin_2");
  const NReal cota = b.VVertidoCota;
  ASSERT_GT(cota, 0);
  for (int32_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(s.spx->x_sup[b.ivarVertimiento + k], cota / 168 * dur[k], 1e-9);
    // Each block releases at least its share of the minimum outflow.
    const NReal turbinado = b.P[static_cast<size_t>(k)] * dur[k] * b.kV;
    EXPECT_GE(turbinado + s.spx->valorVariable(b.ivarVertimiento + k), b.VQminPorHora * dur[k] - 1e-6);
  }
}

// The spill credit: a spill above 0.1 hm3 moves DEE toward 0 by its energy, never across it; a
// smaller one leaves it. A wet week on a full lake spills; DEE starts at each row's value.
TEST(DespachoBinacional, ElVertimientoAcercaDEEaCeroSinCruzarlo) {
  struct Caso {
    const char* nombre;
    NReal dEEIni;
    NReal aporte;  // [m3/s]
  };
  const Caso casos[] = {
      {"DEE positivo grande", 4e5, 2000},
      {"DEE positivo menor que lo vertido", 2e4, 2000},
      {"DEE negativo grande", -4e5, 2000},
      {"DEE negativo menor que lo vertido", -2e4, 2000},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TSistema s({}, 60, c.dEEIni, c.aporte);
    ASSERT_EQ(s.primerDespacho(), 0);
    const THidroConEmbalseBinacional& b = *s.b;
    // The lake ends at V_max and spills the rest, beyond the spillway's own bound.
    EXPECT_NEAR(b.Vsiguiente, b.V_max, 1e-6);
    ASSERT_GT(b.Vertimiento, 0.1);
    EXPECT_GT(b.VVertidoCota, s.g->SegundosDelPaso * b.QMaxVert / 1e6);
    const NReal sin = b.DEEsiguienteSinVertido, Ev = b.ce * 1e6 * b.Vertimiento;
    EXPECT_NEAR(std::fabs(b.DEEsiguiente), std::max(0.0, std::fabs(sin) - Ev), 1e-6 * std::fabs(sin) + 1e-6);
    EXPECT_GE(b.DEEsiguiente * sin, 0.0);
  }
  // No credit at or below 0.1 hm3: a lake that does not spill keeps DEE next as dispatched.
  TSistema seco({}, 50, 4e5, 100);
  ASSERT_EQ(seco.primerDespacho(), 0);
  EXPECT_LE(seco.b->Vertimiento, 0.1);
  EXPECT_EQ(seco.b->DEEsiguiente, seco.b->DEEsiguienteSinVertido);
}

// Flood control by level at a level the spillway does not reach, with the home country's share
// spent: the outflow the control asks is more than the turbines may give within the home-energy
// row, so it is held to what the step can release and the problem stays feasible.
TEST(DespachoBinacional, ControlDeCrecidaSinVertederoNiCuotaEsFactible) {
  TSistema s([](TFichaHidroConEmbalseBinacional& f) {
    f.flg_ControlCrecidaPorCota = true;
    f.cotaControlCrecida_Inicio = 55;
    f.cotaControlCrecida_Medio = 57;
    f.cotaControlCrecida_Pleno = 60;
    f.QE_ControlDeCrecidaInicio = 1000;
    f.QE_ControlDeCrecidaMedio = 1500;
    f.QE_ControlDeCrecidaAPleno = 3000;
  }, 58, 0, 50);
  THidroConEmbalseBinacional& b = *s.b;
  b.DEE = -(b.EnergiaDeCota(58) - b.E0);  // the home country has taken all its share
  ASSERT_EQ(s.primerDespacho(), 0);
  EXPECT_EQ(b.QMaxVert, 0.0);
  EXPECT_TRUE(b.hayFilasQmin);
  const NReal R = b.cotaEnergiaUy;
  EXPECT_LE(b.energiaDelPaso, R + 1e-6);
  EXPECT_EQ(b.VVertidoCota, 0.0);
  EXPECT_NEAR(b.VQmin, 0.95 * R * b.kV, 1e-6);
  EXPECT_GE(b.VErogado, b.VQmin - 1e-6);
}

// The heuristics of the step's preparation, each on its own row: a plant set up by the row, the
// first iteration prepared and dispatched, and the row's check.
TEST(DespachoBinacional, HeuristicasDelPaso) {
  struct Caso {
    const char* nombre;
    std::function<void(TFichaHidroConEmbalseBinacional&)> ficha;
    NReal hIni, aporte;
    std::function<void(THidroConEmbalseBinacional&)> antes;
    std::function<void(const THidroConEmbalseBinacional&, const TSistema&)> verificar;
  };
  const Caso casos[] = {
      {"pedido del socio mayor que la capacidad: se corta a la capacidad",
       [](TFichaHidroConEmbalseBinacional& f) { f.PotenciaParaArgentina.assign(168, 5000.0); }, 50, 100, {},
       [](const THidroConEmbalseBinacional& b, const TSistema&) {
         for (size_t k = 0; k < 2; ++k) {
           EXPECT_NEAR(b.P_Ag_despachada[k], b.Pcentral, 1e-9);
           EXPECT_NEAR(b.P_Ag_recortada[k], 5000.0 - b.Pcentral, 1e-9);
         }
       }},
      {"pedido mayor que la energia del socio: escala 0.98 de lo disponible",
       [](TFichaHidroConEmbalseBinacional&) {}, 50, 0,
       [](THidroConEmbalseBinacional& b) { b.DEE = b.EnergiaDeCota(50) - b.E0 - 1000; },
       [](const THidroConEmbalseBinacional& b, const TSistema&) {
         EXPECT_NEAR(b.EDisponibleAg, 1000, 1e-6);
         EXPECT_NEAR(b.E_Ag, 0.98 * 1000, 1e-6);
         EXPECT_NEAR(b.P_Ag_despachada[0], b.P_Ag_despachada[1], 1e-9);
       }},
      {"minimo propio QTMinUY: cota inferior = socio + minimo",
       [](TFichaHidroConEmbalseBinacional& f) { f.QTMinUY = 100; }, 50, 100, {},
       [](const THidroConEmbalseBinacional& b, const TSistema&) {
         const NReal m = std::min(100 * 3600 * b.ce, b.Pcentral - 30);
         EXPECT_NEAR(b.PminUy[0], m, 1e-9);
         EXPECT_NEAR(b.cotaInf[0], 30 + m, 1e-9);
       }},
      {"sin unidades: capacidad 0, no genera",
       [](TFichaHidroConEmbalseBinacional& f) { f.Pmax_Gen = 0; }, 50, 100, {},
       [](const THidroConEmbalseBinacional& b, const TSistema&) {
         EXPECT_EQ(b.Pcentral, 0.0);
         EXPECT_FALSE(b.puedeGenerar);
         EXPECT_NEAR(b.P_Ag_recortada[0], 30.0, 1e-9);
       }},
      {"fila propia: la energia del socio mas 10 cuando la cuota no alcanza",
       [](TFichaHidroConEmbalseBinacional&) {}, 50, 100,
       [](THidroConEmbalseBinacional& b) { b.DEE = -2 * b.EnergiaDeCota(50); },
       [](const THidroConEmbalseBinacional& b, const TSistema&) {
         EXPECT_NEAR(b.cotaEnergiaUy, b.E_Ag + 10, 1e-6);
         EXPECT_NEAR(b.cotaInf[0], b.P_Ag_despachada[0], 1e-9);
         EXPECT_LE(b.energiaDelPaso, b.E_Ag + 10 + 1e-6);
       }},
      {"fila propia: cotas inferiores escaladas 0.99 cuando suman mas que R",
       [](TFichaHidroConEmbalseBinacional& f) { f.QTMinUY = 300; }, 50, 0,
       [](THidroConEmbalseBinacional& b) { b.DEE = 20000 - 2 * 30 * 168 - b.Eutil; },
       [](const THidroConEmbalseBinacional& b, const TSistema&) {
         EXPECT_NEAR(b.cotaEnergiaUy, 20000, 1e-6);
         const NReal S = b.cotaInf[0] * 50 + b.cotaInf[1] * 118;
         EXPECT_NEAR(S, 0.99 * 20000, 1e-6);
       }},
      {"valor manual por el factor de descuento, en agua y en cuota",
       [](TFichaHidroConEmbalseBinacional&) {}, 50, 100, {},
       [](const THidroConEmbalseBinacional& b, const TSistema&) {
         EXPECT_EQ(b.CV_aguaDec, 20.0);
         EXPECT_EQ(b.CV_DEE_Dec, 20.0);
         EXPECT_EQ(b.CV_DEE_Inc, 20.0);
         EXPECT_EQ(b.valorizacion.valor[0], 20.0);
       }},
      {"control de cota objetivo inferior: suma cva_delta al valor del agua",
       [](TFichaHidroConEmbalseBinacional& f) {
         f.flg_controlCotaObjetivoInferior = true;
         f.hObjetivo = 55;
         f.cva_delta = 7;
       }, 50, 100, {},
       [](const THidroConEmbalseBinacional& b, const TSistema&) {
         EXPECT_EQ(b.CV_aguaDec, 27.0);
         EXPECT_EQ(b.valorizacion.valor[0], 27.0);
       }},
      {"control de cota objetivo superior: el piso 0.01 despues del control",
       [](TFichaHidroConEmbalseBinacional& f) {
         f.flg_controlCotaObjetivoSuperior = true;
         f.hObjetivo = 45;
         f.cva_delta = 50;
       }, 50, 100, {},
       [](const THidroConEmbalseBinacional& b, const TSistema&) {
         EXPECT_EQ(b.CV_aguaDec, 0.01);
         EXPECT_EQ(b.valorizacion.valor[0], 0.01);
       }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TSistema s(c.ficha, c.hIni, 0, c.aporte);
    if (c.antes) c.antes(*s.b);
    ASSERT_EQ(s.primerDespacho(), 0);
    c.verificar(*s.b, s);
  }
}

// The outflow iteration: asks again above a relative change of 0.1, and not for flows under 1 m3/s.
TEST(DespachoBinacional, IteracionDelErogado) {
  TSistema s;
  THidroConEmbalseBinacional& b = *s.b;
  struct Caso {
    NReal memoria, erogado;
    bool reitera;
    NReal relajado;
  };
  const Caso casos[] = {{100, 120, true, 106}, {100, 105, false, 101.5}, {0.5, 0.9, false, 0.62}};
  for (const Caso& c : casos) {
    b.QEmemoria = c.memoria;
    b.QErogado = c.erogado;
    NReal cambio = 0;
    EXPECT_EQ(b.NecesitaReiterar(1, cambio), c.reitera) << c.memoria << " -> " << c.erogado;
    EXPECT_NEAR(b.QErogado, c.relajado, 1e-9);
    EXPECT_EQ(b.QEmemoria, b.QErogado);
  }
}
