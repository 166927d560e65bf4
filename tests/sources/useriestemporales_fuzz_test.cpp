// Truncated and mutated series files fed to the readers: every failure is an ESeriesDeDatos that
// names the file and the line; whatever reads positions every date inside its records.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sources/uDatosHistoricos.h"
#include "tests/fuzz_mutaciones.h"
#include "tests/sources/sondeo_series.h"

namespace {

std::vector<std::string> semillas() {
  std::vector<std::string> r;
  for (const char* n : {"v3_dos_conjuntos.txt", "v1_bom_crlf.txt", "v0_sin_encabezado.txt"}) {
    r.push_back(fuzz::leerArchivo(std::string(TARVEX_FIXTURES) + "/series/" + n));
  }
  return r;
}

// Reads the text; false when it was refused as it should be.
bool probar(const std::string& texto) {
  std::istringstream in(texto);
  try {
    TDatosHistoricos h(in, "mutado.txt");
    sondearSeries(h, [&](int32_t k) { EXPECT_TRUE(k >= 0 && k < h.NPuntosPorSerie) << k << "\n" << texto; });
    return true;
  } catch (const ESeriesDeDatos& e) {
    EXPECT_GE(e.linea, 1) << texto;
    EXPECT_EQ(e.archivo, "mutado.txt");
    EXPECT_NE(std::string(e.what()).find("mutado.txt"), std::string::npos);
    return false;
  }
}

std::string mutar(const std::string& base, std::mt19937& rnd) {
  static const std::string trozos[] = {"\n", " ", ";", ",", "\r\n", "x", "-1", "0", "2000000000", "1e308", "nan",
                                       "VERSION_FORMATO_SERIES 3", "(", "\xef\xbb\xbf", "2019 2 30 0 0 0", "24"};
  std::string s = base;
  const int cambios = 1 + static_cast<int>(rnd() % 4);
  for (int k = 0; k < cambios && !s.empty(); ++k) {
    const size_t p = rnd() % s.size();
    switch (rnd() % 4) {
      case 0:
        s.erase(p, 1 + rnd() % 8);
        break;
      case 1:
        s.insert(p, trozos[rnd() % std::size(trozos)]);
        break;
      case 2:
        s[p] = static_cast<char>(rnd() % 256);
        break;
      default: {  // a whole line doubled
        const size_t a = s.rfind('\n', p), b = s.find('\n', p);
        const size_t ini = a == std::string::npos ? 0 : a + 1;
        s.insert(ini, s.substr(ini, (b == std::string::npos ? s.size() : b + 1) - ini));
      }
    }
  }
  return s;
}

TEST(SeriesFuzz, TruncatedFilesAreRefusedWithTheirLine) {
  for (const std::string& s : semillas()) {
    ASSERT_TRUE(probar(s));
    for (size_t n = 0; n < s.size(); ++n) probar(s.substr(0, n));
  }
}

TEST(SeriesFuzz, MutatedFilesNeverCrashOrHang) {
  std::mt19937 rnd(20261226);
  const std::vector<std::string> base = semillas();
  int leidos = 0;
  for (int i = 0; i < 4000; ++i) leidos += probar(mutar(base[static_cast<size_t>(i) % base.size()], rnd)) ? 1 : 0;
  EXPECT_GT(leidos, 0);  // some mutations stay readable
}

}  // namespace
