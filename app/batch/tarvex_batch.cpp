// Runs a case without a window: see app/uCorridaBatch.h for the command line.
#include <iostream>
#include <string>
#include <vector>

#include "app/uCorridaBatch.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return EjecutarCorridaBatch(args, std::cout, std::cerr);
}
