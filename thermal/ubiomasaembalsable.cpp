/*
 * Turns a contract, a stock of biomass and the sheet in force into columns and one balance row of
 * the step's mixed-integer problem, then turns the solution back into powers, payments and the
 * next stock. cambioFicha derives the step energies, SortearDisponibilidad the machines on hand,
 * and PrepararPaso_ps the prices, the value of stored energy and U, the machine limit. The LP
 * methods that follow depend on that U, and at zero the plant stays out of the problem. They share
 * one column order: machines, spill, next stock. With flg_imponer_cvea the stock is not a state
 * and its value comes from the sheet.
 */
#include "thermal/ubiomasaembalsable.h"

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

TFichaBiomasaEmbalsable::TFichaBiomasaEmbalsable(int32_t capa_, std::unique_ptr<TFecha> fecha_,
                                                 std::unique_ptr<TPeriodicidad> periodicidad_, NReal fd_, NReal TMR_,
                                                 NReal PMax_, NReal PEC_, NReal PEE_, NReal cvea_impuesto_)
    : TFichaLPD(capa_, std::move(fecha_), std::move(periodicidad_)),
      fd(fd_),
      TMR(TMR_),
      PMax(PMax_),
      PEC(PEC_),
      PEE(PEE_),
      cvea_impuesto(cvea_impuesto_) {}

// The version in braces is the first that carries the field; older files get the text at the end
// as its value.
void TFichaBiomasaEmbalsable::Rec(Schema<TFichaBiomasaEmbalsable> s) {
  TFichaLPD::Rec(s);
  using F = TFichaBiomasaEmbalsable;
  s.add("fd", &F::fd, {0}, "0.0");
  s.add("TMR", &F::TMR, {0}, "0.0");
  s.add("PMax", &F::PMax, {0}, "0.0");
  s.add("PEC", &F::PEC, {0}, "0.0");
  s.add("PEE", &F::PEE, {0}, "0.0");
  s.add("PEX", &F::PEX, {123}, "0.0");
  s.add("cvea_impuesto", &F::cvea_impuesto, {106}, "0.0");
  // A file without weights gets PEC tied wholly to index A, PEE to B and PEX to C. DespuesDeLeer
  // counts on this when it moves the older PEC index to A and the older PEE index to B.
  s.add("a_PEC", &F::a_PEC, {123}, "1");
  s.add("b_PEC", &F::b_PEC, {123}, "0.0");
  s.add("c_PEC", &F::c_PEC, {123}, "0.0");
  s.add("d_PEC", &F::d_PEC, {123}, "0.0");
  s.add("a_PEE", &F::a_PEE, {123}, "0.0");
  s.add("b_PEE", &F::b_PEE, {123}, "1");
  s.add("c_PEE", &F::c_PEE, {123}, "0.0");
  s.add("d_PEE", &F::d_PEE, {123}, "0.0");
  s.add("a_PEX", &F::a_PEX, {123}, "0.0");
  s.add("b_PEX", &F::b_PEX, {123}, "0.0");
  s.add("c_PEX", &F::c_PEX, {123}, "1");
  s.add("d_PEX", &F::d_PEX, {123}, "0.0");
}

// PE adds the two base prices before any index is applied: what a contracted MWh costs once it is
// burnt, for example 20 + 12 = 32 USD/MWh.
std::string TFichaBiomasaEmbalsable::InfoAd() const {
  auto g = [](NReal v) { return NRealToStrGeneral(v, 10); };
  return "PMáx= " + g(PMax) + " MW, " + "PE= " + g(PEC + PEE) + " USD/MWh, " + "fd= " + g(fd) + " p.u., " +
         "TMR= " + g(TMR) + " hs";
}

// The columns of the basic plant: the price of the energy burnt stands for the variable cost.
void TFichaBiomasaEmbalsable::EscribirFilaParametros(std::ostream& f) const {
  f << "-\t" << NRealToStrFixed(PMax, 15, 1) << "\t-\t" << NRealToStrFixed(PEE, 15, 2) << '\t'
    << NRealToStrFixed(PEE, 15, 2) << '\t' << NRealToStrFixed(fd, 15, 2);
  // Six columns are written above; eight dashes bring the row to fourteen, closed by a tab, the
  // same shape as the on/off plant's row.
  for (int i = 0; i < 8; ++i) f << "\t-";
  f << '\t';
}

// ---------------------------------------------------------------------------------------------
// Plant
// ---------------------------------------------------------------------------------------------

TBiomasaEmbalsable::TBiomasaEmbalsable(int32_t capa_, std::string nombre_, const TFecha* nacimiento_,
                                       const TFecha* muerte_, std::unique_ptr<TFichasLPD> lpdUnidades_,
                                       std::unique_ptr<TFichasLPD> lpd_, TNodo* nodo_, NReal ECA_DOPTOP_,
                                       NInt meses_TOP_, NInt NPuntos_EA_, NReal X_EA_inicial_, bool flg_imponer_cvea_)
    : TGTerDe(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_), std::move(lpd_), nodo_, false,
              0.0, false, false),
      ECA_DOPTOP(ECA_DOPTOP_),
      meses_TOP(meses_TOP_),
      NPuntos_EA(NPuntos_EA_),
      X_EA_inicial(X_EA_inicial_),
      flg_imponer_cvea(flg_imponer_cvea_) {}

// A second number in braces is the version at which the field leaves the files. Fields ending in
// _ant hold such values only until DespuesDeLeer or PrepararMemoria passes them on to the names in
// use.
void TBiomasaEmbalsable::Rec(Schema<TBiomasaEmbalsable> s) {
  TGTer::Rec(s);
  using B = TBiomasaEmbalsable;
  s.add("ECA", &B::ECA_ant, {0, 123}, "0.0");
  s.add("ECA_DOPTOP", &B::ECA_DOPTOP, {123}, "0.0");
  s.add("NPuntos_ECA", &B::NPuntos_ECA_ant, {0, 109}, "0");
  s.add("meses_TOP", &B::meses_TOP, {109}, "12");
  s.add("NPuntos_EA", &B::NPuntos_EA, {109}, "0");
  s.add("X_EA_inicial", &B::X_EA_inicial, {0}, "0.0");
  s.add("ixPEC_fuente", &B::ixPEC_fuente_ant, {0, 123});
  s.add("ixPEC_Borne_nombre", &B::ixPEC_Borne_ant, {0, 123}, "");
  s.add("ixPEE_fuente", &B::ixPEE_fuente_ant, {0, 123});
  s.add("ixPEE_Borne_nombre", &B::ixPEE_Borne_ant, {0, 123}, "");
  s.add("ixA_fuente", &B::ixA_fuente, {123});
  s.add("ixA_Borne_nombre", &B::ixA_Borne_nombre, {123}, "");
  s.add("ixB_fuente", &B::ixB_fuente, {123});
  s.add("ixB_Borne_nombre", &B::ixB_Borne_nombre, {123}, "");
  s.add("ixC_fuente", &B::ixC_fuente, {123});
  s.add("ixC_Borne_nombre", &B::ixC_Borne_nombre, {123}, "");
  s.add("ixD_fuente", &B::ixD_fuente, {123});
  s.add("ixD_Borne_nombre", &B::ixD_Borne_nombre, {123}, "");
  s.add("flg_imponer_cvea", &B::flg_imponer_cvea, {106}, "F");
}

// Cleared before a read so that a flag left by an earlier one cannot make PrepararMemoria
// overwrite the sources.
void TBiomasaEmbalsable::AntesDeLeer(int32_t version, int32_t idHilo) {
  TGTer::AntesDeLeer(version, idHilo);
  nombresAntiguos = false;
}

void TBiomasaEmbalsable::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TGTerDe<TFichaBiomasaEmbalsable>::DespuesDeLeer(version, idHilo);
  // This limit and the one for the points differ because the fields changed at different versions:
  // a version 110 file still brings ECA and the older index names but already has NPuntos_EA.
  if (version < 123) {
    ECA_DOPTOP = ECA_ant;
    ixA_Borne_nombre = ixPEC_Borne_ant;
    ixB_Borne_nombre = ixPEE_Borne_ant;
    nombresAntiguos = true;  // the sources are taken once the references are resolved
  }
  if (version < 109) NPuntos_EA = NPuntos_ECA_ant;
  if (lpd)
    for (int32_t i = 0; i < lpd->Count(); ++i)
      if (const auto* f = dynamic_cast<const TFichaBiomasaEmbalsable*>(lpd->GetFicha(i))) verificarFicha(*f);
}

// The energy of one machine divides the stock: a sheet without power is refused.
void TBiomasaEmbalsable::verificarFicha(const TFichaBiomasaEmbalsable& f) const {
  // The negated comparison refuses a NaN power as well as zero or a negative one.
  if (!(f.PMax > 0.0))
    throw std::runtime_error("TBiomasaEmbalsable: central \"" + nombre + "\", ficha del " +
                             (f.fecha ? f.fecha->AsStr() : std::string("?")) + ": PMax debe ser positivo (vale " +
                             NRealToStrGeneral(f.PMax, 10) + ")");
}

void TBiomasaEmbalsable::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TGTer::PrepararMemoria(catalogo, globs_);
  // Clearing the flag keeps a second call from replacing sources set since the first.
  if (nombresAntiguos) {
    ixA_fuente = ixPEC_fuente_ant.get();
    ixB_fuente = ixPEE_fuente_ant.get();
    nombresAntiguos = false;
  }
  DimensionarPorPoste();
  std::fill(std::begin(idBorne), std::end(idBorne), -1);
  // The cap depends on the contract alone, so it needs no sheet: 12000 MWh a year and 3 months
  // give 3000 MWh.
  EAmax = meses_TOP * ECA_DOPTOP / 12.0;
  if (!flg_imponer_cvea) TValorizacionAlmacen::ExigirMemoriaDeGrilla(NPuntos_EA, globs->NPasos, nombre + "_EA", "NPuntos_EA");
  // The points leave one interval fewer, held between 1 and kMaxSegmentosValor: 3 points give 2
  // segments, 10 points give 4.
  valorizacion.Preparar(std::clamp<int32_t>(NPuntos_EA - 1, 1, kMaxSegmentosValor), std::max<int32_t>(NPuntos_EA, 2));
}

void TBiomasaEmbalsable::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TGTer::RegistrarFichas(catalogo);
  if (!lpd) throw std::runtime_error("TBiomasaEmbalsable.RegistrarFichas: el generador " + nombre + " no tiene fichas");
  lpd->expandirFichas(catalogo, globs);
  // The updater gets the address of pa, the pointer to the sheet in force, and the callback set
  // below lets cambioFicha refresh the values derived from it.
  lpd->RegistrarEnActualizador<TFichaBiomasaEmbalsable>(this, *globs->actualizadorFichas, &pa);
  lpd->metodoCambioFicha = [this] { cambioFicha(); };
}

// Recomputes what depends on the sheet and the step's length. verificarFicha comes first because
// PrepararPaso_ps divides by Eu. With 87600 MWh a year and a 168 h step, Ec = 87600 / 8760 x 168 =
// 1680 MWh; a 5 MW machine has Eu = 840 MWh.
void TBiomasaEmbalsable::cambioFicha() {
  if (pa == nullptr) return;
  verificarFicha(*pa);
  const NReal H = globs->HorasDelPaso;
  Ec = ECA_DOPTOP / 8760.0 * H;
  Eu = pa->PMax * H;
  EAmax = meses_TOP * ECA_DOPTOP / 12.0;
}

void TBiomasaEmbalsable::PubliVars() {
  TGTer::PubliVars();
  PublicarVariableNR("X_EA", "MWh", 6, 1, &X_EA, true);
  PublicarVariableNI("NMaquinasDespachadas", "u", &NMaquinasDespachadas, true);
  PublicarVariableNR("EnergiaVertida_TOP", "MWh", 6, 1, &EnergiaVertida_TOP, true);
  PublicarVariableNR("EnergiaDespachada_DOP", "MWh", 6, 1, &EnergiaDespachada_DOP, true);
  PublicarVariableNR("cvea", "USD/MWh", 6, 3, &cvea, true);
  PublicarVariableNR("Pagos_TOP", "USD", 6, 1, &Pagos_TOP, true);
}

// Takes one continuous index and moves the shared counter on. With an imposed value ixr is not
// assigned, so the other state methods must test the same flag before using it.
void TBiomasaEmbalsable::DimensionarEstado(int32_t& ixr_, int32_t& /*ixd_*/, int32_t& /*iauxr_*/,
                                           int32_t& /*iauxd_*/) {
  if (!flg_imponer_cvea) ixr = ixr_++;
}

void TBiomasaEmbalsable::DeclararVariablesDeEstado(TAdminEstados& CF) {
  if (flg_imponer_cvea) return;
  // The upper end is the same formula as EAmax; the two must stay equal, or the stock could leave
  // the range of the grid.
  CF.Registrar_Continua(ixr, 0.0, meses_TOP * ECA_DOPTOP / 12.0, NPuntos_EA, nombre + "_EA", "MWh", "NPuntos_EA");
  valorizacion.Preparar(std::clamp<int32_t>(NPuntos_EA - 1, 1, kMaxSegmentosValor), std::max<int32_t>(NPuntos_EA, 2));
}

// With an imposed value there is no state to read, so half a year of contract stands as the stock:
// 12000 MWh a year gives 6000.
void TBiomasaEmbalsable::LeerEstadoDesdeCF() {
  X_EA = flg_imponer_cvea ? ECA_DOPTOP * 0.5 : globs->CF->xr[static_cast<size_t>(ixr)];
  X_EA_Siguiente = X_EA;
}

void TBiomasaEmbalsable::EscribirEstadoEnCF(bool /*evolucionar*/) {
  if (!flg_imponer_cvea && globs->CF) globs->CF->xr[static_cast<size_t>(ixr)] = X_EA;
}

// Moves the stock on to the value LeerSolucionLP left. Reading the state and starting a chronicle
// set both fields alike, so a call before any solution changes nothing.
void TBiomasaEmbalsable::RestaurarEstado() { X_EA = X_EA_Siguiente; }

void TBiomasaEmbalsable::InicioCronica() {
  TGTer::InicioCronica();
  X_EA = X_EA_Siguiente = X_EA_inicial;
}

// Three ways to set the machines on hand. Under a forcing or obliged availability all operable
// units count at full power. A draw may remove units but leaves the rest at full power, and needs
// the failure parameters set first. Without a draw all units stay and the power is derated: 20 MW
// at fd = 0.9 gives 18 MW.
void TBiomasaEmbalsable::SortearDisponibilidad(bool sortear) {
  const int32_t n = fichaUnidades != nullptr ? fichaUnidades->nUnidadesOperables(0) : 0;
  if (ForzamientoActivo() || globs->ObligarDisponibilidad_1_Vigente) {
    NMaqsDisponibles = n;
    Pu = pa->PMax;
  } else if (sortear) {
    FijarParametrosDeFalla(pa->fd, pa->TMR, 0);
    NMaqsDisponibles = SortearUnidades();
    Pu = pa->PMax;
  } else {
    NMaqsDisponibles = n;
    Pu = pa->PMax * pa->fd;
  }
}

// An index with a source adds weight x index to s and takes its weight out of m, so what remains
// of 1 stays at the base price. With b = 20, wA = 0.6 on an index at 1.2 and wB = 0.4 without a
// source, s = 0.72, m = 0.4 and the price is 22.4. With no sources the multiplier is 1.
NReal TBiomasaEmbalsable::PrecioIndexado(NReal b, NReal wA, NReal wB, NReal wC, NReal wD, NReal* multiplicador) {
  struct Indice {
    TFuenteAleatoria* fuente;
    const std::string* borne;
    NReal w;
  };
  const Indice ix[4] = {{ixA_fuente.get(), &ixA_Borne_nombre, wA},
                        {ixB_fuente.get(), &ixB_Borne_nombre, wB},
                        {ixC_fuente.get(), &ixC_Borne_nombre, wC},
                        {ixD_fuente.get(), &ixD_Borne_nombre, wD}};
  NReal m = 1.0, s = 0.0;
  for (int k = 0; k < 4; ++k) {
    if (ix[k].fuente == nullptr) continue;
    s += ix[k].w * IndicePreciosTermico(ix[k].fuente, *ix[k].borne, idBorne[k], nombre);
    m -= ix[k].w;
  }
  if (multiplicador != nullptr) *multiplicador = s + m;
  return b * (s + m);
}

void TBiomasaEmbalsable::PrepararPaso_ps() {
  NReal mPEE = 1.0;
  PECp = PrecioIndexado(pa->PEC, pa->a_PEC, pa->b_PEC, pa->c_PEC, pa->d_PEC);
  PEEp = PrecioIndexado(pa->PEE, pa->a_PEE, pa->b_PEE, pa->c_PEE, pa->d_PEE, &mPEE);
  PEXp = PrecioIndexado(pa->PEX, pa->a_PEX, pa->b_PEX, pa->c_PEX, pa->d_PEX);
  if (flg_imponer_cvea) {
    // The imposed value follows the same indices as the price of the energy burnt.
    cvea = pa->cvea_impuesto * mPEE;
  } else if (globs->CF) {
    NReal dMas = 0, dMenos = 0, fraccion = 0;
    NInt borde = 0;
    globs->CF->derivadaConBorde(ixr, globs->kPasoOpt + 1, dMas, dMenos, borde, fraccion);
    // At the lower edge of the grid only the forward slope is used, at the upper edge only the
    // backward one, and inside it their mean. The sign changes because a future cost that falls as
    // stock grows makes stored energy worth something: a slope of -30 with fActPaso = 0.99 gives
    // 29.7 USD/MWh.
    NReal d = 0.0;
    if (borde == -1) d = dMas;
    else if (borde == 0) d = (dMas + dMenos) / 2.0;
    else if (borde == 1) d = dMenos;
    else throw std::runtime_error("rescod: " + std::to_string(borde) + " esto no puede pasar.");
    cvea = -d * globs->fActPaso;
  } else {
    cvea = 0.0;
  }
  // Whole machines that the stock plus the step's delivery can feed to the end, capped by those on
  // hand. With X_EA = 400, Ec = 100 and Eu = 240, 500 / 240 = 2.08 gives 2. This must precede
  // usaTramos, which tests U.
  U = NMaqsDisponibles <= 0 ? 0
                            : std::min<NInt>(NMaqsDisponibles, static_cast<NInt>(std::trunc((X_EA + Ec) / Eu)));
  if (usaTramos()) {
    // From the stock every machine burning all the step leaves, to the stock nothing burnt keeps.
    const NReal llega = X_EA + Ec;
    // In that example, with EAmax = 450, the range valued runs from 500 - 480 = 20 to 450 MWh.
    valorizacion.Calcular(*globs->CF, ixr, globs->kPasoOpt + 1, 0.0, EAmax, std::clamp(llega - U * Eu, 0.0, EAmax),
                          std::min(llega, EAmax), globs->fActPaso);
  }
}

bool TBiomasaEmbalsable::usaTramos() const {
  return valorizarPorEnvolvente && !flg_imponer_cvea && globs->CF && U > 0;
}

// Reserves the machine and spill columns, then the segments or a single next-stock column, plus
// one integer entry and one row. The segment count is set even when U is zero, so a count from an
// earlier step cannot linger.
void TBiomasaEmbalsable::ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) {
  nSegmentosLP = usaTramos() ? valorizacion.nMax() : 0;
  if (U <= 0) return;
  ivar = ivar_;
  ivar_ += 2 + std::max(nSegmentosLP, 1);
  ivae = ivae_++;
  ires = ires_++;
}

void TBiomasaEmbalsable::CargarCoeficientesLP(TSimplex& spx) {
  if (U <= 0) return;
  const int32_t filaNodo = iresNodo();
  const int32_t jN = ivar, jV = ivar + 1, jS = ivar + 2;
  for (int32_t k = 0; k < globs->NPostes; ++k) spx.ponerElemento(filaNodo + k, jN, Pu);
  // The balance reads X_EA + Ec - Eu x machines - spill - next stock = 0. In the objective row
  // payments are negative and the value of stored energy enters with cvea as it is, so the solver
  // weighs burning now against keeping.
  spx.ponerElemento(ires, jN, -Eu);
  spx.ponerElemento(ires, jV, -1.0);
  spx.ponerElemento(spx.nf, jN, -Eu * PEEp);
  spx.ponerElemento(spx.nf, jV, -PEEp);
  if (nSegmentosLP > 0) {
    // The next stock is x0 + the segments, each valued at its own slope of the envelope.
    for (int32_t i = 0; i < nSegmentosLP; ++i) {
      spx.ponerElemento(ires, jS + i, -1.0);
      spx.ponerElemento(spx.nf, jS + i, ValorDelSegmento(valorizacion, i));
    }
    // x0 is taken out of the constant because the segments only carry the stock above it;
    // LeerSolucionLP adds it back.
    spx.ponerElemento(ires, spx.nc, X_EA + Ec - valorizacion.x0);
    return;
  }
  spx.ponerElemento(ires, jS, -1.0);
  spx.ponerElemento(ires, spx.nc, X_EA + Ec);
  spx.ponerElemento(spx.nf, jS, cvea);
}

void TBiomasaEmbalsable::FijarCotasLP(TSimplex& spx) {
  if (U <= 0) return;
  const int32_t jN = ivar, jV = ivar + 1, jS = ivar + 2;
  spx.set_entera(ivae, jN, U);
  if (ForzamientoActivo()) {
    // Never more machines than the stock can run: more would leave the balance without a solution.
    const NReal F = fichaForzamiento->P.empty() ? 0.0 : fichaForzamiento->P[0];
    // Rounds the forced power to the nearest whole machine: with PMax = 100, 130 MW gives 1 and
    // 160 MW gives 2. Only the first block's value is used, since the output is the same all step.
    const NInt n = static_cast<NInt>(std::trunc(F / pa->PMax + 0.5));
    spx.set_valorFijo(jN, std::clamp<NInt>(n, 0, U));
  } else {
    spx.set_cotaSuperior(jN, U);
  }
  // Spill is limited to what would not fit if nothing were burnt: 500 MWh against a cap of 450
  // allows 50. That much is needed for zero machines to remain a solution.
  spx.set_cotaSuperior(jV, std::max(0.0, X_EA + Ec - EAmax));
  if (nSegmentosLP > 0) {
    FijarCotasDeSegmentos(spx, valorizacion, jS, nSegmentosLP);
  } else {
    spx.set_cotaSuperior(jS, EAmax);
  }
  spx.set_restriccionIgualdad(ires);
}

void TBiomasaEmbalsable::LeerSolucionLP(TSimplex& spx) {
  Ingreso_PorEnergia = 0.0;
  // The contract is paid whether or not the plant runs. It goes into Pagos_TOP but not into cdp,
  // which holds only energy burnt or spilled.
  Ingreso_PorDisponibilidad = Ec * PECp;
  Pagos_TOP = Ingreso_PorDisponibilidad;
  cdp = 0.0;
  const size_t np = static_cast<size_t>(globs->NPostes);
  // The plant has no columns here, so the balance is done by hand: 390 MWh plus 100 delivered
  // against a cap of 450 spills 40, paid at PEEp.
  if (U <= 0) {
    std::fill(P.begin(), P.end(), 0.0);
    std::fill(Lambda_P.begin(), Lambda_P.end(), 0.0);
    std::fill(cv_Spot.begin(), cv_Spot.end(), CV_Indisponible());
    NMaquinasDespachadas = 0;
    EnergiaDespachada_DOP = 0.0;
    X_EA_Siguiente = X_EA + Ec;
    EnergiaVertida_TOP = 0.0;
    if (X_EA_Siguiente > EAmax) {
      EnergiaVertida_TOP = X_EA_Siguiente - EAmax;
      X_EA_Siguiente = EAmax;
      Pagos_TOP += EnergiaVertida_TOP * PEEp;
      cdp += EnergiaVertida_TOP * PEEp;
    }
    return;
  }
  const int32_t jN = ivar, jV = ivar + 1, jS = ivar + 2;
  // The 0.1 absorbs the solver's tolerance: 1.9999999 must read as 2 machines, not 1.
  NMaquinasDespachadas = static_cast<NInt>(std::trunc(spx.valorVariable(jN) + 0.1));
  EnergiaVertida_TOP = spx.valorVariable(jV);
  X_EA_Siguiente = nSegmentosLP > 0 ? valorizacion.x0 : 0.0;
  for (int32_t i = 0; i < std::max(nSegmentosLP, 1); ++i) X_EA_Siguiente += spx.valorVariable(jS + i);
  EnergiaDespachada_DOP = NMaquinasDespachadas * Eu;
  // The capacity's rent: the node's price less the cost of burning one more MWh, its price plus
  // the value the stock balance gives the biomass (the same in every block: one output per step).
  const NReal valorBiomasa = -spx.multiplicadorRestriccion(ires);
  const NReal costo = PEEp + valorBiomasa;
  for (size_t k = 0; k < np; ++k) {
    P[k] = NMaquinasDespachadas * Pu;
    // With PEEp = 12 and biomass worth 30, the cost is 42: a price of 80 leaves a rent of 38 and
    // cv_Spot = 42, while a price of 35 gives no rent and cv_Spot = 35.
    Lambda_P[k] = std::max(0.0, nodo->cmg[k] - costo);
    cv_Spot[k] = nodo->cmg[k] - Lambda_P[k];
  }
  const NReal pagado = (EnergiaDespachada_DOP + EnergiaVertida_TOP) * PEEp;
  Pagos_TOP += pagado;
  cdp += pagado;
}

// Expected power of the operable units, not of those drawn: 3 units of 20 MW at fd = 0.9 give 54
// MW. Without a sheet in force it is zero.
NReal TBiomasaEmbalsable::PotenciaFirme() {
  const int32_t n = fichaUnidades != nullptr ? fichaUnidades->nUnidadesOperables(0) : 0;
  return pa != nullptr ? n * pa->PMax * pa->fd : 0.0;
}

NReal TBiomasaEmbalsable::FactorDisponibilidad(int32_t) const { return pa != nullptr ? pa->fd : 1.0; }
NReal TBiomasaEmbalsable::TiempoDeReparacionHoras(int32_t) const { return pa != nullptr ? pa->TMR : 0.0; }

bool TBiomasaEmbalsable::NombreColumnaLP(int32_t j, std::string& nombre_) const {
  if (U <= 0) return false;
  // Segments are tested first because they start at the column the plain next stock would use;
  // that column, ivar + 2, becomes Tramo1.
  if (nSegmentosLP > 0 && EnRango(j, ivar + 2, nSegmentosLP)) {
    nombre_ = nombre + "_Xs_EA_Tramo" + std::to_string(j - ivar - 1);
    return true;
  }
  if (!EnRango(j, ivar, 3)) return false;
  // The order must match the column order in CargarCoeficientesLP.
  static const char* const sufijos[3] = {"_Acopladas", "_EnergiaVertida", "_Xs_EA"};
  nombre_ = nombre + sufijos[j - ivar];
  return true;
}

bool TBiomasaEmbalsable::NombreFilaLP(int32_t i, std::string& nombre_) const {
  if (U <= 0 || i != ires) return false;
  nombre_ = "dinamica(EA)";
  return true;
}

void TBiomasaEmbalsable::VolcarDatosDelPaso(std::ostream& f, char separador) {
  TGTer::VolcarDatosDelPaso(f, separador);
  auto r3 = [](NReal x) { return NRealToStrFixed(x, 10, 3); };
  f << separador << "PEC[USD/MWh]= " << r3(PECp) << '\n';
  f << separador << "PMAx[MW]= " << r3(pa != nullptr ? pa->PMax : 0.0) << '\n';
  f << separador << "X_EA= " << NRealToStrPorDefecto(X_EA) << '\n';
  f << '\n';
}

void ubiomasaembalsable_Inicializar() {
  RegistrarClasesDeLaUnidad<TBiomasaEmbalsable, TFichaBiomasaEmbalsable>("TBiomasaEmbalsable",
                                                                         "TFichaBiomasaEmbalsable");
}
