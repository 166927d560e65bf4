// The run-time monitor base: numbered procedures that the monitors manager subscribes to run
// events through procedure wrappers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/uEventosOptSim.h"

// One row of a reference's event table.
struct TEventoProc {
  TEventoOptSim evento = E_Opt_Inicio;
  int32_t idProc = 0;
};
using TDAOfEventoProc = std::vector<TEventoProc>;

class TMonitores;
using TProcMonitor = void (TMonitores::*)();

// A procedure of a monitor; equal when monitor and procedure are the same.
class TProcWrapper {
 public:
  TMonitores* monitor;
  TProcMonitor proc;
  TProcWrapper(TMonitores* monitor_, TProcMonitor proc_) : monitor(monitor_), proc(proc_) {}
  void operator()() const { (monitor->*proc)(); }
  bool operator==(const TProcWrapper& o) const { return monitor == o.monitor && proc == o.proc; }
};

class TMonitores {
 public:
  virtual ~TMonitores() = default;
  // A new wrapper of procedure idProc; raises the kind's "Metodo no registrado para " message.
  virtual std::unique_ptr<TProcWrapper> resolverRefProc(int32_t idProc) = 0;
  // The number of a named procedure; kinds without names raise.
  virtual int32_t darRefProc(const std::string& nombreProc, TEventoOptSim evento);
  // Class name written in the kind's messages.
  virtual std::string NombreClase() const = 0;

 protected:
  template <class M>
  std::unique_ptr<TProcWrapper> envolver(void (M::*p)()) {
    return std::make_unique<TProcWrapper>(this, static_cast<TProcMonitor>(p));
  }
  [[noreturn]] void errorProc(const std::string& prefijo, int32_t idProc) const;
};

// The rows sorted by idProc, equal numbers in their order.
TDAOfEventoProc SortTDAOfEventoByProc(const TDAOfEventoProc& eventos);
