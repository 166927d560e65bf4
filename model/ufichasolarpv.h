// The photovoltaic plant's dated parameter sheet, as far as the solar-farm real function uses it:
// the site and module parameters it reads and the last power it computed. The plant declares the
// sheet's case-file keys and its parameter row; this class only holds the values.
#pragma once

#include <cstdint>

#include "model/ufichasLPD.h"
#include "numerics/xmatdefs.h"

class TFichaSolarPV : public TFichaLPD {
 public:
  NReal latitud = 0.0;          // degrees
  NReal longitud = 0.0;         // degrees
  NReal inclinacion = 0.0;      // tilt of the modules, degrees
  NReal azimut = 0.0;           // degrees; 0 faces north, 90 faces west
  NReal reflexion_suelo = 0.0;  // ground reflectance, per unit
  NReal PMax_Inversor = 0.0;    // inverter limit
  NReal PMax_1000_W_m2 = 0.0;   // module power at 1 kW/m2
  NReal fPerdidas_pu = 0.0;     // losses, per unit

  // Module power at 1 kW/m2 net of losses (derived, see calcularPotenciaNeta).
  NReal PMax_1000_W_m2_Neta = 0.0;
  // Last power computed by the solar-farm function (run state, not a case-file key).
  NReal PUltimaCalculada = 0.0;

  using TFichaLPD::TFichaLPD;

  // PMax_1000_W_m2_Neta := PMax_1000_W_m2 * (1 - fPerdidas_pu).
  void calcularPotenciaNeta() { PMax_1000_W_m2_Neta = PMax_1000_W_m2 * (1.0 - fPerdidas_pu); }

  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
};
