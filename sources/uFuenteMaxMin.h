// A source whose output is the maximum (or minimum) of a base value and a terminal.
#pragma once

#include "sources/uFuentesAleatorias.h"

// One dated set of parameters: the base value, the direction of the limit and the terminal
// compared with it.
class TFichaFuenteMaxMin : public TFichaLPD {
 public:
  NReal valorBase = 0.0;
  // True takes the larger of the two, so valorBase acts as a floor; false takes the smaller, so it
  // acts as a ceiling.
  bool esMaximo = false;
  Ref<TFuenteAleatoria> fuente;
  std::string borne;

  TFichaFuenteMaxMin() = default;
  TFichaFuenteMaxMin(int32_t capa_, NReal fecha_, NReal valorBase_, bool esMaximo_, TFuenteAleatoria* fuente_,
                     std::string borne_)
      : TFichaLPD(capa_, std::make_unique<TFecha>(fecha_), nullptr), valorBase(valorBase_), esMaximo(esMaximo_),
        fuente(fuente_), borne(std::move(borne_)) {}

  static void Rec(Schema<TFichaFuenteMaxMin> s);
  std::string DescClase() const override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

class TFuenteMaxMin : public TFuenteConFichaActual<TFichaFuenteMaxMin> {
 public:
  // Index of the sheet's terminal in the other source's bornera; while it is -1
  // CalcularSalidasDelPaso changes nothing.
  int32_t idBorneFuente = -1;

  using TFuenteConFichaActual::TFuenteConFichaActual;

  static void Rec(Schema<TFuenteMaxMin> s) { TFuenteAleatoriaConFichas::Rec(s); }
  std::string DescClase() const override { return "Fuente maxmin"; }
  void SortearBornera(TDAofNReal& b) override;
  // Gives the same 0 as the draw; the limited value comes from CalcularSalidasDelPaso in this case
  // as well.
  void ValorEsperadoBornera(TDAofNReal& b) override { SortearBornera(b); }
  void CalcularSalidasDelPaso() override;
  bool DependeDe(const TFuenteAleatoria* fuente) const override;
  void cambioFichaPD() override;
};

// Registers TFuenteMaxMin, then TFichaFuenteMaxMin (once).
void uFuenteMaxMin_Inicializar();
