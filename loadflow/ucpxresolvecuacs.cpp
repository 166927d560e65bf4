#include "loadflow/ucpxresolvecuacs.h"

#include <cmath>

TProblema_EsclavoReal::TProblema_EsclavoReal(TProblemaCPX& cpx, int32_t m, int32_t n)
    : TProblema(m, n), cpx_(cpx) {}

void TProblema_EsclavoReal::PrepararLibres() {
  TProblema::PrepararLibres();
  cpx_.PrepararLibres();
  conParteLibre_.clear();
  for (int32_t v = 1; v <= cpx_.n_; ++v) {
    const auto& var = cpx_.variables_[static_cast<size_t>(v)];
    if (!var.fija1 || !var.fija2) conParteLibre_.push_back(v);
  }
}

void TProblema_EsclavoReal::AsignarLibres(const std::vector<double>& v) {
  TProblema::AsignarLibres(v);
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
  for (int32_t i = 1; i <= cpx_.m_; ++i) {
    const TComplejo c = cpx_.Residuo(i);
    F[static_cast<size_t>(2 * i - 2)] = c.real();
    F[static_cast<size_t>(2 * i - 1)] = c.imag();
  }
}

void TProblema_EsclavoReal::CalcularJacobiano(std::vector<double>& J) {
  const size_t mr = static_cast<size_t>(m());
  const auto& pares = cpx_.pares_;
  for (int32_t i = 1; i <= cpx_.m_; ++i) {
    double* filaRe = &J[static_cast<size_t>(2 * i - 2) * mr];
    double* filaIm = &J[static_cast<size_t>(2 * i - 1) * mr];
    for (size_t k = 0; k < mr; ++k) {
      const TComplejo c = cpx_.Derivada(i, pares[k].first, pares[k].second);
      filaRe[k] = c.real();
      filaIm[k] = c.imag();
    }
  }
}

TProblemaCPX::TProblemaCPX(int32_t m, int32_t n)
    : x(n), inicio(n), m_(m), n_(n), variables_(static_cast<size_t>(n) + 1),
      residuos_(static_cast<size_t>(m) + 1, nullptr),
      derivadasColumna_(static_cast<size_t>(n) * 2, nullptr),
      real_(std::make_unique<TProblema_EsclavoReal>(*this, 2 * m, 2 * n)) {}

namespace {
TComplejo valorInicial(int32_t forma, double a, double b, const TComplejo& previo) {
  if (forma == FORMA_RECTANGULAR) return {a, b};
  if (forma == FORMA_POLAR) return std::polar(a, b);
  return previo;
}
}  // namespace

void TProblemaCPX::DefinirVariable(int32_t v, int32_t forma, double inf1, double sup1, double valor1, bool fijo1,
                                   double inf2, double sup2, double valor2, bool fijo2) {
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

void TProblemaCPX::FijarResiduo(int32_t i, TFuncResiduoCPX f) { residuos_.at(static_cast<size_t>(i)) = f; }

void TProblemaCPX::FijarDerivada(int32_t i, int32_t v, int32_t parte, TFuncDerivadaCPX f) {
  if (derivadas_.empty()) derivadas_.assign(static_cast<size_t>(m_) * static_cast<size_t>(n_) * 2, nullptr);
  derivadas_.at((static_cast<size_t>(i - 1) * static_cast<size_t>(n_) + static_cast<size_t>(v - 1)) * 2 +
                static_cast<size_t>(parte - 1)) = f;
}

void TProblemaCPX::FijarDerivadaColumna(int32_t v, int32_t parte, TFuncDerivadaCPX f) {
  derivadasColumna_.at(static_cast<size_t>(v - 1) * 2 + static_cast<size_t>(parte - 1)) = f;
}

TProblemaCPX::TFuncDerivadaCPX TProblemaCPX::derivada(int32_t i, int32_t v, int32_t parte) const {
  if (!derivadas_.empty()) {
    TFuncDerivadaCPX f = derivadas_[(static_cast<size_t>(i - 1) * static_cast<size_t>(n_) +
                                     static_cast<size_t>(v - 1)) * 2 + static_cast<size_t>(parte - 1)];
    if (f) return f;
  }
  return derivadasColumna_[static_cast<size_t>(v - 1) * 2 + static_cast<size_t>(parte - 1)];
}

TComplejo TProblemaCPX::Residuo(int32_t i) const {
  TFuncResiduoCPX f = residuos_[static_cast<size_t>(i)];
  return f ? f(ctx_, i, x) : TComplejo{};
}

TComplejo TProblemaCPX::Derivada(int32_t i, int32_t v, int32_t parte) const {
  TFuncDerivadaCPX f = derivada(i, v, parte);
  return f ? f(ctx_, i, v, parte, x) : TComplejo{};
}

void TProblemaCPX::PrepararLibres() {
  pares_.clear();
  for (int32_t v = 1; v <= n_; ++v) {
    const TVariable& var = variables_[static_cast<size_t>(v)];
    if (!var.fija1) pares_.emplace_back(v, 1);
    if (!var.fija2) pares_.emplace_back(v, 2);
  }
  pares_.resize(static_cast<size_t>(2 * m_));  // as many as the real problem solves for
  for (int32_t v = 1; v <= n_; ++v) x[v] = inicio[v];
}

bool TProblemaCPX::ResolverSistema(double tol, int32_t maxIter, double& err, int32_t& iteraciones) {
  return real_->NewtonRaphson(tol, maxIter, err, iteraciones);
}
