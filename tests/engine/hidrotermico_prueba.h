// The hydro-thermal example of examples/ and the classes it needs registered.
#pragma once

#include <string>

#include "hydro_renewables/uHidroConEmbalse.h"
#include "salas_prueba.h"
#include "sources/uFuenteConstante.h"
#include "thermal/ugter_basico.h"

namespace hidrotermico_prueba {

inline const std::string kHidrotermico = std::string(TARVEX_FIXTURES) + "/../../examples/ejemplo_hidrotermico.sla";

inline void registrarHidrotermico() {
  salas_prueba::registrar();
  ugter_basico_Inicializar();
  uFuenteConstante_Inicializar();
  uHidroConEmbalse_Inicializar();
}

}  // namespace hidrotermico_prueba
