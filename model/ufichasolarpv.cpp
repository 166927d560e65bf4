/*
 * Binds the sheet's case-file keys to its fields, turns the area and efficiency of older files
 * into a module power, and formats the sheet for display and tables. Reading runs Rec first and
 * DespuesDeLeer after it, which needs the raw keys to fill the inverter limit, the module power
 * and the net power. The text methods use only these current fields, so they depend on that
 * derivation having run.
 */
#include "model/ufichasolarpv.h"

#include <cmath>
#include <mutex>
#include <ostream>
#include <stdexcept>

#include "model/uauxiliares.h"

void TFichaSolarPV::Rec(Schema<TFichaSolarPV> s) {
  TFichaLPD::Rec(s);
  s.add("PMax", &TFichaSolarPV::PMax, {0, 153}, "0.0");
  s.add("PMax_Inversor", &TFichaSolarPV::PMax_Inversor, {153}, "0.0");
  // The default of -1 is no possible power: DespuesDeLeer takes a negative value as the sign that
  // the module power must be derived.
  s.add("PMax_1000_W_m2", &TFichaSolarPV::PMax_1000_W_m2, {153}, "-1");
  s.add("disp", &TFichaSolarPV::disp, {0}, "0.0");
  s.add("tRepHoras", &TFichaSolarPV::tRepHoras, {0}, "0.0");
  s.add("PagoPorDisponibilidad_USD_uh", &TFichaSolarPV::PagoPorDisponibilidad_USD_MWh, {0, 98}, "0.0");
  s.add("PagoPorEnergia", &TFichaSolarPV::PagoPorEnergia_USD_MWh, {0, 98}, "0.0");
  s.add("PagoPorDisponibilidad_USD_MWh", &TFichaSolarPV::PagoPorDisponibilidad_USD_MWh, {98}, "0.0");
  s.add("PagoPorEnergia_USD_MWh", &TFichaSolarPV::PagoPorEnergia_USD_MWh, {98}, "0.0");
  s.add("area", &TFichaSolarPV::area, {0, 153}, "0.0");
  s.add("latitud", &TFichaSolarPV::latitud, {0}, "0.0");
  s.add("longitud", &TFichaSolarPV::longitud, {0}, "0.0");
  s.add("inclinacion", &TFichaSolarPV::inclinacion, {0}, "0.0");
  s.add("azimut", &TFichaSolarPV::azimut, {0}, "0.0");
  s.add("rendimiento", &TFichaSolarPV::rendimiento, {0, 153}, "0.0");
  s.add("fPerdidas_pu", &TFichaSolarPV::fPerdidas_pu, {153}, "0.0335");
  s.add("reflexion_suelo", &TFichaSolarPV::reflexion_suelo, {0}, "0.0");
}

void TFichaSolarPV::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::DespuesDeLeer(version, idHilo);
  if (PMax_1000_W_m2 < 0.0) {
    fPerdidas_pu = 0.0335;
    // At 1 kW/m2, area times 0.001 gives MW. With area 10000, rendimiento 0.1933 and PMax 0.9, c
    // is 1.933 / 0.9665 = 2 MW; 2 / 0.9 rounds to 2 units, so each unit gets 1 MW of modules.
    const NReal c = area * 0.001 * rendimiento / (1.0 - fPerdidas_pu);  // the plant's module power, MW
    const NReal nU = PMax > 0 ? std::nearbyint(c / PMax) : 0.0;        // units (ties to even)
    // No whole unit of modules: the module power of one unit would divide by zero.
    if (!(nU >= 1))
      throw std::runtime_error("TFichaSolarPV: area = " + NRealToStrGeneral(area, 10) + " m2, rendimiento = " +
                               NRealToStrGeneral(rendimiento, 10) + " y PMax = " + NRealToStrGeneral(PMax, 10) +
                               " MW dan 0 unidades de módulos (PMax_1000_W_m2 no se puede calcular)");
    PMax_Inversor = PMax;
    PMax_1000_W_m2 = c / nU;
  }
  // Must come last, since the branch above may have just replaced both factors of the net power.
  calcularPotenciaNeta();
}

std::string TFichaSolarPV::InfoAd() const {
  return "PMáx= " + NRealToStrGeneral(PMax_Inversor, 10) + " MW, " + "fDisp= " + NRealToStrGeneral(disp, 10) +
         " p.u., " + "tRep= " + NRealToStrGeneral(tRepHoras, 10) + " hs";
}

void TFichaSolarPV::EscribirFilaParametros(std::ostream& f) const {
  const NReal v[] = {PMax_Inversor, PMax_1000_W_m2, disp, tRepHoras, PagoPorDisponibilidad_USD_MWh,
                     PagoPorEnergia_USD_MWh, latitud, longitud, inclinacion, azimut, fPerdidas_pu, reflexion_suelo};
  for (size_t k = 0; k < std::size(v); ++k) f << (k > 0 ? "\t" : "") << NRealToStrGeneral(v[k], 10);
}

void ufichasolarpv_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    ucosa_Inicializar();
    ufichasLPD_Inicializar();
    RegistrarClase<TFichaSolarPV>("TFichaSolarPV");
  });
}
