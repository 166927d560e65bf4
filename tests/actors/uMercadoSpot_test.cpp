// Spot markets: the three kinds on a real solver (imports, exports, fixed power, units, caps and
// margins), the refused sheets and terminals, and the hours of the week of the weekly kind.
#include "actors/uMercadoSpot.h"

#include <gtest/gtest.h>

#include "actors/uMercadoSpotConDetalleHorarioSemanal.h"
#include "actors/uMercadoSpot_postizado.h"
#include "tests/actors/red_prueba.h"
#include "tests/mensaje_de.h"

using namespace red_prueba;

namespace {

// Checks spot-market actors by solving a small dispatch around node N1 and comparing power, cost
// and marginal values with figures worked out by hand. Each dispatch test follows one order: build
// the scene, add a sheet to the market, prepare the actors, put the sheet in force through pa,
// write the price into the source's terminal, draw availability, prepare the step and solve.
// Results are read from the market and the solver only after that. Other tests stop earlier,
// reading sheets from text or expecting an error while memory or sheets are prepared.
class Mercados : public ::testing::Test {
 protected:
  // Runs again before every test of the fixture, so these registrations have to tolerate being
  // repeated in one process.
  void SetUp() override {
    registrarClasesActoresPrueba();
    uMercadoSpot_Inicializar();
    uMercadoSpot_postizado_Inicializar();
    uMercadoSpotConDetalleHorarioSemanal_Inicializar();
  }
};

// One block of 10 h at N1: a generator at 50 USD/MWh, a load and the market.
TEST_F(Mercados, MercadoSpotImportaExportaOFija) {
  struct Caso {
    const char* que;
    int32_t unidades;
    NReal fdisp, Pmin, Pmax, precio, carga;
    // cvSpot is compared only in the row without units; the others derive the expected value from
    // the node's marginal cost.
    NReal P, cdp, cvSpot;
  };
  // The generator at 50 sets the direction: at 20 the market covers the whole load of 80, at 80 it
  // sells its 50 limit. With fdisp 0.5 the maximum is 100 x 0.5 = 50, not multiplied by the three
  // units. In the fourth row the range is only 0.5 MW wide, so 100.5 is imposed although 90 is
  // dearer than the generator.
  const Caso casos[] = {
      {"importa lo que pide el nodo", 1, 1.0, -50, 100, 20, 80, 80, 80 * 20 * 10, 50},
      {"exporta al precio mayor", 1, 1.0, -50, 100, 80, 80, -50, -50 * 80 * 10, 50},
      {"sin sorteo: limites por fdisp", 3, 0.5, -50, 100, 20, 80, 50, 50 * 20 * 10, 50},
      {"limites a menos de 1 MW: fija el maximo", 1, 1.0, 100, 100.5, 90, 200, 100.5, 100.5 * 90 * 10, 50},
      {"sin unidades operables", 0, 1.0, -50, 100, 20, 80, 0, 0, 10000},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.que);
    TEscenaRed e({10});
    TMercadoSpot m(0, "M", nullptr, nullptr, unidades(k.unidades), nullptr, &e.n1, &e.fuente, "precio");
    m.lpd = std::make_unique<TFichasLPD>(0, "lpd", &m, typeid(TFichaMercadoSpot));
    // The list added to below takes ownership; f stays as a borrowed pointer, valid while m keeps
    // its sheets.
    auto* f = new TFichaMercadoSpot(0, std::make_unique<TFecha>(), nullptr, k.Pmin, k.Pmax, k.fdisp);
    m.lpd->Add(std::unique_ptr<TCosa>(f));
    TActorPrueba gen("G", &e.n1, 50.0, 1000);
    TCargaFija carga("C", &e.n1, {k.carga});
    e.preparar(m);
    e.preparar(gen);
    e.preparar(carga);
    m.pa = f;
    e.fuente.bornera[0] = k.precio;
    m.SortearDisponibilidad(false);
    m.PrepararPaso_ps();
    ASSERT_EQ(e.despachar({&gen, &carga, &m}), 0);
    EXPECT_NEAR(m.P[0], k.P, 1e-9);
    EXPECT_NEAR(m.cdp, k.cdp, 1e-6);
    if (k.unidades > 0) {
      EXPECT_NEAR(m.cv_Spot[0], e.n1.cmg[0] - m.Lambda_P[0], 1e-9);
    } else {
      EXPECT_EQ(m.cv_Spot[0], k.cvSpot);
      EXPECT_EQ(m.Lambda_P[0], 0.0);
      std::string s;
      EXPECT_FALSE(m.NombreColumnaLP(3, s));
    }
  }
}

// Blocks of 3 h and 7 h: the market's column costs its price by the block's hours in the
// objective, so the problem's value is the step's cost the market reports.
TEST_F(Mercados, MercadoSpotCuestaElPrecioPorLasHorasDelPoste) {
  TEscenaRed e({3, 7});
  TMercadoSpot m(0, "M", nullptr, nullptr, unidades(1), nullptr, &e.n1, &e.fuente, "precio");
  m.lpd = std::make_unique<TFichasLPD>(0, "lpd", &m, typeid(TFichaMercadoSpot));
  auto* f = new TFichaMercadoSpot(0, std::make_unique<TFecha>(), nullptr, -50, 100, 1.0);
  m.lpd->Add(std::unique_ptr<TCosa>(f));
  // With no generator in the scene, the market alone must meet 80 and 60 MW, both within its
  // maximum of 100.
  TCargaFija carga("C", &e.n1, {80, 60});
  e.preparar(m);
  e.preparar(carga);
  m.pa = f;
  e.fuente.bornera[0] = 20;
  m.SortearDisponibilidad(false);
  m.PrepararPaso_ps();
  ASSERT_EQ(e.despachar({&carga, &m}), 0);
  EXPECT_NEAR(m.P[0], 80, 1e-9);
  EXPECT_NEAR(m.P[1], 60, 1e-9);
  // 20 x (240 + 420) = 13200. The solver's objective carries this cost with the opposite sign,
  // hence -costo below.
  const NReal costo = 20 * (80 * 3 + 60 * 7);
  EXPECT_NEAR(m.cdp, costo, 1e-6);
  EXPECT_NEAR(e.spx->valorObjetivo(), -costo, 1e-6);
}

TEST_F(Mercados, FichaViejaTomaElFactorDeDisponibilidadDeFdispPMax) {
  TCatalogoReferencias cat;
  // The two limits carry different factors, 0.1 and 0.8, so the check on fdisp tells which one
  // survives the reading.
  auto f = leerComo<TFichaMercadoSpot>("VERSION=15\n_= <+TFichaMercadoSpot>\nPmin= -5;\n"
                                       "fdispPMin= 0.1;\nPmax= 7;\nfdispPMax= 0.8;\n<-TFichaMercadoSpot>;\n",
                                       &cat);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Pmin, -5);
  EXPECT_EQ(f->Pmax, 7);
  EXPECT_EQ(f->fdisp, 0.8);
  auto g = leerComo<TFichaMercadoSpot_postizado>("VERSION=76\n_= <+TFichaMercadoSpot_postizado>\nfecha= 2020-01-01;\n"
                                                 "Pmin= [1| 0];\nPmax= [1| 1];\nactivarMargenExportador= 1;\n"
                                                 "deltaExportador= 4;\n<-TFichaMercadoSpot_postizado>;\n",
                                                 &cat);
  ASSERT_TRUE(g);
  // The text gives only deltaExportador; reading a sheet of this version must also bring its 4
  // into deltaImportador.
  EXPECT_EQ(g->deltaImportador, 4);
}

// A block-priced market of one block of 10 h at N1 with a generator at 50 USD/MWh and a load of 80.
struct TPostizado {
  // Declared first because the market, the generator and the load are built with the address of
  // e.n1; members are constructed in this order and destroyed in reverse.
  TEscenaRed e{{10}};
  TMercadoSpot_postizado m{0, "MP", nullptr, nullptr, unidades(1), nullptr, &e.n1};
  TFichaMercadoSpot_postizado* f = nullptr;
  TActorPrueba gen{"G", &e.n1, 50.0, 1000};
  TCargaFija carga{"C", &e.n1, {80}};

  TPostizado(NReal lo, NReal hi) {
    auto precios = std::make_unique<TListaDeCosas>(0, "p");
    precios->Add(std::make_unique<TFuenteAleatoria_Borne>(0, &e.fuente, "precio"));
    f = new TFichaMercadoSpot_postizado(0, std::make_unique<TFecha>(), nullptr, 1.0, 8.0, {lo}, {hi}, std::move(precios));
    m.lpd->Add(std::unique_ptr<TCosa>(f));
    e.preparar(m);
    e.preparar(gen);
    e.preparar(carga);
    m.pa = f;
  }
  // Returns the solver's status, 0 on success. Changes to the sheet's fields must come before this
  // call.
  int32_t despachar(NReal precio) {
    e.fuente.bornera[0] = precio;
    m.SortearDisponibilidad(false);
    m.PrepararPaso_ps();
    return e.despachar({&gen, &carga, &m});
  }
  // Meaningful only after despachar. With a single block, the import column is at ivar and the
  // export column right after it.
  NReal imp() const { return e.spx->valorVariable(m.ivar); }
  NReal exp() const { return e.spx->valorVariable(m.ivar + 1); }
};

TEST_F(Mercados, PostizadoSoloExportaSoloImportaYTopes) {
  struct Caso {
    const char* que;
    NReal lo, hi, precio;
    bool topeSale;
    NReal P;
  };
  // The first two rows trade against the price: selling at 20 what costs 50 to generate, and
  // buying at 80 instead of 50. Only the 10 MW nearest zero is traded, because the limits leave no
  // way to stay out.
  const Caso casos[] = {
      {"limites negativos: solo exporta, al menos 10", -50, -10, 20, false, -10},
      {"limites positivos: solo importa, al menos 10", 10, 50, 80, false, 10},
      {"importa mas barato", -50, 50, 20, false, 50},
      {"precio sobre topeSale: solo exporta", -50, 50, 80, true, -50},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.que);
    TPostizado t(k.lo, k.hi);
    t.f->topeSaleActivo = k.topeSale;
    t.f->topeSale = 70;
    ASSERT_EQ(t.despachar(k.precio), 0);
    EXPECT_NEAR(t.m.P[0], k.P, 1e-9);
    // Import and export prices differ by 0.002 USD/MWh: never both in one block.
    EXPECT_NEAR(t.imp() * t.exp(), 0.0, 1e-9);
    // Exports give a negative cost, as in -50 x 80 x 10 = -40000. The tolerance also shows that
    // the 0.002 spread stays out of cdp: even half of it over 500 MWh would add 0.5.
    EXPECT_NEAR(t.m.cdp, k.P * k.precio * 10, 1e-6);
  }
}

TEST_F(Mercados, PostizadoConMargenReparteElBeneficio) {
  TPostizado t(-50, 50);
  t.f->activarMargenExportador = true;
  t.f->deltaImportador = 5;
  t.f->deltaExportador = 3;
  ASSERT_EQ(t.despachar(20), 0);
  EXPECT_NEAR(t.m.P[0], 50, 1e-9);
  // 50 MW over 10 h is 500 MWh, paid at 20 + 5 = 25, still below the generator's 50. The margin of
  // 5 goes to the other market as its export benefit.
  EXPECT_NEAR(t.m.Costo[0], 500 * 25, 1e-6);
  EXPECT_NEAR(t.m.otroMercado_BeneficiosExpo[0], 500 * 5, 1e-6);
  TPostizado x(-50, 50);
  x.f->activarMargenExportador = true;
  x.f->deltaExportador = 3;
  ASSERT_EQ(x.despachar(90), 0);
  EXPECT_NEAR(x.m.P[0], -50, 1e-9);
  // The node's price exists only once the step is solved. With the generator marginal at 50, fx is
  // 53: the market earns 500 x 53 and the other side keeps (90 - 53) x 500 = 18500.
  const NReal fx = x.e.n1.cmg[0] + 3;
  EXPECT_NEAR(x.m.Costo[0], -500 * fx, 1e-6);
  EXPECT_NEAR(x.m.otroMercado_BeneficiosImpo[0], (90 - fx) * 500, 1e-6);
}

TEST_F(Mercados, PostizadoRechazaArraysCortosYBornesInexistentes) {
  // Two blocks, so each array needs two entries; every row below shortens exactly one of them.
  TEscenaRed e({10, 14});
  auto fichaCon = [&](TDAofNReal lo, TDAofNReal hi, int nPrecios, const char* borne) {
    auto precios = std::make_unique<TListaDeCosas>(0, "p");
    for (int i = 0; i < nPrecios; ++i) precios->Add(std::make_unique<TFuenteAleatoria_Borne>(0, &e.fuente, borne));
    return std::make_unique<TFichaMercadoSpot_postizado>(0, std::make_unique<TFecha>(fechaDt(2020, 1, 1)), nullptr, 1.0,
                                                         8.0, lo, hi, std::move(precios));
  };
  struct Caso {
    TDAofNReal lo, hi;
    int n;
    const char* clave;
  };
  for (const Caso& k : {Caso{{0}, {1, 1}, 2, "Pmin"}, Caso{{0, 0}, {1}, 2, "Pmax"},
                        Caso{{0, 0}, {1, 1}, 1, "fuentesAleatoriasCostosVariablesPorPoste"}}) {
    TMercadoSpot_postizado m(0, "Corto", nullptr, nullptr, unidades(1), nullptr, &e.n1);
    m.lpd->Add(fichaCon(k.lo, k.hi, k.n, "precio"));
    const std::string msg = mensajeDe([&] { m.PrepararMemoria(nullptr, e.g.get()); });
    EXPECT_NE(msg.find("\"Corto\""), std::string::npos) << msg;
    EXPECT_NE(msg.find(std::string(k.clave) + " tiene"), std::string::npos) << msg;
  }
  TMercadoSpot_postizado m(0, "SinBorne", nullptr, nullptr, unidades(1), nullptr, &e.n1);
  m.lpd->Add(fichaCon({0, 0}, {1, 1}, 2, "no_hay"));
  // The lengths are right here, so memory preparation passes and the unknown terminal surfaces
  // only when the sheets are registered.
  m.PrepararMemoria(nullptr, e.g.get());
  EXPECT_THROW(m.RegistrarFichas(nullptr), EBorneSinDefinir);
  // The single-price kind: the terminal at memory preparation.
  TMercadoSpot s(0, "S", nullptr, nullptr, unidades(1), nullptr, &e.n1, &e.fuente, "no_hay");
  EXPECT_THROW(s.PrepararMemoria(nullptr, e.g.get()), EBorneSinDefinir);
}

TEST_F(Mercados, DetalleSemanalRecorreLasHorasDeLaSemana) {
  // A step of 2 h from Saturday 23:00: hour 167, then Sunday 00:00 (hour 0).
  TEscenaRed e({2});
  e.g->FechaInicioDelPaso = std::make_unique<TFecha>(fechaDt(2020, 1, 4, 23));
  // Every other hour is zero, so reading a wrong hour would shift the averages checked below.
  TDAofNReal pmin(168, 0.0), pmax(168, 0.0), delta(168, 0.0);
  pmax[167] = 10;
  pmax[0] = 20;
  pmin[167] = -4;
  delta[167] = 6;
  delta[0] = 2;
  TMercadoSpotDetalleHorarioSemanal m(0, "W", nullptr, nullptr, unidades(1), nullptr, &e.n1, &e.fuente, "precio");
  m.lpd = std::make_unique<TFichasLPD>(0, "lpd", &m, typeid(TFichaMercadoSpotDetalleHorarioSemanal));
  auto* f = new TFichaMercadoSpotDetalleHorarioSemanal(0, std::make_unique<TFecha>(), nullptr, 1.0, pmin, pmax, delta);
  m.lpd->Add(std::unique_ptr<TCosa>(f));
  e.preparar(m);
  m.pa = f;
  // Hours count from Sunday 00:00, so Saturday 23:00 is 6 x 24 + 23 = 167, and the next hour wraps
  // round to 0.
  EXPECT_EQ(m.HoraDeLaSemanaDelPaso(), 167);
  e.fuente.bornera[0] = 30;
  m.SortearDisponibilidad(false);
  m.PrepararPaso_ps();
  // Limits and margin are averaged over the step's two hours: (10 + 20) / 2 = 15, (-4 + 0) / 2 =
  // -2, and the price 30 plus (6 + 2) / 2 gives 34.
  EXPECT_DOUBLE_EQ(m.PMaxDisponible[0], 15);
  EXPECT_DOUBLE_EQ(m.PMinDisponible[0], -2);
  EXPECT_DOUBLE_EQ(m.cv[0], 34);

  // Shortened through the borrowed pointer after a good run, so the same market must refuse its
  // sheet when memory is prepared again.
  f->Pmaxs.resize(24);
  const std::string msg = mensajeDe([&] { m.PrepararMemoria(nullptr, e.g.get()); });
  EXPECT_NE(msg.find("Pmaxs tiene 24 valores y tiene que tener 168"), std::string::npos) << msg;
}

}  // namespace
