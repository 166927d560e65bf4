/*
 * Finds a root by halving an interval that brackets a sign change, and integrates by trapezoid
 * sums refined with extrapolation. The function is passed in and no state survives a call.
 * buscarCeroF wraps its callable in the adapter class so that bisection can reach it through fx.
 */
#include "numerics/math01.h"

#include <cmath>

bool T_ProblemaFx_Cero::buscarCeroBiseccion(NReal a, NReal b, NReal tol, int16_t maxIter, NReal& x,
                                            NReal& fxRes, int16_t& iteraciones) {
  if (b < a) std::swap(a, b);
  NReal fa = fx(a);
  const NReal fb = fx(b);
  iteraciones = 0;
  int codigo = 3;  // 1 converged, 2 iteration limit, 3 no sign change
  // A NaN product counts as "same sign" in both tests.
  if (fa * fb <= 0.0) {
    for (;;) {
      ++iteraciones;
      const NReal m = (a + b) * 0.5;
      const NReal fm = fx(m);
      // The half whose ends differ in sign is kept; a zero at m makes m the upper end.
      if (!(fa * fm <= 0.0)) {
        a = m;
        fa = fm;
      } else {
        b = m;
      }
      if (tol >= b - a) {
        codigo = 1;
        break;
      }
      if (iteraciones >= maxIter) {
        codigo = 2;
        break;
      }
    }
  }
  x = (a + b) * 0.5;
  fxRes = fx(x);
  return codigo == 1;
}

void buscarCeroF(TFuncionReal f, NReal a, NReal b, NReal tol, int16_t maxIter, NReal& x, NReal& fxRes,
                 int16_t& iteraciones, bool& convergio) {
  T_ProblemaFx_Cero_externa problema(f);
  convergio = problema.buscarCeroBiseccion(a, b, tol, maxIter, x, fxRes, iteraciones);
}

NReal integrarRombergEstimado(TFuncionReal f, NReal a, NReal b, NReal tol, bool& ok) {
  constexpr int kMaxNivel = 10;
  NReal R[kMaxNivel + 1] = {};
  NReal h = (b - a) * 0.5;
  R[0] = (f(a) + f(b)) * h;
  int n = 1;
  for (int k = 1;; ++k) {
    NReal s = 0.0;
    for (int j = 1; j <= n; ++j) s += f(a + (2 * j - 1) * h);
    NReal prev = R[0];
    // Halving the step halves the old sum's weight, so just the new midpoints are evaluated.
    R[0] = h * s + prev * 0.5;
    NReal q = 1.0;
    for (int j = 1; j <= k - 1; ++j) {
      q *= 4.0;
      const NReal t = (q * R[j - 1] - prev) / (q - 1.0);
      // Saves the previous row's entry before it is overwritten, which lets one array hold the
      // tableau.
      prev = R[j];
      R[j] = t;
    }
    q *= 4.0;
    const NReal mejor = (q * R[k - 1] - prev) / (q - 1.0);
    if (std::abs(mejor - prev) <= tol) {
      ok = true;
      return mejor;
    }
    if (k == kMaxNivel) {
      ok = false;
      return mejor;
    }
    // Stored last, because prev had to come from the shorter row.
    R[k] = mejor;
    h *= 0.5;
    n *= 2;
  }
}

void integrarRomberg(TFuncionReal f, NReal a, NReal b, NReal tol, NReal& resultado, bool& ok) {
  const NReal v = integrarRombergEstimado(f, a, b, tol, ok);
  if (ok) resultado = v;
}
