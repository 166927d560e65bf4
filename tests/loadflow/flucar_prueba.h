// Helpers of the load-flow tests: RAW texts written to a temporary folder, the fixtures folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "loadflow/uflucar.h"

inline std::string FixtureFlucar(const std::string& nombre) {
  return std::string(TARVEX_FIXTURES) + "/loadflow/" + nombre;
}

// A network case read from a RAW text.
inline std::unique_ptr<TSalaFlucar> LeerSalaDeTexto(const std::string& texto) {
  auto s = std::make_unique<TSalaFlucar>();
  std::istringstream f(texto);
  s->LeerRaw(f, "prueba.raw");
  return s;
}

// A fresh folder under the test home, emptied.
inline std::filesystem::path CarpetaDePrueba(const std::string& nombre) {
  const char* home = std::getenv("TARVEX_HOME");
  std::filesystem::path p = std::filesystem::path(home ? home : "/tmp") / "loadflow" / nombre;
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

inline std::string LeerArchivoDePrueba(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Sections after the generators of a revision-33 file with one zone and no other data.
inline std::string ColaRev33(const std::string& ramas, const std::string& trafos = "",
                             const std::string& zonas = "1,'Z1'\n") {
  return ramas + "0 / END OF BRANCH\n" + trafos + "0 / END OF TRANSFORMER\n0 / AREA\n0 / 2TDC\n0 / VSC\n0 / IMP\n"
         "0 / MTDC\n0 / MSL\n" + zonas + "0 / ZONE\n0 / IAT\n0 / OWNER\n0 / FACTS\n";
}

// Every term of J, p's Jacobian (by rows) at the free values X, against central differences of the
// residuals with step h; the largest difference. p is left at the last point evaluated.
inline double CompararJacobianoConDiferencias(TProblema& p, const std::vector<double>& X,
                                              const std::vector<double>& J, double h = 1e-6) {
  const size_t m = X.size();
  std::vector<double> Fp(m), Fm(m);
  double peor = 0.0;
  for (size_t k = 0; k < m; ++k) {
    std::vector<double> Xp = X, Xm = X;
    Xp[k] += h;
    Xm[k] -= h;
    p.AsignarLibres(Xp);
    p.CalcularResiduos(Fp);
    p.AsignarLibres(Xm);
    p.CalcularResiduos(Fm);
    for (size_t i = 0; i < m; ++i) {
      const double fd = (Fp[i] - Fm[i]) / (2 * h);
      const double an = J[i * m + k];
      EXPECT_NEAR(an, fd, 1e-6 * (1.0 + std::fabs(fd))) << "fila " << i + 1 << " columna " << k + 1;
      peor = std::max(peor, std::fabs(an - fd));
    }
  }
  return peor;
}
