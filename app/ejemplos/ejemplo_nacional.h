// The national example (examples/ejemplo_nacional.sla) for tests, benchmarks and the data tool:
// its hourly files written beside a copy of the case (the southern demand hour by hour, the wind
// and sun series and their model), its RAW network and the gas demand's file copied beside it, and
// the short variant (few steps, coarse grids, few chronicles) made by text edits of the full case.
#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "model/uarchivoseguro.h"
#include "model/ufechas.h"
#include "ejemplos/datos_horarios.h"
#include "ejemplos/series_renovables.h"

namespace ejemplo_nacional {

inline constexpr const char* kCaso = "ejemplo_nacional.sla";

// The southern demand hour by hour from 2025-01-01 to 2026-01-31: a daily shape over a seasonal
// swing, lower on weekends.
inline void EscribirDemandaSur(const std::string& carpeta) {
  const double ini = EncodeDate(2025, 1, 1), fin = EncodeDate(2026, 1, 31);
  datos_horarios::EscribirDias(carpeta + "/ejemplo_nacional_demanda_sur.bin", ini, fin, [](size_t h) {
    const double hora = static_cast<double>(h % 24), dia = static_cast<double>(h / 24);
    const double diaria = std::sin((hora - 6.0) / 24.0 * 2.0 * M_PI);
    return 520.0 + 90.0 * diaria + 60.0 * std::cos(dia / 365.0 * 2.0 * M_PI) + (h % 168 >= 120 ? -50.0 : 0.0);
  });
}

inline std::string LeerTexto(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("no se puede abrir " + p.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file the case reads, written into carpeta (the examples folder is ejemplos).
inline void EscribirDatos(const std::string& ejemplos, const std::string& carpeta) {
  std::filesystem::create_directories(carpeta);
  EscribirDemandaSur(carpeta);
  series_renovables::EscribirSeriesEjemploRenovables(carpeta);
  for (const char* f : {"ejemplo_nacional.raw", "ejemplo_gas_industria.bin"})
    if (std::filesystem::path(ejemplos) / f != std::filesystem::path(carpeta) / f)
      EscribirArchivoPorTemporal(carpeta + "/" + f, LeerTexto(std::filesystem::path(ejemplos) / f));
}

inline void Reemplazar(std::string& s, const std::string& a, const std::string& b, bool todos = false) {
  size_t p = s.find(a);
  if (p == std::string::npos) throw std::runtime_error("sin el texto " + a);
  while (p != std::string::npos) {
    s.replace(p, a.size(), b);
    if (!todos) break;
    p = s.find(a, p + b.size());
  }
}

// Every value of the key (written "clave= valor;") set to valor; the key must be there.
inline void Fijar(std::string& t, const std::string& clave, const std::string& valor) {
  size_t p = t.find(clave);
  if (p == std::string::npos) throw std::runtime_error("sin el texto " + clave);
  for (; p != std::string::npos; p = t.find(clave, p + 1)) {
    const size_t q = t.find(';', p);
    t.replace(p, q - p, clave + valor);
  }
}

// The short variant: weekly steps to 2025-01-21 (2 steps), 1 chronicle in optimisation and 3 in
// simulation, one dispatch per step (no second dispatch after the load flow), and every state
// variable on its coarsest grid (256 points of stores times 24 unit states). Each step LP takes milliseconds on the dense
// tableau, so the optimisation's cost is points x chronicles x dispatches per step.
inline std::string VarianteCorta(std::string t) {
  Fijar(t, "fechaFinSim= ", "2025-01-21");
  Fijar(t, "fechaFinOpt= ", "2025-01-21");
  Fijar(t, "NCronicasSim= ", "3");
  Fijar(t, "NCronicasOpt= ", "1");
  Fijar(t, "NMAX_ITERACIONESDELPASO_OPT= ", "1");
  Fijar(t, "NMAX_ITERACIONESDELPASO_SIM= ", "1");
  for (const char* clave : {"NDisc= ", "NDiscH= ", "nDiscDE= ", "NPuntos_EA= ", "Ndiscret= "}) Fijar(t, clave, "2");
  return t;
}

// A copy of the case (full or short) with its data in carpeta; returns the case file's path.
inline std::string Copiar(const std::string& ejemplos, const std::string& carpeta, const std::string& nombre,
                          bool corta) {
  EscribirDatos(ejemplos, carpeta);
  std::string t = LeerTexto(std::filesystem::path(ejemplos) / kCaso);
  if (corta) t = VarianteCorta(std::move(t));
  const std::string destino = carpeta + "/" + nombre + ".sla";
  EscribirArchivoPorTemporal(destino, t);
  return destino;
}

}  // namespace ejemplo_nacional
