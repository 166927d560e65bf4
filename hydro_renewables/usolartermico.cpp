/*
 * Dispatches whole units of a solar thermal plant, fed by one random source per load block,
 * through a mixed-integer problem. Each block has a column for the power above the minimums and an
 * integer column for the units on. With storage, one energy row shares the solar energy of the
 * step among the blocks; without it, each block is limited by its own solar power.
 * SortearDisponibilidad fixes the units, PrepararPaso_ps the energy and prices, ReservarIndicesLP
 * the indices that the loading methods fill, and LeerSolucionLP turns the result into power, cost
 * and income.
 */
#include "hydro_renewables/usolartermico.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <ostream>
#include <stdexcept>

#include "actors/uDemandas.h"
#include "actors/unodos.h"
#include "model/uactualizadorlpd.h"
#include "model/uauxiliares.h"

namespace {

// Version from which the sheet holds no payment keys.
constexpr int32_t kVersionSinPagos = 98;
// The unit count read from the solver is truncated after adding this [units].
constexpr NReal kRedondeoUnidades = 0.2;
// Slack of the bound of the power above the minimums [p.u.].
constexpr NReal kHolguraPotencia = 1.1;

std::string general(NReal x) { return NRealToStrGeneral(x, 10); }

}  // namespace

// ----- The sheet ----------------------------------------------------------------------------------

void TFichaSolarTermico::Rec(Schema<TFichaSolarTermico> s) {
  using F = TFichaSolarTermico;
  TFichaLPD::Rec(s);
  s.add("PMin", &F::PMin, {0}, "0.0");
  s.add("PMax", &F::PMax, {0}, "0.0");
  s.add("cv_min", &F::cv_min, {0}, "0.0");
  s.add("cv", &F::cv, {0}, "0.0");
  s.add("indicePreciosPorCombustible", &F::indicePreciosPorCombustible, {0});
  s.add("bornePreciosPorCombustible", &F::bornePreciosPorCombustible, {0});
  s.add("disp", &F::disp, {0}, "0.0");
  // The second number ends the range of versions that hold the key. This key and the next stop at
  // 89, where HayAlmacenDeEnergia begins.
  s.add("HayRestriccionEmaxPasoDeTiempo", &F::HayRestriccionEmaxPasoDeTiempo, {0, 89}, "F");
  s.add("EmaxPasoDeTiempo", &F::EmaxPasoDeTiempo, {0, 89}, "0.0");
  s.add("HayAlmacenDeEnergia", &F::HayAlmacenDeEnergia, {89}, "F");
  s.add("tRepHoras", &F::tRepHoras, {0}, "0.0");
  s.add("PagoPorDisponibilidad_USD_uh", &F::PagoPorDisponibilidad_USD_uh, {0, kVersionSinPagos}, "0.0");
  s.add("PagoPorEnergia", &F::PagoPorEnergia, {0, kVersionSinPagos}, "0.0");
  // Declared twice: written twice and read twice.
  s.add("rendimiento_almacen", &F::rendimiento_almacen, {78}, "[0| ]");
  s.add("FAmp", &F::FAmp, {78}, "0.0");
  s.add("rendimiento_almacen", &F::rendimiento_almacen, {78}, "[0| ]");
  s.add("FAmp", &F::FAmp, {78}, "0.0");
}

void TFichaSolarTermico::AntesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::AntesDeLeer(version, idHilo);
  // Files from version 98 on have no payment keys, so these zeros are what remains after reading
  // them. The -1 means no price terminal until RegistrarFichas resolves one.
  PagoPorDisponibilidad_USD_uh = PagoPorEnergia = 0.0;
  idBornePrecios = -1;
}

void TFichaSolarTermico::DespuesDeLeer(int32_t v, int32_t idHilo) {
  TFichaLPD::DespuesDeLeer(v, idHilo);
  // Files before 89 do not hold the storage key, so their plants run without storage.
  if (v < 89) HayAlmacenDeEnergia = false;
  if (v <= 77) {
    // Files before 78 hold neither value, and 1.0 leaves the energy and solar power unscaled. The
    // fill changes existing entries and adds none; an empty array stays empty, which cambioFichaPD
    // accepts because storage is off for these versions.
    std::fill(rendimiento_almacen.begin(), rendimiento_almacen.end(), 1.0);
    FAmp = 1.0;
  }
}

void TFichaSolarTermico::Create_ReadFromText(TArchiTexto& f) {
  TFichaLPD::Create_ReadFromText(f);
  // Checked after the base has read the keys, when the payments already hold the file's values.
  if (f.version < kVersionSinPagos && (PagoPorDisponibilidad_USD_uh != 0 || PagoPorEnergia != 0))
    f.Avisar("TFichaSolarTermico: la ficha del " + (fecha ? fecha->AsStr() : std::string("?")) +
             " tiene PagoPorDisponibilidad_USD_uh = " + general(PagoPorDisponibilidad_USD_uh) +
             " y PagoPorEnergia = " + general(PagoPorEnergia) +
             "; se usan en esta corrida pero no se guardan al escribir la sala (archivo: " + f.archivo + ")");
}

std::string TFichaSolarTermico::InfoAd() const {
  return "PMín= " + general(PMin) + " MW, " + "PMáx= " + general(PMax) + " MW, " + "cv_min= " + general(cv_min) +
         " USD/MWh, " + "cv= " + general(cv) + " USD/MWh, " + "fDisp= " + general(disp) + " p.u., " + "tRep= " +
         general(tRepHoras) + " hs";
}

void TFichaSolarTermico::EscribirFilaParametros(std::ostream& f) const {
  // The row has fourteen columns with the availability in the sixth; the dashes keep it aligned
  // with the table.
  for (int i = 0; i < 5; ++i) f << "-\t";
  f << NRealToStrFixed(disp, 8, 2);
  for (int i = 0; i < 8; ++i) f << "\t-";
  f << "\t\n";
}

// ----- The plant ------------------------------------------------------------------------------------

TSolarTermico::TSolarTermico(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                             std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_,
                             std::unique_ptr<TListaDeCosas> fuentes_, std::unique_ptr<TFichasLPD> lpd_)
    : TGenerador(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_), nodo_),
      fuentesAleatoriasPotenciasPorPoste(std::move(fuentes_)) {
  lpd = std::move(lpd_);
  // Missing lists are replaced here and in DespuesDeLeer, so the other methods use both without a
  // null check.
  if (!lpd) lpd = std::make_unique<TFichasLPD>(capa_, "lpd", this, typeid(TFichaSolarTermico));
  lpd->propietario = this;
  if (!fuentesAleatoriasPotenciasPorPoste) fuentesAleatoriasPotenciasPorPoste = std::make_unique<TListaDeCosas>();
}

void TSolarTermico::Rec(Schema<TSolarTermico> s) {
  TGenerador::Rec(s);
  s.add("fuentesAleatoriasPotenciasPorPoste", &TSolarTermico::fuentesAleatoriasPotenciasPorPoste, {0});
  s.add("lpd", &TSolarTermico::lpd, {0});
}

void TSolarTermico::AntesDeLeer(int32_t version, int32_t idHilo) {
  TGenerador::AntesDeLeer(version, idHilo);
  pa = nullptr;
}

void TSolarTermico::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TGenerador::DespuesDeLeer(version, idHilo);
  if (!lpd) lpd = std::make_unique<TFichasLPD>(capa, "lpd", this, typeid(TFichaSolarTermico));
  lpd->propietario = this;
  if (lpd->claseDeFicha == nullptr) lpd->claseDeFicha = &typeid(TFichaSolarTermico);
  if (!fuentesAleatoriasPotenciasPorPoste) fuentesAleatoriasPotenciasPorPoste = std::make_unique<TListaDeCosas>();
}

// The cast is unchecked: the list must hold terminals and nothing else. k counts from zero and
// must be below Count(); the entry itself can be null.
TFuenteAleatoria_Borne* TSolarTermico::fuenteDelPoste(int32_t k) const {
  return static_cast<TFuenteAleatoria_Borne*>(fuentesAleatoriasPotenciasPorPoste->Items(k));
}

void TSolarTermico::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TGenerador::PrepararMemoria(catalogo, globs_);
  const int32_t np = globs->NPostes;
  const int32_t n = fuentesAleatoriasPotenciasPorPoste->Count();
  // Sources beyond NPostes are accepted and not used: with three blocks, four sources pass and two
  // raise.
  if (n < np)
    throw std::runtime_error("TSolarTermico: la central \"" + nombre + "\" tiene " + std::to_string(n) +
                             " fuentes en fuentesAleatoriasPotenciasPorPoste, tiene que tener al menos NPostes = " +
                             std::to_string(np));
  // Every terminal now: a missing one is an error of the preparation, not of a step.
  for (int32_t k = 0; k < np; ++k) {
    TFuenteAleatoria_Borne* b = fuenteDelPoste(k);
    if (b == nullptr || !b->fuente)
      throw std::runtime_error("TSolarTermico: la central \"" + nombre + "\" no tiene fuente en el poste " +
                               std::to_string(k + 1));
    b->ResolverIdBorne(this);
  }
  const size_t nn = static_cast<size_t>(np);
  Costo.assign(nn, 0.0);
  NMaqsDespachadas.assign(nn, 0);
  PMaxPoste.assign(nn, 0.0);
  disponibleSobreMin.assign(nn, 0.0);
  potenciaSolar.assign(nn, 0.0);
  // One coupling list of a single entry per block, created once and kept when memory is prepared
  // again. FijarCotasLP rewrites the entry in each step.
  acoples.resize(nn);
  for (auto& a : acoples)
    if (!a) a = std::make_shared<TListaAcoplesVEntera>(1);
}

void TSolarTermico::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TGenerador::RegistrarFichas(catalogo);
  lpd->expandirFichas(catalogo, globs);
  // From here the updater writes the sheet in force into pa, and the callback below validates it
  // at each change.
  lpd->RegistrarEnActualizador<TFichaSolarTermico>(this, *globs->actualizadorFichas, &pa);
  lpd->metodoCambioFicha = [this] { cambioFichaPD(); };
  // Each sheet can name its own fuel price index, so the terminal is resolved per sheet, before
  // the first step. A sheet without an index keeps -1 and PrepararPaso_ps uses a price factor of
  // 1.
  for (int32_t i = 0; i < lpd->Count(); ++i) {
    auto* f = static_cast<TFichaSolarTermico*>(lpd->GetFicha(i));
    f->idBornePrecios = f->indicePreciosPorCombustible
                            ? ResolverBorneDeActor(*f->indicePreciosPorCombustible, f->bornePreciosPorCombustible, *this)
                            : -1;
  }
}

void TSolarTermico::cambioFichaPD() {
  // The efficiencies are divisors in the energy row, which exists with storage alone, so other
  // sheets need no check.
  if (pa == nullptr || !pa->HayAlmacenDeEnergia) return;
  const std::string prefijo = "TSolarTermico.cambioFichaPD: central \"" + nombre + "\", ficha del " +
                              (pa->fecha ? pa->fecha->AsStr() : std::string("?")) + ": ";
  const size_t np = static_cast<size_t>(globs->NPostes);
  if (pa->rendimiento_almacen.size() < np)
    throw std::runtime_error(prefijo + "rendimiento_almacen tiene " + std::to_string(pa->rendimiento_almacen.size()) +
                             " valores, tiene que tener al menos NPostes = " + std::to_string(np));
  // The negated comparison rejects NaN as well as zero and negative values. The message counts
  // blocks from 1.
  for (size_t k = 0; k < np; ++k)
    if (!(pa->rendimiento_almacen[k] > 0))
      throw std::runtime_error(prefijo + "rendimiento_almacen[" + std::to_string(k + 1) + "] = " +
                               general(pa->rendimiento_almacen[k]) + ", tiene que ser > 0");
}

// Four units of 50 MW with disp 0.9 give Pdisp = 200 MW when forced or with availability 1, and
// 180 MW without a draw. In both cases NMaquinasDisponibles stays at four; a draw instead reduces
// the count itself.
void TSolarTermico::SortearDisponibilidad(bool sortear) {
  int32_t n = 0;
  if (ForzamientoActivo() || globs->ObligarDisponibilidad_1_Vigente) {
    n = nUnidadesOperables(0);
    Pdisp = n * pa->PMax;
  } else if (sortear) {
    FijarParametrosDeFalla(pa->disp, pa->tRepHoras, 0);
    n = SortearUnidades();
    Pdisp = n * pa->PMax;
  } else {
    n = nUnidadesOperables(0);
    Pdisp = n * (pa->PMax * pa->disp);
  }
  NMaquinasDisponibles = n;
}

// Splits pf into m units on and the power above their minimums. With n = 4, pmin = 20, pmax = 50
// and pf = 120: ceil(2.4) = 3 units, whose minimums give 60, so sobreMin = 60. With pmin = 40 and
// pf = 60, two units would need 80, so one stays on with sobreMin = 10 and delivers 50. A pf below
// one unit's minimum yields no units.
void TSolarTermico::UnidadesParaPotenciaForzada(NReal pf, NReal pmin, NReal pmax, int32_t n, int32_t& m,
                                                NReal& sobreMin) {
  m = 0;
  sobreMin = 0.0;
  if (!(pf > 0) || n <= 0 || !(pmax > 0)) return;
  // The small subtraction keeps a quotient that rounding leaves just above an integer from
  // starting one more unit.
  m = std::min(n, static_cast<int32_t>(std::ceil(pf / pmax - 1e-12)));
  // Below the minimums of m units: as many units as their minimums allow.
  if (m * pmin > pf) m = pmin > 0 ? std::min(n, static_cast<int32_t>(std::floor(pf / pmin))) : m;
  // Limits the rest to what m units can add: with two units of 50 MW, a pf of 150 delivers 100.
  sobreMin = std::clamp(pf - m * pmin, 0.0, m * (pmax - pmin));
}

void TSolarTermico::PrepararPaso_ps() {
  const TFichaSolarTermico& f = *pa;
  PMin = f.PMin;
  // Clears the block limits and cv so that a plant outside the problem does not show the previous
  // step's values.
  if (!participa()) {
    std::fill(PMaxPoste.begin(), PMaxPoste.end(), 0.0);
    std::fill(disponibleSobreMin.begin(), disponibleSobreMin.end(), 0.0);
    cv = 0.0;
    return;
  }
  // Accumulates power times block hours, in MWh; it becomes the independent term of the energy
  // row.
  ETotal = 0.0;
  for (int32_t k = 0; k < globs->NPostes; ++k) {
    const auto kk = static_cast<size_t>(k);
    TFuenteAleatoria_Borne* b = fuenteDelPoste(k);
    const int32_t i = b->ResolverIdBorne(this);
    const NReal solar = b->fuente->bornera[static_cast<size_t>(i)] * f.FAmp;
    potenciaSolar[kk] = solar;
    ETotal += solar * globs->durpos[kk];
    // Without storage, a solar power of 30 MW with PMin 10 leaves 20 above the minimum, and 6 MW
    // leaves 0 instead of a negative limit. With storage this limit is not used.
    disponibleSobreMin[kk] = f.HayAlmacenDeEnergia ? 0.0 : std::max(0.0, solar - f.PMin);
  }
  NReal p = 1.0;
  if (f.indicePreciosPorCombustible && f.idBornePrecios >= 0)
    p = f.indicePreciosPorCombustible->bornera[static_cast<size_t>(f.idBornePrecios)];
  // One price factor scales the three rates. c0 is the hourly cost of one unit at its minimum:
  // PMin 10 MW, cv_min 5 USD/MWh and p = 2 give 100 USD/h.
  cv = f.cv * p;
  c0 = f.PMin * f.cv_min * p;
  cve = f.PagoPorEnergia * p;
}

void TSolarTermico::ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) {
  ivar = ivar_;
  ivae = ivae_;
  ires = ires_;
  // A plant that does not participate leaves the counters alone. The answer of participa() must
  // not change until LeerSolucionLP, since every later step relies on these ranges.
  if (!participa()) return;
  const int32_t np = globs->NPostes;
  // Power columns come first, then unit columns: with three blocks and ivar = 10, powers take 10
  // to 12, units 13 to 15, and the next actor starts at 16. The optional energy row follows the np
  // block rows.
  ivar_ += 2 * np;
  ivae_ += np;
  ires_ += np + (pa->HayAlmacenDeEnergia ? 1 : 0);
}

void TSolarTermico::CargarCoeficientesLP(TSimplex& spx) {
  if (!participa()) return;
  const TFichaSolarTermico& f = *pa;
  const int32_t np = globs->NPostes, filaNodo = iresNodo();
  const int32_t filaE = ires + np;
  for (int32_t k = 0; k < np; ++k) {
    const auto kk = static_cast<size_t>(k);
    const NReal d = globs->durpos[kk];
    const int32_t jP = ivar + k, jA = ivar + np + k;
    // The node receives the power above the minimums plus PMin for each unit on.
    spx.ponerElemento(filaNodo + k, jP, 1.0);
    spx.ponerElemento(filaNodo + k, jA, f.PMin);
    // The row keeps fk * units - power from going below zero, so no units means no power. Without
    // storage, fk is the smaller of the unit's range and the solar power above its minimum.
    const NReal fk = f.HayAlmacenDeEnergia ? f.PMax - f.PMin : std::min(f.PMax - f.PMin, disponibleSobreMin[kk]);
    spx.ponerElemento(ires + k, jP, -1.0);
    spx.ponerElemento(ires + k, jA, fk);
    if (f.HayAlmacenDeEnergia) {
      // Delivered energy is charged to the solar total before losses: 40 MW during 2 h with
      // efficiency 0.8 uses 100 MWh.
      const NReal r = f.rendimiento_almacen[kk];
      spx.ponerElemento(filaE, jP, -d / r);
      spx.ponerElemento(filaE, jA, -d * f.PMin / r);
    }
    // Costs enter the objective row with negative sign, in USD for the whole block: cv per MWh
    // above the minimums and c0 per hour of each unit on.
    spx.ponerElemento(spx.nf, jP, -cv * d);
    spx.ponerElemento(spx.nf, jA, -c0 * d);
  }
  // Placed once, outside the loop, because all the blocks draw on the same energy.
  if (f.HayAlmacenDeEnergia) spx.ponerElemento(filaE, spx.nc, ETotal);
}

void TSolarTermico::FijarCotasLP(TSimplex& spx) {
  if (!participa()) return;
  const TFichaSolarTermico& f = *pa;
  const int32_t np = globs->NPostes, n = NMaquinasDisponibles;
  const bool forzado = ForzamientoActivo() && fichaForzamiento != nullptr;
  // The first value of the forcing sheet applies to all the blocks, and an empty array means zero.
  if (forzado) {
    // The units that deliver the forced power, never a negative power above the minimums.
    const NReal pf = fichaForzamiento->P.empty() ? 0.0 : fichaForzamiento->P[0];
    UnidadesParaPotenciaForzada(pf, f.PMin, f.PMax, n, nForzadas, PForzadaSobreMin);
  }
  for (int32_t k = 0; k < np; ++k) {
    // The coupling ties the block's integer to its power column and to the row that links them,
    // using the indices of this step.
    const int32_t jP = ivar + k, jA = ivar + np + k;
    (*acoples[static_cast<size_t>(k)])[0] = {jP, ires + k};
    spx.set_EnteraConAcoples(ivae + k, jA, n, acoples[static_cast<size_t>(k)]);
    if (forzado) {
      // Under forcing both columns are fixed, so the solver has no freedom left in this block.
      spx.set_valorFijo(jP, PForzadaSobreMin);
      spx.set_valorFijo(jA, nForzadas);
    } else {
      // The bound sits 10 % above the real range so that the block row is what limits: three units
      // from 10 to 50 MW get 132 here, while the row stops at 120.
      spx.set_cotaSuperior(jP, n * (f.PMax - f.PMin) * kHolguraPotencia);
    }
  }
}

void TSolarTermico::LeerSolucionLP(TSimplex& spx) {
  MaxNMaqsDespachadasEnElPaso = 0;
  Ingreso_PorDisponibilidad = Ingreso_PorEnergia = cdp = 0.0;
  const size_t np = static_cast<size_t>(globs->NPostes);
  // Results are overwritten even without columns, otherwise the previous step's dispatch would
  // remain.
  if (!participa()) {
    std::fill(P.begin(), P.end(), 0.0);
    std::fill(Lambda_P.begin(), Lambda_P.end(), 0.0);
    std::fill(cv_Spot.begin(), cv_Spot.end(), CV_Indisponible());
    std::fill(NMaqsDespachadas.begin(), NMaqsDespachadas.end(), 0);
    std::fill(Costo.begin(), Costo.end(), 0.0);
    std::fill(PMaxPoste.begin(), PMaxPoste.end(), 0.0);
    return;
  }
  Ingreso_PorDisponibilidad = ETotal * pa->PagoPorDisponibilidad_USD_uh;
  NReal entregada = 0.0;
  for (size_t k = 0; k < np; ++k) {
    const int32_t kk = static_cast<int32_t>(k);
    const NReal d = globs->durpos[k];
    const NReal sobreMin = spx.valorVariable(ivar + kk);
    // The reduced cost refers to 1 MW held during the whole block; dividing by its hours gives
    // USD/MWh.
    Lambda_P[k] = spx.costoReducido(ivar + kk) / d;
    // Without a node, or without a marginal cost for the block, the spot value starts from zero.
    const NReal cmg = nodo && k < nodo->cmg.size() ? nodo->cmg[k] : 0.0;
    cv_Spot[k] = cmg - Lambda_P[k];
    // Units on come from the integer whatever the power above their minimums: units at their
    // minimum deliver and cost too.
    const int32_t m = static_cast<int32_t>(std::trunc(spx.valorVariable(ivar + static_cast<int32_t>(np) + kk) +
                                                      kRedondeoUnidades));
    // The added 0.2 absorbs solver noise: 1.9999 becomes 2 and 0.05 becomes 0.
    NMaqsDespachadas[k] = m;
    P[k] = m * PMin + sobreMin;
    // Maximum of the units on in this block, not of the units available.
    PMaxPoste[k] = m * pa->PMax;
    if (m >= 1) {
      // With m = 2, c0 = 100, 25 MW above the minimums at cv = 8 and 3 h: (200 + 200) * 3 = 1200
      // USD.
      Costo[k] = (m * c0 + sobreMin * cv) * d;
      cdp += Costo[k];
      entregada += P[k] * d;
      MaxNMaqsDespachadasEnElPaso = std::max<NInt>(MaxNMaqsDespachadasEnElPaso, m);
    } else {
      Costo[k] = 0.0;
    }
  }
  Ingreso_PorEnergia = entregada * cve;
}

// Weights each block by its hours: 40 MW during 2 h and 10 MW during 6 h give 140 / 8 = 17.5 MW.
// It reads P, so LeerSolucionLP has to come first.
void TSolarTermico::CalcularPMediaDespachada() {
  PMediaDespachada = 0.0;
  if (NMaquinasDisponibles < 1) return;
  for (size_t k = 0; k < P.size(); ++k) PMediaDespachada += P[k] * globs->durpos[k];
  PMediaDespachada /= globs->HorasDelPaso;
}

// Follows the column layout of ReservarIndicesLP and numbers the blocks from 1. False tells the
// caller that the column is not from this plant.
bool TSolarTermico::NombreColumnaLP(int32_t j, std::string& s) const {
  if (!participa()) return false;
  const int32_t np = globs->NPostes;
  if (EnRango(j, ivar, np)) {
    s = nombre + "_P[MW]" + std::to_string(j - ivar + 1);
    return true;
  }
  if (EnRango(j, ivar + np, np)) {
    s = nombre + "_A[MW]" + std::to_string(j - ivar - np + 1);
    return true;
  }
  return false;
}

bool TSolarTermico::NombreFilaLP(int32_t i, std::string& s) const {
  if (!participa()) return false;
  const int32_t np = globs->NPostes;
  if (EnRango(i, ires, np)) {
    s = nombre + "_res-A" + std::to_string(i - ires + 1);
    return true;
  }
  // The energy row exists with storage alone; without it that index belongs to another actor.
  if (pa->HayAlmacenDeEnergia && i == ires + np) {
    s = nombre + "_res-ETotal";
    return true;
  }
  return false;
}

void TSolarTermico::PubliVars() {
  TGenerador::PubliVars();
  PublicarVariableVNR("Costo", "[USD]", 6, 1, &Costo, true, true);
  PublicarVariableVNI("NMaqsDespachadas", "-", &NMaqsDespachadas, true, true);
  PublicarVariableNR("c0", "[USD/h]", 6, 1, &c0, false);
  PublicarVariableNR("cv", "[USD/MWh]", 6, 2, &cv, true);
  PublicarVariableNR("cve", "[USD/MWh]", 6, 2, &cve, true);
  // Published as PMax, but it holds the maximum of the units on per block, not the sheet's value.
  PublicarVariableVNR("PMax", "[MW]", 6, 1, &PMaxPoste, true, true);
  PublicarVariableNI("NMaquinasDisponibles", "-", &NMaquinasDisponibles, true);
  PublicarVariableNR("PMediaDespachada", "[MW]", 6, 1, &PMediaDespachada, false);
  PublicarVariableNI("MaxNMaqsDespachadasEnElPaso", "-", &MaxNMaqsDespachadasEnElPaso, false);
}

void TSolarTermico::VolcarDatosDelPaso(std::ostream& f, char sep) {
  TGenerador::VolcarDatosDelPaso(f, sep);
  const int32_t np = globs->NPostes;
  // Also limited by Count(), and a null terminal prints an empty name. Blocks are numbered from 0
  // here, unlike in the LP names.
  for (int32_t k = 0; k < np && k < fuentesAleatoriasPotenciasPorPoste->Count(); ++k) {
    const TFuenteAleatoria_Borne* b = fuenteDelPoste(k);
    f << sep << "NombreFuentePotencia[Poste=" << k << "]= " << (b && b->fuente ? b->fuente->nombre : std::string())
      << "\n";
  }
  f << sep << "c0[USD/MWh]= " << NRealToStrFixed(c0, 10, 3) << "\n";
  f << sep << "cv[USD/MWh]= " << NRealToStrFixed(cv, 10, 3) << "\n";
  f << sep << "PMin[MW]= " << NRealToStrFixed(PMin, 10, 3) << "\n";
  f << sep << "PMAx[MW]= " << NRealToStrFixed(pa != nullptr ? pa->PMax : 0.0, 10, 3) << "\n";
  for (size_t k = 0; k < PMaxPoste.size(); ++k)
    f << sep << "PMaxDisponible[MW][Poste=" << k << "]= " << NRealToStrFixed(PMaxPoste[k], 10, 3) << "\n";
  f << sep << "disp= " << NRealToStrPorDefecto(pa != nullptr ? pa->disp : 0.0) << "\n";
  // The label differs from the field: the value printed is HayAlmacenDeEnergia.
  f << sep << "HayRestrEMaxPasoDeTiempo= " << (pa != nullptr && pa->HayAlmacenDeEnergia ? "TRUE" : "FALSE") << "\n\n";
}

void usolartermico_Inicializar() {
  static std::once_flag una;
  // Registers plant and sheet once however often it is called, after the generator and source
  // units they build on.
  std::call_once(una, [] {
    uGeneradores_Inicializar();
    uFuentesAleatorias_Inicializar();
    RegistrarClase<TSolarTermico>("TSolarTermico");
    RegistrarClase<TFichaSolarTermico>("TFichaSolarTermico");
  });
}
