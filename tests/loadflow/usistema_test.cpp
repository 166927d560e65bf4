// The sparse complex system and the Newton solver on small real problems.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "loadflow/intlist.h"
#include "loadflow/ucpxresolvecuacs.h"
#include "loadflow/usistema.h"

namespace {

// Exercises the solver from its storage up to complete solves. The first tests build rows of a
// complex system by accumulating coefficients and branch models, then read them back, and one
// covers the integer list. The Newton tests register residuals, derivatives and starting values on
// a problem before solving, since the solver works from those callbacks, and then check the root,
// the iteration count and the failure message. The complex problem runs the same equation through
// both variable forms and both factorizations, and the last test drives the sparse LU directly
// with hand-written matrices.
TEST(Sistema, SumasQueSeAnulanNoDejanCoeficienteYLaColumnaCeroEsLaConstante) {
  TSistema s(3);
  s.SumarCoef(2, 3, {1.5, -2.0});
  s.SumarCoef(2, 1, {4.0, 0.0});
  s.SumarCoef(2, 3, {-1.5, 2.0});
  EXPECT_EQ(s.NecPtr(2)->Count(), 1);
  EXPECT_EQ(s.Coef(2, 3), TComplejo());
  s.NecPtr(2)->SumarCoef(0, {7.0, 1.0});
  EXPECT_EQ(s.NecPtr(2)->constante, TComplejo(7.0, 1.0));
  EXPECT_EQ(s.NecPtr(2)->Count(), 1);
  s.SumarCoef(0, 2, {1.0, 0.0});  // row 0: nothing
  s.SumarCoef(2, 0, {1.0, 0.0});  // column 0 through the system: nothing
  EXPECT_EQ(s.NecPtr(2)->constante, TComplejo(7.0, 1.0));
  EXPECT_EQ(s.NecPtr(0), nullptr);
}

TEST(Sistema, FilasEnOrdenDeColumnaYModelosDeRama) {
  TSistema s(3);
  const TComplejo y(1.0, -4.0);
  // Puts y on (1,1) and (3,3) and -y on (1,3) and (3,1). The transformer then adds y / 0.5^2 to
  // (1,1), so that diagonal becomes (1 - 4j) + (4 - 16j) = 5 - 20j, while bus 2, on the side
  // without the ratio, gets plain y.
  s.SumarAdmitancia(3, 1, y);
  s.SumarTransformador(1, 2, y, 0.5);
  EXPECT_EQ(s.Coef(1, 1), y + y / 0.25);
  EXPECT_EQ(s.Coef(1, 2), -y / 0.5);
  EXPECT_EQ(s.Coef(2, 2), y);
  const auto& fila = s.NecPtr(1)->Coefs();
  // Column 3 entered row 1 before column 2 did, so the ascending order checked below cannot come
  // from insertion order.
  ASSERT_EQ(fila.size(), 3u);
  EXPECT_LT(fila[0].columna, fila[1].columna);
  EXPECT_LT(fila[1].columna, fila[2].columna);
  // A complex ratio: (a, b) takes conj(t), (b, a) takes t.
  TSistema c(2);
  const TComplejo t = std::polar(1.0, 0.1);
  c.SumarTransformadorCPX(1, 2, y, t);
  EXPECT_NEAR(std::abs(c.Coef(1, 2) - (-y / std::conj(t))), 0.0, 1e-15);
  EXPECT_NEAR(std::abs(c.Coef(2, 1) - (-y / t)), 0.0, 1e-15);
}

TEST(Sistema, MasDe65535FilasYFilaFueraDelSistema) {
  // More rows than an unsigned 16-bit index can hold; a truncated index would send row 70000 to
  // row 4464.
  TSistema s(70000);
  s.SumarCoef(70000, 1, {1.0, 0.0});
  EXPECT_EQ(s.n(), 70000);
  EXPECT_EQ(s.Coef(70000, 1), TComplejo(1.0, 0.0));
  EXPECT_THROW(s.NecPtr(70001), ESistemaInconsistente);
}

TEST(Sistema, ListaDeEnteros) {
  TIntList l;
  l.Agregar(4);
  l.Agregar(7);
  l.Agregar(4);
  // Duplicates are kept and the search gives the first position, counted from 0. With three items,
  // index 3 is the first invalid one.
  EXPECT_EQ(l.IndiceDe(4), 0);
  EXPECT_EQ(l.IndiceDe(5), -1);
  EXPECT_EQ(l.Item(1), 7);
  try {
    l.Item(3);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "Invalid list index.");
  }
}

// x1^2 + x2^2 = 4, x1 - x2 = 0 (a third unknown fixed).
double residuo(int32_t i, const TVectR& x) {
  return i == 1 ? x[1] * x[1] + x[2] * x[2] - 4.0 : x[1] - x[2] + 0.0 * x[3];
}
// Must stay in step with residuo: row 1 is (2 x1, 2 x2, 0) and row 2 is (1, -1, 0).
double derivada(int32_t i, int32_t j, const TVectR& x) {
  if (i == 1) return j == 3 ? 0.0 : 2.0 * x[j];
  return j == 1 ? 1.0 : (j == 2 ? -1.0 : 0.0);
}

// Fixing x3 leaves two free unknowns for two equations, the square system Newton needs.
void armar(TProblema& p, double x1, double x2) {
  for (int32_t i = 1; i <= 2; ++i) {
    p.FijarResiduo(i, residuo);
    for (int32_t j = 1; j <= 3; ++j) p.FijarDerivada(i, j, derivada);
  }
  p.FijarVariableSinCotas(1, x1, false);
  p.FijarVariableSinCotas(2, x2, false);
  p.FijarVariableSinCotas(3, 5.0, true);
}

TEST(Newton, ConvergeConLaToleranciaDelLlamadorSobreElMayorResiduo) {
  TProblema p(2, 3);
  armar(p, 3.0, 1.0);
  double err = 0;
  int32_t it = 0;
  ASSERT_TRUE(p.NewtonRaphson(1e-12, 20, err, it));
  EXPECT_LT(err, 1e-12);
  EXPECT_NEAR(p.x[1], std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(p.x[2], std::sqrt(2.0), 1e-12);
  EXPECT_EQ(p.x[3], 5.0);
  // An exact start takes no step.
  TProblema q(2, 3);
  armar(q, std::sqrt(2.0), std::sqrt(2.0));
  ASSERT_TRUE(q.NewtonRaphson(1e-9, 20, err, it));
  EXPECT_EQ(it, 0);
}

TEST(Newton, MensajesDeFalla) {
  double err = 0;
  int32_t it = 0;
  {
    TProblema p(2, 3);
    armar(p, 3.0, 1.0);
    // From (3, 1) the residuals are 6 and 2, and one step leads to (1.75, 1.75). There the first
    // residual is still 2 * 1.75^2 - 4 = 2.125, so a limit of one iteration must fail.
    EXPECT_FALSE(p.NewtonRaphson(1e-12, 1, err, it));
    EXPECT_EQ(p.Mensaje(), "Máximo número de iteraciones alcanzados.");
    EXPECT_EQ(it, 1);
  }
  {
    TProblema p(2, 3);
    armar(p, 0.0, 0.0);  // the first row of the Jacobian is zero
    EXPECT_FALSE(p.NewtonRaphson(1e-12, 20, err, it));
    EXPECT_EQ(p.Mensaje(), "det(J)=0, en el arranque.");
  }
  {
    TProblema p(2, 3);
    armar(p, 1.0, 1.0);
    // Fixing x2 as well leaves one free unknown for two equations. That is a badly posed problem,
    // reported by an exception and not by a false return.
    p.FijarVariableSinCotas(2, 1.0, true);
    EXPECT_THROW(p.NewtonRaphson(1e-12, 20, err, it), std::runtime_error);
  }
}

// z^2 = 2j in one complex unknown, rectangular or polar: the same root, through the sparse LU and
// through dense elimination.
class TRaizCuadrada final : public TEcuacionesCPX {
 public:
  explicit TRaizCuadrada(bool polar) : polar_(polar) {}
  void Evaluar(const TVectComplex& x, TVectComplex& F, std::vector<TDerivadaCPX>* J) const override {
    F[1] = x[1] * x[1] - TComplejo(0.0, 2.0);
    // J is null when the caller wants only the residual.
    if (!J) return;
    // By the chain rule each entry is 2z times dz/dpart. Part 1 is the real part (dz = 1) or the
    // modulus (dz = z/|z|); part 2 is the imaginary part (dz = j) or the angle (dz = jz). The
    // polar form needs z other than 0.
    const TComplejo u = polar_ ? x[1] / std::abs(x[1]) : TComplejo(1.0, 0.0);
    const TComplejo d2 = polar_ ? TComplejo(0.0, 1.0) * x[1] : TComplejo(0.0, 1.0);
    J->push_back({1, 1, 1, 2.0 * x[1] * u});
    J->push_back({1, 1, 2, 2.0 * x[1] * d2});
  }

 private:
  bool polar_;
};

TEST(Newton, ProblemaComplejoEnFormaRectangularYPolar) {
  for (int forma : {FORMA_RECTANGULAR, FORMA_POLAR})
    for (bool densa : {false, true}) {
      TProblemaCPX p(1, 1);
      TRaizCuadrada e(forma == FORMA_POLAR);
      p.FijarEcuaciones(&e);
      p.Real().luDensa = densa;
      // -1 - j is also a root; this start lies nearer 1 + j, which the checks below expect.
      p.DefinirVariableSinCotas(1, forma, 1.2, false, 0.3, false);
      double err = 0;
      int32_t it = 0;
      ASSERT_TRUE(p.ResolverSistema(1e-12, 30, err, it)) << forma;
      EXPECT_NEAR(p.x[1].real(), 1.0, 1e-10) << forma;
      EXPECT_NEAR(p.x[1].imag(), 1.0, 1e-10) << forma;
    }
}

// A residual that is not a number is named as such, at the start or after a step, never as the
// iteration limit.
TEST(Newton, ResiduoNoFinitoTieneSuPropioMensaje) {
  struct Caso {
    std::function<double(double)> f;
    std::string mensaje;
  };
  // In the third case x2 = 0 gives residual 1 and slope 1, so the first step goes to x2 = -1,
  // where the residual turns into NaN: hence iteration 1 in its message.
  const Caso casos[] = {
      {[](double) { return std::nan(""); }, "Residuo no finito (NaN o infinito) en la ecuación 2, iteración 0."},
      {[](double) { return std::numeric_limits<double>::infinity(); },
       "Residuo no finito (NaN o infinito) en la ecuación 2, iteración 0."},
      {[](double x) { return x == 0.0 ? 1.0 : std::nan(""); },
       "Residuo no finito (NaN o infinito) en la ecuación 2, iteración 1."},
  };
  for (const Caso& c : casos) {
    TProblema p(2, 2);
    // Equation 1 stays finite, so the message has to name equation 2 and not simply the first one.
    p.FijarResiduo(1, [](int32_t, const TVectR& x) { return x[1] - 1.0; });
    p.FijarResiduo(2, [&](int32_t, const TVectR& x) { return c.f(x[2]); });
    p.FijarDerivada(1, 1, [](int32_t, int32_t, const TVectR&) { return 1.0; });
    p.FijarDerivada(2, 2, [](int32_t, int32_t, const TVectR&) { return 1.0; });
    p.FijarVariableSinCotas(1, 0.0, false);
    p.FijarVariableSinCotas(2, 0.0, false);
    double err = 0;
    int32_t it = 0;
    EXPECT_FALSE(p.NewtonRaphson(1e-10, 30, err, it));
    EXPECT_EQ(p.Mensaje(), c.mensaje);
  }
}

TEST(Newton, JacobianoSingularAlArrancarConLUDispersaYDensa) {
  // z^2 = 2j started at z = 0, rectangular: both derivatives vanish.
  for (bool densa : {false, true}) {
    TProblemaCPX p(1, 1);
    // Rectangular, because the polar derivative would divide by |z| = 0.
    TRaizCuadrada e(false);
    p.FijarEcuaciones(&e);
    p.Real().luDensa = densa;
    p.DefinirVariableSinCotas(1, FORMA_RECTANGULAR, 0.0, false, 0.0, false);
    double err = 0;
    int32_t it = 0;
    EXPECT_FALSE(p.ResolverSistema(1e-12, 30, err, it));
    EXPECT_EQ(p.Mensaje(), "det(J)=0, en el arranque.") << densa;
  }
}

// The sparse LU: a solve, a matrix with an empty column and one with a pivot far below the
// largest are singular.
TEST(LUDispersa, ResuelveYDetectaSingular) {
  TLUDispersa lu;
  // [[4, 1, 0], [1, 3, 0], [0, 2, 5]] in columns.
  TMatrizCSC A{3, {0, 2, 5, 6}, {0, 1, 0, 1, 2, 2}, {4, 1, 1, 3, 2, 5}};
  // Column c holds the entries from inicio[c] up to inicio[c + 1]: column 1 takes entries 2 to 4,
  // which are rows 0, 1 and 2.
  ASSERT_TRUE(lu.Factorizar(A, 1e-13));
  std::vector<double> b{5, 4, 7};  // A (1, 1, 1)
  // The solution overwrites the right-hand side in b.
  lu.Resolver(b);
  for (double v : b) EXPECT_NEAR(v, 1.0, 1e-14);
  TMatrizCSC hueco{2, {0, 2, 2}, {0, 1}, {1, 1}};
  EXPECT_FALSE(lu.Factorizar(hueco, 1e-13));
  // Eliminating the first column leaves a second pivot of about 1e-15, under 1e-13 times the
  // largest entry, 1.
  TMatrizCSC casi{2, {0, 2, 4}, {0, 1, 0, 1}, {1, 1, 1, 1 + 1e-15}};
  EXPECT_FALSE(lu.Factorizar(casi, 1e-13));
  // NaN compares false with every threshold, so a plain "pivot too small" test would let it
  // through.
  TMatrizCSC noFinita{1, {0, 1}, {0}, {std::nan("")}};
  EXPECT_FALSE(lu.Factorizar(noFinita, 1e-13));
  ASSERT_TRUE(lu.Factorizar(A, 1e-13));  // the pattern analysed again after another one
}

}  // namespace
