// Writes a copy of an example case with the data files it reads into a folder and prints the copy's
// path (the files are made here, not kept in the repository):
//   tarvex_datos_ejemplo <case file> <folder> [corta]
// The case is one of examples/ejemplo_binacional.sla, ejemplo_red.sla, ejemplo_renovables.sla and
// ejemplo_nacional.sla; "corta" writes the national example's short variant as
// ejemplo_nacional_corta.sla (its own run folder).
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

#include "ejemplos/compras_binacional.h"
#include "ejemplos/datos_horarios.h"
#include "ejemplos/ejemplo_nacional.h"
#include "ejemplos/series_renovables.h"
#include "model/uarchivoseguro.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUso = "uso: tarvex_datos_ejemplo <archivo de sala> <carpeta> [corta]\n";

std::string Escribir(const fs::path& sala, const std::string& carpeta, bool corta) {
  const std::string caso = sala.stem().string(), ejemplos = sala.parent_path().empty() ? "." : sala.parent_path().string();
  if (caso == "ejemplo_nacional")
    return ejemplo_nacional::Copiar(ejemplos, carpeta, corta ? "ejemplo_nacional_corta" : "ejemplo_nacional", corta);
  if (corta) throw std::runtime_error("solo ejemplo_nacional tiene variante corta");
  void (*datos)(const std::string&) = nullptr;
  if (caso == "ejemplo_red") datos = datos_horarios::EscribirDemandaEjemploRed;
  if (caso == "ejemplo_renovables") datos = series_renovables::EscribirSeriesEjemploRenovables;
  if (caso == "ejemplo_binacional") datos = compras_binacional::EscribirComprasEjemploBinacional;
  if (!datos)
    throw std::runtime_error("sin datos que escribir para " + caso +
                             " (ejemplo_binacional, ejemplo_red, ejemplo_renovables, ejemplo_nacional)");
  fs::create_directories(carpeta);
  datos(carpeta);
  const std::string destino = (fs::path(carpeta) / sala.filename()).string();
  if (fs::weakly_canonical(sala) != fs::weakly_canonical(destino))
    EscribirArchivoPorTemporal(destino, ejemplo_nacional::LeerTexto(sala));
  return destino;
}

}  // namespace

int main(int argc, char** argv) {
  const bool corta = argc == 4 && std::string(argv[3]) == "corta";
  if (argc != 3 && !corta) {
    std::cerr << kUso;
    return 2;
  }
  try {
    std::cout << Escribir(argv[1], argv[2], corta) << "\n";
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
