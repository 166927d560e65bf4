/*
 * Gives an electrical node its rows in the step's linear problem and computes two separate prices
 * per block: cmg from the duals of the solved problem, and spot from a merit-order stack that does
 * not use the solution. For spot, LimpiarListasSpot empties the lists, oferentes and consumidores
 * are then filled, and EstimarSpotPorMerito reads them.
 */
#include "actors/unodos.h"

#include <algorithm>
#include <mutex>

void TNodo::Rec(Schema<TNodo> s) {
  TActor::Rec(s);
  s.add("ZonaFlucar", &TNodo::ZonaFlucar, {66}, "0");
  s.add("SpotMax", &TNodo::SpotMax, {161}, "250");
  s.add("SpotMin", &TNodo::SpotMin, {161}, "0.0");
}

void TNodo::AntesDeLeer(int32_t version, int32_t idHilo) {
  TActor::AntesDeLeer(version, idHilo);
  ZonaFlucar = 0;
  SpotMax = 250.0;
  SpotMin = 0.0;
}

void TNodo::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TActor::PrepararMemoria(catalogo, globs_);
  const size_t n = static_cast<size_t>(std::max<int32_t>(globs->NPostes, 0));
  cmg.assign(n, 0.0);
  spot.assign(n, 0.0);
}

void TNodo::PubliVars() {
  TActor::PubliVars();
  PublicarVariableVNR("cmg", "[USD/MWh]", 6, 1, &cmg, true, true);
  PublicarVariableVNR("spot", "[USD/MWh]", 6, 1, &spot, true, true);
}

int32_t TNodo::nFilas() const {
  const int32_t n = globs != nullptr ? globs->NPostes : 0;
  // With spinning reserve each block has a balance row and a reserve row, the balance rows first:
  // 5 blocks take 10 rows.
  return globs != nullptr && globs->flg_ReservaRotante ? 2 * n : n;
}

void TNodo::ReservarIndicesLP(int32_t& /*ivar_*/, int32_t& /*ivae_*/, int32_t& ires_) {
  ires = ires_;
  ires_ += nFilas();
}

void TNodo::CargarCoeficientesLP(TSimplex& spx) {
  const int32_t n = nFilas();
  for (int32_t k = 0; k < n; ++k) spx.set_restriccionIgualdad(ires + k);
}

void TNodo::LeerSolucionLP(TSimplex& spx) {
  const int32_t n = globs->NPostes;
  if (cmg.size() != static_cast<size_t>(n)) cmg.assign(static_cast<size_t>(n), 0.0);
  // Only the balance rows are read, not the reserve rows. A dual of -400 in a block of 8 hours
  // gives 50 USD/MWh.
  for (int32_t k = 0; k < n; ++k)
    cmg[static_cast<size_t>(k)] = -spx.multiplicadorRestriccion(ires + k) / globs->durpos[static_cast<size_t>(k)];
}

bool TNodo::NombreFilaLP(int32_t i, std::string& nombre_) const {
  if (!EnRango(i, ires, nFilas())) return false;
  nombre_ = nombre + "res-nodo" + std::to_string(i - ires + 1);
  return true;
}

void TNodo::LimpiarListasSpot() {
  const size_t n = static_cast<size_t>(std::max<int32_t>(globs != nullptr ? globs->NPostes : 0, 0));
  oferentes.assign(n, {});
  consumidores.assign(n, {});
}

void TNodo::EstimarSpotPorMerito() {
  const size_t nPostes = static_cast<size_t>(std::max<int32_t>(globs->NPostes, 0));
  if (spot.size() != nPostes) spot.assign(nPostes, 0.0);
  for (size_t jj = 0; jj < nPostes; ++jj) {
    const auto j = static_cast<int32_t>(jj);
    // Suppliers by offered cost, cheapest first.
    ordenados_.clear();
    if (jj < oferentes.size()) ordenados_.assign(oferentes[jj].begin(), oferentes[jj].end());
    // A copy is sorted, so oferentes keeps its order. Suppliers of equal cost may come out in any
    // order.
    std::sort(ordenados_.begin(), ordenados_.end(),
              [j](const TActorNodal* a, const TActorNodal* b) { return a->cvSpot(j) < b->cvSpot(j); });

    // Served load and failure of the demands with priority 0.
    bool falla = false;
    NReal costoFallaMax = 0.0;
    NReal D = 0.0;
    if (jj < consumidores.size()) {
      for (const TActorNodal* c : consumidores[jj]) {
        if (c->Prioridad_DemSpot != 0) continue;
        NReal servida = 0.0, costo = 0.0;
        bool fallaC = false;
        if (!c->DemandaEnSpot(j, servida, fallaC, costo)) continue;
        D += servida;
        if (fallaC) {
          // The first failing demand sets the cost and later ones can only raise it.
          costoFallaMax = falla ? std::max(costoFallaMax, costo) : costo;
          falla = true;
        }
      }
    }

    NReal S = 0.0;
    for (const TActorNodal* o : ordenados_) {
      NReal p = 0.0;
      if (o->OfertaEnSpot(j, p)) S += p;
    }
    // When supply does not exceed demand, the stack is stretched by 0.5 %, so 100 MW still covers
    // a demand of 100.5 MW.
    const NReal f = D < S ? 1.0 : 1.005;

    const size_t nOf = ordenados_.size();
    size_t m = 0;
    NReal apilado = 0.0;
    NReal c = 0.0;
    if (nOf > 0) {
      c = ordenados_[0]->cvSpot(j);
      // Stacks suppliers until demand is covered; c keeps the cost of the last one that offered.
      // With D 150 and offers of 100 MW at 20, 80 at 35 and 30 at 50, it stops at m 2 with 180 MW
      // and c 35. A supplier without an offer still advances m.
      while (D > apilado * f && m < nOf && c < CV_Indisponible) {
        const TActorNodal* o = ordenados_[m];
        NReal p = 0.0;
        if (o->OfertaEnSpot(j, p)) {
          c = o->cvSpot(j);
          apilado += p;
        }
        ++m;
      }
    }

    NReal precio;
    // Failure takes precedence over the stack. With nothing stacked the price is 0 without demand
    // and SpotMax with it; a list used up without covering demand also gives SpotMax.
    if (falla)
      precio = costoFallaMax;
    else if (m == 0)
      precio = D > 0.0 ? SpotMax : 0.0;
    else if (m < nOf || apilado * f >= D)
      precio = c;
    else
      precio = SpotMax;
    // The cap holds for failure costs too: 400 with SpotMax 250 gives 250.
    if (precio > SpotMax) precio = SpotMax;
    spot[jj] = precio;
  }
}

void unodos_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uActorNodal_Inicializar();
    RegistrarClase<TNodo>("TNodo");
    RegistrarClase<TListNodo>("TListNodo");
  });
}
