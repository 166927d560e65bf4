#include "engine/usalamh.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "engine/uacumuladores_sim.h"
#include "engine/ucorrida.h"
#include "engine/uresultadossim.h"
#include "engine/usalasdejuego.h"
#include "model/uauxiliares.h"
#include "model/uconsola.h"
#include "state/uEstados.h"

namespace {

void log(const std::string& texto) { TSincroData_mh::EscribirLog(texto); }

// Reports of the copy's reading that the master's own load did not give (the coordinator writes
// them; a worker never writes to or waits on the console).
void reportarAvisosDeLaCopia(const TSalaDeJuego& copia, const TSalaDeJuego& maestra, int32_t idCopia) {
  auto reportar = [&](const std::vector<std::string>& deCopia, const std::vector<std::string>& deMaestra) {
    for (const std::string& a : deCopia)
      if (std::find(deMaestra.begin(), deMaestra.end(), a) == deMaestra.end())
        ConsolaEscribirLinea("copia " + std::to_string(idCopia) + ": " + a);
  };
  reportar(copia.avisosLector, maestra.avisosLector);
  reportar(copia.avisosLectura, maestra.avisosLectura);
}

std::unique_ptr<TSalaDeJuego> cargarCopia(int32_t idCopia, TSalaDeJuego& maestra) {
  std::unique_ptr<TSalaDeJuego> s = TSalaDeJuego::cargarSala(idCopia, maestra.archivoSala, maestra.EscenarioActivo);
  s->salaMaestra = &maestra;
  s->globs->idHilo = idCopia;
  reportarAvisosDeLaCopia(*s, maestra, idCopia);
  return s;
}

int32_t alMenosUno(int32_t n) { return n < 1 ? 1 : n; }

}  // namespace

int32_t NumeroDeNucleos() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int32_t>(n);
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

// ----- TRobotSimRangoCronicas -------------------------------------------------------------------

TRobotSimRangoCronicas::TRobotSimRangoCronicas(int32_t id, TSincroData_mh& s, TSalaDeJuego* maestra)
    : TWorker_mh(id, s), salaMaestra(maestra) {
  sala = cargarCopia(id + 1, *maestra);
  log("creando robot: " + std::to_string(id + 1));
  CopiarParametrosDeMaestra();
  sala->estabilizarInicio = false;
  nTareasHechas = 0;
  TCorrida& c = sala->Corrida();
  if (maestra->globs->CF != nullptr) sala->globs->AdoptarCF(maestra->globs->CF->Clonar());
  log("fin creación parásito: " + std::to_string(id + 1));
  if (maestra->Corrida().tablaCFaux) c.tablaCFaux = maestra->Corrida().tablaCFaux->Clonar();
}

TRobotSimRangoCronicas::~TRobotSimRangoCronicas() {
  log("Free worker ... " + std::to_string(idRobot()));
  if (sala) {
    sala->Corrida().tablaCFaux.reset();
    sala->globs->LiberarCF();
    sala.reset();
  }
}

void TRobotSimRangoCronicas::CopiarParametrosDeMaestra() {
  TGlobs& m = *salaMaestra->globs;
  TGlobs& c = *sala->globs;
  c.NMAX_ITERACIONESDELPASO_OPT = m.NMAX_ITERACIONESDELPASO_OPT;
  c.NMAX_ITERACIONESDELPASO_SIM = m.NMAX_ITERACIONESDELPASO_SIM;
  c.SortearOpt = m.SortearOpt;
  sala->EscribirOptActores = salaMaestra->EscribirOptActores;
  c.tasaDeActualizacion = m.tasaDeActualizacion;
  c.NCronicasOpt = m.NCronicasOpt;
  c.semilla_inicial_opt = m.semilla_inicial_opt;
  c.semilla_inicial_sim = m.semilla_inicial_sim;
  c.NCronicasSim = m.NCronicasSim;
  c.ObligarDisponibilidad_1_Sim = m.ObligarDisponibilidad_1_Sim;
  c.ObligarInicioCronicaIncierto_1_Sim = m.ObligarInicioCronicaIncierto_1_Sim;
  c.ObligarDisponibilidad_1_Opt = m.ObligarDisponibilidad_1_Opt;
  // The results files go where the master's go.
  sala->carpetaCorrida = salaMaestra->carpetaCorrida;
}

void TRobotSimRangoCronicas::Execute() {
  // This thread writes files with the file formats and never waits for ENTER.
  ConsolaHiloSinEspera();
  SetSeparadoresArchivo();
  nTareasHechas = 0;
  try {
    BucleDeTareas();
  } catch (...) {
    RestaurarSeparadores();
    throw;
  }
  RestaurarSeparadores();
}

void TRobotSimRangoCronicas::HacerTarea(TTarea_mh& tarea, int32_t paso) {
  auto& t = static_cast<TTareaSimRangoCronicas&>(tarea);
  log("Robot: " + std::to_string(idRobot()) + " kPaso: " + std::to_string(paso) +
      ", kCronicaIni: " + std::to_string(t.kCronicaIni) + ", kCronicaFin: " + std::to_string(t.kCronicaFin));
  // An empty range (more tasks than chronicles) has nothing to simulate.
  if (t.kCronicaFin >= t.kCronicaIni) {
    sala->Corrida().Simular(idRobot(), escribirArchivos, t.kCronicaIni, t.kCronicaFin);
    if (sala->globs->estado != CES_SIMULACION_TERMINADA) terminadas = false;
  }
  ++nTareasHechas;
}

// ----- TGestorSalaMH ----------------------------------------------------------------------------

TGestorSalaMH::TGestorSalaMH(TSalaDeJuego& sala_) : sala(sala_), nucleos(NumeroDeNucleos()) {}

TGestorSalaMH::~TGestorSalaMH() { LiberarVariablesMulticore(); }

void TGestorSalaMH::LiberarVariablesMulticore() { sincro.reset(); }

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
  log("sim_inicializarVariablesMultiCore");
  log("nTareas: " + std::to_string(nTareas) + ", nHilos: " + std::to_string(nHilos));
  sincro = std::make_unique<TSincroData_mh>(nTareas, nHilos);
  TGlobs& g = *sala.globs;
  g.EscribirAlerta("Simulación multihilo, Nucleos: " + std::to_string(nucleos) + ", Hilos: " + std::to_string(nHilos));
  const bool alertas = g.alertasHabilitadas;
  if (alertas) g.SilenciarAlertas();
  try {
    for (int32_t i = 0; i < nHilos; ++i) {
      auto r = std::make_unique<TRobotSimRangoCronicas>(i, *sincro, &sala);
      r->escribirArchivos = escribirArchivos;
      sincro->workers[static_cast<size_t>(i)] = std::move(r);
    }
  } catch (...) {
    if (alertas) g.ReactivarAlertas();
    throw;
  }
  if (alertas) g.ReactivarAlertas();
}

NReal TGestorSalaMH::sim_SimularMulticore(int32_t nHilos_) {
  hilos = nHilos_;
  TGlobs& g = *sala.globs;
  TCorrida& c = sala.Corrida();
  const int32_t nCronicas = g.NCronicasSim;
  if (nCronicas < 1)
    throw std::runtime_error("Simulación multihilo: la sala no tiene crónicas para simular (NCronicasSim = " +
                             std::to_string(nCronicas) + ")");
  g.estado = CES_SIMULANDO;
  sala.CF_VE = sala.CF_VaR = sala.CF_CVaR = 0.0;
  try {
    sim_inicializarVariablesMultiCore(nCronicas);
    TGlobs::LanzarEvento(&g, g.procSim_Inicio);
    sim_CrearTareas(1, nCronicas);
    log("Creando acumuladores");
    c.acumuladoresPropios = std::make_unique<TAcumuladores_Sim>(&g, nCronicas);
    c.Acumuladores = c.acumuladoresPropios.get();
    log("... llamo start_workers ...");
    sincro->start_workers();
    log("dst_HacerTareas(True, 1, -1)");
    sincro->dst_HacerTareas(true, 1, -1);
    bool terminadas = true;
    for (const auto& w : sincro->workers) {
      const auto* r = static_cast<const TRobotSimRangoCronicas*>(w.get());
      if (r != nullptr && !r->terminadas) terminadas = false;
    }
    // A stop of the master reaches the copies at their next chronicle or step.
    if (g.abortar) terminadas = false;
    log("Free_workers");
    sincro->Free_Workers();
    log("PrinArchi");
    std::filesystem::create_directories(sala.carpetaCorrida);
    sala.CF_VE = c.Acumuladores->EscribirReporte(NombreArchivoSimCosto(sala));
    c.Acumuladores->CalcularIndicadores(sala.CF_VE, sala.CF_VaR, sala.CF_CVaR);
    log("Acumuladores.Free");
    c.Acumuladores->Free();
    c.Acumuladores = nullptr;
    c.acumuladoresPropios.reset();
    log("LiberarVariablesMulticore");
    LiberarVariablesMulticore();
    g.estado = terminadas ? CES_SIMULACION_TERMINADA : CES_SIMULACION_ABORTADA;
  } catch (...) {
    // The workers are joined before the accumulators and tables they use go away.
    LiberarVariablesMulticore();
    c.Acumuladores = nullptr;
    c.acumuladoresPropios.reset();
    g.estado = CES_SIMULACION_ABORTADA;
    throw;
  }
  return sala.CF_VE;
}
