// Multi-thread runs of a case. The caller's case is the master; every worker thread loads its own
// copy of the case from the master's case file and active scenario (copy index = worker number
// + 1), so actors, sources and solvers are never shared.
//
// Simulation: the chronicles 1..NCronicasSim are split into contiguous ranges handed out once;
// each worker simulates its ranges on its copy, with its own clones of the future-cost tables,
// writes one results file per range and stores each chronicle's costs in the run's accumulator
// slots (chronicle - 1). With the streams reseeded at every chronicle the figures do not depend on
// the number of threads or tasks.
//
// A copy sees the run only through its task context (TContextoTrabajo, engine/ucontextotrabajo.h,
// owned by the coordinator) and, in the optimisation, each task's batch context: it holds no
// pointer to the master case.
//
// Ownership: the pool (which joins the worker threads) is always released before the task context,
// the accumulators and the tables that the workers use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/ucontextotrabajo.h"
#include "engine/uresultadoscorrida.h"
#include "engine/usincrodata_mh.h"
#include "numerics/xmatdefs.h"

class TAdminEstados;
class TContextoCorrida;
class TOptimizador;
class TSalaDeJuego;

// Makes the case copy of a worker (copy index given); by default the master's case file is loaded
// with the master's active scenario.
using TCargadorCopia_mh = std::function<std::unique_ptr<TSalaDeJuego>(int32_t idCopia)>;

// Processors of the machine (at least 1).
int32_t NumeroDeNucleos();

// Split of the items a..b into n contiguous ranges (n clamped to at least 1): the first
// (b - a + 1) mod n get one item more; with more ranges than items the last are empty
// (hasta < desde).
std::vector<std::pair<int32_t, int32_t>> RepartirEnRangos(int32_t a, int32_t b, int32_t n);
// a..b in ranges of about a (2 x nHilos)th of the items left each, never under minimo items: the
// ranges shrink, so threads that take them in turn end together. One empty range when a > b.
std::vector<std::pair<int32_t, int32_t>> RepartirGuiado(int32_t a, int32_t b, int32_t nHilos, int32_t minimo);

class TGlobs;

// What an optimisation worker's copy takes of the run for one batch, filled by the coordinator
// before the batch and read by the workers during it: the batch's step and the run's step buffers
// (exchanged at every step) and risk tables. The future-cost rows are shared once, when the copy is
// prepared on the run's matrix; each task writes the columns of its own state points (its slots).
struct TContextoTandaOpt {
  int32_t paso = 0;
  uint64_t numero = 0;  // the batch within the run (from 1)
  std::shared_ptr<TMatOfNReal> auxRealesDelPaso, auxRealesDelPasoSiguiente;
  std::shared_ptr<TMatOfNInt> auxEnterosDelPaso, auxEnterosDelPasoSiguiente;
  std::shared_ptr<TMatOfNReal> histoCFDelPaso, histoCFDelPasoSiguiente;
  std::shared_ptr<TMatOfNReal> costosDeSorteos;

  static TContextoTandaOpt DeLaMaestra(const TGlobs& maestra, int32_t paso);
  // The buffers into the copy's globals (the step is moved by the worker).
  void AplicarA(TGlobs& copia) const;
};

class TTareaCalcularRangoEstrellas : public TTarea_mh {
 public:
  TTareaCalcularRangoEstrellas(int32_t id_, int32_t d, int32_t h, const TContextoTandaOpt* contexto_ = nullptr)
      : TTarea_mh(id_), desde(d), hasta(h), contexto(contexto_) {}
  int32_t desde;
  int32_t hasta;
  // The batch's context (not owned; a task without it is refused).
  const TContextoTandaOpt* contexto;
};

class TTareaSimRangoCronicas : public TTarea_mh {
 public:
  TTareaSimRangoCronicas(int32_t id_, int32_t ini, int32_t fin) : TTarea_mh(id_), kCronicaIni(ini), kCronicaFin(fin) {}
  int32_t kCronicaIni;
  int32_t kCronicaFin;
};

// An optimisation worker: its case copy (loaded by the coordinator) is prepared on the run's
// future-cost rows and the first batch's buffers when the worker is created (the coordinator
// creates a run's workers at once, each in a thread of its own, and writes their lines in order
// afterwards); each task values one range of state points of the batch's step, writing the run's
// rows. The copy is freed in the worker's thread, under the pool's lock, when the worker leaves.
class TRobotOptRangoEstrellas : public TWorker_mh {
 public:
  TRobotOptRangoEstrellas(int32_t id, TSincroData_mh& s, std::unique_ptr<TSalaDeJuego> copia,
                          const TContextoTrabajo& trabajo, const TContextoTandaOpt& primeraTanda);
  ~TRobotOptRangoEstrellas() override;

  std::unique_ptr<TSalaDeJuego> sala;
  std::unique_ptr<TOptimizador> optimizador;
  int32_t nTareasHechas = 0;

  // Takes the batch's step buffers; moves the copy to the batch's step when it is behind. 1 when
  // the step moved, 2 when it already was that step, 0 otherwise.
  int32_t Sincronizar(const TContextoTandaOpt& tanda);

 protected:
  void Execute() override;
  void HacerTarea(TTarea_mh& tarea, int32_t paso) override;
  void DespuesDeFinalizar() override;

 private:
  const TContextoTrabajo& trabajo_;
  std::shared_ptr<const TContextoCorrida> contexto_;  // the lines, also once the copy is freed
};

// A simulation worker: its case copy (loaded by the coordinator) is given clones of the run's
// tables when the worker is created (as for the optimisation workers, all at once); the copy
// lives until the worker is freed.
class TRobotSimRangoCronicas : public TWorker_mh {
 public:
  // Raises when the tables cannot be cloned.
  TRobotSimRangoCronicas(int32_t id, TSincroData_mh& s, std::unique_ptr<TSalaDeJuego> copia,
                         const TContextoTrabajo& trabajo);
  // Free_Worker: the table clones, then the case copy.
  ~TRobotSimRangoCronicas() override;

  std::unique_ptr<TSalaDeJuego> sala;
  int32_t nTareasHechas = 0;
  // Every range this worker simulated ended TERMINADA (a worker may get no task at all).
  bool terminadas = true;
  bool escribirArchivos = true;

 protected:
  void Execute() override;
  void HacerTarea(TTarea_mh& tarea, int32_t paso) override;

 private:
  const TContextoTrabajo& trabajo_;
  std::shared_ptr<const TContextoCorrida> contexto_;
};

// Loads the case copy of worker idCopia - 1 from the master's file and active scenario (or with the
// given loader), writing where the master writes, and gives it the task context and the run
// parameters the context holds (whole, as the master's globals held them).
std::unique_ptr<TSalaDeJuego> CargarCopiaDeTrabajo(int32_t idCopia, const TSalaDeJuego& maestra,
                                                   const TContextoTrabajo& trabajo,
                                                   const TCargadorCopia_mh& cargador = {});

class TGestorSalaMH {
 public:
  explicit TGestorSalaMH(TSalaDeJuego& sala_);
  ~TGestorSalaMH();
  TGestorSalaMH(const TGestorSalaMH&) = delete;
  TGestorSalaMH& operator=(const TGestorSalaMH&) = delete;

  TSalaDeJuego& sala;
  std::unique_ptr<TSincroData_mh> sincro;
  int32_t nucleos;
  int32_t hilos = -1;   // -1: one per processor
  int32_t tareas = -1;  // -1: one per thread (simulation), shrinking ranges (optimisation)
  int32_t nHilos = 1;
  int32_t nTareas = 1;
  // The workers write their results files (off only to measure the simulation alone).
  bool escribirArchivos = true;
  // How the workers' copies are made (empty: from the master's file).
  TCargadorCopia_mh cargarCopia;
  // The optimisation batch's context, filled before every batch.
  TContextoTandaOpt tandaOpt;
  // The workers' task context, filled from the master before they are created.
  TContextoTrabajo trabajo;

  // Optimises the master over nHilos_ threads: per step one batch of ranges of state points
  // written into the master's future-cost rows, then the master moves one step back. Writes the
  // optimisation table unless stopped. Any failure leaves the run ABORTADA with the stop flag set,
  // once every worker has been joined.
  void opt_OptimizarMulticore(int32_t nHilos_);
  void opt_inicializarVariablesMultiCore();
  void opt_CrearTareas(int32_t a, int32_t b);
  // The optimisation's ranges of the state points a..b: as many equal ones as tareas asks, or
  // (tareas -1) ranges of about a (2 x threads)th of the points left, never under two points.
  std::vector<std::pair<int32_t, int32_t>> opt_Rangos(int32_t a, int32_t b) const;
  // The master's step buffers exchanged, and its step moved one back.
  void RetrocederPaso();
  void EscribirResultadosOpt(const std::string& carpeta);

  // Simulates every chronicle of the master over nHilos_ threads; the statistics.
  // Refuses a case without chronicles. A worker's failure (or a copy that cannot be created)
  // ends the run with its message once every worker started has been stopped and joined.
  TResultadoSimulacion sim_SimularMulticore(int32_t nHilos_);
  // Counts (each at least 1, tasks at most the chronicles, threads at most the tasks), the pool
  // and the workers.
  void sim_inicializarVariablesMultiCore(int32_t nCronicas);
  void sim_CrearTareas(int32_t a, int32_t b);
  // Quits and joins the workers, frees them and the pool.
  void LiberarVariablesMulticore();
};
