// A one-machine thermal plant on or off for whole time steps that must stay on for at least
// minimoNPasosOn steps after a start and off for at least minimoNPasosOff steps after a stop. The
// time on or off so far is a discrete state of the optimiser; in a step where the machine may
// switch, the problem prices the switch with its start or stop costs and the change of future cost.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "model/ufichasLPD.h"
#include "numerics/usimplex.h"
#include "thermal/ugter.h"

class TFuenteAleatoria;

// Without payments: they stay 0.
class TFichaGTer_OnOffPorPaso_ConRestricciones : public TFichaGTer {
 public:
  NReal PMin = 0.0;
  NReal PMax = 0.0;
  NReal cv_min = 0.0;
  NReal cv = 0.0;
  NInt minimoNPasosOn = 0;
  NInt minimoNPasosOff = 0;
  bool decisionOnOff_PorCiclo = false;
  bool decisionOffOn_PorCiclo = false;
  NReal costoArranque = 0.0;
  NReal costoParada = 0.0;
  NReal costoPorPasoOn = 0.0;
  NReal costoPorPasoOff = 0.0;

  TFichaGTer_OnOffPorPaso_ConRestricciones() = default;
  TFichaGTer_OnOffPorPaso_ConRestricciones(int32_t capa_, std::unique_ptr<TFecha> fecha_,
                                           std::unique_ptr<TPeriodicidad> periodicidad_, NReal PMin_, NReal PMax_,
                                           NReal cv_min_, NReal cv_, TFuenteAleatoria* indice_, std::string borne_,
                                           NReal disp_, NReal tRepHoras_, bool HayRestriccionEmax_, NReal Emax_,
                                           NInt minimoNPasosOn_, NInt minimoNPasosOff_, bool decisionOnOff_PorCiclo_,
                                           bool decisionOffOn_PorCiclo_, NReal costoArranque_, NReal costoParada_,
                                           NReal costoPorPasoOn_, NReal costoPorPasoOff_);

  static void Rec(Schema<TFichaGTer_OnOffPorPaso_ConRestricciones> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;

 private:
  bool decisionPasosOnPorCiclo_ = false;   // older names, read into the current flags
  bool decisionPasosOffPorCiclo_ = false;
};

// The on/off counter x: x >= 1 on for x steps, x <= 0 off for 1 - x steps.
struct TReglasOnOff {
  int32_t mOn = 1, mOff = 1;
  bool cicloOn = false, cicloOff = false;
};
// Point of the state grid (0 .. mOn + mOff - 1) of counter x, folded as the rules say.
int32_t IndiceOnOff(int32_t x, const TReglasOnOff& r);
// Whether the machine may switch in a step that starts at counter x.
bool PasoDeDecisionOnOff(int32_t x, const TReglasOnOff& r);
// Counter after the step, change (+1 start, -1 stop, 0 none) and on/off costs of the step.
struct TTransicionOnOff {
  int32_t xSiguiente = 0;
  int32_t cambio = 0;
  NReal costo = 0.0;
};
TTransicionOnOff TransicionOnOff(int32_t x, bool comprometida, const TFichaGTer_OnOffPorPaso_ConRestricciones& f);

class TGTer_OnOffPorPaso_ConRestricciones : public TGTerDeUnidades<TFichaGTer_OnOffPorPaso_ConRestricciones> {
 public:
  NInt xOnOff_AlInicio = 0;

  NInt xOnOff = 0;
  NInt xOnOff_Siguiente = 0;
  NInt NMaqsDespachadas_EstePaso = 0;
  NInt NMaqsDespachadas_PasoAnterior = 0;
  bool pasoDeDecision = false;
  int32_t cambio = 0;
  NInt NMaqsDisponibles = 0;  // taking part in the step (0 when off without the right to start)
  NInt NMaqsSorteadas = 0;    // as drawn for the step
  NReal PMaxDisponible = 0.0;
  NReal PMin = 0.0;
  NReal PxMax = 0.0;
  NReal c0 = 0.0;  // [USD/h] at the minimum
  NReal cv = 0.0;  // [USD/MWh] above the minimum
  NReal CostoVariable = 0.0;
  NReal CostoAPP = 0.0;
  NReal PMediaDespachada = 0.0;
  NReal e = 0.0;  // discounted change of future cost of a switch, as priced [USD]

  TGTer_OnOffPorPaso_ConRestricciones() = default;
  TGTer_OnOffPorPaso_ConRestricciones(int32_t capa_, std::string nombre_, const TFecha* nacimiento_,
                                      const TFecha* muerte_, std::unique_ptr<TFichasLPD> lpdUnidades_,
                                      std::unique_ptr<TFichasLPD> lpd_, TNodo* nodo_, NInt xOnOff_AlInicio_);

  static void Rec(Schema<TGTer_OnOffPorPaso_ConRestricciones> s);
  // Refuses minimum counts below 1 and sheets whose counts differ.
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string DescClase() const override {
    return "Generador térmico con encendido y apagado por paso de tiempo restringido";
  }

  TARVEX_GTER_OPERACIONES_DEL_PASO
  TARVEX_GTER_OPERACIONES_DE_ESTADO
  void DumpEstado(std::ostream& f) override;
  void InicioCronica() override;

  void PrepararPaso_ps() override;
  void CalcularPMediaDespachada() override;
  bool NombreFilaLP(int32_t i, std::string& nombre_) const override;

  // The rules of the sheet in force (of the first sheet before any is in force).
  TReglasOnOff Reglas() const;

 private:
  std::shared_ptr<TListaAcoplesVEntera> acoples = std::make_shared<TListaAcoplesVEntera>();
  int32_t nColumnas() const { return globs->NPostes + (pasoDeDecision ? 1 : 0); }
  void validarMinimos() const;
};

// Start procedure of the unit: registers TGTer_OnOffPorPaso_ConRestricciones and its sheet (once).
void ugter_onoffporpaso_conrestricciones_Inicializar();
