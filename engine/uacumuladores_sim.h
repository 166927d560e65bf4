// Cost accumulators of a simulation: the present values of every chronicle, the expected cost,
// the 5% value-at-risk and conditional value-at-risk over the chronicles, and the statistics file.
//
// Only chronicles that ran to their last step count: a stopped simulation leaves the chronicle it
// was in and those never started out of every figure, and its report says so in a last line.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "numerics/xmatdefs.h"

class TGlobs;

class TAcumuladores_Sim {
 public:
  TAcumuladores_Sim(TGlobs* globs_, int32_t NCronicas_);

  TGlobs* globs;  // not owned; tasaDeActualizacion goes into the report
  int32_t NCronicas;
  // Entry i belongs to chronicle i + 1. USD, present values.
  TDAofNReal costo;         // cdp + CF
  TDAofNReal costoAux;      // cdp + CFaux (0 without an auxiliary table)
  TDAofNReal costoDirecto;  // cdp
  TDAofNReal utilidad;
  TDAofNReal CFfinal;
  TDAofNReal CFauxFinal;
  // 1 once the chronicle ran all its steps; each worker writes only its own chronicles' entries.
  TDAOfBoolean completa;

  // Values of chronicle index i (kcronica - 1): direct cost, direct utility and the discounted
  // future cost of the state reached; costo = costoDirecto + CFfinal.
  void AcumularCronica(int32_t i, NReal costoDirecto_, NReal utilidad_, NReal CFfinal_, bool completa_);
  // The same with the auxiliary table; costoAux = costoDirecto + CFauxFinal.
  void AcumularCronicaAux(int32_t i, NReal CFauxFinal_);

  int32_t NCronicasCompletas() const;
  // Some chronicle of the run did not complete (the figures cover only those that did).
  bool Parcial() const { return NCronicasCompletas() < NCronicas; }

  // MUSD over the completed chronicles; 0 when none completed.
  NReal CostoEsperado();
  // Both sort costo in increasing order (in place when every chronicle completed).
  NReal CostoVaR(NReal x);
  NReal CostoCVaR(NReal x);
  void CalcularIndicadores(NReal& ve, NReal& VaR, NReal& CVaR);

  // Writes the statistics file; returns the expected cost in MUSD (0 without completed chronicle).
  NReal EscribirReporte(const std::string& archivo);
  // The report's text, as EscribirReporte writes it.
  std::string TextoReporte();

  void Free();

 private:
  // The values of `a` of the completed chronicles, in chronicle order; `a` itself when all did.
  std::span<NReal> completos(TDAofNReal& a, TDAofNReal& copia) const;
};

// Quantile at 1 - x of increasing values, interpolated between neighbours (0 for no values).
NReal ValorEnRiesgo(std::span<const NReal> ordenados, NReal x);
// Mean of the values from trunc((1 - x)(n - 1) + 0.499) on (0 for no values).
NReal ValorEnRiesgoCondicional(std::span<const NReal> ordenados, NReal x);
