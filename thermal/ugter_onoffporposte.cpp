#include "thermal/ugter_onoffporposte.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>

#include "actors/unodos.h"
#include "model/uauxiliares.h"
#include "sources/uFuentesAleatorias.h"
#include "thermal/ugter_onoffporpaso.h"

// ---------------------------------------------------------------------------------------------
// Sheet
// ---------------------------------------------------------------------------------------------

TFichaGTer_OnOffPorPoste::TFichaGTer_OnOffPorPoste(int32_t capa_, std::unique_ptr<TFecha> fecha_,
                                                   std::unique_ptr<TPeriodicidad> periodicidad_, NReal PMin_,
                                                   NReal PMax_, NReal cv_min_, NReal cv_, NReal cv_NoCombustible_,
                                                   TFuenteAleatoria* indice_, std::string borne_, NReal disp_,
                                                   NReal tRepHoras_, bool HayRestriccionEmax_, NReal Emax_,
                                                   NReal PagoPorDisponibilidad_, NReal PagoPorEnergia_)
    : TFichaLPD(capa_, std::move(fecha_), std::move(periodicidad_)),
      PMin(PMin_),
      PMax(PMax_),
      cv_min(cv_min_),
      cv(cv_),
      cv_NoCombustible(cv_NoCombustible_),
      indicePreciosPorCombustible(indice_),
      bornePreciosPorCombustible(std::move(borne_)),
      disp(disp_),
      tRepHoras(tRepHoras_),
      HayRestriccionEmaxPasoDeTiempo(HayRestriccionEmax_),
      EmaxPasoDeTiempo(Emax_),
      PagoPorDisponibilidad_USD_MWh(PagoPorDisponibilidad_),
      PagoPorEnergia_USD_MWh(PagoPorEnergia_) {}

void TFichaGTer_OnOffPorPoste::Rec(Schema<TFichaGTer_OnOffPorPoste> s) {
  TFichaLPD::Rec(s);
  using F = TFichaGTer_OnOffPorPoste;
  s.add("PMin", &F::PMin, {0}, "0.0");
  s.add("PMax", &F::PMax, {0}, "0.0");
  s.add("cv_min", &F::cv_min, {0}, "0.0");
  s.add("cv", &F::cv, {0}, "0.0");
  s.add("cv_NoCombustible", &F::cv_NoCombustible, {111}, "0.0");
  s.add("rendimiento_pmin", &F::rendimiento_pmin, {80}, "0.0");
  s.add("rendimiento_pmax", &F::rendimiento_pmax, {80}, "0.0");
  s.add("indicePreciosPorCombustible", &F::indicePreciosPorCombustible, {0});
  s.add("bornePreciosPorCombustible", &F::bornePreciosPorCombustible, {6}, "");
  s.add("disp", &F::disp, {0}, "0.0");
  s.add("tRepHoras", &F::tRepHoras, {14}, "0.0");
  s.add("HayRestriccionEmaxPasoDeTiempo", &F::HayRestriccionEmaxPasoDeTiempo, {0}, "F");
  s.add("EmaxPasoDeTiempo", &F::EmaxPasoDeTiempo, {0}, "0.0");
  s.add("PagoPorDisponibilidad_USD_MWh", &F::PagoPorDisponibilidad_USD_MWh, {98}, "0.0");
  s.add("PagoPorEnergia_USD_MWh", &F::PagoPorEnergia_USD_MWh, {98}, "0.0");
  s.add("PagoPorPotencia", &F::PagoPorDisponibilidad_USD_MWh, {71, 98}, "0.0");
  s.add("PagoPorEnergia", &F::PagoPorEnergia_USD_MWh, {71, 98}, "0.0");
}

void TFichaGTer_OnOffPorPoste::AntesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::AntesDeLeer(version, idHilo);
  cv_NoCombustible = 0.0;
  rendimiento_pmin = rendimiento_pmax = 0.0;
  PagoPorDisponibilidad_USD_MWh = 0.0;
  PagoPorEnergia_USD_MWh = 0.0;
  idBornePreciosPorCombustible = -1;
}

void TFichaGTer_OnOffPorPoste::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::DespuesDeLeer(version, idHilo);
  if (version < 80) rendimiento_pmin = rendimiento_pmax = 0.0;
  AjustarFichaTermicaAntigua(*this, version);
}

std::string TFichaGTer_OnOffPorPoste::InfoAd() const { return InfoAdOnOff(PMin, PMax, cv_min, cv, disp, tRepHoras); }

void TFichaGTer_OnOffPorPoste::EscribirFilaParametros(std::ostream& f) const {
  CeldasOnOff(f, PMin, PMax, cv_min, cv, disp);
  CerrarFilaParametros(f, 8);
}

// ---------------------------------------------------------------------------------------------
// Plant
// ---------------------------------------------------------------------------------------------

void TGTer_OnOffPorPoste::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TGTer::DespuesDeLeer(version, idHilo);
  if (lpd && lpd->claseDeFicha == nullptr) lpd->claseDeFicha = &typeid(TFichaGTer_OnOffPorPoste);
}

void TGTer_OnOffPorPoste::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TGTer::PrepararMemoria(catalogo, globs_);
  const size_t n = static_cast<size_t>(std::max<int32_t>(globs->NPostes, 0));
  P.assign(n, 0.0);
  Costo.assign(n, 0.0);
  NMaqsDespachadas.assign(n, 0);
  acoples.resize(n);
  for (auto& a : acoples)
    if (!a) a = std::make_shared<TListaAcoplesVEntera>(1);
}

void TGTer_OnOffPorPoste::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TGTer::RegistrarFichas(catalogo);
  RegistrarFichasDeLaCentral(catalogo, pa, "TGTer_OnOffPorPoste");
}

void TGTer_OnOffPorPoste::PubliVars() {
  TGTer::PubliVars();
  PublicarVariableVNR("Costo", "[USD]", 6, 1, &Costo, true, true);
  PublicarVariableVNI("NMaqsDespachadas", "-", &NMaqsDespachadas, true, true);
  PublicarVariableNI("MaxNMaqsDespachadas", "-", &MaxNMaqsDespachadas, false);
  PublicarVariableNR("c0", "[USD/h]", 6, 1, &c0, false);
  PublicarVariableNR("cv", "[USD/MWh]", 6, 2, &cv, true);
  PublicarVariableNR("cve", "[USD/MWh]", 6, 2, &cve, true);
  PublicarVariableNI("NMaqsDisponibles", "-", &NMaqsDisponibles, false);
  PublicarVariableNR("PMaxDisponible", "[MW]", 6, 1, &PMaxDisponible, false);
  PublicarVariableNR("PMediaDespachada", "[MW]", 6, 1, &PMediaDespachada, false);
}

void TGTer_OnOffPorPoste::SortearDisponibilidad(bool sortear) {
  PMaxDisponible = SortearUnidadesOnOff(sortear, *pa, NMaqsDisponibles);
}

void TGTer_OnOffPorPoste::PrepararPaso_ps() {
  CostosDelPasoOnOff(*pa, nombre, PMin, PxMax, c0, cv, cve);
  cv_pleno = pa->PMax > EpsilonMaquina ? (cv * PxMax + c0) / pa->PMax : cv;
}

void TGTer_OnOffPorPoste::ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) {
  if (NMaqsDisponibles <= 0) return;
  const int32_t np = globs->NPostes;
  ivar = ivar_;
  ivar_ += 2 * np;
  ivae = ivae_;
  ivae_ += np;
  ires = ires_;
  ires_ += np + (conTope() ? 1 : 0);
}

void TGTer_OnOffPorPoste::CargarCoeficientesLP(TSimplex& spx) {
  if (NMaqsDisponibles <= 0) return;
  const int32_t np = globs->NPostes;
  const int32_t filaNodo = iresNodo();
  for (int32_t k = 0; k < np; ++k) {
    const NReal dur = globs->durpos[static_cast<size_t>(k)];
    const int32_t jP = ivar + k, jA = ivar + np + k;
    spx.ponerElemento(filaNodo + k, jP, 1.0);
    spx.ponerElemento(filaNodo + k, jA, PMin);
    spx.ponerElemento(ires + k, jA, PxMax);
    spx.ponerElemento(ires + k, jP, -1.0);
    spx.ponerElemento(spx.nf, jP, -cv * dur);
    spx.ponerElemento(spx.nf, jA, -c0 * dur);
  }
  if (conTope()) {
    const int32_t fila = ires + np;
    spx.ponerElemento(fila, spx.nc, pa->EmaxPasoDeTiempo);
    for (int32_t k = 0; k < np; ++k) {
      const NReal dur = globs->durpos[static_cast<size_t>(k)];
      spx.ponerElemento(fila, ivar + k, -dur);
      spx.ponerElemento(fila, ivar + np + k, -PMin * dur);
    }
  }
}

void TGTer_OnOffPorPoste::FijarCotasLP(TSimplex& spx) {
  if (NMaqsDisponibles <= 0) return;
  const int32_t np = globs->NPostes;
  for (int32_t k = 0; k < np; ++k) {
    (*acoples[static_cast<size_t>(k)])[0] = {ivar + k, ires + k};
    spx.set_EnteraConAcoples(ivae + k, ivar + np + k, NMaqsDisponibles, acoples[static_cast<size_t>(k)]);
  }
  if (ForzamientoActivo()) {
    const TForzamientoOnOff fz =
        CalcularForzamientoOnOff(PotenciaForzada(fichaForzamiento), NMaqsDisponibles, pa->PMin, pa->PMax, nombre);
    for (int32_t k = 0; k < np; ++k) {
      spx.set_valorFijo(ivar + k, fz.PSobreMinimo);
      spx.set_valorFijo(ivar + np + k, fz.A);
    }
  }
}

void TGTer_OnOffPorPoste::LeerSolucionLP(TSimplex& spx) {
  const size_t np = static_cast<size_t>(globs->NPostes);
  MaxNMaqsDespachadas = 0;
  if (NMaqsDisponibles <= 0) {
    AnularDespachoPorPoste();
    std::fill(Costo.begin(), Costo.end(), 0.0);
    std::fill(NMaqsDespachadas.begin(), NMaqsDespachadas.end(), 0);
    Ingreso_PorDisponibilidad = Ingreso_PorEnergia = cdp = 0.0;
    return;
  }
  Ingreso_PorDisponibilidad = PMaxDisponible * globs->HorasDelPaso * pa->PagoPorDisponibilidad_USD_MWh;
  cdp = 0.0;
  NReal E = 0.0;
  for (size_t k = 0; k < np; ++k) {
    const NReal dur = globs->durpos[k];
    const int32_t kk = static_cast<int32_t>(k);
    const NInt a = static_cast<NInt>(std::floor(spx.valorVariable(ivar + globs->NPostes + kk) + 0.2));
    NMaqsDespachadas[k] = a;
    const NReal p = spx.valorVariable(ivar + kk);
    P[k] = a * PMin + p;
    Lambda_P[k] = MarginalDelLimite(spx, ires + kk, dur);
    if (a < 1) {
      Costo[k] = 0.0;
      cv_Spot[k] = cv_pleno;
    } else {
      Costo[k] = (a * c0 + p * cv) * dur;
      cdp += Costo[k];
      MaxNMaqsDespachadas = std::max(MaxNMaqsDespachadas, a);
      cv_Spot[k] = nodo->cmg[k] - Lambda_P[k];
      E += P[k] * dur;
    }
  }
  Ingreso_PorEnergia = E * cve;
}

void TGTer_OnOffPorPoste::CalcularPMediaDespachada() { PMediaDespachada = NMaqsDisponibles <= 0 ? 0.0 : PMediaDelPaso(); }

NReal TGTer_OnOffPorPoste::PotenciaFirme() { return PotenciaFirmeDeUnidades(pa); }

NReal TGTer_OnOffPorPoste::FactorDisponibilidad(int32_t) const { return pa != nullptr ? pa->disp : 1.0; }
NReal TGTer_OnOffPorPoste::TiempoDeReparacionHoras(int32_t) const { return pa != nullptr ? pa->tRepHoras : 0.0; }

bool TGTer_OnOffPorPoste::NombreColumnaLP(int32_t j, std::string& nombre_) const {
  if (NMaqsDisponibles <= 0 || globs == nullptr) return false;
  const int32_t np = globs->NPostes;
  if (EnRango(j, ivar, np)) {
    nombre_ = nombre + "_P[MW]" + std::to_string(j - ivar + 1);
    return true;
  }
  if (EnRango(j, ivar + np, np)) {
    nombre_ = nombre + "_A[MW]" + std::to_string(j - ivar - np + 1);
    return true;
  }
  return false;
}

bool TGTer_OnOffPorPoste::NombreFilaLP(int32_t i, std::string& nombre_) const {
  if (NMaqsDisponibles <= 0 || globs == nullptr) return false;
  return NombreFilaOnOff(i, ires, globs->NPostes, conTope(), nombre, nombre_);
}

void TGTer_OnOffPorPoste::VolcarDatosDelPaso(std::ostream& f, char separador) {
  TGTer::VolcarDatosDelPaso(f, separador);
  VolcarDatosOnOff(f, separador, c0, cv, PMin, pa != nullptr ? pa->PMax : 0.0, PxMax, PMaxDisponible, NMaqsDisponibles,
                   conTope(), pa != nullptr ? pa->EmaxPasoDeTiempo : 0.0);
}

void ugter_onoffporposte_Inicializar() {
  RegistrarClasesDeLaUnidad<TGTer_OnOffPorPoste, TFichaGTer_OnOffPorPoste>("TGTer_OnOffPorPoste", "TFichaGTer_OnOffPorPoste");
}
