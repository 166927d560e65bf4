// Real functions of one (TFRenR) and two (TFR2enR) real variables. Generators use them to turn a
// random source's output into power: a wind farm's speed-to-power curve, a photovoltaic farm's
// irradiance model, a plain copy of a source value. The buffer kinds also store each result into
// a slot of an array of their owner. Evaluar runs once per draw: it never allocates.
//
// Only the tabulated curve TFVectR is read from and written to case files; the other kinds are
// built in memory by their owners. Wrappers never own the function they wrap, the sheet they read
// or the array they write into.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "model/ucosa.h"
#include "numerics/matreal.h"
#include "numerics/xmatdefs.h"

class TGlobs;
class TFichaSolarPV;

// An owner's integer variable (an hour index, a month, a selector) read, when the function is
// evaluated, as a 16-bit unsigned number.
class TRefIndice {
 public:
  TRefIndice() = default;
  template <class T>
    requires std::is_integral_v<T>
  TRefIndice(const T* p)  // NOLINT: implicit on purpose
      : dir_(p), leer_([](const void* d) -> uint16_t { return static_cast<uint16_t>(*static_cast<const T*>(d)); }) {}

  uint16_t operator()() const { return leer_(dir_); }
  explicit operator bool() const { return dir_ != nullptr; }

 private:
  const void* dir_ = nullptr;
  uint16_t (*leer_)(const void*) = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Bases
// ---------------------------------------------------------------------------------------------

class TFRenR : public TCosa {
 public:
  using TCosa::TCosa;
  virtual NReal Evaluar(NReal x) = 0;
};

class TFR2enR : public TCosa {
 public:
  using TCosa::TCosa;
  virtual NReal Evaluar(NReal x, NReal y) = 0;
};

// ---------------------------------------------------------------------------------------------
// Tabulated curve
// ---------------------------------------------------------------------------------------------

// n evenly spaced samples from xmin to xmax, linearly interpolated and held at the end samples
// outside [xmin, xmax].
class TFVectR : public TFRenR {
 public:
  NReal xmin = 0.0;
  NReal xmax = 0.0;
  std::unique_ptr<TVectR> vector;  // samples, elements 1..n
  NReal dx = 0.0;                  // (xmax - xmin) / (n - 1)

  // Where a curve read from a file came from ("<key> (archivo: <file>, línea: <line>)"), to name it
  // in messages; empty for curves built in code.
  std::string origen;

  TFVectR() = default;
  // Raises when there are fewer than two samples or xmin equals xmax.
  TFVectR(int32_t capa_, const TDAofNReal& muestras, NReal xmin_, NReal xmax_);

  static void Rec(Schema<TFVectR> s);
  void Create_ReadFromText(TArchiTexto& f) override;
  // Recomputes dx. A placeholder curve (fewer than two samples, or xmin = xmax) is kept as read:
  // files may hold curves that are never used.
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::unique_ptr<TCosa> Clonar(TCatalogo* catalogo, int32_t idHilo) const override;

  // Raises, naming the curve and the key, for a placeholder curve.
  NReal Evaluar(NReal x) override;
  // The curve can be evaluated.
  bool Evaluable() const { return evaluable_; }

 private:
  // dx, or the reason why the curve cannot be evaluated (empty when it can).
  std::string calcularDx();
  std::string motivoNoEvaluable() const;
  [[noreturn]] void rechazar() const;
  bool evaluable_ = false;
};

using TArrayOfFVectR = std::vector<TFVectR*>;

// ---------------------------------------------------------------------------------------------
// Wrappers
// ---------------------------------------------------------------------------------------------

// f(x * multiplicador).
class TFf_xmult : public TFRenR {
 public:
  TFRenR* f = nullptr;
  NReal multiplicador = 0.0;

  TFf_xmult() = default;
  TFf_xmult(int32_t capa_, TFRenR* f_, NReal multiplicador_) : TFRenR(capa_), f(f_), multiplicador(multiplicador_) {}

  NReal Evaluar(NReal x) override;
};

// y := f(x * multiplicador); (*pBuffer)[index] := y.
class TFf_xmult_Buffer : public TFRenR {
 public:
  TFRenR* f = nullptr;
  NReal multiplicador = 0.0;
  TDAofNReal* pBuffer = nullptr;
  TRefIndice pIndice;

  TFf_xmult_Buffer(int32_t capa_, TFRenR* f_, NReal multiplicador_, TDAofNReal* pBuffer_, TRefIndice pIndice_)
      : TFRenR(capa_), f(f_), multiplicador(multiplicador_), pBuffer(pBuffer_), pIndice(pIndice_) {}

  NReal Evaluar(NReal x) override;
};

// m := multiplicadores[selector - 1]; y := f(x * m) * factor; (*pBuffer)[index] := y.
class TFf_xmult_conSelectorYBuffer : public TFRenR {
 public:
  TFRenR* f = nullptr;
  TDAofNReal multiplicadores;
  TRefIndice pSelector;  // counted from 1
  TRefIndice pIndice;
  TDAofNReal* pBuffer = nullptr;
  NReal factor = 0.0;

  TFf_xmult_conSelectorYBuffer(int32_t capa_, TFRenR* f_, const TDAofNReal& multiplicadores_, NReal factor_,
                               TRefIndice pSelector_, TDAofNReal* pBuffer_, TRefIndice pIndice_)
      : TFRenR(capa_),
        f(f_),
        multiplicadores(multiplicadores_),
        pSelector(pSelector_),
        pIndice(pIndice_),
        pBuffer(pBuffer_),
        factor(factor_) {}

  NReal Evaluar(NReal x) override;
};

// Power of a wind velocity (vx, vy): the curve and multiplier of the direction sector of the
// velocity, sector 0 north and clockwise from there; y := curva_k(speed * m_k) * factor;
// (*pBuffer)[index] := y.
class TFf_xmult_ConSelectorYBuffer_vxy : public TFR2enR {
 public:
  const TArrayOfFVectR* curvas = nullptr;  // the owner's array, one curve per sector
  TDAofNReal multiplicadores;              // one per sector
  NReal factor = 0.0;
  TDAofNReal* pBuffer = nullptr;
  TRefIndice pIndice;

  // The selector is not kept: the sector comes from the velocity.
  TFf_xmult_ConSelectorYBuffer_vxy(int32_t capa_, const TArrayOfFVectR* curvas_, const TDAofNReal& multiplicadores_,
                                   NReal factor_, TRefIndice /*pSelector*/, TDAofNReal* pBuffer_, TRefIndice pIndice_)
      : TFR2enR(capa_),
        curvas(curvas_),
        multiplicadores(multiplicadores_),
        factor(factor_),
        pBuffer(pBuffer_),
        pIndice(pIndice_) {}

  // Sector of (vx, vy) among n: the angle from north in sectors plus 0.49, truncated toward zero
  // and raised by n while negative; |vy| < 0.0001 gives 4 (vx > 0) or 12.
  static int32_t Sector(NReal vx, NReal vy, int32_t n);

  NReal Evaluar(NReal vx, NReal vy) override;
};

// ---------------------------------------------------------------------------------------------
// Photovoltaic farm
// ---------------------------------------------------------------------------------------------

// Power of a photovoltaic farm for a clearness index kt, at the hour and day of the current step,
// with the parameters of the owner's current sheet. Every term of the last evaluation is kept.
class TFRenR_GranjaSolar : public TFRenR {
 public:
  const TGlobs* globs = nullptr;
  TFichaSolarPV* const* pFicha = nullptr;  // the owner's current-sheet variable
  std::string nombreBorne;

  // Terms of the last evaluation (angles in radians, irradiances in kW/m2).
  NReal indiceClaridad = 0.0;
  NReal Gsc = 0.0;
  NReal horaSolar = 0.0;
  NReal meridianoEstandar = 0.0;  // degrees
  NReal latitudRad = 0.0;
  NReal B = 0.0;
  NReal declinacion = 0.0;
  NReal factorExcentricidad = 0.0;
  NReal ecuacionDelTiempo = 0.0;  // minutes
  NReal anguloHorario = 0.0;
  NReal irradianciaExtraterrestre = 0.0;
  NReal irradianciaHorizontal = 0.0;
  NReal fraccionDifusa = 0.0;
  NReal difusaHorizontal = 0.0;
  NReal directaHorizontal = 0.0;
  NReal inclinacionRad = 0.0;
  NReal azimutRad = 0.0;
  NReal cosTheta = 0.0;
  NReal cosZ = 0.0;
  NReal Rb = 0.0;
  NReal directaInclinada = 0.0;
  NReal indiceAnisotropia = 0.0;
  NReal difusaInclinada = 0.0;
  NReal reflejadaInclinada = 0.0;
  NReal irradianciaInclinada = 0.0;
  NReal potenciaModulos = 0.0;

  TFRenR_GranjaSolar(int32_t capa_, TFichaSolarPV* const* pFicha_, std::string nombreBorne_, const TGlobs* globs_)
      : TFRenR(capa_), globs(globs_), pFicha(pFicha_), nombreBorne(std::move(nombreBorne_)) {}

  NReal Evaluar(NReal kt) override;

  // The model itself: hour of day h (0..23), day of the year d (1..366), time zone in hours.
  // Stores the result in the sheet's PUltimaCalculada.
  NReal Calcular(NReal kt, int32_t h, int32_t d, NReal husoHorario_UTC, TFichaSolarPV& ficha);

  // Diffuse fraction of the global horizontal irradiance for a clearness index kt.
  static NReal FraccionDifusa(NReal kt);
};

// The identity: copies a source value.
class TFRenR_ComprasArg : public TFRenR {
 public:
  explicit TFRenR_ComprasArg(int32_t capa_) : TFRenR(capa_) {}
  NReal Evaluar(NReal x) override { return x; }
};

// Start procedure of this unit: registers TFVectR and TFf_xmult (once; later calls do nothing).
void uFuncionesReales_Inicializar();
