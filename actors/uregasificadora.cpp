/*
 * Models an LNG tank as an actor of the step's linear problem, with the stock and the pending
 * cargo decisions as state. A sheet (pa) supplies the limits and rates, and it must be set before
 * the state is declared or a step prepared. PrepararPaso_ps turns the state into volumes, cargo
 * cost and stock value. The LP methods then reserve columns and rows, load them, bound them and
 * read the result back, all relying on the same column order. RestaurarEstado finally moves the
 * end stock and the shifted decisions into the current state.
 */
#include "actors/uregasificadora.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <ostream>
#include <stdexcept>

#include "actors/uCombustible.h"
#include "actors/uDemandas.h"
#include "actors/unodocombustible.h"
#include "model/uactualizadorlpd.h"
#include "model/uauxiliares.h"
#include "sources/uFuentesAleatorias.h"
#include "state/uEstados.h"

namespace {

// Converts gas to liquid: a rate in m3/s times seconds, divided by this, gives m3 of LNG. For
// example, 10 m3/s during 3600 s is 36000 / 610, about 59 m3 of LNG.
constexpr NReal kGasPorGNL = 610.0;
// Cost floor of vented LNG [USD/m3] and the share of an overfill that may be vented.
constexpr NReal kCostoMinimoVenteo = 1000.0;
constexpr NReal kFactorVenteo = 1.03;
// Margin kept above the tank minimum by boil-off and own consumption.
constexpr NReal kMargenMinimo = 1.05;
// Below the tank minimum stored LNG is worth this many times its value.
constexpr NReal kFactorValorBajoMinimo = 10.0;

// A sheet without a date yields "?", so the error text can still be built.
std::string fechaDe(const TFichaLPD& f) { return f.fecha ? f.fecha->AsStr() : std::string("?"); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Sheet
// ---------------------------------------------------------------------------------------------

TFichaRegasificadora::TFichaRegasificadora(int32_t capa_, std::unique_ptr<TFecha> fecha_, NReal VGNL_min_,
                                           NReal VGNL_max_, NReal QGN_BOG_ca_, NReal QGN_BOG_cb_, NReal QGN_Max_,
                                           NReal consumo_ca_, NReal consumo_cb_)
    : TFichaLPD(capa_, std::move(fecha_), nullptr),
      VGNL_min(VGNL_min_),
      VGNL_max(VGNL_max_),
      QGN_BOG_ca(QGN_BOG_ca_),
      QGN_BOG_cb(QGN_BOG_cb_),
      QGN_Max(QGN_Max_),
      QGN_ConsumosPropios_ca(consumo_ca_),
      QGN_ConsumosPropios_cb(consumo_cb_),
      renRegas(1.0 - consumo_cb_) {}

void TFichaRegasificadora::Rec(Schema<TFichaRegasificadora> s) {
  TFichaLPD::Rec(s);
  using F = TFichaRegasificadora;
  s.add("fd", &F::fd, {0}, "0.0");
  s.add("TMR", &F::TMR, {0}, "0.0");
  s.add("fuente_idxPrecioCombustible", &F::fuente_idxPrecioCombustible, {0});
  s.add("borne_idxPrecioCombustible", &F::borne_idxPrecioCombustible, {0});
  s.add("VGNL_min", &F::VGNL_min, {0}, "0.0");
  s.add("VGNL_max", &F::VGNL_max, {0}, "0.0");
  s.add("QGN_BOG_ca", &F::QGN_BOG_ca, {0}, "0.0");
  s.add("QGN_BOG_cb", &F::QGN_BOG_cb, {0}, "0.0");
  // The two keys bounded by version 122 go to holding fields. The renRegas used in the
  // calculations is derived from QGN_ConsumosPropios_cb after reading, so a value from the file
  // must not be taken for it.
  s.add("renRegas", &F::renRegasArchivo, {0, 122}, "0.0");
  s.add("QGN_Max", &F::QGN_Max, {0}, "0.0");
  s.add("QGN_ConsumosPropios", &F::QGN_ConsumosPropiosArchivo, {0, 122}, "0.0");
  s.add("QGN_ConsumosPropios_ca", &F::QGN_ConsumosPropios_ca, {122}, "0.0");
  s.add("QGN_ConsumosPropios_cb", &F::QGN_ConsumosPropios_cb, {122}, "0.0");
}

void TFichaRegasificadora::AntesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::AntesDeLeer(version, idHilo);
  // A negative index means the price terminal is not resolved yet; PrepararPaso_ps resolves it on
  // first use if it is still negative.
  idBorne = -1;
}

void TFichaRegasificadora::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::DespuesDeLeer(version, idHilo);
  // Files before version 122 have no ca and cb keys, so both get fixed values here. This has to
  // come before renRegas is computed: with cb = 0.00176 it becomes 0.99824.
  if (version < 122) {
    QGN_ConsumosPropios_ca = 0.67;
    QGN_ConsumosPropios_cb = 0.00176;
  }
  renRegas = 1.0 - QGN_ConsumosPropios_cb;
}

std::string TFichaRegasificadora::InfoAd() const {
  return "QGN_Max: " + NRealToStrGeneral(QGN_Max, 10) + ", VGNL_max:" + NRealToStrGeneral(VGNL_max, 10);
}

void TFichaRegasificadora::EscribirFilaParametros(std::ostream& f) const {
  f << NRealToStrFixed(VGNL_min, 15, 1) << '\t' << NRealToStrFixed(VGNL_max, 15, 1) << '\t'
    << NRealToStrFixed(QGN_Max, 15, 2) << '\t';
}

// ---------------------------------------------------------------------------------------------
// Terminal
// ---------------------------------------------------------------------------------------------

TRegasificadora::TRegasificadora(int32_t capa_, std::string nombre_, TNodoCombustible* nodo_,
                                 std::unique_ptr<TAgendaCargosGNL> agenda_, NReal VGNL_inicial_, int32_t Ndiscret_,
                                 int32_t P_, TDAOfBoolean X_inicial_, std::unique_ptr<TFichasLPD> lpd_)
    : TSuministroCombustible(capa_, std::move(nombre_), nullptr, nullptr, nullptr, nodo_),
      Agenda(std::move(agenda_)),
      VGNL_inicial(VGNL_inicial_),
      Ndiscret(Ndiscret_),
      PASOS_X_SpotYDevios(P_),
      X_SpotYDesvios_inicial(std::move(X_inicial_)) {
  // Makes the initial decisions exactly P long: missing ones are filled with 0 (do not act) and
  // extra ones dropped. A negative P gives an empty list here and is refused later by
  // PrepararMemoria.
  X_SpotYDesvios_inicial.resize(static_cast<size_t>(std::max(P_, 0)), 0);
  lpd = std::move(lpd_);
  if (lpd) lpd->propietario = this;
}

void TRegasificadora::Rec(Schema<TRegasificadora> s) {
  TSuministroCombustible::Rec(s);
  using R = TRegasificadora;
  s.add("Agenda", &R::Agenda, {0});
  s.add("VGNL_inicial", &R::VGNL_inicial, {0}, "0.0");
  s.add("cvVert", &R::cvVert, {0}, "0.0");
  s.add("Ndiscret", &R::Ndiscret, {0}, "0");
  s.add("VGNL_Cargo", &R::VGNL_Cargo, {117}, "145000");
  s.add("precio_Spot", &R::precio_Spot, {117}, "18");
  s.add("precio_Desvio", &R::precio_Desvio, {117}, "7");
  s.add("precio_Agenda", &R::precio_Agenda, {117}, "13");
  s.add("PASOS_X_SpotYDevios", &R::PASOS_X_SpotYDevios, {119}, "0");
  s.add("X_SpotYDesvios_inicial", &R::X_SpotYDesvios_inicial, {0});
  s.add("lpd", &R::lpd, {0});
}

void TRegasificadora::AntesDeLeer(int32_t version, int32_t idHilo) {
  TSuministroCombustible::AntesDeLeer(version, idHilo);
  VGNL_Cargo = 145000.0;
  precio_Spot = 18.0;
  precio_Desvio = 7.0;
  precio_Agenda = 13.0;
  PASOS_X_SpotYDevios = 0;
}

void TRegasificadora::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TSuministroCombustible::DespuesDeLeer(version, idHilo);
  // Before version 119 the notice was not stored as a number, so the length of the initial
  // decision list gives it: three stored decisions mean P = 3. The resize below then makes list
  // and P agree for the other versions too.
  if (version < 119) PASOS_X_SpotYDevios = static_cast<int32_t>(X_SpotYDesvios_inicial.size());
  X_SpotYDesvios_inicial.resize(static_cast<size_t>(std::max(PASOS_X_SpotYDevios, 0)), 0);
  if (lpd) {
    lpd->propietario = this;
    if (lpd->claseDeFicha == nullptr) lpd->claseDeFicha = &typeid(TFichaRegasificadora);
  }
  constexpr NReal kMax = std::numeric_limits<NReal>::max();
  ExigirValorEnRango(ClaseNombre(), "VGNL_inicial", VGNL_inicial, 0.0, kMax);
  ExigirValorEnRango(ClaseNombre(), "cvVert", cvVert, -kPrecioMaximo, kPrecioMaximo);
  if (Agenda) {
    const std::string agenda = ClaseNombre() + ", Agenda";
    ExigirValorEnRango(agenda, "VGNL_m3", Agenda->VGNL_m3, 0.0, kMax);
    ExigirValorEnRango(agenda, "precioAgenda", Agenda->precioAgenda, -kPrecioMaximo, kPrecioMaximo);
    ExigirValorEnRango(agenda, "precioSpot", Agenda->precioSpot, -kPrecioMaximo, kPrecioMaximo);
    ExigirValorEnRango(agenda, "precioDesvio", Agenda->precioDesvio, -kPrecioMaximo, kPrecioMaximo);
  }
  for (int32_t i = 0; lpd && i < lpd->Count(); ++i) {
    const auto* f = dynamic_cast<const TFichaRegasificadora*>(lpd->GetFicha(i));
    // Entries that are null or of another sheet type are skipped, not refused. The upper tank
    // limit is checked against the sheet's own minimum, so VGNL_min <= VGNL_max holds for the grid
    // and for the clamps in PrepararPaso_ps.
    if (f == nullptr) continue;
    ExigirEnRango(*this, *f, "fd", f->fd, 0.0, 1.0);
    ExigirNoNegativo(*this, *f, "TMR", f->TMR);
    ExigirNoNegativo(*this, *f, "VGNL_min", f->VGNL_min);
    ExigirEnRango(*this, *f, "VGNL_max", f->VGNL_max, f->VGNL_min, kMax);
    ExigirNoNegativo(*this, *f, "QGN_Max", f->QGN_Max);
    ExigirFinito(*this, *f, "QGN_BOG_ca", f->QGN_BOG_ca);
    ExigirFinito(*this, *f, "QGN_BOG_cb", f->QGN_BOG_cb);
    ExigirFinito(*this, *f, "QGN_ConsumosPropios_ca", f->QGN_ConsumosPropios_ca);
    ExigirFinito(*this, *f, "QGN_ConsumosPropios_cb", f->QGN_ConsumosPropios_cb);
  }
}

// Checks what the run takes for granted. P must be at least 1 because X[0] and Xsiguiente[P - 1]
// are accessed without a test, and the schedule must exist with a start date because InicioSim and
// InicioOpt compute its offset from it.
void TRegasificadora::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TSuministroCombustible::PrepararMemoria(catalogo, globs_);
  if (PASOS_X_SpotYDevios < 1)
    throw std::runtime_error("TRegasificadora: regasificadora \"" + nombre +
                             "\": PASOS_X_SpotYDevios debe ser al menos 1 (vale " +
                             std::to_string(PASOS_X_SpotYDevios) + ")");
  if (!Agenda) throw std::runtime_error("TRegasificadora: regasificadora \"" + nombre + "\": no tiene Agenda");
  if (!Agenda->FechaInicioAgenda || Agenda->FechaInicioAgenda->dt == 0.0)
    throw std::runtime_error("TRegasificadora: regasificadora \"" + nombre +
                             "\": la agenda de cargos no tiene FechaInicioAgenda");
  const auto p = static_cast<size_t>(PASOS_X_SpotYDevios);
  X.assign(p, 0);
  Xsiguiente.assign(p, 0);
  for (size_t i = 0; i < p && i < X_SpotYDesvios_inicial.size(); ++i) X[i] = X_SpotYDesvios_inicial[i];
  TValorizacionAlmacen::ExigirMemoriaDeGrilla(Ndiscret, globs->NPasos, nombre + "_VolGNL", "Ndiscret");
  // A grid of n points has n - 1 intervals, so that many segments are enough, up to
  // kMaxSegmentosValor. Ndiscret = 3 gives 2 segments and Ndiscret = 10 gives 4; a grid below 2
  // points is treated as 2.
  valorizacion.Preparar(std::clamp<int32_t>(Ndiscret - 1, 1, kMaxSegmentosValor), std::max<int32_t>(Ndiscret, 2));
}

// Expands the sheets first, then hands the updater the address of pa, so that the sheet in force
// can change during the run. The price terminals are resolved after the expansion so that the
// expanded sheets get theirs too. The static_cast relies on the list holding only
// TFichaRegasificadora.
void TRegasificadora::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TSuministroCombustible::RegistrarFichas(catalogo);
  if (!lpd || lpd->Count() == 0)
    throw std::runtime_error("TRegasificadora.RegistrarFichas: la regasificadora " + nombre + " no tiene fichas");
  lpd->expandirFichas(catalogo, globs);
  lpd->RegistrarEnActualizador<TFichaRegasificadora>(this, *globs->actualizadorFichas, &pa);
  lpd->metodoCambioFicha = [this] { cambioFichaPD(); };
  for (int32_t i = 0; i < lpd->Count(); ++i) {
    auto* f = static_cast<TFichaRegasificadora*>(lpd->GetFicha(i));
    f->idBorne = f->fuente_idxPrecioCombustible
                     ? ResolverBorneDeActor(*f->fuente_idxPrecioCombustible, f->borne_idxPrecioCombustible, *this)
                     : -1;
  }
  // The first sheet is put in force at once, since declaring the state variables reads the tank
  // limits through pa. The explicit call checks it just as a later change of sheet would.
  pa = static_cast<TFichaRegasificadora*>(lpd->GetFicha(0));
  cambioFichaPD();
}

void TRegasificadora::cambioFichaPD() {
  if (pa == nullptr) return;
  // GNLPorCaudal divides by renRegas, so zero or a negative value must stop the run. Written as a
  // negated comparison, the test also refuses NaN.
  if (!(pa->renRegas > 0.0))
    throw std::runtime_error("TRegasificadora: regasificadora \"" + nombre + "\", ficha del " + fechaDe(*pa) +
                             ": renRegas = 1 - QGN_ConsumosPropios_cb debe ser positivo (vale " +
                             NRealToStrGeneral(pa->renRegas, 10) + ")");
}

void TRegasificadora::PubliVars() {
  TSuministroCombustible::PubliVars();
  PublicarVariableNR("X_VGNL", "[m3]", 6, 2, &X_VGNL, true);
  PublicarVariableNR("Vvert", "[m3]", 6, 2, &Vvert, true);
  PublicarVariableNR("VGNL_BOG", "[m3]", 6, 2, &VGNL_BOG, true);
  PublicarVariableNR("VGNL_Descargado", "[m3]", 6, 2, &VGNL_Descargado, true);
  PublicarVariableNR("VGNL_Desviado", "[m3]", 6, 2, &VGNL_Desviado, true);
  PublicarVariableNR("cv_GNL", "[USD/m3]", 6, 2, &cv_GNL, true);
  PublicarVariableNR("CostoCargo", "[USD]", 6, 2, &CostoCargo, true);
  PublicarVariableNR("dCF_Accion", "[USD]", 6, 2, &dCF_Accion, true);
}

// The offset ties the run's step counter to positions in the schedule, and it depends on the start
// date of the run. It must be computed before LlegaCargo or PrepararPaso_ps looks up a cargo.
void TRegasificadora::InicioSim() { Agenda->CalcularDesplazamiento(*globs->fechaIniSim, globs->HorasDelPaso, nombre); }
void TRegasificadora::InicioOpt() { Agenda->CalcularDesplazamiento(*globs->fechaIniOpt, globs->HorasDelPaso, nombre); }

// Takes one continuous index for the stock and P consecutive discrete ones for the decisions,
// moving the shared counters past them so that the next actor's variables do not overlap.
void TRegasificadora::DimensionarEstado(int32_t& ixr_, int32_t& ixd_, int32_t& /*iauxr_*/, int32_t& /*iauxd_*/) {
  ixr = ixr_++;
  ixd = ixd_;
  ixd_ += PASOS_X_SpotYDevios;
}

void TRegasificadora::DeclararVariablesDeEstado(TAdminEstados& CF) {
  const int32_t P = PASOS_X_SpotYDevios;
  // Decisions are stored in reverse: position ixd + j holds X[P - 1 - j], as in ixdDe. With P = 3,
  // ixd + 2 holds X[0] and ixd holds X[2]; the number in the name is the count of steps ahead, not
  // the position.
  for (int32_t j = P - 1; j >= 0; --j)
    CF.Registrar_Discreta(ixd + j, 2, nombre + "_SpotYDesvio_" + std::to_string(P - 1 - j), "bool");
  CF.Registrar_Continua(ixr, pa->VGNL_min, pa->VGNL_max, Ndiscret, nombre + "_VolGNL", "m3", "Ndiscret");
  valorizacion.Preparar(std::clamp<int32_t>(Ndiscret - 1, 1, kMaxSegmentosValor), std::max<int32_t>(Ndiscret, 2));
}

void TRegasificadora::LeerEstadoDesdeCF() {
  X_VGNL = globs->CF->xr[static_cast<size_t>(ixr)];
  VGNL_fin = X_VGNL;
  for (int32_t i = 0; i < PASOS_X_SpotYDevios; ++i)
    X[static_cast<size_t>(i)] = globs->CF->xd[static_cast<size_t>(ixdDe(i))] != 0 ? 1 : 0;
}

bool TRegasificadora::LlegaCargo() const {
  const bool agendado = Agenda->HayCargoAgendado(globs->kpaso_ + Agenda->desplazamientoIndice);
  // An exclusive or: the decision flips what the schedule says. A scheduled cargo arrives unless
  // X[0] diverts it, and without one a cargo arrives only if X[0] buys it.
  return (X[0] != 0) != agendado;
}

void TRegasificadora::EscribirEstadoEnCF(bool evolucionar) {
  if (!globs->CF) return;
  TAdminEstados& cf = *globs->CF;
  const int32_t P = PASOS_X_SpotYDevios;
  // Without evolution the current state is written as it is, the inverse of LeerEstadoDesdeCF.
  if (!evolucionar) {
    for (int32_t i = 0; i < P; ++i) cf.xd[static_cast<size_t>(ixdDe(i))] = X[static_cast<size_t>(i)];
    cf.xr[static_cast<size_t>(ixr)] = X_VGNL;
    return;
  }
  // With evolution each decision moves one step closer and the newest, not taken yet, is written
  // as 0: X = {1, 0, 1} becomes {0, 1, 0}. The stock grows only by an arriving cargo; send-out,
  // boil-off and own consumption are not deducted here.
  for (int32_t i = 0; i + 1 < P; ++i) cf.xd[static_cast<size_t>(ixdDe(i))] = X[static_cast<size_t>(i + 1)];
  cf.xd[static_cast<size_t>(ixdDe(P - 1))] = 0;
  cf.xr[static_cast<size_t>(ixr)] = X_VGNL + (LlegaCargo() ? Agenda->VGNL_m3 : 0.0);
}

// Advances to the next step rather than going back: the end stock becomes the current one and the
// shifted decisions take effect. The swap leaves the old decisions in Xsiguiente, which is
// harmless because PrepararPaso_ps rewrites all P entries. A second call without a new step
// prepared would bring the old decisions back.
void TRegasificadora::RestaurarEstado() {
  X_VGNL = VGNL_fin;
  std::swap(X, Xsiguiente);
}

void TRegasificadora::InicioCronica() {
  TSuministroCombustible::InicioCronica();
  X_VGNL = VGNL_fin = VGNL_inicial;
  // X still holds the decisions of the previous chronicle, so it is cleared before the initial
  // ones are copied.
  std::fill(X.begin(), X.end(), 0);
  for (size_t i = 0; i < X.size() && i < X_SpotYDesvios_inicial.size(); ++i) X[i] = X_SpotYDesvios_inicial[i];
}

// Prepares the step's data in an order that matters: the cargo first, because the boil-off and
// consumption limits count the unloaded volume, then those limits, because the venting bound and
// the stock range use them. Without a future-cost table the stock is worth 0 and no new action is
// decided.
void TRegasificadora::PrepararPaso_ps() {
  const TFichaRegasificadora& f = *pa;
  const NReal fAct = globs->fActPaso;
  const int32_t kT = globs->kPasoOpt + 1;
  // Value of stored LNG from the future cost's slope at the next step.
  cv_GNL = 0.0;
  dCF_Accion = 0.0;
  if (globs->CF) {
    NReal dMas = 0.0, dMenos = 0.0, fraccion = 0.0;
    NInt borde = 0;
    globs->CF->derivadaConBorde(ixr, kT, dMas, dMenos, borde, fraccion);
    // At a border of the grid only the slope towards the inside is used; elsewhere the two are
    // averaged. Cost falls as stock grows, hence the sign change: slopes of -30 and -50 with a
    // discount factor of 0.9 give a value of 36 USD/m3.
    const NReal d = borde < 0 ? dMas : borde > 0 ? dMenos : 0.5 * (dMas + dMenos);
    cv_GNL = -d * fAct;
  }
  // The cargo situation of the step: scheduled or not, and whether the decision acts on it.
  idxAgenda = globs->kpaso_ + Agenda->desplazamientoIndice;
  cargoAgendado = Agenda->HayCargoAgendado(idxAgenda);
  const TFichaCombustible& fc = CombustibleDelNodo().Ficha();
  Agenda->CalcularValoresDeCargo(fc.ro, fc.PCS);
  const bool actuar = X[0] != 0;
  cargoDesviado = cargoAgendado && actuar;
  spotComprado = !cargoAgendado && actuar;
  // A diverted cargo is charged ValorDesvio and unloads nothing, so the tank sees only
  // VGNL_Descargado. A spot purchase unloads the same volume as a scheduled cargo, at its own
  // cost.
  if (cargoAgendado) {
    CostoCargo = actuar ? Agenda->ValorDesvio : Agenda->CostoCargoAgendado;
    VGNL_Descargado = actuar ? 0.0 : Agenda->VGNL_m3;
    VGNL_Desviado = actuar ? Agenda->VGNL_m3 : 0.0;
  } else if (actuar) {
    CostoCargo = Agenda->CostoCargoSpot;
    VGNL_Descargado = Agenda->VGNL_m3;
    VGNL_Desviado = 0.0;
  } else {
    CostoCargo = VGNL_Descargado = VGNL_Desviado = 0.0;
  }
  // Price index of the cargo.
  if (f.fuente_idxPrecioCombustible) {
    if (pa->idBorne < 0)
      pa->idBorne = ResolverBorneDeActor(*f.fuente_idxPrecioCombustible, f.borne_idxPrecioCombustible, *this);
    CostoCargo *= f.fuente_idxPrecioCombustible->bornera[static_cast<size_t>(pa->idBorne)];
  }
  // Boil-off and own consumption, never taking the stock below 1.05 times the minimum.
  const NReal seg = globs->SegundosDelPaso;
  tasaBOG = f.QGN_BOG_cb * X_VGNL + f.QGN_BOG_ca;
  VGNL_BOG = seg * tasaBOG / kGasPorGNL;
  if (f.VGNL_min >= X_VGNL) cv_GNL *= kFactorValorBajoMinimo;
  // A negative h is the shortfall against the margin, and the boil-off is cut by it, down to zero
  // at most. With 10000 m3 stored, no cargo, a minimum of 9500 and a boil-off of 100, h = 10000 -
  // 100 - 9975 = -75 and 25 m3 remain.
  const NReal h = X_VGNL + VGNL_Descargado - VGNL_BOG - kMargenMinimo * f.VGNL_min;
  if (h < 0) VGNL_BOG = std::max(VGNL_BOG + h, 0.0);
  consumoPropio = seg * f.QGN_ConsumosPropios_ca / kGasPorGNL;
  // Tested apart from the boil-off, not after deducting it, because the two do not add up: own
  // consumption counts towards the boil-off in the BOG row, and only the excess must leave as
  // send-out or venting.
  const NReal g = X_VGNL + VGNL_Descargado - consumoPropio - kMargenMinimo * f.VGNL_min;
  if (g < 0) consumoPropio = std::max(consumoPropio + g, 0.0);
  // The newest decision: act exactly when acting lowers the future cost.
  const int32_t P = PASOS_X_SpotYDevios;
  if (globs->CF) {
    TAdminEstados& cf = *globs->CF;
    const auto i = static_cast<size_t>(ixdDe(P - 1));
    // The cost difference is measured from "do not act" to "act", so the newest decision is set to
    // 0 for the query and put back afterwards, as the table's state vector is shared.
    const NInt guardado = cf.xd[i];
    cf.xd[i] = 0;
    dCF_Accion = cf.deltaCostoDiscreto(ixdDe(P - 1), kT, 1) * fAct;
    cf.xd[i] = guardado;
  }
  for (int32_t k = 0; k + 1 < P; ++k) Xsiguiente[static_cast<size_t>(k)] = X[static_cast<size_t>(k + 1)];
  // The strict comparison makes a tie, or a run without a table, mean no action. The decision
  // enters at the far end and is carried out P steps from now, when the shifts have brought it to
  // X[0].
  Xsiguiente[static_cast<size_t>(P - 1)] = dCF_Accion < 0 ? 1 : 0;
  // 11. The segments: from the stock a full send-out and all the venting allowed leave, to the one
  // left sending out only what the boil-off forces.
  if (valorizarPorEnvolvente && globs->CF) {
    const NReal llega = X_VGNL + VGNL_Descargado - consumoPropio;
    NReal salida = 0;
    for (int32_t k = 0; k < globs->NPostes; ++k) salida += GNLPorCaudal(k) * f.QGN_Max;
    // With 100000 m3 after consumption, a full send-out of 20000, a boil-off of 200, a consumption
    // of 50 and no overfill, the range goes from 100000 - 20000 - 206 = 79794 to 100000 - 150 =
    // 99850. Both ends are then clamped to the tank limits.
    const NReal desde = llega - salida - cotaVenteo();
    const NReal hasta = llega - std::max(0.0, VGNL_BOG - consumoPropio);
    valorizacion.Calcular(*globs->CF, ixr, kT, f.VGNL_min, f.VGNL_max, std::clamp(desde, f.VGNL_min, f.VGNL_max),
                          std::clamp(hasta, f.VGNL_min, f.VGNL_max), fAct);
    // Applies to the segments the same increase cv_GNL received above, so both ways of valuing the
    // stock treat a tank at or below its minimum alike.
    if (f.VGNL_min >= X_VGNL) valorizacion.AjustarValores([](NReal v) { return v * kFactorValorBajoMinimo; });
  }
}

// Reads VGNL_Descargado and VGNL_BOG, so it holds only once PrepararPaso_ps has set them. With
// 100000 m3 stored, 60000 unloaded and a maximum of 150000, e = 10000 and up to 10300 may be
// vented. Without an overfill and with a boil-off of 200 the bound is 206, enough to release the
// boil-off when nothing is sent out.
NReal TRegasificadora::cotaVenteo() const {
  const NReal e = VGNL_Descargado + X_VGNL - pa->VGNL_max;
  return kFactorVenteo * (e > EpsilonMaquina ? e : VGNL_BOG);
}

NReal TRegasificadora::GNLPorCaudal(int32_t k) const {
  // Block hours become seconds, gas becomes liquid, and the division by renRegas adds what
  // regasification loses. One hour at 1 m3/s with renRegas = 0.99824 takes 3600 / 610 / 0.99824,
  // about 5.91 m3 of LNG.
  return globs->durpos[static_cast<size_t>(k)] * 3600.0 / kGasPorGNL / pa->renRegas;
}

void TRegasificadora::ReservarIndicesLP(int32_t& ivar_, int32_t& /*ivae_*/, int32_t& ires_) {
  ivar = ivar_;
  // Must be set before nColumnasStock() is used. Columns are, in order, one send-out per block,
  // the stock columns and the venting: 5 blocks give 10 columns with 4 segments, or 7 with the
  // single stock column. Room is taken for the largest number of segments, even if the step uses
  // fewer.
  nSegmentosLP = valorizarPorEnvolvente && globs->CF ? valorizacion.nMax() : 0;
  ivar_ += globs->NPostes + nColumnasStock() + 1;
  ires = ires_;
  ires_ += 2;
}

// Loads two rows of its own besides the supply to the fuel node. DYN balances the tank: initial
// stock plus cargo minus consumption equals send-out, venting and next stock. BOG asks that
// send-out, venting and own consumption cover the boil-off. The boil-off is not deducted in DYN
// because it leaves the tank through those outlets, and deducting it would count it twice.
void TRegasificadora::CargarCoeficientesLP(TSimplex& spx) {
  const int32_t np = globs->NPostes;
  const int32_t fila = iresNodoComb();
  const int32_t jV = ivar + np, jW = ivar + np + nColumnasStock();
  const int32_t dyn = ires, bog = ires + 1;
  for (int32_t k = 0; k < np; ++k) {
    const NReal c = GNLPorCaudal(k);
    spx.ponerElemento(fila + k, ivar + k, 1.0);
    spx.ponerElemento(dyn, ivar + k, -c);
    spx.ponerElemento(bog, ivar + k, c);
  }
  spx.ponerElemento(dyn, jW, -1.0);
  spx.ponerElemento(bog, spx.nc, consumoPropio - VGNL_BOG);
  spx.ponerElemento(bog, jW, 1.0);
  if (nSegmentosLP > 0) {
    // The next stock is x0 + the segments, each valued at its own slope of the envelope.
    for (int32_t i = 0; i < nSegmentosLP; ++i) {
      spx.ponerElemento(dyn, jV + i, -1.0);
      spx.ponerElemento(spx.nf, jV + i, i < valorizacion.nSegmentos ? valorizacion.valor[static_cast<size_t>(i)] : 0.0);
    }
    // The segments measure only the stock above x0, so x0 moves to the constant; leaving it in
    // would inflate the next stock by that amount when the solution is read.
    spx.ponerElemento(dyn, spx.nc, X_VGNL + VGNL_Descargado - consumoPropio - valorizacion.x0);
  } else {
    spx.ponerElemento(dyn, jV, -1.0);
    spx.ponerElemento(dyn, spx.nc, X_VGNL + VGNL_Descargado - consumoPropio);
    spx.ponerElemento(spx.nf, jV, cv_GNL);
  }
  // Venting costs at least kCostoMinimoVenteo even if stored LNG has a negative value: cv_GNL =
  // 200 gives 1200 and cv_GNL = -50 gives 1000. It is therefore a last resort after sending out or
  // storing.
  spx.ponerElemento(spx.nf, jW, -std::max(cv_GNL + kCostoMinimoVenteo, kCostoMinimoVenteo));
  spx.sumarElemento(spx.nf, spx.nc, -cv_GNL - CostoCargo);
}

void TRegasificadora::FijarCotasLP(TSimplex& spx) {
  const int32_t np = globs->NPostes;
  const TFichaRegasificadora& f = *pa;
  // Only the tank balance is an equality. The BOG row stays an inequality, since more than the
  // boil-off may be sent out.
  spx.set_restriccionIgualdad(ires);
  for (int32_t k = 0; k < np; ++k) spx.set_cotaSuperior(ivar + k, f.QGN_Max);
  if (nSegmentosLP > 0) {
    for (int32_t i = 0; i < nSegmentosLP; ++i) {
      const NReal l = i < valorizacion.nSegmentos ? valorizacion.longitud[static_cast<size_t>(i)] : 0.0;
      // Reserved columns that the step does not use, and segments of zero length, are fixed at 0.
      // Left free, they would let the balance store LNG with no room behind it.
      if (l > 0)
        spx.set_cotaSuperior(ivar + np + i, l);
      else
        spx.set_valorFijo(ivar + np + i, 0.0);
    }
  } else {
    spx.set_cotaInferior(ivar + np, f.VGNL_min);
    spx.set_cotaSuperior(ivar + np, f.VGNL_max);
  }
  spx.set_cotaSuperior(ivar + np + nColumnasStock(), cotaVenteo());
}

void TRegasificadora::LeerSolucionLP(TSimplex& spx) {
  const int32_t np = globs->NPostes;
  for (int32_t k = 0; k < np; ++k) Q[static_cast<size_t>(k)] = spx.valorVariable(ivar + k);
  // Rebuilds the end stock as the base plus the segments: x0 = 80000 with segments of 5000 and
  // 3000 gives 88000. In the single-column mode the base is 0 and that column is the stock itself.
  VGNL_fin = nSegmentosLP > 0 ? valorizacion.x0 : 0.0;
  for (int32_t i = 0; i < nColumnasStock(); ++i) VGNL_fin += spx.valorVariable(ivar + np + i);
  Vvert = spx.valorVariable(ivar + np + nColumnasStock());
  // The direct cost of the step is the cargo alone; the venting charge and the stock value act in
  // the problem's objective but are not booked here.
  cdp = CostoCargo;
}

bool TRegasificadora::NombreColumnaLP(int32_t j, std::string& nombre_) const {
  // Returns false for columns of other actors, and also while globs is still null. The venting
  // column is tested before the stock names because it sits right after the last stock column.
  if (globs == nullptr || !EnRango(j, ivar, globs->NPostes + nColumnasStock() + 1)) return false;
  const int32_t k = j - ivar;
  if (k < globs->NPostes)
    nombre_ = nombre + "_Q[m3/s]" + std::to_string(k + 1);
  else if (k == globs->NPostes + nColumnasStock())
    nombre_ = nombre + "_VVertGNL[m3]";
  else if (nSegmentosLP > 0)
    nombre_ = nombre + "_Xs_VGNL[m3]_Tramo" + std::to_string(k - globs->NPostes + 1);
  else
    nombre_ = nombre + "_Xs_VGNL[m3]";
  return true;
}

bool TRegasificadora::NombreFilaLP(int32_t i, std::string& nombre_) const {
  if (i == ires)
    nombre_ = nombre + "_DYN";
  else if (i == ires + 1)
    nombre_ = nombre + "_BOG";
  else
    return false;
  return true;
}

void TRegasificadora::EscribirEstadoOpt(std::ostream& f) { f << '\t' << NRealToStrGeneral(X_VGNL, 6); }
void TRegasificadora::EscribirValorOpt(std::ostream& f) { f << '\t' << NRealToStrGeneral(cv_GNL, 6); }

void uregasificadora_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    // The units this one builds on are initialised before its own classes are registered, and
    // call_once makes repeated or concurrent calls harmless.
    uAgendaGNL_Inicializar();
    uActorNodalCombustible_Inicializar();
    RegistrarClase<TFichaRegasificadora>("TFichaRegasificadora");
    RegistrarClase<TRegasificadora>("TRegasificadora");
  });
}
