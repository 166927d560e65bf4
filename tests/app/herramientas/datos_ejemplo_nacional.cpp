// Writes a copy of the national example with every file it reads into a folder:
//   tarvex_datos_nacional <examples folder> <folder> [corta]
// "corta" writes the short variant the tests run, as ejemplo_nacional_corta.sla (its own run folder).
#include <exception>
#include <iostream>
#include <string>

#include "tests/app/ejemplo_nacional_prueba.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "uso: tarvex_datos_nacional <carpeta de ejemplos> <carpeta> [corta]\n";
    return 2;
  }
  try {
    const bool corta = argc > 3 && std::string(argv[3]) == "corta";
    std::cout << ejemplo_nacional::Copiar(argv[1], argv[2], corta ? "ejemplo_nacional_corta" : "ejemplo_nacional", corta)
              << "\n";
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
