/*
 * Draws values from a Weibull distribution whose mean and shape come from the sheet in force.
 * Memory preparation builds the distribution with provisional parameters, and each sheet change
 * replaces them. A draw therefore follows the sheet only once cambioFichaPD has run for it, while
 * the expected value is read from the sheet directly.
 */
#include "sources/uFuenteWeibull.h"

#include <mutex>
#include <ostream>
#include <stdexcept>

#include "model/uauxiliares.h"

void TFichaFuenteWeibull::Rec(Schema<TFichaFuenteWeibull> s) {
  TFichaLPD::Rec(s);
  s.add("valorEsperado", &TFichaFuenteWeibull::valorEsperado, {0}, "0.0");
  s.add("constanteK", &TFichaFuenteWeibull::constanteK, {0}, "0.0");
}

std::string TFichaFuenteWeibull::DescClase() const { return "Ficha de Fuente de Weibull"; }

std::string TFichaFuenteWeibull::InfoAd() const {
  return "ValorEsperado= " + NRealToStrGeneral(valorEsperado, 10) + ", " + "K= " + NRealToStrGeneral(constanteK, 10);
}

void TFichaFuenteWeibull::EscribirFilaParametros(std::ostream& f) const {
  f << NRealToStrGeneral(valorEsperado, 10) << '\t' << NRealToStrGeneral(constanteK, 10);
}

void TFuenteWeibull::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TFuenteConFichaActual::PrepararMemoria(catalogo, globs_);
  // The two 1.0 values only hold the place until cambioFichaPD passes the sheet's parameters.
  distribucion = std::make_unique<Tf_ddp_Weibull>(1.0, 1.0, madreUniforme.get(), 0);
}

void TFuenteWeibull::cambioFichaPD() {
  AnularValoresVigentes();
  if (fichaActual == nullptr) return;
  // A shape that is not positive gives no distribution: the case cannot run with it.
  if (!(fichaActual->constanteK > 0.0)) {
    // The test is written as a negation so that a NaN shape is refused too, as is the default of
    // 0. The message names the sheet's date and the source so the user can find the entry.
    throw std::runtime_error("TFuenteWeibull: la ficha del " + fichaActual->fecha->AsStr() + " de la fuente " +
                             nombre + " tiene constanteK= " + NRealToStrGeneral(fichaActual->constanteK, 10) +
                             "; debe ser mayor que cero");
  }
  // The distribution does not exist before PrepararMemoria, and a change arriving by then has
  // nothing to update.
  if (distribucion) distribucion->setParametros(fichaActual->valorEsperado, fichaActual->constanteK);
}

void TFuenteWeibull::SortearBornera(TDAofNReal& b) {
  if (fichaActual == nullptr || b.empty()) return;
  b[0] = distribucion->rnd();
}

void TFuenteWeibull::ValorEsperadoBornera(TDAofNReal& b) {
  if (fichaActual == nullptr || b.empty()) return;
  // The sheet gives the mean itself, so neither the shape nor a random number is needed.
  b[0] = fichaActual->valorEsperado;
}

void uFuenteWeibull_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uFuentesAleatorias_Inicializar();
    RegistrarClase<TFuenteWeibull>("TFuenteWeibull");
    RegistrarClase<TFichaFuenteWeibull>("TFichaFuenteWeibull");
  });
}
