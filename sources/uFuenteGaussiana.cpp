/*
 * Draws one normally distributed value per call from the mean and spread of the sheet in force.
 * PrepararMemoria builds the generator that SortearBornera then uses, so it has to run before the
 * first draw. ValorEsperadoBornera takes the same place when only the mean is wanted.
 */
#include "sources/uFuenteGaussiana.h"

#include <mutex>
#include <ostream>

#include "model/uauxiliares.h"

void TFichaFuenteGaussiana::Rec(Schema<TFichaFuenteGaussiana> s) {
  TFichaLPD::Rec(s);
  s.add("valorEsperado", &TFichaFuenteGaussiana::valorEsperado, {0}, "0.0");
  s.add("varianza", &TFichaFuenteGaussiana::varianza, {0}, "0.0");
}

std::string TFichaFuenteGaussiana::DescClase() const { return "Ficha de Fuente Gaussiana"; }

std::string TFichaFuenteGaussiana::InfoAd() const {
  return "ValorEsperado= " + NRealToStrGeneral(valorEsperado, 10) + ", " + "Varianza= " + NRealToStrGeneral(varianza, 10);
}

void TFichaFuenteGaussiana::EscribirFilaParametros(std::ostream& f) const {
  f << NRealToStrGeneral(valorEsperado, 10) << '\t' << NRealToStrGeneral(varianza, 10);
}

void TFuenteGaussiana::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TFuenteConFichaActual::PrepararMemoria(catalogo, globs_);
  // madreUniforme keeps its ownership; the distribution receives just a raw pointer to it.
  distribucion = std::make_unique<Tf_ddp_GaussianaNormal>(madreUniforme.get(), 0);
}

void TFuenteGaussiana::SortearBornera(TDAofNReal& b) {
  if (fichaActual == nullptr || b.empty()) return;
  // With valorEsperado = 10, varianza = 2 and a draw of -0.5 the output is 10 + 2 · (-0.5) = 9.
  b[0] = fichaActual->valorEsperado + fichaActual->varianza * distribucion->rnd();
}

void TFuenteGaussiana::ValorEsperadoBornera(TDAofNReal& b) {
  if (fichaActual == nullptr || b.empty()) return;
  // Does not call rnd(), so asking for the expected value leaves the random sequence where it was.
  b[0] = fichaActual->valorEsperado;
}

void uFuenteGaussiana_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uFuentesAleatorias_Inicializar();
    RegistrarClase<TFuenteGaussiana>("TFuenteGaussiana");
    RegistrarClase<TFichaFuenteGaussiana>("TFichaFuenteGaussiana");
  });
}
