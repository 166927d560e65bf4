// The deterministic controller's search: a random coordinate search over the controller's
// parameters (one slope per continuous state variable and one change per discrete one, for every
// step), which simulates the case and keeps every change that lowers the expected cost.
#pragma once

#include <cstdint>
#include <vector>

#include "numerics/xmatdefs.h"

class TSalaDeJuego;

struct TResultadoBusquedaDeterminista {
  bool hayEstado = false;            // false: the state space is empty and nothing was searched
  NReal costoInicial = 0.0;          // expected cost with every parameter 0 [MUSD]
  NReal mejorCosto = 0.0;            // expected cost of the parameters left in the controller [MUSD]
  TDAofNReal X;                      // the best parameters, as the controller packs them
  int64_t simulaciones = 0;          // simulations run (the first included)
  int32_t mejoras = 0;               // trials that lowered the cost
  // Trials of every coordinate, per pass: intentos[pasada][j].
  std::vector<std::vector<int32_t>> intentos;
};

// Sets the globals' Deterministico, prepares the optimisation (building the controller's table)
// and runs the three passes from all parameters 0 with the stream of seed 31; leaves the best
// parameters in the controller. Every trial is a simulation of all chronicles in this thread
// without result files; their failures propagate. A case without state variables stops after
// the preparation. The stabilisation of the initial frame is not done in this mode (the
// controller's two-point grid holds no frame for it).
TResultadoBusquedaDeterminista BuscarControladorDeterminista(TSalaDeJuego& sala);
