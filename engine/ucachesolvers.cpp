/*
 * Supports the reuse of earlier solver work. TCacheSolvers keeps idle solvers by their dimensions,
 * while TBasesGuardadas keeps a simplex basis per grid point under a key. TBloquesDeEstrellas cuts
 * the points into blocks: the two range methods share out whole blocks, and Vecino names the point
 * of the same block whose basis can serve as a start when a point has none of its own.
 */
#include "engine/ucachesolvers.h"

#include <algorithm>

#include "state/uEstados.h"

TCacheSolvers::TCacheSolvers(size_t capacidad_) : capacidad(capacidad_) { guardados.reserve(capacidad + 1); }

void TCacheSolvers::FijarCapacidad(size_t c) {
  capacidad = c;
  guardados.reserve(capacidad + 1);
  while (guardados.size() > capacidad) guardados.erase(guardados.begin());
}

// Takes ownership of the solver given and hands over one of the requested dimensions, or null. The
// match is taken out before the other goes in, so it cannot be the one evicted. Only the
// dimensions are compared, so the solver still carries its earlier contents.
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
  // With capacity 0 the solver given is destroyed on return. When the store is full, the one
  // stored longest ago leaves.
  if (actual && capacidad > 0) {
    if (guardados.size() >= capacidad) guardados.erase(guardados.begin());
    guardados.push_back(std::move(actual));
  }
  return hallado;
}

namespace {
// Marks a slot without a usable basis, so no caller's key may have this value.
constexpr int64_t kSinClave = INT64_MIN;
}

// Blocks hold whole lines unless a line is longer than two blocks. If kPuntosPorBloque were 64, a
// line of 11 would give blocks of 55, one of 100 blocks of 100, and one of 200 blocks of 64.
TBloquesDeEstrellas TBloquesDeEstrellas::DeLaLinea(int32_t puntosDeLaLinea) {
  TBloquesDeEstrellas b;
  b.linea = std::max(puntosDeLaLinea, 1);
  b.tamano = b.linea > 2 * kPuntosPorBloque ? kPuntosPorBloque : b.linea * std::max(kPuntosPorBloque / b.linea, 1);
  return b;
}

// Returns the previous point of the line or, at a line's start, the start of the line before if it
// is in the block. With lines of 11 and blocks of 55, 13 gives 12, 22 gives 11 and 55 gives -1.
// Blocks count from 0 here but from a in the ranges, so they agree when a is a multiple of tamano.
int32_t TBloquesDeEstrellas::Vecino(int32_t k) const {
  if (k <= 0 || k % tamano == 0) return -1;
  if (k % linea != 0) return k - 1;
  return k - linea >= k - k % tamano ? k - linea : k - 1;
}

namespace {
// Ranges of blocks (by their ordinals) into ranges of the points a..b.
std::vector<std::pair<int32_t, int32_t>> aPuntos(std::vector<std::pair<int32_t, int32_t>> r, int32_t a, int32_t b,
                                                 int32_t tamano) {
  for (auto& [d, h] : r) {
    // Worked out in 64 bits, as the product can exceed 32. An empty range stays empty, ending one
    // before its start, and the last one is cut at b.
    const int64_t desde = a + int64_t{d} * tamano;
    const int64_t hasta = h < d ? desde - 1 : std::min<int64_t>(b, a + (int64_t{h} + 1) * tamano - 1);
    d = static_cast<int32_t>(std::min<int64_t>(desde, INT32_MAX));
    h = static_cast<int32_t>(std::min<int64_t>(hasta, INT32_MAX));
  }
  return r;
}
int32_t nBloques(int32_t a, int32_t b, int32_t tamano) {
  return b < a ? 0 : static_cast<int32_t>((int64_t{b} - a + tamano) / tamano);
}
}  // namespace

// Returns exactly n ranges, empty ones included, with the spare blocks going to the first: 10
// blocks in 4 ranges are 3, 3, 2, 2.
std::vector<std::pair<int32_t, int32_t>> TBloquesDeEstrellas::EnRangos(int32_t a, int32_t b, int32_t n) const {
  n = std::max(n, 1);
  const int32_t nb = nBloques(a, b, tamano);
  const int32_t q = nb / n, r = nb % n;
  std::vector<std::pair<int32_t, int32_t>> rangos;
  rangos.reserve(static_cast<size_t>(n));
  int32_t desde = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t k = q + (i < r ? 1 : 0);
    rangos.emplace_back(desde, desde + k - 1);
    desde += k;
  }
  return aPuntos(std::move(rangos), a, b, tamano);
}

std::vector<std::pair<int32_t, int32_t>> TBloquesDeEstrellas::EnRangosQueAchican(int32_t a, int32_t b,
                                                                                  int32_t hilos) const {
  hilos = std::max(hilos, 1);
  int32_t quedan = nBloques(a, b, tamano);
  std::vector<std::pair<int32_t, int32_t>> rangos;
  if (quedan == 0) rangos.emplace_back(0, -1);
  int32_t desde = 0;
  while (quedan > 0) {
    // Takes the remaining blocks over twice the threads, rounded up: 20 blocks and 2 threads give
    // 5, 4, 3, 2, 2, 1, 1, 1, 1.
    const int32_t k = std::min(quedan, std::max(1, (quedan + 2 * hilos - 1) / (2 * hilos)));
    rangos.emplace_back(desde, desde + k - 1);
    desde += k;
    quedan -= k;
  }
  return aPuntos(std::move(rangos), a, b, tamano);
}

TBloquesDeEstrellas BloquesDeLaGrilla(const TAdminEstados& cf) {
  // the first continuous variable varies fastest, or the first discrete one when there is none
  int32_t linea = 1;
  if (cf.nVarsContinuas > 0 && !cf.defsContinuas.empty() && cf.defsContinuas[0])
    linea = static_cast<int32_t>(cf.defsContinuas[0]->NPuntos);
  else if (cf.nVarsDiscretas > 0 && !cf.defsDiscretas.empty() && cf.defsDiscretas[0])
    linea = static_cast<int32_t>(cf.defsDiscretas[0]->NPuntos);
  return TBloquesDeEstrellas::DeLaLinea(linea);
}

void TBasesGuardadas::Abrir(int32_t desde, int32_t hasta, TBloquesDeEstrellas bloques) {
  desde_ = desde;
  bloques_ = bloques;
  const size_t n = static_cast<size_t>(std::max(hasta - desde + 1, 0)) + 1;  // [0]: the slot outside ranges
  if (bases_.size() < n) bases_.resize(n);
  // Resetting the keys is what discards the old bases; their memory stays for reuse.
  claves_.assign(n, kSinClave);
}

int32_t TBasesGuardadas::indice(int32_t k) const {
  if (claves_.empty()) return -1;
  if (k == kFueraDeRango) return 0;
  const int64_t i = static_cast<int64_t>(k) - desde_ + 1;
  return i >= 1 && i < static_cast<int64_t>(claves_.size()) ? static_cast<int32_t>(i) : -1;
}

// The pointer refers to the slot itself, so a later Guardar on that point changes what it shows
// and an Abrir that grows the store can invalidate it.
const TBaseSimplex* TBasesGuardadas::Para(int32_t k, int64_t clave, int32_t nf, int32_t nc) const {
  ++cntPedidas;
  if (const TBaseSimplex* b = propia(k, clave, nf, nc)) {
    ++cntPropias;
    return b;
  }
  if (k == kFueraDeRango || bloques_.tamano <= 1 || !conVecinos.load(std::memory_order_relaxed)) return nullptr;
  const TBaseSimplex* b = propia(bloques_.Vecino(k), clave, nf, nc);
  cntDeVecino += b != nullptr;
  return b;
}

const TBaseSimplex* TBasesGuardadas::propia(int32_t k, int64_t clave, int32_t nf, int32_t nc) const {
  // Also stops the -1 that Vecino returns for the first point of a block.
  if (k < 0 && k != kFueraDeRango) return nullptr;
  const int32_t i = indice(k);
  if (i < 0 || claves_[static_cast<size_t>(i)] != clave) return nullptr;
  const TBaseSimplex& b = bases_[static_cast<size_t>(i)];
  return b.deForma(nf, nc) ? &b : nullptr;
}

void TBasesGuardadas::Guardar(int32_t k, int64_t clave, const TSimplex& s) {
  if (claves_.empty()) Abrir(0, -1);
  const int32_t i = indice(k);
  if (i < 0) return;
  // If the basis could not be saved the key is cleared, so the slot's former key cannot vouch for
  // its contents.
  claves_[static_cast<size_t>(i)] = s.guardarBase(bases_[static_cast<size_t>(i)]) ? clave : kSinClave;
}

size_t TBasesGuardadas::Bytes() const {
  size_t b = sizeof(*this) + claves_.capacity() * sizeof(int64_t);
  for (const TBaseSimplex& x : bases_) b += x.Bytes();
  return b;
}
