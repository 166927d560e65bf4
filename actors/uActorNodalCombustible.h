// Actors attached to fuel nodes: TActorNodalCombustible, with TActorUniNodalCombustible (one node:
// supplies, LNG terminals, fuel demands) and TActorBiNodalCombustible (two nodes: pipelines).
// Flows are in m3/s; an actor writes +1 (or a delivery efficiency) per m3/s it brings into the
// node's balance row of a block and -1 per m3/s it takes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "actors/uActores.h"

class TNodoCombustible;

class TActorNodalCombustible : public TActor {
 public:
  TActorNodalCombustible() = default;
  TActorNodalCombustible(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                         std::unique_ptr<TFichasLPD> lpdUnidades_)
      : TActor(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_)) {}

  virtual bool ConectadoA(const TNodoCombustible* nodo) const = 0;
};

class TActorUniNodalCombustible : public TActorNodalCombustible {
 public:
  Ref<TNodoCombustible> NodoComb;
  TDAofNReal Q;  // per block: flow into the node [m3/s]

  TActorUniNodalCombustible() = default;
  TActorUniNodalCombustible(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                            std::unique_ptr<TFichasLPD> lpdUnidades_, TNodoCombustible* nodo_)
      : TActorNodalCombustible(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_)),
        NodoComb(nodo_) {}

  static void Rec(Schema<TActorUniNodalCombustible> s);
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void PubliVars() override;
  bool ConectadoA(const TNodoCombustible* n) const override { return NodoComb.get() == n; }

  // First balance row of the node (its row of block 0); raises naming the actor without a node.
  int32_t iresNodoComb() const;
  // The node's fuel with its derived values; raises naming the actor when it has none.
  class TCombustible& CombustibleDelNodo() const;
};

class TActorBiNodalCombustible : public TActorNodalCombustible {
 public:
  Ref<TNodoCombustible> NodoCombA;
  Ref<TNodoCombustible> NodoCombB;
  TDAofNReal QA;  // per block: flow at end A [m3/s]
  TDAofNReal QB;  // per block: flow at end B [m3/s]

  TActorBiNodalCombustible() = default;
  TActorBiNodalCombustible(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                           std::unique_ptr<TFichasLPD> lpdUnidades_, TNodoCombustible* a, TNodoCombustible* b)
      : TActorNodalCombustible(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_)),
        NodoCombA(a),
        NodoCombB(b) {}

  static void Rec(Schema<TActorBiNodalCombustible> s);
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  bool ConectadoA(const TNodoCombustible* n) const override { return NodoCombA.get() == n || NodoCombB.get() == n; }
};

// Start procedure of the unit: registers TActorUniNodalCombustible and TActorBiNodalCombustible.
void uActorNodalCombustible_Inicializar();
