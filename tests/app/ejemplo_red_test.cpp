// The two-node example under examples/ run by the batch program: optimised and simulated with one
// and with several threads (same figures); its results files close the energy balance of every
// node and block of every simulated step, keep every link within its capacity and the loan
// contract's credit within its range.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/uCorridaBatch.h"
#include "tests/actors/datos_horarios_prueba.h"

namespace fs = std::filesystem;

namespace {

const std::string kEjemplo = std::string(TARVEX_FIXTURES) + "/../../examples/ejemplo_red.sla";

// A copy of the example and its hourly file in a folder of the test's own.
// cambiar, when given, edits the case's text first.
std::string copiaDelEjemplo(const std::string& nombre, void (*cambiar)(std::string&) = nullptr) {
  const fs::path dir = fs::temp_directory_path() / ("tarvex_red_" + std::to_string(getpid()) + "_" + nombre);
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path destino = dir / (nombre + ".sla");
  std::ifstream in(kEjemplo, std::ios::binary);
  std::string texto((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (cambiar != nullptr) cambiar(texto);
  std::ofstream(destino, std::ios::binary) << texto;
  datos_horarios::EscribirDemandaEjemploRed(dir.string());
  return destino.string();
}

void reemplazar(std::string& s, const std::string& a, const std::string& b, size_t desde = 0) {
  const size_t p = s.find(a, desde);
  ASSERT_NE(p, std::string::npos) << a;
  s.replace(p, a.size(), b);
}

// The link SurNorte becomes a link whose disconnection the optimiser schedules (1 step of
// notice, 2 out, 1 before a new scheduling), and disconnecting pays.
void conSalidaProgramable(std::string& t) {
  const size_t n = t.find("nombre= SurNorte;");
  ASSERT_NE(n, std::string::npos);
  const size_t ini = t.rfind(":= <+TArco>", n);
  reemplazar(t, ":= <+TArco>", ":= <+TArcoConSalidaProgramable>", ini);
  reemplazar(t, ":= <+TFichaArco>", ":= <+TFichaArcoConSalidaProgramable>", ini);
  reemplazar(t, "PagoPorDisponibilidad_USD_MWh= 0;\n        <-TFichaArco>;",
             "PagoPorDisponibilidad_USD_MWh= 0;\n          NPasosDePreAviso= 1;\n          NPasosDeDesconexion= 2;\n"
             "          NPasosAntesNuevaProg= 1;\n          CostoPorDesconexion= -200000;\n"
             "        <-TFichaArcoConSalidaProgramable>;",
             ini);
  reemplazar(t, "Condicion_nombreBorne= ;\n    <-TArco>;",
             "Condicion_nombreBorne= ;\n      X_Desc_Ini= 0;\n    <-TArcoConSalidaProgramable>;", ini);
}

struct Salida {
  int codigo;
  std::string out, err;
};

Salida correr(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  testing::internal::CaptureStdout();
  const int c = EjecutarCorridaBatch(args, out, err);
  (void)testing::internal::GetCapturedStdout();
  return {c, out.str(), err.str()};
}

std::string carpetaDeResultados(const std::string& out) {
  const auto p = out.find("Resultados en: ");
  if (p == std::string::npos) return {};
  std::string c = out.substr(p + 15);
  c.pop_back();
  return c;
}

std::vector<std::string> partir(const std::string& linea) {
  std::vector<std::string> r;
  std::string c;
  std::istringstream s(linea);
  while (std::getline(s, c, '\t')) r.push_back(c);
  return r;
}

// The simulated steps of a results file: one map (actor, variable, element) -> value per step.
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

std::vector<Paso> leerResultados(const fs::path& archivo) {
  std::ifstream f(archivo, std::ios::binary);
  std::vector<Paso> pasos;
  std::vector<std::string> linea, filas[4];
  std::string l;
  int cronica = 0, fila = 0;
  while (std::getline(f, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    linea = partir(l);
    if (linea.empty()) continue;
    if (linea[0] == "CRONICA:") {
      cronica = std::stoi(linea[1]);
      fila = 0;
    } else if (linea[0] == "-" && fila < 3) {
      filas[fila++] = linea;
    } else if (linea[0] == "Paso") {
      filas[3] = linea;
      fila = 4;
    } else if (fila == 4 && linea.size() == filas[3].size() && std::isdigit(static_cast<unsigned char>(linea[0][0]))) {
      Paso p;
      p.cronica = cronica;
      p.paso = std::stoi(linea[0]);
      for (size_t j = 2; j < linea.size(); ++j) {
        const int k = filas[3][j].empty() ? 0 : std::atoi(filas[3][j].c_str());
        // Block vectors are written one column per block, named <variable>_P<block>.
        std::string var = filas[2][j];
        const std::string sufijo = "_P" + std::to_string(k);
        if (k > 0 && var.size() > sufijo.size() && var.compare(var.size() - sufijo.size(), sufijo.size(), sufijo) == 0)
          var.resize(var.size() - sufijo.size());
        p.v[{filas[0][j], var, k}] = std::strtod(linea[j].c_str(), nullptr);
      }
      pasos.push_back(std::move(p));
    }
  }
  return pasos;
}

std::vector<Paso> leerTodos(const std::string& carpeta) {
  std::vector<Paso> todos;
  for (const auto& e : fs::directory_iterator(carpeta))
    if (e.path().filename().string().rfind("quoral_", 0) == 0)
      for (Paso& p : leerResultados(e.path())) todos.push_back(std::move(p));
  return todos;
}

std::string cifras(const std::string& out) {
  const auto a = out.find("CF_VE[MUSD]: ");
  const auto b = out.find("Resultados en: ");
  return a == std::string::npos || b == std::string::npos ? std::string() : out.substr(a, b - a);
}

// Every simulated step of the example, as the results files give them.
void revisarPasos(const std::vector<Paso>& pasos, int nPostes) {
  struct Arco {
    const char* nombre;
    const char* a;
    const char* b;
    double rendimiento, pmax;
  };
  const Arco arcos[] = {{"NorteSur", "Norte", "Sur", 0.97, 250}, {"SurNorte", "Sur", "Norte", 0.96, 150}};
  const std::map<std::string, std::vector<const char*>> actores = {
      {"Norte", {"TermoNorte", "DemNorte", "Spot"}},
      {"Sur", {"TermoSur", "PicoSur", "DemSur", "Prestamo", "Gestionable"}}};
  double flujo = 0, gestionado = 0, importado = 0, devuelto = 0, spot = 0;
  for (const Paso& p : pasos) {
    SCOPED_TRACE("cronica " + std::to_string(p.cronica) + ", paso " + std::to_string(p.paso));
    for (int k = 1; k <= nPostes; ++k) {
      for (const auto& [nodo, lista] : actores) {
        double balance = 0, escala = 1;
        for (const char* a : lista) {
          balance += p(a, "P", k);
          escala += std::abs(p(a, "P", k));
        }
        for (const Arco& l : arcos) {
          const double x = p(l.nombre, "P", k);
          if (nodo == l.a) balance -= x;
          if (nodo == l.b) balance += x * l.rendimiento;
          if (nodo == l.a || nodo == l.b) escala += std::abs(x);
        }
        // Powers are written with 6 significant digits.
        EXPECT_NEAR(balance, 0.0, 1e-5 * escala) << nodo << " poste " << k;
      }
      // P of the managed load is what it took out of the block and did not put back.
      const double pgpp = p("Gestionable", "pgpp", k), pdpp = p("Gestionable", "pdpp", k);
      EXPECT_NEAR(p("Gestionable", "P", k), pgpp - pdpp, 1e-5 * (1 + std::abs(pgpp) + std::abs(pdpp)));
      for (const Arco& l : arcos) {
        const double x = p(l.nombre, "P", k);
        EXPECT_GE(x, -1e-6);
        EXPECT_LE(x, p(l.nombre, "NLineasDisponibles") * l.pmax * (1 + 1e-5)) << l.nombre;
        flujo += x;
      }
      gestionado += std::abs(p("Gestionable", "P", k));
      const double c = p("Prestamo", "P", k);
      (c > 0 ? importado : devuelto) += std::abs(c);
      spot += std::abs(p("Spot", "P", k));
    }
    EXPECT_GE(p("Prestamo", "E_Credito"), -1e-6);
    EXPECT_LE(p("Prestamo", "E_Credito"), 15000 * (1 + 1e-5));
  }
  // Every part of the example is really exercised.
  EXPECT_GT(flujo, 0.0);
  EXPECT_GT(gestionado, 0.0);
  EXPECT_GT(importado, 0.0);
  EXPECT_GT(devuelto, 0.0);
  EXPECT_GT(spot, 0.0);
}

}  // namespace

TEST(EjemploRed, OptimizadoYSimuladoCierraLosBalancesConUnoYVariosHilos) {
  const Salida uno = correr({"sala=" + copiaDelEjemplo("red_uno"), "escenario=Base", "optimizar=1", "hilos=0"});
  ASSERT_EQ(uno.codigo, 0) << uno.err;
  EXPECT_EQ(uno.out.rfind("Costo futuro en: ", 0), 0u) << uno.out;
  const std::string carpetaUno = carpetaDeResultados(uno.out);
  ASSERT_FALSE(carpetaUno.empty()) << uno.out;
  EXPECT_TRUE(fs::exists(carpetaUno + "CF_Base.bin"));
  const std::vector<Paso> pasosUno = leerTodos(carpetaUno);
  ASSERT_EQ(pasosUno.size(), 6u * 25u);
  revisarPasos(pasosUno, 3);

  const Salida tres = correr({"sala=" + copiaDelEjemplo("red_tres"), "escenario=Base", "optimizar=1", "hilos=3"});
  ASSERT_EQ(tres.codigo, 0) << tres.err;
  EXPECT_EQ(cifras(tres.out), cifras(uno.out));
  const std::vector<Paso> pasosTres = leerTodos(carpetaDeResultados(tres.out));
  ASSERT_EQ(pasosTres.size(), pasosUno.size());
  revisarPasos(pasosTres, 3);
}

// The discrete state of a scheduled disconnection through the whole run: every chronicle follows
// the state's steps, the link carries nothing while out, and the balances still close.
TEST(EjemploRed, ArcoConSalidaProgramableRecorreSusEstados) {
  const Salida uno = correr({"sala=" + copiaDelEjemplo("red_prog", conSalidaProgramable), "escenario=Base",
                             "optimizar=1", "hilos=0"});
  ASSERT_EQ(uno.codigo, 0) << uno.err;
  const std::vector<Paso> pasos = leerTodos(carpetaDeResultados(uno.out));
  ASSERT_EQ(pasos.size(), 6u * 25u);
  revisarPasos(pasos, 3);
  int desconexiones = 0;
  for (size_t i = 0; i < pasos.size(); ++i) {
    const Paso& p = pasos[i];
    SCOPED_TRACE("cronica " + std::to_string(p.cronica) + ", paso " + std::to_string(p.paso));
    const int x = static_cast<int>(p("SurNorte", "X_Desc"));
    EXPECT_GE(x, -3);
    EXPECT_LE(x, 1);
    if (x == 1 || x < -1) {
      for (int k = 1; k <= 3; ++k) EXPECT_EQ(p("SurNorte", "P", k), 0.0);
    }
    if (i + 1 < pasos.size() && pasos[i + 1].cronica == p.cronica) {
      const int sig = static_cast<int>(pasos[i + 1]("SurNorte", "X_Desc"));
      if (x == 0) {
        EXPECT_TRUE(sig == 0 || sig == 1) << sig;
        desconexiones += sig == 1;
      } else {
        EXPECT_EQ(sig, x == 1 ? -3 : x + 1);
      }
    }
  }
  EXPECT_GT(desconexiones, 0);
  const Salida tres = correr({"sala=" + copiaDelEjemplo("red_prog_tres", conSalidaProgramable), "escenario=Base",
                              "optimizar=1", "hilos=3"});
  ASSERT_EQ(tres.codigo, 0) << tres.err;
  EXPECT_EQ(cifras(tres.out), cifras(uno.out));
}
