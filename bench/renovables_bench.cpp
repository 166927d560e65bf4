// The renewables example case (wind, sun, a battery, pumped storage, a run-of-river cascade and
// solar-thermal beside hydro and thermal plants, on hourly series written beside a copy): its
// optimisation, counted per state point and step, and its simulation with the optimised policy,
// counted per chronicle.
#include <benchmark/benchmark.h>

#include "bench/ejemplos_bench.h"
#include "ejemplos/series_renovables.h"

namespace {

std::unique_ptr<TSalaDeJuego> renovables() {
  return CargarEjemploCopiado("ejemplo_renovables.sla", "renovables", [](const std::filesystem::path& dir) {
    series_renovables::EscribirSeriesEjemploRenovables(dir.string());
  });
}

}  // namespace

// A whole optimisation of the example (52 weekly steps, the lake and battery grid, every drawn chronicle).
static void BM_OptimizacionRenovablesPorPuntoYPaso(benchmark::State& state) {
  MedirOptimizacionPorPuntoYPaso(state, renovables);
}
BENCHMARK(BM_OptimizacionRenovablesPorPuntoYPaso)->Unit(benchmark::kMillisecond);

// The simulation of every chronicle with the optimised policy, no result files.
static void BM_CronicaSimuladaRenovables(benchmark::State& state) { MedirCronicasSimuladas(state, renovables); }
BENCHMARK(BM_CronicaSimuladaRenovables)->Unit(benchmark::kMillisecond);
