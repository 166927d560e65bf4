/*
 * Blends the mean cost of each state point's draws with a measure of its worst ones, and carries a
 * reduced cost distribution from step to step. For each draw, the next step's distribution is
 * interpolated, discounted and added to the draw's own cost. Once a point's row is full, it is
 * sorted and reduced to one value for the table and a new distribution for the step before.
 */
#include "engine/uriesgocf.h"

#include <algorithm>
#include <functional>

#include "model/uauxiliares.h"
#include "model/uglobs.h"
#include "state/uEstados.h"

bool ModoRiesgoActivo(const TGlobs& globs) { return globs.usar_CAR && globs.SortearOpt; }

// Nothing is checked when the mode is off. Two distribution values are the least that can hold
// both the worst and the best cost.
void ValidarParametrosRiesgo(const TGlobs& globs) {
  if (!ModoRiesgoActivo(globs)) return;
  if (globs.NDiscHistoCF < 2)
    throw EParametroRiesgo("NDiscHistoCF",
                           "TSalaDeJuego.PrepararOptimizacion: con usar_CAR y SortearOpt, NDiscHistoCF debe ser al "
                           "menos 2 (vale " + std::to_string(globs.NDiscHistoCF) + ")");
  if (globs.NCronicasOpt < 1)
    throw EParametroRiesgo("NCronicasOpt",
                           "TSalaDeJuego.PrepararOptimizacion: con usar_CAR y SortearOpt, NCronicasOpt debe ser al "
                           "menos 1 (vale " + std::to_string(globs.NCronicasOpt) + ")");
}

void CrearArreglosDeRiesgo(TGlobs& globs, int32_t nPuntos) { globs.DimensionarTablasCAR(nPuntos); }

void InicializarHistoConUltimoFrame(TGlobs& globs, const TAdminEstados& cf) {
  if (!globs.histoCFDelPasoSiguiente || !cf.constelacion) return;
  const TConstelacion& c = *cf.constelacion;
  // Each row gets one repeated value, the cost at the last time frame, so the recursion starts
  // without spread. The loop stops at the shorter of rows and state points.
  const NInt kUltimo = c.nPuntosT - 1;
  TMatOfNReal& h = *globs.histoCFDelPasoSiguiente;
  for (NInt i = 0; i < static_cast<NInt>(h.size()) && i < c.nEstrellas; ++i)
    std::fill(h[i].begin(), h[i].end(), c.CFEnOrdinal(kUltimo, i));
}

void LiberarArreglosDeRiesgo(TGlobs& globs) { globs.LiberarTablasCAR(); }

// Sorts costos in place. For costs 10, 40, 20, 30 with probLimiteRiesgo and CAR at 0.5, the tail
// is 40 and 30: cola 35, umbral 30, media 25, and valor 30 with CAR_CVaR.
TCombinacionRiesgo CombinarCostosDePunto(std::span<NReal> costos, std::span<NReal> histo, NReal probLimiteRiesgo,
                                         NReal CAR, bool CAR_CVaR) {
  TCombinacionRiesgo r;
  const size_t n = costos.size();
  if (n == 0) return r;
  std::sort(costos.begin(), costos.end(), std::greater<NReal>());

  // An empty tail would put the blend below the mean: the worst cost is always in it.
  NReal m = static_cast<NReal>(static_cast<int64_t>(static_cast<NReal>(n) * probLimiteRiesgo));
  const size_t mt = std::clamp<size_t>(m < 1.0 ? 1 : static_cast<size_t>(m), 1, n);
  NReal suma = 0.0;
  for (size_t i = 0; i < mt; ++i) suma += costos[i];
  r.m = static_cast<int32_t>(mt);
  r.cola = suma / static_cast<NReal>(mt);
  r.umbral = costos[mt - 1];
  for (size_t i = mt; i < n; ++i) suma += costos[i];
  r.media = suma / static_cast<NReal>(n);
  r.valor = CAR * (CAR_CVaR ? r.cola : r.umbral) + (1.0 - CAR) * r.media;

  const size_t nh = histo.size();
  if (nh == 0) return r;
  // Positions are spread evenly from worst to best. With n = 4 and nh = 3, paso is 1.5 and the
  // indexes are 0, 1 and 3.
  const NReal paso = nh > 1 ? static_cast<NReal>(n - 1) / static_cast<NReal>(nh - 1) : 0.0;
  NReal sumaH = 0.0;
  for (size_t k = 0; k < nh; ++k) {
    const size_t idx = std::min(static_cast<size_t>(paso * static_cast<NReal>(k) + 0.49), n - 1);
    histo[k] = costos[idx];
    sumaH += histo[k];
  }
  // The picked values rarely average to media, so all are shifted by the difference; the spread
  // stays and the mean is kept.
  const NReal corr = sumaH / static_cast<NReal>(nh) - r.media;
  for (NReal& v : histo) v -= corr;
  return r;
}

// Each draw fills NDiscHistoCF consecutive places from offset, so offsets of different draws must
// be at least that far apart. With base 5 and factor 0.9, an interpolated 100 becomes 95.
void GuardarCostoDelSorteo(const TGlobs& globs, TAdminEstados& cf, TDAofNReal& costos, int32_t offset, NReal base) {
  cf.InterpolarVector(costos, offset, *globs.histoCFDelPasoSiguiente);
  const int32_t nh = globs.NDiscHistoCF;
  for (int32_t l = 0; l < nh; ++l) {
    NReal& v = costos[static_cast<size_t>(offset + l)];
    v = base + globs.fActPaso * v;
  }
}

void CombinarCostosConRiesgo(TGlobs& globs, TAdminEstados& cf, int32_t kpaso, int32_t desde, int32_t hasta) {
  TMatOfNReal& costos = *globs.costosDeSorteos;
  TMatOfNReal& histo = *globs.histoCFDelPaso;
  // Both ends are included. Each point uses only its own rows, which must hold all its draws by
  // now, as sorting loses which draw a cost came from.
  for (int32_t i = desde; i <= hasta; ++i) {
    const TCombinacionRiesgo r =
        CombinarCostosDePunto(costos[static_cast<size_t>(i)], histo[static_cast<size_t>(i)], globs.probLimiteRiesgo,
                              globs.CAR, globs.CAR_CVaR);
    cf.constelacion->SetCF(kpaso, i, r.valor);
  }
}
