/*
 * Holds what thermal plants have in common: their second set of sheets, unit availability, power
 * columns in the linear program, reading of the dispatch, price indices and forced power. A plant
 * with one power column per block loads costs and an optional energy limit, sets bounds or a
 * forced value, and later reads power, marginal value and cost from the same columns, which start
 * at ivar. Plants with other columns can use just the sizing, availability and averaging helpers.
 * Free functions resolve a source's terminal by name once and keep its index for later readings.
 */
#include "thermal/ugter.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>

#include "actors/uforzamientos.h"
#include "actors/unodos.h"
#include "model/uauxiliares.h"
#include "numerics/usimplex.h"
#include "sources/uFuentesAleatorias.h"

TGTer::TGTer(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
             std::unique_ptr<TFichasLPD> lpdUnidades_, std::unique_ptr<TFichasLPD> lpd_, TNodo* nodo_,
             bool flg_CalcularGradienteDeInversion_, NReal TonCO2xMWh_, bool LowCostMustRun_,
             bool CleanDevelopmentMechanism_)
    : TGenerador(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_), nodo_, TonCO2xMWh_,
                 LowCostMustRun_, CleanDevelopmentMechanism_, flg_CalcularGradienteDeInversion_) {
  lpd = std::move(lpd_);
  // The set of sheets keeps a plain pointer back to the plant, which has to be set wherever lpd is
  // filled: here and after reading.
  if (lpd) lpd->propietario = this;
}

void TGTer::Rec(Schema<TGTer> s) {
  TGenerador::Rec(s);
  s.add("lpd", &TGTer::lpd, {0});
}

void TGTer::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TGenerador::DespuesDeLeer(version, idHilo);
  // Rec stores lpd but not the link back to the plant, so it is restored once the object has been
  // read.
  if (lpd) lpd->propietario = this;
}

// Writes one cell of a three-line heading: name, unit, label. The leading tab matches the one in
// EscribirPFirme, so heading and value fall in the same column.
void TGTer::EscribirEncabezadoPFirme(std::ostream& f, int32_t tipo) {
  f << '\t';
  if (tipo == 0) f << nombre;
  else if (tipo == 1) f << "[MW]";
  else f << "PFirme";
}

void TGTer::EscribirPFirme(std::ostream& f) { f << '\t' << NRealToStrPorDefecto(PotenciaFirme()); }

// ---------------------------------------------------------------------------------------------
// Shared sheet
// ---------------------------------------------------------------------------------------------

TFichaGTer::TFichaGTer(int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_,
                       TFuenteAleatoria* indice_, std::string borne_, NReal disp_, NReal tRepHoras_,
                       bool HayRestriccionEmax_, NReal Emax_, NReal PagoPorDisponibilidad_, NReal PagoPorEnergia_)
    : TFichaLPD(capa_, std::move(fecha_), std::move(periodicidad_)),
      indicePreciosPorCombustible(indice_),
      bornePreciosPorCombustible(std::move(borne_)),
      disp(disp_),
      tRepHoras(tRepHoras_),
      HayRestriccionEmaxPasoDeTiempo(HayRestriccionEmax_),
      EmaxPasoDeTiempo(Emax_),
      PagoPorDisponibilidad_USD_MWh(PagoPorDisponibilidad_),
      PagoPorEnergia_USD_MWh(PagoPorEnergia_) {}

// vBorne and vTRep are the file versions from which the terminal name and the repair time are
// present, given by the calling sheet because they can differ between kinds of plant.
void TFichaGTer::RecIndiceYDisponibilidad(Schema<TFichaGTer> s, int32_t vBorne, int32_t vTRep) {
  s.add("indicePreciosPorCombustible", &TFichaGTer::indicePreciosPorCombustible, {0});
  s.add("bornePreciosPorCombustible", &TFichaGTer::bornePreciosPorCombustible, {vBorne}, "");
  s.add("disp", &TFichaGTer::disp, {0}, "0.0");
  s.add("tRepHoras", &TFichaGTer::tRepHoras, {vTRep}, "0.0");
}

void TFichaGTer::RecTope(Schema<TFichaGTer> s) {
  s.add("HayRestriccionEmaxPasoDeTiempo", &TFichaGTer::HayRestriccionEmaxPasoDeTiempo, {0}, "F");
  s.add("EmaxPasoDeTiempo", &TFichaGTer::EmaxPasoDeTiempo, {0}, "0.0");
}

void TFichaGTer::RecPagos(Schema<TFichaGTer> s, const char* claveAntigua, int32_t desde) {
  // Current keys first: the defaults they get in older files come before the older keys' values.
  s.add("PagoPorDisponibilidad_USD_MWh", &TFichaGTer::PagoPorDisponibilidad_USD_MWh, {98}, "0.0");
  s.add("PagoPorEnergia_USD_MWh", &TFichaGTer::PagoPorEnergia_USD_MWh, {98}, "0.0");
  // A null claveAntigua means the kind of sheet has no older payment keys to accept.
  if (claveAntigua == nullptr) return;
  // The older keys fill the same two fields, for file versions from desde up to the limit of 98
  // where the current keys begin.
  s.add(claveAntigua, &TFichaGTer::PagoPorDisponibilidad_USD_MWh, {desde, 98}, "0.0");
  s.add("PagoPorEnergia", &TFichaGTer::PagoPorEnergia_USD_MWh, {desde, 98}, "0.0");
}

void TFichaGTer::AntesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::AntesDeLeer(version, idHilo);
  PagoPorDisponibilidad_USD_MWh = 0.0;
  PagoPorEnergia_USD_MWh = 0.0;
  // A negative index marks the terminal as unresolved, which makes ResolverBorneTermico look it up
  // by name after the sheet is read.
  idBornePreciosPorCombustible = -1;
}

// Ends with a tab and no line break, so the caller can go on writing in the same row.
void CerrarFilaParametros(std::ostream& f, int vacias) {
  for (int i = 0; i < vacias; ++i) f << "\t-";
  f << '\t';
}

void FilaParametrosBasica(std::ostream& f, NReal PMax, NReal cv, NReal disp) {
  // The variable cost fills two consecutive columns because these plants have a single value for
  // both.
  f << "-\t" << NRealToStrFixed(PMax, 15, 1) << "\t-\t" << NRealToStrFixed(cv, 15, 2) << '\t'
    << NRealToStrFixed(cv, 15, 2) << '\t' << NRealToStrFixed(disp, 15, 2);
  CerrarFilaParametros(f, 8);
}

// Sets the number of units and returns the factor by which the caller multiplies their capacity.
// With 4 operable units and disp 0.9, no draw gives 4 and 0.9, the expected capacity; a draw may
// give 3 and 1.0, because the failures are already in the count and disp must not be applied
// twice.
NReal TGTer::SortearUnidadesDisponibles(bool sortear, NReal disp, NReal tRepHoras, NInt& nDisponibles,
                                        bool* sorteado) {
  if (sorteado != nullptr) *sorteado = false;
  // Tested before the draw: under forcing or imposed availability the operable units count in
  // full, and sorteado stays false.
  if (ForzamientoActivo() || globs->ObligarDisponibilidad_1_Vigente) {
    nDisponibles = nUnidadesOperables(0);
    return 1.0;
  }
  if (sortear) {
    // SortearUnidades takes no arguments, so the failure parameters must be set just before it.
    FijarParametrosDeFalla(disp, tRepHoras, 0);
    nDisponibles = SortearUnidades();
    if (sorteado != nullptr) *sorteado = true;
    return 1.0;
  }
  nDisponibles = nUnidadesOperables(0);
  return disp;
}

bool TGTer::NombreColumnaDePotencia(int32_t j, std::string& nombre_) const {
  // Without globs the number of blocks is unknown, so no column can be claimed.
  if (globs == nullptr || !EnRango(j, ivar, globs->NPostes)) return false;
  nombre_ = nombre + "_P[MW]" + std::to_string(j - ivar + 1);
  return true;
}

bool TGTer::NombreFilaDelTope(int32_t i, int32_t fila, std::string& nombre_) const {
  if (i != fila) return false;
  nombre_ = nombre + "_res-EMax";
  return true;
}

// P is sized along with the arrays passed in. Lambda_P and cv_Spot are not touched here. A
// negative number of blocks is taken as 0, which avoids a huge size after the conversion to
// unsigned.
size_t TGTer::DimensionarPorPoste(std::initializer_list<TDAofNReal*> reales,
                                  std::initializer_list<TDAofNInt*> enteros) {
  const size_t n = static_cast<size_t>(std::max<int32_t>(globs->NPostes, 0));
  P.assign(n, 0.0);
  for (TDAofNReal* a : reales) a->assign(n, 0.0);
  for (TDAofNInt* a : enteros) a->assign(n, 0);
  return n;
}

// Average weighted by duration: 100 MW for 2 hours and 40 MW for 4 hours in a step of 6 give 360 /
// 6 = 60 MW. HorasDelPaso must not be 0.
NReal TGTer::PMediaDelPaso() const {
  NReal e = 0.0;
  for (size_t k = 0; k < P.size(); ++k) e += P[k] * globs->durpos[k];
  return e / globs->HorasDelPaso;
}

void TGTer::AnularDespachoPorPoste() {
  std::fill(P.begin(), P.end(), 0.0);
  std::fill(Lambda_P.begin(), Lambda_P.end(), 0.0);
  // The spot cost gets the value for an unavailable plant, because 0 would read as free energy.
  std::fill(cv_Spot.begin(), cv_Spot.end(), CV_Indisponible());
}

void TGTer::CargarPotenciaPorPoste(TSimplex& spx, const TDAofNReal* cvPorPoste, NReal cv, int32_t filaTope,
                                   NReal Emax) {
  const int32_t np = globs->NPostes;
  const int32_t filaNodo = iresNodo();
  for (int32_t k = 0; k < np; ++k) {
    const auto kk = static_cast<size_t>(k);
    spx.ponerElemento(filaNodo + k, ivar + k, 1.0);
    // The objective, in row nf, is maximised, so cost enters with a negative sign: variable cost
    // times the block's hours for each MW. A cost per block, when given, takes the place of the
    // single cv.
    spx.ponerElemento(spx.nf, ivar + k, -(cvPorPoste != nullptr ? (*cvPorPoste)[kk] : cv) * globs->durpos[kk]);
  }
  // A negative filaTope means no energy limit. Otherwise the row states Emax - sum of P x hours >=
  // 0; with Emax 500 and blocks of 2 and 4 hours, 500 - 2 P1 - 4 P2 >= 0.
  if (filaTope >= 0) {
    spx.ponerElemento(filaTope, spx.nc, Emax);
    for (int32_t k = 0; k < np; ++k) spx.ponerElemento(filaTope, ivar + k, -globs->durpos[static_cast<size_t>(k)]);
  }
}

void TGTer::FijarPotenciaPorPoste(TSimplex& spx, const TDAofNReal* pmaxPorPoste, NReal pmax) {
  const int32_t np = globs->NPostes;
  if (ForzamientoActivo()) {
    const NReal p = PotenciaForzada(fichaForzamiento);
    // Forced power replaces the limits altogether: the same value is fixed in each block, and
    // neither pmaxPorPoste nor pmax is looked at.
    for (int32_t k = 0; k < np; ++k) spx.set_valorFijo(ivar + k, p);
  } else {
    for (int32_t k = 0; k < np; ++k)
      spx.set_cotaSuperior(ivar + k, pmaxPorPoste != nullptr ? (*pmaxPorPoste)[static_cast<size_t>(k)] : pmax);
  }
}

// Reads one block and returns its machine count. cdp and E are accumulated, so the caller must
// clear them before the first block.
NInt TGTer::LeerPotenciaDelPoste(const TSimplex& spx, size_t k, NReal umbral, NReal pmax, NReal u, NReal cv,
                                 NReal& costo, NReal& E) {
  const NReal dur = globs->durpos[k];
  const int32_t j = ivar + static_cast<int32_t>(k);
  P[k] = spx.valorVariable(j);
  Lambda_P[k] = spx.costoReducido(j) / dur;
  cv_Spot[k] = nodo->cmg[k] - Lambda_P[k];
  // The marginal values above are set even when the block has no dispatch; cost and energy are
  // left out. The pmax test also protects the division below.
  if (!(P[k] > umbral && pmax > 0.0)) {
    costo = 0.0;
    return 0;
  }
  // pmax is the power of u units together: with pmax 100, u 4 and threshold 0, 60 MW gives 0.6 x 4
  // = 2.4, hence 3 units.
  const NInt n = static_cast<NInt>(std::ceil((P[k] - umbral) / pmax * u));
  costo = P[k] * dur * cv;
  cdp += costo;
  E += P[k] * dur;
  return n;
}

int32_t ResolverBorneTermico(TFuenteAleatoria& fuente, const std::string& borne, int32_t& idBorne,
                             const std::string& quien) {
  // The name is searched once and the index kept in the caller's idBorne. Whoever changes the name
  // or the source must set the index back to a negative value, or the old terminal goes on being
  // read.
  if (idBorne < 0) {
    const int32_t k = fuente.BuscarBorne(borne);
    if (k < 0)
      throw EBorneSinDefinir("Error en referencia a fuente: \"" + fuente.nombre + "\", por \"" + quien +
                                 "\" el BORNE: \"" + borne + "\" NO Existe!",
                             fuente.nombre, borne);
    idBorne = k;
  }
  return idBorne;
}

int32_t ResolverBorneTermico(TFuenteAleatoria_Borne& b, const std::string& quien) {
  // A missing source is reported with the same exception type as a missing terminal, with the
  // source name left blank.
  if (!b.fuente)
    throw EBorneSinDefinir("Error en referencia a fuente: \"\", por \"" + quien + "\" el BORNE: \"" + b.borne +
                               "\" NO Existe!",
                           "", b.borne);
  return ResolverBorneTermico(*b.fuente, b.borne, b.idBorneResuelto, quien);
}

NReal ValorBorneTermico(TFuenteAleatoria_Borne& b, const std::string& quien) {
  const int32_t k = ResolverBorneTermico(b, quien);
  // The index is kept but the value is read from the source on each call, so it follows the
  // changes in bornera.
  return b.fuente->bornera[static_cast<size_t>(k)];
}

NReal IndicePreciosTermico(TFuenteAleatoria* fuente, const std::string& borne, int32_t& idBorne,
                           const std::string& quien) {
  // No source means no indexing: 1.0 leaves a price multiplied by it unchanged.
  if (fuente == nullptr) return 1.0;
  const int32_t k = ResolverBorneTermico(*fuente, borne, idBorne, quien);
  return fuente->bornera[static_cast<size_t>(k)];
}

// Splits a forced power F among N units: as few as can carry it, and the power above their joint
// minimum. With F 120, N 3, PMax 50 and PMin 20, 120 / 50 = 2.4 gives 3 units and 120 - 60 = 60 MW
// above minimum.
TForzamientoOnOff CalcularForzamientoOnOff(NReal F, int32_t N, NReal PMin, NReal PMax, const std::string& quien) {
  TForzamientoOnOff r;
  // The relative tolerance lets through an F that exceeds the total by rounding alone.
  if (F > N * PMax + 1e-9 * std::max(1.0, std::abs(F)))
    throw std::runtime_error("La potencia forzada de " + quien + " (" + NRealToStrGeneral(F, 10) +
                             " MW) supera la potencia de sus unidades disponibles (" + std::to_string(N) + " x " +
                             NRealToStrGeneral(PMax, 10) + " MW)");
  if (F <= 0.0 || PMax <= 0.0) return r;
  // Subtracting 1e-12 keeps a quotient just over a whole number from adding a unit, and the cap at
  // N covers an F accepted within the tolerance above.
  r.A = std::min<int32_t>(N, static_cast<int32_t>(std::ceil(F / PMax - 1e-12)));
  // When the units' minimums already exceed F the remainder is 0, never negative.
  r.PSobreMinimo = std::max(0.0, F - r.A * PMin);
  return r;
}

// Takes the first value of the forcing sheet; with no sheet or an empty list the forced power is
// 0.
NReal PotenciaForzada(const TFichaForzamientos* f) { return f == nullptr || f->P.empty() ? 0.0 : f->P[0]; }

// The solver gives the multiplier of a row with the objective's sign (maximised): a cost saved per
// MW of the limit is a negative multiplier.
NReal MarginalDelLimite(const TSimplex& spx, int32_t fila, NReal dur) { return -spx.multiplicadorRestriccion(fila) / dur; }
