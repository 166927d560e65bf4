/*
 * Computes one output per step as the sine or cosine of another source's terminal, using the
 * amplitude, frequency and phase of the sheet in force. A sheet change turns the terminal's name
 * into an index, and the step calculation then reads that index straight from the other source's
 * array. The other source must therefore hold its value for the step before this one is
 * calculated.
 */
#include "sources/uFuenteSinusoide.h"

#include <cmath>
#include <mutex>
#include <ostream>

#include "model/uauxiliares.h"

namespace {
// A sheet may carry no source yet, for example while it is being listed; it then prints an empty
// name.
std::string nombreDe(const Ref<TFuenteAleatoria>& r) { return r ? r->nombre : std::string(); }
}  // namespace

void TFichaFuenteSinusoide::Rec(Schema<TFichaFuenteSinusoide> s) {
  TFichaLPD::Rec(s);
  s.add("parametroA", &TFichaFuenteSinusoide::parametroA, {0}, "0.0");
  s.add("parametroW", &TFichaFuenteSinusoide::parametroW, {0}, "0.0");
  s.add("parametroPhi", &TFichaFuenteSinusoide::parametroPhi, {0}, "0.0");
  s.add("esCoseno", &TFichaFuenteSinusoide::esCoseno, {0}, "F");
  s.add("fuente", &TFichaFuenteSinusoide::fuente, {0});
  s.add("borne", &TFichaFuenteSinusoide::borne, {0});
}

std::string TFichaFuenteSinusoide::DescClase() const { return "Ficha de Fuente sinusoide"; }

std::string TFichaFuenteSinusoide::InfoAd() const {
  return "parametroA= " + NRealToStrGeneral(parametroA, 10) + "," + "parametroW= " + NRealToStrGeneral(parametroW, 10) +
         "," + "parametroPhi=" + NRealToStrGeneral(parametroPhi, 10) + "," + "esCoseno=" + (esCoseno ? "-1" : "0") +
         "," + "fuente= " + nombreDe(fuente) + ", " + "borne= " + borne;
}

void TFichaFuenteSinusoide::EscribirFilaParametros(std::ostream& f) const {
  f << NRealToStrGeneral(parametroA, 10) << '\t' << NRealToStrGeneral(parametroW, 10) << '\t'
    << NRealToStrGeneral(parametroPhi, 10) << '\t' << (esCoseno ? "-1" : "0") << '\t' << nombreDe(fuente) << '\t'
    << borne;
}

// The values in force are cancelled before the null test, so this happens even when the change
// leaves no sheet.
void TFuenteSinusoide::cambioFichaPD() {
  AnularValoresVigentes();
  if (fichaActual == nullptr) return;
  // Throws when the sheet has no source or the terminal is unknown. After it returns, the source
  // is not null and the index is not negative, which the step calculation relies on.
  idBorneFuente = resolverBorneDeFicha(fichaActual->fuente.get(), fichaActual->borne,
                                       "Error, borne sin definir en fuente sinusoide: " + nombre);
}

// Nothing is drawn here: the output is cleared and CalcularSalidasDelPaso fills it in later from
// the input terminal.
void TFuenteSinusoide::SortearBornera(TDAofNReal& b) {
  if (!b.empty()) b[0] = 0.0;
}

void TFuenteSinusoide::CalcularSalidasDelPaso() {
  if (fichaActual == nullptr || bornera.empty() || idBorneFuente < 0) return;
  const TFichaFuenteSinusoide& f = *fichaActual;
  // With A = 2, W = 0.5, Phi = 1 and an input of 4, u = 0.5 * 4 - 1 = 1, so the output is 2 *
  // sin(1) = 1.683, or 2 * cos(1) = 1.081 for the cosine. Angles are in radians.
  const NReal u = f.parametroW * f.fuente->bornera[static_cast<size_t>(idBorneFuente)] - f.parametroPhi;
  bornera[0] = f.esCoseno ? f.parametroA * std::cos(u) : f.parametroA * std::sin(u);
}

// Searches the whole list of sheets and not just the one in force, since another sheet may read a
// different source.
bool TFuenteSinusoide::DependeDe(const TFuenteAleatoria* fuente) const {
  for (int32_t i = 0; i < lpd->Count(); ++i)
    if (static_cast<const TFichaFuenteSinusoide*>(lpd->GetFicha(i))->fuente == fuente) return true;
  return false;
}

void uFuenteSinusoide_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uFuentesAleatorias_Inicializar();
    RegistrarClase<TFuenteSinusoide>("TFuenteSinusoide");
    RegistrarClase<TFichaFuenteSinusoide>("TFichaFuenteSinusoide");
  });
}
