// Load flow: one solve of the IEEE 14-bus network from its flat start and of generated networks,
// and the building and stamping of the sparse admittance system alone (near linear in buses).
#include <benchmark/benchmark.h>

#include <sstream>

#include "loadflow/uflucar.h"
#include "tests/loadflow/red_generada.h"

namespace {

std::unique_ptr<TSalaFlucar> leer(const std::string& texto) {
  auto s = std::make_unique<TSalaFlucar>();
  std::istringstream f(texto);
  s->LeerRaw(f, "generada.raw");
  return s;
}

void BM_Flucar_IEEE14_ArranquePlano(benchmark::State& st) {
  TFlucar f(std::string(TARVEX_FUENTES_BENCH) + "/tests/fixtures/loadflow/ieee14_plano.raw");
  for (auto _ : st) {
    f.PrepararProblema();
    f.ArranquePlano();
    if (!f.Resolver()) st.SkipWithError("no convergió");
  }
}
BENCHMARK(BM_Flucar_IEEE14_ArranquePlano)->Unit(benchmark::kMicrosecond);

void BM_Flucar_RedGenerada(benchmark::State& st) {
  TFlucar f(leer(RedGenerada(static_cast<int>(st.range(0)))));
  for (auto _ : st) {
    f.PrepararProblema();
    f.ArranquePlano();
    if (!f.Resolver()) st.SkipWithError("no convergió");
  }
  st.counters["iteraciones"] = f.Iteraciones();
  // Seconds per bus of one solve.
  st.counters["por_barra"] = benchmark::Counter(static_cast<double>(st.range(0)),
                                                benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
// From a flat start on one thread; time per bus should stay nearly flat from 100 to 1000 buses.
BENCHMARK(BM_Flucar_RedGenerada)->Arg(30)->Arg(100)->Arg(300)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// Square meshes of lado x lado buses from a flat start, one thread: the fill of the sparse LU
// decides how the time grows (71 x 71 should stay within about 12 times 32 x 32).
void BM_Flucar_RedMallada(benchmark::State& st) {
  TFlucar f(leer(RedMallada(static_cast<int>(st.range(0)))));
  for (auto _ : st) {
    f.PrepararProblema();
    f.ArranquePlano();
    if (!f.Resolver()) st.SkipWithError("no convergió");
  }
  st.counters["iteraciones"] = f.Iteraciones();
  st.counters["barras"] = static_cast<double>(st.range(0) * st.range(0));
}
BENCHMARK(BM_Flucar_RedMallada)->Arg(32)->Arg(55)->Arg(71)->Unit(benchmark::kMillisecond);

// Numbering, a new admittance system and every stamp: the part that must scale with the buses.
void BM_Flucar_ArmarYEstamparMY(benchmark::State& st) {
  auto s = leer(RedGenerada(static_cast<int>(st.range(0))));
  for (auto _ : st) {
    s->MY.reset();
    s->NumerarBarras();
    s->CargarMY();
    benchmark::DoNotOptimize(s->MY->NumeroDeCoeficientes());
  }
  st.SetComplexityN(st.range(0));
}
BENCHMARK(BM_Flucar_ArmarYEstamparMY)->RangeMultiplier(4)->Range(100, 6400)->Complexity()->Unit(benchmark::kMicrosecond);

// The residuals of every bus and the sparse Jacobian at one point.
void BM_Flucar_ResiduosYJacobiano(benchmark::State& st) {
  TFlucar f(leer(RedGenerada(static_cast<int>(st.range(0)))));
  f.PrepararProblema();
  TProblema& p = f.Problema().Real();
  p.PrepararLibres();
  std::vector<double> F(static_cast<size_t>(p.m()));
  TMatrizCSC J;
  for (auto _ : st) {
    p.CalcularResiduos(F);
    p.CalcularJacobianoDisperso(J);
    benchmark::DoNotOptimize(J.valores.data());
  }
}
BENCHMARK(BM_Flucar_ResiduosYJacobiano)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
