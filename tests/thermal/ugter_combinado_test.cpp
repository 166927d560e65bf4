// The combined cycle on the mixed-integer solver: gas and steam turbines committed per block (or
// the steam turbines once per step), the steam output bounded by its ratio to the gas output, the
// forcing, the availability formulas and the older files.
#include "thermal/ugter_combinado.h"

#include <gtest/gtest.h>

#include "termicas_prueba.h"

using namespace termicas_prueba;

namespace {

std::unique_ptr<TFichasLPD> unidadesCC(int nTG, int nTV) {
  auto l = std::make_unique<TFichasLPD>(0, "lpdUnidades", nullptr, typeid(TFichaUnidades));
  l->Add(std::make_unique<TFichaUnidades>(0, fecha0(), nullptr, TDAofNInt{nTG, nTV}, nullptr, TDAOfBoolean{0, 0},
                                          TDAOfBoolean{0, 0}));
  return l;
}

// Gas turbines 40..100 MW, 30 USD/MWh at the minimum (c0 = 1200 USD/h), 50 above; steam turbines
// 20..60 MW, c0 = 5 x 20 = 100 USD/h, 2 above; steam at most half the gas output.
TFichaGTer_combinado::Valores valores() {
  TFichaGTer_combinado::Valores v;
  v.PMin_TG = 40;
  v.PMax_TG = 100;
  v.cv_min_TG = 30;
  v.cv_TG = 50;
  v.disp_TG = 0.9;
  v.tRepHoras_TG = 100;
  v.PMin_TV = 20;
  v.PMax_TV = 60;
  v.cv_min_TV = 5;
  v.cv_TV = 2;
  v.disp_TV = 0.5;
  v.tRepHoras_TV = 100;
  v.factorPotenciaTVdivTG = 0.5;
  return v;
}

std::unique_ptr<TGTer_combinado> planta(int nTG, int nTV, const TFichaGTer_combinado::Valores& v = valores()) {
  return std::make_unique<TGTer_combinado>(0, "CC", nullptr, nullptr, unidadesCC(nTG, nTV),
                                           fichas(std::make_unique<TFichaGTer_combinado>(0, fecha0(), nullptr, v)),
                                           nullptr, false, 0.0, false, false);
}

TGTer_combinado& cc(Sistema& s) { return static_cast<TGTer_combinado&>(*s.planta); }

}  // namespace

// Blocks of 2 h and 3 h; a backup at 1000 USD/MWh.
TEST(TGTer_combinado, DespachoPorTabla) {
  struct Caso {
    const char* nombre;
    int nTG, nTV;
    bool tvPorPaso;
    TDAofNReal D;
    const TDAofNReal* forzada;
    int columnas, filas, enteras;
    TDAofNInt nTGs, nTVs;
    TDAofNReal P;
    NReal cdp;
  };
  // 150 MW: two gas turbines at 100 MW (2 x 1200 + 20 x 50 USD/h) and the steam turbine at half of
  // it, 50 MW (100 + 30 x 2 USD/h).
  const NReal h150 = 2 * 1200 + 20 * 50 + 100 + 30 * 2;
  // 150 MW from gas alone, and 50 MW from one gas turbine: the steam minimum does not fit in 50 MW.
  const NReal soloGas150 = 2 * 1200 + 70 * 50, soloGas50 = 1200 + 10 * 50;
  const TDAofNReal f{250, 50};
  const std::vector<Caso> casos = {
      {"por poste", 2, 1, false, {150, 150}, nullptr, 8, 6, 4, {2, 2}, {1, 1}, {150, 150}, h150 * 5},
      {"la TV se apaga en el poste bajo", 2, 1, false, {150, 50}, nullptr, 8, 6, 4, {2, 1}, {1, 0}, {150, 50},
       h150 * 2 + soloGas50 * 3},
      // One steam commitment for the step: running it in the 50 MW block is impossible, so never.
      {"TV por paso", 2, 1, true, {150, 50}, nullptr, 7, 6, 3, {2, 1}, {0, 0}, {150, 50}, soloGas150 * 2 + soloGas50 * 3},
      // 250 MW of gas on three turbines: 3 committed, 250 - 120 above their minimum; 50 MW of steam.
      {"forzada", 3, 1, false, {300, 300}, &f, 8, 6, 4, {3, 3}, {1, 1}, {300, 300},
       (3 * 1200 + 130 * 50 + 100 + 30 * 2) * 5},
      {"sin turbinas de gas", 0, 1, false, {150, 150}, nullptr, 0, 0, 0, {0, 0}, {0, 0}, {0, 0}, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Sistema s({2, 3}, c.D);
    s.g->estado = CES_SIMULANDO;
    auto v = valores();
    v.flg_TV_OnOffPorPaso = c.tvPorPaso;
    s.preparar(planta(c.nTG, c.nTV, v), c.forzada);
    s.sortear(false);
    ASSERT_GE(s.despachar(), 0);
    auto& p = cc(s);
    EXPECT_EQ(s.columnas, c.columnas);
    EXPECT_EQ(s.filas, c.filas);
    EXPECT_EQ(s.enteras, c.enteras);
    EXPECT_EQ(p.NDespachadasTGs, c.nTGs);
    EXPECT_EQ(p.NDespachadasTVs, c.nTVs);
    EXPECT_NEAR(p.cdp, c.cdp, 1e-6);
    NReal suma = 0;
    for (size_t k = 0; k < 2; ++k) {
      EXPECT_NEAR(p.P[k], c.P[k], 1e-7) << k;
      suma += p.Costo[k];
      if (c.nTG == 0) {
        EXPECT_EQ(p.cv_Spot[k], CV_Indisponible());
      }
    }
    EXPECT_NEAR(suma, p.cdp, 1e-6);
  }
}

TEST(TGTer_combinado, LaRelacionTVsobreTGSeAmpliaConForzamiento) {
  const TDAofNReal f{200, 60};
  for (const TDAofNReal* fz : {static_cast<const TDAofNReal*>(nullptr), &f}) {
    Sistema s({2, 3}, {260, 260});
    s.g->estado = CES_SIMULANDO;
    s.preparar(planta(2, 1), fz);
    s.sortear(false);
    EXPECT_DOUBLE_EQ(cc(s).RelacionTVdivTG(), fz ? 0.65 : 0.5);
    s.cargar();
    EXPECT_DOUBLE_EQ(s.spx->leerElemento(cc(s).iResRel, cc(s).jBTG), fz ? 0.65 : 0.5);
    EXPECT_DOUBLE_EQ(s.spx->leerElemento(cc(s).iResRel, cc(s).jATG), (fz ? 0.65 : 0.5) * 40);
  }
}

// Two gas turbines at their limit (200 MW) and the steam turbine at its own (60 MW) under a load
// of 300 MW, the backup at 1000 setting the price: the gas side (the reduced cost of the gas power
// above the minimum, 0 while its limit row binds first) and the steam side (the steam limit row's
// multiplier, 1000 - 2) averaged.
TEST(TGTer_combinado, LambdaPEsLaMediaDeLosDosLados) {
  Sistema s({2, 3}, {300, 300});
  s.g->estado = CES_SIMULANDO;
  s.preparar(planta(2, 1));
  s.sortear(false);
  ASSERT_GE(s.despachar(), 0);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_NEAR(cc(s).P[k], 260, 1e-7);
    EXPECT_NEAR(cc(s).Lambda_P[k], 499.0, 1e-6);
    EXPECT_NEAR(cc(s).cv_Spot[k], 501.0, 1e-6);
  }
}

// Two gas turbines of 100 MW at 0.9 and a steam turbine of 60 MW at 0.5, steam at most 0.2 of gas.
// The expected steam power is min(g x 0.2, 60 x 0.5) = 30, with the steam availability on the steam
// turbines' power only (the other reading, min(36, 60) x 0.5 = 18, would count it twice).
TEST(TGTer_combinado, DisponibilidadYPotenciaFirme) {
  auto v = valores();
  v.factorPotenciaTVdivTG = 0.2;
  Sistema s({2, 3}, {100, 100});
  s.preparar(planta(2, 1, v));
  s.sortear(false);
  EXPECT_DOUBLE_EQ(cc(s).PDisponibleTG, 180);
  EXPECT_DOUBLE_EQ(cc(s).PDisponibleTV, 30);
  EXPECT_DOUBLE_EQ(cc(s).PMaxDisponible_Central, 210);
  EXPECT_DOUBLE_EQ(cc(s).PotenciaFirme(), 180 + 30);
  s.g->ObligarDisponibilidad_1_Vigente = true;
  s.sortear(false);
  EXPECT_DOUBLE_EQ(cc(s).PDisponibleTV, 40);  // min(200 x 0.2, 60)
  v.factorPotenciaTVdivTG = 0;
  Sistema s0({2, 3}, {100, 100});
  s0.preparar(planta(2, 1, v));
  EXPECT_DOUBLE_EQ(cc(s0).PotenciaFirme(), 180);
  EXPECT_DOUBLE_EQ(cc(s0).FactorDisponibilidad(1), 0.5);
  EXPECT_DOUBLE_EQ(cc(s0).TiempoDeReparacionHoras(0), 100);
}

TEST(TGTer_combinado, ForzamientoConUnaSolaPotenciaSeRechaza) {
  const TDAofNReal f{250};
  Sistema s({2, 3}, {100, 100});
  try {
    s.preparar(planta(3, 1), &f);
    FAIL() << "sin error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "TGTer_combinado: central \"CC\": la ficha de forzamiento activa debe dar dos potencias P (TG y TV), da 1");
  }
}

TEST(TGTer_combinado, NombresYTextos) {
  Sistema s({2, 3}, {150, 150});
  s.g->estado = CES_SIMULANDO;
  s.preparar(planta(2, 1));
  s.sortear(false);
  ASSERT_GE(s.despachar(), 0);
  auto& p = cc(s);
  std::string n;
  const std::vector<std::pair<int32_t, std::string>> columnas = {
      {p.ivar, "CC_B_TG[MW]1"}, {p.ivar + 3, "CC_A_TG2"}, {p.ivar + 4, "CC_B_TV[MW]1"}, {p.ivar + 7, "CC_A_TV2"}};
  for (const auto& [j, nombre] : columnas) {
    ASSERT_TRUE(p.NombreColumnaLP(j, n));
    EXPECT_EQ(n, nombre);
  }
  EXPECT_FALSE(p.NombreColumnaLP(p.ivar + 8, n));
  ASSERT_TRUE(p.NombreFilaLP(p.ires + 5, n));
  EXPECT_EQ(n, "CC_res-TV/TG2");
  EXPECT_EQ(p.pa->InfoAd(),
            "PMín_TG= 40 MW, PMáx_TG= 100 MW, cv_min_TG= 30 USD/MWh, cv_TG= 50 USD/MWh, fDisp_TG= 0.9 p.u., "
            "tRep_TG= 100h");
}

TEST(TGTer_combinado, ArchivosAntiguos) {
  ugter_combinado_Inicializar();
  struct Caso {
    int version;
    std::string cuerpo;
  };
  const std::vector<Caso> casos = {
      {97, "tRepHoras_TG= 10;\ndisp_TV= 0.8;\ntRepHoras_TV= 20;\nPMin_CC= 15;\nPMax_CC= 45;\ncv_min_CC= 3;\n"
           "cv_CC= 4;\nfactorPotenciaTVdivTG= 0.5;\n"},
      {120, "tRepHoras_TG= 10;\nPMin_TV= 15;\nPMax_TV= 45;\ncv_min_TV= 3;\ncv_TV= 4;\ncv_NoCombustible_TV= 0;\n"
            "disp_TV= 0.8;\ntRepHoras_TV= 20;\nfactorPotenciaTVdivTG= 0.5;\n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.version);
    auto f = leerComoDeTexto<TFichaGTer_combinado>(c.version, "TFichaGTer_combinado", c.cuerpo);
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(f->disp_TV, 0.8);
    EXPECT_DOUBLE_EQ(f->tRepHoras_TV, 20);
    EXPECT_DOUBLE_EQ(f->PMin_TV, 15);
    EXPECT_DOUBLE_EQ(f->PMax_TV, 45);
    EXPECT_DOUBLE_EQ(f->cv_min_TV, 3);
    EXPECT_DOUBLE_EQ(f->cv_TV, 4);
    EXPECT_DOUBLE_EQ(f->factorPotenciaTVdivTG, 0.5);
  }
}
