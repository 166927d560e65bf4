// The results program: see app/uProgramaResultados.h for the command line.
#include <iostream>
#include <string>
#include <vector>

#include "app/uProgramaResultados.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return EjecutarProgramaResultados(args, std::cout, std::cerr);
}
