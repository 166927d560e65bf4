/*
 * Implements the lake side of a hydro plant with a reservoir: it declares the keys of its dated
 * sheets, turns a sheet's level-volume points into an invertible parabola, and derives from it the
 * inflows, losses, flood releases and end-of-step volume. The parabola must be fitted first,
 * because the flood, spillway and volume methods convert between levels and volumes with it. In a
 * step, CalcularAportesYPerdidasDelLago sets Vs_SinErogado, on which the valuation and the excess
 * over V_max depend, and the Leer methods then take the outflow and the next volume from the
 * simplex. Volumes are in hm3 and flows in m3/s.
 */
#include "hydro_renewables/uCentralDeEmbalse.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <span>
#include <stdexcept>

#include "actors/unodos.h"
#include "hydro_renewables/uTasaEvaporacionLago.h"
#include "model/uauxiliares.h"
#include "numerics/usimplex.h"
#include "state/uEstados.h"

namespace {

// Volume kept above the minimum when the losses are bounded [hm3].
constexpr NReal kHolguraSobreVolumenMinimo_hm3 = 1e-5;

std::string general(NReal x) { return NRealToStrGeneral(x, 10); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Keys named by their own line
// ---------------------------------------------------------------------------------------------

int32_t TLugaresDeClaves::Linea(const std::string& clave) const {
  for (const auto& [c, l] : lineas)
    if (c == clave) return l;
  // Zero means that the key was not annotated; RechazarClave then reports the value without a file
  // position.
  return 0;
}

// Keeps one entry per key: annotating a key again replaces its line, so Linea gives the latest
// one. The file name is shared by all the entries, so every key is reported against the file of
// the last call.
void TLugaresDeClaves::Anotar(const std::string& archivo_, const std::string& clave, int32_t linea) {
  archivo = archivo_;
  for (auto& [c, l] : lineas)
    if (c == clave) {
      l = linea;
      return;
    }
  lineas.emplace_back(clave, linea);
}

void RechazarClave(const TLugaresDeClaves& lugares, const std::string& objeto, const std::string& clave, NReal valor,
                   const std::string& razon) {
  const int32_t linea = lugares.Linea(clave);
  std::string m = MensajeCampoInvalido(objeto, clave, NRealToStrGeneral(valor, 10), razon, linea > 0 ? lugares.archivo : "");
  if (linea > 0) m = "kLinea:(" + std::to_string(linea) + ") " + m;
  throw EErrorDeLectura(m, linea > 0 ? lugares.archivo : std::string(), linea, clave);
}

void ExigirClaveEnRango(const TLugaresDeClaves& lugares, const std::string& objeto, const std::string& clave,
                        NReal valor, NReal min, NReal max) {
  // Both ends are accepted. The test asks for a value inside the range rather than one outside it,
  // so a NaN, which fails every comparison, is rejected as well.
  if (valor >= min && valor <= max) return;
  RechazarClave(lugares, objeto, clave, valor,
                "el valor debe estar entre " + NRealToStrGeneral(min, 10) + " y " + NRealToStrGeneral(max, 10));
}

void ExigirRendimientoHidraulico(const TLugaresDeClaves& lugares, const std::string& objeto, const std::string& clave,
                                 NReal valor) {
  if (valor >= kRendimientoMinimoHidraulico && valor <= 1) return;
  RechazarClave(lugares, objeto, clave, valor,
                "el rendimiento de una central hidráulica debe estar entre " +
                    NRealToStrGeneral(kRendimientoMinimoHidraulico, 10) + " y 1");
}

// ---------------------------------------------------------------------------------------------
// Level-volume model
// ---------------------------------------------------------------------------------------------

std::array<NReal, 3> TModeloCotaVolumen::VolumenesDeLaCurva(TPoliR& poli, NReal hmin, NReal hmax, const TDAofNReal& h,
                                                            const TDAofNReal& V) {
  // The levels are rescaled to t = (h - hmin) / (hmax - hmin) before the fit, so the three volumes
  // returned are those at t = 0, 0.5 and 1. The polynomial left in poli therefore takes t and not
  // a level in metres. A unit scale avoids a division by zero when both levels coincide.
  const NReal escala = hmax > hmin ? hmax - hmin : 1.0;
  TDAofNReal t(h.size());
  for (size_t i = 0; i < h.size(); ++i) t[i] = (h[i] - hmin) / escala;
  poli.ajustarMinimosCuadrados(2, t, V);
  return {poli.valorEn(0.0), poli.valorEn(0.5), poli.valorEn(1.0)};
}

// Builds V = vmin + b t + (c2 / 2) t^2 through the three volumes, with t going from 0 at hmin to 1
// at hmax. Volumes 0, 40 and 100 give c2 = 4 * (100 - 80) = 80 and b = 100 - 40 = 60, and at t =
// 0.5 the curve returns 30 + 10 = 40. A middle volume of 60 gives c2 = -80 and throws; one of 20
// gives b = -20 and throws too. On a throw or a false result only V_min, V_med and V_max have
// changed.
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
  // From here the coefficients go from t to metres above hmin: each power of t brings a division
  // by deltaH. The factor 1e6 turns hm3 per metre into m2 for the area and its slope.
  hminModelo = hmin;
  deltaH = hmax - hmin;
  C2 = c2;
  B = b;
  a1 = B / deltaH;
  areaEnHmin = B * 1e6 / deltaH;
  pendienteDelArea = C2 * 1e6 / (deltaH * deltaH);
  // A nearly straight curve takes the linear inverse: the quadratic one would cancel catastrophically.
  modeloCuadratico = C2 >= kCoefCuadraticoMinimo;
  // Completing the square once here leaves CotaDeVolumen a single square root. With b = 60, c2 =
  // 80, hmin = 50 and hmax = 60: a1 = 6, a2 = 0.4, g = 7.5, g2 = 56.25 and hmin_g = 42.5. A volume
  // 100 above V_min then gives sqrt(250 + 56.25) + 42.5 = 60, which is hmax.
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

// Volume stored above the target level for the inflow Q, never negative. Up to Q3 the target comes
// from the polynomial; beyond Q3 it stays at h3, so that the fit is not extrapolated past its last
// control point.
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

// Works on the height above hminModelo, so hmin gives exactly V_min. CotaDeVolumen is its inverse
// and both must use the same branch of modeloCuadratico.
NReal TModeloCotaVolumen::VolumenDeCota(NReal cota) const {
  const NReal y = cota - hminModelo;
  return modeloCuadratico ? V_min + (a1 + a2 * y) * y : V_min + a1 * y;
}

// The derivative of VolumenDeCota with respect to the level, converted from hm3 per metre to m2.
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

// Returns the level whose volume is the mean of the volumes at a and b, which on a curved lake is
// not the mean level. If the fit is V = h^2, a = 0 and b = 10, then m = 50 and the result is
// sqrt(200) / 2 = 7.07 instead of 5.
NReal CotaMedia(const TDAofNReal& hs, const TDAofNReal& Vs, NReal a, NReal b) {
  TPoliR p(2);
  // Points without a partner are ignored, so lists of different lengths are not read past the end
  // of the shorter one.
  const size_t n = std::min(hs.size(), Vs.size());
  p.ajustarMinimosCuadrados(2, std::span<const NReal>(hs.data(), n), std::span<const NReal>(Vs.data(), n));
  const NReal m = (p.valorEn(a) + p.valorEn(b)) / 2;
  const NReal c0 = p.coeficientes.size() > 0 ? p.coeficientes[0] : 0.0;
  const NReal c1 = p.grado >= 1 ? p.coeficientes[1] : 0.0;
  const NReal c2 = p.grado >= 2 ? p.coeficientes[2] : 0.0;
  // Guarded: a straight or flat fit has no quadratic root.
  if (std::fabs(c2) < 1e-12) return std::fabs(c1) > 1e-12 ? (m - c0) / c1 : (a + b) / 2;
  // Rounding can leave a slightly negative discriminant; clamping it at zero gives the vertex
  // instead of a NaN.
  const NReal disc = std::max(c1 * c1 - 4 * c2 * (c0 - m), 0.0);
  return (std::sqrt(disc) - c1) / (2 * c2);
}

// ---------------------------------------------------------------------------------------------
// The sheet
// ---------------------------------------------------------------------------------------------

TFichaDeEmbalse::TFichaDeEmbalse() : centralesAguasArriba(std::make_unique<TListaCentralesAguasArriba>()) {}

TFichaDeEmbalse::TFichaDeEmbalse(int32_t capa_, std::unique_ptr<TFecha> fecha_,
                                 std::unique_ptr<TPeriodicidad> periodicidad_)
    : TFichaLPD(capa_, std::move(fecha_), std::move(periodicidad_)),
      centralesAguasArriba(std::make_unique<TListaCentralesAguasArriba>(capa_, "centralesAguasArriba")) {}

// Both levels are added together with the sheet's lugares, the record ValidarFicha passes on when
// it rejects one of them.
void TFichaDeEmbalse::RecCotas(Schema<TFichaDeEmbalse> s, TVersiones v) {
  using F = TFichaDeEmbalse;
  AgregarRealConLugar(s, "hmin", &F::hmin, &F::lugares, v, "0.0");
  AgregarRealConLugar(s, "hmax", &F::hmax, &F::lugares, v, "0.0");
}

void TFichaDeEmbalse::RecDescarga(Schema<TFichaDeEmbalse> s, TVersiones v) {
  AgregarRealConLugar(s, "hDescarga", &TFichaDeEmbalse::hDescarga, &TFichaDeEmbalse::lugares, v, "0.0");
}

void TFichaDeEmbalse::RecCurva(Schema<TFichaDeEmbalse> s, TVersiones v) {
  using F = TFichaDeEmbalse;
  RecCotas(s, v);
  s.add("PuntosCotaVolumen_h", &F::PuntosCotaVolumen_h, v, "[0| ]");
  s.add("PuntosCotaVolumen_V", &F::PuntosCotaVolumen_V, v, "[0| ]");
}

// tRepHoras takes its own versions in vTRep, so a caller can give this key a different range from
// the rest of the group.
void TFichaDeEmbalse::RecTurbinasYVertedero(Schema<TFichaDeEmbalse> s, TVersiones v, TVersiones vTRep) {
  using F = TFichaDeEmbalse;
  s.add("caQE", &F::caQE, v, "0.0");
  s.add("cbQE", &F::cbQE, v, "0.0");
  AgregarRealConLugar(s, "ren", &F::ren, &F::lugares, v, "0.0");
  s.add("Pmax_Gen", &F::Pmax_Gen, v, "0.0");
  s.add("Qmax_Turb", &F::Qmax_Turb, v, "0.0");
  s.add("fDispo", &F::fDispo, v, "0.0");
  s.add("tRepHoras", &F::tRepHoras, vTRep, "0.0");
  s.add("filtracion_Ca", &F::filtracion_Ca, v, "0.0");
  s.add("filtracion_Cb", &F::filtracion_Cb, v, "0.0");
  s.add("QaMuySeco", &F::QaMuySeco, v, "0.0");
  s.add("cotaMV0", &F::cotaMV0, v, "0.0");
  s.add("cotaMV1", &F::cotaMV1, v, "0.0");
  s.add("QMV1", &F::QMV1, v, "0.0");
}

void TFichaDeEmbalse::RecCascadaYLimites(Schema<TFichaDeEmbalse> s, TVersiones v) {
  using F = TFichaDeEmbalse;
  s.add("central_lagoDescarga", &F::central_lagoDescarga, v);
  s.add("centralesAguasArriba", &F::centralesAguasArriba, v);
  s.add("HayRestriccionEmaxPasoDeTiempo", &F::HayRestriccionEmaxPasoDeTiempo, v, "F");
  s.add("EmaxPasoDeTiempo", &F::EmaxPasoDeTiempo, v, "0.0");
  s.add("HayRestriccionQTmin", &F::HayRestriccionQTmin, v, "F");
  s.add("QTmin", &F::QTmin, v, "0.0");
}

void TFichaDeEmbalse::RecCrecidaPorCotaYAportes(Schema<TFichaDeEmbalse> s, TVersiones v) {
  using F = TFichaDeEmbalse;
  s.add("PuntosControlCrecidaPorCotaYAportes_h", &F::PuntosControlCrecidaPorCotaYAportes_h, v, "[0| ]");
  s.add("PuntosControlCrecidaPorCotaYAportes_QA", &F::PuntosControlCrecidaPorCotaYAportes_QA, v, "[0| ]");
  s.add("flg_ControlCrecidaPOrCotaYAportes", &F::flg_ControlCrecidaPOrCotaYAportes, v, "F");
}

void TFichaDeEmbalse::RecCotaObjetivo(Schema<TFichaDeEmbalse> s, TVersiones v) {
  using F = TFichaDeEmbalse;
  s.add("hObjetivo", &F::hObjetivo, v, "0.0");
  s.add("cva_delta", &F::cva_delta, v, "0.0");
}

// The versions are fixed here and the caller chooses only the default text of the two loss
// switches; both payments default to zero.
void TFichaDeEmbalse::RecPerdidasYPagos(Schema<TFichaDeEmbalse> s, const char* porDefecto) {
  using F = TFichaDeEmbalse;
  s.add("flg_CalcularEvaporacionDelLago", &F::flg_CalcularEvaporacionDelLago, {83}, porDefecto);
  s.add("flg_CalcularFiltracionDelLago", &F::flg_CalcularFiltracionDelLago, {83}, porDefecto);
  s.add("PagoPorDisponibilidad_USD_MWh", &F::PagoPorDisponibilidad_USD_MWh, {98}, "0.0");
  s.add("PagoPorEnergia_USD_MWh", &F::PagoPorEnergia_USD_MWh, {98}, "0.0");
}

void TFichaDeEmbalse::RecCrecidaPorCota(Schema<TFichaDeEmbalse> s, TVersiones v) {
  using F = TFichaDeEmbalse;
  s.add("QE_ControlDeCrecidaInicio", &F::QE_ControlDeCrecidaInicio, v, "0.0");
  s.add("QE_ControlDeCrecidaMedio", &F::QE_ControlDeCrecidaMedio, v, "0.0");
  s.add("cotaControlCrecida_Medio", &F::cotaControlCrecida_Medio, v, "0.0");
  s.add("flg_ControlCrecidaPorCota", &F::flg_ControlCrecidaPorCota, v, "F");
}

// Restores the list of upstream plants when reading left it null, so that a sheet that has been
// read has a list object even if it is empty.
void TFichaDeEmbalse::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::DespuesDeLeer(version, idHilo);
  if (!centralesAguasArriba) centralesAguasArriba = std::make_unique<TListaCentralesAguasArriba>(capa, "centralesAguasArriba");
}

// Fills in the middle point of the flood control from the other two: half the full outflow, at the
// level that holds the mean of the start and full volumes. The curve points, both levels and
// QE_ControlDeCrecidaAPleno must already be set. With 400 m3/s at the full level, the middle
// outflow is 200.
void TFichaDeEmbalse::ControlCrecidaPorCotaAntiguo() {
  flg_ControlCrecidaPorCota = true;
  QE_ControlDeCrecidaInicio = 0.0;
  QE_ControlDeCrecidaMedio = QE_ControlDeCrecidaAPleno * 0.5;
  cotaControlCrecida_Medio =
      CotaMedia(PuntosCotaVolumen_h, PuntosCotaVolumen_V, cotaControlCrecida_Inicio, cotaControlCrecida_Pleno);
}

std::string TFichaDeEmbalse::InfoAd() const {
  const NReal vmax = PuntosCotaVolumen_V.empty() ? 0.0 : PuntosCotaVolumen_V.back();
  return "PMáxGen= " + general(Pmax_Gen) + " MW, " + "QMáxTurb= " + general(Qmax_Turb) + " Hm^3/s, " +
         "ren= " + general(ren) + " p.u., " + "fDisp= " + general(fDispo) + " p.u., " + "tRep= " +
         general(tRepHoras) + "h, " + "hMín= " + general(hmin) + " m, " + "hMáx= " + general(hmax) + " m, " +
         "hDescarga= " + general(hDescarga) + "m, " + "Vmáx= " + general(vmax) + " m^3";
}

// Writes nine values in the order InfoAd shows them, separated by tabs, with neither a leading tab
// nor a line end; the caller supplies both.
void TFichaDeEmbalse::EscribirFilaParametros(std::ostream& f) const {
  const NReal v[] = {Pmax_Gen, Qmax_Turb, ren, fDispo, tRepHoras, hmin, hmax, hDescarga,
                     PuntosCotaVolumen_V.empty() ? 0.0 : PuntosCotaVolumen_V.back()};
  for (size_t k = 0; k < std::size(v); ++k) f << (k > 0 ? "\t" : "") << general(v[k]);
}

// ---------------------------------------------------------------------------------------------
// The plant
// ---------------------------------------------------------------------------------------------

TCentralDeEmbalse::TCentralDeEmbalse(int32_t capa_, std::string nombre_, const TFecha* nacimiento_,
                                     const TFecha* muerte_, std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_,
                                     NReal hIni_, TFuenteAleatoria* fuenteDeAportes_, std::string nombreBorne_,
                                     bool flg_ValorizadoManual_)
    : TGeneradorHidraulico(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_), nodo_),
      hIni(hIni_),
      fuenteDeAportes(fuenteDeAportes_),
      nombreBorne(std::move(nombreBorne_)),
      flg_ValorizadoManual(flg_ValorizadoManual_) {}

void TCentralDeEmbalse::RecCotaInicial(Schema<TCentralDeEmbalse> s) {
  AgregarRealConLugar(s, "hIni", &TCentralDeEmbalse::hIni, &TCentralDeEmbalse::lugares, {0}, "0.0");
}

// hmin is checked first because it is the lower limit for hmax, and hmax in turn is the upper
// limit for hDescarga.
void TCentralDeEmbalse::ValidarFicha(const TFichaDeEmbalse& f) const {
  const std::string objeto = ObjetoDeFicha(*this, f);
  ExigirClaveEnRango(f.lugares, objeto, "hmin", f.hmin, -kCotaMaxima, kCotaMaxima);
  ExigirClaveEnRango(f.lugares, objeto, "hmax", f.hmax, f.hmin, kCotaMaxima);
  ExigirRendimientoHidraulico(f.lugares, objeto, "ren", f.ren);
  // The tailwater stays below the lake: above hmax no level of the lake gives a head.
  if (!(f.hDescarga >= -kCotaMaxima && f.hDescarga <= f.hmax))
    RechazarClave(f.lugares, objeto, "hDescarga", f.hDescarga,
                  "el nivel de descarga debe estar entre -10000 y hmax = " + NRealToStrGeneral(f.hmax, 10));
}

void TCentralDeEmbalse::ExigirCotaInicialEnFichas(bool enOptimizacion) const {
  if (!lpd || !globs) return;
  // Sheets of another class and a missing sheet are passed over. An hIni of 72 against a sheet
  // from 60 to 70 is rejected with that sheet's date, but the error is located at the plant's own
  // hIni key.
  const auto exigir = [this](const TFichaLPD* fl) {
    const auto* f = dynamic_cast<const TFichaDeEmbalse*>(fl);
    if (f == nullptr || (hIni >= f->hmin && hIni <= f->hmax)) return;
    RechazarClave(lugares, ClaseNombre(), "hIni", hIni,
                  "la cota inicial debe estar entre hmin = " + NRealToStrGeneral(f->hmin, 10) + " y hmax = " +
                      NRealToStrGeneral(f->hmax, 10) + " de la ficha del " +
                      (f->fecha ? f->fecha->AsStr() : std::string("?")) + ", vigente donde se usa");
  };
  // The sheet in force at date d and, with hasta, every later one that comes into force by then.
  const auto desde = [&](const TFecha* d, const TFecha* hasta) {
    int32_t i = -1, iSiguiente = -1;
    TFichaLPD *f = nullptr, *fs = nullptr;
    lpd->BuscarFichaVigente(i, iSiguiente, f, fs, d != nullptr ? d->dt : 0.0, 0);
    exigir(f);
    if (hasta == nullptr || i < 0) return;
    // The walk stops at the first sheet dated after hasta, which relies on the sheets being in
    // date order; a sheet without a date ends it too. One dated exactly at hasta is still checked.
    for (int32_t j = lpd->SiguienteHabilitada(i); j >= 0; j = lpd->SiguienteHabilitada(j)) {
      const TFichaLPD* fj = lpd->GetFicha(j);
      if (!fj->fecha || fj->fecha->dt > hasta->dt) break;
      exigir(fj);
    }
  };
  desde(globs->fechaIniSim.get(), nullptr);
  // An optimisation adds every sheet that comes into force within its horizon, whereas the
  // simulation start needs only the sheet in force on that date.
  if (enOptimizacion) desde(globs->fechaIniOpt.get(), globs->fechaFinOpt.get());
}

// Sets the owner even on an existing list, so that it points to this plant, but keeps a sheet
// class that was already chosen.
void TCentralDeEmbalse::PrepararListaDeFichas(const std::type_info& clase) {
  if (!lpd) lpd = std::make_unique<TFichasLPD>(capa, "lpd", this, clase);
  lpd->propietario = this;
  if (lpd->claseDeFicha == nullptr) lpd->claseDeFicha = &clase;
}

void TCentralDeEmbalse::PrepararModelo() {
  setCoeficientesRedQE(0.0, 0.0);
  dh_RedQE = 0.0;
  poliCotaVolumen = std::make_unique<TPoliR>(2);
  poliCrecidaPorCota = std::make_unique<TPoliR>(2);
  poliCrecidaPorCotaYAportes = std::make_unique<TPoliR>(2);
}

// Does not return. It names the plant and the date of the sheet in force, or "?" when there is no
// sheet or it has no date.
void TCentralDeEmbalse::rechazarFichaDe(const char* clase, const std::string& motivo) const {
  const TFichaDeEmbalse* f = ficha();
  const std::string fecha = f != nullptr && f->fecha ? f->fecha->AsStr() : std::string("?");
  throw std::runtime_error(std::string(clase) + ".cambioFichaPD: central \"" + nombre + "\", ficha del " + fecha + ": " +
                           motivo);
}

// Must run before AjustarCrecidaYVertedero, which converts levels with the model fitted here. The
// polynomials are created on demand, so it also works when PrepararModelo has not run.
void TCentralDeEmbalse::AjustarCurvaDeLaFicha(const TFichaDeEmbalse& f, const char* clase) {
  if (!poliCotaVolumen) poliCotaVolumen = std::make_unique<TPoliR>(2);
  if (!poliCrecidaPorCota) poliCrecidaPorCota = std::make_unique<TPoliR>(2);
  if (!poliCrecidaPorCotaYAportes) poliCrecidaPorCotaYAportes = std::make_unique<TPoliR>(2);
  const auto [vmin, vmed, vmax] =
      VolumenesDeLaCurva(*poliCotaVolumen, f.hmin, f.hmax, f.PuntosCotaVolumen_h, f.PuntosCotaVolumen_V);
  // Energy per cubic metre and metre of head [MWh].
  coefRen = f.ren * 1000 * 9.8 / 3.6e9;
  // The level-volume parabola through the three volumes and its inverse (refused when the area
  // would shrink with the level or the volume would vanish before hmin).
  if (!AjustarModeloCotaVolumen(f.hmin, f.hmax, vmin, vmed, vmax, nombre))
    rechazarFichaDe(clase, "el volumen no crece con la cota (revise PuntosCotaVolumen_h y PuntosCotaVolumen_V)");
}

// Fits the target level as a function of the inflow, so the inflows are the abscissas. The caller
// must keep n within the length of both lists, since the spans are built without a check.
void TCentralDeEmbalse::AjustarCrecidaPorCotaYAportes(const TFichaDeEmbalse& f, size_t n) {
  poliCrecidaPorCotaYAportes->ajustarMinimosCuadrados(
      2, std::span<const NReal>(f.PuntosControlCrecidaPorCotaYAportes_QA.data(), n),
      std::span<const NReal>(f.PuntosControlCrecidaPorCotaYAportes_h.data(), n));
}

void TCentralDeEmbalse::AjustarCrecidaYVertedero(const TFichaDeEmbalse& f) {
  // Flood control by level: outflow at the start, middle and full flood-control levels.
  V_inicio = VolumenDeCota(f.cotaControlCrecida_Inicio);
  V_pleno = VolumenDeCota(f.cotaControlCrecida_Pleno);
  // The abscissas are volumes and not levels, so the polynomial can be evaluated directly on the
  // stored volume. Three distinct points determine a parabola, so it passes through the three
  // outflows.
  const NReal xs[3] = {V_inicio, VolumenDeCota(f.cotaControlCrecida_Medio), V_pleno};
  const NReal ys[3] = {f.QE_ControlDeCrecidaInicio, f.QE_ControlDeCrecidaMedio, f.QE_ControlDeCrecidaAPleno};
  poliCrecidaPorCota->ajustarMinimosCuadrados(2, xs, ys);
  // Spillway thresholds: volumes at the levels where it starts to pass water and passes QMV1.
  V_MV0 = VolumenDeCota(f.cotaMV0);
  V_MV1 = VolumenDeCota(f.cotaMV1);
  dV_MV = V_MV1 - V_MV0;
}

// Needs a sheet in force and the step's V and h_real. It leaves in Vs_SinErogado and hs_SinErogado
// the state the lake would reach if it released nothing, which the flood and valuation methods
// start from.
void TCentralDeEmbalse::CalcularAportesYPerdidasDelLago(NReal factor) {
  const TFichaDeEmbalse& f = *ficha();
  QAportesP = 0.0;
  if (fuenteDeAportes && idBorneAportes >= 0 && static_cast<size_t>(idBorneAportes) < fuenteDeAportes->bornera.size())
    QAportesP = fuenteDeAportes->bornera[static_cast<size_t>(idBorneAportes)];
  QAportesP *= factor;
  // The negated test turns a NaN into zero along with the negative inflows.
  if (!(QAportesP > 0)) QAportesP = 0.0;
  QFiltracion = f.flg_CalcularFiltracionDelLago ? f.filtracion_Ca + f.filtracion_Cb * (h_real - f.hmin) : 0.0;
  QEvaporacion = f.flg_CalcularEvaporacionDelLago
                     ? TasaEvaporacionLago(globs->mes, QAportesP, f.QaMuySeco) * AreaDeCota(h_real)
                     : 0.0;
  const NReal seg = globs->SegundosDelPaso;
  // A flow in m3/s times the seconds of the step, over 1e6, gives hm3: 100 m3/s during 3600 s are
  // 0.36 hm3.
  VAportes = seg * QAportesP / 1e6;
  VPerdidas = seg * (QFiltracion + QEvaporacion) / 1e6;
  // The losses may not take the lake below its minimum. With V = 10.5 and V_min = 10, losses of
  // 0.8 are cut to 0.49999. The outer maximum keeps them at zero when V is already at the minimum.
  VPerdidas = std::max(std::min(VPerdidas, V - V_min - kHolguraSobreVolumenMinimo_hm3), 0.0);
  Vs_SinErogado = std::max(V_min, V + VAportes - VPerdidas);
  hs_SinErogado = CotaDeVolumen(Vs_SinErogado);
}

// Needs Vs_SinErogado up to date and at least three control points, because the third one, index
// 2, marks the end of the fitted range.
NReal TCentralDeEmbalse::VolumenDeCrecidaPorCotaYAportes(NReal Q) const {
  const TFichaDeEmbalse& f = *ficha();
  return VolumenSobreCotaObjetivo(CotaDeVolumen(Vs_SinErogado), Q, f.PuntosControlCrecidaPorCotaYAportes_QA[2],
                                  f.PuntosControlCrecidaPorCotaYAportes_h[2], *poliCrecidaPorCotaYAportes);
}

NReal TCentralDeEmbalse::ErogadoControlCrecidaPorCota(NReal V0) const {
  // The leading :: is needed: inside the class the plain name finds this method and hides the free
  // function. The flow passed is the net inflow, after evaporation and filtration.
  return ::ErogadoControlCrecidaPorCota(V0, QAportesP - QEvaporacion - QFiltracion, globs->SegundosDelPaso, V_inicio,
                                        V_pleno, ficha()->QE_ControlDeCrecidaAPleno, *poliCrecidaPorCota);
}

NReal TCentralDeEmbalse::ErogadoGuardado() const {
  // Reads the next step's cells, while GuardarValorMarginal and AcumularValorMarginal write those
  // of the current step. Without a cell the stored outflow counts as zero.
  const NReal* c = CeldaAux(globs->auxRealesDelPasoSiguiente.get(), *globs, iauxr);
  return c != nullptr ? *c : 0.0;
}

// Values the next volume over the range the step can reach, using the future cost at kPasoOpt + 1.
// With V_min = 10, V_max = 100, Vs_SinErogado = 80 and turbinable = 15, the limits passed are 65
// and 80. With plants upstream the upper one becomes 100, since their releases can raise the lake
// above 80. Returns the volume without releases, capped at V_max.
NReal TCentralDeEmbalse::ValorizarVolumenSiguiente(NReal turbinable, NReal fAct) {
  const TFichaDeEmbalse& f = *ficha();
  const bool conAguasArriba = f.centralesAguasArriba && f.centralesAguasArriba->Count() > 0;
  const NReal arriba = std::min(Vs_SinErogado, V_max);
  valorizacion.Calcular(*globs->CF, ixr, globs->kPasoOpt + 1, V_min, V_max, std::max(V_min, arriba - turbinable),
                        conAguasArriba ? V_max : arriba, fAct);
  return arriba;
}

void TCentralDeEmbalse::AnularErogado() {
  // energiaDelPaso is cleared as well because LeerErogado derives the turbined volume from it.
  QErogado = QEmemoria = VErogado = QVertido = Vertimiento = VVertido = QTurbinado = VTurbinado = energiaDelPaso = 0.0;
}

void TCentralDeEmbalse::RegistrarVolumen(TAdminEstados& CF, int32_t n, const std::string& clave) {
  CF.Registrar_Continua(ixr, V_min, V_max, n, nombre + "_Vol", "Hm3", clave);
  // The state is the volume, and the level is offered as an auxiliary scale. The lambda keeps a
  // pointer to this plant, so the plant must outlive its use by CF, and it converts with the model
  // in force at the time of the call.
  CF.Registrar_ContinuaAux(ixr, nombre + "_Cota", "m", [this](NReal v) { return CotaDeVolumen(v); });
}

// The row holds Emax minus the energy of the step, power times duration added over the time bands.
// Bands of 5 and 19 hours with Emax = 1000 load -5, -19 and the constant 1000. An index of zero or
// below means that the plant has no such row.
void TCentralDeEmbalse::CargarTopeDeEnergia(TSimplex& spx, NReal Emax) const {
  if (iresEMax <= 0) return;
  for (int32_t k = 0; k < globs->NPostes; ++k)
    spx.ponerElemento(iresEMax, ivar + k, -globs->durpos[static_cast<size_t>(k)]);
  spx.ponerElemento(iresEMax, spx.nc, Emax);
}

// energiaDelPaso must be set before the call, since the turbined volume is that energy times
// kVolumen; only the spill is read from the simplex here. A total of 0.36 hm3 in 3600 s gives 100
// m3/s.
void TCentralDeEmbalse::LeerErogado(const TSimplex& spx, NReal kVolumen) {
  const NReal seg = globs->SegundosDelPaso;
  VVertido = 0.0;
  for (int32_t k = 0; k < nPorPoste(); ++k) VVertido += spx.valorVariable(ivarVertimiento + k);
  Vertimiento = VVertido;
  VTurbinado = energiaDelPaso * kVolumen;
  VErogado = VTurbinado + VVertido;
  QVertido = 1e6 * VVertido / seg;
  QTurbinado = 1e6 * VTurbinado / seg;
  QErogado = 1e6 * VErogado / seg;
}

void TCentralDeEmbalse::LeerSegmentos(const TSimplex& spx) {
  // The segment variables are increments above valorizacion.x0, so the valuation must be the one
  // used to load this same problem. With x0 = 65 and segments of 10 and 2, the next volume is 77.
  Vsiguiente = valorizacion.x0;
  for (int32_t i = 0; i < nSegmentosLP; ++i) Vsiguiente += spx.valorVariable(ivarSegmentos + i);
}

// Bands and segments are numbered from 1 in the names. For any other column it returns false and
// leaves s untouched, so the caller can go on to its own columns.
bool TCentralDeEmbalse::NombreColumnaDePotenciaOSegmento(int32_t j, std::string& s) const {
  if (EnRango(j, ivar, globs->NPostes)) {
    s = nombre + "_P[MW]" + std::to_string(j - ivar + 1);
    return true;
  }
  if (nSegmentosLP > 0 && EnRango(j, ivarSegmentos, nSegmentosLP)) {
    s = nombre + "_Xs_VolumenEmbalsado[hm3]_Tramo" + std::to_string(j - ivarSegmentos + 1);
    return true;
  }
  return false;
}

int32_t TCentralDeEmbalse::nPorPoste() const {
  const TFichaDeEmbalse* f = ficha();
  // Spill takes one variable per time band when the minimum flow is imposed band by band,
  // otherwise a single one for the step; LeerErogado adds up exactly this many.
  return f != nullptr && f->ImponerQminPorPoste ? globs->NPostes : 1;
}

// Volume that would not fit in the lake if it released nothing and the upstream plants released
// their maximum. With 95 in the lake, 10 from upstream and V_max = 100, the excess is 5.
NReal TCentralDeEmbalse::VExcedenteSobreVmax(int32_t profundidad) const {
  const TFichaDeEmbalse* f = ficha();
  const NReal aguasArriba = f != nullptr ? ErogableMaximoAguasArriba(f->centralesAguasArriba.get(), profundidad) : 0.0;
  return std::max(Vs_SinErogado + aguasArriba - V_max, 0.0);
}

NReal TCentralDeEmbalse::cotaDescarga() const { return CotaDescargaDe(ficha()); }

TGeneradorHidraulico* TCentralDeEmbalse::centralLagoDescarga() const { return CentralLagoDescargaDe(ficha()); }

bool TCentralDeEmbalse::erogadoPorPoste() const { return ficha() != nullptr && ficha()->ImponerQminPorPoste; }

NReal TCentralDeEmbalse::FactorDisponibilidad(int32_t) const { return ficha() != nullptr ? ficha()->fDispo : 0.0; }

NReal TCentralDeEmbalse::TiempoDeReparacionHoras(int32_t) const {
  return ficha() != nullptr ? ficha()->tRepHoras : 0.0;
}

NReal TCentralDeEmbalse::PotenciaFirme() {
  const TFichaDeEmbalse* f = ficha();
  return f != nullptr ? nUnidadesOperables(0) * f->Pmax_Gen * f->ren : 0.0;
}

// Overwrites the cell of the current step, whereas AcumularValorMarginal adds to it. The
// accumulated form needs a cell that starts at zero: outflows of 200 and 100 with weights 0.25 and
// 0.75 leave 125.
void TCentralDeEmbalse::GuardarValorMarginal() {
  if (!guardaErogado()) return;
  if (NReal* c = CeldaAux(globs->auxRealesDelPaso.get(), *globs, iauxr)) *c = QErogado;
}

void TCentralDeEmbalse::AcumularValorMarginal(NReal peso) {
  if (!guardaErogado()) return;
  if (NReal* c = CeldaAux(globs->auxRealesDelPaso.get(), *globs, iauxr)) *c += peso * QErogado;
}

// Writes the state as a level, although the state variable itself is the volume.
void TCentralDeEmbalse::EscribirEstadoOpt(std::ostream& f) { f << '\t' << NRealToStrGeneral(CotaDeVolumen(V), 6); }
void TCentralDeEmbalse::EscribirValorOpt(std::ostream& f) { f << '\t' << NRealToStrGeneral(CV_aguaDec, 6); }
