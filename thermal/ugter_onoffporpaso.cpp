/*
 * Models a plant of identical units in the step's linear problem: one integer column holds the
 * number of machines committed and one column per block holds the power above their minimum. The
 * sheet gives limits and costs, and the draw of available units and the step's prices turn them
 * into the members the problem is built from. Indices are reserved before coefficients and bounds
 * are loaded, and the solution is read back through those same indices. With no unit available the
 * plant stays out of the problem and its results are zeroed. The plant with on/off restrictions
 * calls several of the free functions too.
 */
#include "thermal/ugter_onoffporpaso.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>

#include "actors/unodos.h"
#include "model/uauxiliares.h"
#include "sources/uFuentesAleatorias.h"

// ---------------------------------------------------------------------------------------------
// Sheet
// ---------------------------------------------------------------------------------------------

TFichaGTer_OnOff::TFichaGTer_OnOff(int32_t capa_, std::unique_ptr<TFecha> fecha_,
                                   std::unique_ptr<TPeriodicidad> periodicidad_, NReal PMin_, NReal PMax_,
                                   NReal cv_min_, NReal cv_, NReal cv_NoCombustible_, TFuenteAleatoria* indice_,
                                   std::string borne_, NReal disp_, NReal tRepHoras_, bool HayRestriccionEmax_,
                                   NReal Emax_, NReal PagoPorDisponibilidad_, NReal PagoPorEnergia_)
    : TFichaGTer(capa_, std::move(fecha_), std::move(periodicidad_), indice_, std::move(borne_), disp_, tRepHoras_,
                 HayRestriccionEmax_, Emax_, PagoPorDisponibilidad_, PagoPorEnergia_),
      PMin(PMin_),
      PMax(PMax_),
      cv_min(cv_min_),
      cv(cv_),
      cv_NoCombustible(cv_NoCombustible_) {}

void TFichaGTer_OnOff::RecCostos(Schema<TFichaGTer_OnOff> s, bool noCombustible) {
  using F = TFichaGTer_OnOff;
  s.add("PMin", &F::PMin, {0}, "0.0");
  s.add("PMax", &F::PMax, {0}, "0.0");
  s.add("cv_min", &F::cv_min, {0}, "0.0");
  s.add("cv", &F::cv, {0}, "0.0");
  // With noCombustible false the key is not declared at all, and the field keeps the zero given by
  // AntesDeLeer.
  if (noCombustible) s.add("cv_NoCombustible", &F::cv_NoCombustible, {111}, "0.0");
}

void TFichaGTer_OnOff::AntesDeLeer(int32_t version, int32_t idHilo) {
  TFichaGTer::AntesDeLeer(version, idHilo);
  // A file older than version 111 brings no value for this cost, so it must be zero before reading
  // starts.
  cv_NoCombustible = 0.0;
}

void TFichaGTer_OnOff::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TFichaGTer::DespuesDeLeer(version, idHilo);
  AjustarFichaTermicaAntigua(*this, version);
}

void TFichaGTer_OnOffPorPaso::Rec(Schema<TFichaGTer_OnOffPorPaso> s) {
  TFichaLPD::Rec(s);
  RecCostos(s);
  RecIndiceYDisponibilidad(s, 6, 14);
  RecTope(s);
  RecPagos(s, "PagoPorPotencia", 71);
}

std::string InfoAdOnOff(NReal PMin, NReal PMax, NReal cv_min, NReal cv, NReal disp, NReal tRepHoras) {
  return "PMín= " + NRealToStrGeneral(PMin, 10) + " MW, " + "PMáx= " + NRealToStrGeneral(PMax, 10) + " MW, " +
         "cv_min= " + NRealToStrGeneral(cv_min, 10) + " USD/MWh, " + "cv= " + NRealToStrGeneral(cv, 10) +
         " USD/MWh, " + "fDisp= " + NRealToStrGeneral(disp, 10) + " p.u., " + "tRep= " +
         NRealToStrGeneral(tRepHoras, 10) + "h";
}

// The full-load mean weighs the minimum at cv_min and the rest at cv: with PMin 20, PMax 100,
// cv_min 80 and cv 60 it is (80 * 60 + 80 * 20) / 100 = 64 USD/MWh.
void CeldasOnOff(std::ostream& f, NReal PMin, NReal PMax, NReal cv_min, NReal cv, NReal disp) {
  // Mean cost at full load; a plant without power has none, its incremental cost stands for it.
  const NReal pleno = PMax > EpsilonMaquina ? ((PMax - PMin) * cv + cv_min * PMin) / PMax : cv;
  f << NRealToStrFixed(PMin, 15, 1) << '\t' << NRealToStrFixed(PMax, 15, 1) << '\t' << NRealToStrFixed(cv_min, 15, 2)
    << '\t' << NRealToStrFixed(pleno, 15, 2) << '\t' << NRealToStrFixed(cv, 15, 2) << '\t'
    << NRealToStrFixed(disp, 15, 2);
}

std::string TFichaGTer_OnOff::InfoAd() const { return InfoAdOnOff(PMin, PMax, cv_min, cv, disp, tRepHoras); }

void TFichaGTer_OnOff::EscribirFilaParametros(std::ostream& f) const {
  CeldasOnOff(f, PMin, PMax, cv_min, cv, disp);
  CerrarFilaParametros(f, 8);
}

// ---------------------------------------------------------------------------------------------
// Plant
// ---------------------------------------------------------------------------------------------

void TGTer_OnOffPorPaso::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TGTer::PrepararMemoria(catalogo, globs_);
  // FijarCotasLP writes one entry per block into this list without resizing it, so it must be
  // sized here first.
  acoples->assign(DimensionarPorPoste({&Costo}), TFichaAcopleVEntera{});
}

void TGTer_OnOffPorPaso::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TGTer::RegistrarFichas(catalogo);
  RegistrarFichasDeLaCentral(catalogo, pa, "TGTer_OnOffPorPaso");
}

void TGTer_OnOffPorPaso::PubliVars() {
  TGTer::PubliVars();
  PublicarVariableVNR("Costo", "[USD]", 6, 1, &Costo, true, true);
  PublicarVariableNI("NMaqsDespachadas", "-", &NMaqsDespachadas, true);
  PublicarVariableNR("c0", "[USD/h]", 6, 1, &c0, false);
  PublicarVariableNI("NMaqsDisponibles", "-", &NMaqsDisponibles, false);
  PublicarVariableNR("PMaxDisponible", "[MW]", 6, 1, &PMaxDisponible, false);
  PublicarVariableNR("PMediaDespachada", "[MW]", 6, 1, &PMediaDespachada, false);
}

// Sets both the number of units and their total power. A count of zero takes the plant out of the
// problem, which is why the methods below test it first.
void TGTer_OnOffPorPaso::SortearDisponibilidad(bool sortear) {
  PMaxDisponible = SortearUnidadesOnOff(sortear, *pa, NMaqsDisponibles);
}

// Refreshes the prices that the loading and reading methods use, so it has to run before them in
// the step. With PMin 20, cv_min 50, an index of 1.2 and a non-fuel cost of 5, c0 is (60 + 5) * 20
// = 1300 USD/h.
void TGTer_OnOffPorPaso::PrepararPaso_ps() { CostosDelPasoOnOff(*pa, nombre, PMin, PxMax, c0, cv, cve); }

// Takes NPostes + 1 columns, one integer variable and one limit row per block, plus a last row for
// the energy cap. With 4 blocks and a cap that is 5 columns and 5 rows; the counts must match what
// CargarOnOffPorPaso fills.
void TGTer_OnOffPorPaso::ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) {
  if (NMaqsDisponibles <= 0) return;
  const int32_t np = globs->NPostes;
  ivar = ivar_;
  ivar_ += np + 1;
  ivae = ivae_++;
  ires = ires_;
  ires_ += np + (conTope() ? 1 : 0);
}

// Costs enter the objective row nf with a negative sign, and constants go in column nc. The
// machines' column jA is shared by the blocks, which is what keeps the commitment equal throughout
// the step.
void CargarOnOffPorPaso(TSimplex& spx, const TGlobs& g, int32_t filaNodo, int32_t ivar, int32_t ires, NReal PMin,
                        NReal PxMax, NReal c0, NReal cv, bool tope, NReal Emax) {
  const int32_t np = g.NPostes;
  const int32_t jA = ivar + np;
  for (int32_t k = 0; k < np; ++k) {
    const NReal dur = g.durpos[static_cast<size_t>(k)];
    // The node receives the power above the minimum plus PMin for each committed machine.
    spx.ponerElemento(filaNodo + k, ivar + k, 1.0);
    spx.ponerElemento(filaNodo + k, jA, PMin);
    // The row states PxMax * A - p >= 0. With PxMax 80 and two machines the block may add up to
    // 160 MW above the minimum; with none it must stay at zero.
    spx.ponerElemento(ires + k, jA, PxMax);
    spx.ponerElemento(ires + k, ivar + k, -1.0);
    spx.ponerElemento(spx.nf, ivar + k, -cv * dur);
  }
  spx.ponerElemento(spx.nf, jA, -c0 * g.HorasDelPaso);
  if (tope) {
    // What is left of Emax after the energy above the minimum and the energy at the minimum must
    // not be negative. The latter uses the hours of the whole step because A does not change
    // between blocks.
    const int32_t fila = ires + np;
    spx.ponerElemento(fila, spx.nc, Emax);
    for (int32_t k = 0; k < np; ++k) spx.ponerElemento(fila, ivar + k, -g.durpos[static_cast<size_t>(k)]);
    spx.ponerElemento(fila, jA, -PMin * g.HorasDelPaso);
  }
}

void TGTer_OnOffPorPaso::CargarCoeficientesLP(TSimplex& spx) {
  if (NMaqsDisponibles <= 0) return;
  CargarOnOffPorPaso(spx, *globs, iresNodo(), ivar, ires, PMin, PxMax, c0, cv, conTope(),
                     conTope() ? pa->EmaxPasoDeTiempo : 0.0);
}

void TGTer_OnOffPorPaso::FijarCotasLP(TSimplex& spx) {
  if (NMaqsDisponibles <= 0) return;
  const int32_t np = globs->NPostes;
  const int32_t jA = ivar + np;
  // Pairs each power column with the limit row that ties it to the integer column, for the
  // solver's handling of the integer variable.
  for (int32_t k = 0; k < np; ++k) (*acoples)[static_cast<size_t>(k)] = {ivar + k, ires + k};
  spx.set_EnteraConAcoples(ivae, jA, NMaqsDisponibles, acoples);
  if (ForzamientoActivo()) {
    const TForzamientoOnOff fz =
        CalcularForzamientoOnOff(PotenciaForzada(fichaForzamiento), NMaqsDisponibles, pa->PMin, pa->PMax, nombre);
    // Under a forcing both the power above the minimum and the number of machines are fixed, so
    // the dispatch has no freedom left in this plant.
    for (int32_t k = 0; k < np; ++k) spx.set_valorFijo(ivar + k, fz.PSobreMinimo);
    spx.set_valorFijo(jA, fz.A);
  } else {
    // The working limit is the row at ires + k, whose marginal LeerSolucionLP reads; this bound is
    // scaled by kFactorHolguraCota and covers all the available machines.
    for (int32_t k = 0; k < np; ++k) spx.set_cotaSuperior(ivar + k, kFactorHolguraCota * NMaqsDisponibles * PxMax);
  }
}

void TGTer_OnOffPorPaso::LeerSolucionLP(TSimplex& spx) {
  const size_t np = static_cast<size_t>(globs->NPostes);
  // No indices were reserved in this step, so ivar and ires may still hold old values and must not
  // be used to read the solution.
  if (NMaqsDisponibles <= 0) {
    AnularDespachoPorPoste();
    std::fill(Costo.begin(), Costo.end(), 0.0);
    NMaqsDespachadas = 0;
    Ingreso_PorDisponibilidad = Ingreso_PorEnergia = cdp = 0.0;
    return;
  }
  const NReal H = globs->HorasDelPaso;
  Ingreso_PorDisponibilidad = PMaxDisponible * H * pa->PagoPorDisponibilidad_USD_MWh;
  // The solver returns the integer as a real that can fall slightly short: 1.9999 + 0.2 gives 2
  // after the floor, where plain truncation would give 1.
  const NInt x = static_cast<NInt>(std::floor(spx.valorVariable(ivar + static_cast<int32_t>(np)) + 0.2));
  NMaqsDespachadas = x;
  NReal S = 0.0;
  for (size_t k = 0; k < np; ++k) {
    const NReal dur = globs->durpos[k];
    const NReal p = spx.valorVariable(ivar + static_cast<int32_t>(k));
    // The column holds just the part above the minimum: two machines with PMin 20 and p 30 produce
    // 70 MW.
    P[k] = x * PMin + p;
    Lambda_P[k] = MarginalDelLimite(spx, ires + static_cast<int32_t>(k), dur);
    // The node's marginal cost less the marginal of the power limit.
    cv_Spot[k] = nodo->cmg[k] - Lambda_P[k];
    Costo[k] = x >= 1 ? (x * c0 + p * cv) * dur : 0.0;
    S += p * dur;
  }
  // Cost of the step without the payments, which are kept apart in the two Ingreso members. S is
  // energy in MWh, already weighted by the duration of the blocks.
  cdp = x * c0 * H + S * cv;
  Ingreso_PorEnergia = (x * PMin * H + S) * cve;
}

void TGTer_OnOffPorPaso::CalcularPMediaDespachada() { PMediaDespachada = NMaqsDisponibles <= 0 ? 0.0 : PMediaDelPaso(); }

// Expects j to be within the plant's columns, as the callers check. With ivar 10 and 4 blocks,
// column 10 ends in _P[MW]1 and column 14 in _A[MW].
std::string NombreColumnaOnOffPorPaso(int32_t j, int32_t ivar, int32_t NPostes, const std::string& nombre) {
  return j - ivar < NPostes ? nombre + "_P[MW]" + std::to_string(j - ivar + 1) : nombre + "_A[MW]";
}

// With nLimites 0 the cap row sits directly at ires, as happens in the restricted plant outside
// its decision steps. For a row of another owner it returns false and leaves nombre_ untouched.
bool NombreFilaOnOff(int32_t i, int32_t ires, int32_t nLimites, bool tope, const std::string& nombre,
                     std::string& nombre_) {
  if (i >= ires && i < ires + nLimites) {
    nombre_ = nombre + "_res-A" + std::to_string(i - ires + 1);
    return true;
  }
  if (tope && i == ires + nLimites) {
    nombre_ = nombre + "_res-EMax";
    return true;
  }
  return false;
}

bool TGTer_OnOffPorPaso::NombreColumnaLP(int32_t j, std::string& nombre_) const {
  if (NMaqsDisponibles <= 0 || globs == nullptr || !EnRango(j, ivar, globs->NPostes + 1)) return false;
  nombre_ = NombreColumnaOnOffPorPaso(j, ivar, globs->NPostes, nombre);
  return true;
}

bool TGTer_OnOffPorPaso::NombreFilaLP(int32_t i, std::string& nombre_) const {
  if (NMaqsDisponibles <= 0 || globs == nullptr) return false;
  return NombreFilaOnOff(i, ires, globs->NPostes, conTope(), nombre, nombre_);
}

void VolcarDatosOnOff(std::ostream& f, char separador, NReal c0, NReal cv, NReal PMin, NReal PMaxFicha, NReal PxMax,
                      NReal PMaxDisponible, NInt NMaqsDisponibles, bool tope, NReal Emax) {
  auto r3 = [](NReal x) { return NRealToStrFixed(x, 10, 3); };
  f << separador << "c0[USD/MWh]= " << r3(c0) << '\n';
  f << separador << "cv[USD/MWh]= " << r3(cv) << '\n';
  f << separador << "PMin[MW]= " << r3(PMin) << '\n';
  f << separador << "PMAx[MW]= " << r3(PMaxFicha) << '\n';
  f << separador << "PxMax[MW]= " << r3(PxMax) << '\n';
  f << separador << "PMaxDisponible[MW]= " << r3(PMaxDisponible) << '\n';
  f << separador << "NMaquinasDisponibles= " << NMaqsDisponibles << '\n';
  f << separador << "HayRestrEMaxPasoDeTiempo= " << (tope ? "TRUE" : "FALSE") << '\n';
  f << separador << "EMaxPasoDeTiempo[MW/h]= " << r3(Emax) << '\n';
  f << '\n';
}

void TGTer_OnOffPorPaso::VolcarDatosDelPaso(std::ostream& f, char separador) {
  TGTer::VolcarDatosDelPaso(f, separador);
  // Before a sheet is in force, its PMax and energy cap are printed as 0.
  VolcarDatosOnOff(f, separador, c0, cv, PMin, pa != nullptr ? pa->PMax : 0.0, PxMax, PMaxDisponible, NMaqsDisponibles,
                   conTope(), pa != nullptr ? pa->EmaxPasoDeTiempo : 0.0);
}

void ugter_onoffporpaso_Inicializar() {
  RegistrarClasesDeLaUnidad<TGTer_OnOffPorPaso, TFichaGTer_OnOffPorPaso>("TGTer_OnOffPorPaso",
                                                                         "TFichaGTer_OnOffPorPaso");
}
