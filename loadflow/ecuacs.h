// A sparse complex linear row: its coefficients kept in column order (an entry exists only while
// its value is nonzero) and a constant term (column 0).
#pragma once

#include <complex>
#include <cstdint>
#include <iosfwd>
#include <vector>

using TComplejo = std::complex<double>;

// Zero in the sense of the sparse rows: both parts below the machine epsilon.
bool EsCeroCpx(const TComplejo& z);

struct TCoef {
  int32_t columna = 0;
  TComplejo valor;
  // The column as 4 bytes, then the value as two 8-byte reals.
  void EscribirEnStream(std::ostream& f) const;
};

class TEcuacion {
 public:
  explicit TEcuacion(int32_t indice = 0) : indice(indice) {}

  int32_t indice;  // row number
  TComplejo constante;

  // Adds valor at columna (0: the constant term); an entry whose sum becomes zero is removed.
  void SumarCoef(int32_t columna, const TComplejo& valor);
  bool LeerCoef(int32_t columna, TComplejo& valor) const;
  TComplejo Coef(int32_t columna) const;
  void Limpiar();
  // The entries in column order.
  const std::vector<TCoef>& Coefs() const { return coefs_; }
  int32_t Count() const { return static_cast<int32_t>(coefs_.size()); }
  // The constant as two 8-byte reals, the count as 4 bytes, then every coefficient.
  void EscribirEnStream(std::ostream& f) const;

 private:
  // Position of the first entry with a column not below columna.
  size_t buscar(int32_t columna) const;
  std::vector<TCoef> coefs_;
};
