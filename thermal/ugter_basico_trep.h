// Basic thermal plant of one unit whose availability is a state of the optimiser: available or
// failed, moving between the two from step to step as a two-state Markov chain whose repair and
// failure probabilities per step follow from the availability factor and the mean repair time.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "model/ufichasLPD.h"
#include "thermal/ugter.h"

class TFuenteAleatoria;

// Its energy payment is not scaled by the fuel-price index.
class TFichaGTer_Basico_TRep : public TFichaGTer {
 public:
  NReal PMax = 0.0;
  NReal cv = 0.0;

  TFichaGTer_Basico_TRep() = default;
  TFichaGTer_Basico_TRep(int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_,
                         NReal PMax_, NReal cv_, TFuenteAleatoria* indice_, std::string borne_, NReal disp_,
                         bool HayRestriccionEmax_, NReal Emax_, NReal tRepHoras_, NReal PagoPorDisponibilidad_,
                         NReal PagoPorEnergia_);

  static void Rec(Schema<TFichaGTer_Basico_TRep> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

class TGTer_Basico_TRep : public TGTerDe<TFichaGTer_Basico_TRep> {
 public:
  NInt NMaqsDisponibles = 0;  // the state: 0 failed, 1 available
  NInt estadoSiguiente = 0;
  NReal alfa = 0.0;  // repair probability per step
  NReal beta = 0.0;  // failure probability per step
  NReal r = 1.1;     // draw of the step (1.1: no transition)
  int32_t nOperables = 0;
  NReal cv = 0.0;
  NReal PMaxDisponible = 0.0;
  NReal PMediaDespachada = 0.0;
  NInt MaxNMaqsDespachadasEnElPaso = 0;
  TDAofNInt NMaqsDespachadas;
  TDAofNReal Costo;

  using TGTerDe<TFichaGTer_Basico_TRep>::TGTerDe;

  std::string DescClase() const override { return "Generador térmico básico con tiempo de reparación"; }

  TARVEX_GTER_OPERACIONES_DEL_PASO
  void DimensionarEstado(int32_t& ixr_, int32_t& ixd_, int32_t& iauxr_, int32_t& iauxd_) override;
  void DeclararVariablesDeEstado(TAdminEstados& CF) override;
  void LeerEstadoDesdeCF() override;
  void EscribirEstadoEnCF(bool evolucionar) override;
  // Installs the next state, also while optimising: the value of a state point then takes the
  // future cost at the drawn next state.
  void RestaurarEstado() override;
  // Available at the start, or drawn available with probability disp when the unit sheet asks
  // for an uncertain start.
  void InicioCronica() override;

  void PrepararPaso_ps() override;
  void CalcularPMediaDespachada() override;
  NReal PotenciaFirme() override;
  bool NombreFilaLP(int32_t i, std::string& nombre_) const override;

  // Transition probabilities of the sheet in force; refuses a sheet whose repair time or
  // availability is not positive.
  void cambioFicha();

 private:
  bool conColumnas() const { return nOperables > 0; }
  bool activa() const { return nOperables > 0 && NMaqsDisponibles != 0; }
};

// Start procedure of the unit: registers TGTer_Basico_TRep and its sheet (once).
void ugter_basico_trep_Inicializar();
