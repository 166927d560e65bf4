// The photovoltaic plant's dated parameter sheet: its case-file keys (after the keys of every
// sheet), the derivation of the module power for older files, and the last power computed by the
// solar-farm real function. The plant that owns such sheets lives above this layer.
#pragma once

#include <cstdint>

#include "model/ufichasLPD.h"
#include "numerics/xmatdefs.h"

class TFichaSolarPV : public TFichaLPD {
 public:
  NReal PMax = 0.0;             // power of one unit in files before version 153 (becomes PMax_Inversor)
  NReal disp = 0.0;             // availability factor, per unit
  NReal tRepHoras = 0.0;        // mean repair time, hours
  NReal PagoPorDisponibilidad_USD_MWh = 0.0;
  NReal PagoPorEnergia_USD_MWh = 0.0;
  NReal area = 0.0;             // collector area in files before version 153, m2
  NReal rendimiento = 0.0;      // module efficiency in files before version 153, per unit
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

  static void Rec(Schema<TFichaSolarPV> s);

  // PMax_1000_W_m2_Neta := PMax_1000_W_m2 * (1 - fPerdidas_pu).
  void calcularPotenciaNeta() { PMax_1000_W_m2_Neta = PMax_1000_W_m2 * (1.0 - fPerdidas_pu); }

  // Older files (PMax_1000_W_m2 < 0) give the module power from the area and the efficiency and
  // the inverter limit from PMax; then the net module power.
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override;
  // The current keys' values in file order.
  void EscribirFilaParametros(std::ostream& f) const override;
};

// Start procedure of this unit: registers TFichaSolarPV (once; after the sheets' unit).
void ufichasolarpv_Inicializar();
