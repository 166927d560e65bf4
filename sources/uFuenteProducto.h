// A source whose output is the product of two terminals of other sources.
#pragma once

#include "sources/uFuentesAleatorias.h"

class TFichaFuenteProducto : public TFichaLPD {
 public:
  Ref<TFuenteAleatoria> fuenteA;
  Ref<TFuenteAleatoria> fuenteB;
  std::string borneA;
  std::string borneB;

  TFichaFuenteProducto() = default;
  TFichaFuenteProducto(int32_t capa_, NReal fecha_, TFuenteAleatoria* fuenteA_, std::string borneA_,
                       TFuenteAleatoria* fuenteB_, std::string borneB_)
      : TFichaLPD(capa_, std::make_unique<TFecha>(fecha_), nullptr), fuenteA(fuenteA_), fuenteB(fuenteB_),
        borneA(std::move(borneA_)), borneB(std::move(borneB_)) {}

  static void Rec(Schema<TFichaFuenteProducto> s);
  std::string DescClase() const override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

class TFuenteProducto : public TFuenteConFichaActual<TFichaFuenteProducto> {
 public:
  int32_t idBorneA = -1;
  int32_t idBorneB = -1;

  using TFuenteConFichaActual::TFuenteConFichaActual;

  static void Rec(Schema<TFuenteProducto> s) { TFuenteAleatoriaConFichas::Rec(s); }
  std::string DescClase() const override { return "Fuente producto"; }
  void SortearBornera(TDAofNReal& b) override;
  void ValorEsperadoBornera(TDAofNReal& b) override { SortearBornera(b); }
  void CalcularSalidasDelPaso() override;
  bool DependeDe(const TFuenteAleatoria* fuente) const override;
  // Resolves the new sheet's terminals; a terminal that is not published is refused.
  void cambioFichaPD() override;
};

// Registers TFuenteProducto, then TFichaFuenteProducto (once).
void uFuenteProducto_Inicializar();
