// Speed-up of the multi-thread optimisation of the hydro-thermal example (52 weekly steps, 3 drawn
// chronicles) in this thread (0) and over 1, 2, 4 and 8 workers whose copies load from the case
// file: on the shipped grid of 11 lake points and on a grid of 201 points, with one task per
// worker and with more tasks than workers (the imbalance of a fixed split). What holds the
// speed-up back is also timed apart: loading one copy, and one empty batch of the pool (its
// barrier), and what n cases optimised side by side, each in its own thread, give.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/uListaDeArranque.h"
#include "bench/ejemplos_bench.h"
#include "engine/uoptimizacion.h"
#include "engine/usalamh.h"
#include "engine/usalasdejuego.h"
#include "engine/usincrodata_mh.h"
#include "state/uEstados.h"

namespace fs = std::filesystem;

namespace {

const std::string kEjemplo = TARVEX_EXAMPLES "/ejemplo_hidrotermico.sla";

void iniciar() {
  IniciarUnidadesUnaVez();
}

fs::path carpeta() {
  static const fs::path d = [] {
    fs::path p = fs::temp_directory_path() / "tarvex_bench_hidro_mh";
    fs::create_directories(p);
    return p;
  }();
  return d;
}

// The example with nDisc lake points, written once to a file the copies can load.
std::string archivoConPuntos(int32_t nDisc) {
  if (nDisc == 11) return kEjemplo;
  const fs::path p = carpeta() / ("hidro_" + std::to_string(nDisc) + ".sla");
  if (!fs::exists(p)) {
    std::ifstream f(kEjemplo, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string t = ss.str();
    const std::string viejo = "NDisc= 11;";
    t.replace(t.find(viejo), viejo.size(), "NDisc= " + std::to_string(nDisc) + ";");
    std::ofstream o(p, std::ios::binary);
    o << t;
  }
  return p.string();
}

// args: threads, lake points, tasks (-1: one per thread).
void BM_OptimizacionHidrotermicoMultihilo(benchmark::State& s) {
  iniciar();
  SinConsola sin;
  const auto hilos = static_cast<int32_t>(s.range(0));
  const std::string archivo = archivoConPuntos(static_cast<int32_t>(s.range(1)));
  for (auto _ : s) {
    s.PauseTiming();
    auto sala = TSalaDeJuego::cargarSala(0, archivo, "Base");
    sala->carpetaCorrida = carpeta().string() + "/";
    s.ResumeTiming();
    OptimizarSala(*sala, hilos, static_cast<int32_t>(s.range(2)), false);
  }
}
BENCHMARK(BM_OptimizacionHidrotermicoMultihilo)
    ->ArgsProduct({{0, 1, 2, 4, 8}, {11, 201}, {-1}})
    ->Args({4, 201, 32})
    ->Args({8, 201, 32})
    ->Args({8, 201, 64})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

// What the machine gives: n threads each optimise a case of their own in their own thread (no
// pool, nothing shared). n x (time for 1) / (time for n) is the most n workers can gain here: the
// ceiling for the speed-up of BM_OptimizacionHidrotermicoMultihilo.
void BM_CasosIndependientesHidrotermico(benchmark::State& s) {
  iniciar();
  SinConsola sin;
  const auto n = static_cast<int32_t>(s.range(0));
  const std::string archivo = archivoConPuntos(static_cast<int32_t>(s.range(1)));
  for (auto _ : s) {
    s.PauseTiming();
    std::vector<std::unique_ptr<TSalaDeJuego>> salas;
    for (int32_t i = 0; i < n; ++i) {
      salas.push_back(TSalaDeJuego::cargarSala(0, archivo, "Base"));
      const fs::path d = carpeta() / ("independiente_" + std::to_string(i));
      fs::create_directories(d);
      salas.back()->carpetaCorrida = d.string() + "/";
    }
    s.ResumeTiming();
    std::vector<std::thread> hilos;
    for (auto& sala : salas) hilos.emplace_back([&sala] { OptimizarSala(*sala, 0, -1, false); });
    for (std::thread& h : hilos) h.join();
  }
}
BENCHMARK(BM_CasosIndependientesHidrotermico)
    ->Args({1, 201})
    ->Args({8, 201})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

// Loading one worker copy of the example from its file.
void BM_CargaDeUnaCopiaHidrotermico(benchmark::State& s) {
  iniciar();
  SinConsola sin;
  for (auto _ : s) benchmark::DoNotOptimize(TSalaDeJuego::cargarSala(1, kEjemplo, "Base"));
  s.SetLabel("por copia");
}
BENCHMARK(BM_CargaDeUnaCopiaHidrotermico)->Unit(benchmark::kMicrosecond);

// Creating (loading and preparing) and freeing the optimisation copies of the 201-point case for
// the given number of workers, on a prepared master.
void BM_CopiasDeOptimizacionHidrotermico(benchmark::State& s) {
  iniciar();
  SinConsola sin;
  auto sala = TSalaDeJuego::cargarSala(0, archivoConPuntos(201), "Base");
  sala->carpetaCorrida = carpeta().string() + "/";
  TOptimizador maestra(*sala);
  maestra.IniciarYPrepararOptimizacion(nullptr, nullptr);
  for (auto _ : s) {
    TGestorSalaMH g(*sala);
    g.hilos = static_cast<int32_t>(s.range(0));
    g.opt_inicializarVariablesMultiCore();
    g.LiberarVariablesMulticore();
  }
}
BENCHMARK(BM_CopiasDeOptimizacionHidrotermico)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// One batch of the pool whose tasks do nothing: the cost of a step's hand-out and barrier.
void BM_TandaVaciaDelPool(benchmark::State& s) {
  const auto n = static_cast<int32_t>(s.range(0));
  TSincroData_mh pool(n, n);
  for (int32_t i = 0; i < n; ++i) pool.tareas[i] = std::make_unique<TTarea_mh>(i);
  for (int32_t i = 0; i < n; ++i)
    pool.workers[i] = std::make_unique<TWorkerFuncion_mh>(i, pool, [](TTarea_mh&, int32_t, int32_t) {});
  pool.start_workers();
  for (auto _ : s) pool.dst_HacerTareas(true, 1, -1);
  SinConsola sin;
  pool.Free_Workers();
}
BENCHMARK(BM_TandaVaciaDelPool)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
