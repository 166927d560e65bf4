/*
 * Commits a single thermal machine per step under minimum runs of steps on and off. A signed
 * counter is the plant's discrete state: x >= 1 means on for x steps, and x <= 0 means off for 1 -
 * x steps. The counter decides whether the machine may switch in this step, and that choice shapes
 * the problem: an integer column when switching is allowed, a fixed minimum when it must stay on,
 * nothing when it must stay off. The future cost of switching is added to the integer column's
 * cost. After solving, the transition gives the next counter and the switching costs, and
 * RestaurarEstado makes that counter the current one.
 */
#include "thermal/ugter_onoffporpaso_conrestricciones.h"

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
const char* const kClase = "TGTer_OnOffPorPaso_ConRestricciones";
const char* const kUnaSolaMaquina =
    "Por ahora TGer_onoffPorPasoConRestricciones soporta solamente centrales de una sóla máquina";
}  // namespace

// ---------------------------------------------------------------------------------------------
// Sheet
// ---------------------------------------------------------------------------------------------

TFichaGTer_OnOffPorPaso_ConRestricciones::TFichaGTer_OnOffPorPaso_ConRestricciones(
    int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_, NReal PMin_,
    NReal PMax_, NReal cv_min_, NReal cv_, TFuenteAleatoria* indice_, std::string borne_, NReal disp_, NReal tRepHoras_,
    bool HayRestriccionEmax_, NReal Emax_, NInt minimoNPasosOn_, NInt minimoNPasosOff_, bool decisionOnOff_PorCiclo_,
    bool decisionOffOn_PorCiclo_, NReal costoArranque_, NReal costoParada_, NReal costoPorPasoOn_,
    NReal costoPorPasoOff_)
    : TFichaGTer(capa_, std::move(fecha_), std::move(periodicidad_), indice_, std::move(borne_), disp_, tRepHoras_,
                 HayRestriccionEmax_, Emax_, 0.0, 0.0),
      PMin(PMin_),
      PMax(PMax_),
      cv_min(cv_min_),
      cv(cv_),
      minimoNPasosOn(minimoNPasosOn_),
      minimoNPasosOff(minimoNPasosOff_),
      decisionOnOff_PorCiclo(decisionOnOff_PorCiclo_),
      decisionOffOn_PorCiclo(decisionOffOn_PorCiclo_),
      costoArranque(costoArranque_),
      costoParada(costoParada_),
      costoPorPasoOn(costoPorPasoOn_),
      costoPorPasoOff(costoPorPasoOff_) {}

void TFichaGTer_OnOffPorPaso_ConRestricciones::Rec(Schema<TFichaGTer_OnOffPorPaso_ConRestricciones> s) {
  TFichaLPD::Rec(s);
  using F = TFichaGTer_OnOffPorPaso_ConRestricciones;
  s.add("PMin", &F::PMin, {0}, "0.0");
  s.add("PMax", &F::PMax, {0}, "0.0");
  s.add("cv_min", &F::cv_min, {0}, "0.0");
  s.add("cv", &F::cv, {0}, "0.0");
  RecIndiceYDisponibilidad(s, 0, 0);
  RecTope(s);
  s.add("minimoNPasosOn", &F::minimoNPasosOn, {0}, "0");
  s.add("minimoNPasosOff", &F::minimoNPasosOff, {0}, "0");
  // These two keys hold the cyclic flags in files before version 43. They are read into fields of
  // their own, and DespuesDeLeer copies them to the ones the plant uses.
  s.add("decisionPasosOnPorCiclo", &F::decisionPasosOnPorCiclo_, {0, 43}, "F");
  s.add("decisionPasosOffPorCiclo", &F::decisionPasosOffPorCiclo_, {0, 43}, "F");
  s.add("decisionOnOff_PorCiclo", &F::decisionOnOff_PorCiclo, {43}, "F");
  s.add("decisionOffOn_PorCiclo", &F::decisionOffOn_PorCiclo, {43}, "F");
  s.add("costoArranque", &F::costoArranque, {0}, "0.0");
  s.add("costoParada", &F::costoParada, {0}, "0.0");
  s.add("costoPorPasoOn", &F::costoPorPasoOn, {0}, "0.0");
  s.add("costoPorPasoOff", &F::costoPorPasoOff, {0}, "0.0");
}

void TFichaGTer_OnOffPorPaso_ConRestricciones::AntesDeLeer(int32_t version, int32_t idHilo) {
  TFichaGTer::AntesDeLeer(version, idHilo);
  decisionPasosOnPorCiclo_ = decisionPasosOffPorCiclo_ = false;
}

void TFichaGTer_OnOffPorPaso_ConRestricciones::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::DespuesDeLeer(version, idHilo);
  // The flag on counting steps on governs the decision to switch off, and the flag on counting
  // steps off governs the decision to start. From version 43 the new keys have been read directly
  // and must not be overwritten.
  if (version < 43) {
    decisionOnOff_PorCiclo = decisionPasosOnPorCiclo_;
    decisionOffOn_PorCiclo = decisionPasosOffPorCiclo_;
  }
}

std::string TFichaGTer_OnOffPorPaso_ConRestricciones::InfoAd() const {
  return InfoAdOnOff(PMin, PMax, cv_min, cv, disp, tRepHoras) + ", " + "mínNPasosOn= " +
         std::to_string(minimoNPasosOn) + ", " + "mínNPasosOff= " + std::to_string(minimoNPasosOff);
}

// The columns of the on/off plants.
void TFichaGTer_OnOffPorPaso_ConRestricciones::EscribirFilaParametros(std::ostream& f) const {
  CeldasOnOff(f, PMin, PMax, cv_min, cv, disp);
  CerrarFilaParametros(f, 8);
}

// ---------------------------------------------------------------------------------------------
// Counter rules
// ---------------------------------------------------------------------------------------------

int32_t IndiceOnOff(int32_t x, const TReglasOnOff& r) {
  // Folds the counter into the range 1 - mOff to mOn and shifts it to a grid index from 0 to mOn +
  // mOff - 1. With mOn 3 and mOff 2, x = -1 gives 0 and x = 3 gives 4. Both counts must be at
  // least 1, since they are used as divisors.
  if (x < 1 - r.mOff) {
    if (r.cicloOff) {
      // Add whole cycles of mOff until x >= 1 - mOff.
      const int32_t faltan = (1 - r.mOff) - x;
      // The division rounds up to whole cycles. With mOff 2 and x = -4, faltan is 3, two cycles
      // add 4 and x becomes 0: five steps off are equivalent to one.
      x += ((faltan + r.mOff - 1) / r.mOff) * r.mOff;
    } else {
      // Without a cycle, longer runs off are all alike, because the right to start is kept once it
      // has been reached.
      x = 1 - r.mOff;
    }
  } else if (x > r.mOn) {
    if (r.cicloOn) {
      const int32_t sobran = x - r.mOn;
      // Same rounding downwards: with mOn 3, x = 7 has sobran 4, two cycles take away 6 and x
      // becomes 1. The value mOn itself is not folded, since it is the point of decision.
      x -= ((sobran + r.mOn - 1) / r.mOn) * r.mOn;
    } else {
      x = r.mOn;
    }
  }
  return x + r.mOff - 1;
}

// Tells whether the machine may switch in this step. It gives the same answer for a counter and
// for its folded value, so the grid loses nothing by folding.
bool PasoDeDecisionOnOff(int32_t x, const TReglasOnOff& r) {
  if (x <= 0) {
    // Steps off so far: x = 0 is already one step off. With mOff 2 the cyclic rule allows a start
    // after 2, 4, 6 steps, and the other rule after 2 or more.
    const int32_t k = 1 - x;
    return r.cicloOff ? k % r.mOff == 0 : k >= r.mOff;
  }
  return r.cicloOn ? x % r.mOn == 0 : x >= r.mOn;
}

// Returns the next counter, the direction of the switch and the cost of the step. Staying moves
// the counter one further from the switch, while switching restarts it at 0 when stopping or at 1
// when starting. The result is not folded; IndiceOnOff does that when the state is written.
TTransicionOnOff TransicionOnOff(int32_t x, bool comprometida, const TFichaGTer_OnOffPorPaso_ConRestricciones& f) {
  const bool encendida = x >= 1;
  if (encendida && comprometida) return {x + 1, 0, f.costoPorPasoOn};
  if (!encendida && !comprometida) return {x - 1, 0, f.costoPorPasoOff};
  if (encendida) return {0, -1, f.costoPorPasoOff + f.costoParada};
  return {1, +1, f.costoPorPasoOn + f.costoArranque};
}

// ---------------------------------------------------------------------------------------------
// Plant
// ---------------------------------------------------------------------------------------------

TGTer_OnOffPorPaso_ConRestricciones::TGTer_OnOffPorPaso_ConRestricciones(
    int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
    std::unique_ptr<TFichasLPD> lpdUnidades_, std::unique_ptr<TFichasLPD> lpd_, TNodo* nodo_, NInt xOnOff_AlInicio_)
    : TGTerDeUnidades(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_), std::move(lpd_), nodo_,
                      false, 0.0, false, false),
      xOnOff_AlInicio(xOnOff_AlInicio_) {
  // Sheets given to the constructor do not pass through DespuesDeLeer, so they are checked here as
  // well.
  validarMinimos();
}

void TGTer_OnOffPorPaso_ConRestricciones::Rec(Schema<TGTer_OnOffPorPaso_ConRestricciones> s) {
  TGTer::Rec(s);
  s.add("xOnOff_AlInicio", &TGTer_OnOffPorPaso_ConRestricciones::xOnOff_AlInicio, {0}, "0");
}

void TGTer_OnOffPorPaso_ConRestricciones::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TGTerDeUnidades<TFichaGTer_OnOffPorPaso_ConRestricciones>::DespuesDeLeer(version, idHilo);
  validarMinimos();
}

// The state grid is declared once with the counts of the plant's sheets, and the counter's folding
// uses the sheet in force: counts below 1 (a modulo by zero) or differing between sheets are refused.
void TGTer_OnOffPorPaso_ConRestricciones::validarMinimos() const {
  // A plant without a list of sheets passes here; RegistrarFichas is where it is refused.
  if (!lpd) return;
  const TFichaGTer_OnOffPorPaso_ConRestricciones* primera = nullptr;
  for (int32_t i = 0; i < lpd->Count(); ++i) {
    const auto* f = dynamic_cast<const TFichaGTer_OnOffPorPaso_ConRestricciones*>(lpd->GetFicha(i));
    if (f == nullptr) continue;
    const std::string fecha = f->fecha ? f->fecha->AsStr() : std::string("?");
    for (const auto& [clave, v] : {std::pair<const char*, NInt>{"minimoNPasosOn", f->minimoNPasosOn},
                                   std::pair<const char*, NInt>{"minimoNPasosOff", f->minimoNPasosOff}})
      if (v < 1)
        throw std::runtime_error(std::string(kClase) + ": central \"" + nombre + "\", ficha del " + fecha + ": " +
                                 clave + " debe ser al menos 1 (vale " + std::to_string(v) + ")");
    // The first sheet of this type becomes the reference for the rest: if it has minimoNPasosOn 3,
    // a later sheet with 4 raises an error that names the plant, the date and both values.
    if (primera == nullptr) {
      primera = f;
      continue;
    }
    for (const auto& [clave, a, b] :
         {std::tuple<const char*, NInt, NInt>{"minimoNPasosOn", primera->minimoNPasosOn, f->minimoNPasosOn},
          std::tuple<const char*, NInt, NInt>{"minimoNPasosOff", primera->minimoNPasosOff, f->minimoNPasosOff}})
      if (a != b)
        throw std::runtime_error(std::string(kClase) + ": central \"" + nombre + "\", ficha del " + fecha + ": " +
                                 clave + " (" + std::to_string(b) + ") difiere del de las otras fichas (" +
                                 std::to_string(a) + ")");
  }
}

// Before a sheet is in force the first of the list serves, so the state can be declared early;
// validarMinimos has made sure that the counts are the same in either. The floor of 1 protects the
// divisions in IndiceOnOff and PasoDeDecisionOnOff.
TReglasOnOff TGTer_OnOffPorPaso_ConRestricciones::Reglas() const {
  const TFichaGTer_OnOffPorPaso_ConRestricciones* f = pa;
  if (f == nullptr && lpd && lpd->Count() > 0)
    f = dynamic_cast<const TFichaGTer_OnOffPorPaso_ConRestricciones*>(lpd->GetFicha(0));
  if (f == nullptr) return {};
  return {std::max<int32_t>(1, f->minimoNPasosOn), std::max<int32_t>(1, f->minimoNPasosOff), f->decisionOnOff_PorCiclo,
          f->decisionOffOn_PorCiclo};
}

void TGTer_OnOffPorPaso_ConRestricciones::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TGTer::PrepararMemoria(catalogo, globs_);
  acoples->assign(DimensionarPorPoste(), TFichaAcopleVEntera{});
  NMaqsDespachadas_EstePaso = NMaqsDespachadas_PasoAnterior = 0;
}

void TGTer_OnOffPorPaso_ConRestricciones::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TGTer::RegistrarFichas(catalogo);
  if (!lpd) throw std::runtime_error(std::string(kClase) + ".RegistrarFichas: el generador " + nombre + " no tiene fichas");
  // Checked again before the sheets are expanded and registered, which covers sheets changed after
  // construction or reading.
  validarMinimos();
  lpd->expandirFichas(catalogo, globs);
  lpd->RegistrarEnActualizador<TFichaGTer_OnOffPorPaso_ConRestricciones>(this, *globs->actualizadorFichas, &pa);
  if (lpdForzamientos && lpdForzamientos->Count() > 0)
    lpdForzamientos->metodoCambioFicha = [this] {
      // An active forcing without a power has nothing to fix the dispatch at, so the run stops
      // with the plant's name in the message.
      if (fichaForzamiento != nullptr && fichaForzamiento->activo && fichaForzamiento->P.empty())
        throw std::runtime_error(std::string(kClase) + ": central \"" + nombre +
                                 "\": la ficha de forzamiento activa no tiene potencia P");
    };
}

void TGTer_OnOffPorPaso_ConRestricciones::PubliVars() {
  TGTer::PubliVars();
  PublicarVariableNR("CostoVariable", "[USD]", 12, 1, &CostoVariable, true);
  PublicarVariableNR("CostoAPP", "[USD]", 12, 1, &CostoAPP, true);
  PublicarVariableNI("NMaqsDespachadas_EstePaso", "-", &NMaqsDespachadas_EstePaso, true);
  PublicarVariableNI("NMaqsDespachadas_PasoAnterior", "-", &NMaqsDespachadas_PasoAnterior, false);
  PublicarVariableNR("c0", "[USD/h]", 6, 1, &c0, false);
  PublicarVariableNI("NMaqsDisponibles", "-", &NMaqsDisponibles, false);
  PublicarVariableNR("PMaxDisponible", "[MW]", 6, 1, &PMaxDisponible, false);
  PublicarVariableNR("PMediaDespachada", "[MW]", 6, 1, &PMediaDespachada, false);
}

void TGTer_OnOffPorPaso_ConRestricciones::DimensionarEstado(int32_t& /*ixr_*/, int32_t& ixd_, int32_t& /*iauxr_*/,
                                                            int32_t& /*iauxd_*/) {
  // The plant adds one discrete state variable, and ixd is its position in CF->xd and in the calls
  // for future costs.
  ixd = ixd_++;
}

void TGTer_OnOffPorPaso_ConRestricciones::DeclararVariablesDeEstado(TAdminEstados& CF) {
  const TReglasOnOff r = Reglas();
  // One point for each folded counter: with mOn 3 and mOff 2 there are 5, the counters -1 to 3.
  CF.Registrar_Discreta(ixd, r.mOn + r.mOff, nombre + "_xOnOff", "pasos");
}

void TGTer_OnOffPorPaso_ConRestricciones::LeerEstadoDesdeCF() {
  // Inverse of the shift in IndiceOnOff: with mOff 2, index 0 is x = -1 and index 4 is x = 3.
  // Reglas must give the same mOff as when the state was declared.
  xOnOff = globs->CF->xd[static_cast<size_t>(ixd)] - Reglas().mOff + 1;
  xOnOff_Siguiente = xOnOff;
  NMaqsDespachadas_PasoAnterior = xOnOff > 0 ? 1 : 0;
}

void TGTer_OnOffPorPaso_ConRestricciones::EscribirEstadoEnCF(bool /*evolucionar*/) {
  // The grid gets the folded index, while xOnOff keeps the full count of steps.
  if (globs->CF) globs->CF->xd[static_cast<size_t>(ixd)] = IndiceOnOff(xOnOff, Reglas());
}

// Also while optimising: the value of a state point then takes the future cost at the counter the
// step leads to, as the switch was priced in the problem.
void TGTer_OnOffPorPaso_ConRestricciones::RestaurarEstado() {
  // Takes the results of LeerSolucionLP, so it must come after it; run earlier, it would repeat
  // the counter of a previous step.
  xOnOff = xOnOff_Siguiente;
  NMaqsDespachadas_PasoAnterior = NMaqsDespachadas_EstePaso;
}

void TGTer_OnOffPorPaso_ConRestricciones::DumpEstado(std::ostream& f) { f << nombre << ".xOnOff = " << xOnOff << "\n"; }

void TGTer_OnOffPorPaso_ConRestricciones::InicioCronica() {
  TGTer::InicioCronica();
  // A start value of 5 means on for five steps, and -2 means off for three.
  xOnOff = xOnOff_Siguiente = xOnOff_AlInicio;
  NMaqsDespachadas_PasoAnterior = xOnOff > 0 ? 1 : 0;
}

// The draw is kept in NMaqsSorteadas because PrepararPaso_ps may set NMaqsDisponibles to zero for
// one state point and must recover the drawn number at the next.
void TGTer_OnOffPorPaso_ConRestricciones::SortearDisponibilidad(bool sortear) {
  const NReal f = SortearUnidadesDisponibles(sortear, pa->disp, pa->tRepHoras, NMaqsSorteadas);
  PMaxDisponible = NMaqsSorteadas * pa->PMax * f;
  NMaqsDisponibles = NMaqsSorteadas;
}

// Works on the current counter, so the state has to be loaded first. It settles pasoDeDecision,
// NMaqsDisponibles and e, which fix the shape of the problem; the index, coefficient and reading
// methods rely on their not changing until the step is read.
void TGTer_OnOffPorPaso_ConRestricciones::PrepararPaso_ps() {
  const TReglasOnOff r = Reglas();
  NMaqsDespachadas_PasoAnterior = xOnOff > 0 ? 1 : 0;
  pasoDeDecision = PasoDeDecisionOnOff(xOnOff, r);
  // Off without the right to start: out of this step's problem (for this state point only).
  NMaqsDisponibles = xOnOff <= 0 && !pasoDeDecision ? 0 : NMaqsSorteadas;
  const NReal f = IndicePreciosTermico(pa->indicePreciosPorCombustible.get(), pa->bornePreciosPorCombustible,
                                       pa->idBornePreciosPorCombustible, nombre);
  PMin = pa->PMin;
  PxMax = pa->PMax - pa->PMin;
  // Cost per hour at the minimum: PMin 20, cv_min 50 and an index of 1.1 give 1100 USD/h.
  c0 = PMin * pa->cv_min * f;
  cv = pa->cv * f;
  // Stays zero when there is no choice to price or no future cost table.
  e = 0.0;
  if (pasoDeDecision && NMaqsDisponibles > 0 && globs->CF) {
    // Future cost at the counter a switch leads to, less that at the counter staying leads to.
    // Staying folds back to the current point except under a cyclic rule.
    const int32_t iAhora = IndiceOnOff(xOnOff, r);
    const bool apagada = xOnOff <= 0;
    // A switch leads to counter 1 from off and to 0 from on, as in TransicionOnOff; these two
    // lines must agree with it.
    const int32_t iCambio = IndiceOnOff(apagada ? 1 : 0, r);
    const int32_t iSigue = IndiceOnOff(apagada ? xOnOff - 1 : xOnOff + 1, r);
    const NInt kT = globs->kPasoOpt + 1;
    // With mOn 3, mOff 2 and x = 3, iAhora is 4 and stopping leads to index 1, a move of -3.
    // Staying gives x = 4, which folds back to index 4 without a cycle and to index 2 with one,
    // and then its own move of -2 is subtracted.
    NReal d = globs->CF->deltaCostoDiscreto(ixd, kT, iCambio - iAhora);
    if (iSigue != iAhora) d -= globs->CF->deltaCostoDiscreto(ixd, kT, iSigue - iAhora);
    e = globs->fActPaso * d;
  }
}

void TGTer_OnOffPorPaso_ConRestricciones::ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) {
  if (NMaqsDisponibles <= 0) return;
  const int32_t np = globs->NPostes;
  ivar = ivar_;
  ivar_ += nColumnas();
  ires = ires_;
  // The integer variable and the limit rows exist just when there is a decision. With 4 blocks and
  // a cap, a decision step takes 5 rows and a step with the machine held on takes 1, so later code
  // must place the cap row by the same test.
  if (pasoDeDecision) {
    ivae = ivae_++;
    ires_ += np;
  }
  if (conTope()) ires_ += 1;
}

void TGTer_OnOffPorPaso_ConRestricciones::CargarCoeficientesLP(TSimplex& spx) {
  if (NMaqsDisponibles <= 0) return;
  // The counter and its transitions describe one machine, so a larger plant is refused.
  if (NMaqsDisponibles > 1) throw std::runtime_error(kUnaSolaMaquina);
  const int32_t np = globs->NPostes;
  const int32_t filaNodo = iresNodo();
  const int32_t jA = ivar + np;
  const NReal H = globs->HorasDelPaso;
  for (int32_t k = 0; k < np; ++k) {
    const NReal dur = globs->durpos[static_cast<size_t>(k)];
    spx.ponerElemento(filaNodo + k, ivar + k, 1.0);
    // With a decision, the minimum depends on the integer column. Without one the machine is known
    // to be on, and its minimum goes to the node row as a constant, added to what the row already
    // holds.
    if (pasoDeDecision) {
      spx.ponerElemento(filaNodo + k, jA, PMin);
      spx.ponerElemento(ires + k, ivar + k, -1.0);
      spx.ponerElemento(ires + k, jA, PxMax);
    } else {
      spx.sumarElemento(filaNodo + k, spx.nc, PMin);
    }
    spx.ponerElemento(spx.nf, ivar + k, -cv * dur);
  }
  if (conTope()) {
    const int32_t fila = ires + (pasoDeDecision ? np : 0);
    for (int32_t k = 0; k < np; ++k) spx.ponerElemento(fila, ivar + k, -globs->durpos[static_cast<size_t>(k)]);
    if (pasoDeDecision) {
      spx.ponerElemento(fila, jA, -PMin * H);
      spx.ponerElemento(fila, spx.nc, pa->EmaxPasoDeTiempo);
    } else {
      // The energy at the minimum is already committed, so it comes off the cap: 1000 MWh with
      // PMin 20 over 24 hours leaves 520 for the power above it.
      spx.ponerElemento(fila, spx.nc, pa->EmaxPasoDeTiempo - PMin * H);
    }
  }
  if (!pasoDeDecision) {
    // The machine held on pays its minimum and its step cost whatever the dispatch, so both are
    // constants. A machine held off does not get here, since its count is zero.
    spx.sumarElemento(spx.nf, spx.nc, -c0 * H - pa->costoPorPasoOn);
    return;
  }
  spx.ponerElemento(spx.nf, jA, -c0 * H);
  if (xOnOff <= 0) {
    // The constant charges staying off and the column charges the difference made by starting.
    // With start 500, step on 10, step off 4 and e 0, A = 0 costs 4 and A = 1 costs 4 + 506 = 510,
    // apart from the cost at the minimum.
    spx.sumarElemento(spx.nf, jA, -(pa->costoArranque + pa->costoPorPasoOn - pa->costoPorPasoOff + e));
    spx.sumarElemento(spx.nf, spx.nc, -pa->costoPorPasoOff);
  } else {
    // Here the constant assumes a stop, and A = 1 gives it back. With stop 200, step on 10, step
    // off 4 and e 0, A = 0 costs 204 and A = 1 costs 204 - 194 = 10. The term e weighs on the
    // switch, hence on A = 0.
    spx.sumarElemento(spx.nf, jA, pa->costoParada + pa->costoPorPasoOff - pa->costoPorPasoOn + e);
    spx.sumarElemento(spx.nf, spx.nc, -(pa->costoParada + pa->costoPorPasoOff + e));
  }
}

void TGTer_OnOffPorPaso_ConRestricciones::FijarCotasLP(TSimplex& spx) {
  // A machine held off is left out even under a forcing, so the minimum run of steps off prevails.
  if (NMaqsDisponibles <= 0) return;
  const int32_t np = globs->NPostes;
  const int32_t jA = ivar + np;
  if (pasoDeDecision) {
    for (int32_t k = 0; k < np; ++k) (*acoples)[static_cast<size_t>(k)] = {ivar + k, ires + k};
    spx.set_EnteraConAcoples(ivae, jA, NMaqsDisponibles, acoples);
  }
  if (ForzamientoActivo()) {
    // A forced power below the minimum keeps the machine at its minimum.
    const NReal sobreMinimo = std::max(0.0, PotenciaForzada(fichaForzamiento) - PMin);
    for (int32_t k = 0; k < np; ++k) spx.set_valorFijo(ivar + k, sobreMinimo);
    // In a decision step the forcing must also fix the commitment, or the solver could leave the
    // machine off with power above its minimum.
    if (pasoDeDecision) spx.set_valorFijo(jA, NMaqsDisponibles);
    return;
  }
  // Without limit rows the column's bound is the real limit and has to be exact, as its reduced
  // cost is read as the marginal. In a decision step the row limits the power and the bound
  // carries the factor.
  const NReal cota = pasoDeDecision ? kFactorHolguraCota * PxMax : PxMax;
  for (int32_t k = 0; k < np; ++k) spx.set_cotaSuperior(ivar + k, cota);
}

void TGTer_OnOffPorPaso_ConRestricciones::LeerSolucionLP(TSimplex& spx) {
  CostoVariable = CostoAPP = 0.0;
  Ingreso_PorDisponibilidad = Ingreso_PorEnergia = 0.0;
  const size_t np = static_cast<size_t>(globs->NPostes);
  if (NMaqsDisponibles <= 0) {
    AnularDespachoPorPoste();
    NMaqsDespachadas_EstePaso = 0;
  } else {
    // The 0.2 absorbs the solver's rounding: 0.9999 counts as 1. A machine in the problem without
    // a decision is on by definition.
    NMaqsDespachadas_EstePaso =
        pasoDeDecision ? static_cast<NInt>(std::floor(spx.valorVariable(ivar + static_cast<int32_t>(np)) + 0.2)) : 1;
    for (size_t k = 0; k < np; ++k) {
      const NReal dur = globs->durpos[k];
      const int32_t j = ivar + static_cast<int32_t>(k);
      // The power limit: the block's limit row in a decision step, the column's bound otherwise.
      Lambda_P[k] = pasoDeDecision ? MarginalDelLimite(spx, ires + static_cast<int32_t>(k), dur)
                                   : spx.costoReducido(j) / dur;
      cv_Spot[k] = nodo->cmg[k] - Lambda_P[k];
      if (NMaqsDespachadas_EstePaso >= 1) {
        const NReal p = spx.valorVariable(j);
        // The minimum is added just for a committed machine, as the column holds the power above
        // it.
        P[k] = p + PMin;
        CostoVariable += p * cv * dur;
      } else {
        P[k] = 0.0;
      }
    }
    if (NMaqsDespachadas_EstePaso >= 1) CostoVariable += NMaqsDespachadas_EstePaso * c0 * globs->HorasDelPaso;
  }
  // This runs also when the plant was out of the problem. A machine that was on and has no
  // available unit is therefore taken as stopped: it pays the stop cost and its counter goes to 0.
  const TTransicionOnOff t = TransicionOnOff(xOnOff, NMaqsDespachadas_EstePaso >= 1, *pa);
  xOnOff_Siguiente = t.xSiguiente;
  cambio = t.cambio;
  CostoAPP = t.costo;
  // The future cost e steers the decision but is not part of the step's own cost.
  cdp = CostoVariable + CostoAPP;
}

void TGTer_OnOffPorPaso_ConRestricciones::CalcularPMediaDespachada() {
  PMediaDespachada = NMaqsDespachadas_EstePaso < 1 ? 0.0 : PMediaDelPaso();
}

bool TGTer_OnOffPorPaso_ConRestricciones::NombreColumnaLP(int32_t j, std::string& nombre_) const {
  // nColumnas() must give the count used when reserving, so that a column of the next owner is not
  // claimed.
  if (NMaqsDisponibles <= 0 || globs == nullptr || !EnRango(j, ivar, nColumnas())) return false;
  nombre_ = NombreColumnaOnOffPorPaso(j, ivar, globs->NPostes, nombre);
  return true;
}

bool TGTer_OnOffPorPaso_ConRestricciones::NombreFilaLP(int32_t i, std::string& nombre_) const {
  if (NMaqsDisponibles <= 0 || globs == nullptr) return false;
  // Outside a decision step there are no limit rows, and ires is then the cap row if there is one.
  return NombreFilaOnOff(i, ires, pasoDeDecision ? globs->NPostes : 0, conTope(), nombre, nombre_);
}

void TGTer_OnOffPorPaso_ConRestricciones::VolcarDatosDelPaso(std::ostream& f, char separador) {
  TGTer::VolcarDatosDelPaso(f, separador);
  VolcarDatosOnOff(f, separador, c0, cv, PMin, pa != nullptr ? pa->PMax : 0.0, PxMax, PMaxDisponible, NMaqsDisponibles,
                   conTope(), pa != nullptr ? pa->EmaxPasoDeTiempo : 0.0);
}

void ugter_onoffporpaso_conrestricciones_Inicializar() {
  RegistrarClasesDeLaUnidad<TGTer_OnOffPorPaso_ConRestricciones, TFichaGTer_OnOffPorPaso_ConRestricciones>(
      "TGTer_OnOffPorPaso_ConRestricciones", "TFichaGTer_OnOffPorPaso_ConRestricciones");
}
