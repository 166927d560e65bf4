/*
 * Translates run events to names and back through one table indexed by the event's number, and
 * sorts event numbers into optimisation and simulation classes.
 */
#include "monitors/uEventosOptSim.h"

#include <stdexcept>

namespace {
// The position is the event's value, so the order must match the enumeration; a name inserted
// midway shifts those after it, and the bounds in ClaseDeEvento with them.
const std::vector<std::string> kNombres = {
    "Opt_Inicio",  "Opt_InicioCalculosEtapa", "Opt_InicioCronicaSorteos", "Opt_PrepararPaso_ps", "Opt_FinCronicaSorteos",
    "Opt_FinCalculosEtapa", "Opt_Fin", "Sim_Inicio", "Sim_InicioCronica", "Sim_InicioPaso", "Sim_FinPaso",
    "Sim_FinCronica", "Sim_Fin"};
}  // namespace

const std::string& NombreDeEvento(TEventoOptSim evento) {
  if (evento < 0 || evento >= CANTIDAD_EVENTOS_OPT_SIM)
    throw std::out_of_range("NombreDeEvento: evento fuera de rango " + std::to_string(static_cast<int>(evento)));
  return kNombres[static_cast<size_t>(evento)];
}

TEventoOptSim EventoPorNombre(const std::string& texto) {
  for (int32_t k = 0; k < CANTIDAD_EVENTOS_OPT_SIM; ++k)
    if (kNombres[static_cast<size_t>(k)] == texto) return static_cast<TEventoOptSim>(k);
  throw std::runtime_error("Evento no registrado: " + texto);
}

int32_t ClaseDeEvento(int32_t evento) {
  if (evento >= 0 && evento <= 6) return 2;
  if (evento >= 7 && evento <= 12) return 1;
  return -1;
}

const std::vector<std::string>& NombresDeEventos() { return kNombres; }

void uEventosOptSim_Inicializar() {}
