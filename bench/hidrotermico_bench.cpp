// The hydro-thermal example case: its optimisation, counted per state point and step, and its
// simulation with the optimised policy, counted per chronicle.
#include <benchmark/benchmark.h>

#include "bench/ejemplos_bench.h"

namespace {

std::unique_ptr<TSalaDeJuego> hidrotermico() { return CargarEjemplo("ejemplo_hidrotermico.sla"); }

}  // namespace

// A whole optimisation of the example (52 weekly steps, every grid point, every drawn chronicle).
static void BM_OptimizacionHidrotermicoPorPuntoYPaso(benchmark::State& state) {
  MedirOptimizacionPorPuntoYPaso(state, hidrotermico);
}
BENCHMARK(BM_OptimizacionHidrotermicoPorPuntoYPaso)->Unit(benchmark::kMillisecond);

// The simulation of every chronicle with the optimised policy, no result files.
static void BM_CronicaSimuladaHidrotermico(benchmark::State& state) { MedirCronicasSimuladas(state, hidrotermico); }
BENCHMARK(BM_CronicaSimuladaHidrotermico)->Unit(benchmark::kMillisecond);
