/*
 * Evaluates the power mismatch V conj(I) - S of the buses and its derivatives with respect to
 * voltages, injections and taps. Evaluar works out conj(I) once per row and hands it to the
 * voltage derivatives, which need it on the diagonal. The admittances come from the system in the
 * context, corrected by CoeficienteEfectivo when taps are on. Reiniciar has to run before
 * AgregarRegulador, because it sizes the per-row lists that the latter indexes.
 */
#include "loadflow/flowequations_unit.h"

#include <cmath>

namespace {
const TComplejo kJ(0.0, 1.0);

TComplejo unitario(const TComplejo& v) {
  const double m = std::abs(v);
  // v/|v| is the derivative of v with respect to its modulus; a zero value has no direction, so 1
  // stands in and the division by zero is avoided.
  return m > 0.0 ? v / m : TComplejo(1.0, 0.0);
}

TComplejo tap(const TContextoFlucar& c, int32_t r, const TVectComplex& x) { return x[2 * c.N + r]; }

// dI(i)/dt(r) (I is holomorphic in t).
TComplejo dCorrienteDTap(const TContextoFlucar& c, int32_t i, int32_t r, const TVectComplex& x) {
  TComplejo d;
  if (r == i) {
    const int32_t h = c.opuesta[static_cast<size_t>(i)];
    const TSerieReguladora& s = c.serie[static_cast<size_t>(i)];
    // Row r carries t yrh V(h) + t^2 yrr V(r); differentiating by t gives yrh V(h) + 2 t yrr V(r).
    d += s.yrh * x[h] + 2.0 * tap(c, r, x) * s.yrr * x[i];
  } else {
    // On the opposite bus the tap enters linearly, as t yhr V(r), so t itself drops out of the
    // derivative.
    for (int32_t q : c.reguladoras[static_cast<size_t>(i)])
      if (q == r) d += c.serie[static_cast<size_t>(r)].yhr * x[r];
  }
  return d;
}
}  // namespace

void TContextoFlucar::Reiniciar(const TSistema* my, int32_t n, bool taps) {
  MY = my;
  N = n;
  conTaps = taps;
  // Rows count from 1, hence the extra slot; this leaves 0 free to mean that no tap regulates the
  // row.
  opuesta.assign(static_cast<size_t>(n) + 1, 0);
  reguladoras.assign(static_cast<size_t>(n) + 1, {});
  serie.assign(static_cast<size_t>(n) + 1, {});
}

void TContextoFlucar::AgregarRegulador(int32_t r, int32_t h, const TSerieReguladora& s) {
  opuesta[static_cast<size_t>(r)] = h;
  serie[static_cast<size_t>(r)] = s;
  reguladoras[static_cast<size_t>(h)].push_back(r);
}

TComplejo CoeficienteEfectivo(const TContextoFlucar& c, int32_t i, int32_t k, const TVectComplex& x) {
  // The matrix already holds the transformer at ratio 1, so only the difference is added below: t
  // = 1.1 adds 0.1 yrh at column h and 0.21 yrr on the diagonal.
  TComplejo a = c.MY->Coef(i, k);
  if (!c.conTaps) return a;
  const int32_t h = c.opuesta[static_cast<size_t>(i)];
  if (h != 0) {
    const TComplejo t = tap(c, i, x);
    const TSerieReguladora& s = c.serie[static_cast<size_t>(i)];
    if (k == h) a += s.yrh * (t - 1.0);
    if (k == i) a += s.yrr * (t * t - 1.0);
  }
  for (int32_t r : c.reguladoras[static_cast<size_t>(i)])
    if (k == r) a += c.serie[static_cast<size_t>(r)].yhr * (tap(c, r, x) - 1.0);
  return a;
}

TComplejo CorrienteConjugada(const TContextoFlucar& c, int32_t i, const TVectComplex& x) {
  TComplejo I;
  const TEcuacion& fila = *c.MY->NecPtr(i);
  if (!c.conTaps) {
    for (const TCoef& e : fila.Coefs()) I += e.valor * x[e.columna];
  } else {
    for (const TCoef& e : fila.Coefs()) I += CoeficienteEfectivo(c, i, e.columna, x) * x[e.columna];
    // A diagonal that the admittance system lacks may still carry the tap term.
    if (c.opuesta[static_cast<size_t>(i)] != 0 && fila.Coef(i) == TComplejo()) I += CoeficienteEfectivo(c, i, i, x) * x[i];
  }
  return std::conj(I);
}

TComplejo EcuacionBarra(const TContextoFlucar& c, int32_t i, const TVectComplex& x) {
  return x[i] * CorrienteConjugada(c, i, x) - x[c.N + i];
}

namespace {
// The two voltage derivatives of equation i with respect to V(k), a the effective coefficient.
TComplejo dModulo(int32_t i, int32_t k, const TVectComplex& x, const TComplejo& cI, const TComplejo& a) {
  const TComplejo u = unitario(x[k]);
  if (k != i) return x[i] * std::conj(a * u);
  // V(i) appears both as the outer factor and inside I(i), so the diagonal takes the extra
  // product-rule term u conj(I).
  return u * cI + x[i] * std::conj(a * u);
}
TComplejo dAngulo(int32_t i, int32_t k, const TVectComplex& x, const TComplejo& cI, const TComplejo& a) {
  // Turning V(k) by a small angle moves it by j V(k), which replaces the unit vector used for the
  // modulus.
  const TComplejo w = kJ * x[k];
  if (k != i) return x[i] * std::conj(a * w);
  return w * cI + x[i] * std::conj(a * w);
}
}  // namespace

TComplejo DerivadaModuloTension(const TContextoFlucar& c, int32_t i, int32_t k, const TVectComplex& x,
                                const TComplejo& cI) {
  return dModulo(i, k, x, cI, CoeficienteEfectivo(c, i, k, x));
}

TComplejo DerivadaAnguloTension(const TContextoFlucar& c, int32_t i, int32_t k, const TVectComplex& x,
                                const TComplejo& cI) {
  return dAngulo(i, k, x, cI, CoeficienteEfectivo(c, i, k, x));
}

TComplejo DerivadaP(int32_t i, int32_t k) { return k == i ? TComplejo(-1.0, 0.0) : TComplejo(); }
TComplejo DerivadaQ(int32_t i, int32_t k) { return k == i ? TComplejo(0.0, -1.0) : TComplejo(); }

TComplejo DerivadaModuloTap(const TContextoFlucar& c, int32_t i, int32_t r, const TVectComplex& x) {
  return x[i] * std::conj(dCorrienteDTap(c, i, r, x) * unitario(tap(c, r, x)));
}

TComplejo DerivadaAnguloTap(const TContextoFlucar& c, int32_t i, int32_t r, const TVectComplex& x) {
  return x[i] * std::conj(dCorrienteDTap(c, i, r, x) * kJ * tap(c, r, x));
}

void TEcuacionesFlucar::Evaluar(const TVectComplex& x, TVectComplex& F, std::vector<TDerivadaCPX>* J) const {
  const TContextoFlucar& c = contexto;
  const int32_t N = c.N;
  for (int32_t i = 1; i <= N; ++i) {
    const TComplejo cI = CorrienteConjugada(c, i, x);
    F[i] = x[i] * cI - x[N + i];
    if (!J) continue;
    bool conDiagonal = false;
    for (const TCoef& e : c.MY->NecPtr(i)->Coefs()) {
      const int32_t k = e.columna;
      conDiagonal |= k == i;
      // Without taps the stored value is already the effective coefficient, which saves a search
      // per entry.
      const TComplejo a = c.conTaps ? CoeficienteEfectivo(c, i, k, x) : e.valor;
      J->push_back({i, k, 1, dModulo(i, k, x, cI, a)});
      J->push_back({i, k, 2, dAngulo(i, k, x, cI, a)});
    }
    // Even with no stored diagonal, V(i) multiplies conj(I(i)), so the equation still depends on
    // its own voltage and these two entries are needed.
    if (!conDiagonal) {
      J->push_back({i, i, 1, DerivadaModuloTension(c, i, i, x, cI)});
      J->push_back({i, i, 2, DerivadaAnguloTension(c, i, i, x, cI)});
    }
    J->push_back({i, N + i, 1, DerivadaP(i, i)});
    J->push_back({i, N + i, 2, DerivadaQ(i, i)});
    if (!c.conTaps) continue;
    auto porTap = [&](int32_t r) {
      J->push_back({i, 2 * N + r, 1, DerivadaModuloTap(c, i, r, x)});
      J->push_back({i, 2 * N + r, 2, DerivadaAnguloTap(c, i, r, x)});
    };
    if (c.opuesta[static_cast<size_t>(i)] != 0) porTap(i);
    for (int32_t r : c.reguladoras[static_cast<size_t>(i)]) porTap(r);
  }
}
