// Spot price of a node by merit order.
#include "actors/unodos.h"

#include <gtest/gtest.h>

#include "tests/actors/actores_prueba.h"

namespace {

struct TOferente : TActorUniNodal {
  NReal p;
  bool esOferente;
  TOferente(NReal cv, NReal p_, bool esOferente_ = true) : p(p_), esOferente(esOferente_) { cv_Spot = {cv}; }
  bool OfertaEnSpot(int32_t, NReal& potencia) const override {
    potencia = p;
    return esOferente;
  }
};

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
    std::vector<std::unique_ptr<TActorNodal>> actores;
    for (const auto& o : c.ofertas) {
      actores.push_back(std::make_unique<TOferente>(o.cv, o.p, o.esOferente));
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
    void CargarCoeficientesLP(TSimplex& spx) override { spx.sumarElemento(iresNodo(), spx.nc, -10); }
  } d(0, "D", nullptr, nullptr, nullptr, &n);
  d.PrepararMemoria(nullptr, g.get());
  std::unique_ptr<TMIPSimplex> spx;
  ASSERT_EQ(despachar({&n, &d, &gen}, spx), 0);
  EXPECT_NEAR(spx->multiplicadorRestriccion(1), -150, 1e-9);
  EXPECT_NEAR(n.cmg[0], 30, 1e-9);
}

}  // namespace
