// Prepared step solvers kept by their dimension signature (rows, columns, integer variables). When
// the counts of a dispatch change between state points (units drawn out, a plant that leaves the
// problem), the dispatch hands its solver over and takes back one of the new counts, already
// built, instead of freeing and rebuilding.
#pragma once

#include <cstddef>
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
