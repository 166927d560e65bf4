// Dense real vectors and matrices indexed from 1 (element 0 is storage only, never used).
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "numerics/xmatdefs.h"

// Stores a vector as n+1 reals and a matrix as nf+1 separate row vectors, so loops can use
// mathematical indices without an offset. Rows are full TVectR objects, which lets a row be handed
// to the vector operations by reference. The sizes n, nf and nc are public and held apart from the
// storage, so code that changes one must change the other. Bounds are asserted by operator[],
// whereas the leer/poner accessors and fila index directly.
class TMatR;

class TVectR {
 public:
  // The assertion in operator[] tests this count and not the storage, so raising n alone would let
  // an index past the end of pv through.
  int32_t n = 0;
  TDAofNReal pv;  // n+1 entries, pv[0] unused and 0

  TVectR() : pv(1, 0.0) {}
  explicit TVectR(int32_t n_) : n(n_), pv(static_cast<size_t>(n_) + 1, 0.0) {}
  virtual ~TVectR() = default;
  TVectR(const TVectR&) = default;
  // Declaring the destructor suppresses the implicit moves, so they are requested by name;
  // noexcept lets std::vector move rows when it grows instead of copying them.
  TVectR(TVectR&&) noexcept = default;
  TVectR& operator=(const TVectR&) = default;
  TVectR& operator=(TVectR&&) noexcept = default;

  static TVectR Create_init(int32_t n) { return TVectR(n); }
  static TVectR Create_FromDAofR(const TDAofNReal& a, int kBase = 1);
  static TVectR Create_clone(const TVectR& v) { return TVectR(v); }

  NReal& operator[](int32_t k) {
    assert(k >= 1 && k <= n);
    return pv[static_cast<size_t>(k)];
  }
  const NReal& operator[](int32_t k) const {
    assert(k >= 1 && k <= n);
    return pv[static_cast<size_t>(k)];
  }
  // Unchecked in any build: k = 0 reads the unused slot unnoticed, and a negative k becomes a huge
  // index in the cast.
  NReal leerElemento(int32_t k) const { return pv[static_cast<size_t>(k)]; }
  void ponerElemento(int32_t k, NReal x) { pv[static_cast<size_t>(k)] = x; }
  NReal* data() { return pv.data(); }  // data()[k] is element k
  const NReal* data() const { return pv.data(); }

  void resize(int32_t m);
  void ceros();
  void unos();
  void copyFrom(const TVectR& v);
  void copyFromDAofR(const TDAofNReal& a);
  NReal productoEscalar(const TVectR& v) const;
  NReal productoEscalarDA(const TDAofNReal& a) const;
  NReal productoEscalarDATramo(const TDAofNReal& a, int32_t kDesde, int32_t kHasta) const;
  void restar(const TVectR& v);
  void sumarProporcional(NReal r, const TVectR& v);
  void sumarProporcionalRango(const TVectR& v, int32_t kDesde, int32_t kHasta, NReal r);
  void sumarProporcionalIndices(const TVectR& v, int32_t jDesde, int32_t jHasta, NReal r, const TDAofNInt& idx);
  void multiplicarDesde(NReal r, int32_t kDesde);
  NReal normaCuadrado() const;
  NReal norma() const;
  NReal maxAbs() const;
  NReal normalizar();
  void MinMax(int32_t& kMin, int32_t& kMax, NReal& vMin, NReal& vMax) const;
  NReal interpolar(NReal x) const;
  void Ordenar(bool ascendente);
  TMatR reshape(int32_t nf, int32_t nc) const;
  virtual void print(std::string& s) const;
  virtual void printEnLinea() const;
};

using TDAOfVectR = std::vector<TVectR>;

void intercambiarVectR(TVectR& a, TVectR& b);
int32_t busquedaBinaria(const TDAofNReal& values, int32_t kDesde, int32_t kHasta, NReal x);

class TMatR {
 public:
  TDAOfVectR pm;  // nf+1 rows, pm[0] holds no row
  int32_t nf = 0;
  int32_t nc = 0;

  // One placeholder row keeps pm.size() == nf+1 true for the empty matrix too.
  TMatR() : pm(1) {}
  TMatR(int32_t nf_, int32_t nc_);
  virtual ~TMatR() = default;
  TMatR(const TMatR&) = default;
  // Takes the rows but copies nf and nc, so the source still reports its old dimensions with no
  // rows behind them; assign it again before reading it.
  TMatR(TMatR&&) noexcept = default;
  TMatR& operator=(const TMatR&) = default;
  TMatR& operator=(TMatR&&) noexcept = default;

  static TMatR Create_init(int32_t nf, int32_t nc) { return TMatR(nf, nc); }
  static TMatR Create_clone(const TMatR& m) { return TMatR(m); }
  static TMatR CrearIdentidad(int32_t n);

  TVectR& operator[](int32_t i) {
    assert(i >= 1 && i <= nf);
    return pm[static_cast<size_t>(i)];
  }
  const TVectR& operator[](int32_t i) const {
    assert(i >= 1 && i <= nf);
    return pm[static_cast<size_t>(i)];
  }

  // Overriding this or its siblings does not affect access through operator[] or fila, which reach
  // the stored row directly.
  virtual NReal leerElemento(int32_t i, int32_t j) const { return pm[static_cast<size_t>(i)].pv[static_cast<size_t>(j)]; }
  virtual void ponerElemento(int32_t i, int32_t j, NReal x) { pm[static_cast<size_t>(i)].pv[static_cast<size_t>(j)] = x; }
  virtual void sumarElemento(int32_t i, int32_t j, NReal x) { pm[static_cast<size_t>(i)].pv[static_cast<size_t>(j)] += x; }
  virtual void ceros();
  virtual void unos();
  void identidad();

  TVectR& fila(int32_t k) { return pm[static_cast<size_t>(k)]; }
  const TVectR& fila(int32_t k) const { return pm[static_cast<size_t>(k)]; }
  void columna(int32_t j, TVectR& v) const;
  void copyFrom(const TMatR& m);
  // Exchanges the row objects by moves. A reference obtained earlier from fila(i) stays bound to
  // position i and so sees the other row afterwards.
  void intercambiarFilas(int32_t i, int32_t k) { std::swap(pm[static_cast<size_t>(i)], pm[static_cast<size_t>(k)]); }
  void transponer();
  void Mult(const TMatR& A, const TMatR& B);
  void MultVect(TVectR& y, const TVectR& x) const;
  TVectR Vec() const;
  static TMatR Kron(const TMatR& A, const TMatR& B);

  // Gauss-Jordan solve of self*X = B; returns the determinant's mantissa (det = d*10^exponente).
  NReal Escalonar(TMatR& B, bool& ok, int32_t& exponente);
  // Null-space dimension; N receives the basis rows.
  int32_t Nucleo(TMatR& N);
  int32_t OrtoNormalizarFilas();
  NReal pasoPotencia(TVectR& x, NReal& lambda) const;
  // Factor B with B*B^T = self. k: columns filled, negative when a negative eigenvalue or
  // the iteration limit stopped it.
  TMatR RaizPotenciaIterada(int32_t& k, bool lanzarExcepcion) const;
  virtual void print() const;

  // Power-iteration steps allowed per eigenvalue in RaizPotenciaIterada.
  static constexpr int32_t maxPasosPotencia = 100000;
};

using TDAofMatR = std::vector<TMatR>;
