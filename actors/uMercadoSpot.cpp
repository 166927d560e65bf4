/*
 * Buys from or sells to a spot market at one price per step, through one linear program column per
 * block. The draw of available units has to come before the columns are reserved, because with no
 * units the market takes no columns at all. The price is read from the source once per step and
 * then feeds both the objective and the cost computed from the solution. The sheet in force
 * supplies the per-unit limits, which the draw scales. The draw itself is a free function shared
 * with the other market kinds.
 */
#include "actors/uMercadoSpot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <ostream>

#include "actors/uDemandas.h"
#include "actors/unodos.h"
#include "model/uauxiliares.h"

// The failure parameters go in before SortearUnidades because the draw is made with them. A draw
// can return 0, and the market then stays out of the program for the whole step.
TDisponibilidadMercado SortearDisponibilidadMercado(TActor& a, bool sortear, NReal fd, NReal tRep) {
  TDisponibilidadMercado d;
  if (a.globs->ObligarDisponibilidad_1_Vigente) {
    d.n = a.nUnidadesOperables(0);
    d.factor = d.n;
  } else if (sortear) {
    a.FijarParametrosDeFalla(fd, tRep, 0);
    d.n = a.SortearUnidades();
    d.factor = d.n;
  } else {
    d.n = a.nUnidadesOperables(0);
    d.factor = fd;
  }
  return d;
}

// The upper limit wins when the band is narrow: 10 and 10.5 MW give exactly 10.5. At a gap of
// exactly 1 MW the column still moves between its bounds.
void AcotarPotencia(TSimplex& spx, int32_t j, NReal lo, NReal hi) {
  if (std::abs(hi - lo) >= 1.0) {
    spx.set_cotaInferior(j, lo);
    spx.set_cotaSuperior(j, hi);
  } else {
    spx.set_valorFijo(j, hi);
  }
}

// ---------------------------------------------------------------------------------------------
// Base
// ---------------------------------------------------------------------------------------------

TBaseMercadoSpot::TBaseMercadoSpot(int32_t capa_, std::string nombre_, const TFecha* nacimiento_,
                                   const TFecha* muerte_, std::unique_ptr<TFichasLPD> lpdUnidades_,
                                   std::unique_ptr<TFichasLPD> lpd_, TNodo* nodo_, TFuenteAleatoria* fuente_,
                                   std::string nombreBorne_)
    : TComercioInternacional(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_), nodo_),
      fuente(fuente_),
      nombreBorne(std::move(nombreBorne_)) {
  // RegistrarFichas uses lpd without a test, so an actor built with a null list needs one before
  // that call.
  lpd = std::move(lpd_);
  if (lpd) lpd->propietario = this;
}

void TBaseMercadoSpot::Rec(Schema<TBaseMercadoSpot> s) {
  TActorUniNodal::Rec(s);
  s.add("fuente", &TBaseMercadoSpot::fuente, {0});
  s.add("nombreBorne", &TBaseMercadoSpot::nombreBorne, {0}, "");
  s.add("lpd", &TBaseMercadoSpot::lpd, {0});
}

void TBaseMercadoSpot::AntesDeLeer(int32_t version, int32_t idHilo) {
  TComercioInternacional::AntesDeLeer(version, idHilo);
  idBorne = -1;
}

void TBaseMercadoSpot::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TComercioInternacional::DespuesDeLeer(version, idHilo);
  // ClaseDeFicha() is virtual, so an absent list is created for the sheet class of the concrete
  // market. A list that was read but carries no class gets the same one below.
  if (!lpd) lpd = std::make_unique<TFichasLPD>(capa, "lpd", this, ClaseDeFicha());
  lpd->propietario = this;
  if (lpd->claseDeFicha == nullptr) lpd->claseDeFicha = &ClaseDeFicha();
}

void TBaseMercadoSpot::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TComercioInternacional::PrepararMemoria(catalogo, globs_);
  // A negative block count would become a huge size_t, so it is cut to zero first.
  Costo.assign(static_cast<size_t>(std::max<int32_t>(globs->NPostes, 0)), 0.0);
  // PrecioDeLaFuente indexes the source's terminals with idBorne and does not test it. The missing
  // source is refused and the index resolved here, before a step can ask for the price.
  if (!fuente)
    throw std::runtime_error(NombreClase() + ": el actor \"" + nombre + "\" no tiene fuente del precio (fuente)");
  idBorne = ResolverBorneDeActor(*fuente, nombreBorne, *this);
}

void TBaseMercadoSpot::PubliVars() {
  TComercioInternacional::PubliVars();
  PublicarVariableVNR("Costo", "[USD]", 6, 1, &Costo, true, true);
}

// Without units ivar keeps its old value, which no longer points at columns of this actor. Methods
// that use ivar therefore test NMaquinasDisponibles first. No rows are reserved, since the market
// only adds terms to the rows of its node.
void TBaseMercadoSpot::ReservarIndicesLP(int32_t& ivar_, int32_t& /*ivae_*/, int32_t& /*ires_*/) {
  if (NMaquinasDisponibles <= 0) return;
  ivar = ivar_;
  ivar_ += globs->NPostes;
}

bool TBaseMercadoSpot::NombreColumnaLP(int32_t j, std::string& nombre_) const {
  if (NMaquinasDisponibles <= 0 || globs == nullptr || !EnRango(j, ivar, globs->NPostes)) return false;
  // Block numbers in names start at 1: with ivar = 10, column 11 ends in "_P[MW]2".
  nombre_ = nombre + "_P[MW]" + std::to_string(j - ivar + 1);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Sheet
// ---------------------------------------------------------------------------------------------

void TFichaMercadoSpot::Rec(Schema<TFichaMercadoSpot> s) {
  TFichaLPD::Rec(s);
  using F = TFichaMercadoSpot;
  // Current keys first: the defaults they get in older files come before the older keys' values.
  s.add("Pmin", &F::Pmin, {16}, "0.0");
  s.add("Pmax", &F::Pmax, {16}, "0.0");
  s.add("fdisp", &F::fdisp, {16}, "0.0");
  // Pmin and Pmax are listed twice, once for each side of version 16. Swapping the two groups
  // would let the 0.0 default overwrite the limits of an older file.
  s.add("Pmin", &F::Pmin, {0, 16}, "0.0");
  s.add("fdispPMin", &F::fdispPMin, {0, 16}, "0.0");
  s.add("Pmax", &F::Pmax, {0, 16}, "0.0");
  s.add("fdispPMax", &F::fdispPMax, {0, 16}, "0.0");
}

void TFichaMercadoSpot::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::DespuesDeLeer(version, idHilo);
  // Must run before the checks below, which would otherwise test the default fdisp and not the
  // value taken from the older key.
  if (version < 16) fdisp = fdispPMax;
  const std::string objeto = "TFichaMercadoSpot, ficha del " + (fecha ? fecha->AsStr() : std::string("?"));
  constexpr NReal kMax = std::numeric_limits<NReal>::max();
  // lowest() is the most negative finite number, so an export limit of any size is accepted. Pmax
  // is then tested against Pmin itself: the pair -50 and -20 is valid, -20 and -50 is not.
  ExigirValorEnRango(objeto, "Pmin", Pmin, std::numeric_limits<NReal>::lowest(), kMax);
  ExigirValorEnRango(objeto, "Pmax", Pmax, Pmin, kMax);
  ExigirValorEnRango(objeto, "fdisp", fdisp, 0.0, 1.0);
}

std::string TFichaMercadoSpot::InfoAd() const {
  return "PMín= " + NRealToStrGeneral(Pmin, 10) + " MW, " + "PMáx= " + NRealToStrGeneral(Pmax, 10) + " MW, " +
         "fdisp= " + NRealToStrGeneral(fdisp, 10) + " p.u.";
}

void TFichaMercadoSpot::EscribirFilaParametros(std::ostream& f) const {
  f << NRealToStrGeneral(Pmin, 10) << '\t' << NRealToStrGeneral(Pmax, 10) << '\t' << NRealToStrGeneral(fdisp, 10);
}

// ---------------------------------------------------------------------------------------------
// Market
// ---------------------------------------------------------------------------------------------

void TMercadoSpot::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TBaseMercadoSpot::PrepararMemoria(catalogo, globs_);
  pa = nullptr;
}

void TMercadoSpot::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TBaseMercadoSpot::RegistrarFichas(catalogo);
  lpd->expandirFichas(catalogo, globs);
  // The updater receives the address of pa, so the step methods see a change of sheet without
  // being called. SortearDisponibilidad dereferences pa directly and needs a sheet in force by
  // then.
  lpd->RegistrarEnActualizador<TFichaMercadoSpot>(this, *globs->actualizadorFichas, &pa);
}

void TMercadoSpot::PubliVars() {
  TBaseMercadoSpot::PubliVars();
  PublicarVariableNR("cv", "[USD/MWh]", 6, 1, &cv, false);
}

void TMercadoSpot::SortearDisponibilidad(bool sortear) {
  const TDisponibilidadMercado d =
      SortearDisponibilidadMercado(*this, sortear, pa->fdisp, kTiempoDeReparacionComercioHoras);
  NMaquinasDisponibles = d.n;
  // Both limits scale alike, also when negative: two drawn units with Pmin -50 and Pmax 100 give a
  // band from -100 to 200 MW.
  PMinDisponible = pa->Pmin * d.factor;
  PMaxDisponible = pa->Pmax * d.factor;
}

// Holding the price in cv keeps the objective and the cost in LeerSolucionLP on the same value.
void TMercadoSpot::PrepararPaso_ps() { cv = PrecioDeLaFuente(); }

void TMercadoSpot::CargarCoeficientesLP(TSimplex& spx) {
  if (NMaquinasDisponibles <= 0) return;
  const int32_t fila = iresNodo();
  for (int32_t k = 0; k < globs->NPostes; ++k) {
    spx.ponerElemento(fila + k, ivar + k, 1.0);
    // Costs enter the objective with a minus sign. At 50 USD/MWh and a block of 10 h the
    // coefficient is -500, so buying 20 MW lowers the objective by 10000 and selling 20 MW raises
    // it by as much.
    spx.ponerElemento(spx.nf, ivar + k, -cv * globs->durpos[static_cast<size_t>(k)]);
  }
}

void TMercadoSpot::FijarCotasLP(TSimplex& spx) {
  if (NMaquinasDisponibles <= 0) return;
  for (int32_t k = 0; k < globs->NPostes; ++k) AcotarPotencia(spx, ivar + k, PMinDisponible, PMaxDisponible);
}

// The results are cleared before the early return, so a step without units reports zero cost and
// not that of the step before.
void TMercadoSpot::LeerSolucionLP(TSimplex& spx) {
  cdp = 0.0;
  std::fill(Costo.begin(), Costo.end(), 0.0);
  if (NMaquinasDisponibles <= 0) {
    InformarIndisponible();
    return;
  }
  for (size_t k = 0; k < P.size(); ++k) {
    const int32_t j = ivar + static_cast<int32_t>(k);
    LeerPotencia(k, spx.valorVariable(j), spx.costoReducido(j));
    // Uses the P[k] that LeerPotencia has just stored, so that call stays first. An export of 20
    // MW at 50 USD/MWh for 10 h gives -10000.
    Costo[k] = P[k] * cv * globs->durpos[k];
    cdp += Costo[k];
  }
}

void TMercadoSpot::VolcarDatosDelPaso(std::ostream& f, char separador) {
  TBaseMercadoSpot::VolcarDatosDelPaso(f, separador);
  auto r = [](NReal x) { return NRealToStrFixed(x, 15, 3); };
  f << separador << "cv[USD/MWh]= " << r(cv) << '\n';
  // These are the per-unit limits of the sheet, not the band scaled by the draw, and they print as
  // 0 while no sheet is in force.
  f << separador << "PMin[MW]= " << r(pa != nullptr ? pa->Pmin : 0.0) << '\n';
  f << separador << "PMAx[MW]= " << r(pa != nullptr ? pa->Pmax : 0.0) << '\n';
}

void uMercadoSpot_Inicializar() {
  static std::once_flag una;
  // Later calls do nothing, and concurrent callers wait until the first one has finished
  // registering.
  std::call_once(una, [] {
    uActorNodal_Inicializar();
    RegistrarClase<TMercadoSpot>("TMercadoSpot");
    RegistrarClase<TFichaMercadoSpot>("TFichaMercadoSpot");
  });
}
