// The case (TSalaDeJuego): the object under the key "sala" of a case file. It owns the global
// parameters and every list of actors, random sources, fuels, result templates, scenarios and
// cases, converts older files after reading, resolves the references of a load, names the output
// folder, activates a scenario and loads the scenario's future-cost table.
//
// Loading never changes the process's current directory: relative external file names are
// resolved against the case's folder while reading, so several cases can load at once in several
// threads (after the class registry has been filled).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ucasos.h"
#include "engine/ucontextocorrida.h"
#include "engine/uescenarios.h"
#include "model/uCosaConNombre.h"
#include "model/uglobs.h"
#include "postproc/ulistaplantillasql3.h"
#include "state/ucosaparticipedemercado.h"

class TAdminEstados;
class TCorrida;
struct TContextoTrabajo;
struct TSalaDelSello;

// The line a run prints when the future-cost table archivoCF was made, as its seal records, for
// another case file or for another text of archivoSala; empty when the seal records no case or
// this very case as it is now.
std::string AvisoDeOtraSala(const std::string& archivoCF, const TSalaDelSello& hechaPara,
                            const std::string& archivoSala);

// The case's borrowed lists (every actor, the source split, the replaced sources) are views of
// objects its owned lists hold (TVistaDeCosasConNombre, model/uCosaConNombre.h).
using TListaDeReferenciasConNombre = TVistaDeCosasConNombre;

class TSalaDeJuego : public TCosaParticipeDeMercado {
 public:
  // ----- Case-file keys ----------------------------------------------------------------------
  std::string descripcion;
  std::unique_ptr<TGlobs> globs;
  std::unique_ptr<TListaDeCosasConNombre> gens;
  std::unique_ptr<TListaDeCosasConNombre> dems;
  std::unique_ptr<TListaDeCosasConNombre> sums;
  std::unique_ptr<TListaDeCosasConNombre> nods;
  std::unique_ptr<TListaDeCosasConNombre> arcs;
  std::unique_ptr<TListaDeCosasConNombre> ComercioInternacional;  // key "spots" in files older than 4
  std::unique_ptr<TListaDeCosasConNombre> UsosGestionables;
  std::unique_ptr<TListaDeCosasConNombre> listaFuentes;
  std::unique_ptr<TListaDeCosas> funcs;  // files older than 9: read and dropped
  bool estabilizarInicio = false;
  int32_t usarArchivoParaInicializarFrameInicial = 0;
  NReal MultiplicadorCF_Enganche = 1.0;
  std::unique_ptr<TArchiRef> archivoCF_ParaEnganches;  // key "archivoCF" in files older than 46
  std::unique_ptr<TArchiRef> archivoSala_ParaEnganches;
  bool engancharConSala = false;
  std::string engancharConSala_escenario;
  std::unique_ptr<TArchiRef> archivoCFaux;
  std::unique_ptr<TListaDeCosas> enganchesContinuos;
  std::unique_ptr<TListaDeCosas> enganchesDiscretos;
  bool enganchar_promediando_desaparecidas = false;
  std::string uniformizar_promediando;
  bool flg_usar_enganche_mapeo = false;
  std::string enganche_mapeo;
  bool flg_IncluirPagosPotenciaYEnergiaEn_CF = true;
  std::unique_ptr<TListaDeCosasConNombre> Combustibles;
  bool usarIteradorFlucar = false;
  bool GenerarRaws = false;
  std::unique_ptr<TListaPlantillasQuoral3> PlantillasQuoral3;
  std::unique_ptr<TListaEscenarios> Escenarios;
  std::string EscenarioActivo;
  int32_t modo_Ejecucion = 0;
  bool flg_ImprimirArchivos_Estado_Fin_Cron = false;
  std::unique_ptr<TCasosLst> Casos;

  // ----- Set by the load and by runs ---------------------------------------------------------
  std::string archivoSala;    // the case file as passed to the load
  std::string carpetaSala;    // its folder, absolute, ending with a separator
  std::string carpetaCorrida; // output folder, ending with a separator (created when a run starts)
  std::string carpetaDebug;   // diagnostic files of this case's runs, ending with a separator
  // Every actor (nodes, demands, supplies, generators, links, trade actors, managed loads), not owned.
  TVistaDeCosasConNombre ListaDeActores{"Lista de Actores"};
  TVistaDeCosasConNombre ListaFuentes_A{"fuentes_A"};
  TVistaDeCosasConNombre ListaFuentes_B{"fuentes_B"};
  // Sources the preparation replaced by resampling slaves; the slaves now own them.
  TVistaDeCosasConNombre FuentesReemplazadas{"FuentesReemplazadas"};
  TEscenario_rec* EscenarioActivoRec = nullptr;  // in Escenarios
  std::string archiCF_Escenario;                 // the active scenario's own future-cost file, resolved
  bool preparada = false;
  // Objects of layers left out by the active scenario: out of the lists, kept alive so that no
  // reference to them dangles.
  std::vector<std::unique_ptr<TCosa>> cosasInactivas;
  // Warnings of the conversions after reading, in order.
  std::vector<std::string> avisosLectura;
  // Reports of the text reader on the case file (worker copies keep them off the console).
  std::vector<std::string> avisosLector;

  // Step results [USD] (published).
  NReal CPDirecto = 0.0;
  NReal CPOperativo = 0.0;
  NReal UPDirectA = 0.0;
  NReal PagosPorDisponibilidadDelPaso = 0.0;
  NReal PagosAdicionalesPorEnergiaDelPaso = 0.0;
  NReal CPSimplex = 0.0;
  NReal CF_AlInicioDelPaso = 0.0;
  NReal CFaux = 0.0;
  // The statistics of a simulation (expected cost, VaR, CVaR) are not kept here: SimularSala and
  // TCorrida::Simular return them (TResultadoSimulacion, engine/uresultadoscorrida.h).

  TSalaDeJuego() = default;
  ~TSalaDeJuego() override;

  static void Rec(Schema<TSalaDeJuego> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  int32_t FiltrarCapas(const TDAofNInt&) override { return 0; }
  void RegistrarFunciones(TEvaluadorExpresionesSimples& catalogo) override;
  void AgregarACapas(std::vector<TCapa>& capas, TCosa* propietario, TListaDeCosas* lista) override;
  void PubliVars() override;
  // Publish-only mode: every active template's definitions are read up to their indices and only
  // the actors' and sources' variables the indices name stay in use.
  void MarcarVariablesUsadasEnPlantillas();
  std::string DescClase() const override { return "Sala de Juego"; }

  // Loads the case of a file. idHilo: 0 for the window's case, 1, 2 ... for worker copies.
  // escenario: a scenario name, "__principal__" for the one the file marks active, or empty to
  // leave the file's choice (no layer filtering). opcionLectura is not used.
  // contexto: the run context the case keeps (the default one when nil).
  static std::unique_ptr<TSalaDeJuego> cargarSala(int32_t idHilo, const std::string& archivo,
                                                  const std::string& escenario, bool opcionLectura = true,
                                                  std::shared_ptr<const TContextoCorrida> contexto = nullptr);
  // The message for a folder given where a case file is asked: "<archivo> es una carpeta, ...".
  static std::string TextoCarpetaEnLugarDeSala(const std::string& archivo);

  // The run context: folders, lines and progress, outside stop flag.
  const TContextoCorrida& Contexto() const { return *contexto_; }
  std::shared_ptr<const TContextoCorrida> ContextoCompartido() const { return contexto_; }
  // Takes a new context (and its folders, when it names them).
  void FijarContexto(std::shared_ptr<const TContextoCorrida> contexto);
  // The run must stop: this case's flag, the stop token of a worker copy's task context, or the
  // context's outside flag (which is then copied into this case's flag, so the run ends ABORTADA
  // as when stopped from inside).
  bool Detenida() const;
  // A worker copy's task context (not owned; nil in a case that is no worker copy).
  const TContextoTrabajo* Trabajo() const { return trabajo_; }
  void FijarTrabajo(const TContextoTrabajo* trabajo) { trabajo_ = trabajo; }

  // carpetaCorrida + "CF_" + name + ".bin"; "__principal__" stands for the active scenario.
  std::string NombreArchivoCF(const std::string& escenario) const;
  // Loads the active scenario's future-cost table into the globals. False when the scenario names
  // no file of its own and there is no table under the default name (a case may need none).
  // Raises, naming the file and the reason, when the table exists but cannot be read, and when
  // the file the scenario names does not exist.
  bool CargarCF(bool liberarAnterior);
  // Reads a future-cost table file (every table a case loads passes here); raises naming the file.
  std::unique_ptr<TAdminEstados> LeerArchivoCF(const std::string& archivo) const;
  // The file of the table the last CargarCF loaded (empty when none).
  std::string archivoCFCargado;
  // Makes the named scenario active and filters the lists by its layers.
  void ActivarEscenario(const std::string& nombre_);
  // Before a run of the batch program: the active layers leave at least one demand.
  void ExigirDemandas() const;
  // "globs", or an actor, a source, a replaced source or a fuel of exactly that name; nil when
  // absent. lista (when given) receives the list or view where it was found (nil for the globals).
  TCosaConNombre* BuscarCosa(const std::string& nombre_, const TListaConNombre** lista = nullptr) const;
  // carpetaCorrida + case file name without folder and extension + "_" + a + "_" + b + ".txt".
  std::string NombreArchivoEnCarpetaCorrida(const std::string& a, const std::string& b) const;

  // The owned actor lists in the order of ListaDeActores (nil entries skipped by callers).
  std::vector<TListaDeCosasConNombre*> ListasDeActores() const;

  // Run arrays, step hooks, dispatch and simulation of this case (created on first use).
  TCorrida& Corrida();

  // The whole single-thread optimisation of this case (see TOptimizador::Optimizar).
  void Optimizar(bool llenarConUltimoFrame);

 private:
  void aviso(const std::string& texto);
  void crearFaltantes(int32_t idHilo, bool conSuministros);
  void elegirEscenarioActivo();
  void armarListaDeActores();
  void fijarNombresDeArchivos(const std::string& archivo);
  void filtrar(TListaDeCosas* lista, const TDAofNInt& capas);
  void redirigirReferenciasRenombradas(TCatalogoReferencias& catalogo) const;

  // Actors renamed while building ListaDeActores, with their former names (during a load).
  std::vector<std::pair<TCosaConNombre*, std::string>> renombrados_;
  std::shared_ptr<TCorrida> corrida_;  // shared_ptr: TCorrida is incomplete here
  std::shared_ptr<const TContextoCorrida> contexto_ = TContextoCorrida::PorDefecto();
  const TContextoTrabajo* trabajo_ = nullptr;
};

// Registers TSalaDeJuego (once; later calls do nothing).
void usalasdejuego_Inicializar();
