// Pieces shared by the hydro plant kinds: the upstream outflow in the balance row, the draw of
// the turbines, the tailwater reference and the cell of the marginal-value table.
#pragma once

#include <cstdint>

#include "actors/uGeneradores.h"
#include "state/uValorizacionAlmacen.h"

class TGlobs;
class TPoliR;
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

// Flow the spillway passes at volume V [m3/s]: none below V0, growing linearly to QMV1 at V1
// (dV = V1 - V0), QMV1 above.
NReal CapacidadDelVertedero(NReal V, NReal V0, NReal V1, NReal dV, NReal QMV1);

// Mean outflow [m3/s] of the flood control by level over a step of T seconds, from volume V0 with
// a net inflow QNeto [m3/s], in small steps: above V_inicio it lets out poli(V), QEAPleno above
// V_pleno, never taking the lake below V_inicio.
NReal ErogadoControlCrecidaPorCota(NReal V0, NReal QNeto, NReal T, NReal V_inicio, NReal V_pleno, NReal QEAPleno,
                                   const TPoliR& poli);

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

// The outflow test of a plant's head iteration within one step. The first dispatch is compared
// with the outflow assumed for it; each later one with the dispatch before it, so that a dispatch
// that no longer changes ends the iteration however far the damped assumption still is from it.
// A dispatch that returns to the one of two iterations before (within the same 10 %) is a cycle
// that more iterations cannot settle: it asks for none.
class TIteracionErogado {
 public:
  // cambio: relative change of outflow q against the reference; the answer is whether another
  // dispatch is needed. nIter is the step's dispatch counter (1 for its first dispatch).
  bool Reiterar(int32_t nIter, NReal qAsumido, NReal q, NReal& cambio);

 private:
  NReal anterior_ = 0, anterior2_ = 0;
  int32_t n_ = 0;
};
