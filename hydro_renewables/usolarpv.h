// TSolarPV: a photovoltaic plant of identical units. The hourly clearness index of a source
// terminal becomes, through the irradiance model of the sheet in force (site, panel geometry,
// module power), the power of one unit limited by its inverter; then the block-power pattern of
// the wind farm: generable power per block, one zero-cost column per block bounded by it and by
// the inverters of the available units.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <typeinfo>

#include "hydro_renewables/uParqueEolico.h"
#include "model/ufichasolarpv.h"

inline constexpr const char* rsgeneradorsolarpv = "Generador Solar PV";

class TSolarPV : public TGeneradorPorPostes {
 public:
  Ref<TFuenteAleatoria> indiceClaridad;
  std::string borneIndiceClaridad;

  TFichaSolarPV* pa = nullptr;  // kept by the sheet updater
  NReal Pdisp = 0.0;            // inverters of the available units [MW]
  bool sinPotencia = true;
  int32_t idBorne = -1;
  int32_t idFuncion = -1;
  std::unique_ptr<TFRenR_GranjaSolar> granja;  // the wrapper registered on the source reads it
  NReal IndiceClaridad = 0.0, Irradiancia_p_horizontal = 0.0, Irradiancia_p_inclinado = 0.0;

  TSolarPV() = default;
  // Owns lpd_ (its sheets are TFichaSolarPV).
  TSolarPV(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
           std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_, TFuenteAleatoria* fuente_, std::string borne_,
           std::unique_ptr<TFichasLPD> lpd_);
  ~TSolarPV() override;

  static void Rec(Schema<TSolarPV> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override { return {}; }
  std::string DescClase() const override { return rsgeneradorsolarpv; }
  const std::type_info& ClaseDeFicha() const override { return typeid(TFichaSolarPV); }
  void PubliVars() override;
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void RegistrarFichas(TCatalogoReferencias* catalogo) override;

  void SortearDisponibilidad(bool sortear) override;
  void PrepararPaso_ps() override;
  void ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) override;
  void VolcarDatosDelPaso(std::ostream& f, char separador) override;
  NReal FactorDisponibilidad(int32_t) const override { return pa != nullptr ? pa->disp : 0.0; }
  NReal TiempoDeReparacionHoras(int32_t) const override { return pa != nullptr ? pa->tRepHoras : 0.0; }
};

// Start procedure of the unit: registers TSolarPV (the sheet's unit registers TFichaSolarPV).
void usolarpv_Inicializar();
