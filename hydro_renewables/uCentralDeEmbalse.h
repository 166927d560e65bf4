// The base of the reservoir plants (the reservoir plant, and through it the pumped-storage plant,
// and the binational plant): the level-volume model, the keys their sheets share, and the plant's
// keys, sheet-derived constants, step quantities and operations that are the same for both. Each
// kind declares its own keys, in its own order and versions, from the pieces here.
//
// Units: levels in m, volumes in hm3, flows in m3/s, energies in MWh, water values in USD/hm3.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "actors/uGeneradores.h"
#include "model/uactualizadorlpd.h"
#include "numerics/ComPol.h"
#include "sources/uFuentesAleatorias.h"
#include "state/uValorizacionAlmacen.h"
#include "hydro_renewables/uHidraulicaComun.h"

class TSimplex;

// Where a case file gave some keys of an object: the file and each key's own line.
struct TLugaresDeClaves {
  std::string archivo;
  std::vector<std::pair<std::string, int32_t>> lineas;
  // The key's line (0: not in the file, its default taken).
  int32_t Linea(const std::string& clave) const;
  void Anotar(const std::string& archivo_, const std::string& clave, int32_t linea);
};

// A real key that keeps, in the object's TLugaresDeClaves, the line the file gave it on, so that
// a later check can name that line.
template <class C>
class TCampoDefRealConLugar final : public TCampoDefMiembro<C, NReal> {
 public:
  TLugaresDeClaves C::*lugares;
  TCampoDefRealConLugar(std::string n, NReal C::*v, TVersiones ver, std::string def, TLugaresDeClaves C::*l)
      : TCampoDefMiembro<C, NReal>(std::move(n), v, ver, std::move(def), nullptr), lugares(l) {}
  TTipoCampo tipo() const override { return TValorCampo<NReal>::tipo; }
  std::string ValorToStr(const TCosa& c, bool exacto) const override {
    return TValorCampo<NReal>::aTexto(this->ref(c), exacto);
  }
  bool Evaluar(TCosa& c, const std::string& texto, TArchiTexto* f, bool asignar) const override {
    return TValorCampo<NReal>::evaluar(this->ref(c), texto, f, asignar);
  }
  void leer(TCosa& c, TArchiTexto& f) const override {
    // The reader sets the value's line only when the file holds the key.
    const int32_t antes = f.lineaDelValor;
    f.lineaDelValor = 0;
    TCosa_CampoDef_BASE::leer(c, f);
    if (f.lineaDelValor > 0)
      (static_cast<C&>(c).*lugares).Anotar(f.archivo, this->nombre, f.lineaDelValor);
    else
      f.lineaDelValor = antes;
  }
};

// Declares the real key clave of var on s, as Schema::add does, keeping its line in lugares.
template <class C, class B, class L>
  requires(std::derived_from<C, B> && std::derived_from<C, L>)
void AgregarRealConLugar(Schema<C> s, std::string clave, NReal B::*var, TLugaresDeClaves L::*lugares, TVersiones v,
                         std::string porDefecto) {
  s.recDef()->defs.push_back(std::make_unique<TCampoDefRealConLugar<C>>(
      std::move(clave), static_cast<NReal C::*>(var), v, std::move(porDefecto),
      static_cast<TLugaresDeClaves C::*>(lugares)));
}

// Refuses the value of key clave of objeto, naming the file and the key's own line in lugares
// (without them, the reader adds its line and file).
[[noreturn]] void RechazarClave(const TLugaresDeClaves& lugares, const std::string& objeto, const std::string& clave,
                                NReal valor, const std::string& razon);
// The same unless min <= valor <= max.
void ExigirClaveEnRango(const TLugaresDeClaves& lugares, const std::string& objeto, const std::string& clave,
                        NReal valor, NReal min, NReal max);
// An efficiency of a reservoir plant: kRendimientoMinimoHidraulico <= valor <= 1.
void ExigirRendimientoHidraulico(const TLugaresDeClaves& lugares, const std::string& objeto, const std::string& clave,
                                 NReal valor);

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

// The operations each reservoir kind defines for itself: reading its keys, the functions and
// variables it publishes, the model of a sheet that comes into force (raising for a sheet the
// model cannot use), memory and sheets, its state, the chronicle start and availability draw, the
// step problem and its solution, the names of its columns and rows, the step's dump and the
// upstream outflow in its balance row.
#define TARVEX_EMBALSE_OPERACIONES \
  void AntesDeLeer(int32_t version, int32_t idHilo) override;                                      \
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;                                    \
  void RegistrarFunciones(TEvaluadorExpresionesSimples& catalogo) override;                        \
  void PubliVars() override;                                                                       \
  void cambioFichaPD() override;                                                                   \
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;                   \
  void RegistrarFichas(TCatalogoReferencias* catalogo) override;                                   \
  void DimensionarEstado(int32_t& ixr_, int32_t& ixd_, int32_t& iauxr_, int32_t& iauxd_) override; \
  void DeclararVariablesDeEstado(TAdminEstados& CF) override;                                      \
  void LeerEstadoDesdeCF() override;                                                               \
  void EscribirEstadoEnCF(bool evolucionar) override;                                              \
  void RestaurarEstado() override;                                                                 \
  void DumpEstado(std::ostream& f) override;                                                       \
  void InicioCronica() override;                                                                   \
  void SortearDisponibilidad(bool sortear) override;                                               \
  void PrepararPaso_ps() override;                                                                 \
  void ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) override;                 \
  void CargarCoeficientesLP(TSimplex& spx) override;                                               \
  void FijarCotasLP(TSimplex& spx) override;                                                       \
  void LeerSolucionLP(TSimplex& spx) override;                                                     \
  bool NecesitaReiterar(int32_t nIter, NReal& cambio) override;                                    \
  bool NombreColumnaLP(int32_t j, std::string& nombre_) const override;                            \
  bool NombreFilaLP(int32_t i, std::string& nombre_) const override;                               \
  void VolcarDatosDelPaso(std::ostream& f, char separador) override;                               \
  void cargarAportesAguasArriba(TSimplex& spx) override;

// The keys both reservoir sheets hold. Their kinds declare them (Rec) from the groups below, each
// at its own versions; the defaults of a kind that differ from these are set by its constructors.
class TFichaDeEmbalse : public TFichaLPD {
 public:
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
  NReal cv_USD_MWh_ValorizadoManual = 0.0;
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

  // Lines of the levels and the efficiency in the file the sheet was read from.
  TLugaresDeClaves lugares;

  TFichaDeEmbalse();
  TFichaDeEmbalse(int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_);

  // The four keys of the level-volume curve, hmin to PuntosCotaVolumen_V.
  static void RecCurva(Schema<TFichaDeEmbalse> s, TVersiones v);
  // The two levels alone (older layouts).
  static void RecCotas(Schema<TFichaDeEmbalse> s, TVersiones v);
  static void RecDescarga(Schema<TFichaDeEmbalse> s, TVersiones v);
  // caQE to QMV1: the tailwater rise, the units (tRepHoras from vTRep), the losses and the spillway.
  static void RecTurbinasYVertedero(Schema<TFichaDeEmbalse> s, TVersiones v, TVersiones vTRep);
  // central_lagoDescarga to QTmin: the plants downstream and upstream, the energy cap and the
  // minimum outflow.
  static void RecCascadaYLimites(Schema<TFichaDeEmbalse> s, TVersiones v);
  // The three keys of the flood control by level and inflow.
  static void RecCrecidaPorCotaYAportes(Schema<TFichaDeEmbalse> s, TVersiones v);
  // The target level and its water-value step.
  static void RecCotaObjetivo(Schema<TFichaDeEmbalse> s, TVersiones v);
  // The lake's evaporation and filtration switches (from file 83, default porDefecto) and the
  // payments (from file 98).
  static void RecPerdidasYPagos(Schema<TFichaDeEmbalse> s, const char* porDefecto);
  // The flood control by level's outflows, its middle level and its switch.
  static void RecCrecidaPorCota(Schema<TFichaDeEmbalse> s, TVersiones v);

  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;

 protected:
  // A file older than the three points of the flood control by level: the control on, from 0 at
  // its start level to half the full outflow at the level halfway in volume.
  void ControlCrecidaPorCotaAntiguo();
};

// The plant of either reservoir kind, seen through the sheet in force (ficha()).
class TCentralDeEmbalse : public TGeneradorHidraulico, public TModeloCotaVolumen {
 public:
  // Most segments of the stored water's valuation in the step problem.
  static constexpr int32_t kMaxSegmentosValor = 4;

  // ----- Case-file keys -----------------------------------------------------------------------
  NReal hIni = 0.0;
  Ref<TFuenteAleatoria> fuenteDeAportes;
  std::string nombreBorne;
  bool flg_ValorizadoManual = false;

  // Lines of the plant's own levels in the file it was read from.
  TLugaresDeClaves lugares;

  // ----- Constants of the sheet in force --------------------------------------------------------
  NReal coefRen = 0.0;  // [MWh/m3 per m of head]
  NReal V_inicio = 0.0, V_pleno = 0.0;
  NReal V_MV0 = 0.0, V_MV1 = 0.0, dV_MV = 0.0;
  std::unique_ptr<TPoliR> poliCotaVolumen;
  std::unique_ptr<TPoliR> poliCrecidaPorCota;          // QE(V)
  std::unique_ptr<TPoliR> poliCrecidaPorCotaYAportes;  // target level (QA)

  // ----- State and step quantities --------------------------------------------------------------
  NReal V = 0.0;  // start of the step [hm3]
  NReal Vsiguiente = 0.0;
  NReal h_real = 0.0;  // level of the head
  NReal QEvaporacion = 0.0, QFiltracion = 0.0, VPerdidas = 0.0;
  NReal Vs_SinErogado = 0.0, hs_SinErogado = 0.0;
  NReal CV_aguaDec = 0.0, CV_USD_MWh = 0.0;
  NInt NMaqsDisponibles = 0;
  NReal PmaxUnidad = 0.0, QmaxUnidad = 0.0;
  NReal QEmemoria = 0.0;
  TIteracionErogado iteracionErogado_;
  NReal dh_RedQE = 0.0, salto = 0.0, ceAPleno = 0.0;
  NReal QMaxVert = 0.0;  // maximum spill flow [m3/s]
  NReal energiaDelPaso = 0.0;  // [MWh]
  int32_t idBorneAportes = -1;
  // Value of the water left in the lake: the future-cost table's envelope along the volume, one
  // column per segment in place of the next volume.
  TValorizacionAlmacen valorizacion;
  NReal VVertidoCota = 0.0;  // spill bound of the step in the problem [hm3]
  // LP layout.
  int32_t ivarVertimiento = 0, ivarSegmentos = 0, nSegmentosLP = 0, iresEMax = 0, iresQTMin = 0;

  TCentralDeEmbalse() = default;
  TCentralDeEmbalse(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                    std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_, NReal hIni_,
                    TFuenteAleatoria* fuenteDeAportes_, std::string nombreBorne_, bool flg_ValorizadoManual_);

  std::string InfoAd() const override { return {}; }
  NReal PotenciaFirme() override;
  NReal FactorDisponibilidad(int32_t kTipo) const override;
  NReal TiempoDeReparacionHoras(int32_t kTipo) const override;
  void GuardarValorMarginal() override;
  void AcumularValorMarginal(NReal peso) override;
  void EscribirEstadoOpt(std::ostream& f) override;
  void EscribirValorOpt(std::ostream& f) override;
  NReal cotaDescarga() const override;
  TGeneradorHidraulico* centralLagoDescarga() const override;
  bool erogadoPorPoste() const override;

  int32_t nPorPoste() const;  // spill and minimum-outflow items: NPostes or 1
  // Mean outflow of the flood control by level over the step from volume V0 [m3/s].
  NReal ErogadoControlCrecidaPorCota(NReal V0) const;
  // What the step would keep above V_max, with what the plants upstream can let out [hm3];
  // profundidad is how deep in the cascade the call is.
  NReal VExcedenteSobreVmax(int32_t profundidad = 0) const;

  // The sheet in force (nullptr before the sheets are registered).
  virtual const TFichaDeEmbalse* ficha() const = 0;

 protected:
  static void RecCotaInicial(Schema<TCentralDeEmbalse> s);
  // The levels and the efficiency of sheet f, refused when read: hmin a level, hmax not below it,
  // the tailwater hDescarga not above hmax, ren an efficiency of a reservoir plant.
  void ValidarFicha(const TFichaDeEmbalse& f) const;
  // hIni within [hmin, hmax] of the sheet in force where it is used: at the simulation's start
  // and, with enOptimizacion, at every step of the optimisation. Runs once the sheets are expanded.
  void ExigirCotaInicialEnFichas(bool enOptimizacion) const;
  // Whether hIni sets the volume of every optimisation step (a reservoir valued by hand).
  virtual bool usaCotaInicialEnOptimizacion() const { return false; }
  // The sheet list: created (of class clase) when the file gave none, owned by the plant.
  void PrepararListaDeFichas(const std::type_info& clase);
  // Memory of the run common to the kinds: the tailwater rise at 0 and the three polynomials.
  void PrepararModelo();
  [[noreturn]] void rechazarFichaDe(const char* clase, const std::string& motivo) const;
  // From the sheet in force f: the volumes of the curve and the level-volume model, the energy
  // coefficient; a sheet whose volume does not grow with the level is refused.
  void AjustarCurvaDeLaFicha(const TFichaDeEmbalse& f, const char* clase);
  // The flood control by level (its polynomial, V_inicio, V_pleno) and the spillway's volumes.
  void AjustarCrecidaYVertedero(const TFichaDeEmbalse& f);
  // The target level's polynomial of the flood control by level and inflow from its n points.
  void AjustarCrecidaPorCotaYAportes(const TFichaDeEmbalse& f, size_t n);
  // The inflow of the step (times factor) and the lake's losses, and the volume and level it would
  // reach without outflow.
  void CalcularAportesYPerdidasDelLago(NReal factor);
  // Volume to let out for the flood control by level and inflow at the inflow Q [hm3].
  NReal VolumenDeCrecidaPorCotaYAportes(NReal Q) const;
  // The outflow the plant kept at the state point in the stage after this one (0 without one).
  NReal ErogadoGuardado() const;
  // The table's envelope of the next volume over the volumes the turbines can reach: from the
  // lake without outflow (capped at V_max, where the spillway takes the rest; anywhere up to
  // V_max with water from upstream) down by the turbinable volume. Lower volumes are reached only
  // by spilling water that is worth more than nothing, which the problem never chooses: there the
  // first segment's value goes on. Returns the top of that range.
  NReal ValorizarVolumenSiguiente(NReal turbinable, NReal fAct);
  // The step's results at chronicle start.
  void AnularErogado();
  // The volume (n grid points, set by the key clave) and its level as a state of the table.
  void RegistrarVolumen(TAdminEstados& CF, int32_t n, const std::string& clave);
  // The energy-cap row: the blocks' energy at most Emax.
  void CargarTopeDeEnergia(TSimplex& spx, NReal Emax) const;
  // The step's spill, turbined volume (the energy times kVolumen) and outflows from the solution.
  void LeerErogado(const TSimplex& spx, NReal kVolumen);
  // The next volume as the sum of the valuation's segments.
  void LeerSegmentos(const TSimplex& spx);
  // The names of the power columns and of the valuation's segments.
  bool NombreColumnaDePotenciaOSegmento(int32_t j, std::string& nombre_) const;
  // Whether the plant keeps the step's outflow in the table of auxiliary reals.
  virtual bool guardaErogado() const { return true; }
  bool primeraIteracionDelPaso() const { return globs->cntIteracionesDelPaso <= 1; }
};

// The most the reservoir plants upstream in l (nullptr: none) can let out in the step at their
// shares [hm3]; profundidad is how deep in the cascade the call is, and nothing is counted past 32.
NReal ErogableMaximoAguasArriba(const TListaCentralesAguasArriba* l, int32_t profundidad);

// A reservoir plant whose sheets are of class F: the sheet in force pa, kept by the updater.
template <class F>
class TCentralDeEmbalseDe : public TCentralDeEmbalse {
 public:
  F* pa = nullptr;  // kept by the sheet updater

  TCentralDeEmbalseDe() = default;
  // Owns lpd_ (its sheets are F).
  TCentralDeEmbalseDe(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                      std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_, NReal hIni_,
                      std::unique_ptr<TFichasLPD> lpd_, TFuenteAleatoria* fuenteDeAportes_, std::string nombreBorne_,
                      bool flg_ValorizadoManual_)
      : TCentralDeEmbalse(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_), nodo_, hIni_,
                          fuenteDeAportes_, std::move(nombreBorne_), flg_ValorizadoManual_) {
    lpd = std::move(lpd_);
    PrepararListaDeFichas(typeid(F));
  }

  const std::type_info& ClaseDeFicha() const override { return typeid(F); }
  const TFichaDeEmbalse* ficha() const override { return pa; }

 protected:
  void DespuesDeLeerFichas() {
    pa = nullptr;
    PrepararListaDeFichas(typeid(F));
  }
  // The sheets expanded over the run's dates and registered with the updater into pa, the
  // plant's cambioFichaPD run at every change of sheet.
  void RegistrarFichasDelEmbalse(TCatalogoReferencias* catalogo) {
    TGeneradorHidraulico::RegistrarFichas(catalogo);
    lpd->expandirFichas(catalogo, globs);
    lpd->template RegistrarEnActualizador<F>(this, *globs->actualizadorFichas, &pa);
    lpd->metodoCambioFicha = [this] { cambioFichaPD(); };
    ExigirCotaInicialEnFichas(usaCotaInicialEnOptimizacion());
  }
};
