// The step pipeline: the phases of one step, each by name, run in the order a run gives. The
// simulation and the optimisation (in this thread and in every worker copy) run their steps
// through this one object over the per-step hooks of TCorrida, so a phase is written once and the
// two runs cannot drift apart.
//
// A run names its order as a list of phases (kPasoSimulado, kEstrellaConSorteos, ...). What is
// the run's own stays with its driver: the simulation's results line and accumulation, the
// optimisation's valuation of the state reached into the future-cost table.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "engine/uresultadoscorrida.h"

class TCorrida;
class TGlobs;

enum class TFasePaso : uint8_t {
  Fichas,          // the sheets moved to the step's start date
  InicioPaso,      // every actor's start of step, before the draws
  Sorteos,         // the step's draws (in a simulation the sources also evaluate their functions)
  ValorInicial,    // future cost of the state the step starts from (simulation)
  EstadoEntrada,   // state in: the state point's values read into the sources and the actors
  Fuentes,         // the sources' outputs of the step
  EscribirEstado,  // the state the step leaves, written with its evolution
  CurvasHorarias,  // the actors' hourly curves put into the blocks
  Despacho,        // the dispatch with its iterations (assembly, solve, read-back)
  Resultados,      // node prices, the step results and their event, the generators' end of step
  EstadoSalida,    // state out: the participants restore the state for the next point or step
};

const char* NombreFasePaso(TFasePaso f);

using TFasesPaso = std::initializer_list<TFasePaso>;

// A simulated step up to its results (the results line and the state out follow in the driver).
inline constexpr TFasesPaso kPasoSimulado = {
    TFasePaso::Fichas,         TFasePaso::InicioPaso,     TFasePaso::Sorteos,  TFasePaso::ValorInicial,
    TFasePaso::Fuentes,        TFasePaso::EscribirEstado, TFasePaso::CurvasHorarias, TFasePaso::Despacho,
    TFasePaso::Resultados};
// The start of an optimisation step, before its state points.
inline constexpr TFasesPaso kInicioPasoOpt = {TFasePaso::Fichas, TFasePaso::InicioPaso};
// One state point of an optimisation step with draws (the draws are made once per chronicle).
inline constexpr TFasesPaso kEstrellaConSorteos = {TFasePaso::EstadoEntrada,  TFasePaso::Fuentes,
                                                   TFasePaso::EscribirEstado, TFasePaso::CurvasHorarias,
                                                   TFasePaso::Despacho,       TFasePaso::EstadoSalida};
// One state point of an optimisation step with the sources' expected values: the state is written
// before the sources' outputs.
inline constexpr TFasesPaso kEstrellaSinSorteos = {TFasePaso::EstadoEntrada,  TFasePaso::EscribirEstado,
                                                   TFasePaso::Fuentes,        TFasePaso::CurvasHorarias,
                                                   TFasePaso::Despacho,       TFasePaso::EstadoSalida};

class TPasoCorrida {
 public:
  // nMaxIteraciones: the dispatches a step may make; sortear: the draws are made (not expected
  // values). The run's kind (simulation or optimisation) is the globals' state at construction.
  TPasoCorrida(TCorrida& corrida, int32_t nMaxIteraciones, bool sortear);

  // Runs once, after the actors prepared the first iteration and before its solve (not owned;
  // nil: nothing).
  const std::function<void()>* antesDelDespacho = nullptr;

  // The last dispatch of the step.
  TResultadoDespacho despacho;

  void Ejecutar(TFasePaso f);
  void Ejecutar(TFasesPaso fases) {
    for (TFasePaso f : fases) Ejecutar(f);
  }

 private:
  TCorrida& c_;
  TGlobs& g_;
  int32_t nMax_;
  bool sortear_;
  bool simulando_;
};
