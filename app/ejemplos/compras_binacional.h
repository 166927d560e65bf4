// The maker of the hourly purchases of the binational example (examples/ejemplo_binacional.sla):
// five years of the partner's hourly purchases [MW], an evening shape plus a first-order Gaussian
// draw with a fixed seed, floored at 0 and capped at 40, and the hourly model fitted to them.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ejemplos/series_horarias.h"

namespace compras_binacional {

inline constexpr const char* kArchivoSeries = "ejemplo_binacional_compras.txt";
inline constexpr const char* kArchivoModelo = "ejemplo_binacional_compras_cegh.txt";
inline constexpr int kAnioInicial = 2020, kAnios = 5;
inline constexpr double kRho = 0.85;  // hourly autocorrelation of the draws

inline std::vector<series_horarias::TSerie> Registros() {
  std::vector<series_horarias::TSerie> s{{"P", std::vector<double>(static_cast<size_t>(kAnios) * 8760)}};
  series_horarias::TNormal normal(20250229);
  const double c = std::sqrt(1.0 - kRho * kRho);
  double z = 0.0;
  for (size_t t = 0; t < s[0].valores.size(); ++t) {
    z = kRho * z + c * normal();
    const double h = static_cast<double>(t % 24);
    // More in the evening (peak at 20 h), little at dawn.
    const double forma = 14.0 + 10.0 * std::cos(2.0 * M_PI * (h - 20.0) / 24.0);
    s[0].valores[t] = std::clamp(forma + 7.0 * z, 0.0, 40.0);
  }
  return s;
}

inline void EscribirComprasEjemploBinacional(const std::string& carpeta) {
  series_horarias::Escribir(carpeta, kArchivoSeries, kArchivoModelo, Registros(), kAnioInicial,
                            "compras horarias del socio del ejemplo binacional", kRho);
}

}  // namespace compras_binacional
