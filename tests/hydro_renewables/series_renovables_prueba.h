// The maker of the hourly series of the renewables example (examples/ejemplo_renovables.sla):
// five years of hourly records of wind speed, clearness index, the wind's two velocity components
// and the solar-thermal power of one unit, each a daily shape plus a random draw (a Gaussian
// first-order filter with a fixed seed), and the hourly synthetic-series model fitted to them (one
// deformer per hour of the day, made of the records' quantiles at that hour). The case replays the
// records when it simulates and draws from the model when it optimises.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/uarchivoseguro.h"

namespace series_renovables {

inline constexpr const char* kArchivoSeries = "ejemplo_renovables_series.txt";
inline constexpr const char* kArchivoModelo = "ejemplo_renovables_cegh.txt";
inline constexpr int kSeries = 5;
inline constexpr std::array<const char*, kSeries> kNombres = {"v", "kt", "vx", "vy", "st"};
inline constexpr int kAnioInicial = 2020, kAnios = 5, kHoras = kAnios * 8760;
inline constexpr double kRho = 0.9;  // hourly autocorrelation of the Gaussian draws
inline constexpr int kPuntosDeformador = 48;

inline void numero(std::string& t, double x, int decimales = 4) {
  char b[64];
  const auto r = std::to_chars(b, b + sizeof b, x, std::chars_format::fixed, decimales);
  t.append(b, r.ptr);
}

// Standard normal draws that depend only on the seed (the library's own normal distribution is not
// the same everywhere).
class TNormal {
 public:
  explicit TNormal(uint32_t semilla) : gen_(semilla) {}
  double operator()() {
    const double u1 = (static_cast<double>(gen_()) + 1.0) / 4294967297.0;
    const double u2 = static_cast<double>(gen_()) / 4294967296.0;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
  }

 private:
  std::mt19937 gen_;
};

// The records: valores[s][t] for series s at hour t from 1 January of the first year.
inline std::vector<std::vector<double>> Registros() {
  std::vector<std::vector<double>> v(kSeries, std::vector<double>(kHoras));
  TNormal normal(20250101);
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

// The time-series file of the records (hourly, one cycle a year).
inline std::string TextoSeries(const std::vector<std::vector<double>>& v) {
  std::string t = "VERSION_FORMATO_SERIES 1\n" + std::to_string(kSeries) + "\n" + std::to_string(kAnioInicial) +
                  " 1 1 0 0 0\n1\n" + std::to_string(kHoras) + "\n8760\n.....\n";
  for (int s = 0; s < kSeries; ++s) t += std::string(s ? "\t" : "") + kNombres[s];
  t += "\n";
  t.reserve(t.size() + static_cast<size_t>(kHoras) * 48);
  for (int k = 0; k < kHoras; ++k) {
    t += std::to_string(k + 1);
    for (int s = 0; s < kSeries; ++s) {
      t += '\t';
      numero(t, v[s][k]);
    }
    t += '\n';
  }
  return t;
}

// The hourly model: 24 periods (the hour of the day), deformers from the records' quantiles at
// that hour, independent first-order filters with the draws' autocorrelation, no reduced state.
inline std::string TextoModelo(const std::vector<std::vector<double>>& v) {
  std::string t = "VERSION_FORMATO_CEGH 1\nmodelo del ejemplo de renovables\nNSeries " + std::to_string(kSeries) +
                  "\nNPeriodos 24\nNPuntosDeformador " + std::to_string(kPuntosDeformador) +
                  "\nDurPasoDeSorteoEnHoras 1\n";
  std::vector<double> m;
  for (int s = 0; s < kSeries; ++s) {
    t += std::string(s ? "\n" : "") + "Serie: " + kNombres[s] + "\n--\n";
    for (int p = 0; p < 24; ++p) {
      m.clear();
      for (int k = p; k < kHoras; k += 24) m.push_back(v[s][k]);
      std::sort(m.begin(), m.end());
      t += "p " + std::to_string(p);
      for (int i = 0; i < kPuntosDeformador; ++i) {
        const auto j = static_cast<size_t>((i + 0.5) / kPuntosDeformador * static_cast<double>(m.size()));
        t += ' ';
        numero(t, m[std::min(j, m.size() - 1)]);
      }
      t += "\n";
    }
  }
  t += "--\nNPares 1\n-- par\nnB " + std::to_string(kSeries) + "\n--\nNCOLSA " + std::to_string(kSeries) +
       "\ncolumnas\n--\n";
  for (int i = 0; i < kSeries; ++i) {
    t += "f " + std::to_string(i + 1) + " A";
    for (int j = 0; j < kSeries; ++j) {
      t += ' ';
      numero(t, i == j ? kRho : 0.0, 6);
    }
    t += " B";
    for (int j = 0; j < kSeries; ++j) {
      t += ' ';
      numero(t, i == j ? std::sqrt(1.0 - kRho * kRho) : 0.0, 6);
    }
    t += "\n";
  }
  t += "--\n";
  return t;
}

// Writes both files into carpeta (beside a copy of the case).
inline void EscribirSeriesEjemploRenovables(const std::string& carpeta) {
  const auto v = Registros();
  EscribirArchivoPorTemporal(carpeta + "/" + kArchivoSeries, TextoSeries(v));
  EscribirArchivoPorTemporal(carpeta + "/" + kArchivoModelo, TextoModelo(v));
}

}  // namespace series_renovables
