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

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <typeinfo>

#include "actors/uGeneradores.h"
#include "numerics/ComPol.h"
#include "sources/uFuentesAleatorias.h"
#include "state/uValorizacionAlmacen.h"
#include "hydro_renewables/uHidraulicaComun.h"

inline constexpr const char* rshidroelectricaembalse = "Hidroeléctrica con embalse";

class TFichaHidroConEmbalse : public TFichaLPD {
 public:
  NReal hmin = 0.0;
  NReal hmax = 0.0;
  TDAofNReal PuntosCotaVolumen_h;
  TDAofNReal PuntosCotaVolumen_V;
  NReal AreaCuenca_ha = 0.0;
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
  NReal QE_ControlDeCrecidaAPleno = 0.0;
  Ref<TGeneradorHidraulico> central_lagoDescarga;
  std::unique_ptr<TListaCentralesAguasArriba> centralesAguasArriba;
  bool HayRestriccionEmaxPasoDeTiempo = false;
  NReal EmaxPasoDeTiempo = 0.0;
  bool HayRestriccionQTmin = false;
  NReal QTmin = 0.0;
  TDAofNReal PuntosControlCrecidaPorCotaYAportes_h;
  TDAofNReal PuntosControlCrecidaPorCotaYAportes_QA;
  bool flg_ControlCrecidaPOrCotaYAportes = false;
  bool ImponerQminPorPoste = false;
  NReal hObjetivo = 0.0;
  NReal cva_delta = 0.0;
  bool flg_controlCotaObjetivoInferior_sim = false;
  bool flg_controlCotaObjetivoSuperior_sim = false;
  bool flg_controlCotaObjetivoInferior_opt = false;
  bool flg_controlCotaObjetivoSuperior_opt = false;
  bool flg_ValorAguaExacto_hObjetivo = false;
  bool flg_ControlCondicional = false;
  NReal cv_USD_MWh_ValorizadoManual = 0.0;
  bool tomarCotaDeLaFuente = false;
  Ref<TFuenteAleatoria> fuenteCota;
  std::string borneCota;
  NReal cotaControlCrecida_Inicio = 0.0;
  NReal cotaControlCrecida_Pleno = 0.0;
  NReal saltoMinimoOperativo = 0.0;
  bool flg_CalcularEvaporacionDelLago = false;
  bool flg_CalcularFiltracionDelLago = false;
  NReal PagoPorDisponibilidad_USD_MWh = 0.0;
  NReal PagoPorEnergia_USD_MWh = 0.0;
  NReal QE_ControlDeCrecidaInicio = 0.0;
  NReal QE_ControlDeCrecidaMedio = 0.0;
  NReal cotaControlCrecida_Medio = 0.0;
  bool flg_ControlCrecidaPorCota = false;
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

  TFichaHidroConEmbalse();
  TFichaHidroConEmbalse(int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_);

  static void Rec(Schema<TFichaHidroConEmbalse> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

// Level between a and b where the fitted volume is the mean of the volumes at a and b.
NReal CotaMedia(const TDAofNReal& hs, const TDAofNReal& Vs, NReal a, NReal b);

// The level-volume model of a reservoir, shared by the reservoir kinds: the parabola through
// (hmin, V_min), (mid level, V_med), (hmax, V_max), linear when its quadratic coefficient is
// below kCoefCuadraticoMinimo. None of its functions clamps its argument except CotaDeVolumen
// below the vertex of the parabola. Levels in m, volumes in hm3, areas in m2.
class TModeloCotaVolumen {
 public:
  // Quadratic coefficient C2 below which the curve is taken as linear [hm3].
  static constexpr NReal kCoefCuadraticoMinimo = 1e-5;

  NReal hminModelo = 0.0;
  NReal V_min = 0.0, V_max = 0.0, V_med = 0.0;
  NReal deltaH = 0.0;        // hmax - hmin [m]
  NReal B = 0.0, C2 = 0.0;   // parabola over t = (h - hmin) / deltaH: V_min + B t + (C2 / 2) t^2
  NReal a1 = 0.0, a2 = 0.0;  // over y = h - hmin [hm3/m, hm3/m2]
  NReal g = 0.0, inv_a2 = 0.0, g2 = 0.0, hmin_g = 0.0;
  bool modeloCuadratico = false;
  NReal areaEnHmin = 0.0;       // [m2]
  NReal pendienteDelArea = 0.0; // [m2/m]

  // The model of the fitted volumes at hmin, mid level and hmax. Raises "Revise los datos del
  // embalse(<nombre>), ..." when the area falls with the level or the volume vanishes below hmin;
  // false (nothing set but the volumes) when the volume does not grow with the level (B = 0).
  bool AjustarModeloCotaVolumen(NReal hmin, NReal hmax, NReal vmin, NReal vmed, NReal vmax, const std::string& nombre);
  // Volumes at hmin, the middle level and hmax of the least-squares parabola through the curve's
  // points, fitted in poli on the level scaled to [0, 1] over [hmin, hmax]: on levels in metres
  // the normal equations lose the digits a narrow range needs (V_min off by hm3).
  static std::array<NReal, 3> VolumenesDeLaCurva(TPoliR& poli, NReal hmin, NReal hmax, const TDAofNReal& h,
                                                 const TDAofNReal& V);

  NReal VolumenDeCota(NReal cota) const;
  NReal CotaDeVolumen(NReal vol) const;
  NReal AreaDeCota(NReal cota) const;  // [m2]
  // Volume to let out so that level hs comes down to the target level for an inflow Q: poli(Q),
  // h3 for an inflow above Q3; 0 when the level is already below it [hm3].
  NReal VolumenSobreCotaObjetivo(NReal hs, NReal Q, NReal Q3, NReal h3, const TPoliR& poli) const;
};

class THidroConEmbalse : public TGeneradorHidraulico, public TModeloCotaVolumen {
 public:
  // ----- Case-file keys -----------------------------------------------------------------------
  NReal hIni = 0.0;
  NReal hIniError = 0.0;
  bool aplicarErrorOpt = false;
  bool aplicarErrorSim = false;
  int32_t NDisc = 0;
  Ref<TFuenteAleatoria> fuenteDeAportes;
  std::string nombreBorne;
  bool flg_FuenteDeEscurrimientos = false;
  bool flg_ValorizadoManual = false;
  // The plant's own store flag of files 167 and 168 (beside the one every object reads): read, not
  // used, never written.
  bool flg_nubeseableCentral = false;

  // ----- Sheet in force and its model ---------------------------------------------------------
  TFichaHidroConEmbalse* pa = nullptr;  // kept by the sheet updater
  NReal coefRen = 0.0;          // [MWh/m3 per m of head]
  NReal factorEscurrimiento = 0.0;
  NReal V_inicio = 0.0, V_pleno = 0.0;
  NReal V_MV0 = 0.0, V_MV1 = 0.0, dV_MV = 0.0;
  std::unique_ptr<TPoliR> poliCotaVolumen;
  std::unique_ptr<TPoliR> poliCrecidaPorCota;       // QE(V)
  std::unique_ptr<TPoliR> poliCrecidaPorCotaYAportes;  // target level (QA)

  // ----- State and step quantities --------------------------------------------------------------
  NReal V = 0.0;        // start of the step [hm3]
  NReal Vsiguiente = 0.0;
  NReal h = 0.0;
  NReal h_real = 0.0;
  NReal errorDeCota = 0.0;
  NReal QEvaporacion = 0.0;
  NReal QFiltracion = 0.0;
  NReal VPerdidas = 0.0;
  NReal Vs_SinErogado = 0.0;
  NReal hs_SinErogado = 0.0;
  NReal CV_aguaDec = 0.0;
  NReal CV_USD_MWh = 0.0;
  NInt NMaqsDisponibles = 0;
  NReal PmaxUnidad = 0.0, QmaxUnidad = 0.0;
  NReal QEmemoria = 0.0;
  TIteracionErogado iteracionErogado_;
  NReal energiaDelPaso = 0.0;  // [MWh]
  NReal Dual_RestriccionDinamica_USDxHm3 = 0.0;
  TDAofNReal QErogadoFalla;  // per block [m3/s]
  NReal costoFalla = 0.0;
  int32_t idBorneAportes = -1;

  // Dispatch iteration.
  bool turbinando = true;
  NReal dh_RedQE = 0.0;
  NReal salto = 0.0;
  NReal ceAPleno = 0.0;
  NReal k_ce = 0.0;
  NReal potenciaDisponible = 0.0;
  TDAofNReal cotaTurbinadoPoste;  // per block [MW]
  NReal QTurbinadoCota = 0.0;     // turbine flow bound [m3/s]
  NReal QMaxVert = 0.0;           // maximum spill flow [m3/s]
  NReal VErogadoMaximo = 0.0;     // [hm3]
  NReal umbralSemanal = 0.0;      // HorasDelPaso / 168 [hm3]
  // Minimum outflow and flood control.
  NReal VErogadoMinimo = 0.0;        // [hm3]
  NReal VErogadoMinimoPorHora = 0.0; // [hm3/h]
  bool hayErogadoMinimo = false;
  NReal QErogadoMinEfectivo = 0.0;
  NReal VCrecidaCotaYAportes = 0.0, QCrecidaCotaYAportes = 0.0;
  NReal QCrecidaCota = 0.0, VCrecidaCota = 0.0;
  // LP layout of the iteration.
  int32_t ivarVertimiento = 0, ivarFalla = 0, ivarVolumen = 0;
  int32_t iresEMax = 0, iresQTMin = 0, iresFalla = 0;
  // Value of the water left in the lake: with the future-cost table, the next volume is the sum of
  // the envelope's segments from V_min, one column each in place of the next-volume column
  // (ivarVolumen 0); without it, the single water value sits on the next-volume column.
  static constexpr int32_t kMaxSegmentosValor = 4;
  TValorizacionAlmacen valorizacion;
  int32_t ivarSegmentos = 0, nSegmentosLP = 0;
  NReal VVertidoCota = 0.0;  // spill bound of the step in the problem [hm3]

  THidroConEmbalse();
  // Owns lpd_ (its sheets are TFichaHidroConEmbalse).
  THidroConEmbalse(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                   std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_, NReal hIni_, int32_t NDisc_,
                   std::unique_ptr<TFichasLPD> lpd_, TFuenteAleatoria* fuenteDeAportes_, std::string nombreBorne_,
                   bool flg_ValorizadoManual_ = false);

  static void Rec(Schema<THidroConEmbalse> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override { return {}; }
  std::string DescClase() const override { return rshidroelectricaembalse; }
  const std::type_info& ClaseDeFicha() const override { return typeid(TFichaHidroConEmbalse); }
  void RegistrarFunciones(TEvaluadorExpresionesSimples& catalogo) override;
  void PubliVars() override;
  // Rebuilds the model from the sheet in force. Raises for a sheet the model cannot use.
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

  NReal cotaToma() const override { return h; }
  NReal cotaDescarga() const override;
  void cargarAportesAguasArriba(TSimplex& spx) override;
  TGeneradorHidraulico* centralLagoDescarga() const override;
  bool erogadoPorPoste() const override;

  // The level-volume model of the sheet in force is TModeloCotaVolumen's.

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
  NReal VExcedenteSobreVmax(int32_t profundidad) const;
  // Minimum-outflow volume of the step and its rows' flag (runs at the end of PrepararPaso_ps).
  void CalcularErogadoMinimo();
  NReal ErogadoControlCrecidaPorCotaYAportes(NReal QA) const;  // [hm3]
  NReal ErogadoControlCrecidaPorCota(NReal V0) const;          // [m3/s]

  int32_t nPorPoste() const;  // spill, failure and minimum-outflow items: NPostes or 1

 private:
  // Keys whose value makes the plant unusable, refused when the case is read.
  void validarClaves() const;
  [[noreturn]] void rechazarFicha(const std::string& motivo) const;
  NReal leerCotaDeLaFuente() const;
  bool primeraIteracionDelPaso() const { return globs->cntIteracionesDelPaso <= 1; }
};

// The most the reservoir plants upstream in l (nullptr: none) can let out in the step at their
// shares [hm3]; profundidad is how deep in the cascade the call is, and nothing is counted past 32.
NReal ErogableMaximoAguasArriba(const TListaCentralesAguasArriba* l, int32_t profundidad);

// Start procedure of the unit: registers THidroConEmbalse and TFichaHidroConEmbalse (once).
void uHidroConEmbalse_Inicializar();
