/*
 * Computes a weighted sum of two terminals that belong to other sources and writes it over a range
 * of this source's own terminals. The sheet holds the weights and names the terminals;
 * cambioFichaPD turns those names into indices, and SortearBornera uses the indices to read the
 * other sources' arrays. CalcularSalidasDelPaso repeats the same sum on bornera, so the result
 * follows whatever the sources read hold at that moment.
 */
#include "sources/uFuenteCombinacion.h"

#include <mutex>
#include <ostream>

#include "model/uauxiliares.h"

namespace {
std::string nombreDe(const Ref<TFuenteAleatoria>& r) { return r ? r->nombre : std::string(); }
}  // namespace

void TFichaFuenteCombinacion::Rec(Schema<TFichaFuenteCombinacion> s) {
  TFichaLPD::Rec(s);
  s.add("a", &TFichaFuenteCombinacion::a, {0}, "0.0");
  s.add("b", &TFichaFuenteCombinacion::b, {0}, "0.0");
  s.add("fuenteA", &TFichaFuenteCombinacion::fuenteA, {0});
  s.add("fuenteB", &TFichaFuenteCombinacion::fuenteB, {0});
  s.add("borneA", &TFichaFuenteCombinacion::borneA, {0});
  s.add("borneB", &TFichaFuenteCombinacion::borneB, {0});
}

std::string TFichaFuenteCombinacion::DescClase() const { return "Ficha de Fuente de combinación"; }

std::string TFichaFuenteCombinacion::InfoAd() const {
  return "a= " + NRealToStrGeneral(a, 10) + ", " + "fuenteA= " + nombreDe(fuenteA) + ", " + "borneA= " + borneA +
         ", " + "b= " + NRealToStrGeneral(b, 10) + ", " + "fuenteB= " + nombreDe(fuenteB) + ", " + "borneB= " + borneB;
}

void TFichaFuenteCombinacion::EscribirFilaParametros(std::ostream& f) const {
  f << NRealToStrGeneral(a, 10) << '\t' << nombreDe(fuenteA) << '\t' << borneA << '\t' << NRealToStrGeneral(b, 10)
    << '\t' << nombreDe(fuenteB) << '\t' << borneB;
}

void TFuenteCombinacion::cambioFichaPD() {
  AnularValoresVigentes();
  // With no sheet the indices keep their earlier values; SortearBornera tests fichaActual first
  // and so never uses them.
  if (fichaActual == nullptr) return;
  idBorneA = resolverBorneDeFicha(fichaActual->fuenteA.get(), fichaActual->borneA,
                                  "Error, borne A sin definir en fuente combinación: " + nombre, true);
  idBorneB = resolverBorneDeFicha(fichaActual->fuenteB.get(), fichaActual->borneB,
                                  "Error, borne B sin definir en fuente combinación: " + nombre, true);
}

void TFuenteCombinacion::SortearBornera(TDAofNReal& b) {
  // A negative index must not get past here: cast to size_t it would become a huge subscript.
  if (fichaActual == nullptr || idBorneA < 0 || idBorneB < 0) return;
  const TFichaFuenteCombinacion& f = *fichaActual;
  // f.b is the sheet's weight, the plain b the array parameter. With a = 2, A = 3, b = 0.5 and B =
  // 4 the sum is 0.5 · 4 + 2 · 3 = 8.
  const NReal v = f.b * f.fuenteB->bornera[static_cast<size_t>(idBorneB)] +
                  f.a * f.fuenteA->bornera[static_cast<size_t>(idBorneA)];
  // The published terminals; the derived entries keep their functions' values.
  for (int32_t i = iniRB; i <= finRB && static_cast<size_t>(i) < b.size(); ++i) b[static_cast<size_t>(i)] = v;
}

void TFuenteCombinacion::CalcularSalidasDelPaso() { SortearBornera(bornera); }

bool TFuenteCombinacion::DependeDe(const TFuenteAleatoria* fuente) const {
  // Looks through the whole list of sheets, not just the one in force, since another sheet may
  // read a different source.
  for (int32_t i = 0; i < lpd->Count(); ++i) {
    const auto* f = static_cast<const TFichaFuenteCombinacion*>(lpd->GetFicha(i));
    if (f->fuenteA == fuente || f->fuenteB == fuente) return true;
  }
  return false;
}

void uFuenteCombinacion_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uFuentesAleatorias_Inicializar();
    RegistrarClase<TFuenteCombinacion>("TFuenteCombinacion");
    RegistrarClase<TFichaFuenteCombinacion>("TFichaFuenteCombinacion");
  });
}
