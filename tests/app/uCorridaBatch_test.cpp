#include "app/uCorridaBatch.h"

#include "model/uCarpetasDeTrabajo.h"
#include <gtest/gtest.h>

#include "model/uCarpetasDeTrabajo.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/uCarpetasDeTrabajo.h"
#include "tests/app/cifras_de_referencia.h"
#include "tests/app/corrida_ejemplo.h"

namespace {

using corrida_ejemplo::Correr;
using corrida_ejemplo::Salida;

const std::string kEjemplos = std::string(TARVEX_FIXTURES) + "/../../examples/";

// A copy of an example under a name of the test's own: the output folder is named after the case
// file, so tests run at once never share (and never clean) each other's folder.
std::string copiaDe(const std::string& ejemplo, const std::string& nombre) {
  const std::string destino =
      corrida_ejemplo::CopiarCaso(kEjemplos + ejemplo, corrida_ejemplo::CarpetaDePrueba("tarvex_batch"), nombre);
  // A run folder left by an earlier run of the tests would hold its tables.
  std::filesystem::remove_all(std::filesystem::path(CarpetaRunDir()) / nombre);
  return destino;
}

}  // namespace

TEST(CorridaBatch, SimulaElEjemploEImprimeLasTresCifras) {
  const std::string kEjemplo = copiaDe("ejemplo_termico.sla", "batch_simula");
  const Salida s = Correr({"sala=" + kEjemplo, "escenario=Base", "hilos=0"});
  ASSERT_EQ(s.codigo, 0) << s.err;
  EXPECT_NE(s.out.find("CF_VE[MUSD]: "), std::string::npos);
  EXPECT_NE(s.out.find("\nCF_VaR(5%)[MUSD]: "), std::string::npos);
  EXPECT_NE(s.out.find("\nCF_CVaR(5%)[MUSD]: "), std::string::npos);
  cifras_de_referencia::RevisarCifras("termico", s.out);
  const auto p = s.out.find("Resultados en: ");
  ASSERT_NE(p, std::string::npos);
  std::string carpeta = s.out.substr(p + 15);
  carpeta.pop_back();
  EXPECT_TRUE(std::filesystem::exists(carpeta + "quoral_31_Base_d00001a00100h0.xlt"));
  EXPECT_TRUE(std::filesystem::exists(carpeta + "simcosto_31x100_Base.xlt"));
}

// The search needs state variables: on the thermal example it says so and the simulation runs.
TEST(CorridaBatch, DeterministaSinVariablesDeEstado) {
  const std::string kEjemplo = copiaDe("ejemplo_termico.sla", "batch_determinista");
  const Salida s = Correr({"sala=" + kEjemplo, "escenario=Base", "determinista=1"});
  ASSERT_EQ(s.codigo, 0) << s.err;
  EXPECT_NE(s.out.find("La sala no tiene variables de estado: no hay controlador determinista que buscar.\n"),
            std::string::npos)
      << s.out;
  EXPECT_NE(s.out.find("CF_VE[MUSD]: "), std::string::npos);
}

TEST(CorridaBatch, OptimizaAntesDeSimular) {
  // The example has no state variable: nothing to optimise, no future-cost file, the simulation runs.
  const std::string kEjemplo = copiaDe("ejemplo_termico.sla", "batch_optimiza");
  const Salida s = Correr({"sala=" + kEjemplo, "escenario=Base", "optimizar=1"});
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
  const Salida s = Correr({"sala=" + sala, "escenario=Base", "optimizar=1"});
  ASSERT_EQ(s.codigo, 0) << s.err;
  EXPECT_EQ(s.out.rfind("Costo futuro en: ", 0), 0u) << s.out;
  const auto p = s.out.find("Resultados en: ");
  ASSERT_NE(p, std::string::npos);
  std::string carpeta = s.out.substr(p + 15);
  carpeta.pop_back();
  EXPECT_TRUE(std::filesystem::exists(carpeta + "CF_Base.bin"));
  EXPECT_TRUE(std::filesystem::exists(carpeta + "optres_31x3_Base.xlt"));
  EXPECT_TRUE(std::filesystem::exists(carpeta + "quoral_31_Base_d00001a00010h0.xlt"));
  cifras_de_referencia::RevisarCifras("hidrotermico", s.out);
  auto cifra = [](const std::string& t) { return t.substr(t.find("CF_VE[MUSD]: "), t.find("\nCF_VaR") - t.find("CF_VE")); };
  const Salida otra = Correr({"sala=" + sala, "escenario=Base"});
  ASSERT_EQ(otra.codigo, 0) << otra.err;
  EXPECT_EQ(cifra(otra.out), cifra(s.out));
  // The table's seal records the case it was made for: same case, same text, no line.
  EXPECT_EQ(otra.consola.find(" se hizo para "), std::string::npos) << otra.consola;

  // A case file of the same name in another folder uses the same run folder and so the table: one
  // line names both and the run goes on; so does a changed text of the case itself.
  const std::string cf = carpeta + "CF_Base.bin";
  const std::filesystem::path otraCarpeta = std::filesystem::path(sala).parent_path() / "otra carpeta ñandú";
  std::filesystem::create_directories(otraCarpeta);
  const std::string ajena = (otraCarpeta / "batch_hidrotermico.sla").string();
  std::filesystem::copy_file(sala, ajena, std::filesystem::copy_options::overwrite_existing);
  const std::string absoluta = std::filesystem::absolute(sala).lexically_normal().string();
  const Salida deOtra = Correr({"sala=" + ajena, "escenario=Base"});
  ASSERT_EQ(deOtra.codigo, 0) << deOtra.err;
  EXPECT_NE(deOtra.consola.find("Aviso: el archivo de costo futuro " + cf + " se hizo para la sala " + absoluta +
                            ": se usa con la sala " + ajena + ".\n"),
            std::string::npos)
      << deOtra.consola;
  EXPECT_EQ(cifra(deOtra.out), cifra(s.out));
  { std::ofstream(sala, std::ios::app) << "\n"; }
  const Salida cambiada = Correr({"sala=" + sala, "escenario=Base"});
  ASSERT_EQ(cambiada.codigo, 0) << cambiada.err;
  EXPECT_NE(cambiada.consola.find(" se hizo para otro texto de esta sala (" + absoluta + "): se usa con la sala "),
            std::string::npos)
      << cambiada.consola;
  // A seal of the first form records no case: no line.
  std::string sello;
  {
    std::ifstream f(cf + ".sello");
    std::string l;
    for (int i = 0; i < 3 && std::getline(f, l); ++i) sello += (i == 0 ? std::string("TarvexSelloCF 1") : l) + "\n";
  }
  std::ofstream(cf + ".sello", std::ios::binary) << sello;
  const Salida sinSala = Correr({"sala=" + ajena, "escenario=Base"});
  ASSERT_EQ(sinSala.codigo, 0) << sinSala.err;
  EXPECT_EQ(sinSala.consola.find(" se hizo para "), std::string::npos) << sinSala.consola;
  EXPECT_EQ(sinSala.consola.find("no tiene sello"), std::string::npos) << sinSala.consola;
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
                        // A typo is not a default: the word is refused with the usage line.
                        Caso{{"sala=" + kEjemplo, "optimisar=1"}, 2, "Parámetro desconocido: optimisar\nUso: "},
                        Caso{{"sala=" + kEjemplo, "optimizar=2"}, 2, "optimizar: se esperaba 0 o 1\nUso: "},
                        // A bare word is not a case file named "sin valor".
                        Caso{{"sala"}, 2, "Parámetro sin valor: sala (se esperaba nombre=valor)\nUso: "},
                        Caso{{"sala=" + kEjemplo, "determinista=1", "optimizar=1"}, 2, "determinista: "},
                        Caso{{"sala=" + kEjemplo, "hilos=-2"}, 2, "hilos: -2 no es válido"},
                        Caso{{"sala=" + kEjemplo, "tareas=0"}, 2, "tareas: 0 no es válido"},
                        Caso{{"sala=" + kEjemplo, "tareas=-3"}, 2, "tareas: -3 no es válido"},
                        Caso{{"sala=no_existe.sla"}, 1, "TSalaDeJuego.cargarSala: no se encuentra el archivo"},
                        Caso{{"sala=" + kEjemplos}, 1, "sala: " + kEjemplos + " es una carpeta"},
                        Caso{{"sala=" + kEjemplo, "escenario=NoHay"}, 1,
                             "ActivarEscenario. ERROR: no se encuentra el escenario: NoHay. Escenarios de la sala: "}}) {
    const Salida s = Correr(k.args);
    EXPECT_EQ(s.codigo, k.codigo) << s.err;
    EXPECT_EQ(s.err.rfind(k.err, 0), 0u) << s.err;
    if (k.codigo == 2) {
      EXPECT_NE(s.err.find("Uso: tarvex_batch"), std::string::npos) << s.err;
    }
    EXPECT_TRUE(s.out.empty());
  }
}

// The usage line, then one line per word of the command line; nothing runs.
TEST(CorridaBatch, AyudaConSusPalabras) {
  for (const char* a : {"--help", "-h"}) {
    const Salida s = Correr({a});
    EXPECT_EQ(s.codigo, 0) << s.err;
    EXPECT_TRUE(s.err.empty()) << s.err;
    EXPECT_EQ(s.out.rfind("Uso: tarvex_batch sala=", 0), 0u) << s.out;
    for (const char* w : {"sala", "escenario", "optimizar", "simular", "hilos", "tareas", "detalle", "monitores",
                          "plantilla", "determinista"})
      EXPECT_NE(s.out.find(std::string("\n  ") + w + "="), std::string::npos) << w;
  }
}

// A table that exists but is damaged, and a case whose state needs a table it does not have: exit
// 1 with a message that names the file, never a silent run with the state valued by hand.
TEST(CorridaBatch, TablaDanadaOFaltanteEsUnError) {
  const std::string sala = copiaDe("ejemplo_hidrotermico.sla", "batch_tabla_danada");
  // The run folder of an earlier run keeps its (damaged) table.
  std::filesystem::remove_all(std::filesystem::path(CarpetaRunDir()) / "batch_tabla_danada");
  const Salida sin = Correr({"sala=" + sala, "escenario=Base"});
  EXPECT_EQ(sin.codigo, 1);
  EXPECT_NE(sin.err.find("optimice primero (optimizar=1)"), std::string::npos) << sin.err;
  EXPECT_EQ(sin.out.find("CF_VE"), std::string::npos) << sin.out;

  const Salida opt = Correr({"sala=" + sala, "escenario=Base", "optimizar=1", "simular=0"});
  ASSERT_EQ(opt.codigo, 0) << opt.err;
  const std::string tabla = opt.out.substr(17, opt.out.find('\n') - 17);
  ASSERT_TRUE(std::filesystem::exists(tabla)) << opt.out;
  const Salida usa = Correr({"sala=" + sala, "escenario=Base"});
  ASSERT_EQ(usa.codigo, 0) << usa.err;
  EXPECT_EQ(usa.out.rfind("Costo futuro leído de: " + tabla + "\n", 0), 0u) << usa.out;

  // Cut short: its seal no longer matches; without the seal, the file itself cannot be read.
  std::filesystem::resize_file(tabla, 200);
  const Salida danada = Correr({"sala=" + sala, "escenario=Base"});
  EXPECT_EQ(danada.codigo, 1);
  EXPECT_EQ(danada.err.rfind("El archivo de costo futuro " + tabla + " no coincide con su sello", 0), 0u) << danada.err;
  EXPECT_TRUE(danada.out.empty()) << danada.out;
  std::filesystem::remove(tabla + ".sello");
  const Salida sinSello = Correr({"sala=" + sala, "escenario=Base"});
  EXPECT_EQ(sinSello.codigo, 1);
  EXPECT_NE(sinSello.err.find("No se pudo leer el archivo de costo futuro " + tabla + ": "), std::string::npos)
      << sinSello.err;
}

// Not on a terminal, the multi-thread internal lines and the progress lines are written as they
// are; on a terminal the progress is one line rewritten in place and the internal lines need
// detalle=1.
TEST(CorridaBatch, ProgresoEnUnaLineaEnLaTerminal) {
  const std::string sala = copiaDe("ejemplo_termico.sla", "batch_terminal");
  std::ostringstream out, err;
  testing::internal::CaptureStdout();
  ASSERT_EQ(EjecutarCorridaBatch({"sala=" + sala, "hilos=2"}, out, err, true), 0) << err.str();
  const std::string consola = testing::internal::GetCapturedStdout();
  EXPECT_EQ(consola.find("sim: "), std::string::npos) << consola;
  EXPECT_NE(out.str().find("\rsimuladas "), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("creando robot"), std::string::npos);
  EXPECT_EQ(out.str().find("sim: "), std::string::npos);

  std::ostringstream out2, err2;
  testing::internal::CaptureStdout();
  ASSERT_EQ(EjecutarCorridaBatch({"sala=" + sala, "hilos=2", "detalle=1"}, out2, err2, true), 0) << err2.str();
  (void)testing::internal::GetCapturedStdout();
  EXPECT_NE(out2.str().find("creando robot"), std::string::npos) << out2.str();

  testing::internal::CaptureStdout();
  std::ostringstream out3, err3;
  ASSERT_EQ(EjecutarCorridaBatch({"sala=" + sala, "hilos=2"}, out3, err3, false), 0) << err3.str();
  const std::string lineas = testing::internal::GetCapturedStdout();
  EXPECT_NE(lineas.find("sim: "), std::string::npos) << lineas;
  EXPECT_NE(lineas.find("creando robot"), std::string::npos) << lineas;
}

// The progress line of a multi-thread run tells the truth: the simulation counts the chronicles
// finished, never goes back and ends at all of them; the optimisation ends at every step.
TEST(CorridaBatch, ProgresoMultihiloNoRetrocedeYTerminaEnCien) {
  const std::string sala = copiaDe("ejemplo_hidrotermico.sla", "batch_progreso");
  std::ostringstream out, err;
  testing::internal::CaptureStdout();
  ASSERT_EQ(EjecutarCorridaBatch({"sala=" + sala, "escenario=Base", "optimizar=1", "hilos=3"}, out, err, true), 0)
      << err.str();
  (void)testing::internal::GetCapturedStdout();
  // The line's states, each rewritten after a carriage return.
  std::vector<std::string> sim, opt;
  std::string estado;
  for (const char ch : out.str() + "\n") {
    if (ch != '\r' && ch != '\n') {
      estado += ch;
      continue;
    }
    if (estado.rfind("simuladas ", 0) == 0) sim.push_back(estado.substr(0, estado.find_last_not_of(' ') + 1));
    if (estado.rfind("optimiza", 0) == 0) opt.push_back(estado.substr(0, estado.find_last_not_of(' ') + 1));
    estado.clear();
  }
  ASSERT_FALSE(sim.empty()) << out.str();
  ASSERT_FALSE(opt.empty()) << out.str();
  int anterior = -1, total = 0;
  for (const std::string& l : sim) {
    const int hechos = std::stoi(l.substr(10));
    total = std::stoi(l.substr(l.find(" de ") + 4));
    EXPECT_GE(hechos, anterior) << l;
    anterior = hechos;
  }
  EXPECT_EQ(sim.back(), "simuladas " + std::to_string(total) + " de " + std::to_string(total) + " crónicas, 100%");
  // Some line after the first chronicle finished estimates the time left.
  EXPECT_TRUE(std::any_of(sim.begin(), sim.end(), [](const std::string& l) { return l.find(", faltan ") != std::string::npos; }));
  EXPECT_EQ(opt.back().find(" pasos, 100%") + 12, opt.back().size()) << opt.back();
  EXPECT_EQ(opt.back().rfind("optimizados ", 0), 0u) << opt.back();
}

// The progress line is rewritten in place: a shorter line covers the rest of a longer one with
// blanks, and a report ends the line first.
TEST(CorridaBatch, LineaDeProgresoCubreLaAnteriorMasLarga) {
  std::ostringstream out;
  TTerminalDeCorrida t(out);
  TProgresoCorrida larga;
  larga.tipo = TProgresoCorrida::Tipo::optimizacion;
  larga.hechos = 1;
  larga.total = 52;
  larga.fraccionDelPaso = 0.5;
  larga.segundosRestantes = 1234.0;
  t.Progreso(larga);
  TProgresoCorrida corta;
  corta.tipo = TProgresoCorrida::Tipo::simulacion;
  corta.total = 3;
  t.Progreso(corta);
  const std::string texto = out.str();
  const size_t r = texto.rfind('\r');
  ASSERT_NE(r, std::string::npos) << texto;
  const std::string primera = texto.substr(1, r - 1), ultima = texto.substr(r + 1);
  EXPECT_EQ(primera, "optimizando paso 51 de 52, 2%, 50% del paso, faltan 1234 s");
  EXPECT_EQ(ultima.substr(0, ultima.find_last_not_of(' ') + 1), "simuladas 0 de 3 crónicas, 0%");
  EXPECT_EQ(ultima.size(), primera.size()) << "'" << ultima << "'";
  t.Reportar("una línea");
  EXPECT_EQ(out.str().substr(texto.size()), "\nuna línea\n");
}

// Several threads print the same three figures as one.
TEST(CorridaBatch, ConHilosLasMismasCifras) {
  const std::string kEjemplo = copiaDe("ejemplo_termico.sla", "batch_hilos");
  const Salida uno = Correr({"sala=" + kEjemplo, "hilos=0"});
  const Salida tres = Correr({"sala=" + kEjemplo, "hilos=3", "tareas=5"});
  ASSERT_EQ(uno.codigo, 0) << uno.err;
  ASSERT_EQ(tres.codigo, 0) << tres.err;
  EXPECT_EQ(tres.out, uno.out);
}
