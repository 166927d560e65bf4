// The hydro-thermal example optimised on lake grids of 11 to 101 points. With every unit available
// its optimum is computed here by a dynamic programme of its own over a fine volume grid (energy
// as a function of the mean head, the thermal merit order and the failure steps of each block);
// the policy of every grid must come close to it and must not get worse as the grid is refined.
// On the shipped example (random availability) the finer grids must not cost more than the
// coarse one beyond the chronicles' sampling noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "actors/uDemandas.h"
#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "engine/usalasdejuego.h"
#include "hidrotermico_prueba.h"
#include "hydro_renewables/uHidroConEmbalse.h"
#include "salas_prueba.h"
#include "thermal/ugter_basico.h"

using namespace salas_prueba;
using namespace hidrotermico_prueba;

namespace {

THidroConEmbalse* lagoDe(TSalaDeJuego& s) {
  for (int32_t i = 0; i < s.gens->Count(); ++i)
    if (auto* h = dynamic_cast<THidroConEmbalse*>(s.gens->Items(i))) return h;
  return nullptr;
}

// What the reference needs of each simulated step: block demands and the lake's inflow.
struct PasoDatos {
  TDAofNReal demanda;  // [MW] per block
  NReal aportes = 0;   // [hm3]
};

struct Corrida {
  NReal costo = 0;              // simulated expected cost [MUSD]
  TDAofNReal costoPorCronica;   // per chronicle
  std::vector<PasoDatos> pasos;  // of the first chronicle
};

std::unique_ptr<TSalaDeJuego> cargar(const std::string& carpeta, int32_t nDisc, bool todoDisponible) {
  registrarHidrotermico();
  auto sala = TSalaDeJuego::cargarSala(0, kHidrotermico, "Base");
  sala->carpetaCorrida = carpetaTemporal(carpeta).string() + "/";
  lagoDe(*sala)->NDisc = nDisc;
  if (todoDisponible) {
    TGlobs& g = *sala->globs;
    g.ObligarDisponibilidad_1_Opt = g.ObligarDisponibilidad_1_Sim = true;
    g.NCronicasOpt = g.NCronicasSim = 1;  // nothing is drawn
  }
  return sala;
}

Corrida optimizarYSimular(TSalaDeJuego& sala) {
  Corrida r;
  OptimizarSala(sala, 0, -1, false);
  const THidroConEmbalse* lago = lagoDe(sala);
  const auto* dem = dynamic_cast<const TDemanda*>(sala.dems->Items(0));
  // Each chronicle's discounted direct cost, summed as the run does (the final frame is empty).
  NReal fAct = 1;
  sala.globs->eventos.Suscribir(E_Sim_InicioCronica, [&r, &fAct](TGlobs*) {
    r.costoPorCronica.push_back(0);
    fAct = 1;
  });
  sala.globs->eventos.Suscribir(E_Sim_FinPaso, [&r, &fAct, &sala, lago, dem](TGlobs* g) {
    if (g->kcronica == 1) r.pasos.push_back({dem->PD, lago->VAportes});
    r.costoPorCronica.back() += sala.CPDirecto * fAct;
    fAct *= g->fActPaso;
    // The lake spills before it overfills.
    EXPECT_LE(lago->Vsiguiente, lago->V_max + 1e-6);
  });
  r.costo = SimularSala(sala, 0, -1).VE;
  return r;
}

// The reference: a dynamic programme over M volumes from V_min to V_max, from the example's data.
class ProgramaDinamico {
 public:
  ProgramaDinamico(TSalaDeJuego& sala, const std::vector<PasoDatos>& pasos) : pasos_(pasos) {
    const THidroConEmbalse& lago = *lagoDe(sala);
    const TFichaHidroConEmbalse& f = *static_cast<const TFichaHidroConEmbalse*>(lago.lpd->Items(0));
    // The level-volume parabola through the sheet's three points, V = V0 + a y + b y^2 over y = h - hmin.
    const TDAofNReal& hs = f.PuntosCotaVolumen_h;
    const TDAofNReal& vs = f.PuntosCotaVolumen_V;
    const NReal y1 = hs[1] - hs[0], y2 = hs[2] - hs[0];
    b_ = ((vs[2] - vs[0]) / y2 - (vs[1] - vs[0]) / y1) / (y2 - y1);
    a_ = (vs[1] - vs[0]) / y1 - b_ * y1;
    v0_ = vs[0];
    hmin_ = f.hmin;
    Vmin_ = volumen(f.hmin);
    Vmax_ = volumen(f.hmax);
    Vini_ = volumen(lago.hIni);
    hDescarga_ = f.hDescarga;
    coefRen_ = f.ren * 1000 * 9.8 / 3.6e9;
    pmaxTurbinas_ = f.Pmax_Gen;
    qmaxTurbinas_ = f.Qmax_Turb;
    unidades_ = static_cast<const TFichaUnidades*>(lago.lpdUnidades->Items(0))->nUnidades_Instaladas[0];
    // The supply of every block in merit order: the thermal plants, every unit available, and the
    // failure steps of the demand, each a share of it.
    for (int32_t i = 0; i < sala.gens->Count(); ++i) {
      const auto* t = dynamic_cast<const TGTer_Basico*>(sala.gens->Items(i));
      if (t == nullptr) continue;
      const auto* ft = static_cast<const TFichaGTer_Basico*>(t->lpd->Items(0));
      const int32_t n = static_cast<const TFichaUnidades*>(t->lpdUnidades->Items(0))->nUnidades_Instaladas[0];
      recursos_.push_back({n * ft->PMax, ft->cv, 0});
    }
    const auto* dem = dynamic_cast<const TDemanda*>(sala.dems->Items(0));
    for (size_t j = 0; j < dem->falla_profundidad.size(); ++j)
      recursos_.push_back({0, dem->falla_costo[j], dem->falla_profundidad[j]});
    std::stable_sort(recursos_.begin(), recursos_.end(), [](const Recurso& x, const Recurso& y) { return x.costo < y.costo; });
    durpos_ = sala.globs->durpos;
    for (NReal d : durpos_) horas_ += d;
    fAct_ = sala.globs->fActPaso;
  }

  NReal optimo(int32_t M) const {
    const NReal dV = (Vmax_ - Vmin_) / (M - 1);
    std::vector<NReal> J(static_cast<size_t>(M), 0.0), Jn(J.size());
    for (size_t t = pasos_.size(); t-- > 0;) {
      const Paso p = paso(pasos_[t]);
      for (int32_t i = 0; i < M; ++i) {
        const NReal V = Vmin_ + i * dV, Vs = V + p.aportes;
        // Ends below the turbines' reach only spill water, which never pays: they are skipped.
        const NReal hV = cota(V);
        const NReal uMax = 1.05 * capacidad(hV) * horas_ / (1e6 * coefRen_ * std::max(hV - hDescarga_, 0.1));
        const int32_t jHasta = std::min(M - 1, static_cast<int32_t>(std::floor((Vs - Vmin_) / dV + 1e-9)));
        const int32_t jDesde = std::max(0, static_cast<int32_t>(std::ceil((Vs - uMax - Vmin_) / dV)));
        NReal mejor = 1e300;
        for (int32_t j = std::min(jDesde, jHasta); j <= jHasta; ++j) {
          const NReal Vf = Vmin_ + j * dV;
          mejor = std::min(mejor, costoDelPaso(p, V, Vf, Vs - Vf) + fAct_ * J[static_cast<size_t>(j)]);
        }
        Jn[static_cast<size_t>(i)] = mejor;
      }
      std::swap(J, Jn);
    }
    const NReal x = (Vini_ - Vmin_) / dV;
    const auto k = static_cast<size_t>(std::floor(x));
    const NReal w = x - static_cast<NReal>(k);
    return (k + 1 < J.size() ? (1 - w) * J[k] + w * J[k + 1] : J[k]) / 1e6;  // [MUSD]
  }

 private:
  struct Recurso {
    NReal ancho, costo, proporcionalALaDemanda;  // [MW] or a share of the demand; [USD/MWh]
  };
  // The supply of one block, cheapest first: layer l serves [desde[l], hasta[l]] of the demand.
  struct Bloque {
    NReal dur = 0, demanda = 0;
    std::vector<NReal> desde, hasta, costo;
  };
  struct Paso {
    NReal aportes = 0, costoBase = 0;  // cost with no hydro energy [USD]
    std::vector<Bloque> bloques;
  };
  const std::vector<PasoDatos>& pasos_;
  NReal a_ = 0, b_ = 0, v0_ = 0, hmin_ = 0, Vmin_ = 0, Vmax_ = 0, Vini_ = 0, hDescarga_ = 0, coefRen_ = 0;
  NReal pmaxTurbinas_ = 0, qmaxTurbinas_ = 0, fAct_ = 1, horas_ = 0;
  int32_t unidades_ = 0;
  std::vector<Recurso> recursos_;
  TDAofNReal durpos_;

  NReal volumen(NReal h) const {
    const NReal y = h - hmin_;
    return v0_ + (a_ + b_ * y) * y;
  }
  NReal cota(NReal V) const { return hmin_ + (-a_ + std::sqrt(a_ * a_ + 4 * b_ * (V - v0_))) / (2 * b_); }
  // Power of the turbines at a head [MW].
  NReal capacidad(NReal h) const {
    const NReal ce = coefRen_ * std::max(h - hDescarga_, 0.1);
    return unidades_ * std::min(pmaxTurbinas_, qmaxTurbinas_ * ce * 3600);
  }

  Paso paso(const PasoDatos& d) const {
    Paso p;
    p.aportes = d.aportes;
    for (size_t k = 0; k < durpos_.size(); ++k) {
      Bloque b;
      b.dur = durpos_[k];
      b.demanda = d.demanda[k];
      NReal nivel = 0;
      for (const Recurso& r : recursos_) {
        const NReal ancho = r.ancho + r.proporcionalALaDemanda * b.demanda;
        const NReal hasta = std::min(nivel + ancho, b.demanda);
        if (hasta > nivel) p.costoBase += (hasta - nivel) * r.costo * b.dur;
        b.desde.push_back(nivel);
        b.hasta.push_back(std::max(hasta, nivel));
        b.costo.push_back(r.costo);
        nivel += ancho;
      }
      p.bloques.push_back(std::move(b));
    }
    return p;
  }

  // Thermal and failure cost of the step when the lake goes from V to Vf releasing u hm3.
  NReal costoDelPaso(const Paso& p, NReal V, NReal Vf, NReal u) const {
    // Mean level over the volume trajectory (Simpson), its head and the energy of the release.
    const NReal hm = (cota(V) + 4 * cota(0.5 * (V + Vf)) + cota(Vf)) / 6;
    const NReal ce = coefRen_ * std::max(hm - hDescarga_, 0.1);
    const NReal pCap = capacidad(hm);
    NReal energia = std::min(u * 1e6 * ce, pCap * horas_);
    // The energy displaces the dearest layers first, in every block down to its power bound.
    NReal ahorro = 0;
    for (size_t l = recursos_.size(); l-- > 0 && energia > 0;) {
      NReal disponible = 0;
      for (const Bloque& b : p.bloques) {
        const NReal piso = std::max(b.desde[l], b.demanda - pCap);
        disponible += std::max(b.hasta[l] - piso, 0.0) * b.dur;
      }
      const NReal usado = std::min(disponible, energia);
      ahorro += usado * recursos_[l].costo;
      energia -= usado;
    }
    return p.costoBase - ahorro;
  }
};

// Mean and standard error of the mean of the per-chronicle differences b - a.
void diferenciaPareada(const TDAofNReal& a, const TDAofNReal& b, NReal& media, NReal& error) {
  const size_t n = std::min(a.size(), b.size());
  media = 0;
  for (size_t i = 0; i < n; ++i) media += b[i] - a[i];
  media /= static_cast<NReal>(n);
  NReal s2 = 0;
  for (size_t i = 0; i < n; ++i) s2 += (b[i] - a[i] - media) * (b[i] - a[i] - media);
  error = std::sqrt(s2 / static_cast<NReal>(n - 1) / static_cast<NReal>(n));
}

TEST(HidrotermicoGrilla, TodoDisponibleCercaDelOptimoYMejorConGrillaMasFina) {
  const int32_t grillas[] = {11, 21, 41, 101};
  std::vector<NReal> costos;
  std::vector<PasoDatos> pasos;
  std::unique_ptr<TSalaDeJuego> referencia;
  for (int32_t n : grillas) {
    auto sala = cargar("hidro_grilla_" + std::to_string(n), n, true);
    Corrida r = optimizarYSimular(*sala);
    costos.push_back(r.costo);
    if (pasos.empty()) {
      pasos = r.pasos;
      referencia = std::move(sala);
    }
  }
  ASSERT_EQ(pasos.size(), 52u);
  const ProgramaDinamico pd(*referencia, pasos);
  const NReal optimo = pd.optimo(801);
  // The reference is converged: a grid of half the points gives nearly the same optimum.
  EXPECT_NEAR(pd.optimo(401), optimo, 1e-3 * optimo);
  for (size_t i = 0; i < costos.size(); ++i) {
    SCOPED_TRACE("NDisc " + std::to_string(grillas[i]) + ": " + std::to_string(costos[i]) + " MUSD, optimum " +
                 std::to_string(optimo));
    EXPECT_LE(costos[i], 1.01 * optimo);
    // A feasible policy of the same system cannot beat the optimum (beyond the reference's own
    // discretisation).
    EXPECT_GE(costos[i], 0.997 * optimo);
    if (i > 0) {
      EXPECT_LE(costos[i], 1.002 * costos[i - 1]);
    }
  }
}

// The shipped example over its ten chronicles, drawn with the same seeds for every grid, so that
// each chronicle meets the same failures under every policy: the cost of a finer grid minus that
// of 11 points, chronicle by chronicle, must not be positive by more than twice the standard error
// of its mean (nor than 0.2 % when the chronicles agree closely).
TEST(HidrotermicoGrilla, EjemploConSorteosNoEmpeoraConGrillaMasFina) {
  std::vector<Corrida> corridas;
  for (int32_t n : {11, 41, 101}) {
    auto sala = cargar("hidro_grilla_sorteos_" + std::to_string(n), n, false);
    corridas.push_back(optimizarYSimular(*sala));
  }
  const Corrida& base = corridas.front();
  ASSERT_EQ(base.costoPorCronica.size(), 10u);
  NReal medioBase = 0;
  for (NReal c : base.costoPorCronica) medioBase += c / static_cast<NReal>(base.costoPorCronica.size());
  for (size_t i = 1; i < corridas.size(); ++i) {
    const Corrida& r = corridas[i];
    ASSERT_EQ(r.costoPorCronica.size(), base.costoPorCronica.size());
    NReal media = 0, error = 0;
    diferenciaPareada(base.costoPorCronica, r.costoPorCronica, media, error);
    EXPECT_LE(media, std::max(2 * error, 0.002 * medioBase))
        << base.costo << " -> " << r.costo << " MUSD; difference " << media << " +- " << error;
  }
}

}  // namespace
