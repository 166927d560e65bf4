// The console of the program: reports that ask the user to press ENTER wait only when standard
// input is a terminal, so batch runs, tests and CI never block.
#pragma once

#include <string>

#include "model/udiagnosticos.h"

// Writes a line to standard output.
void ConsolaEscribirLinea(const std::string& linea);
// Writes the line, then aviso without a line end, and waits for a line of standard input when
// it is a terminal.
void ConsolaReportarYEsperar(const std::string& linea, const std::string& aviso = "... presione ENTER para continuar.");
// Whether standard input is a terminal.
bool ConsolaEsInteractiva();
// From now on this thread never waits for ENTER (worker threads of a multi-thread run): its
// reports are written and it goes on.
void ConsolaHiloSinEspera();

// The console as a diagnostics sink: each report is written and, at a terminal, waits for ENTER.
TSumideroDiagnosticos& SumideroConsola();
