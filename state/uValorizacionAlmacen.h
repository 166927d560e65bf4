// TValorizacionAlmacen: the value of a stored quantity (water, energy, fuel, gas) left at the end of
// a step, as a concave piecewise-linear function for the step's linear programme.
//
// The future-cost table along the stored variable is not convex in general (a reservoir's energy per
// m3 grows with its head), and one slope taken at a single volume values everything the step moves
// at the table's local, noisy derivative. Instead, the table row of the next time point is sampled
// at the grid points of the cells the step can reach, and its lower convex envelope is kept as at
// most nMax segments, cheapest volumes first. The first segment is extended down to the grid's
// lower edge and the last one up to its upper edge, so the segments cover the whole grid and their
// values never rise with the stored quantity.
//
// Use from a plant with a stored quantity x (x_min .. x_max the grid of its state variable):
//   - PrepararMemoria: Preparar(n) with the number of segment columns the plant will claim;
//   - first dispatch iteration of a step: Calcular(CF, ixr, kPasoOpt + 1, x_min, x_max, lowest and
//     highest x the step can reach, fAct), or Constante(x_min, x_max, value) for a fixed value;
//     AjustarValores(f) applies any non-decreasing change of value (floors, target controls);
//   - the LP: n columns s_i in [0, longitud[i]] with objective valor[i] (value per unit, maximised),
//     and one equality row  x_next - sum_i s_i - x0 = 0. Since valor[] decreases, the problem fills
//     the segments in order and the objective holds the envelope's value of x_next.
//   ValorEn(x) is the value of the unit just below (or just above) x, for publishing.
// While the table keeps its samples (TAdminEstados::MemoriaDeMuestras, during an optimisation
// range), the values sampled at each grid point are kept and taken back by the next Calcular on the
// same table, time point, variable and other state values: the same numbers, not interpolated again.
// Nothing allocates after Preparar and the first Calcular.
#pragma once

#include <string>

#include <cstdint>
#include <vector>

#include "numerics/xmatdefs.h"

class TAdminEstados;
class TSimplex;

class TValorizacionAlmacen {
 public:
  TDAofNReal longitud;  // nMax entries; the unused ones are 0
  TDAofNReal valor;     // value per unit of each segment, non-increasing
  int32_t nSegmentos = 0;
  NReal x0 = 0.0;       // where the first segment starts

  // Room for nMax segments over a grid of at most nPuntos points.
  void Preparar(int32_t nMax, int32_t nPuntos);
  // Before a plant sizes anything by its grid: the grid's column of the future-cost table
  // (nPuntos per time point of nPasos steps) must fit in memory, or the grid is refused naming
  // the variable, as registering it would.
  static void ExigirMemoriaDeGrilla(int64_t nPuntos, int32_t nPasos, const std::string& variable,
                                    const char* clave = "NDisc");
  // Points of one store's grid: the optimisation values each of them at every step.
  static constexpr int64_t kMaxPuntosDeGrilla = 10000;
  int32_t nMax() const { return static_cast<int32_t>(longitud.size()); }

  // Envelope of factor times the future cost at time point kT along continuous variable ixr, over
  // the grid cells that hold [desde, hasta], its segments extended to cover [xmin, xmax] (the
  // stored quantity's range, normally the grid's edges); the other state values are those in
  // CF.xr. Values are -slope * factor. In the table's deterministic mode, or for a table without a
  // grid for the variable (affine planes), one segment with the table's slope at the state.
  void Calcular(TAdminEstados& CF, NInt ixr, NInt kT, NReal xmin, NReal xmax, NReal desde, NReal hasta,
                NReal factor);
  // A single segment of the given value over [xmin, xmax].
  void Constante(NReal xmin, NReal xmax, NReal v);

  // valor[i] := f(valor[i]); f must not decrease, so the order of the segments holds.
  template <class F>
  void AjustarValores(F&& f) {
    for (int32_t i = 0; i < nSegmentos; ++i) valor[static_cast<size_t>(i)] = f(valor[static_cast<size_t>(i)]);
  }

  // Value of the segment that holds x: the one ending at x (porDebajo) or starting at it.
  NReal ValorEn(NReal x, bool porDebajo) const;

 private:
  TDAofNReal px, py;  // sampled points, then the envelope's vertices
  void fijarSegmentos(int32_t nVertices, NReal xmin, NReal xmax, NReal factor);

  // Kept samples: muestras[j] holds the table at grid point j when sellos[j] == sello, for the
  // table, opening, time point, variable and other state values of the key.
  TDAofNReal muestras;
  std::vector<uint64_t> sellos;
  uint64_t sello = 0;
  const TAdminEstados* cfClave = nullptr;
  uint64_t aperturaClave = 0;
  NInt kTClave = -1, ixrClave = -1;
  TDAofNReal xrClave;
  TDAofNInt xdClave;
  // The envelope px and py hold was made of the kept samples of sello at grid points ja..jb.
  uint64_t selloEnvolvente = 0;
  NInt jaEnvolvente = 0, jbEnvolvente = 0;
  int32_t kEnvolvente = 0;
  // Whether CF's samples at kT along ixr may be kept; makes the key CF's current one.
  bool usarMuestras(const TAdminEstados& CF, NInt ixr, NInt kT);
};

// Bounds of the n segment columns from ivar of the stored value v: each up to its length, fixed
// at 0 past the segments of v. Value of segment i of v, 0 past them.
void FijarCotasDeSegmentos(TSimplex& spx, const TValorizacionAlmacen& v, int32_t ivar, int32_t n);
NReal ValorDelSegmento(const TValorizacionAlmacen& v, int32_t i);
