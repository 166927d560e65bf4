// The binational example (a shared reservoir valued on the volume and the energy share, beside
// thermal plants): its optimisation, counted per state point and step, and the cost of building
// the plant's energy-to-level table at a sheet change.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "app/uListaDeArranque.h"
#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "engine/usalasdejuego.h"
#include "hydro_renewables/uHidroConEmbalseBinacional.h"
#include "state/uEstados.h"
#include "tests/hydro_renewables/compras_binacional_prueba.h"

namespace {

// A copy of the example beside its hourly purchase records, made once.
const std::string& casoBinacional() {
  static const std::string archivo = [] {
    const auto dir = std::filesystem::temp_directory_path() / ("tarvex_bench_binacional_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto destino = dir / "ejemplo_binacional.sla";
    std::filesystem::copy_file(TARVEX_EXAMPLES "/ejemplo_binacional.sla", destino,
                               std::filesystem::copy_options::overwrite_existing);
    compras_binacional::EscribirComprasEjemploBinacional(dir.string());
    return destino.string();
  }();
  return archivo;
}

std::unique_ptr<TSalaDeJuego> binacional() {
  static bool iniciadas = false;
  if (!iniciadas) {
    IniciarUnidades();
    iniciadas = true;
  }
  return TSalaDeJuego::cargarSala(0, casoBinacional(), "Base");
}

struct SinConsola {
  std::ostringstream nulo;
  std::streambuf* previo = std::cout.rdbuf(nulo.rdbuf());
  ~SinConsola() { std::cout.rdbuf(previo); }
};

THidroConEmbalseBinacional* plantaDe(TSalaDeJuego& sala) {
  for (int32_t i = 0; i < sala.gens->Count(); ++i)
    if (auto* b = dynamic_cast<THidroConEmbalseBinacional*>(sala.gens->Items(i))) return b;
  return nullptr;
}

}  // namespace

// A whole optimisation of the example: 52 weekly steps on the volume x share grid (11 x 5 points),
// three drawn chronicles of hourly purchases each.
static void BM_OptimizacionBinacionalPorPuntoYPaso(benchmark::State& state) {
  SinConsola sin;
  double puntosPorPaso = 0, pasos = 0, sorteos = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto sala = binacional();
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
BENCHMARK(BM_OptimizacionBinacionalPorPuntoYPaso)->Unit(benchmark::kMillisecond);

// A sheet change of the plant: the level-volume fit, the curves and the 2000-entry energy-to-level
// table (1999 bisections).
static void BM_TablaCotaDeEnergiaBinacional(benchmark::State& state) {
  SinConsola sin;
  auto sala = binacional();
  OptimizarSala(*sala, 0, -1, false);  // prepares the actors; a sheet is in force after it
  THidroConEmbalseBinacional* b = plantaDe(*sala);
  if (b == nullptr || b->pa == nullptr) {
    state.SkipWithError("sin central binacional preparada");
    return;
  }
  for (auto _ : state) {
    b->cambioFichaPD();
    benchmark::DoNotOptimize(b->tablaCotaDeEnergia[1000]);
  }
}
BENCHMARK(BM_TablaCotaDeEnergiaBinacional)->Unit(benchmark::kMicrosecond);
