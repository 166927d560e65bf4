/*
 * Chooses between two terminals by comparing two others, all four read from the arrays of other
 * sources. On a sheet change cambioFichaPD resolves the four names into indices. The draw leaves a
 * 0, and CalcularSalidasDelPaso later makes the comparison and copies the chosen value over it.
 * The sources read must therefore be up to date before that last call, and DependeDe tells which
 * ones they are.
 */
#include "sources/uFuenteSelector.h"

#include <mutex>
#include <ostream>

namespace {
std::string nombreDe(const Ref<TFuenteAleatoria>& r) { return r ? r->nombre : std::string(); }
}  // namespace

void TFichaFuenteSelector::Rec(Schema<TFichaFuenteSelector> s) {
  TFichaLPD::Rec(s);
  s.add("fuenteA", &TFichaFuenteSelector::fuenteA, {0});
  s.add("fuenteB", &TFichaFuenteSelector::fuenteB, {0});
  s.add("fuenteC", &TFichaFuenteSelector::fuenteC, {0});
  s.add("fuenteD", &TFichaFuenteSelector::fuenteD, {0});
  s.add("borneA", &TFichaFuenteSelector::borneA, {0});
  s.add("borneB", &TFichaFuenteSelector::borneB, {0});
  s.add("borneC", &TFichaFuenteSelector::borneC, {0});
  s.add("borneD", &TFichaFuenteSelector::borneD, {0});
}

std::string TFichaFuenteSelector::DescClase() const { return "Ficha de Fuente Selector"; }

std::string TFichaFuenteSelector::InfoAd() const {
  return "fuenteA= " + nombreDe(fuenteA) + ", " + "borneA= " + borneA + ", " + "fuenteB= " + nombreDe(fuenteB) +
         ", " + "borneB= " + borneB;
}

void TFichaFuenteSelector::EscribirFilaParametros(std::ostream& f) const {
  // Writes eight columns, source and terminal in turn from A to D, so a reader of the row depends
  // on this order.
  f << nombreDe(fuenteA) << '\t' << borneA << '\t' << nombreDe(fuenteB) << '\t' << borneB << '\t' << nombreDe(fuenteC)
    << '\t' << borneC << '\t' << nombreDe(fuenteD) << '\t' << borneD;
}

void TFuenteSelector::cambioFichaPD() {
  AnularValoresVigentes();
  if (fichaActual == nullptr) return;
  const TFichaFuenteSelector& f = *fichaActual;
  // Common tail of the four messages; the letter put before it tells which terminal failed.
  const std::string m = " sin definir en fuente selector: " + nombre;
  idBorneA = resolverBorneDeFicha(f.fuenteA.get(), f.borneA, "Error, borne A" + m);
  idBorneB = resolverBorneDeFicha(f.fuenteB.get(), f.borneB, "Error, borne B" + m);
  idBorneC = resolverBorneDeFicha(f.fuenteC.get(), f.borneC, "Error, borne C" + m);
  idBorneD = resolverBorneDeFicha(f.fuenteD.get(), f.borneD, "Error, borne D" + m);
}

void TFuenteSelector::SortearBornera(TDAofNReal& b) {
  // Overwrites the previous step's choice, so until CalcularSalidasDelPaso runs the entry reads 0.
  if (!b.empty()) b[0] = 0.0;
}

void TFuenteSelector::CalcularSalidasDelPaso() {
  if (fichaActual == nullptr || bornera.empty() || idBorneA < 0) return;
  const TFichaFuenteSelector& f = *fichaActual;
  // Only A and B decide; the value of C or D passes unchanged. A = 5 and B = 3 pass C, while a tie
  // such as 3 and 3 passes D, because the comparison is strict.
  const NReal a = f.fuenteA->bornera[static_cast<size_t>(idBorneA)];
  const NReal b = f.fuenteB->bornera[static_cast<size_t>(idBorneB)];
  // A comparison with a value that is not a number is false: D.
  bornera[0] = a > b ? f.fuenteC->bornera[static_cast<size_t>(idBorneC)] : f.fuenteD->bornera[static_cast<size_t>(idBorneD)];
}

bool TFuenteSelector::DependeDe(const TFuenteAleatoria* fuente) const {
  // Walks all sheets, since each may name other sources and the dependency has to hold whichever
  // is in force.
  for (int32_t i = 0; i < lpd->Count(); ++i) {
    const auto* f = static_cast<const TFichaFuenteSelector*>(lpd->GetFicha(i));
    // All four count, even though a step passes just one of C and D: which one is known only once
    // A and B have their values.
    if (f->fuenteA == fuente || f->fuenteB == fuente || f->fuenteC == fuente || f->fuenteD == fuente) return true;
  }
  return false;
}

void uFuenteSelector_Inicializar() {
  static std::once_flag una;
  // The flag is static, so later calls skip the block and do not register the classes twice.
  std::call_once(una, [] {
    uFuentesAleatorias_Inicializar();
    RegistrarClase<TFuenteSelector>("TFuenteSelector");
    RegistrarClase<TFichaFuenteSelector>("TFichaFuenteSelector");
  });
}
