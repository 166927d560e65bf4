/*
 * Exercises the 1-based real vector and matrix types, from storage and indexing up to elimination,
 * null space and the root by iterated powers. The two builders turn literal lists into objects
 * whose first element sits at index 1; each test then runs an operation and reads elements back.
 * Several operations overwrite their operand: Escalonar leaves the solution in its right-hand
 * side, and normalizar, transponer and Ordenar change the object itself. Escalonar and
 * RaizPotenciaIterada also report through reference arguments, which are checked next to the
 * numbers.
 */
#include "numerics/matreal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

TMatR matDe(std::initializer_list<std::initializer_list<double>> filas) {
  // The column count comes from the first row, so the list must hold at least one row, and later
  // rows must not be longer than the first.
  const int32_t nf = static_cast<int32_t>(filas.size());
  const int32_t nc = static_cast<int32_t>(filas.begin()->size());
  TMatR m(nf, nc);
  int32_t i = 1;
  for (const auto& f : filas) {
    int32_t j = 1;
    for (double v : f) m.ponerElemento(i, j++, v);
    ++i;
  }
  return m;
}

TVectR vecDe(std::initializer_list<double> v) { return TVectR::Create_FromDAofR(TDAofNReal(v), 1); }

}  // namespace

TEST(TVectR, StorageIsOneBasedWithElementZeroUnused) {
  TVectR v = vecDe({1, 2, 4});
  EXPECT_EQ(v.n, 3);
  ASSERT_EQ(v.pv.size(), 4u);
  EXPECT_EQ(v.pv[0], 0.0);
  EXPECT_EQ(v[3], 4.0);
  // Growing keeps the old elements and fills the new ones with 0; shrinking to 2 leaves three
  // slots, because slot 0 is still stored.
  v.resize(5);
  EXPECT_EQ(v[3], 4.0);
  EXPECT_EQ(v[5], 0.0);
  v.resize(2);
  EXPECT_EQ(v.n, 2);
  EXPECT_EQ(v.pv.size(), 3u);
}

#ifndef NDEBUG
TEST(TVectRDeathTest, IndexOutOfRangeAbortsInDebugBuilds) {
  TVectR v(3);
  // Index 0 counts as out of range although pv[0] exists in storage.
  EXPECT_DEATH(v[0] = 1.0, "");
  EXPECT_DEATH(v[4] = 1.0, "");
  TMatR m(2, 2);
  EXPECT_DEATH(m[3][1] = 1.0, "");
}
#endif

TEST(TVectR, Interpolar) {
  const TVectR v = vecDe({1, 2, 4});
  // The argument is a fractional index held within 1..n: 0.5 and -7 give v[1], 6.2 gives v[3]. In
  // between it is linear, so 2.25 gives 2 + 0.25 * (4 - 2) = 2.5.
  EXPECT_EQ(v.interpolar(0.5), 1.0);
  EXPECT_EQ(v.interpolar(-7.0), 1.0);
  EXPECT_EQ(v.interpolar(3 + 3.2), 4.0);
  EXPECT_DOUBLE_EQ(v.interpolar(2.25), 2.5);
  EXPECT_DOUBLE_EQ(v.interpolar(1.5), 1.5);
}

TEST(TVectR, BusquedaBinariaReturnsFirstGreater) {
  const TDAofNReal a = {0, 1, 2, 2, 3};  // index 0 unused: values at 1..4
  struct Caso {
    double x;
    int32_t esperado;
  };
  // For x = 2 both equal values are passed over and index 4 (value 3) is returned. When nothing is
  // greater, as for 3 and 5, the result is 5, one past the range, so callers must not index with
  // it unchecked.
  for (const Caso c : {Caso{2, 4}, Caso{5, 5}, Caso{0, 1}, Caso{1, 2}, Caso{2.5, 4}, Caso{3, 5}})
    EXPECT_EQ(busquedaBinaria(a, 1, 4, c.x), c.esperado) << "x=" << c.x;
}

TEST(TVectR, NormsProductsAndNormalizar) {
  TVectR v = vecDe({3, -4});
  EXPECT_DOUBLE_EQ(v.normaCuadrado(), 25.0);
  EXPECT_DOUBLE_EQ(v.maxAbs(), 4.0);
  EXPECT_DOUBLE_EQ(v.productoEscalar(vecDe({1, 1})), -1.0);
  // The bounds 2 and 3 count array positions from 1, so they select the values 1 and 2, which are
  // paired with v[1] and v[2].
  EXPECT_DOUBLE_EQ(v.productoEscalarDATramo({9, 1, 2, 9}, 2, 3), 3 * 1 - 4 * 2);
  EXPECT_DOUBLE_EQ(v.normalizar(), 5.0);
  EXPECT_DOUBLE_EQ(v[1], 0.6);
  EXPECT_DOUBLE_EQ(v[2], -0.8);

  // A zero vector has no direction: the returned norm is 0 and the vector becomes the first unit
  // vector instead of being divided by zero.
  TVectR z(3);
  EXPECT_EQ(z.normalizar(), 0.0);
  EXPECT_EQ(z[1], 1.0);
  EXPECT_EQ(z[2], 0.0);
}

TEST(TVectR, MinMaxKeepsFirstIndexOnTies) {
  const TVectR v = vecDe({2, 1, 5, 1, 5});
  int32_t kmin, kmax;
  double vmin, vmax;
  v.MinMax(kmin, kmax, vmin, vmax);
  EXPECT_EQ(kmin, 2);
  EXPECT_EQ(kmax, 3);
  EXPECT_EQ(vmin, 1.0);
  EXPECT_EQ(vmax, 5.0);
}

TEST(TVectR, OrdenarBothDirections) {
  TVectR v = vecDe({5, 3, 9, 1, 3, 7, 2, 8});
  v.Ordenar(true);
  for (int32_t k = 2; k <= v.n; ++k) EXPECT_LE(v[k - 1], v[k]);
  EXPECT_EQ(v[1], 1.0);
  v.Ordenar(false);
  for (int32_t k = 2; k <= v.n; ++k) EXPECT_GE(v[k - 1], v[k]);
  EXPECT_EQ(v[1], 9.0);
  // A descending sort that took in slot 0 would move the 9 there, so this check shows that only
  // 1..n is sorted.
  EXPECT_EQ(v.pv[0], 0.0);
}

TEST(TVectR, ReshapeFillsByColumnsAndChecksSize) {
  const TVectR v = vecDe({1, 2, 3, 4, 5, 6});
  const TMatR m = v.reshape(2, 3);
  // Element (i, j) comes from v[(j - 1) * nf + i]; for (1, 3) that is v[2 * 2 + 1] = v[5]. Vec()
  // reads in the same order, so the round trip returns the original vector.
  EXPECT_EQ(m.leerElemento(1, 1), 1.0);
  EXPECT_EQ(m.leerElemento(2, 1), 2.0);
  EXPECT_EQ(m.leerElemento(1, 3), 5.0);
  const TVectR back = m.Vec();
  for (int32_t k = 1; k <= 6; ++k) EXPECT_EQ(back[k], v[k]);
  try {
    (void)v.reshape(4, 2);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "TVect.reshape nf*nc <> n");
  }
}

TEST(TMatR, RowExchangeMovesStorageNotData) {
  TMatR m = matDe({{1, 2}, {3, 4}, {5, 6}});
  // Comparing buffer addresses proves that the rows trade storage; a swap that copied values would
  // leave p1 and p3 where they were.
  const double* p1 = m.fila(1).data();
  const double* p3 = m.fila(3).data();
  m.intercambiarFilas(1, 3);
  EXPECT_EQ(m.fila(1).data(), p3);
  EXPECT_EQ(m.fila(3).data(), p1);
  EXPECT_EQ(m[1][2], 6.0);
}

TEST(TMatR, TransponerMultAndKron) {
  TMatR a = matDe({{1, 2, 3}, {4, 5, 6}});
  TMatR t(a);
  t.transponer();
  ASSERT_EQ(t.nf, 3);
  ASSERT_EQ(t.nc, 2);
  EXPECT_EQ(t.leerElemento(3, 1), 3.0);
  EXPECT_EQ(t.leerElemento(1, 2), 4.0);

  TMatR sq = matDe({{1, 2}, {3, 4}});
  // Writing results straight into sq would spoil operands still to be read: (1, 2) needs the old
  // first row, 1 * 2 + 2 * 4 = 10.
  sq.Mult(sq, sq);  // self may be an operand
  EXPECT_EQ(sq.leerElemento(1, 1), 7.0);
  EXPECT_EQ(sq.leerElemento(1, 2), 10.0);
  EXPECT_EQ(sq.leerElemento(2, 1), 15.0);
  EXPECT_EQ(sq.leerElemento(2, 2), 22.0);

  // Each element of the first matrix scales a whole copy of the second, so (2, 2) is 2 * 10 and
  // (1, 2) is 2 * 1.
  const TMatR k = TMatR::Kron(matDe({{1, 2}}), matDe({{1}, {10}}));
  ASSERT_EQ(k.nf, 2);
  ASSERT_EQ(k.nc, 2);
  EXPECT_EQ(k.leerElemento(2, 2), 20.0);
  EXPECT_EQ(k.leerElemento(1, 2), 2.0);

  TMatR id = TMatR::CrearIdentidad(2);
  TVectR y(2);
  id.MultVect(y, vecDe({3, 4}));
  EXPECT_EQ(y[2], 4.0);
}

TEST(TMatR, EscalonarPermutationMantissaAndSolution) {
  TMatR a = matDe({{0, 1}, {1, 0}});
  TMatR b = matDe({{2, 1}, {3, 0}});
  bool ok;
  int32_t ex;
  // The zero in the first pivot position forces a row exchange, which gives the determinant its
  // minus sign. The determinant is d * 10^ex, and b is overwritten with X.
  const double d = a.Escalonar(b, ok, ex);
  EXPECT_TRUE(ok);
  EXPECT_EQ(d, -1.0);
  EXPECT_EQ(ex, 0);
  // X solves [[0,1],[1,0]] X = [[2,1],[3,0]]
  EXPECT_DOUBLE_EQ(b.leerElemento(1, 1), 3.0);
  EXPECT_DOUBLE_EQ(b.leerElemento(1, 2), 0.0);
  EXPECT_DOUBLE_EQ(b.leerElemento(2, 1), 2.0);
  EXPECT_DOUBLE_EQ(b.leerElemento(2, 2), 1.0);
}

TEST(TMatR, EscalonarScaledDeterminantAndSingular) {
  {
    TMatR a = matDe({{1e4, 0}, {0, 1e4}});
    TMatR b(2, 1);
    bool ok;
    int32_t ex;
    // The determinant 1e8 comes back split as 100 * 10^6.
    EXPECT_EQ(a.Escalonar(b, ok, ex), 100.0);
    EXPECT_EQ(ex, 6);
    EXPECT_TRUE(ok);
  }
  {
    TMatR a = matDe({{1, 2}, {2, 4}});  // last pivot exactly 0
    TMatR b(2, 1);
    bool ok;
    int32_t ex;
    a.Escalonar(b, ok, ex);
    EXPECT_FALSE(ok);
  }
  {
    TMatR a = matDe({{2, 1, -1}, {-3, -1, 2}, {-2, 1, 2}});
    TMatR b = matDe({{8}, {-11}, {-3}});
    bool ok;
    int32_t ex;
    const double d = a.Escalonar(b, ok, ex);
    EXPECT_TRUE(ok);
    // Recombining mantissa and exponent keeps this check independent of how the value is split
    // between them.
    EXPECT_NEAR(d * std::pow(10.0, ex), -1.0, 1e-12);
    EXPECT_NEAR(b.leerElemento(1, 1), 2.0, 1e-12);
    EXPECT_NEAR(b.leerElemento(2, 1), 3.0, 1e-12);
    EXPECT_NEAR(b.leerElemento(3, 1), -1.0, 1e-12);
  }
}

TEST(TMatR, Nucleo) {
  auto comprobar = [](TMatR a, std::initializer_list<std::initializer_list<double>> esperado) {
    TMatR n;
    const int32_t d = a.Nucleo(n);
    // ASSERT_EQ returns from the lambda only, so the calls below still run after a failed one.
    ASSERT_EQ(d, static_cast<int32_t>(esperado.size()));
    ASSERT_EQ(n.nf, d);
    int32_t i = 1;
    for (const auto& fila : esperado) {
      int32_t j = 1;
      for (double v : fila) EXPECT_DOUBLE_EQ(n.leerElemento(i, j++), v) << "row " << i;
      ++i;
    }
  };
  // From x1 = -2 * x2 - 3 * x3, setting one free variable to 1 at a time gives the rows (-2, 1, 0)
  // and (-3, 0, 1).
  comprobar(matDe({{1, 2, 3}}), {{-2, 1, 0}, {-3, 0, 1}});
  // The kernel of a zero matrix is the whole space; rows are compared in sequence, so the order of
  // the basis vectors is fixed here too.
  comprobar(TMatR(2, 3), {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}});
  comprobar(matDe({{1, 0}, {0, 1}}), {});
}

TEST(TMatR, OrtoNormalizarFilasSkipsDependentRows) {
  TMatR m = matDe({{2, 0, 0}, {4, 0, 0}, {1, 2, 0}});
  // Row 2 is twice row 1 and is reduced to zero without being counted. Row 3 loses its component
  // along row 1, leaving (0, 2, 0), which is scaled to (0, 1, 0).
  EXPECT_EQ(m.OrtoNormalizarFilas(), 2);
  EXPECT_DOUBLE_EQ(m.leerElemento(1, 1), 1.0);
  EXPECT_NEAR(m.fila(2).norma(), 0.0, 1e-12);  // the null row stays in place
  EXPECT_DOUBLE_EQ(m.leerElemento(3, 2), 1.0);
}

TEST(TMatR, RaizPotenciaIterada) {
  {
    const TMatR a = matDe({{4, 0}, {0, 1}});
    int32_t k;
    const TMatR b = a.RaizPotenciaIterada(k, true);
    EXPECT_EQ(k, 2);
    EXPECT_NEAR(b.leerElemento(1, 1), 2.0, 1e-9);
    EXPECT_NEAR(b.leerElemento(2, 1), 0.0, 1e-9);
    EXPECT_NEAR(b.leerElemento(1, 2), 0.0, 1e-9);
    EXPECT_NEAR(b.leerElemento(2, 2), 1.0, 1e-9);
  }
  {
    const TMatR a = matDe({{4, 2, 0.6}, {2, 2, 0.5}, {0.6, 0.5, 1}});
    int32_t k;
    const TMatR b = a.RaizPotenciaIterada(k, true);
    EXPECT_EQ(k, 3);
    for (int32_t i = 1; i <= 3; ++i)
      for (int32_t j = 1; j <= 3; ++j) {
        // s is element (i, j) of b times its transpose, which must reproduce a. Comparing the
        // product leaves the signs and order of the columns of b free.
        double s = 0;
        for (int32_t l = 1; l <= 3; ++l) s += b.leerElemento(i, l) * b.leerElemento(j, l);
        EXPECT_NEAR(s, a.leerElemento(i, j), 1e-5);
      }
  }
  {
    const TMatR a = matDe({{1, 0}, {0, -1}});
    int32_t k;
    // The eigenvalue -1 has no real root. With false this shows up as a negative k, and the factor
    // for eigenvalue 1 stays in b; with true the same matrix throws.
    const TMatR b = a.RaizPotenciaIterada(k, false);
    EXPECT_EQ(k, -2);
    EXPECT_NEAR(b.leerElemento(1, 1), 1.0, 1e-12);
    try {
      (void)a.RaizPotenciaIterada(k, true);
      FAIL();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "RaizPotenciaIterada ... tiene un autovalor NEGATIVO!");
    }
  }
}

TEST(TMatR, RaizPotenciaIteradaStopsWhenPowerStepsDoNotConverge) {
  // eigenvalues +sqrt(2) and -sqrt(2): the power step oscillates for ever
  const TMatR a = matDe({{1, 1}, {1, -1}});
  int32_t k = 0;
  (void)a.RaizPotenciaIterada(k, false);
  // With false the call ends and reports -1 instead of looping; with true it throws.
  EXPECT_EQ(k, -1);
  EXPECT_THROW((void)a.RaizPotenciaIterada(k, true), std::runtime_error);
}
