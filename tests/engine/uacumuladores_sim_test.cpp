/*
 * Checks how TAcumuladores_Sim turns the costs of simulated chronicles into a mean, VaR, CVaR and
 * a report file. The tests store costs in USD through AcumularCronica, whose last argument tells
 * whether the chronicle was completed, and read results in MUSD. Only completed chronicles enter
 * the statistics, so the cases cover full, stopped and empty runs. The file tests also check that
 * a report is put in place without leaving a temporary behind, whether writing succeeds or fails.
 */
#include "engine/uacumuladores_sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>

#include "model/uglobs.h"
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

// Binary reading keeps the \r\n line ends that the report comparisons include.
std::string leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

fs::path carpetaTemporal(const std::string& nombre) {
  fs::path d = CarpetaDePruebas() / ("tarvex_acum_" + nombre + "_" + std::to_string(getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// Costs 1..n MUSD stored in a shuffled chronicle order; every chronicle completed.
TAcumuladores_Sim conCostos(const std::vector<NReal>& musd) {
  TAcumuladores_Sim a(nullptr, static_cast<int32_t>(musd.size()));
  // The position in musd is the chronicle number. Utility and future cost are zero, so each total
  // equals its direct cost.
  for (size_t k = 0; k < musd.size(); ++k) a.AcumularCronica(static_cast<int32_t>(k), musd[k] * 1e6, 0.0, 0.0, true);
  return a;
}

// The fixed seed repeats the order from run to run with one standard library. Another library may
// shuffle differently, but the expected indicators do not depend on the order.
std::vector<NReal> uno_a_n_barajado(int n) {
  std::vector<NReal> v(static_cast<size_t>(n));
  std::iota(v.begin(), v.end(), 1.0);
  std::mt19937 g(7);
  std::shuffle(v.begin(), v.end(), g);
  return v;
}

}  // namespace

TEST(TAcumuladores_Sim, IndicadoresPorTablaDeCasos) {
  struct Caso {
    const char* nombre;
    std::vector<NReal> costos;  // MUSD
    NReal ve, VaR, CVaR;
  };
  const std::vector<Caso> casos = {
      {"iguales", std::vector<NReal>(37, 12.5), 12.5, 12.5, 12.5},
      {"una", {4.0}, 4.0, 4.0, 4.0},
      // t = 19 x 0.95 = 18.05: 0.95 x 19 + 0.05 x 20; c = 18: mean of 19 and 20.
      {"veinte", uno_a_n_barajado(20), 10.5, 19.05, 19.5},
      // t = 99 x 0.95 = 94.05: 0.95 x 95 + 0.05 x 96; c = 94: mean of 95..100.
      {"cien", uno_a_n_barajado(100), 50.5, 95.05, 97.5},
      // t = 0.95: 0.05 x 1 + 0.95 x 3; c = trunc(1.449) = 1: the largest.
      {"dos", {3.0, 1.0}, 2.0, 2.9, 3.0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto a = conCostos(c.costos);
    NReal ve, VaR, CVaR;
    a.CalcularIndicadores(ve, VaR, CVaR);
    EXPECT_NEAR(ve, c.ve, 1e-12);
    EXPECT_NEAR(VaR, c.VaR, 1e-9);
    EXPECT_NEAR(CVaR, c.CVaR, 1e-12);
    // CalcularIndicadores sorts costo in place, so after the call an index there no longer
    // identifies a chronicle.
    EXPECT_TRUE(std::is_sorted(a.costo.begin(), a.costo.end()));
    EXPECT_FALSE(a.Parcial());
  }
}

TEST(TAcumuladores_Sim, ReporteConTablaAuxiliarCoincideConElArchivoDeReferencia) {
  TGlobs g;
  g.tasaDeActualizacion = 0.12;
  TAcumuladores_Sim a(&g, 3);
  // USD: direct cost, utility, discounted final future cost; then the auxiliary one.
  a.AcumularCronica(0, 2.5e6, 1.0e5, 5.0e5, true);
  a.AcumularCronica(1, 1.0e6, 0.0, 2.5e5, true);
  a.AcumularCronica(2, 4.0e6, 2.5e5, -1.5e6, true);
  a.AcumularCronicaAux(0, 1.0e6);
  a.AcumularCronicaAux(1, 0.0);
  a.AcumularCronicaAux(2, 3.0e6);
  const fs::path d = carpetaTemporal("golden");
  const fs::path f = d / "simcosto_31x3_base.xlt";
  // The returned mean adds direct and final future cost and leaves utility out: 2.5 + 0.5, 1.0 +
  // 0.25 and 4.0 - 1.5 give 6.75 / 3 = 2.25 MUSD.
  EXPECT_DOUBLE_EQ(a.EscribirReporte(f.string()), (3.0 + 1.25 + 2.5) / 3.0);
  EXPECT_EQ(leer(f), leer(fs::path(TARVEX_FIXTURES) / "uacumuladores_sim" / "simcosto_31x3_base.xlt"));
  EXPECT_EQ(std::distance(fs::directory_iterator(d), fs::directory_iterator()), 1);  // no temporary left
  fs::remove_all(d);
}

TEST(TAcumuladores_Sim, SinTablaAuxiliarLasLineasAuxiliaresValenCero) {
  auto a = conCostos({2.0, 1.0});
  const std::string t = a.TextoReporte();
  EXPECT_NE(t.find(" 0.0000000000000000E+000\t[MUSD]\tCosto auxiliar esperado (cdp+CFaux)\r\n"), std::string::npos);
  EXPECT_NE(t.find("(cdp+CFAux) por cróncia [MUSD] (Ordenado): \t 0.0000000000000000E+000\t 0.0000000000000000E+000\r\n"),
            std::string::npos);
  // The costs went in as 2 and 1, so this line also shows that the report sorts them.
  EXPECT_NE(t.find("(cdp+CF) por cróncia [MUSD] (Ordenado): \t 1.0000000000000000E+000\t 2.0000000000000000E+000\r\n"),
            std::string::npos);
}

// A run stopped during chronicle 7 of 10: chronicle 7 is valued with the steps it ran, 8 to 10
// never ran. Only the six completed chronicles count, and the report says it is partial.
TEST(TAcumuladores_Sim, SimulacionDetenidaCuentaSoloCronicasCompletas) {
  TAcumuladores_Sim a(nullptr, 10);
  for (int k = 0; k < 6; ++k) a.AcumularCronica(k, (k + 1) * 1e6, 0.0, 0.0, true);
  // Index 6 is the seventh chronicle. Its false flag keeps the cost out of the statistics,
  // although the value is stored.
  a.AcumularCronica(6, 0.3e6, 0.0, 0.0, false);
  EXPECT_TRUE(a.Parcial());
  EXPECT_EQ(a.NCronicasCompletas(), 6);
  const std::string t = a.TextoReporte();
  NReal ve, VaR, CVaR;
  a.CalcularIndicadores(ve, VaR, CVaR);
  EXPECT_DOUBLE_EQ(ve, 3.5);
  // Among the sorted costs 1 to 6, t = 4.75 lies between index 4 (5 MUSD) and index 5 (6 MUSD),
  // giving 5.75.
  EXPECT_NEAR(VaR, 0.25 * 5 + 0.75 * 6, 1e-12);  // t = 5 x 0.95 = 4.75
  EXPECT_DOUBLE_EQ(CVaR, 6.0);                    // c = trunc(5.249) = 5: the largest
  EXPECT_NE(t.find(" 3.5000000000000000E+000\t[MUSD]\tCosto esperado\r\n"), std::string::npos);
  EXPECT_NE(t.find("directos por cróncia [MUSD]: \t 1.0000000000000000E+000\t 2.0000000000000000E+000\t"
                   " 3.0000000000000000E+000\t 4.0000000000000000E+000\t 5.0000000000000000E+000\t"
                   " 6.0000000000000000E+000\r\n"),
            std::string::npos);
  // This is how 0.3 MUSD would be printed if the stopped chronicle had reached the report.
  EXPECT_EQ(t.find("3.0000000000000000E-001"), std::string::npos) << "the stopped chronicle is left out";
  EXPECT_TRUE(t.ends_with("\r\nSIMULACION PARCIAL: estadisticas sobre 6 de 10 crónicas completas.\r\n"));
  // The slots keep chronicle order for the entries the report does not sort.
  EXPECT_DOUBLE_EQ(a.costoDirecto[6], 0.3e6);
}

TEST(TAcumuladores_Sim, SinCronicaCompletaSoloLaLineaDeError) {
  // Both sizes leave no completed chronicle: 0 has no slots at all, and 4 has slots but only one
  // unfinished entry.
  for (int n : {0, 4}) {
    SCOPED_TRACE(n);
    TAcumuladores_Sim a(nullptr, n);
    if (n > 0) a.AcumularCronica(0, 5e6, 0.0, 0.0, false);
    const fs::path d = carpetaTemporal("vacia");
    const fs::path f = d / "simcosto.xlt";
    EXPECT_EQ(a.EscribirReporte(f.string()), 0.0);
    EXPECT_EQ(leer(f), "--- ERRRO --- NCronicas: 0\r\n");
    // Starting from -1 shows that the method writes the zeros itself and does not just leave its
    // arguments untouched.
    NReal ve = -1, VaR = -1, CVaR = -1;
    a.CalcularIndicadores(ve, VaR, CVaR);
    EXPECT_EQ(ve, 0.0);
    EXPECT_EQ(VaR, 0.0);
    EXPECT_EQ(CVaR, 0.0);
    fs::remove_all(d);
  }
}

TEST(TAcumuladores_Sim, ArchivoQueNoSePuedeCrearFallaSinDejarNada) {
  auto a = conCostos({1.0});
  const fs::path d = carpetaTemporal("falla");
  // The parent folder is missing and EscribirReporte does not create it, so the call throws and d
  // stays empty.
  EXPECT_THROW(a.EscribirReporte((d / "no_existe" / "simcosto.xlt").string()), std::runtime_error);
  EXPECT_TRUE(fs::is_empty(d));
  // A failed rename (the target is a folder) keeps what was there and removes the temporary.
  fs::create_directories(d / "ocupado.xlt" / "x");
  EXPECT_THROW(a.EscribirReporte((d / "ocupado.xlt").string()), std::runtime_error);
  // The single entry left is the occupied folder, so the temporary is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(d), fs::directory_iterator()), 1);
  fs::remove_all(d);
}

TEST(TAcumuladores_Sim, FreeVaciaLosArreglos) {
  auto a = conCostos({1.0, 2.0});
  a.Free();
  // Free resets the count along with the arrays, so the two still agree afterwards.
  EXPECT_EQ(a.NCronicas, 0);
  EXPECT_TRUE(a.costo.empty());
  EXPECT_TRUE(a.completa.empty());
}
