// The binational example (a shared reservoir valued on the volume and the energy share, beside
// thermal plants): its optimisation, counted per state point and step, and the cost of building
// the plant's energy-to-level table at a sheet change.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "bench/ejemplos_bench.h"
#include "engine/uoptimizacion.h"
#include "engine/usalasdejuego.h"
#include "hydro_renewables/uHidroConEmbalseBinacional.h"
#include "ejemplos/compras_binacional.h"

namespace {

// A copy of the example beside its hourly purchase records, made once.
std::unique_ptr<TSalaDeJuego> binacional() {
  return CargarEjemploCopiado("ejemplo_binacional.sla", "binacional", [](const std::filesystem::path& dir) {
    compras_binacional::EscribirComprasEjemploBinacional(dir.string());
  });
}

THidroConEmbalseBinacional* plantaDe(TSalaDeJuego& sala) {
  for (int32_t i = 0; i < sala.gens->Count(); ++i)
    if (auto* b = dynamic_cast<THidroConEmbalseBinacional*>(sala.gens->Items(i))) return b;
  return nullptr;
}

}  // namespace

// A whole optimisation of the example: 52 weekly steps on the volume x share grid (11 x 5 points),
// three drawn chronicles of hourly purchases each.
static void BM_OptimizacionBinacionalPorPuntoYPaso(benchmark::State& state) {
  MedirOptimizacionPorPuntoYPaso(state, binacional);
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
