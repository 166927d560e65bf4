// The batch run: loads a case, optionally optimises it (writing the scenario's future-cost file
// when the optimisation was not stopped) and simulates it without a window, printing the expected
// cost and its 5% value-at-risk and conditional value-at-risk as the window shows them. A
// simulation without optimisation uses the scenario's future-cost file when there is one.
//
// Command line (name=value, names ignore case):
//   sala=<case file>          required
//   escenario=<name>          default "__principal__" (the scenario the file marks active)
//   optimizar=0|1             default 0
//   simular=0|1               default 1
//   hilos=<n>                 default 0 (this thread); -1 one worker thread per processor, n > 0
//                             n worker threads
//   tareas=<n>                default -1 (one task per thread); tasks of a multi-thread run
//   detalle=0|1               default 0; on a terminal, also the internal lines of multi-thread runs
//   plantilla=<file>          after the simulation, the result template is filled with the run's
//                             values and the results program beside this one runs on it
// After a finished simulation the case's active result templates, which the simulation filled,
// go to the results program too (a template that could not be filled: exit 1).
//   determinista=0|1          default 0; 1 searches the deterministic controller (in this thread,
//                             in place of optimizar=1) and simulates with it
// "--help" or "-h" alone prints the usage line and one line per word (exit 0). A folder given as
// sala= is an error saying so (exit 1).
// A word without "=" is a bad command line (exit 2), not a case file named "sin valor".
// Any other word, or a count it cannot honour (hilos below -1, tareas 0 or below -1), is refused
// with the usage line (exit 2). A simulation of a case with state variables and no future-cost
// table is refused (exit 1: optimise first); a table that exists but cannot be read, or the file a
// scenario names and that is missing, is an error (exit 1). The program prints the table file it
// wrote or read.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "engine/ucontextocorrida.h"
#include "model/udiagnosticos.h"

// Returns the process's exit code: 0 on success, 1 on a failed run (the error's message goes to
// err), 2 on a bad command line or an unavailable choice.
// terminal: out is a terminal (the progress is one line updated in place).
int EjecutarCorridaBatch(const std::vector<std::string>& argumentos, std::ostream& out, std::ostream& err,
                         bool terminal = false);
// The lines of a run on a terminal: the progress is one line rewritten in place (what, percent,
// time left; a simulation's chronicles finished, which never go back); every other line first
// ends it.
class TTerminalDeCorrida final : public TSumideroDiagnosticos {
 public:
  explicit TTerminalDeCorrida(std::ostream& out) : out_(out) {}
  void Reportar(const std::string& linea) override;
  void Progreso(const TProgresoCorrida& p);
  // Ends the progress line, if one is shown.
  void Terminar();

 private:
  void escribirLinea(const std::string& linea);
  void terminarLinea();

  std::ostream& out_;
  std::mutex m_;
  bool abierta_ = false;
  size_t ancho_ = 0;
  bool iniciado_ = false;
  TProgresoCorrida::Tipo tipo_ = TProgresoCorrida::Tipo::simulacion;
  std::chrono::steady_clock::time_point inicio_;
};

// While alive, Ctrl-C (SIGINT) sets the given stop flag instead of ending the process, so the run
// stops cleanly at its next test of the flag (a stopped optimisation writes no table). The handler
// and the flag in force before come back when it goes (guards nest).
class TParadaPorSIGINT {
 public:
  explicit TParadaPorSIGINT(std::atomic<bool>& bandera);
  ~TParadaPorSIGINT();
  TParadaPorSIGINT(const TParadaPorSIGINT&) = delete;
  TParadaPorSIGINT& operator=(const TParadaPorSIGINT&) = delete;

 private:
  struct sigaction anterior_ {};
  std::atomic<bool>* banderaAnterior_ = nullptr;
};
