// The two-node example (links, a spot market, a loan contract, a managed load and a detailed
// demand): one simulated step with its dispatch, and one optimisation step counted per state
// point, with the allocations of each once prepared.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "app/uListaDeArranque.h"
#include "bench/contador_asignaciones.h"
#include "bench/ejemplos_bench.h"
#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "engine/usalasdejuego.h"
#include "state/uEstados.h"
#include "ejemplos/datos_horarios.h"

namespace {

namespace fs = std::filesystem;

// The example copied beside its hourly file in a folder of the benchmark's own.
std::unique_ptr<TSalaDeJuego> ejemploRed() {
  return CargarEjemploCopiado("ejemplo_red.sla", "red",
                              [](const fs::path& dir) { datos_horarios::EscribirDemandaEjemploRed(dir.string()); });
}

}  // namespace

// One simulated step on the optimised policy (sheets, draws, dispatch, results, state restore).
static void BM_PasoSimuladoEjemploRed(benchmark::State& state) {
  SinConsola sin;
  auto sala = ejemploRed();
  OptimizarSala(*sala, 0, -1, false);
  TCorrida& c = sala->Corrida();
  TGlobs& g = *sala->globs;
  g.NCronicasSim = 1;
  c.Simular(0, false, 0, 0);  // prepares the run
  g.estado = CES_SIMULANDO;
  c.InicioCronica();
  long pasos = 0, fuera = 0;
  const int32_t solvers = c.SolversCreados();
  const long antes = AsignacionesHechas();
  for (auto _ : state) {
    if (g.kpaso_ > g.NPasos) {
      state.PauseTiming();
      const long a = AsignacionesHechas();
      c.InicioCronica();
      fuera += AsignacionesHechas() - a;
      state.ResumeTiming();
    }
    c.SimularPaso();
    c.RestaurarEstado();
    g.SetPaso(g.kpaso_ + 1);
    ++pasos;
  }
  state.counters["asignaciones_por_paso"] =
      pasos > 0 ? static_cast<double>(AsignacionesHechas() - antes - fuera) / static_cast<double>(pasos) : 0.0;
  // The problem's shape changes with the contract's windows and the lines or market units drawn
  // out; a solver is kept for each shape once made, so none is built here once warmed up.
  state.counters["solvers_nuevos_por_paso"] =
      pasos > 0 ? static_cast<double>(c.SolversCreados() - solvers) / static_cast<double>(pasos) : 0.0;
}
BENCHMARK(BM_PasoSimuladoEjemploRed);

// One optimisation step (the last one) over every state point of the contract's credit, with the
// example's draws.
static void BM_PasoDeOptimizacionEjemploRed(benchmark::State& state) {
  SinConsola sin;
  auto sala = ejemploRed();
  TOptimizador opt(*sala);
  opt.IniciarYPrepararOptimizacion(nullptr, nullptr);
  const int32_t n = opt.NEstrellas();
  opt.OptimizarRangoEstrellas(0, n - 1, false, false);  // the first step sizes the work arrays
  const long antes = AsignacionesHechas();
  for (auto _ : state) opt.OptimizarRangoEstrellas(0, n - 1, false, false);
  state.counters["puntos"] = n;
  state.counters["asignaciones_por_paso"] =
      static_cast<double>(AsignacionesHechas() - antes) / static_cast<double>(state.iterations());
  state.counters["s_por_punto"] = benchmark::Counter(static_cast<double>(state.iterations() * n),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PasoDeOptimizacionEjemploRed);
