#include "engine/uriesgocf.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/uglobs.h"
#include "state/uEstados.h"

namespace {

struct CasoRiesgo {
  const char* nombre;
  std::vector<NReal> costos;
  int nDisc;
  NReal prob, car;
  bool cvar;
  NReal valor;
  int m;
  std::vector<NReal> histo;
};

TEST(CombinarCostosDePunto, TablaDeCasos) {
  const std::vector<CasoRiesgo> casos = {
      // sorted 40 30 20 10; m = 1, T = Q = 40, M = 25
      {"ejemplo", {10, 20, 30, 40}, 2, 0.25, 0.5, true, 32.5, 1, {40, 10}},
      {"ejemplo VaR", {10, 20, 30, 40}, 2, 0.25, 0.5, false, 32.5, 1, {40, 10}},
      // m = 2: T = 35, Q = 30
      {"cola de dos CVaR", {30, 10, 40, 20}, 2, 0.5, 0.5, true, 30.0, 2, {40, 10}},
      {"cola de dos VaR", {30, 10, 40, 20}, 2, 0.5, 0.5, false, 27.5, 2, {40, 10}},
      // n x prob < 1: the worst cost still forms the tail, never (1 - CAR) x M
      {"cola vacía", {10, 20, 30, 40}, 2, 0.1, 0.5, true, 32.5, 1, {40, 10}},
      {"prob cero", {10, 20, 30, 40}, 2, 0.0, 1.0, false, 40.0, 1, {40, 10}},
      {"CAR cero es la media", {10, 20, 30, 40}, 2, 0.5, 0.0, true, 25.0, 2, {40, 10}},
      {"toda la muestra es la media", {10, 20, 30, 40}, 2, 1.0, 0.8, true, 25.0, 4, {40, 10}},
      {"costos iguales", {7, 7, 7, 7, 7, 7}, 3, 0.5, 0.7, true, 7.0, 3, {7, 7, 7}},
      // indices trunc(2.5 r + 0.49) = 0, 2, 5 -> 6, 4, 1 (mean 11/3), shifted to M = 3.5
      {"tres cuantiles", {1, 2, 3, 4, 5, 6}, 3, 0.34, 0.5, true, 0.5 * 5.5 + 0.5 * 3.5, 2,
       {6 - 1.0 / 6, 4 - 1.0 / 6, 1 - 1.0 / 6}},
  };
  for (const CasoRiesgo& c : casos) {
    SCOPED_TRACE(c.nombre);
    std::vector<NReal> costos = c.costos;
    std::vector<NReal> histo(static_cast<size_t>(c.nDisc), -1.0);
    const TCombinacionRiesgo r = CombinarCostosDePunto(costos, histo, c.prob, c.car, c.cvar);
    EXPECT_DOUBLE_EQ(r.valor, c.valor);
    EXPECT_EQ(r.m, c.m);
    EXPECT_GE(r.valor, r.media - 1e-12);  // the blend never falls below the mean
    for (size_t i = 0; i + 1 < costos.size(); ++i) EXPECT_GE(costos[i], costos[i + 1]);
    ASSERT_EQ(histo.size(), c.histo.size());
    NReal suma = 0;
    for (size_t k = 0; k < histo.size(); ++k) {
      EXPECT_NEAR(histo[k], c.histo[k], 1e-12) << k;
      suma += histo[k];
    }
    EXPECT_NEAR(suma / static_cast<NReal>(histo.size()), r.media, 1e-12);
  }
}

TEST(ValidarParametrosRiesgo, RechazaLoQueNoSePuedeCombinar) {
  TGlobs g;
  g.usar_CAR = true;
  g.SortearOpt = true;
  g.NCronicasOpt = 3;
  for (int nd : {0, 1}) {
    g.NDiscHistoCF = nd;
    try {
      ValidarParametrosRiesgo(g);
      ADD_FAILURE() << "NDiscHistoCF " << nd << " aceptado";
    } catch (const EParametroRiesgo& e) {
      EXPECT_EQ(e.clave, "NDiscHistoCF");
      EXPECT_NE(std::string(e.what()).find("NDiscHistoCF"), std::string::npos);
    }
  }
  g.NDiscHistoCF = 2;
  EXPECT_NO_THROW(ValidarParametrosRiesgo(g));
  g.NCronicasOpt = 0;
  try {
    ValidarParametrosRiesgo(g);
    ADD_FAILURE() << "sin crónicas aceptado";
  } catch (const EParametroRiesgo& e) {
    EXPECT_EQ(e.clave, "NCronicasOpt");
  }
  // Without draws the mode is off, whatever its settings.
  g.SortearOpt = false;
  g.NDiscHistoCF = 0;
  EXPECT_FALSE(ModoRiesgoActivo(g));
  EXPECT_NO_THROW(ValidarParametrosRiesgo(g));
}

// One continuous variable on 0, 10, 20 and two steps; the terminal frame holds 100, 200, 300.
std::unique_ptr<TAdminEstados> tabla() {
  auto t = std::make_unique<TAdminEstados>(1, 0, 2);
  t->Registrar_Continua(0, 0, 20, 3, "V", "hm3");
  t->ClearElEspacioTiempo(TFecha(45000.0), TFecha(45014.0), 168, nullptr, false);
  for (NInt i = 0; i < 3; ++i) t->constelacion->SetCF(3, i, 100.0 * (i + 1));
  return t;
}

TEST(ArreglosDeRiesgo, SorteosCombinadosPorTramos) {
  TGlobs g;
  g.usar_CAR = g.SortearOpt = true;
  g.NCronicasOpt = 2;
  g.NDiscHistoCF = 2;
  g.probLimiteRiesgo = 0.25;
  g.CAR = 0.5;
  g.CAR_CVaR = true;
  g.fActPaso = 0.5;
  auto cf = tabla();
  CrearArreglosDeRiesgo(g, 3);
  ASSERT_EQ(g.costosDeSorteos->size(), 3u);
  EXPECT_EQ((*g.costosDeSorteos)[0].size(), 4u);
  InicializarHistoConUltimoFrame(g, *cf);
  EXPECT_EQ((*g.histoCFDelPasoSiguiente)[2], (TDAofNReal{300, 300}));
  // A distribution at the next step that is not flat: (+-20 around the frame value).
  for (size_t i = 0; i < 3; ++i) (*g.histoCFDelPasoSiguiente)[i] = {100.0 * (i + 1) + 20, 100.0 * (i + 1) - 20};

  // Each point p ends chronicle j at state 5 + 5 j with base cost 10 p.
  for (int32_t p = 0; p < 3; ++p)
    for (int32_t j = 1; j <= 2; ++j) {
      cf->xr[0] = 5.0 * j;
      GuardarCostoDelSorteo(g, *cf, (*g.costosDeSorteos)[p], (j - 1) * 2, 10.0 * p);
    }
  // State 5: histo (170, 130); state 10: (220, 180).
  EXPECT_EQ((*g.costosDeSorteos)[1], (TDAofNReal{10 + 85, 10 + 65, 10 + 110, 10 + 90}));

  TGlobs copia;  // a worker sharing the master's arrays
  copia.usar_CAR = copia.SortearOpt = true;
  copia.NCronicasOpt = 2;
  copia.NDiscHistoCF = 2;
  copia.probLimiteRiesgo = 0.25;
  copia.CAR = 0.5;
  copia.CAR_CVaR = true;
  copia.costosDeSorteos = g.costosDeSorteos;  // as its batch context hands them
  copia.histoCFDelPasoSiguiente = g.histoCFDelPasoSiguiente;
  copia.histoCFDelPaso = g.histoCFDelPaso;
  EXPECT_EQ(copia.costosDeSorteos.get(), g.costosDeSorteos.get());
  CombinarCostosConRiesgo(g, *cf, 2, 0, 0);
  CombinarCostosConRiesgo(copia, *cf, 2, 1, 2);
  for (int32_t p = 0; p < 3; ++p) {
    const NReal M = 10.0 * p + (85 + 65 + 110 + 90) / 4.0;
    EXPECT_DOUBLE_EQ(cf->constelacion->CFEnOrdinal(2, p), 0.5 * (10.0 * p + 110) + 0.5 * M) << p;
    EXPECT_DOUBLE_EQ((*g.histoCFDelPaso)[p][0] + (*g.histoCFDelPaso)[p][1], 2 * M);
  }
  LiberarArreglosDeRiesgo(g);
  EXPECT_FALSE(g.costosDeSorteos);
  EXPECT_TRUE(copia.costosDeSorteos);  // the worker's hold keeps the storage alive
}

}  // namespace
