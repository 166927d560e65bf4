// The thermal-fleet example of examples/ and the classes it needs registered.
#pragma once

#include <string>

#include "hydro_renewables/uHidroConEmbalse.h"
#include "salas_prueba.h"
#include "sources/uFuenteConstante.h"
#include "thermal/ubiomasaembalsable.h"
#include "thermal/ugter_arranqueparada.h"
#include "thermal/ugter_basico.h"
#include "thermal/ugter_basico_PyCVariable.h"
#include "thermal/ugter_basico_trep.h"
#include "thermal/ugter_combinado.h"
#include "thermal/ugter_onoffporpaso.h"
#include "thermal/ugter_onoffporpaso_conrestricciones.h"
#include "thermal/ugter_onoffporposte.h"

namespace parque_termico_prueba {

// The path climbs two folders from the fixtures folder to reach examples/, so it holds only while
// both keep that relative place.
inline const std::string kParqueTermico =
    std::string(TARVEX_FIXTURES) + "/../../examples/ejemplo_parque_termico.sla";

// Registers the base classes first through registrar(), then those of the thermal plants.
// registrar() does its work once per process, but the other calls have no such guard and run again
// each time this function is called.
inline void registrarParqueTermico() {
  salas_prueba::registrar();
  ugter_basico_Inicializar();
  ugter_basico_trep_Inicializar();
  ugter_basico_PyCVariable_Inicializar();
  ugter_onoffporpaso_Inicializar();
  ugter_onoffporposte_Inicializar();
  ugter_arranqueparada_Inicializar();
  ugter_onoffporpaso_conrestricciones_Inicializar();
  ugter_combinado_Inicializar();
  ubiomasaembalsable_Inicializar();
  uFuenteConstante_Inicializar();
  uHidroConEmbalse_Inicializar();
}

}  // namespace parque_termico_prueba
