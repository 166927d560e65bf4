/*
 * Runs a thermal plant of one unit through the steps of a case, with the unit's condition held as
 * a discrete state. A sheet that comes into force is turned into transition probabilities; each
 * step then gets a draw, a next state and its part of the linear problem, whose solution is read
 * back as dispatch, cost and income. SortearDisponibilidad has to run before PrepararPaso_ps and
 * ReservarIndicesLP, because it sets r and nOperables. The transition waits in estadoSiguiente
 * until RestaurarEstado installs it, so up to then the linear problem works with the current
 * state.
 */
#include "thermal/ugter_basico_trep.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>

#include "actors/unodos.h"
#include "model/uauxiliares.h"
#include "sources/uFuentesAleatorias.h"
#include "state/uEstados.h"

// ---------------------------------------------------------------------------------------------
// Sheet
// ---------------------------------------------------------------------------------------------

TFichaGTer_Basico_TRep::TFichaGTer_Basico_TRep(int32_t capa_, std::unique_ptr<TFecha> fecha_,
                                               std::unique_ptr<TPeriodicidad> periodicidad_, NReal PMax_, NReal cv_,
                                               TFuenteAleatoria* indice_, std::string borne_, NReal disp_,
                                               bool HayRestriccionEmax_, NReal Emax_, NReal tRepHoras_,
                                               NReal PagoPorDisponibilidad_, NReal PagoPorEnergia_)
    : TFichaGTer(capa_, std::move(fecha_), std::move(periodicidad_), indice_, std::move(borne_), disp_, tRepHoras_,
                 HayRestriccionEmax_, Emax_, PagoPorDisponibilidad_, PagoPorEnergia_),
      PMax(PMax_),
      cv(cv_) {}

// Starts from the schema of TFichaLPD, so the fields that come from TFichaGTer, such as disp and
// tRepHoras, have to be listed here as well. The number in braces is the format version from which
// a field is present.
void TFichaGTer_Basico_TRep::Rec(Schema<TFichaGTer_Basico_TRep> s) {
  TFichaLPD::Rec(s);
  using F = TFichaGTer_Basico_TRep;
  s.add("PMax", &F::PMax, {0}, "0.0");
  s.add("cv", &F::cv, {0}, "0.0");
  s.add("indicePreciosPorCombustible", &F::indicePreciosPorCombustible, {0});
  s.add("bornePreciosPorCombustible", &F::bornePreciosPorCombustible, {6}, "");
  s.add("disp", &F::disp, {0}, "0.0");
  RecTope(s);
  s.add("tRepHoras", &F::tRepHoras, {0}, "0.0");
  // The stored keys of the two payments lack the USD of the member names. They must match the
  // saved cases, so renaming a member must not change its key.
  s.add("PagoPorDisponibilidad_MWh", &F::PagoPorDisponibilidad_USD_MWh, {6}, "0.0");
  s.add("PagoPorEnergia_MWh", &F::PagoPorEnergia_USD_MWh, {6}, "0.0");
}

void TFichaGTer_Basico_TRep::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::DespuesDeLeer(version, idHilo);
  AjustarIndicePreciosAntiguo(*this, version);
}

std::string TFichaGTer_Basico_TRep::InfoAd() const {
  return "PMáx= " + NRealToStrGeneral(PMax, 10) + " MW, " + "cv= " + NRealToStrGeneral(cv, 10) + " USD/MWh, " +
         "fDisp= " + NRealToStrGeneral(disp, 10) + " p.u., " + "tRep= " + NRealToStrGeneral(tRepHoras, 10) + " hs";
}

void TFichaGTer_Basico_TRep::EscribirFilaParametros(std::ostream& f) const {
  FilaParametrosBasica(f, PMax, cv, disp);
}

// ---------------------------------------------------------------------------------------------
// Plant
// ---------------------------------------------------------------------------------------------

void TGTer_Basico_TRep::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TGTer::PrepararMemoria(catalogo, globs_);
  DimensionarPorPoste({&Costo}, {&NMaqsDespachadas});
}

void TGTer_Basico_TRep::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TGTer::RegistrarFichas(catalogo);
  RegistrarFichasDeLaCentral(catalogo, pa, "TGTer_Basico_TRep");
  // The probabilities depend on the sheet, so they are recomputed whenever another one comes into
  // force. The lambda holds this, so the plant must stay at its address while lpd can call it.
  lpd->metodoCambioFicha = [this] { cambioFicha(); };
}

void TGTer_Basico_TRep::cambioFicha() {
  if (pa == nullptr) return;
  auto rechazar = [this](const char* clave, NReal v) {
    const std::string fecha = pa->fecha ? pa->fecha->AsStr() : std::string("?");
    throw std::runtime_error("TGTer_Basico_TRep: central \"" + nombre + "\", ficha del " + fecha + ": " + clave +
                             " debe ser positivo (vale " + NRealToStrGeneral(v, 10) + ")");
  };
  // Written as a negated comparison so that NaN is refused too. Both values are divisors below.
  if (!(pa->tRepHoras > 0.0)) rechazar("tRepHoras", pa->tRepHoras);
  if (!(pa->disp > 0.0)) rechazar("disp", pa->disp);
  // With a step of 168 h and a mean repair of 336 h, alfa is 0.5.
  alfa = globs->HorasDelPaso / pa->tRepHoras;
  // Chosen so that the long-run share of time available, alfa / (alfa + beta), equals disp. With
  // alfa 0.5 and disp 0.8, beta is 0.625 - 0.5 = 0.125, and 0.5 / 0.625 gives back 0.8. With disp
  // 1 beta is 0 and the unit does not fail.
  beta = alfa / pa->disp - alfa;
}

void TGTer_Basico_TRep::PubliVars() {
  TGTer::PubliVars();
  PublicarVariableVNR("Costo", "[USD]", 6, 1, &Costo, true, true);
  PublicarVariableVNI("NMaqsDespachadas", "-", &NMaqsDespachadas, true, true);
  PublicarVariableNI("NMaqsDisponibles", "-", &NMaqsDisponibles, true);
  PublicarVariableNR("cv", "[USD/MWh]", 6, 1, &cv, false);
  PublicarVariableNI("MaxNMaqsDespachadasEnElPaso", "-", &MaxNMaqsDespachadasEnElPaso, false);
  PublicarVariableNR("PMáxDisponible", "[MW]", 6, 1, &PMaxDisponible, false);
  PublicarVariableNR("PMediaDespachada", "[MW]", 6, 1, &PMediaDespachada, false);
}

void TGTer_Basico_TRep::DimensionarEstado(int32_t& /*ixr_*/, int32_t& ixd_, int32_t& /*iauxr_*/, int32_t& /*iauxd_*/) {
  // Takes one discrete state index and moves the shared counter on for the next actor. The other
  // three counters stay as they are, since the plant has no continuous or auxiliary state.
  ixd = ixd_++;
}

void TGTer_Basico_TRep::DeclararVariablesDeEstado(TAdminEstados& CF) {
  CF.Registrar_Discreta(ixd, 2, nombre + "_Disponible", "bool");
}

void TGTer_Basico_TRep::LeerEstadoDesdeCF() {
  NMaqsDisponibles = globs->CF->xd[static_cast<size_t>(ixd)];
  // The next state starts equal to the current one, so RestaurarEstado changes nothing unless
  // PrepararPaso_ps has worked out a transition in between.
  estadoSiguiente = NMaqsDisponibles;
  PMaxDisponible = NMaqsDisponibles * (pa != nullptr ? pa->PMax : 0.0);
}

void TGTer_Basico_TRep::EscribirEstadoEnCF(bool /*evolucionar*/) {
  if (globs->CF) globs->CF->xd[static_cast<size_t>(ixd)] = NMaqsDisponibles;
}

void TGTer_Basico_TRep::RestaurarEstado() { NMaqsDisponibles = estadoSiguiente; }

void TGTer_Basico_TRep::InicioCronica() {
  TGTer::InicioCronica();
  NMaqsDisponibles = 1;
  // The conditions are tested before rnd() is called, so a start without uncertainty uses up no
  // random number and leaves the sequence for later draws unchanged.
  if (fichaUnidades != nullptr && fichaUnidades->inicioCronicaConIncertidumbre(0) && pa != nullptr)
    NMaqsDisponibles = rnd() < pa->disp ? 1 : 0;
  estadoSiguiente = NMaqsDisponibles;
}

// Sets the draw and the power of the operable units. PMaxDisponible does not include the failed
// state here: that enters through activa(), which keeps a failed unit out of the linear problem.
void TGTer_Basico_TRep::SortearDisponibilidad(bool sortear) {
  nOperables = nUnidadesOperables(0);
  if (ForzamientoActivo() || globs->ObligarDisponibilidad_1_Vigente) {
    r = 1.1;
    PMaxDisponible = nOperables * pa->PMax;
  } else if (sortear) {
    r = rnd();
    PMaxDisponible = nOperables * pa->PMax;
  } else {
    r = 1.1;
    // Without a draw the power is the expected one: a 100 MW unit with disp 0.8 counts as 80 MW.
    PMaxDisponible = nOperables * pa->PMax * pa->disp;
  }
}

void TGTer_Basico_TRep::PrepararPaso_ps() {
  // With no operable unit neither the state nor cv is updated, so both keep their previous values.
  if (nOperables == 0) return;
  switch (NMaqsDisponibles) {
    // Both cases compare the same r, each with the probability of leaving its own state. With alfa
    // 0.5 and beta 0.125, a draw of 0.3 repairs a failed unit but leaves an available one running.
    // An r of 1.1 keeps the state as long as the probability is not above 1.1.
    case 0: estadoSiguiente = r < alfa ? 1 : 0; break;
    case 1: estadoSiguiente = r < beta ? 0 : 1; break;
    default: throw std::runtime_error("TGTer_Basico_TRep aun no soporta mas de una unidad disponible");
  }
  cv = pa->cv * IndicePreciosTermico(pa->indicePreciosPorCombustible.get(), pa->bornePreciosPorCombustible,
                                     pa->idBornePreciosPorCombustible, nombre);
}

void TGTer_Basico_TRep::ReservarIndicesLP(int32_t& ivar_, int32_t& /*ivae_*/, int32_t& ires_) {
  // Columns depend on operable units and not on the state, so the layout of the problem is the
  // same whether the unit is failed or available. A failed unit keeps its columns but gets no
  // coefficients or bounds from the methods below.
  if (!conColumnas()) return;
  ivar = ivar_;
  ivar_ += globs->NPostes;
  if (conTope()) ires = ires_++;
}

void TGTer_Basico_TRep::CargarCoeficientesLP(TSimplex& spx) {
  if (!activa()) return;
  if (NMaqsDisponibles > 1)
    throw std::runtime_error("Por ahora TGer_ArranqueParada soporta solamente centrales de una sóla máquina");
  // A row of -1 says that the plant has no energy limit in this step; ires is only assigned when
  // conTope() holds.
  CargarPotenciaPorPoste(spx, nullptr, cv, conTope() ? ires : -1, pa->EmaxPasoDeTiempo);
}

void TGTer_Basico_TRep::FijarCotasLP(TSimplex& spx) {
  if (!activa()) return;
  FijarPotenciaPorPoste(spx, nullptr, PMaxDisponible);
}

void TGTer_Basico_TRep::LeerSolucionLP(TSimplex& spx) {
  const size_t np = static_cast<size_t>(globs->NPostes);
  MaxNMaqsDespachadasEnElPaso = 0;
  Ingreso_PorEnergia = cdp = 0.0;
  // The capacity payment is earned only while the unit is available.
  Ingreso_PorDisponibilidad =
      NMaqsDisponibles != 0 ? PMaxDisponible * pa->PagoPorDisponibilidad_USD_MWh * globs->HorasDelPaso : 0.0;
  // A failed unit may still own columns, so the results are cleared here and not read from the
  // solution. This also removes the dispatch and cost left by an earlier step.
  if (!activa()) {
    AnularDespachoPorPoste();
    std::fill(NMaqsDespachadas.begin(), NMaqsDespachadas.end(), 0);
    std::fill(Costo.begin(), Costo.end(), 0.0);
    return;
  }
  NReal E = 0.0;
  for (size_t k = 0; k < np; ++k) {
    // Each call returns the units dispatched in the post, fills its cost and adds its energy to E,
    // which the energy payment needs after the loop.
    NMaqsDespachadas[k] = LeerPotenciaDelPoste(spx, k, 0.001, pa->PMax, 1.0, cv, Costo[k], E);
    MaxNMaqsDespachadasEnElPaso = std::max(MaxNMaqsDespachadasEnElPaso, NMaqsDespachadas[k]);
  }
  Ingreso_PorEnergia = E * pa->PagoPorEnergia_USD_MWh;
}

void TGTer_Basico_TRep::CalcularPMediaDespachada() { PMediaDespachada = PMediaDelPaso(); }

NReal TGTer_Basico_TRep::PotenciaFirme() { return PotenciaFirmeDeUnidades(pa); }

bool TGTer_Basico_TRep::NombreColumnaLP(int32_t j, std::string& nombre_) const {
  return activa() && NombreColumnaDePotencia(j, nombre_);
}

// The limit row exists only with conTope(); without that test a stale ires could claim the row of
// another actor.
bool TGTer_Basico_TRep::NombreFilaLP(int32_t i, std::string& nombre_) const {
  return activa() && conTope() && NombreFilaDelTope(i, ires, nombre_);
}

void TGTer_Basico_TRep::VolcarDatosDelPaso(std::ostream& f, char separador) {
  TGTer::VolcarDatosDelPaso(f, separador);
  auto r3 = [](NReal x) { return NRealToStrFixed(x, 10, 3); };
  f << separador << "cv[USD/MWh]= " << r3(cv) << '\n';
  // The sheet is tested for null here and below so that the data can be written even when none is
  // in force.
  f << separador << "PMAx[MW]= " << r3(pa != nullptr ? pa->PMax : 0.0) << '\n';
  f << separador << "PMaxDisponible[MW]= " << r3(PMaxDisponible) << '\n';
  f << separador << "NMaquinasDisponibles= " << NMaqsDisponibles << '\n';
  f << separador << "disp= " << NRealToStrPorDefecto(pa != nullptr ? pa->disp : 0.0) << '\n';
  f << separador << "alfa= " << NRealToStrPorDefecto(alfa) << '\n';
  f << separador << "beta= " << NRealToStrPorDefecto(beta) << '\n';
  f << separador << "HayRestrEMaxPasoDeTiempo= " << (conTope() ? "TRUE" : "FALSE") << '\n';
  f << separador << "EMaxPasoDeTiempo[MW/h]= " << r3(pa != nullptr ? pa->EmaxPasoDeTiempo : 0.0) << '\n';
  f << '\n';
}

void ugter_basico_trep_Inicializar() {
  RegistrarClasesDeLaUnidad<TGTer_Basico_TRep, TFichaGTer_Basico_TRep>("TGTer_Basico_TRep", "TFichaGTer_Basico_TRep");
}
