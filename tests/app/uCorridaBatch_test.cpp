#include "app/uCorridaBatch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace {

const std::string kEjemplos = std::string(TARVEX_FIXTURES) + "/../../examples/";

// A copy of an example under a name of the test's own: the output folder is named after the case
// file, so tests run at once never share (and never clean) each other's folder.
std::string copiaDe(const std::string& ejemplo, const std::string& nombre) {
  const auto dir = std::filesystem::temp_directory_path() / ("tarvex_batch_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto destino = dir / (nombre + ".sla");
  std::filesystem::copy_file(kEjemplos + ejemplo, destino, std::filesystem::copy_options::overwrite_existing);
  return destino.string();
}

struct Salida {
  int codigo;
  std::string out, err;
};

Salida correr(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  testing::internal::CaptureStdout();
  const int c = EjecutarCorridaBatch(args, out, err);
  (void)testing::internal::GetCapturedStdout();
  return {c, out.str(), err.str()};
}

}  // namespace

TEST(CorridaBatch, SimulaElEjemploEImprimeLasTresCifras) {
  const std::string kEjemplo = copiaDe("ejemplo_termico.sla", "batch_simula");
  const Salida s = correr({"sala=" + kEjemplo, "escenario=Base", "hilos=0"});
  ASSERT_EQ(s.codigo, 0) << s.err;
  EXPECT_NE(s.out.find("CF_VE[MUSD]: "), std::string::npos);
  EXPECT_NE(s.out.find("\nCF_VaR(5%)[MUSD]: "), std::string::npos);
  EXPECT_NE(s.out.find("\nCF_CVaR(5%)[MUSD]: "), std::string::npos);
  const auto p = s.out.find("Resultados en: ");
  ASSERT_NE(p, std::string::npos);
  std::string carpeta = s.out.substr(p + 15);
  carpeta.pop_back();
  EXPECT_TRUE(std::filesystem::exists(carpeta + "quoral_31_Base_d00001a00100h0.xlt"));
  EXPECT_TRUE(std::filesystem::exists(carpeta + "simcosto_31x100_Base.xlt"));
}

TEST(CorridaBatch, OptimizaAntesDeSimular) {
  // The example has no state variable: nothing to optimise, no future-cost file, the simulation runs.
  const std::string kEjemplo = copiaDe("ejemplo_termico.sla", "batch_optimiza");
  const Salida s = correr({"sala=" + kEjemplo, "escenario=Base", "optimizar=1"});
  ASSERT_EQ(s.codigo, 0) << s.err;
  EXPECT_EQ(s.out.rfind("La sala no tiene variables de estado", 0), 0u) << s.out;
  EXPECT_NE(s.out.find("\nCF_VE[MUSD]: "), std::string::npos);
  const auto p = s.out.find("Resultados en: ");
  ASSERT_NE(p, std::string::npos);
  std::string carpeta = s.out.substr(p + 15);
  carpeta.pop_back();
  EXPECT_FALSE(std::filesystem::exists(carpeta + "CF_Base.bin"));
}

// The hydro-thermal example: optimised, its table written, simulated; a later run that only
// simulates reads the table back and gives the same figures.
TEST(CorridaBatch, OptimizaYSimulaElEjemploHidrotermico) {
  const std::string sala = copiaDe("ejemplo_hidrotermico.sla", "batch_hidrotermico");
  const Salida s = correr({"sala=" + sala, "escenario=Base", "optimizar=1"});
  ASSERT_EQ(s.codigo, 0) << s.err;
  EXPECT_EQ(s.out.rfind("Costo futuro en: ", 0), 0u) << s.out;
  const auto p = s.out.find("Resultados en: ");
  ASSERT_NE(p, std::string::npos);
  std::string carpeta = s.out.substr(p + 15);
  carpeta.pop_back();
  EXPECT_TRUE(std::filesystem::exists(carpeta + "CF_Base.bin"));
  EXPECT_TRUE(std::filesystem::exists(carpeta + "optres_31x3_Base.xlt"));
  EXPECT_TRUE(std::filesystem::exists(carpeta + "quoral_31_Base_d00001a00010h0.xlt"));
  auto cifra = [](const std::string& t) { return t.substr(t.find("CF_VE[MUSD]: "), t.find("\nCF_VaR") - t.find("CF_VE")); };
  const Salida otra = correr({"sala=" + sala, "escenario=Base"});
  ASSERT_EQ(otra.codigo, 0) << otra.err;
  EXPECT_EQ(cifra(otra.out), cifra(s.out));
}

TEST(CorridaBatch, ErroresYOpcionesNoDisponibles) {
  const std::string kEjemplo = kEjemplos + "ejemplo_termico.sla";
  struct Caso {
    std::vector<std::string> args;
    int codigo;
    std::string err;
  };
  for (const Caso& k : {Caso{{}, 2, "Uso: tarvex_batch"}, Caso{{"sala=" + kEjemplo, "tareas=x"}, 2, "tareas:"},
                        Caso{{"sala=" + kEjemplo, "hilos=x"}, 2, "hilos:"},
                        Caso{{"sala=no_existe.sla"}, 1, "TSalaDeJuego.cargarSala: no se encuentra el archivo"}}) {
    const Salida s = correr(k.args);
    EXPECT_EQ(s.codigo, k.codigo) << s.err;
    EXPECT_EQ(s.err.rfind(k.err, 0), 0u) << s.err;
    EXPECT_TRUE(s.out.empty());
  }
}

// Several threads print the same three figures as one.
TEST(CorridaBatch, ConHilosLasMismasCifras) {
  const std::string kEjemplo = copiaDe("ejemplo_termico.sla", "batch_hilos");
  const Salida uno = correr({"sala=" + kEjemplo, "hilos=0"});
  const Salida tres = correr({"sala=" + kEjemplo, "hilos=3", "tareas=5"});
  ASSERT_EQ(uno.codigo, 0) << uno.err;
  ASSERT_EQ(tres.codigo, 0) << tres.err;
  EXPECT_EQ(tres.out, uno.out);
}
