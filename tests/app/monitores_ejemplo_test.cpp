// The example monitors file watching the hydro-thermal example through the batch program: each
// monitor's output is pinned by a golden file (clock times masked); with worker threads the batch
// program says what monitors receive.
#include <gtest/gtest.h>

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/uCorridaBatch.h"
#include "postproc/uResultadoSim.h"
#include "model/uCarpetasDeTrabajo.h"
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

const std::string kEjemplos = std::string(TARVEX_FIXTURES) + "/../../examples/";
const std::string kGolden = std::string(TARVEX_FIXTURES) + "/monitores/";

std::string leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Clock times of the run's start and end.
std::string sinHoras(const std::string& s) {
  static const std::regex hora(R"((simulación:\s*\t)\d{4}-\d{2}-\d{2} \d{2}:\d{2}(:\d{2})?)");
  return std::regex_replace(s, hora, "$1<hora>");
}

}  // namespace

TEST(MonitoresEjemplo, CadaMonitorComoSuArchivoDeReferencia) {
  const fs::path dir = CarpetaDePruebas() / ("tarvex_monitores_ej_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path sala = dir / "monitores_ejemplo.sla";
  fs::copy_file(kEjemplos + "ejemplo_hidrotermico.sla", sala, fs::copy_options::overwrite_existing);
  const fs::path salida = fs::path(CarpetaRunDir()) / "monitores_ejemplo";
  fs::remove_all(salida);
  std::ostringstream out, err;
  testing::internal::CaptureStdout();
  const int c = EjecutarCorridaBatch({"sala=" + sala.string(), "escenario=Base", "optimizar=1",
                                      "monitores=" + kEjemplos + "monitores_hidrotermico.mon"},
                                     out, err);
  const std::string consola = testing::internal::GetCapturedStdout();
  ASSERT_EQ(c, 0) << err.str();
  EXPECT_TRUE(err.str().empty()) << err.str();
  // GOLDEN_ESCRIBIR=1 rewrites the reference files after a deliberate change of the figures.
  for (const char* archivo : {"monitor_quoral.xlt", "monitor_volumen.txt", "monitor_histograma.txt"}) {
    if (std::getenv("GOLDEN_ESCRIBIR") != nullptr) {
      std::ofstream(kGolden + archivo + ".golden", std::ios::binary) << sinHoras(leer(salida / archivo));
    }
    EXPECT_EQ(sinHoras(leer(salida / archivo)), leer(kGolden + archivo + ".golden")) << archivo;
  }
  std::string lineasConsola;
  std::istringstream in(consola);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("Vol = ", 0) == 0) lineasConsola += l + "\n";
  EXPECT_EQ(lineasConsola, leer(kGolden + "consola.golden"));

  // The results-file monitor's file reads as a results file: every chronicle and step, the lake's
  // volume as the file monitor wrote it.
  std::vector<NReal> volumenes;
  {
    std::istringstream v(leer(salida / "monitor_volumen.txt"));
    std::string l;
    for (int k = 0; k < 2; ++k) std::getline(v, l);
    while (std::getline(v, l)) {
      if (l.rfind("Nueva cronica", 0) == 0) continue;
      const std::string t = l.substr(0, l.find('\t'));
      NReal x = 0;
      const auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), x);
      ASSERT_TRUE(ec == std::errc() && fin == t.data() + t.size()) << l;
      volumenes.push_back(x);
    }
  }
  TResultadoSim r((salida / "monitor_quoral.xlt").string());
  EXPECT_EQ(r.NCronicas(), 10);
  EXPECT_EQ(r.NPasos(), 52);
  const int32_t col = r.BuscarColumna("Lago", "Vol");
  ASSERT_GE(col, 0);
  ASSERT_EQ(volumenes.size(), 520u);
  for (size_t k = 0; k < volumenes.size(); ++k) {
    r.LeerPaso();
    ASSERT_EQ(r.cronica, static_cast<int32_t>(k / 52 + 1));
    ASSERT_EQ(r.valores[static_cast<size_t>(col)], volumenes[k]) << k;
  }
  EXPECT_TRUE(r.FinDeArchivo());

  // Over worker threads monitors receive only the events the master fires: the program says so.
  std::ostringstream out2, err2;
  testing::internal::CaptureStdout();
  const int c2 = EjecutarCorridaBatch({"sala=" + sala.string(), "escenario=Base", "hilos=2",
                                       "monitores=" + kEjemplos + "monitores_hidrotermico.mon"},
                                      out2, err2);
  (void)testing::internal::GetCapturedStdout();
  ASSERT_EQ(c2, 0) << err2.str();
  EXPECT_NE(out2.str().find("Monitores: con hilos distintos de 0"), std::string::npos) << out2.str();
  // (the master publishes no variables; the file's monitors are sound and nothing is reported)
  EXPECT_EQ(err2.str().find("No se encuentra"), std::string::npos) << err2.str();
  fs::remove_all(dir);
  fs::remove_all(salida);
}

// The batch program has no windows: a chart monitor is skipped with a notice and the run goes on.
TEST(MonitoresEjemplo, ElProgramaPorLotesOmiteLosMonitoresGraficos) {
  const fs::path dir = CarpetaDePruebas() / ("tarvex_monitores_graf_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path sala = dir / "monitores_grafico.sla";
  fs::copy_file(kEjemplos + "ejemplo_hidrotermico.sla", sala, fs::copy_options::overwrite_existing);
  std::ostringstream out, err;
  const int c = EjecutarCorridaBatch({"sala=" + sala.string(), "escenario=Base", "optimizar=1",
                                      "monitores=" + kEjemplos + "monitores_grafico_hidrotermico.mon"},
                                     out, err);
  EXPECT_EQ(c, 0) << err.str();
  EXPECT_TRUE(err.str().empty()) << err.str();
  EXPECT_NE(out.str().find("Monitores: el monitor gráfico grafico_lago se omite: el programa por lotes no abre "
                           "ventanas.\n"),
            std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("CF_VE[MUSD]: "), std::string::npos) << out.str();
  fs::remove_all(dir);
  fs::remove_all(fs::path(CarpetaRunDir()) / "monitores_grafico");
}
