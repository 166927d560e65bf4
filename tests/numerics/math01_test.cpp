#include "numerics/math01.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

NReal cuadradoMenos2(NReal x) { return x * x - 2.0; }

struct CasoBiseccion {
  const char* nombre;
  NReal a, b, tol;
  int16_t maxIter;
  bool convergio;
  int16_t iteraciones;  // -1: not checked
  NReal x;
  NReal tolX;
};

TEST(Biseccion, CasosDeRaizDeDos) {
  const CasoBiseccion casos[] = {
      {"intervalo invertido converge", 2.0, 0.0, 1e-10, 100, true, -1, std::sqrt(2.0), 1e-10},
      {"sin cambio de signo", 2.0, 3.0, 1e-10, 100, false, 0, 2.5, 0.0},
      // [0,2] -> [1,2] -> [1,1.5] -> [1.25,1.5]
      {"limite de iteraciones", 0.0, 2.0, 1e-10, 3, false, 3, 1.375, 0.0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    NReal x = -99, fx = -99;
    int16_t it = -1;
    bool conv = !c.convergio;
    buscarCeroF(cuadradoMenos2, c.a, c.b, c.tol, c.maxIter, x, fx, it, conv);
    EXPECT_EQ(conv, c.convergio);
    if (c.iteraciones >= 0) {
      EXPECT_EQ(it, c.iteraciones);
    }
    EXPECT_NEAR(x, c.x, c.tolX);
    EXPECT_DOUBLE_EQ(fx, x * x - 2.0);  // fx is reported at the returned x whatever the outcome
  }
}

// Function object with its own state, driven through the member routine.
class ContadorLineal : public T_ProblemaFx_Cero {
 public:
  explicit ContadorLineal(NReal raiz) : raiz_(raiz) {}
  NReal fx(NReal x) override {
    ++llamadas;
    return x - raiz_;
  }
  int llamadas = 0;

 private:
  NReal raiz_;
};

TEST(Biseccion, CerosEnExtremoYEnPuntoMedio) {
  NReal x, fx;
  int16_t it;
  // Zero at the left end: the product is 0, so it bisects towards that end.
  ContadorLineal enExtremo(0.0);
  EXPECT_TRUE(enExtremo.buscarCeroBiseccion(0.0, 1.0, 1e-6, 100, x, fx, it));
  EXPECT_NEAR(x, 0.0, 1e-6);
  // Exact zero at the first midpoint keeps the left half: [0,2] -> [0,1], x = 0.5.
  ContadorLineal enMedio(1.0);
  EXPECT_FALSE(enMedio.buscarCeroBiseccion(0.0, 2.0, 1e-6, 1, x, fx, it));
  EXPECT_EQ(it, 1);
  EXPECT_DOUBLE_EQ(x, 0.5);
  EXPECT_EQ(enMedio.llamadas, 4);  // both ends, one midpoint, the final x
}

TEST(Biseccion, ValorNoNumericoCuentaComoMismoSigno) {
  NReal x, fx;
  int16_t it;
  bool conv = true;
  buscarCeroF([](NReal) { return std::numeric_limits<NReal>::quiet_NaN(); }, 0.0, 1.0, 1e-6, 50, x, fx, it, conv);
  EXPECT_FALSE(conv);
  EXPECT_EQ(it, 0);
  EXPECT_DOUBLE_EQ(x, 0.5);
}

TEST(Biseccion, ElCallableLlevaSuContexto) {
  // Two targets through the same routine, no shared state between them.
  for (NReal objetivo : {0.25, 0.81}) {
    NReal x, fx;
    int16_t it;
    bool conv = false;
    buscarCeroF([objetivo](NReal t) { return t * t - objetivo; }, 0.0, 1.0, 1e-12, 200, x, fx, it, conv);
    EXPECT_TRUE(conv);
    EXPECT_NEAR(x, std::sqrt(objetivo), 1e-12);
  }
}

TEST(Romberg, PolinomioConvergeEnElSegundoNivel) {
  int evaluaciones = 0;
  NReal res = -1.0;
  bool ok = false;
  integrarRomberg(
      [&](NReal x) {
        ++evaluaciones;
        return x * x * x;
      },
      0.0, 1.0, 1e-12, res, ok);
  EXPECT_TRUE(ok);
  EXPECT_DOUBLE_EQ(res, 0.25);
  EXPECT_EQ(evaluaciones, 2 + 1 + 2);  // ends, then the midpoints of levels 1 and 2
}

TEST(Romberg, SinConvergenciaNoTocaElResultado) {
  int evaluaciones = 0;
  NReal res = 123.0;
  bool ok = true;
  integrarRomberg(
      [&](NReal x) {
        ++evaluaciones;
        return std::sqrt(x);
      },
      0.0, 1.0, 0.0, res, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(res, 123.0);
  EXPECT_EQ(evaluaciones, 1025);

  // The estimating form still returns the tenth level's estimate.
  const NReal est = integrarRombergEstimado([](NReal x) { return std::sqrt(x); }, 0.0, 1.0, 0.0, ok);
  EXPECT_FALSE(ok);
  EXPECT_NEAR(est, 2.0 / 3.0, 1e-5);
}

TEST(Romberg, IntervaloInvertidoCambiaElSigno) {
  NReal res = 0.0;
  bool ok = false;
  integrarRomberg([](NReal x) { return std::exp(x); }, 1.0, 0.0, 1e-12, res, ok);
  EXPECT_TRUE(ok);
  EXPECT_NEAR(res, -(std::exp(1.0) - 1.0), 1e-11);
}

}  // namespace
