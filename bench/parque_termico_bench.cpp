// The thermal-fleet example: its optimisation per state point and step, with one prepared solver
// per dimension signature or rebuilding on every change of counts; and the mixed-integer step
// problems of a few of its state points solved by our branch and bound and by GLPK's.
#include <benchmark/benchmark.h>
#include <glpk.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "actors/uActores.h"
#include "actors/uGeneradores.h"
#include "app/uListaDeArranque.h"
#include "bench/ejemplos_bench.h"
#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "engine/usalasdejuego.h"
#include "sources/uFuentesAleatorias.h"
#include "state/uEstados.h"

namespace {

std::unique_ptr<TSalaDeJuego> parque() { return CargarEjemplo("ejemplo_parque_termico.sla"); }

// A step problem as given: rows in the variables themselves, bounds, integer columns, couplings.
struct Problema {
  int nf = 0, nc = 0, nEnteras = 0;
  std::vector<std::vector<std::pair<int, double>>> filas;  // 1..nf (nf the objective)
  std::vector<double> constante, lo, hi;
  std::vector<int> flg, igualdad, enteras;
  TDAOfAcoplesVEnts acoples;
};

Problema capturar(const TMIPSimplex& s) {
  const TProblemaOriginal& q = *s.problemaOriginal();
  Problema p;
  p.nf = q.nf;
  p.nc = q.nc;
  p.nEnteras = s.NEnteras;
  p.filas.resize(static_cast<size_t>(q.nf + 1));
  p.constante = q.constante;
  for (int i = 1; i <= q.nf; ++i)
    for (int e = q.inicio[static_cast<size_t>(i - 1)]; e < q.inicio[static_cast<size_t>(i)]; ++e)
      p.filas[static_cast<size_t>(i)].push_back({q.columna[static_cast<size_t>(e)], q.valor[static_cast<size_t>(e)]});
  p.lo.assign(static_cast<size_t>(q.nc), 0.0);
  p.hi.assign(static_cast<size_t>(q.nc), 0.0);
  p.flg.assign(static_cast<size_t>(q.nc), 0);
  for (int j = 1; j < q.nc; ++j) {
    p.lo[static_cast<size_t>(j)] = s.x_inf[j];
    p.hi[static_cast<size_t>(j)] = s.x_inf[j] + s.x_sup[j];
    p.flg[static_cast<size_t>(j)] = std::abs(s.flg_x[static_cast<size_t>(j)]);
  }
  p.igualdad.assign(static_cast<size_t>(q.nf), 0);
  for (int i = 1; i < q.nf; ++i) p.igualdad[static_cast<size_t>(i)] = s.flg_y[static_cast<size_t>(i)] == 2;
  for (int k = 0; k < s.NEnteras; ++k) p.enteras.push_back((*s.columnasEnteras)[static_cast<size_t>(k)]);
  p.acoples = *s.acoples;
  return p;
}

std::vector<Problema> problemasDelEjemplo() {
  SinConsola sin;
  auto sala = parque();
  TCorrida& c = sala->Corrida();
  std::vector<Problema> v;
  sala->globs->procOpt_PrepararPaso_ps = [&](TGlobs* g) {
    if (g->kpaso_ % 6 != 0 || g->CF->ordinalEstrellaActual % 7 != 0) return;
    int32_t ivar = 1, ivae = 1, ires = 1;
    for (TActor* a : c.Actores) a->ReservarIndicesLP(ivar, ivae, ires);
    auto p = TMIPSimplex::Create_init(ires, ivar, ivae - 1);
    for (TActor* a : c.Actores) a->CargarCoeficientesLP(*p);
    for (TGeneradorHidraulico* h : c.GenHidraulicos) h->cargarAportesAguasArriba(*p);
    for (TFuenteAleatoria* f : c.Fuentes) CargarCostoAdicionalEnObjetivo(*f, *p);
    for (TActor* a : c.Actores) a->FijarCotasLP(*p);
    if (p->Solucionar() == 0) v.push_back(capturar(*p));
  };
  OptimizarSala(*sala, 0, -1, false);
  return v;
}

const std::vector<Problema>& problemas() {
  static const std::vector<Problema> v = problemasDelEjemplo();
  return v;
}

void cargarNuestro(const Problema& p, TMIPSimplex& s) {
  for (int i = 1; i <= p.nf; ++i) {
    for (const auto& [j, a] : p.filas[static_cast<size_t>(i)]) s.ponerElemento(i, j, a);
    s.ponerElemento(i, p.nc, p.constante[static_cast<size_t>(i)]);
  }
  for (int i = 1; i < p.nf; ++i)
    if (p.igualdad[static_cast<size_t>(i)]) s.set_restriccionIgualdad(i);
  for (int k = 0; k < p.nEnteras; ++k) {
    const int j = p.enteras[static_cast<size_t>(k)];
    s.set_EnteraConAcoples(k + 1, j, static_cast<int32_t>(std::lround(p.hi[static_cast<size_t>(j)])),
                           p.acoples[static_cast<size_t>(k)]);
  }
  for (int j = 1; j < p.nc; ++j) {
    const size_t jj = static_cast<size_t>(j);
    if (p.flg[jj] == 2) s.set_valorFijo(j, p.lo[jj]);
    else {
      if (p.lo[jj] != 0.0) s.set_cotaInferior(j, p.lo[jj]);
      if (p.flg[jj] == 1) s.set_cotaSuperior(j, p.hi[jj]);
    }
  }
}

double resolverGLPK(const Problema& p) {
  glp_prob* lp = glp_create_prob();
  glp_set_obj_dir(lp, GLP_MAX);
  glp_add_rows(lp, p.nf - 1);
  glp_add_cols(lp, p.nc - 1);
  std::vector<int> ia{0}, ja{0};
  std::vector<double> ar{0.0};
  for (int i = 1; i <= p.nf; ++i)
    for (const auto& [j, a] : p.filas[static_cast<size_t>(i)]) {
      if (i == p.nf) {
        glp_set_obj_coef(lp, j, a);
      } else {
        ia.push_back(i);
        ja.push_back(j);
        ar.push_back(a);
      }
    }
  glp_set_obj_coef(lp, 0, p.constante[static_cast<size_t>(p.nf)]);
  for (int i = 1; i < p.nf; ++i) {
    const double b = -p.constante[static_cast<size_t>(i)];
    glp_set_row_bnds(lp, i, p.igualdad[static_cast<size_t>(i)] ? GLP_FX : GLP_LO, b, b);
  }
  for (int j = 1; j < p.nc; ++j) {
    const size_t jj = static_cast<size_t>(j);
    if (p.flg[jj] == 2 || (p.flg[jj] == 1 && p.hi[jj] <= p.lo[jj])) glp_set_col_bnds(lp, j, GLP_FX, p.lo[jj], p.lo[jj]);
    else if (p.flg[jj] == 1) glp_set_col_bnds(lp, j, GLP_DB, p.lo[jj], p.hi[jj]);
    else glp_set_col_bnds(lp, j, GLP_LO, p.lo[jj], 0.0);
  }
  for (int j : p.enteras)
    if (j > 0) glp_set_col_kind(lp, j, GLP_IV);
  glp_load_matrix(lp, static_cast<int>(ia.size()) - 1, ia.data(), ja.data(), ar.data());
  glp_iocp parm;
  glp_init_iocp(&parm);
  parm.presolve = GLP_ON;
  parm.msg_lev = GLP_MSG_OFF;
  glp_intopt(lp, &parm);
  const double z = glp_mip_obj_val(lp);
  glp_delete_prob(lp);
  return z;
}

}  // namespace

// A whole optimisation of the example; argument 0 rebuilds the solver on every change of counts,
// 8 or 16 keep that many prepared solvers, one per dimension signature.
static void BM_OptimizacionParqueTermicoPorPunto(benchmark::State& state) {
  SinConsola sin;
  double puntos = 0, pasos = 0, creados = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto sala = parque();
    sala->Corrida().FijarCapacidadDeSolversGuardados(static_cast<size_t>(state.range(0)));
    state.ResumeTiming();
    OptimizarSala(*sala, 0, -1, false);
    state.PauseTiming();
    puntos = static_cast<double>(sala->globs->CF->nEstrellasPorPuntoT());
    pasos = static_cast<double>(sala->globs->NPasos);
    creados = sala->Corrida().SolversCreados();
    sala.reset();
    state.ResumeTiming();
  }
  state.counters["solvers_creados"] = creados;
  state.counters["puntos"] = puntos;
  state.counters["s_por_punto_y_paso"] =
      benchmark::Counter(puntos * pasos, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OptimizacionParqueTermicoPorPunto)->Arg(0)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

// The captured step problems, each solved once per iteration by our branch and bound.
static void BM_MIPPasoParqueTermico_Nuestro(benchmark::State& state) {
  const auto& v = problemas();
  double z = 0;
  for (auto _ : state)
    for (const Problema& p : v) {
      TMIPSimplex s(p.nf, p.nc, p.nEnteras);
      cargarNuestro(p, s);
      s.Solucionar();
      z += s.valorObjetivo();
    }
  benchmark::DoNotOptimize(z);
  state.counters["problemas"] = static_cast<double>(v.size());
}
BENCHMARK(BM_MIPPasoParqueTermico_Nuestro)->Unit(benchmark::kMicrosecond);

static void BM_MIPPasoParqueTermico_GLPK(benchmark::State& state) {
  glp_term_out(GLP_OFF);
  const auto& v = problemas();
  double z = 0;
  for (auto _ : state)
    for (const Problema& p : v) z += resolverGLPK(p);
  benchmark::DoNotOptimize(z);
  state.counters["problemas"] = static_cast<double>(v.size());
}
BENCHMARK(BM_MIPPasoParqueTermico_GLPK)->Unit(benchmark::kMicrosecond);
