// Deterministic controller: one record of parameters per time point, which the future-cost table
// answers from in its deterministic mode. The run engine's deterministic search fills the records.
#pragma once

#include <memory>
#include <vector>

#include "numerics/xmatdefs.h"

class TGradInfo {
 public:
  NReal valorCF = 0.0;             // future cost of the record's time point
  TDAofNReal dCostoContinuas;      // slope per continuous variable
  TDAofNReal dCostoDiscretas;      // change of future cost per discrete variable
  TDAofNReal xContinuas;           // kept by the run engine; not read by the table
  TDAofNInt xDiscretas;            // kept by the run engine; not read by the table

  TGradInfo(NInt n, NInt m)
      : dCostoContinuas(static_cast<size_t>(n), 0.0),
        dCostoDiscretas(static_cast<size_t>(m), 0.0),
        xContinuas(static_cast<size_t>(n), 0.0),
        xDiscretas(static_cast<size_t>(m), 0) {}
};

using TDAOfGradInfo = std::vector<std::unique_ptr<TGradInfo>>;

class TControladorDeterministico {
 public:
  TDAOfGradInfo registros;

  TControladorDeterministico(NInt n, NInt m, NInt nRegistros);
  virtual ~TControladorDeterministico() = default;

  // The parameters of records 1 .. last (record 0 is never tuned), in record order: each record's
  // slopes per continuous variable, then its changes per discrete variable.
  void ParametrosAVector(TDAofNReal& x) const;
  // Unpacks a vector of that layout into the records; raises when its length is another.
  void VectorAParametros(const TDAofNReal& x);
  size_t NParametros() const;
};
