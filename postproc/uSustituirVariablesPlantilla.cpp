/*
 * Produces a text file from a template by handing the run's values, as named variables, to
 * PreprocesarArchivo, and returns the path written. The start date passed on is the first step
 * start at or after the saving date.
 */
#include "postproc/uSustituirVariablesPlantilla.h"

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "model/uCarpetasDeTrabajo.h"
#include "model/ufechas.h"
#include "postproc/upreprocesador.h"

NReal TSustituirVariablesPlantilla::FechaIniResultados(const TValoresCorridaPlantilla& v) {
  if (v.fechaGuardaSim <= v.fechaIniSim) return v.fechaIniSim;
  // Rounds up to whole steps: a start of 100, saving from 110 and 7-day steps give n = 2 and date
  // 114. The 1e-9 keeps rounding noise on an exact multiple from adding a step.
  const NReal n = std::ceil((v.fechaGuardaSim - v.fechaIniSim) / v.durPasoDias - 1e-9);
  return v.fechaIniSim + n * v.durPasoDias;
}

std::string TSustituirVariablesPlantilla::sustituirVariables(const std::string& plantilla,
                                                             const TValoresCorridaPlantilla& v,
                                                             const std::string& parteNombre) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(plantilla, ec))
    throw std::runtime_error(
        "TSustituirVariablesPlantilla.sustituirVariables: no se encuentra el archivo de plantilla \"" + plantilla + "\"");
  TListaDeVariablesPP vars;
  vars.Agregar("carpetaCorrida", v.carpetaCorrida);
  vars.Agregar("escenario", v.escenario);
  vars.Agregar("semillaSim", std::to_string(v.semillaSim));
  vars.Agregar("nCronicasSim", std::to_string(v.nCronicasSim));
  vars.Agregar("fechaIniSim", DateTimeToStrFecha(FechaIniResultados(v)));
  vars.Agregar("fechaFinSim", DateTimeToStrFecha(v.fechaFinSim));
  // carpetaCorrida is joined as it stands, so it must already end with a separator.
  const std::string salida =
      v.carpetaCorrida + NombreSinCarpetaNiExtension(v.archivoSala) + "_" + v.escenario + "_" + parteNombre + ".txt";
  PreprocesarArchivo(plantilla, salida, vars);
  return salida;
}
