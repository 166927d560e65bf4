// The case's load-flow step iterator: a TIteradorFlucar reading the case through adapters of its
// actor lists (generators, demands, trade actors, links), its globals' counters and options, its
// output folder with a suffix unique per worker copy, and the run context for its alerts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "loadflow/uiteradorflucar.h"

class TSalaDeJuego;
class TVistaFlucarDeSala;

class TIteradorFlucarDeSala : public TIteradorDePasoTarvex {
 public:
  // Reads the RAW file of the globals' iteracion_flucar_Archivo_Flucar (relative to the case's
  // folder) and writes the base-case summary and the overload log into the output folder.
  explicit TIteradorFlucarDeSala(TSalaDeJuego& sala);
  ~TIteradorFlucarDeSala() override;

  void InicioDelPaso() override;
  bool NecesitaIterar() override;
  void PrepararNuevaIteracion() override;

  TIteradorFlucar& Iterador() { return *iterador_; }
  TVistaCasoFlucar& Vista();

 private:
  std::unique_ptr<TVistaFlucarDeSala> vista_;
  std::unique_ptr<TIteradorFlucar> iterador_;
};

// The suffix of a case's files: "" for the master, "_h<copy>" for a worker copy.
std::string SufijoFlucarDeCopia(int32_t idHilo);
