// The bus admittance matrix as a sparse system of complex rows 1..n, each row in column order.
// Rows and columns are 1-based; 0 means "none". Counts are 32-bit.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "loadflow/ecuacs.h"

// A row of a system whose index does not match its position: a broken system, never data.
class ESistemaInconsistente : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class TSistema {
 public:
  explicit TSistema(int32_t n);

  int32_t n() const { return static_cast<int32_t>(filas_.size()); }
  // Row i; nullptr for i = 0. Raises ESistemaInconsistente when the row at position i - 1 is not
  // row i.
  TEcuacion* NecPtr(int32_t i);
  const TEcuacion* NecPtr(int32_t i) const;

  // Nothing when i or j is 0.
  void SumarCoef(int32_t i, int32_t j, const TComplejo& valor);
  TComplejo Coef(int32_t i, int32_t j) const;
  // y at (a, a) and (b, b), -y at (a, b) and (b, a).
  void SumarAdmitancia(int32_t a, int32_t b, const TComplejo& y);
  // Real ratio t on the side of a: y / t^2 at (a, a), -y / t at (a, b) and (b, a), y at (b, b).
  void SumarTransformador(int32_t a, int32_t b, const TComplejo& y, double t);
  // Complex ratio t (modulus and phase shift) on the side of a: y / |t|^2 at (a, a),
  // -y / conj(t) at (a, b), -y / t at (b, a), y at (b, b).
  void SumarTransformadorCPX(int32_t a, int32_t b, const TComplejo& y, const TComplejo& t);
  // SumarAdmitancia (a, c, y1), (a, b, 1 / z2), (b, c, y3).
  void SumarTriangulo(int32_t a, int32_t b, int32_t c, const TComplejo& y1, const TComplejo& z2,
                      const TComplejo& y3);
  // Every row emptied (their storage kept).
  void Limpiar();
  // Number of stored entries over every row.
  int64_t NumeroDeCoeficientes() const;

 private:
  std::vector<TEcuacion> filas_;
};
