// Generator bases: investment gradient, hour-to-block powers, tailwater rise, upstream coupling.
#include "actors/uGeneradores.h"

#include <gtest/gtest.h>

#include "tests/actors/actores_prueba.h"

namespace {

struct TPostizadorPrueba : TGeneradorPostizador {
  using TGeneradorPostizador::TGeneradorPostizador;
};

// A hydro plant with its power columns and one spill column, or one per block.
struct THidroPrueba : TGeneradorHidraulico {
  // Switches between one spill column for the whole step and one per block. It can change after
  // construction, as the outflow test does between its cases.
  bool porPoste = false;
  // Owns the sheets, but each sheet only points to its plant, which must outlive the list.
  TListaCentralesAguasArriba aguasArriba;
  using TGeneradorHidraulico::TGeneradorHidraulico;
  bool erogadoPorPoste() const override { return porPoste; }
  NReal cotaToma() const override { return 100; }
  NReal cotaDescarga() const override { return 20; }
  TGeneradorHidraulico* centralLagoDescarga() const override { return nullptr; }
  // Each upstream plant writes its own outflow into this plant's balance row, scaled by the
  // sheet's coefficient. The water cost is passed as 0, so this path adds nothing to the cost row.
  void cargarAportesAguasArriba(TSimplex& spx) override {
    for (int32_t i = 0; i < aguasArriba.Count(); ++i) {
      auto* f = aguasArriba.Ficha(i);
      f->central->cargarErogadoEnFila(ires, f->coef, 0, spx);
    }
  }
};

class Generadores : public ::testing::Test {
 protected:
  void SetUp() override {
    registrarClasesActoresPrueba();
    uGeneradores_Inicializar();
  }
};

TEST_F(Generadores, GradienteDeInversion) {
  auto g = globsDePrueba({2, 3});
  TNodo n(0, "N");
  n.PrepararMemoria(nullptr, g.get());
  // The last argument is the flag that publishes the investment variables; the plant built below
  // without it is the counterexample.
  TGenerador gen(0, "G", nullptr, nullptr, nullptr, &n, 0, false, false, true);
  gen.PrepararMemoria(nullptr, g.get());
  gen.P = {100, 200};
  n.cmg = {10, 5};  // E*cmg = 100*2*10 + 200*3*5 = 5000
  gen.cdp = 2000;
  gen.Ingreso_PorEnergia = 500;
  gen.Ingreso_PorDisponibilidad = 1000;
  gen.CalcularGradienteDeInversion();
  EXPECT_DOUBLE_EQ(gen.E_cmg, 5000);
  EXPECT_DOUBLE_EQ(gen.GradInv, 1.5);
  gen.Ingreso_PorDisponibilidad = 0.005;
  gen.CalcularGradienteDeInversion();
  // With an availability income of just 0.005 the gradient is exactly 0, although the energy and
  // its value have not changed.
  EXPECT_EQ(gen.GradInv, 0.0);

  // Published only with the flag.
  gen.PubliVars();
  EXPECT_NE(BuscarVarDef(gen, "E*cmg"), nullptr);
  EXPECT_NE(BuscarVarDef(gen, "GradInv"), nullptr);
  TGenerador sin(0, "S", nullptr, nullptr, nullptr, &n);
  sin.PrepararMemoria(nullptr, g.get());
  sin.PubliVars();
  EXPECT_EQ(BuscarVarDef(sin, "GradInv"), nullptr);
  EXPECT_NE(BuscarVarDef(sin, "cdp"), nullptr);
  EXPECT_NE(BuscarVarDef(sin, "P_P2"), nullptr);
  std::ostringstream f;
  // A plant built with a null unit list still has a default sheet, and that sheet counts one unit.
  sin.fichaUnidades = static_cast<TFichaUnidades*>(sin.lpdUnidades->GetFicha(0));
  sin.ImprimirNUnidades(f);
  EXPECT_EQ(f.str(), "\t1");
}

TEST_F(Generadores, PotenciaPorPosteDesdeLasHoras) {
  auto g = globsDePrueba({2, 3});
  g->PostesMonotonos = false;
  TNodo n(0, "N");
  TPostizadorPrueba e(0, "E", nullptr, nullptr, nullptr, &n);
  e.PrepararMemoria(nullptr, g.get());
  ASSERT_EQ(e.potenciaHorariaPorUnidad.size(), 5u);
  // The start of a step clears the hourly powers, as the end of this test shows, so it has to come
  // before they are written.
  e.InicioPaso();
  e.potenciaHorariaPorUnidad = {5, 10, 15, 20, 25};
  e.unidadesDisponibles = 2;
  g->LimpiarDemandaNetaHoraria();
  e.CalcularCurvaHoraria();
  EXPECT_EQ(e.potenciaHoraria, (TDAofNReal{10, 20, 30, 40, 50}));
  EXPECT_EQ(g->demandaNetaHoraria, (TDAofNReal(5, 0.0)));  // flg_RestarParaPostizado false
  g->AsignarHorasAPostes();
  // With monotonous blocks off, the hours are dealt in order: the first 2 to block 0 and the next
  // 3 to block 1.
  ASSERT_EQ(g->posteDeHora, (TDAofNInt{0, 0, 1, 1, 1}));

  e.PrepararPaso_ps();
  // By averaging, block 0 gets (10 + 20) / 2 = 15 and block 1 gets (30 + 40 + 50) / 3 = 40, so the
  // energy is 15 x 2 + 40 x 3 = 150.
  EXPECT_DOUBLE_EQ(e.potenciaPorPoste[0], 15);
  EXPECT_DOUBLE_EQ(e.potenciaPorPoste[1], 40);
  EXPECT_DOUBLE_EQ(e.energiaDelPaso, 150);

  e.promediarHoras = false;
  // Without averaging, each block takes the power of its drawn hour: hour 1 gives 20 and hour 3
  // gives 40. The energy follows those powers and not the hourly sum: 20 x 2 + 40 x 3 = 160.
  g->horaSorteadaDelPoste = {1, 3};
  e.PrepararPaso_ps();
  EXPECT_DOUBLE_EQ(e.potenciaPorPoste[0], 20);
  EXPECT_DOUBLE_EQ(e.potenciaPorPoste[1], 40);
  EXPECT_DOUBLE_EQ(e.energiaDelPaso, 160);

  e.flg_RestarParaPostizado = true;
  e.CalcularCurvaHoraria();
  // The net load was still all zeros, so the subtraction shows up as the negated hourly powers.
  EXPECT_EQ(g->demandaNetaHoraria, (TDAofNReal{-10, -20, -30, -40, -50}));
  e.InicioPaso();
  EXPECT_EQ(e.potenciaHorariaPorUnidad, (TDAofNReal(5, 0.0)));
  EXPECT_DOUBLE_EQ(e.NMaqsDisponibles, 2);
}

TEST_F(Generadores, ElevacionDelNivelDeDescarga) {
  TNodo n(0, "N");
  THidroPrueba h(0, "H", nullptr, nullptr, nullptr, &n);
  h.setCoeficientesRedQE(0.02, -0.0001);
  // The rise is a parabola, 0.02 Q - 0.0001 Q², with its vertex at 0.02 / (2 x 0.0001) = 100,
  // where it is worth 2 - 1 = 1.
  EXPECT_DOUBLE_EQ(h.QErogadoVertice, 100);
  EXPECT_DOUBLE_EQ(h.dhQEVertice, 1.0);
  // Past the vertex the rise stays at its maximum; the bare parabola would fall back to 0.75 at
  // 150.
  EXPECT_DOUBLE_EQ(h.calcular_dhRedQE(150), 1.0);
  EXPECT_DOUBLE_EQ(h.calcular_dhRedQE(50), 0.75);
  h.setCoeficientesRedQE(0.02, 0);
  // Without the quadratic term there is no vertex, so a huge flow stands in for it and the rise
  // stays linear: 0.02 x 5000 = 100.
  EXPECT_EQ(h.QErogadoVertice, 1e30);
  EXPECT_DOUBLE_EQ(h.calcular_dhRedQE(5000), 100);
  h.setCoeficientesRedQE(-0.02, -0.0001);  // vertex not positive: rise 0 past it
  EXPECT_DOUBLE_EQ(h.dhQEVertice, 0.0);
}

TEST_F(Generadores, ErogadoAguasArribaEnLaFilaDeAbajo) {
  auto g = globsDePrueba({4, 4});
  TNodo n(0, "N");
  THidroPrueba arriba(0, "Arriba", nullptr, nullptr, nullptr, &n), abajo(0, "Abajo", nullptr, nullptr, nullptr, &n);
  for (auto* p : {&arriba, &abajo}) p->PrepararMemoria(nullptr, g.get());
  abajo.aguasArriba.Add(std::make_unique<TFichaCentralAguasArriba>(0, &arriba, 0.8));
  struct Caso {
    bool porPoste;
    NReal cvAgua;
  };
  for (const Caso c : {Caso{false, 0}, Caso{true, 10}}) {
    SCOPED_TRACE(c.porPoste);
    arriba.porPoste = c.porPoste;
    // Two power columns, one per block, plus the spill: one column, or two when it goes by block.
    const int32_t nCols = 2 + (c.porPoste ? 2 : 1);
    TSimplex spx(3, 1 + 2 * nCols);
    // The indices are set by hand, because no reservation is run here: the upstream plant starts
    // at column 1 with its balance in row 1, and the downstream one has row 2.
    arriba.ivar = 1;
    arriba.ires = 1;
    abajo.ires = 2;
    for (int32_t j = 1; j <= nCols; ++j) spx.ponerElemento(1, j, -3.6 * j);  // the plant's own balance row
    // A value already in the downstream row shows that the contribution is added and does not
    // replace it.
    spx.ponerElemento(2, 1, 7);
    // The outflow coefficients come from the plant's own balance row with the sign turned: -3.6 x
    // j x -0.8 = 2.88 x j. That row must therefore be loaded first.
    arriba.cargarErogadoEnFila(abajo.ires, 0.8, c.cvAgua, spx);
    EXPECT_NEAR(spx.leerElemento(2, 1), 7 + 2.88, 1e-12);
    for (int32_t j = 2; j <= nCols; ++j) EXPECT_NEAR(spx.leerElemento(2, j), 2.88 * j, 1e-12) << j;
    EXPECT_EQ(spx.leerElemento(2, nCols + 1), 0.0);  // not an outflow column
    // Row 3 is the last one, the cost row. A water value of 10 adds 2.88 x 10 = 28.8 in column 1,
    // and 0 adds nothing.
    EXPECT_NEAR(spx.leerElemento(3, 1), c.cvAgua > 0 ? 28.8 : 0.0, 1e-12);

    // Through the downstream plant's list, as the dispatch calls it.
    TSimplex spx2(3, 1 + 2 * nCols);
    for (int32_t j = 1; j <= nCols; ++j) spx2.ponerElemento(1, j, -3.6);
    abajo.cargarAportesAguasArriba(spx2);
    EXPECT_NEAR(spx2.leerElemento(2, nCols), 2.88, 1e-12);
  }
}

TEST_F(Generadores, ListaAguasArribaLeida) {
  TCatalogoReferencias cat;
  const std::string cuerpo =
      "_= <+TListaCentralesAguasArriba>\ncapa= 0;\nn= 1;\n:= <+TFichaCentralAguasArriba>\ncapa= 0;\n"
      "central= <THidroPrueba.Arriba>;\ncoef= 0.5;\n<-TFichaCentralAguasArriba>;\n<-TListaCentralesAguasArriba>;\n";
  auto l = leerComo<TListaCentralesAguasArriba>("VERSION=170\n" + cuerpo, &cat);
  ASSERT_TRUE(l);
  ASSERT_EQ(l->Count(), 1);
  EXPECT_DOUBLE_EQ(l->Ficha(0)->coef, 0.5);
  // The upstream plant is not in the text, so its reference waits in the catalogue; coef can be
  // used already, but central cannot until it is resolved.
  EXPECT_EQ(cat.NPendientes(), 1);
  try {
    // The body is the same and only the version changes, so the refusal depends on the version
    // alone.
    leerCosa("VERSION=2\n" + cuerpo, &cat);
    FAIL() << "sin excepción";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Imposible leer el archivo, la versión es muy antigua."), std::string::npos)
        << e.what();
  }
}

}  // namespace
