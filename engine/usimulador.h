// The simulation driver: the chronicles of a case walked forwards, each step through the step
// pipeline (TPasoCorrida). One master simulation (its accumulators, statistics and report) runs
// over an executor: in this thread on the case itself, or over the task pool, where every worker
// copy runs the same range loop on its own chronicles into the run's accumulator slots, which it
// finds in its task context (engine/ucontextotrabajo.h) with the run's progress.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/uresultadoscorrida.h"

class TAcumuladores_Sim;
class TAvanceSimulacion;
struct TContextoTrabajo;
class TCorrida;
class TEjecutorCorrida;
class TSalaDeJuego;

class TSimulador {
 public:
  explicit TSimulador(TSalaDeJuego& sala_);
  ~TSimulador();

  TSalaDeJuego& sala;
  TCorrida& corrida;

  // The range loop: chronicles primera..ultima of this case in this thread, each chronicle's costs
  // into acumuladores at slot kcronica - primeraDelAcumulador and counted in avance (when given)
  // once finished. With escribirArchivos, a results file of the range. Ends SIMULACION_TERMINADA,
  // or ABORTADA when stopped; any error leaves the state ABORTADA, closes the results file with
  // what was written and propagates.
  TEstadoSala SimularRango(int32_t idCopia, bool escribirArchivos, int32_t primera, int32_t ultima,
                           TAcumuladores_Sim& acumuladores, int32_t primeraDelAcumulador,
                           TAvanceSimulacion* avance = nullptr);

  // What a range prepares before its first chronicle (memory, lists, sheets, published
  // variables); a case prepared again is prepared the same way.
  void PrepararRango();
  // Refuses a run whose results files (nArchivos of them, nCronicas chronicles in all) would not
  // fit in the output folder: the case prepared as a range prepares it, then the estimate.
  void ExigirEspacioParaLaCorrida(int32_t nCronicas, int32_t nArchivos);

  // The master's simulation of chronicles primera..ultima over the executor (whose batch runs
  // every chronicle): accumulators and progress (given to the workers' task context trabajo, when
  // there is one, for the batch), then, with escribirReporte, the statistics file, and returns the
  // statistics.
  TResultadoSimulacion Simular(TEjecutorCorrida& ejecutor, int32_t primera, int32_t ultima, bool escribirReporte,
                               TContextoTrabajo* trabajo = nullptr);
  // Simular in its four phases, for a master that does work between them (the task pool's
  // coordinator): the accumulators and progress of chronicles primera..ultima (given to trabajo
  // when there is one); the executor's batch and the run's state; the statistics (the file with
  // escribirReporte); the accumulators freed and taken back from trabajo (also on destruction).
  void CrearAcumuladores(int32_t primera, int32_t ultima, TContextoTrabajo* trabajo);
  void SimularCronicas(TEjecutorCorrida& ejecutor);
  TResultadoSimulacion EscribirReporte(bool escribirReporte);
  void LiberarAcumuladores();

  // In this thread: chronicles primera..ultima (all when either is below 1) of the case; a worker
  // copy runs its range into its task context's accumulator slots and returns zero statistics.
  TResultadoSimulacion SimularEnEsteHilo(int32_t idCopia, bool escribirArchivos, int32_t primera, int32_t ultima);

 private:
  // The master's own while it simulates.
  std::unique_ptr<TAcumuladores_Sim> acumuladores_;
  std::unique_ptr<TAvanceSimulacion> avance_;
  TContextoTrabajo* trabajo_ = nullptr;
};
