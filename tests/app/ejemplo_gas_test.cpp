// The gas-network example optimised and simulated by the batch program with one thread and with
// several (same figures); its gas balances, LNG stock and plant conversions checked from the
// results file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ejemplos/datos_horarios.h"
#include "tests/app/cifras_de_referencia.h"
#include "tests/app/corrida_ejemplo.h"

namespace {

using namespace corrida_ejemplo;

std::string copiaDe(const std::string& nombre) {
  const fs::path dir = CarpetaDePrueba("tarvex_gas");
  fs::copy_file(CarpetaEjemplos() / "ejemplo_gas_industria.bin", dir / "ejemplo_gas_industria.bin",
                fs::copy_options::overwrite_existing);
  return CopiarCaso(CarpetaEjemplos() / "ejemplo_gas.sla", dir, nombre);
}

Salida correr(const std::string& nombre, const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"sala=" + copiaDe(nombre), "escenario=Base", "optimizar=1"};
  args.insert(args.end(), extra.begin(), extra.end());
  return Correr(args);
}

using Resultados = ResultadosPorNombre;

// Published values carry 6 significant digits.
void cierra(const std::vector<double>& terminos, const std::string& que) {
  double suma = 0, escala = 1;
  for (double t : terminos) {
    suma += t;
    escala = std::max(escala, std::abs(t));
  }
  EXPECT_NEAR(suma, 0.0, 2e-5 * escala * static_cast<double>(terminos.size())) << que;
}

// Case data of the example.
constexpr double kPCI_MW_Q = 0.75 * 48e6 / 1e6;  // MW per m3/s of the fuel
constexpr double kVmin = 10000, kVmax = 200000, kCargo = 120000;
constexpr double kRenRegas = 1 - 0.00176;
constexpr double kSegundos = 168 * 3600;
constexpr double kConsumoPropio = kSegundos * 0.67 / 610;

}  // namespace

TEST(EjemploGas, OptimizadoYSimuladoConUnoYVariosHilosYBalancesDelArchivoDeResultados) {
  const Salida uno = correr("gas_1", {"hilos=0"});
  ASSERT_EQ(uno.codigo, 0) << uno.err;
  const Salida varios = correr("gas_3", {"hilos=3", "tareas=7"});
  ASSERT_EQ(varios.codigo, 0) << varios.err;
  EXPECT_EQ(Cifras(varios.out), Cifras(uno.out));
  cifras_de_referencia::RevisarCifras("gas", uno.out);

  const Resultados r(uno.carpeta + "quoral_27_Base_d00001a00006h0.xlt");
  ASSERT_EQ(r.durpos.size(), 3u);
  ASSERT_EQ(r.cronicas.size(), 6u);
  // The fuel node's price is per million BTU.
  EXPECT_EQ(r.unidades.at("Norte.cmg_P1"), "[USD/MBTU]");
  EXPECT_EQ(r.unidades.at("Centro.cmg_P1"), "[USD/MWh]");

  auto v = [](const std::map<std::string, double>& paso, const std::string& a, const std::string& var, int k) {
    return paso.at(a + "." + var + "_P" + std::to_string(k + 1));
  };
  int descargas = 0, desvios = 0, spots = 0, venteos = 0, pasosTroncal = 0, dualIndisponible = 0, dualVuelve = 0;
  for (const auto& pasos : r.cronicas) {
    ASSERT_EQ(pasos.size(), 25u);
    EXPECT_NEAR(pasos[0].at("Terminal.X_VGNL"), 80000, 1);  // every chronicle starts from the initial stock
    bool dualEstuvoFuera = false;
    for (size_t t = 0; t < pasos.size(); ++t) {
      const auto& p = pasos[t];
      const std::string cuando = "paso " + std::to_string(t + 1);
      double gnlEnviado = 0;
      for (int k = 0; k < 3; ++k) {
        const std::string enBloque = cuando + " bloque " + std::to_string(k + 1);
        // Gas balance of each fuel node and block: supply in, pipeline and plant out at Norte;
        // terminal and pipeline (with its efficiency) in, plants and the demand's net flow at Sur.
        cierra({v(p, "Gasoducto", "Q", k), -v(p, "Troncal", "Q", k), -v(p, "Dual", "QA", k)}, "Norte " + enBloque);
        cierra({v(p, "Terminal", "Q", k), 0.98 * v(p, "Troncal", "Q", k), -v(p, "Ciclo", "QA", k), -v(p, "Dual", "QB", k),
                v(p, "Industria", "Q", k)},
               "Sur " + enBloque);
        // The demand's net flow: unserved steps minus its demand.
        cierra({v(p, "Industria", "Q", k), v(p, "Industria", "QD", k), -v(p, "Industria", "QF1", k),
                -v(p, "Industria", "QF2", k)},
               "Industria " + enBloque);
        // Electrical output = fuel burnt x efficiency x heating value.
        cierra({v(p, "Ciclo", "P", k), -v(p, "Ciclo", "QA", k) * 0.5 * kPCI_MW_Q}, "Ciclo " + enBloque);
        cierra({v(p, "Dual", "P", k), -v(p, "Dual", "QA", k) * 0.45 * kPCI_MW_Q, -v(p, "Dual", "QB", k) * 0.42 * kPCI_MW_Q},
               "Dual " + enBloque);
        // The mix fraction shares the dual plant's capacity.
        const double alfa = v(p, "Dual", "alfa", k);
        EXPECT_LE(v(p, "Dual", "QA", k), alfa * 12 * (1 + 1e-5) + 1e-4) << enBloque;
        EXPECT_LE(v(p, "Dual", "QB", k), (1 - alfa) * 12 * (1 + 1e-5) + 1e-4) << enBloque;
        EXPECT_LE(v(p, "Troncal", "Q", k), 22 + 1e-4);
        pasosTroncal += v(p, "Troncal", "Q", k) > 1e-3;
        gnlEnviado += v(p, "Terminal", "Q", k) * r.durpos[static_cast<size_t>(k)] * 3600 / 610 / kRenRegas;
        // Every step writes cv_Spot: 10000 while unavailable, a price otherwise, never 0.
        const double cv = v(p, "Dual", "cv_Spot", k);
        EXPECT_NE(cv, 0.0) << enBloque;
        if (k == 0) {
          if (cv >= 1e4 - 1e-6) {
            dualEstuvoFuera = true;
            ++dualIndisponible;
          } else if (dualEstuvoFuera) {
            ++dualVuelve;
            dualEstuvoFuera = false;
          }
        }
      }
      // The mean-flow cap of the supply holds over the step.
      double qMedia = 0;
      for (int k = 0; k < 3; ++k) qMedia += v(p, "Gasoducto", "Q", k) * r.durpos[static_cast<size_t>(k)] / 168;
      EXPECT_LE(qMedia, 30 + 1e-3) << cuando;

      // LNG stock within its bounds; cargo unloaded or diverted exactly on schedule steps (every
      // third step from the first), a spot cargo only between them.
      const double X = p.at("Terminal.X_VGNL"), desc = p.at("Terminal.VGNL_Descargado");
      const double desv = p.at("Terminal.VGNL_Desviado"), vert = p.at("Terminal.Vvert");
      const double bog = p.at("Terminal.VGNL_BOG");
      EXPECT_GE(X, kVmin - 1);
      EXPECT_LE(X, kVmax + 1);
      const bool agendado = t % 3 == 0;
      if (agendado) {
        EXPECT_NEAR(desc + desv, kCargo, 1) << cuando;
      } else {
        EXPECT_EQ(desv, 0) << cuando;
      }
      EXPECT_TRUE(desc == 0 || std::abs(desc - kCargo) < 1) << cuando;
      descargas += desc > 0;
      desvios += desv > 0;
      spots += !agendado && desc > 0;
      venteos += vert > 1;
      // Own consumption (clipped above 1.05 times the minimum) and the boil-off, which only the
      // boil-off row sees: it is consumed, sent out or vented.
      const double consumo = std::min(kConsumoPropio, std::max(0.0, X + desc - 1.05 * kVmin));
      EXPECT_GE(consumo + gnlEnviado + vert - bog, -1.0) << cuando;
      if (t + 1 < pasos.size()) {
        const double siguiente = pasos[t + 1].at("Terminal.X_VGNL");
        EXPECT_NEAR(siguiente, X + desc - consumo - gnlEnviado - vert, 2.0 + 2e-5 * (X + desc)) << cuando;
      }
    }
  }
  // The run exercises what it checks.
  EXPECT_GT(descargas, 0);
  EXPECT_GT(desvios, 0);
  EXPECT_GT(pasosTroncal, 0);
  EXPECT_GT(dualIndisponible, 0);
  EXPECT_GT(dualVuelve, 0);
  RecordProperty("desvios", desvios);
  RecordProperty("spots", spots);
  RecordProperty("venteos", venteos);
}

// The base-year file committed beside the case is exactly what its maker writes.
TEST(EjemploGas, ArchivoDelAnioBaseEsElDeSuGenerador) {
  const fs::path dir = CarpetaDePrueba("tarvex_gas_bin");
  const std::string hecho = (dir / "ejemplo_gas_industria.bin").string();
  datos_horarios::EscribirIndustriaEjemploGas(hecho);
  const std::string esperado = LeerTexto(CarpetaEjemplos() / "ejemplo_gas_industria.bin"), obtenido = LeerTexto(hecho);
  EXPECT_EQ(obtenido.size(), 16u + 8 * 8784u);
  EXPECT_TRUE(obtenido == esperado) << "the committed file differs from its maker's";
  fs::remove_all(dir);
}
