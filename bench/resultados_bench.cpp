// Reading a simulation's results: the thermal example simulated over 400 chronicles once, then its
// results file streamed step by step through the result-file reader, against reading the same
// bytes plainly (fread and a line count).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/uListaDeArranque.h"
#include "engine/ucorrida.h"
#include "engine/usalasdejuego.h"
#include "postproc/uResultadosSim_MultiArchivo.h"

namespace fs = std::filesystem;

namespace {

struct TResultadosDelBench {
  std::string patron;
  std::string archivo;
  // Sum over the files the pattern matches, while archivo keeps the last one matched.
  uintmax_t bytes = 0;
};

// The 400-chronicle variant, simulated once into a folder of its own.
const TResultadosDelBench& resultados() {
  // The static's initialiser runs on the first call only, so both benchmarks share one simulation,
  // and since they call this before their loops its cost is not timed.
  static const TResultadosDelBench r = [] {
    std::ostringstream nulo;
    // Console output goes to a local buffer during the run. The previous buffer must be put back
    // before nulo is destroyed, or std::cout would be left pointing at a dead object.
    std::streambuf* previo = std::cout.rdbuf(nulo.rdbuf());
    IniciarUnidades();
    auto sala = TSalaDeJuego::cargarSala(0, TARVEX_EXAMPLES "/ejemplo_termico.sla", "Base");
    const fs::path carpeta = fs::temp_directory_path() / "tarvex_bench_resultados";
    // Emptied first, so that files left by an earlier run cannot match the pattern below.
    fs::remove_all(carpeta);
    fs::create_directories(carpeta);
    // The trailing slash is needed because the pattern is formed by appending the file name
    // directly.
    sala->carpetaCorrida = carpeta.string() + "/";
    sala->globs->NCronicasSim = 400;
    SimularSala(*sala, 0, -1);
    std::cout.rdbuf(previo);
    TResultadosDelBench res;
    res.patron = sala->carpetaCorrida + "quoral_" + std::to_string(sala->globs->semilla_inicial_sim) + "_Base_d*.xlt";
    TResultadosSim_MultiARchivo m(res.patron);
    for (const std::string& a : m.archivos) {
      res.archivo = UnirCarpeta(m.carpeta, a);
      res.bytes += fs::file_size(res.archivo);
    }
    return res;
  }();
  return r;
}

}  // namespace

static void BM_LecturaDeResultados(benchmark::State& state) {
  const TResultadosDelBench& r = resultados();
  double suma = 0.0;
  for (auto _ : state) {
    // A new reader per iteration starts again from the first step, so the time includes finding
    // and opening the files.
    TResultadosSim_MultiARchivo m(r.patron);
    while (!m.FinDeArchivo()) {
      m.LeerPaso();
      suma += m.valores.back();
    }
  }
  benchmark::DoNotOptimize(suma);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * r.bytes));
  state.counters["MB"] = static_cast<double>(r.bytes) / 1e6;
}
BENCHMARK(BM_LecturaDeResultados)->Unit(benchmark::kMillisecond);

static void BM_LecturaPlanaDeLosMismosBytes(benchmark::State& state) {
  const TResultadosDelBench& r = resultados();
  std::vector<char> buf(1 << 16);
  long lineas = 0;
  for (auto _ : state) {
    std::FILE* f = std::fopen(r.archivo.c_str(), "rb");
    size_t n = 0;
    // Only the n bytes just read are searched, as the last block may be short. For "a\nb\n", n is
    // 4: matches at 1 and 3, then p is 4, nothing remains and memchr returns null.
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
      for (const char* p = buf.data(); (p = static_cast<const char*>(std::memchr(p, '\n', n - static_cast<size_t>(p - buf.data())))); ++p)
        ++lineas;
    std::fclose(f);
  }
  benchmark::DoNotOptimize(lineas);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * r.bytes));
}
BENCHMARK(BM_LecturaPlanaDeLosMismosBytes)->Unit(benchmark::kMillisecond);
