// Running an external program from an argument vector (never through a shell) with piped
// standard input and output.
#pragma once

#include <string>
#include <vector>

struct TResultadoProceso {
  std::vector<std::string> piezas;  // output pieces in the order they were read
  int codigoSalida = -1;            // exit status, or 128 + signal number when killed
};

// Starts programa with the arguments args (args[0] is not the program name: it is added) in the
// folder carpeta (empty: the current folder), with its error output merged into its standard
// output. The input text is written to the program while its output is read, and the input is
// closed as soon as it is all written, so programs that read to the end of their input finish.
// Each read gives at most tamPieza bytes; a piece is cut at its first NUL. Raises
// std::runtime_error when the program cannot be started.
TResultadoProceso EjecutarProceso(const std::string& programa, const std::vector<std::string>& args,
                                  const std::string& entrada, const std::string& carpeta,
                                  size_t tamPieza = 1025);
