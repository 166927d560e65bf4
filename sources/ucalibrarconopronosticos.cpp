/*
 * Runs the series model without noise, scenario by scenario, and records how far it must be pushed
 * to follow each guide. The entry point fills in a missing cone start; a first pass then sizes the
 * arrays, sets the noise factors and converts the guides, and a second steps the model through
 * time. The second pass relies on the converted guides and trimmed lengths left by the first.
 * Corrected values feed back into the state, so each bias allows for the earlier ones.
 */
#include "sources/ucalibrarconopronosticos.h"

#include <algorithm>

namespace {

// Reads outside the array give 0.0, so a guide that is too short acts as zero in Gaussian units.
NReal entrada(const TDAofNReal& a, int64_t k) {
  return k >= 0 && static_cast<size_t>(k) < a.size() ? a[static_cast<size_t>(k)] : 0.0;
}

void calibrarEscenario(const TModeloCEGH& modelo, TPronosticos& esc) {
  const int32_t n = modelo.NSeries;
  const int32_t q = modelo.Orden;
  const NReal h = modelo.DurPasoDeSorteoEnHoras;
  const int32_t nPron = std::min(n, esc.Count());
  const NReal inicio = esc.fechaIniCono->dt;

  for (int32_t i = 0; i < nPron; ++i) {
    TPronostico& F = *esc.Pronostico(i);
    const int32_t largo = static_cast<int32_t>(F.guia.size());
    // Forcing needs a guide entry past the first q for each step: with q = 2, 5 entries and NPCC =
    // 4, NPCC drops to 3. This must come before sesgo is sized.
    if (q + F.NPCC > largo) F.NPCC = std::max(0, largo - q);
    F.sesgo.assign(static_cast<size_t>(std::max(0, F.NPCC + F.NPLC)), 0.0);
    F.factor.assign(static_cast<size_t>(std::max(0, F.NPSA + F.NPAC)), 0.0);

    // The noise stays at the aperture, then opens linearly; after the array it is whole.
    const NReal f = F.AperturaInicial_pu;
    // With f = 0.2 and NPAC = 4, g is 0.2 and the opening factors are 0.2, 0.4, 0.6 and 0.8.
    const NReal g = F.NPAC < 1 ? 0.0 : std::max(0.0, 1.0 - f) / F.NPAC;
    for (int32_t k = 0; k < F.NPSA; ++k) F.factor[static_cast<size_t>(k)] = f;
    for (int32_t j = 0; j < F.NPAC; ++j) F.factor[static_cast<size_t>(F.NPSA + j)] = f + j * g;

    // The guide in Gaussian units; its first entry is q - 1 steps before the cone start.
    F.guia_eg.assign(F.guia.size(), 0.0);
    TFecha fecha(inicio - (q - 1) * h / 24.0);
    for (size_t o = 0; o < F.guia.size(); ++o) {
      F.guia_eg[o] = modelo.ValorAGauss(F.guia[o], i + 1, modelo.kSelectorDeformador(fecha));
      fecha.dt += h / 24.0;
    }
  }

  // Biases that put the expected trajectory on the guide, then release the last one.
  int32_t G = 0;
  for (int32_t i = 0; i < esc.Count(); ++i) G = std::max(G, esc.Pronostico(i)->NPCC + esc.Pronostico(i)->NPLC);
  const bool porPeriodo = modelo.A == nullptr;
  TFecha fecha(inicio - q * h / 24.0);
  std::vector<NReal> X(static_cast<size_t>(q * n) + 1, 0.0), Y(static_cast<size_t>(n) + 1, 0.0);
  int32_t t = q - 1;
  for (int32_t k = 0; k < G; ++k) {
    int32_t u = 0;
    if (porPeriodo) {
      u = modelo.kSelectorDeformador(fecha);
      fecha.dt += h / 24.0;
    }
    if (k == 0) {
      for (int32_t i = 0; i < q; ++i)
        for (int32_t s = 1; s <= n; ++s)
          X[static_cast<size_t>(i * n + s)] = s <= nPron ? entrada(esc.Pronostico(s - 1)->guia_eg, q - 1 - i) : 0.0;
    } else {
      // X holds the newest lag first. Shifting from the top down copies each lag block before it
      // is overwritten.
      for (int32_t m = q * n; m >= n + 1; --m) X[static_cast<size_t>(m)] = X[static_cast<size_t>(m - n)];
      for (int32_t s = 1; s <= n; ++s) X[static_cast<size_t>(s)] = Y[static_cast<size_t>(s)];
    }
    const TMatR& A = porPeriodo ? modelo.A_Periodo.at(static_cast<size_t>(u)) : *modelo.A;
    for (int32_t s = 1; s <= n; ++s) {
      NReal y = 0.0;
      for (int32_t j = 1; j <= A.nc; ++j) y += A.leerElemento(s, j) * X[static_cast<size_t>(j)];
      Y[static_cast<size_t>(s)] = y;
    }
    for (int32_t s = 1; s <= nPron; ++s) {
      TPronostico& F = *esc.Pronostico(s - 1);
      NReal& ys = Y[static_cast<size_t>(s)];
      if (k < F.NPCC) {
        const NReal w = entrada(F.guia_eg, t + 1);
        F.sesgo[static_cast<size_t>(k)] = w - ys;
        ys = w;
      } else if (k < F.NPCC + F.NPLC) {
        // With NPLC = 4 the last forced bias is scaled by 0.75, 0.5, 0.25 and 0. Without forced
        // steps the bias stays 0.
        if (F.NPCC >= 1 && F.NPLC >= 1)
          F.sesgo[static_cast<size_t>(k)] =
              (1.0 - static_cast<NReal>(k + 1 - F.NPCC) / F.NPLC) * F.sesgo[static_cast<size_t>(F.NPCC - 1)];
        ys += F.sesgo[static_cast<size_t>(k)];
      }
    }
    ++t;
  }
}

}  // namespace

void CalibrarConoPronosticos(const TModeloCEGH& modelo, TEscenarioDePronosticos& escenarios, const TFecha& fecha) {
  escenarios.FijarDuraciones(modelo.DurPasoDeSorteoEnHoras);
  for (int32_t e = 0; e < escenarios.Count(); ++e) {
    TPronosticos& esc = *escenarios.Escenario(e);
    if (!esc.fechaIniCono) esc.fechaIniCono = std::make_unique<TFecha>(fecha.dt);
    if (esc.fechaIniCono->dt == 0.0) esc.fechaIniCono->dt = fecha.dt;
    calibrarEscenario(modelo, esc);
  }
}
