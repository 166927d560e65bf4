// Actors attached to electrical nodes: TActorNodal, with TActorUniNodal (one node: generators,
// demands, markets, managed loads) and TActorBiNodal (two nodes: links).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "actors/uActores.h"

class TNodo;

class TActorNodal : public TActor {
 public:
  TDAofNReal cv_Spot;   // per block: variable cost offered to the node's spot estimate [USD/MWh]
  TDAofNReal Lambda_P;  // per block: marginal value of the actor's power [USD/MWh]
  int32_t Prioridad_DemSpot = 0;  // consumers with 0 count in the spot estimate

  TActorNodal() = default;
  TActorNodal(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
              std::unique_ptr<TFichasLPD> lpdUnidades_)
      : TActor(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_)) {}

  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;

  virtual bool ConectadoA(const TNodo* nodo) const = 0;

  // Spot estimate of a node. A supplier (generators and links) gives the power it delivers in
  // block poste; a demand gives the power it serves and, walking its failure steps in order while
  // their power exceeds the machine epsilon, the highest failure cost walked (falla: some step was
  // walked). Other kinds answer false.
  virtual bool OfertaEnSpot(int32_t /*poste*/, NReal& /*potencia*/) const { return false; }
  virtual bool DemandaEnSpot(int32_t /*poste*/, NReal& /*servida*/, bool& /*falla*/, NReal& /*costoFallaMax*/) const {
    return false;
  }
  // cv_Spot of block poste; CV_Indisponible when it has no such entry.
  NReal cvSpot(int32_t poste) const {
    return poste >= 0 && static_cast<size_t>(poste) < cv_Spot.size() ? cv_Spot[static_cast<size_t>(poste)]
                                                                     : CV_Indisponible;
  }
};

class TActorUniNodal : public TActorNodal {
 public:
  Ref<TNodo> nodo;
  TDAofNInt barras_flucar;
  TDAofString codigos_flucar;
  TDAofNReal P;  // per block: injected power [MW], negative when withdrawn

  TActorUniNodal() = default;
  TActorUniNodal(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                 std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_)
      : TActorNodal(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_)), nodo(nodo_) {}

  static void Rec(Schema<TActorUniNodal> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void PubliVars() override;
  bool ConectadoA(const TNodo* n) const override { return nodo.get() == n; }

  // First balance row of the node (its row of block 0).
  int32_t iresNodo() const;
};

class TActorBiNodal : public TActorNodal {
 public:
  Ref<TNodo> nodoA;
  Ref<TNodo> nodoB;
  TDAofNReal P_nodoA;  // per block [MW]
  TDAofNReal P_nodoB;

  TActorBiNodal() { Prioridad_DemSpot = 1; }
  TActorBiNodal(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodoA_, TNodo* nodoB_)
      : TActorNodal(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_)),
        nodoA(nodoA_),
        nodoB(nodoB_) {
    Prioridad_DemSpot = 1;
  }

  static void Rec(Schema<TActorBiNodal> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  bool ConectadoA(const TNodo* n) const override { return nodoA.get() == n || nodoB.get() == n; }
};

// Start procedure of the unit: registers nothing (the bases are abstract).
void uActorNodal_Inicializar();
