// Runs a case without a window: see app/uCorridaBatch.h for the command line.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/uCorridaBatch.h"
#include "app/uListaDeArranque.h"
#include "model/uauxiliares.h"
#include "model/ucosa.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int res = 1;
  try {
    // Every class is registered before anything runs; the registry is read-only from here on.
    ConUnidadesIniciadas([&] {
      CongelarRegistroDeClases();
      res = EjecutarCorridaBatch(args, std::cout, std::cerr, isatty(1) != 0);
    });
  } catch (const std::bad_alloc& e) {
    std::cerr << TextoSinMemoria("al iniciar el programa", e) << '\n';
    return 1;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  return res;
}
