/*
 * Models one hydro plant in the dispatch linear program, from reading its dated sheets to
 * publishing results. When a sheet takes over, its efficiency and tailwater coefficients are
 * turned into working factors; each step then derives inflow, net head, energy per m3 and
 * available power, and writes them into the program as power columns, a spill column and a water
 * balance row. The solution is read back as power, volumes and flows. The resulting outflow,
 * damped, sets the head of the next iteration and is kept in an auxiliary table between steps, so
 * preparation, loading, reading and damping must run in that order.
 */
#include "hydro_renewables/uHidroDePasada.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <ostream>
#include <stdexcept>

#include "actors/uDemandas.h"
#include "actors/unodos.h"
#include "hydro_renewables/uHidraulicaComun.h"
#include "model/uactualizadorlpd.h"
#include "model/uauxiliares.h"
#include "model/uparseadorsupersimple.h"
#include "state/uEstados.h"

namespace {

// Weight of the outflow memory in the damped outflow of the next iteration [-].
constexpr NReal kPesoMemoria = 0.7;
// Upper bound of the spill column [hm3].
constexpr NReal kVertimientoMaximo_hm3 = 9000000;

std::string general(NReal x) { return NRealToStrGeneral(x, 10); }

}  // namespace

// ----- The sheet ----------------------------------------------------------------------------------

TFichaHidroDePasada::TFichaHidroDePasada() : centralesAguasArriba(std::make_unique<TListaCentralesAguasArriba>()) {}

// The upstream list is created empty rather than left null; DespuesDeLeer restores the same
// condition for sheets read from a file that gave none.
TFichaHidroDePasada::TFichaHidroDePasada(int32_t capa_, std::unique_ptr<TFecha> fecha_,
                                         std::unique_ptr<TPeriodicidad> periodicidad_)
    : TFichaLPD(capa_, std::move(fecha_), std::move(periodicidad_)),
      centralesAguasArriba(std::make_unique<TListaCentralesAguasArriba>(capa_, "centralesAguasArriba")) {}

void TFichaHidroDePasada::Rec(Schema<TFichaHidroDePasada> s) {
  using F = TFichaHidroDePasada;
  // The numbers in braces are file versions: the first is where the key starts, the second, if
  // present, where it stops applying.
  TFichaLPD::Rec(s);
  // Keys are found by name; the older layouts differ in which keys they hold. A key newer than
  // the file takes its default, so a newer declaration comes before an older one of the field.
  s.add("AreaCuenca_ha", &F::AreaCuenca_ha, {104}, "0.0");
  s.add("hDescarga", &F::hDescarga, {0}, "0.0");
  s.add("cv_agua_USD_Hm3", &F::cv_agua_USD_Hm3, {35}, "0.0");
  s.add("cv_agua_USD_MWh", &F::cv_agua_USD_MWh, {0, 35}, "0.0");
  s.add("hToma", &F::hToma, {0}, "0.0");
  s.add("caQE", &F::caQE, {0}, "0.0");
  s.add("cbQE", &F::cbQE, {0}, "0.0");
  s.add("ren", &F::ren, {0}, "0.0");
  s.add("Pmax_Gen", &F::Pmax_Gen, {0}, "0.0");
  s.add("Qmax_Turb", &F::Qmax_Turb, {0}, "0.0");
  // The minimum head has two declarations because its default changed: 0.0 for files from version
  // 35, 0.1 for those from 30 up to it. Swapping the two lines would break the newer-first order.
  s.add("SaltoMinimoOperativo", &F::SaltoMinimoOperativo, {35}, "0.0");
  s.add("SaltoMinimoOperativo", &F::SaltoMinimoOperativo, {30, 35}, "0.1");
  s.add("fDispo", &F::fDispo, {0}, "0.0");
  s.add("tRepHoras", &F::tRepHoras, {14}, "0.0");
  s.add("central_lagoDescarga", &F::central_lagoDescarga, {0});
  s.add("centralesAguasArriba", &F::centralesAguasArriba, {0});
  s.add("HayRestriccionEmaxPasoDeTiempo", &F::HayRestriccionEmaxPasoDeTiempo, {0}, "F");
  s.add("EmaxPasoDeTiempo", &F::EmaxPasoDeTiempo, {0}, "0.0");
  s.add("PagoPorDisponibilidad_USD_MWh", &F::PagoPorDisponibilidad_USD_MWh, {98}, "0.0");
  s.add("PagoPorEnergia_USD_MWh", &F::PagoPorEnergia_USD_MWh, {98}, "0.0");
}

void TFichaHidroDePasada::AntesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::AntesDeLeer(version, idHilo);
  // Clears the fields whose keys exist only from version 98 or 104 before the keys are read.
  PagoPorDisponibilidad_USD_MWh = PagoPorEnergia_USD_MWh = AreaCuenca_ha = 0.0;
}

void TFichaHidroDePasada::DespuesDeLeer(int32_t v, int32_t idHilo) {
  TFichaLPD::DespuesDeLeer(v, idHilo);
  if (!centralesAguasArriba) centralesAguasArriba = std::make_unique<TListaCentralesAguasArriba>(capa, "centralesAguasArriba");
  // Older files gave the water value per MWh. That figure is not converted, so their plants run
  // with a zero value per hm3.
  if (v < 35) cv_agua_USD_Hm3 = 0.0;
  // Replaces whatever defaults the schema gave for these two fields, such as the 0.0 of tRepHoras.
  if (v < 14) {
    tRepHoras = 48;
    SaltoMinimoOperativo = 0.1;
  }
}

std::string TFichaHidroDePasada::InfoAd() const {
  return "PMáxGen= " + general(Pmax_Gen) + " MW, " + "QMáxTurb= " + general(Qmax_Turb) + " m^3/s, " + "ren= " +
         general(ren) + " p.u., " + "fDisp= " + general(fDispo) + " p.u., " + "tRep= " + general(tRepHoras) + "h, " +
         "hToma= " + general(hToma) + " m, " + "hDescarga= " + general(hDescarga) + "m";
}

void TFichaHidroDePasada::EscribirFilaParametros(std::ostream& f) const {
  // The column order matches the order of the same quantities in InfoAd, with tabs between values
  // and none at the end.
  const NReal v[] = {Pmax_Gen, Qmax_Turb, ren, fDispo, tRepHoras, hToma, hDescarga};
  for (size_t k = 0; k < std::size(v); ++k) f << (k > 0 ? "\t" : "") << general(v[k]);
}

// ----- The plant: keys and reading ------------------------------------------------------------------

THidroDePasada::THidroDePasada(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                               std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_, std::unique_ptr<TFichasLPD> lpd_,
                               TFuenteAleatoria* fuenteDeAportes_, std::string nombreBorne_)
    : TGeneradorHidraulico(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_), nodo_),
      fuenteDeAportes(fuenteDeAportes_),
      nombreBorne(std::move(nombreBorne_)) {
  // Takes ownership of the sheets. A null list becomes an empty one of the right sheet class, so
  // later code can use lpd without testing it, and the owner is set in both cases.
  lpd = std::move(lpd_);
  if (!lpd) lpd = std::make_unique<TFichasLPD>(capa_, "lpd", this, typeid(TFichaHidroDePasada));
  lpd->propietario = this;
}

void THidroDePasada::Rec(Schema<THidroDePasada> s) {
  using H = THidroDePasada;
  TGenerador::Rec(s);
  s.add("lpd", &H::lpd, {0});
  s.add("fuenteDeAportes", &H::fuenteDeAportes, {0});
  s.add("nombreBorne", &H::nombreBorne, {0});
  s.add("flg_FuenteDeEscurrimientos", &H::flg_FuenteDeEscurrimientos, {104}, "F");
  s.add("flg_IgualPotenciaEnTodosLosPostes", &H::flg_IgualPotenciaEnTodosLosPostes, {105}, "F");
}

void THidroDePasada::AntesDeLeer(int32_t version, int32_t idHilo) {
  TGeneradorHidraulico::AntesDeLeer(version, idHilo);
  flg_FuenteDeEscurrimientos = flg_IgualPotenciaEnTodosLosPostes = false;
}

void THidroDePasada::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TGeneradorHidraulico::DespuesDeLeer(version, idHilo);
  // The sheet pointer is not part of the file. It stays null until the updater registered in
  // RegistrarFichas sets it, which is why many methods here test pa first.
  pa = nullptr;
  if (!lpd) lpd = std::make_unique<TFichasLPD>(capa, "lpd", this, typeid(TFichaHidroDePasada));
  lpd->propietario = this;
  if (lpd->claseDeFicha == nullptr) lpd->claseDeFicha = &typeid(TFichaHidroDePasada);
  // Runs over all the sheets at reading time, not just the one in force; cambioFichaPD tests the
  // efficiency again when a sheet takes over.
  for (int32_t i = 0; i < lpd->Count(); ++i)
    if (const auto* f = dynamic_cast<const TFichaHidroDePasada*>(lpd->GetFicha(i))) ExigirRendimiento(*this, *f, "ren", f->ren);
}

// ----- Preparation ------------------------------------------------------------------------------

void THidroDePasada::cambioFichaPD() {
  if (pa == nullptr) return;
  const TFichaHidroDePasada& f = *pa;
  // Written as a negated range so that NaN is refused too. A zero efficiency would make ce zero,
  // and ce is a divisor in the water cost, the balance row and the turbined volume.
  if (!(f.ren > 0 && f.ren <= 1)) {
    const std::string fecha = f.fecha ? f.fecha->AsStr() : std::string("?");
    throw std::runtime_error("THidroDePasada.cambioFichaPD: central \"" + nombre + "\", ficha del " + fecha +
                             ": ren = " + general(f.ren) + ", tiene que ser 0 < ren <= 1");
  }
  if (!rotRep.empty()) FijarParametrosDeFalla(f.fDispo, f.tRepHoras, 0);
  // Energy in MWh from one m3 falling one metre: 1000 kg/m3 times 9.8 m/s2 gives joules, and 3.6e9
  // J make one MWh. With ren = 0.9 it is 2.45e-6, so a 20 m head yields ce = 4.9e-5 MWh/m3, or 49
  // MWh per hm3.
  coefRen = f.ren * 1000 * 9.8 / 3.6e9;
  // Multiplier that PrepararPaso_ps applies to the source value to obtain a flow; an area of
  // 100000 ha gives 1e6 / 2628000, about 0.38. It is computed only when the source gives runoff,
  // and must be refreshed with each sheet because the area may change.
  if (flg_FuenteDeEscurrimientos) factorEscurrimiento = 0.001 * f.AreaCuenca_ha * 100 * 100 / 2628000;
  setCoeficientesRedQE(f.caQE, f.cbQE);
}

void THidroDePasada::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TGeneradorHidraulico::PrepararMemoria(catalogo, globs_);
  // A missing terminal is an error here, never a -1 index later.
  if (!fuenteDeAportes)
    throw std::runtime_error("THidroDePasada: la central \"" + nombre + "\" no tiene fuenteDeAportes");
  idBorneAportes = ResolverBorneDeActor(*fuenteDeAportes, nombreBorne, *this);
  dh_RedQE = 0.0;
}

void THidroDePasada::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TGeneradorHidraulico::RegistrarFichas(catalogo);
  lpd->expandirFichas(catalogo, globs);
  // The updater receives the address of pa and keeps it on the sheet in force; the callback below
  // then recomputes the factors derived from that sheet.
  lpd->RegistrarEnActualizador<TFichaHidroDePasada>(this, *globs->actualizadorFichas, &pa);
  lpd->metodoCambioFicha = [this] { cambioFichaPD(); };
}

void THidroDePasada::RegistrarFunciones(TEvaluadorExpresionesSimples& catalogo) {
  TGeneradorHidraulico::RegistrarFunciones(catalogo);
  // Exposes the plant's energy coefficient to expressions under "CE_" plus its name. It assumes
  // all installed units of the first type at full turbine flow, whether available or not, so it
  // can differ from the ce of the current step. The argument is ignored.
  catalogo.RegistrarFuncion(std::make_shared<TFunc_F_F_OfObject>("CE_" + nombre, [this](NReal) {
    const NInt n = fichaUnidades != nullptr && !fichaUnidades->nUnidades_Instaladas.empty()
                       ? fichaUnidades->nUnidades_Instaladas[0]
                       : 0;
    const NReal q = n * (pa != nullptr ? pa->Qmax_Turb : 0.0);
    return std::max(cotaToma() - cotaDescarga() - calcular_dhRedQE(q), 0.1) * coefRen;
  }));
}

// Claims one slot among the auxiliary reals, for the outflow. The plant adds no real or discrete
// state variable, so the other counters stay untouched.
void THidroDePasada::DimensionarEstado(int32_t&, int32_t&, int32_t& iauxr_, int32_t&) { iauxr = iauxr_++; }

void THidroDePasada::LeerEstadoDesdeCF() {
  // The outflow comes from the table of the following step and seeds both the head calculation and
  // the iteration memory. Without a cell the plant starts from zero outflow.
  const NReal* c = CeldaAux(globs->auxRealesDelPasoSiguiente.get(), *globs, iauxr);
  const NReal q = c != nullptr ? *c : 0.0;
  QErogado = QEmemoria = q;
}

void THidroDePasada::GuardarValorMarginal() {
  if (NReal* c = CeldaAux(globs->auxRealesDelPaso.get(), *globs, iauxr)) *c = QErogado;
}

void THidroDePasada::AcumularValorMarginal(NReal peso) {
  // Adds a weighted share, so several calls with weights that sum to 1 leave the mean outflow in
  // the cell. The cell has to start at zero.
  if (NReal* c = CeldaAux(globs->auxRealesDelPaso.get(), *globs, iauxr)) *c += peso * QErogado;
}

NReal THidroDePasada::PotenciaFirme() { return pa != nullptr ? nUnidadesOperables(0) * pa->Pmax_Gen * pa->ren : 0.0; }

void THidroDePasada::InicioCronica() {
  TGeneradorHidraulico::InicioCronica();
  QErogado = QEmemoria = VVertido = VTurbinado = VErogado = energiaDelPaso = 0.0;
}

void THidroDePasada::SortearDisponibilidad(bool sortear) {
  // With no sheet in force the draw works on zero power, flow and availability.
  const NReal pmax = pa != nullptr ? pa->Pmax_Gen : 0.0, qmax = pa != nullptr ? pa->Qmax_Turb : 0.0;
  SortearTurbinas(*this, sortear, pmax, qmax, pa != nullptr ? pa->fDispo : 0.0, NMaqsDisponibles, PmaxUnidad,
                  QmaxUnidad);
  // Kept apart from the dispatched power because the availability payment in LeerSolucionLP is
  // based on it.
  potenciaEsperada = NMaqsDisponibles * PmaxUnidad;
}

// ----- Step -------------------------------------------------------------------------------------

NReal THidroDePasada::cotaDescarga() const { return CotaDescargaDe(pa); }

TGeneradorHidraulico* THidroDePasada::centralLagoDescarga() const { return CentralLagoDescargaDe(pa); }

// Index reservation, coefficients, bounds and column names all rely on this count, so they have to
// see the same flag and number of blocks.
int32_t THidroDePasada::nColumnasDePotencia() const { return flg_IgualPotenciaEnTodosLosPostes ? 1 : globs->NPostes; }

NReal THidroDePasada::calcular_dhRedQE(NReal QE) const {
  const bool arriba = pa != nullptr && pa->tieneAguasArriba();
  // With upstream plants the total outflow is used; otherwise QAportesP, which must therefore be
  // set beforehand. The result is also stored in the mutable dh_RedQE that is published, so the
  // last call determines the value shown.
  dh_RedQE = TGeneradorHidraulico::calcular_dhRedQE(arriba ? QE : QAportesP);
  return dh_RedQE;
}

void THidroDePasada::PrepararPaso_ps() {
  const TFichaHidroDePasada& f = *pa;
  Cota = f.hToma;
  QAportesP = 0.0;
  const TFuenteAleatoria& fu = *fuenteDeAportes;
  // An index outside the source's terminals leaves the inflow at zero.
  if (idBorneAportes >= 0 && static_cast<size_t>(idBorneAportes) < fu.bornera.size())
    QAportesP = fu.bornera[static_cast<size_t>(idBorneAportes)];
  if (flg_FuenteDeEscurrimientos) QAportesP *= factorEscurrimiento;
  // Negative values and NaN both become zero, since the comparison is false for NaN.
  if (!(QAportesP > 0)) QAportesP = 0.0;
  // Volume of the step in hm3: 50 m3/s over a week of 604800 s gives 30.24.
  VAportes = globs->SegundosDelPaso * QAportesP / 1e6;
  // Net head from the outflow of the previous iteration or, at first, the stored one. The floor of
  // 0.1 m keeps ce positive for the divisions that follow.
  Salto = std::max(f.hToma - cotaDescarga() - calcular_dhRedQE(QErogado), 0.1);
  ce = Salto * coefRen;
  // Converts USD/hm3 to USD/MWh: at 490 USD/hm3 and ce = 4.9e-5 it is 490 / 49 = 10, before the
  // step's factor is applied.
  cv_USD_MWh = f.cv_agua_USD_Hm3 / (1e6 * ce) * globs->fActPaso;
  // Each unit is limited by its flow or by its rated power, whichever is lower. With 100 m3/s and
  // ce = 4.9e-5 the flow allows 17.64 MW; a 15 MW unit is then held to 15, and three units give 45
  // MW.
  Pmax_Central = std::min(QmaxUnidad * ce * 3600, PmaxUnidad) * NMaqsDisponibles;
  turbinando = NMaqsDisponibles >= 1 && f.SaltoMinimoOperativo <= Salto;
}

void THidroDePasada::ReservarIndicesLP(int32_t& ivar_, int32_t&, int32_t& ires_) {
  ivar = ivar_;
  // Power columns come first, then spill. With three blocks and a first free index of 10, power
  // takes 10 to 12, spill 13, and the next actor starts at 14.
  ivarVertimiento = ivar + nColumnasDePotencia();
  ivar_ = ivarVertimiento + 1;
  ires = ires_;
  // The energy cap has a row only if the sheet asks for it; zero marks its absence and is tested
  // wherever the row is used.
  iresEMax = pa->HayRestriccionEmaxPasoDeTiempo ? ires + 1 : 0;
  ires_ = ires + (iresEMax > 0 ? 2 : 1);
}

void THidroDePasada::CargarCoeficientesLP(TSimplex& spx) {
  const TFichaHidroDePasada& f = *pa;
  const int32_t np = globs->NPostes, filaNodo = iresNodo();
  const TDAofNReal& dur = globs->durpos;
  if (flg_IgualPotenciaEnTodosLosPostes) {
    const NReal h = globs->HorasDelPaso;
    // The same column enters the node balance of every block, which is what forces equal power in
    // all of them. Water, cost and energy are then charged once for all the hours of the step.
    for (int32_t k = 0; k < np; ++k) spx.ponerElemento(filaNodo + k, ivar, 1.0);
    spx.ponerElemento(ires, ivar, -h / (1e6 * ce));
    spx.ponerElemento(spx.nf, ivar, -cv_USD_MWh * h);
    if (iresEMax > 0) spx.ponerElemento(iresEMax, ivar, -h);
  } else {
    for (int32_t k = 0; k < np; ++k) {
      const NReal d = dur[static_cast<size_t>(k)];
      spx.ponerElemento(filaNodo + k, ivar + k, 1.0);
      // Water used by 1 MW during the block, in hm3: for 10 h and ce = 4.9e-5 it is 10 / 49, about
      // 0.204. The minus sign makes it an outflow in the balance row.
      spx.ponerElemento(ires, ivar + k, -d / (1e6 * ce));
      spx.ponerElemento(spx.nf, ivar + k, -cv_USD_MWh * d);
      if (iresEMax > 0) spx.ponerElemento(iresEMax, ivar + k, -d);
    }
  }
  spx.ponerElemento(ires, ivarVertimiento, -1.0);
  // Column nc holds the constant term of a row, here the own inflow. Upstream water is added to
  // this same row by cargarAportesAguasArriba.
  spx.ponerElemento(ires, spx.nc, VAportes);
  // Spilled water is charged at the same value per hm3 as the sheet gives for turbined water.
  spx.ponerElemento(spx.nf, ivarVertimiento, -f.cv_agua_USD_Hm3);
  // Together with the negative hours above, the row reads cap minus generated energy, which must
  // not fall below zero.
  if (iresEMax > 0) spx.ponerElemento(iresEMax, spx.nc, f.EmaxPasoDeTiempo);
}

void THidroDePasada::cargarAportesAguasArriba(TSimplex& spx) {
  if (pa != nullptr) CargarAportesAguasArriba(pa->centralesAguasArriba.get(), ires, pa->cv_agua_USD_Hm3, spx);
}

void THidroDePasada::FijarCotasLP(TSimplex& spx) {
  // As an equality, the row makes all arriving water leave in the step; an inequality would let
  // some of it vanish from the balance.
  spx.set_restriccionIgualdad(ires);
  const bool forzado = ForzamientoActivo() && fichaForzamiento != nullptr;
  for (int32_t k = 0; k < nColumnasDePotencia(); ++k) {
    const int32_t j = ivar + k;
    // A plant that cannot turbine is fixed at zero even when a forced power is active. Forcing
    // uses the first value of its sheet for every column, and an empty list counts as zero.
    if (!turbinando)
      spx.set_valorFijo(j, 0.0);
    else if (forzado)
      spx.set_valorFijo(j, fichaForzamiento->P.empty() ? 0.0 : fichaForzamiento->P[0]);
    else
      spx.set_cotaSuperior(j, Pmax_Central);
  }
  spx.set_cotaSuperior(ivarVertimiento, kVertimientoMaximo_hm3);
}

void THidroDePasada::LeerSolucionLP(TSimplex& spx) {
  const TFichaHidroDePasada& f = *pa;
  const size_t np = static_cast<size_t>(globs->NPostes);
  const TDAofNReal& dur = globs->durpos;
  energiaDelPaso = 0.0;
  if (turbinando) {
    if (flg_IgualPotenciaEnTodosLosPostes) {
      const NReal p = spx.valorVariable(ivar);
      // One column for the whole step: its reduced cost spread over the step's hours.
      const NReal lambda = spx.costoReducido(ivar) / globs->HorasDelPaso;
      for (size_t k = 0; k < np; ++k) {
        P[k] = p;
        Lambda_P[k] = lambda;
      }
      energiaDelPaso = p * globs->HorasDelPaso;
    } else {
      for (size_t k = 0; k < np; ++k) {
        P[k] = spx.valorVariable(ivar + static_cast<int32_t>(k));
        // The reduced cost is per MW held during the block; dividing by its hours gives a value
        // per MWh, comparable between blocks of different length.
        Lambda_P[k] = spx.costoReducido(ivar + static_cast<int32_t>(k)) / dur[k];
        energiaDelPaso += P[k] * dur[k];
      }
    }
    std::fill(cv_Spot.begin(), cv_Spot.end(), 0.0);
  } else {
    // Clears what an earlier step or iteration left in the vectors, and marks the spot cost as
    // unavailable.
    std::fill(P.begin(), P.end(), 0.0);
    std::fill(Lambda_P.begin(), Lambda_P.end(), 0.0);
    std::fill(cv_Spot.begin(), cv_Spot.end(), CV_Indisponible());
  }
  // Paid on the drawn available power for the whole step, even if nothing was generated; the
  // energy payment below follows the actual dispatch.
  Ingreso_PorDisponibilidad = potenciaEsperada * f.PagoPorDisponibilidad_USD_MWh * globs->HorasDelPaso;
  Ingreso_PorEnergia = energiaDelPaso * f.PagoPorEnergia_USD_MWh;
  cdp = 0.0;
  cv_agua_MLRB = -spx.multiplicadorRestriccion(ires);
  VVertido = spx.valorVariable(ivarVertimiento);
  Vertimiento = VVertido;
  Dual_Vertimiento = -spx.costoReducido(ivarVertimiento);
  const NReal seg = globs->SegundosDelPaso;
  // Must use the same ce that was loaded into the balance row, or the volumes would not add up.
  // For example, 980 MWh at 49 MWh/hm3 turbine 20 hm3; with 4.192 spilled, the 24.192 hm3 over a
  // week make an outflow of 40 m3/s.
  VTurbinado = energiaDelPaso / (ce * 1e6);
  VErogado = VTurbinado + VVertido;
  QVertido = 1e6 * VVertido / seg;
  QTurbinado = 1e6 * VTurbinado / seg;
  QErogado = 1e6 * VErogado / seg;
}

bool THidroDePasada::NecesitaReiterar(int32_t nIter, NReal& cambio) {
  // The test comes before the damping so that it compares the outflow just dispatched with the
  // remembered one; after mixing, the difference would look smaller.
  const bool otra = iteracionErogado_.Reiterar(nIter, QEmemoria, QErogado, cambio);
  // Damped at every call, whatever the answer.
  QErogado = (1 - kPesoMemoria) * QErogado + kPesoMemoria * QEmemoria;
  // Both variables leave with the damped value: a memory of 100 and a new outflow of 200 give 130.
  // PrepararPaso_ps uses it for the next head, while VErogado, QTurbinado and QVertido keep the
  // undamped result.
  QEmemoria = QErogado;
  return otra;
}

bool THidroDePasada::NombreColumnaLP(int32_t j, std::string& s) const {
  // Block numbers in the names start at 1, and a false return tells the caller that the column is
  // not this plant's.
  if (EnRango(j, ivar, nColumnasDePotencia())) {
    s = nombre + "_P[MW]" + std::to_string(j - ivar + 1);
    return true;
  }
  if (j == ivarVertimiento) {
    s = nombre + "_Vertimiento[Hm3]";
    return true;
  }
  return false;
}

bool THidroDePasada::NombreFilaLP(int32_t i, std::string& s) const {
  if (i == ires) {
    s = nombre + "_-VErogado+VAportes=0";
    return true;
  }
  // The check against zero comes first because a plant without an energy cap leaves iresEMax at 0,
  // which must not match a row index.
  if (iresEMax > 0 && i == iresEMax) {
    s = nombre + "_res-EMax";
    return true;
  }
  return false;
}

// ----- Outputs ------------------------------------------------------------------------------------

void THidroDePasada::PubliVars() {
  TGeneradorHidraulico::PubliVars();
  PublicarVariableNR("QAportesP", "[m3/s]", 8, 1, &QAportesP, true);
  PublicarVariableNR("QTurbinado", "[m3/s]", 8, 1, &QTurbinado, true);
  PublicarVariableNR("QVertido", "[m3/s]", 8, 1, &QVertido, true);
  PublicarVariableNR("Salto", "[m]", 6, 1, &Salto, true);
  PublicarVariableNR("ce", "[MWh/m3]", 12, 6, &ce, true);
  PublicarVariableNR("dh_RedQE", "[m]", 6, 2, &dh_RedQE, true);
  PublicarVariableNR("cv_USD_MWh", "[USD/MWh]", 6, 1, &cv_USD_MWh, true);
  PublicarVariableNR("cv_agua_MLRB", "[USD/Hm3]", 6, 1, &cv_agua_MLRB, true);
  PublicarVariableNR("Cota", "[m]", 6, 1, &Cota, false);
  PublicarVariableNR("VVertido", "[Hm3]", 8, 1, &VVertido, false);
  PublicarVariableNR("Dual_Vertimiento", "[USD/Hm3]", 8, 1, &Dual_Vertimiento, true);
  PublicarVariableNR("Pmax_Central", "[MW]", 8, 1, &Pmax_Central, true);
  PublicarVariableNR("VTurbinado", "[Hm3]", 8, 1, &VTurbinado, false);
  PublicarVariableNI("NMaqsDisponibles", "-", &NMaqsDisponibles, false);
}

void THidroDePasada::VolcarDatosDelPaso(std::ostream& f, char sep) {
  TGeneradorHidraulico::VolcarDatosDelPaso(f, sep);
  // The intake level is read from the sheet, with zero if none is in force, so the dump also works
  // before the first sheet is set.
  const NReal hToma = pa != nullptr ? pa->hToma : 0.0;
  const std::pair<const char*, NReal> items[] = {
      {"h_actual[m]= ", hToma},
      {"salto_actual[m]= ", Salto},
      {"QAportePropio[m^3/s]= ", QAportesP},
      {"VAportePropio[hm^3]= ", VAportes},
      {"cv_USD_MWh[USD/MWh]= ", cv_USD_MWh},
  };
  for (const auto& [texto, valor] : items) f << sep << texto << NRealToStrFixed(valor, 10, 3) << "\n";
  f << "\n";
}

void uHidroDePasada_Inicializar() {
  static std::once_flag una;
  // Repeated or concurrent calls register the classes a single time. The generator unit's own
  // start procedure runs first.
  std::call_once(una, [] {
    uGeneradores_Inicializar();
    RegistrarClase<THidroDePasada>("THidroDePasada");
    RegistrarClase<TFichaHidroDePasada>("TFichaHidroDePasada");
  });
}
