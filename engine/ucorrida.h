// The run arrays of a case and the step hooks that both runs walk: every actor in the fixed actor
// order, the sources in dependency order (with resampling slaves in place of sources drawn at
// another step), the thermal and hydro generators, the per-operation lists of the participants
// that carry out an optional operation, and the state counters.
//
// An optional operation is called only on the participants listed for it: actors by the bits
// they declare in OperacionesRedefinidas; sources by their kind (direct cost: TieneCostoDirecto;
// state: the source took state variables; restoring: slaves always, and sources with state).
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/uacumuladores_sim.h"
#include "engine/ucachesolvers.h"
#include "engine/uresultadoscorrida.h"
#include "numerics/umipsimplex.h"

class TActor;
class TAdminEstados;
class TFuenteAleatoria;
class TGTer;
class TGenerador;
class TGeneradorHidraulico;
class TIteradorDePasoTarvex;
class TSalaDeJuego;

class TCorrida {
 public:
  explicit TCorrida(TSalaDeJuego& sala_);
  ~TCorrida();
  TCorrida(const TCorrida&) = delete;
  TCorrida& operator=(const TCorrida&) = delete;

  TSalaDeJuego& sala;

  std::vector<TActor*> Actores;
  std::vector<TGeneradorHidraulico*> GenHidraulicos;
  std::vector<TGTer*> GTers;
  std::vector<TFuenteAleatoria*> Fuentes;
  std::vector<TFuenteAleatoria*> ListaFuentes_A, ListaFuentes_B;
  std::vector<TFuenteAleatoria*> FuentesCalcSinEstado, FuentesCalcConEstado;
  std::vector<TActor*> lstActoresConEstado;
  std::vector<TFuenteAleatoria*> lstFuentesConEstado;
  std::vector<TActor*> ActoresConSorteo;
  std::vector<TActor*> lstActoresConReporteOpt;
  std::vector<TFuenteAleatoria*> lstFuentesConDescripcion;
  std::vector<TActor*> lstActoresResultados;
  std::vector<TGenerador*> lstGeneradoresFinPaso;
  std::vector<TFuenteAleatoria*> lstFuentesCostoDirecto;
  std::vector<TActor*> lstActoresRestaurar;
  std::vector<TFuenteAleatoria*> lstFuentesRestaurar;
  std::vector<TActor*> lstActoresReiterar;
  int32_t nContinuas = 0, nDiscretas = 0, nAuxReales = 0, nAuxEnteras = 0;
  // The load-flow step iterator, made by the preparation when the case sets usarIteradorFlucar.
  // Every dispatch loop (a simulated step, a state point and draw of an optimisation step) starts
  // it (InicioDelPaso), and each iteration asks it after the actors.
  std::unique_ptr<TIteradorDePasoTarvex> iteradorDePaso;

  // Step count, step length and discount factor at every call; the arrays, the slaves, the
  // participants' memory and sheets and the nodes' merit lists only the first time on a case.
  // All or nothing: when the first preparation raises, the slaves give their sources back, the
  // lists are emptied and the next call prepares again.
  void PrepararMemoriaYListados(bool remuestrear);
  // Sorts the sheet updater in the run's direction and positions it at the start of its range.
  void PrepararActualizadorDeFichas(bool avanzar);
  // Indices of the state variables; continuous plus discrete.
  int32_t ContarVariablesDeEstado();

  void ListarConEstado();
  void ListarConSorteoDeDisponibilidad();
  void ListarConReporteDeEstado();
  void ListarConResultadosDelPaso();
  void ListarGeneradoresMarcados();
  void ListarConCostoDirecto();
  void ListarConRestaurarEstado();
  void ListarConReiteracion();
  void ListarFuentesConDescripcion();

  // The case, the globals, every actor and every source publish their variables.
  void PublicarVariables();

  // ----- Step hooks --------------------------------------------------------------------------
  void PrepararSorteosDelPaso();
  void SortearPasoOpt(bool sortear);
  void ActualizarFuentesDelPaso(bool sortear);
  void EscribirEstadoFuentes(bool evolucionar);
  void EscribirEstadoActores(bool evolucionar);
  void PostizarPaso();
  void CargarEstadoDeEstrella();
  void GuardarValoresMarginales();
  void AcumularValoresMarginales();

  // ----- Step dispatch -----------------------------------------------------------------------
  // The step's solver: reset and reused while the counts of rows, columns and integer variables
  // stay the same; when they change it is kept by its counts and the one of the new counts is taken
  // back, built only the first time.
  std::unique_ptr<TMIPSimplex> spx;
  // Solvers built so far (the placeholder counts): shows the reuse.
  int32_t SolversCreados() const { return cntSolversCreados_; }
  // How many solvers of other counts are kept (0: every change of counts rebuilds).
  void FijarCapacidadDeSolversGuardados(size_t capacidad) { solversPorDimension_.FijarCapacidad(capacidad); }
  const TCacheSolvers& SolversGuardados() const { return solversPorDimension_; }
  // Bases a dispatch may start from (see TBasesGuardadas); the optimisation opens one per range.
  TBasesGuardadas& BasesGuardadas() { return basesGuardadas_; }
  // The problem's counts after the last claim: next free column, row and integer index.
  int32_t ColumnasReservadas() const { return cntColumnas_; }
  int32_t FilasReservadas() const { return cntFilas_; }
  int32_t EnterasReservadas() const { return cntEnteras_; }

  // A one-row, one-column, one-integer solver, so that a run always holds one.
  void CrearSpxProvisorio();
  // PrepararPaso_ps of every actor, then the load-flow iterator's preparation.
  void PrepararIteracionDelPaso();
  // Claims the problem's indices and assembles it: the solver reset (or rebuilt when the counts
  // changed), the actors' coefficients, the upstream inflows, the sources' costs, the bounds.
  void ArmarDespachoDelPaso();
  // Dispatches solved by this run so far (benchmarks count the dispatches of a step with it).
  int64_t Despachos() const { return cntDespachos_; }
  // Claims, assembles, solves and reads back one dispatch. A failed solve writes the problem and
  // the variables dump into the case's debug folder (names with the copy number when it is not
  // 0) and raises with the solver's text followed by the paths of those files.
  TResultadoDespacho ResolverDespachoDelPaso();
  // Raises when the cost of a dispatch or an actor's step results are not finite, naming the step,
  // the chronicle, the iteration and the first actor whose results are not finite.
  void ExigirDespachoFinito(NReal costo) const;
  // Some actor (all are asked) or the load-flow iterator (always asked) wants the step
  // dispatched again.
  bool HayQueReiterar();
  // Dispatches the step until no actor asks again or nMax dispatches were made (at least one);
  // the result of the last dispatch. antesDelPrimero runs once, after the actors prepared the
  // first iteration and before its solve (the optimisation's event and actor report).
  TResultadoDespacho DespacharPaso(int32_t nMax, const std::function<void()>& antesDelPrimero = {});
  std::string NombreColumna(int32_t j) const;
  std::string NombreFila(int32_t i) const;
  // The variables dump into the debug folder; returns the file's path.
  std::string VolcarVariables();
  void EscribirEstadoSala(const std::string& archivo);
  // The case's debug folder (the working one for a case built in memory).
  std::string CarpetaDebugDeLaSala() const;
  // Names of the two diagnostic files of a failed dispatch, in the debug folder.
  std::string ArchivoDespachoInfactible() const;

  // ----- Simulation ----------------------------------------------------------------------------
  // The accumulators of the simulation in course: the master's own while it simulates (nil
  // otherwise), or the master's in a worker copy.
  TAcumuladores_Sim* Acumuladores = nullptr;
  std::unique_ptr<TAdminEstados> tablaCFaux;

  // The results file of the simulation in course (open while it writes files) and its name.
  std::ostream& ArchivoDeResultados() { return archivoResultados_; }
  const std::string& NombreArchivoDeResultados() const { return nombreArchivoResultados_; }
  bool ArchivoDeResultadosAbierto() const { return archivoResultados_.is_open(); }
  // Creates the output folder when missing and the results file of the range (rewriting an old
  // one); raises naming the file when it cannot be created.
  void AbrirArchivoDeResultados(int32_t idCopia, int32_t primera, int32_t ultima);
  // Closes it with what was written (nothing when it is not open).
  void CerrarArchivoDeResultados();

  // Simulates chronicles primera..ultima (all when either is below 1) in this thread: forwards to
  // TSimulador::SimularEnEsteHilo (engine/usimulador.h), the simulation driver.
  TResultadoSimulacion Simular(int32_t idCopia, bool escribirArchivos, int32_t primera, int32_t ultima);

  // One simulated step from the sheets to the generators' end of step (the step pipeline's
  // kPasoSimulado, engine/upasocorrida.h).
  void SimularPaso();

  void InicioSim();
  void InicioCronica();
  void SortearPasoSim(bool sortear);
  void CalcularCFAlInicioDelPaso(TAdminEstados* aux);
  void FinPasoNodos();
  void ResultadosDelPaso();
  void FinPasoGeneradores();
  void RestaurarEstado();
  void FinCronica();
  void FinSimulacion();
  // Refuses results files that would not fit in the output folder's free space, naming their
  // size: nArchivos files (each with its heading) holding nCronicas chronicles in all. Needs the
  // lists and published variables of a simulation (the chronicle heading's columns).
  void ExigirEspacioParaResultados(int32_t nCronicas, int32_t nArchivos);
  // The stop flag of this case, or of its master in a worker copy.
  bool Detenida() const;

  // Future cost at the current optimisation step of the state written into a table (comoAux: a
  // table other than the globals', which takes their place while the state is written).
  NReal ValorarEstado(TAdminEstados* tabla, bool comoAux);

 private:
  // The simulation driver owns the master's accumulators while it simulates and counts the
  // chronicles begun by the master and its copies (the progress of a multi-thread simulation).
  friend class TSimulador;
  std::unique_ptr<TAcumuladores_Sim> acumuladoresPropios_;
  std::atomic<int32_t> cronicasIniciadas_{0};
  std::ofstream archivoResultados_;
  std::string nombreArchivoResultados_;
  TCacheSolvers solversPorDimension_;
  TBasesGuardadas basesGuardadas_;
  int32_t cntColumnas_ = 1, cntFilas_ = 1, cntEnteras_ = 1;
  int32_t cntSolversCreados_ = 0;
  int64_t cntDespachos_ = 0;

  void armarActores();
  void armarFuentes(bool remuestrear);
  void armarListasDeNodos();
  void prepararPorPrimeraVez(bool remuestrear);
  void deshacerPreparacion();
  bool esclavaPropia(const TFuenteAleatoria* f) const;
  std::vector<uint8_t> fuenteConEstado_;  // per entry of Fuentes: took state variables
  std::vector<const TFuenteAleatoria*> esclavasCreadas_;  // slaves the preparation put in the list
};

// What a simulation needs of the case before anything runs: the globals' simulation keys
// (ValidarGlobs) and memory for its chronicles; raises naming the file, the key and the value.
void ValidarSimulacion(TSalaDeJuego& sala);

// Simulates a case: loads the auxiliary future-cost table the case names (it must match the
// globals' table), then runs the simulation with the file formats: in this thread (hilos 0), or
// over worker threads (hilos -1: one per processor; tareas -1: one per thread).
// The statistics of a finished simulation of the case, from its accumulators.
TResultadoSimulacion ResultadoDeLosAcumuladores(const TSalaDeJuego& sala, TAcumuladores_Sim& a);
// Refuses (telling to optimise first) a case with state variables and no future-cost table.
void ExigirTablaCFSiHayEstado(TSalaDeJuego& sala);

// Returns the statistics (the case keeps none of them). With the context's exigirTablaCF, a case
// with state variables and no table is refused. A finished simulation then fills the case's active
// result templates (ProcesarPlantillasDeResultados).
TResultadoSimulacion SimularSala(TSalaDeJuego& sala, int32_t hilos, int32_t tareas);

// The values a result template is filled with: the case's run folder, file, active scenario,
// simulation seed, chronicles, dates and step length.
TValoresCorridaPlantilla ValoresCorridaPlantilla(TSalaDeJuego& sala);
// Fills every active result template of the case whose file is found with r.valoresPlantilla, in
// list order, into r.plantillasLlenas. A template that cannot be filled does not stop the others:
// its message goes to r.erroresPlantillas and to the run's lines.
void ProcesarPlantillasDeResultados(const TSalaDeJuego& sala, TResultadoSimulacion& r);
