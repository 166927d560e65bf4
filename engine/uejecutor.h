// Where the batches of a run are carried out: in this thread, on the case itself, or over the task
// pool, on the workers' copies. The drivers write their loops (the steps of an optimisation, its
// stabilisation, the chronicles of a simulation) once over an executor.
#pragma once

#include <cstdint>
#include <functional>

class TSincroData_mh;

class TEjecutorCorrida {
 public:
  // This thread: a batch is trabajo(paso), run on the case itself.
  explicit TEjecutorCorrida(std::function<void(int32_t paso)> trabajo);
  // The pool: a batch hands every task of the pool out to its workers (started before the first
  // batch). antesDeLaTanda (when given) runs in this thread before every batch: the coordinator
  // fills the tasks' batch context there.
  explicit TEjecutorCorrida(TSincroData_mh& pool, std::function<void(int32_t paso)> antesDeLaTanda = {});

  bool MultiHilo() const { return pool_ != nullptr; }
  // One batch of step paso (> 0); raises what a worker raised.
  void Tanda(int32_t paso);
  // A worker's exception has been raised.
  bool Error() const;

 private:
  std::function<void(int32_t)> trabajo_;
  TSincroData_mh* pool_ = nullptr;
};
