/*
 * Holds the hydraulic arithmetic that several hydro plant kinds share. Flows are in m3/s and
 * volumes in hm3, so the factor 1e6 links the two. The functions work on their arguments alone;
 * only the iteration test keeps state, the last two dispatched flows, so it has to be called once
 * per dispatch and in order.
 */
#include "hydro_renewables/uHidraulicaComun.h"

#include <algorithm>
#include <cmath>

#include "model/uglobs.h"
#include "numerics/ComPol.h"
#include "numerics/usimplex.h"
#include "state/uEstados.h"
#include "state/uValorizacionAlmacen.h"

namespace {
constexpr int kSubpasosControlDeCrecida = 1000;
}  // namespace

NReal* CeldaAux(TMatOfNReal* tabla, const TGlobs& g, int32_t iauxr) {
  // A negative iauxr becomes a huge size_t in the cast, so it fails the same test as a row past
  // the end.
  if (!tabla || static_cast<size_t>(iauxr) >= tabla->size()) return nullptr;
  TDAofNReal& fila = (*tabla)[static_cast<size_t>(iauxr)];
  const auto k = static_cast<size_t>(g.CF ? g.CF->ordinalEstrellaActual : 0);
  return k < fila.size() ? &fila[k] : nullptr;
}

void CargarAportesAguasArriba(const TListaCentralesAguasArriba* l, int32_t ires, NReal cvAgua, TSimplex& spx) {
  if (l == nullptr) return;
  for (int32_t i = 0; i < l->Count(); ++i) {
    const TFichaCentralAguasArriba* c = l->Ficha(i);
    if (c != nullptr && c->central) c->central->cargarErogadoEnFila(ires, c->coef, cvAgua, spx);
  }
}

void SortearTurbinas(TActor& a, bool sortear, NReal pmax, NReal qmax, NReal fd, NInt& nDisponibles,
                     NReal& PmaxUnidad, NReal& QmaxUnidad) {
  if (a.ForzamientoActivo() || a.globs->ObligarDisponibilidad_1_Vigente) {
    nDisponibles = a.nUnidadesOperables(0);
    PmaxUnidad = pmax;
    QmaxUnidad = qmax;
  } else if (sortear) {
    nDisponibles = a.SortearUnidades();
    PmaxUnidad = pmax;
    QmaxUnidad = qmax;
  } else {
    nDisponibles = a.nUnidadesOperables(0);
    PmaxUnidad = pmax * fd;
    QmaxUnidad = qmax * fd;
  }
}

NReal CapacidadDelVertedero(NReal V, NReal V0, NReal V1, NReal dV, NReal QMV1) {
  if (V < V0) return 0.0;
  if (V < V1 && dV > 0) return (V - V0) * QMV1 / dV;
  return QMV1;
}

NReal ErogadoControlCrecidaPorCota(NReal V0, NReal QNeto, NReal T, NReal V_inicio, NReal V_pleno, NReal QEAPleno,
                                   const TPoliR& poli) {
  const NReal dt = T / kSubpasosControlDeCrecida;
  const NReal dV = QNeto * dt / 1e6;
  NReal total = 0.0, v = V0;
  for (int i = 0; i < kSubpasosControlDeCrecida; ++i) {
    NReal w = v + dV;
    if (w > V_inicio) {
      NReal q = (w > V_pleno ? QEAPleno : poli.valorEn(w)) * dt / 1e6;
      w = v - q + dV;
      if (w < V_inicio) {
        // Gives back the part of q that would take the lake under V_inicio: with V_inicio = 100
        // and w = 99.97, q shrinks by 0.03 and the lake stays at 100.
        q -= V_inicio - w;
        w = V_inicio;
      }
      total += q;
    }
    v = w;
  }
  return total * 1e6 / T;
}


namespace {
constexpr NReal kCambioReiterar = 0.1;
NReal cambioRelativo(NReal q, NReal ref) {
  const NReal c = std::max(ref, q);
  return c > 1 ? std::fabs(q - ref) / c : 0.0;
}
}  // namespace

bool TIteracionErogado::Reiterar(int32_t nIter, NReal qAsumido, NReal q, NReal& cambio) {
  if (nIter <= 1) n_ = 0;
  cambio = cambioRelativo(q, n_ == 0 ? qAsumido : anterior_);
  // With an assumed flow of 100, dispatches of 150, 100 and 150 each change by 0.33; the third
  // equals the one two before it, so it stops the iteration.
  const bool ciclo = n_ >= 2 && cambioRelativo(q, anterior2_) <= kCambioReiterar;
  anterior2_ = anterior_;
  anterior_ = q;
  ++n_;
  return cambio > kCambioReiterar && !ciclo;
}
