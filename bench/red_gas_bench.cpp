// The gas-network example: its whole optimisation per state point and step (the terminal's stock
// and its two pending decisions multiply the state points).
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>

#include "app/uListaDeArranque.h"
#include "bench/ejemplos_bench.h"
#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "engine/usalasdejuego.h"
#include "state/uEstados.h"

namespace {

std::unique_ptr<TSalaDeJuego> redDeGas() { return CargarEjemplo("ejemplo_gas.sla"); }

}  // namespace

// Each iteration optimises a freshly loaded room, so no run starts from what the one before left
// in it. Loading and freeing happen with the timer paused.
static void BM_OptimizacionRedDeGasPorPunto(benchmark::State& state) {
  SinConsola sin;
  double puntos = 0, pasos = 0, sorteos = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto sala = redDeGas();
    state.ResumeTiming();
    OptimizarSala(*sala, 0, -1, false);
    state.PauseTiming();
    // Read before the room is freed; the counters after the loop use the values of the last
    // iteration.
    puntos = static_cast<double>(sala->globs->CF->nEstrellasPorPuntoT());
    pasos = static_cast<double>(sala->globs->NPasos);
    sorteos = static_cast<double>(sala->globs->NCronicasOpt);
    sala.reset();
    state.ResumeTiming();
  }
  state.counters["puntos"] = puntos;
  state.counters["sorteos"] = sorteos;
  // Inverted rate: measured time over iterations × points × steps. With 10 points, 5 steps and 2
  // iterations in 1 s it gives 1 / 100 = 0.01 s.
  state.counters["s_por_punto_y_paso"] =
      benchmark::Counter(puntos * pasos, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OptimizacionRedDeGasPorPunto)->Unit(benchmark::kMillisecond);
