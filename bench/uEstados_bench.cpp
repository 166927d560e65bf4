// Valuation of a state with the future-cost table: the calls the optimisation loop makes per state
// point and draw.
#include <benchmark/benchmark.h>

#include "state/uEstados.h"

namespace {

// nc continuous variables of 11 points and one discrete variable of 2 values.
std::unique_ptr<TAdminEstados> tabla(NInt nc) {
  auto t = std::make_unique<TAdminEstados>(nc, 1, 2);
  const char* nombres[] = {"V0", "V1", "V2", "V3", "V4", "V5"};
  for (NInt i = 0; i < nc; ++i) t->Registrar_Continua(i, 0, 100, 11, nombres[i], "hm3");
  t->Registrar_Discreta(0, 2, "U", "");
  t->ClearElEspacioTiempo(TFecha(45000), TFecha(45007), 84, nullptr, false);
  for (NInt o = 0; o < t->nEstrellasPorPuntoT(); ++o) t->constelacion->SetCF(2, o, o % 97);
  for (NInt i = 0; i < nc; ++i) t->xr[i] = 13.7 + 7 * i;
  return t;
}

void BM_costoFuturo(benchmark::State& s) {
  auto t = tabla(static_cast<NInt>(s.range(0)));
  for (auto _ : s) benchmark::DoNotOptimize(t->costoFuturo(2));
}
BENCHMARK(BM_costoFuturo)->Arg(1)->Arg(3)->Arg(5);

void BM_derivada(benchmark::State& s) {
  auto t = tabla(static_cast<NInt>(s.range(0)));
  NReal dMas, dMenos;
  for (auto _ : s) {
    t->derivada(0, 2, dMas, dMenos);
    benchmark::DoNotOptimize(dMas);
    benchmark::DoNotOptimize(dMenos);
  }
}
BENCHMARK(BM_derivada)->Arg(1)->Arg(3)->Arg(5);

}  // namespace
