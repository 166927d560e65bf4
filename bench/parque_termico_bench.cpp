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
#include "tests/app/problema_paso_prueba.h"
#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "engine/usalasdejuego.h"
#include "sources/uFuentesAleatorias.h"
#include "state/uEstados.h"

namespace {

std::unique_ptr<TSalaDeJuego> parque() { return CargarEjemplo("ejemplo_parque_termico.sla"); }

std::vector<TProblemaPaso> problemasDelEjemplo() {
  SinConsola sin;
  auto sala = parque();
  TCorrida& c = sala->Corrida();
  std::vector<TProblemaPaso> v;
  sala->globs->eventos.Suscribir(E_Opt_PrepararPaso_ps, [&](TGlobs* g) {
    if (g->kpaso_ % 6 != 0 || g->CF->ordinalEstrellaActual % 7 != 0) return;
    int32_t ivar = 1, ivae = 1, ires = 1;
    for (TActor* a : c.Actores()) a->ReservarIndicesLP(ivar, ivae, ires);
    auto p = TMIPSimplex::Create_init(ires, ivar, ivae - 1);
    for (TActor* a : c.Actores()) a->CargarCoeficientesLP(*p);
    for (TGeneradorHidraulico* h : c.GenHidraulicos()) h->cargarAportesAguasArriba(*p);
    for (TFuenteAleatoria* f : c.Fuentes()) CargarCostoAdicionalEnObjetivo(*f, *p);
    for (TActor* a : c.Actores()) a->FijarCotasLP(*p);
    if (p->Solucionar() == 0) v.push_back(CapturarProblema(*p));
  });
  OptimizarSala(*sala, 0, -1, false);
  return v;
}

const std::vector<TProblemaPaso>& problemas() {
  static const std::vector<TProblemaPaso> v = problemasDelEjemplo();
  return v;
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
    for (const TProblemaPaso& p : v) {
      TMIPSimplex s(p.nf, p.nc, p.nEnteras);
      CargarProblema(p, s);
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
    for (const TProblemaPaso& p : v) z += ResolverConGLPK(p);
  benchmark::DoNotOptimize(z);
  state.counters["problemas"] = static_cast<double>(v.size());
}
BENCHMARK(BM_MIPPasoParqueTermico_GLPK)->Unit(benchmark::kMicrosecond);
