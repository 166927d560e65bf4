// Run events that the engine reports through the hub of the global run parameters (ucentraleventos.h);
// the monitors receive the value as the event code.
#pragma once

#include <cstdint>

enum TEventoOptSim : int32_t {
  E_Opt_Inicio = 0,
  E_Opt_InicioCalculosEtapa = 1,
  E_Opt_InicioCronicaSorteos = 2,
  E_Opt_PrepararPaso_ps = 3,
  E_Opt_FinCronicaSorteos = 4,
  E_Opt_FinCalculosEtapa = 5,
  E_Opt_Fin = 6,
  E_Sim_Inicio = 7,
  E_Sim_InicioCronica = 8,
  E_Sim_InicioPaso = 9,
  E_Sim_FinPaso = 10,
  E_Sim_FinCronica = 11,
  E_Sim_Fin = 12,
};

inline constexpr int32_t CANTIDAD_EVENTOS_OPT_SIM = 13;
