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
#pragma once

#include <atomic>
#include <csignal>
#include <ostream>
#include <string>
#include <vector>

// Returns the process's exit code: 0 on success, 1 on a failed or stopped run (the error's message
// goes to err), 2 on a bad command line or an unavailable choice. A run that would simulate is
// checked before it optimises, so a refused simulation never replaces the previous table.
int EjecutarCorridaBatch(const std::vector<std::string>& argumentos, std::ostream& out, std::ostream& err);

// While alive, Ctrl-C (SIGINT) sets the given stop flag instead of ending the process, so the run
// stops cleanly at its next test of the flag (a stopped optimisation writes no table). The handler
// in force before comes back when it goes. One at a time.
class TParadaPorSIGINT {
 public:
  explicit TParadaPorSIGINT(std::atomic<bool>& bandera);
  ~TParadaPorSIGINT();
  TParadaPorSIGINT(const TParadaPorSIGINT&) = delete;
  TParadaPorSIGINT& operator=(const TParadaPorSIGINT&) = delete;

 private:
  struct sigaction anterior_ {};
};
