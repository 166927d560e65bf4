// The two-node example under examples/ run by the batch program: optimised and simulated with one
// and with several threads (same figures); its results files close the energy balance of every
// node and block of every simulated step, keep every link within its capacity and the loan
// contract's credit within its range.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ejemplos/datos_horarios.h"
#include "tests/app/cifras_de_referencia.h"
#include "tests/app/corrida_ejemplo.h"

namespace {

using namespace corrida_ejemplo;

// A copy of the example and its hourly file in a folder of the test's own.
// cambiar, when given, edits the case's text first.
std::string copiaDelEjemplo(const std::string& nombre, void (*cambiar)(std::string&) = nullptr) {
  const fs::path dir = CarpetaDePrueba("tarvex_red", nombre);
  const std::string destino = CopiarCaso(CarpetaEjemplos() / "ejemplo_red.sla", dir, nombre, cambiar);
  datos_horarios::EscribirDemandaEjemploRed(dir.string());
  return destino;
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
  const Salida uno = Correr({"sala=" + copiaDelEjemplo("red_uno"), "escenario=Base", "optimizar=1", "hilos=0"});
  ASSERT_EQ(uno.codigo, 0) << uno.err;
  EXPECT_EQ(uno.out.rfind("Costo futuro en: ", 0), 0u) << uno.out;
  const std::string carpetaUno = CarpetaDeResultados(uno.out);
  ASSERT_FALSE(carpetaUno.empty()) << uno.out;
  EXPECT_TRUE(fs::exists(carpetaUno + "CF_Base.bin"));
  cifras_de_referencia::RevisarCifras("red", uno.out);
  const std::vector<Paso> pasosUno = PasosDeLaCarpeta(carpetaUno);
  ASSERT_EQ(pasosUno.size(), 6u * 25u);
  revisarPasos(pasosUno, 3);

  const Salida tres = Correr({"sala=" + copiaDelEjemplo("red_tres"), "escenario=Base", "optimizar=1", "hilos=3"});
  ASSERT_EQ(tres.codigo, 0) << tres.err;
  EXPECT_EQ(Cifras(tres.out), Cifras(uno.out));
  const std::vector<Paso> pasosTres = PasosDeLaCarpeta(CarpetaDeResultados(tres.out));
  ASSERT_EQ(pasosTres.size(), pasosUno.size());
  revisarPasos(pasosTres, 3);
}

// The discrete state of a scheduled disconnection through the whole run: every chronicle follows
// the state's steps, the link carries nothing while out, and the balances still close.
TEST(EjemploRed, ArcoConSalidaProgramableRecorreSusEstados) {
  const Salida uno = Correr({"sala=" + copiaDelEjemplo("red_prog", conSalidaProgramable), "escenario=Base",
                             "optimizar=1", "hilos=0"});
  ASSERT_EQ(uno.codigo, 0) << uno.err;
  const std::vector<Paso> pasos = PasosDeLaCarpeta(CarpetaDeResultados(uno.out));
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
  const Salida tres = Correr({"sala=" + copiaDelEjemplo("red_prog_tres", conSalidaProgramable), "escenario=Base",
                              "optimizar=1", "hilos=3"});
  ASSERT_EQ(tres.codigo, 0) << tres.err;
  EXPECT_EQ(Cifras(tres.out), Cifras(uno.out));
}
