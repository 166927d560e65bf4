/*
 * Models a contract that imports energy in one date window and gives it back in a second one. The
 * state is a credit in MWh: imports spend it, returns rebuild it towards EMaxImp, and EMaxImp
 * minus the credit is the energy still owed. In each step SortearDisponibilidad fixes the phase
 * and the power, PrepararPaso_ps values the credit from the next stage of CF, and the LP methods
 * load either a single marginal value or a piecewise envelope. LeerSolucionLP leaves the resulting
 * credit in E_CreditoSiguiente, and RestaurarEstado makes it current. Import power is positive and
 * return power negative throughout.
 */
#include "actors/ucontratomodalidaddevolucion.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <ostream>

#include "actors/uArcos.h"
#include "actors/unodos.h"
#include "model/uauxiliares.h"
#include "state/uEstados.h"

// The four dates are created here so that the pointers are not null. PrepararMemoria later refuses
// a date still at 0.
TFichaContratoModalidadDevolucion::TFichaContratoModalidadDevolucion()
    : dtImpoIni(std::make_unique<TFecha>()),
      dtImpoFin(std::make_unique<TFecha>()),
      dtDevoIni(std::make_unique<TFecha>()),
      dtDevoFin(std::make_unique<TFecha>()) {}

// The windows come as plain date numbers and are wrapped here. The sheet is built without a
// periodicity.
TFichaContratoModalidadDevolucion::TFichaContratoModalidadDevolucion(
    int32_t capa_, std::unique_ptr<TFecha> fecha_, NReal impoIni, NReal impoFin, NReal devoIni, NReal devoFin,
    NReal EMaxImp_, NReal PMaxImp_, NReal cvImp_, NReal renImp_, NReal fi_, NReal fdImp_, NReal PMaxExp_, NReal cvExp_,
    NReal renExp_, NReal cvDevolucion_, NReal fdExp_)
    : TFichaLPD(capa_, std::move(fecha_), nullptr),
      dtImpoIni(std::make_unique<TFecha>(impoIni)),
      dtImpoFin(std::make_unique<TFecha>(impoFin)),
      dtDevoIni(std::make_unique<TFecha>(devoIni)),
      dtDevoFin(std::make_unique<TFecha>(devoFin)),
      EMaxImp(EMaxImp_),
      PMaxImp(PMaxImp_),
      cvImp(cvImp_),
      renImp(renImp_),
      fi(fi_),
      fdImp(fdImp_),
      PMaxExp(PMaxExp_),
      cvExp(cvExp_),
      renExp(renExp_),
      cvDevolucion(cvDevolucion_),
      fdExp(fdExp_) {}

void TFichaContratoModalidadDevolucion::Rec(Schema<TFichaContratoModalidadDevolucion> s) {
  TFichaLPD::Rec(s);
  using F = TFichaContratoModalidadDevolucion;
  s.add("dtImpoIni", &F::dtImpoIni, {0}, "0");
  s.add("dtImpoFin", &F::dtImpoFin, {0}, "0");
  s.add("dtDevoIni", &F::dtDevoIni, {0}, "0");
  s.add("dtDevoFin", &F::dtDevoFin, {0}, "0");
  s.add("EMaxImp", &F::EMaxImp, {0}, "0.0");
  s.add("PMaxImp", &F::PMaxImp, {0}, "0.0");
  s.add("cvImp", &F::cvImp, {0}, "0.0");
  s.add("renImp", &F::renImp, {0}, "0.0");
  s.add("fi", &F::fi, {0}, "0.0");
  s.add("fdImp", &F::fdImp, {0}, "0.0");
  s.add("PMaxExp", &F::PMaxExp, {0}, "0.0");
  s.add("cvExp", &F::cvExp, {0}, "0.0");
  s.add("renExp", &F::renExp, {0}, "0.0");
  s.add("cvDevolucion", &F::cvDevolucion, {0}, "0.0");
  s.add("fdExp", &F::fdExp, {0}, "0.0");
}

void TFichaContratoModalidadDevolucion::EscribirFilaParametros(std::ostream& f) const {
  f << NRealToStrGeneral(EMaxImp, 10) << '\t' << NRealToStrGeneral(PMaxImp, 10) << '\t'
    << NRealToStrGeneral(PMaxExp, 10);
}

// ---------------------------------------------------------------------------------------------

TContratoModalidadDevolucion::TContratoModalidadDevolucion(int32_t capa_, std::string nombre_, TNodo* nodo_,
                                                           NReal E_Credito_ini_, int32_t NDisc_,
                                                           std::unique_ptr<TFichasLPD> lpd_)
    : TComercioInternacional(capa_, std::move(nombre_), nullptr, nullptr, nullptr, nodo_),
      E_Credito_ini(E_Credito_ini_),
      NDisc(NDisc_) {
  // An empty list replaces a missing one, because later methods use lpd without testing it.
  lpd = std::move(lpd_);
  if (!lpd) lpd = std::make_unique<TFichasLPD>(capa_, "lpd", this, typeid(TFichaContratoModalidadDevolucion));
  lpd->propietario = this;
}

// Registration goes through TActorUniNodal, so a field that TComercioInternacional might register
// by itself does not become part of this actor's record.
void TContratoModalidadDevolucion::Rec(Schema<TContratoModalidadDevolucion> s) {
  TActorUniNodal::Rec(s);
  s.add("E_Credito_ini", &TContratoModalidadDevolucion::E_Credito_ini, {0}, "0.0");
  s.add("NDisc", &TContratoModalidadDevolucion::NDisc, {0}, "0");
  s.add("lpd", &TContratoModalidadDevolucion::lpd, {0});
}

void TContratoModalidadDevolucion::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TComercioInternacional::DespuesDeLeer(version, idHilo);
  // The sheet in force is run-time data; the updater fills it in after RegistrarFichas.
  pa = nullptr;
  if (!lpd) lpd = std::make_unique<TFichasLPD>(capa, "lpd", this, ClaseDeFicha());
  lpd->propietario = this;
  if (lpd->claseDeFicha == nullptr) lpd->claseDeFicha = &ClaseDeFicha();
  constexpr NReal kMax = std::numeric_limits<NReal>::max();
  // The largest finite number as upper limit keeps an infinite credit out.
  ExigirValorEnRango(ClaseNombre(), "E_Credito_ini", E_Credito_ini, 0.0, kMax);
  for (int32_t i = 0; i < lpd->Count(); ++i) {
    const auto* f = dynamic_cast<const TFichaContratoModalidadDevolucion*>(lpd->GetFicha(i));
    if (f == nullptr) continue;
    ExigirNoNegativo(*this, *f, "EMaxImp", f->EMaxImp);
    ExigirNoNegativo(*this, *f, "PMaxImp", f->PMaxImp);
    ExigirFinito(*this, *f, "PMaxExp", f->PMaxExp);  // the export, negative
    ExigirPrecio(*this, *f, "cvImp", f->cvImp);
    ExigirPrecio(*this, *f, "cvExp", f->cvExp);
    ExigirPrecio(*this, *f, "cvDevolucion", f->cvDevolucion);
    ExigirNoNegativo(*this, *f, "renImp", f->renImp);
    ExigirNoNegativo(*this, *f, "renExp", f->renExp);
    ExigirEnRango(*this, *f, "fdImp", f->fdImp, 0.0, 1.0);
    ExigirEnRango(*this, *f, "fdExp", f->fdExp, 0.0, 1.0);
    ExigirFinito(*this, *f, "fi", f->fi);
  }
}

void TContratoModalidadDevolucion::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TComercioInternacional::PrepararMemoria(catalogo, globs_);
  for (int32_t i = 0; i < lpd->Count(); ++i) {
    auto* f = dynamic_cast<TFichaContratoModalidadDevolucion*>(lpd->GetFicha(i));
    if (f == nullptr) continue;
    const std::pair<const char*, const TFecha*> fechas[] = {
        {"dtImpoIni", f->dtImpoIni.get()}, {"dtImpoFin", f->dtImpoFin.get()},
        {"dtDevoIni", f->dtDevoIni.get()}, {"dtDevoFin", f->dtDevoFin.get()}};
    // Any phase is decided by comparing these four dates, so a missing or zero one is refused
    // before the run starts.
    for (const auto& [clave, d] : fechas)
      if (d == nullptr || d->dt == 0)
        RechazarFichaDeActor(*this, f, std::string("falta la fecha ") + clave);
    // renImp divides both the import price and the use of credit. Written as a negated comparison,
    // the test also refuses NaN.
    if (!(f->renImp > 0))
      RechazarFichaDeActor(*this, f, "renImp = " + NRealToStrGeneral(f->renImp, 10) + ", tiene que ser renImp > 0");
  }
  TValorizacionAlmacen::ExigirMemoriaDeGrilla(NDisc, globs->NPasos, nombre + "_E_Credito");
  // A grid of NDisc points has NDisc - 1 intervals, which sets the number of segments up to
  // kMaxSegmentosValor. NDisc = 0 or 1 still gets 1 segment and 2 points, the least that can
  // describe a slope.
  valorizacion.Preparar(std::clamp<int32_t>(NDisc - 1, 1, kMaxSegmentosValor), std::max<int32_t>(NDisc, 2));
}

void TContratoModalidadDevolucion::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TComercioInternacional::RegistrarFichas(catalogo);
  // Expansion comes before registration, so the updater receives the expanded list. Since pa is
  // not set here, it can stay null until the first update, which is why several methods test it.
  lpd->expandirFichas(catalogo, globs);
  lpd->RegistrarEnActualizador<TFichaContratoModalidadDevolucion>(this, *globs->actualizadorFichas, &pa);
}

void TContratoModalidadDevolucion::PubliVars() {
  TComercioInternacional::PubliVars();
  PublicarVariableNR("cv", "[USD/MWh]", 6, 1, &cv, true);
  PublicarVariableNR("E_Credito", "[MWh]", 6, 1, &E_Credito, true);
  PublicarVariableNR("Costo", "[USD]", 6, 1, &cdp, true);
  PublicarVariableNI("fase", "-", &fase, true);
  PublicarVariableNR("dE_Credito", "[MWh]", 6, 1, &dE_Credito, false);
  PublicarVariableB("Disponible", "-", &Disponible, false);
}

// ----- State -------------------------------------------------------------------------------------

void TContratoModalidadDevolucion::DimensionarEstado(int32_t& ixr_, int32_t& /*ixd_*/, int32_t& /*iauxr_*/,
                                                     int32_t& /*iauxd_*/) {
  // Takes one place in the continuous state vector; ixr is the subscript used in every access to
  // CF.
  ixr = ixr_++;
}

void TContratoModalidadDevolucion::DeclararVariablesDeEstado(TAdminEstados& CF) {
  // The credit axis runs from 0 to the EMaxImp of the sheet in force at this moment, or collapses
  // to 0 if there is none.
  CF.Registrar_Continua(ixr, 0.0, pa != nullptr ? pa->EMaxImp : 0.0, NDisc, nombre + "_E_Credito", "MWh", "NDisc");
  // Same sizing as in PrepararMemoria; the two formulas have to change together.
  valorizacion.Preparar(std::clamp<int32_t>(NDisc - 1, 1, kMaxSegmentosValor), std::max<int32_t>(NDisc, 2));
}

// Needs an existing CF. The next credit is set equal to the current one, so RestaurarEstado
// changes nothing unless a solution has been read in between.
void TContratoModalidadDevolucion::LeerEstadoDesdeCF() {
  E_Credito = globs->CF->xr[static_cast<size_t>(ixr)];
  E_CreditoSiguiente = E_Credito;
}

void TContratoModalidadDevolucion::EscribirEstadoEnCF(bool /*evolucionar*/) {
  if (!globs->CF) return;
  globs->CF->xr[static_cast<size_t>(ixr)] = E_Credito;
}

// Turns the credit found by LeerSolucionLP into the current one; until this call E_Credito remains
// the credit at the start of the step.
void TContratoModalidadDevolucion::RestaurarEstado() { E_Credito = E_CreditoSiguiente; }

// ----- Step --------------------------------------------------------------------------------------

TFaseDevolucion TContratoModalidadDevolucion::CalcularFase(NReal t0, NReal t1) const {
  if (pa == nullptr) return kFaseFueraDeContrato;
  const TFichaContratoModalidadDevolucion& s = *pa;
  if (s.dtImpoIni->dt <= t0 && t0 <= s.dtImpoFin->dt) return kFaseImportacion;
  if (s.dtDevoIni->dt <= t0 && t0 <= s.dtDevoFin->dt)
    return t1 >= s.dtDevoFin->dt ? kFaseUltimaDevolucion : kFaseDevolucion;
  return kFaseFueraDeContrato;
}

void TContratoModalidadDevolucion::InicioCronica() {
  // The phase is set before the base method runs, because FactorDisponibilidad answers according
  // to it.
  fase = CalcularFase(globs->FechaInicioDelPaso->dt, globs->FechaFinDelPaso->dt);
  TComercioInternacional::InicioCronica();
  E_Credito = E_Credito_ini;
  E_CreditoSiguiente = E_Credito;
}

NReal TContratoModalidadDevolucion::FactorDisponibilidad(int32_t) const {
  if (pa == nullptr) return 0.0;
  if (fase == kFaseImportacion) return pa->fdImp;
  if (fase == kFaseDevolucion || fase == kFaseUltimaDevolucion) return pa->fdExp;
  return 0.0;
}

// Fixes phase, availability and signed power for the step. Being out of contract is tested first,
// so forced availability cannot open the contract outside its windows. Without a draw the power is
// scaled by the factor: PMaxImp = 100 with fdImp = 0.9 gives 90 MW, and PMaxExp = -50 with fdExp =
// 0.8 gives -40 MW.
void TContratoModalidadDevolucion::SortearDisponibilidad(bool sortear) {
  const TFichaContratoModalidadDevolucion& s = *pa;
  fase = CalcularFase(globs->FechaInicioDelPaso->dt, globs->FechaFinDelPaso->dt);
  const NReal pmax = fase == kFaseImportacion ? s.PMaxImp : s.PMaxExp;
  const NReal fd = fase == kFaseImportacion ? s.fdImp : s.fdExp;
  if (fase == kFaseFueraDeContrato) {
    Disponible = false;
    PDisponible = 0.0;
  } else if (globs->ObligarDisponibilidad_1_Vigente) {
    Disponible = true;
    PDisponible = pmax;
  } else if (sortear) {
    FijarParametrosDeFalla(fd, kTiempoDeReparacionComercioHoras, 0);
    Disponible = SortearUnidades() >= 1;
    PDisponible = Disponible ? pmax : 0.0;
  } else {
    Disponible = true;
    PDisponible = pmax * fd;
  }
}

void TContratoModalidadDevolucion::PrepararPaso_ps() {
  const TFichaContratoModalidadDevolucion& s = *pa;
  NReal dMas = 0.0, dMenos = 0.0;
  // The slopes are taken at the next stage, where the credit left by this step will be used.
  // Without CF both stay at 0 and cv is the contract price alone.
  if (globs->CF) globs->CF->derivada(ixr, globs->kPasoOpt + 1, dMas, dMenos);
  const NReal fAct = globs->fActPaso;
  if (fase == kFaseImportacion) {
    // Importing lowers the credit, so the slope on the lower side applies. Extra credit normally
    // cuts the future cost, which makes the slope negative and cv higher: cvImp = 40 and renImp =
    // 0.8 give a base of 50, and a slope of -20 with fi = fAct = 1 adds 25, so cv = 75.
    derivadaCredito = dMenos;
    precioBase = s.cvImp / s.renImp;
    cv = precioBase - derivadaCredito * s.fi * fAct / s.renImp;
  } else {
    // Returning raises the credit, so the slope on the upper side applies. The power is negative,
    // hence a negative cv is a cost: cvExp = 30, slope -20, renExp = 0.9 and fAct = 1 give -30 +
    // 18 = -12, or 12 USD per MWh returned.
    derivadaCredito = dMas;
    precioBase = -s.cvExp;
    cv = precioBase - derivadaCredito * s.renExp * fAct;
    // In the last return each MWh given back also avoids the charge on the remaining debt. With cv
    // = -12 and cvDevolucion = 100 the result is 88, so returning becomes a gain.
    if (fase == kFaseUltimaDevolucion) cv += s.cvDevolucion;
  }
  if (valorizarPorEnvolvente && globs->CF && participa()) {
    // The credits the step can reach: importing at full power uses up to P x hours x fi / renImp,
    // returning at full power gives back up to |P| x hours x renExp (PDisponible <= 0).
    NReal horas = 0;
    for (const NReal d : globs->durpos) horas += d;
    // Only the reachable stretch of credit is valued. From a credit of 5000, importing 10 MW for
    // 168 h with fi = 1 and renImp = 0.8 uses 2100, so the stretch goes from 2900 to 5000. The
    // limits 0 and EMaxImp cut it where the power would go further.
    NReal desde = E_Credito, hasta = E_Credito;
    if (fase == kFaseImportacion)
      desde = std::max(0.0, E_Credito - PDisponible * horas * s.fi / s.renImp);
    else
      hasta = std::min(s.EMaxImp, E_Credito - PDisponible * horas * s.renExp);
    valorizacion.Calcular(*globs->CF, ixr, globs->kPasoOpt + 1, 0.0, s.EMaxImp, desde, hasta, fAct);
  }
}

// ivar and ires are set even when nothing is reserved, and may then belong to the next actor; the
// other LP methods must check participation before using them. nMax() is reserved, not the
// segments in use, so the number of columns does not depend on the shape of the envelope.
void TContratoModalidadDevolucion::ReservarIndicesLP(int32_t& ivar_, int32_t& /*ivae_*/, int32_t& ires_) {
  ivar = ivar_;
  ires = ires_;
  nSegmentosLP = valorizarPorEnvolvente && globs->CF && participa() ? valorizacion.nMax() : 0;
  if (!participa()) return;
  ivar_ += globs->NPostes + nSegmentosLP;
  ires_ += 1;
}

void TContratoModalidadDevolucion::CargarCoeficientesLP(TSimplex& spx) {
  if (fase == kFaseFueraDeContrato) return;
  const TFichaContratoModalidadDevolucion& s = *pa;
  // Energy still to be returned, the room left for returns.
  const NReal deuda = s.EMaxImp - E_Credito;
  if (!Disponible) {
    // With no power to return anything, the whole debt is charged as a constant. It is added and
    // not set, because other actors can share that objective cell.
    if (fase == kFaseUltimaDevolucion) spx.sumarElemento(spx.nf, spx.nc, -deuda * s.cvDevolucion);
    return;
  }
  const int32_t fila = iresNodo();
  if (nSegmentosLP > 0) {
    // Credit next = E_Credito - sum_k a_k P_k = x0 + the segments; the energy is priced without
    // the credit's value, which the segments carry: the objective holds the envelope's change
    // from E_Credito to the next credit.
    const NReal precio = precioBase + (fase == kFaseUltimaDevolucion ? s.cvDevolucion : 0.0);
    for (int32_t k = 0; k < globs->NPostes; ++k) {
      const NReal dur = globs->durpos[static_cast<size_t>(k)];
      spx.ponerElemento(fila + k, ivar + k, 1.0);
      // In both phases the term is what the block adds to the credit: negative for an import,
      // positive for a return because its power is below zero.
      spx.ponerElemento(ires, ivar + k, fase == kFaseImportacion ? -dur * s.fi / s.renImp : -dur * s.renExp);
      spx.ponerElemento(spx.nf, ivar + k, -precio * dur);
    }
    const int32_t jS = ivar + globs->NPostes;
    NReal valorActual = 0, desde = valorizacion.x0;
    for (int32_t i = 0; i < nSegmentosLP; ++i) {
      // Reserved columns beyond the segments in use get length and value 0, and FijarCotasLP holds
      // them at 0.
      const NReal l = i < valorizacion.nSegmentos ? valorizacion.longitud[static_cast<size_t>(i)] : 0.0;
      const NReal v = i < valorizacion.nSegmentos ? valorizacion.valor[static_cast<size_t>(i)] : 0.0;
      spx.ponerElemento(ires, jS + i, -1.0);
      spx.ponerElemento(spx.nf, jS + i, v);
      // Values today's credit along the same segments. With x0 = 100, two segments of 50 worth 8
      // and 5, and a credit of 170, the sum is 50 x 8 + 20 x 5 = 500; subtracting it leaves only
      // the change in value in the objective.
      valorActual += v * std::clamp(E_Credito - desde, 0.0, l);
      desde += l;
    }
    spx.ponerElemento(ires, spx.nc, E_Credito - valorizacion.x0);
    spx.sumarElemento(spx.nf, spx.nc, -valorActual - (fase == kFaseUltimaDevolucion ? deuda * s.cvDevolucion : 0.0));
    return;
  }
  for (int32_t k = 0; k < globs->NPostes; ++k) {
    const NReal dur = globs->durpos[static_cast<size_t>(k)];
    spx.ponerElemento(fila + k, ivar + k, 1.0);
    // Here the return term keeps the sign of the power, since the row measures remaining debt and
    // not credit.
    spx.ponerElemento(ires, ivar + k, fase == kFaseImportacion ? -dur * s.fi / s.renImp : dur * s.renExp);
    spx.ponerElemento(spx.nf, ivar + k, -cv * dur);
  }
  // Keeps the row >= 0: an import cannot spend more than the credit, a return cannot exceed the
  // debt. With EMaxImp = 1000 and a credit of 400 the debt is 600; returning 50 MW for 10 h at
  // renExp = 0.9 takes off 450 and leaves the row at 150.
  spx.ponerElemento(ires, spx.nc, fase == kFaseImportacion ? E_Credito : deuda);
  if (fase == kFaseUltimaDevolucion) spx.sumarElemento(spx.nf, spx.nc, -deuda * s.cvDevolucion);
}

void TContratoModalidadDevolucion::FijarCotasLP(TSimplex& spx) {
  if (!participa()) return;
  for (int32_t k = 0; k < globs->NPostes; ++k) {
    if (fase == kFaseImportacion) {
      spx.set_cotaSuperior(ivar + k, PDisponible);
    } else {
      // PDisponible is negative in a return, so it is the lower bound and zero the upper one.
      spx.set_cotaInferior(ivar + k, PDisponible);
      spx.set_cotaSuperior(ivar + k, 0.0);
    }
  }
  if (nSegmentosLP > 0) {
    for (int32_t i = 0; i < nSegmentosLP; ++i) {
      const NReal l = i < valorizacion.nSegmentos ? valorizacion.longitud[static_cast<size_t>(i)] : 0.0;
      // A segment without length is fixed at zero and not given an empty range.
      if (l > 0)
        spx.set_cotaSuperior(ivar + globs->NPostes + i, l);
      else
        spx.set_valorFijo(ivar + globs->NPostes + i, 0.0);
    }
    // This row defines the next credit, so it must hold exactly. As an inequality it would let the
    // segments add up to less than the credit really left.
    spx.set_restriccionIgualdad(ires);
  }
}

// Rebuilds the next credit from the envelope columns. Valid only after a solve in which segments
// were reserved.
NReal TContratoModalidadDevolucion::creditoDeLosTramos(TSimplex& spx) const {
  NReal x = valorizacion.x0;
  for (int32_t i = 0; i < nSegmentosLP; ++i) x += spx.valorVariable(ivar + globs->NPostes + i);
  return x;
}

// Reads powers, next credit and cost of the step. E_Credito is left alone, as the cost and the
// change are measured from it.
void TContratoModalidadDevolucion::LeerSolucionLP(TSimplex& spx) {
  cdp = 0.0;
  dE_Credito = 0.0;
  E_CreditoSiguiente = E_Credito;
  if (!participa()) {
    InformarIndisponible();
    // A last return without power settles the contract in money: with EMaxImp = 1000, a credit of
    // 400 and cvDevolucion = 50 the cost is 30000 USD and the credit goes back to full.
    if (fase == kFaseUltimaDevolucion) {
      cdp = (pa->EMaxImp - E_Credito) * pa->cvDevolucion;
      E_CreditoSiguiente = pa->EMaxImp;
    }
    return;
  }
  const TFichaContratoModalidadDevolucion& s = *pa;
  for (size_t k = 0; k < P.size(); ++k) {
    const int32_t j = ivar + static_cast<int32_t>(k);
    LeerPotencia(k, spx.valorVariable(j), spx.costoReducido(j));
  }
  NReal x = 0;
  if (nSegmentosLP > 0) {
    x = creditoDeLosTramos(spx);
  } else {
    const NReal fila = spx.valorRestriccion(ires);
    // The row holds the remaining credit in an import and the remaining debt in a return. In the
    // example of a row at 150 with EMaxImp = 1000, the next credit is 850, that is 400 plus the
    // 450 returned.
    x = fase == kFaseImportacion ? fila : s.EMaxImp - fila;
  }
  dE_Credito = x - E_Credito;
  // With positive prices both phases give a positive cost: an import has a positive base price and
  // a falling credit, a return a negative base price and a rising credit.
  cdp = -precioBase * dE_Credito;
  if (fase == kFaseUltimaDevolucion) {
    // Debt still open after the last return is paid and the credit closes at full. dE_Credito
    // keeps only the change made by the energy, not this settlement.
    cdp += (s.EMaxImp - x) * s.cvDevolucion;
    E_CreditoSiguiente = s.EMaxImp;
  } else {
    E_CreditoSiguiente = x;
  }
}

bool TContratoModalidadDevolucion::NombreColumnaLP(int32_t j, std::string& nombre_) const {
  // Without participation ivar points at columns this actor did not reserve, so no name may be
  // given.
  if (!participa() || globs == nullptr) return false;
  if (EnRango(j, ivar, globs->NPostes)) {
    nombre_ = nombre + "_P[MW]" + std::to_string(j - ivar + 1);
    return true;
  }
  if (nSegmentosLP > 0 && EnRango(j, ivar + globs->NPostes, nSegmentosLP)) {
    nombre_ = nombre + "_Xs_E_Credito[MWh]_Tramo" + std::to_string(j - ivar - globs->NPostes + 1);
    return true;
  }
  return false;
}

bool TContratoModalidadDevolucion::NombreFilaLP(int32_t i, std::string& nombre_) const {
  if (!participa() || i != ires) return false;
  // The row's name follows its meaning: credit balance with the envelope, otherwise the limit on
  // imports or on returns.
  nombre_ = nombre + (nSegmentosLP > 0           ? "_dinamica(E_Credito)"
                      : fase == kFaseImportacion ? "_EImp <= EMaxImp"
                                                 : "_EImp >= 0");
  return true;
}

void TContratoModalidadDevolucion::EscribirEstadoOpt(std::ostream& f) { f << '\t' << NRealToStrGeneral(E_Credito, 6); }
// This is the marginal cv from PrepararPaso_ps, computed also when the LP uses the envelope.
void TContratoModalidadDevolucion::EscribirValorOpt(std::ostream& f) { f << '\t' << NRealToStrGeneral(cv, 6); }

void TContratoModalidadDevolucion::VolcarDatosDelPaso(std::ostream& f, char separador) {
  TComercioInternacional::VolcarDatosDelPaso(f, separador);
  f << separador << "E_Credito[m]= " << NRealToStrFixed(E_Credito, 15, 3) << '\n';
  f << separador << "fase= " << fase << '\n';
  f << '\n';
}

void ucontratomodalidaddevolucion_Inicializar() {
  static std::once_flag una;
  // Registration runs once per process, after the start procedure of the base unit.
  std::call_once(una, [] {
    uActorNodal_Inicializar();
    RegistrarClase<TContratoModalidadDevolucion>("TContratoModalidadDevolucion");
    RegistrarClase<TFichaContratoModalidadDevolucion>("TFichaContratoModalidadDevolucion");
  });
}
