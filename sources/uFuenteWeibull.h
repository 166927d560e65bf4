// A Weibull source: draws of a Weibull distribution with the sheet's mean and shape.
#pragma once

#include <memory>

#include "numerics/fddp.h"
#include "sources/uFuentesAleatorias.h"

class TFichaFuenteWeibull : public TFichaLPD {
 public:
  NReal valorEsperado = 0.0;
  NReal constanteK = 0.0;

  TFichaFuenteWeibull() = default;
  TFichaFuenteWeibull(int32_t capa_, NReal fecha_, NReal valorEsperado_, NReal constanteK_)
      : TFichaLPD(capa_, std::make_unique<TFecha>(fecha_), nullptr), valorEsperado(valorEsperado_),
        constanteK(constanteK_) {}

  static void Rec(Schema<TFichaFuenteWeibull> s);
  std::string DescClase() const override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

class TFuenteWeibull : public TFuenteConFichaActual<TFichaFuenteWeibull> {
 public:
  std::unique_ptr<Tf_ddp_Weibull> distribucion;  // on the source's own stream

  using TFuenteConFichaActual::TFuenteConFichaActual;

  static void Rec(Schema<TFuenteWeibull> s) { TFuenteAleatoriaConFichas::Rec(s); }
  std::string DescClase() const override { return "Fuente de Weibull"; }
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void SortearBornera(TDAofNReal& b) override;
  void ValorEsperadoBornera(TDAofNReal& b) override;
  // Takes the new sheet's mean and shape; a shape that is not positive is refused.
  void cambioFichaPD() override;
};

// Registers TFuenteWeibull, then TFichaFuenteWeibull (once).
void uFuenteWeibull_Inicializar();
