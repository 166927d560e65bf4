/*
 * Checks the complex helpers for angles, arithmetic, polar form and conjugation, building inputs
 * with numc or numcPolar and reading re and im of the results.
 */
#include "numerics/ucomplejos.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
constexpr double kPi = 3.141592653589793;
}

TEST(Complejos, DegreesToRadians) {
  EXPECT_EQ(gradosARadianes(180), 3.141592653589793);
  EXPECT_EQ(gradosARadianes(90), 1.5707963267948966);
}

TEST(Complejos, ArgumentCoversEveryQuadrantAndAxis) {
  struct Caso {
    double re, im, arg;
  };
  const Caso casos[] = {
      {-1, 0, kPi}, {0, -2, -kPi / 2}, {0, 2, kPi / 2}, {-1, -1, -3 * kPi / 4}, {-1, 1, 3 * kPi / 4},
      {1, 1, kPi / 4}, {0, 0, 0}, {3, 0, 0},
  };
  // The signs of both parts matter: (-1, -1) must give -3π/4, while the quotient im / re alone
  // would suggest π/4. The origin gives 0.
  for (const auto& c : casos) EXPECT_DOUBLE_EQ(carg(numc(c.re, c.im)), c.arg) << c.re << "," << c.im;
}

TEST(Complejos, Arithmetic) {
  NComplex p = cprod(numc(1, 2), numc(3, 4));
  EXPECT_EQ(p.re, -5);
  EXPECT_EQ(p.im, 10);

  NComplex inv = cinv(numc(0, 2));
  EXPECT_EQ(inv.re, 0);
  EXPECT_EQ(inv.im, -0.5);

  NComplex z = numc(3, -4);
  NComplex uno = cprod(z, cinv(z));
  EXPECT_DOUBLE_EQ(uno.re, 1.0);
  EXPECT_NEAR(uno.im, 0.0, 1e-16);
  EXPECT_EQ(cmod(z), 5.0);

  NComplex pol = numcPolar(2, kPi / 2);
  EXPECT_NEAR(pol.re, 0.0, 1e-15);
  EXPECT_EQ(pol.im, 2.0);

  // Conjugate flips the sign bit, also of a zero imaginary part.
  EXPECT_TRUE(std::signbit(cconj(numc(1, 0)).im));

  // (1 + i) + 2(1 - i) = 3 - i, and taking away 3 leaves -i.
  NComplex s = cresta(csuma(numc(1, 1), cxr(2, numc(1, -1))), numc(3, 0));
  EXPECT_EQ(s.re, 0);
  EXPECT_EQ(s.im, -1);
}

TEST(Complejos, ResultsStayValidAfterManyFurtherOperations) {
  // An early result must keep its value through 200 later sums, which would fail if results shared
  // a recycled buffer.
  NComplex primero = numc(1, 2);
  NComplex acc = numc(0, 0);
  for (int i = 0; i < 200; ++i) acc = csuma(acc, numc(1, 0));
  EXPECT_EQ(primero.re, 1);
  EXPECT_EQ(primero.im, 2);
  EXPECT_EQ(acc.re, 200);
}
