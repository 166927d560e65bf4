/*
 * Keeps a sparse complex row sorted by column, so that one binary search finds either an existing
 * entry or the place for a new one. SumarCoef inserts, merges and removes entries, and both the
 * lookups and the binary output rely on the order it leaves. Column 0 goes to the constant term
 * and stays out of the sorted entries.
 */
#include "loadflow/ecuacs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

bool EsCeroCpx(const TComplejo& z) {
  // The limit is absolute, about 2.2e-16 on each part; it does not scale with the row's other
  // values.
  constexpr double eps = std::numeric_limits<double>::epsilon();
  return std::fabs(z.real()) < eps && std::fabs(z.imag()) < eps;
}

namespace {
template <class T>
void escribirBinario(std::ostream& f, const T& v) {
  f.write(reinterpret_cast<const char*>(&v), sizeof(T));
}
}  // namespace

void TCoef::EscribirEnStream(std::ostream& f) const {
  escribirBinario(f, columna);
  escribirBinario(f, valor.real());
  escribirBinario(f, valor.imag());
}

size_t TEcuacion::buscar(int32_t columna) const {
  return static_cast<size_t>(
      std::lower_bound(coefs_.begin(), coefs_.end(), columna,
                       [](const TCoef& c, int32_t j) { return c.columna < j; }) -
      coefs_.begin());
}

void TEcuacion::SumarCoef(int32_t columna, const TComplejo& valor) {
  if (EsCeroCpx(valor)) return;
  if (columna == 0) {
    constante += valor;
    return;
  }
  const size_t p = buscar(columna);
  if (p < coefs_.size() && coefs_[p].columna == columna) {
    coefs_[p].valor += valor;
    // Adding 2 and then -2 at column 5 leaves no entry there, so Count drops by one.
    if (EsCeroCpx(coefs_[p].valor)) coefs_.erase(coefs_.begin() + static_cast<std::ptrdiff_t>(p));
  } else {
    coefs_.insert(coefs_.begin() + static_cast<std::ptrdiff_t>(p), TCoef{columna, valor});
  }
}

bool TEcuacion::LeerCoef(int32_t columna, TComplejo& valor) const {
  const size_t p = buscar(columna);
  if (p < coefs_.size() && coefs_[p].columna == columna) {
    valor = coefs_[p].valor;
    return true;
  }
  // A miss also overwrites valor, so Coef gives 0 for an absent column.
  valor = {};
  return false;
}

TComplejo TEcuacion::Coef(int32_t columna) const {
  TComplejo v;
  LeerCoef(columna, v);
  return v;
}

void TEcuacion::Limpiar() {
  coefs_.clear();
  constante = {};
}

void TEcuacion::EscribirEnStream(std::ostream& f) const {
  escribirBinario(f, constante.real());
  escribirBinario(f, constante.imag());
  escribirBinario(f, static_cast<int32_t>(coefs_.size()));
  for (const TCoef& c : coefs_) c.EscribirEnStream(f);
}
