// Risk-averse future cost: per state point the costs of every draw chronicle, each combined with
// the quantile values of the next step's cost to go, are blended into the point's future cost
// (mean and a tail measure) and folded back into the point's quantile values for the earlier step.
//
// The arrays live in the globals (costosDeSorteos, histoCFDelPasoSiguiente, histoCFDelPaso), one
// row per state point; every function that takes a range touches only the rows of that range, so
// workers may combine disjoint ranges of one step at the same time.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "numerics/xmatdefs.h"

class TGlobs;
class TAdminEstados;

// A run parameter of the risk-averse mode that cannot be used; clave is the key of the globals.
class EParametroRiesgo : public std::runtime_error {
 public:
  EParametroRiesgo(const std::string& clave_, const std::string& msg) : std::runtime_error(msg), clave(clave_) {}
  std::string clave;
};

// The mode is on only with draws.
bool ModoRiesgoActivo(const TGlobs& globs);

// Refuses, when the mode is on, fewer than 2 quantile values per point ("NDiscHistoCF") and a run
// without draw chronicles ("NCronicasOpt"). Nothing is checked when the mode is off.
void ValidarParametrosRiesgo(const TGlobs& globs);

// Zeroed rows for nPuntos state points. A worker never makes its own: its batch context hands it
// the coordinator's (the same storage).
void CrearArreglosDeRiesgo(TGlobs& globs, int32_t nPuntos);
// Every value of each point's row of histoCFDelPasoSiguiente := the terminal frame's value there.
void InicializarHistoConUltimoFrame(TGlobs& globs, const TAdminEstados& cf);
void LiberarArreglosDeRiesgo(TGlobs& globs);

// Result of combining one state point's costs.
struct TCombinacionRiesgo {
  NReal valor = 0.0;   // the point's future cost
  NReal media = 0.0;   // M
  NReal cola = 0.0;    // T, mean of the m largest
  NReal umbral = 0.0;  // Q, the m-th largest
  int32_t m = 0;       // costs in the tail (at least 1)
};

// costos: the point's n sampled costs, sorted in decreasing order in place. histo (NDiscHistoCF
// values, at least 2) receives the quantile values, shifted so that their mean is M. The tail holds
// trunc(n * probLimiteRiesgo) costs, and at least one, so the blend never falls below the mean.
TCombinacionRiesgo CombinarCostosDePunto(std::span<NReal> costos, std::span<NReal> histo, NReal probLimiteRiesgo,
                                         NReal CAR, bool CAR_CVaR);

// Stores one draw chronicle's block of a point: the quantile values of histoCFDelPasoSiguiente
// interpolated at the state held in cf (the state the dispatch reached, written by the caller),
// each turned into base + fActPaso * v, at costos[offset .. offset + NDiscHistoCF).
void GuardarCostoDelSorteo(const TGlobs& globs, TAdminEstados& cf, TDAofNReal& costos, int32_t offset, NReal base);

// Combines the points desde..hasta of step kpaso: their frame values and their rows of
// histoCFDelPaso.
void CombinarCostosConRiesgo(TGlobs& globs, TAdminEstados& cf, int32_t kpaso, int32_t desde, int32_t hasta);
