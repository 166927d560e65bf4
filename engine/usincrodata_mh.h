// The task pool of the multi-thread runs: a coordinator (the caller's thread) hands out batches of
// tasks to a fixed set of worker threads and waits for each batch to end.
//
// Protocol, in the coordinator's thread:
//   TSincroData_mh pool(nTareas, nWorkers);
//   pool.tareas[i] = std::make_unique<MiTarea>(i, ...);          // every task, before the first batch
//   pool.workers[i] = std::make_unique<MiWorker>(i, pool, ...);  // threads start held at a gate
//   pool.start_workers();
//   pool.dst_HacerTareas(true, paso, -1);                          // one batch; repeat per step
//   pool.Free_Workers();                                           // quit, join, free the workers
//
// A batch hands every task out once; each worker takes one task at a time, runs its job
// (`TWorker_mh::HacerTarea`) and asks for the next one. Tasks are handed out through one atomic
// word (batch and tasks left), so taking one takes no lock. A worker with nothing to take spins for
// a short while (with a CPU pause) and then sleeps on a condition; the coordinator likewise spins
// briefly before it sleeps waiting for the end of a batch, so a pool idle between runs sleeps. The
// coordinator may change the tasks' contents only between batches.
//
// An exception that leaves a worker's job ends that worker; it is kept as an std::exception_ptr.
// The tasks of the batch not yet handed out are withdrawn, the batch ends once the other workers
// have returned the tasks they hold, and the coordinator raises the kept exception when it waits
// for the end of the batch. Workers are always joined before they are freed, and the pool joins
// every thread before it frees anything.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TContextoCorrida;

class TSincroData_mh;

// One task. Subclasses add what a task is about (a range of state points, of chronicles).
class TTarea_mh {
 public:
  explicit TTarea_mh(int32_t id_) : id(id_) {}
  virtual ~TTarea_mh() = default;
  TTarea_mh(const TTarea_mh&) = delete;
  TTarea_mh& operator=(const TTarea_mh&) = delete;

  int32_t id;             // index of the task in the pool
  int32_t idWorker = -1;  // worker that took it last (written by that worker as it takes it)
  uint8_t estado = 0;     // 3 once returned by the worker that took it; 0 before
};

// A worker thread. Its thread is created with a 4 MiB stack when the worker is constructed and
// waits at a gate until the pool starts it (or quits, when it is never started). Subclasses give
// the job of one task in HacerTarea; they may extend Execute (the thread body) with work before
// and after the task loop, which must run through BucleDeTareas.
//
// A worker is freed only by its pool, after its thread has been joined (or, when its construction
// fails or it was never put in a pool, by its creator: the destructor then ends the waiting thread
// and joins it).
class TWorker_mh {
 public:
  static constexpr size_t TamPila = 4194304;

  // Raises std::system_error when the thread cannot be created.
  TWorker_mh(int32_t id, TSincroData_mh& s);
  virtual ~TWorker_mh();
  TWorker_mh(const TWorker_mh&) = delete;
  TWorker_mh& operator=(const TWorker_mh&) = delete;

  int32_t idRobot() const { return idRobot_; }
  TSincroData_mh& sincro() const { return sincro_; }
  // The exception that ended this worker's thread, if any (read once the thread has been joined,
  // or through the pool).
  std::exception_ptr excepcion() const;

 protected:
  // The job of one task, in the worker's thread; paso is the step of the batch that handed it out
  // (always > 0).
  virtual void HacerTarea(TTarea_mh& tarea, int32_t paso) = 0;
  // The thread body. The default runs the task loop, then writes the line
  // "idRobot: <id> me fui aTarea = NIL".
  virtual void Execute();
  // Takes tasks and runs HacerTarea on each until the pool quits.
  void BucleDeTareas();
  // In the worker's thread once the pool has been told it finished (its case and task may be gone;
  // the pool and the run's context are still there). Nothing by default.
  virtual void DespuesDeFinalizar() {}

 private:
  friend class TSincroData_mh;
  enum class Puerta : uint8_t { cerrada, abierta, cancelada };

  static void* Entrada(void* worker);
  void Cuerpo();
  void Unir();

  int32_t idRobot_;
  TSincroData_mh& sincro_;
  pthread_t hilo_{};
  bool unible_ = false;
  // Guarded by the pool's lock.
  Puerta puerta_ = Puerta::cerrada;
  bool vivo_ = false;  // started and not yet left the pool
  std::exception_ptr excepcion_;
  int32_t tareaDeLaExcepcion_ = -1;  // the task in hand when it failed, -1 outside a task
  // The worker's own thread only.
  TTarea_mh* tarea_ = nullptr;  // the task in hand
  int32_t pasoTarea_ = 0;       // step of the batch of the task in hand
  uint32_t tandaTarea_ = 0;     // batch of the task in hand
};

// The job of a worker given as a callable: trabajo(tarea, paso, idRobot).
using TTrabajo_mh = std::function<void(TTarea_mh& tarea, int32_t paso, int32_t idRobot)>;

class TWorkerFuncion_mh : public TWorker_mh {
 public:
  TWorkerFuncion_mh(int32_t id, TSincroData_mh& s, TTrabajo_mh trabajo_)
      : TWorker_mh(id, s), trabajo(std::move(trabajo_)) {}

 protected:
  void HacerTarea(TTarea_mh& tarea, int32_t paso) override { trabajo(tarea, paso, idRobot()); }

 private:
  TTrabajo_mh trabajo;
};

// The task pool. Every call is made from the coordinator's thread, except PedirTarea, which the
// workers' task loops call, and Lock, which anyone may take around work that must not run in two
// workers at once (it is the pool's own lock: never hold it while calling the pool).
class TSincroData_mh {
 public:
  TSincroData_mh(int32_t nTareas, int32_t nWorkers);
  // Quits and joins the workers still in the pool (never raises), then frees tasks and workers.
  ~TSincroData_mh();
  TSincroData_mh(const TSincroData_mh&) = delete;
  TSincroData_mh& operator=(const TSincroData_mh&) = delete;

  // Filled by the coordinator: the tasks before the first batch (their contents may change
  // between batches), the workers before start_workers. Entries may stay empty in `workers`.
  std::vector<std::unique_ptr<TTarea_mh>> tareas;
  std::vector<std::unique_ptr<TWorker_mh>> workers;

  [[nodiscard]] std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(lock); }

  // Opens the gate of every worker not yet started, in array order.
  void start_workers();
  // Arms a batch of step paso: the first n tasks (every task when n < 0) are handed out; with
  // esperar, waits for its end (EsperarFinDeTanda). A negative paso is the quit batch: every
  // worker leaves once its task in hand is done. paso = 0 is refused (std::invalid_argument); a
  // batch with an empty task entry, or armed before the previous one ended, raises
  // std::logic_error. An empty batch ends at once.
  void dst_HacerTareas(bool esperar, int32_t paso, int32_t n);
  // Waits for the end of the current batch (of the quit batch: for every worker to leave). Then
  // raises the kept exception of the first worker, in array order, that has one, and sets error.
  // A batch that no live worker can serve (none started, or all left) is withdrawn and, when no
  // worker kept an exception, raises std::logic_error.
  void EsperarFinDeTanda();
  // In a worker's thread: returns anterior (when given) and takes the next task of the current
  // batch, waiting while none is available; nullptr tells the worker to leave.
  TTarea_mh* PedirTarea(TWorker_mh& worker, TTarea_mh* anterior);
  // Quit batch; joins every worker thread; frees the workers in array order and empties
  // `workers`. Then raises the kept exception of a worker when none was raised before.
  void Free_Workers();

  // The run context whose internal lines the pool writes (not owned; nil: the default context,
  // the console). The coordinator sets it to its case's before starting the workers.
  const TContextoCorrida* contexto = nullptr;
  // Writes the text as one internal line of the run (TContextoCorrida::Detalle): shown only with
  // the context's detalle. May be called from any thread; lines may interleave.
  void EscribirLog(const std::string& texto) const;

  // The step of the current batch (negative once quitting); read without the lock.
  int32_t paso() const { return paso_.load(std::memory_order_acquire); }
  // A worker's exception has been raised in the coordinator.
  bool error() const { return error_; }
  // Counts of the current batch (for tests and logs).
  int32_t pendientes();
  int32_t workersVivos();

 private:
  friend class TWorker_mh;

  // The task of the current batch a worker may take (nil when none is left), without the lock.
  TTarea_mh* TomarTarea(TWorker_mh& worker);
  // cuantas tasks of batch t returned or withdrawn: the batch ends with the last one (conLock:
  // the caller holds the lock).
  void Devolver(int32_t cuantas, uint32_t t, bool conLock);
  void TerminarTanda(uint32_t t, bool conLock);
  // Under the lock.
  void RetirarTareasSinRepartir();
  // Worker thread leaving the pool, normally (e == nullptr) or by an exception.
  void wrk_Finalizado(TWorker_mh& worker, std::exception_ptr e);
  // Waits for the end of the batch; the first kept exception, if the caller must raise one.
  std::exception_ptr EsperarSinLanzar(std::unique_lock<std::mutex>& lk, bool& sinWorkers);
  std::exception_ptr PrimeraExcepcion() const;

  std::mutex lock;
  std::condition_variable finDeTareas;        // the coordinator waits here for the end of a batch
  std::condition_variable tareasDisponibles;  // workers wait here for a task, the gate or the quit
  uint32_t tanda = 0;                         // batch last armed (coordinator, under the lock)
  std::atomic<uint32_t> tandaTerminada_{0};   // batch last ended
  // The hand-out: batch in the high half, tasks not yet handed out in the low half. A worker takes
  // task limite - left by decrementing it (compare and swap, so that a stale word never matches).
  std::atomic<uint64_t> reparto_{0};
  std::atomic<int32_t> pendientes_{0};        // tasks of the batch still to be returned
  int32_t limite = 0;                         // tasks of the batch (fixed while it runs)
  int32_t pasoTanda_ = 0;                     // its step (fixed while it runs)
  int32_t vivos = 0;                          // workers started and not yet left (under the lock)
  std::atomic<int32_t> paso_{0};
  std::atomic<int32_t> durmientes_{0};        // workers asleep (or going to sleep) for a task
  std::atomic<bool> coordinadorDurmiendo_{false};
  bool error_ = false;
};
