/*
 * Turns a weekly profile of hourly limits and price adders into averages for the blocks of the
 * step, then trades through one column per block. The draw only leaves a unit count and a scale
 * factor; the block limits and prices are built afterwards, when the step is prepared, and have to
 * be ready before coefficients and bounds are loaded. Sources that multiply the limits belong to
 * the sheet, so their terminal indices are resolved again at each change of sheet, while their
 * values are read at every step. With no units available the block arrays stay at zero and no
 * columns are used.
 */
#include "actors/uMercadoSpotConDetalleHorarioSemanal.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <ostream>

#include "actors/uDemandas.h"
#include "actors/unodos.h"
#include "model/uauxiliares.h"

// Takes no multiplier sources; without them PrepararPaso_ps multiplies the limits by 1.
TFichaMercadoSpotDetalleHorarioSemanal::TFichaMercadoSpotDetalleHorarioSemanal(
    int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_, NReal fDisp_,
    TDAofNReal Pmins_, TDAofNReal Pmaxs_, TDAofNReal deltaCosto_)
    : TFichaLPD(capa_, std::move(fecha_), std::move(periodicidad_)),
      fDisp(fDisp_),
      Pmins(std::move(Pmins_)),
      Pmaxs(std::move(Pmaxs_)),
      deltaCosto(std::move(deltaCosto_)) {}

void TFichaMercadoSpotDetalleHorarioSemanal::Rec(Schema<TFichaMercadoSpotDetalleHorarioSemanal> s) {
  TFichaLPD::Rec(s);
  using F = TFichaMercadoSpotDetalleHorarioSemanal;
  s.add("fDisp", &F::fDisp, {0}, "0.0");
  s.add("Pmins", &F::Pmins, {0}, "[0| ]");
  s.add("Pmaxs", &F::Pmaxs, {0}, "[0| ]");
  s.add("deltaCosto", &F::deltaCosto, {0}, "[0| ]");
  s.add("multPMin", &F::multPMin, {0});
  s.add("borneMultPmin", &F::borneMultPmin, {0}, "");
  s.add("multPMax", &F::multPMax, {0});
  s.add("borneMultPmax", &F::borneMultPmax, {0}, "");
}

std::string TFichaMercadoSpotDetalleHorarioSemanal::InfoAd() const {
  // An empty array shows a mean of 0 and never reaches vpromedio.
  auto media = [](const TDAofNReal& v) { return v.empty() ? 0.0 : vpromedio(v); };
  return "PMín media= " + NRealToStrGeneral(media(Pmins), 10) + " MW, " + "PMáx media= " +
         NRealToStrGeneral(media(Pmaxs), 10) + " MW, " + "fDisp= " + NRealToStrGeneral(fDisp, 10) + " p.u. " +
         "deltaCostoMedio= " + NRealToStrGeneral(media(deltaCosto), 10) + " p.u.";
}

void TFichaMercadoSpotDetalleHorarioSemanal::EscribirFilaParametros(std::ostream& f) const {
  f << NRealToStrGeneral(fDisp, 10);
}

// ---------------------------------------------------------------------------------------------

void TMercadoSpotDetalleHorarioSemanal::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TBaseMercadoSpot::PrepararMemoria(catalogo, globs_);
  pa = nullptr;
  const auto n = static_cast<size_t>(std::max<int32_t>(globs->NPostes, 0));
  cv.assign(n, 0.0);
  PMinDisponible.assign(n, 0.0);
  PMaxDisponible.assign(n, 0.0);
  // PrepararPaso_ps indexes these arrays with an hour from 0 to 167 and no test of its own, so the
  // lengths have to be settled here. Sheets of another class are passed over.
  for (int32_t i = 0; i < lpd->Count(); ++i)
    if (auto* f = dynamic_cast<TFichaMercadoSpotDetalleHorarioSemanal*>(lpd->GetFicha(i))) {
      ExigirEntradasSemanales(*this, *f, "Pmins", f->Pmins.size());
      ExigirEntradasSemanales(*this, *f, "Pmaxs", f->Pmaxs.size());
      ExigirEntradasSemanales(*this, *f, "deltaCosto", f->deltaCosto.size());
    }
}

void TMercadoSpotDetalleHorarioSemanal::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TBaseMercadoSpot::RegistrarFichas(catalogo);
  lpd->expandirFichas(catalogo, globs);
  lpd->RegistrarEnActualizador<TFichaMercadoSpotDetalleHorarioSemanal>(this, *globs->actualizadorFichas, &pa);
  // Each sheet can name other sources and terminals, so indices resolved for one sheet mean
  // nothing for the next.
  lpd->metodoCambioFicha = [this] { cambioFicha(); };
}

void TMercadoSpotDetalleHorarioSemanal::cambioFicha() {
  // Cleared before anything else, so a sheet without multipliers does not inherit the indices of
  // the previous one.
  idBorneMultPMin = idBorneMultPMax = -1;
  if (pa == nullptr) return;
  if (pa->multPMin) idBorneMultPMin = ResolverBorneDeActor(*pa->multPMin, pa->borneMultPmin, *this);
  if (pa->multPMax) idBorneMultPMax = ResolverBorneDeActor(*pa->multPMax, pa->borneMultPmax, *this);
}

void TMercadoSpotDetalleHorarioSemanal::PubliVars() {
  TBaseMercadoSpot::PubliVars();
  PublicarVariableVNR("cv", "[USD/MWh]", 6, 1, &cv, true, false);
}

int32_t TMercadoSpotDetalleHorarioSemanal::HoraDeLaSemanaDelPaso() const {
  const TFecha& t0 = *globs->FechaInicioDelPaso;
  // The whole part of dt is the day and its fraction the time. With Sunday as 0, a step that
  // starts on Tuesday at 05:00 gives 2 * 24 + 5 = 53.
  const int64_t dia = static_cast<int64_t>(std::floor(t0.dt));
  return DiaDeLaSemanaDeDia(dia) * 24 + t0.horaDelDia();  // 0 Sunday .. 6 Saturday
}

void TMercadoSpotDetalleHorarioSemanal::SortearDisponibilidad(bool sortear) {
  TDisponibilidadMercado d = SortearDisponibilidadMercado(*this, sortear, pa->fDisp, kTiempoDeReparacionComercioHoras);
  // The draw works as all or nothing here: if 1 of 3 operable units comes out available, the count
  // and the factor go back to 3, and only a draw of 0 takes the market out. The forced and undrawn
  // cases are left as they came.
  if (sortear && !globs->ObligarDisponibilidad_1_Vigente && d.n > 0) {
    d.n = nUnidadesOperables(0);
    d.factor = d.n;
  }
  NMaquinasDisponibles = d.n;
  factorDisponible = d.factor;
}

void TMercadoSpotDetalleHorarioSemanal::PrepararPaso_ps() {
  const TFichaMercadoSpotDetalleHorarioSemanal& s = *pa;
  // The hour loop accumulates into these arrays, so they start at zero; after the early return the
  // zeros are what the step reports.
  std::fill(PMinDisponible.begin(), PMinDisponible.end(), 0.0);
  std::fill(PMaxDisponible.begin(), PMaxDisponible.end(), 0.0);
  std::fill(cv.begin(), cv.end(), 0.0);
  if (NMaquinasDisponibles <= 0) return;
  const auto& poste = globs->posteDeHora;
  // The small subtraction absorbs rounding: 168.0000000001 hours count as 168, not 169. A true
  // fraction still counts as a whole hour.
  const int32_t nh = static_cast<int32_t>(std::ceil(globs->HorasDelPaso - 1e-9));
  int32_t ih = HoraDeLaSemanaDelPaso();
  for (int32_t h = 0; h < nh; ++h) {
    // Hours beyond the end of the map go to block 0. Block numbers in the map have to be below
    // NPostes, the size of the arrays.
    const auto k = static_cast<size_t>(h < static_cast<int32_t>(poste.size()) ? poste[static_cast<size_t>(h)] : 0);
    const auto i = static_cast<size_t>(ih);
    PMinDisponible[k] += s.Pmins[i] * factorDisponible;
    PMaxDisponible[k] += s.Pmaxs[i] * factorDisponible;
    cv[k] += s.deltaCosto[i];
    // Saturday 23:00 is hour 167 and Sunday 00:00 follows, so a step may cross the end of the week
    // or last longer than one.
    ih = ih == 167 ? 0 : ih + 1;
  }
  // One multiplier value holds for the whole step; it scales the limits but not the price adder.
  const NReal mMin = pa->multPMin && idBorneMultPMin >= 0 ? pa->multPMin->bornera[static_cast<size_t>(idBorneMultPMin)] : 1.0;
  const NReal mMax = pa->multPMax && idBorneMultPMax >= 0 ? pa->multPMax->bornera[static_cast<size_t>(idBorneMultPMax)] : 1.0;
  const NReal precio = PrecioDeLaFuente();
  for (size_t k = 0; k < cv.size(); ++k) {
    // Each hour added its MW once, so dividing by the block's hours gives the mean: 10, 10, 20 and
    // 20 MW in a block of 4 h sum to 60 and average 15. The adder is averaged the same way before
    // the source price is added, so a sum of 12 with a price of 50 gives 12 / 4 + 50 = 53. Block
    // durations must not be zero.
    const NReal inv = 1.0 / globs->durpos[k];
    PMinDisponible[k] *= inv * mMin;
    PMaxDisponible[k] *= inv * mMax;
    cv[k] = cv[k] * inv + precio;
  }
}

void TMercadoSpotDetalleHorarioSemanal::CargarCoeficientesLP(TSimplex& spx) {
  if (NMaquinasDisponibles <= 0) return;
  const int32_t fila = iresNodo();
  for (int32_t k = 0; k < globs->NPostes; ++k) {
    const auto kk = static_cast<size_t>(k);
    spx.ponerElemento(fila + k, ivar + k, 1.0);
    // The price differs by block: 53 USD/MWh over 4 h gives -212 per MW bought.
    spx.ponerElemento(spx.nf, ivar + k, -cv[kk] * globs->durpos[kk]);
  }
}

void TMercadoSpotDetalleHorarioSemanal::FijarCotasLP(TSimplex& spx) {
  if (NMaquinasDisponibles <= 0) return;
  for (int32_t k = 0; k < globs->NPostes; ++k)
    AcotarPotencia(spx, ivar + k, PMinDisponible[static_cast<size_t>(k)], PMaxDisponible[static_cast<size_t>(k)]);
}

void TMercadoSpotDetalleHorarioSemanal::LeerSolucionLP(TSimplex& spx) {
  cdp = 0.0;
  std::fill(Costo.begin(), Costo.end(), 0.0);
  if (NMaquinasDisponibles <= 0) {
    InformarIndisponible();
    return;
  }
  for (size_t k = 0; k < P.size(); ++k) {
    const int32_t j = ivar + static_cast<int32_t>(k);
    LeerPotencia(k, spx.valorVariable(j), spx.costoReducido(j));
    // Repeats the price and duration of the objective coefficient with the opposite sign, so a
    // purchase at a positive price shows as a positive cost and a sale as a negative one.
    Costo[k] = P[k] * cv[k] * globs->durpos[k];
    cdp += Costo[k];
  }
}

// The limits written are those of the step, after averaging, availability and multipliers, whereas
// TMercadoSpot writes the per-unit limits of its sheet.
void TMercadoSpotDetalleHorarioSemanal::VolcarDatosDelPaso(std::ostream& f, char separador) {
  TBaseMercadoSpot::VolcarDatosDelPaso(f, separador);
  auto v = [](const TDAofNReal& a) {
    std::string s;
    for (size_t k = 0; k < a.size(); ++k) s += (k > 0 ? ", " : "") + NRealToStrFixed(a[k], 15, 3);
    return s;
  };
  f << separador << "cv[USD/MWh]= " << v(cv) << '\n';
  f << separador << "PMinDispPorPoste[MW]= " << v(PMinDisponible) << '\n';
  f << separador << "PMaxDispPorPoste[MW]= " << v(PMaxDisponible) << '\n';
}

void uMercadoSpotConDetalleHorarioSemanal_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uActorNodal_Inicializar();
    RegistrarClase<TMercadoSpotDetalleHorarioSemanal>("TMercadoSpotDetalleHorarioSemanal");
    RegistrarClase<TFichaMercadoSpotDetalleHorarioSemanal>("TFichaMercadoSpotDetalleHorarioSemanal");
  });
}
