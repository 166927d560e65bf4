/*
 * Converts the parameter records of a controller to one flat vector and back. Counting, packing
 * and unpacking all walk the records from index 1, continuous slopes before discrete changes, so a
 * change of order in one must be made in the others.
 */
#include "state/ucontroladordeterministico.h"

#include <stdexcept>
#include <string>

TControladorDeterministico::TControladorDeterministico(NInt n, NInt m, NInt nRegistros) {
  // A negative count cast to size_t would be huge, so it reserves nothing.
  registros.reserve(nRegistros > 0 ? static_cast<size_t>(nRegistros) : 0);
  for (NInt k = 0; k < nRegistros; ++k) registros.push_back(std::make_unique<TGradInfo>(n, m));
}

size_t TControladorDeterministico::NParametros() const {
  size_t n = 0;
  for (size_t k = 1; k < registros.size(); ++k)
    n += registros[k]->dCostoContinuas.size() + registros[k]->dCostoDiscretas.size();
  return n;
}

void TControladorDeterministico::ParametrosAVector(TDAofNReal& x) const {
  x.clear();
  x.reserve(NParametros());
  for (size_t k = 1; k < registros.size(); ++k) {
    const TGradInfo& g = *registros[k];
    x.insert(x.end(), g.dCostoContinuas.begin(), g.dCostoContinuas.end());
    x.insert(x.end(), g.dCostoDiscretas.begin(), g.dCostoDiscretas.end());
  }
}

void TControladorDeterministico::VectorAParametros(const TDAofNReal& x) {
  // Checked before the first write, so a wrong length leaves the records as they were.
  if (x.size() != NParametros())
    throw std::invalid_argument("TControladorDeterministico.VectorAParametros: se esperaban " +
                                std::to_string(NParametros()) + " parámetros y el vector tiene " +
                                std::to_string(x.size()));
  size_t i = 0;
  for (size_t k = 1; k < registros.size(); ++k) {
    TGradInfo& g = *registros[k];
    for (NReal& d : g.dCostoContinuas) d = x[i++];
    for (NReal& d : g.dCostoDiscretas) d = x[i++];
  }
}
