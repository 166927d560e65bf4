// One simulated step's draws of a set of sources: simple distributions, sources built on them,
// an hourly source sub-sampled 24 times per step and a weekly one held over seven steps.
#include <benchmark/benchmark.h>

#include "tests/sources/conjunto_fuentes.h"

namespace {

void BM_PasoDeFuentes(benchmark::State& state) {
  ConjuntoDeFuentes c;
  int32_t k = 1;
  for (auto _ : state) {
    c.paso(k);
    k = k % 700 + 1;  // stays inside the two-year horizon
    benchmark::DoNotOptimize(c.fuentes.back()->bornera.data());
  }
  state.counters["fuentes"] = static_cast<double>(c.fuentes.size());
}
BENCHMARK(BM_PasoDeFuentes);

// The simple sources alone: one draw of each.
void BM_SorteoFuentesSimples(benchmark::State& state) {
  ConjuntoDeFuentes c;
  for (auto _ : state) {
    for (size_t i = 0; i < 5; ++i) c.fuentes[i]->SortearPaso(true);
    benchmark::DoNotOptimize(c.fuentes[2]->bornera.data());
  }
}
BENCHMARK(BM_SorteoFuentesSimples);

// The sub-sampled hourly source: 24 draws, derived terminal and summary per step.
void BM_PasoSubMuestreado(benchmark::State& state) {
  ConjuntoDeFuentes c;
  TFuenteAleatoria& s = *c.fuentes[5];
  for (auto _ : state) {
    s.SortearPaso(true);
    s.CalcularSalidasDelPaso();
    s.RestaurarEstado();
    benchmark::DoNotOptimize(s.bornera.data());
  }
}
BENCHMARK(BM_PasoSubMuestreado);

}  // namespace
