/*
 * Dispatches a hydro plant whose lake is shared by two countries: beside the stored volume V it
 * carries DEE, the energy by which the home country's share exceeds the partner's. A sheet coming
 * into force rebuilds the curves and a table from stored energy to level. In a step, volume and
 * DEE are first projected without outflow, then PrepararPaso_ps settles head, capacity, the
 * partner's power, the bounds and the water values, and the LP methods reserve, fill and bound the
 * problem and read its solution. The partner's power enters the LP as a fixed amount, so the LP
 * decides the rest. The head depends on the outflow, so NecesitaReiterar blends the outflow and
 * may ask for another pass. RestaurarEstado finally turns the end-of-step volume and DEE into the
 * current state.
 */
#include "hydro_renewables/uHidroConEmbalseBinacional.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

// Weight of the new dispatch in the relaxed outflow of the next iteration [-].
constexpr NReal kPesoErogadoNuevo = 0.3;
// Limit on the halvings of each level search in construirTablaCotaDeEnergia; a search that reports
// failure makes the sheet change throw.
constexpr int16_t kMaxIteracionesBiseccion = 100;

std::string general(NReal x) { return NRealToStrGeneral(x, 10); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The sheet
// ---------------------------------------------------------------------------------------------

TFichaHidroConEmbalseBinacional::TFichaHidroConEmbalseBinacional() {
  // Evaporation and filtration start switched on in both constructors, so a sheet built in memory
  // loses water unless the flags are cleared.
  flg_CalcularEvaporacionDelLago = flg_CalcularFiltracionDelLago = true;
}

TFichaHidroConEmbalseBinacional::TFichaHidroConEmbalseBinacional(int32_t capa_, std::unique_ptr<TFecha> fecha_,
                                                                 std::unique_ptr<TPeriodicidad> periodicidad_)
    : TFichaDeEmbalse(capa_, std::move(fecha_), std::move(periodicidad_)) {
  flg_CalcularEvaporacionDelLago = flg_CalcularFiltracionDelLago = true;
}

// The number in braces is the file version from which a key exists. Where an older file needs a
// value other than the default text, DespuesDeLeer supplies it under the same version number, so
// the two must be changed together.
void TFichaHidroConEmbalseBinacional::Rec(Schema<TFichaHidroConEmbalseBinacional> s) {
  using F = TFichaHidroConEmbalseBinacional;
  TFichaLPD::Rec(s);
  RecCurva(s, {0});
  RecDescarga(s, {0});
  RecTurbinasYVertedero(s, {0}, {0});
  RecCascadaYLimites(s, {0});
  s.add("ImponerQminPorPoste", &F::ImponerQminPorPoste, {0}, "F");
  RecCotaObjetivo(s, {0});
  s.add("flg_controlCotaObjetivoInferior", &F::flg_controlCotaObjetivoInferior, {0}, "F");
  s.add("flg_controlCotaObjetivoSuperior", &F::flg_controlCotaObjetivoSuperior, {0}, "F");
  s.add("cv_USD_MWh_ValorizadoManual", &F::cv_USD_MWh_ValorizadoManual, {0}, "0.0");
  s.add("PotenciaParaArgentina", &F::PotenciaParaArgentina, {0}, "[0| ]");
  s.add("QE_CEE", &F::QE_CEE, {0}, "0.0");
  s.add("hVistaMin", &F::hVistaMin, {0}, "0.0");
  s.add("cotaControlCrecida_inicio", &F::cotaControlCrecida_Inicio, {0}, "0.0");
  s.add("cotaControlCrecida_pleno", &F::cotaControlCrecida_Pleno, {0}, "0.0");
  s.add("QE_ControlDeCrecidaAPleno", &F::QE_ControlDeCrecidaAPleno, {135}, "26910 * 2");
  s.add("saltoMinimoOperativo", &F::saltoMinimoOperativo, {0}, "0.0");
  RecPerdidasYPagos(s, "true");
  RecCrecidaPorCotaYAportes(s, {135});
  s.add("QTMinUY", &F::QTMinUY, {136}, "0.0");
  RecCrecidaPorCota(s, {141});
}

// Zeroes both payments before the keys are read, so neither starts from a leftover value.
void TFichaHidroConEmbalseBinacional::AntesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::AntesDeLeer(version, idHilo);
  PagoPorDisponibilidad_USD_MWh = PagoPorEnergia_USD_MWh = 0.0;
}

// Completes a sheet from an older layout, then checks it. The version blocks come after the base
// class has done its own conversion, and the size check of the weekly profile applies to files of
// every version.
void TFichaHidroConEmbalseBinacional::DespuesDeLeer(int32_t v, int32_t idHilo) {
  TFichaDeEmbalse::DespuesDeLeer(v, idHilo);
  // Older files get a three-point curve with its control switched off: level 35.5 m at an inflow
  // of 1000 m3/s, 35.39 m at 4000 and 35.04 m at 8000. The points still matter while it is off,
  // because cambioFichaPD fits the curve whenever there are points.
  if (v < 135) {
    PuntosControlCrecidaPorCotaYAportes_h = {35.5, 35.39, 35.04};
    PuntosControlCrecidaPorCotaYAportes_QA = {1000, 4000, 8000};
    flg_ControlCrecidaPOrCotaYAportes = false;
  }
  // Replaces the key's default of 0, so plants from older files keep a minimum home flow of 300
  // m3/s.
  if (v < 136) QTMinUY = 300;
  if (v < 141) ControlCrecidaPorCotaAntiguo();
  // The step reads the profile by hour of the week, wrapped: it must hold the whole week.
  if (PotenciaParaArgentina.size() != static_cast<size_t>(kHorasSemana))
    throw std::runtime_error(MensajeCampoInvalido("TFichaHidroConEmbalseBinacional", "PotenciaParaArgentina",
                                                  std::to_string(PotenciaParaArgentina.size()) + " valores",
                                                  "tiene que tener 168 valores, uno por hora de la semana"));
}

std::string TFichaHidroConEmbalseBinacional::InfoAd() const {
  return TFichaDeEmbalse::InfoAd() + "QE_CEE= " + general(QE_CEE) + " Hm^3/s, " + "hVistaMin= " + general(hVistaMin) +
         " MWh";
}

void TFichaHidroConEmbalseBinacional::EscribirFilaParametros(std::ostream& f) const {
  TFichaDeEmbalse::EscribirFilaParametros(f);
  f << "\t" << general(QE_CEE) << "\t" << general(hVistaMin);
}

// Zero at the level whose stored energy equals objetivo. The caller sets objetivo before each
// search, and bisection relies on the energy rising with the level inside the bracket.
NReal T_EnergiaToCota_func_::fx(NReal x) { return central->EnergiaDeCota(x) - objetivo; }

// ---------------------------------------------------------------------------------------------
// The plant: keys and reading
// ---------------------------------------------------------------------------------------------

THidroConEmbalseBinacional::THidroConEmbalseBinacional() : energiaToCota(std::make_unique<T_EnergiaToCota_func_>(this)) {}

// The search helper is built with a pointer to this very plant and calls back its EnergiaDeCota,
// so it cannot be handed over to another plant.
THidroConEmbalseBinacional::THidroConEmbalseBinacional(int32_t capa_, std::string nombre_, const TFecha* nacimiento_,
                                                       const TFecha* muerte_, std::unique_ptr<TFichasLPD> lpdUnidades_,
                                                       TNodo* nodo_, NReal hIni_, NReal dEEIni_, int32_t NDiscH_,
                                                       int32_t nDiscDE_, std::unique_ptr<TFichasLPD> lpd_,
                                                       TFuenteAleatoria* fuenteDeAportes_, std::string nombreBorne_,
                                                       bool flg_ValorizadoManual_)
    : TCentralDeEmbalseDe(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_), nodo_, hIni_,
                          std::move(lpd_), fuenteDeAportes_, std::move(nombreBorne_), flg_ValorizadoManual_),
      dEEIni(dEEIni_),
      NDiscH(NDiscH_),
      nDiscDE(nDiscDE_),
      energiaToCota(std::make_unique<T_EnergiaToCota_func_>(this)) {}

void THidroConEmbalseBinacional::Rec(Schema<THidroConEmbalseBinacional> s) {
  using H = THidroConEmbalseBinacional;
  TGenerador::Rec(s);
  RecCotaInicial(s);
  s.add("dEEIni", &H::dEEIni, {0}, "0.0");
  s.add("NDiscH", &H::NDiscH, {0}, "0");
  s.add("nDiscDE", &H::nDiscDE, {0}, "0");
  s.add("lpd", &H::lpd, {0});
  s.add("fuenteDeAportes", &H::fuenteDeAportes, {0});
  s.add("nombreBorne", &H::nombreBorne, {0});
  s.add("flg_ValorizadoManual", &H::flg_ValorizadoManual, {0}, "F");
  s.add("fuenteDeComprasDeArgentina", &H::fuenteDeComprasDeArgentina, {140});
  s.add("nombreBorne_fuenteDeComprasDeArgentina", &H::nombreBorne_fuenteDeComprasDeArgentina, {140});
}

// Makes sure the search helper exists and drops the sheet in force. With pa null, cambioFichaPD
// does nothing and the curve methods take QE_CEE as 0 until a sheet is chosen.
void THidroConEmbalseBinacional::AntesDeLeer(int32_t version, int32_t idHilo) {
  TGeneradorHidraulico::AntesDeLeer(version, idHilo);
  if (!energiaToCota) energiaToCota = std::make_unique<T_EnergiaToCota_func_>(this);
  pa = nullptr;
}

void THidroConEmbalseBinacional::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TGeneradorHidraulico::DespuesDeLeer(version, idHilo);
  PrepararListaDeFichas(typeid(TFichaHidroConEmbalseBinacional));
  ExigirClaveEnRango(lugares, ClaseNombre(), "hIni", hIni, -kCotaMaxima, kCotaMaxima);
  for (int32_t i = 0; i < lpd->Count(); ++i)
    if (const auto* f = dynamic_cast<const TFichaHidroConEmbalseBinacional*>(lpd->GetFicha(i))) ValidarFicha(*f);
  // The purchase source exists from version 140 on; older plants run with the weekly profile
  // alone.
  if (version < 140) {
    fuenteDeComprasDeArgentina = nullptr;
    nombreBorne_fuenteDeComprasDeArgentina.clear();
  }
  // -1 marks the purchase function as not yet registered, which is what PrepararMemoria tests.
  idBorneCompras = -1;
}

// ---------------------------------------------------------------------------------------------
// Curves, stored energy and the energy-to-level table
// ---------------------------------------------------------------------------------------------

void THidroConEmbalseBinacional::cambioFichaPD() {
  // Rebuilds what depends on the sheet in force. Order matters: the level-volume curve and the
  // tailwater coefficients come before the energy table, because EnergiaDeCota reads both. A
  // rejected sheet stops here, before any of it is touched.
  if (pa == nullptr) return;
  const TFichaHidroConEmbalseBinacional& f = *pa;
  // Written as a negated condition so that NaN is refused too; a plain test for ren <= 0 or ren >
  // 1 would let it through. The level check below works the same way.
  if (!(f.ren > 0 && f.ren <= 1)) rechazarFicha("ren = " + NRealToStrGeneral(f.ren, 10) + ", tiene que ser 0 < ren <= 1");
  if (!(f.hmax > f.hmin)) rechazarFicha("tiene que ser hmin < hmax");
  if (f.PuntosCotaVolumen_h.size() != f.PuntosCotaVolumen_V.size() || f.PuntosCotaVolumen_h.size() < 3)
    rechazarFicha("PuntosCotaVolumen_h y PuntosCotaVolumen_V tienen que tener la misma cantidad de puntos, al menos 3");
  if (f.PotenciaParaArgentina.size() != static_cast<size_t>(TFichaHidroConEmbalseBinacional::kHorasSemana))
    rechazarFicha("PotenciaParaArgentina tiene " + std::to_string(f.PotenciaParaArgentina.size()) +
                  " valores, tiene que tener 168 (uno por hora de la semana)");
  // Points are used in pairs, so surplus entries of the longer list are ignored. Fewer than three
  // pairs are refused when the control is on.
  const size_t nCrecida =
      std::min(f.PuntosControlCrecidaPorCotaYAportes_QA.size(), f.PuntosControlCrecidaPorCotaYAportes_h.size());
  if (f.flg_ControlCrecidaPOrCotaYAportes && nCrecida < 3)
    rechazarFicha("PuntosControlCrecidaPorCotaYAportes_h y PuntosControlCrecidaPorCotaYAportes_QA necesitan al menos 3 puntos");
  AjustarCurvaDeLaFicha(f, "THidroConEmbalseBinacional");
  // Flood target level as a function of the inflow.
  if (nCrecida > 0) AjustarCrecidaPorCotaYAportes(f, nCrecida);
  // The tailwater of this sheet, before the table that depends on it.
  setCoeficientesRedQE(f.caQE, f.cbQE);
  // The table of level against stored energy.
  construirTablaCotaDeEnergia();
  AjustarCrecidaYVertedero(f);
}

// Tabulates level at evenly spaced energies from E0, at hVistaMin, up to Etop. CotasVistas asks
// for e + dee, and with a full lake and DEE at its limit of Emax - E0 that is 2 Emax - E0, which
// is why the table reaches beyond the energy at hmax.
void THidroConEmbalseBinacional::construirTablaCotaDeEnergia() {
  const TFichaHidroConEmbalseBinacional& f = *pa;
  // Stays false while the table is being filled, so if a search throws, CotaDeEnergia returns the
  // first entry instead of reading a half-built table.
  tablaLista = false;
  const NReal Emax = EnergiaDeCota(f.hmax);
  E0 = EnergiaDeCota(f.hVistaMin);
  Etop = 2 * Emax - E0;
  // Upper end of the bracket, as far above hmax as hVistaMin is below it: 30 and 36 m give 42 m.
  // It holds the root as long as each metre stores at least as much energy as the one below it, so
  // that the upper half gains at least Emax - E0.
  const NReal hAlto = 2 * f.hmax - f.hVistaMin;
  const NReal tol = (f.hmax - f.hmin) / (kNTabla - 1);
  T_EnergiaToCota_func_& fn = *energiaToCota;
  NReal x = 0, fx = 0;
  int16_t it = 0;
  fn.objetivo = Etop;
  if (!fn.buscarCeroBiseccion(f.hVistaMin, hAlto, tol, kMaxIteracionesBiseccion, x, fx, it))
    throw std::runtime_error(kMsgNoPudoResolverCotaToEnergia);
  const NReal htop = x;
  dE_Tabla = (Etop - E0) / (kNTabla - 1);
  tablaCotaDeEnergia[0] = f.hVistaMin;
  tablaCotaDeEnergia[kNTabla - 1] = htop;
  // Levels rise with energy, so each search starts at the previous entry and ends at htop. This
  // keeps the table ascending and the brackets short.
  for (int i = 1; i < kNTabla - 1; ++i) {
    fn.objetivo = E0 + i * dE_Tabla;
    if (!fn.buscarCeroBiseccion(tablaCotaDeEnergia[static_cast<size_t>(i - 1)], htop, tol, kMaxIteracionesBiseccion, x,
                                fx, it))
      throw std::runtime_error(kMsgNoPudoResolverCotaToEnergia);
    tablaCotaDeEnergia[static_cast<size_t>(i)] = x;
  }
  tablaLista = true;
}

// Energy in MWh stored above hminModelo: the integral of head over volume, with V' = a1 + 2 a2 y
// and the tailwater hd held at the outflow QE_CEE. With coefRen = 2.5e-6, a1 = 500, a2 = 0,
// hminModelo = 30 and hd = 8, level 35 gives 2.5 * 5 * (11000 + 1250) = 153125 MWh, that is, 2500
// hm3 at a mean head of 24.5 m.
NReal THidroConEmbalseBinacional::EnergiaDeCota(NReal h) const {
  const NReal QE_CEE = pa != nullptr ? pa->QE_CEE : 0.0;
  const NReal hd = cotaDescarga() + calcular_dhRedQE(QE_CEE);
  const NReal d = hd - hminModelo, y = h - hminModelo;
  return coefRen * 1e6 * y * (-a1 * d + y * ((a1 - 2 * a2 * d) * 0.5 + y * 2 * a2 / 3));
}

// Slope of EnergiaDeCota along the volume, in MWh per hm3: one more hm3 is worth the present head.
// At level 35 over a tailwater of 8, with coefRen = 2.5e-6, that is 67.5. It must use the same hd
// as EnergiaDeCota.
NReal THidroConEmbalseBinacional::DerivadaEnergiaVolumen(NReal V) const {
  const NReal QE_CEE = pa != nullptr ? pa->QE_CEE : 0.0;
  const NReal hd = cotaDescarga() + calcular_dhRedQE(QE_CEE);
  return coefRen * 1e6 * (CotaDeVolumen(V) - hd);
}

// Picks the nearest table entry instead of interpolating, and extends the end slopes by whole
// steps outside the table. With E0 = 0, Etop = 1000 and n = 10, an energy of 260 gives x = 3.1 and
// entry 3, while 1150 gives i = 12, two steps above the last entry. Without a usable table the
// first entry is returned.
NReal THidroConEmbalseBinacional::CotaDeEnergia(NReal E) const {
  const auto& t = tablaCotaDeEnergia;
  if (!tablaLista || !(Etop > E0)) return t[0];
  constexpr int n = kNTabla - 1;
  // Bounded before the conversion: a wild energy must not overflow the index.
  const NReal x = std::clamp((E - E0) / (Etop - E0) * n + 0.5, -1e9, 1e9);
  const auto i = static_cast<int64_t>(x);  // toward zero
  if (i > n) return t[n] + static_cast<NReal>(i - n) * (t[n] - t[n - 1]);
  if (i >= 0) return t[static_cast<size_t>(i)];
  // Truncation toward zero maps x between -1 and 0 to entry 0, so the downward extension starts
  // 1.5 steps below E0.
  return t[0] + static_cast<NReal>(i) * (t[1] - t[0]);
}

// Level each country would see if the lake held twice its own share: the home country gains dee
// and the partner loses it. A difference of no more than one table step is below what the table
// resolves, so both then see the real level.
void THidroConEmbalseBinacional::CotasVistas(NReal dee, NReal h, NReal& hUY, NReal& hAG) const {
  if (std::fabs(dee) > dE_Tabla) {
    const NReal e = EnergiaDeCota(h);
    hUY = CotaDeEnergia(e + dee);
    hAG = CotaDeEnergia(e - dee);
  } else {
    hUY = hAG = h;
  }
}

// ---------------------------------------------------------------------------------------------
// Run preparation and state
// ---------------------------------------------------------------------------------------------

void THidroConEmbalseBinacional::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TGeneradorHidraulico::PrepararMemoria(catalogo, globs_);
  const TGlobs& g = *globs;
  // At least one hour, so the hourly purchase buffer has an element even for a very short step.
  const auto horas = static_cast<size_t>(std::max<NReal>(std::ceil(g.HorasDelPaso), 1.0));
  comprasHorarias.assign(std::max(horas, static_cast<size_t>(HorasDeCurvaDelPaso(g))), 0.0);
  const size_t np = static_cast<size_t>(std::max<int32_t>(g.NPostes, 0));
  for (TDAofNReal* a : {&PAg_pedida, &P_Ag_despachada, &P_Ag_recortada, &P_Uy_despachada, &PminUy, &cotaInf, &cotaSup})
    a->assign(np, 0.0);
  PrepararModelo();
  // With a manual value there is a single constant water value, so the smallest valuation is
  // enough; otherwise the size follows the state grid.
  if (flg_ValorizadoManual) {
    valorizacion.Preparar(1, 2);
    valorizacionDEE.Preparar(1, 2);
  } else {
    // Checked on the product of both grids, before anything is allocated: 10 volumes by 5 shares
    // are 50 nodes per time step.
    TValorizacionAlmacen::ExigirMemoriaDeGrilla(static_cast<int64_t>(NDiscH) * std::max(nDiscDE, 1),
                                                globs ? globs->NPasos : 0, nombre, "NDiscH por nDiscDE");
    // A grid of NDiscH points has NDiscH - 1 segments, so 10 levels give 9, held between 1 and
    // kMaxSegmentosValor. The share below follows the same rule.
    valorizacion.Preparar(std::clamp<int32_t>(NDiscH - 1, 1, kMaxSegmentosValor), std::max<int32_t>(NDiscH, 2));
    valorizacionDEE.Preparar(std::clamp<int32_t>(nDiscDE - 1, 1, kMaxSegmentosValor), std::max<int32_t>(nDiscDE, 2));
  }
  // The minimum-outflow rows exist when the step must release more than this [hm3].
  umbralQmin = g.HorasDelPaso / 168.0;
  if (!fuenteDeAportes)
    throw std::runtime_error("THidroConEmbalseBinacional: la central \"" + nombre + "\" no tiene fuenteDeAportes");
  idBorneAportes = ResolverBorneDeActor(*fuenteDeAportes, nombreBorne, *this);
  if (fuenteDeComprasDeArgentina) {
    TFuenteAleatoria& fc = *fuenteDeComprasDeArgentina;
    // The buffer holds one purchase per hour and is added hour by hour to the weekly profile, so a
    // source with any other draw step would put values in the wrong hours.
    if (fc.durPasoDeSorteoEnHoras != 1)
      throw std::runtime_error(std::string(kMsgCompraBinacionalPasoDeSorteo) + "El parque " + nombre +
                               " está conectado a la fuente " + fc.nombre + " con paso de sorteo = " +
                               std::to_string(fc.durPasoDeSorteoEnHoras));
    // Runs once per reading of the case, so repeated preparation does not register the function
    // again. The source takes ownership of fn, while fn keeps raw pointers to funcionCompras, to
    // the buffer and to the hour counter, which therefore have to stay alive as long as the source
    // uses them.
    if (idBorneCompras < 0) {
      idBorneCompras = ResolverBorneDeActor(fc, nombreBorne_fuenteDeComprasDeArgentina, *this);
      funcionCompras = std::make_unique<TFRenR_ComprasArg>(capa);
      auto fn = std::make_unique<TFf_xmult_Buffer>(capa, funcionCompras.get(), 1.0, &comprasHorarias, &globs->iHoraDelPaso);
      fc.RegistrarFuncion(std::move(fn), nombreBorne_fuenteDeComprasDeArgentina, -1);
    }
  }
}

void THidroConEmbalseBinacional::RegistrarFichas(TCatalogoReferencias* catalogo) {
  RegistrarFichasDelEmbalse(catalogo);
}

// Reserves two consecutive state slots, the volume at ixr and the share at ixr + 1, plus one
// auxiliary slot. A manually valued plant has no state, so the methods that touch these slots
// return early for it.
void THidroConEmbalseBinacional::DimensionarEstado(int32_t& ixr_, int32_t& /*ixd_*/, int32_t& iauxr_,
                                                   int32_t& /*iauxd_*/) {
  if (flg_ValorizadoManual) return;
  ixr = ixr_;
  ixr_ += 2;
  iauxr = iauxr_++;
}

void THidroConEmbalseBinacional::DeclararVariablesDeEstado(TAdminEstados& CF) {
  if (flg_ValorizadoManual) return;
  RegistrarVolumen(CF, NDiscH, "NDiscH");
  // The share is stored per unit, from 0 to 1: 0.5 means both countries are level, and 1 means
  // that the home country is ahead by the whole useful energy.
  CF.Registrar_Continua(ixr + 1, 0, 1, nDiscDE, nombre + "_dEE", "p.u", "nDiscDE");
}

// Undoes the scaling of EscribirEstadoEnCF. Eutil has to be computed from the new volume before
// DEE is scaled back: a stored 0.75 with Eutil = 1000 MWh gives DEE = 500 MWh.
void THidroConEmbalseBinacional::LeerEstadoDesdeCF() {
  if (flg_ValorizadoManual || !globs->CF) return;
  const TDAofNReal& xr = globs->CF->xr;
  V = xr[static_cast<size_t>(ixr)];
  h_real = CotaDeVolumen(V);
  QErogado = QEmemoria = ErogadoGuardado();
  Eutil = EnergiaDeCota(h_real) - E0;
  DEE = (xr[static_cast<size_t>(ixr + 1)] - 0.5) * 2 * Eutil;
}

// Projects the step before any dispatch. The lake balance runs first because the last line needs
// its Vs_SinErogado. E_Ag is here the partner's whole request; PrepararPaso_ps recomputes it
// within capacity and available energy.
void THidroConEmbalseBinacional::CalcularAportesYPerdidas() {
  const TFichaHidroConEmbalseBinacional& f = *pa;
  const TGlobs& g = *globs;
  CalcularAportesYPerdidasDelLago(1.0);
  // The partner's energy of the step: its weekly profile plus the purchases, hour by hour.
  const int32_t nh = std::min<int32_t>(static_cast<int32_t>(std::ceil(g.HorasDelPaso)),
                                       static_cast<int32_t>(comprasHorarias.size()));
  // Hour of the week at which the step starts, with days counted from 1. Day 7 at 20 h gives 164,
  // so the sixth hour, 169, wraps to 1. The double remainder below also keeps a negative index in
  // range.
  const int32_t base = (g.diaDeLaSemana - 1) * 24 + g.horaDelDiaDelPaso;
  constexpr int32_t kH = TFichaHidroConEmbalseBinacional::kHorasSemana;
  E_Ag = 0.0;
  for (int32_t j = 0; j < nh; ++j) {
    const auto i = static_cast<size_t>(((base + j) % kH + kH) % kH);
    E_Ag += f.PotenciaParaArgentina[i] + comprasHorarias[static_cast<size_t>(j)];
  }
  E_Uy_min = kPotenciaMinimaUyEstimada * g.HorasDelPaso;
  // Estimate that sets the state for the future cost: the partner takes its full request and the
  // home country an assumed minimum power.
  DEEsiguienteEstimado = DEE + E_Ag - E_Uy_min;
  EutilSiguienteEstimado = EnergiaDeCota(CotaDeVolumen(Vs_SinErogado)) - E0;
}

// Adds up the partner's hourly power by block and divides by the block's duration, giving the mean
// power: hours of 100 and 200 MW in a 2 h block give 150 MW. PAg_pedida stays untouched
// afterwards, so each iteration can start its cuts from the original request.
void THidroConEmbalseBinacional::repartirPotenciaAgEnPostes() {
  const TFichaHidroConEmbalseBinacional& f = *pa;
  const TGlobs& g = *globs;
  std::fill(PAg_pedida.begin(), PAg_pedida.end(), 0.0);
  const int32_t nh = std::min<int32_t>(static_cast<int32_t>(std::ceil(g.HorasDelPaso)),
                                       static_cast<int32_t>(comprasHorarias.size()));
  const int32_t base = (g.diaDeLaSemana - 1) * 24 + g.horaDelDiaDelPaso;
  constexpr int32_t kH = TFichaHidroConEmbalseBinacional::kHorasSemana;
  for (int32_t j = 0; j < nh; ++j) {
    const auto jj = static_cast<size_t>(j);
    // An hour without an assigned block goes to the first one, and a block number past the end
    // goes to the last, so the hour's energy is not dropped.
    size_t k = jj < g.posteDeHora.size() ? static_cast<size_t>(g.posteDeHora[jj]) : 0;
    if (k >= PAg_pedida.size()) k = PAg_pedida.empty() ? 0 : PAg_pedida.size() - 1;
    if (PAg_pedida.empty()) break;
    const auto i = static_cast<size_t>(((base + j) % kH + kH) % kH);
    PAg_pedida[k] += f.PotenciaParaArgentina[i] + comprasHorarias[jj];
  }
  for (size_t k = 0; k < PAg_pedida.size(); ++k) {
    const NReal d = k < g.durpos.size() ? g.durpos[k] : 0.0;
    // A block of zero duration requests no power, which avoids a division by zero.
    PAg_pedida[k] = d > 0 ? PAg_pedida[k] / d : 0.0;
  }
}

// Writes the state into the future-cost record, either as it stands or projected to the end of the
// step. Inflow and losses are computed before the early return because a manually valued plant
// needs them as well.
void THidroConEmbalseBinacional::EscribirEstadoEnCF(bool evolucionar) {
  if (evolucionar) CalcularAportesYPerdidas();
  if (flg_ValorizadoManual || !globs->CF) return;
  TDAofNReal& xr = globs->CF->xr;
  if (evolucionar) {
    xr[static_cast<size_t>(ixr)] = Vs_SinErogado;
    // Maps DEE from -U..U to 0..1: 500 MWh with a useful energy of 1000 gives 0.75. The clamp
    // keeps the estimate on the state grid.
    xr[static_cast<size_t>(ixr + 1)] =
        std::clamp(DEEsiguienteEstimado / energiaUtilDivisor(EutilSiguienteEstimado) * 0.5 + 0.5, 0.0, 1.0);
  } else {
    xr[static_cast<size_t>(ixr)] = V;
    xr[static_cast<size_t>(ixr + 1)] = std::clamp(DEE / energiaUtilDivisor(Eutil) * 0.5 + 0.5, 0.0, 1.0);
  }
}

// Moves the plant to the end of the solved step. Each line feeds the next: volume, level, useful
// energy, then the levels seen by each country.
void THidroConEmbalseBinacional::RestaurarEstado() {
  V = Vsiguiente;
  DEE = DEEsiguiente;
  h_real = CotaDeVolumen(V);
  Eutil = EnergiaDeCota(h_real) - E0;
  CotasVistas(DEE, h_real, h_vistaUY, h_vistaAG);
}

// Starts a chronicle from the level and share in the case file. Vsiguiente and DEEsiguiente are
// set too, so a RestaurarEstado before the first dispatch leaves the plant where it is.
void THidroConEmbalseBinacional::InicioCronica() {
  TGeneradorHidraulico::InicioCronica();
  AnularErogado();
  V = Vsiguiente = VolumenDeCota(hIni);
  h_real = hIni;
  Eutil = EnergiaDeCota(hIni) - E0;
  DEE = DEEsiguiente = dEEIni;
  CotasVistas(DEE, h_real, h_vistaUY, h_vistaAG);
}

void THidroConEmbalseBinacional::SortearDisponibilidad(bool sortear) {
  const NReal pmax = pa != nullptr ? pa->Pmax_Gen : 0.0, qmax = pa != nullptr ? pa->Qmax_Turb : 0.0;
  if (globs->ObligarDisponibilidad_1_Vigente) {
    NMaqsDisponibles = nUnidadesOperables(0);
    PmaxUnidad = pmax;
    QmaxUnidad = qmax;
  } else if (sortear) {
    FijarParametrosDeFalla(pa != nullptr ? pa->fDispo : 0.0, pa != nullptr ? pa->tRepHoras : 0.0, 0);
    NMaqsDisponibles = SortearUnidades();
    PmaxUnidad = pmax;
    QmaxUnidad = qmax;
  } else {
    const NReal fd = pa != nullptr ? pa->fDispo : 0.0;
    NMaqsDisponibles = nUnidadesOperables(0);
    PmaxUnidad = pmax * fd;
    QmaxUnidad = qmax * fd;
  }
}

// ---------------------------------------------------------------------------------------------
// Step dispatch
// ---------------------------------------------------------------------------------------------

void THidroConEmbalseBinacional::CalcularValorDelAgua() {
  const TFichaHidroConEmbalseBinacional& f = *pa;
  const TGlobs& g = *globs;
  const NReal fAct = g.fActPaso;
  if (flg_ValorizadoManual || !g.CF) {
    // The manual value in USD/hm3 for the water and in USD/MWh for the share.
    CV_aguaInc = CV_aguaDec = CV_DEE_Inc = CV_DEE_Dec = f.cv_USD_MWh_ValorizadoManual * fAct;
    valorizacion.Constante(V_min, V_max, CV_aguaDec);
  } else {
    TAdminEstados& CF = *g.CF;
    // The valuation looks at the end of the step being dispatched, hence the index one past the
    // current one.
    const NInt kT = g.kPasoOpt + 1;
    const NReal U = energiaUtilDivisor(EutilSiguienteEstimado);
    // The share: the envelope over the values DEE can reach this step, from the home country
    // taking nothing to the plant at full power (x = DEE / (2 U) + 0.5). Per MWh the value is
    // taken over U, not 2 U, as the derivative form does: measured on the example, the exact
    // factor gave a worse and noisier policy.
    const auto xDe = [U](NReal d) { return std::clamp(d / (2 * U) + 0.5, 0.0, 1.0); };
    // The home country takes at most eMax - E_Ag, so DEE ends between DEE + 2 E_Ag - eMax and DEE
    // + E_Ag. With DEE = 100, E_Ag = 300, eMax = 1000 and U = 1000, that is -300 to 400 MWh, or
    // 0.35 to 0.7 on the state axis. A plant that cannot generate uses eMax = E_Ag, which closes
    // the range to one point.
    const NReal eMax = puedeGenerar ? Pcentral * g.HorasDelPaso : E_Ag;
    const NReal xs = CF.xr[static_cast<size_t>(ixr + 1)];
    valorizacionDEE.Calcular(CF, ixr + 1, kT, 0.0, 1.0, xDe(DEE + 2 * E_Ag - eMax), xDe(DEE + E_Ag), fAct);
    const NReal wDec = valorizacionDEE.ValorEn(xs, true), wInc = valorizacionDEE.ValorEn(xs, false);
    CV_DEE_Dec = wDec / U;
    CV_DEE_Inc = wInc / U;
    // The water: the envelope over the volumes the turbines can reach (as the reservoir plant),
    // the share's state value held; at a fixed DEE a fuller lake lowers that value, which
    // corrects every segment by the same amount (k = e D / U^2, as the derivative form).
    const NReal arriba = ValorizarVolumenSiguiente(puedeGenerar ? g.SegundosDelPaso * Qcentral / 1e6 : 0.0, fAct);
    // With wDec + wInc = 40000, DEE = 500, 60 MWh per hm3 and U = 1000, c is -600 USD/hm3. A
    // negative DEE turns the sign and raises the value. It is applied before the values are read
    // below, so the published water value includes it.
    const NReal c = -0.5 * (wDec + wInc) * DEEsiguienteEstimado * DerivadaEnergiaVolumen(Vs_SinErogado) / (U * U);
    valorizacion.AjustarValores([c](NReal v) { return v + c; });
    CV_aguaInc = valorizacion.ValorEn(arriba, false);
    CV_aguaDec = valorizacion.ValorEn(arriba, true);
    // The values just below and just above the no-outflow volume can differ at a segment edge;
    // their mean is published for both.
    CV_aguaDec = CV_aguaInc = (CV_aguaDec + CV_aguaInc) * 0.5;
  }
  // The target-level control, then the floor of every value.
  NReal delta = 0.0;
  // Applied in simulation and not while optimising. It compares the level the home country sees,
  // not the real one, and a level equal to the target moves nothing.
  if (g.estado == CES_SIMULANDO) {
    if (f.flg_controlCotaObjetivoInferior && h_vistaUY < f.hObjetivo) delta += f.cva_delta;
    if (f.flg_controlCotaObjetivoSuperior && h_vistaUY > f.hObjetivo) delta -= f.cva_delta;
  }
  // The comparison is written so that NaN also ends at 0.01, which keeps every value positive.
  const auto piso = [](NReal v) { return v >= 0.01 ? v : 0.01; };
  CV_aguaDec = piso(CV_aguaDec + delta);
  for (NReal* v : {&CV_aguaInc, &CV_DEE_Inc, &CV_DEE_Dec}) *v = piso(*v);
  valorizacion.AjustarValores([&piso, delta](NReal v) { return piso(v + delta); });
}

// Settles all the LP needs, in dependency order: head, capacity, the partner's power, minimum
// outflow, power bounds. It runs at every iteration; the hourly split and the water values are
// done in the first one, and later passes narrow the bounds left by the previous one.
void THidroConEmbalseBinacional::PrepararPaso_ps() {
  const TFichaHidroConEmbalseBinacional& f = *pa;
  const TGlobs& g = *globs;
  const bool primera = g.cntIteracionesDelPaso <= 1;
  const NReal T = g.SegundosDelPaso, n = static_cast<NReal>(NMaqsDisponibles);
  const size_t np = P_Ag_despachada.size();
  const TDAofNReal& dur = g.durpos;
  // The split of the partner's hours into this step's blocks.
  if (primera) repartirPotenciaAgEnPostes();
  // Head and capacity.
  NReal Qu = 0.0;
  // Flow per unit, capped by the water above V_min: 100 hm3 over a week with 10 units allow about
  // 16.5 m3/s each.
  if (NMaqsDisponibles >= 1) Qu = std::max(std::min(QmaxUnidad, (Vs_SinErogado - V_min) * 1e6 / T / n), 0.0);
  dh_RedQE = calcular_dhRedQE(n * Qu);
  // Two heads are computed, one with the tailwater at full flow and one at the outflow of the
  // previous iteration. The second stays in salto and decides whether the plant may run. The floor
  // of 0.1 m keeps ce positive, so kV and Qcentral stay finite.
  salto = std::max(0.1, h_real - cotaDescarga() - dh_RedQE);
  ceAPleno = salto * coefRen;
  dh_RedQE = calcular_dhRedQE(QErogado);
  salto = std::max(0.1, h_real - cotaDescarga() - dh_RedQE);
  ce = salto * coefRen;
  puedeGenerar = salto >= f.saltoMinimoOperativo;
  // Hm3 used per MWh: ce = 6e-5 MWh/m3 gives 1/60.
  kV = 1 / (ce * 1e6);
  QMaxVert = CapacidadDelVertedero(Vs_SinErogado, V_MV0, V_MV1, dV_MV, f.QMV1);
  if (NMaqsDisponibles >= 1) {
    // Uses the smaller yield, so the capacity still holds when full flow raises the tailwater.
    // With Qu = 600 m3/s and ce = 6e-5 a unit reaches 129.6 MW; if it is rated at 100 MW, ten
    // units give 1000 MW, and Qcentral comes back as 1000 / 0.216 = 4630 m3/s.
    Pcentral = std::min(Qu * std::min(ce, ceAPleno) * 3600, PmaxUnidad) * n;
    Qcentral = Pcentral / (ce * 3600);
  } else {
    Pcentral = Qcentral = 0.0;
  }
  // Next to nothing counts as stopped, so the LP fixes the powers at zero instead of handling a
  // tiny range.
  if (Pcentral <= 0.01) {
    puedeGenerar = false;
    Pcentral = Qcentral = 0.0;
  }
  const NReal Qtot = Qcentral + QMaxVert;
  V95 = 0.95 * T * Qtot / 1e6;
  // The partner's power, from its request at every iteration, within the capacity and its energy.
  E_Ag = 0.0;
  for (size_t k = 0; k < np; ++k) {
    P_Ag_despachada[k] = std::min(PAg_pedida[k], Pcentral);
    E_Ag += P_Ag_despachada[k] * dur[k];
  }
  Eh = EnergiaDeCota(h_real);
  EAportes = ce * 1e6 * VAportes;
  // The partner may use the energy above E0 left after the home country's lead, and no more than
  // the stored energy plus half the inflow. With Eh = 5000, E0 = 4000, EAportes = 600 and DEE =
  // 400 the limits are 5300 and 1200, so 1200 holds.
  EDisponibleAg = std::max(0.0, std::min(Eh + 0.5 * EAportes, Eh + EAportes - DEE - E0));
  if (EDisponibleAg < E_Ag && E_Ag > 0) {
    // Scales all blocks alike, keeping the shape of the request and a 2 % margin: a request of
    // 2000 MWh against 1200 gets r = 0.588 and ends at 1176 MWh.
    const NReal r = EDisponibleAg / E_Ag * 0.98;
    for (NReal& p : P_Ag_despachada) p *= r;
    E_Ag *= r;
  }
  // Without head nothing runs: the whole request is cut and nothing leaves the node.
  if (!puedeGenerar) {
    std::fill(P_Ag_despachada.begin(), P_Ag_despachada.end(), 0.0);
    E_Ag = 0.0;
  }
  for (size_t k = 0; k < np; ++k) {
    P_Ag_recortada[k] = PAg_pedida[k] - P_Ag_despachada[k];
    // Minimum home power from the flow QTMinUY: 300 m3/s at ce = 6e-5 is 64.8 MW, but no more than
    // what the partner leaves free. If only 40 MW are left, it is 40.
    PminUy[k] = std::max(0.0, std::min(f.QTMinUY * 3600 * ce, Pcentral - P_Ag_despachada[k]));
  }
  // Minimum outflow and flood control.
  VQmin = VQminPorHora = 0.0;
  hayFilasQmin = false;
  if (f.HayRestriccionQTmin || f.flg_ControlCrecidaPOrCotaYAportes) {
    // The minimum outflow is bounded by 95 % of the water above V_min and by a margin on what
    // turbines and spillway can pass; a negative result becomes zero.
    NReal v = 0.95 * (V - V_min + VAportes - VPerdidas);
    const NReal Qcc =
        f.flg_ControlCrecidaPOrCotaYAportes ? ErogadoControlCrecidaPorCotaYAportes(QAportesP) * 1e6 / T : 0.0;
    const NReal Qmin = std::max(Qcc, f.QTmin);
    v = std::min({v, T * Qmin / 1e6, 0.95 * V95});
    VQmin = std::max(v, 0.0);
    VQminPorHora = VQmin / g.HorasDelPaso;
    // Rows are added above HorasDelPaso / 168 hm3: 1 hm3 for a weekly step, about 0.14 for a daily
    // one.
    hayFilasQmin = VQmin > umbralQmin;
  }
  // Flood control by level acts above V_inicio and takes the place of the minimum outflow when it
  // asks for more; the two are not added.
  if (f.flg_ControlCrecidaPorCota && Vs_SinErogado > V_inicio) {
    const NReal Qf = std::min(ErogadoControlCrecidaPorCota(V), 0.9 * Qtot);
    const NReal Vf = T * Qf / 1e6;
    if (Vf > VQmin) {
      VQmin = std::min(Vf, V95);
      VQminPorHora = VQmin / g.HorasDelPaso;
      hayFilasQmin = VQmin > umbralQmin;
    }
  }
  // The step can release no more than its turbines within the home-energy row (and the energy
  // limit) plus its spill bound; a minimum outflow above that would make the problem infeasible
  // (flood control at a level the spillway does not reach yet, with the home country's share
  // spent), so it is held to 95 % of it, as V95 holds the flood outflow.
  VVertidoCota = std::max(T * QMaxVert / 1e6, VExcedenteSobreVmax());
  if (VQmin > 0) {
    // The same energy limit that CargarCoeficientesLP puts on its home-energy row, including the
    // E_Ag + 10 floor. If one changes, the other has to follow, or the minimum outflow can again
    // demand more than that row allows.
    NReal eTurb = puedeGenerar ? std::min(Pcentral * g.HorasDelPaso, std::max(2 * E_Ag + Eutil + EAportes + DEE, E_Ag + 10))
                               : 0.0;
    if (puedeGenerar && f.HayRestriccionEmaxPasoDeTiempo) eTurb = std::min(eTurb, std::max(f.EmaxPasoDeTiempo, 0.0));
    const NReal vMax = 0.95 * (eTurb * kV + VVertidoCota);
    if (VQmin > vMax) {
      VQmin = vMax;
      VQminPorHora = VQmin / g.HorasDelPaso;
      hayFilasQmin = VQmin > umbralQmin;
    }
  }
  // Power bounds.
  const NReal PminQ = std::min(VQminPorHora, Qcentral * 3600 / 1e6) * ce * 1e6;
  // The first pass opens a range around the partner's power, and later passes tighten it on the
  // last solution so the iteration settles. With Pcentral = 1000, a partner at 300 and a home
  // minimum of 65, and PminQ below these, the range is 365 to 800 MW; after a solution of 700 it
  // becomes 398.5 to 750.
  for (size_t k = 0; k < np; ++k) {
    if (primera) {
      cotaInf[k] = std::min(Pcentral, std::max(PminQ, P_Ag_despachada[k] + PminUy[k]));
      cotaSup[k] = std::min(Pcentral, std::max(PminQ, 0.5 * Pcentral + P_Ag_despachada[k]));
    } else {
      const NReal pk = k < P.size() ? P[k] : 0.0;
      cotaInf[k] = std::min(Pcentral, std::max(PminQ, 0.9 * cotaInf[k] + 0.1 * pk));
      cotaSup[k] = std::min(Pcentral, 0.5 * (cotaSup[k] + pk));
    }
    // A home minimum above half the capacity would cross the bounds.
    cotaSup[k] = std::max(cotaSup[k], cotaInf[k]);
  }
  // The values of the step (they need the step's capacity for the reachable range).
  if (primera) CalcularValorDelAgua();
  // Refreshed at every pass although the water value is not, because kV follows the head: 3000
  // USD/hm3 at 1/60 hm3 per MWh is 50 USD/MWh.
  CV_USD_MWh = CV_aguaDec * kV;
}

NReal THidroConEmbalseBinacional::ErogadoControlCrecidaPorCotaYAportes(NReal QA) const {
  return VolumenDeCrecidaPorCotaYAportes(QA);
}

// Columns are powers per block, spills, then the valuation's segments. Rows are the water balance,
// the home-energy limit, the optional energy cap and the optional minimum outflow. An index of 0
// means that the row is absent. PrepararPaso_ps has to run first, since its flags decide which
// rows exist.
void THidroConEmbalseBinacional::ReservarIndicesLP(int32_t& ivar_, int32_t& /*ivae_*/, int32_t& ires_) {
  const int32_t np = globs->NPostes, npp = nPorPoste();
  ivar = ivar_;
  ivarVertimiento = ivar + np;
  // The next volume as the segments of its valuation, which add up to it from their start.
  ivarSegmentos = ivarVertimiento + npp;
  nSegmentosLP = valorizacion.nMax();
  ivar_ = ivarSegmentos + nSegmentosLP;
  ires = ires_;
  int32_t r = ires + 2;
  iresEMax = puedeGenerar && pa->HayRestriccionEmaxPasoDeTiempo ? r++ : 0;
  iresQTMin = hayFilasQmin ? r : 0;
  if (hayFilasQmin) r += npp;
  ires_ = r;
}

void THidroConEmbalseBinacional::CargarCoeficientesLP(TSimplex& spx) {
  const TFichaHidroConEmbalseBinacional& f = *pa;
  const int32_t np = globs->NPostes, npp = nPorPoste();
  const TDAofNReal& dur = globs->durpos;
  const int32_t filaNodo = iresNodo();
  // The home country's energy costs the share's value; the water's value is on the segments.
  const NReal cv = CV_DEE_Dec;  // [USD/MWh]
  for (int32_t k = 0; k < np; ++k) {
    const auto kk = static_cast<size_t>(k);
    spx.ponerElemento(filaNodo + k, ivar + k, 1.0);
    // The partner's power leaves the node before the home demand is met. It is added to the
    // right-hand side because other actors share this row.
    spx.sumarElemento(filaNodo + k, spx.nc, -P_Ag_despachada[kk]);
    // The cost falls on the plant's whole power, but the partner's part is fixed, so it shifts the
    // total without changing the best dispatch.
    spx.ponerElemento(spx.nf, ivar + k, -cv * dur[kk]);
    if (puedeGenerar) spx.ponerElemento(ires, ivar + k, -dur[kk] * kV);
    spx.ponerElemento(ires + 1, ivar + k, -dur[kk]);
  }
  for (int32_t k = 0; k < npp; ++k) {
    // Prices a spilled hm3 as the energy it could have generated: at 20 USD/MWh and kV = 1/60,
    // 1200 USD/hm3. This keeps the LP from spilling without need.
    spx.ponerElemento(spx.nf, ivarVertimiento + k, -cv / kV);
    spx.ponerElemento(ires, ivarVertimiento + k, -1.0);
  }
  for (int32_t i = 0; i < nSegmentosLP; ++i) {
    spx.ponerElemento(ires, ivarSegmentos + i, -1.0);
    spx.ponerElemento(spx.nf, ivarSegmentos + i, ValorDelSegmento(valorizacion, i));
  }
  // The next volume is x0 plus the segments, so the row starts from the water on hand less x0.
  // With V = 5000, V_min = x0 = 3000, inflow 200 and losses 50, 2150 hm3 are left to turbine,
  // spill or keep. The 0.01 keeps the row solvable when losses exceed the water above V_min.
  spx.ponerElemento(ires, spx.nc, std::max(0.01, V - V_min + VAportes - VPerdidas) + V_min - valorizacion.x0);
  // Home energy: the plant's energy never leaves DEE below -(Eutil + inflow energy).
  NReal R = 2 * E_Ag + Eutil + EAportes + DEE;
  // Leaves room for the partner's energy plus 10 MWh, or the row would contradict the fixed
  // partner power: E_Ag = 500 with R = 480 gives 510. The lower bounds then drop to the partner's
  // power alone.
  if (E_Ag + 10 > R) {
    R = E_Ag + 10;
    for (size_t k = 0; k < cotaInf.size(); ++k) cotaInf[k] = P_Ag_despachada[k];
  } else {
    NReal S = 0.0;
    for (size_t k = 0; k < cotaInf.size(); ++k) S += cotaInf[k] * dur[k];
    // Minimum powers that nearly fill or exceed the limit are shrunk to 99 % of it: R = 1000 and S
    // = 1200 give a factor of 0.825 and 990 MWh.
    if (S + 10 > R && S > 0)
      for (NReal& l : cotaInf) l = std::min(Pcentral, l * R / S * 0.99);
  }
  cotaEnergiaUy = R;
  spx.ponerElemento(ires + 1, spx.nc, R);
  CargarTopeDeEnergia(spx, f.EmaxPasoDeTiempo);
  if (iresQTMin > 0) {
    // With spill per block, each block must release its share by duration; otherwise one row
    // covers the step's whole volume. Turbined water counts when the plant can run, and spilled
    // water counts in either case.
    for (int32_t i = 0; i < npp; ++i) {
      const int32_t fila = iresQTMin + i;
      if (npp > 1) {
        const auto kk = static_cast<size_t>(i);
        if (puedeGenerar) spx.ponerElemento(fila, ivar + i, dur[kk] * kV);
        spx.ponerElemento(fila, spx.nc, -VQminPorHora * dur[kk]);
      } else {
        if (puedeGenerar)
          for (int32_t k = 0; k < np; ++k) spx.ponerElemento(fila, ivar + k, dur[static_cast<size_t>(k)] * kV);
        spx.ponerElemento(fila, spx.nc, -VQmin);
      }
      spx.ponerElemento(fila, ivarVertimiento + i, 1.0);
    }
  }
}

// Passes the water-balance row of this plant, so the outflow of upstream plants enters the same
// balance.
void THidroConEmbalseBinacional::cargarAportesAguasArriba(TSimplex& spx) {
  if (pa != nullptr) CargarAportesAguasArriba(pa->centralesAguasArriba.get(), ires, CV_aguaInc, spx);
}

// Has to follow CargarCoeficientesLP, which may change the lower power bounds. With spill per
// block, the spill bound is shared out by duration.
void THidroConEmbalseBinacional::FijarCotasLP(TSimplex& spx) {
  const int32_t np = globs->NPostes, npp = nPorPoste();
  const TDAofNReal& dur = globs->durpos;
  for (int32_t k = 0; k < np; ++k) {
    const auto kk = static_cast<size_t>(k);
    if (puedeGenerar) {
      // The home-energy row may have raised the lower bound to the partner's power.
      cotaSup[kk] = std::max(cotaSup[kk], cotaInf[kk]);
      spx.set_cotaInferior(ivar + k, cotaInf[kk]);
      spx.set_cotaSuperior(ivar + k, cotaSup[kk]);
    } else {
      spx.set_valorFijo(ivar + k, 0.0);
    }
  }
  // The lake ends at most at V_max: the spillway takes what the step cannot keep (VVertidoCota).
  for (int32_t k = 0; k < npp; ++k)
    spx.set_cotaSuperior(ivarVertimiento + k,
                         npp > 1 ? VVertidoCota / globs->HorasDelPaso * dur[static_cast<size_t>(k)] : VVertidoCota);
  // The water balance is an equality: water not turbined or spilled has to appear in the segments,
  // and none can vanish unpriced.
  spx.set_restriccionIgualdad(ires);
  FijarCotasDeSegmentos(spx, valorizacion, ivarSegmentos, nSegmentosLP);
}

// Reads the solution and closes the balances. LeerErogado has to run before the share is updated,
// because the spill correction reads Vertimiento.
void THidroConEmbalseBinacional::LeerSolucionLP(TSimplex& spx) {
  const TFichaHidroConEmbalseBinacional& f = *pa;
  const int32_t np = globs->NPostes;
  const TDAofNReal& dur = globs->durpos;
  cdp = 0.0;
  Ingreso_PorDisponibilidad =
      f.PagoPorDisponibilidad_USD_MWh != 0 ? Pcentral * f.PagoPorDisponibilidad_USD_MWh * globs->HorasDelPaso : 0.0;
  energiaDelPaso = E_Ag = 0.0;
  for (int32_t k = 0; k < np; ++k) {
    const auto kk = static_cast<size_t>(k);
    if (puedeGenerar) {
      P[kk] = spx.valorVariable(ivar + k);
      // The reduced cost covers the whole block, so it is divided by its hours. A node price of 80
      // with 15 USD/MWh of reduced cost leaves a spot cost of 65.
      Lambda_P[kk] = spx.costoReducido(ivar + k) / dur[kk];
      const NReal cmg = nodo && kk < nodo->cmg.size() ? nodo->cmg[kk] : 0.0;
      cv_Spot[kk] = cmg - Lambda_P[kk];
      P_Uy_despachada[kk] = P[kk] - P_Ag_despachada[kk];
      energiaDelPaso += P[kk] * dur[kk];
      E_Ag += P_Ag_despachada[kk] * dur[kk];
    } else {
      P[kk] = 0.0;
      P_Uy_despachada[kk] = 0.0;
      P_Ag_recortada[kk] = PAg_pedida[kk];
      Lambda_P[kk] = 0.0;
      cv_Spot[kk] = CV_Indisponible();
    }
  }
  E_Uy = energiaDelPaso - E_Ag;
  Ingreso_PorEnergia = puedeGenerar ? E_Uy * f.PagoPorEnergia_USD_MWh : 0.0;
  LeerErogado(spx, kV);
  LeerSegmentos(spx);
  // The share: what each country took; a spill takes from the one that holds more.
  DEEsiguiente = DEEsiguienteSinVertido = E_Ag - E_Uy + DEE;
  // A spill of more than 0.1 hm3 moves DEE toward zero without crossing it. At 60 MWh per hm3, 5
  // hm3 are 300 MWh: a DEE of 200 ends at 0, and -500 ends at -200. The value before this stays in
  // DEEsiguienteSinVertido.
  if (Vertimiento > 0.1) {
    const NReal Ev = ce * 1e6 * Vertimiento;
    DEEsiguiente = DEEsiguiente > 0 ? std::max(0.0, DEEsiguiente - Ev) : std::min(0.0, DEEsiguiente + Ev);
  }
}

bool THidroConEmbalseBinacional::NecesitaReiterar(int32_t nIter, NReal& cambio) {
  // The change is measured on the raw outflow, before blending; afterwards it would look smaller
  // than it is. From 4000 and a new 5000 m3/s the next pass uses 4300, which damps swings between
  // head and outflow.
  const bool otra = iteracionErogado_.Reiterar(nIter, QEmemoria, QErogado, cambio);
  QErogado = kPesoErogadoNuevo * QErogado + (1 - kPesoErogadoNuevo) * QEmemoria;
  QEmemoria = QErogado;
  return otra;
}

bool THidroConEmbalseBinacional::NombreColumnaLP(int32_t j, std::string& s) const {
  const int32_t npp = nPorPoste();
  if (NombreColumnaDePotenciaOSegmento(j, s)) return true;
  if (EnRango(j, ivarVertimiento, npp)) {
    s = nombre + "_Vertimiento[Hm3]" + (npp > 1 ? std::to_string(j - ivarVertimiento + 1) : std::string());
    return true;
  }
  return false;
}

// The tests follow the row order set in ReservarIndicesLP. The two optional groups are checked for
// presence first, since their index is 0 when absent.
bool THidroConEmbalseBinacional::NombreFilaLP(int32_t i, std::string& s) const {
  if (i == ires) {
    s = nombre + "_VOL>=0" + "_1";
    return true;
  }
  if (i == ires + 1) {
    s = nombre + "hvista_uy > hv_min" + "_1";
    return true;
  }
  if (iresEMax > 0 && i == iresEMax) {
    s = nombre + "_res-EMax" + "_1";
    return true;
  }
  if (iresQTMin > 0 && EnRango(i, iresQTMin, nPorPoste())) {
    s = nombre + "_res-QTMin" + "_" + std::to_string(i - iresQTMin + 1);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Outputs
// ---------------------------------------------------------------------------------------------

void THidroConEmbalseBinacional::PubliVars() {
  TGeneradorHidraulico::PubliVars();
  PublicarVariableVNR("P_Uy_despachada", "[MW]", 6, 1, &P_Uy_despachada, true, true);
  PublicarVariableVNR("P_Ag_despachada", "[MW]", 6, 1, &P_Ag_despachada, true, true);
  PublicarVariableVNR("P_Ag_recortada", "[MW]", 6, 1, &P_Ag_recortada, true, true);
  PublicarVariableNR("QAportesP", "[m3/s]", 8, 1, &QAportesP, true);
  PublicarVariableNR("QTurbinado", "[m3/s]", 8, 1, &QTurbinado, true);
  PublicarVariableNR("QVertido", "[m3/s]", 8, 1, &QVertido, true);
  PublicarVariableNR("h_real", "[m]", 6, 1, &h_real, true);
  PublicarVariableNR("h_vistaUY", "[m]", 6, 1, &h_vistaUY, true);
  PublicarVariableNR("h_vistaAG", "[m]", 6, 1, &h_vistaAG, true);
  PublicarVariableNR("dh_RedQE", "[m]", 6, 2, &dh_RedQE, true);
  PublicarVariableNR("CV_aguaDec", "[USD/Hm3]", 6, 1, &CV_aguaDec, true);
  PublicarVariableNR("CV_aguaInc", "[USD/Hm3]", 6, 1, &CV_aguaInc, true);
  PublicarVariableNR("CV_DEE_Dec", "[USD/MWh]", 6, 1, &CV_DEE_Dec, true);
  PublicarVariableNR("DEE", "[MWh]", 6, 1, &DEE, true);
  // P (the plant's power per block) is published by the generator base.
  PublicarVariableNR("CV_DEE_Inc", "[USD/MWh]", 6, 1, &CV_DEE_Inc, false);
  PublicarVariableNR("Vertimiento", "[Hm^3]", 15, 1, &Vertimiento, false);
  // The same field as h_real above, published a second time under another name.
  PublicarVariableNR("Cota", "[m]", 6, 1, &h_real, false);
  PublicarVariableNR("Vol", "[Hm^3]", 15, 1, &V, false);
  PublicarVariableNI("NMaqsDisponibles", "-", &NMaqsDisponibles, false);
  PublicarVariableNR("QErogado_IterAnterior", "[m3/s]", 8, 1, &QEmemoria, false);
  PublicarVariableNR("QErogado", "[m3/s]", 8, 1, &QErogado, false);
  PublicarVariableNR("QEvaporación", "[m3/s]", 8, 1, &QEvaporacion, false);
  PublicarVariableNR("QFiltración", "[m3/s]", 8, 1, &QFiltracion, false);
  // Step quantities behind the balances, for checks of the results.
  PublicarVariableNR("Vs_SinErogado", "[Hm^3]", 15, 4, &Vs_SinErogado, true);
  PublicarVariableNR("VTurbinado", "[Hm^3]", 15, 4, &VTurbinado, true);
  PublicarVariableNR("VVertido", "[Hm^3]", 15, 4, &VVertido, true);
  PublicarVariableNR("Vsiguiente", "[Hm^3]", 15, 4, &Vsiguiente, true);
  PublicarVariableNR("Pcentral", "[MW]", 12, 3, &Pcentral, true);
  PublicarVariableNR("E_Ag", "[MWh]", 15, 3, &E_Ag, true);
  PublicarVariableNR("Eutil", "[MWh]", 15, 3, &Eutil, true);
  PublicarVariableNR("EAportes", "[MWh]", 15, 3, &EAportes, true);
  PublicarVariableNR("CotaEnergiaUy", "[MWh]", 15, 3, &cotaEnergiaUy, true);
  PublicarVariableNR("DEEsiguiente", "[MWh]", 15, 3, &DEEsiguiente, true);
  PublicarVariableNR("DEEsiguienteSinVertido", "[MWh]", 15, 3, &DEEsiguienteSinVertido, true);
}

void THidroConEmbalseBinacional::RegistrarFunciones(TEvaluadorExpresionesSimples& catalogo) {
  TGeneradorHidraulico::RegistrarFunciones(catalogo);
  // Volume behind the level the home country sees, halved, for a per-unit share x and a volume V.
  // With x = 0.75 and a useful energy of 1000 MWh the level is taken at 500 MWh more; x = 0.5
  // gives half the real volume. The function captures the plant, so the plant has to outlive the
  // catalogue's use of it.
  catalogo.RegistrarFuncion(std::make_shared<TFunc_F_FF_OfObject>("DEEpu_y_V_to_VOLvisto_UY", [this](NReal x, NReal V) {
    const NReal h = CotaDeVolumen(V);
    const NReal E = EnergiaDeCota(h) - EnergiaDeCota(pa != nullptr ? pa->hVistaMin : 0.0);
    NReal hUY = h, hAG = h;
    CotasVistas(E * (x - 0.5) * 2, h, hUY, hAG);
    return VolumenDeCota(hUY) * 0.5;
  }));
}

// X_DEE_actual is written in MWh, not in the 0 to 1 scale of the state variable.
void THidroConEmbalseBinacional::DumpEstado(std::ostream& f) {
  f << nombre << ".h_actual = " << NRealToStrPorDefecto(h_real) << "\n";
  f << nombre << ".X_DEE_actual = " << NRealToStrPorDefecto(DEE) << "\n";
}

void THidroConEmbalseBinacional::VolcarDatosDelPaso(std::ostream& f, char sep) {
  TGeneradorHidraulico::VolcarDatosDelPaso(f, sep);
  // Block and hourly arrays are shown by their first element, or 0 when empty.
  const auto primero = [](const TDAofNReal& a) { return a.empty() ? 0.0 : a[0]; };
  const std::pair<const char*, NReal> items[] = {
      {"h_real[m]= ", h_real},
      {"salto_actual[m]= ", salto},
      {"QAportePropio[m^3/s]= ", QAportesP},
      {"QFilt[m^3/s]= ", QFiltracion},
      {"QEvap[m^3/s]= ", QEvaporacion},
      {"QMaxVert[m^3/s]= ", QMaxVert},
      {"VolumenEmbalsado[hm^3]= ", V},
      {"VMax[hm^3]= ", V_max},
      {"VAportePropio[hm^3]= ", VAportes},
      {"VPerdidas[hm^3]= ", VPerdidas},
      {"ComprasArg(Fuente)[MW]= ", primero(comprasHorarias)},
      {"ComprasArg(ficha)[MW]= ", primero(P_Ag_despachada)},
      {"NMaquinasDisponibles[u]= ", static_cast<NReal>(NMaqsDisponibles)},
      {"Pmax_Central_CotaInf[MW]= ", primero(cotaInf)},
      {"Pmax_Central_CotaSup[MW]= ", primero(cotaSup)},
      {"QErogado_[m^3/s]= ", QErogado},
  };
  for (const auto& [texto, valor] : items) f << sep << texto << NRealToStrFixed(valor, 10, 3) << "\n";
  f << "\n";
}

// Registers both classes once, even if called again or from several threads. The generator base
// and the evaporation rates are initialised before them.
void uHidroConEmbalseBinacional_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uGeneradores_Inicializar();
    InicializarTasasEvaporacion();
    RegistrarClase<THidroConEmbalseBinacional>("THidroConEmbalseBinacional");
    RegistrarClase<TFichaHidroConEmbalseBinacional>("TFichaHidroConEmbalseBinacional");
  });
}
