// One simulated step of the example case (dispatch included) and a whole simulation, per
// chronicle, with the allocations of a step.
#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>
#include <string>

#include "app/uListaDeArranque.h"
#include "bench/contador_asignaciones.h"
#include "bench/ejemplos_bench.h"
#include "engine/ucorrida.h"
#include "engine/usalasdejuego.h"

namespace {

std::unique_ptr<TSalaDeJuego> ejemplo() { return CargarEjemplo("ejemplo_termico.sla"); }

}  // namespace

// Times single steps by driving the run by hand: one full simulation prepares it, then the loop
// repeats the simulate, restore and advance sequence.
static void BM_PasoSimuladoDelEjemplo(benchmark::State& state) {
  SinConsola sin;
  auto sala = ejemplo();
  TCorrida& c = sala->Corrida();
  TGlobs& g = *sala->globs;
  g.NCronicasSim = 1;
  c.Simular(0, false, 0, 0);  // prepares the run
  // Set again after the preparing run, since the loop calls the step methods directly and not
  // through Simular.
  g.estado = CES_SIMULANDO;
  c.InicioCronica();
  long pasos = 0;
  const long antes = AsignacionesHechas();
  for (auto _ : state) {
    // Past the last step a new chronicle is started with the timer paused, so its start is not
    // charged to the steps.
    if (g.kpaso_ > g.NPasos) {
      state.PauseTiming();
      c.InicioCronica();
      state.ResumeTiming();
    }
    c.SimularPaso();
    c.RestaurarEstado();
    g.SetPaso(g.kpaso_ + 1);
    ++pasos;
  }
  state.counters["asignaciones_por_paso"] =
      pasos > 0 ? static_cast<double>(AsignacionesHechas() - antes) / static_cast<double>(pasos) : 0.0;
}
BENCHMARK(BM_PasoSimuladoDelEjemplo);

static void BM_SimulacionDelEjemploPorCronica(benchmark::State& state) {
  SinConsola sin;
  auto sala = ejemplo();
  TCorrida& c = sala->Corrida();
  const int32_t n = sala->globs->NCronicasSim;
  for (auto _ : state) {
    // Set before each run so that every iteration asks for the n chronicles the counters assume.
    sala->globs->NCronicasSim = n;
    c.Simular(0, false, 0, 0);
  }
  state.SetItemsProcessed(state.iterations() * n);
  // Inverted rate, seconds per chronicle: 3 iterations of 100 chronicles in 6 s give 6 / 300 =
  // 0.02.
  state.counters["s_por_cronica"] =
      benchmark::Counter(static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SimulacionDelEjemploPorCronica)->Unit(benchmark::kMillisecond);
