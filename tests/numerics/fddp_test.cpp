#include "numerics/fddp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include "numerics/math01.h"
#include "tests/numerics/ran3_referencia.h"

namespace {

// ---------------------------------------------------------------------------------------------------
// Generator

TEST(MadreUniforme, SigueAlGeneradorPublicadoDrawADraw) {
  // Seeds within the published routine's range, both signs, including its limit; 3000 draws wrap
  // the 55-entry table many times.
  for (NInt s : {1, -1, 7, 12345, -12345, 99999999, -161803398, 161803398}) {
    SCOPED_TRACE(s);
    TMadreUniforme m(s);
    Ran3Referencia ref(Ran3Referencia::inicioPublicado(s));
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(m.rnd(), ref.siguienteReal()) << "draw " << i;
  }
}

TEST(MadreUniforme, SemillaCeroSinReiniciarArrancaDeMSEED) {
  TMadreUniforme m(0);
  Ran3Referencia ref(Ran3Referencia::MSEED);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(m.rnd(), ref.siguienteReal());
  EXPECT_GT(m.rnd(), 0.0);
}

TEST(MadreUniforme, ReiniciarRepiteLaSecuencia) {
  TMadreUniforme m(31);
  std::vector<NReal> primera;
  for (int i = 0; i < 100; ++i) primera.push_back(m.rnd());
  for (NInt s : {31, -31}) {  // the sign of the seed does not matter
    m.setSemilla(s);
    EXPECT_EQ(m.semilla, -31);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(m.rnd(), primera[i]);
  }
  // Seed 0 is not negative: a stream that has drawn carries on its sequence, as the published routine
  // does once its table is built.
  Ran3Referencia ref(Ran3Referencia::inicioPublicado(31));
  for (int i = 0; i < 100; ++i) ref.siguiente();
  m.setSemilla(0);
  EXPECT_EQ(m.semilla, 0);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(m.rnd(), ref.siguienteReal());
}

TEST(MadreUniforme, SemillasGrandesPliegan) {
  // Above MSEED in magnitude the start is MSEED - |s| plus MBIG until non-negative.
  for (NInt s : {-200000000, 2000000000, -2147483647, std::numeric_limits<NInt>::min()}) {
    SCOPED_TRACE(s);
    TMadreUniforme m(s);
    Ran3Referencia ref(Ran3Referencia::inicioSistema(s));
    EXPECT_EQ(m.rnd(), ref.siguienteReal());
    if (s != std::numeric_limits<NInt>::min()) {
      for (int i = 0; i < 100; ++i) ASSERT_EQ(m.rnd(), ref.siguienteReal());
    }
  }
  // -2000000000 folds onto the start of seed 0.
  TMadreUniforme a(-2000000000), b(0);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(a.rnd(), b.rnd());
}

TEST(MadreUniforme, SemillaMasNegativaSinDesbordar) {
  // -|s| and the sign flip after building the table are done modulo 2^32: the seed stays as given.
  TMadreUniforme m(std::numeric_limits<NInt>::min());
  EXPECT_EQ(m.semilla, std::numeric_limits<NInt>::min());
  const NReal r = m.rnd();
  EXPECT_EQ(m.semilla, std::numeric_limits<NInt>::min());
  EXPECT_GE(r, 0.0);
  EXPECT_LT(r, 1.0);
}

// Stream with scripted draws, to check the integer draw at its boundaries.
class MadreGuionada : public TMadreUniforme {
 public:
  MadreGuionada() : TMadreUniforme(1) {}
  NReal rnd() override { return siguiente; }
  NReal siguiente = 0.0;
};

TEST(MadreUniforme, RndEnteroEnSusBordes) {
  MadreGuionada m;
  const struct {
    NReal u;
    NInt k;
  } casos[] = {{0.0, 1}, {0.5, 4}, {5.0 / 6.0 - 1e-9, 5}, {5.0 / 6.0, 6}, {0.999999999, 6}, {1.0, 6}};
  for (const auto& c : casos) {
    m.siguiente = c.u;
    EXPECT_EQ(m.rndEntero(1, 6), c.k) << c.u;
  }
  // Full 32-bit range without overflow.
  m.siguiente = 0.999999999;
  EXPECT_EQ(m.rndEntero(std::numeric_limits<NInt>::min(), std::numeric_limits<NInt>::max()), 2147483643);
  TMadreUniforme real(5);
  for (int i = 0; i < 1000; ++i) {
    const NInt k = real.rndEntero(1, 6);
    ASSERT_TRUE(k >= 1 && k <= 6);
  }
}

TEST(DistribucionesUniformes, DensidadYAreasRecortadas) {
  TMadreUniforme madre(3);
  Tf_ddpUniformeRand3 u(&madre, 0);
  Tf_ddp* ds[] = {&madre, &u};
  for (Tf_ddp* d : ds) {
    const struct {
      NReal x, dens, area;
    } casos[] = {{-0.5, 0, 0}, {0.0, 1, 0}, {0.3, 1, 0.3}, {1.0, 0, 1}, {7.0, 0, 1}};
    for (const auto& c : casos) {
      EXPECT_EQ(d->densidad(c.x), c.dens) << c.x;
      EXPECT_EQ(d->area(c.x), c.area);
      EXPECT_EQ(d->areaDesdeXmin(c.x), c.area);
      EXPECT_EQ(d->areaIncremental(c.x), c.area);
      EXPECT_EQ(d->inversaArea(c.x), c.area);
    }
  }
}

TEST(Distribuciones, MadreCompartidaOPropia) {
  // A shared stream: the distribution's draws interleave with the stream's own.
  TMadreUniforme compartida(11), testigo(11);
  Tf_ddpUniformeRand3 u(&compartida, 99);
  EXPECT_FALSE(u.madrePropia);
  EXPECT_EQ(u.madre, &compartida);
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(u.rnd(), testigo.rnd());
    ASSERT_EQ(compartida.rnd(), testigo.rnd());
  }
  // Without a stream it creates one with its own seed.
  Tf_ddpUniformeRand3 propia(nullptr, 11);
  TMadreUniforme igual(11);
  EXPECT_TRUE(propia.madrePropia);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(propia.rnd(), igual.rnd());
}

// ---------------------------------------------------------------------------------------------------
// Normal table

TEST(NormalEstandar, ValoresDeTabla) {
  EXPECT_EQ(areaNormalEstandar(0.0), 0.5);
  EXPECT_EQ(areaNormalEstandar(3.69), 1.0);
  EXPECT_EQ(areaNormalEstandar(-3.69), 0.0);
  EXPECT_EQ(areaNormalEstandar(-4.0), 0.0);
  EXPECT_NEAR(areaNormalEstandar(1.0), 0.841345, 1e-12);
  EXPECT_NEAR(areaNormalEstandar(-1.005), 1.0 - (0.841345 + 0.5 * (0.843752 - 0.841345)), 1e-12);
  EXPECT_EQ(inversaNormalEstandar(0.5), 0.0);
  EXPECT_EQ(inversaNormalEstandar(0.9999), 3.69);
  EXPECT_EQ(inversaNormalEstandar(0.0001), -3.69);
  EXPECT_NEAR(inversaNormalEstandar(0.975), 1.95997, 1e-5);
  EXPECT_EQ(inversaNormalEstandar(0.025), -inversaNormalEstandar(0.975));
  EXPECT_NEAR(densidadNormalEstandar(0.0), 0.398942280401433, 1e-15);
}

TEST(NormalEstandar, TablaCoincideConLaFuncionDeError) {
  // Every node against Phi: a wrong or shifted entry shows up here. Then the inverse undoes the area.
  for (int i = 0; i < 369; ++i) {
    const NReal x = i / 100.0;
    const NReal phi = 0.5 * std::erfc(-x / std::sqrt(2.0));
    ASSERT_NEAR(areaNormalEstandar(x), std::round(phi * 1e6) / 1e6, 1e-12) << i;
  }
  for (NReal p = 0.0005; p < 0.9998; p += 0.0123) ASSERT_NEAR(areaNormalEstandar(inversaNormalEstandar(p)), p, 1e-9) << p;
}

TEST(NormalEstandar, DistribucionYSorteos) {
  TMadreUniforme testigo(17);
  Tf_ddp_GaussianaNormal g(nullptr, 17);
  EXPECT_EQ(g.xmin, -5.0);
  EXPECT_EQ(g.area_xmin, 0.0);
  EXPECT_EQ(g.area_xmax, 1.0);
  EXPECT_EQ(g.dx, 1.0);
  EXPECT_EQ(g.area(1.0), areaNormalEstandar(1.0));
  EXPECT_EQ(g.inversaArea(0.3), inversaNormalEstandar(0.3));
  for (int i = 0; i < 2000; ++i) {
    const NReal z = g.rnd();
    ASSERT_EQ(z, inversaNormalEstandar(testigo.rnd()));
    ASSERT_TRUE(z >= -3.69 && z <= 3.69);
  }
}

// ---------------------------------------------------------------------------------------------------
// Sample vector

Tf_ddp_VectDeMuestras muestrasDe(const TDAofNReal& v) { return Tf_ddp_VectDeMuestras(TVectR::Create_FromDAofR(v), nullptr, 1); }

TEST(VectDeMuestras, TresMuestras) {
  auto d = muestrasDe({3, 1, 2});
  EXPECT_EQ(d.xmin, 1.0);
  EXPECT_EQ(d.xmax, 3.0);
  const struct {
    NReal p, x;
  } inversas[] = {{0.5, 2}, {0.25, 1.5}, {0.0, 1}, {1.0, 3}, {-0.1, 1}, {1e12, 1}};  // 1e12: past 32 bits
  for (const auto& c : inversas) EXPECT_DOUBLE_EQ(d.inversaArea(c.p), c.x) << c.p;
  EXPECT_EQ(d.inversaArea(std::numeric_limits<NReal>::quiet_NaN()), 1.0);
  const struct {
    NReal x, area, dens;
  } areas[] = {{0.5, 0, 0}, {1.0, 1.0 / 3, 0.5}, {1.5, 0.5, 0.5}, {2.0, 2.0 / 3, 0.5}, {3.0, 1, 0}, {4.0, 1, 0}};
  for (const auto& c : areas) {
    EXPECT_DOUBLE_EQ(d.areaDesdeXmin(c.x), c.area) << c.x;
    EXPECT_DOUBLE_EQ(d.densidad(c.x), c.dens) << c.x;
  }
}

TEST(VectDeMuestras, RachaDeMuestrasIguales) {
  auto d = muestrasDe({2, 3, 2, 1, 2});  // sorted 1 2 2 2 3
  EXPECT_EQ(d.indice(2.0), 3);           // middle of the run 2..4
  EXPECT_EQ(d.indice(1.0), 1);
  EXPECT_EQ(d.indice(2.5), 4);
  EXPECT_DOUBLE_EQ(d.areaDesdeXmin(2.0), 3.0 / 5);  // zero gap: index / n
  EXPECT_EQ(d.densidad(2.0), 1e6);
  EXPECT_DOUBLE_EQ(d.areaDesdeXmin(2.5), (4 + 0.5) / 5);
  EXPECT_DOUBLE_EQ(d.inversaArea(0.5), 2.0);
}

TEST(VectDeMuestras, SorteaPorInversion) {
  TMadreUniforme madre(8), testigo(8);
  Tf_ddp_VectDeMuestras d(TVectR::Create_FromDAofR({10, 0, 5}), &madre, 0);
  for (int i = 0; i < 100; ++i) ASSERT_DOUBLE_EQ(d.rnd(), d.inversaArea(testigo.rnd()));
}

// ---------------------------------------------------------------------------------------------------
// Weibull and gamma

TEST(Gamma, Lanczos) {
  EXPECT_NEAR(GammaLanczos(5.0), 24.0, 1e-8);
  EXPECT_NEAR(GammaLanczos(0.5), 1.7724539, 1e-7);
  EXPECT_NEAR(GammaLanczos(2.0), 1.0, 1e-9);
}

TEST(Weibull, FormaUnoEsExponencial) {
  Tf_ddp_Weibull w(2.0, 1.0, nullptr, 0);
  EXPECT_EQ(w.xmax, 2000.0);
  for (NReal x : {0.1, 1.0, 2.0, 7.5}) {
    EXPECT_NEAR(w.area(x), 1.0 - std::exp(-x / 2.0), 1e-9);
    EXPECT_NEAR(w.densidad(x), 0.5 * std::exp(-x / 2.0), 1e-9);
    EXPECT_NEAR(w.inversaArea(w.areaDesdeXmin(x)), x, 1e-9);
  }
  EXPECT_EQ(w.densidad(0.0), 0.0);
  EXPECT_EQ(w.area(-1.0), 0.0);
  EXPECT_EQ(w.inversaArea(0.0), 0.0);
}

TEST(Weibull, LaMediaEsElValorEsperado) {
  Tf_ddp_Weibull w(1.0, 1.0, nullptr, 0);
  for (NReal k : {1.5, 2.0, 3.5}) {
    w.setParametros(3.0, k);
    EXPECT_EQ(w.xmax, 1000.0);  // fixed at creation
    // Mean = integral of the survival function (x = t^2 keeps the integrand smooth at 0).
    NReal media = 0.0;
    for (int j = 0; j < 12; ++j) {
      bool ok = false;
      media += integrarRombergEstimado([&](NReal t) { return 2.0 * t * (1.0 - w.areaDesdeXmin(t * t)); }, j, j + 1,
                                       1e-12, ok);
    }
    EXPECT_NEAR(media, 3.0, 1e-7) << k;
    // The density is the slope of the area.
    for (NReal x : {0.5, 2.0, 6.0}) {
      const NReal h = 1e-5;
      EXPECT_NEAR(w.densidad(x), (w.areaDesdeXmin(x + h) - w.areaDesdeXmin(x - h)) / (2 * h), 1e-8) << k << " " << x;
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Generic paths of the base class, through a distribution that only gives its density.

// Density x / (2 c^2) on [0, 2c]; area (x / 2c)^2.
class Triangular : public Tf_ddp {
 public:
  Triangular(NReal c, Tf_ddp* madre_) : Tf_ddp(0.0, 0.0, 2.0 * c, 1.0, madre_, 0), c_(c) {}
  NReal densidad(NReal x) const override { return (x < 0 || x > 2 * c_) ? 0.0 : x / (2 * c_ * c_); }
  NReal exacta(NReal x) const { return (x / (2 * c_)) * (x / (2 * c_)); }

 private:
  NReal c_;
};

TEST(DistribucionGenerica, AreaEInversaPorIntegracionYBiseccion) {
  Triangular t(1.0, nullptr);
  EXPECT_DOUBLE_EQ(t.areaDesdeXmin(1.0), 0.25);
  EXPECT_NEAR(t.inversaArea(0.25), 1.0, 1e-4);
  EXPECT_EQ(t.inversaArea(0.0), 0.0);
  EXPECT_EQ(t.inversaArea(1.0), 2.0);
  TMadreUniforme testigo(0);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(t.rnd(), t.inversaArea(testigo.rnd()));
}

TEST(DistribucionGenerica, AreaIncrementalAvanzaYRetrocede) {
  for (NReal paso : {0.3, 0.0}) {  // a zero step integrates the whole piece at once
    Triangular t(1.0, nullptr);
    t.dx = paso;
    for (NReal x : {1.7, 0.2, 2.0, 0.9, 0.9}) {
      EXPECT_NEAR(t.area(x), t.exacta(x), 1e-12) << paso << " " << x;
      EXPECT_EQ(t.x_acum, x);
    }
  }
}

// Density that never reaches the target area: the bisection finds no sign change.
class SinMasa : public Tf_ddp {
 public:
  SinMasa() : Tf_ddp(0.0, 0.0, 1.0, 1.0, nullptr, 0) {}
  NReal densidad(NReal) const override { return 0.0; }
};

TEST(DistribucionGenerica, FallaDeConvergencia) {
  SinMasa d;
  const struct {
    NReal p;
    const char* msj;
  } casos[] = {{0.5, " Problema de convergencia , area: 0.5"},
               {0.00001, " Problema de convergencia , area: 0.00001"},
               {1.5e-7, " Problema de convergencia , area: 1.5E-7"},
               {0.123456789012345678, " Problema de convergencia , area: 0.123456789012346"}};
  for (const auto& c : casos) {
    try {
      d.inversaArea(c.p);
      ADD_FAILURE() << "no exception for " << c.p;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.msj);
    }
  }
}

TEST(DistribucionGenerica, HilosInviertenALaVez) {
  // Each thread inverts its own distribution; nothing passes between them.
  auto trabajar = [](NReal c, int& errores) {
    Triangular t(c, nullptr);
    for (int i = 1; i < 200; ++i) {
      const NReal p = i / 200.0;
      if (std::abs(t.inversaArea(p) - 2 * c * std::sqrt(p)) > 2e-4) ++errores;
    }
  };
  int e1 = 0, e2 = 0;
  std::thread h1(trabajar, 1.0, std::ref(e1));
  std::thread h2(trabajar, 5.0, std::ref(e2));
  h1.join();
  h2.join();
  EXPECT_EQ(e1, 0);
  EXPECT_EQ(e2, 0);
}

}  // namespace
