// Square systems of complex equations in complex unknowns, each unknown in rectangular or polar
// form, solved by Newton through a real problem that splits every equation and unknown in two.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "loadflow/matcpx.h"
#include "loadflow/uresolvecuacs.h"

enum TFormaVariableCPX : int32_t { FORMA_RECTANGULAR = 0, FORMA_POLAR = 1 };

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

 private:
  TProblemaCPX& cpx_;
  std::vector<int32_t> conParteLibre_;  // complex unknowns with a free part
};

class TProblemaCPX {
 public:
  using TFuncResiduoCPX = TComplejo (*)(void* ctx, int32_t i, const TVectComplex& x);
  using TFuncDerivadaCPX = TComplejo (*)(void* ctx, int32_t i, int32_t v, int32_t parte, const TVectComplex& x);

  TProblemaCPX(int32_t m, int32_t n);
  TProblemaCPX(const TProblemaCPX&) = delete;
  TProblemaCPX& operator=(const TProblemaCPX&) = delete;

  int32_t m() const { return m_; }
  int32_t n() const { return n_; }

  void FijarContexto(void* ctx) { ctx_ = ctx; }
  void* Contexto() const { return ctx_; }
  void DefinirVariable(int32_t v, int32_t forma, double inf1, double sup1, double valor1, bool fijo1, double inf2,
                       double sup2, double valor2, bool fijo2);
  void DefinirVariableSinCotas(int32_t v, int32_t forma, double valor1, bool fijo1, double valor2, bool fijo2);
  void FijarResiduo(int32_t i, TFuncResiduoCPX f);
  void FijarDerivada(int32_t i, int32_t v, int32_t parte, TFuncDerivadaCPX f);
  // The same derivative for every equation (the value may depend on the equation).
  void FijarDerivadaColumna(int32_t v, int32_t parte, TFuncDerivadaCPX f);

  void PrepararLibres();
  bool ResolverSistema(double tol, int32_t maxIter, double& err, int32_t& iteraciones);
  const std::string& Mensaje() const { return real_->Mensaje(); }
  TProblema& Real() { return *real_; }

  TComplejo Residuo(int32_t i) const;
  TComplejo Derivada(int32_t i, int32_t v, int32_t parte) const;

  TVectComplex x;       // current values
  TVectComplex inicio;  // start values

 private:
  friend class TProblema_EsclavoReal;
  struct TVariable {
    int32_t forma = FORMA_RECTANGULAR;
    bool fija1 = false, fija2 = false;
  };
  TFuncDerivadaCPX derivada(int32_t i, int32_t v, int32_t parte) const;

  int32_t m_, n_;
  void* ctx_ = nullptr;
  std::vector<TVariable> variables_;             // 1-based
  std::vector<TFuncResiduoCPX> residuos_;        // 1-based
  std::vector<TFuncDerivadaCPX> derivadasColumna_;  // (v, parte)
  std::vector<TFuncDerivadaCPX> derivadas_;      // (i, v, parte), lazily sized
  std::vector<std::pair<int32_t, int32_t>> pares_;  // free (unknown, part) pairs
  std::unique_ptr<TProblema_EsclavoReal> real_;
};
