#include "engine/usincrodata_mh.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Aborts the test program when the guarded block outlives its limit, so a hang fails instead of
// blocking the run. The limit is a guard, not a measure: it is far above any normal duration.
class Vigia {
 public:
  explicit Vigia(const char* que, std::chrono::seconds limite = std::chrono::seconds(60)) : que_(que) {
    hilo_ = std::thread([this, limite] {
      std::unique_lock<std::mutex> lk(m_);
      if (!cv_.wait_for(lk, limite, [this] { return hecho_; })) {
        std::fprintf(stderr, "Vigia: '%s' sigue sin terminar; se aborta la prueba\n", que_);
        std::fflush(stderr);
        std::abort();
      }
    });
  }
  ~Vigia() {
    {
      std::lock_guard<std::mutex> g(m_);
      hecho_ = true;
    }
    cv_.notify_all();
    hilo_.join();
  }

 private:
  const char* que_;
  std::mutex m_;
  std::condition_variable cv_;
  bool hecho_ = false;
  std::thread hilo_;
};

// A task carrying what its worker records; the coordinator reads it between batches only.
struct TareaPrueba : TTarea_mh {
  explicit TareaPrueba(int32_t i) : TTarea_mh(i) {}
  int32_t entrada = 0;   // set by the coordinator before a batch
  int32_t vecesHecha = 0;
  int32_t ultimoPaso = 0;
  int64_t suma = 0;      // sum of paso * entrada over the batches
};

TareaPrueba& comoPrueba(TTarea_mh& t) { return static_cast<TareaPrueba&>(t); }

void LlenarTareas(TSincroData_mh& pool) {
  for (size_t i = 0; i < pool.tareas.size(); ++i) pool.tareas[i] = std::make_unique<TareaPrueba>(static_cast<int32_t>(i));
}

void RegistrarTarea(TTarea_mh& t, int32_t paso, int32_t) {
  auto& tp = comoPrueba(t);
  ++tp.vecesHecha;
  tp.ultimoPaso = paso;
  tp.suma += static_cast<int64_t>(paso) * tp.entrada;
}

void LlenarWorkers(TSincroData_mh& pool, const TTrabajo_mh& trabajo) {
  for (size_t i = 0; i < pool.workers.size(); ++i)
    pool.workers[i] = std::make_unique<TWorkerFuncion_mh>(static_cast<int32_t>(i), pool, trabajo);
}

struct Reparto {
  int32_t nWorkers;
  int32_t nTareas;
  int32_t n;  // tasks per batch (-1: all)
};

class PoolReparto : public ::testing::TestWithParam<Reparto> {};

// Every batch hands each of its tasks to exactly one worker, with the batch's step, and ends only
// when all are back; surplus workers stay in the pool until the quit.
TEST_P(PoolReparto, CadaTareaUnaVezPorTanda) {
  const Reparto r = GetParam();
  Vigia vigia("reparto");
  TSincroData_mh pool(r.nTareas, r.nWorkers);
  LlenarTareas(pool);
  LlenarWorkers(pool, RegistrarTarea);
  pool.start_workers();
  const int32_t enTanda = (r.n < 0 || r.n > r.nTareas) ? r.nTareas : r.n;
  for (int32_t paso = 5; paso >= 1; --paso) {
    pool.dst_HacerTareas(true, paso, r.n);
    const int32_t hechas = 6 - paso;
    for (int32_t i = 0; i < r.nTareas; ++i) {
      const auto& t = comoPrueba(*pool.tareas[static_cast<size_t>(i)]);
      if (i < enTanda) {
        EXPECT_EQ(t.vecesHecha, hechas) << "tarea " << i;
        EXPECT_EQ(t.ultimoPaso, paso);
        EXPECT_EQ(t.estado, 3);
        EXPECT_GE(t.idWorker, 0);
        EXPECT_LT(t.idWorker, r.nWorkers);
      } else {
        EXPECT_EQ(t.vecesHecha, 0) << "tarea " << i;
        EXPECT_EQ(t.idWorker, -1);
      }
    }
    EXPECT_EQ(pool.pendientes(), 0);
  }
  EXPECT_EQ(pool.workersVivos(), r.nWorkers);
  pool.Free_Workers();
  EXPECT_TRUE(pool.workers.empty());
  EXPECT_EQ(pool.workersVivos(), 0);
  EXPECT_FALSE(pool.error());
}

INSTANTIATE_TEST_SUITE_P(Tandas, PoolReparto,
                         ::testing::Values(Reparto{1, 1, -1}, Reparto{3, 10, -1}, Reparto{8, 3, -1},  // more workers than tasks
                                           Reparto{4, 0, -1},                                          // no task at all
                                           Reparto{3, 6, 0},                                           // empty batches
                                           Reparto{3, 6, 4}, Reparto{2, 5, 9}));

TEST(Pool, SinWorkersLasTandasVaciasTerminanYLasOtrasNoCuelgan) {
  Vigia vigia("sin workers");
  TSincroData_mh pool(3, 0);
  LlenarTareas(pool);
  pool.dst_HacerTareas(true, 2, 0);
  EXPECT_THROW(pool.dst_HacerTareas(true, 2, -1), std::logic_error);
  EXPECT_THROW(pool.dst_HacerTareas(true, 0, -1), std::invalid_argument);
  pool.Free_Workers();
}

TEST(Pool, TandaMalArmada) {
  Vigia vigia("tanda mal armada");
  std::atomic<bool> soltar{false};
  TSincroData_mh pool(2, 1);
  pool.tareas[0] = std::make_unique<TareaPrueba>(0);
  pool.workers[0] = std::make_unique<TWorkerFuncion_mh>(0, pool, [&](TTarea_mh&, int32_t, int32_t) {
    while (!soltar.load()) std::this_thread::yield();
  });
  pool.start_workers();
  EXPECT_THROW(pool.dst_HacerTareas(true, 1, -1), std::logic_error);  // task 1 was never created
  pool.dst_HacerTareas(false, 1, 1);
  EXPECT_THROW(pool.dst_HacerTareas(false, 1, 1), std::logic_error);  // the first batch still runs
  soltar = true;
  pool.EsperarFinDeTanda();
  EXPECT_EQ(pool.tareas[0]->estado, 3);
  pool.Free_Workers();
}

// Counts the entries and exits of the thread body.
class WorkerContado : public TWorker_mh {
 public:
  WorkerContado(int32_t id, TSincroData_mh& s, std::atomic<int>& entradas, std::atomic<int>& salidas)
      : TWorker_mh(id, s), entradas_(entradas), salidas_(salidas) {}

 protected:
  void HacerTarea(TTarea_mh&, int32_t) override {}
  void Execute() override {
    ++entradas_;
    BucleDeTareas();
    ++salidas_;
  }

 private:
  std::atomic<int>& entradas_;
  std::atomic<int>& salidas_;
};

TEST(Pool, QuitConWorkersEsperando) {
  Vigia vigia("quit");
  std::atomic<int> entradas{0}, salidas{0};
  {
    TSincroData_mh pool(2, 5);
    LlenarTareas(pool);
    for (int32_t i = 0; i < 5; ++i) pool.workers[static_cast<size_t>(i)] = std::make_unique<WorkerContado>(i, pool, entradas, salidas);
    pool.start_workers();
    while (entradas.load() < 5) std::this_thread::yield();
    pool.Free_Workers();  // every worker is waiting for a first batch
    EXPECT_EQ(salidas.load(), 5);
    EXPECT_EQ(pool.workersVivos(), 0);
  }
  entradas = 0;
  salidas = 0;
  {
    TSincroData_mh pool(2, 3);
    LlenarTareas(pool);
    for (int32_t i = 0; i < 3; ++i) pool.workers[static_cast<size_t>(i)] = std::make_unique<WorkerContado>(i, pool, entradas, salidas);
    pool.start_workers();
    pool.dst_HacerTareas(true, 4, -1);
    pool.dst_HacerTareas(true, 3, -1);
    // Quit with the waiting workers left to the destructor.
  }
  EXPECT_EQ(entradas.load(), 3);
  EXPECT_EQ(salidas.load(), 3);
}

// A worker copy that cannot be created: the workers made before it never start, and the pool
// still ends them; a worker whose own construction fails ends its thread at the gate.
class WorkerQueFalla : public TWorker_mh {
 public:
  WorkerQueFalla(int32_t id, TSincroData_mh& s) : TWorker_mh(id, s) { throw std::runtime_error("copia invalida"); }

 protected:
  void HacerTarea(TTarea_mh&, int32_t) override {}
};

TEST(Pool, WorkersNuncaIniciados) {
  Vigia vigia("nunca iniciados");
  std::atomic<int> entradas{0}, salidas{0};
  {
    TSincroData_mh pool(4, 3);
    LlenarTareas(pool);
    pool.workers[0] = std::make_unique<WorkerContado>(0, pool, entradas, salidas);
    pool.workers[1] = std::make_unique<WorkerContado>(1, pool, entradas, salidas);
    EXPECT_THROW(pool.workers[2] = std::make_unique<WorkerQueFalla>(2, pool), std::runtime_error);
    EXPECT_EQ(pool.workers[2], nullptr);
  }
  EXPECT_EQ(entradas.load(), 0);
  {
    // Freed by its creator before being put in a pool.
    TSincroData_mh pool(1, 1);
    auto suelto = std::make_unique<WorkerContado>(0, pool, entradas, salidas);
    suelto.reset();
  }
  EXPECT_EQ(entradas.load(), 0);
}

TEST(Pool, PilaDeLosWorkers) {
  Vigia vigia("pila");
  size_t tam = 0;
  TSincroData_mh pool(1, 1);
  LlenarTareas(pool);
  pool.workers[0] = std::make_unique<TWorkerFuncion_mh>(0, pool, [&](TTarea_mh&, int32_t, int32_t) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &tam);
    pthread_attr_destroy(&attr);
  });
  pool.start_workers();
  pool.dst_HacerTareas(true, 1, -1);
  EXPECT_GE(tam, TWorker_mh::TamPila);
}

// One worker fails while the others are still inside their tasks: the batch ends only once they
// have returned them, the coordinator raises the failure, and the buffers they write stay alive
// until then.
TEST(Pool, ExcepcionDeUnWorkerMientrasOtrosCalculan) {
  Vigia vigia("excepcion");
  constexpr int32_t nWorkers = 4;
  auto datos = std::make_unique<std::vector<int32_t>>(8, 0);
  std::atomic<int> enCurso{0};
  std::atomic<int> terminadas{0};
  TSincroData_mh pool(8, nWorkers);
  LlenarTareas(pool);
  LlenarWorkers(pool, [&](TTarea_mh& t, int32_t, int32_t) {
    ++enCurso;
    if (t.id == 0) {
      while (enCurso.load() < nWorkers) std::this_thread::yield();
      --enCurso;
      throw std::runtime_error("falla en la tarea 0");
    }
    // Keep computing after the failure has left the pool.
    while (pool.workersVivos() == nWorkers) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    (*datos)[static_cast<size_t>(t.id)] = t.id;
    ++terminadas;
    --enCurso;
  });
  pool.start_workers();
  try {
    pool.dst_HacerTareas(true, 1, -1);
    ADD_FAILURE() << "la falla no llego al coordinador";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "falla en la tarea 0");
    EXPECT_EQ(enCurso.load(), 0);
  }
  EXPECT_TRUE(pool.error());
  EXPECT_EQ(pool.pendientes(), 0);
  // The three tasks in hand were finished; the rest were withdrawn.
  EXPECT_EQ(terminadas.load(), nWorkers - 1);
  for (int32_t i = 1; i < nWorkers; ++i) EXPECT_EQ((*datos)[static_cast<size_t>(i)], i);
  for (int32_t i = nWorkers; i < 8; ++i) EXPECT_EQ(pool.tareas[static_cast<size_t>(i)]->idWorker, -1);
  EXPECT_NO_THROW(pool.Free_Workers());  // already raised
  datos.reset();
}

// Several tasks fail: the coordinator raises the first task's failure, whichever worker took it
// and whenever it failed, as a run on one thread would meet it first. Task 1 fails at once and
// task 0 only after it; repeated, since which worker takes which task changes from run to run.
TEST(Pool, SeLanzaLaExcepcionDeLaPrimeraTarea) {
  Vigia vigia("primera tarea");
  for (int32_t vez = 0; vez < 20; ++vez) {
    TSincroData_mh pool(2, 2);
    LlenarTareas(pool);
    LlenarWorkers(pool, [&](TTarea_mh& t, int32_t, int32_t) {
      if (t.id == 0)
        while (pool.workersVivos() == 2) std::this_thread::yield();
      throw std::runtime_error("t" + std::to_string(t.id));
    });
    pool.start_workers();
    try {
      pool.dst_HacerTareas(true, 7, -1);
      ADD_FAILURE() << "sin excepcion";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "t0") << "vez " << vez;
    }
    EXPECT_EQ(pool.workersVivos(), 0);
    // No worker is left: a further batch cannot be served and says so at once.
    EXPECT_THROW(pool.dst_HacerTareas(true, 6, -1), std::runtime_error);
  }
}

TEST(Pool, UnicoWorkerQueFallaTerminaLaTanda) {
  Vigia vigia("unico worker");
  TSincroData_mh pool(5, 1);
  LlenarTareas(pool);
  LlenarWorkers(pool, [](TTarea_mh& t, int32_t, int32_t) {
    if (t.id == 1) throw std::out_of_range("fuera");
    RegistrarTarea(t, 1, 0);
  });
  pool.start_workers();
  EXPECT_THROW(pool.dst_HacerTareas(true, 3, -1), std::out_of_range);
  EXPECT_EQ(comoPrueba(*pool.tareas[0]).vecesHecha, 1);
  for (size_t i = 2; i < 5; ++i) EXPECT_EQ(comoPrueba(*pool.tareas[i]).vecesHecha, 0);
}

// A failure in the worker's own work after its task loop reaches the coordinator at the quit,
// after every worker has been joined and freed.
class WorkerQueFallaAlSalir : public TWorker_mh {
 public:
  using TWorker_mh::TWorker_mh;

 protected:
  void HacerTarea(TTarea_mh& t, int32_t paso) override { RegistrarTarea(t, paso, idRobot()); }
  void Execute() override {
    BucleDeTareas();
    if (idRobot() == 1) throw std::runtime_error("al liberar la copia");
  }
};

TEST(Pool, ExcepcionAlSalirLlegaEnLaLiberacion) {
  Vigia vigia("al salir");
  TSincroData_mh pool(3, 2);
  LlenarTareas(pool);
  for (int32_t i = 0; i < 2; ++i) pool.workers[static_cast<size_t>(i)] = std::make_unique<WorkerQueFallaAlSalir>(i, pool);
  pool.start_workers();
  pool.dst_HacerTareas(true, 2, -1);
  try {
    pool.Free_Workers();
    ADD_FAILURE() << "sin excepcion";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "al liberar la copia");
  }
  EXPECT_TRUE(pool.workers.empty());
  EXPECT_TRUE(pool.error());
}

// Thousands of batches in a row, as a long optimisation does step after step, with the
// coordinator changing the tasks between batches.
TEST(Pool, MilesDeTandasSeguidas) {
  Vigia vigia("miles de tandas");
  constexpr int32_t nTandas = 3000;
  constexpr int32_t nTareas = 7;
  TSincroData_mh pool(nTareas, 4);
  LlenarTareas(pool);
  LlenarWorkers(pool, RegistrarTarea);
  pool.start_workers();
  int64_t esperada = 0;
  for (int32_t paso = nTandas; paso >= 1; --paso) {
    for (auto& t : pool.tareas) comoPrueba(*t).entrada = paso % 3 + 1;
    esperada += static_cast<int64_t>(paso) * (paso % 3 + 1);
    pool.dst_HacerTareas(true, paso, -1);
    ASSERT_EQ(pool.paso(), paso);
    for (auto& t : pool.tareas) ASSERT_EQ(comoPrueba(*t).ultimoPaso, paso);
  }
  for (auto& t : pool.tareas) {
    EXPECT_EQ(comoPrueba(*t).vecesHecha, nTandas);
    EXPECT_EQ(comoPrueba(*t).suma, esperada);
  }
  pool.Free_Workers();
  EXPECT_LT(pool.paso(), 0);
}

}  // namespace
