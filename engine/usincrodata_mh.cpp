#include "engine/usincrodata_mh.h"

#include <cerrno>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "engine/ucontextocorrida.h"

namespace {

// How long a worker with nothing to take, or the coordinator waiting for the end of a batch, spins
// before it sleeps. Being woken from a condition cost a batch about 140 us on a virtual machine;
// a millisecond covers the end of a batch and the coordinator's work between two, and an idle
// pool still sleeps.
constexpr auto kGiro = std::chrono::microseconds(1000);

inline void pausaCPU() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Spins until listo() or kGiro is over; returns listo().
template <class F>
bool girar(const F& listo) {
  const auto fin = std::chrono::steady_clock::now() + kGiro;
  for (;;) {
    for (int i = 0; i < 32; ++i) {
      if (listo()) return true;
      pausaCPU();
    }
    if (std::chrono::steady_clock::now() >= fin) return listo();
  }
}

constexpr uint64_t kQuedan = 0xffffffffu;  // low half of the hand-out word

constexpr uint64_t palabraDeReparto(uint32_t tanda, uint32_t quedan) { return (uint64_t{tanda} << 32) | quedan; }

}  // namespace

// ----- TWorker_mh ---------------------------------------------------------------------------------

TWorker_mh::TWorker_mh(int32_t id, TSincroData_mh& s) : idRobot_(id), sincro_(s) {
  pthread_attr_t attr;
  int r = pthread_attr_init(&attr);
  if (r != 0) throw std::system_error(r, std::generic_category(), "pthread_attr_init");
  r = pthread_attr_setstacksize(&attr, TamPila);
  if (r == 0) r = pthread_create(&hilo_, &attr, &TWorker_mh::Entrada, this);
  pthread_attr_destroy(&attr);
  if (r != 0) throw std::system_error(r, std::generic_category(), "No se pudo crear el hilo del worker");
  unible_ = true;
}

TWorker_mh::~TWorker_mh() {
  {
    std::lock_guard<std::mutex> g(sincro_.lock);
    if (puerta_ == Puerta::cerrada) {
      puerta_ = Puerta::cancelada;
      sincro_.tareasDisponibles.notify_all();
    }
  }
  Unir();
}

std::exception_ptr TWorker_mh::excepcion() const {
  std::lock_guard<std::mutex> g(sincro_.lock);
  return excepcion_;
}

void* TWorker_mh::Entrada(void* worker) {
  static_cast<TWorker_mh*>(worker)->Cuerpo();
  return nullptr;
}

void TWorker_mh::Unir() {
  if (!unible_) return;
  pthread_join(hilo_, nullptr);
  unible_ = false;
}

void TWorker_mh::Cuerpo() {
  {
    std::unique_lock<std::mutex> lk(sincro_.lock);
    sincro_.tareasDisponibles.wait(lk, [this] { return puerta_ != Puerta::cerrada; });
    if (puerta_ == Puerta::cancelada) return;
  }
  std::exception_ptr e;
  try {
    Execute();
  } catch (...) {
    e = std::current_exception();
  }
  sincro_.wrk_Finalizado(*this, e);
  DespuesDeFinalizar();
}

void TWorker_mh::Execute() {
  BucleDeTareas();
  sincro_.EscribirLog("idRobot: " + std::to_string(idRobot_) + " me fui aTarea = NIL");
}

void TWorker_mh::BucleDeTareas() {
  TTarea_mh* t = sincro_.PedirTarea(*this, nullptr);
  while (t != nullptr) {
    HacerTarea(*t, pasoTarea_);
    t = sincro_.PedirTarea(*this, t);
  }
}

// ----- TSincroData_mh -----------------------------------------------------------------------------

TSincroData_mh::TSincroData_mh(int32_t nTareas, int32_t nWorkers) {
  if (nTareas < 0 || nWorkers < 0) throw std::invalid_argument("TSincroData_mh: cantidad negativa de tareas o workers");
  tareas.resize(static_cast<size_t>(nTareas));
  workers.resize(static_cast<size_t>(nWorkers));
}

TSincroData_mh::~TSincroData_mh() {
  try {
    Free_Workers();
  } catch (...) {
    // A worker's exception that nobody raised: the pool is going away with the run.
  }
  tareas.clear();
}

void TSincroData_mh::EscribirLog(const std::string& texto) const {
  (contexto != nullptr ? *contexto : *TContextoCorrida::PorDefecto()).Detalle(texto);
}

int32_t TSincroData_mh::pendientes() { return pendientes_.load(std::memory_order_acquire); }

int32_t TSincroData_mh::workersVivos() {
  std::lock_guard<std::mutex> g(lock);
  return vivos;
}

void TSincroData_mh::start_workers() {
  std::lock_guard<std::mutex> g(lock);
  for (auto& w : workers) {
    if (!w || w->puerta_ != TWorker_mh::Puerta::cerrada) continue;
    w->puerta_ = TWorker_mh::Puerta::abierta;
    w->vivo_ = true;
    ++vivos;
  }
  tareasDisponibles.notify_all();
}

void TSincroData_mh::TerminarTanda(uint32_t t, bool conLock) {
  tandaTerminada_.store(t, std::memory_order_seq_cst);
  if (conLock) {
    finDeTareas.notify_all();
  } else if (coordinadorDurmiendo_.load(std::memory_order_seq_cst)) {
    // The coordinator set its flag under the lock before testing the end: taking the lock here
    // means it is already waiting.
    std::lock_guard<std::mutex> g(lock);
    finDeTareas.notify_all();
  }
}

void TSincroData_mh::Devolver(int32_t cuantas, uint32_t t, bool conLock) {
  if (cuantas <= 0) return;
  if (pendientes_.fetch_sub(cuantas, std::memory_order_acq_rel) == cuantas) TerminarTanda(t, conLock);
}

void TSincroData_mh::RetirarTareasSinRepartir() {
  uint64_t v = reparto_.load(std::memory_order_acquire);
  while ((v & kQuedan) != 0 &&
         !reparto_.compare_exchange_weak(v, v & ~kQuedan, std::memory_order_acq_rel, std::memory_order_acquire)) {
  }
  Devolver(static_cast<int32_t>(v & kQuedan), static_cast<uint32_t>(v >> 32), true);
}

void TSincroData_mh::dst_HacerTareas(bool esperar, int32_t paso, int32_t n) {
  if (paso == 0) throw std::invalid_argument("TSincroData_mh.dst_HacerTareas: paso = 0");
  {
    std::lock_guard<std::mutex> g(lock);
    if (paso > 0) {
      const auto total = static_cast<int32_t>(tareas.size());
      const int32_t cuantas = (n < 0 || n > total) ? total : n;
      for (int32_t i = 0; i < cuantas; ++i)
        if (!tareas[static_cast<size_t>(i)])
          throw std::logic_error("TSincroData_mh.dst_HacerTareas: tarea " + std::to_string(i) + " sin crear");
      // A task may be in one worker's hands only: a batch armed without waiting must end first.
      if (tandaTerminada_.load(std::memory_order_acquire) != tanda)
        throw std::logic_error("TSincroData_mh.dst_HacerTareas: la tanda anterior no terminó");
      ++tanda;
      paso_.store(paso, std::memory_order_release);
      pasoTanda_ = paso;
      limite = cuantas;
      pendientes_.store(cuantas, std::memory_order_relaxed);
      if (cuantas == 0) tandaTerminada_.store(tanda, std::memory_order_release);
      // Publishes the batch: a worker that takes a task from this word sees everything above.
      reparto_.store(palabraDeReparto(tanda, static_cast<uint32_t>(cuantas)), std::memory_order_seq_cst);
      if (cuantas > 0 && durmientes_.load(std::memory_order_seq_cst) > 0) tareasDisponibles.notify_all();
    } else {
      // Withdrawn before the quit shows, so that no task is taken under a negative step.
      RetirarTareasSinRepartir();
      paso_.store(paso, std::memory_order_seq_cst);
      for (auto& w : workers)
        if (w && w->puerta_ == TWorker_mh::Puerta::cerrada) w->puerta_ = TWorker_mh::Puerta::cancelada;
      tareasDisponibles.notify_all();
    }
  }
  if (esperar) EsperarFinDeTanda();
}

// The failure of the first task in the pool's order, so that a run on several threads reports
// what a run on one would meet first (tasks are handed out in order, so every task before a
// failed one was taken and ran to its end); failures outside a task come after, in worker order.
std::exception_ptr TSincroData_mh::PrimeraExcepcion() const {
  const TWorker_mh* primero = nullptr;
  const auto orden = [](const TWorker_mh& w) {
    return w.tareaDeLaExcepcion_ < 0 ? std::numeric_limits<int32_t>::max() : w.tareaDeLaExcepcion_;
  };
  for (const auto& w : workers)
    if (w && w->excepcion_ && (primero == nullptr || orden(*w) < orden(*primero))) primero = w.get();
  return primero != nullptr ? primero->excepcion_ : nullptr;
}

std::exception_ptr TSincroData_mh::EsperarSinLanzar(std::unique_lock<std::mutex>& lk, bool& sinWorkers) {
  sinWorkers = false;
  if (paso_.load(std::memory_order_relaxed) < 0) {
    finDeTareas.wait(lk, [this] { return vivos == 0; });
  } else {
    coordinadorDurmiendo_.store(true, std::memory_order_seq_cst);
    finDeTareas.wait(lk, [this] { return tandaTerminada_.load(std::memory_order_seq_cst) == tanda || vivos == 0; });
    coordinadorDurmiendo_.store(false, std::memory_order_relaxed);
    if (tandaTerminada_.load(std::memory_order_acquire) != tanda) {
      // Nobody left to serve the batch.
      RetirarTareasSinRepartir();
      pendientes_.store(0, std::memory_order_relaxed);
      tandaTerminada_.store(tanda, std::memory_order_release);
      sinWorkers = true;
    }
  }
  return PrimeraExcepcion();
}

void TSincroData_mh::EsperarFinDeTanda() {
  // The coordinator alone writes tanda.
  if (paso_.load(std::memory_order_relaxed) > 0)
    girar([this] { return tandaTerminada_.load(std::memory_order_acquire) == tanda; });
  std::exception_ptr e;
  bool sinWorkers = false;
  {
    std::unique_lock<std::mutex> lk(lock);
    e = EsperarSinLanzar(lk, sinWorkers);
  }
  if (e) {
    error_ = true;
    std::rethrow_exception(e);
  }
  if (sinWorkers) throw std::logic_error("TSincroData_mh: tanda sin workers que la atiendan");
}

TTarea_mh* TSincroData_mh::TomarTarea(TWorker_mh& worker) {
  uint64_t v = reparto_.load(std::memory_order_acquire);
  while ((v & kQuedan) != 0) {
    if (reparto_.compare_exchange_weak(v, v - 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
      // The batch cannot end, nor another be armed, before this task is returned: its size and
      // step stay put.
      const auto quedan = static_cast<int32_t>(v & kQuedan);
      TTarea_mh* t = tareas[static_cast<size_t>(limite - quedan)].get();
      t->idWorker = worker.idRobot_;
      t->estado = 0;
      worker.tarea_ = t;
      worker.pasoTarea_ = pasoTanda_;
      worker.tandaTarea_ = static_cast<uint32_t>(v >> 32);
      return t;
    }
  }
  return nullptr;
}

TTarea_mh* TSincroData_mh::PedirTarea(TWorker_mh& worker, TTarea_mh* anterior) {
  if (anterior != nullptr && worker.tarea_ == anterior) {
    anterior->estado = 3;
    worker.tarea_ = nullptr;
    Devolver(1, worker.tandaTarea_, false);
  }
  const auto hayAlgo = [this] {
    return paso_.load(std::memory_order_acquire) < 0 || (reparto_.load(std::memory_order_acquire) & kQuedan) != 0;
  };
  for (;;) {
    if (paso_.load(std::memory_order_acquire) < 0) return nullptr;
    if (TTarea_mh* t = TomarTarea(worker)) return t;
    if (girar(hayAlgo)) continue;
    std::unique_lock<std::mutex> lk(lock);
    durmientes_.fetch_add(1, std::memory_order_seq_cst);
    tareasDisponibles.wait(lk, hayAlgo);
    durmientes_.fetch_sub(1, std::memory_order_seq_cst);
  }
}

void TSincroData_mh::wrk_Finalizado(TWorker_mh& worker, std::exception_ptr e) {
  std::lock_guard<std::mutex> g(lock);
  if (e) {
    worker.excepcion_ = e;
    worker.tareaDeLaExcepcion_ = worker.tarea_ != nullptr ? worker.tarea_->id : -1;
    // The batch is lost: what was not handed out is withdrawn, so the batch ends as soon as the
    // other workers return the tasks they hold.
    RetirarTareasSinRepartir();
  }
  if (worker.tarea_ != nullptr) {
    worker.tarea_->estado = 3;
    worker.tarea_ = nullptr;
    Devolver(1, worker.tandaTarea_, true);
  }
  if (worker.vivo_) {
    worker.vivo_ = false;
    --vivos;
  }
  finDeTareas.notify_all();
}

void TSincroData_mh::Free_Workers() {
  dst_HacerTareas(false, -1, 0);
  std::exception_ptr e;
  {
    std::unique_lock<std::mutex> lk(lock);
    bool sinWorkers = false;
    e = EsperarSinLanzar(lk, sinWorkers);
  }
  for (auto& w : workers)
    if (w) w->Unir();
  workers.clear();
  if (e && !error_) {
    error_ = true;
    std::rethrow_exception(e);
  }
}
