#include "engine/usalamh.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>

#include "engine/uacumuladores_sim.h"
#include "engine/ucorrida.h"
#include "engine/uejecutor.h"
#include "engine/usimulador.h"
#include "engine/uoptimizacion.h"
#include "engine/uoptres.h"
#include "engine/uriesgocf.h"
#include "engine/uresultadossim.h"
#include "engine/usalasdejuego.h"
#include "model/uauxiliares.h"
#include "model/uconsola.h"
#include "state/uEstados.h"

namespace {

// While a copy is built in a thread of its own, its lines are kept here and the coordinator writes
// them, copy after copy, once every copy is built (nil: lines are written at once).
thread_local std::vector<std::string>* lineasDiferidas = nullptr;

// A line of the multi-thread runs for a run's context (an internal one only with detail).
void linea(const TContextoCorrida& contexto, const std::string& texto, bool interna) {
  if (interna && !contexto.detalle) return;
  if (lineasDiferidas != nullptr)
    lineasDiferidas->push_back(texto);
  else
    contexto.Linea(texto);
}
void linea(const TSalaDeJuego& sala, const std::string& texto, bool interna) { linea(sala.Contexto(), texto, interna); }

// An internal line of the multi-thread runs: written only when the context asks for detail.
void log(const TContextoCorrida& contexto, const std::string& texto) { linea(contexto, texto, true); }
void log(const TSalaDeJuego& sala, const std::string& texto) { linea(sala, texto, true); }

// Reports of the copy's reading that the master's own load did not give (the coordinator writes
// them; a worker never writes to or waits on the console).
void reportarAvisosDeLaCopia(const TSalaDeJuego& copia, const TSalaDeJuego& maestra, int32_t idCopia) {
  auto reportar = [&](const std::vector<std::string>& deCopia, const std::vector<std::string>& deMaestra) {
    for (const std::string& a : deCopia)
      if (std::find(deMaestra.begin(), deMaestra.end(), a) == deMaestra.end())
        linea(maestra, "copia " + std::to_string(idCopia) + ": " + a, false);
  };
  reportar(copia.avisosLector, maestra.avisosLector);
  reportar(copia.avisosLectura, maestra.avisosLectura);
}

int32_t alMenosUno(int32_t n) { return n < 1 ? 1 : n; }

// Builds the n workers of a run, each in a thread of its own (a copy's load and preparation is
// most of a short run's start): the first alone, then, when the memory holds as many more copies
// as it took, the others at once; puts them into the pool in their order. Their
// lines are written in that order afterwards; when some fail, the first failure in that order is
// raised once every thread has ended (the workers built are freed).
template <class Robot, class Crear>
void crearWorkers(TSincroData_mh& sincro, const TSalaDeJuego& maestra, int32_t n, Crear&& crear) {
  std::vector<std::unique_ptr<Robot>> robots(static_cast<size_t>(n));
  std::vector<std::vector<std::string>> lineas(static_cast<size_t>(n));
  std::vector<std::exception_ptr> errores(static_cast<size_t>(n));
  // Each copy is built under the file formats the coordinator is under (they belong to a thread).
  const bool formatosArchivo = NivelSeparadoresArchivo() > 0;
  auto construir = [&](int32_t i) {
    const auto k = static_cast<size_t>(i);
    std::optional<TSeccionFormatosArchivo> formatos;
    if (formatosArchivo && NivelSeparadoresArchivo() == 0) formatos.emplace();
    lineasDiferidas = &lineas[k];
    try {
      robots[k] = crear(i);
    } catch (...) {
      errores[k] = std::current_exception();
    }
    lineasDiferidas = nullptr;
  };
  if (n == 1) {
    construir(0);
  } else {
    // The first copy is built alone: the memory it took is what each of the others will take,
    // refused by name before any of them is built.
    const uint64_t antes = MemoriaResidenteBytes();
    std::thread(construir, 0).join();
    if (!errores[0]) {
      const uint64_t despues = MemoriaResidenteBytes();
      const uint64_t porCopia = despues > antes ? despues - antes : 0;
      try {
        ExigirMemoria(BytesDe({static_cast<uint64_t>(n - 1), porCopia}),
                      "TGestorSalaMH: " + std::to_string(n - 1) + " copias más de la sala de " + TextoBytes(porCopia) +
                          " cada una (lo que tomó la primera)");
      } catch (...) {
        errores[0] = std::current_exception();
      }
    }
    if (!errores[0]) {
      std::vector<std::thread> hilos;
      hilos.reserve(static_cast<size_t>(n - 1));
      try {
        for (int32_t i = 1; i < n; ++i) hilos.emplace_back(construir, i);
      } catch (...) {
        for (std::thread& h : hilos) h.join();
        throw;
      }
      for (std::thread& h : hilos) h.join();
    }
  }
  for (size_t k = 0; k < static_cast<size_t>(n); ++k) {
    for (const std::string& l : lineas[k]) maestra.Contexto().Linea(l);
    if (errores[k]) std::rethrow_exception(errores[k]);
  }
  for (size_t k = 0; k < static_cast<size_t>(n); ++k) sincro.workers[k] = std::move(robots[k]);
}

}  // namespace

std::unique_ptr<TSalaDeJuego> CargarCopiaDeTrabajo(int32_t idCopia, const TSalaDeJuego& maestra,
                                                   const TContextoTrabajo& trabajo, const TCargadorCopia_mh& cargador) {
  std::unique_ptr<TSalaDeJuego> s =
      cargador ? cargador(idCopia)
               : TSalaDeJuego::cargarSala(idCopia, maestra.archivoSala, maestra.EscenarioActivo, true,
                                          maestra.ContextoCompartido());
  if (!s) throw std::runtime_error("TGestorSalaMH: no se pudo crear la copia " + std::to_string(idCopia) + " de la sala");
  s->FijarContexto(maestra.ContextoCompartido());
  // A copy writes where its master writes; its file names carry its number.
  s->carpetaCorrida = maestra.carpetaCorrida;
  s->carpetaDebug = maestra.carpetaDebug;
  s->FijarTrabajo(&trabajo);
  // What the window or the batch program set on the master after loading it, as one value.
  s->globs->ParametrosCorrida() = trabajo.parametros;
  s->globs->idHilo = idCopia;
  reportarAvisosDeLaCopia(*s, maestra, idCopia);
  return s;
}

int32_t NumeroDeNucleos() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int32_t>(n);
}

std::vector<std::pair<int32_t, int32_t>> RepartirGuiado(int32_t a, int32_t b, int32_t nHilos, int32_t minimo) {
  nHilos = alMenosUno(nHilos);
  minimo = alMenosUno(minimo);
  int32_t quedan = std::max(0, b - a + 1);
  std::vector<std::pair<int32_t, int32_t>> rangos;
  if (quedan == 0) rangos.emplace_back(a, a - 1);
  int32_t desde = a;
  while (quedan > 0) {
    const int32_t k = std::min(quedan, std::max(minimo, (quedan + 2 * nHilos - 1) / (2 * nHilos)));
    rangos.emplace_back(desde, desde + k - 1);
    desde += k;
    quedan -= k;
  }
  return rangos;
}

std::vector<std::pair<int32_t, int32_t>> RepartirEnRangos(int32_t a, int32_t b, int32_t n) {
  n = alMenosUno(n);
  const int32_t items = std::max(0, b - a + 1);
  const int32_t q = items / n, r = items % n;
  std::vector<std::pair<int32_t, int32_t>> rangos;
  rangos.reserve(static_cast<size_t>(n));
  int32_t desde = a;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t k = q + (i < r ? 1 : 0);
    rangos.emplace_back(desde, desde + k - 1);
    desde += k;
  }
  return rangos;
}

// ----- TRobotOptRangoEstrellas -------------------------------------------------------------------

TRobotOptRangoEstrellas::TRobotOptRangoEstrellas(int32_t id, TSincroData_mh& s, std::unique_ptr<TSalaDeJuego> copia,
                                                 const TContextoTrabajo& trabajo, const TContextoTandaOpt& primeraTanda)
    : TWorker_mh(id, s), sala(std::move(copia)), trabajo_(trabajo), contexto_(sala->ContextoCompartido()) {
  optimizador = std::make_unique<TOptimizador>(*sala);
  // Refused here: a state space other than the run's table, Deterministico.
  optimizador->IniciarYPrepararOptimizacion(&primeraTanda, trabajo_.filasCF);
  nTareasHechas = 0;
}

TRobotOptRangoEstrellas::~TRobotOptRangoEstrellas() {
  optimizador.reset();
  sala.reset();
}

int32_t TRobotOptRangoEstrellas::Sincronizar(const TContextoTandaOpt& tanda) {
  TGlobs& c = *sala->globs;
  // The master exchanges its buffers at every step: taken again at every task.
  tanda.AplicarA(c);
  if (c.kpaso_ > tanda.paso) {
    c.SetPaso(tanda.paso);
    nTareasHechas = 0;
    return 1;
  }
  return c.kpaso_ == tanda.paso ? 2 : 0;
}

void TRobotOptRangoEstrellas::Execute() {
  ConsolaHiloSinEspera();
  TSeccionFormatosArchivo formatos;
  nTareasHechas = 0;
  auto liberar = [this] {
    log(*contexto_, "Voy a sala .free ");
    {
      // Copies are never freed two at a time.
      auto lk = sincro().Lock();
      optimizador.reset();
      sala.reset();
    }
    log(*contexto_, "volvi ... voy a sincrodata_mh.wrk_Finalizado(self)");
  };
  try {
    BucleDeTareas();
  } catch (...) {
    liberar();
    throw;
  }
  liberar();
}

void TRobotOptRangoEstrellas::DespuesDeFinalizar() { log(*contexto_, "volvi de sincrodata_mh.wrk_Finalizado(self)"); }

void TRobotOptRangoEstrellas::HacerTarea(TTarea_mh& tarea, int32_t paso) {
  auto& t = static_cast<TTareaCalcularRangoEstrellas&>(tarea);
  // Everything a task values comes from its batch's context.
  if (t.contexto == nullptr || t.contexto->paso != paso)
    throw std::logic_error("TRobotOptRangoEstrellas: la tarea " + std::to_string(t.id) +
                           " no trae el contexto de la tanda del paso " + std::to_string(paso));
  Sincronizar(*t.contexto);
  // An empty range (more tasks than state points) has nothing to value.
  if (t.hasta >= t.desde) optimizador->OptimizarRangoEstrellas(t.desde, t.hasta, false, false, t.contexto->numero);
  ++nTareasHechas;
}

// ----- TRobotSimRangoCronicas -------------------------------------------------------------------

TRobotSimRangoCronicas::TRobotSimRangoCronicas(int32_t id, TSincroData_mh& s, std::unique_ptr<TSalaDeJuego> copia,
                                               const TContextoTrabajo& trabajo)
    : TWorker_mh(id, s), sala(std::move(copia)), trabajo_(trabajo), contexto_(sala->ContextoCompartido()) {
  log(*contexto_, "creando robot: " + std::to_string(id + 1));
  sala->estabilizarInicio = false;
  nTareasHechas = 0;
  TCorrida& c = sala->Corrida();
  if (trabajo_.tablaCF != nullptr) sala->globs->AdoptarCF(trabajo_.tablaCF->Clonar());
  log(*contexto_, "fin creación parásito: " + std::to_string(id + 1));
  if (trabajo_.tablaCFaux != nullptr) c.FijarTablaCFaux(trabajo_.tablaCFaux->Clonar());
}

TRobotSimRangoCronicas::~TRobotSimRangoCronicas() {
  log(*contexto_, "Free worker ... " + std::to_string(idRobot()));
  if (sala) {
    sala->Corrida().FijarTablaCFaux(nullptr);
    sala->globs->LiberarCF();
    sala.reset();
  }
}

void TRobotSimRangoCronicas::Execute() {
  // This thread writes files with the file formats and never waits for ENTER.
  ConsolaHiloSinEspera();
  TSeccionFormatosArchivo formatos;
  nTareasHechas = 0;
  BucleDeTareas();
}

void TRobotSimRangoCronicas::HacerTarea(TTarea_mh& tarea, int32_t paso) {
  auto& t = static_cast<TTareaSimRangoCronicas&>(tarea);
  log(*contexto_, "Robot: " + std::to_string(idRobot()) + " kPaso: " + std::to_string(paso) +
      ", kCronicaIni: " + std::to_string(t.kCronicaIni) + ", kCronicaFin: " + std::to_string(t.kCronicaFin));
  // An empty range (more tasks than chronicles) has nothing to simulate; after a stop the ranges
  // not started stay unsimulated (their chronicles count as not completed).
  if (t.kCronicaFin >= t.kCronicaIni && sala->Detenida()) {
    terminadas = false;
  } else if (t.kCronicaFin >= t.kCronicaIni) {
    TSimulador(*sala).SimularEnEsteHilo(idRobot(), escribirArchivos, t.kCronicaIni, t.kCronicaFin);
    if (sala->globs->estado != CES_SIMULACION_TERMINADA) terminadas = false;
  }
  ++nTareasHechas;
}

// ----- TGestorSalaMH ----------------------------------------------------------------------------

TGestorSalaMH::TGestorSalaMH(TSalaDeJuego& sala_) : sala(sala_), nucleos(NumeroDeNucleos()) {}

TGestorSalaMH::~TGestorSalaMH() { LiberarVariablesMulticore(); }

void TGestorSalaMH::LiberarVariablesMulticore() { sincro.reset(); }

std::vector<std::pair<int32_t, int32_t>> TGestorSalaMH::opt_Rangos(int32_t a, int32_t b) const {
  // Whole blocks of state points, so what a point starts from never depends on the split. The
  // points of a step do not cost the same (dispatch iterations): by default the ranges shrink as
  // the step goes on, so the threads end it together.
  const TBloquesDeEstrellas bloques =
      sala.globs->CF != nullptr ? BloquesDeLaGrilla(*sala.globs->CF) : TBloquesDeEstrellas::DeLaLinea(1);
  return tareas == -1 ? bloques.EnRangosQueAchican(a, b, nHilos) : bloques.EnRangos(a, b, nTareas);
}

void TGestorSalaMH::opt_CrearTareas(int32_t a, int32_t b) {
  const auto rangos = opt_Rangos(a, b);
  for (int32_t i = 0; i < nTareas; ++i)
    sincro->tareas[static_cast<size_t>(i)] = std::make_unique<TTareaCalcularRangoEstrellas>(
        i, rangos[static_cast<size_t>(i)].first, rangos[static_cast<size_t>(i)].second, &tandaOpt);
}

void TGestorSalaMH::opt_inicializarVariablesMultiCore() {
  nHilos = alMenosUno(hilos == -1 ? nucleos : hilos);
  // A thread that ends its range early takes another.
  const int32_t puntos = sala.globs->CF != nullptr ? sala.globs->CF->nEstrellasPorPuntoT() : 0;
  nTareas = alMenosUno(tareas == -1 ? static_cast<int32_t>(opt_Rangos(0, puntos - 1).size()) : tareas);
  sincro = std::make_unique<TSincroData_mh>(nTareas, nHilos);
  sincro->contexto = &sala.Contexto();
  TGlobs& g = *sala.globs;
  g.EscribirAlerta("Optimización multihilo, Nucleos: " + std::to_string(nucleos) + ", Hilos: " + std::to_string(nHilos));
  const bool alertas = g.alertasHabilitadas;
  if (alertas) g.SilenciarAlertas();
  try {
    (void)sala.Corrida();  // made here, before the copies' threads read the master
    trabajo = TContextoTrabajo{};
    trabajo.parametros = g.ParametrosCorrida();
    trabajo.detener = &g.abortar;
    if (g.CF != nullptr) trabajo.filasCF = g.CF->constelacion->CF;
    // The copies are prepared on the master's buffers as its preparation left them.
    tandaOpt = TContextoTandaOpt::DeLaMaestra(g, g.kpaso_);
    crearWorkers<TRobotOptRangoEstrellas>(*sincro, sala, nHilos, [this](int32_t i) {
      return std::make_unique<TRobotOptRangoEstrellas>(i, *sincro, CargarCopiaDeTrabajo(i + 1, sala, trabajo, cargarCopia),
                                                       trabajo, tandaOpt);
    });
  } catch (...) {
    if (alertas) g.ReactivarAlertas();
    throw;
  }
  if (alertas) g.ReactivarAlertas();
}

void TGestorSalaMH::RetrocederPaso() {
  TGlobs& g = *sala.globs;
  g.RotarBuffersDelPaso();
  g.SetPaso(g.kpaso_ - 1);
}

void TGestorSalaMH::EscribirResultadosOpt(const std::string& carpeta) {
  const std::string escenario = sala.EscenarioActivoRec != nullptr ? sala.EscenarioActivoRec->nombre : sala.EscenarioActivo;
  ::EscribirResultadosOpt(*sala.globs, *sala.globs->CF, carpeta, escenario);
}

void TGestorSalaMH::opt_OptimizarMulticore(int32_t nHilos_) {
  hilos = nHilos_;
  TGlobs& g = *sala.globs;
  const auto inicio = std::chrono::steady_clock::now();
  TOptimizador maestra(sala);
  try {
    if (maestra.IniciarYPrepararOptimizacion(nullptr, nullptr) == 0) return;
    opt_inicializarVariablesMultiCore();
    g.LanzarEvento(E_Opt_Inicio);
    opt_CrearTareas(0, maestra.NEstrellas() - 1);
    sincro->start_workers();
    // Before every batch the tasks' context takes the master's step and buffers as they are now.
    uint64_t tandas = 0;
    TEjecutorCorrida pool(*sincro, [this, &g, &tandas](int32_t paso) {
      tandaOpt = TContextoTandaOpt::DeLaMaestra(g, paso);
      tandaOpt.numero = ++tandas;
    });
    if (sala.estabilizarInicio) maestra.EstabilizarFrameInicial(pool);
    maestra.RecorrerPasos(pool, inicio);
    log(sala, "SalaMH.opt_OptimizarMulticore->Free_Workers BEGIN");
    sincro->Free_Workers();
    log(sala, "SalaMH.opt_OptimizarMulticore->Free_Workers END");
    maestra.FinOptimizacion();
    if (ModoRiesgoActivo(g)) LiberarArreglosDeRiesgo(g);
    if (!g.abortar) {
      EscribirResultadosOpt(sala.carpetaCorrida);
      g.estado = CES_OPTIMIZACION_TERMINADA;
    } else {
      g.estado = CES_OPTIMIZACION_ABORTADA;
    }
    LiberarVariablesMulticore();
  } catch (...) {
    g.estado = CES_OPTIMIZACION_ABORTADA;
    g.abortar = true;
    LiberarVariablesMulticore();
    if (ModoRiesgoActivo(g)) LiberarArreglosDeRiesgo(g);
    throw;
  }
}

void TGestorSalaMH::sim_CrearTareas(int32_t a, int32_t b) {
  const auto rangos = RepartirEnRangos(a, b, nTareas);
  for (int32_t i = 0; i < nTareas; ++i)
    sincro->tareas[static_cast<size_t>(i)] =
        std::make_unique<TTareaSimRangoCronicas>(i, rangos[static_cast<size_t>(i)].first, rangos[static_cast<size_t>(i)].second);
}

void TGestorSalaMH::sim_inicializarVariablesMultiCore(int32_t nCronicas) {
  nHilos = alMenosUno(hilos == -1 ? nucleos : hilos);
  nTareas = alMenosUno(tareas == -1 ? nHilos : tareas);
  nTareas = std::min(nTareas, alMenosUno(nCronicas));
  nHilos = std::min(nHilos, nTareas);
  log(sala, "sim_inicializarVariablesMultiCore");
  log(sala, "nTareas: " + std::to_string(nTareas) + ", nHilos: " + std::to_string(nHilos));
  sincro = std::make_unique<TSincroData_mh>(nTareas, nHilos);
  sincro->contexto = &sala.Contexto();
  TGlobs& g = *sala.globs;
  g.EscribirAlerta("Simulación multihilo, Nucleos: " + std::to_string(nucleos) + ", Hilos: " + std::to_string(nHilos));
  const bool alertas = g.alertasHabilitadas;
  if (alertas) g.SilenciarAlertas();
  try {
    TCorrida& c = sala.Corrida();  // made here, before the copies' threads read the master
    trabajo = TContextoTrabajo{};
    trabajo.parametros = g.ParametrosCorrida();
    trabajo.detener = &g.abortar;
    trabajo.tablaCF = g.CF.get();
    trabajo.tablaCFaux = c.TablaCFaux();
    crearWorkers<TRobotSimRangoCronicas>(*sincro, sala, nHilos, [this](int32_t i) {
      auto r = std::make_unique<TRobotSimRangoCronicas>(i, *sincro, CargarCopiaDeTrabajo(i + 1, sala, trabajo, cargarCopia),
                                                        trabajo);
      r->escribirArchivos = escribirArchivos;
      return r;
    });
  } catch (...) {
    if (alertas) g.ReactivarAlertas();
    throw;
  }
  if (alertas) g.ReactivarAlertas();
}

TResultadoSimulacion TGestorSalaMH::sim_SimularMulticore(int32_t nHilos_) {
  hilos = nHilos_;
  TGlobs& g = *sala.globs;
  const int32_t nCronicas = g.NCronicasSim;
  if (nCronicas < 1)
    throw std::runtime_error("Simulación multihilo: la sala no tiene crónicas para simular (NCronicasSim = " +
                             std::to_string(nCronicas) + ")");
  g.estado = CES_SIMULANDO;
  TResultadoSimulacion r;
  // Declared before the pool's use, so that on failure the workers are joined before the
  // accumulators they write go away.
  std::optional<TSimulador> maestra;
  try {
    sim_inicializarVariablesMultiCore(nCronicas);
    g.LanzarEvento(E_Sim_Inicio);
    sim_CrearTareas(1, nCronicas);
    // The whole run's results files against the free space, once, on the first copy (prepared
    // as its first range will prepare it) before any worker starts.
    if (escribirArchivos) {
      auto& primera = static_cast<TRobotSimRangoCronicas&>(*sincro->workers.front());
      TSimulador(*primera.sala).ExigirEspacioParaLaCorrida(nCronicas, nTareas);
    }
    // The accumulators and the progress go into the workers' task context for the batch.
    log(sala, "Creando acumuladores");
    maestra.emplace(sala);
    maestra->CrearAcumuladores(1, nCronicas, &trabajo);
    log(sala, "... llamo start_workers ...");
    sincro->start_workers();
    log(sala, "dst_HacerTareas(True, 1, -1)");
    TEjecutorCorrida pool(*sincro);
    maestra->SimularCronicas(pool);
    log(sala, "Free_workers");
    sincro->Free_Workers();
    // The statistics file is written even when the workers write no results files.
    log(sala, "PrinArchi");
    r = maestra->EscribirReporte(true);
    log(sala, "Acumuladores.Free");
    maestra->LiberarAcumuladores();
    log(sala, "LiberarVariablesMulticore");
    LiberarVariablesMulticore();
  } catch (...) {
    LiberarVariablesMulticore();
    if (maestra) maestra->LiberarAcumuladores();
    g.estado = CES_SIMULACION_ABORTADA;
    throw;
  }
  return r;
}

// ----- TContextoTandaOpt ------------------------------------------------------------------------

TContextoTandaOpt TContextoTandaOpt::DeLaMaestra(const TGlobs& m, int32_t paso) {
  TContextoTandaOpt t;
  t.paso = paso;
  t.auxRealesDelPaso = m.auxRealesDelPaso;
  t.auxRealesDelPasoSiguiente = m.auxRealesDelPasoSiguiente;
  t.auxEnterosDelPaso = m.auxEnterosDelPaso;
  t.auxEnterosDelPasoSiguiente = m.auxEnterosDelPasoSiguiente;
  t.histoCFDelPaso = m.histoCFDelPaso;
  t.histoCFDelPasoSiguiente = m.histoCFDelPasoSiguiente;
  t.costosDeSorteos = m.costosDeSorteos;
  return t;
}

void TContextoTandaOpt::AplicarA(TGlobs& c) const {
  c.auxRealesDelPaso = auxRealesDelPaso;
  c.auxRealesDelPasoSiguiente = auxRealesDelPasoSiguiente;
  c.auxEnterosDelPaso = auxEnterosDelPaso;
  c.auxEnterosDelPasoSiguiente = auxEnterosDelPasoSiguiente;
  c.buffersPropios = false;
  c.histoCFDelPaso = histoCFDelPaso;
  c.histoCFDelPasoSiguiente = histoCFDelPasoSiguiente;
}
