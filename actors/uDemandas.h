// Demands: TDemanda withdraws its per-block demand from its node, built from an hourly profile of
// the step (given by each demand kind), optionally shifted or scaled by a source terminal, and may
// leave part unserved through failure steps, columns whose cost (optionally scaled by a
// failure-cost index terminal) values the unserved energy.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "actors/uActorNodal.h"
#include "sources/uFuentesAleatorias.h"

class TDemanda : public TActorUniNodal {
 public:
  // ----- Case-file keys -----------------------------------------------------------------------
  TDAofNReal falla_profundidad;  // depth of each failure step (fraction of the demand)
  TDAofNReal falla_costo;        // cost of each failure step [USD/MWh]
  Ref<TFuenteAleatoria> fuente;
  std::string nombreBorne;
  Ref<TFuenteAleatoria> indiceCostoDeFalla;
  std::string borneIndiceCostoDeFalla;
  bool SumarEnergiaHr = false;
  bool flg_SumarParaPostizado = true;
  NReal fReserva = 0.0;

  // ----- Run-time fields ----------------------------------------------------------------------
  TDAofNReal potenciaHorariaBase;  // per hour [MW], filled by the kind at the step start
  TDAofNReal potenciaHoraria;      // per hour, after the source [MW]
  TDAofNReal PD;                   // per block [MW]
  TDAofNReal costoFalla;           // per failure step [USD/MWh]
  NReal indiceCostoFalla = 1.0;
  TMatOfNReal PF;                  // per failure step and block: unserved power [MW]
  TMatOfNReal CostoF;              // per failure step and block: its cost [USD]
  int32_t NUnidades = 1;
  // The hourly base of one unit as the kind left it at the step start, and that start: further
  // draws of the same step (one per draw while optimising) scale this copy, not an already
  // scaled base.
  TDAofNReal potenciaHorariaUnitaria;
  NReal dtBaseUnitaria = -1.0;
  int32_t idBorneFuente = -1;
  int32_t idBorneIndiceCostoDeFalla = -1;

  TDemanda() = default;
  TDemanda(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
           std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_, const TDAofNReal& falla_profundidad_,
           const TDAofNReal& falla_costo_, TFuenteAleatoria* fuente_ = nullptr, std::string nombreBorne_ = {},
           TFuenteAleatoria* indiceCostoDeFalla_ = nullptr, std::string borneIndiceCostoDeFalla_ = {});

  static void Rec(Schema<TDemanda> s);
  // Resolves both terminals by name; a name the source does not publish raises EBorneSinDefinir
  // naming the source, the demand and the terminal (no console prompt). Raises when the failure
  // depths and costs differ in number.
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void PubliVars() override;

  void SortearDisponibilidad(bool sortear) override;
  void CalcularCurvaHoraria() override;
  void PrepararPaso_ps() override;
  void ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) override;
  void CargarCoeficientesLP(TSimplex& spx) override;
  void FijarCotasLP(TSimplex& spx) override;
  void LeerSolucionLP(TSimplex& spx) override;
  bool NombreColumnaLP(int32_t j, std::string& nombre_) const override;
  bool NombreFilaLP(int32_t, std::string&) const override { return false; }
  void VolcarDatosDelPaso(std::ostream& f, char separador) override;

  bool DemandaEnSpot(int32_t poste, NReal& servida, bool& falla, NReal& costoFallaMax) const override;

  int32_t nEscalonesDeFalla() const { return static_cast<int32_t>(falla_profundidad.size()); }

 protected:
  // One row per failure step in PF and CostoF (kept at their addresses once made).
  void dimensionarFallas();

 private:
  // The blocks' demand of the last computation and what it was computed from: a further
  // iteration or state point of the step with the same hourly curve and block assignment takes
  // it back instead of summing the hours again (the same figures, bit for bit).
  struct TUltimoPD {
    TDAofNReal horaria;
    TDAofNInt postes;
    TDAofNReal durpos;
    TDAofNReal pd;
    bool valido = false;
  };
  TUltimoPD ultimoPD_;
};

class TListDemanda : public TListaDeCosasConNombre {
 public:
  using TListaDeCosasConNombre::TListaDeCosasConNombre;
};

// The index of a published terminal, or EBorneSinDefinir with the message of a terminal
// reference: "Error en referencia a fuente: "<source>", por "<holder>" el BORNE: "<name>" NO Existe!".
int32_t ResolverBorneDeActor(const TFuenteAleatoria& fuente, const std::string& borne, const TCosaConNombre& quien);

// Start procedure of the unit: registers TListDemanda (once).
void uDemandas_Inicializar();
