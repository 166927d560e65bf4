// The console of the program: reports that ask the user to press ENTER wait only when standard
// input is a terminal, so batch runs, tests and CI never block.
#pragma once

#include <string>

// Writes a line to standard output.
void ConsolaEscribirLinea(const std::string& linea);
// Writes the line, then aviso without a line end, and waits for a line of standard input when
// it is a terminal.
void ConsolaReportarYEsperar(const std::string& linea, const std::string& aviso = "... presione ENTER para continuar.");
// Whether standard input is a terminal.
bool ConsolaEsInteractiva();
