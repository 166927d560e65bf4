// One optimisation step over a grid of a few hundred state points, with and without draws, counted
// per dispatch; and the dispatch alone at one state point, with and without its solve, to see the
// share of a point's time spent outside the solve. Allocations are counted per step and per state point: a state point's share
// is the difference between a step over the whole grid and a step over one point.
#include <benchmark/benchmark.h>

#include <iostream>
#include <string>

#include "actors/uGeneradores.h"
#include "bench/contador_asignaciones.h"
#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "sources/uFuentesAleatorias.h"
#include "tests/engine/almacen_prueba.h"

namespace {

using namespace almacen_prueba;

constexpr int32_t kPuntos = 300;

struct Preparado {
  Caso caso;
  TOptimizador opt;
  bool comoElDriver = false;
  // comoElDriver: the step as the driver runs it, with its events and the per-actor tables;
  // riesgo: the risk-averse future cost.
  Preparado(bool sorteos, bool comoElDriver_ = false, bool riesgo = false)
      : caso(sorteos ? "bench_sorteos" : "bench_ve", sorteos, 0, 3000, kPuntos),
        opt(*caso.sala),
        comoElDriver(comoElDriver_) {
    caso.almacen->segmentos = false;
    if (riesgo) {
      caso.g().usar_CAR = true;
      caso.g().NDiscHistoCF = 3;
      caso.g().probLimiteRiesgo = 0.25;
      caso.g().CAR = 0.5;
    }
    opt.IniciarYPrepararOptimizacion(nullptr, nullptr);
    for (int32_t i = 0; i < kPuntos; ++i) caso.cf().constelacion->SetCF(4, i, 5e5 * (1.0 - i / (kPuntos - 1.0)));
    if (comoElDriver)
      opt.archivos.AbrirArchivosOptRes(caso.g(), caso.cf(), caso.sala->carpetaCorrida, "base", true,
                                       opt.corrida.lstActoresConReporteOpt());
  }
  // One step over the points 0..hasta.
  void paso(int32_t hasta) {
    if (!comoElDriver) return opt.OptimizarRangoEstrellas(0, hasta, false, false);
    opt.archivos.IniciarLineaOptActores(caso.g());
    opt.OptimizarRangoEstrellas(0, hasta, true, true);
    opt.archivos.TerminarLineaOptActores();
  }
  long asignacionesDelPaso(int32_t hasta) {
    const long antes = AsignacionesHechas();
    paso(hasta);
    return AsignacionesHechas() - antes;
  }
};

// range(0): draws; range(1): 1 the driver's form, 2 the driver's form in risk mode.
void BM_PasoDeOptimizacion(benchmark::State& s) {
  const bool sorteos = s.range(0) != 0;
  Preparado p(sorteos, s.range(1) != 0, s.range(1) == 2);
  const int64_t despachos = static_cast<int64_t>(kPuntos) * (sorteos ? p.caso.g().NCronicasOpt : 1);
  // The first step sizes work arrays and line buffers.
  s.counters["asignaciones_primer_paso"] = static_cast<double>(p.asignacionesDelPaso(kPuntos - 1));
  const long enUnPunto = p.asignacionesDelPaso(0);
  const long enTodos = p.asignacionesDelPaso(kPuntos - 1);
  const long antes = AsignacionesHechas();
  for (auto _ : s) p.paso(kPuntos - 1);
  s.counters["asignaciones_por_paso"] =
      static_cast<double>(AsignacionesHechas() - antes) / static_cast<double>(s.iterations());
  s.counters["asignaciones_por_punto"] = static_cast<double>(enTodos - enUnPunto) / (kPuntos - 1);
  s.SetItemsProcessed(s.iterations() * despachos);
  s.counters["por_despacho"] = benchmark::Counter(
      static_cast<double>(s.iterations() * despachos), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  s.SetLabel(std::string(sorteos ? "con sorteos (4 cronicas)" : "sin sorteos") +
             (p.comoElDriver ? ", eventos y tablas por actor" : "") + (s.range(1) == 2 ? ", riesgo" : ""));
}
BENCHMARK(BM_PasoDeOptimizacion)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Args({1, 2})->Unit(benchmark::kMillisecond);

// Assembly, solve and read-back of one dispatch at a fixed state point.
void BM_DespachoSolo(benchmark::State& s) {
  Preparado p(false);
  TCorrida& c = p.caso.sala->Corrida();
  p.opt.OptimizarRangoEstrellas(0, kPuntos - 1, false, false);  // leaves the case at a state point
  for (auto _ : s) benchmark::DoNotOptimize(c.ResolverDespachoDelPaso());
  s.counters["por_despacho"] =
      benchmark::Counter(static_cast<double>(s.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DespachoSolo)->Unit(benchmark::kMicrosecond);

// The dispatch's assembly without its solve (solver reset, coefficients, bounds), the same work as
// BM_DespachoSolo less the solve and the read-back: the difference is the solve.
void BM_ArmadoSinResolver(benchmark::State& s) {
  Preparado p(false);
  TCorrida& c = p.caso.sala->Corrida();
  p.opt.OptimizarRangoEstrellas(0, kPuntos - 1, false, false);
  for (auto _ : s) {
    int32_t nc = 1, nf = 1, ne = 1;
    for (TActor* a : c.Actores()) a->ReservarIndicesLP(nc, ne, nf);
    TMIPSimplex& spx = *c.Spx();
    spx.reiniciarTablero();
    for (TActor* a : c.Actores()) a->CargarCoeficientesLP(spx);
    for (TGeneradorHidraulico* h : c.GenHidraulicos()) h->cargarAportesAguasArriba(spx);
    for (TFuenteAleatoria* f : c.Fuentes()) CargarCostoAdicionalEnObjetivo(*f, spx);
    for (TActor* a : c.Actores()) a->FijarCotasLP(spx);
    benchmark::DoNotOptimize(spx);
  }
}
BENCHMARK(BM_ArmadoSinResolver)->Unit(benchmark::kMicrosecond);

}  // namespace
