// Speed-up of the multi-thread simulation: the example case with 400 chronicles simulated in this
// thread (hilos 0) and over 1, 2, 4 and 8 worker threads, with the results files (second
// argument 1) and without them (0; the statistics file is always written).
// Each run loads its worker copies, as a run from the window does. Real time is measured, since
// the work runs in the workers.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "app/uListaDeArranque.h"
#include "bench/ejemplos_bench.h"
#include "engine/ucorrida.h"
#include "engine/usalamh.h"
#include "engine/usalasdejuego.h"

namespace {

constexpr int32_t kCronicas = 400;
namespace fs = std::filesystem;

fs::path carpeta() {
  static const fs::path d = fs::temp_directory_path() / ("tarvex_bench_mh_" + std::to_string(::getpid()));
  return d;
}

// The example case with kCronicas chronicles, written once into a folder of its own.
const std::string& archivoEjemplo() {
  static const std::string archivo = [] {
    IniciarUnidades();
    std::ifstream in(TARVEX_EXAMPLES "/ejemplo_termico.sla", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string t = ss.str();
    const std::string clave = "NCronicasSim= 100;";
    t.replace(t.find(clave), clave.size(), "NCronicasSim= " + std::to_string(kCronicas) + ";");
    fs::create_directories(carpeta());
    const fs::path p = carpeta() / "ejemplo_termico.sla";
    std::ofstream(p, std::ios::binary) << t;
    return p.string();
  }();
  return archivo;
}

}  // namespace

static void BM_SimulacionMultihiloDelEjemplo(benchmark::State& state) {
  const auto hilos = static_cast<int32_t>(state.range(0));
  const bool archivos = state.range(1) != 0;
  const std::string& archivo = archivoEjemplo();
  const fs::path salida = carpeta() / ("h" + std::to_string(hilos));
  double ve = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(salida);
    auto sala = TSalaDeJuego::cargarSala(0, archivo, "Base");
    sala->carpetaCorrida = salida.string() + "/";
    state.ResumeTiming();
    {
      SinConsola sin;
      if (hilos == 0) {
        sala->Corrida().Simular(0, archivos, 0, 0);
      } else {
        TGestorSalaMH g(*sala);
        g.escribirArchivos = archivos;
        g.sim_SimularMulticore(hilos);
      }
    }
    ve = sala->CF_VE;
  }
  fs::remove_all(salida);
  state.counters["cronicas_por_s"] = benchmark::Counter(static_cast<double>(kCronicas) * static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate);
  state.counters["CF_VE_MUSD"] = ve;
}
BENCHMARK(BM_SimulacionMultihiloDelEjemplo)
    ->ArgsProduct({{0, 1, 2, 4, 8}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

// The serial part of a multi-thread run: loading the worker copies one after the other in the
// coordinator's thread (and freeing them).
static void BM_CreacionDeCopiasDelEjemplo(benchmark::State& state) {
  const auto hilos = static_cast<int32_t>(state.range(0));
  auto sala = TSalaDeJuego::cargarSala(0, archivoEjemplo(), "Base");
  SinConsola sin;
  for (auto _ : state) {
    TGestorSalaMH g(*sala);
    g.hilos = hilos;
    g.sim_inicializarVariablesMultiCore(kCronicas);
    g.LiberarVariablesMulticore();
  }
}
BENCHMARK(BM_CreacionDeCopiasDelEjemplo)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
