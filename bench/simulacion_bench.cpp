// One simulated step of the example case (dispatch included) and a whole simulation, per
// chronicle. The allocations of a step are counted by the global operator new below.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <new>
#include <sstream>
#include <string>

#include "app/uListaDeArranque.h"
#include "engine/ucorrida.h"
#include "engine/usalasdejuego.h"

// The replacements pair malloc with free; GCC takes them for the built-in new and delete.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

std::atomic<long> asignaciones{0};

std::unique_ptr<TSalaDeJuego> ejemplo() {
  static bool iniciadas = false;
  if (!iniciadas) {
    IniciarUnidades();
    iniciadas = true;
  }
  return TSalaDeJuego::cargarSala(0, TARVEX_EXAMPLES "/ejemplo_termico.sla", "Base");
}

// Silences the progress lines of the runs.
struct SinConsola {
  std::ostringstream nulo;
  std::streambuf* previo = std::cout.rdbuf(nulo.rdbuf());
  ~SinConsola() { std::cout.rdbuf(previo); }
};

}  // namespace

void* operator new(std::size_t n) {
  asignaciones.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

static void BM_PasoSimuladoDelEjemplo(benchmark::State& state) {
  SinConsola sin;
  auto sala = ejemplo();
  TCorrida& c = sala->Corrida();
  TGlobs& g = *sala->globs;
  g.NCronicasSim = 1;
  c.Simular(0, false, 0, 0);  // prepares the run
  g.estado = CES_SIMULANDO;
  c.InicioCronica();
  long pasos = 0;
  const long antes = asignaciones.load();
  for (auto _ : state) {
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
      pasos > 0 ? static_cast<double>(asignaciones.load() - antes) / static_cast<double>(pasos) : 0.0;
}
BENCHMARK(BM_PasoSimuladoDelEjemplo);

static void BM_SimulacionDelEjemploPorCronica(benchmark::State& state) {
  SinConsola sin;
  auto sala = ejemplo();
  TCorrida& c = sala->Corrida();
  const int32_t n = sala->globs->NCronicasSim;
  for (auto _ : state) {
    sala->globs->NCronicasSim = n;
    c.Simular(0, false, 0, 0);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["s_por_cronica"] =
      benchmark::Counter(static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SimulacionDelEjemploPorCronica)->Unit(benchmark::kMillisecond);
