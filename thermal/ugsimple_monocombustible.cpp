/*
 * Models a plant that burns one fuel and supplies the helpers that the two-fuel plant shares with
 * it. The sheet and the fuel's heating value give a flow limit per machine and a factor from flow
 * to power; the machines available scale the limit. The linear program then gets one flow column
 * per block, tied to the electrical node and to the fuel node, and the solution is turned back
 * into power, marginal values, machine counts and payments. The limit must be computed before
 * availability, and the factor before the coefficients are loaded. When no machine is available no
 * column exists, and results are set to zero or to their unavailable value.
 */
#include "thermal/ugsimple_monocombustible.h"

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

namespace {
// Power up to this value counts as no dispatch. It is also subtracted before rounding up, so a
// tiny excess over a whole number of machines does not add another one.
constexpr NReal kPotenciaMinimaDespachada_MW = 0.001;
}  // namespace

// Returns a reference to the fuel held by the node, not a copy, so callers see its current heating
// values. The two failures have separate messages: no node under that key, or a node without fuel.
TCombustible& CombustibleDeNodo(const TNodoCombustible* nodo, const std::string& planta, const char* clave) {
  if (nodo == nullptr) throw std::runtime_error("La central " + planta + " no tiene " + clave);
  if (!nodo->combustible)
    throw std::runtime_error("El nodo combustible " + nodo->nombre + " de la central " + planta +
                             " no tiene combustible");
  return *nodo->combustible;
}

// PMax in W divided by the useful J per m3 gives the flow that yields full power; the sheet's
// limit applies if it is lower. With 100 MW, efficiency 0.5 and 4e7 J/m3 the result is 1e8 / 2e7 =
// 5 m3/s, so a sheet limit of 6 becomes 5 and one of 4 stays.
NReal QMaxDeMaquina(NReal QMaxFicha, NReal PMax, NReal ren, NReal e, const char* clase, const char* claveRen,
                    const std::string& planta, const TFichaLPD& ficha) {
  // Builds the message from the plant, the sheet's date (a question mark if it has none) and the
  // offending value, so the user can find the entry to correct.
  auto rechazar = [&](const char* clave, NReal v) {
    const std::string fecha = ficha.fecha ? ficha.fecha->AsStr() : std::string("?");
    throw std::runtime_error(std::string(clase) + ": central \"" + planta + "\", ficha del " + fecha + ": " + clave +
                             " debe ser positivo (vale " + NRealToStrGeneral(v, 10) + ")");
  };
  // Written as a negated comparison so that NaN is refused too. Both tests must precede the
  // division below.
  if (!(ren > 0.0)) rechazar(claveRen, ren);
  if (!(e > 0.0)) rechazar("PCI del combustible", e);
  return std::min(QMaxFicha, PMax * 1000000.0 / (ren * e));
}

void VolcarDatosCombustible(std::ostream& f, char separador, NReal PMax, NReal PMaxDisponible, NInt NMaqsDisponibles) {
  auto r = [](NReal x) { return NRealToStrFixed(x, 10, 3); };
  f << separador << "PMax[MW]= " << r(PMax) << '\n';
  f << separador << "PMaxDisponible[MW]= " << r(PMaxDisponible) << '\n';
  f << separador << "NMaquinasDisponibles= " << NMaqsDisponibles << '\n';
  f << '\n';
}

// P gives the number of blocks; durpos and NMaqs must be at least as long. PMax is a divisor, so
// it must be positive wherever P passes the threshold.
NReal ContarMaquinasDespachadas(const TDAofNReal& P, const TDAofNReal& durpos, NReal PMax, TDAofNInt& NMaqs,
                                NInt& maxNMaqs) {
  NReal E = 0.0;
  maxNMaqs = 0;
  for (size_t i = 0; i < P.size(); ++i) {
    if (P[i] > kPotenciaMinimaDespachada_MW) {
      // With PMax 50, a power of 100.0005 gives 99.9995 / 50, rounded up to 2 machines, while
      // 100.002 gives 3.
      NMaqs[i] = static_cast<NInt>(std::ceil((P[i] - kPotenciaMinimaDespachada_MW) / PMax));
      // Energy is summed here, inside the threshold test, so it agrees with the machine counts: a
      // block with 0 machines adds nothing.
      E += P[i] * durpos[i];
      maxNMaqs = std::max(maxNMaqs, NMaqs[i]);
    } else {
      NMaqs[i] = 0;
    }
  }
  return E;
}

// ---------------------------------------------------------------------------------------------
// Sheet
// ---------------------------------------------------------------------------------------------

TFichaGSimple::TFichaGSimple(int32_t capa_, std::unique_ptr<TFecha> fecha_, NReal PMax_, NReal disp_, NReal tRepHoras_,
                             NReal PagoDisp_, NReal PagoEnergia_)
    : TFichaLPD(capa_, std::move(fecha_), nullptr),
      PMax(PMax_),
      disp(disp_),
      tRepHoras(tRepHoras_),
      PagoPorDisponibilidad_USD_MWh(PagoDisp_),
      PagoPorEnergia_USD_MWh(PagoEnergia_) {}

// The derived sheets call this from their own Rec, after the TFichaLPD keys and before their fuel
// keys.
void TFichaGSimple::RecMaquinas(Schema<TFichaGSimple> s) {
  using F = TFichaGSimple;
  s.add("PMax", &F::PMax, {0}, "0.0");
  s.add("disp", &F::disp, {0}, "0.0");
  s.add("tRepHoras", &F::tRepHoras, {0}, "0.0");
  s.add("PagoPorDisponibilidad_USD_MWh", &F::PagoPorDisponibilidad_USD_MWh, {0}, "0.0");
  s.add("PagoPorEnergia_USD_MWh", &F::PagoPorEnergia_USD_MWh, {0}, "0.0");
}

std::string TFichaGSimple::InfoAd() const {
  return "PMax= " + NRealToStrGeneral(PMax, 10) + " MW, " + "fdisp= " + NRealToStrGeneral(disp, 10) + " p.u., " +
         "tRep= " + NRealToStrGeneral(tRepHoras, 10) + "h";
}

// Keeps the column layout of FilaParametrosBasica, with dashes in the two columns where that one
// writes the variable cost. A column added to one must be added to the other to keep the table
// aligned.
void TFichaGSimple::EscribirFilaParametros(std::ostream& f) const {
  f << "-\t" << NRealToStrFixed(PMax, 15, 1) << "\t-\t-\t-\t" << NRealToStrFixed(disp, 15, 2);
  CerrarFilaParametros(f, 8);
}

TFichaGSimple_MonoCombustible::TFichaGSimple_MonoCombustible(int32_t capa_, std::unique_ptr<TFecha> fecha_, NReal PMax_,
                                                             NReal disp_, NReal tRepHoras_, NReal PagoDisp_,
                                                             NReal PagoEnergia_, NReal QMax_A_, NReal ren_A_)
    : TFichaGSimple(capa_, std::move(fecha_), PMax_, disp_, tRepHoras_, PagoDisp_, PagoEnergia_),
      QMax_A(QMax_A_),
      ren_A(ren_A_) {}

void TFichaGSimple_MonoCombustible::Rec(Schema<TFichaGSimple_MonoCombustible> s) {
  TFichaLPD::Rec(s);
  using F = TFichaGSimple_MonoCombustible;
  RecMaquinas(s);
  s.add("QMax_A", &F::QMax_A, {0}, "0.0");
  s.add("ren_A", &F::ren_A, {0}, "0.0");
}

// ---------------------------------------------------------------------------------------------
// Plant
// ---------------------------------------------------------------------------------------------

TGSimple_MonoCombustible::TGSimple_MonoCombustible(int32_t capa_, std::string nombre_,
                                                   std::unique_ptr<TFichasLPD> lpdUnidades_,
                                                   std::unique_ptr<TFichasLPD> lpd_, TNodo* nodo_,
                                                   TNodoCombustible* nodoComb_)
    : TGTerDeUnidades(capa_, std::move(nombre_), nullptr, nullptr, std::move(lpdUnidades_), std::move(lpd_), nodo_,
                      false, 0.0, false, false),
      NodoCombA(nodoComb_) {}

void TGSimple_MonoCombustible::Rec(Schema<TGSimple_MonoCombustible> s) {
  TGTer::Rec(s);
  s.add("NodoCombA", &TGSimple_MonoCombustible::NodoCombA, {0});
}

void TGSimple_MonoCombustible::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TGTer::PrepararMemoria(catalogo, globs_);
  // P is sized by the same call. It follows the base call because the number of blocks comes from
  // globs.
  DimensionarPorPoste({&QA}, {&NMaqsDespachadas});
}

void TGSimple_MonoCombustible::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TGTer::RegistrarFichas(catalogo);
  // Passes cambioFichaPD as the action for a change of sheet, so that QMax follows the sheet in
  // pa.
  RegistrarFichasConCambio(catalogo, pa, "TGSimple_MonoCombustible", [this] { cambioFichaPD(); });
}

void TGSimple_MonoCombustible::cambioFichaPD() {
  // Without a sheet in force QMax keeps its previous value.
  if (pa == nullptr) return;
  const TCombustible& c = CombustibleDeNodo(NodoCombA.get(), nombre, "NodoCombA");
  QMax = QMaxDeMaquina(pa->QMax_A, pa->PMax, pa->ren_A, c.PCI_J_m3, "TGSimple_MonoCombustible", "ren_A", nombre, *pa);
}

void TGSimple_MonoCombustible::InicioPaso() {
  // Efficiency times the fuel's MW per m3/s. Requires a sheet in force, as pa is not tested.
  k = pa->ren_A * CombustibleDeNodo(NodoCombA.get(), nombre, "NodoCombA").PCI_MW_Q;
}

void TGSimple_MonoCombustible::PubliVars() {
  TGTer::PubliVars();
  PublicarVariableVNI("NMaqsDespachadas", "-", &NMaqsDespachadas, true, true);
  PublicarVariableVNR("QA", "[m3/s]", 6, 2, &QA, true, true);
  PublicarVariableNI("MaxNMaqsDespachadasEnElPaso", "-", &MaxNMaqsDespachadasEnElPaso, false);
  PublicarVariableNI("NMaqsDisponibles", "-", &NMaqsDisponibles, false);
  PublicarVariableNR("PMáxDisponible", "[MW]", 6, 2, &PMaxDisponible, false);
  PublicarVariableNR("PMediaDespachada", "[MW]", 6, 2, &PMediaDespachada, false);
}

void TGSimple_MonoCombustible::SortearDisponibilidad(bool sortear) {
  // The factor f is 1 after a draw or when availability is imposed, and disp otherwise. Applying
  // it to power and flow alike keeps both limits in proportion: 2 machines of 5 m3/s with disp 0.8
  // and no draw allow 8 m3/s.
  const NReal f = SortearUnidadesDisponibles(sortear, pa->disp, pa->tRepHoras, NMaqsDisponibles);
  PMaxDisponible = NMaqsDisponibles * pa->PMax * f;
  QMaxDisponible = NMaqsDisponibles * QMax * f;
}

void TGSimple_MonoCombustible::ReservarIndicesLP(int32_t& ivar_, int32_t& /*ivae_*/, int32_t& /*ires_*/) {
  if (NMaqsDisponibles == 0) return;
  // One column per block and no rows: a plain upper bound is enough to limit a single flow.
  ivar = ivar_;
  ivar_ += globs->NPostes;
}

void TGSimple_MonoCombustible::CargarCoeficientesLP(TSimplex& spx) {
  if (NMaqsDisponibles == 0) return;
  const int32_t filaE = iresNodo(), filaC = NodoCombA->ires;
  for (int32_t i = 0; i < globs->NPostes; ++i) {
    // The same column feeds the electrical balance with k MW and takes 1 m3/s from the fuel
    // balance of the same block, which ties the power to the fuel burned.
    spx.ponerElemento(filaE + i, ivar + i, k);
    spx.ponerElemento(filaC + i, ivar + i, -1.0);
  }
}

void TGSimple_MonoCombustible::FijarCotasLP(TSimplex& spx) {
  if (NMaqsDisponibles == 0) return;
  // The power limit needs no bound of its own, since QMax never exceeds the flow of a machine at
  // full power.
  for (int32_t i = 0; i < globs->NPostes; ++i) spx.set_cotaSuperior(ivar + i, QMaxDisponible);
}

void TGSimple_MonoCombustible::LeerSolucionLP(TSimplex& spx) {
  cdp = 0.0;
  MaxNMaqsDespachadasEnElPaso = 0;
  // With no columns reserved, ivar may still hold an old index, so the solution must not be read.
  if (NMaqsDisponibles == 0) {
    AnularDespachoPorPoste();
    std::fill(QA.begin(), QA.end(), 0.0);
    std::fill(NMaqsDespachadas.begin(), NMaqsDespachadas.end(), 0);
    Ingreso_PorDisponibilidad = Ingreso_PorEnergia = 0.0;
    return;
  }
  // Depends on available power and the hours of the step, not on the dispatch.
  Ingreso_PorDisponibilidad = PMaxDisponible * globs->HorasDelPaso * pa->PagoPorDisponibilidad_USD_MWh;
  for (size_t i = 0; i < P.size(); ++i) {
    const int32_t j = ivar + static_cast<int32_t>(i);
    QA[i] = spx.valorVariable(j);
    // P is not a variable of the program; it is rebuilt from the flow with the factor used in the
    // coefficients.
    P[i] = QA[i] * k;
    // Marginal value of the plant's power: the flow column's reduced cost per MW.
    Lambda_P[i] = k > 0.0 ? spx.costoReducido(j) / (k * globs->durpos[i]) : 0.0;
    // The node's marginal cost less the plant's own marginal value, both per MWh.
    cv_Spot[i] = nodo->cmg[i] - Lambda_P[i];
  }
  // Uses the P values just filled, so it has to follow the loop.
  const NReal E = ContarMaquinasDespachadas(P, globs->durpos, pa->PMax, NMaqsDespachadas, MaxNMaqsDespachadasEnElPaso);
  Ingreso_PorEnergia = E * pa->PagoPorEnergia_USD_MWh;
}

// Works on the P left by LeerSolucionLP.
void TGSimple_MonoCombustible::CalcularPMediaDespachada() { PMediaDespachada = NMaqsDisponibles == 0 ? 0.0 : PMediaDelPaso(); }

bool TGSimple_MonoCombustible::NombreColumnaLP(int32_t j, std::string& nombre_) const {
  if (NMaqsDisponibles == 0 || globs == nullptr || !EnRango(j, ivar, globs->NPostes)) return false;
  // Blocks are numbered from 1: with ivar 10, column 12 ends in 3.
  nombre_ = nombre + "_QA[m3/s]_" + std::to_string(j - ivar + 1);
  return true;
}

void TGSimple_MonoCombustible::VolcarDatosDelPaso(std::ostream& f, char separador) {
  TGTer::VolcarDatosDelPaso(f, separador);
  // Before a sheet is in force pa is null and PMax is shown as 0.
  VolcarDatosCombustible(f, separador, pa != nullptr ? pa->PMax : 0.0, PMaxDisponible, NMaqsDisponibles);
}

void ugsimple_monocombustible_Inicializar() {
  RegistrarClasesDeLaUnidad<TFichaGSimple_MonoCombustible, TGSimple_MonoCombustible>("TFichaGSimple_MonoCombustible",
                                                                                     "TGSimple_MonoCombustible");
}
