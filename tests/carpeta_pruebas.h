// The scratch folder of a test program: one folder of the process under the system's temporary
// folder, made on first use and removed with everything in it when the program ends, so that
// runs leave nothing behind. TARVEX_CONSERVAR_PRUEBAS=1 keeps it to look at afterwards.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

inline const std::filesystem::path& CarpetaDePruebas() {
  struct Raiz {
    std::filesystem::path ruta;
    pid_t duenio = ::getpid();  // a forked child that exits must not remove its parent's folder
    Raiz()
        : ruta(std::filesystem::temp_directory_path() / ("tarvex_pruebas_" + std::to_string(::getpid()))) {
      std::filesystem::create_directories(ruta);
    }
    ~Raiz() {
      const char* conservar = std::getenv("TARVEX_CONSERVAR_PRUEBAS");
      if (::getpid() != duenio || (conservar != nullptr && std::string(conservar) == "1")) return;
      std::error_code ec;
      std::filesystem::remove_all(ruta, ec);
    }
  };
  static const Raiz raiz;
  return raiz.ruta;
}
