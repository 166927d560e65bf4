// Helpers of the load-flow tests: RAW texts written to a temporary folder, the fixtures folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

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
