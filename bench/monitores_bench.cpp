// The hydro-thermal example simulated with its result files, without monitors and with the
// example monitors file (one monitor of each kind) attached: the monitors' share of a simulation.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "app/uListaDeArranque.h"
#include "engine/ucontextocorrida.h"
#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "engine/usalasdejuego.h"
#include "model/udiagnosticos.h"
#include "monitors/uManejadoresDeMonitores.h"

namespace {

struct Caso {
  TSumideroLista lineas;
  std::shared_ptr<TContextoCorrida> ctx = std::make_shared<TContextoCorrida>();
  std::unique_ptr<TSalaDeJuego> sala;
  std::unique_ptr<TManejadoresDeMonitores> monitores;
  explicit Caso(bool conMonitores) {
    static bool iniciadas = false;
    if (!iniciadas) {
      IniciarUnidades();
      iniciadas = true;
    }
    const auto dir = std::filesystem::temp_directory_path() / "tarvex_bench_monitores";
    std::filesystem::create_directories(dir);
    ctx->carpetaSalida = dir.string() + "/";
    ctx->sumidero = &lineas;
    sala = TSalaDeJuego::cargarSala(0, TARVEX_EXAMPLES "/ejemplo_hidrotermico.sla", "Base", true, ctx);
    OptimizarSala(*sala, 0, -1, false);
    // Enough chronicles that the files' fixed cost (each is synced when put in place) is small.
    sala->globs->NCronicasSim = 200;
    if (conMonitores) {
      monitores = TManejadoresDeMonitores::CargarManejadorDeMonitores(TARVEX_EXAMPLES "/monitores_hidrotermico.mon",
                                                                     true, sala.get());
      ConectarASala(*monitores, *sala, nullptr);
    }
  }
  ~Caso() {
    if (monitores) DesconectarDeSala(*monitores);
  }
};

void simular(benchmark::State& state, bool conMonitores) {
  Caso c(conMonitores);
  for (auto _ : state) SimularSala(*c.sala, 0, -1);
  state.counters["cronicas"] = c.sala->globs->NCronicasSim;
}

}  // namespace

static void BM_SimulacionHidrotermicoSinMonitores(benchmark::State& state) { simular(state, false); }
BENCHMARK(BM_SimulacionHidrotermicoSinMonitores)->Unit(benchmark::kMillisecond);

static void BM_SimulacionHidrotermicoConMonitores(benchmark::State& state) { simular(state, true); }
BENCHMARK(BM_SimulacionHidrotermicoConMonitores)->Unit(benchmark::kMillisecond);
