// The text of an object as a file holds it, written in memory: shared by the tests of the objects
// that are read from and written to case files.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "model/ucosa.h"

// The text of an object under the key clave, as a file holds it.
inline std::string textoDe(const TCosa& c, bool exacto = false, const std::string& clave = "_") {
  auto salida = std::make_unique<std::ostringstream>();
  std::ostringstream* s = salida.get();
  TArchiTexto w(std::move(salida), "memoria", exacto);
  w.WriteCosa(clave, &c);
  w.Cerrar();
  return s->str();
}
