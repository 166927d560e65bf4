/*
 * Sums what network elements carry between zones into zone-by-zone matrices, derives a capacity
 * and an overload for each direction, and adjusts a link's parameters from its flows. The matrices
 * are indexed from 0 as [from][to] and must already be sized by the caller, since the analysis
 * only refills them. Elements inside one zone add nothing to the results.
 */
#include "loadflow/uzonasflucar.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
double& en(TMatOfNReal& m, int32_t i, int32_t j) { return m[static_cast<size_t>(i)][static_cast<size_t>(j)]; }
// A rating that is not positive means no limit: the excess is then never positive and the capacity
// becomes infinite.
double ratingEfectivo(double r) { return r > 0.0 ? r : kInf; }
}  // namespace

void DimensionarMatriz(TMatOfNReal& m, int32_t n) {
  m.resize(static_cast<size_t>(n));
  for (auto& f : m) f.assign(static_cast<size_t>(n), 0.0);
}

double MaximoDeMatriz(const TMatOfNReal& m) {
  double r = 0.0;
  for (const auto& f : m)
    for (double v : f) r = std::max(r, v);
  return r;
}

void FlujosEntreZonas(std::span<const TElementoZonal> e, TMatOfNReal& enviado, TMatOfNReal& recibido) {
  for (auto& f : enviado) std::fill(f.begin(), f.end(), 0.0);
  for (auto& f : recibido) std::fill(f.begin(), f.end(), 0.0);
  for (const TElementoZonal& el : e) {
    if (el.zi == el.zj) continue;
    en(enviado, el.zi, el.zj) += el.Pde;
    // Ppara is negative when power leaves at the far end: Pde = 100 and Ppara = -98 add 100 sent
    // and 98 received.
    en(recibido, el.zi, el.zj) -= el.Ppara;
  }
}

void AnalizarSobrecargas(std::span<const TElementoZonal> e, TMatOfNReal& capacidad, TMatOfNReal& sobrecarga) {
  TTrabajoSobrecargas trabajo;
  AnalizarSobrecargas(e, capacidad, sobrecarga, trabajo);
}

void AnalizarSobrecargas(std::span<const TElementoZonal> e, TMatOfNReal& capacidad, TMatOfNReal& sobrecarga,
                         TTrabajoSobrecargas& trabajo) {
  const int32_t n = static_cast<int32_t>(capacidad.size());
  TMatOfNReal& K = trabajo.K;
  TMatOfNReal& D = trabajo.D;
  DimensionarMatriz(K, n);
  DimensionarMatriz(D, n);
  for (auto& f : D) std::fill(f.begin(), f.end(), 1.0);
  for (auto& f : capacidad) std::fill(f.begin(), f.end(), 0.0);
  for (auto& f : sobrecarga) std::fill(f.begin(), f.end(), 0.0);
  for (const TElementoZonal& el : e) {
    // Counts elements per pair of zones whichever way they flow, so K is symmetric and must be
    // complete before the next loop tests it.
    en(K, el.zi, el.zj) += 1;
    en(K, el.zj, el.zi) += 1;
  }
  for (const TElementoZonal& el : e) {
    if (el.zi == el.zj) continue;
    const bool directo = el.Pde > 0.0;
    const int32_t a = directo ? el.zi : el.zj, b = directo ? el.zj : el.zi;
    const double flujo = std::fabs(directo ? el.Pde : el.Ppara);
    const double r = ratingEfectivo(el.rating);
    const double exceso = flujo - r;
    if (exceso > 0.0) {
      // Parallel elements share the derating: ratings of 100 each with flows 125 and 50 give D =
      // 0.8, overload 25 and capacity 200 * 0.8 = 160. A lone element keeps its full rating.
      if (en(K, a, b) > 1) en(D, a, b) *= r / flujo;
      en(sobrecarga, a, b) += exceso;
    }
    en(capacidad, a, b) += r;
  }
  for (int32_t u = 0; u < n; ++u)
    for (int32_t v = 0; v < n; ++v)
      if (en(K, u, v) > 1) en(capacidad, u, v) *= en(D, u, v);
}

TSalidaReglaArco ReglaArco(const TEntradaReglaArco& e) {
  // Outputs start as the inputs, so a rule that is switched off or does not apply leaves its value
  // unchanged.
  TSalidaReglaArco s{e.rendimiento, e.PMax, e.peaje, 0.0};
  const double F = e.F, H = e.H;
  double rho = 1.0;
  if (F > 1e-6) rho = H != 0.0 ? F / (-H) : 1.0;
  if (F < -1e-6) rho = (-H) / F;
  if (F < 0 && H < 0) rho = F / (-H);
  // Must follow the quotients above to override them: a flow this small gives no meaningful ratio.
  if (std::fabs(F) < 0.1) rho = 1.0;
  if (e.modRendimiento) {
    if (std::fabs(rho) > 1.0) rho = 1.0;
    s.rendimiento = std::clamp(rho, 0.0, 1.0);
  }
  s.diferencia = e.x > 0.0 ? e.x - e.PMax : 0.0;
  if (e.M > 2.0) {
    const double C = e.C, O = e.O;
    double cap;
    if (O == 0.0)
      cap = e.contador == 2 ? C : (std::fabs(C) < std::fabs(F) ? std::fabs(C) : std::fabs(F));
    else if (C == 0.0)
      cap = 0.0;
    else {
      const double extra = O < 2.0 ? O / 100.0 : 0.0;
      // With F = 100, C = 200 and O = 22, extra is 0 and cap is (1 - 24 / 200) * 100 = 88; for x =
      // 90 the further 10 comes off, leaving 78.
      cap = (1.0 - std::fabs(O + 2.0) / std::fabs(C) - extra) * std::fabs(F);
      // The network carries more between the zones than the link was dispatched (injections the
      // link does not see, losses placed elsewhere): the cut is taken from the link's own flow, or
      // a capacity above that flow would leave the dispatch, and the overload, as they are.
      if (e.x > 0.0 && std::fabs(F) > e.x) cap -= std::fabs(F) - e.x;
    }
    // A cap that is not finite keeps the incoming PMax; a negative one becomes 0.
    if (e.modCapacidad && std::isfinite(cap)) s.PMax = std::max(cap, 0.0);
  }
  if (e.modPeaje && F != 0.0) {
    const double d = -e.x - F;
    // Both the relative and the absolute threshold must be passed: x = 100 and F = -160 give d =
    // 60 and a peaje of -0.375.
    if (std::fabs(d / F) > 0.2 && std::fabs(d) > 50.0) s.peaje = d / F;
  }
  return s;
}
