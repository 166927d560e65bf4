#include "engine/usincrodata_mh.h"

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "engine/ucontextocorrida.h"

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

int32_t TSincroData_mh::pendientes() {
  std::lock_guard<std::mutex> g(lock);
  return pendientes_;
}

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

void TSincroData_mh::TerminarTanda() {
  distribuyendo = false;
  tandaTerminada = tanda;
  finDeTareas.notify_all();
}

void TSincroData_mh::RetirarTareasSinRepartir() {
  if (siguiente < limite) {
    pendientes_ -= limite - siguiente;
    siguiente = limite;
  }
  if (distribuyendo && pendientes_ <= 0) {
    pendientes_ = 0;
    TerminarTanda();
  }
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
      if (distribuyendo) throw std::logic_error("TSincroData_mh.dst_HacerTareas: la tanda anterior no terminó");
      ++tanda;
      paso_.store(paso, std::memory_order_release);
      limite = cuantas;
      siguiente = 0;
      pendientes_ = cuantas;
      distribuyendo = true;
      if (cuantas == 0) TerminarTanda();
    } else {
      ++tanda;
      paso_.store(paso, std::memory_order_release);
      RetirarTareasSinRepartir();
      for (auto& w : workers)
        if (w && w->puerta_ == TWorker_mh::Puerta::cerrada) w->puerta_ = TWorker_mh::Puerta::cancelada;
    }
    tareasDisponibles.notify_all();
  }
  if (esperar) EsperarFinDeTanda();
}

std::exception_ptr TSincroData_mh::PrimeraExcepcion() const {
  for (const auto& w : workers)
    if (w && w->excepcion_) return w->excepcion_;
  return nullptr;
}

std::exception_ptr TSincroData_mh::EsperarSinLanzar(std::unique_lock<std::mutex>& lk, bool& sinWorkers) {
  sinWorkers = false;
  if (paso_.load(std::memory_order_relaxed) < 0) {
    finDeTareas.wait(lk, [this] { return vivos == 0; });
  } else {
    finDeTareas.wait(lk, [this] { return tandaTerminada == tanda || vivos == 0; });
    if (tandaTerminada != tanda) {
      // Nobody left to serve the batch.
      RetirarTareasSinRepartir();
      pendientes_ = 0;
      TerminarTanda();
      sinWorkers = true;
    }
  }
  return PrimeraExcepcion();
}

void TSincroData_mh::EsperarFinDeTanda() {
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

TTarea_mh* TSincroData_mh::PedirTarea(TWorker_mh& worker, TTarea_mh* anterior) {
  std::unique_lock<std::mutex> lk(lock);
  if (anterior != nullptr && worker.tarea_ == anterior) {
    anterior->estado = 3;
    worker.tarea_ = nullptr;
    if (pendientes_ > 0) --pendientes_;
    if (distribuyendo && pendientes_ == 0) TerminarTanda();
  }
  for (;;) {
    const int32_t p = paso_.load(std::memory_order_relaxed);
    if (p < 0) return nullptr;
    if (distribuyendo && siguiente < limite) {
      TTarea_mh* t = tareas[static_cast<size_t>(siguiente++)].get();
      t->idWorker = worker.idRobot_;
      t->estado = 0;
      worker.tarea_ = t;
      worker.pasoTarea_ = p;
      return t;
    }
    tareasDisponibles.wait(lk);
  }
}

void TSincroData_mh::wrk_Finalizado(TWorker_mh& worker, std::exception_ptr e) {
  std::lock_guard<std::mutex> g(lock);
  if (e) {
    worker.excepcion_ = e;
    // The batch is lost: what was not handed out is withdrawn, so the batch ends as soon as the
    // other workers return the tasks they hold.
    RetirarTareasSinRepartir();
  }
  if (worker.tarea_ != nullptr) {
    worker.tarea_->estado = 3;
    worker.tarea_ = nullptr;
    if (pendientes_ > 0) --pendientes_;
    if (distribuyendo && pendientes_ == 0) TerminarTanda();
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
