#include "engine/ucachesolvers.h"

TCacheSolvers::TCacheSolvers(size_t capacidad_) : capacidad(capacidad_) { guardados.reserve(capacidad + 1); }

void TCacheSolvers::FijarCapacidad(size_t c) {
  capacidad = c;
  guardados.reserve(capacidad + 1);
  while (guardados.size() > capacidad) guardados.erase(guardados.begin());
}

std::unique_ptr<TMIPSimplex> TCacheSolvers::Intercambiar(std::unique_ptr<TMIPSimplex> actual, int32_t nf, int32_t nc,
                                                         int32_t nEnteras) {
  std::unique_ptr<TMIPSimplex> hallado;
  for (size_t i = 0; i < guardados.size(); ++i) {
    const TMIPSimplex& s = *guardados[i];
    if (s.nf == nf && s.nc == nc && s.NEnteras == nEnteras) {
      hallado = std::move(guardados[i]);
      guardados.erase(guardados.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  if (actual && capacidad > 0) {
    if (guardados.size() >= capacidad) guardados.erase(guardados.begin());
    guardados.push_back(std::move(actual));
  }
  return hallado;
}
