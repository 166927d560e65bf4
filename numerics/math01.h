// Bisection root finding on a function object and Romberg integration.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "numerics/xmatdefs.h"

// Non-owning reference to a callable NReal -> NReal. It lets a caller hand its own context (an object,
// a target value) to the routines below without any process-wide variable, and costs no allocation.
// The referenced callable must outlive the call it is passed to.
class TFuncionReal {
 public:
  TFuncionReal(NReal (*fp)(NReal)) noexcept : fp_(fp), call_(&llamarPuntero) {}

  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, TFuncionReal> &&
             !std::is_convertible_v<F, NReal (*)(NReal)> && std::is_invocable_r_v<NReal, F&, NReal>)
  TFuncionReal(F&& f) noexcept
      : obj_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](const TFuncionReal& self, NReal x) -> NReal {
          return std::invoke(*static_cast<std::remove_reference_t<F>*>(self.obj_), x);
        }) {}

  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, TFuncionReal> &&
             std::is_convertible_v<F, NReal (*)(NReal)> && !std::is_same_v<std::decay_t<F>, NReal (*)(NReal)>)
  TFuncionReal(F&& f) noexcept : TFuncionReal(static_cast<NReal (*)(NReal)>(f)) {}

  NReal operator()(NReal x) const { return call_(*this, x); }

 private:
  static NReal llamarPuntero(const TFuncionReal& self, NReal x) { return self.fp_(x); }

  union {
    void* obj_;
    NReal (*fp_)(NReal);
  };
  NReal (*call_)(const TFuncionReal&, NReal);
};

// A function whose zero is sought; subclasses define fx.
class T_ProblemaFx_Cero {
 public:
  virtual ~T_ProblemaFx_Cero() = default;
  virtual NReal fx(NReal x) = 0;

  // Bisection on [a, b] (either order). True only when the interval shrank to tol; x and fxRes are
  // the midpoint of the last interval and its value in every case.
  bool buscarCeroBiseccion(NReal a, NReal b, NReal tol, int16_t maxIter, NReal& x, NReal& fxRes,
                           int16_t& iteraciones);
};

// Adapter of a callable to T_ProblemaFx_Cero; owns its copy of the callable.
class T_ProblemaFx_Cero_externa : public T_ProblemaFx_Cero {
 public:
  explicit T_ProblemaFx_Cero_externa(std::function<NReal(NReal)> f_) : f(std::move(f_)) {}
  NReal fx(NReal x) override { return f(x); }

  std::function<NReal(NReal)> f;
};

void buscarCeroF(TFuncionReal f, NReal a, NReal b, NReal tol, int16_t maxIter, NReal& x, NReal& fxRes,
                 int16_t& iteraciones, bool& convergio);

// Romberg integral of f over [a, b]; resultado is written only when ok.
void integrarRomberg(TFuncionReal f, NReal a, NReal b, NReal tol, NReal& resultado, bool& ok);

// Same tableau, but always returns the last extrapolated estimate (the converged value when ok, else
// the estimate of the tenth level).
NReal integrarRombergEstimado(TFuncionReal f, NReal a, NReal b, NReal tol, bool& ok);
