// Electrical nodes: one power-balance row per block in the step's problem (a second one per block
// for the spinning reserve), the marginal cost from the rows' duals and, after each simulated
// step, a spot price estimated by merit order over the actors attached to the node.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "actors/uActorNodal.h"
#include "actors/uActores.h"

class TNodo : public TActor {
 public:
  int32_t ZonaFlucar = 0;
  NReal SpotMax = 250.0;
  NReal SpotMin = 0.0;

  TDAofNReal cmg;   // per block: marginal cost from the problem [USD/MWh]
  TDAofNReal spot;  // per block: estimated spot price [USD/MWh]
  // Per block: the actors that supply and take power at the node, built by the case before a run
  // (not owned).
  std::vector<std::vector<TActorNodal*>> oferentes;
  std::vector<std::vector<TActorNodal*>> consumidores;

  TNodo() = default;
  TNodo(int32_t capa_, std::string nombre_, const TFecha* nacimiento_ = nullptr, const TFecha* muerte_ = nullptr,
        std::unique_ptr<TFichasLPD> lpdUnidades_ = nullptr)
      : TActor(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_)) {}

  static void Rec(Schema<TNodo> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  std::string DescClase() const override { return "Nodo"; }
  std::string InfoAd() const override { return {}; }
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void PubliVars() override;

  // Rows claimed this dispatch: NPostes, or 2 * NPostes with the spinning reserve.
  int32_t nFilas() const;
  void ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) override;
  void CargarCoeficientesLP(TSimplex& spx) override;
  void LeerSolucionLP(TSimplex& spx) override;
  bool NombreColumnaLP(int32_t, std::string&) const override { return false; }
  bool NombreFilaLP(int32_t i, std::string& nombre_) const override;

  // Empties both per-block lists and sizes them to the globals' blocks.
  void LimpiarListasSpot();
  void EstimarSpotPorMerito();

 private:
  std::vector<TActorNodal*> ordenados_;  // working copy of one block's suppliers
};

class TListNodo : public TListaDeCosasConNombre {
 public:
  using TListaDeCosasConNombre::TListaDeCosasConNombre;
};

// Start procedure of the unit: registers TNodo and TListNodo (once).
void unodos_Inicializar();
