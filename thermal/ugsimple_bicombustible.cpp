/*
 * Models a thermal plant that can mix two fuels, as a piece of the step's linear program. The
 * sheet in force gives flow limits per machine and the power yielded by each m3/s, and the
 * availability result scales those limits to the machines that can run. A time block gets three
 * columns (QA, QB, alfa) and two rows, and the solution is read back into power, marginal values,
 * machine counts and payments. Data must flow in that order: limits and factors, available
 * machines, indices, coefficients and bounds, solution. With no machine available the plant stays
 * out of the program.
 */
#include "thermal/ugsimple_bicombustible.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>

#include "actors/uCombustible.h"
#include "actors/unodocombustible.h"
#include "actors/unodos.h"
#include "model/uactualizadorlpd.h"
#include "model/uauxiliares.h"
#include "numerics/usimplex.h"
#include "thermal/ugsimple_monocombustible.h"

TFichaGSimple_BiCombustible::TFichaGSimple_BiCombustible(int32_t capa_, std::unique_ptr<TFecha> fecha_, NReal PMax_,
                                                         NReal disp_, NReal tRepHoras_, NReal PagoDisp_,
                                                         NReal PagoEnergia_, NReal QMax_A_, NReal QMax_B_, NReal ren_A_,
                                                         NReal ren_B_)
    : TFichaGSimple(capa_, std::move(fecha_), PMax_, disp_, tRepHoras_, PagoDisp_, PagoEnergia_),
      QMax_A(QMax_A_),
      QMax_B(QMax_B_),
      ren_A(ren_A_),
      ren_B(ren_B_) {}

// The shared machine keys go in between the TFichaLPD keys and the fuel keys.
void TFichaGSimple_BiCombustible::Rec(Schema<TFichaGSimple_BiCombustible> s) {
  TFichaLPD::Rec(s);
  using F = TFichaGSimple_BiCombustible;
  RecMaquinas(s);
  s.add("QMax_A", &F::QMax_A, {114}, "0.0");
  s.add("QMax_B", &F::QMax_B, {114}, "0.0");
  s.add("ren_A", &F::ren_A, {114}, "0.5");
  s.add("ren_B", &F::ren_B, {114}, "0.5");
  // QAMax and QBMax load the same fields as QMax_A and QMax_B. They come after them so that the
  // default left by a current key in an older file does not replace the value stored under the
  // older key.
  s.add("QAMax", &F::QMax_A, {0, 114}, "0.0");
  s.add("QBMax", &F::QMax_B, {0, 114}, "0.0");
}

void TFichaGSimple_BiCombustible::AntesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::AntesDeLeer(version, idHilo);
  // Same starting value as the schema default of ren_A and ren_B.
  ren_A = ren_B = 0.5;
}

TGSimple_BiCombustible::TGSimple_BiCombustible(int32_t capa_, std::string nombre_,
                                               std::unique_ptr<TFichasLPD> lpdUnidades_,
                                               std::unique_ptr<TFichasLPD> lpd_, TNodo* nodo_, TNodoCombustible* a,
                                               TNodoCombustible* b)
    : TGTerDeUnidades(capa_, std::move(nombre_), nullptr, nullptr, std::move(lpdUnidades_), std::move(lpd_), nodo_,
                      false, 0.0, false, false),
      NodoCombA(a),
      NodoCombB(b) {}

void TGSimple_BiCombustible::Rec(Schema<TGSimple_BiCombustible> s) {
  TGTer::Rec(s);
  s.add("NodoCombA", &TGSimple_BiCombustible::NodoCombA, {0});
  s.add("NodoCombB", &TGSimple_BiCombustible::NodoCombB, {0});
}

void TGSimple_BiCombustible::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TGTer::PrepararMemoria(catalogo, globs_);
  // The base call comes first because the sizing reads globs->NPostes.
  DimensionarPorPoste({&QA, &QB, &alfa}, {&NMaqsDespachadas});
}

void TGSimple_BiCombustible::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TGTer::RegistrarFichas(catalogo);
  RegistrarFichasConCambio(catalogo, pa, "TGSimple_BiCombustible", [this] { cambioFichaPD(); });
}

// Turns the sheet's figures into flow limits per machine, one per fuel, each with its own
// efficiency and heating value. SortearDisponibilidad multiplies these results, so they must be
// current before it runs.
void TGSimple_BiCombustible::cambioFichaPD() {
  if (pa == nullptr) return;
  const NReal eA = CombustibleDeNodo(NodoCombA.get(), nombre, "NodoCombA").PCI_J_m3;
  const NReal eB = CombustibleDeNodo(NodoCombB.get(), nombre, "NodoCombB").PCI_J_m3;
  QAMax = QMaxDeMaquina(pa->QMax_A, pa->PMax, pa->ren_A, eA, "TGSimple_BiCombustible", "ren_A", nombre, *pa);
  QBMax = QMaxDeMaquina(pa->QMax_B, pa->PMax, pa->ren_B, eB, "TGSimple_BiCombustible", "ren_B", nombre, *pa);
}

// MW obtained from 1 m3/s of each fuel. Needs a sheet in force, since pa is read without a null
// test. CargarCoeficientesLP and LeerSolucionLP must see the same factors, or the power read back
// would differ from the power the node balance received.
void TGSimple_BiCombustible::InicioPaso() {
  kA = pa->ren_A * CombustibleDeNodo(NodoCombA.get(), nombre, "NodoCombA").PCI_MW_Q;
  kB = pa->ren_B * CombustibleDeNodo(NodoCombB.get(), nombre, "NodoCombB").PCI_MW_Q;
}

void TGSimple_BiCombustible::PubliVars() {
  TGTer::PubliVars();
  PublicarVariableVNI("NMaqsDespachadas", "-", &NMaqsDespachadas, true, true);
  PublicarVariableVNR("QA", "[m3/s]", 6, 2, &QA, true, true);
  PublicarVariableVNR("QB", "[m3/s]", 6, 2, &QB, true, true);
  PublicarVariableVNR("alfa", "[p.u.]", 6, 4, &alfa, true, true);
  PublicarVariableNI("MaxNMaqsDespachadasEnElPaso", "-", &MaxNMaqsDespachadasEnElPaso, false);
  PublicarVariableNI("NMaqsDisponibles", "-", &NMaqsDisponibles, false);
  PublicarVariableNR("PMáxDisponible", "[MW]", 6, 2, &PMaxDisponible, false);
  PublicarVariableNR("PMediaDespachada", "[MW]", 6, 2, &PMediaDespachada, false);
}

void TGSimple_BiCombustible::SortearDisponibilidad(bool sortear) {
  // f is 1 when units were drawn or availability is imposed, and the sheet's disp otherwise. Three
  // machines of 50 MW with disp 0.9 and no draw give 3 x 50 x 0.9 = 135 MW; both flow limits
  // shrink by the same factor.
  const NReal f = SortearUnidadesDisponibles(sortear, pa->disp, pa->tRepHoras, NMaqsDisponibles);
  PMaxDisponible = NMaqsDisponibles * pa->PMax * f;
  QAMaxDisponible = NMaqsDisponibles * QAMax * f;
  QBMaxDisponible = NMaqsDisponibles * QBMax * f;
}

void TGSimple_BiCombustible::ReservarIndicesLP(int32_t& ivar_, int32_t& /*ivae_*/, int32_t& ires_) {
  // Nothing is reserved without machines, so ivar and ires keep old values. That is why the
  // methods using them repeat this test.
  if (NMaqsDisponibles == 0) return;
  ivar = ivar_;
  // Columns go in groups of three per block: QA, QB, alfa. The two rows per block are the limit of
  // A and then the limit of B; the loading, reading and naming methods rely on this layout.
  ivar_ += 3 * globs->NPostes;
  ires = ires_;
  ires_ += 2 * globs->NPostes;
}

void TGSimple_BiCombustible::CargarCoeficientesLP(TSimplex& spx) {
  if (NMaqsDisponibles == 0) return;
  const int32_t filaE = iresNodo(), filaA = NodoCombA->ires, filaB = NodoCombB->ires;
  // Column nc holds the constant term of a row.
  const int32_t cte = spx.nc;
  for (int32_t i = 0; i < globs->NPostes; ++i) {
    const int32_t jA = ivar + 3 * i, jB = jA + 1, jAlfa = jA + 2;
    const int32_t rA = ires + 2 * i, rB = rA + 1;
    // Both fuels add to the same electrical balance row, while each flow is withdrawn from its own
    // fuel node's row for the block.
    spx.ponerElemento(filaE + i, jA, kA);
    spx.ponerElemento(filaE + i, jB, kB);
    spx.ponerElemento(filaA + i, jA, -1.0);
    spx.ponerElemento(filaB + i, jB, -1.0);
    // Row A states QAMaxDisponible x alfa - QA >= 0.
    spx.ponerElemento(rA, jA, -1.0);
    spx.ponerElemento(rA, jAlfa, QAMaxDisponible);
    // Row B states QBMaxDisponible x (1 - alfa) - QB >= 0, with the 1 carried by the constant
    // column. With limits of 10 and 8 m3/s and alfa 0.25, QA can reach 2.5 and QB can reach 6.
    spx.ponerElemento(rB, jB, -1.0);
    spx.ponerElemento(rB, jAlfa, -QBMaxDisponible);
    spx.ponerElemento(rB, cte, QBMaxDisponible);
  }
}

void TGSimple_BiCombustible::FijarCotasLP(TSimplex& spx) {
  if (NMaqsDisponibles == 0) return;
  for (int32_t i = 0; i < globs->NPostes; ++i) {
    const int32_t jA = ivar + 3 * i;
    spx.set_cotaSuperior(jA, QAMaxDisponible);
    spx.set_cotaSuperior(jA + 1, QBMaxDisponible);
    // If QBMaxDisponible is 0, row B no longer limits alfa and this bound keeps it within 1.
    spx.set_cotaSuperior(jA + 2, 1.0);
  }
}

void TGSimple_BiCombustible::LeerSolucionLP(TSimplex& spx) {
  cdp = 0.0;
  MaxNMaqsDespachadasEnElPaso = 0;
  // There are no columns of this plant to read, so the results of the previous step are cleared
  // here.
  if (NMaqsDisponibles == 0) {
    AnularDespachoPorPoste();
    for (TDAofNReal* v : {&QA, &QB, &alfa}) std::fill(v->begin(), v->end(), 0.0);
    std::fill(NMaqsDespachadas.begin(), NMaqsDespachadas.end(), 0);
    Ingreso_PorDisponibilidad = Ingreso_PorEnergia = 0.0;
    return;
  }
  // Paid on available power over the whole step, whether or not it is dispatched.
  Ingreso_PorDisponibilidad = PMaxDisponible * globs->HorasDelPaso * pa->PagoPorDisponibilidad_USD_MWh;
  for (size_t i = 0; i < P.size(); ++i) {
    const int32_t jA = ivar + 3 * static_cast<int32_t>(i);
    QA[i] = spx.valorVariable(jA);
    QB[i] = spx.valorVariable(jA + 1);
    alfa[i] = spx.valorVariable(jA + 2);
    P[i] = QB[i] * kB + QA[i] * kA;
    // Marginal value of the plant's power from the fuel it burns most of (fuel A on a tie).
    const bool conB = QB[i] > QA[i];
    const NReal kk = conB ? kB : kA;
    const int32_t j = conB ? jA + 1 : jA;
    // The reduced cost belongs to 1 m3/s during the whole block; dividing by MW per m3/s and by
    // the block's hours brings it to a value per MWh. A reduced cost of 120 with kk 20 and 3 hours
    // gives 2. A zero factor gives 0 instead of a division by zero.
    Lambda_P[i] = kk > 0.0 ? spx.costoReducido(j) / (kk * globs->durpos[i]) : 0.0;
    cv_Spot[i] = nodo->cmg[i] - Lambda_P[i];
  }
  // E leaves out blocks whose power does not pass the dispatch threshold, so they earn no energy
  // payment.
  const NReal E = ContarMaquinasDespachadas(P, globs->durpos, pa->PMax, NMaqsDespachadas, MaxNMaqsDespachadasEnElPaso);
  Ingreso_PorEnergia = E * pa->PagoPorEnergia_USD_MWh;
}

// Averages P, so it needs LeerSolucionLP to have run for the step.
void TGSimple_BiCombustible::CalcularPMediaDespachada() { PMediaDespachada = NMaqsDisponibles == 0 ? 0.0 : PMediaDelPaso(); }

bool TGSimple_BiCombustible::NombreColumnaLP(int32_t j, std::string& nombre_) const {
  if (NMaqsDisponibles == 0 || globs == nullptr || !EnRango(j, ivar, 3 * globs->NPostes)) return false;
  // The quotient gives the block, counted from 1, and the remainder the kind of column. With ivar
  // 10, column 14 has d = 4: block 2, label QB.
  const int32_t d = j - ivar, k = d / 3 + 1;
  static const char* const kEtiquetas[3] = {"_QA[m3/s]_", "_QB[m3/s]_", "_alfa_"};
  nombre_ = nombre + kEtiquetas[d % 3] + std::to_string(k);
  return true;
}

bool TGSimple_BiCombustible::NombreFilaLP(int32_t i, std::string& nombre_) const {
  if (NMaqsDisponibles == 0 || globs == nullptr || !EnRango(i, ires, 2 * globs->NPostes)) return false;
  // Two rows per block, A on even offsets. With ires 7, row 10 has d = 3: block 2, limit of B.
  const int32_t d = i - ires, k = d / 2 + 1;
  nombre_ = nombre + (d % 2 == 0 ? "_res_QA_" : "_res_QB_") + std::to_string(k);
  return true;
}

void TGSimple_BiCombustible::VolcarDatosDelPaso(std::ostream& f, char separador) {
  TGTer::VolcarDatosDelPaso(f, separador);
  // A plant with no sheet in force prints PMax as 0.
  VolcarDatosCombustible(f, separador, pa != nullptr ? pa->PMax : 0.0, PMaxDisponible, NMaqsDisponibles);
}

void ugsimple_bicombustible_Inicializar() {
  RegistrarClasesDeLaUnidad<TFichaGSimple_BiCombustible, TGSimple_BiCombustible>("TFichaGSimple_BiCombustible",
                                                                                 "TGSimple_BiCombustible");
}
