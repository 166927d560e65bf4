#include "hydro_renewables/uHidraulicaComun.h"

#include "model/uglobs.h"
#include "state/uEstados.h"

NReal* CeldaAux(TMatOfNReal* tabla, const TGlobs& g, int32_t iauxr) {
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
