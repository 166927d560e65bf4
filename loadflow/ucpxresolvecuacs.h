// Square systems of complex equations in complex unknowns, each unknown in rectangular or polar
// form, solved by Newton through a real problem that splits every equation and unknown in two.
// The equations are a typed object evaluated at a point: every residual and, in the same step,
// the derivatives that may be nonzero, so the Newton step is assembled and solved sparse.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "loadflow/matcpx.h"
#include "loadflow/uresolvecuacs.h"

enum TFormaVariableCPX : int32_t { FORMA_RECTANGULAR = 0, FORMA_POLAR = 1 };

// The derivative of complex equation i with respect to part 1 or 2 of complex unknown v (real
// and imaginary parts, or modulus and angle).
struct TDerivadaCPX {
  int32_t i = 0, v = 0, parte = 0;
  TComplejo valor;
};

// A system of complex equations seen by the solver.
class TEcuacionesCPX {
 public:
  virtual ~TEcuacionesCPX() = default;
  // F[i] := residual i at x (F has the problem's m equations). When J is given it is filled with
  // the derivatives that may be nonzero at any point, always the same (i, v, parte) entries in the
  // same order for one problem; an entry repeated is summed.
  virtual void Evaluar(const TVectComplex& x, TVectComplex& F, std::vector<TDerivadaCPX>* J) const = 0;
};

class TProblemaCPX;

// Real unknown 2v-1 is the first part of complex unknown v, 2v the second (real and imaginary
// parts, or modulus and angle in radians); real equation 2i-1 is the real part of equation i.
class TProblema_EsclavoReal : public TProblema {
 public:
  TProblema_EsclavoReal(TProblemaCPX& cpx, int32_t m, int32_t n);
  void PrepararLibres() override;
  void AsignarLibres(const std::vector<double>& v) override;
  void CalcularJacobiano(std::vector<double>& J) override;
  void CalcularResiduos(std::vector<double>& F) override;
  bool CalcularJacobianoDisperso(TMatrizCSC& J) override;

 private:
  // Column (0-based, among the free parts) of part p of unknown v, -1 when that part is fixed.
  int32_t columna(const TDerivadaCPX& d) const {
    return columnas_[static_cast<size_t>(2 * (d.v - 1) + d.parte - 1)];
  }
  int32_t columnaEnDispersa(const TDerivadaCPX& d) const {
    const int32_t k = columna(d);
    return k < 0 ? -1 : columnaEnDispersa_[static_cast<size_t>(k)];
  }
  void evaluarDerivadas();
  void armarPatron(TMatrizCSC& J);

  TProblemaCPX& cpx_;
  std::vector<int32_t> conParteLibre_;  // complex unknowns with a free part
  std::vector<int32_t> columnas_;       // 2n entries
  // Column of the sparse matrix of each free part.
  std::vector<int32_t> columnaEnDispersa_;
  TVectComplex F_;
  std::vector<TDerivadaCPX> derivadas_;
  // Pattern of the compressed columns, kept while the free parts and the entry list stay.
  bool conPatron_ = false;
  std::vector<int32_t> posRe_, posIm_;  // per derivative entry: its slot in the values, or -1
};

class TProblemaCPX {
 public:
  TProblemaCPX(int32_t m, int32_t n);
  TProblemaCPX(const TProblemaCPX&) = delete;
  TProblemaCPX& operator=(const TProblemaCPX&) = delete;

  int32_t m() const { return m_; }
  int32_t n() const { return n_; }

  // The equations (not owned; they must outlive the solves). Without them every residual is 0.
  void FijarEcuaciones(const TEcuacionesCPX* e) { ecuaciones_ = e; }
  const TEcuacionesCPX* Ecuaciones() const { return ecuaciones_; }
  void DefinirVariable(int32_t v, int32_t forma, double inf1, double sup1, double valor1, bool fijo1, double inf2,
                       double sup2, double valor2, bool fijo2);
  void DefinirVariableSinCotas(int32_t v, int32_t forma, double valor1, bool fijo1, double valor2, bool fijo2);

  void PrepararLibres();
  bool ResolverSistema(double tol, int32_t maxIter, double& err, int32_t& iteraciones);
  const std::string& Mensaje() const { return real_->Mensaje(); }
  TProblema& Real() { return *real_; }

  TVectComplex x;       // current values
  TVectComplex inicio;  // start values
  // The sparse solve groups the free parts by equation (see TProblema_EsclavoReal); off, it takes
  // them in the order of the unknowns.
  bool agruparPorEcuacion = true;

 private:
  friend class TProblema_EsclavoReal;
  struct TVariable {
    int32_t forma = FORMA_RECTANGULAR;
    bool fija1 = false, fija2 = false;
  };

  int32_t m_, n_;
  const TEcuacionesCPX* ecuaciones_ = nullptr;
  std::vector<TVariable> variables_;                // 1-based
  std::vector<std::pair<int32_t, int32_t>> pares_;  // free (unknown, part) pairs
  std::unique_ptr<TProblema_EsclavoReal> real_;
};
