// The run arrays of a case and the step hooks that both runs walk: every actor in the fixed actor
// order, the sources in dependency order (with resampling slaves in place of sources drawn at
// another step), the thermal and hydro generators, the per-operation lists of the participants
// that carry out an optional operation, and the state counters.
//
// An optional operation is called only on the participants listed for it: actors whose kind
// overrides it (the set derived when the class is registered, TActor::OperacionesDeClase, read
// through OperacionesRedefinidas); sources by their kind (direct cost: TieneCostoDirecto; state:
// the source took state variables; restoring: slaves always, and sources with state).
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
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

  TSalaDeJuego& Sala() const { return sala; }

  // The run arrays (non-owning pointers into the case's lists), read-only views: the preparation
  // and the Listar... operations fill them.
  const std::vector<TActor*>& Actores() const { return Actores_; }
  const std::vector<TGeneradorHidraulico*>& GenHidraulicos() const { return GenHidraulicos_; }
  const std::vector<TGTer*>& GTers() const { return GTers_; }
  const std::vector<TFuenteAleatoria*>& Fuentes() const { return Fuentes_; }
  const std::vector<TFuenteAleatoria*>& ListaFuentes_A() const { return ListaFuentes_A_; }
  const std::vector<TFuenteAleatoria*>& ListaFuentes_B() const { return ListaFuentes_B_; }
  const std::vector<TFuenteAleatoria*>& FuentesCalcSinEstado() const { return FuentesCalcSinEstado_; }
  const std::vector<TFuenteAleatoria*>& FuentesCalcConEstado() const { return FuentesCalcConEstado_; }
  const std::vector<TActor*>& lstActoresConEstado() const { return lstActoresConEstado_; }
  const std::vector<TFuenteAleatoria*>& lstFuentesConEstado() const { return lstFuentesConEstado_; }
  const std::vector<TActor*>& ActoresConSorteo() const { return ActoresConSorteo_; }
  const std::vector<TActor*>& lstActoresConReporteOpt() const { return lstActoresConReporteOpt_; }
  const std::vector<TFuenteAleatoria*>& lstFuentesConDescripcion() const { return lstFuentesConDescripcion_; }
  const std::vector<TActor*>& lstActoresResultados() const { return lstActoresResultados_; }
  const std::vector<TGenerador*>& lstGeneradoresFinPaso() const { return lstGeneradoresFinPaso_; }
  const std::vector<TFuenteAleatoria*>& lstFuentesCostoDirecto() const { return lstFuentesCostoDirecto_; }
  const std::vector<TActor*>& lstActoresRestaurar() const { return lstActoresRestaurar_; }
  const std::vector<TFuenteAleatoria*>& lstFuentesRestaurar() const { return lstFuentesRestaurar_; }
  const std::vector<TActor*>& lstActoresReiterar() const { return lstActoresReiterar_; }
  // State counts of the preparation: continuous and discrete variables, auxiliary reals and integers.
  int32_t NContinuas() const { return nContinuas_; }
  int32_t NDiscretas() const { return nDiscretas_; }
  int32_t NAuxReales() const { return nAuxReales_; }
  int32_t NAuxEnteras() const { return nAuxEnteras_; }
  // The load-flow step iterator, made by the preparation when the case sets usarIteradorFlucar
  // (nil otherwise). Every dispatch loop (a simulated step, a state point and draw of an
  // optimisation step) starts it (InicioDelPaso), and each iteration asks it after the actors.
  TIteradorDePasoTarvex* IteradorDePaso() const { return iteradorDePaso_.get(); }
  // Puts another iterator in its place (one that watches the case's, say); returns the one it had.
  std::unique_ptr<TIteradorDePasoTarvex> CambiarIteradorDePaso(std::unique_ptr<TIteradorDePasoTarvex> otro);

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
  // The step's solver (nil before the first CrearSpxProvisorio): reset and reused while the counts
  // of rows, columns and integer variables stay the same; when they change it is kept by its counts
  // and the one of the new counts is taken back, built only the first time.
  TMIPSimplex* Spx() const { return spx_.get(); }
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
  // Rows and columns of the step's problem as the actors claim them now (the counts above are left
  // as they are).
  std::pair<int32_t, int32_t> DimensionesDelDespacho() const;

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
  // The auxiliary future-cost table a simulation values its end states with as well (nil: none).
  TAdminEstados* TablaCFaux() const { return tablaCFaux_.get(); }
  void FijarTablaCFaux(std::unique_ptr<TAdminEstados> tabla);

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
  // The stop flag of this case, or the stop token of a worker copy's task context.
  bool Detenida() const;

  // Future cost at the current optimisation step of the state written into a table (comoAux: a
  // table other than the globals', which takes their place while the state is written).
  NReal ValorarEstado(TAdminEstados* tabla, bool comoAux);

 private:
  TSalaDeJuego& sala;
  std::unique_ptr<TMIPSimplex> spx_;
  std::unique_ptr<TAdminEstados> tablaCFaux_;
  std::unique_ptr<TIteradorDePasoTarvex> iteradorDePaso_;
  std::vector<TActor*> Actores_;
  std::vector<TGeneradorHidraulico*> GenHidraulicos_;
  std::vector<TGTer*> GTers_;
  std::vector<TFuenteAleatoria*> Fuentes_;
  std::vector<TFuenteAleatoria*> ListaFuentes_A_;
  std::vector<TFuenteAleatoria*> ListaFuentes_B_;
  std::vector<TFuenteAleatoria*> FuentesCalcSinEstado_;
  std::vector<TFuenteAleatoria*> FuentesCalcConEstado_;
  std::vector<TActor*> lstActoresConEstado_;
  std::vector<TFuenteAleatoria*> lstFuentesConEstado_;
  std::vector<TActor*> ActoresConSorteo_;
  std::vector<TActor*> lstActoresConReporteOpt_;
  std::vector<TFuenteAleatoria*> lstFuentesConDescripcion_;
  std::vector<TActor*> lstActoresResultados_;
  std::vector<TGenerador*> lstGeneradoresFinPaso_;
  std::vector<TFuenteAleatoria*> lstFuentesCostoDirecto_;
  std::vector<TActor*> lstActoresRestaurar_;
  std::vector<TFuenteAleatoria*> lstFuentesRestaurar_;
  std::vector<TActor*> lstActoresReiterar_;
  int32_t nContinuas_ = 0, nDiscretas_ = 0, nAuxReales_ = 0, nAuxEnteras_ = 0;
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

// The statistics of a finished simulation of the case, from its accumulators.
TResultadoSimulacion ResultadoDeLosAcumuladores(const TSalaDeJuego& sala, TAcumuladores_Sim& a);
// Refuses (telling to optimise first) a case with state variables and no future-cost table.
void ExigirTablaCFSiHayEstado(TSalaDeJuego& sala);

// Simulates a case: loads the auxiliary future-cost table the case names (it must match the
// globals' table), then runs the simulation with the file formats: in this thread (hilos 0), or
// over worker threads (hilos -1: one per processor; tareas -1: one per thread).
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
