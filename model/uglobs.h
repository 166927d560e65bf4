// Global run parameters of a case (TGlobs): horizons, load blocks and step length, chronicles and
// draws, seeds, iteration limits, discount rate, risk-averse and emission options, and the run
// state: current step, chronicle, dates and calendar, the random-stream set, the sheet updater,
// the future-cost table and the hub of the run events through which a run reports its progress.
//
// It also holds the hourly profile of a step (hour to block map, representative hours) and the
// per-state-point tables that the optimisation rotates from step to step.
//
// The future-cost table (state/uEstados.h) is held through a shared pointer to an opaque class: this
// layer never sees its definition (the pointer carries the deleter of whoever made it). A master
// and its worker copies share one table by holding the same pointer; it goes with the last one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/uCosaConNombre.h"
#include "model/uEventosOptSim.h"
#include "model/ucentraleventos.h"
#include "model/uactualizadorlpd.h"
#include "model/ufechas.h"
#include "numerics/umadresuniformes.h"
#include "numerics/xmatdefs.h"

// Longest step a case may have, in hours: two leap years.
inline constexpr NReal kMaxHorasDelPaso = 2 * 366 * 24;
// At most this many draws per state point (NCronicasOpt) and dispatch iterations per step.
inline constexpr int32_t kMaxRepeticionesDelPaso = 1000;

class TAdminEstados;   // future-cost table (state/)
class TEscenario_rec;  // model/uescenario_rec.h

enum TEstadoSala : int32_t {
  CES_SIN_PREPARAR = 0,
  CES_OPTIMIZANDO = 1,
  CES_OPTIMIZACION_TERMINADA = 2,
  CES_OPTIMIZACION_ABORTADA = 3,
  CES_SIMULANDO = 4,
  CES_SIMULACION_TERMINADA = 5,
  CES_SIMULACION_ABORTADA = 6,
};

static_assert(CES_SIN_PREPARAR == 0 && CES_OPTIMIZANDO == 1 && CES_SIMULANDO == 4,
              "TFichasLPD::expandirFichasSegunEstado relies on these values");

// The value's name; raises "uglobs.estadoSalaToString, estado desconocido" outside 0..6.
std::string estadoSalaToString(TEstadoSala estado);

class TGlobs;
// An event procedure: receives the sender (the TGlobs that fires it).
using TProcEventoOptSim = TCentralEventos::TProc;
// Receives one alert line.
using TProcAlertas = std::function<void(const std::string& texto)>;

// The run parameters: what the window or the batch program may set on a loaded case before a
// run. They live here, in one value the globals hold (TGlobs derives from it), so that a
// multi-thread run hands them to every worker copy whole (TGlobs::ParametrosCorrida), whatever is
// added to them. Most are keys of the globals; EscribirOptActores is no key, and
// RandSeed_SincronizarAlInicioDeCadaCronica is a key of the case (TCampoDefParametroDeLosGlobs).
struct TParametrosCorrida {
  int32_t NMAX_ITERACIONESDELPASO_OPT = 0;
  int32_t NMAX_ITERACIONESDELPASO_SIM = 0;
  bool SortearOpt = false;
  NReal tasaDeActualizacion = 0.0;
  int32_t NCronicasOpt = 0;
  int32_t NCronicasSim = 0;
  int32_t semilla_inicial_opt = 31;
  int32_t semilla_inicial_sim = 31;
  bool ObligarDisponibilidad_1_Sim = false;
  bool ObligarInicioCronicaIncierto_1_Sim = false;
  bool ObligarDisponibilidad_1_Opt = false;
  bool publicarSoloVariablesUsadasEnQuoral3 = false;
  // The optimisation writes the actors' per-step tables (a run option, not a key).
  bool EscribirOptActores = false;
  // The streams are reseeded from semilla_inicial_sim at the start of every chronicle.
  bool RandSeed_SincronizarAlInicioDeCadaCronica = false;

  bool operator==(const TParametrosCorrida&) const = default;
};

class TGlobs : public TCosaConNombre, public TParametrosCorrida {
 public:
  // ----- Case-file keys (and the run parameters of TParametrosCorrida) ------------------------
  int32_t NPostes = 0;
  std::unique_ptr<TFecha> fechaIni;  // legacy single horizon (files older than version 25)
  std::unique_ptr<TFecha> fechaFin;
  std::unique_ptr<TFecha> fechaIniSim;
  std::unique_ptr<TFecha> fechaFinSim;
  std::unique_ptr<TFecha> fechaGuardaSim;
  std::unique_ptr<TFecha> fechaIniOpt;
  std::unique_ptr<TFecha> fechaFinOpt;
  TDAofNReal durpos;  // hours of each block
  bool SalaMinutal = false;
  NReal DurPaso_minutos = 0.0;
  bool Deterministico = false;
  bool PostesMonotonos = false;
  bool usar_CAR = false;
  int32_t NDiscHistoCF = 0;
  NReal probLimiteRiesgo = 0.0;
  NReal CAR = 0.0;
  bool CAR_CVaR = false;
  bool Calcular_EmisionesCO2 = false;
  int32_t FactorEmisiones_MargenOperativoTipo = 0;
  bool FactorEmisiones_ProyectoEolicoSolar = false;
  std::string iteracion_flucar_Archivo_Flucar;
  bool iteracion_flucar_modificar_rendimiento = false;
  bool iteracion_flucar_modificar_capacidad = false;
  bool iteracion_flucar_modificar_peaje = false;
  bool RestarUtilidadesDelCostoFuturo = false;
  bool flg_ReservaRotante = false;
  NReal husoHorario_UTC = -3.0;

  // ----- Run state and derived fields -------------------------------------------------------
  TProcAlertas procAlertas;
  bool alertasHabilitadas = false;
  // The case's stream set comes before the globals' own stream so that it is built first.
  std::unique_ptr<TMadresUniformes> madresUniformes;
  std::unique_ptr<TMadreUniformeEtiquetada> madreUniforme;
  TDAofNReal invDurPos;
  NReal fActPaso = 1.0;
  int32_t idHilo = 0;
  NReal pesoSorteo = 0.0;
  std::unique_ptr<TActualizadorFichasLPD> actualizadorFichas;
  std::atomic<bool> abortar{false};  // read by worker threads while another one stops the run
  bool ObligarDisponibilidad_1_Vigente = false;
  int32_t NPasos = 0;
  // Never nil: allocated on construction and assigned by value while stepping.
  std::unique_ptr<TFecha> FechaInicioDelPaso;
  std::unique_ptr<TFecha> FechaFinDelPaso;
  int32_t kpaso_ = 0;
  int32_t kPasoOpt = 0;
  int32_t dPasosSimOpt = 0;
  int32_t iHoraDelPaso = 0;

  // Calendar of the step.
  int32_t anio = 0;
  int32_t semanaDelAnio = 0;
  int32_t horaDelDiaDelPaso = 0;
  int32_t mes = 0;
  int32_t dia = 0;
  int32_t diaDeLaSemana = 0;  // 1 Sunday .. 7 Saturday
  int32_t diaDelAnio = 0;
  uint16_t horaDelAnio = 0;
  NReal dtInicioDelAnio = 0.0;
  uint8_t tipoDeDiaDelPaso = 0;

  NReal durPasoDias = 0.0;
  NReal HorasDelPaso = 0.0;
  int32_t SegundosDelPaso = 0;
  NReal invHorasDelPaso = 0.0;
  NReal invSegundosDelPaso = 0.0;
  int32_t semillaActual = 0;
  int32_t kcronica = 0;
  int32_t kPosteActual = 0;
  int32_t cntIteracionesDelPaso = 0;

  // Future-cost table (opaque here): this copy's own, or shared with the copies that hold the same
  // pointer (CompartirCF); freed with its last holder.
  std::shared_ptr<TAdminEstados> CF;
  bool buffersPropios = false;
  bool usandoCFaux = false;

  // The run events' hub: who watches this case's runs subscribes here.
  TCentralEventos eventos;

  TEstadoSala estado = CES_SIN_PREPARAR;
  TEscenario_rec* escenarioActivo = nullptr;  // not owned

  // ----- Hourly profile of the step -----------------------------------------------------------
  TDAofNInt posteDeHora;          // block (0-based) of each hour; ceiling of HorasDelPaso entries
  TDAofNReal demandaNetaHoraria;  // net demand per hour; sorted descending with monotone blocks
  TDAofNInt horasDelPoste;        // whole hours of each block (at least one)
  TDAofNInt ordenDeHoras;         // hours in the order they are assigned to blocks
  TDAofNInt horasAcumuladas;      // hours before each block; NPostes + 1 entries
  // The last assignment of hours to blocks, with the net demand it sorted: the state points of a
  // step often give the same net demand, which is then not sorted again (the same input gives
  // the same order, so the figures cannot change).
  struct TAsignacionDeHoras {
    TDAofNReal entrada, ordenada;
    TDAofNInt orden, postes, horasDelPoste;
    bool monotonos = false;
    bool valida = false;
  } ultimaAsignacionDeHoras;
  int32_t horaSorteadaDelPaso = 0;
  TDAofNInt horaSorteadaDelPoste;

  // ----- Per-state-point tables (row per declared value or per state point, column per point) --
  // Shared by pointer with the worker copies of a multi-thread optimisation.
  std::shared_ptr<TMatOfNReal> auxRealesDelPasoSiguiente;
  std::shared_ptr<TMatOfNReal> auxRealesDelPaso;
  std::shared_ptr<TMatOfNInt> auxEnterosDelPasoSiguiente;
  std::shared_ptr<TMatOfNInt> auxEnterosDelPaso;
  std::shared_ptr<TMatOfNReal> costosDeSorteos;
  std::shared_ptr<TMatOfNReal> histoCFDelPasoSiguiente;
  std::shared_ptr<TMatOfNReal> histoCFDelPaso;

  // ----- Construction ----------------------------------------------------------------------
  // Bare construction for reading.
  TGlobs();
  // A complete object without a file; the dates are taken over. Raises the errors of the step
  // length and "Error, FechaIniSim < FechaIniOpt".
  TGlobs(std::string nombre_, int32_t idHilo_, std::unique_ptr<TFecha> fechaIniSim_,
         std::unique_ptr<TFecha> fechaFinSim_, std::unique_ptr<TFecha> fechaGuardaSim_,
         std::unique_ptr<TFecha> fechaIniOpt_, std::unique_ptr<TFecha> fechaFinOpt_, const TDAofNReal& durpos_);
  ~TGlobs() override;

  static void Rec(Schema<TGlobs> s);
  void AntesDeLeer(int32_t version, int32_t idHilo_) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo_) override;
  std::string InfoAd() const override;
  bool Validar() override;
  void PubliVars() override;
  // Raises: the global parameters have no dated sheets.
  void cambioFichaPD() override;

  // ----- Run parameters --------------------------------------------------------------------
  // The run parameters as one value: a worker copy takes its master's whole.
  TParametrosCorrida& ParametrosCorrida() { return *this; }
  const TParametrosCorrida& ParametrosCorrida() const { return *this; }

  // ----- Steps and calendar ----------------------------------------------------------------
  void SetPaso(int32_t k);
  void CalcularCalendarioDelPaso(const TFecha& d);
  // Step length from durpos (one block of DurPaso_minutos in minute cases). Raises, naming the
  // key, when NPostes and durpos disagree or a duration is not positive.
  void CalcularDuracionDelPaso();
  int32_t NPasosSim() const;
  int32_t NPasosOpt() const;
  // fActPaso := (1 + tasaDeActualizacion)^(-HorasDelPaso / 8760); returns it.
  NReal CalcularFActPaso();
  // pesoSorteo := 1 / NCronicasOpt, or 0 when that is not positive; returns it.
  NReal CalcularPesoSorteo();

  // ----- Seeds, alerts and events ----------------------------------------------------------
  void SetSemillaActual(int32_t s);
  void SetProcAlertas(TProcAlertas proc);
  void EscribirAlerta(const std::string& texto) const;
  void SilenciarAlertas() { alertasHabilitadas = false; }
  void ReactivarAlertas() { alertasHabilitadas = true; }
  // Drops every event subscriber and the alert procedure.
  void LimpiarEventos();
  // Fires the event on the hub with this object as sender.
  void LanzarEvento(TEventoOptSim evento) { eventos.Lanzar(evento, this); }

  // ----- Future-cost table -----------------------------------------------------------------
  // Installs a table of this object's own (instantiate where T is a complete type).
  template <class T = TAdminEstados>
  void AdoptarCF(std::unique_ptr<T> cf) {
    CF = std::shared_ptr<TAdminEstados>(std::move(cf));
  }
  // Shares another copy's table (the previous one is let go).
  void CompartirCF(std::shared_ptr<TAdminEstados> cf);
  // Lets the table go (freed when no other copy holds it); CF := nil.
  void LiberarCF();

  // ----- Hourly profile --------------------------------------------------------------------
  // Hours of the profile: HorasDelPaso rounded (halves to even), at least 1.
  int32_t HorasDelPerfil() const;
  // Sizes the hourly arrays and fills the whole hours of each block. Called once when a run is
  // prepared, after the step length is final. Raises when the blocks' whole hours exceed the
  // step's.
  void CalcularHorasPorPoste();
  void LimpiarDemandaNetaHoraria();
  // Entry by entry over the argument, which must not be longer than the profile.
  void SumarADemandaNetaHoraria(const TDAofNReal& demanda);
  void RestarDeDemandaNetaHoraria(const TDAofNReal& demanda);
  void AsignarHorasAPostes();
  void SortearHorasRepresentativas();

  // ----- Per-state-point tables ------------------------------------------------------------
  // Allocates the four auxiliary tables, all zero, owned by this object.
  void DimensionarBuffersDelPaso(int32_t nAuxReales, int32_t nAuxEnteros, int32_t nPuntos);
  // Shares the master's four auxiliary tables (this object does not own them).
  void CompartirBuffersDelPaso(const TGlobs& maestro);
  // Risk-averse tables: costosDeSorteos rows of NCronicasOpt * NDiscHistoCF, histo rows of
  // NDiscHistoCF, one row per state point.
  void DimensionarTablasCAR(int32_t nPuntos);
  void LiberarTablasCAR();
  // Zeroes the entries desde..hasta (inclusive) of every row of auxRealesDelPaso and
  // auxEnterosDelPaso; nothing when desde > hasta.
  void LimpiarBuffersDelPaso(int32_t desde, int32_t hasta);
  // Exchanges the later step's tables with the current step's (no copy).
  void RotarBuffersDelPaso();

 private:
  // Checks NPostes against durpos and that every block and the step last a positive time;
  // the step's hours.
  NReal validarDuraciones() const;
  void vaciarPerfilHorario();
  void calcularDerivadosDelPaso();
  void calcularDPasosSimOpt();
  // Every date key read is a number of days inside the calendar.
  void validarFechas() const;
  void crearFuentesAleatorias();
  void liberarBuffers();
};

// A key of class C (which owns its globals in member globs) whose value is one of the globals' run
// parameters: read into and written from them. C's globals are read before the key; a value met
// while C has no globals yet has nowhere to go and is dropped.
template <class C, class M>
class TCampoDefParametroDeLosGlobs final : public TCosa_CampoDef_BASE {
 public:
  TCampoDefParametroDeLosGlobs(std::string n, std::unique_ptr<TGlobs> C::*globs, M TParametrosCorrida::*var,
                               TVersiones v, std::string porDefecto)
      : TCosa_CampoDef_BASE(std::move(n), v, std::move(porDefecto)), globs_(globs), var_(var) {}
  TTipoCampo tipo() const override { return TValorCampo<M>::tipo; }
  std::string ValorToStr(const TCosa& c, bool exacto) const override {
    const TGlobs* g = (static_cast<const C&>(c).*globs_).get();
    return TValorCampo<M>::aTexto(g != nullptr ? g->ParametrosCorrida().*var_ : M{}, exacto);
  }
  bool Evaluar(TCosa& c, const std::string& texto, TArchiTexto* f, bool asignar) const override {
    TGlobs* g = (static_cast<C&>(c).*globs_).get();
    M sinLugar{};
    return TValorCampo<M>::evaluar(g != nullptr ? g->ParametrosCorrida().*var_ : sinLugar, texto, f, asignar);
  }

 private:
  std::unique_ptr<TGlobs> C::*globs_;
  M TParametrosCorrida::*var_;
};

// What the run about to start needs of the globals.
enum class TUsoDeGlobs { Carga, Optimizacion, Simulacion };

// Refuses, with an EErrorDeLectura naming archivo, the globals, the key and its value, the values
// that make a run impossible or meaningless. Carga: non-finite reals, a discount rate of -100 % or
// less, negative counts, dates out of the calendar. Both runs: horizons in order, countable in 32
// bits and inside the calendar, an optimisation of at least one step. Simulacion also: at least
// one step and one chronicle, and a simulation horizon the optimisation's table covers (the
// simulation reads time point NPasosSim + dPasosSimOpt + 1).
void ValidarGlobs(const TGlobs& g, const std::string& archivo, TUsoDeGlobs uso);

// First and last day of the calendar (1 January of year 1, 31 December of year 9999).
NReal PrimerDiaDelCalendario();
NReal UltimoDiaDelCalendario();

// Start procedure of this unit: registers TGlobs (once; later calls do nothing).
void uglobs_Inicializar();
