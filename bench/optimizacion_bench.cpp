// One optimisation step over a grid of a few hundred state points, with and without draws, counted
// per dispatch; and the dispatch alone at one state point, to see the share of a point's time spent
// outside the solve.
#include <benchmark/benchmark.h>

#include <iostream>

#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "tests/engine/almacen_prueba.h"

namespace {

using namespace almacen_prueba;

constexpr int32_t kPuntos = 300;

struct Preparado {
  Caso caso;
  TOptimizador opt;
  Preparado(bool sorteos)
      : caso(sorteos ? "bench_sorteos" : "bench_ve", sorteos, 0, 3000, kPuntos), opt(*caso.sala) {
    caso.almacen->segmentos = false;
    opt.IniciarYPrepararOptimizacion(nullptr, nullptr);
    for (int32_t i = 0; i < kPuntos; ++i) caso.cf().constelacion->SetCF(4, i, 5e5 * (1.0 - i / (kPuntos - 1.0)));
  }
};

void BM_PasoDeOptimizacion(benchmark::State& s) {
  const bool sorteos = s.range(0) != 0;
  Preparado p(sorteos);
  const int64_t despachos = static_cast<int64_t>(kPuntos) * (sorteos ? p.caso.g().NCronicasOpt : 1);
  for (auto _ : s) p.opt.OptimizarRangoEstrellas(0, kPuntos - 1, false, false);
  s.SetItemsProcessed(s.iterations() * despachos);
  s.counters["por_despacho"] = benchmark::Counter(
      static_cast<double>(s.iterations() * despachos), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  s.SetLabel(sorteos ? "con sorteos (4 cronicas)" : "sin sorteos");
}
BENCHMARK(BM_PasoDeOptimizacion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Assembly, solve and read-back of one dispatch at a fixed state point.
void BM_DespachoSolo(benchmark::State& s) {
  Preparado p(false);
  TCorrida& c = p.caso.sala->Corrida();
  p.opt.OptimizarRangoEstrellas(0, kPuntos - 1, false, false);  // leaves the case at a state point
  for (auto _ : s) benchmark::DoNotOptimize(c.ResolverDespachoDelPaso());
  s.counters["por_despacho"] =
      benchmark::Counter(static_cast<double>(s.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DespachoSolo)->Unit(benchmark::kMicrosecond);

}  // namespace
