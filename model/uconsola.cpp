/*
 * Writes whole lines to standard output under one process-wide lock and, at a terminal, can wait
 * for ENTER.
 */
#include "model/uconsola.h"

#include <unistd.h>

#include <iostream>
#include <mutex>

namespace {
std::mutex& cerrojo() {
  static std::mutex m;
  return m;
}
// One flag per thread, so a worker that sets it leaves the other threads' waits as they were.
thread_local bool sinEspera = false;
}  // namespace

void ConsolaHiloSinEspera() { sinEspera = true; }

bool ConsolaEsInteractiva() { return isatty(0) != 0; }

void ConsolaEscribirLinea(const std::string& linea) {
  std::lock_guard<std::mutex> g(cerrojo());
  std::cout << linea << std::endl;
}

void ConsolaReportarYEsperar(const std::string& linea, const std::string& aviso) {
  // Held during the wait too: other threads' lines block until ENTER arrives.
  std::lock_guard<std::mutex> g(cerrojo());
  std::cout << linea << '\n';
  if (sinEspera || !ConsolaEsInteractiva()) {
    std::cout.flush();
    return;
  }
  std::cout << aviso << std::flush;
  std::string respuesta;
  std::getline(std::cin, respuesta);
}

namespace {
class TSumideroConsola final : public TSumideroDiagnosticos {
 public:
  void Reportar(const std::string& linea) override { ConsolaReportarYEsperar(linea); }
};
}  // namespace

TSumideroDiagnosticos& SumideroConsola() {
  static TSumideroConsola s;
  return s;
}
