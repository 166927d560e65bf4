#include "thermal/ugter.h"

#include <ostream>

#include "model/uauxiliares.h"

TGTer::TGTer(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
             std::unique_ptr<TFichasLPD> lpdUnidades_, std::unique_ptr<TFichasLPD> lpd_, TNodo* nodo_,
             bool flg_CalcularGradienteDeInversion_, NReal TonCO2xMWh_, bool LowCostMustRun_,
             bool CleanDevelopmentMechanism_)
    : TGenerador(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_), nodo_, TonCO2xMWh_,
                 LowCostMustRun_, CleanDevelopmentMechanism_, flg_CalcularGradienteDeInversion_) {
  lpd = std::move(lpd_);
  if (lpd) lpd->propietario = this;
}

void TGTer::Rec(Schema<TGTer> s) {
  TGenerador::Rec(s);
  s.add("lpd", &TGTer::lpd, {0});
}

void TGTer::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TGenerador::DespuesDeLeer(version, idHilo);
  if (lpd) lpd->propietario = this;
}

void TGTer::EscribirEncabezadoPFirme(std::ostream& f, int32_t tipo) {
  f << '\t';
  if (tipo == 0) f << nombre;
  else if (tipo == 1) f << "[MW]";
  else f << "PFirme";
}

void TGTer::EscribirPFirme(std::ostream& f) { f << '\t' << NRealToStrPorDefecto(PotenciaFirme()); }
