/*
 * Loads example cases and times their optimisation and simulation. Both loaders start the units
 * through one guard before the first case is read, so callers need no setup call. The measuring
 * functions receive a loader as a callable: one loads a fresh case per iteration, the other
 * optimises a single case up front and simulates it repeatedly.
 */
#include "bench/ejemplos_bench.h"

#include <unistd.h>

#include <map>

#include "app/uListaDeArranque.h"
#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "state/uEstados.h"

namespace fs = std::filesystem;

void IniciarUnidadesUnaVez() {
  static bool iniciadas = false;
  if (!iniciadas) {
    IniciarUnidades();
    iniciadas = true;
  }
}

std::unique_ptr<TSalaDeJuego> CargarEjemplo(const std::string& archivo) {
  IniciarUnidadesUnaVez();
  return TSalaDeJuego::cargarSala(0, std::string(TARVEX_EXAMPLES) + "/" + archivo, "Base");
}

std::unique_ptr<TSalaDeJuego> CargarEjemploCopiado(const std::string& archivo, const std::string& etiqueta,
                                                   const std::function<void(const fs::path&)>& anexos) {
  // Keyed by etiqueta alone: a later call with the same etiqueta reloads the first copy, ignoring
  // archivo and anexos, so each case needs its own.
  static std::map<std::string, std::string> copias;
  std::string& copia = copias[etiqueta];
  if (copia.empty()) {
    IniciarUnidadesUnaVez();
    const fs::path dir = fs::temp_directory_path() / ("tarvex_bench_" + etiqueta + "_" + std::to_string(getpid()));
    fs::create_directories(dir);
    copia = (dir / archivo).string();
    fs::copy_file(fs::path(TARVEX_EXAMPLES) / archivo, copia, fs::copy_options::overwrite_existing);
    if (anexos) anexos(dir);
  }
  auto sala = TSalaDeJuego::cargarSala(0, copia, "Base");
  sala->carpetaCorrida = (fs::path(copia).parent_path() / "corrida").string() + "/";
  return sala;
}

void MedirOptimizacionPorPuntoYPaso(benchmark::State& state, const TCargarSala& cargar) {
  SinConsola sin;
  double puntosPorPaso = 0, pasos = 0, sorteos = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto sala = cargar();
    state.ResumeTiming();
    OptimizarSala(*sala, 0, -1, false);
    state.PauseTiming();
    // Read here because the case is freed below, before the counters are built.
    puntosPorPaso = static_cast<double>(sala->globs->CF->nEstrellasPorPuntoT());
    pasos = static_cast<double>(sala->globs->NPasos);
    sorteos = static_cast<double>(sala->globs->NCronicasOpt);
    sala.reset();
    state.ResumeTiming();
  }
  state.counters["puntos_por_paso"] = puntosPorPaso;
  // Work per iteration times iterations over time, inverted: 100 points by 50 steps, 2 iterations
  // in 10 s, give 0.001 s.
  state.counters["s_por_punto_y_paso"] =
      benchmark::Counter(puntosPorPaso * pasos, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["s_por_punto_paso_y_sorteo"] = benchmark::Counter(
      puntosPorPaso * pasos * sorteos, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void MedirCronicasSimuladas(benchmark::State& state, const TCargarSala& cargar) {
  SinConsola sin;
  auto sala = cargar();
  // Runs before the timed loop, so only the simulation is measured.
  OptimizarSala(*sala, 0, -1, false);
  TCorrida& c = sala->Corrida();
  const int32_t n = sala->globs->NCronicasSim;
  for (auto _ : state) {
    // Set again before each run so that every iteration starts from the count the counter divides
    // by.
    sala->globs->NCronicasSim = n;
    c.Simular(0, false, 0, 0);
  }
  state.counters["s_por_cronica"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
