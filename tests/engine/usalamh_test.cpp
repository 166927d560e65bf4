// Multi-thread simulation of the example case: the same figures, the same statistics file and the
// same chronicles for any number of threads and tasks; the counts, the refused runs and the stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ucontextocorrida.h"
#include "engine/ucorrida.h"
#include "engine/uresultadossim.h"
#include "engine/usalamh.h"
#include "engine/usalasdejuego.h"
#include "model/udiagnosticos.h"
#include "salas_prueba.h"
#include "state/uEstados.h"
#include "thermal/ugter_basico.h"

namespace fs = std::filesystem;
using namespace salas_prueba;

namespace {

const std::string kEjemplo = std::string(TARVEX_FIXTURES) + "/../../examples/ejemplo_termico.sla";

// The example case with n chronicles, in a folder of its own (the worker copies read this file).
std::string ejemploConCronicas(const std::string& carpeta, int32_t n) {
  std::string t = leerTexto(kEjemplo);
  const std::string clave = "NCronicasSim= 100;";
  const auto p = t.find(clave);
  if (p == std::string::npos) throw std::runtime_error("ejemplo sin NCronicasSim= 100;");
  t.replace(p, clave.size(), "NCronicasSim= " + std::to_string(n) + ";");
  const fs::path archivo = carpetaTemporal(carpeta) / "ejemplo_termico.sla";
  escribirTexto(archivo, t);
  return archivo.string();
}

std::unique_ptr<TSalaDeJuego> cargar(const std::string& archivo, const std::string& salida) {
  registrar();
  ugter_basico_Inicializar();
  auto sala = TSalaDeJuego::cargarSala(0, archivo, "Base");
  sala->carpetaCorrida = carpetaTemporal(salida).string() + "/";
  return sala;
}

struct Corrida {
  NReal ve = 0, var = 0, cvar = 0;
  std::string simcosto;
  // Lines of every chronicle block of the results files, by chronicle.
  std::map<int32_t, std::vector<std::string>> cronicas;
  int32_t archivosDeResultados = 0;
  TEstadoSala estado = CES_SIN_PREPARAR;
};

// Every line from "CRONICA:" to the end of the chronicle (the header and footer carry clock times
// and the thread number).
void leerCronicas(const fs::path& archivo, Corrida& r) {
  std::istringstream in(leerTexto(archivo));
  std::string l;
  int32_t k = 0;
  while (std::getline(in, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l.rfind("CRONICA:\t", 0) == 0) k = std::stoi(l.substr(9));
    if (l.empty() || l.rfind("Fin simulaci", 0) == 0) k = 0;
    if (k > 0) r.cronicas[k].push_back(l);
  }
}

Corrida simular(const std::string& archivo, int32_t hilos, int32_t tareas) {
  auto sala = cargar(archivo, "mh_" + std::to_string(hilos) + "_" + std::to_string(tareas));
  const TResultadoSimulacion sim = SimularSala(*sala, hilos, tareas);
  Corrida r;
  r.ve = sim.VE;
  r.var = sim.VaR;
  r.cvar = sim.CVaR;
  r.estado = sala->globs->estado;
  r.simcosto = leerTexto(NombreArchivoSimCosto(*sala));
  for (const auto& e : fs::directory_iterator(sala->carpetaCorrida))
    if (e.path().filename().string().rfind("quoral_", 0) == 0) {
      ++r.archivosDeResultados;
      leerCronicas(e.path(), r);
    }
  return r;
}

}  // namespace

TEST(SimulacionMultihilo, MismasCifrasParaCualquierCantidadDeHilosYTareas) {
  const std::string archivo = ejemploConCronicas("mh_ejemplo", 10);
  const Corrida base = simular(archivo, 0, -1);
  ASSERT_EQ(base.cronicas.size(), 10u);
  ASSERT_GT(base.ve, 0.0);
  struct Caso {
    int32_t hilos, tareas, archivos;
  };
  for (const Caso& k : {Caso{1, -1, 1}, Caso{2, -1, 2}, Caso{3, -1, 3}, Caso{8, -1, 8}, Caso{3, 7, 7},
                        Caso{2, 25, 10}, Caso{-1, -1, std::min(NumeroDeNucleos(), 10)}}) {
    SCOPED_TRACE("hilos " + std::to_string(k.hilos) + ", tareas " + std::to_string(k.tareas));
    const Corrida r = simular(archivo, k.hilos, k.tareas);
    EXPECT_EQ(r.ve, base.ve);
    EXPECT_EQ(r.var, base.var);
    EXPECT_EQ(r.cvar, base.cvar);
    EXPECT_EQ(r.simcosto, base.simcosto);
    EXPECT_EQ(r.cronicas, base.cronicas);
    EXPECT_EQ(r.archivosDeResultados, k.archivos);
    EXPECT_EQ(r.estado, CES_SIMULACION_TERMINADA);
  }
}

TEST(SimulacionMultihilo, RepartoEnRangosContiguos) {
  using R = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(RepartirEnRangos(1, 10, 3), (R{{1, 4}, {5, 7}, {8, 10}}));
  EXPECT_EQ(RepartirEnRangos(1, 2, 4), (R{{1, 1}, {2, 2}, {3, 2}, {3, 2}}));
  EXPECT_EQ(RepartirEnRangos(0, 5, 1), (R{{0, 5}}));
  // Counts of 0 or less become 1: no division by zero.
  EXPECT_EQ(RepartirEnRangos(1, 3, 0), (R{{1, 3}}));
  EXPECT_EQ(RepartirEnRangos(1, 0, 2), (R{{1, 0}, {1, 0}}));
}

// The optimisation's default split: contiguous ranges covering a..b, about a (2 x threads)th of
// what is left each, never shorter than the minimum but at the very end.
TEST(OptimizacionMultihilo, RepartoGuiadoEnRangosQueSeAchican) {
  using R = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(RepartirGuiado(0, 19, 2, 2), (R{{0, 4}, {5, 8}, {9, 11}, {12, 13}, {14, 15}, {16, 17}, {18, 19}}));
  EXPECT_EQ(RepartirGuiado(0, 2, 4, 2), (R{{0, 1}, {2, 2}}));
  EXPECT_EQ(RepartirGuiado(3, 3, 8, 2), (R{{3, 3}}));
  EXPECT_EQ(RepartirGuiado(1, 0, 2, 2), (R{{1, 0}}));  // nothing to split: one empty range
  EXPECT_EQ(RepartirGuiado(0, 3, 0, 0), (R{{0, 1}, {2, 2}, {3, 3}}));  // counts below 1 become 1
  for (const auto& [puntos, hilos] : {std::pair{201, 8}, std::pair{30720, 15}, std::pair{11, 3}}) {
    const R r = RepartirGuiado(0, puntos - 1, hilos, 2);
    int32_t siguiente = 0, anterior = puntos;
    for (const auto& [desde, hasta] : r) {
      EXPECT_EQ(desde, siguiente);
      EXPECT_LE(hasta - desde + 1, anterior);
      EXPECT_TRUE(hasta - desde + 1 >= 2 || hasta == puntos - 1);
      anterior = hasta - desde + 1;
      siguiente = hasta + 1;
    }
    EXPECT_EQ(siguiente, puntos);
    EXPECT_GE(r.size(), static_cast<size_t>(2 * hilos)) << puntos << " puntos";
  }
}

TEST(SimulacionMultihilo, CantidadesDeHilosYTareasAlMenosUnoYAcotadasPorLasCronicas) {
  const std::string archivo = ejemploConCronicas("mh_cantidades", 3);
  auto sala = cargar(archivo, "mh_cantidades_salida");
  struct Caso {
    int32_t hilos, tareas, nucleos, cronicas, nHilos, nTareas;
  };
  for (const Caso& k : {Caso{8, -1, 4, 3, 3, 3}, Caso{-1, -1, 2, 3, 2, 2}, Caso{-1, -1, 0, 3, 1, 1},
                        Caso{-5, -1, 4, 3, 1, 1}, Caso{2, 0, 4, 3, 1, 1}, Caso{2, 5, 4, 3, 2, 3},
                        Caso{2, -1, 4, 0, 1, 1}}) {
    TGestorSalaMH g(*sala);
    g.nucleos = k.nucleos;
    g.hilos = k.hilos;
    g.tareas = k.tareas;
    g.sim_inicializarVariablesMultiCore(k.cronicas);
    EXPECT_EQ(g.nHilos, k.nHilos) << k.hilos << " " << k.tareas << " " << k.nucleos;
    EXPECT_EQ(g.nTareas, k.nTareas) << k.hilos << " " << k.tareas << " " << k.nucleos;
    ASSERT_EQ(g.sincro->workers.size(), static_cast<size_t>(k.nHilos));
    // Each worker holds its own copy of the case, with its copy number, and sees the run through
    // the coordinator's task context, whose stop token is the master's flag.
    for (size_t i = 0; i < g.sincro->workers.size(); ++i) {
      const auto& r = static_cast<const TRobotSimRangoCronicas&>(*g.sincro->workers[i]);
      EXPECT_EQ(r.sala->globs->idHilo, static_cast<int32_t>(i) + 1);
      EXPECT_EQ(r.sala->Trabajo(), &g.trabajo);
      EXPECT_EQ(g.trabajo.detener, &sala->globs->abortar);
      EXPECT_NE(r.sala.get(), sala.get());
    }
  }
}

// With its detail lines, the coordinator says each phase of the run as it comes to it.
TEST(SimulacionMultihilo, LineasDelCoordinadorEnSuOrden) {
  registrar();
  ugter_basico_Inicializar();
  auto ctx = std::make_shared<TContextoCorrida>();
  TSumideroLista lineas;
  ctx->sumidero = &lineas;
  ctx->carpetaSalida = carpetaTemporal("mh_lineas_salida").string() + "/";
  auto sala = TSalaDeJuego::cargarSala(0, ejemploConCronicas("mh_lineas", 3), "Base", true, ctx);
  TGestorSalaMH g(*sala);
  g.sim_SimularMulticore(2);
  const std::vector<std::string> fases = {"sim_inicializarVariablesMultiCore", "nTareas: 2, nHilos: 2",
                                          "Creando acumuladores", "... llamo start_workers ...",
                                          "dst_HacerTareas(True, 1, -1)", "Free_workers", "PrinArchi",
                                          "Acumuladores.Free", "LiberarVariablesMulticore"};
  std::vector<std::string> dichas;
  for (const std::string& l : lineas.Lineas())
    if (std::find(fases.begin(), fases.end(), l) != fases.end()) dichas.push_back(l);
  EXPECT_EQ(dichas, fases);
}

// Every run parameter the window or the batch program may set on the master after loading it is
// changed in memory (none is left as the file has it) before a multi-thread run: every copy runs
// with the master's values, and simulates the master's chronicles.
TEST(SimulacionMultihilo, LasCopiasCorrenConLosParametrosDeLaMaestra) {
  using P = TParametrosCorrida;
  struct Campo {
    const char* nombre;
    std::function<void(P&)> cambiar;
    std::function<bool(const P&, const P&)> iguales;
  };
  auto entero = [](const char* n, int32_t P::*m, int32_t d) {
    return Campo{n, [=](P& p) { p.*m += d; }, [=](const P& a, const P& b) { return a.*m == b.*m; }};
  };
  auto logico = [](const char* n, bool P::*m) {
    return Campo{n, [=](P& p) { p.*m = !(p.*m); }, [=](const P& a, const P& b) { return a.*m == b.*m; }};
  };
  const Campo campos[] = {
      entero("NMAX_ITERACIONESDELPASO_OPT", &P::NMAX_ITERACIONESDELPASO_OPT, 2),
      entero("NMAX_ITERACIONESDELPASO_SIM", &P::NMAX_ITERACIONESDELPASO_SIM, 1),
      logico("SortearOpt", &P::SortearOpt),
      {"tasaDeActualizacion", [](P& p) { p.tasaDeActualizacion += 0.05; },
       [](const P& a, const P& b) { return a.tasaDeActualizacion == b.tasaDeActualizacion; }},
      entero("NCronicasOpt", &P::NCronicasOpt, 2),
      entero("semilla_inicial_opt", &P::semilla_inicial_opt, 7),
      entero("semilla_inicial_sim", &P::semilla_inicial_sim, 7),
      logico("ObligarDisponibilidad_1_Sim", &P::ObligarDisponibilidad_1_Sim),
      logico("ObligarInicioCronicaIncierto_1_Sim", &P::ObligarInicioCronicaIncierto_1_Sim),
      logico("ObligarDisponibilidad_1_Opt", &P::ObligarDisponibilidad_1_Opt),
      logico("publicarSoloVariablesUsadasEnQuoral3", &P::publicarSoloVariablesUsadasEnQuoral3),
      logico("EscribirOptActores", &P::EscribirOptActores),
      logico("RandSeed_SincronizarAlInicioDeCadaCronica", &P::RandSeed_SincronizarAlInicioDeCadaCronica),
  };
  const std::string archivo = ejemploConCronicas("mh_parametros", 2);
  auto sala = cargar(archivo, "mh_parametros_salida");
  TGlobs& g = *sala->globs;
  const P delArchivo = g.ParametrosCorrida();
  for (const Campo& c : campos) c.cambiar(g.ParametrosCorrida());
  g.NCronicasSim += 2;  // the copies simulate ranges of the master's chronicles
  for (const Campo& c : campos) EXPECT_FALSE(c.iguales(g.ParametrosCorrida(), delArchivo)) << c.nombre;

  std::mutex m;
  std::map<int32_t, P> vistos;  // copy -> its parameters as its first range starts
  int32_t cronicas = 0;
  TGestorSalaMH mh(*sala);
  mh.tareas = 4;
  mh.cargarCopia = [&](int32_t id) {
    auto copia = TSalaDeJuego::cargarSala(id, archivo, "Base", true, sala->ContextoCompartido());
    copia->globs->eventos.Suscribir(E_Sim_Inicio, [&m, &vistos, id](TGlobs* s) {
      const std::lock_guard<std::mutex> lk(m);
      vistos.try_emplace(id, s->ParametrosCorrida());
    });
    copia->globs->eventos.Suscribir(E_Sim_InicioCronica, [&m, &cronicas](TGlobs*) {
      const std::lock_guard<std::mutex> lk(m);
      ++cronicas;
    });
    return copia;
  };
  const TResultadoSimulacion r = mh.sim_SimularMulticore(2);
  EXPECT_EQ(r.cronicasCompletas, 4);
  EXPECT_EQ(cronicas, 4);
  ASSERT_FALSE(vistos.empty());  // the copies that took a range (one may take them all)
  for (const auto& [id, p] : vistos)
    for (const Campo& c : campos) EXPECT_TRUE(c.iguales(p, g.ParametrosCorrida())) << "copia " << id << ": " << c.nombre;
}

TEST(SimulacionMultihilo, SinCronicasSeRechaza) {
  auto sala = cargar(ejemploConCronicas("mh_cero", 0), "mh_cero_salida");
  try {
    SimularSala(*sala, 2, -1);
    FAIL() << "se esperaba un error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Campo NCronicasSim = \"0\" (objeto: TGlobs globs, archivo: ", 0), 0u)
        << e.what();
  }
  EXPECT_FALSE(fs::exists(NombreArchivoSimCosto(*sala)));
}

// The copies load the master's file: when it has gone, creating a worker fails; the run ends with
// that message, the workers created before are ended and joined, and nothing of the run is left.
TEST(SimulacionMultihilo, CopiaQueNoSePuedeCrearTerminaLaCorrida) {
  const std::string archivo = ejemploConCronicas("mh_sin_archivo", 4);
  auto sala = cargar(archivo, "mh_sin_archivo_salida");
  fs::remove(archivo);
  try {
    SimularSala(*sala, 3, -1);
    FAIL() << "se esperaba un error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("TSalaDeJuego.cargarSala: no se encuentra el archivo", 0), 0u) << e.what();
  }
  EXPECT_EQ(sala->globs->estado, CES_SIMULACION_ABORTADA);
}

// The master's stop flag reaches every copy: no chronicle completes and the run ends aborted, with
// the statistics file saying that no chronicle completed.
TEST(SimulacionMultihilo, LaBanderaDeDetencionDeLaMaestraLlegaALasCopias) {
  auto sala = cargar(ejemploConCronicas("mh_detener", 6), "mh_detener_salida");
  sala->globs->abortar = true;
  const TResultadoSimulacion sim = SimularSala(*sala, 3, -1);
  EXPECT_EQ(sala->globs->estado, CES_SIMULACION_ABORTADA);
  EXPECT_EQ(sim.VE, 0.0);
  EXPECT_EQ(sim.cronicasCompletas, 0);
  EXPECT_TRUE(sim.parcial);
  EXPECT_NE(leerTexto(NombreArchivoSimCosto(*sala)).find("--- ERRRO --- NCronicas: 0"), std::string::npos);
}

// A deterministic table cannot be cloned for the copies: the run ends with that message.
TEST(SimulacionMultihilo, TablaDeterministicaNoSePuedeCopiar) {
  auto sala = cargar(ejemploConCronicas("mh_determinista", 2), "mh_determinista_salida");
  auto t = std::make_unique<TAdminEstados>(1, 0, 3);
  t->Registrar_Continua(0, 0, 30, 4, "V", "");
  t->ClearElEspacioTiempo(TFecha(45000.0), TFecha(45007.0), 1, nullptr, true);
  sala->globs->AdoptarCF(std::move(t));
  try {
    SimularSala(*sala, 2, -1);
    FAIL() << "se esperaba un error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "TAdminEstados.Clonar: no es posible clonar una tabla en modo determinístico");
  }
  EXPECT_EQ(sala->globs->estado, CES_SIMULACION_ABORTADA);
}

// The scratch files of a copy's solver carry the copy's number.
TEST(SimulacionMultihilo, VolcadosDeLaCopiaConSuNumero) {
  const std::string archivo = ejemploConCronicas("mh_volcados", 1);
  auto maestra = cargar(archivo, "mh_volcados_salida");
  TSincroData_mh pool(0, 0);
  // The task context as while the run simulates: accumulators for the copy to write into.
  TAcumuladores_Sim acumuladores(maestra->globs.get(), 1);
  TContextoTrabajo trabajo;
  trabajo.parametros = maestra->globs->ParametrosCorrida();
  trabajo.acumuladores = &acumuladores;
  TRobotSimRangoCronicas r(1, pool, CargarCopiaDeTrabajo(2, *maestra, trabajo), trabajo);
  r.sala->Corrida().Simular(1, false, 1, 1);
  EXPECT_EQ(r.sala->Corrida().Spx()->archivoVolcadoNodo, "problema_2.XLT");
  EXPECT_EQ(r.sala->Corrida().ArchivoDespachoInfactible().substr(r.sala->Corrida().ArchivoDespachoInfactible().rfind('/') + 1),
            "DESPACHOINFACTIBLE_2.XLT");
  maestra->Corrida().Simular(0, false, 1, 1);
  EXPECT_EQ(maestra->Corrida().Spx()->archivoVolcadoNodo, "problema_.XLT");
}
