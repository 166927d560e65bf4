#include "loadflow/ulu_dispersa.h"

#include <cmath>

#include <klu.h>

// KLU: a left-looking sparse LU with partial pivoting after a block-triangular form and a
// fill-reducing ordering, made for the very sparse, unsymmetric matrices of circuit equations.
struct TLUDispersa::Impl {
  klu_common comun{};
  klu_symbolic* simbolico = nullptr;
  klu_numeric* numerico = nullptr;
  int32_t n = 0;
  std::vector<int32_t> inicio, filas;  // the pattern analysed
  double rcondPivoteo = 0.0;           // of the last factorisation with pivoting
  double crecimientoPivoteo = 0.0;     // its reciprocal pivot growth
  bool valida = false;                 // the last Factorizar succeeded

  Impl() { klu_defaults(&comun); }
  ~Impl() {
    liberarNumerico();
    if (simbolico) klu_free_symbolic(&simbolico, &comun);
  }
  void liberarNumerico() {
    if (numerico) klu_free_numeric(&numerico, &comun);
  }
};

TLUDispersa::TLUDispersa() : impl_(std::make_unique<Impl>()) {}
TLUDispersa::~TLUDispersa() = default;

bool TLUDispersa::Factorizar(const TMatrizCSC& A, double pivoteMin) {
  Impl& m = *impl_;
  m.valida = false;
  if (A.n == 0) return false;
  for (double v : A.valores)
    if (!std::isfinite(v)) return false;
  if (!m.simbolico || m.n != A.n || m.inicio != A.inicio || m.filas != A.filas) {
    m.liberarNumerico();
    if (m.simbolico) klu_free_symbolic(&m.simbolico, &m.comun);
    m.n = A.n;
    m.inicio = A.inicio;
    m.filas = A.filas;
    m.simbolico = klu_analyze(m.n, m.inicio.data(), m.filas.data(), &m.comun);
    if (!m.simbolico) return false;
  }
  double* valores = const_cast<double*>(A.valores.data());
  // The same pattern again (the next Newton step): the pivots of the last factorisation are
  // reused in place, unless the smallest pivot against the largest, or the reciprocal pivot
  // growth, then falls below a tenth of what pivoting gave.
  if (m.numerico && klu_refactor(m.inicio.data(), m.filas.data(), valores, m.simbolico, m.numerico, &m.comun) &&
      klu_rcond(m.simbolico, m.numerico, &m.comun) && m.comun.rcond >= pivoteMin &&
      m.comun.rcond >= 0.1 * m.rcondPivoteo && klu_rgrowth(m.inicio.data(), m.filas.data(), valores, m.simbolico,
                                                            m.numerico, &m.comun) &&
      m.comun.rgrowth >= 0.1 * m.crecimientoPivoteo) {
    m.valida = true;
    return true;
  }
  m.liberarNumerico();
  m.numerico = klu_factor(m.inicio.data(), m.filas.data(), valores, m.simbolico, &m.comun);
  if (!m.numerico) return false;
  // The smallest pivot against the largest (of the row-scaled matrix).
  if (!klu_rcond(m.simbolico, m.numerico, &m.comun) || !(m.comun.rcond >= pivoteMin)) {
    m.liberarNumerico();
    return false;
  }
  m.rcondPivoteo = m.comun.rcond;
  m.crecimientoPivoteo = klu_rgrowth(m.inicio.data(), m.filas.data(), valores, m.simbolico, m.numerico, &m.comun)
                             ? m.comun.rgrowth
                             : 0.0;
  m.valida = true;
  return true;
}

void TLUDispersa::Resolver(std::vector<double>& b) {
  Impl& m = *impl_;
  if (!m.valida || !m.numerico || static_cast<int32_t>(b.size()) != m.n) return;
  klu_solve(m.simbolico, m.numerico, m.n, 1, b.data(), &m.comun);
}
