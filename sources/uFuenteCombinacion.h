// A source whose output is a · A + b · B of two terminals of other sources; every published
// terminal carries that value.
#pragma once

#include "sources/uFuentesAleatorias.h"

// One dated set of parameters: a weight, a source and a terminal name for each of the two addends.
class TFichaFuenteCombinacion : public TFichaLPD {
 public:
  NReal a = 0.0;
  NReal b = 0.0;
  Ref<TFuenteAleatoria> fuenteA;
  Ref<TFuenteAleatoria> fuenteB;
  // Terminals are kept by name; their indices live in the source, which looks them up again in
  // cambioFichaPD.
  std::string borneA;
  std::string borneB;

  TFichaFuenteCombinacion() = default;
  // Arguments go addend by addend: weight, source and terminal of A, then those of B.
  TFichaFuenteCombinacion(int32_t capa_, NReal fecha_, NReal a_, TFuenteAleatoria* fuenteA_, std::string borneA_,
                          NReal b_, TFuenteAleatoria* fuenteB_, std::string borneB_)
      : TFichaLPD(capa_, std::make_unique<TFecha>(fecha_), nullptr), a(a_), b(b_), fuenteA(fuenteA_),
        fuenteB(fuenteB_), borneA(std::move(borneA_)), borneB(std::move(borneB_)) {}

  static void Rec(Schema<TFichaFuenteCombinacion> s);
  std::string DescClase() const override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

class TFuenteCombinacion : public TFuenteConFichaActual<TFichaFuenteCombinacion> {
 public:
  // -1 means not resolved yet; while either index is negative SortearBornera leaves its array
  // untouched.
  int32_t idBorneA = -1;
  int32_t idBorneB = -1;

  using TFuenteConFichaActual::TFuenteConFichaActual;

  static void Rec(Schema<TFuenteCombinacion> s) { TFuenteAleatoriaConFichas::Rec(s); }
  std::string DescClase() const override { return "Fuente de combinación"; }
  void SortearBornera(TDAofNReal& b) override;
  // No random number enters the sum, so the expected value is the same formula over the values the
  // other arrays hold now.
  void ValorEsperadoBornera(TDAofNReal& b) override { SortearBornera(b); }
  void CalcularSalidasDelPaso() override;
  bool DependeDe(const TFuenteAleatoria* fuente) const override;
  void cambioFichaPD() override;
};

// Registers TFuenteCombinacion, then TFichaFuenteCombinacion (once).
void uFuenteCombinacion_Inicializar();
