// Speed-up of the multi-thread optimisation: the store case on a grid of 2000 state points, three
// steps with four draws each (24000 dispatches per run), in this thread (0) and over 1, 2, 4 and 8
// worker threads. Each run prepares its worker copies, as a run from the window does.
#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>

#include "bench/ejemplos_bench.h"
#include "engine/uoptimizacion.h"
#include "engine/usalamh.h"
#include "tests/engine/almacen_prueba.h"

namespace {

using namespace almacen_prueba;

constexpr int32_t kPuntosMH = 2000;

std::unique_ptr<Caso> caso(const std::string& nombre) {
  auto c = std::make_unique<Caso>(nombre, true, 0, 3000, kPuntosMH);
  c->almacen->segmentos = false;
  return c;
}

void BM_OptimizacionMultihilo(benchmark::State& s) {
  const auto hilos = static_cast<int32_t>(s.range(0));
  for (auto _ : s) {
    s.PauseTiming();
    auto c = caso("bench_mh");
    s.ResumeTiming();
    SinConsola sin;
    if (hilos == 0) {
      OptimizarSala(*c->sala, 0, -1, false);
    } else {
      TGestorSalaMH g(*c->sala);
      g.cargarCopia = [](int32_t id) { return std::move(caso("bench_mh_copia" + std::to_string(id))->sala); };
      g.opt_OptimizarMulticore(hilos);
    }
  }
  s.counters["despachos_por_s"] =
      benchmark::Counter(static_cast<double>(s.iterations()) * kPuntosMH * 3 * 4, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OptimizacionMultihilo)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
