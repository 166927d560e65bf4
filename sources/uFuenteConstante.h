// A source whose single output is the constant of the sheet in force.
#pragma once

#include "sources/uFuentesAleatorias.h"

class TFichaFuenteConstante : public TFichaLPD {
 public:
  NReal valor = 0.0;

  TFichaFuenteConstante() = default;
  TFichaFuenteConstante(int32_t capa_, NReal fecha_, NReal valor_)
      : TFichaLPD(capa_, std::make_unique<TFecha>(fecha_), nullptr), valor(valor_) {}

  static void Rec(Schema<TFichaFuenteConstante> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string DescClase() const override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

class TFuenteConstante : public TFuenteConFichaActual<TFichaFuenteConstante> {
 public:
  using TFuenteConFichaActual::TFuenteConFichaActual;

  static void Rec(Schema<TFuenteConstante> s) { TFuenteAleatoriaConFichas::Rec(s); }
  std::string DescClase() const override { return "Fuente constante"; }
  // The value is written once per chronicle or sheet change.
  void SortearBornera(TDAofNReal& b) override;
  void ValorEsperadoBornera(TDAofNReal& b) override { SortearBornera(b); }
  void cambioFichaPD() override { AnularValoresVigentes(); }
};

// Registers TFuenteConstante, then TFichaFuenteConstante (once).
void uFuenteConstante_Inicializar();
