// The results program: reads a filled definitions file in result mode, streams the result files
// through its operations, runs the post-operations and the printers, and writes the workbook, the
// histogram text files and the scripts into the run's output folder. And the launch that fills a
// template with a run's values and starts the program beside this one on it.
//
// Command line: <filled definitions file> [_no_cerrar_] [<workbook name>] [plantilla=<template>]
// The workbook is the name given with the extension ".xlsx" (default: the definitions file's name
// in its folder); its folder is the run's output folder. A refusal of the definitions names the
// template when given (the filled file keeps its lines), else the filled file.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "postproc/uSustituirVariablesPlantilla.h"

// The word that names the template a filled definitions file was made from.
inline constexpr const char* kPalabraPlantilla = "plantilla=";

// 0 on success, 1 on a failed run (message to err), 2 on a bad command line.
int EjecutarProgramaResultados(const std::vector<std::string>& argumentos, std::ostream& out, std::ostream& err);

// The program file of the results program: beside the running program.
std::string ProgramaDeResultados();

struct TLanzamientoResultados {
  std::string archivoLleno;  // the filled definitions file
  std::string libro;         // the workbook it was asked to write
  std::string salida;        // what the program wrote on its output
};

// How the results program is started on a filled definitions file: its absolute path, the argument
// vector (the filled file, "_no_cerrar_", the workbook, and "plantilla=" and the template it was
// filled from, when given) and the workbook: the run folder, the case file's name, "_", the name
// part, "_", the scenario, ".xlsx". Raises when a piece holds a double quote or the program is not
// an executable file given by its absolute path.
struct TLlamadaResultados {
  std::string programa;
  std::vector<std::string> argumentos;
  std::string libro;
};
TLlamadaResultados LlamadaDeResultados(const std::string& archivoLleno, const TValoresCorridaPlantilla& valores,
                                       const std::string& parteNombre,
                                       const std::string& programa = ProgramaDeResultados(),
                                       const std::string& plantilla = "");

// Runs the results program on a filled definitions file and waits for it (html as below).
TLanzamientoResultados EjecutarResultados(const std::string& archivoLleno, const TValoresCorridaPlantilla& valores,
                                          const std::string& parteNombre, bool html, std::ostream& out,
                                          const std::string& programa = ProgramaDeResultados(),
                                          const std::string& plantilla = "");

// The line of a launch asked for the HTML variant.
inline constexpr const char* kAvisoSinVarianteHTML =
    "La variante HTML del programa de resultados no está disponible: se usa la del libro.";

// Fills the template with the run's values and runs the results program on it (an argument vector,
// never a shell), waiting for it. html: the HTML variant is not built; a line says so and the
// workbook variant runs. Raises when the program is missing, cannot start or fails.
TLanzamientoResultados LanzarPostProcesador(const std::string& plantilla, const TValoresCorridaPlantilla& valores,
                                            bool html, std::ostream& out,
                                            const std::string& programa = ProgramaDeResultados());
