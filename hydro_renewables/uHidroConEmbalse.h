// THidroConEmbalse: a hydro plant with a reservoir. Its stored volume is a continuous state
// variable of the optimiser (unless valued manually). Every step it takes its inflow from a source
// terminal, loses evaporation and filtration, receives the outflow of upstream plants and turbines
// or spills subject to the water balance
//     V next = Vs_SinErogado + upstream outflow - turbined - spilled.
// The head depends on the outflow (tailwater rise) and on the volume trajectory, so the plant asks
// for another dispatch of the step while its outflow changes by more than 10 %.
//
// Its parameters are dated TFichaHidroConEmbalse sheets; each time a sheet comes into force the
// level-volume model (a parabola through the levels hmin, mid and hmax) and every derived constant
// are rebuilt. Units: levels in m, volumes in hm3, flows in m3/s, water values in USD/hm3.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <typeinfo>

#include "hydro_renewables/uCentralDeEmbalse.h"

inline constexpr const char* rshidroelectricaembalse = "Hidroeléctrica con embalse";

// The sheet's keys beyond the shared ones of TFichaDeEmbalse.
class TFichaHidroConEmbalse : public TFichaDeEmbalse {
 public:
  NReal AreaCuenca_ha = 0.0;
  bool flg_controlCotaObjetivoInferior_sim = false;
  bool flg_controlCotaObjetivoSuperior_sim = false;
  bool flg_controlCotaObjetivoInferior_opt = false;
  bool flg_controlCotaObjetivoSuperior_opt = false;
  bool flg_ValorAguaExacto_hObjetivo = false;
  bool flg_ControlCondicional = false;
  bool tomarCotaDeLaFuente = false;
  Ref<TFuenteAleatoria> fuenteCota;
  std::string borneCota;
  NReal QErogadoMin_Falla = 0.0;
  bool flg_ErogadoMin_Falla = false;
  NReal cv_USD_hm3_falla_ErogadoMin = 0.0;
  NReal Porcentaje_Filtrado = 0.0;
  bool flg_Aplica_cv_Spot_Acordado = false;
  NReal cv_Spot_acordado = 0.0;
  NReal P_forzada = 0.0;

  // Keys of older layouts without a place of their own (read, then converted or discarded).
  NReal aux_Vmax = 0.0;
  NReal aux_Vhmed = 0.0;
  NReal aux_descartado = 0.0;

  // Index of borneCota in fuenteCota (-1 until the sheets are registered).
  int32_t idBorneCota = -1;

  using TFichaDeEmbalse::TFichaDeEmbalse;

  static void Rec(Schema<TFichaHidroConEmbalse> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
};

class THidroConEmbalse : public TCentralDeEmbalseDe<TFichaHidroConEmbalse> {
 public:
  // ----- Case-file keys (beside hIni, the inflow source and the manual valuation) ----------------
  NReal hIniError = 0.0;
  bool aplicarErrorOpt = false;
  bool aplicarErrorSim = false;
  int32_t NDisc = 0;
  bool flg_FuenteDeEscurrimientos = false;
  // The plant's own store flag of files 167 and 168 (beside the one every object reads): read, not
  // used, never written.
  bool flg_nubeseableCentral = false;

  // ----- Sheet in force and its model ---------------------------------------------------------
  NReal factorEscurrimiento = 0.0;

  // ----- State and step quantities --------------------------------------------------------------
  NReal h = 0.0;
  NReal errorDeCota = 0.0;
  NReal Dual_RestriccionDinamica_USDxHm3 = 0.0;
  TDAofNReal QErogadoFalla;  // per block [m3/s]
  NReal costoFalla = 0.0;

  // Dispatch iteration.
  bool turbinando = true;
  NReal k_ce = 0.0;
  NReal potenciaDisponible = 0.0;
  TDAofNReal cotaTurbinadoPoste;  // per block [MW]
  NReal QTurbinadoCota = 0.0;     // turbine flow bound [m3/s]
  NReal VErogadoMaximo = 0.0;     // [hm3]
  NReal umbralSemanal = 0.0;      // HorasDelPaso / 168 [hm3]
  // Minimum outflow and flood control.
  NReal VErogadoMinimo = 0.0;        // [hm3]
  NReal VErogadoMinimoPorHora = 0.0; // [hm3/h]
  bool hayErogadoMinimo = false;
  NReal QErogadoMinEfectivo = 0.0;
  NReal VCrecidaCotaYAportes = 0.0, QCrecidaCotaYAportes = 0.0;
  NReal QCrecidaCota = 0.0, VCrecidaCota = 0.0;
  // LP layout of the iteration: with the future-cost table, the next volume is the sum of the
  // valuation's segments (ivarVolumen 0); without it, the single water value sits on the
  // next-volume column.
  int32_t ivarFalla = 0, ivarVolumen = 0, iresFalla = 0;

  THidroConEmbalse() = default;
  // Owns lpd_ (its sheets are TFichaHidroConEmbalse).
  THidroConEmbalse(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                   std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_, NReal hIni_, int32_t NDisc_,
                   std::unique_ptr<TFichasLPD> lpd_, TFuenteAleatoria* fuenteDeAportes_, std::string nombreBorne_,
                   bool flg_ValorizadoManual_ = false);

  static void Rec(Schema<THidroConEmbalse> s);
  TARVEX_EMBALSE_OPERACIONES
  std::string DescClase() const override { return rshidroelectricaembalse; }

  NReal cotaToma() const override { return h; }

  // Inflow and losses of the step, and the volume and level without outflow.
  void CalcularAportesYPerdidas();
  // Water value of the step: the valuation of the next volume and, published, its value at the
  // volume without outflow (both CV_aguaInc and CV_aguaDec). Runs once the step's outflow bounds
  // are known.
  void CalcularValorDelAgua();
  // The target-level controls and the floor of 0.01 applied to a water value.
  NReal AjustarValorDelAgua(NReal cv) const;
  // Largest volume the step can release: turbines, and the spill bound raised to carry what would
  // otherwise stay above V_max (with what the upstream plants can release) [hm3].
  NReal VErogableMaximo(int32_t profundidad = 0) const;
  // Minimum-outflow volume of the step and its rows' flag (runs at the end of PrepararPaso_ps).
  void CalcularErogadoMinimo();
  NReal ErogadoControlCrecidaPorCotaYAportes(NReal QA) const;  // [hm3]

 private:
  // Keys whose value makes the plant unusable, refused when the case is read.
  void validarClaves() const;
  [[noreturn]] void rechazarFicha(const std::string& motivo) const { rechazarFichaDe("THidroConEmbalse", motivo); }
  bool usaCotaInicialEnOptimizacion() const override { return flg_ValorizadoManual; }
  NReal leerCotaDeLaFuente() const;
};

// Start procedure of the unit: registers THidroConEmbalse and TFichaHidroConEmbalse (once).
void uHidroConEmbalse_Inicializar();
