// Newton-Raphson solver of square nonlinear real systems with a backtracking step. Residuals and
// partial derivatives are functions of the point (or the virtual operations of a descendant), so a
// problem keeps no state outside itself and several problems can be solved at once in one
// process. A descendant that gives its Jacobian in compressed columns has each step solved by the
// sparse LU; the others, or every problem with luDensa set, by dense elimination.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "loadflow/ulu_dispersa.h"
#include "numerics/matreal.h"

// Receives the solver's trace lines (one per Newton step); none by default.
using TTrazaNewton = std::function<void(const std::string&)>;

class TProblema {
 public:
  using TFuncResiduo = std::function<double(int32_t i, const TVectR& x)>;
  using TFuncDerivada = std::function<double(int32_t i, int32_t j, const TVectR& x)>;

  // m equations, n unknowns; every callback returns 0, every unknown free and unbounded.
  TProblema(int32_t m, int32_t n);
  virtual ~TProblema() = default;
  TProblema(const TProblema&) = delete;
  TProblema& operator=(const TProblema&) = delete;

  int32_t m() const { return m_; }
  int32_t n() const { return n_; }

  void FijarResiduo(int32_t i, TFuncResiduo f);
  void FijarDerivada(int32_t i, int32_t j, TFuncDerivada f);
  // Start value and fixed flag of unknown j (1-based); the bounds are recorded, not applied.
  void FijarVariable(int32_t j, double inf, double sup, double valor, bool fijo);
  void FijarVariableSinCotas(int32_t j, double valor, bool fijo);

  // The free unknowns in increasing order; x := start values. Raises when they are fewer than
  // the equations.
  virtual void PrepararLibres();
  // x(free(k)) := v[k - 1], k = 1 .. m.
  virtual void AsignarLibres(const std::vector<double>& v);
  // J(i, k) = d residual i / d x(free(k)), row-major m x m (0-based storage).
  virtual void CalcularJacobiano(std::vector<double>& J);
  // F[i - 1] = residual i at x.
  virtual void CalcularResiduos(std::vector<double>& F);
  // The same Jacobian in compressed columns (rows and columns 0-based), when the problem knows
  // where its nonzeros are; false (the default) when it does not.
  virtual bool CalcularJacobianoDisperso(TMatrizCSC& J);

  // Solves until the largest absolute residual is below tol, with at most maxIter Newton steps.
  // err is the largest absolute residual at the point returned, iteraciones the steps taken.
  bool NewtonRaphson(double tol, int32_t maxIter, double& err, int32_t& iteraciones);

  // The text of the last failure.
  const std::string& Mensaje() const { return mensaje_; }
  const std::vector<int32_t>& Libres() const { return libres_; }
  // The free unknown (0-based) held by each column of the sparse Jacobian; empty when the columns
  // are the free unknowns in order.
  const std::vector<int32_t>& ColumnasDispersas() const { return columnaDispersa_; }

  TVectR x;       // current values, 1-based
  TVectR inicio;  // start values, 1-based
  TVectR inf, sup;
  std::vector<uint8_t> acotada, fija;
  // Smallest step length of the line search, kept apart from the convergence tolerance.
  double lambdaMin = 1e-4;
  // Relative pivot below which the Jacobian is taken as singular.
  double pivoteMin = 1e-13;
  // Dense elimination even when the problem gives a sparse Jacobian.
  bool luDensa = false;
  TTrazaNewton traza;

 protected:
  // When not empty, column c of the sparse Jacobian holds free unknown columnaDispersa_[c]
  // (0-based): the sparse solve is unpermuted by it.
  std::vector<int32_t> columnaDispersa_;

 private:
  // The Newton step D of J D = F at x, sparse or dense; false when J is singular.
  bool resolverPaso(const std::vector<double>& F, std::vector<double>& D);
  // Solves J d = F in place (partial pivoting); false when a pivot is negligible.
  bool resolverLineal(std::vector<double>& J, std::vector<double>& F, std::vector<double>& d);

  int32_t m_, n_;
  std::vector<TFuncResiduo> residuos_;   // lazily sized: m entries
  std::vector<TFuncDerivada> derivadas_;  // lazily sized: m * n entries
  std::vector<int32_t> libres_;           // 1-based indices of the free unknowns
  std::vector<int32_t> perm_;
  std::string mensaje_;
  // Newton's work vectors and the dense Jacobian, reused from one solve to the next.
  std::vector<double> bufX_, bufXn_, bufF_, bufFn_, bufB_, bufD_, bufJ_;
  TMatrizCSC jDispersa_;
  TLUDispersa lu_;
};
