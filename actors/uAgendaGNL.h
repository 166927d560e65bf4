// The cargo schedule of an LNG terminal: one flag per schedule step (a cargo is scheduled), the
// volume of a cargo and the prices of scheduled, spot and diverted cargoes [USD/MBTU].
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/ucosa.h"
#include "model/ufechas.h"

class TAgendaCargosGNL : public TCosa {
 public:
  std::unique_ptr<TFecha> FechaInicioAgenda;  // nil or date 0: none given
  int32_t MesCierre = 0, DiaCierre = 0, MesInicio = 0, DiaInicio = 0;
  NReal VGNL_m3 = 0.0;       // one cargo [m3 LNG]
  NReal precioAgenda = 0.0;  // [USD/MBTU]
  NReal precioSpot = 0.0;
  NReal precioDesvio = 0.0;
  int32_t nPasosPreAviso_CompraSpot = 0, nPasosPreAviso_DesvioCargo = 0;
  TDAOfBoolean CargoAgendado;

  // Run time.
  NReal desplazamiento = 0.0;        // schedule steps between the schedule's start and the run's
  int32_t desplazamientoIndice = 0;  // schedule step of run step k: k + this
  NReal CostoCargoAgendado = 0.0;    // [USD]
  NReal ValorDesvio = 0.0;           // [USD]
  NReal CostoCargoSpot = 0.0;        // [USD]

  TAgendaCargosGNL() = default;
  TAgendaCargosGNL(const TFecha& inicio, NReal VGNL_m3_, NReal precioAgenda_, NReal precioSpot_, NReal precioDesvio_,
                   TDAOfBoolean CargoAgendado_);

  static void Rec(Schema<TAgendaCargosGNL> s);

  // The offsets from the run's first date t0 and the step's hours; raises naming the terminal
  // when the schedule has no start date.
  void CalcularDesplazamiento(const TFecha& t0, NReal horasDelPaso, const std::string& terminal);
  // Whether a cargo is scheduled at schedule step j.
  bool HayCargoAgendado(int32_t j) const;
  // The cargo values from the fuel's density and upper heating value.
  void CalcularValoresDeCargo(NReal ro, NReal PCS);
};

// Start procedure of the unit: registers TAgendaCargosGNL (once).
void uAgendaGNL_Inicializar();
