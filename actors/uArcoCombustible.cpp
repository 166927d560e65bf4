/*
 * Models a fuel pipeline as one flow variable per block in the step's linear program. Sheets are
 * range-checked after reading, then expanded, brought to one value per block and registered, which
 * makes pa follow the sheet in force. In each step SortearDisponibilidad fixes the working lines
 * and the flow limits, and the LP methods reserve columns, load coefficients, set bounds and read
 * the flows back, in that order. All of them test NLineasDisponibles, so it must not change
 * between reserving the columns and reading the solution.
 */
#include "actors/uArcoCombustible.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <ostream>
#include <stdexcept>

#include "actors/uCombustible.h"
#include "actors/unodocombustible.h"
#include "model/uactualizadorlpd.h"
#include "model/uauxiliares.h"

namespace {

std::string lista(const TDAofNReal& v, int decimales, const char* sep) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i > 0) s += sep;
    s += NRealToStrFixed(v[i], 10, decimales);
  }
  return s;
}

}  // namespace

TFichaArcoCombustible::TFichaArcoCombustible(int32_t capa_, std::unique_ptr<TFecha> fecha_,
                                             std::unique_ptr<TPeriodicidad> periodicidad_, TDAofNReal rendimiento_,
                                             TDAofNReal peaje_, TDAofNReal QMax_, NReal fd_, NReal TMR_,
                                             bool ConsiderarPeajeEnElDespacho_, bool SumarPeajeAlCDP_,
                                             NReal factorPeajeCDP_, NReal PagoPorCapacidad_)
    : TFichaLPD(capa_, std::move(fecha_), std::move(periodicidad_)),
      rendimiento(std::move(rendimiento_)),
      peaje(std::move(peaje_)),
      QMax(std::move(QMax_)),
      fd(fd_),
      TMR(TMR_),
      ConsiderarPeajeEnElDespacho(ConsiderarPeajeEnElDespacho_),
      SumarPeajeAlCDP(SumarPeajeAlCDP_),
      factorPeajeCDP(factorPeajeCDP_),
      PagoPorCapacidad_USD_por_MWh(PagoPorCapacidad_) {}

void TFichaArcoCombustible::Rec(Schema<TFichaArcoCombustible> s) {
  TFichaLPD::Rec(s);
  using F = TFichaArcoCombustible;
  s.add("rendimiento", &F::rendimiento, {0});
  s.add("peaje", &F::peaje, {0});
  s.add("QMax", &F::QMax, {0});
  s.add("fd", &F::fd, {0}, "0.0");
  s.add("TMR", &F::TMR, {0}, "0.0");
  s.add("ConsiderarPeajeEnElDespacho", &F::ConsiderarPeajeEnElDespacho, {0}, "F");
  s.add("SumarPeajeAlCDP", &F::SumarPeajeAlCDP, {0}, "F");
  s.add("factorPeajeCDP", &F::factorPeajeCDP, {0}, "0.0");
  s.add("PagoPorCapacidad_USD_por_MWh", &F::PagoPorCapacidad_USD_por_MWh, {0}, "0.0");
}

// Before a read, sets the toll to steer the dispatch and to enter the step's cost in full, the
// same values as the member initialisers.
void TFichaArcoCombustible::AntesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::AntesDeLeer(version, idHilo);
  ConsiderarPeajeEnElDespacho = true;
  SumarPeajeAlCDP = true;
  factorPeajeCDP = 1.0;
}

std::string TFichaArcoCombustible::InfoAd() const {
  return "QMáx[m3/s]= " + lista(QMax, 1, "; ") + ", fD= " + NRealToStrGeneral(fd, 10) +
         ", TMR[h]= " + NRealToStrGeneral(TMR, 10) + ", ren= " + lista(rendimiento, 2, "; ") +
         ", peaje[USD/MWh]= " + lista(peaje, 1, "; ");
}

void TFichaArcoCombustible::EscribirFilaParametros(std::ostream& f) const {
  // Only the first block's limit is shown, or a dash when there is none; the closing tab leaves
  // the row open for more columns.
  f << (QMax.empty() ? std::string("-") : NRealToStrFixed(QMax[0], 15, 1)) << '\t' << NRealToStrFixed(fd, 15, 2)
    << '\t' << NRealToStrFixed(TMR, 15, 1) << '\t';
}

// The number of efficiencies decides how many values count in all three arrays. With n = 4, two
// efficiencies and tolls {5, 6, 7}, the tolls become {5, 6, 6, 6}: the 7 is dropped because no
// efficiency goes with it.
void TFichaArcoCombustible::Normalizar(int32_t n, const std::string& quien) {
  const size_t np = static_cast<size_t>(std::max<int32_t>(n, 0));
  // The efficiencies already match the blocks, so surplus tolls and limits are just cut off. This
  // also lets n = 0 with empty efficiencies through, which the check below would refuse.
  if (rendimiento.size() == np && peaje.size() >= np && QMax.size() >= np) {
    peaje.resize(np);
    QMax.resize(np);
    return;
  }
  const size_t m = rendimiento.size();
  if (m == 0 || peaje.size() < m || QMax.size() < m) {
    const std::string fechaTxt = fecha ? fecha->AsStr() : std::string("?");
    throw std::runtime_error("TArcoCombustible: arco \"" + quien + "\", ficha del " + fechaTxt +
                             ": rendimiento, peaje y QMax deben tener al menos un valor y peaje y QMax al menos "
                             "tantos como rendimiento (rendimiento " + std::to_string(m) + ", peaje " +
                             std::to_string(peaje.size()) + ", QMax " + std::to_string(QMax.size()) + ")");
  }
  for (TDAofNReal* a : {&rendimiento, &peaje, &QMax}) {
    const NReal ultimo = (*a)[m - 1];
    a->resize(np, ultimo);
    // resize only fills entries it adds, so a toll or limit array longer than m would keep its own
    // values from m on; this loop overwrites them too.
    for (size_t i = m; i < np; ++i) (*a)[i] = ultimo;
  }
}

TArcoCombustible::TArcoCombustible(int32_t capa_, std::string nombre_, std::unique_ptr<TFichasLPD> lpdUnidades_,
                                   TNodoCombustible* a, TNodoCombustible* b, std::unique_ptr<TFichasLPD> lpd_)
    : TActorBiNodalCombustible(capa_, std::move(nombre_), nullptr, nullptr, std::move(lpdUnidades_), a, b) {
  lpd = std::move(lpd_);
  // The sheet list needs a pointer back to its owner; DespuesDeLeer sets the same link for arcs
  // that are read instead of built here.
  if (lpd) lpd->propietario = this;
}

void TArcoCombustible::Rec(Schema<TArcoCombustible> s) {
  TActorBiNodalCombustible::Rec(s);
  s.add("lpd", &TArcoCombustible::lpd, {0});
}

void TArcoCombustible::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TActorBiNodalCombustible::DespuesDeLeer(version, idHilo);
  if (lpd) {
    lpd->propietario = this;
    if (lpd->claseDeFicha == nullptr) lpd->claseDeFicha = &typeid(TFichaArcoCombustible);
    // The checks see the arrays as given. They still hold after Normalizar, which only repeats or
    // drops values. A sheet of another class is skipped.
    for (int32_t i = 0; i < lpd->Count(); ++i) {
      const auto* f = dynamic_cast<const TFichaArcoCombustible*>(lpd->GetFicha(i));
      if (f == nullptr) continue;
      ExigirEnRango(*this, *f, "rendimiento", f->rendimiento, 0.0, 1.0);
      ExigirEnRango(*this, *f, "peaje", f->peaje, 0.0, kPrecioMaximo);
      ExigirEnRango(*this, *f, "QMax", f->QMax, 0.0, std::numeric_limits<NReal>::max());
      ExigirEnRango(*this, *f, "fd", f->fd, 0.0, 1.0);
      ExigirNoNegativo(*this, *f, "TMR", f->TMR);
    }
  }
}

void TArcoCombustible::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TActorBiNodalCombustible::PrepararMemoria(catalogo, globs_);
  // A negative block count becomes zero here; cast directly to size_t it would ask for a huge
  // array.
  const size_t n = static_cast<size_t>(std::max<int32_t>(globs->NPostes, 0));
  QDisponible.assign(n, 0.0);
  Q.assign(n, 0.0);
  Costo.assign(n, 0.0);
  CostoCongestion.assign(n, 0.0);
}

void TArcoCombustible::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TActorBiNodalCombustible::RegistrarFichas(catalogo);
  if (!lpd) throw std::runtime_error("TArcoCombustible.RegistrarFichas: el arco " + nombre + " no tiene fichas");
  // Expansion comes first so that the sheets it leaves in the list are normalised too, and both
  // come before registration, so that pa points to sheets with NPostes values per array.
  lpd->expandirFichas(catalogo, globs);
  for (int32_t i = 0; i < lpd->Count(); ++i)
    if (auto* f = dynamic_cast<TFichaArcoCombustible*>(lpd->GetFicha(i))) f->Normalizar(globs->NPostes, nombre);
  lpd->RegistrarEnActualizador<TFichaArcoCombustible>(this, *globs->actualizadorFichas, &pa);
}

void TArcoCombustible::PubliVars() {
  TActorBiNodalCombustible::PubliVars();
  PublicarVariableVNR("Q", "[m3/s]", 6, 1, &Q, true, true);
  PublicarVariableVNR("Costo", "[USD]", 6, 1, &Costo, true, true);
  PublicarVariableVNR("CostoCongestion", "[USD/(m3/s)]", 6, 1, &CostoCongestion, true, true);
  PublicarVariableNI("NLineasDisponibles", "[u]", &NLineasDisponibles, true);
}

// Heat rate of a unit flow, which turns m3/s into MW for tolls and capacity payments. It is taken
// from node A's fuel, and an arc without that node raises.
NReal TArcoCombustible::PCI_MW_Q() const {
  if (!NodoCombA) throw std::runtime_error("El arco combustible " + nombre + " no tiene nodo combustible A");
  return NodoCombA->Combustible().PCI_MW_Q;
}

// Sets the working lines and the flow limit per block in one of three ways. With 2 operable lines,
// QMax = 10 and fd = 0.9, forced availability gives 20, a draw gives 0, 10 or 20, and the case
// without a draw gives 2 * 10 * 0.9 = 18. The factor stays at 1 in a draw because fd already acts
// through the drawn number of lines.
void TArcoCombustible::SortearDisponibilidad(bool sortear) {
  const int32_t np = globs->NPostes;
  NReal factor = 1.0;
  if (globs->ObligarDisponibilidad_1_Vigente) {
    NLineasDisponibles = nUnidadesOperables(0);
  } else if (sortear) {
    FijarParametrosDeFalla(pa->fd, pa->TMR, 0);
    NLineasDisponibles = SortearUnidades();
  } else {
    NLineasDisponibles = nUnidadesOperables(0);
    factor = pa->fd;
  }
  for (int32_t k = 0; k < np; ++k) {
    const auto kk = static_cast<size_t>(k);
    QDisponible[kk] = NLineasDisponibles * pa->QMax[kk] * factor;
  }
}

// Takes one column per block starting at ivar, and none when no line works. The arc adds no rows,
// since its flows enter the balance rows of its two nodes.
void TArcoCombustible::ReservarIndicesLP(int32_t& ivar_, int32_t& /*ivae_*/, int32_t& /*ires_*/) {
  ivar = ivar_;
  if (NLineasDisponibles > 0) ivar_ += globs->NPostes;
}

void TArcoCombustible::CargarCoeficientesLP(TSimplex& spx) {
  if (NLineasDisponibles <= 0) return;
  // Block k of a node sits k rows below its ires, so both nodes must have their rows before this
  // runs.
  const int32_t filaA = NodoCombA->ires, filaB = NodoCombB->ires;
  const NReal e = PCI_MW_Q();
  for (int32_t k = 0; k < globs->NPostes; ++k) {
    const auto kk = static_cast<size_t>(k);
    const int32_t j = ivar + k;
    // A flow of 10 takes 10 out of A's balance and, with an efficiency of 0.98, brings 9.8 to B's.
    spx.ponerElemento(filaA + k, j, -1.0);
    spx.ponerElemento(filaB + k, j, pa->rendimiento[kk]);
    // Costs enter the objective row with a minus sign. A toll of 2 USD/MWh, 35 MW per m3/s and a
    // 5-hour block give -350 per m3/s.
    if (pa->ConsiderarPeajeEnElDespacho) spx.ponerElemento(spx.nf, j, -pa->peaje[kk] * e * globs->durpos[kk]);
  }
}

void TArcoCombustible::FijarCotasLP(TSimplex& spx) {
  if (NLineasDisponibles <= 0) return;
  for (int32_t k = 0; k < globs->NPostes; ++k) spx.set_cotaSuperior(ivar + k, QDisponible[static_cast<size_t>(k)]);
}

// Everything is cleared first, so a step without working lines reports zeros instead of the
// previous step's results.
void TArcoCombustible::LeerSolucionLP(TSimplex& spx) {
  cdp = 0.0;
  Ingreso_PorDisponibilidad = 0.0;
  Ingreso_PorEnergia = 0.0;
  std::fill(Q.begin(), Q.end(), 0.0);
  std::fill(QA.begin(), QA.end(), 0.0);
  std::fill(QB.begin(), QB.end(), 0.0);
  std::fill(Costo.begin(), Costo.end(), 0.0);
  std::fill(CostoCongestion.begin(), CostoCongestion.end(), 0.0);
  if (NLineasDisponibles <= 0) return;
  const NReal e = PCI_MW_Q();
  const int32_t np = globs->NPostes;
  if (pa->PagoPorCapacidad_USD_por_MWh != 0.0)
    for (int32_t k = 0; k < np; ++k) {
      const auto kk = static_cast<size_t>(k);
      // Paid on the available capacity, whether or not it carries flow, and kept out of cdp.
      Ingreso_PorDisponibilidad += pa->PagoPorCapacidad_USD_por_MWh * QDisponible[kk] * e * globs->durpos[kk];
    }
  NReal peajes = 0.0;
  for (int32_t k = 0; k < np; ++k) {
    const auto kk = static_cast<size_t>(k);
    const int32_t j = ivar + k;
    Q[kk] = spx.valorVariable(j);
    // This flag is independent of ConsiderarPeajeEnElDespacho: a toll can steer the dispatch and
    // still leave Costo and cdp at zero.
    if (pa->SumarPeajeAlCDP) {
      Costo[kk] = Q[kk] * globs->durpos[kk] * e * pa->peaje[kk];
      peajes += Costo[kk];
    }
    CostoCongestion[kk] = -spx.costoReducido(j);
    // Signs are seen from the nodes: negative where fuel leaves, positive where it arrives, net of
    // losses.
    QA[kk] = -Q[kk];
    QB[kk] = Q[kk] * pa->rendimiento[kk];
  }
  if (pa->SumarPeajeAlCDP) {
    // Splits the toll between cost and income: with a factor of 0.7 and tolls of 1000 USD, 700 go
    // to cdp and 300 to Ingreso_PorEnergia.
    cdp = pa->factorPeajeCDP * peajes;
    Ingreso_PorEnergia = (1.0 - pa->factorPeajeCDP) * peajes;
  }
}

bool TArcoCombustible::NombreColumnaLP(int32_t j, std::string& nombre_) const {
  if (NLineasDisponibles <= 0 || globs == nullptr || !EnRango(j, ivar, globs->NPostes)) return false;
  // Blocks are numbered from 1 in the name, so column ivar ends in 1.
  nombre_ = nombre + "_Q[m3/s]" + std::to_string(j - ivar + 1);
  return true;
}

// Until a sheet is in force the lines count as fully available, with a repair time of zero.
NReal TArcoCombustible::FactorDisponibilidad(int32_t /*kTipo*/) const { return pa != nullptr ? pa->fd : 1.0; }
NReal TArcoCombustible::TiempoDeReparacionHoras(int32_t /*kTipo*/) const { return pa != nullptr ? pa->TMR : 0.0; }

void TArcoCombustible::VolcarDatosDelPaso(std::ostream& f, char separador) {
  TActorBiNodalCombustible::VolcarDatosDelPaso(f, separador);
  auto valores = [](const TDAofNReal& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i > 0 ? "," : "") + NRealToStrFixed(v[i], 10, 3);
    return s;
  };
  f << separador << "peaje=" << (pa != nullptr ? valores(pa->peaje) : std::string()) << '\n';
  f << separador << "QMax=" << (pa != nullptr ? valores(pa->QMax) : std::string()) << '\n';
  f << '\n';
}

void uArcoCombustible_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uActorNodalCombustible_Inicializar();
    RegistrarClase<TFichaArcoCombustible>("TFichaArcoCombustible");
    RegistrarClase<TArcoCombustible>("TArcoCombustible");
  });
}
