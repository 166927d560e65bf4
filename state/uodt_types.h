// State variables of the optimiser and the grid of state points: continuous (evenly spaced) and
// discrete (values 0..n-1) variables, the numbering of the points, location of a state on the grid
// and multilinear interpolation of the future-cost matrix; binary records of all of them.
//
// State points are numbered with the first continuous variable varying fastest and the discrete
// variables last. Row kT of the matrix belongs to time point kT.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "numerics/xmatdefs.h"

// Range checks of grid indices and time points; active in builds without NDEBUG only, so the
// release hot paths pay nothing.
#ifndef NDEBUG
#define TARVEX_CHECK_RANGO(cond, msg)                        \
  do {                                                       \
    if (!(cond)) throw std::out_of_range(std::string(msg));  \
  } while (0)
#else
#define TARVEX_CHECK_RANGO(cond, msg) \
  do {                                \
  } while (0)
#endif

// ---------------------------------------------------------------------------------------------
// Binary streams: little-endian numbers, no padding, strings as a 32-bit byte length + bytes.
// ---------------------------------------------------------------------------------------------

// Raised by the binary streams on a short file, an impossible count or a write error.
class EArchivoBinario : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TEscritorBinario {
 public:
  explicit TEscritorBinario(std::ostream& s) : s_(s) {}
  void EscribirReal(NReal x);
  void EscribirInt(NInt n);
  void EscribirByte(uint8_t b);
  void EscribirStr(const std::string& s);
  void EscribirReales(const NReal* a, size_t n);
  void EscribirInts(const NInt* a, size_t n);
  // Raises EArchivoBinario when the stream has failed.
  void Verificar();

 private:
  std::ostream& s_;
};

// Reads a stream of known length; every count is checked against the bytes that remain, so a
// damaged file can never make the reader allocate more than the file holds.
class TLectorBinario {
 public:
  explicit TLectorBinario(std::istream& s);
  NReal LeerReal();
  NInt LeerInt();
  uint8_t LeerByte();
  std::string LeerStr();
  void LeerReales(NReal* a, size_t n);
  void LeerInts(NInt* a, size_t n);
  // A count of elements of bytesPorElemento bytes each that must still fit in the stream; que names
  // the field in the message.
  NInt LeerCantidad(size_t bytesPorElemento, const char* que);
  uint64_t Restantes() const { return tam_ - pos_; }

 private:
  void leer(void* p, size_t n);
  std::istream& s_;
  uint64_t tam_ = 0;
  uint64_t pos_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Variable definitions
// ---------------------------------------------------------------------------------------------

class TDefVarContinua {
 public:
  std::string nombre;
  std::string unidades;
  NInt NPuntos = 0;
  NInt stride = 0;
  TDAofNReal x;
  NReal dx = 0.0;
  // The chain of auxiliary variables (each link owns the next); cloned and freed link by link, so
  // its length never reaches the stack.
  std::unique_ptr<TDefVarContinua> aux;

  // NPuntos values accumulated from xmin by (xmax - xmin) / (NPuntos - 1). Fewer than 2 points fail.
  TDefVarContinua(const std::string& nombre, const std::string& unidades, NReal xmin, NReal xmax,
                  NInt NPuntos);
  virtual ~TDefVarContinua();

  std::unique_ptr<TDefVarContinua> Clonar() const;
  NReal PuntoMedio() const { return (x[NPuntos - 1] + x[0]) * 0.5; }

  static std::unique_ptr<TDefVarContinua> Create_CargarDesdeArchivo(TLectorBinario& f);
  void GuardarEnArchivo(TEscritorBinario& f) const;
  void EscribirDescripcion(std::ostream& f) const;
};

class TDefVarDiscreta {
 public:
  std::string nombre;
  std::string unidades;
  NInt NPuntos = 0;
  NInt stride = 0;
  TDAofNInt x;
  // As TDefVarContinua::aux.
  std::unique_ptr<TDefVarDiscreta> aux;

  // Values 0..NPuntos-1; at least one value.
  TDefVarDiscreta(const std::string& nombre, const std::string& unidades, NInt NPuntos);
  virtual ~TDefVarDiscreta();

  std::unique_ptr<TDefVarDiscreta> Clonar() const;

  static std::unique_ptr<TDefVarDiscreta> Create_CargarDesdeArchivo(TLectorBinario& f);
  void GuardarEnArchivo(TEscritorBinario& f) const;
  void EscribirDescripcion(std::ostream& f) const;
};

// Step of a grid for the slopes: the even step (x[last] - x[0]) / (n - 1), or the smallest spacing
// of an uneven grid (one spacing smaller than the even step by more than a relative 1e-9). A table
// read from its file recomputes its steps with this, so the grid's owner must set dx with it too.
NReal PasoDeGrilla(const TDAofNReal& x);

// Definitions are shared between a table and the grids built over them (a worker's grid reads the
// master's definitions), so they are held by shared pointers.
using TDAOfDefVarContinua = std::vector<std::shared_ptr<TDefVarContinua>>;
using TDAOfDefVarDiscreta = std::vector<std::shared_ptr<TDefVarDiscreta>>;

// The future-cost matrix, shared by a master grid and its workers' grids.
using PMatOfNReal = std::shared_ptr<TMatOfNReal>;

// ---------------------------------------------------------------------------------------------
// Grid of state points
// ---------------------------------------------------------------------------------------------

inline constexpr const char* kMsgCFNoCoincide =
    "Error en TConstelacion.Create: me pasaron un costo futuro que no coincide con las dimensiones "
    "de la sala.";

class TConstelacion {
 public:
  bool propietario = false;
  TDAOfDefVarContinua defsContinuas;
  TDAOfDefVarDiscreta defsDiscretas;
  NInt NContinuas = 0;
  NInt NDiscretas = 0;
  NInt nVertices = 1;
  NInt nEstrellas = 1;
  NInt nPuntosT = 0;
  PMatOfNReal CF;

  // Work arrays of the location and the interpolation (one thread at a time per grid object).
  TDAofNInt idxBajo, idxAlto, borde, idxVertice;
  TDAofNReal fraccion;

  // Builds the grid over the definitions (setting their strides). With a matrix: it must have
  // nPuntosT rows of nEstrellas values, and is shared; without one a zero matrix is owned.
  TConstelacion(const TDAOfDefVarContinua& defsContinuas, const TDAOfDefVarDiscreta& defsDiscretas,
                NInt nPuntosT, PMatOfNReal CF);
  virtual ~TConstelacion() = default;

  // A grid over the other grid's definitions and nPuntosT, sharing (not owning) its matrix. Writes
  // nothing into the shared definitions.
  static std::unique_ptr<TConstelacion> CreateCompartiendoCF(const TConstelacion& otra);
  static std::unique_ptr<TConstelacion> Create_CargarDesdeArchivo(TLectorBinario& f);
  void GuardarEnArchivo(TEscritorBinario& f) const;

  NInt Ordinal(const TDAofNInt& idxC, const TDAofNInt& idxD) const;
  void IndicesDeOrdinal(NInt ordinal, TDAofNInt& idxC, TDAofNInt& idxD) const;
  void ValoresDeIndices(TDAofNReal& xr, TDAofNInt& xd, const TDAofNInt& idxC,
                        const TDAofNInt& idxD) const;
  bool IncIndices(TDAofNInt& idxC, TDAofNInt& idxD) const;
  bool IncIndicesParciales(TDAofNInt& valsC, TDAofNInt& valsD, const TDAofNInt& posC,
                           const TDAofNInt& posD) const;

  NReal CFEnIndices(NInt kT, const TDAofNInt& idxC, const TDAofNInt& idxD) const;
  void SetCF(NInt kT, NInt ordinal, NReal valor);
  void SetCFEnIndices(NInt kT, const TDAofNInt& idxC, const TDAofNInt& idxD, NReal valor);
  void AcumCFEnIndices(NInt kT, const TDAofNInt& idxC, const TDAofNInt& idxD, NReal valor);
  NReal CFEnOrdinal(NInt kT, NInt ordinal) const {
    TARVEX_CHECK_RANGO(kT >= 0 && kT < nPuntosT, "TConstelacion: kT fuera de rango");
    TARVEX_CHECK_RANGO(ordinal >= 0 && ordinal < nEstrellas, "TConstelacion: ordinal fuera de rango");
    return (*CF)[kT][ordinal];
  }
  void ClearFrame(NInt kT, NInt desde, NInt hasta);
  void ClearUltimoFrame();
  virtual void MultiplicarCF(NReal factor);

  // Locates x on the grid of continuous variable i: -1 below (clamped to x[0]), +1 above (clamped
  // to the last value), 0 inside.
  NInt Ubicar(NInt i, NReal x, NInt& bajo, NInt& alto, NReal& frac) const;
  // Multilinear interpolation of row kT at the continuous state xr and discrete values xd. Keeps the
  // location in the work arrays. Allocates nothing.
  NReal CostoFuturoInterpolado(NInt kT, const TDAofNReal& xr, const TDAofNInt& xd);
  // The same after only continuous variable i changed since the last interpolation (the other
  // variables keep their location): the same value, without locating them again.
  NReal CostoFuturoInterpoladoVariando(NInt kT, NInt i, const TDAofNReal& xr, const TDAofNInt& xd);
  // destino[offset + l] := interpolation at (xr, xd) of tabla[ordinal][l], l < length of tabla[0].
  void InterpolarVector(TDAofNReal& destino, NInt offset, const TMatOfNReal& tabla,
                        const TDAofNReal& xr, const TDAofNInt& xd);

  void EscribirDescripcion(std::ostream& f, bool incluirUltimo) const;

 private:
  TConstelacion() = default;
  void construir(NInt nPuntosT, PMatOfNReal CF, bool fijarStrides);
  NInt ordinalDiscreto(const TDAofNInt& xd) const;
  void ubicarTodas(const TDAofNReal& xr);
  // Grid values (all continuous variables, one after another), point counts and strides copied out
  // of the definitions, contiguous for the hot paths.
  TDAofNReal xs_;
  TDAofNInt offC_, nC_, strideC_, nD_, strideD_;
  // Per continuous variable: its points are evenly spaced (the cell is computed, then checked),
  // and the inverse of the spacing.
  std::vector<uint8_t> uniforme_;
  TDAofNReal invDx_;
  // Weight and ordinal of every vertex of the cell located last, built one variable at a time.
  TDAofNReal pesos_;
  TDAofNInt ordVertice_;
  void pesosDeVertices(NInt base);
  // The interpolation of row kT over the cell located last.
  NReal sumarVertices(NInt kT, const TDAofNInt& xd);
  const NReal* xDe(NInt i) const { return xs_.data() + offC_[i]; }
};

// Default scientific text of a real in descriptions (locale-free).
std::string NRealToStrCientifico(NReal x);
