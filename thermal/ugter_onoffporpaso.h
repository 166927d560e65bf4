// Thermal plant of identical units with a technical minimum, committed per time step: the
// dispatch chooses an integer number of machines, the same in every block of the step; each
// committed machine produces between PMin and PMax. Cost per hour at the minimum plus an
// incremental cost per MWh above it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "model/ufichasLPD.h"
#include "numerics/usimplex.h"
#include "thermal/ugter.h"

class TFuenteAleatoria;

// The sheet of the on/off kinds: identical units with a technical minimum PMin, the cost per MWh
// at the minimum cv_min and above it cv (both scaled by the fuel-price index) and a cost
// cv_NoCombustible added after the scaling.
class TFichaGTer_OnOff : public TFichaGTer {
 public:
  NReal PMin = 0.0;
  NReal PMax = 0.0;
  NReal cv_min = 0.0;
  NReal cv = 0.0;
  NReal cv_NoCombustible = 0.0;

  TFichaGTer_OnOff() = default;
  TFichaGTer_OnOff(int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_,
                   NReal PMin_, NReal PMax_, NReal cv_min_, NReal cv_, NReal cv_NoCombustible_,
                   TFuenteAleatoria* indice_, std::string borne_, NReal disp_, NReal tRepHoras_,
                   bool HayRestriccionEmax_, NReal Emax_, NReal PagoPorDisponibilidad_, NReal PagoPorEnergia_);

  // PMin, PMax, cv_min, cv and, with noCombustible, cv_NoCombustible (from file 111).
  static void RecCostos(Schema<TFichaGTer_OnOff> s, bool noCombustible = true);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

class TFichaGTer_OnOffPorPaso : public TFichaGTer_OnOff {
 public:
  using TFichaGTer_OnOff::TFichaGTer_OnOff;

  static void Rec(Schema<TFichaGTer_OnOffPorPaso> s);
};

// Texts and cells shared by the on/off sheets.
std::string InfoAdOnOff(NReal PMin, NReal PMax, NReal cv_min, NReal cv, NReal disp, NReal tRepHoras);
// PMin, PMax, cv_min, the mean cost at full load (cv when PMax is 0), cv and disp; no line end.
void CeldasOnOff(std::ostream& f, NReal PMin, NReal PMax, NReal cv_min, NReal cv, NReal disp);

// The step's costs of an on/off sheet pa at the fuel-price index of the step: the power range
// above the minimum, the cost per hour of a machine at its minimum, the incremental cost and the
// energy payment.
template <class F>
void CostosDelPasoOnOff(F& pa, const std::string& nombre, NReal& PMin, NReal& PxMax, NReal& c0, NReal& cv, NReal& cve) {
  const NReal f = IndicePreciosTermico(pa.indicePreciosPorCombustible.get(), pa.bornePreciosPorCombustible,
                                       pa.idBornePreciosPorCombustible, nombre);
  PMin = pa.PMin;
  PxMax = pa.PMax - pa.PMin;
  c0 = (pa.cv_min * f + pa.cv_NoCombustible) * PMin;
  cv = pa.cv * f + pa.cv_NoCombustible;
  cve = pa.PagoPorEnergia_USD_MWh * f;
}

// The problem of a plant committed for the whole step: the power above the minimum per block from
// ivar and the machines committed at ivar + NPostes, the blocks' power limits from ires and, with
// tope, the energy cap Emax at ires + NPostes.
void CargarOnOffPorPaso(TSimplex& spx, const TGlobs& g, int32_t filaNodo, int32_t ivar, int32_t ires, NReal PMin,
                        NReal PxMax, NReal c0, NReal cv, bool tope, NReal Emax);

// Names of an on/off plant's columns committed per step: the blocks' power from ivar, then the
// machines.
std::string NombreColumnaOnOffPorPaso(int32_t j, int32_t ivar, int32_t NPostes, const std::string& nombre);
// Names of an on/off plant's rows: nLimites power limits from ires, then the energy cap with tope.
bool NombreFilaOnOff(int32_t i, int32_t ires, int32_t nLimites, bool tope, const std::string& nombre,
                     std::string& nombre_);

// The step dump lines of the on/off kinds, then an empty line.
void VolcarDatosOnOff(std::ostream& f, char separador, NReal c0, NReal cv, NReal PMin, NReal PMaxFicha, NReal PxMax,
                      NReal PMaxDisponible, NInt NMaqsDisponibles, bool tope, NReal Emax);

class TGTer_OnOffPorPaso : public TGTerDeUnidades<TFichaGTer_OnOffPorPaso> {
 public:
  NReal PMin = 0.0;
  NReal PxMax = 0.0;
  NReal c0 = 0.0;   // [USD/h] of one machine at its minimum
  NReal cv = 0.0;   // [USD/MWh] above the minimum
  NReal cve = 0.0;  // [USD/MWh]
  NInt NMaqsDisponibles = 0;
  NReal PMaxDisponible = 0.0;
  NReal PMediaDespachada = 0.0;
  NInt NMaqsDespachadas = 0;
  TDAofNReal Costo;

  using TGTerDeUnidades<TFichaGTer_OnOffPorPaso>::TGTerDeUnidades;

  std::string DescClase() const override { return "Generador térmico con encendido y apagado por paso de tiempo"; }

  TARVEX_GTER_OPERACIONES_DEL_PASO
  void PrepararPaso_ps() override;
  void CalcularPMediaDespachada() override;
  bool NombreFilaLP(int32_t i, std::string& nombre_) const override;

 private:
  std::shared_ptr<TListaAcoplesVEntera> acoples = std::make_shared<TListaAcoplesVEntera>();
};

// Start procedure of the unit: registers TGTer_OnOffPorPaso and its sheet (once).
void ugter_onoffporpaso_Inicializar();
