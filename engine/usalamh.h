// Multi-thread runs of a case. The caller's case is the master; every worker thread loads its own
// copy of the case from the master's case file and active scenario (copy index = worker number
// + 1), so actors, sources and solvers are never shared.
//
// Simulation: the chronicles 1..NCronicasSim are split into contiguous ranges handed out once;
// each worker simulates its ranges on its copy, with its own clones of the future-cost tables,
// writes one results file per range and stores each chronicle's costs in the master's
// accumulators (slot chronicle - 1). With the streams reseeded at every chronicle the figures do
// not depend on the number of threads or tasks.
//
// Ownership: the pool (which joins the worker threads) is always released before the master's
// accumulators and tables that the workers use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/usincrodata_mh.h"
#include "numerics/xmatdefs.h"

class TAdminEstados;
class TSalaDeJuego;

// Processors of the machine (at least 1).
int32_t NumeroDeNucleos();

// Split of the items a..b into n contiguous ranges (n clamped to at least 1): the first
// (b - a + 1) mod n get one item more; with more ranges than items the last are empty
// (hasta < desde).
std::vector<std::pair<int32_t, int32_t>> RepartirEnRangos(int32_t a, int32_t b, int32_t n);

class TTareaSimRangoCronicas : public TTarea_mh {
 public:
  TTareaSimRangoCronicas(int32_t id_, int32_t ini, int32_t fin) : TTarea_mh(id_), kCronicaIni(ini), kCronicaFin(fin) {}
  int32_t kCronicaIni;
  int32_t kCronicaFin;
};

// A simulation worker: its case copy is loaded and given clones of the master's tables in the
// coordinator's thread, when the worker is created; the copy lives until the worker is freed.
class TRobotSimRangoCronicas : public TWorker_mh {
 public:
  // Raises when the copy cannot be loaded or its tables cannot be cloned.
  TRobotSimRangoCronicas(int32_t id, TSincroData_mh& s, TSalaDeJuego* maestra);
  // Free_Worker: the table clones, then the case copy.
  ~TRobotSimRangoCronicas() override;

  std::unique_ptr<TSalaDeJuego> sala;
  TSalaDeJuego* salaMaestra;
  int32_t nTareasHechas = 0;
  // Every range this worker simulated ended TERMINADA (a worker may get no task at all).
  bool terminadas = true;
  bool escribirArchivos = true;

  void CopiarParametrosDeMaestra();

 protected:
  void Execute() override;
  void HacerTarea(TTarea_mh& tarea, int32_t paso) override;
};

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
  int32_t tareas = -1;  // -1: one per thread
  int32_t nHilos = 1;
  int32_t nTareas = 1;
  // The workers write their results files (off only to measure the simulation alone).
  bool escribirArchivos = true;

  // Simulates every chronicle of the master over nHilos_ threads; the expected cost [MUSD].
  // Refuses a case without chronicles. A worker's failure (or a copy that cannot be created)
  // ends the run with its message once every worker started has been stopped and joined.
  NReal sim_SimularMulticore(int32_t nHilos_);
  // Counts (each at least 1, tasks at most the chronicles, threads at most the tasks), the pool
  // and the workers.
  void sim_inicializarVariablesMultiCore(int32_t nCronicas);
  void sim_CrearTareas(int32_t a, int32_t b);
  // Quits and joins the workers, frees them and the pool.
  void LiberarVariablesMulticore();
};
