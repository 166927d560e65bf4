/*
 * Puts a one-way link between two nodes into the step's linear program, one flow column per block,
 * and turns the solution into flows, tolls and marginal values. Sheets hold the dated data; the
 * one in force is copied into working limits at the start of a step, and the dispatch reads those
 * copies. Within a step the availability draw sets the number of lines, the condition terminal may
 * cancel it, columns are reserved, coefficients and bounds are loaded, and the solution is read.
 * NLineasDisponibles ties these stages together: at zero the link has no columns, and the later
 * stages skip the solver.
 */
#include "actors/uArcos.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <ostream>

#include "actors/uDemandas.h"
#include "actors/unodos.h"
#include "model/uauxiliares.h"

namespace {

// Joins the values with sep between them and none at the end; an empty array gives an empty text.
std::string unirFijo(const TDAofNReal& v, int decimales, const char* sep) {
  std::string s;
  for (size_t k = 0; k < v.size(); ++k) {
    if (k > 0) s += sep;
    s += NRealToStrFixed(v[k], 15, decimales);
  }
  return s;
}

// Sets the length to n, so it also cuts a longer array: {10, 20} becomes {10, 20, 20, 20} for n =
// 4 and {10} for n = 1. An empty array is filled with zeros.
void extender(TDAofNReal& v, size_t n) {
  const NReal ultimo = v.empty() ? 0.0 : v.back();
  v.resize(n, ultimo);
}

}  // namespace

// Accepts a null ficha or one without a date and writes "?" in its place, so the real motive still
// reaches the user.
void RechazarFichaDeActor(const TCosaConNombre& actor, const TFichaLPD* ficha, const std::string& motivo) {
  const std::string fecha = ficha != nullptr && ficha->fecha ? ficha->fecha->AsStr() : std::string("?");
  throw std::runtime_error(actor.NombreClase() + ": el actor \"" + actor.nombre + "\", ficha del " + fecha + ": " +
                           motivo);
}

// ---------------------------------------------------------------------------------------------
// Sheet
// ---------------------------------------------------------------------------------------------

TFichaArco::TFichaArco(int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_,
                       TDAofNReal rendimiento_, TDAofNReal peaje_, NReal fd_, TDAofNReal PMax_, NReal tRepHoras_)
    : TFichaLPD(capa_, std::move(fecha_), std::move(periodicidad_)),
      rendimiento(std::move(rendimiento_)),
      peaje(std::move(peaje_)),
      fd(fd_),
      PMax(std::move(PMax_)),
      tRepHoras(tRepHoras_),
      ConsiderarPeajeEnElDespacho(true),
      SumarPeajeAlCDP(true),
      factorPeajeCDP(1.0) {}

// Three keys appear twice with different types: a single number before version 69, read into the
// aux_ fields, and an array from 69 on. DespuesDeLeer joins both paths, so the aux_ fields must
// stay while such files are accepted.
void TFichaArco::Rec(Schema<TFichaArco> s) {
  TFichaLPD::Rec(s);
  using F = TFichaArco;
  s.add("rendimiento", &F::aux_rendimiento, {0, 69}, "0.0");
  s.add("peaje", &F::aux_peaje, {0, 69}, "0.0");
  s.add("fd", &F::fd, {0}, "0.0");
  s.add("PMax", &F::aux_PMax, {0, 69}, "0.0");
  s.add("tRepHoras", &F::tRepHoras, {14}, "0.0");
  s.add("rendimiento", &F::rendimiento, {69}, "[1| 0]");
  s.add("peaje", &F::peaje, {69}, "[1| 0]");
  s.add("PMax", &F::PMax, {69}, "[1| 0]");
  s.add("ConsiderarPeajeEnElDespacho", &F::ConsiderarPeajeEnElDespacho, {70}, "F");
  s.add("SumarPeajeAlCDP", &F::SumarPeajeAlCDP, {70}, "F");
  s.add("factorPeajeCDP", &F::factorPeajeCDP, {70}, "0.0");
  s.add("PagoPorDisponibilidad_USD_MWh", &F::PagoPorDisponibilidad_USD_MWh, {98}, "0.0");
}

void TFichaArco::AntesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::AntesDeLeer(version, idHilo);
  ConsiderarPeajeEnElDespacho = true;
  SumarPeajeAlCDP = true;
  factorPeajeCDP = 1.0;
  rendimiento.assign(1, 0.0);
  peaje.assign(1, 0.0);
  PMax.assign(1, 0.0);
  aux_rendimiento = aux_peaje = aux_PMax = 0.0;
}

// A version 68 file with rendimiento 0.95 leaves it in aux_rendimiento, and here it becomes the
// array {0.95}. ExtenderAPostes later repeats it for the number of blocks of the run.
void TFichaArco::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::DespuesDeLeer(version, idHilo);
  if (version < 69) {
    rendimiento.assign(1, aux_rendimiento);
    peaje.assign(1, aux_peaje);
    PMax.assign(1, aux_PMax);
  }
  // Keys newer than the file take their defaults; older files meant these.
  if (version < 70) {
    ConsiderarPeajeEnElDespacho = true;
    SumarPeajeAlCDP = true;
    factorPeajeCDP = 1.0;
  }
}

std::string TFichaArco::InfoAd() const {
  return "PMáx= " + unirFijo(PMax, 1, "; ") + " MW, " + "fDisp= " + NRealToStrFixed(fd, 15, 2) + " p.u., " +
         "tRep= " + NRealToStrFixed(tRepHoras, 15, 1) + "h, " + "Rendimiento= " + unirFijo(rendimiento, 2, "; ") +
         " p.u., " + "peaje= " + unirFijo(peaje, 1, "; ") + " USD/MWh";
}

// Writes the first block's values for the arrays, with 0 for an empty one, and adds no line end.
void TFichaArco::EscribirFilaParametros(std::ostream& f) const {
  f << NRealToStrGeneral(PMax.empty() ? 0.0 : PMax[0], 10) << '\t' << NRealToStrGeneral(fd, 10) << '\t'
    << NRealToStrGeneral(rendimiento.empty() ? 0.0 : rendimiento[0], 10) << '\t'
    << NRealToStrGeneral(peaje.empty() ? 0.0 : peaje[0], 10);
}

// Returns at once when the three arrays already have n entries, so repeated calls cost little and
// change nothing. A negative n counts as 0.
void TFichaArco::ExtenderAPostes(int32_t n) {
  const auto nn = static_cast<size_t>(std::max<int32_t>(n, 0));
  if (rendimiento.size() == nn && peaje.size() == nn && PMax.size() == nn) return;
  extender(rendimiento, nn);
  extender(peaje, nn);
  extender(PMax, nn);
}

// ---------------------------------------------------------------------------------------------
// Link
// ---------------------------------------------------------------------------------------------

TArco::TArco(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
             std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodoA_, TNodo* nodoB_, std::unique_ptr<TFichasLPD> lpd_)
    : TActorBiNodal(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_), nodoA_, nodoB_) {
  lpd = std::move(lpd_);
  // The class is named directly because a virtual call made in a constructor does not reach a
  // derived class. DespuesDeLeer runs on the complete object and can ask ClaseDeFicha().
  if (!lpd) lpd = std::make_unique<TFichasLPD>(capa_, "lpd", this, typeid(TFichaArco));
  lpd->propietario = this;
}

void TArco::Rec(Schema<TArco> s) {
  TActorBiNodal::Rec(s);
  s.add("lpd", &TArco::lpd, {0});
  s.add("Condicion_fuente", &TArco::Condicion_fuente, {139});
  s.add("Condicion_nombreBorne", &TArco::Condicion_nombreBorne, {139}, "");
}

void TArco::AntesDeLeer(int32_t version, int32_t idHilo) {
  TActorBiNodal::AntesDeLeer(version, idHilo);
  idBorneCondicion = -1;
}

// Restores what the file does not carry, the owner and sheet class of lpd, and then checks the
// numbers of each sheet. The checks come after the sheets have been read, so arrays built from old
// single values are covered too. A sheet that is not a TFichaArco is passed over.
void TArco::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TActorBiNodal::DespuesDeLeer(version, idHilo);
  fichaArco = nullptr;
  if (!lpd) lpd = std::make_unique<TFichasLPD>(capa, "lpd", this, ClaseDeFicha());
  lpd->propietario = this;
  if (lpd->claseDeFicha == nullptr) lpd->claseDeFicha = &ClaseDeFicha();
  for (int32_t i = 0; i < lpd->Count(); ++i) {
    const auto* f = dynamic_cast<const TFichaArco*>(lpd->GetFicha(i));
    if (f == nullptr) continue;
    ExigirEnRango(*this, *f, "rendimiento", f->rendimiento, 0.0, 1.0);
    ExigirEnRango(*this, *f, "peaje", f->peaje, 0.0, kPrecioMaximo);
    ExigirEnRango(*this, *f, "PMax", f->PMax, 0.0, std::numeric_limits<NReal>::max());
    ExigirEnRango(*this, *f, "fd", f->fd, 0.0, 1.0);
    ExigirNoNegativo(*this, *f, "tRepHoras", f->tRepHoras);
  }
}

// The base call comes first because globs is used right after it. The per-block arrays get their
// size here, and later methods index them by block without resizing. The condition terminal is
// resolved to an index once, with -1 meaning no condition.
void TArco::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TActorBiNodal::PrepararMemoria(catalogo, globs_);
  const int32_t np = std::max<int32_t>(globs->NPostes, 0);
  const auto n = static_cast<size_t>(np);
  P.assign(n, 0.0);
  Costo.assign(n, 0.0);
  CostoCongestion.assign(n, 0.0);
  PMaxDisponible.assign(n, 0.0);
  idBorneCondicion = Condicion_fuente ? ResolverBorneDeActor(*Condicion_fuente, Condicion_nombreBorne, *this) : -1;
  for (int32_t i = 0; i < lpd->Count(); ++i)
    if (auto* f = dynamic_cast<TFichaArco*>(lpd->GetFicha(i))) f->ExtenderAPostes(np);
}

// The block arrays are extended again after expandirFichas, so that sheets added by the expansion
// also have one entry per block before they are registered and can come into force.
void TArco::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TActorBiNodal::RegistrarFichas(catalogo);
  lpd->expandirFichas(catalogo, globs);
  const int32_t np = std::max<int32_t>(globs->NPostes, 0);
  for (int32_t i = 0; i < lpd->Count(); ++i)
    if (auto* f = dynamic_cast<TFichaArco*>(lpd->GetFicha(i))) f->ExtenderAPostes(np);
  registrarEnActualizador();
}

// A derived kind with its own sheet class overrides this to keep a pointer of that class as well.
// The callback captures this, so the link must stay at the same address while it is registered.
void TArco::registrarEnActualizador() {
  lpd->RegistrarEnActualizador<TFichaArco>(this, *globs->actualizadorFichas, &fichaArco);
  lpd->metodoCambioFicha = [this] { cambioFicha(); };
}

// Runs when the sheet in force changes. Writing the test as !(x > 0) refuses NaN along with zero
// and negative values. Blocks are numbered from 1 in the message.
void TArco::cambioFicha() {
  if (fichaArco == nullptr) return;
  const TFichaArco& s = *fichaArco;
  for (size_t k = 0; k < s.rendimiento.size(); ++k)
    if (!(s.rendimiento[k] > 0))
      RechazarFichaDeActor(*this, fichaArco,
                           "rendimiento[" + std::to_string(k + 1) + "] = " + NRealToStrGeneral(s.rendimiento[k], 10) +
                               ", tiene que ser rendimiento > 0");
}

void TArco::PubliVars() {
  TActorBiNodal::PubliVars();
  PublicarVariableVNR("P", "[MW]", 6, 1, &P, true, true);
  PublicarVariableVNR("Costo", "[USD]", 6, 1, &Costo, true, true);
  PublicarVariableVNR("CostoCongestion", "[USD/MW]", 6, 1, &CostoCongestion, true, true);
  PublicarVariableNI("NLineasDisponibles", "[u]", &NLineasDisponibles, true);
}

void TArco::ReiniciarLimites() {
  if (fichaArco == nullptr) return;
  const TFichaArco& s = *fichaArco;
  limites.rendimiento.assign(s.rendimiento.begin(), s.rendimiento.end());
  limites.peaje.assign(s.peaje.begin(), s.peaje.end());
  limites.PMax.assign(s.PMax.begin(), s.PMax.end());
}

// Compares sizes, not values: limits rewritten during the step are kept as long as their lengths
// match the sheet's.
void TArco::asegurarLimites() {
  if (fichaArco == nullptr) return;
  const TFichaArco& s = *fichaArco;
  if (limites.PMax.size() != s.PMax.size() || limites.rendimiento.size() != s.rendimiento.size() ||
      limites.peaje.size() != s.peaje.size())
    ReiniciarLimites();
}

// With 2 effective lines and limits of {100, 80} MW the capacity becomes {200, 160}. Must be
// repeated whenever lineasEfectivas or limites.PMax changes, since the bounds are taken from
// PMaxDisponible.
void TArco::tomarCapacidadDisponible() {
  const size_t n = std::min(PMaxDisponible.size(), limites.PMax.size());
  for (size_t k = 0; k < n; ++k) PMaxDisponible[k] = lineasEfectivas * limites.PMax[k];
}

void TArco::InicioPaso() {
  TActorBiNodal::InicioPaso();
  ReiniciarLimites();
}

// Needs a sheet in force. With 2 operable lines of 100 MW and fd = 0.9, forced availability gives
// 200 MW, a draw that finds one line up gives 100 MW, and no draw gives the mean, 2 x 0.9 x 100 =
// 180 MW.
void TArco::SortearDisponibilidad(bool sortear) {
  const TFichaArco& s = *fichaArco;
  asegurarLimites();
  NReal factor = 1.0;
  if (globs->ObligarDisponibilidad_1_Vigente) {
    NLineasDisponibles = nUnidadesOperables(0);
  } else if (sortear) {
    FijarParametrosDeFalla(s.fd, s.tRepHoras, 0);
    NLineasDisponibles = SortearUnidades();
  } else {
    // The whole count is kept here and fd goes into lineasEfectivas, because the later stages test
    // NLineasDisponibles to know whether the link takes part.
    NLineasDisponibles = nUnidadesOperables(0);
    factor = s.fd;
  }
  lineasEfectivas = NLineasDisponibles * factor;
  tomarCapacidadDisponible();
}

// Without a source or a resolved terminal the link stays in service. Otherwise the terminal must
// be above 0 to keep it in; zero, a negative value or NaN takes it out.
bool TArco::condicionFuera() const {
  if (!Condicion_fuente || idBorneCondicion < 0) return false;
  return !(Condicion_fuente->bornera[static_cast<size_t>(idBorneCondicion)] > 0);
}

// Has to run after SortearDisponibilidad, which would overwrite these zeros. lineasEfectivas is
// cleared too, so a later tomarCapacidadDisponible still yields zero capacity.
void TArco::PrepararPaso_ps() {
  if (condicionFuera()) {
    std::fill(PMaxDisponible.begin(), PMaxDisponible.end(), 0.0);
    NLineasDisponibles = 0;
    lineasEfectivas = 0.0;
  }
}

// Takes one column per block and no rows: with ivar_ = 10 and 3 blocks the link owns columns 10 to
// 12 and leaves ivar_ at 13. With no lines available ivar keeps its earlier value, which is why
// the other LP methods test NLineasDisponibles before using it.
void TArco::ReservarIndicesLP(int32_t& ivar_, int32_t& /*ivae_*/, int32_t& /*ires_*/) {
  if (NLineasDisponibles <= 0) return;
  asegurarLimites();
  // The working PMax may have changed since the draw.
  tomarCapacidadDisponible();
  ivar = ivar_;
  ivar_ += globs->NPostes;
}

// Each MW of flow takes 1 from the block's row at nodoA and adds rendimiento at nodoB, so 100 MW
// at 0.95 delivers 95. The ires of both nodes must be set beforehand. The toll enters row nf as a
// negative term: 2 USD/MWh over a block of 5 h gives -10 per MW.
void TArco::cargarFlujo(TSimplex& spx, bool conPeaje) const {
  const TLimitesArco& s = limites;
  const int32_t fA = nodoA->ires, fB = nodoB->ires;
  for (int32_t k = 0; k < globs->NPostes; ++k) {
    const auto kk = static_cast<size_t>(k);
    const int32_t j = ivar + k;
    spx.ponerElemento(fA + k, j, -1.0);
    spx.sumarElemento(fB + k, j, s.rendimiento[kk]);
    if (conPeaje) spx.ponerElemento(spx.nf, j, -s.peaje[kk] * globs->durpos[kk]);
  }
}

void TArco::CargarCoeficientesLP(TSimplex& spx) {
  if (NLineasDisponibles <= 0) return;
  cargarFlujo(spx, fichaArco->ConsiderarPeajeEnElDespacho);
}

void TArco::FijarCotasLP(TSimplex& spx) {
  if (NLineasDisponibles <= 0) return;
  for (int32_t k = 0; k < globs->NPostes; ++k) spx.set_cotaSuperior(ivar + k, PMaxDisponible[static_cast<size_t>(k)]);
}

// Adds to Ingreso_PorEnergia without clearing it, so the caller must zero it first. Signs are seen
// from the nodes: a flow of 100 at efficiency 0.95 gives -100 at nodoA and +95 at nodoB.
void TArco::leerFlujo(TSimplex& spx, bool sumarCosto) {
  const TLimitesArco& s = limites;
  for (size_t k = 0; k < P.size(); ++k) {
    const int32_t j = ivar + static_cast<int32_t>(k);
    const NReal x = spx.valorVariable(j);
    P[k] = x;
    Costo[k] = 0.0;
    if (sumarCosto) {
      Costo[k] = x * s.peaje[k] * globs->durpos[k];
      Ingreso_PorEnergia += Costo[k];
    }
    CostoCongestion[k] = -spx.costoReducido(j);
    P_nodoA[k] = -x;
    P_nodoB[k] = x * s.rendimiento[k];
  }
}

// Clears the results before anything else, so a link out of service does not keep those of an
// earlier dispatch. It then returns without touching spx, because it has no columns there.
void TArco::LeerSolucionLP(TSimplex& spx) {
  cdp = 0.0;
  Ingreso_PorDisponibilidad = 0.0;
  Ingreso_PorEnergia = 0.0;
  std::fill(P.begin(), P.end(), 0.0);
  std::fill(P_nodoA.begin(), P_nodoA.end(), 0.0);
  std::fill(P_nodoB.begin(), P_nodoB.end(), 0.0);
  std::fill(CostoCongestion.begin(), CostoCongestion.end(), 0.0);
  std::fill(Costo.begin(), Costo.end(), 0.0);
  if (NLineasDisponibles <= 0) {
    std::fill(Lambda_P.begin(), Lambda_P.end(), 0.0);
    std::fill(cv_Spot.begin(), cv_Spot.end(), CV_Indisponible());
    return;
  }
  const TFichaArco& s = *fichaArco;
  // Paid on the available capacity, whatever the flow turns out to be.
  if (s.PagoPorDisponibilidad_USD_MWh != 0)
    for (size_t k = 0; k < P.size(); ++k)
      Ingreso_PorDisponibilidad += s.PagoPorDisponibilidad_USD_MWh * PMaxDisponible[k] * globs->durpos[k];
  leerFlujo(spx, s.SumarPeajeAlCDP);
  for (size_t k = 0; k < P.size(); ++k) {
    const NReal r = spx.costoReducido(ivar + static_cast<int32_t>(k));
    // A working efficiency of 0 delivers nothing at nodoB: no marginal value to offer there.
    const NReal rend = limites.rendimiento[k];
    // Dividing by the hours and by the efficiency expresses the reduced cost per MWh delivered at
    // nodoB: 19 over 10 h at 0.95 gives 2. The next line takes it from nodoB's cmg, which must
    // already belong to this solution.
    Lambda_P[k] = rend > 0 ? r / globs->durpos[k] / rend : 0.0;
    cv_Spot[k] = rend > 0 ? nodoB->cmg[k] - Lambda_P[k] : CV_Indisponible();
  }
  // Splits the toll between step cost and income: with 100 USD and factorPeajeCDP = 0.25, cdp gets
  // 25 and Ingreso_PorEnergia keeps 75. The cdp line must go first, as the second one overwrites
  // the full amount.
  if (s.SumarPeajeAlCDP) {
    cdp += Ingreso_PorEnergia * s.factorPeajeCDP;
    Ingreso_PorEnergia *= 1.0 - s.factorPeajeCDP;
  }
}

// Blocks are numbered from 1: with ivar = 10, column 12 is named with the suffix _P[MW]3.
bool TArco::NombreColumnaLP(int32_t j, std::string& nombre_) const {
  if (NLineasDisponibles <= 0 || globs == nullptr || !EnRango(j, ivar, globs->NPostes)) return false;
  nombre_ = nombre + "_P[MW]" + std::to_string(j - ivar + 1);
  return true;
}

void TArco::VolcarDatosDelPaso(std::ostream& f, char separador) {
  TActorBiNodal::VolcarDatosDelPaso(f, separador);
  // Declared ahead of the references below because they bind to it when there is neither a started
  // step nor a sheet.
  const TDAofNReal vacio;
  // The step's working values (the sheet's until a step has started).
  const bool enPaso = !limites.PMax.empty();
  const TDAofNReal& peaje = enPaso ? limites.peaje : fichaArco != nullptr ? fichaArco->peaje : vacio;
  const TDAofNReal& pmax = enPaso ? limites.PMax : fichaArco != nullptr ? fichaArco->PMax : vacio;
  f << separador << "peaje=" << unirFijo(peaje, 3, ",") << '\n';
  f << separador << "PMax=" << unirFijo(pmax, 3, ",") << '\n';
  f << '\n';
}

// Returns true even when the link is out, with the 0 left by LeerSolucionLP. A block outside the
// array also gives 0.
bool TArco::OfertaEnSpot(int32_t poste, NReal& potencia) const {
  const auto k = static_cast<size_t>(poste);
  potencia = k < P_nodoB.size() ? P_nodoB[k] : 0.0;
  return true;
}

// The base unit is started before the classes here are registered. If the block throws, call_once
// lets a later call try again.
void uArcos_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uActorNodal_Inicializar();
    RegistrarClase<TArco>("TArco");
    RegistrarClase<TFichaArco>("TFichaArco");
  });
}
