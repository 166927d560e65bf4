// A one-machine on/off plant whose on/off state carries over from step to step: a start costs
// costo_arranque, a stop costo_parada, and a change of state before the minimum time on or off has
// elapsed carries a penalty in simulation. The state is a discrete variable of the optimiser; each
// step's problem prices a change with the difference of future cost between the two states.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "model/ufichasLPD.h"
#include "numerics/usimplex.h"
#include "thermal/ugter.h"
#include "thermal/ugter_onoffporpaso.h"

class TFuenteAleatoria;

class TFichaGTer_ArranqueParada : public TFichaGTer_OnOff {
 public:
  NReal costo_arranque = 0.0;  // [USD] per start
  NReal costo_parada = 0.0;    // [USD] per stop
  NInt MinHorasON = 0;
  NInt MinHorasOFF = 0;
  NReal PenalidadONOFF = 0.0;  // [USD] of a change inside the minimum time

  TFichaGTer_ArranqueParada() = default;
  TFichaGTer_ArranqueParada(int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_,
                            NReal PMin_, NReal PMax_, NReal cv_min_, NReal cv_, NReal cv_NoCombustible_,
                            TFuenteAleatoria* indice_, std::string borne_, NReal disp_, NReal tRepHoras_,
                            NReal costo_arranque_, NReal costo_parada_, bool HayRestriccionEmax_, NReal Emax_,
                            NInt MinHorasON_, NInt MinHorasOFF_, NReal PenalidadONOFF_, NReal PagoPorDisponibilidad_,
                            NReal PagoPorEnergia_);

  static void Rec(Schema<TFichaGTer_ArranqueParada> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

class TGTer_ArranqueParada : public TGTerDeUnidades<TFichaGTer_ArranqueParada> {
 public:
  bool encendidoAlInicio = false;
  std::unique_ptr<TFecha> FechaCambioEstado_ini;  // last change of state before the simulation

  NReal PMin = 0.0;
  NReal PxMax = 0.0;
  NReal c0 = 0.0;
  NReal cv = 0.0;
  NReal cve = 0.0;
  NInt NMaqsDisponibles = 0;
  NReal PMaxDisponible = 0.0;
  NReal PMediaDespachada = 0.0;
  NInt A = 0;  // state at the start of the step
  NInt x = 0;  // committed by the step's solution: the next state
  NReal X_HorasHisteresisAP = 0.0;
  NReal horasHisteresisSiguiente = 0.0;
  bool falla = false;  // failure flag of the step (optimisation only)
  NReal dCF = 0.0;     // cost of changing the state in this step, as priced [USD]
  NInt n = 0;          // machines allowed in the problem

  TGTer_ArranqueParada() : FechaCambioEstado_ini(std::make_unique<TFecha>()) {}
  TGTer_ArranqueParada(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                       std::unique_ptr<TFichasLPD> lpdUnidades_, std::unique_ptr<TFichasLPD> lpd_, TNodo* nodo_,
                       bool encendidoAlInicio_, NReal FechaCambioEstado_ini_);

  static void Rec(Schema<TGTer_ArranqueParada> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string DescClase() const override { return "GTer con costos arranque/parada"; }

  // RegistrarFichas refuses a plant with more than one operable unit in any unit sheet in force
  // during the run.
  TARVEX_GTER_OPERACIONES_DEL_PASO
  TARVEX_GTER_OPERACIONES_DE_ESTADO
  void EscribirEstadoOpt(std::ostream& f) override;
  void EscribirValorOpt(std::ostream& f) override;
  void DumpEstado(std::ostream& f) override;
  void InicioCronica() override;

  void PrepararPaso_ps() override;
  void CalcularPMediaDespachada() override;
  bool NombreFilaLP(int32_t i, std::string& nombre_) const override;

 private:
  std::shared_ptr<TListaAcoplesVEntera> acoples = std::make_shared<TListaAcoplesVEntera>();
};

// Start procedure of the unit: registers TGTer_ArranqueParada and its sheet (once).
void ugter_arranqueparada_Inicializar();
