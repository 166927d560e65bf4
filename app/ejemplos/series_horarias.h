// Makers of hourly series for example cases: a time-series file of records (hourly, from 1 January
// of a first year) and the hourly synthetic-series model fitted to them (24 periods, the hour of the
// day; one deformer per hour made of the records' quantiles at that hour; independent first-order
// filters, no reduced state). A case replays the records when it simulates
// (simularConDatosHistoricos) and draws from the model when it optimises.
//
// Each case writes its own records (a daily shape plus draws of TNormal with a fixed seed, so the
// files are the same on every machine) and passes them here.
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/uarchivoseguro.h"

namespace series_horarias {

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

// One named series of hourly records, valores[t] at hour t from 1 January of the first year.
struct TSerie {
  std::string nombre;
  std::vector<double> valores;
};

// The time-series file (hourly, one cycle a year). Every series has the same number of records.
inline std::string TextoSeries(const std::vector<TSerie>& s, int anioInicial) {
  const size_t n = s.empty() ? 0 : s[0].valores.size();
  std::string t = "VERSION_FORMATO_SERIES 1\n" + std::to_string(s.size()) + "\n" + std::to_string(anioInicial) +
                  " 1 1 0 0 0\n1\n" + std::to_string(n) + "\n8760\n" + std::string(s.size(), '.') + "\n";
  for (size_t j = 0; j < s.size(); ++j) t += std::string(j ? "\t" : "") + s[j].nombre;
  t += "\n";
  t.reserve(t.size() + n * (8 + 12 * s.size()));
  for (size_t k = 0; k < n; ++k) {
    t += std::to_string(k + 1);
    for (const TSerie& x : s) {
      t += '\t';
      numero(t, x.valores[k]);
    }
    t += '\n';
  }
  return t;
}

// The hourly model; rho is the filters' hourly autocorrelation (that of the records' draws).
inline std::string TextoModelo(const std::vector<TSerie>& s, const std::string& descripcion, double rho,
                               int nPuntosDeformador = 48) {
  const auto ns = std::to_string(s.size());
  std::string t = "VERSION_FORMATO_CEGH 1\n" + descripcion + "\nNSeries " + ns +
                  "\nNPeriodos 24\nNPuntosDeformador " + std::to_string(nPuntosDeformador) +
                  "\nDurPasoDeSorteoEnHoras 1\n";
  std::vector<double> m;
  for (size_t j = 0; j < s.size(); ++j) {
    const std::vector<double>& v = s[j].valores;
    t += std::string(j ? "\n" : "") + "Serie: " + s[j].nombre + "\n--\n";
    for (size_t p = 0; p < 24; ++p) {
      m.clear();
      for (size_t k = p; k < v.size(); k += 24) m.push_back(v[k]);
      std::sort(m.begin(), m.end());
      t += "p " + std::to_string(p);
      for (int i = 0; i < nPuntosDeformador; ++i) {
        const auto q = static_cast<size_t>((i + 0.5) / nPuntosDeformador * static_cast<double>(m.size()));
        t += ' ';
        numero(t, m[std::min(q, m.size() - 1)]);
      }
      t += "\n";
    }
  }
  t += "--\nNPares 1\n-- par\nnB " + ns + "\n--\nNCOLSA " + ns + "\ncolumnas\n--\n";
  for (size_t i = 0; i < s.size(); ++i) {
    t += "f " + std::to_string(i + 1) + " A";
    for (size_t j = 0; j < s.size(); ++j) {
      t += ' ';
      numero(t, i == j ? rho : 0.0, 6);
    }
    t += " B";
    for (size_t j = 0; j < s.size(); ++j) {
      t += ' ';
      numero(t, i == j ? std::sqrt(1.0 - rho * rho) : 0.0, 6);
    }
    t += "\n";
  }
  t += "--\n";
  return t;
}

// Writes both files into carpeta (normally beside a copy of the case, which names them bare).
inline void Escribir(const std::string& carpeta, const std::string& archivoSeries, const std::string& archivoModelo,
                     const std::vector<TSerie>& s, int anioInicial, const std::string& descripcion, double rho) {
  EscribirArchivoPorTemporal(carpeta + "/" + archivoSeries, TextoSeries(s, anioInicial));
  EscribirArchivoPorTemporal(carpeta + "/" + archivoModelo, TextoModelo(s, descripcion, rho));
}

}  // namespace series_horarias
