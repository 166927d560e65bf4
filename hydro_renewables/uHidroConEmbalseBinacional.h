// THidroConEmbalseBinacional: a reservoir plant whose water belongs to two countries. The home
// country holds the plant's node ("Uy"); the partner ("Ag") takes its power every hour from a
// weekly profile of the sheet plus the purchases an optional hourly source gives. DEE, the energy
// the partner has taken minus the energy the home country has taken [MWh], is a second state
// variable beside the volume; from the level and DEE each country sees its own level, the level at
// which the lake would hold the stored energy plus or minus DEE (an energy-to-level table of 2000
// entries per sheet).
//
// The level-volume model is the reservoir plant's (TModeloCotaVolumen). Units: levels in m,
// volumes in hm3, flows in m3/s, energies in MWh, water values in USD/hm3, share values in USD/MWh.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <typeinfo>

#include "actors/uGeneradores.h"
#include "hydro_renewables/uHidroConEmbalse.h"
#include "model/uFuncionesReales.h"
#include "numerics/ComPol.h"
#include "numerics/math01.h"
#include "sources/uFuentesAleatorias.h"
#include "state/uValorizacionAlmacen.h"
#include "hydro_renewables/uHidraulicaComun.h"

inline constexpr const char* rsghidraulicoembalsebinacional = "Generador hidráulico con embalse binacional";
inline constexpr const char* kMsgNoPudoResolverCotaToEnergia = " No pudo resolver CotaToEnergía ";
inline constexpr const char* kMsgCompraBinacionalPasoDeSorteo =
    "Generador hidráulico con embalse binacional, necesita una fuente aleatoria con paso de sorteo = 1h. ";

class TFichaHidroConEmbalseBinacional : public TFichaLPD {
 public:
  // Hours of the partner's weekly profile (from Sunday 00:00).
  static constexpr int32_t kHorasSemana = 168;

  NReal hmin = 0.0;
  NReal hmax = 0.0;
  TDAofNReal PuntosCotaVolumen_h;
  TDAofNReal PuntosCotaVolumen_V;
  NReal hDescarga = 0.0;
  NReal caQE = 0.0;
  NReal cbQE = 0.0;
  NReal ren = 0.0;
  NReal Pmax_Gen = 0.0;
  NReal Qmax_Turb = 0.0;
  NReal fDispo = 0.0;
  NReal tRepHoras = 0.0;
  NReal filtracion_Ca = 0.0;
  NReal filtracion_Cb = 0.0;
  NReal QaMuySeco = 0.0;
  NReal cotaMV0 = 0.0;
  NReal cotaMV1 = 0.0;
  NReal QMV1 = 0.0;
  Ref<TGeneradorHidraulico> central_lagoDescarga;
  std::unique_ptr<TListaCentralesAguasArriba> centralesAguasArriba;
  bool HayRestriccionEmaxPasoDeTiempo = false;
  NReal EmaxPasoDeTiempo = 0.0;
  bool HayRestriccionQTmin = false;
  NReal QTmin = 0.0;
  bool ImponerQminPorPoste = false;
  NReal hObjetivo = 0.0;
  NReal cva_delta = 0.0;
  bool flg_controlCotaObjetivoInferior = false;
  bool flg_controlCotaObjetivoSuperior = false;
  NReal cv_USD_MWh_ValorizadoManual = 0.0;
  TDAofNReal PotenciaParaArgentina;  // one value per hour of the week [MW]
  NReal QE_CEE = 0.0;
  NReal hVistaMin = 0.0;
  NReal cotaControlCrecida_inicio = 0.0;
  NReal cotaControlCrecida_pleno = 0.0;
  NReal QE_ControlDeCrecidaAPleno = 0.0;
  NReal saltoMinimoOperativo = 0.0;
  bool flg_CalcularEvaporacionDelLago = true;
  bool flg_CalcularFiltracionDelLago = true;
  NReal PagoPorDisponibilidad_USD_MWh = 0.0;
  NReal PagoPorEnergia_USD_MWh = 0.0;
  TDAofNReal PuntosControlCrecidaPorCotaYAportes_h;
  TDAofNReal PuntosControlCrecidaPorCotaYAportes_QA;
  bool flg_ControlCrecidaPOrCotaYAportes = false;
  NReal QTMinUY = 0.0;
  NReal QE_ControlDeCrecidaInicio = 0.0;
  NReal QE_ControlDeCrecidaMedio = 0.0;
  NReal cotaControlCrecida_Medio = 0.0;
  bool flg_ControlCrecidaPorCota = false;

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

class THidroConEmbalseBinacional : public TGeneradorHidraulico, public TModeloCotaVolumen {
 public:
  static constexpr int32_t kNTabla = 2000;  // entries of the energy-to-level table
  // Power the home country keeps for itself in the estimate of the step's share [MW].
  static constexpr NReal kPotenciaMinimaUyEstimada = 75.0;
  // Stored energy below which the share is written and valued as over this energy [MWh].
  static constexpr NReal kEnergiaUtilMinima = 1.0;

  // ----- Case-file keys -----------------------------------------------------------------------
  NReal hIni = 0.0;
  NReal dEEIni = 0.0;
  int32_t NDiscH = 0;
  int32_t nDiscDE = 0;
  Ref<TFuenteAleatoria> fuenteDeAportes;
  std::string nombreBorne;
  bool flg_ValorizadoManual = false;
  Ref<TFuenteAleatoria> fuenteDeComprasDeArgentina;
  std::string nombreBorne_fuenteDeComprasDeArgentina;

  // ----- Sheet in force and its model ---------------------------------------------------------
  TFichaHidroConEmbalseBinacional* pa = nullptr;  // kept by the sheet updater
  NReal coefRen = 0.0;  // [MWh/m3 per m of head]
  NReal E0 = 0.0, Etop = 0.0, dE_Tabla = 0.0;
  std::array<NReal, kNTabla> tablaCotaDeEnergia{};
  bool tablaLista = false;
  NReal V_inicio = 0.0, V_pleno = 0.0;
  NReal V_MV0 = 0.0, V_MV1 = 0.0, dV_MV = 0.0;
  std::unique_ptr<TPoliR> poliCotaVolumen, poliCrecidaPorCotaYAportes, poliCrecidaPorCota;
  std::unique_ptr<T_EnergiaToCota_func_> energiaToCota;

  // ----- State ----------------------------------------------------------------------------------
  NReal Vol = 0.0, Vsiguiente = 0.0;
  NReal h_real = 0.0;
  NReal DEE = 0.0, DEEsiguiente = 0.0;
  NReal DEEsiguienteSinVertido = 0.0;  // before the spill credit
  NReal h_vistaUY = 0.0, h_vistaAG = 0.0;
  NReal Eutil = 0.0;

  // ----- Step quantities ------------------------------------------------------------------------
  NReal QEvaporacion = 0.0, QFiltracion = 0.0, VPerdidas = 0.0;
  NReal Vs_SinErogado = 0.0, hs_SinErogado = 0.0;
  TDAofNReal comprasHorarias;  // per hour of the step, filled by the purchases source [MW]
  TDAofNReal PAg_pedida, P_Ag_despachada, P_Ag_recortada, P_Uy_despachada, PminUy, cotaInf, cotaSup;  // per block
  NReal E_Ag = 0.0, E_Uy = 0.0, E_Uy_min = 0.0;
  NReal DEEsiguienteEstimado = 0.0, EutilSiguienteEstimado = 0.0;
  NReal CV_aguaDec = 0.0, CV_DEE_Inc = 0.0, CV_DEE_Dec = 0.0, CV_USD_MWh = 0.0;
  NInt NMaqsDisponibles = 0;
  NReal PmaxUnidad = 0.0, QmaxUnidad = 0.0;
  NReal QEmemoria = 0.0;
  TIteracionErogado iteracionErogado_;
  NReal dh_RedQE = 0.0, salto = 0.0, ceAPleno = 0.0, kV = 0.0;
  bool puedeGenerar = false;
  NReal Pcentral = 0.0, Qcentral = 0.0, QMaxVert = 0.0, V95 = 0.0;
  NReal Eh = 0.0, EAportes = 0.0, EDisponibleAg = 0.0;
  NReal cotaEnergiaUy = 0.0;  // constant of the home energy row [MWh]
  NReal VQmin = 0.0, VQminPorHora = 0.0, umbralQmin = 0.0;
  bool hayFilasQmin = false;
  NReal energiaDelPaso = 0.0;
  int32_t idBorneAportes = -1, idBorneCompras = -1;
  std::unique_ptr<TFRenR_ComprasArg> funcionCompras;
  // Values of the stored water and of the share at the end of the step: the future-cost table's
  // envelope along the volume (segment columns of the next volume) and along the share.
  static constexpr int32_t kMaxSegmentosValor = 4;
  TValorizacionAlmacen valorizacion, valorizacionDEE;
  NReal VVertidoCota = 0.0;  // spill bound of the step in the problem [hm3]
  // LP layout.
  int32_t ivarVertimiento = 0, ivarSegmentos = 0, nSegmentosLP = 0, iresEMax = 0, iresQTMin = 0;

  THidroConEmbalseBinacional();
  // Owns lpd_ (its sheets are TFichaHidroConEmbalseBinacional).
  THidroConEmbalseBinacional(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                             std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_, NReal hIni_, NReal dEEIni_,
                             int32_t NDiscH_, int32_t nDiscDE_, std::unique_ptr<TFichasLPD> lpd_,
                             TFuenteAleatoria* fuenteDeAportes_, std::string nombreBorne_,
                             bool flg_ValorizadoManual_ = false);

  static void Rec(Schema<THidroConEmbalseBinacional> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override { return {}; }
  std::string DescClase() const override { return rsghidraulicoembalsebinacional; }
  const std::type_info& ClaseDeFicha() const override { return typeid(TFichaHidroConEmbalseBinacional); }
  void RegistrarFunciones(TEvaluadorExpresionesSimples& catalogo) override;
  void PubliVars() override;
  void cambioFichaPD() override;
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void RegistrarFichas(TCatalogoReferencias* catalogo) override;
  void DimensionarEstado(int32_t& ixr_, int32_t& ixd_, int32_t& iauxr_, int32_t& iauxd_) override;
  void DeclararVariablesDeEstado(TAdminEstados& CF) override;
  void LeerEstadoDesdeCF() override;
  void EscribirEstadoEnCF(bool evolucionar) override;
  void RestaurarEstado() override;
  void DumpEstado(std::ostream& f) override;
  NReal PotenciaFirme() override;
  void InicioCronica() override;
  void SortearDisponibilidad(bool sortear) override;
  void PrepararPaso_ps() override;
  void ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) override;
  void CargarCoeficientesLP(TSimplex& spx) override;
  void FijarCotasLP(TSimplex& spx) override;
  void LeerSolucionLP(TSimplex& spx) override;
  bool NecesitaReiterar(int32_t nIter, NReal& cambio) override;
  void GuardarValorMarginal() override;
  void AcumularValorMarginal(NReal peso) override;
  bool NombreColumnaLP(int32_t j, std::string& nombre_) const override;
  bool NombreFilaLP(int32_t i, std::string& nombre_) const override;
  void EscribirEstadoOpt(std::ostream& f) override;
  void EscribirValorOpt(std::ostream& f) override;
  void VolcarDatosDelPaso(std::ostream& f, char separador) override;
  NReal FactorDisponibilidad(int32_t kTipo) const override;
  NReal TiempoDeReparacionHoras(int32_t kTipo) const override;

  NReal cotaToma() const override { return h_real; }
  NReal cotaDescarga() const override;
  void cargarAportesAguasArriba(TSimplex& spx) override;
  TGeneradorHidraulico* centralLagoDescarga() const override;
  bool erogadoPorPoste() const override;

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
  NReal ErogadoControlCrecidaPorCota(NReal V0) const;          // [m3/s]
  NReal ErogadoControlCrecidaPorCotaYAportes(NReal QA) const;  // [hm3]
  // Largest volume the step can release: turbines, and the spill bound raised to carry what would
  // otherwise stay above V_max (with what the upstream reservoirs can release) [hm3].
  NReal VExcedenteSobreVmax() const;
  int32_t nPorPoste() const;

 private:
  [[noreturn]] void rechazarFicha(const std::string& motivo) const;
  void construirTablaCotaDeEnergia();
  // The partner's requested power per block from the step's hours (after the hours are assigned
  // to blocks and the sources updated).
  void repartirPotenciaAgEnPostes();
  NReal energiaUtilDivisor(NReal e) const { return std::max(e, kEnergiaUtilMinima); }
};

// Start procedure of the unit: registers THidroConEmbalseBinacional and its sheet (once).
void uHidroConEmbalseBinacional_Inicializar();
