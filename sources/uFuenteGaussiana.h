// A Gaussian source: the sheet's expected value plus `varianza` times a standard normal draw
// (`varianza` acts as the standard deviation, as the program always took it).
#pragma once

#include <memory>

#include "numerics/fddp.h"
#include "sources/uFuentesAleatorias.h"

class TFichaFuenteGaussiana : public TFichaLPD {
 public:
  NReal valorEsperado = 0.0;
  NReal varianza = 0.0;

  TFichaFuenteGaussiana() = default;
  TFichaFuenteGaussiana(int32_t capa_, NReal fecha_, NReal valorEsperado_, NReal varianza_)
      : TFichaLPD(capa_, std::make_unique<TFecha>(fecha_), nullptr), valorEsperado(valorEsperado_), varianza(varianza_) {}

  static void Rec(Schema<TFichaFuenteGaussiana> s);
  std::string DescClase() const override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

class TFuenteGaussiana : public TFuenteConFichaActual<TFichaFuenteGaussiana> {
 public:
  std::unique_ptr<Tf_ddp_GaussianaNormal> distribucion;  // on the source's own stream

  using TFuenteConFichaActual::TFuenteConFichaActual;

  static void Rec(Schema<TFuenteGaussiana> s) { TFuenteAleatoriaConFichas::Rec(s); }
  std::string DescClase() const override { return "Fuente Gaussiana"; }
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void SortearBornera(TDAofNReal& b) override;
  void ValorEsperadoBornera(TDAofNReal& b) override;
  void cambioFichaPD() override { AnularValoresVigentes(); }
};

// Registers TFuenteGaussiana, then TFichaFuenteGaussiana (once).
void uFuenteGaussiana_Inicializar();
