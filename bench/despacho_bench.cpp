// The work around each dispatch of an optimisation step against its LP solve, on the store case
// (300 points) and on the hydro-thermal example (11 and 201 lake points), at the last step of the
// horizon. In one benchmark iteration: one step over every state point in this thread as a worker
// runs it (time per dispatch), then as many dispatches at the last state point, whole (assembly,
// solve, read-back) and their assembly alone. The solve and read-back are the whole dispatch less
// its assembly; the counter `trabajo_sobre_solve` is (per dispatch in the step - solve and
// read-back) / solve and read-back.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "app/uListaDeArranque.h"
#include "bench/ejemplos_bench.h"
#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "engine/usalasdejuego.h"
#include "state/uEstados.h"
#include "tests/engine/almacen_prueba.h"

namespace {

using reloj = std::chrono::steady_clock;

double segundos(reloj::duration d) { return std::chrono::duration<double>(d).count(); }

double cargaDeLaMaquina() {
  std::ifstream f("/proc/loadavg");
  double l = -1.0;
  f >> l;
  return l;
}

void medir(benchmark::State& s, TSalaDeJuego& sala, TOptimizador& opt) {
  TCorrida& c = sala.Corrida();
  const int32_t n = opt.NEstrellas();
  opt.OptimizarRangoEstrellas(0, n - 1, false, false);  // sizes the solver and the work arrays
  double tPaso = 0, tSolo = 0, tArmado = 0;
  int64_t despachos = 0;
  for (auto _ : s) {
    const int64_t d0 = c.Despachos();
    auto t0 = reloj::now();
    opt.OptimizarRangoEstrellas(0, n - 1, false, false);
    auto t1 = reloj::now();
    const int64_t nd = c.Despachos() - d0;
    for (int64_t i = 0; i < nd; ++i) benchmark::DoNotOptimize(c.ResolverDespachoDelPaso());
    auto t2 = reloj::now();
    for (int64_t i = 0; i < nd; ++i) {
      c.ArmarDespachoDelPaso();
      benchmark::DoNotOptimize(c.Spx());
    }
    auto t3 = reloj::now();
    tPaso += segundos(t1 - t0);
    tSolo += segundos(t2 - t1);
    tArmado += segundos(t3 - t2);
    despachos += nd;
  }
  const double d = static_cast<double>(despachos);
  const double solve = (tSolo - tArmado) / d;
  s.counters["us_por_despacho_en_el_paso"] = 1e6 * tPaso / d;
  s.counters["us_despacho_solo"] = 1e6 * tSolo / d;
  s.counters["us_armado"] = 1e6 * tArmado / d;
  s.counters["trabajo_sobre_solve"] = (tPaso / d - solve) / solve;
  s.counters["despachos_por_paso"] = d / static_cast<double>(s.iterations());
  s.counters["carga"] = cargaDeLaMaquina();
}

void BM_TrabajoSobreSolveAlmacen(benchmark::State& s) {
  SinConsola sin;
  const bool sorteos = s.range(0) != 0;
  constexpr int32_t kPuntos = 300;
  almacen_prueba::Caso caso(sorteos ? "bench_ts_sorteos" : "bench_ts_ve", sorteos, 0, 3000, kPuntos);
  caso.almacen->segmentos = false;
  TOptimizador opt(*caso.sala);
  opt.IniciarYPrepararOptimizacion(nullptr, nullptr);
  for (int32_t i = 0; i < kPuntos; ++i) caso.cf().constelacion->SetCF(4, i, 5e5 * (1.0 - i / (kPuntos - 1.0)));
  medir(s, *caso.sala, opt);
  s.SetLabel(sorteos ? "almacen, con sorteos" : "almacen, sin sorteos");
}
BENCHMARK(BM_TrabajoSobreSolveAlmacen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// The example with nDisc lake points.
std::string hidrotermicoConPuntos(int32_t nDisc) {
  const std::string ejemplo = TARVEX_EXAMPLES "/ejemplo_hidrotermico.sla";
  if (nDisc == 11) return ejemplo;
  const std::string p = std::filesystem::temp_directory_path().string() + "/tarvex_bench_despacho_hidro_" +
                        std::to_string(nDisc) + ".sla";
  std::ifstream f(ejemplo, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  std::string t = ss.str();
  const std::string viejo = "NDisc= 11;";
  t.replace(t.find(viejo), viejo.size(), "NDisc= " + std::to_string(nDisc) + ";");
  std::ofstream(p, std::ios::binary) << t;
  return p;
}

void BM_TrabajoSobreSolveHidrotermico(benchmark::State& s) {
  IniciarUnidadesUnaVez();
  SinConsola sin;
  auto sala = TSalaDeJuego::cargarSala(0, hidrotermicoConPuntos(static_cast<int32_t>(s.range(0))), "Base");
  sala->carpetaCorrida = std::filesystem::temp_directory_path().string() + "/tarvex_bench_despacho/";
  TOptimizador opt(*sala);
  opt.IniciarYPrepararOptimizacion(nullptr, nullptr);
  medir(s, *sala, opt);
  s.SetLabel("hidrotermico, " + std::to_string(s.range(0)) + " puntos");
}
BENCHMARK(BM_TrabajoSobreSolveHidrotermico)->Arg(11)->Arg(201)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
