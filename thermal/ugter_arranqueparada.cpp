/*
 * Models a one-unit thermal plant whose on/off status carries from step to step, so that each
 * dispatch weighs running costs against the cost of starting or stopping. The status A at the
 * start of a step is a discrete state of the optimiser. A step draws availability, works out the
 * future-cost change of switching, reserves and loads its columns and rows, and reads the new
 * status into x. A must keep its old value until that reading is done, because costs and minimum
 * hours come from comparing both; RestaurarEstado then moves x into A.
 */
#include "thermal/ugter_arranqueparada.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>

#include "actors/unodos.h"
#include "model/uauxiliares.h"
#include "sources/uFuentesAleatorias.h"
#include "state/uEstados.h"
#include "thermal/ugter_onoffporpaso.h"

namespace {
// Thrown both when the sheets are registered and when a step with more than one available unit is
// loaded.
const char* const kUnaSolaMaquina = "Por ahora TGer_ArranqueParada soporta solamente centrales de una sóla máquina";
}

// ---------------------------------------------------------------------------------------------
// Sheet
// ---------------------------------------------------------------------------------------------

TFichaGTer_ArranqueParada::TFichaGTer_ArranqueParada(
    int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_, NReal PMin_,
    NReal PMax_, NReal cv_min_, NReal cv_, NReal cv_NoCombustible_, TFuenteAleatoria* indice_, std::string borne_,
    NReal disp_, NReal tRepHoras_, NReal costo_arranque_, NReal costo_parada_, bool HayRestriccionEmax_, NReal Emax_,
    NInt MinHorasON_, NInt MinHorasOFF_, NReal PenalidadONOFF_, NReal PagoPorDisponibilidad_, NReal PagoPorEnergia_)
    : TFichaGTer_OnOff(capa_, std::move(fecha_), std::move(periodicidad_), PMin_, PMax_, cv_min_, cv_,
                       cv_NoCombustible_, indice_, std::move(borne_), disp_, tRepHoras_, HayRestriccionEmax_, Emax_,
                       PagoPorDisponibilidad_, PagoPorEnergia_),
      costo_arranque(costo_arranque_),
      costo_parada(costo_parada_),
      MinHorasON(MinHorasON_),
      MinHorasOFF(MinHorasOFF_),
      PenalidadONOFF(PenalidadONOFF_) {}

void TFichaGTer_ArranqueParada::Rec(Schema<TFichaGTer_ArranqueParada> s) {
  TFichaLPD::Rec(s);
  using F = TFichaGTer_ArranqueParada;
  RecCostos(s);
  // The index terminal is read from file version 6 on and the repair time from version 14 on.
  RecIndiceYDisponibilidad(s, 6, 14);
  s.add("costo_arranque", &F::costo_arranque, {0}, "0.0");
  s.add("costo_parada", &F::costo_parada, {0}, "0.0");
  RecTope(s);
  s.add("MinHorasON", &F::MinHorasON, {52}, "0");
  s.add("MinHorasOFF", &F::MinHorasOFF, {52}, "0");
  s.add("PenalidadONOFF", &F::PenalidadONOFF, {53}, "0.0");
  RecPagos(s);
}

// Runs after the base class has adjusted the sheet and overwrites what files of versions 14 and
// later did not yet carry. A version 52 sheet, for example, keeps its minimum hours but gets the
// 30000000 penalty and zero payments. Sheets older than 14 are left as the base class and the
// schema defaults set them.
void TFichaGTer_ArranqueParada::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TFichaGTer_OnOff::DespuesDeLeer(version, idHilo);
  if (version >= 14 && version < 52) MinHorasON = MinHorasOFF = 0;
  if (version >= 14 && version < 53) PenalidadONOFF = 30000000.0;
  if (version >= 14 && version < 98) PagoPorDisponibilidad_USD_MWh = PagoPorEnergia_USD_MWh = 0.0;
}

std::string TFichaGTer_ArranqueParada::InfoAd() const {
  return InfoAdOnOff(PMin, PMax, cv_min, cv, disp, tRepHoras) + ", " + "CostoArranque= " +
         NRealToStrGeneral(costo_arranque, 10) + " USD, " + "CostoParada= " + NRealToStrGeneral(costo_parada, 10) +
         " USD";
}

void TFichaGTer_ArranqueParada::EscribirFilaParametros(std::ostream& f) const {
  CeldasOnOff(f, PMin, PMax, cv_min, cv, disp);
  f << '\t' << NRealToStrFixed(costo_arranque, 15, 2) << '\t' << NRealToStrFixed(costo_parada, 15, 2);
  CerrarFilaParametros(f, 6);
}

// ---------------------------------------------------------------------------------------------
// Plant
// ---------------------------------------------------------------------------------------------

TGTer_ArranqueParada::TGTer_ArranqueParada(int32_t capa_, std::string nombre_, const TFecha* nacimiento_,
                                           const TFecha* muerte_, std::unique_ptr<TFichasLPD> lpdUnidades_,
                                           std::unique_ptr<TFichasLPD> lpd_, TNodo* nodo_, bool encendidoAlInicio_,
                                           NReal FechaCambioEstado_ini_)
    : TGTerDeUnidades(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_), std::move(lpd_), nodo_,
                      false, 0.0, false, false),
      encendidoAlInicio(encendidoAlInicio_),
      FechaCambioEstado_ini(std::make_unique<TFecha>(FechaCambioEstado_ini_)) {}

void TGTer_ArranqueParada::Rec(Schema<TGTer_ArranqueParada> s) {
  TGTer::Rec(s);
  s.add("encendidoAlInicio", &TGTer_ArranqueParada::encendidoAlInicio, {0}, "F");
  s.add("FechaCambioEstado_ini", &TGTer_ArranqueParada::FechaCambioEstado_ini, {51}, "0");
}

void TGTer_ArranqueParada::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TGTerDeUnidades<TFichaGTer_ArranqueParada>::DespuesDeLeer(version, idHilo);
  // Date 0 puts the last change of status so far back that InicioCronica finds no minimum hours
  // pending.
  if (!FechaCambioEstado_ini || version < 51) FechaCambioEstado_ini = std::make_unique<TFecha>(0.0);
}

void TGTer_ArranqueParada::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TGTer::PrepararMemoria(catalogo, globs_);
  // DimensionarPorPoste sizes P and returns the number of blocks, so the couplings get one entry
  // per block. FijarCotasLP fills them by index and relies on this size.
  acoples->assign(DimensionarPorPoste(), TFichaAcopleVEntera{});
}

// Besides registering the sheets, refuses a plant that would have more than one operable unit of
// type 0 during the run. Checking here stops the run before any step is solved.
void TGTer_ArranqueParada::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TGTer::RegistrarFichas(catalogo);
  RegistrarFichasDeLaCentral(catalogo, pa, "TGTer_ArranqueParada");
  // The unit sheets in force at some time of the run, [ini, fin] over both runs.
  if (!lpdUnidades) return;
  // A missing date counts as 0, that is, earlier than any dated sheet.
  auto dt = [](const std::unique_ptr<TFecha>& f) { return f ? f->dt : 0.0; };
  const NReal ini = std::min(dt(globs->fechaIniOpt), dt(globs->fechaIniSim));
  const NReal fin = std::max(dt(globs->fechaFinOpt), dt(globs->fechaFinSim));
  const int32_t m = lpdUnidades->Count();
  for (int32_t i = 0; i < m; ++i) {
    const auto* f = dynamic_cast<const TFichaUnidades*>(lpdUnidades->GetFicha(i));
    if (f == nullptr || !f->habilitada) continue;
    const NReal d = f->fecha ? f->fecha->dt : 0.0;
    if (d > fin) continue;
    bool reemplazada = false;  // a later sheet takes over before the run starts
    for (int32_t j = 0; j < m && !reemplazada; ++j) {
      const TFichaLPD* o = lpdUnidades->GetFicha(j);
      const NReal dj = o->fecha ? o->fecha->dt : 0.0;
      // With a run starting at day 100, a two-unit sheet of day 50 is ignored if an enabled sheet
      // is dated 80, since it never applies within the run. If the later sheet is dated 120, the
      // first one rules from 100 to 120 and is refused.
      reemplazada = j != i && o->habilitada && dj > d && dj <= ini;
    }
    if (!reemplazada && f->nTipos() > 0 && f->nUnidadesOperables(0) > 1) throw std::runtime_error(kUnaSolaMaquina);
  }
}

void TGTer_ArranqueParada::PubliVars() {
  TGTer::PubliVars();
  PublicarVariableNR("Costo", "[USD]", 6, 1, &cdp, true);
  PublicarVariableNI("NMaqsDespachadas", "-", &A, true);
  PublicarVariableNR("dCF", "[USD]", 6, 1, &dCF, true);
  PublicarVariableNR("c0", "[USD/h]", 6, 1, &c0, false);
  PublicarVariableNI("NMaqsDisponibles", "-", &NMaqsDisponibles, false);
  PublicarVariableNR("PMaxDisponible", "[MW]", 6, 1, &PMaxDisponible, false);
  PublicarVariableNR("PMediaDespachada", "[MW]", 6, 1, &PMediaDespachada, false);
}

void TGTer_ArranqueParada::DimensionarEstado(int32_t& /*ixr_*/, int32_t& ixd_, int32_t& /*iauxr_*/,
                                             int32_t& /*iauxd_*/) {
  // The plant takes a single discrete state and no continuous or auxiliary ones. The pending
  // minimum hours are not a state of the optimiser.
  ixd = ixd_++;
}

void TGTer_ArranqueParada::DeclararVariablesDeEstado(TAdminEstados& CF) {
  // Two values: 0 for off and 1 for on.
  CF.Registrar_Discreta(ixd, 2, nombre + "_A", "bool");
}

void TGTer_ArranqueParada::LeerEstadoDesdeCF() {
  A = globs->CF->xd[static_cast<size_t>(ixd)];
  // x starts equal to A, so restoring the state before a solution is read changes nothing.
  x = A;
}

void TGTer_ArranqueParada::EscribirEstadoEnCF(bool /*evolucionar*/) {
  if (globs->CF) globs->CF->xd[static_cast<size_t>(ixd)] = A;
}

// Also while optimising: the value of a state point then takes the future cost at the committed state.
void TGTer_ArranqueParada::RestaurarEstado() {
  // LeerSolucionLP leaves its results in x and horasHisteresisSiguiente; only here do they become
  // the starting point of the next step.
  A = x;
  X_HorasHisteresisAP = horasHisteresisSiguiente;
}

void TGTer_ArranqueParada::EscribirEstadoOpt(std::ostream& f) { f << '\t' << A; }

void TGTer_ArranqueParada::EscribirValorOpt(std::ostream& f) { f << '\t' << NRealToStrGeneral(dCF, 6); }

void TGTer_ArranqueParada::DumpEstado(std::ostream& f) {
  f << nombre << ".X_NMaquinasDespachadas = " << A << "\n";
  f << nombre << ".X_HorasHisteresisAP = " << NRealToStrGeneral(X_HorasHisteresisAP, 10) << "\n";
  f << nombre << ".FechaCambioEstado_ini = " << (FechaCambioEstado_ini ? FechaCambioEstado_ini->AsStr() : "0") << "\n";
}

// Sets the initial status and the hours it must still be kept. Both copies of each value are set,
// so a later RestaurarEstado cannot bring back figures from the previous run.
void TGTer_ArranqueParada::InicioCronica() {
  TGTer::InicioCronica();
  A = x = encendidoAlInicio ? 1 : 0;
  const NReal ini = globs->fechaIniSim ? globs->fechaIniSim->dt : 0.0;
  const NReal cambio = FechaCambioEstado_ini ? FechaCambioEstado_ini->dt : 0.0;
  // Whole hours since the last change; the 0.1 keeps a rounding error in the dates from losing an
  // hour. A change 2 days before the start gives trunc(48.1) = 48, so a minimum of 72 h leaves 24
  // pending and one of 24 h leaves none.
  const NReal h = std::trunc((ini - cambio) * 24.0 + 0.1);
  const NReal minimo = pa != nullptr ? (A == 1 ? pa->MinHorasON : pa->MinHorasOFF) : 0;
  X_HorasHisteresisAP = horasHisteresisSiguiente = std::max(0.0, minimo - h);
}

void TGTer_ArranqueParada::SortearDisponibilidad(bool sortear) {
  // Cleared first, so a failure drawn in an earlier step does not survive into a step without a
  // draw.
  falla = false;
  bool sorteado = false;
  PMaxDisponible = SortearUnidadesOnOff(sortear, *pa, NMaqsDisponibles, &sorteado);
  // The extra draw matters only while optimising, where PrepararPaso_ps uses it for a unit that
  // enters the step switched on.
  if (sorteado && globs->estado == CES_OPTIMIZANDO) falla = rnd() < rotRep[0].pFalla;
}

void TGTer_ArranqueParada::PrepararPaso_ps() {
  CostosDelPasoOnOff(*pa, nombre, PMin, PxMax, c0, cv, cve);
  // While optimising, a unit already on is lost only if it fails in this step; in the other cases
  // the drawn availability decides. This needs SortearDisponibilidad to have run before.
  n = globs->estado == CES_OPTIMIZANDO && A == 1 ? (falla ? 0 : 1) : NMaqsDisponibles;
  dCF = 0.0;
  // dCF is the discounted change in future cost if the status is switched: +1 is a start from off,
  // -1 a stop from on. Without a future-cost table it stays at 0.
  if (globs->CF)
    dCF = globs->fActPaso * globs->CF->deltaCostoDiscreto(ixd, globs->kPasoOpt + 1, A == 0 ? 1 : -1);
  // Pending minimum hours make a switch expensive, not impossible: the penalty is added to
  // whichever change is open from A. It is applied only in simulation.
  if (globs->estado == CES_SIMULANDO && X_HorasHisteresisAP > 0) dCF += pa->PenalidadONOFF;
}

// Reserves one power column per block plus the commitment column, one integer variable, and one
// row per block plus the energy cap's. With 3 blocks and ivar_ = 10, powers take 10 to 12, the
// commitment 13, and 14 is the next free. With no unit nothing is reserved and the old indices
// remain, which is why the later methods test n again.
void TGTer_ArranqueParada::ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) {
  if (n <= 0) return;
  const int32_t np = globs->NPostes;
  ivar = ivar_;
  ivar_ += np + 1;
  ivae = ivae_++;
  ires = ires_;
  ires_ += np + (conTope() ? 1 : 0);
}

void TGTer_ArranqueParada::CargarCoeficientesLP(TSimplex& spx) {
  if (n <= 0) return;
  if (NMaqsDisponibles > 1) throw std::runtime_error(kUnaSolaMaquina);
  CargarOnOffPorPaso(spx, *globs, iresNodo(), ivar, ires, PMin, PxMax, c0, cv, conTope(),
                     conTope() ? pa->EmaxPasoDeTiempo : 0.0);
  const int32_t jA = ivar + globs->NPostes;
  // Costs enter the objective with a negative sign. From off, a start cost of 500 and a dCF of
  // -800 give the commitment column +300, so starting is favoured by that amount.
  if (A == 0) {
    spx.sumarElemento(spx.nf, jA, -(pa->costo_arranque + dCF));
  } else {
    // Staying on costs nothing extra; stopping costs costo_parada + dCF.
    spx.sumarElemento(spx.nf, jA, pa->costo_parada + dCF);
    // The constant term cancels the column's coefficient when the unit stays on (x = 1) and leaves
    // the full stopping cost when x = 0.
    spx.sumarElemento(spx.nf, spx.nc, -(pa->costo_parada + dCF));
  }
}

void TGTer_ArranqueParada::FijarCotasLP(TSimplex& spx) {
  if (n <= 0) return;
  const int32_t np = globs->NPostes;
  const int32_t jA = ivar + np;
  // Ties each block's power column to its limit row under the integer commitment column, whose
  // upper bound is n.
  for (int32_t k = 0; k < np; ++k) (*acoples)[static_cast<size_t>(k)] = {ivar + k, ires + k};
  spx.set_EnteraConAcoples(ivae, jA, n, acoples);
  if (ForzamientoActivo()) {
    const TForzamientoOnOff fz = CalcularForzamientoOnOff(PotenciaForzada(fichaForzamiento), n, pa->PMin, pa->PMax, nombre);
    // The power columns hold only what exceeds the minimum. With PMin 20, PMax 50 and a forced 35
    // MW, the commitment is fixed at 1 and each block at 15, which LeerSolucionLP turns back into
    // 20 + 15 = 35.
    for (int32_t k = 0; k < np; ++k) spx.set_valorFijo(ivar + k, fz.PSobreMinimo);
    spx.set_valorFijo(jA, fz.A);
  }
}

// Turns the solution into powers, costs, payments and the next status. cdp holds running, start
// and stop costs, but neither dCF nor the minimum-hours penalty, which only steer the decision.
void TGTer_ArranqueParada::LeerSolucionLP(TSimplex& spx) {
  const size_t np = static_cast<size_t>(globs->NPostes);
  const NReal H = globs->HorasDelPaso;
  // Paid on available power, whether or not the unit is dispatched.
  Ingreso_PorDisponibilidad = PMaxDisponible * pa->PagoPorDisponibilidad_USD_MWh * H;
  cdp = 0.0;
  Ingreso_PorEnergia = 0.0;
  if (n <= 0) {
    AnularDespachoPorPoste();
    // An unavailable unit ends the step off; if it was on, the comparison below charges the stop
    // and starts its minimum hours off.
    x = 0;
  } else {
    // The 0.2 absorbs the solver's tolerance: 0.9999 reads as 1 and 0.0001 as 0.
    x = static_cast<NInt>(std::floor(spx.valorVariable(ivar + static_cast<int32_t>(np)) + 0.2));
    NReal S = 0.0;
    for (size_t k = 0; k < np; ++k) {
      const NReal dur = globs->durpos[k];
      const NReal p = spx.valorVariable(ivar + static_cast<int32_t>(k));
      P[k] = x * PMin + p;
      Lambda_P[k] = MarginalDelLimite(spx, ires + static_cast<int32_t>(k), dur);
      cv_Spot[k] = nodo->cmg[k] - Lambda_P[k];
      S += p * dur;
    }
    if (x > 0) {
      // S is only the energy above the minimum; the hours at minimum are paid through c0. With c0
      // = 1000, H = 168, S = 500 and cv = 40, the cost is 168000 + 20000 = 188000.
      cdp = x * c0 * H + S * cv;
      Ingreso_PorEnergia = (x * PMin * H + S) * cve;
    }
  }
  // A switch sets the full minimum of the new status, and the step of the switch itself is not
  // deducted. With 48 h and daily steps, the pending hours go 48, 24, 0.
  if (x > A) {
    cdp += (x - A) * pa->costo_arranque;
    horasHisteresisSiguiente = pa->MinHorasON;
  } else if (x < A) {
    cdp += (A - x) * pa->costo_parada;
    horasHisteresisSiguiente = pa->MinHorasOFF;
  } else {
    horasHisteresisSiguiente = std::max(0.0, X_HorasHisteresisAP - H);
  }
}

void TGTer_ArranqueParada::CalcularPMediaDespachada() { PMediaDespachada = PMediaDelPaso(); }

bool TGTer_ArranqueParada::NombreColumnaLP(int32_t j, std::string& nombre_) const {
  // The range includes the commitment column, placed after the last block.
  if (n <= 0 || globs == nullptr || !EnRango(j, ivar, globs->NPostes + 1)) return false;
  nombre_ = NombreColumnaOnOffPorPaso(j, ivar, globs->NPostes, nombre);
  return true;
}

bool TGTer_ArranqueParada::NombreFilaLP(int32_t i, std::string& nombre_) const {
  if (n <= 0 || globs == nullptr) return false;
  return NombreFilaOnOff(i, ires, globs->NPostes, conTope(), nombre, nombre_);
}

// Figures taken straight from the sheet print as 0 when no sheet is in force, so the dump also
// works outside a sheet's dates.
void TGTer_ArranqueParada::VolcarDatosDelPaso(std::ostream& f, char separador) {
  TGTer::VolcarDatosDelPaso(f, separador);
  auto r3 = [](NReal v) { return NRealToStrFixed(v, 10, 3); };
  f << separador << "c0[USD/MWh]= " << r3(c0) << '\n';
  f << separador << "cv[USD/MWh]= " << r3(cv) << '\n';
  f << separador << "costo_arranque[USD]= " << r3(pa != nullptr ? pa->costo_arranque : 0.0) << '\n';
  f << separador << "costo_parada[USD]= " << r3(pa != nullptr ? pa->costo_parada : 0.0) << '\n';
  f << separador << "PMin[MW]= " << r3(PMin) << '\n';
  f << separador << "PMAx[MW]= " << r3(pa != nullptr ? pa->PMax : 0.0) << '\n';
  f << separador << "PxMax[MW]= " << r3(PxMax) << '\n';
  f << separador << "PMaxDisponible[MW]= " << r3(PMaxDisponible) << '\n';
  f << separador << "NMaquinasDisponibles= " << NMaqsDisponibles << '\n';
  f << separador << "X_NMaquinasDespachadas= " << A << '\n';
  f << separador << "Xs_NMaquinasDespachadas= " << x << '\n';
  f << separador << "HayRestrEMaxPasoDeTiempo= " << (conTope() ? "TRUE" : "FALSE") << '\n';
  f << separador << "EMaxPasoDeTiempo[MW/h]= " << r3(pa != nullptr ? pa->EmaxPasoDeTiempo : 0.0) << '\n';
  f << '\n';
}

void ugter_arranqueparada_Inicializar() {
  RegistrarClasesDeLaUnidad<TGTer_ArranqueParada, TFichaGTer_ArranqueParada>("TGTer_ArranqueParada",
                                                                             "TFichaGTer_ArranqueParada");
}
