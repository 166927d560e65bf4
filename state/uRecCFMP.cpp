/*
 * Scans the planes once, keeping the greatest value; the strict comparison makes an earlier plane
 * win a tie, and ganador points into the list's own storage.
 */
#include "state/uRecCFMP.h"

#include <stdexcept>

NReal TListaRecCFMP::CFMax(NReal a, NReal b, NReal c, NReal d, const TRecCFMP*& ganador) const {
  if (items.empty()) throw std::runtime_error("TListaRecCFMP.CFMax: lista de planos vacía");
  ganador = items[0].get();
  NReal mejor = ganador->Valor(a, b, c, d);
  for (size_t k = 1; k < items.size(); ++k) {
    NReal v = items[k]->Valor(a, b, c, d);
    if (v > mejor) {
      mejor = v;
      ganador = items[k].get();
    }
  }
  return mejor;
}
