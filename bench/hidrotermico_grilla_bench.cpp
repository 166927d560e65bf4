// The hydro-thermal example over lake grids of several sizes: the optimisation time per state point
// and step, and, as counters, the simulated cost of the optimised policy, the largest volume the
// lake ends a step with above its maximum and the spilled volume. The second argument 1 gives every
// unit available (the deterministic variant).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "app/uListaDeArranque.h"
#include "bench/ejemplos_bench.h"
#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "engine/usalasdejuego.h"
#include "hydro_renewables/uHidroConEmbalse.h"
#include "state/uEstados.h"

namespace fs = std::filesystem;

namespace {

THidroConEmbalse* lagoDe(TSalaDeJuego& s) {
  for (int32_t i = 0; i < s.gens->Count(); ++i)
    if (auto* h = dynamic_cast<THidroConEmbalse*>(s.gens->Items(i))) return h;
  return nullptr;
}

void BM_GrillaDelLagoHidrotermico(benchmark::State& state) {
  IniciarUnidadesUnaVez();
  SinConsola sin;
  const fs::path carpeta = fs::temp_directory_path() / "tarvex_bench_grilla";
  fs::create_directories(carpeta);
  const auto nDisc = static_cast<int32_t>(state.range(0));
  const bool determinista = state.range(1) != 0;
  double costo = 0, sobre = 0, vertido = 0, puntos = 0, lps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto sala = TSalaDeJuego::cargarSala(0, TARVEX_EXAMPLES "/ejemplo_hidrotermico.sla", "Base");
    sala->carpetaCorrida = carpeta.string() + "/";
    THidroConEmbalse* lago = lagoDe(*sala);
    lago->NDisc = nDisc;
    if (determinista) sala->globs->ObligarDisponibilidad_1_Opt = sala->globs->ObligarDisponibilidad_1_Sim = true;
    state.ResumeTiming();
    OptimizarSala(*sala, 0, -1, false);
    state.PauseTiming();
    puntos = static_cast<double>(sala->globs->CF->nEstrellasPorPuntoT() * sala->globs->NPasos);
    const TCorrida& corrida = sala->Corrida();
    lps = corrida.Spx() ? corrida.Spx()->cnt_llamadasSolucionar / (puntos * sala->globs->NCronicasOpt) : 0;
    sobre = vertido = 0;
    sala->globs->eventos.Suscribir(E_Sim_FinPaso, [&, lago](TGlobs*) {
      sobre = std::max(sobre, lago->Vsiguiente - lago->V_max);
      vertido += lago->VVertido;
    });
    costo = SimularSala(*sala, 0, -1).VE;
    sala.reset();
    state.ResumeTiming();
  }
  state.counters["costo_MUSD"] = costo;  // the expected cost is in MUSD
  state.counters["sobre_Vmax_hm3"] = sobre;
  state.counters["vertido_hm3"] = vertido;
  state.counters["LP_por_punto"] = lps;  // dispatches per state point and draw
  state.counters["s_por_punto_y_paso"] =
      benchmark::Counter(puntos, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GrillaDelLagoHidrotermico)
    ->ArgsProduct({{11, 21, 41, 101, 201}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
