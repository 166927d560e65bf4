// The case's list of scenarios. A scenario (TEscenario_rec, model/uescenario_rec.h) is a named
// set of active layers; activating one filters the case's lists by those layers.
#pragma once

#include <string>

#include "model/uCosaConNombre.h"
#include "model/uescenario_rec.h"

class TListaEscenarios : public TListaDeCosasConNombre {
 public:
  // Bare construction (reading): the list holds what the file holds.
  TListaEscenarios() = default;
  // A new list holds one scenario, "Base".
  explicit TListaEscenarios(std::string nombre_);

  // Item i as a scenario (nil when it is not one).
  TEscenario_rec* Escenario(int32_t i) const;
  // The scenario of exactly that name; nil when none.
  TEscenario_rec* BuscarEscenario(const std::string& nombre_) const;
};

// Scenario names become parts of file names: a name with a folder separator, "..", "*", "?" or a
// control character is refused.
bool NombreDeEscenarioValido(const std::string& nombre);
// Raises, naming the scenario (and where it came from), when the name is not valid.
void ValidarNombreDeEscenario(const std::string& nombre, const std::string& origen);

// Registers TEscenario_rec and TListaEscenarios (once; later calls do nothing).
void uescenarios_Inicializar();
