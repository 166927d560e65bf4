// The renewables example case (wind, sun, a battery, pumped storage, a run-of-river cascade and
// solar-thermal beside hydro and thermal plants, on hourly series written beside a copy): its
// optimisation, counted per state point and step, and its simulation with the optimised policy,
// counted per chronicle.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "app/uListaDeArranque.h"
#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "engine/usalasdejuego.h"
#include "state/uEstados.h"
#include "tests/hydro_renewables/series_renovables_prueba.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<TSalaDeJuego> renovables() {
  static std::string archivo;
  if (archivo.empty()) {
    IniciarUnidades();
    const fs::path dir = fs::temp_directory_path() / ("tarvex_bench_renovables_" + std::to_string(getpid()));
    fs::create_directories(dir);
    archivo = (dir / "ejemplo_renovables.sla").string();
    fs::copy_file(TARVEX_EXAMPLES "/ejemplo_renovables.sla", archivo, fs::copy_options::overwrite_existing);
    series_renovables::EscribirSeriesEjemploRenovables(dir.string());
  }
  auto sala = TSalaDeJuego::cargarSala(0, archivo, "Base");
  sala->carpetaCorrida = (fs::path(archivo).parent_path() / "corrida").string() + "/";
  return sala;
}

struct SinConsola {
  std::ostringstream nulo;
  std::streambuf* previo = std::cout.rdbuf(nulo.rdbuf());
  ~SinConsola() { std::cout.rdbuf(previo); }
};

}  // namespace

// A whole optimisation of the example (52 weekly steps, the lake and battery grid, every drawn chronicle).
static void BM_OptimizacionRenovablesPorPuntoYPaso(benchmark::State& state) {
  SinConsola sin;
  double puntosPorPaso = 0, pasos = 0, sorteos = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto sala = renovables();
    state.ResumeTiming();
    OptimizarSala(*sala, 0, -1, false);
    state.PauseTiming();
    puntosPorPaso = static_cast<double>(sala->globs->CF->nEstrellasPorPuntoT());
    pasos = static_cast<double>(sala->globs->NPasos);
    sorteos = static_cast<double>(sala->globs->NCronicasOpt);
    sala.reset();
    state.ResumeTiming();
  }
  state.counters["puntos_por_paso"] = puntosPorPaso;
  state.counters["s_por_punto_y_paso"] =
      benchmark::Counter(puntosPorPaso * pasos, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["s_por_punto_paso_y_sorteo"] = benchmark::Counter(
      puntosPorPaso * pasos * sorteos, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OptimizacionRenovablesPorPuntoYPaso)->Unit(benchmark::kMillisecond);

// The simulation of every chronicle with the optimised policy, no result files.
static void BM_CronicaSimuladaRenovables(benchmark::State& state) {
  SinConsola sin;
  auto sala = renovables();
  OptimizarSala(*sala, 0, -1, false);
  TCorrida& c = sala->Corrida();
  const int32_t n = sala->globs->NCronicasSim;
  for (auto _ : state) {
    sala->globs->NCronicasSim = n;
    c.Simular(0, false, 0, 0);
  }
  state.counters["s_por_cronica"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CronicaSimuladaRenovables)->Unit(benchmark::kMillisecond);
