// Optimisation of a case: backward over the steps of the optimisation horizon every state point of
// the grid is valued by the step dispatch, once per draw chronicle or once with expected source
// values, into the future-cost table of the globals. The work of one step over a range of state
// points (OptimizarRangoEstrellas) reseeds the case's streams first, so every range of a step sees
// the same draws and a step may be split over several copies of the case.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/uoptres.h"
#include "engine/uresultadoscorrida.h"
#include "numerics/xmatdefs.h"
#include "state/uodt_types.h"

class TCorrida;
class TEjecutorCorrida;
class TSalaDeJuego;
struct TContextoTandaOpt;
class TGlobs;
class TAdminEstados;

class TOptimizador {
 public:
  explicit TOptimizador(TSalaDeJuego& sala_);

  TSalaDeJuego& sala;
  TCorrida& corrida;
  TArchivosOptRes archivos;
  // The preparation builds the deterministic controller's table when Deterministico is set (the
  // deterministic search); an optimisation refuses that mode.
  bool admitirDeterministico = false;

  // The whole single-thread run. Any failure ends the run as CES_OPTIMIZACION_ABORTADA with the
  // risk arrays released and no table file half written, then propagates.
  void Optimizar(bool llenarConUltimoFrame);

  // Output folder, draw weight, state OPTIMIZANDO.
  void InicializarOptimizacion();
  // The state-variable count (0: nothing to optimise). tanda/matrizCF: a worker copy's first batch
  // context (the run's step buffers and risk tables) and the run's future-cost rows (nil in a
  // single-thread run and in the master). Refuses Deterministico and the risk mode's unusable
  // parameters before anything is built.
  int32_t PrepararOptimizacion(const TContextoTandaOpt* tanda, PMatOfNReal matrizCF);
  int32_t IniciarYPrepararOptimizacion(const TContextoTandaOpt* tanda, PMatOfNReal matrizCF);
  int32_t CrearEspacioDeEstados();

  // This thread as the executor of the run: a batch values every state point of its step on this
  // case, with the events and the per-actor tables.
  TEjecutorCorrida EjecutorEsteHilo();
  // The stabilisation of the terminal frame: up to 100 passes of the last step over every state
  // point, each new frame shifted to its minimum and compared with the one before, until they
  // differ by less than 5% of the new frame's range. Over the pool the step buffers rotate after
  // every pass. A stop ends it after the pass it lands in.
  void EstabilizarFrameInicial(TEjecutorCorrida& ejecutor);
  void EstabilizarFrameInicial();
  // The steps walked backwards from the current one to the first, one batch each; after every
  // batch the step's optimisation line, the step moved back, the buffers rotated and the step's end
  // event. Over the pool each step but the first writes its progress; in this thread the progress
  // goes to the context's receiver only. A stop ends the walk within the step it lands in (the
  // state-point and draw loops test it at every point): that step's line is not written.
  void RecorrerPasos(TEjecutorCorrida& ejecutor, std::chrono::steady_clock::time_point inicio);

  // One step (the current one) over the state points desde..hasta: ValorarPaso and, with the
  // events, the step's end event.
  void OptimizarRangoEstrellas(int32_t desde, int32_t hasta, bool lanzarEventos, bool escribirActores,
                               uint64_t tanda = 0);
  // The step's sheets and start, its start event (lanzarEventos) and the state points desde..hasta.
  // The samples the valuations take of the table's other rows are kept for the range (tanda 0) or,
  // over the pool, for every range of batch tanda this copy values: no other row changes within
  // a batch.
  void ValorarPaso(int32_t desde, int32_t hasta, bool lanzarEventos, bool escribirActores, uint64_t tanda = 0);
  void OptimizarPasoConSorteos(int32_t desde, int32_t hasta, bool lanzarEventos, bool escribirActores);
  void OptimizarPasoSinSorteos(int32_t desde, int32_t hasta, bool lanzarEventos, bool escribirActores);

  // C + S - U of the last dispatch.
  NReal CostoDelPaso() const;
  // C + S - U + fActPaso x F(k + 1) at the state the dispatch reached.
  NReal CostoDelPasoMasCF();
  void GuardarCostoDelSorteo(TDAofNReal& costos, int32_t offset);
  void CombinarCostosConRiesgo(int32_t desde, int32_t hasta);
  void FinOptimizacion();

  int32_t NEstrellas() const;

 private:
  TGlobs& g() const;
  TAdminEstados& cf() const;
  void inicializarFrameTerminal();

  // Progress of a run in this thread, to the context's receiver only (the single-thread
  // optimisation has no progress line): the steps walked since pasoInicial and, within a step,
  // the dispatches done, reported every hundredth of the step's dispatches and, when dispatches
  // are slow (a fine grid), at least every quarter of a second.
  struct TAvanceDelPaso {
    int32_t pasoInicial = 0;  // 0: not reported
    int64_t hechos = 0, total = 1, siguiente = 0, salto = 1;
    std::chrono::steady_clock::time_point ultimo;
  };
  TAvanceDelPaso avance_;
  // The time left of the walk over the steps, from the work done since the first step's
  // valuation began (the preparation, the workers' copies and the start frame's stabilisation
  // left out): state points times draws, the current step's share included.
  struct TEstimacionRestante {
    bool iniciada = false;
    std::chrono::steady_clock::time_point inicio;
    double trabajoPorPaso = 1.0;
    int32_t pasos = 0;
  };
  TEstimacionRestante estimacion_;
  void empezarEstimacion(int32_t pasos);
  // Below 0 while nothing is done (or the walk has not begun).
  double segundosRestantes(int32_t pasosHechos, double fraccionDelPaso) const;
  uint64_t tandaDeLaMemoria_ = 0;  // the batch whose samples the table keeps (0: none)
  // Whether this batch reports (this thread's run, with a receiver), and its dispatch count.
  bool empezarAvanceDelPaso(bool lanzarEventos, int64_t despachos);
  void avisarAvance();
  void contarDespacho() {
    ++avance_.hechos;
    if (avance_.hechos >= avance_.siguiente ||
        ((avance_.hechos & 15) == 0 && std::chrono::steady_clock::now() - avance_.ultimo >= kIntervaloDeAvance))
      avisarAvance();
  }
  static constexpr std::chrono::milliseconds kIntervaloDeAvance{250};
  // Closing of every run: risk arrays released; the table files put in place (normal end) or
  // discarded (failure).
  void cerrar(bool normal);
};

// Writes the future-cost table of the last optimisation into the active scenario's file ("CF_" +
// scenario + ".bin" in the output folder) only when that optimisation ended without being stopped;
// the file's name, or empty when nothing was written.
std::string GuardarCFDeOptimizacion(TSalaDeJuego& sala);

// The multi-thread optimisation neither fills the table from the last frame nor writes the
// actors' tables: it runs without them, and OptimizarSala writes this line (empty when neither
// was asked for) through the case's context.
std::string LoQueElMultihiloNoHace(const TSalaDeJuego& sala, bool llenarConUltimoFrame);

// The state space the case declares for its table (horizon, step length, state variables),
// prepared as an optimisation prepares it, without running anything and without a grid; nil when
// the case has no state variables. The case stays prepared for a later run.
std::unique_ptr<TAdminEstados> DeclaracionDeEstadosDeLaSala(TSalaDeJuego& sala);

// Before the case's own table, read from archivo, is used: it must be the one the case declares
// (horizon, step length, state variables: names, ranges, point counts) and hold finite values.
// Raises naming both files, what differs and both values.
void ComprobarCFDeLaSala(TSalaDeJuego& sala, const TAdminEstados& cf, const std::string& archivo);

// Optimises a case: nHilos 0 runs in this thread (nTareas unused); any other count runs over
// worker threads (-1: one per processor; nTareas -1: ranges of state points that shrink as the step goes on). Returns how it ended
// and the table it leaves in the case.
TResultadoOptimizacion OptimizarSala(TSalaDeJuego& sala, int32_t nHilos, int32_t nTareas, bool llenarConUltimoFrame);
