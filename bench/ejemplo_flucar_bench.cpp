// The two-zone load-flow example: one optimisation step over every state point and draw, with
// the load-flow iterator off (0) and on (1): the iterator's cost per state point, its load flows
// and the allocations of a step once prepared.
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
#include "engine/uiteradorflucarsala.h"
#include "engine/uoptimizacion.h"
#include "engine/usalasdejuego.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<TSalaDeJuego> ejemploFlucar(bool conIterador) {
  auto sala = CargarEjemploCopiado("ejemplo_flucar.sla", "flucar", [](const fs::path& dir) {
    fs::copy_file(TARVEX_EXAMPLES "/ejemplo_flucar.raw", dir / "ejemplo_flucar.raw",
                  fs::copy_options::overwrite_existing);
  });
  sala->usarIteradorFlucar = conIterador;
  return sala;
}

}  // namespace

static void BM_PasoDeOptimizacionEjemploFlucar(benchmark::State& state) {
  SinConsola sin;
  auto sala = ejemploFlucar(state.range(0) != 0);
  if (state.range(0) == 2) sala->globs->NMAX_ITERACIONESDELPASO_SIM = 10;
  TOptimizador opt(*sala);
  opt.IniciarYPrepararOptimizacion(nullptr, nullptr);
  const int32_t n = opt.NEstrellas();
  opt.OptimizarRangoEstrellas(0, n - 1, false, false);  // the first step sizes the work arrays
  auto* it = dynamic_cast<TIteradorFlucarDeSala*>(sala->Corrida().IteradorDePaso());
  const int32_t flujos = it != nullptr ? it->Iterador().nResoluciones : 0;
  const long antes = AsignacionesHechas();
  for (auto _ : state) opt.OptimizarRangoEstrellas(0, n - 1, false, false);
  const double pasos = static_cast<double>(state.iterations());
  const double draws = sala->globs->SortearOpt ? sala->globs->NCronicasOpt : 1;
  state.counters["puntos"] = n;
  state.counters["flujos_por_despacho"] =
      it != nullptr ? static_cast<double>(it->Iterador().nResoluciones - flujos) / (pasos * n * draws) : 0.0;
  state.counters["asignaciones_por_paso"] = static_cast<double>(AsignacionesHechas() - antes) / pasos;
  state.counters["s_por_punto_y_sorteo"] =
      benchmark::Counter(pasos * n * draws, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PasoDeOptimizacionEjemploFlucar)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
