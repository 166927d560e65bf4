/*
 * Supplies the monitor base with a fallback name lookup and an error raiser, and orders event rows
 * by procedure number into a new vector.
 */
#include "monitors/uMonitores.h"

#include <stdexcept>

int32_t TMonitores::darRefProc(const std::string& nombreProc, TEventoOptSim) {
  throw std::logic_error(NombreClase() + ".darRefProc: operación abstracta (" + nombreProc + ")");
}

void TMonitores::errorProc(const std::string& prefijo, int32_t idProc) const {
  throw std::runtime_error(prefijo + NombreClase() + std::to_string(idProc));
}

TDAOfEventoProc SortTDAOfEventoByProc(const TDAOfEventoProc& eventos) {
  const size_t n = eventos.size();
  TDAOfEventoProc res(n);
  std::vector<uint8_t> puesto(n, 0);
  for (size_t k = 0; k < n; ++k) {
    size_t p = 0;
    while (p < n && puesto[p]) ++p;
    if (p >= n) throw std::logic_error("uMonitores- SortTDAOfEventoByProc - no encontró uno insertado.");
    size_t elegido = p;
    // The strict comparison keeps the earliest of equal numbers, so rows numbered 8, 1, 8 come out
    // as 1, first 8, second 8.
    for (size_t j = p + 1; j < n; ++j)
      if (!puesto[j] && eventos[j].idProc < eventos[elegido].idProc) elegido = j;
    res[k] = eventos[elegido];
    puesto[elegido] = 1;
  }
  return res;
}
