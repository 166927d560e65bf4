// The binational example under examples/: optimised and simulated by the batch program with one
// thread and with several (same figures), and its balances checked from the results file: the
// water balance closes every step, the share respects the home-energy row and moves toward 0 when
// the plant spills, and the partner never gets more than the plant can produce. The partner's
// hourly purchases are records written beside the copy of the case (replayed when simulating).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/app/corrida_ejemplo.h"
#include "ejemplos/compras_binacional.h"

namespace {

using namespace corrida_ejemplo;

std::string copiaDe(const std::string& nombre) {
  const fs::path dir = CarpetaDePrueba("tarvex_binacional");
  const std::string destino = CopiarCaso(CarpetaEjemplos() / "ejemplo_binacional.sla", dir, nombre);
  compras_binacional::EscribirComprasEjemploBinacional(dir.string());
  return destino;
}

TEST(EjemploBinacional, OptimizadoYSimuladoConUnoYVariosHilosYBalancesDelArchivo) {
  const Salida uno = Correr({"sala=" + copiaDe("binacional_1"), "escenario=Base", "optimizar=1", "hilos=0"});
  ASSERT_EQ(uno.codigo, 0) << uno.err;
  const Salida varios = Correr({"sala=" + copiaDe("binacional_3"), "escenario=Base", "optimizar=1", "hilos=3"});
  ASSERT_EQ(varios.codigo, 0) << varios.err;
  EXPECT_EQ(Cifras(varios.out), Cifras(uno.out));

  const std::vector<fs::path> archivos = ArchivosQuoral(uno.carpeta);
  ASSERT_FALSE(archivos.empty());
  const ResultadosPorColumna r(archivos.back());
  ASSERT_EQ(r.cronicas.size(), 10u);

  // Data of the example: blocks of the week and its seconds.
  const double dur[3] = {10, 40, 118};
  const double T = 168 * 3600.0;
  const std::string b = "Binacional/";
  int vertidos = 0;
  double energiaAg = 0, energiaUy = 0;
  for (size_t c = 0; c < r.cronicas.size(); ++c) {
    ASSERT_EQ(r.cronicas[c].size(), 52u);
    for (size_t p = 0; p < r.cronicas[c].size(); ++p) {
      SCOPED_TRACE("cronica " + std::to_string(c + 1) + ", paso " + std::to_string(p + 1));
      const auto v = [&](const std::string& n) { return r.v(c, p, b + n); };
      // Water: V next = V without outflow - turbined - spilled, within the volume row's floor.
      const double Vs = v("Vs_SinErogado"), Vn = v("Vsiguiente");
      EXPECT_NEAR(Vn, Vs - v("VTurbinado") - v("VVertido"), 0.01);
      // The lake spills rather than rise above V_max (2200 hm3 at hmax).
      EXPECT_LE(Vn, 2200.0 + 1e-6);
      EXPECT_NEAR(v("VTurbinado"), v("QTurbinado") * T / 1e6, 0.05 * T / 1e6 + 1e-3);
      if (p > 0) {
        EXPECT_NEAR(r.v(c, p - 1, b + "Vsiguiente") + v("QAportesP") * T / 1e6, Vs, 0.05 * T / 1e6 + 1e-3);
      }
      // The share: row 1 bounds the plant's energy, so DEE next >= DEE + 2 E_Ag - R, which is
      // -(Eutil + Eap) unless the row's constant was raised to E_Ag + 10.
      const double dee = v("DEE"), eAg = v("E_Ag"), R = v("CotaEnergiaUy");
      const double escala = 1e-5 * (std::abs(R) + std::abs(dee)) + 1.0;
      const double sinVertido = v("DEEsiguienteSinVertido"), siguiente = v("DEEsiguiente");
      EXPECT_GE(sinVertido, dee + 2 * eAg - R - escala);
      if (R > eAg + 10 + escala) {
        EXPECT_GE(sinVertido, -(v("Eutil") + v("EAportes")) - escala);
      }
      // A spill above 0.1 hm3 moves the share toward 0 without crossing it; a smaller one not at all.
      if (v("VVertido") > 0.1 + 1e-3) {
        ++vertidos;
        EXPECT_LE(std::abs(siguiente), std::abs(sinVertido) + escala);
        EXPECT_GE(siguiente * sinVertido, -escala * escala);
      } else if (v("VVertido") < 0.1 - 1e-3) {
        EXPECT_NEAR(siguiente, sinVertido, escala);
      }
      if (p + 1 < r.cronicas[c].size()) {
        EXPECT_NEAR(r.v(c, p + 1, b + "DEE"), siguiente, escala + 0.05);
      }
      // The partner never gets more than the plant can produce.
      const double pc = v("Pcentral");
      double eUy = 0, eAgBloques = 0;
      for (int k = 1; k <= 3; ++k) {
        const std::string s = "_P" + std::to_string(k);
        const double pAg = v("P_Ag_despachada" + s);
        EXPECT_GE(pAg, -1e-6);
        EXPECT_LE(pAg, pc + 0.05 + 1e-6);
        EXPECT_NEAR(v("P" + s), pAg + v("P_Uy_despachada" + s), 0.1);
        eAgBloques += pAg * dur[k - 1];
        eUy += v("P_Uy_despachada" + s) * dur[k - 1];
      }
      EXPECT_NEAR(eAgBloques, eAg, 0.05 * 168 + 1e-3);
      energiaAg += eAg;
      energiaUy += eUy;
    }
  }
  // Both countries really take energy from the plant; the partner's is its weekly profile
  // (5810 MWh) plus the purchases, which differ from one chronicle to the next.
  EXPECT_GT(energiaAg / (10 * 52), 5810.0 + 1000.0);
  EXPECT_NE(r.v(0, 0, b + "E_Ag"), r.v(1, 0, b + "E_Ag"));
  EXPECT_GT(energiaUy, 0.0);
  // The wet season fills the lake: the spill rule above really runs.
  EXPECT_GT(vertidos, 10);
}

}  // namespace
