// The run's sheet updater: merges the enabled sheets of every registered sheet list into one
// date-ordered schedule of changes and, step by step, brings each owner's current-sheet variable
// to the sheet in force at the step's start, forward for the simulation and backward for the
// optimisation (where a step before the last change applied replays the schedule from its start).
//
// Stepping allocates nothing: entries are plain records in one contiguous array, and a change
// only writes the owner's variables and calls its notifications.
#pragma once

#include <cstdint>
#include <vector>

#include "model/ufechas.h"
#include "model/ufichasLPD.h"

class TGlobs;

// One scheduled change.
struct TFichaActualizar {
  const TFecha* fecha = nullptr;  // the sheet's own date (not owned)
  int32_t capa = 0;               // second ordering key
  int32_t ificha = 0;             // the sheet's position in its list at registration
  TFichasLPD* fichas = nullptr;   // the list (not owned)
};

class TActualizadorFichasLPD {
 public:
  std::vector<TFichaActualizar> entradas;
  int32_t kUltimaAplicada = -1;                  // last applied entry; -1 when none
  const TFecha* fechaUltimaAplicada = nullptr;   // its date; nil when none
  bool avanzaEnElTiempo = true;                  // forward (simulation) or backward (optimisation)
  std::vector<TFichasLPD*> listas;               // registered since the last Limpiar (not owned)
  TGlobs* globs = nullptr;                       // the owner

  explicit TActualizadorFichasLPD(TGlobs* globs_ = nullptr) : globs(globs_) {}
  TActualizadorFichasLPD(const TActualizadorFichasLPD&) = delete;
  TActualizadorFichasLPD& operator=(const TActualizadorFichasLPD&) = delete;

  // Appends one entry per enabled sheet of fichas, in list order, then the list itself. The list
  // must not be expanded, sorted or released again until Limpiar.
  void RegistrarFichas(TFichasLPD& fichas);
  // Sets the mode and sorts the entries (ascending in both modes).
  void Ordenar(bool avanza);
  // Positions the schedule at the start of a run and installs every owner's sheets.
  void Inicializar(const TFecha& fechaIni, const TFecha& fechaFin);
  // Brings every owner to the sheets in force at fecha, in the current mode.
  void ActualizarA(const TFecha& fecha);
  // Applies, in order, the pending entries dated up to fecha (minute resolution).
  void ActualizarHasta(const TFecha& fecha);
  // Checks every registered list in registration order; the first failure raises.
  bool chequeoFechas(const TFecha& fechaIni, const TFecha& fechaFin) const;
  // Forgets every entry and every list.
  void Limpiar();

  int32_t Count() const { return static_cast<int32_t>(entradas.size()); }

 private:
  std::vector<TFichaActualizar> auxOrden_;
};
