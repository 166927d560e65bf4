// Filling a result template with a run's values: the six variables of a run, the filled file's
// name in the run folder.
#pragma once

#include <string>

#include "numerics/xmatdefs.h"

// What the filler needs of a run, taken as plain values.
struct TValoresCorridaPlantilla {
  std::string carpetaCorrida;  // with its trailing separator
  std::string archivoSala;     // the case file
  std::string escenario;
  int32_t semillaSim = 0;
  int32_t nCronicasSim = 0;
  NReal fechaIniSim = 0.0, fechaFinSim = 0.0, fechaGuardaSim = 0.0;
  NReal durPasoDias = 1.0;
};

class TSustituirVariablesPlantilla {
 public:
  // The filled file: carpetaCorrida + case name + "_" + escenario + "_" + parteNombre + ".txt".
  static std::string sustituirVariables(const std::string& plantilla, const TValoresCorridaPlantilla& v,
                                        const std::string& parteNombre);
  // The first step that counts in the results: fechaIniSim, or the start of the first step at or
  // after fechaGuardaSim.
  static NReal FechaIniResultados(const TValoresCorridaPlantilla& v);
};
