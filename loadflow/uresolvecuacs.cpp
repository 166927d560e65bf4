/*
 * Finds a zero of the residuals by damped Newton steps. PrepararLibres picks the unknowns and
 * loads the start values, then NewtonRaphson evaluates the residuals, gets a step from
 * resolverPaso and shortens it until the largest residual falls. Residuals and derivatives are
 * read at the member x, so AsignarLibres must put a trial point there before each evaluation. The
 * work buffers also belong to the object, so it can run one solve at a time.
 */
#include "loadflow/uresolvecuacs.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <limits>

#include "loadflow/utextoflucar.h"

TProblema::TProblema(int32_t m, int32_t n)
    : x(n), inicio(n), inf(n), sup(n), acotada(static_cast<size_t>(n) + 1, 0),
      fija(static_cast<size_t>(n) + 1, 0), m_(m), n_(n) {}

void TProblema::FijarResiduo(int32_t i, TFuncResiduo f) {
  // The table is sized at the first registration, so a descendant that overrides the evaluations
  // stores none. An equation left null has residual 0.
  if (residuos_.empty()) residuos_.assign(static_cast<size_t>(m_), nullptr);
  residuos_.at(static_cast<size_t>(i - 1)) = f;
}

void TProblema::FijarDerivada(int32_t i, int32_t j, TFuncDerivada f) {
  if (derivadas_.empty()) derivadas_.assign(static_cast<size_t>(m_) * static_cast<size_t>(n_), nullptr);
  // Row-major position: with n = 5, the derivative of equation 2 by unknown 3 is at 1 * 5 + 2 = 7.
  derivadas_.at(static_cast<size_t>(i - 1) * static_cast<size_t>(n_) + static_cast<size_t>(j - 1)) = f;
}

void TProblema::FijarVariable(int32_t j, double inf_, double sup_, double valor, bool fijo) {
  inf[j] = inf_;
  sup[j] = sup_;
  acotada[static_cast<size_t>(j)] = 1;
  inicio[j] = valor;
  fija[static_cast<size_t>(j)] = fijo ? 1 : 0;
}

void TProblema::FijarVariableSinCotas(int32_t j, double valor, bool fijo) {
  inf[j] = 0.0;
  sup[j] = 0.0;
  acotada[static_cast<size_t>(j)] = 0;
  inicio[j] = valor;
  fija[static_cast<size_t>(j)] = fijo ? 1 : 0;
}

void TProblema::PrepararLibres() {
  libres_.clear();
  for (int32_t j = 1; j <= n_; ++j)
    if (!fija[static_cast<size_t>(j)]) libres_.push_back(j);
  // Tested before the resize below, which would otherwise pad a short list with index 0, no valid
  // 1-based unknown.
  if (static_cast<int32_t>(libres_.size()) < m_)
    throw std::runtime_error("El número de variables libres es: " + std::to_string(libres_.size()) + " < " +
                             std::to_string(m_));
  // More free unknowns than equations: the first m are solved for, the others keep their values.
  libres_.resize(static_cast<size_t>(m_));
  // Fixed unknowns are reset too, so a solve starts from inicio and not from the previous
  // solution.
  for (int32_t j = 1; j <= n_; ++j) x[j] = inicio[j];
}

void TProblema::AsignarLibres(const std::vector<double>& v) {
  for (int32_t k = 0; k < m_; ++k) x[libres_[static_cast<size_t>(k)]] = v[static_cast<size_t>(k)];
}

void TProblema::CalcularJacobiano(std::vector<double>& J) {
  for (int32_t i = 1; i <= m_; ++i)
    for (int32_t k = 0; k < m_; ++k) {
      const int32_t j = libres_[static_cast<size_t>(k)];
      TFuncDerivada f = derivadas_.empty()
                            ? nullptr
                            : derivadas_[static_cast<size_t>(i - 1) * static_cast<size_t>(n_) + static_cast<size_t>(j - 1)];
      J[static_cast<size_t>(i - 1) * static_cast<size_t>(m_) + static_cast<size_t>(k)] = f ? f(i, j, x) : 0.0;
    }
}

void TProblema::CalcularResiduos(std::vector<double>& F) {
  for (int32_t i = 1; i <= m_; ++i) {
    TFuncResiduo f = residuos_.empty() ? nullptr : residuos_[static_cast<size_t>(i - 1)];
    F[static_cast<size_t>(i - 1)] = f ? f(i, x) : 0.0;
  }
}

bool TProblema::CalcularJacobianoDisperso(TMatrizCSC&) { return false; }

// D comes out with the sign of F, so the caller subtracts it. The dense path is taken when luDensa
// is set or the problem gives no sparse Jacobian.
bool TProblema::resolverPaso(const std::vector<double>& F, std::vector<double>& D) {
  if (!luDensa && CalcularJacobianoDisperso(jDispersa_)) {
    if (!lu_.Factorizar(jDispersa_, pivoteMin)) return false;
    const std::vector<int32_t>& orden = columnaDispersa_;
    if (orden.empty()) {
      D = F;
      lu_.Resolver(D);
      return true;
    }
    bufB_ = F;
    lu_.Resolver(bufB_);
    // Column c solved for free unknown orden[c]: with orden = {2, 0, 1}, the first solved value
    // goes to D[2].
    for (size_t c = 0; c < orden.size(); ++c) D[static_cast<size_t>(orden[c])] = bufB_[c];
    return true;
  }
  const size_t m = static_cast<size_t>(m_);
  bufJ_.resize(m * m);
  CalcularJacobiano(bufJ_);
  bufB_ = F;
  return resolverLineal(bufJ_, bufB_, D);
}

bool TProblema::resolverLineal(std::vector<double>& J, std::vector<double>& F, std::vector<double>& d) {
  const size_t m = static_cast<size_t>(m_);
  double escala = 0.0;
  for (double v : J) escala = std::max(escala, std::fabs(v));
  if (escala == 0.0 || !std::isfinite(escala)) return false;
  // The threshold follows the largest entry: at 200 and pivoteMin 1e-13, a pivot of 2e-11 or less
  // means singular.
  const double umbral = pivoteMin * escala;
  for (size_t c = 0; c < m; ++c) {
    size_t p = c;
    double mejor = std::fabs(J[c * m + c]);
    for (size_t r = c + 1; r < m; ++r) {
      const double v = std::fabs(J[r * m + c]);
      if (v > mejor) {
        mejor = v;
        p = r;
      }
    }
    // Written as a negation so that a NaN pivot is refused as well.
    if (!(mejor > umbral)) return false;
    if (p != c) {
      std::swap_ranges(J.begin() + static_cast<std::ptrdiff_t>(c * m), J.begin() + static_cast<std::ptrdiff_t>(c * m + m),
                       J.begin() + static_cast<std::ptrdiff_t>(p * m));
      std::swap(F[c], F[p]);
    }
    const double piv = J[c * m + c];
    const double* filaC = &J[c * m];
    for (size_t r = c + 1; r < m; ++r) {
      double* filaR = &J[r * m];
      const double f = filaR[c] / piv;
      if (f == 0.0) continue;
      filaR[c] = 0.0;
      for (size_t k = c + 1; k < m; ++k) filaR[k] -= f * filaC[k];
      F[r] -= f * F[c];
    }
  }
  // Back substitution from the last row up: the d[k] used for row c are already final.
  for (size_t c = m; c-- > 0;) {
    double s = F[c];
    for (size_t k = c + 1; k < m; ++k) s -= J[c * m + k] * d[k];
    d[c] = s / J[c * m + c];
  }
  return true;
}

namespace {
double maxAbs(const std::vector<double>& v) {
  double r = 0.0;
  for (double a : v) {
    // std::max would drop a NaN, so it is turned into infinity; a trial point with such a residual
    // then never counts as an improvement and the step is shortened.
    if (!std::isfinite(a)) return std::numeric_limits<double>::infinity();
    r = std::max(r, std::fabs(a));
  }
  return r;
}
std::string fijo(double v, int dec) { return rFlucar(v, 5, dec); }
// Names the first equation whose residual is not a finite number.
std::string residuoNoFinito(const std::vector<double>& F, int32_t iteracion) {
  size_t k = 0;
  while (k < F.size() && std::isfinite(F[k])) ++k;
  return "Residuo no finito (NaN o infinito) en la ecuación " + std::to_string(k + 1) + ", iteración " +
         std::to_string(iteracion) + ".";
}
}  // namespace

bool TProblema::NewtonRaphson(double tol, int32_t maxIter, double& err, int32_t& iteraciones) {
  mensaje_.clear();
  iteraciones = 0;
  PrepararLibres();
  const size_t m = static_cast<size_t>(m_);
  // Buffers kept by the problem: no allocation once a first solve of this size sized them.
  std::vector<double> &X = bufX_, &Xn = bufXn_, &F = bufF_, &Fn = bufFn_, &D = bufD_;
  for (std::vector<double>* v : {&X, &Xn, &F, &Fn, &D}) v->resize(m);
  for (size_t k = 0; k < m; ++k) X[k] = x[libres_[k]];
  CalcularResiduos(F);
  err = maxAbs(F);
  if (!std::isfinite(err)) {
    mensaje_ = residuoNoFinito(F, 0);
    return false;
  }
  while (true) {
    // Tested before the iteration limit, so a good start returns with 0 steps and convergence on
    // the last allowed step is a success.
    if (err < tol) return true;
    if (iteraciones >= maxIter) {
      mensaje_ = "Máximo número de iteraciones alcanzados.";
      return false;
    }
    if (!resolverPaso(F, D)) {
      mensaje_ = iteraciones == 0 ? "det(J)=0, en el arranque." : "J=0 cnt_iters: " + std::to_string(iteraciones);
      AsignarLibres(X);
      return false;
    }
    double lambda = 1.0;
    double e = 0.0;
    while (true) {
      // The full step goes first, then 1/1.3 = 0.77 of it, 0.59 and so on; with lambdaMin 1e-4 at
      // most 36 points are tried.
      for (size_t k = 0; k < m; ++k) Xn[k] = X[k] - lambda * D[k];
      AsignarLibres(Xn);
      CalcularResiduos(Fn);
      e = maxAbs(Fn);
      if (e < err) break;
      lambda /= 1.3;
      if (lambda < lambdaMin) break;  // the last point tried is kept
    }
    X.swap(Xn);
    F.swap(Fn);
    // After an exhausted search err may be higher than before; the step still counts, so maxIter
    // bounds the loop.
    err = e;
    ++iteraciones;
    if (traza) {
      size_t kMin = 0, kMax = 0;
      for (size_t k = 1; k < m; ++k) {
        if (F[k] < F[kMin]) kMin = k;
        if (F[k] > F[kMax]) kMax = k;
      }
      traza(std::to_string(iteraciones) + " err: " + rFlucar(err, 5, 5) + "  Min en: " +
            std::to_string(kMin + 1) + " valmin: " + fijo(m ? F[kMin] : 0.0, 2) + " Max en: " +
            std::to_string(kMax + 1) + " valmax " + fijo(m ? F[kMax] : 0.0, 2));
    }
    if (!std::isfinite(err)) {
      mensaje_ = residuoNoFinito(F, iteraciones);
      return false;
    }
  }
}
