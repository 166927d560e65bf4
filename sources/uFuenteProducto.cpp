/*
 * Multiplies two terminals of other sources into the first entry of its array. cambioFichaPD turns
 * the sheet's terminal names into indices, and SortearBornera uses them to read both factors
 * directly from the other sources' arrays. CalcularSalidasDelPaso runs the product again on
 * bornera, so both sources must hold their values for the step by then.
 */
#include "sources/uFuenteProducto.h"

#include <mutex>
#include <ostream>

namespace {
// A sheet may have no source assigned; it then prints an empty name instead of dereferencing null.
std::string nombreDe(const Ref<TFuenteAleatoria>& r) { return r ? r->nombre : std::string(); }
}  // namespace

void TFichaFuenteProducto::Rec(Schema<TFichaFuenteProducto> s) {
  TFichaLPD::Rec(s);
  s.add("fuenteA", &TFichaFuenteProducto::fuenteA, {0});
  s.add("fuenteB", &TFichaFuenteProducto::fuenteB, {0});
  s.add("borneA", &TFichaFuenteProducto::borneA, {0});
  s.add("borneB", &TFichaFuenteProducto::borneB, {0});
}

std::string TFichaFuenteProducto::DescClase() const { return "Ficha de Fuente producto"; }

std::string TFichaFuenteProducto::InfoAd() const {
  return "fuenteA= " + nombreDe(fuenteA) + ", " + "borneA= " + borneA + ", " + "fuenteB= " + nombreDe(fuenteB) +
         ", " + "borneB= " + borneB;
}

void TFichaFuenteProducto::EscribirFilaParametros(std::ostream& f) const {
  f << nombreDe(fuenteA) << '\t' << borneA << '\t' << nombreDe(fuenteB) << '\t' << borneB;
}

void TFuenteProducto::cambioFichaPD() {
  AnularValoresVigentes();
  // The stored indices belong to a sheet, so there is nothing to resolve without one.
  if (fichaActual == nullptr) return;
  idBorneA = resolverBorneDeFicha(fichaActual->fuenteA.get(), fichaActual->borneA,
                                  "Error, borne A sin definir en fuente producto: " + nombre);
  idBorneB = resolverBorneDeFicha(fichaActual->fuenteB.get(), fichaActual->borneB,
                                  "Error, borne B sin definir en fuente producto: " + nombre);
}

void TFuenteProducto::SortearBornera(TDAofNReal& b) {
  // Whenever a factor cannot be read, b[0] keeps what it held; it is not set to 0.
  if (fichaActual == nullptr || b.empty() || idBorneA < 0 || idBorneB < 0) return;
  // Terminals holding 3 and 0.5 give 1.5; a NaN in either factor carries over to the product.
  b[0] = fichaActual->fuenteA->bornera[static_cast<size_t>(idBorneA)] *
         fichaActual->fuenteB->bornera[static_cast<size_t>(idBorneB)];
}

void TFuenteProducto::CalcularSalidasDelPaso() { SortearBornera(bornera); }

bool TFuenteProducto::DependeDe(const TFuenteAleatoria* fuente) const {
  for (int32_t i = 0; i < lpd->Count(); ++i) {
    // The cast is unchecked, so lpd must hold sheets of this class and no other.
    const auto* f = static_cast<const TFichaFuenteProducto*>(lpd->GetFicha(i));
    if (f->fuenteA == fuente || f->fuenteB == fuente) return true;
  }
  return false;
}

void uFuenteProducto_Inicializar() {
  static std::once_flag una;
  // Repeated or concurrent calls register the classes a single time, after the base module's own
  // initialisation.
  std::call_once(una, [] {
    uFuentesAleatorias_Inicializar();
    RegistrarClase<TFuenteProducto>("TFuenteProducto");
    RegistrarClase<TFichaFuenteProducto>("TFichaFuenteProducto");
  });
}
