// Pieces shared by the hydro plant kinds: the upstream outflow in the balance row, the draw of
// the turbines, the tailwater reference and the cell of the marginal-value table.
#pragma once

#include <cstdint>

#include "actors/uGeneradores.h"

class TGlobs;
class TSimplex;

// Cell of the state point being valued in row iauxr of tabla, a table of auxiliary reals of g
// (nullptr when there is no such table, row or cell).
NReal* CeldaAux(TMatOfNReal* tabla, const TGlobs& g, int32_t iauxr);

// Adds the outflow of every upstream plant of l (nullptr: none) at its share to row ires, the
// water valued at cvAgua per hm3.
void CargarAportesAguasArriba(const TListaCentralesAguasArriba* l, int32_t ires, NReal cvAgua, TSimplex& spx);

// Turbines of plant a available in the step, of power pmax and flow qmax each: every operable
// unit under an active forcing or a forced availability, a draw when sortear, else every operable
// unit with its power and flow scaled by fd.
void SortearTurbinas(TActor& a, bool sortear, NReal pmax, NReal qmax, NReal fd, NInt& nDisponibles,
                     NReal& PmaxUnidad, NReal& QmaxUnidad);

// The plant the sheet f discharges into (nullptr: none or no sheet).
template <class F>
TGeneradorHidraulico* CentralLagoDescargaDe(const F* f) {
  return f != nullptr ? f->central_lagoDescarga.get() : nullptr;
}
// Tailwater level: the intake of the plant downstream, else the sheet's own (0 without a sheet).
template <class F>
NReal CotaDescargaDe(const F* f) {
  if (f != nullptr && f->central_lagoDescarga) return f->central_lagoDescarga->cotaToma();
  return f != nullptr ? f->hDescarga : 0.0;
}
