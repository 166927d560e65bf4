// The binational example under examples/: optimised and simulated by the batch program with one
// thread and with several (same figures), and its balances checked from the results file: the
// water balance closes every step, the share respects the home-energy row and moves toward 0 when
// the plant spills, and the partner never gets more than the plant can produce. The partner's
// hourly purchases are records written beside the copy of the case (replayed when simulating).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/uCorridaBatch.h"
#include "tests/hydro_renewables/compras_binacional_prueba.h"

namespace {

const std::string kEjemplo = std::string(TARVEX_FIXTURES) + "/../../examples/ejemplo_binacional.sla";

std::string copiaDe(const std::string& nombre) {
  const auto dir = std::filesystem::temp_directory_path() / ("tarvex_binacional_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto destino = dir / (nombre + ".sla");
  std::filesystem::copy_file(kEjemplo, destino, std::filesystem::copy_options::overwrite_existing);
  compras_binacional::EscribirComprasEjemploBinacional(dir.string());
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

std::string carpetaDe(const Salida& s) {
  const auto p = s.out.find("Resultados en: ");
  if (p == std::string::npos) return {};
  std::string c = s.out.substr(p + 15);
  while (!c.empty() && (c.back() == '\n' || c.back() == '\r')) c.pop_back();
  return c;
}

std::vector<std::string> campos(const std::string& linea) {
  std::vector<std::string> v;
  std::string x;
  std::istringstream in(linea);
  while (std::getline(in, x, '\t')) v.push_back(x);
  return v;
}

// The results file as chronicles of steps; columns by "owner/name".
struct Resultados {
  std::map<std::string, size_t> columna;
  std::vector<std::vector<std::vector<double>>> cronicas;  // [chronicle][step][column]

  double v(size_t c, size_t p, const std::string& clave) const {
    const auto it = columna.find(clave);
    if (it == columna.end()) throw std::runtime_error("sin columna " + clave);
    return cronicas[c][p][it->second];
  }
};

Resultados leer(const std::string& archivo) {
  std::ifstream in(archivo, std::ios::binary);
  Resultados r;
  std::string linea;
  std::vector<std::vector<std::string>> cab;
  while (std::getline(in, linea)) {
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    if (linea.rfind("CRONICA:", 0) == 0) {
      r.cronicas.emplace_back();
      cab.clear();
      for (int i = 0; i < 4 && std::getline(in, linea); ++i) {
        if (!linea.empty() && linea.back() == '\r') linea.pop_back();
        cab.push_back(campos(linea));
      }
      r.columna.clear();
      for (size_t j = 2; j < cab[0].size() && j < cab[2].size(); ++j) r.columna[cab[0][j] + "/" + cab[2][j]] = j;
      continue;
    }
    if (r.cronicas.empty() || linea.empty() || !std::isdigit(static_cast<unsigned char>(linea[0]))) continue;
    const auto f = campos(linea);
    std::vector<double> fila(f.size(), 0.0);
    for (size_t j = 2; j < f.size(); ++j) fila[j] = std::stod(f[j]);
    r.cronicas.back().push_back(std::move(fila));
  }
  return r;
}

std::string cifras(const std::string& t) {
  const auto p = t.find("CF_VE[MUSD]: ");
  const auto q = t.find("Resultados en: ");
  return p == std::string::npos ? t : t.substr(p, q - p);
}

TEST(EjemploBinacional, OptimizadoYSimuladoConUnoYVariosHilosYBalancesDelArchivo) {
  const Salida uno = correr({"sala=" + copiaDe("binacional_1"), "escenario=Base", "optimizar=1", "hilos=0"});
  ASSERT_EQ(uno.codigo, 0) << uno.err;
  const Salida varios = correr({"sala=" + copiaDe("binacional_3"), "escenario=Base", "optimizar=1", "hilos=3"});
  ASSERT_EQ(varios.codigo, 0) << varios.err;
  EXPECT_EQ(cifras(varios.out), cifras(uno.out));

  const std::string carpeta = carpetaDe(uno);
  std::string archivo;
  for (const auto& e : std::filesystem::directory_iterator(carpeta))
    if (e.path().filename().string().rfind("quoral_", 0) == 0) archivo = e.path().string();
  ASSERT_FALSE(archivo.empty());
  const Resultados r = leer(archivo);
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
