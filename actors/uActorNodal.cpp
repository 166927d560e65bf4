/*
 * Takes actors tied to one or two electrical nodes from reading to a prepared state. The schemas
 * bind node references and file keys, and PrepararMemoria later sizes the per-block arrays from
 * globs->NPostes, filled with zeros. The same vectors are published by address in PubliVars, so
 * they are refilled in place.
 */
#include "actors/uActorNodal.h"

#include <mutex>

#include "actors/unodos.h"
#include "model/uauxiliares.h"

void TActorNodal::AntesDeLeer(int32_t version, int32_t idHilo) {
  TActor::AntesDeLeer(version, idHilo);
  cv_Spot.clear();
  Lambda_P.clear();
  Prioridad_DemSpot = 0;
}

void TActorNodal::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TActor::PrepararMemoria(catalogo, globs_);
  // A negative block count is clamped to 0 before the cast, since -1 turned into size_t would ask
  // for a huge array.
  const size_t n = static_cast<size_t>(std::max<int32_t>(globs->NPostes, 0));
  cv_Spot.assign(n, 0.0);
  Lambda_P.assign(n, 0.0);
}

void TActorUniNodal::Rec(Schema<TActorUniNodal> s) {
  TActor::Rec(s);
  s.add("nodo", &TActorUniNodal::nodo, {0});
  s.add("barras_flucar", &TActorUniNodal::barras_flucar, {49}, "[0| ]");
  s.add("codigos_flucar", &TActorUniNodal::codigos_flucar, {49}, "[0| ]");
  // Only the one-node schema reads this priority; a two-node actor keeps the value set in its own
  // AntesDeLeer.
  s.add("Prioridad_DemSpot", &TActorUniNodal::Prioridad_DemSpot, {160}, "0");
}

void TActorUniNodal::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TActorNodal::DespuesDeLeer(version, idHilo);
  if (version >= 49) DAOfStringQuitarVacios(codigos_flucar);
}

void TActorUniNodal::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TActorNodal::PrepararMemoria(catalogo, globs_);
  P.assign(static_cast<size_t>(std::max<int32_t>(globs->NPostes, 0)), 0.0);
}

void TActorUniNodal::PubliVars() {
  TActorNodal::PubliVars();
  PublicarVariableVNR("P", "MW", 6, 2, &P, true, true);
  PublicarVariableVNR("cv_Spot", "USD/MWh", 12, 4, &cv_Spot, true, true);
  PublicarVariableVNR("Lambda_P", "USD/MWh", 12, 4, &Lambda_P, true, true);
}

int32_t TActorUniNodal::iresNodo() const {
  if (!nodo) throw std::runtime_error("El actor " + nombre + " no tiene nodo");
  return nodo->ires;
}

void TActorBiNodal::Rec(Schema<TActorBiNodal> s) {
  TActor::Rec(s);
  s.add("nodoA", &TActorBiNodal::nodoA, {0});
  s.add("nodoB", &TActorBiNodal::nodoB, {0});
}

void TActorBiNodal::AntesDeLeer(int32_t version, int32_t idHilo) {
  TActorNodal::AntesDeLeer(version, idHilo);
  // The base call has just reset the priority to 0, so the 1 must be set after it.
  Prioridad_DemSpot = 1;
}

void TActorBiNodal::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  // References are resolved by now: a key left as <?.?> or missing is a link without its end.
  for (const auto& [clave, nodo] : {std::pair{"nodoA", nodoA.get()}, std::pair{"nodoB", nodoB.get()}})
    if (nodo == nullptr)
      throw std::runtime_error(MensajeCampoInvalido(ClaseNombre(), clave, "<?.?>", "el actor necesita sus dos nodos"));
  // Comes after the check, so an actor lacking an end raises before its arrays are sized.
  TActorNodal::PrepararMemoria(catalogo, globs_);
  const size_t n = static_cast<size_t>(std::max<int32_t>(globs->NPostes, 0));
  P_nodoA.assign(n, 0.0);
  P_nodoB.assign(n, 0.0);
}

void uActorNodal_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] { uActores_Inicializar(); });
}
