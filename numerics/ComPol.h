// Real polynomials: least-squares fit, evaluation and binary writing.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>

#include "numerics/xmatdefs.h"

class TPoliR {
 public:
  // Room for degree nMax; starts as the constant 0 (degree 0).
  explicit TPoliR(int32_t nMax);
  virtual ~TPoliR() = default;

  // Fits a polynomial of degree n to the points (xs[i], ys[i]), i < xs.size(), through the normal
  // equations. False (and degree 0) when the system is singular.
  bool ajustarMinimosCuadrados(int32_t n, std::span<const NReal> xs, std::span<const NReal> ys);
  // Horner's rule over coefficients 0..grado.
  NReal valorEn(NReal x) const;
  // Appends int32 8, int32 grado and the grado+1 coefficients as doubles, little-endian, no padding.
  virtual void WriteToStream(std::ostream& os) const;

  TDAofNReal coeficientes;  // element i multiplies x^i
  int32_t grado = 0;
};
