/*
 * Builds the matrix by adding the contributions of elements one at a time. Every stamp goes
 * through SumarCoef, which drops terms with row or column 0 and finds the row with NecPtr, so an
 * element with one end at 0 leaves only the diagonal term of its other end.
 */
#include "loadflow/usistema.h"

TSistema::TSistema(int32_t n) {
  if (n < 0) n = 0;
  filas_.reserve(static_cast<size_t>(n));
  for (int32_t i = 1; i <= n; ++i) filas_.emplace_back(i);
}

TEcuacion* TSistema::NecPtr(int32_t i) {
  return const_cast<TEcuacion*>(static_cast<const TSistema*>(this)->NecPtr(i));
}

const TEcuacion* TSistema::NecPtr(int32_t i) const {
  if (i == 0) return nullptr;
  if (i < 0 || i > n())
    throw ESistemaInconsistente("TSistema.NecPtr, fila fuera del sistema, (" + std::to_string(i) + ">" +
                                std::to_string(n()) + ")");
  const TEcuacion& e = filas_[static_cast<size_t>(i - 1)];
  // The constructor puts row i at position i - 1; this check catches a row whose own index no
  // longer agrees.
  if (e.indice != i)
    throw ESistemaInconsistente("TSistema.NecPtr, idxPrincipal<>nec, (" + std::to_string(e.indice) + "<>" +
                                std::to_string(i) + ")");
  return &e;
}

void TSistema::SumarCoef(int32_t i, int32_t j, const TComplejo& valor) {
  if (i == 0 || j == 0) return;
  NecPtr(i)->SumarCoef(j, valor);
}

TComplejo TSistema::Coef(int32_t i, int32_t j) const {
  if (i == 0 || j == 0) return {};
  return NecPtr(i)->Coef(j);
}

void TSistema::SumarAdmitancia(int32_t a, int32_t b, const TComplejo& y) {
  SumarCoef(a, a, y);
  SumarCoef(b, b, y);
  SumarCoef(a, b, -y);
  SumarCoef(b, a, -y);
}

// t must not be 0; at t = 1 the terms equal those of SumarAdmitancia.
void TSistema::SumarTransformador(int32_t a, int32_t b, const TComplejo& y, double t) {
  SumarCoef(a, a, y / (t * t));
  SumarCoef(a, b, -y / t);
  SumarCoef(b, a, -y / t);
  SumarCoef(b, b, y);
}

void TSistema::SumarTransformadorCPX(int32_t a, int32_t b, const TComplejo& y, const TComplejo& t) {
  // std::norm is the squared modulus. With y = 1 and t = 2i the terms are 0.25 at (a, a), -0.5i at
  // (a, b) and 0.5i at (b, a), so a phase shift makes the matrix unsymmetric.
  SumarCoef(a, a, y / std::norm(t));
  SumarCoef(a, b, -y / std::conj(t));
  SumarCoef(b, a, -y / t);
  SumarCoef(b, b, y);
}

void TSistema::SumarTriangulo(int32_t a, int32_t b, int32_t c, const TComplejo& y1, const TComplejo& z2,
                              const TComplejo& y3) {
  SumarAdmitancia(a, c, y1);
  SumarAdmitancia(a, b, 1.0 / z2);
  SumarAdmitancia(b, c, y3);
}

int64_t TSistema::NumeroDeCoeficientes() const {
  int64_t s = 0;
  for (const TEcuacion& e : filas_) s += e.Count();
  return s;
}

void TSistema::Limpiar() {
  for (TEcuacion& e : filas_) e.Limpiar();
}
