/*
 * Turns the sheet in force and the draw of available units into the columns, rows and bounds of
 * the step's problem, then reads power, cost and income back from its solution. The draw and
 * PrepararPaso_ps must come first, since the problem is built from NMaqsDisponibles,
 * PMaxDisponible and cv. ReservarIndicesLP then fixes ivar and ires, which loading, bounding,
 * reading and naming share. With no unit available the plant takes no column or row, and those
 * methods test the same count so that none uses indices left from another step.
 */
#include "thermal/ugter_basico.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

#include "actors/unodos.h"
#include "model/uauxiliares.h"
#include "sources/uFuentesAleatorias.h"

namespace {

// Reserve a unit may give per MW it generates: the row 100 P - R >= 0 lets only a unit that
// generates give reserve, without bounding it in practice [MW/MW].
constexpr NReal kReservaPorPotenciaGenerada = 100.0;
// Power below which a block counts as not dispatched (no unit running) [MW].
constexpr NReal kPotenciaMinimaDespachada_MW = 0.001;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Sheet
// ---------------------------------------------------------------------------------------------

TFichaGTer_Basico::TFichaGTer_Basico(int32_t capa_, std::unique_ptr<TFecha> fecha_,
                                     std::unique_ptr<TPeriodicidad> periodicidad_, NReal PMax_, NReal cv_,
                                     NReal cv_NoCombustible_, TFuenteAleatoria* indice_, std::string borne_,
                                     NReal disp_, NReal tRepHoras_, bool HayRestriccionEmax_, NReal Emax_,
                                     NReal PagoPorDisponibilidad_, NReal PagoPorEnergia_, NReal fReserva_)
    : TFichaGTer(capa_, std::move(fecha_), std::move(periodicidad_), indice_, std::move(borne_), disp_, tRepHoras_,
                 HayRestriccionEmax_, Emax_, PagoPorDisponibilidad_, PagoPorEnergia_),
      PMax(PMax_),
      cv(cv_),
      cv_NoCombustible(cv_NoCombustible_),
      fReserva(fReserva_) {}

void TFichaGTer_Basico::Rec(Schema<TFichaGTer_Basico> s) {
  // The call goes straight to TFichaLPD; the index, availability, cap and payment fields inherited
  // from TFichaGTer are added by the helpers below.
  TFichaLPD::Rec(s);
  using F = TFichaGTer_Basico;
  s.add("PMax", &F::PMax, {0}, "0.0");
  s.add("cv", &F::cv, {0}, "0.0");
  s.add("cv_NoCombustible", &F::cv_NoCombustible, {111}, "0.0");
  RecIndiceYDisponibilidad(s, 6, 14);
  RecTope(s);
  RecPagos(s, "PagoPorPotencia", 34);
  s.add("fReserva", &F::fReserva, {130}, "0.0");
}

void TFichaGTer_Basico::AntesDeLeer(int32_t version, int32_t idHilo) {
  TFichaGTer::AntesDeLeer(version, idHilo);
  // Cleared before the fields are read, so a sheet whose text gives no such cost adds nothing to
  // cv.
  cv_NoCombustible = 0.0;
}

void TFichaGTer_Basico::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::DespuesDeLeer(version, idHilo);
  AjustarFichaTermicaAntigua(*this, version);
}

std::string TFichaGTer_Basico::InfoAd() const {
  return "PMax= " + NRealToStrGeneral(PMax, 10) + " MW, " + "cv= " + NRealToStrGeneral(cv, 10) + " USD/MWh, " +
         "fdisp= " + NRealToStrGeneral(disp, 10) + " p.u., " + "tRep= " + NRealToStrGeneral(tRepHoras, 10) + "h";
}

void TFichaGTer_Basico::EscribirFilaParametros(std::ostream& f) const {
  FilaParametrosBasica(f, PMax, cv, disp);
}

int32_t TFichaGTer_Basico::ResolverIdBorne(const std::string& quien) {
  // -1 tells the caller there is no index source; the terminal name is then not looked up.
  if (!indicePreciosPorCombustible) return -1;
  return ResolverBorneTermico(*indicePreciosPorCombustible.get(), bornePreciosPorCombustible,
                              idBornePreciosPorCombustible, quien);
}

NReal TFichaGTer_Basico::IndicePrecios(const std::string& quien) {
  return IndicePreciosTermico(indicePreciosPorCombustible.get(), bornePreciosPorCombustible,
                              idBornePreciosPorCombustible, quien);
}

// ---------------------------------------------------------------------------------------------
// Plant
// ---------------------------------------------------------------------------------------------

void TGTer_Basico::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TGTerDeUnidades<TFichaGTer_Basico>::DespuesDeLeer(version, idHilo);
  // Values a dispatch cannot use: refused with the case, not met as NaN in the results.
  for (int32_t i = 0; lpd && i < lpd->Count(); ++i) {
    // Sheets of another class are skipped here, while RegistrarFichas casts without a test and so
    // relies on every sheet being a TFichaGTer_Basico.
    const auto* f = dynamic_cast<const TFichaGTer_Basico*>(lpd->GetFicha(i));
    if (f == nullptr) continue;
    // The upper limit is the largest finite real, so in practice only the lower one restricts the
    // data; disp and fReserva are shares and stop at 1.
    ExigirEnRango(*this, *f, "PMax", f->PMax, 0.0, std::numeric_limits<NReal>::max());
    ExigirPrecio(*this, *f, "cv", f->cv);
    ExigirPrecio(*this, *f, "cv_NoCombustible", f->cv_NoCombustible);
    ExigirEnRango(*this, *f, "disp", f->disp, 0.0, 1.0);
    ExigirEnRango(*this, *f, "tRepHoras", f->tRepHoras, 0.0, std::numeric_limits<NReal>::max());
    ExigirEnRango(*this, *f, "EmaxPasoDeTiempo", f->EmaxPasoDeTiempo, 0.0, std::numeric_limits<NReal>::max());
    ExigirFinito(*this, *f, "PagoPorDisponibilidad_USD_MWh", f->PagoPorDisponibilidad_USD_MWh);
    ExigirFinito(*this, *f, "PagoPorEnergia_USD_MWh", f->PagoPorEnergia_USD_MWh);
    ExigirEnRango(*this, *f, "fReserva", f->fReserva, 0.0, 1.0);
  }
}

bool TGTer_Basico::reserva() const { return globs != nullptr && globs->flg_ReservaRotante; }

void TGTer_Basico::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TGTer::PrepararMemoria(catalogo, globs_);
  // Both arrays need their size before the first step, because LeerSolucionLP writes them at every
  // block index without growing them.
  DimensionarPorPoste({&Costo}, {&NMaqsDespachadas});
}

void TGTer_Basico::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TGTer::RegistrarFichas(catalogo);
  RegistrarFichasDeLaCentral(catalogo, pa, "TGTer_Basico");
  // Copies made by the expansion get their source when the case resolves its references; they
  // resolve the terminal on first use.
  for (int32_t i = 0; i < lpd->Count(); ++i) static_cast<TFichaGTer_Basico*>(lpd->GetFicha(i))->ResolverIdBorne(nombre);
}

void TGTer_Basico::PubliVars() {
  TGTer::PubliVars();
  PublicarVariableVNR("Costo", "[USD]", 6, 2, &Costo, true, true);
  PublicarVariableVNI("NMaqsDespachadas", "-", &NMaqsDespachadas, true, true);
  PublicarVariableNR("cv", "[USD/MWh]", 6, 2, &cv, true);
  PublicarVariableNR("cve", "[USD/MWh]", 6, 2, &cve, true);
  PublicarVariableNI("MaxNMaqsDespachadasEnElPaso", "-", &MaxNMaqsDespachadasEnElPaso, false);
  PublicarVariableNI("NMaqsDisponibles", "-", &NMaqsDisponibles, false);
  PublicarVariableNR("PMáxDisponible", "[MW]", 6, 2, &PMaxDisponible, false);
  PublicarVariableNR("PMediaDespachada", "[MW]", 6, 2, &PMediaDespachada, false);
}

void TGTer_Basico::SortearDisponibilidad(bool sortear) {
  // The draw sets NMaqsDisponibles and returns a factor on the power: 2 units of 50 MW with f =
  // 0.9 leave 90 MW.
  const NReal f = SortearUnidadesDisponibles(sortear, pa->disp, pa->tRepHoras, NMaqsDisponibles);
  PMaxDisponible = NMaqsDisponibles * pa->PMax * f;
}

void TGTer_Basico::PrepararPaso_ps() {
  const NReal f = pa->IndicePrecios(nombre);
  // The index scales the first term only: cv 80, index 1.25 and cv_NoCombustible 5 give 80 * 1.25
  // + 5 = 105 USD/MWh. The energy payment follows the same index, so 10 becomes 12.5.
  cv = pa->cv * f + pa->cv_NoCombustible;
  cve = pa->PagoPorEnergia_USD_MWh * f;
}

int32_t TGTer_Basico::nFilas() const {
  if (NMaqsDisponibles == 0) return 0;
  // With 4 blocks, reserve and a cap this is 2 * 4 + 1 = 9. ReservarIndicesLP advances the row
  // counter by it, so it must match the rows CargarCoeficientesLP writes.
  return (reserva() ? 2 * globs->NPostes : 0) + (conTope() ? 1 : 0);
}

void TGTer_Basico::ReservarIndicesLP(int32_t& ivar_, int32_t& /*ivae_*/, int32_t& ires_) {
  if (NMaqsDisponibles == 0) return;
  const int32_t np = globs->NPostes;
  ivar = ivar_;
  // Powers take the first np columns and reserves the next np, the layout later assumed by ivar +
  // k and ivar + np + k.
  ivar_ += reserva() ? 2 * np : np;
  if (reserva() || conTope()) {
    ires = ires_;
    ires_ += nFilas();
  }
}

void TGTer_Basico::CargarCoeficientesLP(TSimplex& spx) {
  if (NMaqsDisponibles == 0) return;
  const int32_t np = globs->NPostes;
  const int32_t filaNodo = iresNodo();
  const int32_t cte = spx.nc;
  const bool conReserva = reserva();
  for (int32_t k = 0; k < np; ++k) {
    const NReal dur = globs->durpos[static_cast<size_t>(k)];
    const int32_t jP = ivar + k;
    spx.ponerElemento(filaNodo + k, jP, 1.0);
    // Cost enters the objective row with a minus sign, weighted by the hours of the block.
    spx.ponerElemento(spx.nf, jP, -cv * dur);
    if (conReserva) {
      const int32_t jR = ivar + np + k;
      // The node's reserve rows follow its np power rows. Reserve has no cost of its own; it costs
      // only through the power it displaces.
      spx.ponerElemento(filaNodo + np + k, jR, 1.0);
      spx.ponerElemento(spx.nf, jR, 0.0);
      // Reserve and power share the available power; reserve only from a unit that generates.
      spx.ponerElemento(ires + k, cte, PMaxDisponible);
      // With 100 MW available, 80 MW generated leave at most 20 MW of reserve; with 0.1 MW
      // generated the row at ires + np + k limits it to 10 MW.
      spx.ponerElemento(ires + k, jP, -1.0);
      spx.ponerElemento(ires + k, jR, -1.0);
      spx.ponerElemento(ires + np + k, jP, kReservaPorPotenciaGenerada);
      spx.ponerElemento(ires + np + k, jR, -1.0);
    }
  }
  if (conTope()) {
    // The cap row comes after the 2 * np reserve rows, or first without them. NombreFilaLP repeats
    // this position, so both must change together.
    const int32_t fila = conReserva ? ires + 2 * np : ires;
    spx.ponerElemento(fila, cte, pa->EmaxPasoDeTiempo);
    // The row states EmaxPasoDeTiempo minus the sum of P * dur >= 0: with blocks of 10 and 30 h
    // and a cap of 1000 MWh, 40 MW and 20 MW use 400 + 600 and fill it.
    for (int32_t k = 0; k < np; ++k) spx.ponerElemento(fila, ivar + k, -globs->durpos[static_cast<size_t>(k)]);
  }
}

void TGTer_Basico::FijarCotasLP(TSimplex& spx) {
  if (NMaqsDisponibles == 0) return;
  const int32_t np = globs->NPostes;
  // No array per block is given: the same PMaxDisponible bounds the power in every one.
  FijarPotenciaPorPoste(spx, nullptr, PMaxDisponible);
  // This share limits reserve besides the rows: 100 MW available and fReserva 0.2 allow 20 MW, and
  // the default 0 allows none.
  if (reserva())
    for (int32_t k = 0; k < np; ++k) spx.set_cotaSuperior(ivar + np + k, PMaxDisponible * pa->fReserva);
}

void TGTer_Basico::LeerSolucionLP(TSimplex& spx) {
  const size_t np = static_cast<size_t>(globs->NPostes);
  MaxNMaqsDespachadasEnElPaso = 0;
  // No column was reserved, so ivar may still hold another step's position; the results are zeroed
  // without reading the solver.
  if (NMaqsDisponibles == 0) {
    AnularDespachoPorPoste();
    std::fill(NMaqsDespachadas.begin(), NMaqsDespachadas.end(), 0);
    std::fill(Costo.begin(), Costo.end(), 0.0);
    Ingreso_PorDisponibilidad = 0.0;
    Ingreso_PorEnergia = 0.0;
    cdp = 0.0;
    return;
  }
  // Paid on available power whether or not it is dispatched: 100 MW over 168 h at 2 USD/MWh give
  // 33600 USD.
  Ingreso_PorDisponibilidad = PMaxDisponible * globs->HorasDelPaso * pa->PagoPorDisponibilidad_USD_MWh;
  cdp = 0.0;
  NReal E = 0.0;
  for (size_t k = 0; k < np; ++k) {
    const NReal dur = globs->durpos[k];
    const int32_t j = ivar + static_cast<int32_t>(k);
    P[k] = spx.valorVariable(j);
    // The reduced cost is per MW over the whole block; dividing by its hours gives USD/MWh,
    // comparable with the node's marginal cost. The duration must not be zero, and nodo->cmg must
    // already hold this step's values.
    Lambda_P[k] = spx.costoReducido(j) / dur;
    cv_Spot[k] = nodo->cmg[k] - Lambda_P[k];
    if (P[k] > kPotenciaMinimaDespachada_MW) {
      // Taking the threshold off first stops solver rounding from adding a unit: with PMax 50,
      // 50.0005 MW gives ceil(0.99999) = 1 and not 2. A PMax of 0 does not reach this division,
      // since its power is bounded at 0.
      NMaqsDespachadas[k] = static_cast<NInt>(std::ceil((P[k] - kPotenciaMinimaDespachada_MW) / pa->PMax));
      Costo[k] = P[k] * dur * cv;
      cdp += Costo[k];
      E += P[k] * dur;
      MaxNMaqsDespachadasEnElPaso = std::max(MaxNMaqsDespachadasEnElPaso, NMaqsDespachadas[k]);
    } else {
      // P[k] keeps the tiny value the solver gave, but it counts for neither cost nor paid energy.
      NMaqsDespachadas[k] = 0;
      Costo[k] = 0.0;
    }
  }
  Ingreso_PorEnergia = E * cve;
}

void TGTer_Basico::CalcularPMediaDespachada() { PMediaDespachada = NMaqsDisponibles == 0 ? 0.0 : PMediaDelPaso(); }

bool TGTer_Basico::NombreColumnaLP(int32_t j, std::string& nombre_) const {
  // Without units ivar is not renewed, and its old value could claim a column that now belongs to
  // another actor.
  return NMaqsDisponibles != 0 && NombreColumnaDePotencia(j, nombre_);
}

bool TGTer_Basico::NombreFilaLP(int32_t i, std::string& nombre_) const {
  if (NMaqsDisponibles == 0 || !conTope()) return false;
  return NombreFilaDelTope(i, reserva() ? ires + 2 * globs->NPostes : ires, nombre_);
}

void TGTer_Basico::VolcarDatosDelPaso(std::ostream& f, char separador) {
  TGTer::VolcarDatosDelPaso(f, separador);
  auto r = [](NReal x) { return NRealToStrFixed(x, 10, 3); };
  f << separador << "cv[USD/MWh]= " << r(cv) << '\n';
  // Without a sheet in force, the values taken from it are printed as 0.
  f << separador << "PMax[MW]= " << r(pa != nullptr ? pa->PMax : 0.0) << '\n';
  f << separador << "PMaxDisponible[MW]= " << r(PMaxDisponible) << '\n';
  f << separador << "NMaquinasDisponibles= " << NMaqsDisponibles << '\n';
  f << separador << "HayRestrEMaxPasoDeTiempo= " << (conTope() ? "TRUE" : "FALSE") << '\n';
  f << separador << "EMaxPasoDeTiempo[MW/h]= " << r(pa != nullptr ? pa->EmaxPasoDeTiempo : 0.0) << '\n';
  f << '\n';
}

void ugter_basico_Inicializar() {
  RegistrarClasesDeLaUnidad<TGTer_Basico, TFichaGTer_Basico>("TGTer_Basico", "TFichaGTer_Basico");
}
