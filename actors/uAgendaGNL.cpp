/*
 * Holds an LNG cargo schedule and prices its cargoes. CalcularDesplazamiento turns the time
 * between the schedule's start and the run's into an index offset; a run step plus that offset is
 * the schedule step that HayCargoAgendado looks up. CalcularValoresDeCargo converts the volume of
 * one cargo into energy and then into money. The results are plain fields that stay at zero until
 * these methods run.
 */
#include "actors/uAgendaGNL.h"

#include <cmath>
#include <mutex>
#include <stdexcept>

namespace {
// m3 of gas per m3 of LNG.
constexpr NReal kGasPorGNL = 610.0;
// MBTU per J.
constexpr NReal kMBTU_por_J = 9.478171203133171e-10;
}  // namespace

TAgendaCargosGNL::TAgendaCargosGNL(const TFecha& inicio, NReal VGNL_m3_, NReal precioAgenda_, NReal precioSpot_,
                                   NReal precioDesvio_, TDAOfBoolean CargoAgendado_)
    : FechaInicioAgenda(std::make_unique<TFecha>(inicio)),
      VGNL_m3(VGNL_m3_),
      precioAgenda(precioAgenda_),
      precioSpot(precioSpot_),
      precioDesvio(precioDesvio_),
      CargoAgendado(std::move(CargoAgendado_)) {}

void TAgendaCargosGNL::Rec(Schema<TAgendaCargosGNL> s) {
  TCosa::Rec(s);
  using A = TAgendaCargosGNL;
  s.add("FechaInicioAgenda", &A::FechaInicioAgenda, {0}, "0");
  s.add("MesCierre", &A::MesCierre, {0}, "0");
  s.add("DiaCierre", &A::DiaCierre, {0}, "0");
  s.add("MesInicio", &A::MesInicio, {0}, "0");
  s.add("DiaInicio", &A::DiaInicio, {0}, "0");
  s.add("VGNL_m3", &A::VGNL_m3, {0}, "0.0");
  s.add("precioAgenda", &A::precioAgenda, {0}, "0.0");
  s.add("precioSpot", &A::precioSpot, {0}, "0.0");
  s.add("precioDesvio", &A::precioDesvio, {0}, "0.0");
  s.add("nPasosPreAviso_CompraSpot", &A::nPasosPreAviso_CompraSpot, {0}, "0");
  s.add("nPasosPreAviso_DesvioCargo", &A::nPasosPreAviso_DesvioCargo, {0}, "0");
  s.add("CargoAgendado", &A::CargoAgendado, {0});
}

void TAgendaCargosGNL::CalcularDesplazamiento(const TFecha& t0, NReal horasDelPaso, const std::string& terminal) {
  if (!FechaInicioAgenda || FechaInicioAgenda->dt == 0.0)
    throw std::runtime_error("TRegasificadora: regasificadora \"" + terminal +
                             "\": la agenda de cargos no tiene FechaInicioAgenda");
  if (!(horasDelPaso > 0.0))
    throw std::runtime_error("TRegasificadora: regasificadora \"" + terminal + "\": el paso de tiempo no tiene horas");
  desplazamiento = (t0.dt - FechaInicioAgenda->dt) * 24.0 / horasDelPaso;
  // With 168-hour steps and a run starting 10 days after the schedule, the offset is 240 / 168 =
  // 1.43 and the index 2 - 1 = 1, so run step 1 uses schedule step 2. Taking off 1e-9 stops
  // rounding noise from lifting an exact 2 to 3.
  desplazamientoIndice = static_cast<int32_t>(std::ceil(desplazamiento - 1e-9)) - 1;
}

// Steps before the schedule or past its last flag count as having no cargo, so an index out of
// range is accepted.
bool TAgendaCargosGNL::HayCargoAgendado(int32_t j) const {
  return j >= 0 && static_cast<size_t>(j) < CargoAgendado.size() && CargoAgendado[static_cast<size_t>(j)] != 0;
}

void TAgendaCargosGNL::CalcularValoresDeCargo(NReal ro, NReal PCS) {
  const NReal E = VGNL_m3 * (ro * kGasPorGNL) * PCS * kMBTU_por_J;
  CostoCargoAgendado = E * precioAgenda;
  // Negative when precioDesvio exceeds precioAgenda; with 8 and 6 USD/MBTU it is 2 * E.
  ValorDesvio = E * (precioAgenda - precioDesvio);
  CostoCargoSpot = E * precioSpot;
}

void uAgendaGNL_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    ucosa_Inicializar();
    RegistrarClase<TAgendaCargosGNL>("TAgendaCargosGNL");
  });
}
