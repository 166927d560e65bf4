/*
 * Puts the plant into the step's linear problem and reads the result back, with two columns per
 * load block: power above the minimum and an integer count of machines. A step draws the available
 * machines, takes costs and limits from the sheet in force, reserves columns and rows, loads
 * coefficients and bounds, and turns the solution into power, cost and income. The reservation
 * sets ivar, ivae and ires, which the later LP methods rely on, so it must run before them. With
 * no machine available the plant takes no place in the problem.
 */
#include "thermal/ugter_onoffporposte.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>

#include "actors/unodos.h"
#include "model/uauxiliares.h"
#include "sources/uFuentesAleatorias.h"
#include "thermal/ugter_onoffporpaso.h"

// ---------------------------------------------------------------------------------------------
// Sheet
// ---------------------------------------------------------------------------------------------

void TFichaGTer_OnOffPorPoste::Rec(Schema<TFichaGTer_OnOffPorPoste> s) {
  TFichaLPD::Rec(s);
  using F = TFichaGTer_OnOffPorPoste;
  RecCostos(s);
  s.add("rendimiento_pmin", &F::rendimiento_pmin, {80}, "0.0");
  s.add("rendimiento_pmax", &F::rendimiento_pmax, {80}, "0.0");
  RecIndiceYDisponibilidad(s, 6, 14);
  RecTope(s);
  RecPagos(s, "PagoPorPotencia", 71);
}

void TFichaGTer_OnOffPorPoste::AntesDeLeer(int32_t version, int32_t idHilo) {
  TFichaGTer_OnOff::AntesDeLeer(version, idHilo);
  rendimiento_pmin = rendimiento_pmax = 0.0;
}

void TFichaGTer_OnOffPorPoste::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TFichaGTer_OnOff::DespuesDeLeer(version, idHilo);
  // The efficiencies exist in the record from version 80 on, so a sheet of version 79 ends with
  // both at zero.
  if (version < 80) rendimiento_pmin = rendimiento_pmax = 0.0;
}

// ---------------------------------------------------------------------------------------------
// Plant
// ---------------------------------------------------------------------------------------------

void TGTer_OnOffPorPoste::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TGTer::PrepararMemoria(catalogo, globs_);
  const size_t n = DimensionarPorPoste({&Costo}, {&NMaqsDespachadas});
  acoples.resize(n);
  // FijarCotasLP writes element 0 of each list, so every block needs a list that already holds one
  // pair. Lists from an earlier call are reused.
  for (auto& a : acoples)
    if (!a) a = std::make_shared<TListaAcoplesVEntera>(1);
}

void TGTer_OnOffPorPoste::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TGTer::RegistrarFichas(catalogo);
  RegistrarFichasDeLaCentral(catalogo, pa, "TGTer_OnOffPorPoste");
}

void TGTer_OnOffPorPoste::PubliVars() {
  TGTer::PubliVars();
  PublicarVariableVNR("Costo", "[USD]", 6, 1, &Costo, true, true);
  PublicarVariableVNI("NMaqsDespachadas", "-", &NMaqsDespachadas, true, true);
  PublicarVariableNI("MaxNMaqsDespachadas", "-", &MaxNMaqsDespachadas, false);
  PublicarVariableNR("c0", "[USD/h]", 6, 1, &c0, false);
  PublicarVariableNR("cv", "[USD/MWh]", 6, 2, &cv, true);
  PublicarVariableNR("cve", "[USD/MWh]", 6, 2, &cve, true);
  PublicarVariableNI("NMaqsDisponibles", "-", &NMaqsDisponibles, false);
  PublicarVariableNR("PMaxDisponible", "[MW]", 6, 1, &PMaxDisponible, false);
  PublicarVariableNR("PMediaDespachada", "[MW]", 6, 1, &PMediaDespachada, false);
}

void TGTer_OnOffPorPoste::SortearDisponibilidad(bool sortear) {
  PMaxDisponible = SortearUnidadesOnOff(sortear, *pa, NMaqsDisponibles);
}

void TGTer_OnOffPorPoste::PrepararPaso_ps() {
  CostosDelPasoOnOff(*pa, nombre, PMin, PxMax, c0, cv, cve);
  // Spreads the hourly cost at the minimum over full output. With cv 50, PxMax 60, c0 3000 and
  // PMax 100 it gives (3000 + 3000) / 100 = 60 USD/MWh. A PMax of practically zero falls back to
  // cv to avoid the division.
  cv_pleno = pa->PMax > EpsilonMaquina ? (cv * PxMax + c0) / pa->PMax : cv;
}

void TGTer_OnOffPorPoste::ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) {
  // Returning here leaves the indices of an earlier step in place, so the methods that use them
  // repeat this test.
  if (NMaqsDisponibles <= 0) return;
  const int32_t np = globs->NPostes;
  ivar = ivar_;
  ivar_ += 2 * np;
  ivae = ivae_;
  ivae_ += np;
  ires = ires_;
  // With 3 blocks and an energy cap the plant takes 6 columns, 3 integer entries and 4 rows, the
  // cap row being the last.
  ires_ += np + (conTope() ? 1 : 0);
}

void TGTer_OnOffPorPoste::CargarCoeficientesLP(TSimplex& spx) {
  if (NMaqsDisponibles <= 0) return;
  const int32_t np = globs->NPostes;
  const int32_t filaNodo = iresNodo();
  for (int32_t k = 0; k < np; ++k) {
    const NReal dur = globs->durpos[static_cast<size_t>(k)];
    const int32_t jP = ivar + k, jA = ivar + np + k;
    spx.ponerElemento(filaNodo + k, jP, 1.0);
    // The node receives P + PMin * A: with PMin 40, 2 machines and 30 MW above the minimum, 110
    // MW.
    spx.ponerElemento(filaNodo + k, jA, PMin);
    // Row PxMax * A - P >= 0 ties power to commitment: 2 machines with PxMax 60 allow up to 120 MW
    // above their minimums, and none allows 0.
    spx.ponerElemento(ires + k, jA, PxMax);
    spx.ponerElemento(ires + k, jP, -1.0);
    // Costs enter the objective row negated and scaled by the block's hours: cv 50 over 4 h weighs
    // -200 per MW.
    spx.ponerElemento(spx.nf, jP, -cv * dur);
    spx.ponerElemento(spx.nf, jA, -c0 * dur);
  }
  if (conTope()) {
    const int32_t fila = ires + np;
    // Cap row: the step's energy limit in the constant column, less the energy of all blocks,
    // minimum power included, must stay non-negative.
    spx.ponerElemento(fila, spx.nc, pa->EmaxPasoDeTiempo);
    for (int32_t k = 0; k < np; ++k) {
      const NReal dur = globs->durpos[static_cast<size_t>(k)];
      spx.ponerElemento(fila, ivar + k, -dur);
      spx.ponerElemento(fila, ivar + np + k, -PMin * dur);
    }
  }
}

void TGTer_OnOffPorPoste::FijarCotasLP(TSimplex& spx) {
  if (NMaqsDisponibles <= 0) return;
  const int32_t np = globs->NPostes;
  for (int32_t k = 0; k < np; ++k) {
    (*acoples[static_cast<size_t>(k)])[0] = {ivar + k, ires + k};
    // The integer count is bounded by the machines drawn for the step. Its list pairs the block's
    // power column with its capacity row, and is refilled each step because both indices come from
    // the latest reservation.
    spx.set_EnteraConAcoples(ivae + k, ivar + np + k, NMaqsDisponibles, acoples[static_cast<size_t>(k)]);
  }
  if (ForzamientoActivo()) {
    const TForzamientoOnOff fz =
        CalcularForzamientoOnOff(PotenciaForzada(fichaForzamiento), NMaqsDisponibles, pa->PMin, pa->PMax, nombre);
    // Fixing both columns leaves the solver no choice over the plant; the same split of the forced
    // power holds in every block.
    for (int32_t k = 0; k < np; ++k) {
      spx.set_valorFijo(ivar + k, fz.PSobreMinimo);
      spx.set_valorFijo(ivar + np + k, fz.A);
    }
  }
}

void TGTer_OnOffPorPoste::LeerSolucionLP(TSimplex& spx) {
  const size_t np = static_cast<size_t>(globs->NPostes);
  MaxNMaqsDespachadas = 0;
  // Clears the results so that values of an earlier step do not remain when the plant is out of
  // the problem.
  if (NMaqsDisponibles <= 0) {
    AnularDespachoPorPoste();
    std::fill(Costo.begin(), Costo.end(), 0.0);
    std::fill(NMaqsDespachadas.begin(), NMaqsDespachadas.end(), 0);
    Ingreso_PorDisponibilidad = Ingreso_PorEnergia = cdp = 0.0;
    return;
  }
  // Availability is paid on the drawn power over the whole step, whatever was dispatched.
  Ingreso_PorDisponibilidad = PMaxDisponible * globs->HorasDelPaso * pa->PagoPorDisponibilidad_USD_MWh;
  cdp = 0.0;
  NReal E = 0.0;
  for (size_t k = 0; k < np; ++k) {
    const NReal dur = globs->durpos[k];
    const int32_t kk = static_cast<int32_t>(k);
    // Absorbs the solver's rounding error: 1.9999 + 0.2 floors to 2, where a bare floor would give
    // 1.
    const NInt a = static_cast<NInt>(std::floor(spx.valorVariable(ivar + globs->NPostes + kk) + 0.2));
    NMaqsDespachadas[k] = a;
    const NReal p = spx.valorVariable(ivar + kk);
    P[k] = a * PMin + p;
    Lambda_P[k] = MarginalDelLimite(spx, ires + kk, dur);
    if (a < 1) {
      Costo[k] = 0.0;
      cv_Spot[k] = cv_pleno;
    } else {
      Costo[k] = (a * c0 + p * cv) * dur;
      cdp += Costo[k];
      MaxNMaqsDespachadas = std::max(MaxNMaqsDespachadas, a);
      // Needs the node's marginal cost for the block to be set already; the value of the capacity
      // limit is taken off it.
      cv_Spot[k] = nodo->cmg[k] - Lambda_P[k];
      E += P[k] * dur;
    }
  }
  Ingreso_PorEnergia = E * cve;
}

void TGTer_OnOffPorPoste::CalcularPMediaDespachada() { PMediaDespachada = NMaqsDisponibles <= 0 ? 0.0 : PMediaDelPaso(); }

bool TGTer_OnOffPorPoste::NombreColumnaLP(int32_t j, std::string& nombre_) const {
  if (NMaqsDisponibles <= 0 || globs == nullptr) return false;
  const int32_t np = globs->NPostes;
  // Blocks are labelled from 1, so column ivar + np + 2 ends in _A[MW]3.
  if (EnRango(j, ivar, np)) {
    nombre_ = nombre + "_P[MW]" + std::to_string(j - ivar + 1);
    return true;
  }
  if (EnRango(j, ivar + np, np)) {
    nombre_ = nombre + "_A[MW]" + std::to_string(j - ivar - np + 1);
    return true;
  }
  return false;
}

bool TGTer_OnOffPorPoste::NombreFilaLP(int32_t i, std::string& nombre_) const {
  if (NMaqsDisponibles <= 0 || globs == nullptr) return false;
  return NombreFilaOnOff(i, ires, globs->NPostes, conTope(), nombre, nombre_);
}

void TGTer_OnOffPorPoste::VolcarDatosDelPaso(std::ostream& f, char separador) {
  TGTer::VolcarDatosDelPaso(f, separador);
  // Sheet values are written as 0 when no sheet is in force.
  VolcarDatosOnOff(f, separador, c0, cv, PMin, pa != nullptr ? pa->PMax : 0.0, PxMax, PMaxDisponible, NMaqsDisponibles,
                   conTope(), pa != nullptr ? pa->EmaxPasoDeTiempo : 0.0);
}

void ugter_onoffporposte_Inicializar() {
  RegistrarClasesDeLaUnidad<TGTer_OnOffPorPoste, TFichaGTer_OnOffPorPoste>("TGTer_OnOffPorPoste",
                                                                           "TFichaGTer_OnOffPorPoste");
}
