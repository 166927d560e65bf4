// The on/off plant committed per step, dispatched with a backup plant on the mixed-integer solver.
#include "thermal/ugter_onoffporpaso.h"

#include <gtest/gtest.h>

#include <sstream>

#include "termicas_prueba.h"
#include "tests/texto_cosa.h"

using namespace termicas_prueba;

namespace {

struct Hoja {
  NReal PMin = 40, PMax = 100, cv_min = 30, cv = 50, disp = 1;
  bool tope = false;
  NReal Emax = 0;
};

std::unique_ptr<TGTer_OnOffPorPaso> planta(int n, const Hoja& h) {
  auto f = std::make_unique<TFichaGTer_OnOffPorPaso>(0, fecha0(), nullptr, h.PMin, h.PMax, h.cv_min, h.cv, 0.0, nullptr,
                                                     "", h.disp, 0.0, h.tope, h.Emax, 0.0, 0.0);
  return std::make_unique<TGTer_OnOffPorPaso>(0, "G1", nullptr, nullptr, unidades(n), fichas(std::move(f)), nullptr,
                                              false, 0.0, false, false);
}

}  // namespace

// Blocks of 2 h and 3 h; c0 = 30 x 40 = 1200 USD/h; a backup at 1000 USD/MWh.
TEST(TGTer_OnOffPorPaso, EjemplosDelDespachoPorTabla) {
  struct Caso {
    const char* nombre;
    int n;
    Hoja h;
    TDAofNReal D;
    const TDAofNReal* forzada;
    int columnas, filas, enteras;
    NInt x;
    TDAofNReal P;
    NReal cdp;
  };
  Hoja conTope;
  conTope.tope = true;
  conTope.Emax = 230;  // one machine at its minimum takes 200 MWh of it
  Hoja sinMinimo;
  sinMinimo.PMin = 0;
  const TDAofNReal f130{130}, f20{20};
  const std::vector<Caso> casos = {
      {"una maquina", 2, {}, {60, 90}, nullptr, 3, 2, 1, 1, {60, 90}, 1200 * 5 + (20 * 2 + 50 * 3) * 50},
      {"dos maquinas", 2, {}, {150, 150}, nullptr, 3, 2, 1, 2, {150, 150}, 2 * 1200 * 5 + 70 * 5 * 50},
      // Below the minimum the plant cannot run: the backup serves and the plant costs nothing.
      {"bajo el minimo", 2, {}, {10, 10}, nullptr, 3, 2, 1, 0, {0, 0}, 0},
      {"sin unidades", 0, {}, {60, 90}, nullptr, 0, 0, 0, 0, {0, 0}, 0},
      // The cap counts the committed minimum for the whole step: 40 x 5 + 2 x p'1 <= 230.
      {"tope de energia", 1, conTope, {60, 40}, nullptr, 3, 3, 1, 1, {55, 40}, 1200 * 5 + 15 * 2 * 50},
      {"sin minimo", 1, sinMinimo, {60, 90}, nullptr, 3, 2, 1, 1, {60, 90}, (60 * 2 + 90 * 3) * 50},
      // A forcing of 130 MW commits ceil(130 / 100) = 2 machines and 50 MW above their minimum.
      {"forzada", 3, {}, {130, 130}, &f130, 3, 2, 1, 2, {130, 130}, 2 * 1200 * 5 + 50 * 5 * 50},
      // A forcing below the minimum commits one machine at its minimum.
      {"forzada bajo el minimo", 3, {}, {40, 40}, &f20, 3, 2, 1, 1, {40, 40}, 1200 * 5},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Sistema s({2, 3}, c.D);
    s.g->estado = CES_SIMULANDO;
    s.preparar(planta(c.n, c.h), c.forzada);
    s.sortear(false);
    ASSERT_GE(s.despachar(), 0);
    auto& p = static_cast<TGTer_OnOffPorPaso&>(*s.planta);
    EXPECT_EQ(s.columnas, c.columnas);
    EXPECT_EQ(s.filas, c.filas);
    EXPECT_EQ(s.enteras, c.enteras);
    EXPECT_EQ(p.NMaqsDespachadas, c.x);
    EXPECT_NEAR(p.cdp, c.cdp, 1e-6);
    for (size_t k = 0; k < 2; ++k) {
      EXPECT_NEAR(p.P[k], c.P[k], 1e-7) << k;
      EXPECT_NEAR(p.Costo[k], c.x >= 1 ? (c.x * p.c0 + (c.P[k] - c.x * p.PMin) * p.cv) * s.g->durpos[k] : 0.0, 1e-6);
    }
    if (c.n == 0) {
      for (NReal v : p.cv_Spot) EXPECT_EQ(v, CV_Indisponible());
    } else {
      std::string nom;
      ASSERT_TRUE(p.NombreColumnaLP(p.ivar + 2, nom));
      EXPECT_EQ(nom, "G1_A[MW]");
      ASSERT_TRUE(p.NombreFilaLP(p.ires + 1, nom));
      EXPECT_EQ(nom, "G1_res-A2");
      EXPECT_EQ(p.NombreFilaLP(p.ires + 2, nom), c.h.tope);
    }
  }
}

// Lambda_P is the multiplier of the block's "_res-A" row over the block's hours: the scarcity rent
// while the committed machines are at their limit, so cv_Spot = cmg - Lambda_P is the plant's cost.
TEST(TGTer_OnOffPorPaso, LambdaPEsElMultiplicadorDelLimite) {
  Sistema s({2, 3}, {150, 60});
  s.preparar(planta(1, {}));
  s.sortear(false);
  ASSERT_GE(s.despachar(), 0);
  auto& p = static_cast<TGTer_OnOffPorPaso&>(*s.planta);
  EXPECT_EQ(p.NMaqsDespachadas, 1);
  EXPECT_NEAR(s.nodo.cmg[0], 1000.0, 1e-9);
  EXPECT_NEAR(p.Lambda_P[0], 950.0, 1e-7);
  EXPECT_NEAR(p.cv_Spot[0], 50.0, 1e-7);
  EXPECT_NEAR(p.Lambda_P[1], 0.0, 1e-9);  // below its limit the plant sets the price
  EXPECT_NEAR(p.cv_Spot[1], 50.0, 1e-7);
}

TEST(TGTer_OnOffPorPaso, ForzamientoPorEncimaDeLasUnidadesSeRechaza) {
  const TDAofNReal f{350};
  Sistema s({2, 3}, {60, 60});
  s.g->estado = CES_SIMULANDO;
  s.preparar(planta(3, {}), &f);
  try {
    s.sortear(false);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "La potencia forzada de G1 (350 MW) supera la potencia de sus unidades disponibles (3 x 100 MW)");
  }
}

TEST(TGTer_OnOffPorPaso, TextosCeldasYArchivosAntiguos) {
  TFichaGTer_OnOffPorPaso f(0, fecha0(), nullptr, 40, 100, 30, 50, 0, nullptr, "", 0.9, 48, false, 0, 0, 0);
  EXPECT_EQ(f.InfoAd(), "PMín= 40 MW, PMáx= 100 MW, cv_min= 30 USD/MWh, cv= 50 USD/MWh, fDisp= 0.9 p.u., tRep= 48h");
  std::ostringstream o;
  f.EscribirFilaParametros(o);
  EXPECT_EQ(o.str(), "40.0\t100.0\t30.00\t42.00\t50.00\t0.90\t-\t-\t-\t-\t-\t-\t-\t-\t");
  // Without power the full-load cost takes the incremental cost, never a division by zero.
  TFichaGTer_OnOffPorPaso cero(0, fecha0(), nullptr, 0, 0, 30, 50, 0, nullptr, "", 1, 0, false, 0, 0, 0);
  std::ostringstream c;
  cero.EscribirFilaParametros(c);
  EXPECT_EQ(c.str().substr(0, 25), "0.0\t0.0\t30.00\t50.00\t50.00");

  ugter_onoffporpaso_Inicializar();
  struct Caso {
    int version;
    NReal tRep, pagoDisp, cvNoComb;
  };
  const std::string cuerpo =
      "PMin= 40;\nPMax= 100;\ncv_NoCombustible= 2;\ntRepHoras= 48;\nPagoPorPotencia= 7;\n"
      "PagoPorDisponibilidad_USD_MWh= 8;\n";
  for (const Caso& k : std::vector<Caso>{{13, 360, 0, 0}, {70, 48, 0, 0}, {71, 48, 7, 0}, {111, 48, 8, 2}}) {
    SCOPED_TRACE(k.version);
    auto l = leerComoDeTexto<TFichaGTer_OnOffPorPaso>(k.version, "TFichaGTer_OnOffPorPaso", cuerpo);
    ASSERT_TRUE(l);
    EXPECT_DOUBLE_EQ(l->tRepHoras, k.tRep);
    EXPECT_DOUBLE_EQ(l->PagoPorDisponibilidad_USD_MWh, k.pagoDisp);
    EXPECT_DOUBLE_EQ(l->cv_NoCombustible, k.cvNoComb);
  }
}
