// The run context: what the window, the batch program and the monitors give a case for its load
// and its runs, as one object. The case keeps it (worker copies share their master's), and the
// engine writes nothing to the console except through it.
//
// - Folders: the output folder of the runs and the debug folder of the diagnostic files (empty:
//   the working folders with the case's name, so two cases never share a file name).
// - Lines: progress lines, alerts and the internal lines of the multi-thread runs go to the sink
//   (the console when none is given). A progress receiver, when given, takes the progress in
//   place of the progress lines (a terminal's line updated in place); the internal lines of the
//   multi-thread runs are written only with `detalle`.
// - Stop: an outside stop flag (a signal's, a window's) read with the case's own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TSumideroDiagnosticos;

// Where a run is: chronicles of a simulation or steps of an optimisation, done of total.
struct TProgresoCorrida {
  enum class Tipo : uint8_t { simulacion, optimizacion };
  Tipo tipo = Tipo::simulacion;
  int32_t hechos = 0;
  int32_t total = 0;
  double segundosRestantes = -1.0;  // below 0: not known yet
  double fraccionDelPaso = 0.0;     // optimisation: share of the current step already valued
};

class TContextoCorrida {
 public:
  std::string carpetaSalida;  // ends with a separator; empty: the run folder named after the case
  std::string carpetaDebug;   // ends with a separator; empty: the debug folder of the case
  TSumideroDiagnosticos* sumidero = nullptr;  // not owned; nil: the console
  std::function<void(const TProgresoCorrida&)> progreso;  // when set, replaces the progress lines
  bool detalle = true;                       // internal lines of the multi-thread runs
  const std::atomic<bool>* detener = nullptr;  // not owned; an outside stop flag
  // A simulation of a case with state variables and no future-cost table is refused (the
  // batch program and the window ask for it: the state would be valued by nothing).
  bool exigirTablaCF = false;

  // One line to the sink.
  void Linea(const std::string& texto) const;
  // An internal line of a multi-thread run (dropped without detalle).
  void Detalle(const std::string& texto) const;
  // Progress: to the receiver when there is one, else the line as the run writes it.
  void Progreso(const TProgresoCorrida& p, const std::string& linea) const;
  // Progress the runs have no line for: to the receiver only.
  bool ConReceptorDeProgreso() const { return static_cast<bool>(progreso); }
  void ProgresoAlReceptor(const TProgresoCorrida& p) const {
    if (progreso) progreso(p);
  }
  bool Detenido() const { return detener != nullptr && detener->load(std::memory_order_relaxed); }

  // The context of a case loaded without one: console, working folders.
  static std::shared_ptr<const TContextoCorrida> PorDefecto();
};
