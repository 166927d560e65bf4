#include "engine/ucachesolvers.h"

#include <algorithm>

TCacheSolvers::TCacheSolvers(size_t capacidad_) : capacidad(capacidad_) { guardados.reserve(capacidad + 1); }

void TCacheSolvers::FijarCapacidad(size_t c) {
  capacidad = c;
  guardados.reserve(capacidad + 1);
  while (guardados.size() > capacidad) guardados.erase(guardados.begin());
}

std::unique_ptr<TMIPSimplex> TCacheSolvers::Intercambiar(std::unique_ptr<TMIPSimplex> actual, int32_t nf, int32_t nc,
                                                         int32_t nEnteras) {
  std::unique_ptr<TMIPSimplex> hallado;
  for (size_t i = 0; i < guardados.size(); ++i) {
    const TMIPSimplex& s = *guardados[i];
    if (s.nf == nf && s.nc == nc && s.NEnteras == nEnteras) {
      hallado = std::move(guardados[i]);
      guardados.erase(guardados.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  if (actual && capacidad > 0) {
    if (guardados.size() >= capacidad) guardados.erase(guardados.begin());
    guardados.push_back(std::move(actual));
  }
  return hallado;
}

namespace {
constexpr int64_t kSinClave = INT64_MIN;
}

void TBasesGuardadas::Abrir(int32_t desde, int32_t hasta) {
  desde_ = desde;
  const size_t n = static_cast<size_t>(std::max(hasta - desde + 1, 0)) + 1;  // [0]: the slot outside ranges
  if (bases_.size() < n) bases_.resize(n);
  claves_.assign(n, kSinClave);
}

int32_t TBasesGuardadas::indice(int32_t k) const {
  if (claves_.empty()) return -1;
  if (k == kFueraDeRango) return 0;
  const int64_t i = static_cast<int64_t>(k) - desde_ + 1;
  return i >= 1 && i < static_cast<int64_t>(claves_.size()) ? static_cast<int32_t>(i) : -1;
}

const TBaseSimplex* TBasesGuardadas::Para(int32_t k, int64_t clave, int32_t nf, int32_t nc) const {
  const int32_t i = indice(k);
  if (i < 0 || claves_[static_cast<size_t>(i)] != clave) return nullptr;
  const TBaseSimplex& b = bases_[static_cast<size_t>(i)];
  return b.deForma(nf, nc) ? &b : nullptr;
}

void TBasesGuardadas::Guardar(int32_t k, int64_t clave, const TSimplex& s) {
  if (claves_.empty()) Abrir(0, -1);
  const int32_t i = indice(k);
  if (i < 0) return;
  claves_[static_cast<size_t>(i)] = s.guardarBase(bases_[static_cast<size_t>(i)]) ? clave : kSinClave;
}

size_t TBasesGuardadas::Bytes() const {
  size_t b = sizeof(*this) + claves_.capacity() * sizeof(int64_t);
  for (const TBaseSimplex& x : bases_) b += x.Bytes();
  return b;
}
