/*
 * Carries the data of a forcing sheet between the case, the program and its listings. Rec ties
 * each member to its key, and the two text methods show only the active flag and the powers in P;
 * the limits and flg_fijarP are stored but not listed. Nothing here applies the forcing.
 */
#include "actors/uforzamientos.h"

#include <mutex>
#include <ostream>

TFichaForzamientos::TFichaForzamientos(int32_t capa_, std::unique_ptr<TFecha> fecha_,
                                       std::unique_ptr<TPeriodicidad> periodicidad_, bool activo_,
                                       const TDAofNReal& P_, bool activar_Pmax_, bool activar_Pmin_,
                                       bool flg_fijarP_, NReal P_max_, NReal P_min_)
    : TFichaLPD(capa_, std::move(fecha_), std::move(periodicidad_)),
      activo(activo_),
      P(P_),
      activar_Pmax(activar_Pmax_),
      activar_Pmin(activar_Pmin_),
      flg_fijarP(flg_fijarP_),
      P_max(P_max_),
      P_min(P_min_) {}

void TFichaForzamientos::Rec(Schema<TFichaForzamientos> s) {
  TFichaLPD::Rec(s);
  s.add("activo", &TFichaForzamientos::activo, {0}, "F");
  s.add("P", &TFichaForzamientos::P, {0});
  // The entries marked 165 have defaults, F or 0.0, equal to the members' initial values, so a
  // sheet that takes them has neither limit switched on.
  s.add("activar_Pmax", &TFichaForzamientos::activar_Pmax, {165}, "F");
  s.add("activar_Pmin", &TFichaForzamientos::activar_Pmin, {165}, "F");
  s.add("flg_fijarP", &TFichaForzamientos::flg_fijarP, {165}, "F");
  s.add("P_max", &TFichaForzamientos::P_max, {165}, "0.0");
  s.add("P_min", &TFichaForzamientos::P_min, {165}, "0.0");
}

std::string TFichaForzamientos::InfoAd() const {
  return TFichaLPD::InfoAd() + (activo ? "Activo" : "Inactivo") + ", " + TDAofNRealToStr(P, 12, 2, ';');
}

void TFichaForzamientos::EscribirFilaParametros(std::ostream& f) const {
  f << (activo ? 1 : 0);
  // The tab goes before each power, so an empty P leaves just the flag, and two powers give three
  // columns.
  for (NReal p : P) f << '\t' << NRealToStrFixed(p, 12, 2);
}

void uforzamientos_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    ucosa_Inicializar();
    RegistrarClase<TFichaForzamientos>("TFichaForzamientos");
  });
}
