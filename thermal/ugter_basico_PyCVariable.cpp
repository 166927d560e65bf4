/*
 * Reads the terminals of the sheet in force at each step, builds one power column per block from
 * them and computes dispatch, cost and income from the solution. SortearDisponibilidad sets u;
 * PrepararPaso_ps then fills PMax, which includes u, and cv, and the problem methods work from
 * these arrays. Hence the draw goes first, and the terminals need their values of the step before
 * the preparation. A u of zero takes the plant out of the step: no column, no row, and results set
 * to zero.
 */
#include "thermal/ugter_basico_PyCVariable.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>

#include "actors/unodos.h"
#include "model/uauxiliares.h"
#include "sources/uFuentesAleatorias.h"

// ---------------------------------------------------------------------------------------------
// Sheet
// ---------------------------------------------------------------------------------------------

TFichaGTer_Basico_PyCVariable::TFichaGTer_Basico_PyCVariable(int32_t capa_, std::unique_ptr<TFecha> fecha_,
                                                             std::unique_ptr<TPeriodicidad> periodicidad_,
                                                             std::unique_ptr<TListaDeCosas> potencias_,
                                                             std::unique_ptr<TListaDeCosas> costos_,
                                                             TFuenteAleatoria* indice_, std::string borne_, NReal disp_,
                                                             bool HayRestriccionEmax_, NReal Emax_, NReal tRepHoras_,
                                                             NReal PagoPorDisponibilidad_, NReal PagoPorEnergia_)
    : TFichaGTer(capa_, std::move(fecha_), std::move(periodicidad_), indice_, std::move(borne_), disp_, tRepHoras_,
                 HayRestriccionEmax_, Emax_, PagoPorDisponibilidad_, PagoPorEnergia_),
      fuentesAleatoriasPotenciasPorPoste(std::move(potencias_)),
      fuentesAleatoriasCostosVariablesPorPoste(std::move(costos_)) {}

void TFichaGTer_Basico_PyCVariable::Rec(Schema<TFichaGTer_Basico_PyCVariable> s) {
  // The thermal fields inherited from TFichaGTer are added below, because this call goes straight
  // to TFichaLPD.
  TFichaLPD::Rec(s);
  using F = TFichaGTer_Basico_PyCVariable;
  s.add("fuentesAleatoriasPotenciasPorPoste", &F::fuentesAleatoriasPotenciasPorPoste, {0});
  s.add("fuentesAleatoriasCostosVariablesPorPoste", &F::fuentesAleatoriasCostosVariablesPorPoste, {0});
  s.add("indicePreciosPorCombustible", &F::indicePreciosPorCombustible, {0});
  s.add("bornePreciosPorCombustible", &F::bornePreciosPorCombustible, {6}, "");
  s.add("disp", &F::disp, {0}, "0.0");
  RecTope(s);
  s.add("tRepHoras", &F::tRepHoras, {0}, "0.0");
  RecPagos(s, "PagoPorDisponibilidad_USD_uh", 71);
}

void TFichaGTer_Basico_PyCVariable::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::DespuesDeLeer(version, idHilo);
  AjustarIndicePreciosAntiguo(*this, version);
}

std::string TFichaGTer_Basico_PyCVariable::InfoAd() const {
  return "fDisp= " + NRealToStrGeneral(disp, 10) + " p.u., " + "tRep= " + NRealToStrGeneral(tRepHoras, 10) + " hs";
}

void TFichaGTer_Basico_PyCVariable::EscribirFilaParametros(std::ostream& f) const {
  // Five dashes fill columns for which this sheet writes no number, as its power and cost depend
  // on the block; disp comes sixth.
  for (int i = 0; i < 5; ++i) f << "-\t";
  f << NRealToStrFixed(disp, 15, 2);
  CerrarFilaParametros(f, 8);
}

namespace {

// Gives entry k of a list, or throws when the list is null, too short or holds another class
// there, so callers get a reference they need not test. k counts from 0 and must not be negative;
// the messages count blocks from 1, so k = 2 is reported as 3.
TFuenteAleatoria_Borne& entrada(const std::unique_ptr<TListaDeCosas>& l, int32_t k, const char* clave) {
  if (!l || k >= l->Count())
    throw std::runtime_error(std::string("TFichaGTer_Basico_PyCVariable: la lista ") + clave +
                             " no tiene entrada para el poste " + std::to_string(k + 1));
  auto* b = dynamic_cast<TFuenteAleatoria_Borne*>(l->Items(k));
  if (b == nullptr)
    throw std::runtime_error(std::string("TFichaGTer_Basico_PyCVariable: la entrada ") + std::to_string(k + 1) +
                             " de la lista " + clave + " no es un TFuenteAleatoria_Borne");
  return *b;
}

}  // namespace

TFuenteAleatoria_Borne& TFichaGTer_Basico_PyCVariable::Potencia(int32_t k) const {
  return entrada(fuentesAleatoriasPotenciasPorPoste, k, "fuentesAleatoriasPotenciasPorPoste");
}

TFuenteAleatoria_Borne& TFichaGTer_Basico_PyCVariable::Costo(int32_t k) const {
  return entrada(fuentesAleatoriasCostosVariablesPorPoste, k, "fuentesAleatoriasCostosVariablesPorPoste");
}

// ---------------------------------------------------------------------------------------------
// Plant
// ---------------------------------------------------------------------------------------------

void TGTer_Basico_PyCVariable::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TGTer::PrepararMemoria(catalogo, globs_);
  // PMax and cv are arrays here, and PrepararPaso_ps writes them up to NPostes, so they need their
  // size before the first step.
  DimensionarPorPoste({&PMax, &cv, &Costo}, {&NMaqsDespachadas});
}

void TGTer_Basico_PyCVariable::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TGTer::RegistrarFichas(catalogo);
  RegistrarFichasDeLaCentral(catalogo, pa, "TGTer_Basico_PyCVariable");
  // Every sheet must serve every block; the terminals are resolved on first use.
  for (int32_t i = 0; i < lpd->Count(); ++i) {
    // The cast is unchecked: every sheet in lpd must be of this class.
    auto* f = static_cast<TFichaGTer_Basico_PyCVariable*>(lpd->GetFicha(i));
    for (int32_t k = 0; k < globs->NPostes; ++k) {
      // Both calls are made only for the exception they may throw: a missing or wrong entry stops
      // the run here and not at the step that first uses the sheet. Entries beyond NPostes are not
      // looked at.
      f->Potencia(k);
      f->Costo(k);
    }
  }
}

void TGTer_Basico_PyCVariable::PubliVars() {
  TGTer::PubliVars();
  PublicarVariableVNR("Costo", "[USD]", 6, 1, &Costo, true, true);
  PublicarVariableVNI("NMaqsDespachadas", "-", &NMaqsDespachadas, true, true);
  // The published PMax is the power of all available units together, not that of one.
  PublicarVariableVNR("PMax", "[MW]", 6, 1, &PMax, true, true);
  PublicarVariableNI("NMaquinasDisponibles", "-", &NMaqsDisponibles, true);
  PublicarVariableNR("PMediaDespachada", "[MW]", 6, 1, &PMediaDespachada, false);
  PublicarVariableNI("MaxNMaqsDespachadasEnElPaso", "-", &MaxNMaqsDespachadasEnElPaso, false);
}

void TGTer_Basico_PyCVariable::SortearDisponibilidad(bool sortear) {
  const NReal f = SortearUnidadesDisponibles(sortear, pa->disp, pa->tRepHoras, NMaqsDisponibles);
  // u may be fractional: 2 units and a factor of 0.9 give 1.8. The factor goes into u and not into
  // the count, so enProblema tests u and not NMaqsDisponibles.
  u = NMaqsDisponibles * f;
}

void TGTer_Basico_PyCVariable::PrepararPaso_ps() {
  const size_t np = static_cast<size_t>(globs->NPostes);
  // Returns before any terminal is read, and clears the arrays so that no values of an earlier
  // step stay in them or in the published PMax.
  if (u == 0.0) {
    std::fill(PMax.begin(), PMax.end(), 0.0);
    std::fill(cv.begin(), cv.end(), 0.0);
    cve = 0.0;
    return;
  }
  // One index serves all blocks of the step; it scales the costs and the energy payment, but not
  // the power.
  const NReal f = IndicePreciosTermico(pa->indicePreciosPorCombustible.get(), pa->bornePreciosPorCombustible,
                                       pa->idBornePreciosPorCombustible, nombre);
  for (size_t k = 0; k < np; ++k) {
    const int32_t kk = static_cast<int32_t>(k);
    // A terminal value of 50 MW with u = 1.8 gives 90 MW.
    PMax[k] = ValorBorneTermico(pa->Potencia(kk), nombre) * u;
    // A terminal cost of 80 with index 1.25 gives 100 USD/MWh; the whole cost follows the index,
    // with no fixed part added.
    cv[k] = ValorBorneTermico(pa->Costo(kk), nombre) * f;
  }
  cve = pa->PagoPorEnergia_USD_MWh * f;
}

void TGTer_Basico_PyCVariable::ReservarIndicesLP(int32_t& ivar_, int32_t& /*ivae_*/, int32_t& ires_) {
  // Leaves ivar and ires as they were, which is why the methods that use them test enProblema
  // first.
  if (!enProblema()) return;
  ivar = ivar_;
  ivar_ += globs->NPostes;
  // Takes the next free row and advances the shared counter by one. Without a cap ires keeps its
  // old value, so CargarCoeficientesLP passes -1 in its place.
  if (conTope()) ires = ires_++;
}

void TGTer_Basico_PyCVariable::CargarCoeficientesLP(TSimplex& spx) {
  if (!enProblema()) return;
  CargarPotenciaPorPoste(spx, &cv, 0.0, conTope() ? ires : -1, pa->EmaxPasoDeTiempo);
}

void TGTer_Basico_PyCVariable::FijarCotasLP(TSimplex& spx) {
  if (!enProblema()) return;
  // Each block has its own limit, so the array is passed where one power for all blocks would go
  // as a single number.
  FijarPotenciaPorPoste(spx, &PMax, 0.0);
}

void TGTer_Basico_PyCVariable::LeerSolucionLP(TSimplex& spx) {
  const size_t np = static_cast<size_t>(globs->NPostes);
  MaxNMaqsDespachadasEnElPaso = 0;
  // Cleared before the test and the loop: the availability income is summed over the blocks, and a
  // step without units must keep none of the previous amounts.
  Ingreso_PorDisponibilidad = Ingreso_PorEnergia = cdp = 0.0;
  if (!enProblema()) {
    AnularDespachoPorPoste();
    std::fill(NMaqsDespachadas.begin(), NMaqsDespachadas.end(), 0);
    std::fill(Costo.begin(), Costo.end(), 0.0);
    return;
  }
  NReal E = 0.0;
  for (size_t k = 0; k < np; ++k) {
    // Paid block by block, dispatched or not, because PMax changes between blocks: 90 MW over 10 h
    // and 60 MW over 30 h at 2 USD/MWh give 1800 + 3600 = 5400 USD.
    Ingreso_PorDisponibilidad += PMax[k] * pa->PagoPorDisponibilidad_USD_MWh * globs->durpos[k];
    // PMax[k] includes u, so both are passed and the power of one unit can be recovered: 90 / 1.8
    // = 50 MW. E gathers the energy of the blocks through this call, for the payment below.
    NMaqsDespachadas[k] = LeerPotenciaDelPoste(spx, k, 1e-6, PMax[k], u, cv[k], Costo[k], E);
    MaxNMaqsDespachadasEnElPaso = std::max(MaxNMaqsDespachadasEnElPaso, NMaqsDespachadas[k]);
  }
  Ingreso_PorEnergia = E * cve;
}

void TGTer_Basico_PyCVariable::CalcularPMediaDespachada() { PMediaDespachada = u == 0.0 ? 0.0 : PMediaDelPaso(); }

// With no sheet in force the plant counts as fully available and, in the next method, as needing
// no repair time. The type index is ignored, as both answers come from the sheet alone.
NReal TGTer_Basico_PyCVariable::FactorDisponibilidad(int32_t) const { return pa != nullptr ? pa->disp : 1.0; }
NReal TGTer_Basico_PyCVariable::TiempoDeReparacionHoras(int32_t) const { return pa != nullptr ? pa->tRepHoras : 0.0; }

bool TGTer_Basico_PyCVariable::NombreColumnaLP(int32_t j, std::string& nombre_) const {
  return enProblema() && NombreColumnaDePotencia(j, nombre_);
}

bool TGTer_Basico_PyCVariable::NombreFilaLP(int32_t i, std::string& nombre_) const {
  // conTope is tested besides enProblema because ires is set only when there is a cap.
  return enProblema() && conTope() && NombreFilaDelTope(i, ires, nombre_);
}

void TGTer_Basico_PyCVariable::VolcarDatosDelPaso(std::ostream& f, char separador) {
  TGTer::VolcarDatosDelPaso(f, separador);
  const int32_t np = globs != nullptr ? globs->NPostes : 0;
  auto nombreFuente = [](TFuenteAleatoria_Borne* b) { return b != nullptr && b->fuente ? b->fuente->nombre : std::string(); };
  // Looks up an entry without throwing, unlike entrada: a null list, a short one or an entry of
  // another class gives nullptr, which nombreFuente turns into an empty name so that the dump goes
  // on.
  auto item = [](const std::unique_ptr<TListaDeCosas>& l, int32_t k) {
    return l && k < l->Count() ? dynamic_cast<TFuenteAleatoria_Borne*>(l->Items(k)) : nullptr;
  };
  // Blocks are numbered from 0 in this dump, and from 1 in the errors of entrada. Without globs or
  // a sheet in force the loop writes nothing.
  for (int32_t k = 0; k < np && pa != nullptr; ++k)
    f << separador << "NombreFuenteCostoVariable[Poste=" << k
      << "]= " << nombreFuente(item(pa->fuentesAleatoriasCostosVariablesPorPoste, k)) << '\n';
  for (int32_t k = 0; k < np && pa != nullptr; ++k)
    f << separador << "NombreFuentePotencia[Poste=" << k
      << "]= " << nombreFuente(item(pa->fuentesAleatoriasPotenciasPorPoste, k)) << '\n';
  f << separador << "disp= " << NRealToStrPorDefecto(pa != nullptr ? pa->disp : 0.0) << '\n';
  f << separador << "HayRestrEMaxPasoDeTiempo= " << (conTope() ? "TRUE" : "FALSE") << '\n';
  f << separador << "EMaxPasoDeTiempo[MW/h]= " << NRealToStrFixed(pa != nullptr ? pa->EmaxPasoDeTiempo : 0.0, 10, 3)
    << '\n';
  f << '\n';
}

void ugter_basico_PyCVariable_Inicializar() {
  // The source classes go first: the sheet's lists hold TFuenteAleatoria_Borne objects, so that
  // unit has to be ready before such a sheet is read.
  uFuentesAleatorias_Inicializar();
  RegistrarClasesDeLaUnidad<TGTer_Basico_PyCVariable, TFichaGTer_Basico_PyCVariable>("TGTer_Basico_PyCVariable",
                                                                                     "TFichaGTer_Basico_PyCVariable");
}
