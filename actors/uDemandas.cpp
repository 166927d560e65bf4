/*
 * Turns an hourly demand curve into per-block withdrawals from a node and into the
 * linear-programme columns that let part of the demand go unserved at a cost. Within a step the
 * order matters: the demand kind fills the hourly base, the availability draw scales it by units,
 * the source terminal shifts or scales it, and the hours are then averaged into PD. The loading
 * methods write PD and the failure columns into the problem, and the reading method turns the
 * solution into net power, unserved power and cost. With no units in service the demand takes no
 * part in the problem, so the methods that touch it make the same test on NUnidades.
 */
#include "actors/uDemandas.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <ostream>

#include "actors/unodos.h"

int32_t ResolverBorneDeActor(const TFuenteAleatoria& fuente, const std::string& borne, const TCosaConNombre& quien) {
  const int32_t k = fuente.BuscarBorne(borne);
  // Refusing a negative index here lets callers use the result directly as a position in bornera.
  if (k < 0)
    throw EBorneSinDefinir("Error en referencia a fuente: \"" + fuente.nombre + "\", por \"" + quien.nombre +
                               "\" el BORNE: \"" + borne + "\" NO Existe!",
                           fuente.nombre, borne);
  return k;
}

TDemanda::TDemanda(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                   std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_, const TDAofNReal& falla_profundidad_,
                   const TDAofNReal& falla_costo_, TFuenteAleatoria* fuente_, std::string nombreBorne_,
                   TFuenteAleatoria* indiceCostoDeFalla_, std::string borneIndiceCostoDeFalla_)
    : TActorUniNodal(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_), nodo_),
      falla_profundidad(falla_profundidad_),
      falla_costo(falla_costo_),
      fuente(fuente_),
      nombreBorne(std::move(nombreBorne_)),
      indiceCostoDeFalla(indiceCostoDeFalla_),
      borneIndiceCostoDeFalla(std::move(borneIndiceCostoDeFalla_)) {}

void TDemanda::Rec(Schema<TDemanda> s) {
  TActorUniNodal::Rec(s);
  s.add("falla_profundidad", &TDemanda::falla_profundidad, {0});
  s.add("falla_costo", &TDemanda::falla_costo, {0});
  s.add("fuente", &TDemanda::fuente, {0});
  s.add("nombreBorne", &TDemanda::nombreBorne, {0});
  s.add("indiceCostoDeFalla", &TDemanda::indiceCostoDeFalla, {8});
  s.add("borneIndiceCostoDeFalla", &TDemanda::borneIndiceCostoDeFalla, {8});
  s.add("SumarEnergiaHr", &TDemanda::SumarEnergiaHr, {74}, "F");
  s.add("flg_SumarParaPostizado", &TDemanda::flg_SumarParaPostizado, {110}, "T");
  s.add("fReserva", &TDemanda::fReserva, {129}, "0.0");
}

void TDemanda::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TActorUniNodal::DespuesDeLeer(version, idHilo);
  // Depths are fractions of the demand, so 0.05 means 5 % and anything above 1 is refused.
  ExigirValoresEnRango(ClaseNombre(), "falla_profundidad", falla_profundidad, 0.0, 1.0);
  ExigirValoresEnRango(ClaseNombre(), "falla_costo", falla_costo, 0.0, kPrecioMaximo);
}

void TDemanda::dimensionarFallas() {
  const size_t n = falla_profundidad.size();
  // PubliVars hands out the addresses of these rows, and a resize could move them, so it is done
  // only when the number of steps changes.
  if (PF.size() != n) PF.resize(n);
  if (CostoF.size() != n) CostoF.resize(n);
}

void TDemanda::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TActorUniNodal::PrepararMemoria(catalogo, globs_);
  // The problem loops count steps by depth and use the same index for the cost, so a shorter cost
  // array would be read past its end.
  if (falla_costo.size() != falla_profundidad.size())
    throw std::runtime_error("TDemanda.PrepararMemoria: la demanda \"" + nombre + "\" tiene " +
                             std::to_string(falla_profundidad.size()) + " profundidades de falla y " +
                             std::to_string(falla_costo.size()) + " costos de falla");
  const size_t nP = static_cast<size_t>(std::max<int32_t>(globs->NPostes, 0));
  PD.assign(nP, 0.0);
  dimensionarFallas();
  for (auto& f : PF) f.assign(nP, 0.0);
  for (auto& f : CostoF) f.assign(nP, 0.0);
  costoFalla = falla_costo;
  indiceCostoFalla = 1.0;
  // An index of -1 means no source terminal, and the curve then passes through unchanged.
  idBorneFuente = fuente ? ResolverBorneDeActor(*fuente, nombreBorne, *this) : -1;
  idBorneIndiceCostoDeFalla =
      indiceCostoDeFalla ? ResolverBorneDeActor(*indiceCostoDeFalla, borneIndiceCostoDeFalla, *this) : -1;
  const size_t nh = static_cast<size_t>(HorasDeCurvaDelPaso(*globs));
  potenciaHorariaBase.assign(nh, 0.0);
  potenciaHoraria.assign(nh, 0.0);
  potenciaHorariaUnitaria.assign(nh, 0.0);
  // Discards the saved step start, so the first draw after preparation copies the base afresh.
  dtBaseUnitaria = -1.0;
  NUnidades = 1;
}

void TDemanda::PubliVars() {
  TActorUniNodal::PubliVars();
  // The rows must exist before their addresses are published, even if memory has not been prepared
  // yet.
  dimensionarFallas();
  PublicarVariableVNR("PD", "[MW]", 6, 1, &PD, true, true);
  for (size_t k = 0; k < PF.size(); ++k) {
    PublicarVariableVNR("PF" + std::to_string(k + 1), "[MW]", 6, 1, &PF[k], true, true);
    PublicarVariableVNR("Costo" + std::to_string(k + 1), "[USD]", 8, 1, &CostoF[k], true, true);
  }
}

void TDemanda::SortearDisponibilidad(bool sortear) {
  if (globs->ObligarDisponibilidad_1_Vigente || !sortear) {
    NUnidades = nUnidadesOperables(0);
  } else {
    FijarParametrosDeFalla(1.0, 9.0, 0);
    NUnidades = SortearUnidades();
  }
  const NReal dt = globs->FechaInicioDelPaso->dt;
  // The first draw of a step saves the one-unit curve and later draws restore it. With 2 units and
  // a base of 100, each draw gives 200; without the restore the second would give 400. The size
  // test also keeps the copy within bounds. Values written to the base for the same start after
  // the first draw are replaced by the saved ones.
  if (dt != dtBaseUnitaria || potenciaHorariaUnitaria.size() != potenciaHorariaBase.size()) {
    potenciaHorariaUnitaria = potenciaHorariaBase;
    dtBaseUnitaria = dt;
  } else {
    std::copy(potenciaHorariaUnitaria.begin(), potenciaHorariaUnitaria.end(), potenciaHorariaBase.begin());
  }
  if (NUnidades == 0)
    std::fill(potenciaHorariaBase.begin(), potenciaHorariaBase.end(), 0.0);
  else if (NUnidades > 1)
    for (NReal& p : potenciaHorariaBase) p *= NUnidades;
}

void TDemanda::CalcularCurvaHoraria() {
  const size_t n = std::min(potenciaHoraria.size(), potenciaHorariaBase.size());
  if (!fuente || idBorneFuente < 0) {
    std::copy_n(potenciaHorariaBase.begin(), n, potenciaHoraria.begin());
  } else {
    const NReal v = fuente->bornera[static_cast<size_t>(idBorneFuente)];
    if (SumarEnergiaHr) {
      // Here the terminal is an amount in MW added to each hour. The base already includes the
      // units, so the amount is not multiplied by them.
      for (size_t h = 0; h < n; ++h) potenciaHoraria[h] = potenciaHorariaBase[h] + v;
    } else {
      // Here the terminal is a relative deviation: 0.05 multiplies by 1.05, and anything below -1
      // is held at a factor of 0 so that demand does not turn negative.
      const NReal m = std::max(0.0, 1.0 + v);
      for (size_t h = 0; h < n; ++h) potenciaHoraria[h] = potenciaHorariaBase[h] * m;
    }
  }
  // Comes after the source is applied, so the shared net curve receives the final hourly values.
  if (flg_SumarParaPostizado) SumarCurvaADemandaNetaHoraria(*globs, potenciaHoraria);
}

void TDemanda::PrepararPaso_ps() {
  const TGlobs& g = *globs;
  if (g.SalaMinutal) {
    if (!PD.empty()) PD[0] = potenciaHoraria.empty() ? 0.0 : potenciaHoraria[0];
  } else {
    TUltimoPD& u = ultimoPD_;
    auto iguales = [](const auto& a, const auto& b) {
      // Compares bytes, so equal numbers with different bits, such as 0.0 and -0.0, merely cause a
      // recomputation. Empty arrays are settled first because their data pointer may be null.
      return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
    };
    // The hourly curve, the block of each hour and the block durations are all the inputs of the
    // averaging; a new input would have to join this test or stale figures would be reused.
    if (u.valido && u.pd.size() == PD.size() && iguales(u.horaria, potenciaHoraria) && iguales(u.postes, g.posteDeHora) &&
        iguales(u.durpos, g.durpos)) {
      std::copy(u.pd.begin(), u.pd.end(), PD.begin());
    } else {
      std::fill(PD.begin(), PD.end(), 0.0);
      const size_t nh = std::min(potenciaHoraria.size(), g.posteDeHora.size());
      for (size_t h = 0; h < nh; ++h) {
        const auto j = static_cast<size_t>(g.posteDeHora[h]);
        // A negative block number becomes a huge unsigned value and is skipped, like one past the
        // last block.
        if (j < PD.size()) PD[j] += potenciaHoraria[h];
      }
      // Each hour's MW counts as that many MWh, so the sum over the block's hours gives mean
      // power: 100 and 120 in a 2 h block give 110 MW.
      for (size_t j = 0; j < PD.size(); ++j) PD[j] /= g.durpos[j];
      u.horaria.assign(potenciaHoraria.begin(), potenciaHoraria.end());
      u.postes.assign(g.posteDeHora.begin(), g.posteDeHora.end());
      u.durpos.assign(g.durpos.begin(), g.durpos.end());
      u.pd.assign(PD.begin(), PD.end());
      u.valido = true;
    }
  }
  if (indiceCostoDeFalla && idBorneIndiceCostoDeFalla >= 0) {
    indiceCostoFalla = indiceCostoDeFalla->bornera[static_cast<size_t>(idBorneIndiceCostoDeFalla)];
    // Starts from falla_costo and not from the previous costoFalla, so repeated calls do not
    // compound: 250 with an index of 1.1 gives 275 each time.
    for (size_t i = 0; i < costoFalla.size(); ++i) costoFalla[i] = falla_costo[i] * indiceCostoFalla;
  } else {
    indiceCostoFalla = 1.0;
    costoFalla = falla_costo;
  }
}

void TDemanda::ReservarIndicesLP(int32_t& ivar_, int32_t& /*ivae_*/, int32_t& /*ires_*/) {
  if (NUnidades <= 0) return;
  ivar = ivar_;
  // Takes one column per failure step and block, 20 for 4 steps and 5 blocks, and moves the shared
  // counter past them for the next actor.
  ivar_ += nEscalonesDeFalla() * globs->NPostes;
}

void TDemanda::CargarCoeficientesLP(TSimplex& spx) {
  if (NUnidades <= 0) return;
  const int32_t nP = globs->NPostes;
  const int32_t fila0 = iresNodo();
  // The demand is fixed, so it goes into the constant column with a minus sign. It is added, not
  // set, because other actors share the node's rows.
  for (int32_t k = 0; k < nP; ++k) spx.sumarElemento(fila0 + k, spx.nc, -PD[static_cast<size_t>(k)]);
  for (int32_t i = 0; i < nEscalonesDeFalla(); ++i)
    for (int32_t k = 0; k < nP; ++k) {
      // Columns run through the blocks within each step: with 5 blocks, i = 2 and k = 3 give ivar
      // + 13. The bounds, the solution reading and the column names rely on this layout.
      const int32_t col = ivar + i * nP + k;
      spx.ponerElemento(fila0 + k, col, 1.0);
      // Cost enters the objective row negated and per MW over the block: 250 USD/MWh for 20 h
      // gives -5000.
      spx.ponerElemento(spx.nf, col, -costoFalla[static_cast<size_t>(i)] * globs->durpos[static_cast<size_t>(k)]);
    }
}

void TDemanda::FijarCotasLP(TSimplex& spx) {
  if (NUnidades <= 0) return;
  const int32_t nP = globs->NPostes;
  for (int32_t i = 0; i < nEscalonesDeFalla(); ++i)
    for (int32_t k = 0; k < nP; ++k)
      spx.set_cotaSuperior(ivar + i * nP + k, PD[static_cast<size_t>(k)] * falla_profundidad[static_cast<size_t>(i)]);
}

void TDemanda::LeerSolucionLP(TSimplex& spx) {
  cdp = 0.0;
  std::fill(P.begin(), P.end(), 0.0);
  // No columns were reserved, so ivar is not valid for this step; clearing the rows keeps the
  // previous step's failures from being reported.
  if (NUnidades <= 0) {
    for (auto& f : PF) std::fill(f.begin(), f.end(), 0.0);
    for (auto& f : CostoF) std::fill(f.begin(), f.end(), 0.0);
    return;
  }
  const int32_t nP = globs->NPostes;
  for (int32_t i = 0; i < nEscalonesDeFalla(); ++i)
    for (int32_t k = 0; k < nP; ++k) {
      const auto ii = static_cast<size_t>(i), kk = static_cast<size_t>(k);
      const NReal x = spx.valorVariable(ivar + i * nP + k);
      P[kk] += x;
      PF[ii][kk] = x;
      CostoF[ii][kk] = x * costoFalla[ii] * globs->durpos[kk];
      cdp += CostoF[ii][kk];
    }
  // P holds the unserved power so far. Subtracting the demand makes it the net injection: 30 MW
  // unserved out of 1000 gives -970, negative because power leaves the node.
  for (size_t k = 0; k < P.size(); ++k) P[k] -= PD[k];
}

bool TDemanda::NombreColumnaLP(int32_t j, std::string& nombre_) const {
  if (NUnidades <= 0 || globs == nullptr) return false;
  const int32_t nP = globs->NPostes;
  if (!EnRango(j, ivar, nEscalonesDeFalla() * nP)) return false;
  const int32_t d = j - ivar;
  // Undoes the column layout, counting from 1: offset 13 with 5 blocks gives F3p4.
  nombre_ = nombre + "_[MW]F" + std::to_string(d / nP + 1) + "p" + std::to_string(d % nP + 1);
  return true;
}

void TDemanda::VolcarDatosDelPaso(std::ostream& f, char separador) {
  TActorUniNodal::VolcarDatosDelPaso(f, separador);
  for (size_t k = 0; k < PD.size(); ++k)
    f << separador << "PPA[" << (k + 1) << "]= " << NRealToStrFixed(PD[k], 15, 3) << '\n';
  f << '\n';
}

bool TDemanda::DemandaEnSpot(int32_t poste, NReal& servida, bool& falla, NReal& costoFallaMax) const {
  const auto j = static_cast<size_t>(poste);
  servida = j < P.size() ? -P[j] : 0.0;
  falla = false;
  costoFallaMax = 0.0;
  for (size_t i = 0; i < PF.size(); ++i) {
    // Steps are read in order and the search ends at the first one with no unserved power above
    // the tolerance.
    if (j >= PF[i].size() || !(PF[i][j] > EpsilonMaquina)) break;
    const NReal c = i < costoFalla.size() ? costoFalla[i] : 0.0;
    // The first step in use sets the cost and later ones can only raise it: costs of 250 and 400
    // in use give 400.
    costoFallaMax = falla ? std::max(costoFallaMax, c) : c;
    falla = true;
  }
  return true;
}

void uDemandas_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uActorNodal_Inicializar();
    RegistrarClase<TListDemanda>("TListDemanda");
  });
}
