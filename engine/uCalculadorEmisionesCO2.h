// Grid emission factors of a simulation, year by year and chronicle by chronicle: operating
// margin (simple, simple adjusted, average), build margin and their combined margin, and the share
// of hours with low-cost or must-run generation on the margin. One tab-separated file per
// simulation (per worker copy), written through the safe writer when the simulation closes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/uarchivoseguro.h"
#include "numerics/xmatdefs.h"

class TSalaDeJuego;
class TGenerador;
class TActor;

// What a year line holds (also for tests).
struct TFactoresCO2 {
  NReal EL = 0, EH = 0, EI = 0, CL = 0, CH = 0;
  NReal EF_OM_Average = 0, EF_OM_Simple = 0, EF_OM_SimpleAdjusted = 0;
  bool hayBM = false;  // false: too few plants for the build margin
  NReal EF_BM = 0, EF_CM = 0, Lambda = 0;
  std::vector<NReal> curva;  // 100 samples of the supply duration curve
};

class TCalculadorEmisionesCO2 {
 public:
  // idCopia: 0 in this thread; a worker copy's number names its own file.
  TCalculadorEmisionesCO2(TSalaDeJuego& sala, int32_t idCopia);
  ~TCalculadorEmisionesCO2();

  const std::string& Archivo() const { return archivo_; }
  void InicioCronica();
  // After a step whose results line was written.
  void AcumularPaso();
  void FinCronica();
  // Writes what is pending and puts the file in place.
  void Cerrar();

  // The factors of the accumulated year (pure: nothing is written).
  TFactoresCO2 CalcularAnio(int32_t anio) const;

 private:
  TSalaDeJuego& sala_;
  std::string archivo_;
  std::unique_ptr<TArchivoSeguro> f_;
  std::vector<TGenerador*> lcmr_, hcmr_;
  std::vector<TActor*> impo_;
  std::vector<NReal> energiaL_, emisionL_, energiaH_, emisionH_, energiaI_;
  std::vector<TDAofNReal> buffer_;  // per step of the year: total supply of each block [MW]
  int32_t nPasos_ = 0;
  int32_t anio_ = 0;
  mutable std::vector<NReal> serie_;  // the year's hourly supply (sized once)

  void reset();
  void escribirAnio();
  int32_t anioDelPaso() const;
};

// Name of the file: "quoral_CO2_" + seed + "x" + chronicles (+ "h" + copy for a worker) + ".xlt".
std::string NombreArchivoCO2(const TSalaDeJuego& sala, int32_t idCopia);
