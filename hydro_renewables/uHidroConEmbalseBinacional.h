// THidroConEmbalseBinacional: a reservoir plant whose water belongs to two countries. The home
// country holds the plant's node ("Uy"); the partner ("Ag") takes its power every hour from a
// weekly profile of the sheet plus the purchases an optional hourly source gives. DEE, the energy
// the partner has taken minus the energy the home country has taken [MWh], is a second state
// variable beside the volume; from the level and DEE each country sees its own level, the level at
// which the lake would hold the stored energy plus or minus DEE (an energy-to-level table of 2000
// entries per sheet).
//
// The level-volume model and what it shares with the reservoir plant are TCentralDeEmbalse's. Units: levels in m,
// volumes in hm3, flows in m3/s, energies in MWh, water values in USD/hm3, share values in USD/MWh.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <typeinfo>

#include "hydro_renewables/uCentralDeEmbalse.h"
#include "model/uFuncionesReales.h"
#include "numerics/math01.h"

inline constexpr const char* rsghidraulicoembalsebinacional = "Generador hidráulico con embalse binacional";
inline constexpr const char* kMsgNoPudoResolverCotaToEnergia = " No pudo resolver CotaToEnergía ";
inline constexpr const char* kMsgCompraBinacionalPasoDeSorteo =
    "Generador hidráulico con embalse binacional, necesita una fuente aleatoria con paso de sorteo = 1h. ";

// The sheet's keys beyond the shared ones of TFichaDeEmbalse. Its lake's evaporation and
// filtration are computed unless the file says otherwise.
class TFichaHidroConEmbalseBinacional : public TFichaDeEmbalse {
 public:
  // Hours of the partner's weekly profile (from Sunday 00:00).
  static constexpr int32_t kHorasSemana = 168;

  bool flg_controlCotaObjetivoInferior = false;
  bool flg_controlCotaObjetivoSuperior = false;
  TDAofNReal PotenciaParaArgentina;  // one value per hour of the week [MW]
  NReal QE_CEE = 0.0;
  NReal hVistaMin = 0.0;
  NReal QTMinUY = 0.0;

  TFichaHidroConEmbalseBinacional();
  TFichaHidroConEmbalseBinacional(int32_t capa_, std::unique_ptr<TFecha> fecha_,
                                  std::unique_ptr<TPeriodicidad> periodicidad_);

  static void Rec(Schema<TFichaHidroConEmbalseBinacional> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  // Conversions of older files; a weekly profile of other than 168 values is refused.
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

class THidroConEmbalseBinacional;

// EnergiaDeCota(x) - objetivo of the plant, for the bisections of the energy-to-level table.
class T_EnergiaToCota_func_ : public T_ProblemaFx_Cero {
 public:
  const THidroConEmbalseBinacional* central = nullptr;
  NReal objetivo = 0.0;
  explicit T_EnergiaToCota_func_(const THidroConEmbalseBinacional* c) : central(c) {}
  NReal fx(NReal x) override;
};

class THidroConEmbalseBinacional : public TCentralDeEmbalseDe<TFichaHidroConEmbalseBinacional> {
 public:
  static constexpr int32_t kNTabla = 2000;  // entries of the energy-to-level table
  // Power the home country keeps for itself in the estimate of the step's share [MW].
  static constexpr NReal kPotenciaMinimaUyEstimada = 75.0;
  // Stored energy below which the share is written and valued as over this energy [MWh].
  static constexpr NReal kEnergiaUtilMinima = 1.0;

  // ----- Case-file keys (beside hIni, the inflow source and the manual valuation) ----------------
  NReal dEEIni = 0.0;
  int32_t NDiscH = 0;
  int32_t nDiscDE = 0;
  Ref<TFuenteAleatoria> fuenteDeComprasDeArgentina;
  std::string nombreBorne_fuenteDeComprasDeArgentina;

  // ----- Sheet in force and its model ---------------------------------------------------------
  NReal E0 = 0.0, Etop = 0.0, dE_Tabla = 0.0;
  std::array<NReal, kNTabla> tablaCotaDeEnergia{};
  bool tablaLista = false;
  std::unique_ptr<T_EnergiaToCota_func_> energiaToCota;

  // ----- State ----------------------------------------------------------------------------------
  NReal DEE = 0.0, DEEsiguiente = 0.0;
  NReal DEEsiguienteSinVertido = 0.0;  // before the spill credit
  NReal h_vistaUY = 0.0, h_vistaAG = 0.0;
  NReal Eutil = 0.0;

  // ----- Step quantities ------------------------------------------------------------------------
  TDAofNReal comprasHorarias;  // per hour of the step, filled by the purchases source [MW]
  TDAofNReal PAg_pedida, P_Ag_despachada, P_Ag_recortada, P_Uy_despachada, PminUy, cotaInf, cotaSup;  // per block
  NReal E_Ag = 0.0, E_Uy = 0.0, E_Uy_min = 0.0;
  NReal DEEsiguienteEstimado = 0.0, EutilSiguienteEstimado = 0.0;
  NReal CV_DEE_Inc = 0.0, CV_DEE_Dec = 0.0;
  NReal kV = 0.0;
  bool puedeGenerar = false;
  NReal Pcentral = 0.0, Qcentral = 0.0, V95 = 0.0;
  NReal Eh = 0.0, EAportes = 0.0, EDisponibleAg = 0.0;
  NReal cotaEnergiaUy = 0.0;  // constant of the home energy row [MWh]
  NReal VQmin = 0.0, VQminPorHora = 0.0, umbralQmin = 0.0;
  bool hayFilasQmin = false;
  int32_t idBorneCompras = -1;
  std::unique_ptr<TFRenR_ComprasArg> funcionCompras;
  // The share's value at the end of the step: the future-cost table's envelope along the share.
  TValorizacionAlmacen valorizacionDEE;

  THidroConEmbalseBinacional();
  // Owns lpd_ (its sheets are TFichaHidroConEmbalseBinacional).
  THidroConEmbalseBinacional(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                             std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_, NReal hIni_, NReal dEEIni_,
                             int32_t NDiscH_, int32_t nDiscDE_, std::unique_ptr<TFichasLPD> lpd_,
                             TFuenteAleatoria* fuenteDeAportes_, std::string nombreBorne_,
                             bool flg_ValorizadoManual_ = false);

  static void Rec(Schema<THidroConEmbalseBinacional> s);
  TARVEX_EMBALSE_OPERACIONES
  std::string DescClase() const override { return rsghidraulicoembalsebinacional; }
  NReal cotaToma() const override { return h_real; }

  // ----- Stored energy (the sheet in force, the tailwater at the reference outflow QE_CEE) -----
  NReal EnergiaDeCota(NReal h) const;             // [MWh]
  NReal DerivadaEnergiaVolumen(NReal V) const;    // [MWh/hm3]
  NReal CotaDeEnergia(NReal E) const;             // [m], from the table
  void CotasVistas(NReal dee, NReal h, NReal& hUY, NReal& hAG) const;

  // Step preparation run when the state is written: inflow, losses, the partner's energy and the
  // share estimate at the end of the step.
  void CalcularAportesYPerdidas();
  // Water and share values of the step (first dispatch iteration).
  void CalcularValorDelAgua();
  NReal ErogadoControlCrecidaPorCotaYAportes(NReal QA) const;  // [hm3]

 private:
  [[noreturn]] void rechazarFicha(const std::string& motivo) const {
    rechazarFichaDe("THidroConEmbalseBinacional", motivo);
  }
  // Without a state the plant keeps no outflow in the table of auxiliary reals.
  bool guardaErogado() const override { return !flg_ValorizadoManual; }
  void construirTablaCotaDeEnergia();
  // The partner's requested power per block from the step's hours (after the hours are assigned
  // to blocks and the sources updated).
  void repartirPotenciaAgEnPostes();
  NReal energiaUtilDivisor(NReal e) const { return std::max(e, kEnergiaUtilMinima); }
};

// Start procedure of the unit: registers THidroConEmbalseBinacional and its sheet (once).
void uHidroConEmbalseBinacional_Inicializar();
