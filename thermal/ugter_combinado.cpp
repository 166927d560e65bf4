/*
 * Models a combined-cycle plant as groups of gas and steam turbines, where steam power is tied to
 * gas power by a ratio. Each step sets the available units, then the costs and power bands, then
 * reserves, fills and bounds the linear problem, and finally reads the dispatch back. Each group
 * has a count of committed units A and a power B above their minimum, so its power is A * PMin +
 * B. Available gas turbines decide whether the plant enters the problem at all: the methods that
 * touch it all test NMaqsDisponiblesTG first, and must see the same value as ReservarIndicesLP
 * did.
 */
#include "thermal/ugter_combinado.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <ostream>
#include <stdexcept>

#include "actors/unodos.h"
#include "model/uauxiliares.h"
#include "sources/uFuentesAleatorias.h"
#include "thermal/ugter_onoffporpaso.h"

// ---------------------------------------------------------------------------------------------
// Sheet
// ---------------------------------------------------------------------------------------------

TFichaGTer_combinado::TFichaGTer_combinado(int32_t capa_, std::unique_ptr<TFecha> fecha_,
                                           std::unique_ptr<TPeriodicidad> periodicidad_, const Valores& v,
                                           TFuenteAleatoria* indice_, std::string borne_)
    : TFichaLPD(capa_, std::move(fecha_), std::move(periodicidad_)),
      PMin_TG(v.PMin_TG),
      PMax_TG(v.PMax_TG),
      cv_min_TG(v.cv_min_TG),
      cv_TG(v.cv_TG),
      cv_NoCombustible_TG(v.cv_NoCombustible_TG),
      disp_TG(v.disp_TG),
      tRepHoras_TG(v.tRepHoras_TG),
      PMin_TV(v.PMin_TV),
      PMax_TV(v.PMax_TV),
      cv_min_TV(v.cv_min_TV),
      cv_TV(v.cv_TV),
      cv_NoCombustible_TV(v.cv_NoCombustible_TV),
      disp_TV(v.disp_TV),
      tRepHoras_TV(v.tRepHoras_TV),
      flg_TV_OnOffPorPaso(v.flg_TV_OnOffPorPaso),
      factorPotenciaTVdivTG(v.factorPotenciaTVdivTG),
      indicePreciosPorCombustible(indice_),
      bornePreciosPorCombustible(std::move(borne_)),
      HayRestriccionEmaxPasoDeTiempo(v.HayRestriccionEmaxPasoDeTiempo),
      EmaxPasoDeTiempo(v.EmaxPasoDeTiempo),
      PagoPorDisponibilidad_USD_MWh(v.PagoPorDisponibilidad_USD_MWh),
      PagoPorEnergia_USD_MWh(v.PagoPorEnergia_USD_MWh) {}

void TFichaGTer_combinado::Rec(Schema<TFichaGTer_combinado> s) {
  TFichaLPD::Rec(s);
  using F = TFichaGTer_combinado;
  s.add("PMin_TG", &F::PMin_TG, {0}, "0.0");
  s.add("PMax_TG", &F::PMax_TG, {0}, "0.0");
  s.add("cv_min_TG", &F::cv_min_TG, {0}, "0.0");
  s.add("cv_TG", &F::cv_TG, {0}, "0.0");
  s.add("cv_NoCombustible_TG", &F::cv_NoCombustible_TG, {111}, "0.0");
  s.add("disp_TG", &F::disp_TG, {0}, "0.0");
  s.add("tRepHoras_TG", &F::tRepHoras_TG, {0}, "0.0");
  // Two numbers in braces give the version where a field starts and the one where it ends. The
  // keys disp_TV and tRepHoras_TV appear twice, with ranges that meet at 98, so older cases fill
  // the _ant members and newer ones the current members.
  s.add("disp_TV", &F::disp_TV_ant, {0, 98}, "0.0");
  s.add("tRepHoras_TV", &F::tRepHoras_TV_ant, {0, 98}, "0.0");
  s.add("PMin_CC", &F::PMin_CC, {0, 98}, "0.0");
  s.add("PMax_CC", &F::PMax_CC, {0, 98}, "0.0");
  s.add("cv_min_CC", &F::cv_min_CC, {0, 98}, "0.0");
  s.add("cv_CC", &F::cv_CC, {0, 98}, "0.0");
  s.add("PMin_TV", &F::PMin_TV, {98}, "0.0");
  s.add("PMax_TV", &F::PMax_TV, {98}, "0.0");
  s.add("cv_min_TV", &F::cv_min_TV, {98}, "0.0");
  s.add("cv_TV", &F::cv_TV, {98}, "0.0");
  s.add("cv_NoCombustible_TV", &F::cv_NoCombustible_TV, {111}, "0.0");
  s.add("disp_TV", &F::disp_TV, {98}, "0.0");
  s.add("tRepHoras_TV", &F::tRepHoras_TV, {98}, "0.0");
  s.add("flg_TV_OnOffPorPaso", &F::flg_TV_OnOffPorPaso, {113}, "F");
  s.add("factorPotenciaTVdivTG", &F::factorPotenciaTVdivTG, {0}, "0.0");
  s.add("indicePreciosPorCombustible", &F::indicePreciosPorCombustible, {0});
  s.add("bornePreciosPorCombustible", &F::bornePreciosPorCombustible, {0}, "");
  s.add("HayRestriccionEmaxPasoDeTiempo", &F::HayRestriccionEmaxPasoDeTiempo, {0}, "F");
  s.add("EmaxPasoDeTiempo", &F::EmaxPasoDeTiempo, {0}, "0.0");
  s.add("PagoPorDisponibilidad_USD_MWh", &F::PagoPorDisponibilidad_USD_MWh, {98}, "0.0");
  s.add("PagoPorEnergia_USD_MWh", &F::PagoPorEnergia_USD_MWh, {98}, "0.0");
}

void TFichaGTer_combinado::AntesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::AntesDeLeer(version, idHilo);
  // The index goes with a borne name, so it is cleared before another name is read.
  // PrepararPaso_ps passes both when it looks up the fuel price.
  idBornePreciosPorCombustible = -1;
}

void TFichaGTer_combinado::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::DespuesDeLeer(version, idHilo);
  // Cases before version 98 describe the steam side by the _CC and _ant members. They are copied
  // across so that the rest of the code works with the _TV members only.
  if (version < 98) {
    disp_TV = disp_TV_ant;
    tRepHoras_TV = tRepHoras_TV_ant;
    PMin_TV = PMin_CC;
    PMax_TV = PMax_CC;
    cv_min_TV = cv_min_CC;
    cv_TV = cv_CC;
  }
}

std::string TFichaGTer_combinado::InfoAd() const {
  auto g = [](NReal v) { return NRealToStrGeneral(v, 10); };
  return "PMín_TG= " + g(PMin_TG) + " MW, " + "PMáx_TG= " + g(PMax_TG) + " MW, " + "cv_min_TG= " + g(cv_min_TG) +
         " USD/MWh, " + "cv_TG= " + g(cv_TG) + " USD/MWh, " + "fDisp_TG= " + g(disp_TG) + " p.u., " + "tRep_TG= " +
         g(tRepHoras_TG) + "h";
}

// The gas turbines' values in the columns of the on/off plants.
void TFichaGTer_combinado::EscribirFilaParametros(std::ostream& f) const {
  CeldasOnOff(f, PMin_TG, PMax_TG, cv_min_TG, cv_TG, disp_TG);
  CerrarFilaParametros(f, 8);
}

// ---------------------------------------------------------------------------------------------
// Plant
// ---------------------------------------------------------------------------------------------

void TGTer_combinado::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TGTerDe<TFichaGTer_combinado>::DespuesDeLeer(version, idHilo);
  // A gas or steam band that is empty (a missing PMax) is refused with the case.
  constexpr NReal kMax = std::numeric_limits<NReal>::max();
  for (int32_t i = 0; lpd && i < lpd->Count(); ++i) {
    // Sheets of another type, or a null entry, give a null pointer here and are skipped.
    const auto* f = dynamic_cast<const TFichaGTer_combinado*>(lpd->GetFicha(i));
    if (f == nullptr) continue;
    ExigirNoNegativo(*this, *f, "PMin_TG", f->PMin_TG);
    ExigirEnRango(*this, *f, "PMax_TG", f->PMax_TG, f->PMin_TG, kMax);
    ExigirNoNegativo(*this, *f, "PMin_TV", f->PMin_TV);
    ExigirEnRango(*this, *f, "PMax_TV", f->PMax_TV, f->PMin_TV, kMax);
    for (const auto& [clave, cv] : {std::pair{"cv_min_TG", f->cv_min_TG}, std::pair{"cv_TG", f->cv_TG},
                                    std::pair{"cv_NoCombustible_TG", f->cv_NoCombustible_TG},
                                    std::pair{"cv_min_TV", f->cv_min_TV}, std::pair{"cv_TV", f->cv_TV},
                                    std::pair{"cv_NoCombustible_TV", f->cv_NoCombustible_TV}})
      ExigirPrecio(*this, *f, clave, cv);
    ExigirEnRango(*this, *f, "disp_TG", f->disp_TG, 0.0, 1.0);
    ExigirEnRango(*this, *f, "disp_TV", f->disp_TV, 0.0, 1.0);
    ExigirNoNegativo(*this, *f, "factorPotenciaTVdivTG", f->factorPotenciaTVdivTG);
  }
}

void TGTer_combinado::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TGTer::PrepararMemoria(catalogo, globs_);
  DimensionarPorPoste({&Costo}, {&NDespachadasTGs, &NDespachadasTVs});
}

void TGTer_combinado::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TGTer::RegistrarFichas(catalogo);
  RegistrarFichasDeLaCentral(catalogo, pa, "TGTer_combinado");
  // The forcing gives the gas power and the steam power: a sheet with fewer is refused when it
  // comes into force.
  if (lpdForzamientos && lpdForzamientos->Count() > 0)
    lpdForzamientos->metodoCambioFicha = [this] {
      // FijarCotasLP reads P.at(0) and P.at(1) during the step. Checking here gives an error that
      // names the plant; an inactive forcing sheet may have fewer powers.
      if (fichaForzamiento != nullptr && fichaForzamiento->activo && fichaForzamiento->P.size() < 2)
        throw std::runtime_error("TGTer_combinado: central \"" + nombre +
                                 "\": la ficha de forzamiento activa debe dar dos potencias P (TG y TV), da " +
                                 std::to_string(fichaForzamiento->P.size()));
    };
}

void TGTer_combinado::PubliVars() {
  TGTer::PubliVars();
  PublicarVariableVNR("Costo", "[USD]", 6, 1, &Costo, true, true);
  PublicarVariableVNI("NDespachadasTGs", "-", &NDespachadasTGs, true, true);
  PublicarVariableVNI("NDespachadasTVs", "-", &NDespachadasTVs, true, true);
  PublicarVariableNR("c0TG", "[USD/h]", 6, 1, &c0TG, false);
  PublicarVariableNI("NMaqsDisponiblesTG", "-", &NMaqsDisponiblesTG, false);
  PublicarVariableNI("NMaqsDisponiblesTV", "-", &NMaqsDisponiblesTV, false);
  PublicarVariableNR("PMaxDisponible_Central", "[MW]", 6, 1, &PMaxDisponible_Central, false);
  PublicarVariableNR("PMediaDespachada", "[MW]", 6, 1, &PMediaDespachada, false);
}

// Type 0 is gas and type 1 steam. Without a unit sheet, or when the sheet does not declare the
// type, the count is 0, so a sheet with a single type gives a plant without steam turbines.
int32_t TGTer_combinado::nUnidades(int32_t tipo) const {
  return fichaUnidades != nullptr && fichaUnidades->nTipos() > tipo ? fichaUnidades->nUnidadesOperables(tipo) : 0;
}

void TGTer_combinado::SortearDisponibilidad(bool sortear) {
  const NReal r = pa->factorPotenciaTVdivTG;
  if (ForzamientoActivo() || globs->ObligarDisponibilidad_1_Vigente) {
    NMaqsDisponiblesTG = nUnidades(0);
    NMaqsDisponiblesTV = nUnidades(1);
    PDisponibleTG = NMaqsDisponiblesTG * pa->PMax_TG;
    // Steam is limited by the smaller of what the gas turbines can feed and what the steam
    // turbines can carry. Two gas turbines of 100 MW, ratio 0.5 and one steam turbine of 120 MW
    // give min(100, 120) = 100 MW of steam and 300 MW in all.
    PDisponibleTV = std::min(PDisponibleTG * r, NMaqsDisponiblesTV * pa->PMax_TV);
  } else if (sortear) {
    // The failure parameters are set for each type just before its own draw, as gas and steam
    // turbines have different availability and repair time.
    FijarParametrosDeFalla(pa->disp_TG, pa->tRepHoras_TG, 0);
    NMaqsDisponiblesTG = SortearUnidadesDelTipo(0);
    // Steam turbines are drawn only when rotRep has an entry for the second type; otherwise the
    // plant runs on gas alone.
    if (rotRep.size() > 1) {
      FijarParametrosDeFalla(pa->disp_TV, pa->tRepHoras_TV, 1);
      NMaqsDisponiblesTV = SortearUnidadesDelTipo(1);
    } else {
      NMaqsDisponiblesTV = 0;
    }
    PDisponibleTG = NMaqsDisponiblesTG * pa->PMax_TG;
    PDisponibleTV = std::min(PDisponibleTG * r, NMaqsDisponiblesTV * pa->PMax_TV);
  } else {
    // Expected values: the steam availability scales the steam turbines' own power only, as a
    // draw would; the gas-limited branch already carries the gas availability.
    NMaqsDisponiblesTG = nUnidades(0);
    NMaqsDisponiblesTV = nUnidades(1);
    PDisponibleTG = NMaqsDisponiblesTG * pa->PMax_TG * pa->disp_TG;
    // With the same turbines, disp_TG 0.9 and disp_TV 0.8, gas is 180 MW and steam min(90, 96) =
    // 90 MW. Scaling the first branch by disp_TV too would give only 72.
    PDisponibleTV = std::min(PDisponibleTG * r, NMaqsDisponiblesTV * pa->PMax_TV * pa->disp_TV);
  }
  PMaxDisponible_Central = PDisponibleTG + PDisponibleTV;
}

void TGTer_combinado::PrepararPaso_ps() {
  const NReal f = IndicePreciosTermico(pa->indicePreciosPorCombustible.get(), pa->bornePreciosPorCombustible,
                                       pa->idBornePreciosPorCombustible, nombre);
  PMinTG = pa->PMin_TG;
  // Width of the band of one unit above its minimum, the most that each committed unit adds to B.
  PxMaxTG = pa->PMax_TG - pa->PMin_TG;
  PMinTV = pa->PMin_TV;
  PxMaxTV = pa->PMax_TV - pa->PMin_TV;
  // Hourly cost of holding one gas turbine at its minimum. Only the fuel part follows the price
  // index: cv_min_TG 50, index 1.2, non-fuel cost 5 and a minimum of 40 MW give 65 * 40 = 2600
  // USD/h.
  c0TG = (pa->cv_min_TG * f + pa->cv_NoCombustible_TG) * PMinTG;
  cvTG = pa->cv_TG * f + pa->cv_NoCombustible_TG;
  // The steam costs are not multiplied by the index f, unlike those of gas.
  c0TV = (pa->cv_min_TV + pa->cv_NoCombustible_TV) * PMinTV;
  cvTV = pa->cv_TV + pa->cv_NoCombustible_TV;
}

NReal TGTer_combinado::RelacionTVdivTG() const {
  // A forcing fixes both powers, so the ratio is widened by 30 % to leave room for pairs slightly
  // off it. With ratio 0.5, 100 MW of forced gas admits up to 65 MW of steam instead of 50.
  return ForzamientoActivo() ? 1.3 * pa->factorPotenciaTVdivTG : pa->factorPotenciaTVdivTG;
}

void TGTer_combinado::ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) {
  if (NMaqsDisponiblesTG <= 0) return;
  const int32_t np = globs->NPostes;
  // The blocks are B_TG, A_TG, B_TV and A_TV, in that order. With 3 posts starting at 0, they
  // begin at 0, 3, 6 and 9. The steam commitment comes last because its length varies: one column
  // per post, or a single one when flg_TV_OnOffPorPaso is set.
  ivar = jBTG = ivar_;
  jATG = jBTG + np;
  jBTV = jATG + np;
  jATV = jBTV + np;
  ivar_ = jATV + nATV();
  ivae = ivae_;
  // Integer slots follow the same order, gas commitments first and then steam. FijarCotasLP relies
  // on this when it numbers the steam ones from ivae + np.
  ivae_ += np + nATV();
  ires = iResTG = ires_;
  iResTV = iResTG + np;
  iResRel = iResTV + np;
  iResEMax = iResRel + np;
  // The energy limit takes one row for the whole step, after the three blocks of one row per post.
  // Without a limit, iResEMax is already the first row of whoever reserves next.
  ires_ = iResEMax + (conTope() ? 1 : 0);
}

void TGTer_combinado::CargarCoeficientesLP(TSimplex& spx) {
  if (NMaqsDisponiblesTG <= 0) return;
  const int32_t np = globs->NPostes;
  const int32_t filaNodo = iresNodo();
  const NReal r = RelacionTVdivTG();
  const NReal H = globs->HorasDelPaso;
  for (int32_t k = 0; k < np; ++k) {
    const NReal dur = globs->durpos[static_cast<size_t>(k)];
    const int32_t aTV = jATVDe(k);
    // The node balance receives the full power of the plant: the power above the minimum counts as
    // it is, and each committed unit adds its minimum.
    spx.ponerElemento(filaNodo + k, jBTG + k, 1.0);
    spx.ponerElemento(filaNodo + k, jATG + k, PMinTG);
    spx.ponerElemento(filaNodo + k, jBTV + k, 1.0);
    spx.ponerElemento(filaNodo + k, aTV, PMinTV);
    // Reads A * PxMax - B >= 0, so power above the minimum needs committed units. With a band of
    // 60 MW, two committed turbines allow B up to 120, and none forces it to 0.
    spx.ponerElemento(iResTG + k, jBTG + k, -1.0);
    spx.ponerElemento(iResTG + k, jATG + k, PxMaxTG);
    spx.ponerElemento(iResTV + k, jBTV + k, -1.0);
    spx.ponerElemento(iResTV + k, aTV, PxMaxTV);
    // Reads r * gas - steam >= 0 over full powers, minimums included. With r 0.5, 130 MW of gas
    // allow 65 MW of steam. Without gas, no steam turbine with a positive minimum can be
    // committed.
    spx.ponerElemento(iResRel + k, jBTG + k, r);
    spx.ponerElemento(iResRel + k, jATG + k, r * PMinTG);
    spx.ponerElemento(iResRel + k, jBTV + k, -1.0);
    spx.ponerElemento(iResRel + k, aTV, -PMinTV);
    // Costs enter the objective row with a negative sign, as the problem is maximised, and are
    // multiplied by the hours of the post.
    spx.ponerElemento(spx.nf, jBTG + k, -cvTG * dur);
    spx.ponerElemento(spx.nf, jATG + k, -c0TG * dur);
    spx.ponerElemento(spx.nf, jBTV + k, -cvTV * dur);
    if (!pa->flg_TV_OnOffPorPaso) spx.ponerElemento(spx.nf, aTV, -c0TV * dur);
  }
  // With a single steam commitment for the step, aTV is the same column in every post, so its cost
  // is entered once for all H hours. Inside the loop each post would write to the same cell with
  // only its own duration.
  if (pa->flg_TV_OnOffPorPaso) spx.ponerElemento(spx.nf, jATV, -c0TV * H);
  if (conTope()) {
    for (int32_t k = 0; k < np; ++k) {
      const NReal dur = globs->durpos[static_cast<size_t>(k)];
      spx.ponerElemento(iResEMax, jBTG + k, -dur);
      spx.ponerElemento(iResEMax, jBTV + k, -dur);
      spx.ponerElemento(iResEMax, jATG + k, -dur * PMinTG);
      if (!pa->flg_TV_OnOffPorPaso) spx.ponerElemento(iResEMax, jATV + k, -dur * PMinTV);
    }
    if (pa->flg_TV_OnOffPorPaso) spx.ponerElemento(iResEMax, jATV, -H * PMinTV);
    // The limit goes in the constant column, so the row reads EmaxPasoDeTiempo minus the energy of
    // all posts >= 0.
    spx.ponerElemento(iResEMax, spx.nc, pa->EmaxPasoDeTiempo);
  }
}

void TGTer_combinado::FijarCotasLP(TSimplex& spx) {
  if (NMaqsDisponiblesTG <= 0) return;
  const int32_t np = globs->NPostes;
  const int32_t nTV = nATV();
  if (ForzamientoActivo()) {
    // The first power is the gas turbines', the second the steam turbines'. Commitment by the rule
    // of the on/off plants: the units that the forced power needs, within those available.
    const auto& Pf = fichaForzamiento->P;
    // The power is split into committed units tg.A and the rest above their minimum, the same two
    // parts that the columns hold.
    const TForzamientoOnOff tg = CalcularForzamientoOnOff(Pf.at(0), NMaqsDisponiblesTG, PMinTG, pa->PMax_TG, nombre);
    const TForzamientoOnOff tv = CalcularForzamientoOnOff(Pf.at(1), NMaqsDisponiblesTV, PMinTV, pa->PMax_TV, nombre);
    for (int32_t k = 0; k < np; ++k) {
      spx.set_valorFijo(jBTG + k, tg.PSobreMinimo);
      spx.set_valorFijo(jBTV + k, tv.PSobreMinimo);
      // Each commitment is declared integer and also fixed, so a forced step leaves nothing to
      // choose and still fills the integer slots that were reserved.
      spx.set_entera(ivae + k, jATG + k, tg.A);
      spx.set_valorFijo(jATG + k, tg.A);
    }
    for (int32_t k = 0; k < nTV; ++k) {
      spx.set_entera(ivae + np + k, jATV + k, tv.A);
      spx.set_valorFijo(jATV + k, tv.A);
    }
    return;
  }
  for (int32_t k = 0; k < np; ++k) {
    // The limit rows already hold B to the band of the committed units. This bound is the band of
    // all the available ones, scaled by kFactorHolguraCota.
    spx.set_cotaSuperior(jBTG + k, kFactorHolguraCota * NMaqsDisponiblesTG * PxMaxTG);
    spx.set_cotaSuperior(jBTV + k, kFactorHolguraCota * NMaqsDisponiblesTV * PxMaxTV);
    spx.set_entera(ivae + k, jATG + k, NMaqsDisponiblesTG);
  }
  // When no steam turbine is available this limit and the bound of B_TV are both 0, which leaves
  // the steam side out while its columns remain in place.
  for (int32_t k = 0; k < nTV; ++k) spx.set_entera(ivae + np + k, jATV + k, NMaqsDisponiblesTV);
}

void TGTer_combinado::LeerSolucionLP(TSimplex& spx) {
  const size_t np = static_cast<size_t>(globs->NPostes);
  // Paid on available power, dispatched or not, so it is set before the early return. Without gas
  // turbines that power is 0, since steam is limited by gas, and so is the payment.
  Ingreso_PorDisponibilidad = PMaxDisponible_Central * pa->PagoPorDisponibilidad_USD_MWh * globs->HorasDelPaso;
  cdp = 0.0;
  Ingreso_PorEnergia = 0.0;
  if (NMaqsDisponiblesTG <= 0) {
    AnularDespachoPorPoste();
    std::fill(Costo.begin(), Costo.end(), 0.0);
    std::fill(NDespachadasTGs.begin(), NDespachadasTGs.end(), 0);
    std::fill(NDespachadasTVs.begin(), NDespachadasTVs.end(), 0);
    return;
  }
  // Adding 0.2 before rounding down absorbs the numerical error of the solver: 1.9999 is read as 2
  // units. A value of 0.7 is read as 0.
  auto unidades = [&](int32_t j) { return static_cast<NInt>(std::floor(spx.valorVariable(j) + 0.2)); };
  NReal E = 0.0;
  for (size_t k = 0; k < np; ++k) {
    const int32_t kk = static_cast<int32_t>(k);
    const NReal dur = globs->durpos[k];
    const NInt nTG = unidades(jATG + kk);
    // jATVDe gives the column that holds for the post, so a single commitment for the step is
    // repeated in each post.
    const NInt nTV = unidades(jATVDe(kk));
    NDespachadasTGs[k] = nTG;
    NDespachadasTVs[k] = nTV;
    // Power above the minimum counts only with a unit committed, so a small residue in the
    // solution does not show up as dispatch.
    const NReal bTG = nTG > 0 ? spx.valorVariable(jBTG + kk) : 0.0;
    const NReal bTV = nTV > 0 ? spx.valorVariable(jBTV + kk) : 0.0;
    // Two gas turbines with a minimum of 40 MW and 50 MW above it give 2 * 40 + 50 = 130 MW.
    const NReal gas = nTG > 0 ? nTG * PMinTG + bTG : 0.0;
    const NReal vapor = nTV > 0 ? nTV * PMinTV + bTV : 0.0;
    P[k] = gas + vapor;
    E += P[k] * dur;
    // Gas side: the reduced cost of the gas power above the minimum; steam side: the multiplier of
    // the steam turbines' limit row.
    const NReal ladoTG = spx.costoReducido(jBTG + kk);
    const NReal ladoTV = -spx.multiplicadorRestriccion(iResTV + kk);
    // Average of the two sides, divided by the hours of the post to turn it into a value per MWh.
    // Sides of 120 and 80 in a post of 10 h give 10 USD/MWh; with a node marginal cost of 70,
    // cv_Spot is then 60.
    Lambda_P[k] = (ladoTG + ladoTV) / 2.0 / dur;
    cv_Spot[k] = nodo->cmg[k] - Lambda_P[k];
    // The minimums are charged per committed unit and hour, and the power above them at its
    // variable cost, as in the objective row.
    Costo[k] = nTG > 0 ? (nTG * c0TG + bTG * cvTG + bTV * cvTV + nTV * c0TV) * dur : 0.0;
    cdp += Costo[k];
  }
  Ingreso_PorEnergia = E * pa->PagoPorEnergia_USD_MWh;
}

void TGTer_combinado::CalcularPMediaDespachada() { PMediaDespachada = NMaqsDisponiblesTG <= 0 ? 0.0 : PMediaDelPaso(); }

NReal TGTer_combinado::PotenciaFirme() {
  if (pa == nullptr) return 0.0;
  // Works from the sheet and the operable units and not from the step's draw, so it can be asked
  // for at any moment. It follows the expected-value rule of SortearDisponibilidad: 180 MW of gas,
  // 96 of steam and ratio 0.5 give 180 + 90 = 270 MW.
  const NReal g = nUnidades(0) * pa->PMax_TG * pa->disp_TG;
  const NReal s = nUnidades(1) * pa->PMax_TV * pa->disp_TV;
  return g + std::min(s, pa->factorPotenciaTVdivTG * g);
}

NReal TGTer_combinado::FactorDisponibilidad(int32_t kTipo) const {
  // Without a sheet in force the type counts as fully available, and TiempoDeReparacionHoras gives
  // 0. Any type other than 0 is taken as steam.
  if (pa == nullptr) return 1.0;
  return kTipo == 0 ? pa->disp_TG : pa->disp_TV;
}

NReal TGTer_combinado::TiempoDeReparacionHoras(int32_t kTipo) const {
  if (pa == nullptr) return 0.0;
  return kTipo == 0 ? pa->tRepHoras_TG : pa->tRepHoras_TV;
}

bool TGTer_combinado::NombreColumnaLP(int32_t j, std::string& nombre_) const {
  if (NMaqsDisponiblesTG <= 0 || globs == nullptr) return false;
  const int32_t np = globs->NPostes;
  // Writes the name only when j falls inside the block, so a failed test leaves nombre_ untouched
  // for the next one. Posts are numbered from 1: with jATG 3, column 4 ends in _A_TG2.
  auto en = [&](int32_t desde, int32_t n, const char* sufijo) {
    if (!EnRango(j, desde, n)) return false;
    nombre_ = nombre + sufijo + std::to_string(j - desde + 1);
    return true;
  };
  // The last block has nATV() columns and not np. Testing np when there is a single steam
  // commitment would claim columns that belong to the next actor.
  return en(jBTG, np, "_B_TG[MW]") || en(jATG, np, "_A_TG") || en(jBTV, np, "_B_TV[MW]") || en(jATV, nATV(), "_A_TV");
}

bool TGTer_combinado::NombreFilaLP(int32_t i, std::string& nombre_) const {
  if (NMaqsDisponiblesTG <= 0 || globs == nullptr) return false;
  const int32_t np = globs->NPostes;
  auto en = [&](int32_t desde, const char* sufijo) {
    if (!EnRango(i, desde, np)) return false;
    nombre_ = nombre + sufijo + std::to_string(i - desde + 1);
    return true;
  };
  if (en(iResTG, "_res-A_TG") || en(iResTV, "_res-A_TV") || en(iResRel, "_res-TV/TG")) return true;
  // conTope() is tested first because without the limit no row was reserved at iResEMax, and that
  // index can belong to another actor.
  if (conTope() && i == iResEMax) {
    nombre_ = nombre + "_res-EMax";
    return true;
  }
  return false;
}

void TGTer_combinado::VolcarDatosDelPaso(std::ostream& f, char separador) {
  TGTer::VolcarDatosDelPaso(f, separador);
  auto r3 = [](NReal x) { return NRealToStrFixed(x, 10, 3); };
  f << separador << "c0TG[USD/MWh]= " << r3(c0TG) << '\n';
  f << separador << "cvTG[USD/MWh]= " << r3(cvTG) << '\n';
  f << separador << "PMinTG[MW]= " << r3(PMinTG) << '\n';
  // The available band comes from the sheet, which may be null here, while the values around it
  // are members kept from the last prepared step.
  f << separador << "PMAxTG[MW]= " << r3(pa != nullptr ? pa->PMax_TG : 0.0) << '\n';
  f << separador << "BMaxTG[MW]= " << r3(PxMaxTG) << '\n';
  f << separador << "PMaxDisponible_Central[MW]= " << r3(PMaxDisponible_Central) << '\n';
  f << separador << "NMaquinasDisponiblesTG= " << NMaqsDisponiblesTG << '\n';
  f << separador << "NMaquinasDisponiblesTV= " << NMaqsDisponiblesTV << '\n';
  f << separador << "HayRestrEMaxPasoDeTiempo= " << (conTope() ? "TRUE" : "FALSE") << '\n';
  f << separador << "EMaxPasoDeTiempo[MW/h]= " << r3(pa != nullptr ? pa->EmaxPasoDeTiempo : 0.0) << '\n';
}

void ugter_combinado_Inicializar() {
  RegistrarClasesDeLaUnidad<TGTer_combinado, TFichaGTer_combinado>("TGTer_combinado", "TFichaGTer_combinado");
}
