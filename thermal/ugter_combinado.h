// Combined-cycle plant: gas turbines (unit type 0) and steam turbines (unit type 1) that run on the
// gas turbines' exhaust heat. In every block the problem commits whole numbers of gas and steam
// turbines and their output above the minimum; the steam output is at most a fixed ratio of the gas
// output. The steam turbines may instead be committed once for the whole step.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "model/ufichasLPD.h"
#include "numerics/usimplex.h"
#include "thermal/ugter.h"

class TFuenteAleatoria;

class TFichaGTer_combinado : public TFichaLPD {
 public:
  NReal PMin_TG = 0.0;
  NReal PMax_TG = 0.0;
  NReal cv_min_TG = 0.0;
  NReal cv_TG = 0.0;
  NReal cv_NoCombustible_TG = 0.0;
  NReal disp_TG = 0.0;
  NReal tRepHoras_TG = 0.0;
  NReal PMin_TV = 0.0;
  NReal PMax_TV = 0.0;
  NReal cv_min_TV = 0.0;
  NReal cv_TV = 0.0;
  NReal cv_NoCombustible_TV = 0.0;
  NReal disp_TV = 0.0;
  NReal tRepHoras_TV = 0.0;
  bool flg_TV_OnOffPorPaso = false;
  NReal factorPotenciaTVdivTG = 0.0;
  Ref<TFuenteAleatoria> indicePreciosPorCombustible;
  std::string bornePreciosPorCombustible;
  bool HayRestriccionEmaxPasoDeTiempo = false;
  NReal EmaxPasoDeTiempo = 0.0;
  NReal PagoPorDisponibilidad_USD_MWh = 0.0;
  NReal PagoPorEnergia_USD_MWh = 0.0;

  int32_t idBornePreciosPorCombustible = -1;  // run time

  TFichaGTer_combinado() = default;
  struct Valores {
    NReal PMin_TG = 0, PMax_TG = 0, cv_min_TG = 0, cv_TG = 0, cv_NoCombustible_TG = 0, disp_TG = 1, tRepHoras_TG = 0;
    NReal PMin_TV = 0, PMax_TV = 0, cv_min_TV = 0, cv_TV = 0, cv_NoCombustible_TV = 0, disp_TV = 1, tRepHoras_TV = 0;
    bool flg_TV_OnOffPorPaso = false;
    NReal factorPotenciaTVdivTG = 0;
    bool HayRestriccionEmaxPasoDeTiempo = false;
    NReal EmaxPasoDeTiempo = 0, PagoPorDisponibilidad_USD_MWh = 0, PagoPorEnergia_USD_MWh = 0;
  };
  TFichaGTer_combinado(int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_,
                       const Valores& v, TFuenteAleatoria* indice_ = nullptr, std::string borne_ = {});

  static void Rec(Schema<TFichaGTer_combinado> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;

 private:
  // Values of files before the steam turbines' keys got their current names and places.
  NReal disp_TV_ant = 0.0, tRepHoras_TV_ant = 0.0;
  NReal PMin_CC = 0.0, PMax_CC = 0.0, cv_min_CC = 0.0, cv_CC = 0.0;
};

class TGTer_combinado : public TGTerDe<TFichaGTer_combinado> {
 public:
  NInt NMaqsDisponiblesTG = 0;
  NInt NMaqsDisponiblesTV = 0;
  NReal PDisponibleTG = 0.0;  // [MW]
  NReal PDisponibleTV = 0.0;  // [MW]
  NReal PMaxDisponible_Central = 0.0;
  NReal c0TG = 0.0, cvTG = 0.0, c0TV = 0.0, cvTV = 0.0;  // [USD/h] at the minimum, [USD/MWh] above
  NReal PMinTG = 0.0, PxMaxTG = 0.0, PMinTV = 0.0, PxMaxTV = 0.0;
  TDAofNReal Costo;
  TDAofNInt NDespachadasTGs;
  TDAofNInt NDespachadasTVs;
  NReal PMediaDespachada = 0.0;
  // First index of each group: B_TG, A_TG, B_TV, A_TV columns; res-A_TG, res-A_TV, res-TV/TG rows.
  int32_t jBTG = 0, jATG = 0, jBTV = 0, jATV = 0;
  int32_t iResTG = 0, iResTV = 0, iResRel = 0, iResEMax = 0;

  using TGTerDe<TFichaGTer_combinado>::TGTerDe;

  std::string DescClase() const override { return "Generador térmico combinado"; }
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;

  TARVEX_GTER_OPERACIONES_DEL_PASO
  void PrepararPaso_ps() override;
  void CalcularPMediaDespachada() override;
  NReal PotenciaFirme() override;
  NReal FactorDisponibilidad(int32_t kTipo) const override;
  NReal TiempoDeReparacionHoras(int32_t kTipo) const override;
  bool NombreFilaLP(int32_t i, std::string& nombre_) const override;

  // Ratio of steam to gas output allowed in the step (1.3 times the sheet's under a forcing).
  NReal RelacionTVdivTG() const;

 private:
  int32_t nATV() const { return pa != nullptr && pa->flg_TV_OnOffPorPaso ? 1 : globs->NPostes; }
  int32_t jATVDe(int32_t k) const { return pa->flg_TV_OnOffPorPaso ? jATV : jATV + k; }
  int32_t nUnidades(int32_t tipo) const;
};

// Start procedure of the unit: registers TGTer_combinado and its sheet (once).
void ugter_combinado_Inicializar();
