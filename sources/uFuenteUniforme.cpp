/*
 * Draws one value per call, uniform between the limits of the sheet in force, or gives their
 * midpoint when an expected value is asked for. The generator is built while memory is prepared,
 * so that must come before the first draw.
 */
#include "sources/uFuenteUniforme.h"

#include <mutex>
#include <ostream>

#include "model/uauxiliares.h"

void TFichaFuenteUniforme::Rec(Schema<TFichaFuenteUniforme> s) {
  TFichaLPD::Rec(s);
  s.add("minimo", &TFichaFuenteUniforme::minimo, {0}, "0.0");
  s.add("maximo", &TFichaFuenteUniforme::maximo, {0}, "0.0");
}

std::string TFichaFuenteUniforme::DescClase() const { return "Ficha de Fuente uniforme"; }

std::string TFichaFuenteUniforme::InfoAd() const {
  return "Mínimo= " + NRealToStrGeneral(minimo, 10) + ", " + "Máximo= " + NRealToStrGeneral(maximo, 10);
}

void TFichaFuenteUniforme::EscribirFilaParametros(std::ostream& f) const {
  f << NRealToStrGeneral(minimo, 10) << '\t' << NRealToStrGeneral(maximo, 10);
}

void TFuenteUniforme::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  // The base preparation goes first; the distribution is then tied to this source's madreUniforme.
  TFuenteConFichaActual::PrepararMemoria(catalogo, globs_);
  distribucion = std::make_unique<Tf_ddpUniformeRand3>(madreUniforme.get(), 0);
}

void TFuenteUniforme::SortearBornera(TDAofNReal& b) {
  if (fichaActual == nullptr || b.empty()) return;
  const NReal u = distribucion->rnd();
  // Scales the unit draw to the sheet's range: with limits 10 and 30, u = 0.25 gives 20 * 0.25 +
  // 10 = 15.
  b[0] = (fichaActual->maximo - fichaActual->minimo) * u + fichaActual->minimo;
}

void TFuenteUniforme::ValorEsperadoBornera(TDAofNReal& b) {
  if (fichaActual == nullptr || b.empty()) return;
  // Takes no number from the random stream.
  b[0] = (fichaActual->minimo + fichaActual->maximo) * 0.5;
}

void uFuenteUniforme_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uFuentesAleatorias_Inicializar();
    RegistrarClase<TFuenteUniforme>("TFuenteUniforme");
    RegistrarClase<TFichaFuenteUniforme>("TFichaFuenteUniforme");
  });
}
