// The run arrays of a case and the step hooks that both runs walk: every actor in the fixed actor
// order, the sources in dependency order (with resampling slaves in place of sources drawn at
// another step), the thermal and hydro generators, the per-operation lists of the participants
// that carry out an optional operation, and the state counters.
//
// An optional operation is called only on the participants listed for it: actors by the bits
// they declare in OperacionesRedefinidas; sources by their kind (direct cost: TieneCostoDirecto;
// state: the source took state variables; restoring: slaves always, and sources with state).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TActor;
class TFuenteAleatoria;
class TGTer;
class TGenerador;
class TGeneradorHidraulico;
class TSalaDeJuego;

class TCorrida {
 public:
  explicit TCorrida(TSalaDeJuego& sala_) : sala(sala_) {}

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

  // Step count, step length and discount factor at every call; the arrays, the slaves, the
  // participants' memory and sheets and the nodes' merit lists only the first time on a case.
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

 private:
  void armarActores();
  void armarFuentes(bool remuestrear);
  void armarListasDeNodos();
  std::vector<uint8_t> fuenteConEstado_;  // per entry of Fuentes: took state variables
};
