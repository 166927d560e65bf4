// A source that passes terminal C when terminal A exceeds terminal B, else terminal D.
#pragma once

#include "sources/uFuentesAleatorias.h"

// One dated set of parameters: four sources, each paired by letter with the name of one of its
// terminals.
class TFichaFuenteSelector : public TFichaLPD {
 public:
  // The same source may stand under several letters, for instance to compare one of its terminals
  // and pass another.
  Ref<TFuenteAleatoria> fuenteA, fuenteB, fuenteC, fuenteD;
  std::string borneA, borneB, borneC, borneD;

  TFichaFuenteSelector() = default;
  // Takes source and terminal in pairs, in the order A, B, C, D; swapping the last two pairs
  // inverts the choice.
  TFichaFuenteSelector(int32_t capa_, NReal fecha_, TFuenteAleatoria* a, std::string ba, TFuenteAleatoria* b,
                       std::string bb, TFuenteAleatoria* c, std::string bc, TFuenteAleatoria* d, std::string bd)
      : TFichaLPD(capa_, std::make_unique<TFecha>(fecha_), nullptr), fuenteA(a), fuenteB(b), fuenteC(c), fuenteD(d),
        borneA(std::move(ba)), borneB(std::move(bb)), borneC(std::move(bc)), borneD(std::move(bd)) {}

  static void Rec(Schema<TFichaFuenteSelector> s);
  std::string DescClase() const override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

class TFuenteSelector : public TFuenteConFichaActual<TFichaFuenteSelector> {
 public:
  // Positions in the bornera of the source with the same letter, valid for the sheet in force; -1
  // until cambioFichaPD resolves them.
  int32_t idBorneA = -1, idBorneB = -1, idBorneC = -1, idBorneD = -1;

  using TFuenteConFichaActual::TFuenteConFichaActual;

  static void Rec(Schema<TFuenteSelector> s) { TFuenteAleatoriaConFichas::Rec(s); }
  std::string DescClase() const override { return "Fuente Selector"; }
  // The draw writes 0: the value comes in CalcularSalidasDelPaso.
  void SortearBornera(TDAofNReal& b) override;
  // The expected value is likewise left at 0 here and gets its real content from the same later
  // comparison.
  void ValorEsperadoBornera(TDAofNReal& b) override { SortearBornera(b); }
  void CalcularSalidasDelPaso() override;
  bool DependeDe(const TFuenteAleatoria* fuente) const override;
  void cambioFichaPD() override;
};

// Registers TFuenteSelector, then TFichaFuenteSelector (once).
void uFuenteSelector_Inicializar();
