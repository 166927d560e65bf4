/*
 * Ties actors to one or two fuel nodes, sizes their per-block flow arrays and reaches through the
 * node for its balance row and its fuel. The references bound by the schemas must be resolved
 * before PrepararMemoria, where the two-node kind refuses a missing end. The one-node kind checks
 * its node only when the row or the fuel is asked for.
 */
#include "actors/uActorNodalCombustible.h"

#include <mutex>
#include <stdexcept>

#include "actors/uCombustible.h"
#include "actors/unodocombustible.h"

void TActorUniNodalCombustible::Rec(Schema<TActorUniNodalCombustible> s) {
  TActor::Rec(s);
  s.add("NodoComb", &TActorUniNodalCombustible::NodoComb, {0});
}

void TActorUniNodalCombustible::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TActorNodalCombustible::PrepararMemoria(catalogo, globs_);
  // Sized by block count, with a negative count giving an empty array.
  Q.assign(static_cast<size_t>(std::max<int32_t>(globs->NPostes, 0)), 0.0);
}

void TActorUniNodalCombustible::PubliVars() {
  TActorNodalCombustible::PubliVars();
  PublicarVariableVNR("Q", "[m3/s]", 6, 2, &Q, true, true);
}

int32_t TActorUniNodalCombustible::iresNodoComb() const {
  if (!NodoComb) throw std::runtime_error("El actor " + nombre + " no tiene nodo combustible");
  return NodoComb->ires;
}

TCombustible& TActorUniNodalCombustible::CombustibleDelNodo() const {
  // Only the node is checked here; whether it has a fuel is left to Combustible().
  if (!NodoComb) throw std::runtime_error("El actor " + nombre + " no tiene nodo combustible");
  return NodoComb->Combustible();
}

void TActorBiNodalCombustible::Rec(Schema<TActorBiNodalCombustible> s) {
  TActor::Rec(s);
  s.add("nodo combustible A", &TActorBiNodalCombustible::NodoCombA, {0});
  s.add("nodo combustible B", &TActorBiNodalCombustible::NodoCombB, {0});
}

void TActorBiNodalCombustible::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  // References are resolved by now: a key left as <?.?> or missing is an actor without its end.
  for (const auto& [clave, nodo] :
       {std::pair{"nodo combustible A", NodoCombA.get()}, std::pair{"nodo combustible B", NodoCombB.get()}})
    if (nodo == nullptr)
      throw std::runtime_error(MensajeCampoInvalido(ClaseNombre(), clave, "<?.?>", "el actor necesita sus dos nodos"));
  TActorNodalCombustible::PrepararMemoria(catalogo, globs_);
  const size_t n = static_cast<size_t>(std::max<int32_t>(globs->NPostes, 0));
  QA.assign(n, 0.0);
  QB.assign(n, 0.0);
}

void uActorNodalCombustible_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    // The base unit starts before the two classes are registered, and call_once keeps a repeated
    // call from registering them again.
    uActores_Inicializar();
    RegistrarClase<TActorUniNodalCombustible>("TActorUniNodalCombustible");
    RegistrarClase<TActorBiNodalCombustible>("TActorBiNodalCombustible");
  });
}
