// THidroConBombeo: a reservoir plant that can also pump water into its reservoir, taking power
// from its node. Pumping adds one column per block, the pumped power as negative generation in
// [-maximum pumping power, 0]; the pumped water enters the water balance (and counts against the
// minimum outflow). Upstream of another plant its pumping takes water from that reservoir.
#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>

#include "hydro_renewables/uHidroConEmbalse.h"

inline constexpr const char* rshidroelectricabombeo = "Hidroeléctrica con bombeo";

class TFichaHidroConBombeo : public TFichaHidroConEmbalse {
 public:
  NReal PMaxBombeo = 0.0;  // [MW]
  NReal QMaxBombeo = 0.0;  // [m3/s]
  NReal renBombeo = 0.0;   // [p.u.]

  using TFichaHidroConEmbalse::TFichaHidroConEmbalse;

  static void Rec(Schema<TFichaHidroConBombeo> s);
};

class THidroConBombeo : public THidroConEmbalse {
 public:
  // Power above which a block counts as pumping, or as generating [MW].
  static constexpr NReal kUmbralSimultaneo = 0.1;

  TDAofNReal PBombeado;  // per block [MW], 0 or negative
  NReal QBombeado = 0.0;  // [m3/s]
  NReal VBombeado = 0.0;  // [hm3]
  NReal coefBombeo = 0.0;  // [MWh/m3 per m]
  NReal ce_bombeo = 0.0;   // [MWh/m3]
  NReal PMaxBombeoDisponible = 0.0;  // [MW]
  NReal cva_inc = 0.0;     // [USD/MWh]
  NReal energiaBombeada = 0.0;  // [MWh]
  int32_t ivarBombeo = 0;

  using THidroConEmbalse::THidroConEmbalse;

  static void Rec(Schema<THidroConBombeo> s) { THidroConEmbalse::Rec(s); }
  std::string DescClase() const override { return rshidroelectricabombeo; }
  const std::type_info& ClaseDeFicha() const override { return typeid(TFichaHidroConBombeo); }
  void PubliVars() override;
  // Also refuses a pumped-storage sheet whose renBombeo is not an efficiency (0 < renBombeo <= 1).
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  // Also refuses a sheet that is not a pumped-storage sheet or whose renBombeo is not an efficiency.
  void cambioFichaPD() override;
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void InicioCronica() override;
  void PrepararPaso_ps() override;
  void ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) override;
  void CargarCoeficientesLP(TSimplex& spx) override;
  void FijarCotasLP(TSimplex& spx) override;
  // Raises when a block pumps and generates more than kUmbralSimultaneo each, naming the plant,
  // the step and the block after the counter.
  void LeerSolucionLP(TSimplex& spx) override;
  // Solutions this plant read in the current dispatch of the step (1 at its first iteration); it
  // labels the message of a plant that pumps and generates at once, so that the text is the same
  // whichever thread or copy dispatches.
  int64_t LecturasDelDespacho() const { return lecturasDelDespacho_; }
  bool NombreColumnaLP(int32_t j, std::string& nombre_) const override;
  void cargarErogadoEnFila(int32_t fila, NReal coef, NReal cvAgua, TSimplex& spx) const override;

  const TFichaHidroConBombeo& fichaBombeo() const { return static_cast<const TFichaHidroConBombeo&>(*pa); }
 private:
  int64_t lecturasDelDespacho_ = 0;
};

// Start procedure of the unit: registers THidroConBombeo and TFichaHidroConBombeo (once).
void uHidroConBombeo_Inicializar();
