// The maker of the hourly series of the renewables example (examples/ejemplo_renovables.sla):
// five years of hourly records of wind speed, clearness index, the wind's two velocity components
// and the solar-thermal power of one unit, each a daily shape plus a random draw (a Gaussian
// first-order filter with a fixed seed), and the hourly synthetic-series model fitted to them (one
// deformer per hour of the day, made of the records' quantiles at that hour). The case replays the
// records when it simulates and draws from the model when it optimises.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "ejemplos/series_horarias.h"

namespace series_renovables {

inline constexpr const char* kArchivoSeries = "ejemplo_renovables_series.txt";
inline constexpr const char* kArchivoModelo = "ejemplo_renovables_cegh.txt";
inline constexpr int kSeries = 5;
inline constexpr std::array<const char*, kSeries> kNombres = {"v", "kt", "vx", "vy", "st"};
inline constexpr int kAnioInicial = 2020, kAnios = 5, kHoras = kAnios * 8760;
inline constexpr double kRho = 0.9;  // hourly autocorrelation of the Gaussian draws

// The records: valores[s][t] for series s at hour t from 1 January of the first year.
inline std::vector<std::vector<double>> Registros() {
  std::vector<std::vector<double>> v(kSeries, std::vector<double>(kHoras));
  series_horarias::TNormal normal(20250101);
  std::array<double, kSeries> z{};
  const double c = std::sqrt(1.0 - kRho * kRho);
  for (int t = 0; t < kHoras; ++t) {
    for (double& zi : z) zi = kRho * zi + c * normal();
    const double h = t % 24;
    // Wind speed [m/s]: stronger at night.
    v[0][t] = std::max(0.0, 7.5 + 2.0 * std::cos(2.0 * M_PI * (h - 3.0) / 24.0) + 3.0 * z[0]);
    // Clearness index: clearer at midday.
    v[1][t] = std::clamp(0.5 + 0.1 * std::sin(2.0 * M_PI * (h - 6.0) / 24.0) + 0.15 * z[1], 0.05, 0.85);
    // Velocity components [m/s]: mostly from the east, turning with the day.
    const double w = std::max(0.0, 6.5 + 2.0 * std::cos(2.0 * M_PI * (h - 2.0) / 24.0) + 2.5 * z[2]);
    const double ang = M_PI + 0.6 * std::sin(2.0 * M_PI * h / 24.0) + 0.5 * z[3];
    v[2][t] = w * std::cos(ang);
    v[3][t] = w * std::sin(ang);
    // Solar-thermal power of one unit [MW]: daylight hours times a cloud draw.
    const double sol = std::max(0.0, std::sin(M_PI * (h - 6.0) / 12.0));
    v[4][t] = 40.0 * sol * std::clamp(0.75 + 0.25 * z[4], 0.0, 1.0);
  }
  return v;
}

// Writes the records and the model into carpeta (beside a copy of the case).
inline void EscribirSeriesEjemploRenovables(const std::string& carpeta) {
  auto v = Registros();
  std::vector<series_horarias::TSerie> s;
  for (int i = 0; i < kSeries; ++i) s.push_back({kNombres[static_cast<size_t>(i)], std::move(v[static_cast<size_t>(i)])});
  series_horarias::Escribir(carpeta, kArchivoSeries, kArchivoModelo, s, kAnioInicial, "modelo del ejemplo de renovables",
                            kRho);
}

}  // namespace series_renovables
