// Prepared step solvers kept by their dimension signature (rows, columns, integer variables). When
// the counts of a dispatch change between state points (units drawn out, a plant that leaves the
// problem), the dispatch hands its solver over and takes back one of the new counts, already
// built, instead of freeing and rebuilding.
#pragma once

#include <cstddef>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "numerics/umipsimplex.h"

class TCacheSolvers {
 public:
  // At most capacidad solvers are kept (0 keeps none: every change of counts rebuilds).
  explicit TCacheSolvers(size_t capacidad_ = 8);

  // Keeps actual (when not nil) and returns the kept solver of counts (nf, nc, nEnteras), nil when
  // there is none. The oldest solver is dropped past the capacity.
  std::unique_ptr<TMIPSimplex> Intercambiar(std::unique_ptr<TMIPSimplex> actual, int32_t nf, int32_t nc,
                                            int32_t nEnteras);
  size_t Guardados() const { return guardados.size(); }
  size_t Capacidad() const { return capacidad; }
  void FijarCapacidad(size_t c);

 private:
  size_t capacidad;
  std::vector<std::unique_ptr<TMIPSimplex>> guardados;  // the most recently used last
};

// Bases the dispatches of one range of work keep for the later dispatches of the same kind: in an
// optimisation the draws and iterations of a state point start from the point's last optimum (all
// of them fall in the range that values the point); in a simulation the iterations of a step of a
// chronicle start from the one before. What a dispatch starts from thus depends only on what it is,
// never on the worker or on what it solved before. Kept in the worker's run context.
class TBasesGuardadas {
 public:
  // A new range of state points desde..hasta (drops every kept basis, keeps the memory).
  void Abrir(int32_t desde, int32_t hasta);
  // The basis kept at index k (a state point of the range, or kFueraDeRango: the one slot of a
  // simulation's dispatch) under clave, when its shape is (nf, nc); nil otherwise.
  static constexpr int32_t kFueraDeRango = INT32_MIN;
  const TBaseSimplex* Para(int32_t k, int64_t clave, int32_t nf, int32_t nc) const;
  // Keeps the basis of s's last optimum at index k under clave (forgets it when there is none).
  void Guardar(int32_t k, int64_t clave, const TSimplex& s);
  size_t Bytes() const;

 private:
  int32_t desde_ = 0;
  std::vector<TBaseSimplex> bases_;
  std::vector<int64_t> claves_;
  int32_t indice(int32_t k) const;
};
