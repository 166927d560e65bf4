// The maker of hourly data files for the tests and the example case: the header (first hour,
// start of the last day), then one little-endian 64-bit real per hour.
#pragma once

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "model/uarchivoseguro.h"
#include "model/ufechas.h"

namespace datos_horarios {

inline void Escribir(const std::string& archivo, double fechaInicial, double fechaFinal,
                     const std::vector<double>& valores) {
  std::string b(16 + 8 * valores.size(), '\0');
  std::memcpy(b.data(), &fechaInicial, 8);
  std::memcpy(b.data() + 8, &fechaFinal, 8);
  if (!valores.empty()) std::memcpy(b.data() + 16, valores.data(), 8 * valores.size());
  EscribirArchivoPorTemporal(archivo, b);
}

// Whole days from the first hour dia0 to the end of diaFinal, value f(hour index).
template <class F>
void EscribirDias(const std::string& archivo, double dia0, double diaFinal, F f) {
  const auto n = static_cast<size_t>(std::llround((diaFinal + 1 - dia0) * 24));
  std::vector<double> v(n);
  for (size_t h = 0; h < n; ++h) v[h] = f(h);
  Escribir(archivo, dia0, diaFinal, v);
}

// The hourly demand of the example case examples/ejemplo_red.sla ("ejemplo_red_demanda_sur.bin"
// beside the case): from 2025-01-01 to 2025-07-15, a daily shape over a slow seasonal swing.
inline void EscribirDemandaEjemploRed(const std::string& carpeta) {
  const double ini = EncodeDate(2025, 1, 1), fin = EncodeDate(2025, 7, 15);
  EscribirDias(carpeta + "/ejemplo_red_demanda_sur.bin", ini, fin, [](size_t h) {
    const double hora = static_cast<double>(h % 24), dia = static_cast<double>(h / 24);
    const double diaria = std::sin((hora - 6.0) / 24.0 * 2.0 * M_PI);
    return 520.0 + 90.0 * diaria + 60.0 * std::cos(dia / 365.0 * 2.0 * M_PI) + (h % 168 >= 120 ? -50.0 : 0.0);
  });
}

// The base year of the fuel demand of examples/ejemplo_gas.sla ("ejemplo_gas_industria.bin",
// committed beside the case): the header (2023-01-01, 2024-01-01), then 8784 hourly values of an
// industrial gas use, 100 plus a seasonal swing of 30 peaking on day 180 and a daily swing of 10
// peaking at 14:00. The sum runs left to right without fused multiply-adds, as the file was made.
inline void EscribirIndustriaEjemploGas(const std::string& archivo) {
  std::vector<double> v(8784);
  for (size_t h = 0; h < v.size(); ++h) {
    const double dia = static_cast<double>(h / 24), hora = static_cast<double>(h % 24);
    const double estacional = std::cos(2.0 * M_PI * ((dia - 180.0) / 366.0));
    const double diaria = std::sin(2.0 * M_PI * ((hora - 8.0) / 24.0));
    v[h] = 100.0 + 30.0 * estacional + 10.0 * diaria;
  }
  Escribir(archivo, EncodeDate(2023, 1, 1), EncodeDate(2024, 1, 1), v);
}

}  // namespace datos_horarios
