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
// Sub-steps of the flood-control simulation over one step [-].
// Volume kept above the minimum when the losses are bounded [hm3].
constexpr NReal kHolguraSobreVolumenMinimo_hm3 = 1e-5;

// Fixed notation with the given decimals, point as decimal mark.
std::string fijo(NReal x, int decimales) {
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

TFichaHidroConEmbalse::TFichaHidroConEmbalse() : centralesAguasArriba(std::make_unique<TListaCentralesAguasArriba>()) {}

TFichaHidroConEmbalse::TFichaHidroConEmbalse(int32_t capa_, std::unique_ptr<TFecha> fecha_,
                                             std::unique_ptr<TPeriodicidad> periodicidad_)
    : TFichaLPD(capa_, std::move(fecha_), std::move(periodicidad_)),
      centralesAguasArriba(std::make_unique<TListaCentralesAguasArriba>(capa_, "centralesAguasArriba")) {}

void TFichaHidroConEmbalse::Rec(Schema<TFichaHidroConEmbalse> s) {
  using F = TFichaHidroConEmbalse;
  TFichaLPD::Rec(s);
  // Current layout (files of version 28 and later). Files before 28 get these defaults and then
  // the older layout below, read after it.
  s.add("hmin", &F::hmin, {28}, "0.0");
  s.add("hmax", &F::hmax, {28}, "0.0");
  s.add("PuntosCotaVolumen_h", &F::PuntosCotaVolumen_h, {28}, "[0| ]");
  s.add("PuntosCotaVolumen_V", &F::PuntosCotaVolumen_V, {28}, "[0| ]");
  s.add("AreaCuenca_ha", &F::AreaCuenca_ha, {104}, "0.0");
  s.add("hDescarga", &F::hDescarga, {28}, "0.0");
  s.add("caQE", &F::caQE, {28}, "0.0");
  s.add("cbQE", &F::cbQE, {28}, "0.0");
  s.add("ren", &F::ren, {28}, "0.0");
  s.add("Pmax_Gen", &F::Pmax_Gen, {28}, "0.0");
  s.add("Qmax_Turb", &F::Qmax_Turb, {28}, "0.0");
  s.add("fDispo", &F::fDispo, {28}, "0.0");
  s.add("tRepHoras", &F::tRepHoras, {28}, "0.0");
  s.add("filtracion_Ca", &F::filtracion_Ca, {28}, "0.0");
  s.add("filtracion_Cb", &F::filtracion_Cb, {28}, "0.0");
  s.add("QaMuySeco", &F::QaMuySeco, {28}, "0.0");
  s.add("cotaMV0", &F::cotaMV0, {28}, "0.0");
  s.add("cotaMV1", &F::cotaMV1, {28}, "0.0");
  s.add("QMV1", &F::QMV1, {28}, "0.0");
  s.add("QE_ControlDeCrecidaAPleno", &F::QE_ControlDeCrecidaAPleno, {84}, "0.0");
  s.add("central_lagoDescarga", &F::central_lagoDescarga, {28});
  s.add("centralesAguasArriba", &F::centralesAguasArriba, {28});
  s.add("HayRestriccionEmaxPasoDeTiempo", &F::HayRestriccionEmaxPasoDeTiempo, {28}, "F");
  s.add("EmaxPasoDeTiempo", &F::EmaxPasoDeTiempo, {28}, "0.0");
  s.add("HayRestriccionQTmin", &F::HayRestriccionQTmin, {28}, "F");
  s.add("QTmin", &F::QTmin, {28}, "0.0");
  s.add("PuntosControlCrecidaPorCotaYAportes_h", &F::PuntosControlCrecidaPorCotaYAportes_h, {120}, "[0| ]");
  s.add("PuntosControlCrecidaPorCotaYAportes_QA", &F::PuntosControlCrecidaPorCotaYAportes_QA, {120}, "[0| ]");
  s.add("flg_ControlCrecidaPOrCotaYAportes", &F::flg_ControlCrecidaPOrCotaYAportes, {120}, "F");
  s.add("ImponerQminPorPoste", &F::ImponerQminPorPoste, {28}, "F");
  s.add("hObjetivo", &F::hObjetivo, {28}, "0.0");
  s.add("cva_delta", &F::cva_delta, {28}, "0.0");
  // The newer names first, so that their default does not overwrite what the older name read.
  s.add("flg_controlCotaObjetivoInferior_sim", &F::flg_controlCotaObjetivoInferior_sim, {129}, "F");
  s.add("flg_controlCotaObjetivoSuperior_sim", &F::flg_controlCotaObjetivoSuperior_sim, {129}, "F");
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
  s.add("cotaActivacionControlCrecida", &F::aux_descartado, {28, 29}, "0.0");
  s.add("penalidadControlCrecida", &F::aux_descartado, {28, 29}, "0.0");
  s.add("cotaControlCrecida_Inicio", &F::cotaControlCrecida_Inicio, {29}, "0.0");
  s.add("cotaControlCrecida_Pleno", &F::cotaControlCrecida_Pleno, {29}, "0.0");
  s.add("saltoMinimoOperativo", &F::saltoMinimoOperativo, {30}, "0.0");
  s.add("flg_CalcularEvaporacionDelLago", &F::flg_CalcularEvaporacionDelLago, {83}, "F");
  s.add("flg_CalcularFiltracionDelLago", &F::flg_CalcularFiltracionDelLago, {83}, "F");
  s.add("PagoPorDisponibilidad_USD_MWh", &F::PagoPorDisponibilidad_USD_MWh, {98}, "0.0");
  s.add("PagoPorEnergia_USD_MWh", &F::PagoPorEnergia_USD_MWh, {98}, "0.0");
  s.add("QE_ControlDeCrecidaInicio", &F::QE_ControlDeCrecidaInicio, {137}, "0.0");
  s.add("QE_ControlDeCrecidaMedio", &F::QE_ControlDeCrecidaMedio, {137}, "0.0");
  s.add("cotaControlCrecida_Medio", &F::cotaControlCrecida_Medio, {137}, "0.0");
  s.add("flg_ControlCrecidaPorCota", &F::flg_ControlCrecidaPorCota, {137}, "F");
  s.add("QErogadoMin_Falla", &F::QErogadoMin_Falla, {144}, "0.0");
  s.add("flg_ErogadoMin_Falla", &F::flg_ErogadoMin_Falla, {144}, "F");
  s.add("cv_USD_hm3_falla_ErogadoMin", &F::cv_USD_hm3_falla_ErogadoMin, {144}, "0.0");
  s.add("Porcentaje_Filtrado", &F::Porcentaje_Filtrado, {156}, "0.0");
  s.add("flg_Aplica_cv_Spot_Acordado", &F::flg_Aplica_cv_Spot_Acordado, {162}, "F");
  s.add("cv_Spot_acordado", &F::cv_Spot_acordado, {162}, "0.0");
  s.add("P_forzada", &F::P_forzada, {163}, "0.0");

  // Older layout (files before 28; each later version inserts keys into the one before).
  s.add("hmin", &F::hmin, {0, 28}, "0.0");
  s.add("hmax", &F::hmax, {0, 28}, "0.0");
  s.add("Vmax", &F::aux_Vmax, {0, 28}, "0.0");
  s.add("Vhmed", &F::aux_Vhmed, {0, 28}, "0.0");
  s.add("hDescarga", &F::hDescarga, {0, 28}, "0.0");
  s.add("caQE", &F::caQE, {0, 28}, "0.0");
  s.add("cbQE", &F::cbQE, {0, 28}, "0.0");
  s.add("ren", &F::ren, {0, 28}, "0.0");
  s.add("Pmax_Gen", &F::Pmax_Gen, {0, 28}, "0.0");
  s.add("Qmax_Turb", &F::Qmax_Turb, {0, 28}, "0.0");
  s.add("fDispo", &F::fDispo, {0, 28}, "0.0");
  s.add("tRepHoras", &F::tRepHoras, {14, 28}, "0.0");
  s.add("filtracion_Ca", &F::filtracion_Ca, {0, 28}, "0.0");
  s.add("filtracion_Cb", &F::filtracion_Cb, {0, 28}, "0.0");
  s.add("QaMuySeco", &F::QaMuySeco, {0, 28}, "0.0");
  s.add("cotaMV0", &F::cotaMV0, {0, 28}, "0.0");
  s.add("cotaMV1", &F::cotaMV1, {0, 28}, "0.0");
  s.add("QMV1", &F::QMV1, {0, 28}, "0.0");
  s.add("central_lagoDescarga", &F::central_lagoDescarga, {0, 28});
  s.add("centralesAguasArriba", &F::centralesAguasArriba, {0, 28});
  s.add("HayRestriccionEmaxPasoDeTiempo", &F::HayRestriccionEmaxPasoDeTiempo, {0, 28}, "F");
  s.add("EmaxPasoDeTiempo", &F::EmaxPasoDeTiempo, {0, 28}, "0.0");
  s.add("HayRestriccionQTmin", &F::HayRestriccionQTmin, {0, 28}, "F");
  s.add("QTmin", &F::QTmin, {0, 28}, "0.0");
  s.add("ImponerQminPorPoste", &F::ImponerQminPorPoste, {17, 28}, "F");
  s.add("hObjetivo", &F::hObjetivo, {0, 28}, "0.0");
  s.add("cva_delta", &F::cva_delta, {0, 28}, "0.0");
  s.add("flg_controlCotaObjetivoInferior", &F::flg_controlCotaObjetivoInferior_sim, {0, 28}, "F");
  s.add("flg_controlCotaObjetivoSuperior", &F::flg_controlCotaObjetivoSuperior_sim, {0, 28}, "F");
  s.add("cotaActivacionControlCrecida", &F::aux_descartado, {26, 28}, "0.0");
  s.add("penalidadControlCrecida", &F::aux_descartado, {26, 28}, "0.0");
}

void TFichaHidroConEmbalse::AntesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::AntesDeLeer(version, idHilo);
  aux_Vmax = aux_Vhmed = aux_descartado = 0.0;
}

void TFichaHidroConEmbalse::DespuesDeLeer(int32_t v, int32_t idHilo) {
  TFichaLPD::DespuesDeLeer(v, idHilo);
  if (!centralesAguasArriba) centralesAguasArriba = std::make_unique<TListaCentralesAguasArriba>(capa, "centralesAguasArriba");
  if (v < 28) {
    // Old files assume an empty reservoir at hmin.
    PuntosCotaVolumen_h = {hmin, (hmin + hmax) / 2, hmax};
    PuntosCotaVolumen_V = {0.0, aux_Vhmed, aux_Vmax};
  }
  if (v < 29) {
    cotaControlCrecida_Inicio = hmax;
    cotaControlCrecida_Pleno = hmax + 2;
  }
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
  if (v < 138) {
    flg_ControlCrecidaPorCota = true;
    QE_ControlDeCrecidaInicio = 0.0;
    QE_ControlDeCrecidaMedio = QE_ControlDeCrecidaAPleno * 0.5;
    cotaControlCrecida_Medio =
        CotaMedia(PuntosCotaVolumen_h, PuntosCotaVolumen_V, cotaControlCrecida_Inicio, cotaControlCrecida_Pleno);
  }
  if (v < 144) {
    flg_ErogadoMin_Falla = false;
    QErogadoMin_Falla = 0.0;
    cv_USD_hm3_falla_ErogadoMin = 0.0;
  }
  if (v < 156) Porcentaje_Filtrado = 0.0;
  if (v < 158) flg_ControlCondicional = false;
  aux_Vmax = aux_Vhmed = aux_descartado = 0.0;
}

std::string TFichaHidroConEmbalse::InfoAd() const {
  const NReal vmax = PuntosCotaVolumen_V.empty() ? 0.0 : PuntosCotaVolumen_V.back();
  return "PMáxGen= " + general(Pmax_Gen) + " MW, " + "QMáxTurb= " + general(Qmax_Turb) + " Hm^3/s, " +
         "ren= " + general(ren) + " p.u., " + "fDisp= " + general(fDispo) + " p.u., " + "tRep= " +
         general(tRepHoras) + "h, " + "hMín= " + general(hmin) + " m, " + "hMáx= " + general(hmax) + " m, " +
         "hDescarga= " + general(hDescarga) + "m, " + "Vmáx= " + general(vmax) + " m^3";
}

void TFichaHidroConEmbalse::EscribirFilaParametros(std::ostream& f) const {
  const NReal v[] = {Pmax_Gen, Qmax_Turb, ren, fDispo, tRepHoras, hmin, hmax, hDescarga,
                     PuntosCotaVolumen_V.empty() ? 0.0 : PuntosCotaVolumen_V.back()};
  for (size_t k = 0; k < std::size(v); ++k) f << (k > 0 ? "\t" : "") << general(v[k]);
}

NReal CotaMedia(const TDAofNReal& hs, const TDAofNReal& Vs, NReal a, NReal b) {
  TPoliR p(2);
  const size_t n = std::min(hs.size(), Vs.size());
  p.ajustarMinimosCuadrados(2, std::span<const NReal>(hs.data(), n), std::span<const NReal>(Vs.data(), n));
  const NReal m = (p.valorEn(a) + p.valorEn(b)) / 2;
  const NReal c0 = p.coeficientes.size() > 0 ? p.coeficientes[0] : 0.0;
  const NReal c1 = p.grado >= 1 ? p.coeficientes[1] : 0.0;
  const NReal c2 = p.grado >= 2 ? p.coeficientes[2] : 0.0;
  // Guarded: a straight or flat fit has no quadratic root.
  if (std::fabs(c2) < 1e-12) return std::fabs(c1) > 1e-12 ? (m - c0) / c1 : (a + b) / 2;
  const NReal disc = std::max(c1 * c1 - 4 * c2 * (c0 - m), 0.0);
  return (std::sqrt(disc) - c1) / (2 * c2);
}

// ---------------------------------------------------------------------------------------------
// The plant: keys and reading
// ---------------------------------------------------------------------------------------------

THidroConEmbalse::THidroConEmbalse() = default;

THidroConEmbalse::THidroConEmbalse(int32_t capa_, std::string nombre_, const TFecha* nacimiento_,
                                   const TFecha* muerte_, std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_,
                                   NReal hIni_, int32_t NDisc_, std::unique_ptr<TFichasLPD> lpd_,
                                   TFuenteAleatoria* fuenteDeAportes_, std::string nombreBorne_,
                                   bool flg_ValorizadoManual_)
    : TGeneradorHidraulico(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_), nodo_),
      hIni(hIni_),
      NDisc(NDisc_),
      fuenteDeAportes(fuenteDeAportes_),
      nombreBorne(std::move(nombreBorne_)),
      flg_ValorizadoManual(flg_ValorizadoManual_) {
  lpd = std::move(lpd_);
  if (!lpd) lpd = std::make_unique<TFichasLPD>(capa_, "lpd", this, typeid(TFichaHidroConEmbalse));
  lpd->propietario = this;
}

void THidroConEmbalse::Rec(Schema<THidroConEmbalse> s) {
  using H = THidroConEmbalse;
  TGenerador::Rec(s);
  s.add("hIni", &H::hIni, {0}, "0.0");
  s.add("hIniError", &H::hIniError, {133}, "0.0");
  s.add("aplicarErrorOpt", &H::aplicarErrorOpt, {133}, "F");
  s.add("aplicarErrorSim", &H::aplicarErrorSim, {133}, "F");
  s.add("NDisc", &H::NDisc, {0}, "0");
  s.add("lpd", &H::lpd, {0});
  s.add("fuenteDeAportes", &H::fuenteDeAportes, {0});
  s.add("nombreBorne", &H::nombreBorne, {0});
  s.add("flg_FuenteDeEscurrimientos", &H::flg_FuenteDeEscurrimientos, {104}, "F");
  s.add("flg_ValorizadoManual", &H::flg_ValorizadoManual, {0}, "F");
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
  pa = nullptr;
  if (!lpd) lpd = std::make_unique<TFichasLPD>(capa, "lpd", this, typeid(TFichaHidroConEmbalse));
  lpd->propietario = this;
  if (lpd->claseDeFicha == nullptr) lpd->claseDeFicha = &typeid(TFichaHidroConEmbalse);
  validarClaves();
}

void THidroConEmbalse::validarClaves() const {
  // A valued reservoir is a state variable of NDisc grid points (a manual one has none).
  if (!flg_ValorizadoManual && NDisc < 2)
    throw std::runtime_error(MensajeCampoInvalido(ClaseNombre(), "NDisc", std::to_string(NDisc),
                                                  "la discretización del volumen necesita al menos 2 puntos"));
  ExigirValorEnRango(ClaseNombre(), "hIni", hIni, -kCotaMaxima, kCotaMaxima);
  constexpr NReal kMax = std::numeric_limits<NReal>::max();
  for (int32_t i = 0; lpd && i < lpd->Count(); ++i) {
    const auto* f = dynamic_cast<const TFichaHidroConEmbalse*>(lpd->GetFicha(i));
    if (f == nullptr) continue;
    ExigirEnRango(*this, *f, "hmin", f->hmin, -kCotaMaxima, kCotaMaxima);
    ExigirEnRango(*this, *f, "hmax", f->hmax, f->hmin, kCotaMaxima);
    ExigirEnRango(*this, *f, "ren", f->ren, 0.0, 1.0);
    ExigirEnRango(*this, *f, "hDescarga", f->hDescarga, -kCotaMaxima, kCotaMaxima);
    // The tailwater rises with the outflow: hDescarga + caQE Q + cbQE Q^2 stays a level.
    ExigirEnRango(*this, *f, "caQE", f->caQE, -kCotaMaxima, kCotaMaxima);
    ExigirEnRango(*this, *f, "cbQE", f->cbQE, -kCotaMaxima, kCotaMaxima);
    ExigirNoNegativo(*this, *f, "QMV1", f->QMV1);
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

void THidroConEmbalse::rechazarFicha(const std::string& motivo) const {
  std::string fecha = pa != nullptr && pa->fecha ? pa->fecha->AsStr() : std::string("?");
  throw std::runtime_error("THidroConEmbalse.cambioFichaPD: central \"" + nombre + "\", ficha del " + fecha + ": " +
                           motivo);
}

void THidroConEmbalse::cambioFichaPD() {
  if (pa == nullptr) return;
  const TFichaHidroConEmbalse& f = *pa;
  // Data the model cannot work with.
  if (!(f.ren > 0)) rechazarFicha("ren = " + general(f.ren) + ", tiene que ser ren > 0");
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

  if (!poliCotaVolumen) poliCotaVolumen = std::make_unique<TPoliR>(2);
  if (!poliCrecidaPorCota) poliCrecidaPorCota = std::make_unique<TPoliR>(2);
  if (!poliCrecidaPorCotaYAportes) poliCrecidaPorCotaYAportes = std::make_unique<TPoliR>(2);

  // Flood control by level and inflow: the target level as a function of the inflow.
  {
    const size_t n = std::min(f.PuntosControlCrecidaPorCotaYAportes_QA.size(), f.PuntosControlCrecidaPorCotaYAportes_h.size());
    poliCrecidaPorCotaYAportes->ajustarMinimosCuadrados(
        2, std::span<const NReal>(f.PuntosControlCrecidaPorCotaYAportes_QA.data(), n),
        std::span<const NReal>(f.PuntosControlCrecidaPorCotaYAportes_h.data(), n));
  }
  // Level-volume fit.
  // Runoff: mm per 730-hour month over the catchment to m3/s.
  if (flg_FuenteDeEscurrimientos) factorEscurrimiento = 0.001 * f.AreaCuenca_ha * 100 * 100 / 2628000;
  // Volumes at the minimum, maximum and middle levels [hm3].
  {
    const auto v = VolumenesDeLaCurva(*poliCotaVolumen, f.hmin, f.hmax, f.PuntosCotaVolumen_h, f.PuntosCotaVolumen_V);
    V_min = v[0];
    V_med = v[1];
    V_max = v[2];
  }
  // Failure and repair of the units from the sheet's availability.
  if (!rotRep.empty()) FijarParametrosDeFalla(f.fDispo, f.tRepHoras, 0);
  // Energy per cubic metre and metre of head [MWh], and the level range [m].
  coefRen = f.ren * 1000 * 9.8 / 3.6e9;
  deltaH = f.hmax - f.hmin;
  // The level-volume parabola through the three volumes and its inverse (refused when the area
  // would shrink with the level or the volume would vanish before hmin).
  if (!AjustarModeloCotaVolumen(f.hmin, f.hmax, V_min, V_med, V_max, nombre))
    rechazarFicha("el volumen no crece con la cota (revise PuntosCotaVolumen_h y PuntosCotaVolumen_V)");
  // Flood control by level: outflow at the start, middle and full flood-control levels.
  {
    const NReal vi = VolumenDeCota(f.cotaControlCrecida_Inicio);
    const NReal vm = VolumenDeCota(f.cotaControlCrecida_Medio);
    const NReal vp = VolumenDeCota(f.cotaControlCrecida_Pleno);
    const NReal xs[3] = {vi, vm, vp};
    const NReal ys[3] = {f.QE_ControlDeCrecidaInicio, f.QE_ControlDeCrecidaMedio, f.QE_ControlDeCrecidaAPleno};
    poliCrecidaPorCota->ajustarMinimosCuadrados(2, xs, ys);
    V_inicio = vi;
    V_pleno = vp;
  }
  // Spillway thresholds: volumes at the levels where it starts to pass water and passes QMV1.
  V_MV0 = VolumenDeCota(f.cotaMV0);
  V_MV1 = VolumenDeCota(f.cotaMV1);
  dV_MV = V_MV1 - V_MV0;
  // The reduction of the head with the outflow (coefficients caQE, cbQE).
  setCoeficientesRedQE(f.caQE, f.cbQE);
}

std::array<NReal, 3> TModeloCotaVolumen::VolumenesDeLaCurva(TPoliR& poli, NReal hmin, NReal hmax, const TDAofNReal& h,
                                                            const TDAofNReal& V) {
  const NReal escala = hmax > hmin ? hmax - hmin : 1.0;
  TDAofNReal t(h.size());
  for (size_t i = 0; i < h.size(); ++i) t[i] = (h[i] - hmin) / escala;
  poli.ajustarMinimosCuadrados(2, t, V);
  return {poli.valorEn(0.0), poli.valorEn(0.5), poli.valorEn(1.0)};
}

bool TModeloCotaVolumen::AjustarModeloCotaVolumen(NReal hmin, NReal hmax, NReal vmin, NReal vmed, NReal vmax,
                                                  const std::string& nombre) {
  V_min = vmin;
  V_med = vmed;
  V_max = vmax;
  const NReal c2 = 4 * ((vmax - vmin) - 2 * (vmed - vmin));
  const NReal b = (vmax - vmin) - c2 / 2;
  if (c2 < 0) throw std::runtime_error("Revise los datos del embalse(" + nombre + "), el área decrece al aumentar la cota.");
  if (b < 0)
    throw std::runtime_error("Revise los datos del embalse(" + nombre +
                             "), el volumen parece anularse antes de la cota mínima.");
  // B = 0 (a flat or singular fit): the inverse would divide by zero.
  if (!(b > 0)) return false;
  hminModelo = hmin;
  deltaH = hmax - hmin;
  C2 = c2;
  B = b;
  a1 = B / deltaH;
  areaEnHmin = B * 1e6 / deltaH;
  pendienteDelArea = C2 * 1e6 / (deltaH * deltaH);
  // A nearly straight curve takes the linear inverse: the quadratic one would cancel catastrophically.
  modeloCuadratico = C2 >= kCoefCuadraticoMinimo;
  if (modeloCuadratico) {
    a2 = C2 * 0.5 / (deltaH * deltaH);
    g = a1 / (2 * a2);
    inv_a2 = 1 / a2;
    g2 = g * g;
    hmin_g = hmin - g;
  } else {
    a2 = 0.0;
    g = inv_a2 = g2 = 0.0;
    hmin_g = hmin;
  }
  return true;
}

NReal TModeloCotaVolumen::VolumenSobreCotaObjetivo(NReal hs, NReal Q, NReal Q3, NReal h3, const TPoliR& poli) const {
  NReal r = 0.0;
  if (Q > Q3) {
    r = hs > h3 ? VolumenDeCota(hs) - VolumenDeCota(h3) : 0.0;
  } else {
    const NReal ht = poli.valorEn(Q);
    r = ht > hs ? 0.0 : VolumenDeCota(hs) - VolumenDeCota(ht);
  }
  return std::max(r, 0.0);
}

NReal TModeloCotaVolumen::VolumenDeCota(NReal cota) const {
  const NReal y = cota - hminModelo;
  return modeloCuadratico ? V_min + (a1 + a2 * y) * y : V_min + a1 * y;
}

NReal TModeloCotaVolumen::AreaDeCota(NReal cota) const {
  const NReal y = cota - hminModelo;
  return modeloCuadratico ? (a1 + 2 * a2 * y) * 1e6 : a1 * 1e6;
}

NReal TModeloCotaVolumen::CotaDeVolumen(NReal vol) const {
  if (modeloCuadratico) {
    // Below the vertex of the parabola the root does not exist: the level stays at the vertex.
    const NReal arg = (vol - V_min) * inv_a2 + g2;
    return std::sqrt(std::max(arg, 0.0)) + hmin_g;
  }
  if (!(a1 > 0)) return hminModelo;  // no model in force
  return (vol - V_min) / a1 + hminModelo;
}

// ---------------------------------------------------------------------------------------------
// Run preparation and state
// ---------------------------------------------------------------------------------------------

void THidroConEmbalse::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TGeneradorHidraulico::PrepararMemoria(catalogo, globs_);
  const size_t np = static_cast<size_t>(std::max<int32_t>(globs->NPostes, 0));
  cotaTurbinadoPoste.assign(np, 0.0);
  QErogadoFalla.assign(np, 0.0);
  if (!flg_ValorizadoManual) TValorizacionAlmacen::ExigirMemoriaDeGrilla(NDisc, globs->NPasos, nombre + "_Vol");
  valorizacion.Preparar(std::clamp<int32_t>(NDisc - 1, 1, kMaxSegmentosValor), std::max<int32_t>(NDisc, 2));
  setCoeficientesRedQE(0.0, 0.0);
  dh_RedQE = 0.0;
  umbralSemanal = globs->HorasDelPaso / 168;
  poliCotaVolumen = std::make_unique<TPoliR>(2);
  poliCrecidaPorCota = std::make_unique<TPoliR>(2);
  poliCrecidaPorCotaYAportes = std::make_unique<TPoliR>(2);
  idBorneAportes = fuenteDeAportes ? ResolverBorneDeActor(*fuenteDeAportes, nombreBorne, *this) : -1;
}

void THidroConEmbalse::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TGeneradorHidraulico::RegistrarFichas(catalogo);
  lpd->expandirFichas(catalogo, globs);
  lpd->RegistrarEnActualizador<TFichaHidroConEmbalse>(this, *globs->actualizadorFichas, &pa);
  lpd->metodoCambioFicha = [this] { cambioFichaPD(); };
  for (int32_t i = 0; i < lpd->Count(); ++i) {
    auto* f = static_cast<TFichaHidroConEmbalse*>(lpd->GetFicha(i));
    f->idBorneCota = f->fuenteCota ? ResolverBorneDeActor(*f->fuenteCota, f->borneCota, *this) : -1;
  }
}

void THidroConEmbalse::DimensionarEstado(int32_t& ixr_, int32_t& /*ixd_*/, int32_t& iauxr_, int32_t& /*iauxd_*/) {
  if (!flg_ValorizadoManual) ixr = ixr_++;
  iauxr = iauxr_++;
}

void THidroConEmbalse::DeclararVariablesDeEstado(TAdminEstados& CF) {
  if (flg_ValorizadoManual) return;
  CF.Registrar_Continua(ixr, V_min, V_max, NDisc, nombre + "_Vol", "Hm3", "NDisc");
  valorizacion.Preparar(std::clamp<int32_t>(NDisc - 1, 1, kMaxSegmentosValor), NDisc);
  CF.Registrar_ContinuaAux(ixr, nombre + "_Cota", "m", [this](NReal v) { return CotaDeVolumen(v); });
}

NReal THidroConEmbalse::leerCotaDeLaFuente() const {
  const TFuenteAleatoria* fu = pa->fuenteCota.get();
  if (fu == nullptr || pa->idBorneCota < 0 || static_cast<size_t>(pa->idBorneCota) >= fu->bornera.size()) return h;
  return fu->bornera[static_cast<size_t>(pa->idBorneCota)];
}

void THidroConEmbalse::LeerEstadoDesdeCF() {
  if (!flg_ValorizadoManual) {
    V = globs->CF->xr[static_cast<size_t>(ixr)];
  } else {
    // Every point starts from the initial level, never from the volume the previous point left.
    V = VolumenDeCota(hIni);
  }
  h = CotaDeVolumen(V);
  if (aplicarErrorOpt) {
    h += errorDeCota;
    V = VolumenDeCota(h);
  }
  Vsiguiente = V;
  const NReal* c = CeldaAux(globs->auxRealesDelPasoSiguiente.get(), *globs, iauxr);
  const NReal q = c != nullptr ? *c : 0.0;
  QEmemoria = q;
  QErogado = q;
  h_real = pa != nullptr && pa->tomarCotaDeLaFuente ? leerCotaDeLaFuente() : h;
}

void THidroConEmbalse::CalcularAportesYPerdidas() {
  const TFichaHidroConEmbalse& f = *pa;
  QAportesP = 0.0;
  if (fuenteDeAportes && idBorneAportes >= 0 && static_cast<size_t>(idBorneAportes) < fuenteDeAportes->bornera.size())
    QAportesP = fuenteDeAportes->bornera[static_cast<size_t>(idBorneAportes)];
  if (flg_FuenteDeEscurrimientos) QAportesP *= factorEscurrimiento;
  if (!(QAportesP > 0)) QAportesP = 0.0;
  QFiltracion = f.flg_CalcularFiltracionDelLago ? f.filtracion_Ca + f.filtracion_Cb * (h_real - f.hmin) : 0.0;
  QEvaporacion = f.flg_CalcularEvaporacionDelLago
                     ? TasaEvaporacionLago(globs->mes, QAportesP, f.QaMuySeco) * AreaDeCota(h_real)
                     : 0.0;
  const NReal seg = globs->SegundosDelPaso;
  VAportes = seg * QAportesP / 1e6;
  VPerdidas = seg * (QFiltracion + QEvaporacion) / 1e6;
  VPerdidas = std::max(std::min(VPerdidas, V - V_min - kHolguraSobreVolumenMinimo_hm3), 0.0);
  Vs_SinErogado = std::max(V_min, V + VAportes - VPerdidas);
  hs_SinErogado = CotaDeVolumen(Vs_SinErogado);
}

void THidroConEmbalse::EscribirEstadoEnCF(bool evolucionar) {
  if (evolucionar) CalcularAportesYPerdidas();
  if (flg_ValorizadoManual || !globs->CF) return;
  globs->CF->xr[static_cast<size_t>(ixr)] = evolucionar ? Vs_SinErogado : V;
}

void THidroConEmbalse::RestaurarEstado() {
  V = Vsiguiente;
  h = CotaDeVolumen(V);
}

void THidroConEmbalse::InicioCronica() {
  TGeneradorHidraulico::InicioCronica();
  QErogado = QEmemoria = VErogado = QVertido = VVertido = QTurbinado = VTurbinado = energiaDelPaso = 0.0;
  h = hIni;
  h_real = pa != nullptr && pa->tomarCotaDeLaFuente ? leerCotaDeLaFuente() : h;
  if (aplicarErrorSim) h += (rnd() - 0.5) * 2 * hIniError;
  V = VolumenDeCota(h);
  Vsiguiente = V;
}

void THidroConEmbalse::SortearDisponibilidad(bool sortear) {
  errorDeCota = globs->estado == CES_OPTIMIZANDO && aplicarErrorOpt ? (rnd() - 0.5) * 2 * hIniError : 0.0;
  const NReal pmax = pa != nullptr ? pa->Pmax_Gen : 0.0;
  const NReal qmax = pa != nullptr ? pa->Qmax_Turb : 0.0;
  SortearTurbinas(*this, sortear, pmax, qmax, pa != nullptr ? pa->fDispo : 0.0, NMaqsDisponibles, PmaxUnidad,
                  QmaxUnidad);
}

void THidroConEmbalse::CalcularValorDelAgua() {
  const TFichaHidroConEmbalse& f = *pa;
  const NReal fAct = globs->fActPaso;
  if (flg_ValorizadoManual || !globs->CF) {
    CV_aguaInc = CV_aguaDec = f.cv_USD_MWh_ValorizadoManual * fAct;
    valorizacion.Constante(V_min, V_max, CV_aguaDec);
  } else {
    // The table's envelope over the volumes the turbines can reach: from the lake without outflow
    // (capped at V_max, where the spillway takes the rest; anywhere up to V_max with water from
    // upstream) down by all the turbines can release. Lower volumes are reached only by spilling
    // water that is worth more than nothing, which the problem never chooses: there the first
    // segment's value goes on.
    const bool conAguasArriba = f.centralesAguasArriba && f.centralesAguasArriba->Count() > 0;
    const NReal arriba = std::min(Vs_SinErogado, V_max);
    const NReal hasta = conAguasArriba ? V_max : arriba;
    const NReal turbinable = turbinando ? globs->SegundosDelPaso * QTurbinadoCota / 1e6 : 0.0;
    const NReal desde = std::max(V_min, arriba - turbinable);
    valorizacion.Calcular(*globs->CF, ixr, globs->kPasoOpt + 1, V_min, V_max, desde, hasta, fAct);
    CV_aguaInc = valorizacion.ValorEn(arriba, false);
    CV_aguaDec = valorizacion.ValorEn(arriba, true);
  }
  const NReal cv = AjustarValorDelAgua((CV_aguaInc + CV_aguaDec) * 0.5);
  CV_aguaInc = CV_aguaDec = cv;
  valorizacion.AjustarValores([this](NReal v) { return AjustarValorDelAgua(v); });
}

NReal THidroConEmbalse::AjustarValorDelAgua(NReal cv) const {
  const TFichaHidroConEmbalse& f = *pa;
  const bool opt = globs->estado == CES_OPTIMIZANDO, sim = globs->estado == CES_SIMULANDO;
  const bool inferior = (opt && f.flg_controlCotaObjetivoInferior_opt) || (sim && f.flg_controlCotaObjetivoInferior_sim);
  const bool superior = (opt && f.flg_controlCotaObjetivoSuperior_opt) || (sim && f.flg_controlCotaObjetivoSuperior_sim);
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
  if (!(cv >= 0.01)) cv = 0.01;
  return cv;
}

NReal THidroConEmbalse::VExcedenteSobreVmax(int32_t profundidad) const {
  const NReal aguasArriba = pa != nullptr ? ErogableMaximoAguasArriba(pa->centralesAguasArriba.get(), profundidad) : 0.0;
  return std::max(Vs_SinErogado + aguasArriba - V_max, 0.0);
}

NReal ErogableMaximoAguasArriba(const TListaCentralesAguasArriba* l, int32_t profundidad) {
  NReal total = 0.0;
  if (l == nullptr || profundidad >= 32) return total;
  for (int32_t i = 0; i < l->Count(); ++i) {
    const TFichaCentralAguasArriba* c = l->Ficha(i);
    if (c == nullptr) continue;
    if (const auto* h = dynamic_cast<const THidroConEmbalse*>(c->central.get()))
      total += std::max(c->coef, 0.0) * h->VErogableMaximo(profundidad + 1);
  }
  return total;
}

NReal THidroConEmbalse::VErogableMaximo(int32_t profundidad) const {
  const NReal seg = globs->SegundosDelPaso;
  const NReal turbinable = turbinando ? seg * QTurbinadoCota / 1e6 : 0.0;
  return turbinable + std::max(seg * QMaxVert / 1e6, VExcedenteSobreVmax(profundidad));
}

// ---------------------------------------------------------------------------------------------
// Step dispatch
// ---------------------------------------------------------------------------------------------

int32_t THidroConEmbalse::nPorPoste() const { return pa != nullptr && pa->ImponerQminPorPoste ? globs->NPostes : 1; }

NReal THidroConEmbalse::cotaDescarga() const { return CotaDescargaDe(pa); }

TGeneradorHidraulico* THidroConEmbalse::centralLagoDescarga() const { return CentralLagoDescargaDe(pa); }

bool THidroConEmbalse::erogadoPorPoste() const { return pa != nullptr && pa->ImponerQminPorPoste; }

NReal THidroConEmbalse::FactorDisponibilidad(int32_t) const { return pa != nullptr ? pa->fDispo : 0.0; }
NReal THidroConEmbalse::TiempoDeReparacionHoras(int32_t) const { return pa != nullptr ? pa->tRepHoras : 0.0; }

NReal THidroConEmbalse::PotenciaFirme() {
  return pa != nullptr ? nUnidadesOperables(0) * pa->Pmax_Gen * pa->ren : 0.0;
}

void THidroConEmbalse::PrepararPaso_ps() {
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
  QErogado = QE;
  QEmemoria = QE;
  // From the second iteration: the mean level over the volume path of the last solution.
  if (!primera && !f.tomarCotaDeLaFuente) {
    h_real = h;
    if (std::fabs(Vsiguiente - V) * 1e6 > 0.01) {
      const NReal y0 = h - f.hmin, y1 = CotaDeVolumen(Vsiguiente) - f.hmin;
      const NReal d = f.hmin - cotaDescarga();
      const NReal A0 = areaEnHmin, A1 = pendienteDelArea;
      const NReal dV = (Vsiguiente - V) * 1e6;
      auto G = [&](NReal y) {
        return modeloCuadratico ? d * A0 * y + (d * A1 + A0) * y * y / 2 + A1 * y * y * y / 3
                                : d * A0 * y + A0 * y * y / 2;
      };
      h_real = cotaDescarga() + (G(y1) - G(y0)) / dV;
    }
  }
  // Head with every available unit at full flow.
  dh_RedQE = calcular_dhRedQE(NMaqsDisponibles * QmaxUnidad);
  salto = std::max(h_real - cotaDescarga() - dh_RedQE, 0.1);
  ceAPleno = salto * coefRen;
  // Head at the assumed outflow.
  dh_RedQE = calcular_dhRedQE(QE);
  salto = std::max(h_real - cotaDescarga() - dh_RedQE, 0.1);
  ce = salto * coefRen;
  const NReal ce_min = std::min(ce, ceAPleno);
  // Water value per MWh at this head.
  k_ce = 1 / (1e6 * ce);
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
      cotaTurbinadoPoste[k] = std::min(potenciaDisponible, (cotaTurbinadoPoste[k] + pk) / 2);
      e += cotaTurbinadoPoste[k] * gl.durpos[k];
    }
    QTurbinadoCota = e / (seg * ce);
  }
  // Most the plant can release in the step, with a 5% margin [hm3].
  VErogadoMaximo = seg * (QTurbinadoCota + QMaxVert) * 0.95e-6;
  // The water value, once per step, over the volumes the first iteration's bounds can reach.
  if (primera) {
    CalcularValorDelAgua();
    CV_USD_MWh = CV_aguaDec * k_ce;
  }
  // Minimum outflow and flood control for the step.
  CalcularErogadoMinimo();
}

void THidroConEmbalse::CalcularErogadoMinimo() {
  const TFichaHidroConEmbalse& f = *pa;
  const NReal seg = globs->SegundosDelPaso, horas = globs->HorasDelPaso;
  VErogadoMinimo = VErogadoMinimoPorHora = 0.0;
  hayErogadoMinimo = false;
  QCrecidaCotaYAportes = VCrecidaCotaYAportes = 0.0;
  QCrecidaCota = VCrecidaCota = 0.0;
  QErogadoMinEfectivo = 0.0;
  if (f.HayRestriccionQTmin || f.flg_ControlCrecidaPOrCotaYAportes) {
    NReal vol = 0.95 * (V - V_min + VAportes - VPerdidas);
    if (f.flg_ControlCrecidaPOrCotaYAportes) {
      VCrecidaCotaYAportes = ErogadoControlCrecidaPorCotaYAportes(QAportesP);
      QCrecidaCotaYAportes = VCrecidaCotaYAportes * 1e6 / seg;
    }
    QErogadoMinEfectivo = std::max(QCrecidaCotaYAportes, f.QTmin);
    vol = std::min(vol, seg * QErogadoMinEfectivo / 1e6);
    vol = std::min(vol, 0.95 * VErogadoMaximo);
    VErogadoMinimo = vol;
    VErogadoMinimoPorHora = vol / horas;
    hayErogadoMinimo = VErogadoMinimoPorHora > 0.01;
  }
  if (Vs_SinErogado - V_inicio > 0 && f.flg_ControlCrecidaPorCota) {
    QCrecidaCota = ErogadoControlCrecidaPorCota(V);
    const NReal capacidad = 0.9 * (QTurbinadoCota + QMaxVert);
    if (capacidad < QCrecidaCota) QCrecidaCota = capacidad;
    VCrecidaCota = seg * QCrecidaCota / 1e6;
    if (VCrecidaCota > VErogadoMinimo) {
      VErogadoMinimo = std::min(VCrecidaCota, VErogadoMaximo);
      VErogadoMinimoPorHora = VErogadoMinimo / horas;
      hayErogadoMinimo = VErogadoMinimo > umbralSemanal;
    }
  }
}

NReal THidroConEmbalse::ErogadoControlCrecidaPorCotaYAportes(NReal QA) const {
  const TFichaHidroConEmbalse& f = *pa;
  return VolumenSobreCotaObjetivo(CotaDeVolumen(Vs_SinErogado), 2 * QA, f.PuntosControlCrecidaPorCotaYAportes_QA[2],
                                  f.PuntosControlCrecidaPorCotaYAportes_h[2], *poliCrecidaPorCotaYAportes);
}

NReal THidroConEmbalse::ErogadoControlCrecidaPorCota(NReal V0) const {
  return ::ErogadoControlCrecidaPorCota(V0, QAportesP - QEvaporacion - QFiltracion, globs->SegundosDelPaso, V_inicio,
                                        V_pleno, pa->QE_ControlDeCrecidaAPleno, *poliCrecidaPorCota);
}

void THidroConEmbalse::ReservarIndicesLP(int32_t& ivar_, int32_t& /*ivae_*/, int32_t& ires_) {
  const int32_t np = globs->NPostes, npp = nPorPoste();
  const bool falla = pa->flg_ErogadoMin_Falla;
  ivar = ivar_;
  ivarVertimiento = ivar + np;
  ivarFalla = ivarVertimiento + npp;
  // The next volume: one column, or the segments of its valuation, which add up to it from x0.
  const int32_t siguiente = ivarFalla + (falla ? npp : 0);
  nSegmentosLP = !flg_ValorizadoManual && globs->CF ? valorizacion.nMax() : 0;
  ivarVolumen = nSegmentosLP > 0 ? 0 : siguiente;
  ivarSegmentos = nSegmentosLP > 0 ? siguiente : 0;
  ivar_ = siguiente + std::max(nSegmentosLP, 1);
  ires = ires_;
  int32_t r = ires + 1;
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
    spx.ponerElemento(filaNodo + k, ivar + k, 1.0);
    spx.ponerElemento(ires, ivar + k, -dur[static_cast<size_t>(k)] * k_ce);
  }
  for (int32_t k = 0; k < npp; ++k) spx.ponerElemento(ires, ivarVertimiento + k, -1.0);
  if (nSegmentosLP > 0) {
    for (int32_t i = 0; i < nSegmentosLP; ++i) spx.ponerElemento(ires, ivarSegmentos + i, -1.0);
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
  spx.sumarElemento(spx.nf, spx.nc, -CV_aguaDec);
  if (f.flg_ErogadoMin_Falla)
    for (int32_t k = 0; k < npp; ++k) spx.ponerElemento(spx.nf, ivarFalla + k, -f.cv_USD_hm3_falla_ErogadoMin);
  // Energy limit.
  if (iresEMax > 0) {
    for (int32_t k = 0; k < np; ++k) spx.ponerElemento(iresEMax, ivar + k, -dur[static_cast<size_t>(k)]);
    spx.ponerElemento(iresEMax, spx.nc, f.EmaxPasoDeTiempo);
  }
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
      const NReal v = npp == 1 ? VErogadoMinimo : VErogadoMinimoPorHora * dur[static_cast<size_t>(k)];
      spx.ponerElemento(fila, spx.nc, -v);
    }
  }
  if (iresFalla > 0) {
    for (int32_t k = 0; k < npp; ++k) {
      const int32_t fila = iresFalla + k;
      cargarErogado(fila, k);
      spx.ponerElemento(fila, ivarFalla + k, 1.0);
      const NReal v = npp == 1 ? globs->SegundosDelPaso * f.QErogadoMin_Falla / 1e6
                               : f.QErogadoMin_Falla * 3600 * dur[static_cast<size_t>(k)] / 1e6;
      spx.ponerElemento(fila, spx.nc, -v);
    }
  }
}

void THidroConEmbalse::cargarAportesAguasArriba(TSimplex& spx) {
  if (pa != nullptr) CargarAportesAguasArriba(pa->centralesAguasArriba.get(), ires, 0.0, spx);
}

void THidroConEmbalse::FijarCotasLP(TSimplex& spx) {
  const TFichaHidroConEmbalse& f = *pa;
  const int32_t np = globs->NPostes, npp = nPorPoste();
  const TDAofNReal& dur = globs->durpos;
  const NReal seg = globs->SegundosDelPaso, horas = globs->HorasDelPaso;
  spx.set_restriccionIgualdad(ires);
  if (turbinando) {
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
    const NReal parte = npp == 1 ? 1.0 : dur[static_cast<size_t>(k)] / horas;
    spx.set_cotaSuperior(ivarVertimiento + k, VVertidoCota * parte);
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
        Lambda_P[kk] = spx.costoReducido(ivar + k) / dur[kk];
        const NReal cmg = nodo && kk < nodo->cmg.size() ? nodo->cmg[kk] : 0.0;
        cv_Spot[kk] = cmg - Lambda_P[kk];
      } else {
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
  // Spill.
  VVertido = 0.0;
  for (int32_t k = 0; k < npp; ++k) VVertido += spx.valorVariable(ivarVertimiento + k);
  Vertimiento = VVertido;
  // Duals of the minimum-outflow rows.
  std::fill(Dual_QErogadoMin.begin(), Dual_QErogadoMin.end(), 0.0);
  if (iresQTMin > 0) {
    if (npp == 1) {
      const NReal d = spx.multiplicadorRestriccion(iresQTMin);
      for (NReal& x : Dual_QErogadoMin) x = d;
    } else {
      for (int32_t k = 0; k < npp && static_cast<size_t>(k) < Dual_QErogadoMin.size(); ++k)
        Dual_QErogadoMin[static_cast<size_t>(k)] = spx.multiplicadorRestriccion(iresQTMin + k);
    }
  }
  VTurbinado = energiaDelPaso * k_ce;
  VErogado = VTurbinado + VVertido;
  QVertido = 1e6 * VVertido / seg;
  QTurbinado = 1e6 * VTurbinado / seg;
  QErogado = 1e6 * VErogado / seg;
  if (nSegmentosLP > 0) {
    Vsiguiente = valorizacion.x0;
    for (int32_t i = 0; i < nSegmentosLP; ++i) Vsiguiente += spx.valorVariable(ivarSegmentos + i);
  } else {
    Vsiguiente = spx.valorVariable(ivarVolumen);
  }
  Dual_RestriccionDinamica_USDxHm3 = -spx.multiplicadorRestriccion(ires);
}

bool THidroConEmbalse::NecesitaReiterar(int32_t nIter, NReal& cambio) {
  return iteracionErogado_.Reiterar(nIter, QEmemoria, QErogado, cambio);
}

void THidroConEmbalse::GuardarValorMarginal() {
  if (NReal* c = CeldaAux(globs->auxRealesDelPaso.get(), *globs, iauxr)) *c = QErogado;
}

void THidroConEmbalse::AcumularValorMarginal(NReal peso) {
  if (NReal* c = CeldaAux(globs->auxRealesDelPaso.get(), *globs, iauxr)) *c += peso * QErogado;
}

bool THidroConEmbalse::NombreColumnaLP(int32_t j, std::string& s) const {
  const int32_t np = globs->NPostes, npp = nPorPoste();
  const bool falla = pa != nullptr && pa->flg_ErogadoMin_Falla;
  if (ivarVolumen > 0 && j == ivarVolumen) {
    s = nombre + "_Xs_VolumenEmbalsado[hm3]";
    return true;
  }
  if (nSegmentosLP > 0 && EnRango(j, ivarSegmentos, nSegmentosLP)) {
    s = nombre + "_Xs_VolumenEmbalsado[hm3]_Tramo" + std::to_string(j - ivarSegmentos + 1);
    return true;
  }
  if (EnRango(j, ivar, np)) {
    s = nombre + "_P[MW]" + std::to_string(j - ivar + 1);
    return true;
  }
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
  catalogo.RegistrarFuncion(std::make_shared<TFunc_F_F_OfObject>("CE_" + nombre, [this](NReal vol) {
    const NReal qPleno = (fichaUnidades != nullptr ? fichaUnidades->nUnidades_Instaladas.empty()
                                                          ? 0
                                                          : fichaUnidades->nUnidades_Instaladas[0]
                                                    : 0) *
                         (pa != nullptr ? pa->Qmax_Turb : 0.0);
    return std::max(CotaDeVolumen(vol) - cotaDescarga() - calcular_dhRedQE(qPleno), 0.1) * coefRen;
  }));
}

void THidroConEmbalse::EscribirEstadoOpt(std::ostream& f) { f << '\t' << NRealToStrGeneral(CotaDeVolumen(V), 6); }
void THidroConEmbalse::EscribirValorOpt(std::ostream& f) { f << '\t' << NRealToStrGeneral(CV_aguaDec, 6); }

void THidroConEmbalse::DumpEstado(std::ostream& f) { f << nombre << ".h_Real = " << NRealToStrGeneral(h_real, 15) << "\n"; }

void THidroConEmbalse::VolcarDatosDelPaso(std::ostream& f, char sep) {
  TGeneradorHidraulico::VolcarDatosDelPaso(f, sep);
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
    uGeneradores_Inicializar();
    InicializarTasasEvaporacion();
    RegistrarClase<THidroConEmbalse>("THidroConEmbalse");
    RegistrarClase<TFichaHidroConEmbalse>("TFichaHidroConEmbalse");
  });
}
