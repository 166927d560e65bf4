// The thermal-fleet example optimised and simulated by the batch program with one thread and with
// several (same figures), and the commitment of its plants, the combined cycle's steam/gas ratio
// and the biomass stock checked from the results file.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/app/corrida_ejemplo.h"

namespace {

using namespace corrida_ejemplo;

// A copy of the example with a coarser reservoir grid: the optimisation is the cost of the run, and
// the checks are on the commitment of the simulated chronicles, which any policy must respect.
std::string copiaDe(const std::string& nombre) {
  return CopiarCaso(CarpetaEjemplos() / "ejemplo_parque_termico.sla", CarpetaDePrueba("tarvex_parque"), nombre,
                    [](std::string& texto) { Reemplazar(texto, "NDisc= 11;", "NDisc= 3;"); });
}

Salida correr(const std::string& nombre, const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"sala=" + copiaDe(nombre), "escenario=Base", "optimizar=1"};
  args.insert(args.end(), extra.begin(), extra.end());
  return Correr(args);
}

using Resultados = ResultadosPorNombre;

constexpr double kTol = 1e-4;

}  // namespace

TEST(ParqueTermico, OptimizadoYSimuladoConUnoYVariosHilosYCompromisoCorrecto) {
  const Salida uno = correr("parque_1", {"hilos=0"});
  ASSERT_EQ(uno.codigo, 0) << uno.err;
  const Salida varios = correr("parque_3", {"hilos=3", "tareas=7"});
  ASSERT_EQ(varios.codigo, 0) << varios.err;
  EXPECT_EQ(Cifras(varios.out), Cifras(uno.out));

  const Resultados r(uno.carpeta + "quoral_31_Base_d00001a00010h0.xlt");
  ASSERT_EQ(r.durpos.size(), 3u);
  ASSERT_EQ(r.cronicas.size(), 10u);
  const double H = r.durpos[0] + r.durpos[1] + r.durpos[2];
  auto P = [](const std::map<std::string, double>& paso, const std::string& planta, int k) {
    return paso.at(planta + ".P_P" + std::to_string(k + 1));
  };
  // Within [x PMin, x PMax] in every block: never below the minimum while on, nothing while off.
  auto entre = [&](double p, double x, double pmin, double pmax) {
    EXPECT_GE(p, x * pmin - kTol * pmax) << "x= " << x;
    EXPECT_LE(p, x * pmax + kTol * pmax) << "x= " << x;
  };
  int arranques = 0, paradas = 0, motorFalla = 0, motorRepara = 0, onOffPorPaso = 0, bloquesApagados = 0;
  int rigidaArranques = 0, rigidaParadas = 0, rigidaSinDisponibilidad = 0, vaporLimitado = 0, biomasaQuema = 0;
  constexpr double kEc = 200000.0 / 8760 * 168, kEAmax = 2 * 200000.0 / 12;
  for (const auto& pasos : r.cronicas) {
    ASSERT_EQ(pasos.size(), 25u);
    // Minimum up (3) and down (2) steps, counting from the initial counter (1: on for one step).
    // A running machine that draws no availability (it takes no part: cv_Spot 10000) may stop early.
    int x = 1;
    for (const auto& paso : pasos) {
      const bool on = paso.at("Rigida.NMaqsDespachadas_EstePaso") == 1;
      const bool fuera = paso.at("Rigida.cv_Spot_P1") == 10000;
      double app = 0;
      if (x >= 1 && !on) {
        EXPECT_TRUE(x >= 3 || fuera) << "parada tras " << x << " pasos encendida";
        rigidaParadas += x >= 3;
        rigidaSinDisponibilidad += x < 3;
        app = 5000;
      } else if (x <= 0 && on) {
        EXPECT_GE(1 - x, 2) << "arranque tras " << 1 - x << " pasos apagada";
        ++rigidaArranques;
        app = 1000 + 30000;
      } else {
        app = on ? 1000 : 0;
      }
      EXPECT_NEAR(paso.at("Rigida.CostoAPP"), app, 1e-6);
      EXPECT_NEAR(paso.at("Rigida.cdp"), paso.at("Rigida.CostoVariable") + app, 1e-6 * paso.at("Rigida.cdp") + 1e-6);
      for (int k = 0; k < 3; ++k) entre(P(paso, "Rigida", k), on ? 1 : 0, 50, 120);
      x = on ? (x >= 1 ? x + 1 : 1) : (x >= 1 ? 0 : x - 1);
    }
    for (size_t t = 0; t < pasos.size(); ++t) {
      const auto& paso = pasos[t];
      // Combined cycle: the gas and steam outputs of each block from its output and its cost
      // (gas 3200 USD/h per turbine at its 40 MW minimum and 90 USD/MWh above; steam 100 USD/h
      // per turbine at its 20 MW minimum and 3 above); the steam output at most half the gas output.
      for (int k = 0; k < 3; ++k) {
        const std::string b = "_P" + std::to_string(k + 1);
        const double nTG = paso.at("Combinado.NDespachadasTGs" + b), nTV = paso.at("Combinado.NDespachadasTVs" + b);
        const double p = P(paso, "Combinado", k);
        if (nTG == 0) {
          EXPECT_EQ(p, 0.0);
          continue;
        }
        const double R = p - nTG * 40 - nTV * 20;
        const double C = paso.at("Combinado.Costo" + b) / r.durpos[static_cast<size_t>(k)] - nTG * 3200 - nTV * 100;
        const double bTG = (C - 3 * R) / 87, bTV = R - bTG;
        const double gas = nTG * 40 + bTG, vapor = nTV * 20 + bTV;
        EXPECT_GE(bTG, -0.1);
        EXPECT_LE(bTG, nTG * 60 + 0.1);
        EXPECT_GE(bTV, -0.1);
        EXPECT_LE(bTV, nTV * 60 + 0.1);
        EXPECT_LE(vapor, 0.5 * gas + 0.1) << "paso " << t << " poste " << k;
        vaporLimitado += nTV > 0 && vapor > 0.5 * gas - 0.1;
      }
      // Biomass: the stock within [0, EAmax] and its balance closed every step.
      const double X = paso.at("Biomasa.X_EA");
      EXPECT_GE(X, -0.5);
      EXPECT_LE(X, kEAmax + 0.5);
      const double quemada = paso.at("Biomasa.EnergiaDespachada_DOP"), vertida = paso.at("Biomasa.EnergiaVertida_TOP");
      EXPECT_NEAR(quemada, paso.at("Biomasa.NMaquinasDespachadas") * 20 * H, 1e-6);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(P(paso, "Biomasa", k), paso.at("Biomasa.NMaquinasDespachadas") * 20, 1e-6);
      EXPECT_NEAR(paso.at("Biomasa.Pagos_TOP"), kEc * 10 + (quemada + vertida) * 20, 1.0);
      biomasaQuema += quemada > 0;
      if (t + 1 < pasos.size()) {
        EXPECT_NEAR(X + kEc, quemada + vertida + pasos[t + 1].at("Biomasa.X_EA"), 1.0) << t;
      }
    }
    EXPECT_EQ(pasos[0].at("Vapor.NMaqsDespachadas"), 1.0);  // on when the chronicle starts
    EXPECT_EQ(pasos[0].at("Motor.NMaqsDisponibles"), 1.0);  // available when the chronicle starts
    for (size_t t = 0; t < pasos.size(); ++t) {
      const auto& paso = pasos[t];
      // On/off per step: one count for the whole step.
      const double xc = paso.at("Ciclo.NMaqsDespachadas");
      EXPECT_GE(xc, 0);
      EXPECT_LE(xc, 2);
      onOffPorPaso += xc > 0;
      for (int k = 0; k < 3; ++k) entre(P(paso, "Ciclo", k), xc, 80, 200);
      // On/off per block.
      for (int k = 0; k < 3; ++k) {
        const double a = paso.at("Turbina.NMaqsDespachadas_P" + std::to_string(k + 1));
        EXPECT_LE(a, 3);
        bloquesApagados += a == 0;
        entre(P(paso, "Turbina", k), a, 30, 100);
      }
      // Repair state: 0 or 1; a failed unit produces nothing and earns no capacity payment.
      const double s = paso.at("Motor.NMaqsDisponibles");
      ASSERT_TRUE(s == 0 || s == 1);
      for (int k = 0; k < 3; ++k) entre(P(paso, "Motor", k), s, 0, 80);
      EXPECT_NEAR(paso.at("Motor.Ingreso_PorDisponibilidad"), s * 80 * H * 1.0, 1e-6);
      if (t + 1 < pasos.size()) {
        const double s2 = pasos[t + 1].at("Motor.NMaqsDisponibles");
        motorFalla += s == 1 && s2 == 0;
        motorRepara += s == 0 && s2 == 1;
      }
      // Start-up plant: A is this step's published count, x the next step's.
      if (t + 1 == pasos.size()) continue;
      const double A = paso.at("Vapor.NMaqsDespachadas"), x = pasos[t + 1].at("Vapor.NMaqsDespachadas");
      double sobreMinimo = 0;
      for (int k = 0; k < 3; ++k) {
        entre(P(paso, "Vapor", k), x, 60, 150);
        sobreMinimo += (P(paso, "Vapor", k) - x * 60) * r.durpos[static_cast<size_t>(k)];
      }
      const double esperado = x * 95 * 60 * H + sobreMinimo * 105 + (x > A ? 40000 : 0) + (x < A ? 8000 : 0);
      EXPECT_NEAR(paso.at("Vapor.cdp"), esperado, kTol * std::max(1.0, esperado)) << "A= " << A << " x= " << x;
      arranques += x > A;
      paradas += x < A;
    }
  }
  // The example exercises every case it checks.
  EXPECT_GT(arranques, 0);
  EXPECT_GT(paradas, 0);
  EXPECT_GT(motorFalla, 0);
  EXPECT_GT(motorRepara, 0);
  EXPECT_GT(onOffPorPaso, 0);
  EXPECT_GT(bloquesApagados, 0);
  EXPECT_GT(rigidaArranques, 0);
  EXPECT_GT(rigidaParadas, 0);
  EXPECT_GT(rigidaSinDisponibilidad, 0);
  EXPECT_GT(vaporLimitado, 0);
  EXPECT_GT(biomasaQuema, 0);
}
