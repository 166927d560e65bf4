// What a worker copy of a multi-thread run sees of the run: its task context. The coordinator
// fills it from the master case and gives it to every copy; a copy holds no pointer to the master.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "model/uglobs.h"
#include "numerics/xmatdefs.h"
#include "state/uodt_types.h"

class TAcumuladores_Sim;
class TAdminEstados;
class TContextoCorrida;

// The chronicles a simulation has finished, counted by every thread that simulates them, and the
// progress reported from that count: in order (a count is never followed by a smaller one), with
// the time left estimated from the chronicles finished so far, up to total of total.
class TAvanceSimulacion {
 public:
  TAvanceSimulacion(const TContextoCorrida& contexto, int32_t total);
  // Reports 0 of total (the clock of the estimate starts).
  void Empezar();
  // One chronicle more finished: reports the new count.
  void CronicaTerminada();
  int32_t Terminadas() const;

 private:
  const TContextoCorrida& contexto_;
  const int32_t total_;
  mutable std::mutex m_;
  int32_t terminadas_ = 0;
  std::chrono::steady_clock::time_point inicio_;
};

// The task context of a worker copy.
struct TContextoTrabajo {
  // The master's run parameters (TGlobs::ParametrosCorrida) as they are when the run starts, given
  // whole to every copy as it is made.
  TParametrosCorrida parametros;
  // The run's stop token: set, the copy ends its chronicle, step or range at the next test.
  const std::atomic<bool>* detener = nullptr;
  // The tables the copy starts from, read while the worker is built: a simulation copy clones them,
  // an optimisation copy writes the future-cost rows of its state points (filasCF).
  const TAdminEstados* tablaCF = nullptr;
  const TAdminEstados* tablaCFaux = nullptr;
  PMatOfNReal filasCF;
  // Simulation: the run's accumulator slots (chronicle - 1) and its progress, set before the batch.
  TAcumuladores_Sim* acumuladores = nullptr;
  TAvanceSimulacion* avance = nullptr;

  bool Detenido() const { return detener != nullptr && detener->load(std::memory_order_relaxed); }
};
