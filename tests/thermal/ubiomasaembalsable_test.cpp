// The storable-biomass plant: the stock dynamics and payments of a step as a table of cases on the
// mixed-integer solver, the stock valued with the future-cost table or an imposed value, the
// plant's named state, the capacity's rent and the refusal of a zero power.
#include "thermal/ubiomasaembalsable.h"

#include <gtest/gtest.h>

#include <sstream>

#include "state/uEstados.h"
#include "termicas_prueba.h"

using namespace termicas_prueba;

namespace {

// Steps of 5 h (blocks of 2 h and 3 h). A contract of 87 600 MWh a year brings Ec = 50 MWh per
// step; machines of 10 MW make Eu = 50 MWh; one month of contract, EAmax = 7300 MWh, fits in the
// stock. Contracted energy at 20 USD/MWh, energy burnt or spilled at 30.
std::unique_ptr<TBiomasaEmbalsable> planta(int n, NReal stock, NReal PMax = 10, bool imponer = false,
                                           NReal cveaImpuesto = 0) {
  auto f = std::make_unique<TFichaBiomasaEmbalsable>(0, fecha0(), nullptr, 0.8, 100, PMax, 20, 30, cveaImpuesto);
  return std::make_unique<TBiomasaEmbalsable>(0, "B1", nullptr, nullptr, unidades(n), fichas(std::move(f)), nullptr,
                                              87600, 1, 3, stock, imponer);
}

TBiomasaEmbalsable& bio(Sistema& s) { return static_cast<TBiomasaEmbalsable&>(*s.planta); }

}  // namespace

TEST(TBiomasaEmbalsable, DinamicaDelStockPorTabla) {
  struct Caso {
    const char* nombre;
    int n;
    NReal stock, PMax;
    TDAofNReal D;
    const TDAofNReal* forzada;
    NInt U, despachadas;
    NReal vertida, stockSiguiente, pagos;
  };
  const TDAofNReal f20{20};
  const std::vector<Caso> casos = {
      {"solo lo que llega", 3, 0, 10, {30, 30}, nullptr, 1, 1, 0, 0, 1000 + 50 * 30},
      // Stock and deliveries of 75 MWh run one machine of 50 MWh for the step, not two, of three.
      {"el stock limita las maquinas", 3, 25, 10, {30, 30}, nullptr, 1, 1, 0, 25, 1000 + 50 * 30},
      {"tres maquinas", 3, 100, 10, {30, 30}, nullptr, 3, 3, 0, 0, 1000 + 150 * 30},
      {"se guarda", 3, 100, 10, {0, 0}, nullptr, 3, 0, 0, 150, 1000},
      // Full: the deliveries that do not fit are spilled and paid.
      {"lleno vierte", 3, 7300, 10, {0, 0}, nullptr, 3, 0, 50, 7300, 1000 + 50 * 30},
      {"sin maquinas vierte el exceso", 0, 7290, 10, {30, 30}, nullptr, 0, 0, 40, 7300, 1000 + 40 * 30},
      {"sin stock para un paso", 3, 0, 20, {30, 30}, nullptr, 0, 0, 0, 50, 1000},
      // A forcing of 20 MW: trunc(20 / 10 + 0.5) = 2 machines.
      {"forzada", 3, 100, 10, {30, 30}, &f20, 3, 2, 0, 50, 1000 + 100 * 30},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Sistema s({2, 3}, c.D);
    s.g->estado = CES_SIMULANDO;
    s.preparar(planta(c.n, c.stock, c.PMax), c.forzada);
    auto& p = bio(s);
    p.InicioCronica();
    EXPECT_DOUBLE_EQ(p.Ec, 50);
    EXPECT_DOUBLE_EQ(p.Eu, c.PMax * 5);
    EXPECT_DOUBLE_EQ(p.EAmax, 7300);
    s.sortear(false);
    ASSERT_GE(s.despachar(), 0);
    EXPECT_EQ(p.U, c.U);
    EXPECT_EQ(s.columnas, c.U > 0 ? 3 : 0);
    EXPECT_EQ(p.NMaquinasDespachadas, c.despachadas);
    EXPECT_NEAR(p.EnergiaVertida_TOP, c.vertida, 1e-7);
    EXPECT_NEAR(p.X_EA_Siguiente, c.stockSiguiente, 1e-7);
    EXPECT_NEAR(p.Pagos_TOP, c.pagos, 1e-6);
    EXPECT_NEAR(p.Ingreso_PorDisponibilidad, 1000, 1e-9);
    EXPECT_NEAR(p.cdp, c.pagos - 1000, 1e-6);
    // The balance closes: stock + deliveries = burnt + spilled + carried over.
    EXPECT_NEAR(c.stock + p.Ec, p.EnergiaDespachada_DOP + p.EnergiaVertida_TOP + p.X_EA_Siguiente, 1e-7);
    for (size_t k = 0; k < 2; ++k) {
      EXPECT_NEAR(p.P[k], c.despachadas * p.Pu, 1e-9);
      if (c.U == 0) {
        EXPECT_EQ(p.cv_Spot[k], CV_Indisponible());
      }
    }
    p.RestaurarEstado();
    EXPECT_NEAR(p.X_EA, c.stockSiguiente, 1e-7);
  }
}

// The published cvea is the table's slope at the next step: at the lower edge the slope above, at
// the upper edge the slope below, else the mean of the table's two sides; cvea = -slope x
// fActPaso. The step problem values the next stock by the table's envelope over the stocks the
// step can reach (from stock + 50 - 150 to stock + 50 here), one segment per cell it touches;
// with the envelope off, by cvea on one next-stock column.
TEST(TBiomasaEmbalsable, ValorDelStockDesdeLaTabla) {
  // Three points 0, 3650, 7300 MWh with costs 9000, 5350, 3525: slopes -1 and -0.5 USD/MWh.
  struct Caso {
    NReal stock;
    bool envolvente;
    std::vector<NReal> tramos;  // the segments' values; one column of cvea when empty
  };
  for (const Caso& c : std::vector<Caso>{{0, true, {0.5}},
                                         {1000, true, {0.5}},
                                         {3650, true, {0.5, 0.25}},
                                         {7300, true, {0.25}},
                                         {3650, false, {}},
                                         {7300, false, {}}}) {
    const NReal stock = c.stock;
    SCOPED_TRACE(std::to_string(stock) + (c.envolvente ? " envolvente" : " pendiente"));
    Sistema s({2, 3}, {30, 30});
    s.g->estado = CES_OPTIMIZANDO;
    s.preparar(planta(3, 0));
    auto& p = bio(s);
    int32_t ixr = 0, ixd = 0, a1 = 0, a2 = 0;
    p.DimensionarEstado(ixr, ixd, a1, a2);
    ASSERT_EQ(ixr, 1);
    auto tabla = std::make_shared<TAdminEstados>(1, 0, 3);
    p.DeclararVariablesDeEstado(*tabla);
    EXPECT_EQ(tabla->defsContinuas[0]->nombre, "B1_EA");
    EXPECT_EQ(tabla->defsContinuas[0]->unidades, "MWh");
    tabla->ClearElEspacioTiempo(*s.g->fechaIniOpt, *s.g->fechaFinOpt, s.g->HorasDelPaso, nullptr, false);
    const NReal cf[3] = {9000, 5350, 3525};
    for (size_t k = 0; k < 3; ++k) (*tabla->constelacion->CF)[2][k] = cf[k];
    s.g->CF = tabla;
    s.g->kPasoOpt = 1;
    s.g->fActPaso = 0.5;
    tabla->xr[0] = stock;
    p.LeerEstadoDesdeCF();
    EXPECT_DOUBLE_EQ(p.X_EA, stock);
    NReal dMas = 0, dMenos = 0, fraccion = 0;
    NInt borde = 0;
    tabla->derivadaConBorde(0, 2, dMas, dMenos, borde, fraccion);
    const NReal d = borde < 0 ? dMas : borde > 0 ? dMenos : (dMas + dMenos) / 2;
    const NReal esperado = -0.5 * d;
    if (stock == 0 || stock == 7300) {
      EXPECT_DOUBLE_EQ(esperado, stock == 0 ? 0.5 : 0.25);
    }
    p.valorizarPorEnvolvente = c.envolvente;
    s.sortear(false);
    s.cargar();
    EXPECT_NEAR(p.cvea, esperado, 1e-9);
    if (c.tramos.empty()) {
      EXPECT_EQ(p.nSegmentosLP, 0);
      EXPECT_NEAR(s.spx->leerElemento(s.spx->nf, p.ivar + 2), esperado, 1e-9);
      continue;
    }
    // Room for two segments (3 grid points); the unused one is fixed at 0.
    ASSERT_EQ(p.nSegmentosLP, 2);
    ASSERT_EQ(p.valorizacion.nSegmentos, static_cast<int32_t>(c.tramos.size()));
    NReal largo = 0;
    for (size_t i = 0; i < c.tramos.size(); ++i) {
      EXPECT_NEAR(s.spx->leerElemento(s.spx->nf, p.ivar + 2 + static_cast<int32_t>(i)), c.tramos[i], 1e-9);
      largo += p.valorizacion.longitud[i];
    }
    EXPECT_NEAR(largo, 7300, 1e-9);
    std::string n;
    ASSERT_TRUE(p.NombreColumnaLP(p.ivar + 3, n));
    EXPECT_EQ(n, "B1_Xs_EA_Tramo2");
    // Solved, the segments' stock row still closes the balance with the step's deliveries.
    ASSERT_GE(s.despachar(), 0);
    EXPECT_NEAR(stock + p.Ec, p.EnergiaDespachada_DOP + p.EnergiaVertida_TOP + p.X_EA_Siguiente, 1e-7);
  }
}

// With an imposed value the plant declares no state, starts every point from half a year of
// contract and values its stock at the imposed value times the index multiplier (1 without sources).
TEST(TBiomasaEmbalsable, ValorImpuesto) {
  Sistema s({2, 3}, {30, 30});
  s.g->estado = CES_OPTIMIZANDO;
  s.preparar(planta(3, 0, 10, true, 12));
  auto& p = bio(s);
  int32_t ixr = 0, ixd = 0, a1 = 0, a2 = 0;
  p.DimensionarEstado(ixr, ixd, a1, a2);
  EXPECT_EQ(ixr, 0);
  p.LeerEstadoDesdeCF();
  EXPECT_DOUBLE_EQ(p.X_EA, 43800);
  s.sortear(false);
  s.cargar();
  EXPECT_DOUBLE_EQ(p.cvea, 12);
}

// One machine burning at 30 USD/MWh while the backup at 1000 sets the price: the rent is the price
// less the cost of one more MWh burnt, 30 plus the value the balance gives the biomass (the imposed
// 12 USD/MWh of the stock that would be carried over).
TEST(TBiomasaEmbalsable, LambdaPEsLaRentaDeLaCapacidad) {
  for (const auto& [cvea, lambda] : std::vector<std::pair<NReal, NReal>>{{0, 970}, {12, 958}}) {
    SCOPED_TRACE(cvea);
    Sistema s({2, 3}, {30, 30});
    s.g->estado = CES_SIMULANDO;
    s.preparar(planta(3, 10, 10, true, cvea));
    bio(s).InicioCronica();
    s.sortear(false);
    ASSERT_GE(s.despachar(), 0);
    ASSERT_EQ(bio(s).NMaquinasDespachadas, 1);
    for (size_t k = 0; k < 2; ++k) {
      EXPECT_NEAR(bio(s).Lambda_P[k], lambda, 1e-6);
      EXPECT_NEAR(bio(s).cv_Spot[k], 1000 - lambda, 1e-6);
    }
  }
}

TEST(TBiomasaEmbalsable, PotenciaCeroSeRechaza) {
  Sistema s({2, 3}, {30, 30});
  try {
    s.preparar(planta(3, 0, 0));
    FAIL() << "sin error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "TBiomasaEmbalsable: central \"B1\", ficha del 1899-12-30: PMax debe ser positivo (vale 0)");
  }
}

TEST(TBiomasaEmbalsable, TextosYNombres) {
  ubiomasaembalsable_Inicializar();
  Sistema s({2, 3}, {30, 30});
  s.g->estado = CES_SIMULANDO;
  s.preparar(planta(3, 100));
  auto& p = bio(s);
  p.InicioCronica();
  s.sortear(false);
  ASSERT_GE(s.despachar(), 0);
  std::string n;
  ASSERT_TRUE(p.NombreColumnaLP(p.ivar + 2, n));
  EXPECT_EQ(n, "B1_Xs_EA");
  ASSERT_TRUE(p.NombreFilaLP(p.ires, n));
  EXPECT_EQ(n, "dinamica(EA)");
  EXPECT_EQ(p.pa->InfoAd(), "PMáx= 10 MW, PE= 50 USD/MWh, fd= 0.8 p.u., TMR= 100 hs");
  EXPECT_DOUBLE_EQ(p.PotenciaFirme(), 3 * 10 * 0.8);
  std::ostringstream d;
  p.VolcarDatosDelPaso(d, '#');
  EXPECT_EQ(d.str(), "TBiomasaEmbalsable, B1\n#PEC[USD/MWh]= 20.000\n#PMAx[MW]= 10.000\n#X_EA=  1.0000000000000000E+002\n\n")
      << d.str();
}
