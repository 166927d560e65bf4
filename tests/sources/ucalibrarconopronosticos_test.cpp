#include "sources/ucalibrarconopronosticos.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::unique_ptr<TModeloCEGH> modelo(const std::string& fixture) {
  std::ifstream in(std::string(TARVEX_FIXTURES) + "/cegh/" + fixture, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return TModeloCEGH::Create_LoadFromText(s.str(), fixture);
}

const NReal kInicio = EncodeDate(2023, 3, 15);

// One scenario (probability 1) with one forecast per entry of guias.
struct Escenarios {
  TEscenarioDePronosticos lista{0};
  TPronostico* agregar(TPronosticos& esc, int NPCC, int NPLC, int NPSA, int NPAC, NReal apertura, TDAofNReal guia) {
    auto p = std::make_unique<TPronostico>(0, NPCC, NPLC, NPSA, NPAC, "", "");
    p->AperturaInicial_pu = apertura;
    p->guia = std::move(guia);
    TPronostico* r = p.get();
    esc.Add(std::move(p));
    return r;
  }
  TPronosticos& nuevo(NReal fechaIniCono) {
    lista.Agregar(std::make_unique<TPronosticos>(0, fechaIniCono), 1.0);
    return *lista.Escenario(lista.Count() - 1);
  }
};

// Gaussian value of guide entry o, whose date is o - (q - 1) steps from the cone start.
NReal eg(const TModeloCEGH& m, NReal inicio, NReal valor, int o, int serie = 1) {
  const TFecha f(inicio + (o - (m.Orden - 1)) * m.DurPasoDeSorteoEnHoras / 24.0);
  return m.ValorAGauss(valor, serie, m.kSelectorDeformador(f));
}

TEST(CalibrarConoPronosticos, FactoresDeRuido) {
  struct Caso {
    NReal apertura;
    int NPSA, NPAC;
    TDAofNReal esperado;
  };
  const Caso casos[] = {
      {0.4, 2, 3, {0.4, 0.4, 0.4, 0.6, 0.8}},
      {0.4, 2, 0, {0.4, 0.4}},
      {1.5, 0, 2, {1.5, 1.5}},
      {0.0, 0, 4, {0.0, 0.25, 0.5, 0.75}},
  };
  auto m = modelo("v0_una_serie.txt");
  for (const Caso& c : casos) {
    Escenarios e;
    TPronostico* p = e.agregar(e.nuevo(kInicio), 0, 0, c.NPSA, c.NPAC, c.apertura, {20});
    CalibrarConoPronosticos(*m, e.lista, TFecha(kInicio));
    ASSERT_EQ(p->factor.size(), c.esperado.size());
    for (size_t k = 0; k < c.esperado.size(); ++k) EXPECT_NEAR(p->factor[k], c.esperado[k], 1e-12) << k;
  }
}

TEST(CalibrarConoPronosticos, SesgosPrimerOrden) {
  // x(k+1) = 0.8 x(k): two steps forced onto the guide, then the last bias is released in two.
  auto m = modelo("v0_una_serie.txt");
  Escenarios e;
  const TDAofNReal guia{20, 35, 45, 25, 30};
  TPronostico* p = e.agregar(e.nuevo(kInicio), 2, 2, 0, 0, 1.0, guia);
  CalibrarConoPronosticos(*m, e.lista, TFecha(kInicio));
  ASSERT_EQ(p->guia_eg.size(), guia.size());
  for (int o = 0; o < 5; ++o) EXPECT_DOUBLE_EQ(p->guia_eg[o], eg(*m, kInicio, guia[o], o)) << o;
  // the deformer changes with the month: entries 0 and 1 fall in different periods
  EXPECT_NE(m->kSelectorDeformador(TFecha(kInicio)), m->kSelectorDeformador(TFecha(kInicio + 730 / 24.0)));
  const auto& g = p->guia_eg;
  ASSERT_EQ(p->sesgo.size(), 4u);
  EXPECT_NEAR(p->sesgo[0], g[1] - 0.8 * g[0], 1e-12);
  EXPECT_NEAR(p->sesgo[1], g[2] - 0.8 * g[1], 1e-12);
  EXPECT_NEAR(p->sesgo[2], 0.5 * p->sesgo[1], 1e-12);
  EXPECT_EQ(p->sesgo[3], 0.0);
  EXPECT_TRUE(p->factor.empty());
  EXPECT_DOUBLE_EQ(p->duracionSesgo, 4 * 730 / 24.0);
}

TEST(CalibrarConoPronosticos, UnParPorPeriodo) {
  // A = 0.5 in odd months and -0.5 in even ones; the first forcing uses the pair of the step
  // before the cone start.
  auto m = modelo("v1_pares.txt");
  Escenarios e;
  TPronostico* p = e.agregar(e.nuevo(kInicio), 2, 0, 0, 0, 1.0, {1.0, 1.1, 0.95});
  CalibrarConoPronosticos(*m, e.lista, TFecha(kInicio));
  const auto& g = p->guia_eg;
  const int u0 = m->kSelectorDeformador(TFecha(kInicio - 730 / 24.0));
  const int u1 = m->kSelectorDeformador(TFecha(kInicio));
  const NReal a0 = m->A_Periodo[u0].leerElemento(1, 1), a1 = m->A_Periodo[u1].leerElemento(1, 1);
  EXPECT_NE(a0, a1);
  EXPECT_NEAR(p->sesgo[0], g[1] - a0 * g[0], 1e-12);
  EXPECT_NEAR(p->sesgo[1], g[2] - a1 * g[1], 1e-12);
}

TEST(CalibrarConoPronosticos, SegundoOrden) {
  // Three series, x(k+1) = 0.5 x(k) + 0.1 x(k-1) each; the guide starts one step before the cone.
  auto m = modelo("v1_orden2.txt");
  ASSERT_EQ(m->Orden, 2);
  const NReal inicio = EncodeDate(2023, 5, 10);
  Escenarios e;
  TPronosticos& esc = e.nuevo(inicio);
  std::vector<TPronostico*> p;
  for (int s = 0; s < 3; ++s) p.push_back(e.agregar(esc, 2, 0, 0, 0, 1.0, {0.2, 0.4 + 0.1 * s, 0.7, 0.3}));
  CalibrarConoPronosticos(*m, e.lista, TFecha(inicio));
  for (int s = 0; s < 3; ++s) {
    const auto& g = p[s]->guia_eg;
    ASSERT_EQ(g.size(), 4u);
    EXPECT_DOUBLE_EQ(g[0], eg(*m, inicio, 0.2, 0, s + 1));
    EXPECT_NEAR(p[s]->sesgo[0], g[2] - (0.5 * g[1] + 0.1 * g[0]), 1e-12) << s;
    EXPECT_NEAR(p[s]->sesgo[1], g[3] - (0.5 * g[2] + 0.1 * g[1]), 1e-12) << s;
  }
}

TEST(CalibrarConoPronosticos, GuiaCortaYFechaDelCono) {
  auto m = modelo("v0_una_serie.txt");
  Escenarios e;
  TPronostico* p = e.agregar(e.nuevo(0.0), 5, 0, 0, 0, 1.0, {20, 30, 40});
  CalibrarConoPronosticos(*m, e.lista, TFecha(kInicio));
  EXPECT_EQ(p->NPCC, 2);  // a guide of 3 entries forces 2 steps in a first-order model
  EXPECT_EQ(p->sesgo.size(), 2u);
  EXPECT_EQ(e.lista.Escenario(0)->fechaIniCono->dt, kInicio);
  // Set from the first start date, the cone start stays.
  CalibrarConoPronosticos(*m, e.lista, TFecha(kInicio + 100));
  EXPECT_EQ(e.lista.Escenario(0)->fechaIniCono->dt, kInicio);
  // A scenario without a date at all gets one.
  e.lista.Escenario(0)->fechaIniCono.reset();
  CalibrarConoPronosticos(*m, e.lista, TFecha(kInicio + 7));
  EXPECT_EQ(e.lista.Escenario(0)->fechaIniCono->dt, kInicio + 7);
}

TEST(CalibrarConoPronosticos, DuracionesAntesDeAcortar) {
  // As an old determinism sheet of m = 4 values converts: NPCC = NPSA = 4 at aperture 0.
  auto m = modelo("v0_una_serie.txt");
  Escenarios e;
  TPronostico* p = e.agregar(e.nuevo(kInicio), 4, 0, 4, 0, 0.0, {20, 30, 40, 35});
  CalibrarConoPronosticos(*m, e.lista, TFecha(kInicio));
  EXPECT_EQ(p->NPCC, 3);
  EXPECT_DOUBLE_EQ(p->duracionSesgo, 4 * 730 / 24.0);  // from the count before the cut
  EXPECT_EQ(p->factor, (TDAofNReal{0, 0, 0, 0}));
  CalibrarConoPronosticos(*m, e.lista, TFecha(kInicio));
  EXPECT_EQ(p->NPCC, 3);
  EXPECT_DOUBLE_EQ(p->duracionSesgo, 3 * 730 / 24.0);
  const TDAofNReal antes = p->sesgo;
  CalibrarConoPronosticos(*m, e.lista, TFecha(kInicio));
  EXPECT_EQ(p->sesgo, antes);  // a second run at the same date gives the same arrays
}

}  // namespace
