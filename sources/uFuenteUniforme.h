// A source drawn uniformly between the sheet's minimum and maximum.
#pragma once

#include <memory>

#include "numerics/fddp.h"
#include "sources/uFuentesAleatorias.h"

// Holds the limits in dated sheets and the generator in the source, so a change of sheet alters
// the range without touching the random sequence. The limits are read from the sheet at each draw
// and are not copied into the source.
class TFichaFuenteUniforme : public TFichaLPD {
 public:
  // With both limits left at zero, the output is a constant zero.
  NReal minimo = 0.0;
  NReal maximo = 0.0;

  TFichaFuenteUniforme() = default;
  TFichaFuenteUniforme(int32_t capa_, NReal fecha_, NReal minimo_, NReal maximo_)
      : TFichaLPD(capa_, std::make_unique<TFecha>(fecha_), nullptr), minimo(minimo_), maximo(maximo_) {}

  static void Rec(Schema<TFichaFuenteUniforme> s);
  std::string DescClase() const override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

class TFuenteUniforme : public TFuenteConFichaActual<TFichaFuenteUniforme> {
 public:
  // Null until PrepararMemoria builds it, so drawing needs that call first.
  std::unique_ptr<Tf_ddpUniformeRand3> distribucion;  // on the source's own stream

  using TFuenteConFichaActual::TFuenteConFichaActual;

  static void Rec(Schema<TFuenteUniforme> s) { TFuenteAleatoriaConFichas::Rec(s); }
  std::string DescClase() const override { return "Fuente uniforme"; }
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void SortearBornera(TDAofNReal& b) override;
  void ValorEsperadoBornera(TDAofNReal& b) override;
  // Cancelling the values in force is enough, since the next draw or expected value reads the new
  // limits itself.
  void cambioFichaPD() override { AnularValoresVigentes(); }
};

// Registers TFuenteUniforme, then TFichaFuenteUniforme (once).
void uFuenteUniforme_Inicializar();
