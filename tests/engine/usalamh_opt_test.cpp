// Multi-thread optimisation of the store case: the same future-cost table, bit for bit, for any
// number of threads and tasks and the same as one thread alone; the stop between steps, a copy
// that does not match the master and a worker failing while others compute.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/uoptimizacion.h"
#include "engine/uoptres.h"
#include "engine/usalamh.h"
#include "engine/usalasdejuego.h"
#include "state/uEstados.h"
#include "tests/engine/almacen_prueba.h"

namespace fs = std::filesystem;
using namespace almacen_prueba;

namespace {

constexpr int32_t kPuntos = 9;

void configurar(Caso& c, bool riesgo) {
  c.g().usar_CAR = riesgo;
  c.g().NDiscHistoCF = 3;
  c.g().probLimiteRiesgo = 0.25;
  c.g().CAR = 0.5;
}

// The workers' copies are made like the master (the store case lives in memory, not in a file).
TCargadorCopia_mh copias(const std::string& nombre, bool riesgo, int32_t puntosDeLaCopia2 = kPuntos) {
  return [=](int32_t id) {
    Caso k(nombre + "_copia" + std::to_string(id), true, 0, 3000, id == 2 ? puntosDeLaCopia2 : kPuntos);
    configurar(k, riesgo);
    return std::move(k.sala);
  };
}

std::string leer(const std::string& archivo) {
  std::ifstream f(archivo, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

struct Resultado {
  TMatOfNReal cf;
  std::string tabla;
  TEstadoSala estado = CES_SIN_PREPARAR;
};

Resultado optimizar(const std::string& nombre, int32_t hilos, int32_t tareas, bool riesgo) {
  Caso c(nombre, true, 0, 3000, kPuntos);
  configurar(c, riesgo);
  if (hilos == 0) {
    OptimizarSala(*c.sala, 0, -1, false);
  } else {
    TGestorSalaMH g(*c.sala);
    g.tareas = tareas;
    g.cargarCopia = copias(nombre, riesgo);
    g.opt_OptimizarMulticore(hilos);
  }
  Resultado r;
  r.cf = *c.cf().constelacion->CF;
  r.estado = c.g().estado;
  const std::string archivo = TArchivosOptRes::NombreOptRes(c.g(), c.sala->carpetaCorrida, "base");
  if (fs::exists(archivo)) r.tabla = leer(archivo);
  return r;
}

}  // namespace

TEST(OptimizacionMultihilo, MismaTablaParaCualquierCantidadDeHilosYTareas) {
  for (bool riesgo : {false, true}) {
    SCOPED_TRACE(riesgo ? "riesgo" : "media");
    const std::string n = riesgo ? "omh_r" : "omh";
    const Resultado uno = optimizar(n + "_0", 0, -1, riesgo);
    ASSERT_EQ(uno.estado, CES_OPTIMIZACION_TERMINADA);
    ASSERT_GT(uno.cf[1][0], uno.cf[1][kPuntos - 1]);  // the table is not flat
    const Resultado h1 = optimizar(n + "_1", 1, -1, riesgo);
    ASSERT_EQ(h1.estado, CES_OPTIMIZACION_TERMINADA);
    ASSERT_FALSE(h1.tabla.empty());
    EXPECT_EQ(h1.cf, uno.cf);
    struct Caso_ {
      int32_t hilos, tareas;
    };
    for (const Caso_ k : {Caso_{2, -1}, Caso_{3, -1}, Caso_{8, -1}, Caso_{3, 4}, Caso_{2, 12}}) {
      SCOPED_TRACE("hilos " + std::to_string(k.hilos) + ", tareas " + std::to_string(k.tareas));
      const Resultado r = optimizar(n + "_" + std::to_string(k.hilos) + "_" + std::to_string(k.tareas), k.hilos,
                                    k.tareas, riesgo);
      EXPECT_EQ(r.estado, CES_OPTIMIZACION_TERMINADA);
      EXPECT_EQ(r.cf, uno.cf);
      EXPECT_EQ(r.tabla, h1.tabla);
    }
  }
}

TEST(OptimizacionMultihilo, DetenidaEntrePasosNoEscribeLaTabla) {
  Caso c("omh_detenida", true, 0, 3000, kPuntos);
  int32_t pasos = 0;
  c.g().eventos.Suscribir(E_Opt_FinCalculosEtapa, [&](TGlobs* s) {
    ++pasos;
    s->abortar = true;
  });
  TGestorSalaMH g(*c.sala);
  g.cargarCopia = copias("omh_detenida", false);
  g.opt_OptimizarMulticore(3);
  EXPECT_EQ(pasos, 1);  // the step in progress completes, then the run stops
  EXPECT_EQ(c.g().estado, CES_OPTIMIZACION_ABORTADA);
  EXPECT_FALSE(fs::exists(TArchivosOptRes::NombreOptRes(c.g(), c.sala->carpetaCorrida, "base")));
}

// Worker 1's copy has another grid: its creation fails once worker 0 exists; worker 0 is ended and
// joined and the run ends aborted with the message.
TEST(OptimizacionMultihilo, CopiaDeOtrasDimensionesTerminaLaCorrida) {
  Caso c("omh_dimensiones", true, 0, 3000, kPuntos);
  TGestorSalaMH g(*c.sala);
  g.cargarCopia = copias("omh_dimensiones", false, 4);
  try {
    g.opt_OptimizarMulticore(3);
    FAIL() << "se esperaba un error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("no coincide con las dimensiones de la sala"), std::string::npos) << e.what();
  }
  EXPECT_EQ(c.g().estado, CES_OPTIMIZACION_ABORTADA);
  EXPECT_TRUE(c.g().abortar);
  EXPECT_FALSE(g.sincro);
}

// A worker fails in step 2 while others may still compute: the batch ends, the coordinator raises
// the failure, and no table is written. Tasks go to whichever worker is free, so every copy fails in
// that step: whichever takes a task there raises.
TEST(OptimizacionMultihilo, FallaDeUnWorkerTerminaLaCorrida) {
  Caso c("omh_falla", true, 0, 3000, kPuntos);
  TGestorSalaMH g(*c.sala);
  g.tareas = 9;
  g.cargarCopia = [](int32_t id) {
    Caso k("omh_falla_copia" + std::to_string(id), true, 0, 3000, kPuntos);
    configurar(k, false);
    k.almacen->fallarEnPaso = 2;
    return std::move(k.sala);
  };
  try {
    g.opt_OptimizarMulticore(3);
    FAIL() << "se esperaba un error";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "falla de prueba");
  }
  EXPECT_EQ(c.g().estado, CES_OPTIMIZACION_ABORTADA);
  EXPECT_FALSE(fs::exists(TArchivosOptRes::NombreOptRes(c.g(), c.sala->carpetaCorrida, "base")));
}

// The stabilisation of the terminal frame over the workers gives the single-thread table.
TEST(OptimizacionMultihilo, EstabilizacionComoEnUnHilo) {
  Caso uno("omh_estab_0", true, 0, 3000, kPuntos);
  uno.sala->estabilizarInicio = true;
  OptimizarSala(*uno.sala, 0, -1, false);
  Caso tres("omh_estab_3", true, 0, 3000, kPuntos);
  tres.sala->estabilizarInicio = true;
  TGestorSalaMH g(*tres.sala);
  g.cargarCopia = copias("omh_estab_3", false);
  g.opt_OptimizarMulticore(3);
  EXPECT_EQ(tres.g().estado, CES_OPTIMIZACION_TERMINADA);
  EXPECT_EQ(*tres.cf().constelacion->CF, *uno.cf().constelacion->CF);
  // The terminal frame moved away from zero.
  EXPECT_NE((*tres.cf().constelacion->CF)[4], TDAofNReal(kPuntos, 0.0));
}
