/*
 * Limits a terminal of another source by a base value, from below or from above. cambioFichaPD
 * resolves the terminal's index, the draw just writes 0, and CalcularSalidasDelPaso then reads the
 * other source's array and overwrites that 0. The result therefore counts only after the last of
 * these, and the source read must have its value by then.
 */
#include "sources/uFuenteMaxMin.h"

#include <mutex>
#include <ostream>

#include "model/uauxiliares.h"

namespace {
std::string nombreDe(const Ref<TFuenteAleatoria>& r) { return r ? r->nombre : std::string(); }
}  // namespace

void TFichaFuenteMaxMin::Rec(Schema<TFichaFuenteMaxMin> s) {
  TFichaLPD::Rec(s);
  s.add("valorBase", &TFichaFuenteMaxMin::valorBase, {0}, "0.0");
  s.add("esMaximo", &TFichaFuenteMaxMin::esMaximo, {0}, "F");
  s.add("fuente", &TFichaFuenteMaxMin::fuente, {0});
  s.add("borne", &TFichaFuenteMaxMin::borne, {0});
}

std::string TFichaFuenteMaxMin::DescClase() const { return "Ficha de Fuente maxmin"; }

std::string TFichaFuenteMaxMin::InfoAd() const {
  return "valorBase= " + NRealToStrGeneral(valorBase, 10) + "," + "esMaximo= " + (esMaximo ? "-1" : "0") + "," +
         "fuente= " + nombreDe(fuente) + ", " + "borne= " + borne;
}

void TFichaFuenteMaxMin::EscribirFilaParametros(std::ostream& f) const {
  // The flag is written as -1 for true and 0 for false, the same form InfoAd uses.
  f << NRealToStrGeneral(valorBase, 10) << '\t' << (esMaximo ? "-1" : "0") << '\t' << nombreDe(fuente) << '\t' << borne;
}

void TFuenteMaxMin::cambioFichaPD() {
  AnularValoresVigentes();
  if (fichaActual == nullptr) return;
  idBorneFuente = resolverBorneDeFicha(fichaActual->fuente.get(), fichaActual->borne,
                                       "Error, borne sin definir en fuente maxmin: " + nombre);
}

void TFuenteMaxMin::SortearBornera(TDAofNReal& b) {
  // A placeholder: nothing is read from the other source during the draw.
  if (!b.empty()) b[0] = 0.0;
}

void TFuenteMaxMin::CalcularSalidasDelPaso() {
  if (fichaActual == nullptr || bornera.empty() || idBorneFuente < 0) return;
  const TFichaFuenteMaxMin& f = *fichaActual;
  const NReal x = f.fuente->bornera[static_cast<size_t>(idBorneFuente)];
  // A value that is not a number never replaces the base.
  if (f.esMaximo) {
    // With valorBase = 5, x = 7 gives 7 and x = 3 gives 5. Keep the base on the false branch:
    // written as valorBase >= x ? valorBase : x, a NaN would get through.
    bornera[0] = f.valorBase < x ? x : f.valorBase;
  } else {
    // With valorBase = 5, x = 7 gives 5 and x = 3 gives 3.
    bornera[0] = f.valorBase > x ? x : f.valorBase;
  }
}

bool TFuenteMaxMin::DependeDe(const TFuenteAleatoria* fuente) const {
  // Sheets not in force count too, so the answer does not change from one sheet to the next.
  for (int32_t i = 0; i < lpd->Count(); ++i)
    if (static_cast<const TFichaFuenteMaxMin*>(lpd->GetFicha(i))->fuente == fuente) return true;
  return false;
}

void uFuenteMaxMin_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uFuentesAleatorias_Inicializar();
    RegistrarClase<TFuenteMaxMin>("TFuenteMaxMin");
    RegistrarClase<TFichaFuenteMaxMin>("TFichaFuenteMaxMin");
  });
}
