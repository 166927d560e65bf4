/*
 * Models a hydro plant with a reservoir as part of a linear program solved for each time step.
 * Reading a sheet brings older layouts up to date and checks them; a sheet change refits the
 * level-volume model. In each iteration of a step, PrepararPaso_ps fixes head, power limits and
 * minimum outflow from an assumed outflow, then the LP methods reserve, fill and bound the plant's
 * columns and rows, and LeerSolucionLP takes back the result. Head and outflow depend on each
 * other, so NecesitaReiterar compares dispatches to decide on another round. The index fields set
 * by ReservarIndicesLP are shared by the later LP methods, with 0 meaning that an optional row or
 * column does not exist.
 */
#include "hydro_renewables/uHidroConEmbalse.h"

#include <limits>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <ostream>
#include <stdexcept>

#include "actors/uDemandas.h"
#include "actors/unodos.h"
#include "hydro_renewables/uHidraulicaComun.h"
#include "hydro_renewables/uTasaEvaporacionLago.h"
#include "model/uactualizadorlpd.h"
#include "model/uauxiliares.h"
#include "model/uparseadorsupersimple.h"
#include "state/uEstados.h"

namespace {

// Weight of the previous iteration's outflow in the relaxed outflow of a step's dispatch
// iteration (the new dispatch weighs 1 - this, 0.7) [-].
constexpr NReal kPesoErogadoAnterior = 0.3;

// Fixed notation with the given decimals, point as decimal mark.
std::string fijo(NReal x, int decimales) {
  // A value too long for the buffer, such as 1e70 in fixed notation, makes to_chars fail, and the
  // general notation is used instead.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimales);
  if (r.ec != std::errc()) return NRealToStrGeneral(x, 10);
  return std::string(buf, r.ptr);
}

std::string general(NReal x) { return NRealToStrGeneral(x, 10); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The sheet
// ---------------------------------------------------------------------------------------------

void TFichaHidroConEmbalse::Rec(Schema<TFichaHidroConEmbalse> s) {
  using F = TFichaHidroConEmbalse;
  TFichaLPD::Rec(s);
  // Current layout (files of version 28 and later). Files before 28 get these defaults and then
  // the older layout below, read after it.
  RecCurva(s, {28});
  s.add("AreaCuenca_ha", &F::AreaCuenca_ha, {104}, "0.0");
  RecDescarga(s, {28});
  RecTurbinasYVertedero(s, {28}, {28});
  s.add("QE_ControlDeCrecidaAPleno", &F::QE_ControlDeCrecidaAPleno, {84}, "0.0");
  RecCascadaYLimites(s, {28});
  RecCrecidaPorCotaYAportes(s, {120});
  s.add("ImponerQminPorPoste", &F::ImponerQminPorPoste, {28}, "F");
  RecCotaObjetivo(s, {28});
  // The newer names first, so that their default does not overwrite what the older name read.
  s.add("flg_controlCotaObjetivoInferior_sim", &F::flg_controlCotaObjetivoInferior_sim, {129}, "F");
  s.add("flg_controlCotaObjetivoSuperior_sim", &F::flg_controlCotaObjetivoSuperior_sim, {129}, "F");
  // The older names carry a single flag, which lands in the simulation field; the optimization
  // flags stay off for those files, as DespuesDeLeer sets below version 129.
  s.add("flg_controlCotaObjetivoInferior", &F::flg_controlCotaObjetivoInferior_sim, {28, 129}, "F");
  s.add("flg_controlCotaObjetivoSuperior", &F::flg_controlCotaObjetivoSuperior_sim, {28, 129}, "F");
  s.add("flg_controlCotaObjetivoInferior_opt", &F::flg_controlCotaObjetivoInferior_opt, {129}, "F");
  s.add("flg_controlCotaObjetivoSuperior_opt", &F::flg_controlCotaObjetivoSuperior_opt, {129}, "F");
  s.add("flg_ValorAguaExacto_hObjetivo", &F::flg_ValorAguaExacto_hObjetivo, {131}, "F");
  s.add("flg_ControlCondicional", &F::flg_ControlCondicional, {158}, "F");
  // Read by every version (the reader finds keys by name, so the older layouts need no copy).
  s.add("cv_USD_MWh_ValorizadoManual", &F::cv_USD_MWh_ValorizadoManual, {0}, "0.0");
  s.add("tomarCotaDeLaFuente", &F::tomarCotaDeLaFuente, {0}, "F");
  s.add("fuenteCota", &F::fuenteCota, {0});
  s.add("borneCota", &F::borneCota, {0});
  // Keys that no longer have a use are read into a scratch field, which DespuesDeLeer clears.
  s.add("cotaActivacionControlCrecida", &F::aux_descartado, {28, 29}, "0.0");
  s.add("penalidadControlCrecida", &F::aux_descartado, {28, 29}, "0.0");
  s.add("cotaControlCrecida_Inicio", &F::cotaControlCrecida_Inicio, {29}, "0.0");
  s.add("cotaControlCrecida_Pleno", &F::cotaControlCrecida_Pleno, {29}, "0.0");
  s.add("saltoMinimoOperativo", &F::saltoMinimoOperativo, {30}, "0.0");
  RecPerdidasYPagos(s, "F");
  RecCrecidaPorCota(s, {137});
  s.add("QErogadoMin_Falla", &F::QErogadoMin_Falla, {144}, "0.0");
  s.add("flg_ErogadoMin_Falla", &F::flg_ErogadoMin_Falla, {144}, "F");
  s.add("cv_USD_hm3_falla_ErogadoMin", &F::cv_USD_hm3_falla_ErogadoMin, {144}, "0.0");
  s.add("Porcentaje_Filtrado", &F::Porcentaje_Filtrado, {156}, "0.0");
  s.add("flg_Aplica_cv_Spot_Acordado", &F::flg_Aplica_cv_Spot_Acordado, {162}, "F");
  s.add("cv_Spot_acordado", &F::cv_Spot_acordado, {162}, "0.0");
  s.add("P_forzada", &F::P_forzada, {163}, "0.0");

  // Older layout (files before 28; each later version inserts keys into the one before).
  RecCotas(s, {0, 28});
  // These two volumes have no field of their own in the current layout; DespuesDeLeer turns them
  // into the level-volume points.
  s.add("Vmax", &F::aux_Vmax, {0, 28}, "0.0");
  s.add("Vhmed", &F::aux_Vhmed, {0, 28}, "0.0");
  RecDescarga(s, {0, 28});
  RecTurbinasYVertedero(s, {0, 28}, {14, 28});
  RecCascadaYLimites(s, {0, 28});
  s.add("ImponerQminPorPoste", &F::ImponerQminPorPoste, {17, 28}, "F");
  RecCotaObjetivo(s, {0, 28});
  s.add("flg_controlCotaObjetivoInferior", &F::flg_controlCotaObjetivoInferior_sim, {0, 28}, "F");
  s.add("flg_controlCotaObjetivoSuperior", &F::flg_controlCotaObjetivoSuperior_sim, {0, 28}, "F");
  s.add("cotaActivacionControlCrecida", &F::aux_descartado, {26, 28}, "0.0");
  s.add("penalidadControlCrecida", &F::aux_descartado, {26, 28}, "0.0");
}

void TFichaHidroConEmbalse::AntesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::AntesDeLeer(version, idHilo);
  aux_Vmax = aux_Vhmed = aux_descartado = 0.0;
}

// Upgrades a sheet from the version of its file. The tests are independent rather than exclusive,
// so a file of version 20 passes through each of them in turn, and a file of version 158 or later
// through none.
void TFichaHidroConEmbalse::DespuesDeLeer(int32_t v, int32_t idHilo) {
  TFichaDeEmbalse::DespuesDeLeer(v, idHilo);
  // The scratch volumes become a three-point curve: with hmin = 70, hmax = 80, aux_Vhmed = 300 and
  // aux_Vmax = 800 the points are (70, 0), (75, 300) and (80, 800). Three is also the least that
  // cambioFichaPD accepts.
  if (v < 28) {
    // Old files assume an empty reservoir at hmin.
    PuntosCotaVolumen_h = {hmin, (hmin + hmax) / 2, hmax};
    PuntosCotaVolumen_V = {0.0, aux_Vhmed, aux_Vmax};
  }
  // Flood control then starts at the maximum level and reaches its full outflow 2 m above it.
  if (v < 29) {
    cotaControlCrecida_Inicio = hmax;
    cotaControlCrecida_Pleno = hmax + 2;
  }
  // PrepararPaso_ps never lets the head it compares fall below 0.1, so a minimum of 0.1 never
  // stops the turbines.
  if (v < 30) saltoMinimoOperativo = 0.1;
  if (v < 83) {
    flg_CalcularEvaporacionDelLago = true;
    flg_CalcularFiltracionDelLago = true;
  }
  if (v < 85) QE_ControlDeCrecidaAPleno = QMV1;
  if (v < 98) {
    PagoPorDisponibilidad_USD_MWh = 0.0;
    PagoPorEnergia_USD_MWh = 0.0;
  }
  if (v < 129) {
    flg_controlCotaObjetivoInferior_opt = false;
    flg_controlCotaObjetivoSuperior_opt = false;
  }
  if (v < 131) flg_ValorAguaExacto_hObjetivo = false;
  if (v < 138) ControlCrecidaPorCotaAntiguo();
  if (v < 144) {
    flg_ErogadoMin_Falla = false;
    QErogadoMin_Falla = 0.0;
    cv_USD_hm3_falla_ErogadoMin = 0.0;
  }
  if (v < 156) Porcentaje_Filtrado = 0.0;
  if (v < 158) flg_ControlCondicional = false;
  // Cleared only now, since the curve for versions before 28 is built from them.
  aux_Vmax = aux_Vhmed = aux_descartado = 0.0;
}

// ---------------------------------------------------------------------------------------------
// The plant: keys and reading
// ---------------------------------------------------------------------------------------------

THidroConEmbalse::THidroConEmbalse(int32_t capa_, std::string nombre_, const TFecha* nacimiento_,
                                   const TFecha* muerte_, std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_,
                                   NReal hIni_, int32_t NDisc_, std::unique_ptr<TFichasLPD> lpd_,
                                   TFuenteAleatoria* fuenteDeAportes_, std::string nombreBorne_,
                                   bool flg_ValorizadoManual_)
    : TCentralDeEmbalseDe(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_), nodo_, hIni_,
                          std::move(lpd_), fuenteDeAportes_, std::move(nombreBorne_), flg_ValorizadoManual_),
      NDisc(NDisc_) {}

void THidroConEmbalse::Rec(Schema<THidroConEmbalse> s) {
  using H = THidroConEmbalse;
  TGenerador::Rec(s);
  RecCotaInicial(s);
  s.add("hIniError", &H::hIniError, {133}, "0.0");
  s.add("aplicarErrorOpt", &H::aplicarErrorOpt, {133}, "F");
  s.add("aplicarErrorSim", &H::aplicarErrorSim, {133}, "F");
  s.add("NDisc", &H::NDisc, {0}, "0");
  s.add("lpd", &H::lpd, {0});
  s.add("fuenteDeAportes", &H::fuenteDeAportes, {0});
  s.add("nombreBorne", &H::nombreBorne, {0});
  s.add("flg_FuenteDeEscurrimientos", &H::flg_FuenteDeEscurrimientos, {104}, "F");
  s.add("flg_ValorizadoManual", &H::flg_ValorizadoManual, {0}, "F");
  // The version range ends before its second number, so this key belongs to versions 167 and 168
  // alone.
  s.add("flg_nubeseable", &H::flg_nubeseableCentral, {167, 169}, "F");
}

void THidroConEmbalse::AntesDeLeer(int32_t version, int32_t idHilo) {
  TGeneradorHidraulico::AntesDeLeer(version, idHilo);
  flg_FuenteDeEscurrimientos = false;
  if (version < 133) {
    hIniError = 0.0;
    aplicarErrorOpt = false;
    aplicarErrorSim = false;
  }
}

void THidroConEmbalse::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TGeneradorHidraulico::DespuesDeLeer(version, idHilo);
  DespuesDeLeerFichas();
  validarClaves();
}

// Checks all the sheets of the plant at reading time, whereas cambioFichaPD checks only the one
// coming into force. The first failure ends the reading with its message.
void THidroConEmbalse::validarClaves() const {
  // A valued reservoir is a state variable of NDisc grid points (a manual one has none).
  if (!flg_ValorizadoManual && NDisc < 2)
    throw std::runtime_error(MensajeCampoInvalido(ClaseNombre(), "NDisc", std::to_string(NDisc),
                                                  "la discretización del volumen necesita al menos 2 puntos"));
  ExigirClaveEnRango(lugares, ClaseNombre(), "hIni", hIni, -kCotaMaxima, kCotaMaxima);
  constexpr NReal kMax = std::numeric_limits<NReal>::max();
  for (int32_t i = 0; lpd && i < lpd->Count(); ++i) {
    const auto* f = dynamic_cast<const TFichaHidroConEmbalse*>(lpd->GetFicha(i));
    // A sheet of another class is passed over here; the cast gives nullptr for it.
    if (f == nullptr) continue;
    ValidarFicha(*f);
    // The tailwater rises with the outflow: hDescarga + caQE Q + cbQE Q^2 stays a level.
    ExigirEnRango(*this, *f, "caQE", f->caQE, -kCotaMaxima, kCotaMaxima);
    ExigirEnRango(*this, *f, "cbQE", f->cbQE, -kCotaMaxima, kCotaMaxima);
    ExigirNoNegativo(*this, *f, "QMV1", f->QMV1);
    // The largest finite number as upper limit leaves infinity out of the range.
    ExigirEnRango(*this, *f, "Pmax_Gen", f->Pmax_Gen, 0.0, kMax);
    ExigirEnRango(*this, *f, "Qmax_Turb", f->Qmax_Turb, 0.0, kMax);
    ExigirEnRango(*this, *f, "fDispo", f->fDispo, 0.0, 1.0);
    ExigirEnRango(*this, *f, "tRepHoras", f->tRepHoras, 0.0, kMax);
    ExigirFinito(*this, *f, "PagoPorDisponibilidad_USD_MWh", f->PagoPorDisponibilidad_USD_MWh);
    ExigirFinito(*this, *f, "PagoPorEnergia_USD_MWh", f->PagoPorEnergia_USD_MWh);
  }
}

// ---------------------------------------------------------------------------------------------
// Level-volume model
// ---------------------------------------------------------------------------------------------

void THidroConEmbalse::cambioFichaPD() {
  // Rebuilds whatever depends on the sheet in force. The checks come first because the fits that
  // follow need a valid level range and point lists of equal length.
  if (pa == nullptr) return;
  const TFichaHidroConEmbalse& f = *pa;
  // Data the model cannot work with.
  if (!(f.ren > 0)) rechazarFicha("ren = " + general(f.ren) + ", tiene que ser ren > 0");
  // The comparisons are negated so that NaN, for which each comparison is false, is refused as
  // well.
  if (!(f.Pmax_Gen >= 0)) rechazarFicha("Pmax_Gen = " + general(f.Pmax_Gen) + ", tiene que ser Pmax_Gen >= 0");
  if (!(f.Qmax_Turb >= 0)) rechazarFicha("Qmax_Turb = " + general(f.Qmax_Turb) + ", tiene que ser Qmax_Turb >= 0");
  if (!(f.hmax > f.hmin))
    rechazarFicha("hmin = " + general(f.hmin) + " y hmax = " + general(f.hmax) + ", tiene que ser hmin < hmax");
  if (f.PuntosCotaVolumen_h.size() != f.PuntosCotaVolumen_V.size() || f.PuntosCotaVolumen_h.size() < 3)
    rechazarFicha("PuntosCotaVolumen_h y PuntosCotaVolumen_V tienen que tener la misma cantidad de puntos, al menos 3");
  if (f.flg_ControlCrecidaPOrCotaYAportes &&
      (f.PuntosControlCrecidaPorCotaYAportes_h.size() != f.PuntosControlCrecidaPorCotaYAportes_QA.size() ||
       f.PuntosControlCrecidaPorCotaYAportes_h.size() < 3))
    rechazarFicha(
        "PuntosControlCrecidaPorCotaYAportes_h y PuntosControlCrecidaPorCotaYAportes_QA tienen que tener la misma "
        "cantidad de puntos, al menos 3");

  AjustarCurvaDeLaFicha(f, "THidroConEmbalse");
  // Flood control by level and inflow: the target level as a function of the inflow.
  AjustarCrecidaPorCotaYAportes(
      f, std::min(f.PuntosControlCrecidaPorCotaYAportes_QA.size(), f.PuntosControlCrecidaPorCotaYAportes_h.size()));
  // Runoff: mm per 730-hour month over the catchment to m3/s.
  if (flg_FuenteDeEscurrimientos) factorEscurrimiento = 0.001 * f.AreaCuenca_ha * 100 * 100 / 2628000;
  // Failure and repair of the units from the sheet's availability.
  if (!rotRep.empty()) FijarParametrosDeFalla(f.fDispo, f.tRepHoras, 0);
  // Uses the sheet after the level-volume curve has been fitted above, so keep this order.
  AjustarCrecidaYVertedero(f);
  // The reduction of the head with the outflow (coefficients caQE, cbQE).
  setCoeficientesRedQE(f.caQE, f.cbQE);
}

// ---------------------------------------------------------------------------------------------
// Run preparation and state
// ---------------------------------------------------------------------------------------------

void THidroConEmbalse::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TGeneradorHidraulico::PrepararMemoria(catalogo, globs_);
  const size_t np = static_cast<size_t>(std::max<int32_t>(globs->NPostes, 0));
  cotaTurbinadoPoste.assign(np, 0.0);
  QErogadoFalla.assign(np, 0.0);
  // A manually valued reservoir has no volume grid, so no grid memory has to be checked.
  if (!flg_ValorizadoManual) TValorizacionAlmacen::ExigirMemoriaDeGrilla(NDisc, globs->NPasos, nombre + "_Vol");
  // NDisc points bound NDisc - 1 segments: 10 points give 9, unless kMaxSegmentosValor is lower.
  // The lower limits of 1 and 2 matter for a manual reservoir, whose NDisc may be 0.
  valorizacion.Preparar(std::clamp<int32_t>(NDisc - 1, 1, kMaxSegmentosValor), std::max<int32_t>(NDisc, 2));
  PrepararModelo();
  // The step's length in weeks, used by CalcularErogadoMinimo as a volume in hm3. It amounts to 1
  // hm3 per week: 1 for a step of 168 h, 0.14 for one of 24 h.
  umbralSemanal = globs->HorasDelPaso / 168;
  idBorneAportes = fuenteDeAportes ? ResolverBorneDeActor(*fuenteDeAportes, nombreBorne, *this) : -1;
}

void THidroConEmbalse::RegistrarFichas(TCatalogoReferencias* catalogo) {
  RegistrarFichasDelEmbalse(catalogo);
  for (int32_t i = 0; i < lpd->Count(); ++i) {
    auto* f = static_cast<TFichaHidroConEmbalse*>(lpd->GetFicha(i));
    // The terminal is resolved to an index once, so that reading the level in each step is a plain
    // lookup. The value -1 tells leerCotaDeLaFuente that there is no source.
    f->idBorneCota = f->fuenteCota ? ResolverBorneDeActor(*f->fuenteCota, f->borneCota, *this) : -1;
  }
}

void THidroConEmbalse::DimensionarEstado(int32_t& ixr_, int32_t& /*ixd_*/, int32_t& iauxr_, int32_t& /*iauxd_*/) {
  // Only a valued reservoir takes a place among the real state variables; ixr is not assigned for
  // a manual one, so the code that uses it tests flg_ValorizadoManual first. The auxiliary index
  // is taken in both cases.
  if (!flg_ValorizadoManual) ixr = ixr_++;
  iauxr = iauxr_++;
}

void THidroConEmbalse::DeclararVariablesDeEstado(TAdminEstados& CF) {
  if (flg_ValorizadoManual) return;
  RegistrarVolumen(CF, NDisc, "NDisc");
  // No lower limit of 2 is needed for the points here, since validarClaves refuses a valued
  // reservoir with fewer.
  valorizacion.Preparar(std::clamp<int32_t>(NDisc - 1, 1, kMaxSegmentosValor), NDisc);
}

NReal THidroConEmbalse::leerCotaDeLaFuente() const {
  const TFuenteAleatoria* fu = pa->fuenteCota.get();
  // Without a usable source or index the answer is the model's own level h, so callers must set h
  // before they ask.
  if (fu == nullptr || pa->idBorneCota < 0 || static_cast<size_t>(pa->idBorneCota) >= fu->bornera.size()) return h;
  return fu->bornera[static_cast<size_t>(pa->idBorneCota)];
}

// Loads the plant with the state point being valued. Volume comes first, then the level derived
// from it, then the level error if it applies, and last the measured level, which may fall back on
// h.
void THidroConEmbalse::LeerEstadoDesdeCF() {
  if (!flg_ValorizadoManual) {
    V = globs->CF->xr[static_cast<size_t>(ixr)];
  } else {
    // Every point starts from the initial level, never from the volume the previous point left.
    V = VolumenDeCota(hIni);
  }
  h = CotaDeVolumen(V);
  // The error is applied to the level and carried back to the volume, so that h and V keep
  // describing the same point of the curve.
  if (aplicarErrorOpt) {
    h += errorDeCota;
    V = VolumenDeCota(h);
  }
  // Until a dispatch is read the next volume is the present one, so RestaurarEstado would leave
  // the plant where it is.
  Vsiguiente = V;
  const NReal q = ErogadoGuardado();
  // With both flows equal, the relaxation at the start of PrepararPaso_ps returns the same flow:
  // 0.7 q + 0.3 q = q.
  QEmemoria = q;
  QErogado = q;
  h_real = pa != nullptr && pa->tomarCotaDeLaFuente ? leerCotaDeLaFuente() : h;
}

void THidroConEmbalse::CalcularAportesYPerdidas() {
  // The factor is 1 when the source already gives a flow. For runoff, 1 mm in a month over 10000
  // ha is 100000 m3, and over 2628000 s that makes 0.038 m3/s.
  CalcularAportesYPerdidasDelLago(flg_FuenteDeEscurrimientos ? factorEscurrimiento : 1.0);
}

// When the state evolves, what is stored is the volume before any outflow, not a dispatched one. A
// manual reservoir still computes its inflows and losses but writes nothing, having no state
// variable.
void THidroConEmbalse::EscribirEstadoEnCF(bool evolucionar) {
  if (evolucionar) CalcularAportesYPerdidas();
  if (flg_ValorizadoManual || !globs->CF) return;
  globs->CF->xr[static_cast<size_t>(ixr)] = evolucionar ? Vs_SinErogado : V;
}

// Moves the plant to the end of the step: the volume last read by LeerSolucionLP becomes the
// starting one, and the level follows from it.
void THidroConEmbalse::RestaurarEstado() {
  V = Vsiguiente;
  h = CotaDeVolumen(V);
}

void THidroConEmbalse::InicioCronica() {
  TGeneradorHidraulico::InicioCronica();
  AnularErogado();
  h = hIni;
  // Taken before the error is added, so h_real keeps the true level while h and V carry the
  // mistaken one the plant is operated with.
  h_real = pa != nullptr && pa->tomarCotaDeLaFuente ? leerCotaDeLaFuente() : h;
  // The error lies around zero within hIniError: a draw of 0.75 with hIniError = 2 m adds 1 m.
  if (aplicarErrorSim) h += (rnd() - 0.5) * 2 * hIniError;
  V = VolumenDeCota(h);
  Vsiguiente = V;
}

void THidroConEmbalse::SortearDisponibilidad(bool sortear) {
  // Drawn once here and then added by LeerEstadoDesdeCF at each state point, so the points share
  // one error until the next draw. No random number is used up when the error does not apply.
  errorDeCota = globs->estado == CES_OPTIMIZANDO && aplicarErrorOpt ? (rnd() - 0.5) * 2 * hIniError : 0.0;
  const NReal pmax = pa != nullptr ? pa->Pmax_Gen : 0.0;
  const NReal qmax = pa != nullptr ? pa->Qmax_Turb : 0.0;
  SortearTurbinas(*this, sortear, pmax, qmax, pa != nullptr ? pa->fDispo : 0.0, NMaqsDisponibles, PmaxUnidad,
                  QmaxUnidad);
}

// Sets the marginal value of stored water for the step. It relies on turbinando and
// QTurbinadoCota, so PrepararPaso_ps calls it after computing both, and only in the first
// iteration; later iterations keep the same values.
void THidroConEmbalse::CalcularValorDelAgua() {
  const TFichaHidroConEmbalse& f = *pa;
  const NReal fAct = globs->fActPaso;
  if (flg_ValorizadoManual || !globs->CF) {
    // Without a table the value is one number, discounted to the step, and the valuation becomes
    // constant over the whole volume range.
    CV_aguaInc = CV_aguaDec = f.cv_USD_MWh_ValorizadoManual * fAct;
    valorizacion.Constante(V_min, V_max, CV_aguaDec);
  } else {
    // The envelope down by all the turbines can release.
    const NReal arriba =
        ValorizarVolumenSiguiente(turbinando ? globs->SegundosDelPaso * QTurbinadoCota / 1e6 : 0.0, fAct);
    CV_aguaInc = valorizacion.ValorEn(arriba, false);
    CV_aguaDec = valorizacion.ValorEn(arriba, true);
  }
  // The values on either side of the volume are averaged and both fields end up equal: 4000 and
  // 5000 give 4500 before the target-level correction.
  const NReal cv = AjustarValorDelAgua((CV_aguaInc + CV_aguaDec) * 0.5);
  CV_aguaInc = CV_aguaDec = cv;
  // The segments get the same correction as the single value, so the objective does not pull
  // against the price the plant reports.
  valorizacion.AjustarValores([this](NReal v) { return AjustarValorDelAgua(v); });
}

// Pushes the water value to steer the level towards hObjetivo. With cv = 5000 and cva_delta =
// 1000, below the target the result is 6000 by default, 1000 with the exact value, and 5000 when
// that is conditional; above the target it is 4000, 1000 and 1000.
NReal THidroConEmbalse::AjustarValorDelAgua(NReal cv) const {
  const TFichaHidroConEmbalse& f = *pa;
  // Optimization and simulation have their own flags; in any other state neither control acts.
  const bool opt = globs->estado == CES_OPTIMIZANDO, sim = globs->estado == CES_SIMULANDO;
  const bool inferior = (opt && f.flg_controlCotaObjetivoInferior_opt) || (sim && f.flg_controlCotaObjetivoInferior_sim);
  const bool superior = (opt && f.flg_controlCotaObjetivoSuperior_opt) || (sim && f.flg_controlCotaObjetivoSuperior_sim);
  // Both tests are strict, so a level exactly at the target leaves the value untouched.
  if (inferior && f.hObjetivo > h) {
    if (!f.flg_ValorAguaExacto_hObjetivo)
      cv += f.cva_delta;
    else if (f.flg_ControlCondicional)
      cv = std::max(cv, f.cva_delta);
    else
      cv = f.cva_delta;
  }
  if (superior && f.hObjetivo < h) {
    if (!f.flg_ValorAguaExacto_hObjetivo)
      cv -= f.cva_delta;
    else if (f.flg_ControlCondicional)
      cv = std::min(cv, f.cva_delta);
    else
      cv = f.cva_delta;
  }
  // Keeps the value positive, so that water left in the lake is worth something to the LP. NaN
  // also ends up as 0.01 because of the negated test.
  if (!(cv >= 0.01)) cv = 0.01;
  return cv;
}

NReal ErogableMaximoAguasArriba(const TListaCentralesAguasArriba* l, int32_t profundidad) {
  NReal total = 0.0;
  // The depth grows by one from plant to plant and the sum stops at 32, which bounds the descent
  // through the cascade.
  if (l == nullptr || profundidad >= 32) return total;
  for (int32_t i = 0; i < l->Count(); ++i) {
    const TFichaCentralAguasArriba* c = l->Ficha(i);
    if (c == nullptr) continue;
    // Only reservoir plants count here, and a negative share is taken as zero rather than reducing
    // the total.
    if (const auto* h = dynamic_cast<const THidroConEmbalse*>(c->central.get()))
      total += std::max(c->coef, 0.0) * h->VErogableMaximo(profundidad + 1);
  }
  return total;
}

NReal THidroConEmbalse::VErogableMaximo(int32_t profundidad) const {
  const NReal seg = globs->SegundosDelPaso;
  const NReal turbinable = turbinando ? seg * QTurbinadoCota / 1e6 : 0.0;
  // Over 604800 s, a turbine flow of 100 is 60.48 hm3 and a spillway flow of 50 is 30.24; with an
  // excess of 40 over V_max the answer is 60.48 + 40 = 100.48. FijarCotasLP sets the same limit on
  // the spill.
  return turbinable + std::max(seg * QMaxVert / 1e6, VExcedenteSobreVmax(profundidad));
}

// ---------------------------------------------------------------------------------------------
// Step dispatch
// ---------------------------------------------------------------------------------------------

void THidroConEmbalse::PrepararPaso_ps() {
  // Each stage feeds the next: assumed outflow, level, head, energy per m3, available power,
  // turbine flow, water value and minimum outflow. Moving one up would make it work with figures
  // of the previous iteration or step.
  const TFichaHidroConEmbalse& f = *pa;
  const TGlobs& gl = *globs;
  const bool primera = gl.cntIteracionesDelPaso <= 1;
  const NReal seg = gl.SegundosDelPaso;
  // The plant turbines unless its head or its power rule it out below.
  turbinando = true;
  // The level at the start of the step (from the level source when the sheet says so).
  if (primera && gl.estado == CES_SIMULANDO) h_real = f.tomarCotaDeLaFuente ? leerCotaDeLaFuente() : h;
  // Relaxation of the assumed outflow towards the last dispatch's.
  const NReal QE = (1 - kPesoErogadoAnterior) * QErogado + kPesoErogadoAnterior * QEmemoria;
  // A dispatch of 200 against an assumed 100 gives 170. QEmemoria holds this assumption while
  // QErogado is later replaced by the dispatched flow, and NecesitaReiterar compares the two.
  QErogado = QE;
  QEmemoria = QE;
  // From the second iteration: the mean level over the volume path of the last solution.
  if (!primera && !f.tomarCotaDeLaFuente) {
    h_real = h;
    // Below 0.01 m3 of change the level at the start is used, which also avoids dividing by a
    // volume change near zero.
    if (std::fabs(Vsiguiente - V) * 1e6 > 0.01) {
      // y is the height above hmin and d the height of hmin above the tailwater, so d + y is the
      // head. G integrates head times lake area, A0 + A1 y in the quadratic model and A0 in the
      // linear one.
      const NReal y0 = h - f.hmin, y1 = CotaDeVolumen(Vsiguiente) - f.hmin;
      const NReal d = f.hmin - cotaDescarga();
      const NReal A0 = areaEnHmin, A1 = pendienteDelArea;
      const NReal dV = (Vsiguiente - V) * 1e6;
      auto G = [&](NReal y) {
        return modeloCuadratico ? d * A0 * y + (d * A1 + A0) * y * y / 2 + A1 * y * y * y / 3
                                : d * A0 * y + A0 * y * y / 2;
      };
      // The integral over the volume change is the mean head along the path. With a constant area,
      // d = 20 and y going from 10 to 8, it gives 29, halfway between 30 and 28; a falling lake
      // makes both differences negative, so the sign cancels.
      h_real = cotaDescarga() + (G(y1) - G(y0)) / dV;
    }
  }
  // Head with every available unit at full flow.
  dh_RedQE = calcular_dhRedQE(NMaqsDisponibles * QmaxUnidad);
  // The floor of 0.1 m keeps the head positive, so the divisions by ce further down stay defined
  // even when the tailwater reaches the lake level.
  salto = std::max(h_real - cotaDescarga() - dh_RedQE, 0.1);
  ceAPleno = salto * coefRen;
  // Head at the assumed outflow.
  dh_RedQE = calcular_dhRedQE(QE);
  // Replaces the full-flow head, which survives only through ceAPleno. The head left in salto is
  // the one at the assumed outflow.
  salto = std::max(h_real - cotaDescarga() - dh_RedQE, 0.1);
  ce = salto * coefRen;
  const NReal ce_min = std::min(ce, ceAPleno);
  // Water value per MWh at this head.
  k_ce = 1 / (1e6 * ce);
  // At ce = 0.00025 MWh/m3 one hm3 yields 250 MWh and k_ce is 0.004, so water at 5000 USD/hm3
  // costs 20 USD/MWh.
  CV_USD_MWh = CV_aguaDec * k_ce;
  // Below the minimum operating head the turbines stop.
  if (std::max(CotaDeVolumen(Vs_SinErogado) - cotaDescarga(), 0.1) < f.saltoMinimoOperativo) turbinando = false;
  // Spillway capacity at the level before any outflow: none below the first threshold, growing
  // linearly to QMV1 at the second.
  QMaxVert = CapacidadDelVertedero(Vs_SinErogado, V_MV0, V_MV1, dV_MV, f.QMV1);
  // Available power (limited by flow at the lower of the two heads, and by each unit's power) and
  // the turbine flow it takes.
  const NReal potPorCaudal = QmaxUnidad * ce_min * 3600;
  if (NMaqsDisponibles >= 1) {
    // With 100 m3/s per unit and ce_min = 0.00025 the flow allows 90 MW; if PmaxUnidad is 80,
    // three units give 240 MW. The flow for that power is then found with ce, the head in use, not
    // with ce_min.
    potenciaDisponible = NMaqsDisponibles * std::min(potPorCaudal, PmaxUnidad);
    QTurbinadoCota = potenciaDisponible / (ce * 3600);
  } else {
    potenciaDisponible = 0.0;
    QTurbinadoCota = 0.0;
  }
  // No power to speak of: the turbines stop.
  if (potenciaDisponible <= 0.01) turbinando = false;
  // Turbine bounds per block, damped towards the dispatched power from the second iteration.
  if (primera) {
    std::fill(cotaTurbinadoPoste.begin(), cotaTurbinadoPoste.end(), potenciaDisponible);
  } else {
    NReal e = 0.0;
    for (size_t k = 0; k < cotaTurbinadoPoste.size(); ++k) {
      const NReal pk = k < P.size() ? P[k] : 0.0;
      // Moves each bound halfway to the dispatched power: 240 with a dispatch of 200 becomes 220.
      // It never exceeds the power available at the new head.
      cotaTurbinadoPoste[k] = std::min(potenciaDisponible, (cotaTurbinadoPoste[k] + pk) / 2);
      e += cotaTurbinadoPoste[k] * gl.durpos[k];
    }
    // Energy of the bounded blocks over seconds times MWh/m3 gives the mean turbine flow of the
    // step, so the outflow limits below follow the damped bounds.
    QTurbinadoCota = e / (seg * ce);
  }
  // Most the plant can release in the step, with a 5% margin [hm3].
  VErogadoMaximo = seg * (QTurbinadoCota + QMaxVert) * 0.95e-6;
  // The water value, once per step, over the volumes the first iteration's bounds can reach.
  if (primera) {
    CalcularValorDelAgua();
    // Repeated because the figure computed above used the water value from before this call.
    CV_USD_MWh = CV_aguaDec * k_ce;
  }
  // Minimum outflow and flood control for the step.
  CalcularErogadoMinimo();
}

// Finds the volume the step must release, as the larger of the fixed minimum or inflow-based flood
// control and the level-based flood control. Each is cut to what the lake and its outlets can
// deliver, so that the row built from it can be met. hayErogadoMinimo then decides whether
// ReservarIndicesLP reserves that row.
void THidroConEmbalse::CalcularErogadoMinimo() {
  const TFichaHidroConEmbalse& f = *pa;
  const NReal seg = globs->SegundosDelPaso, horas = globs->HorasDelPaso;
  VErogadoMinimo = VErogadoMinimoPorHora = 0.0;
  hayErogadoMinimo = false;
  QCrecidaCotaYAportes = VCrecidaCotaYAportes = 0.0;
  QCrecidaCota = VCrecidaCota = 0.0;
  QErogadoMinEfectivo = 0.0;
  if (f.HayRestriccionQTmin || f.flg_ControlCrecidaPOrCotaYAportes) {
    // Only 95 % of the water above V_min, net of losses, may be demanded. If there is none the
    // figure is zero or negative and no row follows.
    NReal vol = 0.95 * (V - V_min + VAportes - VPerdidas);
    if (f.flg_ControlCrecidaPOrCotaYAportes) {
      VCrecidaCotaYAportes = ErogadoControlCrecidaPorCotaYAportes(QAportesP);
      QCrecidaCotaYAportes = VCrecidaCotaYAportes * 1e6 / seg;
    }
    QErogadoMinEfectivo = std::max(QCrecidaCotaYAportes, f.QTmin);
    // A minimum of 100 m3/s over 604800 s is 60.48 hm3; with 80 hm3 in reach the limit above is
    // 76, so 60.48 stands.
    vol = std::min(vol, seg * QErogadoMinEfectivo / 1e6);
    vol = std::min(vol, 0.95 * VErogadoMaximo);
    VErogadoMinimo = vol;
    VErogadoMinimoPorHora = vol / horas;
    // The threshold is per hour: 60.48 hm3 in 168 h is 0.36 and makes a row, while anything up to
    // 0.01 hm3/h, about 2.8 m3/s, is dropped.
    hayErogadoMinimo = VErogadoMinimoPorHora > 0.01;
  }
  if (Vs_SinErogado - V_inicio > 0 && f.flg_ControlCrecidaPorCota) {
    QCrecidaCota = ErogadoControlCrecidaPorCota(V);
    // Asks for no more than 90 % of the turbine and spillway flow together.
    const NReal capacidad = 0.9 * (QTurbinadoCota + QMaxVert);
    if (capacidad < QCrecidaCota) QCrecidaCota = capacidad;
    VCrecidaCota = seg * QCrecidaCota / 1e6;
    // Replaces the earlier minimum only when larger, so the two demands are never added up.
    if (VCrecidaCota > VErogadoMinimo) {
      VErogadoMinimo = std::min(VCrecidaCota, VErogadoMaximo);
      VErogadoMinimoPorHora = VErogadoMinimo / horas;
      hayErogadoMinimo = VErogadoMinimo > umbralSemanal;
    }
  }
}

NReal THidroConEmbalse::ErogadoControlCrecidaPorCotaYAportes(NReal QA) const {
  return VolumenDeCrecidaPorCotaYAportes(2 * QA);
}

void THidroConEmbalse::ReservarIndicesLP(int32_t& ivar_, int32_t& /*ivae_*/, int32_t& ires_) {
  const int32_t np = globs->NPostes, npp = nPorPoste();
  const bool falla = pa->flg_ErogadoMin_Falla;
  // Columns run in the order power, spill, failure, next volume. From ivar_ = 11 with 3 blocks,
  // one spill column, failure and 5 segments: power 11 to 13, spill 14, failure 15, segments 16 to
  // 20, and the next actor starts at 21.
  ivar = ivar_;
  ivarVertimiento = ivar + np;
  ivarFalla = ivarVertimiento + npp;
  // The next volume: one column, or the segments of its valuation, which add up to it from x0.
  const int32_t siguiente = ivarFalla + (falla ? npp : 0);
  nSegmentosLP = !flg_ValorizadoManual && globs->CF ? valorizacion.nMax() : 0;
  // Exactly one of the two indices is set; the other is 0, which the naming and loading code takes
  // as absent.
  ivarVolumen = nSegmentosLP > 0 ? 0 : siguiente;
  ivarSegmentos = nSegmentosLP > 0 ? siguiente : 0;
  ivar_ = siguiente + std::max(nSegmentosLP, 1);
  ires = ires_;
  int32_t r = ires + 1;
  // The optional rows depend on what PrepararPaso_ps decided for this iteration, so the count can
  // differ between iterations and the indices must be reserved again each time.
  iresEMax = turbinando && pa->HayRestriccionEmaxPasoDeTiempo ? r++ : 0;
  iresQTMin = hayErogadoMinimo ? r : 0;
  if (hayErogadoMinimo) r += npp;
  iresFalla = falla ? r : 0;
  if (falla) r += npp;
  ires_ = r;
}

void THidroConEmbalse::CargarCoeficientesLP(TSimplex& spx) {
  const TFichaHidroConEmbalse& f = *pa;
  const int32_t np = globs->NPostes, npp = nPorPoste();
  const TDAofNReal& dur = globs->durpos;
  const int32_t filaNodo = iresNodo();
  // Node rows and the water balance.
  for (int32_t k = 0; k < np; ++k) {
    // Generation enters its node with +1 and leaves the lake as block hours times k_ce: 100 MW for
    // 24 h at 0.004 hm3/MWh takes 9.6 hm3.
    spx.ponerElemento(filaNodo + k, ivar + k, 1.0);
    spx.ponerElemento(ires, ivar + k, -dur[static_cast<size_t>(k)] * k_ce);
  }
  for (int32_t k = 0; k < npp; ++k) spx.ponerElemento(ires, ivarVertimiento + k, -1.0);
  if (nSegmentosLP > 0) {
    for (int32_t i = 0; i < nSegmentosLP; ++i) spx.ponerElemento(ires, ivarSegmentos + i, -1.0);
    // The segments measure volume from x0 and not from zero, so x0 is taken off the constant term.
    // Leaving it in would add that much water to the balance.
    spx.ponerElemento(ires, spx.nc, Vs_SinErogado - valorizacion.x0);
  } else {
    spx.ponerElemento(ires, ivarVolumen, -1.0);
    spx.ponerElemento(ires, spx.nc, Vs_SinErogado);
  }
  // Objective: the value of the water left at the end of the step, on the next volume itself or
  // on the segments of the table's envelope.
  if (nSegmentosLP > 0) {
    for (int32_t i = 0; i < nSegmentosLP; ++i)
      spx.ponerElemento(spx.nf, ivarSegmentos + i, ValorDelSegmento(valorizacion, i));
  } else {
    spx.ponerElemento(spx.nf, ivarVolumen, CV_aguaDec);
  }
  // A constant in the objective: it shifts the total but does not change which dispatch is best.
  spx.sumarElemento(spx.nf, spx.nc, -CV_aguaDec);
  // The failure volume carries a negative coefficient, while stored water carries a positive one,
  // so unmet outflow counts as a cost.
  if (f.flg_ErogadoMin_Falla)
    for (int32_t k = 0; k < npp; ++k) spx.ponerElemento(spx.nf, ivarFalla + k, -f.cv_USD_hm3_falla_ErogadoMin);
  CargarTopeDeEnergia(spx, f.EmaxPasoDeTiempo);
  // Turbined plus spilled volume of a row: block k, or the whole step when npp = 1.
  auto cargarErogado = [&](int32_t fila, int32_t item) {
    if (turbinando) {
      if (npp == 1) {
        for (int32_t k = 0; k < np; ++k) spx.ponerElemento(fila, ivar + k, dur[static_cast<size_t>(k)] * k_ce);
      } else {
        spx.ponerElemento(fila, ivar + item, dur[static_cast<size_t>(item)] * k_ce);
      }
    }
    spx.ponerElemento(fila, ivarVertimiento + item, 1.0);
  };
  if (iresQTMin > 0) {
    for (int32_t k = 0; k < npp; ++k) {
      const int32_t fila = iresQTMin + k;
      cargarErogado(fila, k);
      // The constant is negative, so the row reads released volume less required volume. In the
      // per-block form each block owes the hourly volume times its own hours.
      const NReal v = npp == 1 ? VErogadoMinimo : VErogadoMinimoPorHora * dur[static_cast<size_t>(k)];
      spx.ponerElemento(fila, spx.nc, -v);
    }
  }
  if (iresFalla > 0) {
    for (int32_t k = 0; k < npp; ++k) {
      const int32_t fila = iresFalla + k;
      cargarErogado(fila, k);
      // The failure column stands in for the missing outflow, which makes this minimum a soft one.
      spx.ponerElemento(fila, ivarFalla + k, 1.0);
      // For 50 m3/s the whole step of 604800 s requires 30.24 hm3, and a single block of 40 h
      // requires 7.2 hm3.
      const NReal v = npp == 1 ? globs->SegundosDelPaso * f.QErogadoMin_Falla / 1e6
                               : f.QErogadoMin_Falla * 3600 * dur[static_cast<size_t>(k)] / 1e6;
      spx.ponerElemento(fila, spx.nc, -v);
    }
  }
}

void THidroConEmbalse::cargarAportesAguasArriba(TSimplex& spx) {
  // A water value of 0 adds the upstream outflow to the balance without an objective term; the
  // stored volume it leads to is already valued there.
  if (pa != nullptr) CargarAportesAguasArriba(pa->centralesAguasArriba.get(), ires, 0.0, spx);
}

void THidroConEmbalse::FijarCotasLP(TSimplex& spx) {
  const TFichaHidroConEmbalse& f = *pa;
  const int32_t np = globs->NPostes, npp = nPorPoste();
  const TDAofNReal& dur = globs->durpos;
  const NReal seg = globs->SegundosDelPaso, horas = globs->HorasDelPaso;
  // The water balance has to hold exactly; as an inequality it would let water appear or vanish.
  spx.set_restriccionIgualdad(ires);
  if (turbinando) {
    // Under an active forcing one setting applies, in this order: fixed power, maximum, minimum. A
    // fixed power takes the first value for all the blocks, or 0 when the list is empty, and the
    // normal bounds are not set at all.
    const bool forzado = ForzamientoActivo() && fichaForzamiento != nullptr;
    for (int32_t k = 0; k < np; ++k) {
      const int32_t j = ivar + k;
      if (!forzado) {
        spx.set_cotaSuperior(j, primeraIteracionDelPaso() ? potenciaDisponible : cotaTurbinadoPoste[static_cast<size_t>(k)]);
      } else if (fichaForzamiento->flg_fijarP) {
        spx.set_valorFijo(j, fichaForzamiento->P.empty() ? 0.0 : fichaForzamiento->P[0]);
      } else if (fichaForzamiento->activar_Pmax) {
        spx.set_cotaSuperior(j, fichaForzamiento->P_max);
      } else if (fichaForzamiento->activar_Pmin) {
        spx.set_cotaInferior(j, fichaForzamiento->P_min);
      }
    }
  } else {
    for (int32_t k = 0; k < np; ++k) spx.set_valorFijo(ivar + k, 0.0);
  }
  // The spill bound: what the spillway passes at the level before outflow, raised to carry what
  // the step would otherwise keep above V_max.
  VVertidoCota = std::max(seg * QMaxVert / 1e6, VExcedenteSobreVmax(0));
  for (int32_t k = 0; k < npp; ++k) {
    // Volumes are shared out by duration: of 60 hm3 in a step of 168 h, a block of 42 h may spill
    // 15.
    const NReal parte = npp == 1 ? 1.0 : dur[static_cast<size_t>(k)] / horas;
    spx.set_cotaSuperior(ivarVertimiento + k, VVertidoCota * parte);
    // The bound equals the volume required by the failure row, so that row can be met even with no
    // outflow.
    if (f.flg_ErogadoMin_Falla) spx.set_cotaSuperior(ivarFalla + k, seg * f.QErogadoMin_Falla / 1e6 * parte);
  }
  if (nSegmentosLP == 0) {
    spx.set_cotaInferior(ivarVolumen, V_min);
    spx.set_cotaSuperior(ivarVolumen, V_max);
  } else {
    // The segments span [V_min, V_max].
    FijarCotasDeSegmentos(spx, valorizacion, ivarSegmentos, nSegmentosLP);
  }
}

void THidroConEmbalse::LeerSolucionLP(TSimplex& spx) {
  const TFichaHidroConEmbalse& f = *pa;
  const int32_t np = globs->NPostes, npp = nPorPoste();
  const TDAofNReal& dur = globs->durpos;
  const NReal seg = globs->SegundosDelPaso;
  Ingreso_PorEnergia = 0.0;
  Ingreso_PorDisponibilidad =
      f.PagoPorDisponibilidad_USD_MWh != 0 ? potenciaDisponible * f.PagoPorDisponibilidad_USD_MWh * globs->HorasDelPaso : 0.0;
  cdp = 0.0;
  // Soft minimum outflow.
  costoFalla = 0.0;
  std::fill(QErogadoFalla.begin(), QErogadoFalla.end(), 0.0);
  if (f.flg_ErogadoMin_Falla) {
    if (npp == 1) {
      const NReal v = spx.valorVariable(ivarFalla);
      // A step-wide failure volume becomes one mean flow, repeated in each block.
      for (NReal& q : QErogadoFalla) q = v * 1e6 / seg;
      costoFalla = v * f.cv_USD_hm3_falla_ErogadoMin;
    } else {
      for (int32_t k = 0; k < npp; ++k) {
        const NReal v = spx.valorVariable(ivarFalla + k);
        QErogadoFalla[static_cast<size_t>(k)] = v * 1e6 / (dur[static_cast<size_t>(k)] * 3600);
        costoFalla += v * f.cv_USD_hm3_falla_ErogadoMin;
      }
    }
  }
  cdp += costoFalla;
  // Power.
  energiaDelPaso = 0.0;
  for (int32_t k = 0; k < np; ++k) {
    const auto kk = static_cast<size_t>(k);
    if (turbinando) {
      P[kk] = spx.valorVariable(ivar + k);
      if (!f.flg_Aplica_cv_Spot_Acordado) {
        // The reduced cost is per MW held during the whole block, so dividing by its hours gives
        // it per MWh.
        Lambda_P[kk] = spx.costoReducido(ivar + k) / dur[kk];
        const NReal cmg = nodo && kk < nodo->cmg.size() ? nodo->cmg[kk] : 0.0;
        // The price at the node less the reduced cost is the plant's own variable cost; a node
        // without a price for this block counts as 0.
        cv_Spot[kk] = cmg - Lambda_P[kk];
      } else {
        // Under the agreed price, the cost is quoted only in the blocks where the power reaches
        // P_forzada, and is 0 in the rest.
        cv_Spot[kk] = P[kk] >= f.P_forzada ? f.cv_Spot_acordado : 0.0;
      }
      energiaDelPaso += P[kk] * dur[kk];
    } else {
      P[kk] = 0.0;
      Lambda_P[kk] = 0.0;
      cv_Spot[kk] = CV_Indisponible();
    }
  }
  Ingreso_PorEnergia = energiaDelPaso * f.PagoPorEnergia_USD_MWh;
  // Uses the k_ce the rows were loaded with, so the turbined volume agrees with the balance just
  // solved.
  LeerErogado(spx, k_ce);
  // Duals of the minimum-outflow rows.
  std::fill(Dual_QErogadoMin.begin(), Dual_QErogadoMin.end(), 0.0);
  if (iresQTMin > 0) {
    if (npp == 1) {
      // One row covers the whole step, so its dual is copied to each block.
      const NReal d = spx.multiplicadorRestriccion(iresQTMin);
      for (NReal& x : Dual_QErogadoMin) x = d;
    } else {
      for (int32_t k = 0; k < npp && static_cast<size_t>(k) < Dual_QErogadoMin.size(); ++k)
        Dual_QErogadoMin[static_cast<size_t>(k)] = spx.multiplicadorRestriccion(iresQTMin + k);
    }
  }
  if (nSegmentosLP > 0) {
    LeerSegmentos(spx);
  } else {
    Vsiguiente = spx.valorVariable(ivarVolumen);
  }
  Dual_RestriccionDinamica_USDxHm3 = -spx.multiplicadorRestriccion(ires);
}

// QEmemoria is the damped flow PrepararPaso_ps assumed and QErogado the one just dispatched, so
// this has to be asked after LeerSolucionLP and before the next preparation mixes them.
bool THidroConEmbalse::NecesitaReiterar(int32_t nIter, NReal& cambio) {
  return iteracionErogado_.Reiterar(nIter, QEmemoria, QErogado, cambio);
}

bool THidroConEmbalse::NombreColumnaLP(int32_t j, std::string& s) const {
  const int32_t np = globs->NPostes, npp = nPorPoste();
  const bool falla = pa != nullptr && pa->flg_ErogadoMin_Falla;
  // The test against 0 matters because ivarVolumen is 0 when the volume is split into segments.
  if (ivarVolumen > 0 && j == ivarVolumen) {
    s = nombre + "_Xs_VolumenEmbalsado[hm3]";
    return true;
  }
  if (NombreColumnaDePotenciaOSegmento(j, s)) return true;
  if (npp == 1) {
    if (j == ivarVertimiento) {
      s = nombre + "_Vertimiento[Hm3]";
      return true;
    }
    if (falla && j == ivarFalla) {
      s = nombre + "_ErogadoFalla[Hm3]";
      return true;
    }
    return false;
  }
  // Counts from the first spill column, starting at 1. With 3 blocks and ivarVertimiento = 14,
  // column 18 gives k = 5, which is past the spill columns and names failure block 2.
  const int32_t k = j - ivarVertimiento + 1;
  if (k >= 1 && k <= np) {
    s = nombre + "_Vertimiento[Hm3]" + std::to_string(k);
    return true;
  }
  if (falla && k > np && k <= 2 * np) {
    s = nombre + "_ErogadoFalla[Hm3]" + std::to_string(k - np);
    return true;
  }
  return false;
}

bool THidroConEmbalse::NombreFilaLP(int32_t i, std::string& s) const {
  if (i == ires) {
    s = nombre + "XV-Erog+Apo-XsV=0";
    return true;
  }
  // An index of 0 means the row was not reserved in this iteration and must not match.
  if (iresEMax > 0 && i == iresEMax) {
    s = nombre + "_res-EMax";
    return true;
  }
  if (iresQTMin > 0) {
    const int32_t npp = nPorPoste();
    if (npp == 1 && i == iresQTMin) {
      s = nombre + "_res-QTMin_Paso";
      return true;
    }
    if (npp > 1 && EnRango(i, iresQTMin, npp)) {
      s = nombre + "_res-QTMin_Poste" + std::to_string(i - iresQTMin + 1);
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Outputs
// ---------------------------------------------------------------------------------------------

void THidroConEmbalse::PubliVars() {
  TGeneradorHidraulico::PubliVars();
  PublicarVariableNR("QAportesP", "[m3/s]", 8, 1, &QAportesP, true);
  PublicarVariableNR("QTurbinado", "[m3/s]", 8, 1, &QTurbinado, true);
  PublicarVariableNR("QVertido", "[m3/s]", 8, 1, &QVertido, true);
  PublicarVariableNR("h_real", "[m]", 6, 2, &h_real, true);
  PublicarVariableNR("h", "[m]", 6, 2, &h, true);
  PublicarVariableNR("ce", "[MWh/m3]", 12, 6, &ce, true);
  PublicarVariableNR("dh_RedQE", "[m]", 6, 2, &dh_RedQE, true);
  PublicarVariableNR("CV_aguaDec", "[USD/Hm3]", 6, 1, &CV_aguaDec, true);
  PublicarVariableNR("CV_aguaInc", "[USD/Hm3]", 6, 1, &CV_aguaInc, true);
  PublicarVariableVNR("Dual_QErogadoMin", "[USD/hm3]", 6, 2, &Dual_QErogadoMin, true, true);
  PublicarVariableNR("hs_SinErogado", "[m]", 6, 1, &hs_SinErogado, true);
  PublicarVariableNR("Vs_SinErogado", "[Hm3]", 6, 1, &Vs_SinErogado, true);
  PublicarVariableNR("Dual_RestriccionDinamica_USDxHm3", "[USD/Hm3]", 6, 1, &Dual_RestriccionDinamica_USDxHm3, true);
  PublicarVariableNR("CV_USD_MWh", "[USD/MWh]", 6, 1, &CV_USD_MWh, true);
  PublicarVariableNR("Vertimiento", "[Hm^3]", 15, 1, &Vertimiento, false);
  // The same field is published as h above, under a second name and with other settings.
  PublicarVariableNR("Cota", "[m]", 6, 1, &h, false);
  PublicarVariableNR("Vol", "[Hm^3]", 15, 1, &V, true);
  PublicarVariableNI("NMaqsDisponibles", "-", &NMaqsDisponibles, false);
  PublicarVariableNR("QErogado", "[m3/s]", 8, 1, &QErogado, false);
  PublicarVariableNR("QEvaporación", "[m3/s]", 8, 1, &QEvaporacion, false);
  PublicarVariableNR("QFiltración", "[m3/s]", 8, 1, &QFiltracion, false);
  PublicarVariableVNR("QErogadoFalla", "[m3/s]", 6, 2, &QErogadoFalla, true, true);
}

void THidroConEmbalse::RegistrarFunciones(TEvaluadorExpresionesSimples& catalogo) {
  TGeneradorHidraulico::RegistrarFunciones(catalogo);
  // Registers the energy coefficient as a function of volume, at the full flow of the installed
  // units and not of those available. The function keeps a pointer to this plant, so the plant
  // must outlive the catalogue's use of it.
  catalogo.RegistrarFuncion(std::make_shared<TFunc_F_F_OfObject>("CE_" + nombre, [this](NReal vol) {
    const NReal qPleno = (fichaUnidades != nullptr ? fichaUnidades->nUnidades_Instaladas.empty()
                                                          ? 0
                                                          : fichaUnidades->nUnidades_Instaladas[0]
                                                    : 0) *
                         (pa != nullptr ? pa->Qmax_Turb : 0.0);
    return std::max(CotaDeVolumen(vol) - cotaDescarga() - calcular_dhRedQE(qPleno), 0.1) * coefRen;
  }));
}

void THidroConEmbalse::DumpEstado(std::ostream& f) { f << nombre << ".h_Real = " << NRealToStrGeneral(h_real, 15) << "\n"; }

void THidroConEmbalse::VolcarDatosDelPaso(std::ostream& f, char sep) {
  TGeneradorHidraulico::VolcarDatosDelPaso(f, sep);
  // The stored volume listed is the one at the end of the step, while h is the level it started
  // from.
  const std::pair<const char*, NReal> items[] = {
      {"h_actual[m]= ", h},
      {"salto_actual[m]= ", salto},
      {"QAportePropio[m^3/s]= ", QAportesP},
      {"QFilt[m^3/s]= ", QFiltracion},
      {"QEvap[m^3/s]= ", QEvaporacion},
      {"QMaxVert[m^3/s]= ", QMaxVert},
      {"VolumenAlmacenado[hm^3]= ", Vsiguiente},
      {"VMax[hm^3]= ", V_max},
      {"VAportePropio[hm^3]= ", VAportes},
      {"VPerdidas[hm^3]= ", VPerdidas},
  };
  for (const auto& [texto, valor] : items) f << sep << texto << fijo(valor, 3) << "\n";
  f << "\n";
}

void uHidroConEmbalse_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    // The classes and evaporation rates this unit builds on are set up first; call_once lets
    // several threads or units ask for the start without repeating it.
    uGeneradores_Inicializar();
    InicializarTasasEvaporacion();
    RegistrarClase<THidroConEmbalse>("THidroConEmbalse");
    RegistrarClase<TFichaHidroConEmbalse>("TFichaHidroConEmbalse");
  });
}
