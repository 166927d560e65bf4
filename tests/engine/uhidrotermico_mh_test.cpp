// The hydro-thermal example over worker threads, with the copies loaded from the case file: the
// same future-cost table, bit for bit, and the same simulated figures for any number of threads
// and tasks; and several threads loading and freeing copies of the case at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/ucontextocorrida.h"
#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "engine/usalasdejuego.h"
#include "hidrotermico_prueba.h"
#include "hydro_renewables/uHidroConEmbalse.h"
#include "model/udiagnosticos.h"
#include "salas_prueba.h"
#include "sources/uFuenteConstante.h"
#include "state/uEstados.h"
#include "thermal/ugter_basico.h"

using namespace salas_prueba;
using namespace hidrotermico_prueba;

namespace {

struct Resultado {
  TMatOfNReal cf;
  std::string archivoCF;  // the bytes of the table file written after the optimisation
  TEstadoSala estadoOpt = CES_SIN_PREPARAR;
  NReal ve = 0, var = 0, cvar = 0;
  int32_t completas = 0, totales = 0;
};

// Optimises the example with the given threads and tasks (the copies load from its file), then
// simulates it on the table just made with the same threads and tasks (the example resets its
// streams at the start of every chronicle, so the figures do not depend on the split).
Resultado optimizarYSimular(int32_t hilos, int32_t tareas, bool estabilizar = false,
                            const std::string& caso = kHidrotermico) {
  registrarHidrotermico();
  auto sala = TSalaDeJuego::cargarSala(0, caso, "Base");
  sala->estabilizarInicio = estabilizar;
  const std::string nombre =
      "hmh_" + std::to_string(hilos) + "_" + std::to_string(tareas) + (estabilizar ? "_estab" : "") +
      (caso == kHidrotermico ? "" : "_fina");
  sala->carpetaCorrida = carpetaTemporal(nombre).string() + "/";
  const TResultadoOptimizacion opt = OptimizarSala(*sala, hilos, tareas, false);
  Resultado r;
  r.estadoOpt = opt.estado;
  r.cf = *opt.tabla->constelacion->CF;
  std::ifstream f(GuardarCFDeOptimizacion(*sala), std::ios::binary);
  r.archivoCF.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  const TResultadoSimulacion sim = SimularSala(*sala, hilos, tareas);
  r.ve = sim.VE;
  r.var = sim.VaR;
  r.cvar = sim.CVaR;
  r.completas = sim.cronicasCompletas;
  r.totales = sim.cronicasTotales;
  EXPECT_FALSE(sim.parcial);
  return r;
}

// What a loaded copy holds, enough to tell two loads apart.
struct Huella {
  int32_t nPasos = 0, nCronicasSim = 0, nCronicasOpt = 0, nGens = 0, nDisc = 0;
  NReal hIni = 0, Vmax = 0, Vmin = 0, durPaso = 0;
  bool operator==(const Huella&) const = default;
};

Huella huella(TSalaDeJuego& s) {
  Huella h;
  h.nPasos = s.globs->NPasos;
  h.nCronicasSim = s.globs->NCronicasSim;
  h.nCronicasOpt = s.globs->NCronicasOpt;
  h.nGens = s.gens->Count();
  h.durPaso = s.globs->HorasDelPaso;
  for (int32_t i = 0; i < s.gens->Count(); ++i)
    if (auto* p = dynamic_cast<THidroConEmbalse*>(s.gens->Items(i)); p != nullptr) {
      h.nDisc = p->NDisc;
      h.hIni = p->hIni;
      h.Vmax = p->V_max;
      h.Vmin = p->V_min;
    }
  return h;
}

// Loads and frees copies in several threads at once; 0 when every load gave the master's figures.
int cargarEnVariosHilos() {
  registrarHidrotermico();
  CongelarRegistroDeClases();
  auto maestra = TSalaDeJuego::cargarSala(0, kHidrotermico, "Base");
  const Huella esperada = huella(*maestra);
  constexpr int32_t kHilos = 6;
  constexpr int32_t kVueltas = 3;
  std::atomic<int32_t> distintas{0};
  std::atomic<int32_t> fallas{0};
  std::vector<std::thread> hilos;
  for (int32_t h = 0; h < kHilos; ++h)
    hilos.emplace_back([&esperada, &distintas, &fallas, h] {
      for (int32_t v = 0; v < kVueltas; ++v) try {
          auto copia = TSalaDeJuego::cargarSala(h + 1, kHidrotermico, "Base");
          if (!(huella(*copia) == esperada)) ++distintas;
        } catch (...) {
          ++fallas;
        }
    });
  for (std::thread& t : hilos) t.join();
  return distintas == 0 && fallas == 0 && esperada.nDisc > 0 ? 0 : 1;
}

}  // namespace

TEST(HidrotermicoMultihilo, MismaTablaYMismasCifrasParaCualquierCantidadDeHilos) {
  const Resultado uno = optimizarYSimular(0, -1);
  ASSERT_EQ(uno.estadoOpt, CES_OPTIMIZACION_TERMINADA);
  ASSERT_GT(uno.cf.size(), 1u);
  ASSERT_GT(uno.ve, 0.0);
  ASSERT_GT(uno.archivoCF.size(), 100u);
  EXPECT_EQ(uno.completas, uno.totales);
  struct Caso {
    int32_t hilos, tareas;
  };
  for (const Caso k : {Caso{1, -1}, Caso{2, -1}, Caso{3, -1}, Caso{3, 7}, Caso{8, -1}, Caso{8, 20}}) {
    SCOPED_TRACE("hilos " + std::to_string(k.hilos) + ", tareas " + std::to_string(k.tareas));
    const Resultado r = optimizarYSimular(k.hilos, k.tareas);
    EXPECT_EQ(r.estadoOpt, CES_OPTIMIZACION_TERMINADA);
    EXPECT_EQ(r.cf, uno.cf);  // bit for bit
    EXPECT_TRUE(r.archivoCF == uno.archivoCF) << "the table files differ";
    EXPECT_EQ(r.completas, uno.completas);
    EXPECT_EQ(r.totales, uno.totales);
    EXPECT_EQ(r.ve, uno.ve);
    EXPECT_EQ(r.var, uno.var);
    EXPECT_EQ(r.cvar, uno.cvar);
  }
}

// Filling the table from the last frame and the actors' tables are not done over threads: the
// run goes on without them and says so in one line of the case's context.
TEST(HidrotermicoMultihilo, LoQueElMultihiloNoHaceSeDiceEnUnaLinea) {
  registrarHidrotermico();
  auto ctx = std::make_shared<TContextoCorrida>();
  TSumideroLista lineas;
  ctx->sumidero = &lineas;
  ctx->detalle = false;
  const fs::path carpeta = carpetaTemporal("hmh_no_hace");
  ctx->carpetaSalida = carpeta.string() + "/";
  auto sala = TSalaDeJuego::cargarSala(0, kHidrotermico, "Base", true, ctx);
  sala->globs->EscribirOptActores = true;
  const TResultadoOptimizacion opt = OptimizarSala(*sala, 2, -1, true);
  EXPECT_EQ(opt.estado, CES_OPTIMIZACION_TERMINADA);
  std::vector<std::string> dichas;
  for (const std::string& l : lineas.Lineas())
    if (l.find("la optimización multihilo no") != std::string::npos) dichas.push_back(l);
  ASSERT_EQ(dichas.size(), 1u);
  EXPECT_EQ(dichas[0],
            "OptimizarSala: la optimización multihilo no llena la tabla con el último frame (llenarConUltimoFrame) ni "
            "escribe las tablas de los actores (EscribirOptActores); se optimiza sin ello (con hilos=0 se hace).");
  // The steps were valued (not copies of the last frame) and no actor's table was written.
  const TMatOfNReal& cf = *opt.tabla->constelacion->CF;
  ASSERT_GT(cf.size(), 2u);
  EXPECT_NE(cf[1], cf.back());
  for (const auto& e : fs::directory_iterator(carpeta)) {
    const std::string n = e.path().filename().string();
    EXPECT_FALSE(n.rfind("opt", 0) == 0 && n.rfind("optres_", 0) != 0) << n;
  }

  sala->globs->EscribirOptActores = false;
  EXPECT_EQ(LoQueElMultihiloNoHace(*sala, false), "");
  EXPECT_EQ(LoQueElMultihiloNoHace(*sala, true),
            "OptimizarSala: la optimización multihilo no llena la tabla con el último frame (llenarConUltimoFrame); "
            "se optimiza sin ello (con hilos=0 se hace).");
  sala->globs->EscribirOptActores = true;
  EXPECT_EQ(LoQueElMultihiloNoHace(*sala, false),
            "OptimizarSala: la optimización multihilo no escribe las tablas de los actores (EscribirOptActores); se "
            "optimiza sin ello (con hilos=0 se hace).");
}

// With detail, each optimisation robot says when it frees its copy and when it has told the pool
// it finished, in that order.
TEST(HidrotermicoMultihilo, LineasDeCierreDeLosRobotsDeOptimizacion) {
  registrarHidrotermico();
  auto ctx = std::make_shared<TContextoCorrida>();
  TSumideroLista lineas;
  ctx->sumidero = &lineas;
  ctx->carpetaSalida = carpetaTemporal("hmh_cierre").string() + "/";
  auto sala = TSalaDeJuego::cargarSala(0, kHidrotermico, "Base", true, ctx);
  OptimizarSala(*sala, 2, -1, false);
  const std::vector<std::string> cierre = {"Voy a sala .free ", "volvi ... voy a sincrodata_mh.wrk_Finalizado(self)",
                                           "volvi de sincrodata_mh.wrk_Finalizado(self)"};
  std::vector<std::string> dichas;
  for (const std::string& l : lineas.Lineas())
    if (std::find(cierre.begin(), cierre.end(), l) != cierre.end()) dichas.push_back(l);
  ASSERT_EQ(dichas.size(), 6u);
  // Lines of the two robots may interleave; each robot's come in order.
  for (size_t k = 0; k < cierre.size(); ++k) EXPECT_EQ(std::count(dichas.begin(), dichas.end(), cierre[k]), 2) << k;
  EXPECT_EQ(dichas.front(), cierre[0]);
  EXPECT_EQ(dichas.back(), cierre[2]);
}

// The lake on 70 points: three blocks of state points per step, each started cold and warm along
// it, so how the points are split among threads and tasks must not change a single start.
TEST(HidrotermicoMultihilo, GrillaDeVariosBloquesIgualParaCualquierReparto) {
  std::ifstream f(kHidrotermico, std::ios::binary);
  std::string texto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t p = texto.find("NDisc= 11;");
  ASSERT_NE(p, std::string::npos);
  texto.replace(p, 10, "NDisc= 70;");
  const std::string caso = (carpetaTemporal("hmh_fina_caso") / "ejemplo_hidrotermico.sla").string();
  std::ofstream(caso, std::ios::binary) << texto;
  const Resultado uno = optimizarYSimular(0, -1, false, caso);
  ASSERT_EQ(uno.estadoOpt, CES_OPTIMIZACION_TERMINADA);
  ASSERT_EQ(uno.cf[0].size(), 70u);
  struct Caso {
    int32_t hilos, tareas;
  };
  for (const Caso k : {Caso{1, -1}, Caso{3, -1}, Caso{3, 2}, Caso{8, 5}}) {
    SCOPED_TRACE("hilos " + std::to_string(k.hilos) + ", tareas " + std::to_string(k.tareas));
    const Resultado r = optimizarYSimular(k.hilos, k.tareas, false, caso);
    EXPECT_EQ(r.cf, uno.cf);  // bit for bit
    EXPECT_TRUE(r.archivoCF == uno.archivoCF) << "the table files differ";
    EXPECT_EQ(r.ve, uno.ve);
    EXPECT_EQ(r.cvar, uno.cvar);
  }
}

// The stabilisation values the last step again and again over the same rows, which change
// between passes: the reservoir's valuation must not take one pass's samples for the next. (The
// pool's stabilisation rotates the step buffers after every pass, this thread's does not: the
// pool's tables are compared among themselves.)
TEST(HidrotermicoMultihilo, EstabilizacionConElEmbalseIgualParaCualquierReparto) {
  const Resultado uno = optimizarYSimular(1, 1, true);
  ASSERT_EQ(uno.estadoOpt, CES_OPTIMIZACION_TERMINADA);
  ASSERT_NE(uno.cf, optimizarYSimular(1, 1, false).cf);  // the stabilisation moved the table
  for (const int32_t tareas : {-1, 7}) {
    SCOPED_TRACE("tareas " + std::to_string(tareas));
    const Resultado r = optimizarYSimular(3, tareas, true);
    EXPECT_EQ(r.cf, uno.cf);  // bit for bit
    EXPECT_EQ(r.ve, uno.ve);
  }
}

// Freezing the class registry is for the whole process, so this runs in a child process: the
// registry is filled and frozen, then several threads load and free copies at once.
TEST(HidrotermicoMultihilo, VariosHilosCarganYLiberanCopiasALaVez) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(cargarEnVariosHilos()), ::testing::ExitedWithCode(0), "");
}
