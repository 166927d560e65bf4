// A scenario of the case: a named record of the case's scenario list. The global run parameters
// point to the active one; its content belongs to the run engine.
#pragma once

#include <string>

#include "model/uCosaConNombre.h"

class TEscenario_rec : public TCosaConNombre {
 public:
  TEscenario_rec() = default;
  explicit TEscenario_rec(std::string nombre_, int32_t capa_ = 0) : TCosaConNombre(capa_, std::move(nombre_)) {}

  static void Rec(Schema<TEscenario_rec> s) { TCosaConNombre::Rec(s); }
  std::string DescClase() const override { return "Escenario"; }
};

// Registers TEscenario_rec (once; later calls do nothing).
void uescenario_rec_Inicializar();
