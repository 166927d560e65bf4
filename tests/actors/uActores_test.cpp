#include "actors/uActores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "actors/unodos.h"
#include "tests/actors/actores_prueba.h"

namespace {

// A fixed withdrawal D per block at a node, written into the rows' constants.
class TCargaFija : public TActorUniNodal {
 public:
  NReal D = 0;
  TCargaFija(std::string n, TNodo* nodo_, NReal D_) : TActorUniNodal(0, std::move(n), nullptr, nullptr, nullptr, nodo_), D(D_) {}
  void CargarCoeficientesLP(TSimplex& spx) override {
    for (int32_t k = 0; k < globs->NPostes; ++k) spx.sumarElemento(iresNodo() + k, spx.nc, -D);
  }
  void LeerSolucionLP(TSimplex&) override {
    for (auto& p : P) p = -D;
  }
};

// An actor that redefines one optional operation.
class TActorConSorteo : public TActorPrueba {
 public:
  int sorteos = 0;
  using TActorPrueba::TActorPrueba;
  uint32_t OperacionesRedefinidas() const override {
    return TActorPrueba::OperacionesRedefinidas() | OPA_SortearDisponibilidad;
  }
  void SortearDisponibilidad(bool) override { ++sorteos; }
};

class Actores : public ::testing::Test {
 protected:
  void SetUp() override { registrarClasesActoresPrueba(); }
};

TEST_F(Actores, DespachoEnUnSimplexReal) {
  auto g = globsDePrueba({5, 3});
  TNodo n1(0, "N1");
  TActorPrueba barato("G1", &n1, 20, 60), caro("G2", &n1, 50, 100);
  TCargaFija dem("D1", &n1, 80);
  std::vector<TActor*> actores = {&n1, &dem, &barato, &caro};
  for (TActor* a : actores) a->PrepararMemoria(nullptr, g.get());

  std::unique_ptr<TMIPSimplex> spx;
  ASSERT_EQ(despachar(actores, spx), 0);
  // Indices from 1: the node takes rows 1..2, the generators columns 1..2 and 3..4; the last row
  // is the objective and the last column the constants.
  EXPECT_EQ(n1.ires, 1);
  EXPECT_EQ(barato.ivar, 1);
  EXPECT_EQ(caro.ivar, 3);
  EXPECT_EQ(spx->nf, 3);
  EXPECT_EQ(spx->nc, 5);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_NEAR(barato.P[k], 60, 1e-9);
    EXPECT_NEAR(caro.P[k], 20, 1e-9);
    // The expensive plant is marginal in both blocks.
    EXPECT_NEAR(n1.cmg[k], 50, 1e-9);
  }
  EXPECT_NEAR(barato.cdp, 60 * 20 * 8, 1e-6);
  // The step's cost is minus the objective.
  EXPECT_NEAR(-spx->valorObjetivo(), barato.cdp + caro.cdp, 1e-6);

  // The same sizes reuse the solver; names come from the actors, the rest are the defaults.
  TMIPSimplex* antes = spx.get();
  dem.D = 30;
  ASSERT_EQ(despachar(actores, spx), 0);
  EXPECT_EQ(spx.get(), antes);
  EXPECT_NEAR(n1.cmg[0], 20, 1e-9);
  std::string s;
  spx->fNombreVar(s, 4);
  EXPECT_EQ(s, "G2_P2");
  spx->fNombreRes(s, 2);
  EXPECT_EQ(s, "N1res-nodo2");
  spx->fNombreVar(s, 7);
  EXPECT_EQ(s, "??_x7");
}

TEST_F(Actores, FilasDelNodoConYSinReservaRotante) {
  auto g = globsDePrueba({8, 8, 8});
  TNodo n1(0, "N1");
  n1.PrepararMemoria(nullptr, g.get());
  int32_t ivar = 1, ivae = 1, ires = 4;
  n1.ReservarIndicesLP(ivar, ivae, ires);
  EXPECT_EQ(n1.ires, 4);
  EXPECT_EQ(ires, 7);
  EXPECT_EQ(ivar, 1);
  std::string s;
  EXPECT_TRUE(n1.NombreFilaLP(4, s));
  EXPECT_EQ(s, "N1res-nodo1");
  EXPECT_TRUE(n1.NombreFilaLP(6, s));
  EXPECT_EQ(s, "N1res-nodo3");
  EXPECT_FALSE(n1.NombreFilaLP(7, s));
  EXPECT_FALSE(n1.NombreColumnaLP(1, s));

  g->flg_ReservaRotante = true;
  ires = 1;
  n1.ReservarIndicesLP(ivar, ivae, ires);
  EXPECT_EQ(ires, 7);
  EXPECT_TRUE(n1.NombreFilaLP(6, s));
  EXPECT_EQ(s, "N1res-nodo6");

  // Every row an equality; cmg from the dual of the energy rows.
  TSimplex spx(7, 2);
  n1.CargarCoeficientesLP(spx);
  for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(spx.flg_y[static_cast<size_t>(i)], 2) << i;
}

TEST_F(Actores, OperacionesOpcionalesYAbstractas) {
  auto g = globsDePrueba({24});
  TNodo n1(0, "N1");
  TActorPrueba simple("G1", &n1);
  TActorConSorteo conSorteo("G2", &n1);
  EXPECT_FALSE(simple.Redefine(OPA_SortearDisponibilidad));
  EXPECT_TRUE(conSorteo.Redefine(OPA_SortearDisponibilidad));
  EXPECT_FALSE(conSorteo.Redefine(OPA_NecesitaReiterar));
  EXPECT_FALSE(n1.Redefine(OPA_SortearDisponibilidad));

  NReal cambio = 0;
  EXPECT_THROW(simple.NecesitaReiterar(1, cambio), EErrorAbstracto);
  EXPECT_THROW(simple.PotenciaFirme(), EErrorAbstracto);
  std::ostringstream f;
  EXPECT_THROW(simple.EscribirValorOpt(f), EErrorAbstracto);
  EXPECT_THROW(simple.ClaseDeFicha(), EErrorAbstracto);
  EXPECT_EQ(simple.FactorDisponibilidad(0), 1.0);
  TActor& base = n1;
  EXPECT_EQ(base.FactorDisponibilidad(0), 1.0);
  EXPECT_EQ(base.TiempoDeReparacionHoras(0), 0.0);
}

TEST_F(Actores, NacimientoListaYVolcado) {
  TNodo n1(0, "N1");
  TFecha f2020(fechaDt(2020, 1, 1)), f2025(fechaDt(2025, 6, 1));
  TActorPrueba a("A", &n1), b("B", &n1), c("C", &n1);
  a.nacimiento = TFecha::Create_Clone(&f2020);
  b.nacimiento = TFecha::Create_Clone(&f2025);
  std::vector<TActor*> v = {&c, &a, &b};
  std::sort(v.begin(), v.end(), [](TActor* x, TActor* y) { return TActor::CompararPorNacimiento(x, y) < 0; });
  EXPECT_EQ(v[0]->nombre, "B");
  EXPECT_EQ(v[1]->nombre, "A");
  EXPECT_EQ(v[2]->nombre, "C");
  EXPECT_EQ(TActor::CompararPorNacimiento(&a, &b), 1);

  std::ostringstream f;
  TActor::EscribirEncabezadoListaActores(f);
  a.EscribirFilaListaActores(f);
  EXPECT_EQ(f.str(), "Nombre\tTipo de actor\tInformación adicional\r\nA\tTActorPrueba\t" + a.InfoAd() + "\r\n");
  std::ostringstream d;
  a.VolcarDatosDelPaso(d, '\t');
  EXPECT_EQ(d.str(), "TActorPrueba, A\n");
}

}  // namespace
