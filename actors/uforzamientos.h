// Dated forcing sheets: while one is in force and active, a simulated actor's output is forced.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "model/ufichasLPD.h"
#include "numerics/xmatdefs.h"

class TFichaForzamientos : public TFichaLPD {
 public:
  bool activo = false;
  TDAofNReal P;  // forced power per unit type [MW]
  bool activar_Pmax = false;
  bool activar_Pmin = false;
  bool flg_fijarP = false;
  NReal P_max = 0.0;
  NReal P_min = 0.0;

  TFichaForzamientos() = default;
  TFichaForzamientos(int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_,
                     bool activo_, const TDAofNReal& P_, bool activar_Pmax_, bool activar_Pmin_, bool flg_fijarP_,
                     NReal P_max_, NReal P_min_);

  static void Rec(Schema<TFichaForzamientos> s);
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

// Start procedure of the unit: registers TFichaForzamientos (once).
void uforzamientos_Inicializar();
