// Spot price of a node by merit order.
#include "actors/unodos.h"

#include <gtest/gtest.h>

#include "tests/actors/actores_prueba.h"

namespace {

// A supplier with a fixed variable cost and power, the same whatever block is asked for. Its
// cv_Spot has a single entry, so it serves only runs of one block. When esOferente is false the
// power is still written, but the returned false tells the node not to count it.
struct TOferente : TActorUniNodal {
  NReal p;
  bool esOferente;
  TOferente(NReal cv, NReal p_, bool esOferente_ = true) : p(p_), esOferente(esOferente_) { cv_Spot = {cv}; }
  bool OfertaEnSpot(int32_t, NReal& potencia) const override {
    potencia = p;
    return esOferente;
  }
};

// A consumer with a fixed served load. It reports a failure when pFalla1 exceeds EpsilonMaquina
// and hands over costo1 in either case, so the node has to look at the flag before using the cost.
struct TConsumidor : TActorUniNodal {
  NReal servida, pFalla1, costo1;
  TConsumidor(NReal s, int32_t prioridad = 0, NReal pf = 0, NReal c = 0) : servida(s), pFalla1(pf), costo1(c) {
    Prioridad_DemSpot = prioridad;
  }
  bool DemandaEnSpot(int32_t, NReal& s, bool& falla, NReal& costo) const override {
    s = servida;
    falla = pFalla1 > EpsilonMaquina;
    costo = costo1;
    return true;
  }
};

TEST(Nodos, SpotPorMerito) {
  auto g = globsDePrueba({5});
  struct Of {
    NReal cv, p;
    bool esOferente = true;
  };
  struct Dem {
    NReal servida;
    int32_t prioridad = 0;
    NReal pFalla = 0, costo = 0;
  };
  struct Caso {
    const char* desc;
    std::vector<Of> ofertas;
    std::vector<Dem> demandas;
    NReal spot;
  };
  // Listed out of cost order on purpose: sorted they are 50 MW at 20, 50 at 40 and 100 at 90. For
  // 80 MW the first is not enough and the second brings the stack to 100, above 80 * 1.005 = 80.4,
  // so the price is 40. Taken as listed, the 100 MW at 90 would have covered the load alone.
  const std::vector<Of> tres = {{90, 100}, {20, 50}, {40, 50}};
  const std::vector<Caso> casos = {
      {"80 MW: the second supplier sets the price", tres, {{80}}, 40},
      {"200 MW: S not above D, factor 1.005, all stacked", tres, {{200}}, 90},
      {"250 MW: all stacked and still short", tres, {{250}}, 250},
      {"failure at 1200, capped at SpotMax", tres, {{80, 0, 5, 1200}}, 250},
      {"no supplier, load", {}, {{10}}, 250},
      {"no supplier, no load", {}, {}, 0},
      {"cheapest unavailable", {{10000, 50}, {20000, 50}}, {{10}}, 250},
      {"priority 1 ignored in load and failure", tres, {{80}, {500, 1, 5, 1200}}, 40},
      {"an unavailable supplier ends the stack", {{20, 50}, {10000, 10}, {20000, 100}}, {{80}}, 250},
      {"cheap enough after the first", {{20, 50}, {10000, 10}, {30, 100}}, {{80}}, 30},
      {"a listed non-supplier adds nothing", {{20, 50}, {30, 0, false}, {40, 50}}, {{60}}, 40},
      {"failure cost below the cap", tres, {{80, 0, 5, 120}}, 120},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.desc);
    TNodo n(0, "N1");
    n.PrepararMemoria(nullptr, g.get());
    n.LimpiarListasSpot();
    // Owns the actors while the node's lists keep plain pointers to them. Those pointers survive
    // the growth of the vector, because each actor has its own place on the heap.
    std::vector<std::unique_ptr<TActorNodal>> actores;
    for (const auto& o : c.ofertas) {
      actores.push_back(std::make_unique<TOferente>(o.cv, o.p, o.esOferente));
      // The lists are indexed by block; with one block of 5 h there is only entry 0.
      n.oferentes[0].push_back(actores.back().get());
    }
    for (const auto& d : c.demandas) {
      actores.push_back(std::make_unique<TConsumidor>(d.servida, d.prioridad, d.pFalla, d.costo));
      n.consumidores[0].push_back(actores.back().get());
    }
    n.EstimarSpotPorMerito();
    EXPECT_DOUBLE_EQ(n.spot[0], c.spot);
  }
}

TEST(Nodos, CmgDelDual) {
  auto g = globsDePrueba({5});
  TNodo n(0, "N1");
  n.PrepararMemoria(nullptr, g.get());
  // A node with a fixed demand and no supply: infeasible, so check the formula through a solver
  // whose dual is known: one column supplying the node at 30 USD/MWh for the 5 h block.
  TActorPrueba gen("G", &n, 30, 1000);
  gen.PrepararMemoria(nullptr, g.get());
  struct TCarga : TActorUniNodal {
    using TActorUniNodal::TActorUniNodal;
    // A fixed demand of 10 MW: a constant of -10 in the node's balance row, placed in the last
    // column, with no variable of its own.
    void CargarCoeficientesLP(TSimplex& spx) override { spx.sumarElemento(iresNodo(), spx.nc, -10); }
  } d(0, "D", nullptr, nullptr, nullptr, &n);
  d.PrepararMemoria(nullptr, g.get());
  std::unique_ptr<TMIPSimplex> spx;
  ASSERT_EQ(despachar({&n, &d, &gen}, spx), 0);
  // The dual is the cost of one more MW held for the whole block, 30 * 5 = 150, with a negative
  // sign. The node changes the sign and divides by the 5 hours to get 30 USD/MWh.
  EXPECT_NEAR(spx->multiplicadorRestriccion(1), -150, 1e-9);
  EXPECT_NEAR(n.cmg[0], 30, 1e-9);
}

TEST(Nodos, ClavesSegunLaVersion) {
  registrarClasesActoresPrueba();
  auto texto = [](const char* clase, int version, const std::string& cuerpo) {
    return "VERSION=" + std::to_string(version) + "\n_= <+" + clase + ">\nnombre= X;\n" + cuerpo + "<-" + clase + ">;\n";
  };
  // Shared by all the reads below and kept until the end, since it holds the references that
  // ResolverReferencias settles.
  TCatalogoReferencias cat;
  auto n150 = leerComo<TNodo>(texto("TNodo", 150, "ZonaFlucar= 3;\nSpotMax= 999;\n"), &cat);
  ASSERT_TRUE(n150);
  EXPECT_EQ(n150->ZonaFlucar, 3);
  EXPECT_EQ(n150->SpotMax, 250);  // not in files before 161
  auto n170 = leerComo<TNodo>(texto("TNodo", 170, "SpotMax= 300;\nSpotMin= 5;\n"), &cat);
  EXPECT_EQ(n170->SpotMax, 300);
  EXPECT_EQ(n170->SpotMin, 5);
  EXPECT_EQ(n170->DescClase(), "Nodo");
  EXPECT_EQ(n170->InfoAd(), "");

  // Load-flow codes are trimmed and empty ones dropped; the priority is read from 160 on.
  auto a = leerComo<TActorPrueba>(
      texto("TActorPrueba", 170, "nodo= <TNodo.N1>;\ncodigos_flucar= [3| a , ,b];\nPrioridad_DemSpot= 2;\n"), &cat);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->codigos_flucar, (TDAofString{"a", "b"}));
  EXPECT_EQ(a->Prioridad_DemSpot, 2);
  auto a150 = leerComo<TActorPrueba>(texto("TActorPrueba", 150, "Prioridad_DemSpot= 2;\n"), &cat);
  // The key is present in the text but its version is too old for it, so the default 0 stays.
  EXPECT_EQ(a150->Prioridad_DemSpot, 0);
  auto arco = leerComo<TArcoPrueba>(texto("TArcoPrueba", 170, "nodoA= <TNodo.N1>;\nnodoB= <TNodo.N2>;\n"), &cat);
  ASSERT_TRUE(arco);
  // The text gives no priority: an arc defaults to 1 where a plain actor defaults to 0, and
  // consumers of priority 1 don't count in the merit-order price.
  EXPECT_EQ(arco->Prioridad_DemSpot, 1);

  // Generators: older files are not low-cost must-run.
  auto g61 = leerComo<TGeneradorPrueba>(texto("TGeneradorPrueba", 61, ""), &cat);
  EXPECT_FALSE(g61->LowCostMustRun);
  auto g170 = leerComo<TGeneradorPrueba>(
      texto("TGeneradorPrueba", 170, "TonCO2xMWh= 0.5;\nLowCostMustRun= 1;\nflg_CalcularGradienteDeInversion= 1;\n"), &cat);
  EXPECT_EQ(g170->TonCO2xMWh, 0.5);
  EXPECT_TRUE(g170->LowCostMustRun);
  // This key is not in the text, so the flag keeps its default even at a version that reads the
  // other two.
  EXPECT_FALSE(g170->CleanDevelopmentMechanism);
  EXPECT_TRUE(g170->flg_CalcularGradienteDeInversion);

  // The references wait for the case to resolve them.
  TListaDeCosasConNombre nodos(0, "nods");
  nodos.Add(std::make_unique<TNodo>(0, "N1"));
  nodos.Add(std::make_unique<TNodo>(0, "N2"));
  // Names are matched against this list, so both nodes must be in it beforehand. The list owns
  // them, and the actor and the arc only point to them.
  cat.ResolverReferencias(nodos);
  EXPECT_EQ(a->nodo.get(), nodos.Items(0));
  EXPECT_EQ(arco->nodoB.get(), nodos.Items(1));
  // The arc answers for the node at its A end; the actor below, tied to N1, must deny N2.
  EXPECT_TRUE(arco->ConectadoA(static_cast<TNodo*>(nodos.Items(0))));
  EXPECT_FALSE(a->ConectadoA(static_cast<TNodo*>(nodos.Items(1))));
}

}  // namespace
