/*
 * Registers the scenario class once, after initialising its base unit.
 */
#include "model/uescenario_rec.h"

#include <mutex>

void uescenario_rec_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uCosaConNombre_Inicializar();
    RegistrarClase<TEscenario_rec>("TEscenario_rec");
  });
}
