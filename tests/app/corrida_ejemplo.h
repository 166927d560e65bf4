// Running an example case through the batch program in a test: a copy of the case in a scratch
// folder, the run with its words and captured output, the output folder, and the results files
// read as chronicles of steps with their columns by name.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "app/uCorridaBatch.h"
#include "tests/carpeta_pruebas.h"

namespace corrida_ejemplo {

namespace fs = std::filesystem;

inline const fs::path& CarpetaEjemplos() {
  static const fs::path p = fs::path(TARVEX_FIXTURES) / ".." / ".." / "examples";
  return p;
}

// <temp>/<prefijo>_<pid>, shared by the copies of one test program; with a `caso`,
// <temp>/<prefijo>_<pid>_<caso>, emptied first so that no earlier run's files are read.
inline fs::path CarpetaDePrueba(const std::string& prefijo, const std::string& caso = {}) {
  fs::path dir = CarpetaDePruebas() / (prefijo + "_" + std::to_string(getpid()));
  if (!caso.empty()) {
    dir += "_" + caso;
    fs::remove_all(dir);
  }
  fs::create_directories(dir);
  return dir;
}

inline std::string LeerTexto(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void EscribirTexto(const fs::path& p, const std::string& t) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << t;
}

// Replaces the first `a`: a case without it is a fault of the test.
inline void Reemplazar(std::string& texto, const std::string& a, const std::string& b) {
  const size_t p = texto.find(a);
  if (p == std::string::npos) throw std::runtime_error("sin " + a);
  texto.replace(p, a.size(), b);
}

// Writes `origen` as <dir>/<nombre>.sla, edited by `cambiar` when given; the path of the copy.
inline std::string CopiarCaso(const fs::path& origen, const fs::path& dir, const std::string& nombre,
                              const std::function<void(std::string&)>& cambiar = nullptr) {
  std::string texto = LeerTexto(origen);
  if (cambiar) cambiar(texto);
  const fs::path destino = dir / (nombre + ".sla");
  std::ofstream(destino, std::ios::binary) << texto;
  return destino.string();
}

// Replaces the first occurrence of a key's line (the text up to ";" after "clave= ").
inline std::string ConClave(std::string texto, const std::string& clave, const std::string& valor) {
  const std::string k = " " + clave + "= ";
  const size_t p = texto.find(k);
  if (p == std::string::npos) throw std::runtime_error("sin la clave " + clave);
  const size_t fin = texto.find(";\n", p);
  return texto.replace(p + k.size(), fin - p - k.size(), valor);
}

struct Cambio {
  std::string clave, valor;
};

// `origen` with these keys changed, alone as <dir>/<nombre>.sla (the folder emptied first).
inline std::string CasoConCambios(const fs::path& origen, const fs::path& dir, const std::string& nombre,
                                  const std::vector<Cambio>& cambios) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  return CopiarCaso(origen, dir, nombre, [&cambios](std::string& t) {
    for (const Cambio& c : cambios) t = ConClave(t, c.clave, c.valor);
  });
}

// The output folder named by the run's "Resultados en: " line (empty when there is none).
inline std::string CarpetaDeResultados(const std::string& out) {
  const auto p = out.find("Resultados en: ");
  if (p == std::string::npos) return {};
  std::string c = out.substr(p + 15);
  while (!c.empty() && (c.back() == '\n' || c.back() == '\r')) c.pop_back();
  return c;
}

// The run's figures: the text from the expected value to the output folder's line.
inline std::string Cifras(const std::string& out) {
  const auto p = out.find("CF_VE[MUSD]: ");
  const auto q = out.find("Resultados en: ");
  return p == std::string::npos ? out : out.substr(p, q - p);
}

struct Salida {
  int codigo = 0;
  std::string out, err, carpeta;
  std::string consola;  // what the run printed to the console (its alerts among it)
};

// The batch program with these words; what it prints to the console is kept apart.
inline Salida Correr(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  testing::internal::CaptureStdout();
  Salida s;
  s.codigo = EjecutarCorridaBatch(args, out, err);
  s.consola = testing::internal::GetCapturedStdout();
  s.out = out.str();
  s.err = err.str();
  s.carpeta = CarpetaDeResultados(s.out);
  return s;
}

inline std::vector<std::string> Partir(const std::string& linea) {
  std::vector<std::string> v;
  std::string x;
  std::istringstream in(linea);
  while (std::getline(in, x, '\t')) v.push_back(x);
  return v;
}

// The results files (quoral_*) of an output folder, in the order the folder lists them.
inline std::vector<fs::path> ArchivosQuoral(const std::string& carpeta) {
  std::vector<fs::path> v;
  for (const auto& e : fs::directory_iterator(carpeta))
    if (e.path().filename().string().rfind("quoral_", 0) == 0) v.push_back(e.path());
  return v;
}

// A chronicle of a results file: its four header rows (owner, unit, name, block) and one row of
// values per step; the first value is the step's number, the second (its date) 0.
struct Cronica {
  int numero = 0;
  std::vector<std::string> duenos, unidades, nombres, postes;
  std::vector<std::vector<double>> filas;
};

struct ArchivoDeResultados {
  std::vector<double> durpos;
  std::vector<Cronica> cronicas;
};

inline ArchivoDeResultados LeerResultados(const fs::path& archivo) {
  std::ifstream in(archivo, std::ios::binary);
  ArchivoDeResultados r;
  auto linea = [&in](std::string& l) {
    if (!std::getline(in, l)) return false;
    if (!l.empty() && l.back() == '\r') l.pop_back();
    return true;
  };
  for (std::string l; linea(l);) {
    const auto c = Partir(l);
    if (!c.empty() && c[0] == "DurPos[h]:")
      for (size_t k = 1; k < c.size(); ++k) r.durpos.push_back(std::stod(c[k]));
    if (!c.empty() && c[0] == "CRONICA:") {
      Cronica& cr = r.cronicas.emplace_back();
      cr.numero = c.size() > 1 ? std::stoi(c[1]) : 0;
      for (auto* cab : {&cr.duenos, &cr.unidades, &cr.nombres, &cr.postes})
        if (linea(l)) *cab = Partir(l);
      continue;
    }
    if (r.cronicas.empty() || l.empty() || !std::isdigit(static_cast<unsigned char>(l[0]))) continue;
    std::vector<double> fila(c.size(), 0.0);
    fila[0] = std::stod(c[0]);
    for (size_t j = 2; j < c.size(); ++j) fila[j] = std::stod(c[j]);
    r.cronicas.back().filas.push_back(std::move(fila));
  }
  return r;
}

// Values by chronicle, step and "owner/name" column.
struct ResultadosPorColumna {
  std::map<std::string, size_t> columna;
  std::vector<std::vector<std::vector<double>>> cronicas;  // [chronicle][step][column]

  explicit ResultadosPorColumna(const fs::path& archivo) {
    for (Cronica& c : LeerResultados(archivo).cronicas) {
      columna.clear();
      for (size_t j = 2; j < c.duenos.size() && j < c.nombres.size(); ++j) columna[c.duenos[j] + "/" + c.nombres[j]] = j;
      cronicas.push_back(std::move(c.filas));
    }
  }

  double v(size_t c, size_t p, const std::string& clave) const {
    const auto it = columna.find(clave);
    if (it == columna.end()) throw std::runtime_error("sin columna " + clave);
    return cronicas[c][p][it->second];
  }
};

// The steps of every chronicle as "owner.name" -> value, the units by the same names, and the
// blocks' durations.
struct ResultadosPorNombre {
  std::vector<double> durpos;
  std::map<std::string, std::string> unidades;
  std::vector<std::vector<std::map<std::string, double>>> cronicas;

  explicit ResultadosPorNombre(const fs::path& archivo) {
    const ArchivoDeResultados a = LeerResultados(archivo);
    durpos = a.durpos;
    for (const Cronica& c : a.cronicas) {
      for (size_t k = 2; k < c.nombres.size() && k < c.unidades.size(); ++k)
        unidades[c.duenos[k] + "." + c.nombres[k]] = c.unidades[k];
      auto& pasos = cronicas.emplace_back();
      for (const auto& fila : c.filas) {
        auto& paso = pasos.emplace_back();
        for (size_t k = 2; k < fila.size() && k < c.nombres.size(); ++k) paso[c.duenos[k] + "." + c.nombres[k]] = fila[k];
      }
    }
  }
};

// A simulated step: (actor, variable, block) -> value; block vectors are written one column per
// block, named <variable>_P<block>, and are found here by <variable> and the block.
using Clave = std::tuple<std::string, std::string, int>;
struct Paso {
  int cronica = 0, paso = 0;
  std::map<Clave, double> v;
  double operator()(const std::string& a, const std::string& var, int k = 0) const {
    auto it = v.find({a, var, k});
    if (it == v.end()) ADD_FAILURE() << "sin columna " << a << "." << var << "[" << k << "]";
    return it == v.end() ? 0.0 : it->second;
  }
};

// Every step of every results file of an output folder.
inline std::vector<Paso> PasosDeLaCarpeta(const std::string& carpeta) {
  std::vector<Paso> pasos;
  for (const fs::path& archivo : ArchivosQuoral(carpeta))
    for (const Cronica& c : LeerResultados(archivo).cronicas)
      for (const auto& fila : c.filas) {
        Paso& p = pasos.emplace_back();
        p.cronica = c.numero;
        p.paso = static_cast<int>(fila[0]);
        for (size_t j = 2; j < fila.size() && j < c.postes.size(); ++j) {
          const int k = c.postes[j].empty() ? 0 : std::atoi(c.postes[j].c_str());
          std::string var = c.nombres[j];
          const std::string sufijo = "_P" + std::to_string(k);
          if (k > 0 && var.size() > sufijo.size() && var.compare(var.size() - sufijo.size(), sufijo.size(), sufijo) == 0)
            var.resize(var.size() - sufijo.size());
          p.v[{c.duenos[j], var, k}] = fila[j];
        }
      }
  return pasos;
}

}  // namespace corrida_ejemplo
