// The fuel network on its own: price conversions, the fuel node's price, pipelines, supplies, the
// cargo schedule and the LNG terminal's sheet, with the data they refuse.
#include <gtest/gtest.h>

#include <cmath>

#include "actors/uAgendaGNL.h"
#include "actors/uArcoCombustible.h"
#include "actors/uCombustible.h"
#include "actors/uTSumComb.h"
#include "actors/udemandaCombustibleAnioBaseEIndices.h"
#include "actors/unodocombustible.h"
#include "actors/uregasificadora.h"
#include "model/uactualizadorlpd.h"
#include "numerics/umipsimplex.h"
#include "tests/actors/actores_prueba.h"

namespace {

class Combustibles : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    uCombustible_Inicializar();
    unodocombustible_Inicializar();
    uArcoCombustible_Inicializar();
    uTSumComb_Inicializar();
    uregasificadora_Inicializar();
    udemandaCombustibleAnioBaseEIndices_Inicializar();
  }
};

std::unique_ptr<TFichasLPD> fichasCombustible(NReal ro, NReal PCI, NReal PCS) {
  auto l = std::make_unique<TFichasLPD>(0, "lpd", nullptr, typeid(TFichaCombustible));
  l->Add(std::make_unique<TFichaCombustible>(0, std::make_unique<TFecha>(0.0), nullptr, ro, PCI, PCS));
  return l;
}

// A fuel whose only sheet is in force.
std::unique_ptr<TCombustible> combustible(NReal ro, NReal PCI, NReal PCS) {
  auto c = std::make_unique<TCombustible>(0, "Gas", fichasCombustible(ro, PCI, PCS));
  c->pa = static_cast<TFichaCombustible*>(c->lpd->GetFicha(0));
  c->cambioFichaPD();
  return c;
}

// The sheets of a supply of up to 50 per hour at 8 USD/MBTU of lower heating value.
std::unique_ptr<TFichasLPD> fichasSuministro() {
  auto fs = std::make_unique<TFichasLPD>(0, "lpd", nullptr, typeid(TFichaSuministroSimpleCombustible));
  fs->Add(std::make_unique<TFichaSuministroSimpleCombustible>(0, std::make_unique<TFecha>(0.0), nullptr, 50, false, 0, 8,
                                                                "USD/MBTU", false, 1, 0));
  return fs;
}

// Step 1 of g with its first ten hours in the first post: the actors' memory, the sheets of those
// that have them in force and their availability drawn; d asks 5 every hour.
void prepararPaso1(TGlobs& g, std::initializer_list<TActor*> actores, std::initializer_list<TActor*> conFichas,
                   TDemandaCombustible& d) {
  for (TActor* a : actores) a->PrepararMemoria(nullptr, &g);
  for (TActor* a : conFichas) a->RegistrarFichas(nullptr);
  g.actualizadorFichas->Ordenar(true);
  g.actualizadorFichas->Inicializar(*g.fechaIniSim, *g.fechaFinSim);
  g.SetPaso(1);
  g.actualizadorFichas->ActualizarA(*g.FechaInicioDelPaso);
  for (TActor* a : conFichas) a->SortearDisponibilidad(false);
  d.caudalHorario.assign(d.caudalHorario.size(), 5.0);
  g.posteDeHora.assign(24, 1);
  for (size_t h = 0; h < 10; ++h) g.posteDeHora[h] = 0;
}

}  // namespace

TEST_F(Combustibles, ConversionDePreciosYValoresDerivados) {
  const auto c = combustible(0.75, 48e6, 1.1 * 48e6);
  EXPECT_DOUBLE_EQ(c->PCI_J_m3, 36e6);
  EXPECT_NEAR(c->PCI_MW_Q, 36.0, 1e-12);
  struct Caso {
    const char* unidad;
    NReal precio;
    bool aPCS;
    NReal esperado;
  };
  const NReal pcs = 1.1 * 48e6, kJ = 2.7777777777777777e-10;
  for (const Caso& k : {Caso{"USD/MBTU", 1.0, false, 3.4121416331279417}, Caso{"USD/MBTU", 1.0, true, 3.753355796440736},
                        Caso{"USD/m3", 2.0, false, 2.0 / (0.75 * pcs * kJ)},
                        Caso{"USD/Ton", 300.0, false, 300.0 / (1000 * pcs * kJ)},
                        Caso{"USD/kg", 0.3, false, 0.3 / (pcs * kJ)}, Caso{"USD/MWh", 40.0, true, 44.0}})
    EXPECT_NEAR(c->ConvertirPrecioCombustible(k.precio, k.unidad, k.aPCS), k.esperado, 1e-12 * k.esperado) << k.unidad;
  EXPECT_THROW(c->ConvertirPrecioCombustible(1.0, "USD/MMBTU", false), std::runtime_error);
}

TEST_F(Combustibles, DensidadYPoderCalorificoNoPositivosSeRechazanAlEntrarEnVigor) {
  for (auto [ro, pci, pcs, clave] : {std::tuple{0.0, 1.0, 1.0, "ro"}, std::tuple{1.0, 0.0, 1.0, "PCI"},
                                     std::tuple{1.0, 1.0, -2.0, "PCS"}}) {
    TCombustible c(0, "Gas", fichasCombustible(ro, pci, pcs));
    c.pa = static_cast<TFichaCombustible*>(c.lpd->GetFicha(0));
    try {
      c.cambioFichaPD();
      ADD_FAILURE() << clave;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("\"Gas\", ficha del 1899-12-30: ") + clave + " debe ser positivo"),
                std::string::npos)
          << e.what();
    }
  }
}

TEST_F(Combustibles, FichaAnteriorA114GuardaLaDensidadComoDensidad) {
  const std::string texto = "VERSION=113\n_= <+TFichaCombustible>\n  capa= 0;\n  fecha= 1899-12-30;\n  expandida= 0;\n"
                            "  periodicidad= NIL;\n  densidad= 0.8;\n  PCI= 4;\n  PCS= 5;\n<-TFichaCombustible>;\n";
  const auto f = leerComo<TFichaCombustible>(texto);
  ASSERT_TRUE(f);
  EXPECT_DOUBLE_EQ(f->ro, 0.8);
  EXPECT_EQ(f->InfoAd(), "ro[kg/m3]= 0.8, PCI[J/kg]= 4, PCS[J/kg]= 5");
}

TEST_F(Combustibles, NormalizacionDeLasFichasDelArco) {
  TFichaArcoCombustible f(0, std::make_unique<TFecha>(0.0), nullptr, {0.9}, {1.5}, {10.0}, 1, 0);
  f.Normalizar(3, "A");
  EXPECT_EQ(f.rendimiento, (TDAofNReal{0.9, 0.9, 0.9}));
  EXPECT_EQ(f.peaje, (TDAofNReal{1.5, 1.5, 1.5}));
  EXPECT_EQ(f.QMax, (TDAofNReal{10, 10, 10}));
  TFichaArcoCombustible largo(0, std::make_unique<TFecha>(0.0), nullptr, {0.9, 0.8}, {1, 2, 3, 4}, {5, 6}, 1, 0);
  largo.Normalizar(3, "A");
  EXPECT_EQ(largo.peaje, (TDAofNReal{1, 2, 2}));
  EXPECT_EQ(largo.QMax, (TDAofNReal{5, 6, 6}));
  for (auto [ren, peaje, qmax] : {std::tuple{TDAofNReal{}, TDAofNReal{1}, TDAofNReal{1}},
                                  std::tuple{TDAofNReal{1, 1}, TDAofNReal{1}, TDAofNReal{1, 1}},
                                  std::tuple{TDAofNReal{1, 1}, TDAofNReal{1, 1}, TDAofNReal{1}}}) {
    TFichaArcoCombustible m(0, std::make_unique<TFecha>(0.0), nullptr, ren, peaje, qmax, 1, 0);
    EXPECT_THROW(m.Normalizar(3, "A"), std::runtime_error);
  }
}

TEST_F(Combustibles, DesplazamientoDeLaAgendaYValoresDeLosCargos) {
  TAgendaCargosGNL a(TFecha(fechaDt(2025, 1, 1)), 100000, 10, 14, 6, {1, 0, 0, 1});
  a.CalcularDesplazamiento(TFecha(fechaDt(2025, 1, 1)), 168, "T");
  EXPECT_EQ(a.desplazamientoIndice + 1, 0);  // the first step reads entry 0
  a.CalcularDesplazamiento(TFecha(fechaDt(2025, 1, 22)), 168, "T");
  EXPECT_EQ(a.desplazamientoIndice + 1, 3);  // three steps later, entry 3
  EXPECT_TRUE(a.HayCargoAgendado(3));
  EXPECT_FALSE(a.HayCargoAgendado(4));
  EXPECT_FALSE(a.HayCargoAgendado(-1));
  a.CalcularValoresDeCargo(0.45, 5e7);
  const NReal E = 100000 * 0.45 * 610 * 5e7 * 9.478171203133171e-10;
  EXPECT_NEAR(a.CostoCargoAgendado, 10 * E, 1e-6 * E);
  EXPECT_NEAR(a.ValorDesvio, 4 * E, 1e-6 * E);
  EXPECT_NEAR(a.CostoCargoSpot, 14 * E, 1e-6 * E);
  TAgendaCargosGNL sinFecha;
  EXPECT_THROW(sinFecha.CalcularDesplazamiento(TFecha(fechaDt(2025, 1, 1)), 168, "T"), std::runtime_error);
}

TEST_F(Combustibles, RegasificadoraRechazaAvisoCeroAgendaSinFechaYRendimientoNulo) {
  auto g = globsDePrueba({24});
  TNodoCombustible n(0, "N", nullptr);
  auto fichas = [](NReal cb) {
    auto l = std::make_unique<TFichasLPD>(0, "lpd", nullptr, typeid(TFichaRegasificadora));
    l->Add(std::make_unique<TFichaRegasificadora>(0, std::make_unique<TFecha>(0.0), 0, 100, 0, 0, 10, 0, cb));
    return l;
  };
  auto agenda = [] { return std::make_unique<TAgendaCargosGNL>(TFecha(fechaDt(2020, 1, 1)), 1, 1, 1, 1, TDAOfBoolean{}); };
  TRegasificadora sinAviso(0, "T", &n, agenda(), 0, 3, 0, {}, fichas(0));
  EXPECT_THROW(sinAviso.PrepararMemoria(nullptr, g.get()), std::runtime_error);
  TRegasificadora sinFecha(0, "T", &n, std::make_unique<TAgendaCargosGNL>(), 0, 3, 1, {}, fichas(0));
  EXPECT_THROW(sinFecha.PrepararMemoria(nullptr, g.get()), std::runtime_error);
  TRegasificadora sinRendimiento(0, "T", &n, agenda(), 0, 3, 1, {}, fichas(1.0));
  sinRendimiento.PrepararMemoria(nullptr, g.get());
  EXPECT_THROW(sinRendimiento.RegistrarFichas(nullptr), std::runtime_error);
  // Older sheets get the fixed own-consumption coefficients whatever they stored.
  TFichaRegasificadora vieja;
  vieja.QGN_ConsumosPropios_cb = 0.5;
  vieja.DespuesDeLeer(121, 0);
  EXPECT_DOUBLE_EQ(vieja.QGN_ConsumosPropios_ca, 0.67);
  EXPECT_DOUBLE_EQ(vieja.renRegas, 1 - 0.00176);
}

// A node fed by a supply at 8 USD/MBTU of lower heating value and drained by a fixed fuel demand:
// the node's price is per MBTU of upper heating value, 8 x PCI / PCS; a demand with a failure step
// of depth 0.1 leaves 10% unserved when its cost is below the supply's.
TEST_F(Combustibles, PrecioDelNodoYFallaDeLaDemandaEnElDespacho) {
  auto g = globsDePrueba({10, 14});
  auto c = combustible(0.75, 48e6, 53e6);
  TNodoCombustible n(0, "N", c.get());
  TSuministroSimpleCombustible s(0, "S", nullptr, &n, fichasSuministro());
  TDemandaCombustible d;
  d.nombre = "D";
  d.NodoComb = &n;
  d.falla_profundidad = {0.1};
  d.falla_costo = {20};  // USD/MWh of heat, below the supply's 27.3
  prepararPaso1(*g, {&n, &s, &d}, {&s}, d);
  s.PrepararPaso_ps();
  d.PrepararPaso_ps();
  std::unique_ptr<TMIPSimplex> spx;
  ASSERT_EQ(despachar({&n, &s, &d}, spx), 0);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_NEAR(d.QD[k], 5.0, 1e-12);
    EXPECT_NEAR(d.QF[0][k], 0.5, 1e-9);
    EXPECT_NEAR(s.Q[k], 4.5, 1e-9);
    EXPECT_NEAR(d.Q[k], -4.5, 1e-9);
    EXPECT_NEAR(n.cmg[k], 8 * 48.0 / 53.0, 1e-9);
  }
  EXPECT_NEAR(s.cdp, s.PrecioOperativo * 4.5 * 24, 1e-6);
  EXPECT_NEAR(d.cdp, 0.5 * 24 * 36 * 20, 1e-6);
}

// A pipeline from the supply's node A to the demand's node B delivers 90% of its flow: it leaves
// A's balance whole and enters B's at 90%, so the supply sends 5 / 0.9 and B's price is A's over
// 0.9. A pipeline missing from either node's row moves the flows or the prices.
TEST_F(Combustibles, GasoductoEntraEnLasFilasDeSusDosNodos) {
  auto g = globsDePrueba({10, 14});
  auto c = combustible(0.75, 48e6, 53e6);
  TNodoCombustible a(0, "A", c.get()), b(0, "B", c.get());
  TSuministroSimpleCombustible s(0, "S", nullptr, &a, fichasSuministro());
  auto fa = std::make_unique<TFichasLPD>(0, "lpd", nullptr, typeid(TFichaArcoCombustible));
  fa->Add(std::make_unique<TFichaArcoCombustible>(0, std::make_unique<TFecha>(0.0), nullptr, TDAofNReal{0.9},
                                                  TDAofNReal{0.0}, TDAofNReal{100.0}, 1, 0));
  TArcoCombustible arco(0, "G", nullptr, &a, &b, std::move(fa));
  TDemandaCombustible d;
  d.nombre = "D";
  d.NodoComb = &b;
  d.falla_profundidad = {1.0};
  d.falla_costo = {1000};
  prepararPaso1(*g, {&a, &b, &s, &arco, &d}, {&s, &arco}, d);
  s.PrepararPaso_ps();
  d.PrepararPaso_ps();
  std::unique_ptr<TMIPSimplex> spx;
  ASSERT_EQ(despachar({&a, &b, &s, &arco, &d}, spx), 0);
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(d.QF[0][k], 0.0, 1e-9);
    EXPECT_NEAR(arco.Q[k], 5.0 / 0.9, 1e-9);
    EXPECT_NEAR(s.Q[k], 5.0 / 0.9, 1e-9);
    EXPECT_NEAR(a.cmg[k], 8 * 48.0 / 53.0, 1e-9);
    EXPECT_NEAR(b.cmg[k], 8 * 48.0 / 53.0 / 0.9, 1e-9);
  }
}

// Without a future-cost table the stock is one column kept between the sheet's minimum and
// maximum, and the send-out of every block at most QGN_Max.
TEST_F(Combustibles, RegasificadoraAcotaElStockEntreMinimoYMaximo) {
  auto g = globsDePrueba({10, 14});
  TNodoCombustible n(0, "N", nullptr);
  auto l = std::make_unique<TFichasLPD>(0, "lpd", nullptr, typeid(TFichaRegasificadora));
  l->Add(std::make_unique<TFichaRegasificadora>(0, std::make_unique<TFecha>(0.0), 800, 5000, 0, 0, 10, 0, 0));
  TRegasificadora t(0, "T", &n,
                    std::make_unique<TAgendaCargosGNL>(TFecha(fechaDt(2020, 1, 1)), 1, 1, 1, 1, TDAOfBoolean{}), 1000,
                    3, 1, {}, std::move(l));
  t.PrepararMemoria(nullptr, g.get());
  t.RegistrarFichas(nullptr);
  int32_t ivar = 1, ivae = 1, ires = 1;
  t.ReservarIndicesLP(ivar, ivae, ires);
  TSimplex spx(ires, ivar);
  t.FijarCotasLP(spx);
  const int32_t jV = t.ivar + 2;
  EXPECT_DOUBLE_EQ(spx.x_inf[jV], 800);
  EXPECT_DOUBLE_EQ(spx.x_inf[jV] + spx.x_sup[jV], 5000);
  for (int32_t k = 0; k < 2; ++k) {
    EXPECT_DOUBLE_EQ(spx.x_inf[t.ivar + k], 0);
    EXPECT_DOUBLE_EQ(spx.x_sup[t.ivar + k], 10);
  }
}
