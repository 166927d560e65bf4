// What the runs return: a step's dispatch, a simulation, an optimisation. Callers use these
// values; the case keeps only the fields that its published variables and the window show.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/uglobs.h"
#include "numerics/xmatdefs.h"
#include "postproc/uSustituirVariablesPlantilla.h"

class TAdminEstados;

// One dispatch of a step (the last of its iterations).
struct TResultadoDespacho {
  NReal costo = 0.0;            // the solver's cost (minus its optimum) [USD]
  NReal CPDirecto = 0.0;        // operating cost plus payments for availability and energy [USD]
  NReal CPOperativo = 0.0;      // the actors' step costs [USD]
  NReal UPDirectA = 0.0;        // the actors' direct utility [USD]
  int32_t iteraciones = 0;      // dispatches made in the step
  int32_t resultadoSolver = 0;  // the solver's result of the last dispatch (>= 0: solved)
};

// A simulation: expected discounted cost and its 5% risk figures over the completed chronicles.
struct TResultadoSimulacion {
  NReal VE = 0.0;    // [MUSD]
  NReal VaR = 0.0;   // [MUSD]
  NReal CVaR = 0.0;  // [MUSD]
  int32_t cronicasCompletas = 0;
  int32_t cronicasTotales = 0;
  bool parcial = false;  // some chronicle did not run to its end (stopped)
  TEstadoSala estado = CES_SIN_PREPARAR;
  // The case's active result templates, filled at the end of a finished simulation with the run's
  // values (kept here as they were, for filling another template later).
  struct TPlantillaLlena {
    std::string plantilla, archivoLleno;
  };
  TValoresCorridaPlantilla valoresPlantilla;
  std::vector<TPlantillaLlena> plantillasLlenas;
  std::vector<std::string> erroresPlantillas;  // one message per template that could not be filled
};

// An optimisation: how it ended and the table it leaves in the case (nil without state).
struct TResultadoOptimizacion {
  TEstadoSala estado = CES_SIN_PREPARAR;
  std::shared_ptr<TAdminEstados> tabla;
};
