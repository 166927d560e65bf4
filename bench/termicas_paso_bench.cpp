// One step of a small system (a node, a load of two blocks, the plant and a backup) for the
// commitment kinds: the problem built from the plant's columns and rows, solved by our branch and
// bound and read back. Argument: 0 the on/off plant per step, 1 the same with minimum times in a
// decision step, 2 in a step without decision, 3 the combined cycle, 4 the storable biomass.
#include <benchmark/benchmark.h>

#include <memory>

#include "tests/thermal/termicas_prueba.h"
#include "thermal/ubiomasaembalsable.h"
#include "thermal/ugter_combinado.h"
#include "thermal/ugter_onoffporpaso.h"
#include "thermal/ugter_onoffporpaso_conrestricciones.h"

using namespace termicas_prueba;

namespace {

std::unique_ptr<TGTer> planta(int64_t clase) {
  switch (clase) {
    case 0:
      return std::make_unique<TGTer_OnOffPorPaso>(
          0, "G", nullptr, nullptr, unidades(1),
          fichas(std::make_unique<TFichaGTer_OnOffPorPaso>(0, fecha0(), nullptr, 40, 100, 30, 50, 0.0, nullptr, "", 1,
                                                           0, false, 0, 0, 0)),
          nullptr, false, 0.0, false, false);
    case 1:
    case 2:
      return std::make_unique<TGTer_OnOffPorPaso_ConRestricciones>(
          0, "G", nullptr, nullptr, unidades(1),
          fichas(std::make_unique<TFichaGTer_OnOffPorPaso_ConRestricciones>(0, fecha0(), nullptr, 40, 100, 30, 50,
                                                                            nullptr, "", 1, 0, false, 0, 3, 2, false,
                                                                            false, 1000, 400, 10, 5)),
          nullptr, clase == 1 ? 3 : 1);
    case 3: {
      TFichaGTer_combinado::Valores v;
      v.PMin_TG = 40;
      v.PMax_TG = 100;
      v.cv_min_TG = 30;
      v.cv_TG = 50;
      v.PMin_TV = 20;
      v.PMax_TV = 60;
      v.cv_min_TV = 5;
      v.cv_TV = 2;
      v.factorPotenciaTVdivTG = 0.5;
      auto u = std::make_unique<TFichasLPD>(0, "lpdUnidades", nullptr, typeid(TFichaUnidades));
      u->Add(std::make_unique<TFichaUnidades>(0, fecha0(), nullptr, TDAofNInt{2, 1}, nullptr, TDAOfBoolean{0, 0},
                                              TDAOfBoolean{0, 0}));
      return std::make_unique<TGTer_combinado>(
          0, "G", nullptr, nullptr, std::move(u),
          fichas(std::make_unique<TFichaGTer_combinado>(0, fecha0(), nullptr, v)), nullptr, false, 0.0, false, false);
    }
    default:
      return std::make_unique<TBiomasaEmbalsable>(
          0, "G", nullptr, nullptr, unidades(3),
          fichas(std::make_unique<TFichaBiomasaEmbalsable>(0, fecha0(), nullptr, 1, 100, 10, 20, 30)), nullptr, 87600,
          1, 3, 100);
  }
}

}  // namespace

static void BM_PasoTermicoPorClase(benchmark::State& state) {
  Sistema s({2, 3}, {130, 90});
  s.g->estado = CES_SIMULANDO;
  s.preparar(planta(state.range(0)));
  s.planta->InicioCronica();
  s.sortear(false);
  double costo = 0;
  for (auto _ : state) {
    s.despachar();
    costo += s.costo();
  }
  benchmark::DoNotOptimize(costo);
  state.counters["columnas"] = s.columnas;
  state.counters["enteras"] = s.enteras;
}
BENCHMARK(BM_PasoTermicoPorClase)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
