// Names and classes of the run events (the enumeration itself is model/uEventosOptSim.h).
#pragma once

#include <string>
#include <vector>

#include "model/uEventosOptSim.h"

// "Opt_Inicio" ... "Sim_Fin": the enumerator without "E_".
const std::string& NombreDeEvento(TEventoOptSim evento);
// The event whose name is texto (exact, case-sensitive); raises "Evento no registrado: " + texto.
TEventoOptSim EventoPorNombre(const std::string& texto);
// 2 for the optimisation events (0..6), 1 for the simulation events (7..12), -1 otherwise.
int32_t ClaseDeEvento(int32_t evento);
// The 13 names in event order.
const std::vector<std::string>& NombresDeEventos();

void uEventosOptSim_Inicializar();
