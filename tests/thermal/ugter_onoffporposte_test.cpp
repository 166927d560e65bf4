// The on/off plant committed per block, dispatched with a backup plant on the mixed-integer solver.
#include "thermal/ugter_onoffporposte.h"

#include <gtest/gtest.h>

#include "termicas_prueba.h"

using namespace termicas_prueba;

namespace {

// Builds plant G2 with n units and one sheet: 30 USD/MWh at the minimum, 50 above it and
// availability 1.0. The defaults of 40 and 100 MW, with no energy cap, give the figures used in
// the table.
std::unique_ptr<TGTer_OnOffPorPoste> planta(int n, NReal PMin = 40, NReal PMax = 100, bool tope = false,
                                            NReal Emax = 0) {
  auto f = std::make_unique<TFichaGTer_OnOffPorPoste>(0, fecha0(), nullptr, PMin, PMax, 30, 50, 0.0, nullptr, "", 1.0,
                                                      0.0, tope, Emax, 0.0, 0.0);
  return std::make_unique<TGTer_OnOffPorPoste>(0, "G2", nullptr, nullptr, unidades(n), fichas(std::move(f)), nullptr,
                                               false, 0.0, false, false);
}

}  // namespace

// Blocks of 2 h and 3 h; c0 = 1200 USD/h per machine; cv_pleno = (50 x 60 + 1200) / 100 = 42.
TEST(TGTer_OnOffPorPoste, EjemplosDelDespachoPorTabla) {
  struct Caso {
    const char* nombre;
    int n;
    bool tope;
    NReal Emax;
    TDAofNReal D;
    // Null means no forcing; otherwise it points to a vector that must outlive the table, so f130
    // is declared before it.
    const TDAofNReal* forzada;
    int columnas, filas, enteras;
    TDAofNInt a;
    TDAofNReal P;
    NReal cdp;
  };
  const TDAofNReal f130{130};
  // Without a cap, a plant with units adds four columns, two of them integer, and two rows; the
  // cap adds a third row. In the cap case the minimum takes 200 of the 230 MWh, and the 30 left
  // over 2 h give 15 MW, hence 55 MW in block 1.
  const std::vector<Caso> casos = {
      // Blocks differ: two machines in block 1, none in block 2 (below the minimum).
      {"bloques distintos", 2, false, 0, {150, 10}, nullptr, 4, 2, 2, {2, 0}, {150, 0}, (2 * 1200 + 70 * 50) * 2.0},
      // Two machines at 45 MW cost less than one at 90 in block 2 (30 USD/MWh at the minimum, 50 above).
      {"una y dos", 2, false, 0, {60, 90}, nullptr, 4, 2, 2, {1, 2}, {60, 90}, (1200 + 20 * 50) * 2.0 + (2 * 1200 + 10 * 50) * 3.0},
      {"sin unidades", 0, false, 0, {60, 90}, nullptr, 0, 0, 0, {0, 0}, {0, 0}, 0},
      // The cap counts the committed minimum block by block: 40 x 2 + 40 x 3 + 2 x p'1 <= 230.
      {"tope de energia", 1, true, 230, {60, 40}, nullptr, 4, 3, 2, {1, 1}, {55, 40}, (1200 + 15 * 50) * 2.0 + 1200 * 3.0},
      {"forzada", 3, false, 0, {130, 130}, &f130, 4, 2, 2, {2, 2}, {130, 130}, (2 * 1200 + 50 * 50) * 5.0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Sistema s({2, 3}, c.D);
    s.g->estado = CES_SIMULANDO;
    s.preparar(planta(c.n, 40, 100, c.tope, c.Emax), c.forzada);
    s.sortear(false);
    ASSERT_GE(s.despachar(), 0);
    auto& p = static_cast<TGTer_OnOffPorPoste&>(*s.planta);
    EXPECT_EQ(s.columnas, c.columnas);
    EXPECT_EQ(s.filas, c.filas);
    EXPECT_EQ(s.enteras, c.enteras);
    EXPECT_NEAR(p.cdp, c.cdp, 1e-6);
    NInt mx = 0;
    for (size_t k = 0; k < 2; ++k) {
      EXPECT_EQ(p.NMaqsDespachadas[k], c.a[k]) << k;
      EXPECT_NEAR(p.P[k], c.P[k], 1e-7) << k;
      mx = std::max(mx, c.a[k]);
      // No units gives the unavailable mark, units left off give the full-load cost of 42, and
      // running ones give the node's price less the scarcity rent.
      if (c.n == 0) EXPECT_EQ(p.cv_Spot[k], CV_Indisponible());
      else if (c.a[k] == 0) {
        EXPECT_EQ(p.Costo[k], 0.0);
        EXPECT_DOUBLE_EQ(p.cv_Spot[k], 42.0);
      } else {
        EXPECT_NEAR(p.cv_Spot[k], s.nodo.cmg[k] - p.Lambda_P[k], 1e-9);
      }
    }
    EXPECT_EQ(p.MaxNMaqsDespachadas, mx);
    if (c.n > 0) {
      std::string nom;
      ASSERT_TRUE(p.NombreColumnaLP(p.ivar + 3, nom));
      EXPECT_EQ(nom, "G2_A[MW]2");
    }
  }
}

// With PMax = 0 there is no power to divide the full-load cost by, so it takes the incremental
// cost of 50. PrepararPaso_ps is enough to set it; nothing is dispatched.
TEST(TGTer_OnOffPorPoste, SinPotenciaElCostoAPlenoEsElIncremental) {
  Sistema s({2, 3}, {0, 0});
  s.preparar(planta(1, 0, 0));
  s.sortear(false);
  s.planta->PrepararPaso_ps();
  EXPECT_DOUBLE_EQ(static_cast<TGTer_OnOffPorPoste&>(*s.planta).cv_pleno, 50.0);
}

TEST(TGTer_OnOffPorPoste, ArchivosAntiguos) {
  ugter_onoffporposte_Inicializar();
  const std::string cuerpo = "PMin= 40;\nPMax= 100;\nrendimiento_pmin= 0.3;\nrendimiento_pmax= 0.4;\ntRepHoras= 48;\n";
  // One text read as three versions: at 13 the written 48 h are not taken and 360 stands, at 79
  // the hours count but the efficiency stays 0, and at 80 the 0.3 is read too.
  for (const auto& [v, rend, tRep] : std::vector<std::tuple<int, NReal, NReal>>{{13, 0, 360}, {79, 0, 48}, {80, 0.3, 48}}) {
    SCOPED_TRACE(v);
    auto f = leerComoDeTexto<TFichaGTer_OnOffPorPoste>(v, "TFichaGTer_OnOffPorPoste", cuerpo);
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(f->rendimiento_pmin, rend);
    EXPECT_DOUBLE_EQ(f->tRepHoras, tRep);
  }
}
