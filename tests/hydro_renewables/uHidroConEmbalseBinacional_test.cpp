// Binational reservoir plant: stored energy in closed form, the energy-to-level table and its
// extrapolation, seen levels, the linear threshold of the level-volume model, the tailwater in
// force when the table is built, and the refusal of a weekly profile that is not a week.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "hydro_renewables/uHidroConEmbalseBinacional.h"
#include "tests/hydro_renewables/hidro_prueba.h"

namespace {

std::unique_ptr<TFichaHidroConEmbalseBinacional> fichaBinacional(TDAofNReal V = {200, 1000, 2200}) {
  auto f = std::make_unique<TFichaHidroConEmbalseBinacional>(0, std::make_unique<TFecha>(EncodeDate(2000, 1, 1)), nullptr);
  f->hmin = 40;
  f->hmax = 60;
  f->PuntosCotaVolumen_h = {40, 50, 60};
  f->PuntosCotaVolumen_V = std::move(V);
  f->hDescarga = 0;
  f->ren = 0.9;
  f->Pmax_Gen = 150;
  f->Qmax_Turb = 350;
  f->fDispo = 1;
  f->hVistaMin = 40;
  f->PotenciaParaArgentina.assign(168, 30.0);
  return f;
}

struct TPlanta {
  std::unique_ptr<TGlobs> g = globsDePrueba({50, 118}, fechaDt(2020, 1, 5));
  TNodo nodo{0, "N"};
  TFuenteFijaHidro fuente{"F", {"Q"}};
  std::unique_ptr<THidroConEmbalseBinacional> p;
  explicit TPlanta(std::unique_ptr<TFichaHidroConEmbalseBinacional> f = fichaBinacional()) {
    uHidroConEmbalseBinacional_Inicializar();
    nodo.PrepararMemoria(nullptr, g.get());
    fuente.PrepararMemoria(nullptr, g.get());
    auto l = std::make_unique<TFichasLPD>(0, "lpd", nullptr, typeid(TFichaHidroConEmbalseBinacional));
    l->Add(std::move(f));
    p = std::make_unique<THidroConEmbalseBinacional>(0, "B", nullptr, nullptr, nullptr, &nodo, 50, 0, 5, 5, std::move(l),
                                                     &fuente, "Q", true);
    p->PrepararMemoria(nullptr, g.get());
    p->RegistrarFichas(nullptr);
    activarFichas(*g);
  }
};

// Simpson's rule of coefRen * 1e6 * A(z) (z - hd) from hmin to h.
NReal energiaNumerica(const THidroConEmbalseBinacional& p, NReal h, NReal hd) {
  const int n = 2000;
  const NReal a = p.hminModelo, dz = (h - a) / n;
  NReal s = 0;
  for (int i = 0; i <= n; ++i) {
    const NReal z = a + i * dz, w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
    s += w * p.AreaDeCota(z) / 1e6 * (z - hd);
  }
  return p.coefRen * 1e6 * s * dz / 3;
}

}  // namespace

TEST(HidroBinacional, EnergiaTablaYCotasVistas) {
  TPlanta t;
  THidroConEmbalseBinacional& p = *t.p;
  ASSERT_TRUE(p.modeloCuadratico);
  for (NReal h : {40.0, 45.0, 52.5, 60.0})
    EXPECT_NEAR(p.EnergiaDeCota(h), energiaNumerica(p, h, 0.0), 1e-6 * (1 + energiaNumerica(p, 60, 0)));
  EXPECT_DOUBLE_EQ(p.E0, 0.0);
  EXPECT_NEAR(p.Etop, 2 * p.EnergiaDeCota(60), 1e-6);
  // The table inverts the energy to within one entry, above hmax too.
  const NReal tol = 20.0 / 1999 * 2;
  for (NReal h : {41.0, 50.0, 59.0, 65.0}) EXPECT_NEAR(p.CotaDeEnergia(p.EnergiaDeCota(h)), h, tol) << h;
  EXPECT_GT(p.tablaCotaDeEnergia[1999], 60.0);
  // Extrapolation with the slope of the first and of the last interval.
  const auto& tb = p.tablaCotaDeEnergia;
  EXPECT_NEAR(p.CotaDeEnergia(p.E0 - 10 * p.dE_Tabla), tb[0] - 9 * (tb[1] - tb[0]), 1e-9);
  EXPECT_NEAR(p.CotaDeEnergia(p.Etop + 10 * p.dE_Tabla), tb[1999] + 10 * (tb[1999] - tb[1998]), 1e-9);
  // Seen levels: equal within one energy step, opposite sides beyond it.
  NReal hu = 0, ha = 0;
  p.CotasVistas(0.5 * p.dE_Tabla, 50, hu, ha);
  EXPECT_EQ(hu, 50);
  EXPECT_EQ(ha, 50);
  p.CotasVistas(0.2 * p.EnergiaDeCota(50), 50, hu, ha);
  EXPECT_GT(hu, 50);
  EXPECT_LT(ha, 50);
}

TEST(HidroBinacional, ModeloLinealCercaDeColinealYDescargaDeLaFicha) {
  // Nearly collinear points: C2 below the reservoir's threshold takes the linear model.
  TPlanta lineal(fichaBinacional({200, 700 - 1e-7, 1200}));
  EXPECT_FALSE(lineal.p->modeloCuadratico);
  EXPECT_NEAR(lineal.p->CotaDeVolumen(lineal.p->VolumenDeCota(47)), 47, 1e-9);
  // The table uses the tailwater rise of its own sheet.
  auto f = fichaBinacional();
  f->caQE = 0.01;
  f->QE_CEE = 500;  // rise of 5 m at the reference outflow
  TPlanta conRise(std::move(f));
  EXPECT_NEAR(conRise.p->E0, conRise.p->EnergiaDeCota(40), 1e-9);
  EXPECT_NEAR(conRise.p->CotaDeEnergia(conRise.p->EnergiaDeCota(55)), 55, 0.05);
  EXPECT_LT(conRise.p->EnergiaDeCota(55), TPlanta().p->EnergiaDeCota(55));
}

TEST(HidroBinacional, PerfilSemanalDe168Valores) {
  auto f = fichaBinacional();
  f->PotenciaParaArgentina.assign(167, 30.0);
  EXPECT_THROW(f->DespuesDeLeer(170, 0), std::runtime_error);
  f->PotenciaParaArgentina.assign(168, 30.0);
  EXPECT_NO_THROW(f->DespuesDeLeer(170, 0));
  auto g = fichaBinacional();
  g->PotenciaParaArgentina.assign(24, 30.0);
  EXPECT_THROW(TPlanta t(std::move(g)), std::runtime_error);
}
