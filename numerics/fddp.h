// One-dimensional probability distributions and the uniform generator every draw comes from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "numerics/matreal.h"
#include "numerics/xmatdefs.h"

// Base of the distributions: density, cumulative probability, its inverse and draws by inversion.
// The generic cumulative probability integrates `densidad` and the generic inverse bisects it; both
// pass the distribution to the numeric routines explicitly, so distinct objects may be queried from
// distinct threads at once.
class Tf_ddp {
 public:
  // No stream; semilla stored unchanged.
  Tf_ddp(NReal xmin, NReal area_xmin, NReal xmax, NReal area_xmax, NInt semilla);
  // Draws from madre (not owned); with madre null an own TMadreUniforme(semilla) is created.
  Tf_ddp(NReal xmin, NReal area_xmin, NReal xmax, NReal area_xmax, Tf_ddp* madre, NInt semilla);
  virtual ~Tf_ddp();
  Tf_ddp(const Tf_ddp&) = delete;
  Tf_ddp& operator=(const Tf_ddp&) = delete;

  virtual NReal densidad(NReal x) const = 0;
  virtual NReal area(NReal x);
  virtual NReal areaDesdeXmin(NReal x) const;
  virtual NReal areaIncremental(NReal x);
  virtual NReal inversaArea(NReal p) const;
  virtual NReal rnd();
  virtual void setSemilla(NInt s);

  NInt semilla;
  bool madrePropia = false;
  Tf_ddp* madre = nullptr;
  NReal dx = 0.0;
  NReal area_xmin;
  NReal xmin;
  NReal area_xmax;
  NReal xmax;
  NReal area_acum;
  NReal x_acum;

 private:
  std::unique_ptr<Tf_ddp> madreOwned_;
};

// Subtractive lagged-Fibonacci uniform generator (Knuth's subtractive method, ran3 form).
class TMadreUniforme : public Tf_ddp {
 public:
  explicit TMadreUniforme(NInt semilla);

  NReal densidad(NReal x) const override;
  NReal area(NReal x) override;
  NReal areaDesdeXmin(NReal x) const override;
  NReal areaIncremental(NReal x) override;
  NReal inversaArea(NReal p) const override;
  NReal rnd() override;
  // Stores -|s|; the next draw restarts the table from that seed when it is negative. Seed 0 restarts
  // only a stream that has never drawn (from MSEED); a stream already drawn carries on its sequence.
  void setSemilla(NInt s) override;

  // Integer in [kMin, kMax].
  NInt rndEntero(NInt kMin, NInt kMax);

  NInt inext = 0;
  NInt inextp = 0;
  NInt ma[56] = {};  // entries 1..55; entry 0 unused

 private:
  void inicializarTabla();
  bool tablaLista_ = false;  // the table has been built at least once
};

// Uniform distribution on [0, 1) drawn from a stream.
class Tf_ddpUniformeRand3 : public Tf_ddp {
 public:
  Tf_ddpUniformeRand3(Tf_ddp* madre, NInt semilla);

  NReal densidad(NReal x) const override;
  NReal area(NReal x) override;
  NReal areaDesdeXmin(NReal x) const override;
  NReal areaIncremental(NReal x) override;
  NReal inversaArea(NReal p) const override;
  NReal rnd() override;
};

// Standard normal from the table of its cumulative probability (steps of 0.01 up to 3.69).
NReal areaNormalEstandar(NReal x);
NReal inversaNormalEstandar(NReal p);
NReal densidadNormalEstandar(NReal x);

class Tf_ddp_GaussianaNormal : public Tf_ddp {
 public:
  Tf_ddp_GaussianaNormal(Tf_ddp* madre, NInt semilla);

  NReal densidad(NReal x) const override;
  NReal area(NReal x) override;
  NReal areaDesdeXmin(NReal x) const override;
  NReal areaIncremental(NReal x) override;
  NReal inversaArea(NReal p) const override;
  // Draws lie in [-3.69, 3.69].
  NReal rnd() override;
};

// Empirical distribution of a sample vector (sorted ascending on creation).
class Tf_ddp_VectDeMuestras : public Tf_ddp {
 public:
  Tf_ddp_VectDeMuestras(TVectR muestras, Tf_ddp* madre, NInt semilla);

  NReal densidad(NReal x) const override;
  NReal areaDesdeXmin(NReal x) const override;
  NReal inversaArea(NReal p) const override;

  // Position of x among the samples (0 before the first; the middle of a run of equal samples).
  int indice(NReal x) const;

  TVectR muestras;  // owned, ascending
};

using TDAOf_ddp_VectDeMuestras = std::vector<std::unique_ptr<Tf_ddp_VectDeMuestras>>;
using TMatOf_ddp_VectDeMuestras = std::vector<TDAOf_ddp_VectDeMuestras>;

// Gamma function (not its logarithm) by the six-term Lanczos approximation.
NReal GammaLanczos(NReal x);

// Weibull distribution of shape k whose mean is the expected value given.
class Tf_ddp_Weibull : public Tf_ddp {
 public:
  Tf_ddp_Weibull(NReal valorEsperado, NReal k, Tf_ddp* madre, NInt semilla);

  void setParametros(NReal valorEsperado, NReal k_);

  NReal densidad(NReal x) const override;
  NReal area(NReal x) override;
  NReal areaDesdeXmin(NReal x) const override;
  NReal areaIncremental(NReal x) override;
  NReal inversaArea(NReal p) const override;

  NReal k = 0.0;
  NReal lambda = 0.0;
  NReal k_sobre_lambda = 0.0;
  NReal inv_k = 0.0;
};
