/*
 * Solves complex equations by Newton on a real problem twice the size: the complex side holds
 * forms, start values and current values, and the real side splits residuals and derivatives into
 * real and imaginary rows. Preparing the free parts numbers the columns and resets the complex
 * values. From then on, assigning real values rebuilds the complex unknowns, at which the
 * equations are evaluated. The dense and sparse Jacobians come from the same derivative list but
 * number their columns differently, and the sparse one reuses its pattern until the free parts or
 * the list length change.
 */
#include "loadflow/ucpxresolvecuacs.h"

#include <algorithm>
#include <cmath>

TProblema_EsclavoReal::TProblema_EsclavoReal(TProblemaCPX& cpx, int32_t m, int32_t n)
    : TProblema(m, n), cpx_(cpx), F_(cpx.m_) {}

void TProblema_EsclavoReal::PrepararLibres() {
  TProblema::PrepararLibres();
  cpx_.PrepararLibres();
  conParteLibre_.clear();
  for (int32_t v = 1; v <= cpx_.n_; ++v) {
    const auto& var = cpx_.variables_[static_cast<size_t>(v)];
    // One free part is enough, because the complex value needs both: with a fixed modulus and a
    // free angle it still moves at every step.
    if (!var.fija1 || !var.fija2) conParteLibre_.push_back(v);
  }
  columnas_.assign(static_cast<size_t>(2 * cpx_.n_), -1);
  for (size_t k = 0; k < cpx_.pares_.size(); ++k) {
    const auto [v, parte] = cpx_.pares_[k];
    // Part 2 of unknown 3 sits at index 2*2 + 2 - 1 = 5. Fixed parts keep the -1 and their
    // derivatives are skipped.
    columnas_[static_cast<size_t>(2 * (v - 1) + parte - 1)] = static_cast<int32_t>(k);
  }
  // The sparse solve takes the free parts grouped by the equation their unknown belongs to
  // (unknown v with equation (v - 1) mod m + 1), each group in the order above. In the load flow
  // every bus's two free parts then sit beside its two equations, so the matrix has a zero-free
  // diagonal and its fill-reducing ordering keeps the fill of a meshed network small. The step
  // itself does not depend on the order.
  const size_t libres = cpx_.pares_.size();
  std::vector<int32_t> porGrupo(libres);
  for (size_t k = 0; k < libres; ++k) porGrupo[k] = static_cast<int32_t>(k);
  // Keeps the modulo below defined when there are no equations.
  const int32_t mc = std::max<int32_t>(cpx_.m_, 1);
  if (cpx_.agruparPorEcuacion)
    std::stable_sort(porGrupo.begin(), porGrupo.end(), [&](int32_t a, int32_t b) {
      // With m = 2, unknowns 1 and 3 share key 0 and unknowns 2 and 4 key 1, so free parts of
      // unknowns 1, 2, 3, 4 are taken in the order 0, 2, 1, 3.
      return (cpx_.pares_[static_cast<size_t>(a)].first - 1) % mc < (cpx_.pares_[static_cast<size_t>(b)].first - 1) % mc;
    });
  columnaEnDispersa_.assign(libres, 0);
  // The inverse of the permutation: porGrupo gives the free part of a sparse column, this gives
  // the sparse column of a free part.
  for (size_t c = 0; c < libres; ++c) columnaEnDispersa_[static_cast<size_t>(porGrupo[c])] = static_cast<int32_t>(c);
  columnaDispersa_ = std::move(porGrupo);
  // The stored slots refer to the old column numbering, so the next sparse Jacobian must rebuild
  // them.
  conPatron_ = false;
}

void TProblema_EsclavoReal::AsignarLibres(const std::vector<double>& v) {
  TProblema::AsignarLibres(v);
  // Unknowns with both parts fixed are left out; they keep the start value copied by
  // TProblemaCPX::PrepararLibres.
  for (int32_t k : conParteLibre_) {
    const auto& var = cpx_.variables_[static_cast<size_t>(k)];
    const double a = x[2 * k - 1], b = x[2 * k];
    if (var.forma == FORMA_RECTANGULAR)
      cpx_.x[k] = {a, b};
    else if (var.forma == FORMA_POLAR)
      cpx_.x[k] = std::polar(a, b);
  }
}

void TProblema_EsclavoReal::CalcularResiduos(std::vector<double>& F) {
  // Clearing first leaves zero residuals when no equations are set.
  F_.Ceros();
  if (cpx_.ecuaciones_) cpx_.ecuaciones_->Evaluar(cpx_.x, F_, nullptr);
  for (int32_t i = 1; i <= cpx_.m_; ++i) {
    F[static_cast<size_t>(2 * i - 2)] = F_[i].real();
    F[static_cast<size_t>(2 * i - 1)] = F_[i].imag();
  }
}

void TProblema_EsclavoReal::evaluarDerivadas() {
  derivadas_.clear();
  F_.Ceros();
  if (cpx_.ecuaciones_) cpx_.ecuaciones_->Evaluar(cpx_.x, F_, &derivadas_);
}

void TProblema_EsclavoReal::CalcularJacobiano(std::vector<double>& J) {
  const size_t mr = static_cast<size_t>(m());
  std::fill(J.begin(), J.end(), 0.0);
  evaluarDerivadas();
  for (const TDerivadaCPX& d : derivadas_) {
    const int32_t k = columna(d);
    if (k < 0) continue;
    // Row-major storage with columns in pares_ order, not the grouped sparse order. For i = 2, k =
    // 1 and mr = 4 the two parts go to positions 9 and 13. Adding lets repeated entries
    // accumulate.
    J[static_cast<size_t>(2 * d.i - 2) * mr + static_cast<size_t>(k)] += d.valor.real();
    J[static_cast<size_t>(2 * d.i - 1) * mr + static_cast<size_t>(k)] += d.valor.imag();
  }
}

// Builds the compressed columns from the positions of the derivatives, not their values, so an
// entry that is zero now still has its place when it becomes nonzero later.
void TProblema_EsclavoReal::armarPatron(TMatrizCSC& J) {
  // Every (row, column) the entries reach, in column order, rows increasing within a column.
  struct TPos {
    int32_t col, fila;
    bool operator<(const TPos& o) const { return col != o.col ? col < o.col : fila < o.fila; }
    bool operator==(const TPos& o) const { return col == o.col && fila == o.fila; }
  };
  std::vector<TPos> pos;
  pos.reserve(derivadas_.size() * 2);
  for (const TDerivadaCPX& d : derivadas_) {
    const int32_t k = columnaEnDispersa(d);
    if (k < 0) continue;
    pos.push_back({k, 2 * d.i - 2});
    pos.push_back({k, 2 * d.i - 1});
  }
  std::sort(pos.begin(), pos.end());
  // Repeated derivatives share one stored position; their values are summed when filling.
  pos.erase(std::unique(pos.begin(), pos.end()), pos.end());
  const int32_t mr = m();
  J.n = mr;
  J.inicio.assign(static_cast<size_t>(mr) + 1, 0);
  J.filas.resize(pos.size());
  for (size_t p = 0; p < pos.size(); ++p) {
    J.filas[p] = pos[p].fila;
    // Counts go one place ahead so that the running sum turns them into column starts: columns of
    // 2 and 4 entries give 0, 2, 6.
    ++J.inicio[static_cast<size_t>(pos[p].col) + 1];
  }
  for (int32_t c = 0; c < mr; ++c) J.inicio[static_cast<size_t>(c) + 1] += J.inicio[static_cast<size_t>(c)];
  auto slot = [&](int32_t k, int32_t fila) {
    const auto b = J.filas.begin() + J.inicio[static_cast<size_t>(k)];
    const auto e = J.filas.begin() + J.inicio[static_cast<size_t>(k) + 1];
    // The search always finds its row, since every free derivative put both of its rows into the
    // pattern above.
    return static_cast<int32_t>(std::lower_bound(b, e, fila) - J.filas.begin());
  };
  posRe_.resize(derivadas_.size());
  posIm_.resize(derivadas_.size());
  for (size_t e = 0; e < derivadas_.size(); ++e) {
    const TDerivadaCPX& d = derivadas_[e];
    const int32_t k = columnaEnDispersa(d);
    posRe_[e] = k < 0 ? -1 : slot(k, 2 * d.i - 2);
    posIm_[e] = k < 0 ? -1 : slot(k, 2 * d.i - 1);
  }
  J.valores.resize(pos.size());
  conPatron_ = true;
}

bool TProblema_EsclavoReal::CalcularJacobianoDisperso(TMatrizCSC& J) {
  const size_t antes = derivadas_.size();
  evaluarDerivadas();
  // An unchanged entry count is taken as an unchanged list, which relies on Evaluar giving the
  // same entries in the same order. Between rebuilds only the values are written, so J must be the
  // matrix that received the pattern.
  if (!conPatron_ || derivadas_.size() != antes) armarPatron(J);
  std::fill(J.valores.begin(), J.valores.end(), 0.0);
  for (size_t e = 0; e < derivadas_.size(); ++e) {
    if (posRe_[e] < 0) continue;
    J.valores[static_cast<size_t>(posRe_[e])] += derivadas_[e].valor.real();
    J.valores[static_cast<size_t>(posIm_[e])] += derivadas_[e].valor.imag();
  }
  return true;
}

// The real problem is built last, as its constructor already reads m_ from this object; real_ must
// therefore stay declared after m_.
TProblemaCPX::TProblemaCPX(int32_t m, int32_t n)
    : x(n), inicio(n), m_(m), n_(n), variables_(static_cast<size_t>(n) + 1),
      real_(std::make_unique<TProblema_EsclavoReal>(*this, 2 * m, 2 * n)) {}

namespace {
TComplejo valorInicial(int32_t forma, double a, double b, const TComplejo& previo) {
  if (forma == FORMA_RECTANGULAR) return {a, b};
  if (forma == FORMA_POLAR) return std::polar(a, b);
  // An unrecognised form leaves the start value as it was.
  return previo;
}
}  // namespace

void TProblemaCPX::DefinirVariable(int32_t v, int32_t forma, double inf1, double sup1, double valor1, bool fijo1,
                                   double inf2, double sup2, double valor2, bool fijo2) {
  // The checked access throws for a v above n before the real problem or the start value is
  // touched.
  variables_.at(static_cast<size_t>(v)) = {forma, fijo1, fijo2};
  real_->FijarVariable(2 * v - 1, inf1, sup1, valor1, fijo1);
  real_->FijarVariable(2 * v, inf2, sup2, valor2, fijo2);
  inicio[v] = valorInicial(forma, valor1, valor2, inicio[v]);
}

void TProblemaCPX::DefinirVariableSinCotas(int32_t v, int32_t forma, double valor1, bool fijo1, double valor2,
                                           bool fijo2) {
  variables_.at(static_cast<size_t>(v)) = {forma, fijo1, fijo2};
  real_->FijarVariableSinCotas(2 * v - 1, valor1, fijo1);
  real_->FijarVariableSinCotas(2 * v, valor2, fijo2);
  inicio[v] = valorInicial(forma, valor1, valor2, inicio[v]);
}

// Lists free parts by rising unknown, part 1 before part 2; the position in this list is the dense
// Jacobian column.
void TProblemaCPX::PrepararLibres() {
  pares_.clear();
  for (int32_t v = 1; v <= n_; ++v) {
    const TVariable& var = variables_[static_cast<size_t>(v)];
    if (!var.fija1) pares_.emplace_back(v, 1);
    if (!var.fija2) pares_.emplace_back(v, 2);
  }
  pares_.resize(static_cast<size_t>(2 * m_));  // as many as the real problem solves for
  // Each preparation discards the previous solution and starts again from inicio.
  for (int32_t v = 1; v <= n_; ++v) x[v] = inicio[v];
}

bool TProblemaCPX::ResolverSistema(double tol, int32_t maxIter, double& err, int32_t& iteraciones) {
  // The solution is read from x, which AsignarLibres keeps in step with the real unknowns.
  return real_->NewtonRaphson(tol, maxIter, err, iteraciones);
}
