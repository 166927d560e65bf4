// Prepared step solvers kept by their dimension signature (rows, columns, integer variables). When
// the counts of a dispatch change between state points (units drawn out, a plant that leaves the
// problem), the dispatch hands its solver over and takes back one of the new counts, already
// built, instead of freeing and rebuilding.
#pragma once

#include <cstddef>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <utility>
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

class TAdminEstados;

// Fixed blocks of the state points of a step, cut by the grid alone (never by threads or tasks):
// whole lines along the grid's fastest-varying coordinate, about kPuntosPorBloque points each (a
// line of more than twice that is cut into pieces of that size). A block's first point starts
// cold; every other point from its neighbour's optimum in the same block and step: the point
// before it on its line or, at a line's start, the same place on the line before.
struct TBloquesDeEstrellas {
  static constexpr int32_t kPuntosPorBloque = 32;
  int32_t linea = 1;   // points along the fastest coordinate
  int32_t tamano = 1;  // points per block (1: no neighbours)
  static TBloquesDeEstrellas DeLaLinea(int32_t puntosDeLaLinea);
  // The neighbour whose optimum starts point k (>= 0), or -1 for a block's first point.
  int32_t Vecino(int32_t k) const;
  // Points a..b (a at a block's start) cut into n ranges of whole blocks, as equal as blocks
  // allow; the ranges left without blocks are empty (hasta < desde).
  std::vector<std::pair<int32_t, int32_t>> EnRangos(int32_t a, int32_t b, int32_t n) const;
  // Ranges of whole blocks of about a (2 x hilos)th of the blocks left, at least one block each.
  std::vector<std::pair<int32_t, int32_t>> EnRangosQueAchican(int32_t a, int32_t b, int32_t hilos) const;
};
// The blocks of the grid of cf.
TBloquesDeEstrellas BloquesDeLaGrilla(const TAdminEstados& cf);

// Bases the dispatches of one range of work keep for the later dispatches of the same kind: in an
// optimisation the draws and iterations of a state point start from the point's last optimum (all
// of them fall in the range that values the point); in a simulation the iterations of a step of a
// chronicle start from the one before. What a dispatch starts from thus depends only on what it is,
// never on the worker or on what it solved before. Kept in the worker's run context.
class TBasesGuardadas {
 public:
  // A new range of state points desde..hasta (drops every kept basis, keeps the memory), cut
  // into bloques: a point with no basis of its own starts from its neighbour's in the block.
  void Abrir(int32_t desde, int32_t hasta, TBloquesDeEstrellas bloques = {});
  // The basis kept at index k (a state point of the range, or kFueraDeRango: the one slot of a
  // simulation's dispatch) under clave, when its shape is (nf, nc), else its neighbour's in its
  // block under the same conditions; nil otherwise.
  static constexpr int32_t kFueraDeRango = INT32_MIN;
  const TBaseSimplex* Para(int32_t k, int64_t clave, int32_t nf, int32_t nc) const;
  // Off, no point starts from its neighbour (every block one point): for measurements only.
  static inline std::atomic<bool> conVecinos{true};
  // Lookups since creation: all of them, those that found the point's own basis and those that
  // found its neighbour's.
  mutable int64_t cntPedidas = 0, cntPropias = 0, cntDeVecino = 0;
  // Keeps the basis of s's last optimum at index k under clave (forgets it when there is none).
  void Guardar(int32_t k, int64_t clave, const TSimplex& s);
  size_t Bytes() const;

 private:
  int32_t desde_ = 0;
  TBloquesDeEstrellas bloques_;
  const TBaseSimplex* propia(int32_t k, int64_t clave, int32_t nf, int32_t nc) const;
  std::vector<TBaseSimplex> bases_;
  std::vector<int64_t> claves_;
  int32_t indice(int32_t k) const;
};
