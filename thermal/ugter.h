// TGTer: the base of every thermal generator. A generator at one node with its dated parameter
// sheets (case key "lpd"), a constructor shared by every thermal kind, and the two cells of the
// firm-power tables.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "actors/uGeneradores.h"
#include "model/ufichasLPD.h"

class TNodo;
class TFuenteAleatoria;
class TFuenteAleatoria_Borne;
class TFichaForzamientos;

class TGTer : public TGenerador {
 public:
  TGTer() = default;
  // The plant takes both sheet lists and becomes their owner.
  TGTer(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
        std::unique_ptr<TFichasLPD> lpdUnidades_, std::unique_ptr<TFichasLPD> lpd_, TNodo* nodo_,
        bool flg_CalcularGradienteDeInversion_, NReal TonCO2xMWh_, bool LowCostMustRun_,
        bool CleanDevelopmentMechanism_);

  static void Rec(Schema<TGTer> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string DescClase() const override { return "Generador térmico"; }

  // A TAB, then for tipo 0 the plant's name, for 1 "[MW]", for any other "PFirme". No line end.
  virtual void EscribirEncabezadoPFirme(std::ostream& f, int32_t tipo);
  // A TAB and PotenciaFirme in the default real text. No line end.
  virtual void EscribirPFirme(std::ostream& f);
};

// Position of terminal borne in fuente's terminal array, resolved once into idBorne. A terminal the
// source does not publish raises EBorneSinDefinir naming quien (no console wait, never -1).
int32_t ResolverBorneTermico(TFuenteAleatoria& fuente, const std::string& borne, int32_t& idBorne,
                             const std::string& quien);
// The same for a terminal reference of a sheet's list.
int32_t ResolverBorneTermico(TFuenteAleatoria_Borne& b, const std::string& quien);
// Current value of a terminal reference.
NReal ValorBorneTermico(TFuenteAleatoria_Borne& b, const std::string& quien);
// The fuel-price index of the step: the terminal's current value, 1 without a source.
NReal IndicePreciosTermico(TFuenteAleatoria* fuente, const std::string& borne, int32_t& idBorne,
                           const std::string& quien);

// Commitment of an on/off plant under a forcing of power F: units A = min(N, ceil(F / PMax)) and
// the power above the minimum max(0, F - A x PMin). A forced power above N x PMax is refused,
// naming the plant.
struct TForzamientoOnOff {
  int32_t A = 0;
  NReal PSobreMinimo = 0.0;
};
TForzamientoOnOff CalcularForzamientoOnOff(NReal F, int32_t N, NReal PMin, NReal PMax, const std::string& quien);
// The forced power of the sheet (its first power value, 0 when it has none).
NReal PotenciaForzada(const TFichaForzamientos* f);

class TSimplex;
// Marginal value of a plant's power limit row (capacity x units - power >= 0) per MWh of a block
// of dur hours: the row's multiplier, positive while the limit binds.
NReal MarginalDelLimite(const TSimplex& spx, int32_t fila, NReal dur);
