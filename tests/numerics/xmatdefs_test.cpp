/*
 * Pins the exact results of small numeric helpers: hashing, zero tests, modulo, interpolation,
 * array ranges and number formatting. The cases are independent, except that the array test reuses
 * one destination array, so its later expectations depend on the earlier copies. Most comparisons
 * are exact, so a change in rounding or in a boundary shows up here.
 */
#include "numerics/xmatdefs.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "numerics/uevaluador.h"

TEST(AcumularHashStr, FoldsBytesWithOneBitRotation) {
  int32_t h = 0;
  // The byte is XORed in first, then the word rotates left by one: 97 gives 194, 194^98=160 gives
  // 320, 320^99=291 gives 582.
  acumularHashStr(h, "abc");
  EXPECT_EQ(h, 582);
  acumularHashStr(h, "");
  EXPECT_EQ(h, 582);

  // The top bit wraps round into bit 0.
  int32_t m = INT32_MIN;
  acumularHashStr(m, "a");
  EXPECT_EQ(m, 195);

  // Bytes above 127 are zero-extended, not sign-extended.
  int32_t u = 0;
  acumularHashStr(u, "\xC3");
  EXPECT_EQ(u, 0x186);
}

TEST(AbsNInt, MostNegativeMapsToItself) {
  EXPECT_EQ(absNInt(-5), 5);
  EXPECT_EQ(absNInt(7), 7);
  // +2147483648 does not fit in 32 bits, so callers cannot assume a non-negative result.
  EXPECT_EQ(absNInt(INT32_MIN), INT32_MIN);
}

TEST(EpsilonMaquina, IsTwoToMinus52AndBoundsTheZeroTest) {
  EXPECT_EQ(calcularEpsilonMaquina(), 2.220446049250313e-16);
  EXPECT_EQ(EpsilonMaquina, calcularEpsilonMaquina());
  // The bound is strict: the epsilon itself is not zero, half of it is. A NaN fails the comparison
  // and so counts as non-zero.
  EXPECT_FALSE(EsCero(EpsilonMaquina));
  EXPECT_TRUE(EsCero(EpsilonMaquina / 2));
  EXPECT_TRUE(EsCero(-EpsilonMaquina / 2));
  EXPECT_FALSE(EsCero(std::nan("")));
  EXPECT_TRUE(EsCeroComplejo({EpsilonMaquina / 2, 0.0}));
  EXPECT_FALSE(EsCeroComplejo({0.0, EpsilonMaquina}));
  EXPECT_FALSE(menorEnModulo(0.5, 0.5));
  EXPECT_TRUE(menorEnModulo(-0.4, 0.5));
}

TEST(ModPositivo, NeverNegative) {
  // The built-in % would give -1 here; the result is moved into 0..4. An exact negative multiple
  // must give 0, not 5.
  EXPECT_EQ(modPositivo(-1, 5), 4);
  EXPECT_EQ(modPositivo(5, 5), 0);
  EXPECT_EQ(modPositivo(7, 5), 2);
  EXPECT_EQ(modPositivo(-10, 5), 0);
}

TEST(InterpolarCuadratica3, ParabolaThroughThreePoints) {
  // The samples sit at t = 0, 1 and 2 and lie on (t+1)^2, so t = 1.5 gives 2.5^2 = 6.25.
  EXPECT_DOUBLE_EQ(interpolarCuadratica3(1, 4, 9, 1.5), 6.25);
  for (int t = 0; t <= 2; ++t) EXPECT_EQ(interpolarCuadratica3(1, 4, 9, t), (t + 1) * (t + 1));
  EXPECT_DOUBLE_EQ(interpolarCuadratica3(1, 4, 9, -1), 0.0);  // extrapolates
}

TEST(ArrayHelpers, SearchClearCopyAndReduce) {
  TDAofNInt ints{3, 7, 7};
  EXPECT_EQ(IndexOfNInt(ints, 7), 1);
  EXPECT_EQ(IndexOfNInt(ints, 4), -1);
  EXPECT_EQ(IndexOfNInt(TDAofNInt{}, 7), -1);

  TDAofNReal a{1, 2, 3, 4, 5};
  // Both ends of a range are inclusive: 1..2 clears two elements.
  vclearTramoNReal(a, 1, 2);
  EXPECT_EQ(a, (TDAofNReal{1, 0, 0, 4, 5}));
  vclearTramoNReal(a, 3, 2);  // empty range
  EXPECT_EQ(a, (TDAofNReal{1, 0, 0, 4, 5}));

  TDAofNReal dst(5, -1.0);
  copiarTramoDAofNReal(dst, TDAofNReal{10, 11, 12, 13, 14}, 1, 2);
  EXPECT_EQ(dst, (TDAofNReal{-1, 11, 12, -1, -1}));
  // Source elements 1..2 land from destination index 3 on, whereas the previous call kept the same
  // indices on both sides.
  copiarTramoDAofNRealDesde(dst, 3, TDAofNReal{20, 21, 22}, 1, 2);
  EXPECT_EQ(dst, (TDAofNReal{-1, 11, 12, 21, 22}));
  // A shorter source overwrites its own length and leaves the destination's tail and size alone.
  copiarDAofNReal(dst, TDAofNReal{7, 8});
  EXPECT_EQ(dst, (TDAofNReal{7, 8, 12, 21, 22}));

  EXPECT_EQ(vsum(TDAofNReal{}), 0.0);
  EXPECT_EQ(vpromedio(TDAofNReal{1, 2, 3, 4}), 2.5);
  TDAofNReal m{3, 1, 5};
  NReal mn, mx;
  vMinMax(mn, mx, m);
  EXPECT_EQ(mn, 1);
  EXPECT_EQ(mx, 5);
  EXPECT_EQ(vmin(m), 1);
  EXPECT_EQ(vmax(m), 5);

  TMatOfNReal mat{{1, 2}, {3}};
  mxr(mat, 2.0);
  EXPECT_EQ(mat, (TMatOfNReal{{2, 4}, {6}}));
  liberarMatOfNReal(mat);
  EXPECT_TRUE(mat.empty());
}

TEST(ArrayHelpers, SwapExchangesStorageAndLength) {
  TDAofNReal a{1, 2, 3}, b{9};
  const NReal* pa = a.data();
  swapDAofNReal(a, b);
  EXPECT_EQ(a, (TDAofNReal{9}));
  EXPECT_EQ(b, (TDAofNReal{1, 2, 3}));
  // The buffer itself changes owner; copying the elements would fail this check.
  EXPECT_EQ(b.data(), pa);
}

TEST(ToStr, FixedFormAndSeparators) {
  TDAofNReal a{1, 2.5};
  EXPECT_EQ(TDAofNRealToStr(a, 15, 2, ';'), "1.00; 2.50");
  EXPECT_EQ(TDAofNRealToStr(a, 15, 2, ' '), "1.00 2.50");
  EXPECT_EQ(TDAofNRealToStr(TDAofNReal{}, 15, 2, ';'), "");
  EXPECT_EQ(TDAofNIntToStr(TDAofNInt{1, -2, 3}, ','), "1, -2, 3");
  EXPECT_EQ(TDAofNIntToStr(TDAofNInt{4, 5}, ' '), "4 5");
}

TEST(ToStr, PrecisionLimitsSignificantDigits) {
  struct Caso {
    NReal x;
    int precision, decimales;
    const char* texto;
  };
  // Precision rounds first and decimals pad afterwards: 9.996 to 3 digits is 10.0, written
  // "10.00". When the integer part needs more digits than the precision, as 123456 does with 4,
  // the scientific form is used. A value that rounds to zero loses its minus sign.
  const Caso casos[] = {
      {1.23456789, 3, 5, "1.23000"},  {0.126, 15, 2, "0.13"},    {-0.001, 15, 2, "0.00"},
      {-2.5, 15, 1, "-2.5"},          {9.996, 3, 2, "10.00"},    {123456, 4, 1, "1.235E+005"},
      {0.0001234, 2, 6, "0.000120"},  {1234.7, 15, 0, "1235"},   {1e20, 15, 2, "1.00000000000000E+020"},
  };
  for (const auto& c : casos) EXPECT_EQ(NRealToStrFixed(c.x, c.precision, c.decimales), c.texto) << c.x;
}

TEST(EvalStrToNReal, DelegatesToTheExpressionParser) {
  EXPECT_EQ(evalStrToNReal("2*1.5"), 3.0);
  EXPECT_THROW(evalStrToNReal("abc"), EConvertError);
}
