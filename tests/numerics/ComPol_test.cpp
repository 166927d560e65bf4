/*
 * Checks polynomial evaluation, least-squares fitting and binary output against values worked out
 * by hand, each test on its own polynomial.
 */
#include "numerics/ComPol.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

TEST(TPoliR, NewPolynomialIsZero) {
  TPoliR p(3);
  EXPECT_EQ(p.grado, 0);
  EXPECT_EQ(p.coeficientes.size(), 4u);
  for (double x : {-2.0, 0.0, 7.5}) EXPECT_EQ(p.valorEn(x), 0.0);
}

TEST(TPoliR, HornerUsesOnlyCoefficientsUpToTheDegree) {
  TPoliR p(5);
  // At x = 3 the sum is 1 + 0·3 + 2·9 = 19; letting 99 in would add 99·27.
  p.coeficientes = {1, 0, 2, 99};
  p.grado = 2;
  EXPECT_EQ(p.valorEn(3), 19.0);
}

TEST(TPoliR, LeastSquaresFit) {
  TPoliR p(0);
  TDAofNReal xs{0, 1, 2}, ys{1, 3, 5};
  ASSERT_TRUE(p.ajustarMinimosCuadrados(1, xs, ys));
  EXPECT_EQ(p.grado, 1);
  EXPECT_NEAR(p.coeficientes[0], 1.0, 1e-12);
  EXPECT_NEAR(p.coeficientes[1], 2.0, 1e-12);

  // Overdetermined quadratic: exact data is recovered; ys may be longer than xs.
  TDAofNReal qx{-1, 0, 1, 2, 3}, qy{6, 3, 2, 3, 6, 1000};
  // Refits the object that already holds the line; the data follow x² - 2x + 3, hence 16 - 8 + 3 =
  // 11 at x = 4.
  ASSERT_TRUE(p.ajustarMinimosCuadrados(2, qx, qy));
  EXPECT_NEAR(p.coeficientes[0], 3.0, 1e-10);
  EXPECT_NEAR(p.coeficientes[1], -2.0, 1e-10);
  EXPECT_NEAR(p.coeficientes[2], 1.0, 1e-10);
  EXPECT_NEAR(p.valorEn(4), 11.0, 1e-9);
}

TEST(TPoliR, TooFewPointsIsSingular) {
  TPoliR p(0);
  TDAofNReal xs{0, 1}, ys{1, 3};
  // Two points cannot fix three coefficients, and the failed fit must leave the degree at 0.
  EXPECT_FALSE(p.ajustarMinimosCuadrados(2, xs, ys));
  EXPECT_EQ(p.grado, 0);
}

TEST(TPoliR, WriteToStreamLittleEndianNoPadding) {
  TPoliR p(2);
  p.coeficientes = {1.0, -2.0, 0.5};
  p.grado = 2;
  std::ostringstream os;
  p.WriteToStream(os);
  const std::string b = os.str();
  ASSERT_EQ(b.size(), 32u);
  // The explicit length keeps the embedded zero bytes, which would otherwise end the literal.
  EXPECT_EQ(b.substr(0, 8), std::string("\x08\0\0\0\x02\0\0\0", 8));
  // 1.0 = 0x3FF0000000000000, low byte first.
  EXPECT_EQ(b.substr(8, 8), std::string("\0\0\0\0\0\0\xF0\x3F", 8));
  // Coefficient 1 fills bytes 16 to 23, so its high byte comes last; the cast avoids a negative
  // value where char is signed.
  EXPECT_EQ(static_cast<unsigned char>(b[23]), 0xC0);  // -2.0 = 0xC000000000000000
  EXPECT_EQ(b.substr(24, 8), std::string("\0\0\0\0\0\0\xE0\x3F", 8));
}
