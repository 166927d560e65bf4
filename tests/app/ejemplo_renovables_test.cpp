// The renewables example under examples/: optimised and simulated by the batch program with one
// thread and with several (same figures), its hourly wind and sun series written beside the case
// copy, and its balances checked from the results file: the battery's energy closes every step
// within [0, capacity]; the wind farms and the photovoltaic plant never exceed their generable
// power; the pumped plant never pumps and generates at once; the run-of-river cascade passes its
// outflow downstream; the solar-thermal plant's store gives no more than the step's sun.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/uListaDeArranque.h"
#include "engine/ucorrida.h"
#include "engine/usalasdejuego.h"
#include "hydro_renewables/uHidroConBombeo.h"
#include "tests/app/corrida_ejemplo.h"
#include "ejemplos/series_renovables.h"

namespace {

using namespace corrida_ejemplo;

// The copies run the first twelve weeks of the example's year with four chronicles: every plant works
// in it, and each chronicle still replays another year of the records.
constexpr size_t kPasos = 12, kCronicas = 4;

std::string copiaDe(const std::string& nombre, const std::function<void(std::string&)>& cambiar = nullptr) {
  const fs::path dir = CarpetaDePrueba("tarvex_renovables");
  const auto recortar = [&cambiar](std::string& texto) {
    Reemplazar(texto, "fechaFinSim= 2025-12-31;", "fechaFinSim= 2025-04-01;");
    Reemplazar(texto, "fechaFinOpt= 2025-12-31;", "fechaFinOpt= 2025-04-01;");
    Reemplazar(texto, "NCronicasSim= 10;", "NCronicasSim= " + std::to_string(kCronicas) + ";");
    if (cambiar) cambiar(texto);
  };
  const std::string destino = CopiarCaso(CarpetaEjemplos() / "ejemplo_renovables.sla", dir, nombre, recortar);
  series_renovables::EscribirSeriesEjemploRenovables(dir.string());
  return destino;
}

TEST(EjemploRenovables, OptimizadoYSimuladoConUnoYVariosHilosYBalancesDelArchivo) {
  const Salida uno = Correr({"sala=" + copiaDe("renovables_1"), "escenario=Base", "optimizar=1", "hilos=0"});
  ASSERT_EQ(uno.codigo, 0) << uno.err;
  const Salida varios = Correr({"sala=" + copiaDe("renovables_3"), "escenario=Base", "optimizar=1", "hilos=3"});
  ASSERT_EQ(varios.codigo, 0) << varios.err;
  EXPECT_EQ(Cifras(varios.out), Cifras(uno.out));

  const std::vector<fs::path> archivos = ArchivosQuoral(uno.carpeta);
  ASSERT_FALSE(archivos.empty());
  const ResultadosPorColumna r(archivos.back());
  ASSERT_EQ(r.cronicas.size(), kCronicas);

  // Data of the example: blocks, efficiencies and the bank's capacity (2 units of 200 MWh).
  const double dur[3] = {10, 40, 118};
  const double renGen = 0.95, renDem = 0.9, capacidad = 400;
  double cargado = 0, renovable = 0, bombeado = 0, generadoBombeo = 0, turbinadoAbajo = 0, solarTermico = 0;
  for (size_t c = 0; c < r.cronicas.size(); ++c) {
    ASSERT_EQ(r.cronicas[c].size(), kPasos);
    EXPECT_NEAR(r.v(c, 0, "Bateria/X_Carga"), 100, 1e-3);  // Carga_ini
    for (size_t p = 0; p < r.cronicas[c].size(); ++p) {
      SCOPED_TRACE("cronica " + std::to_string(c + 1) + ", paso " + std::to_string(p + 1));
      const double X = r.v(c, p, "Bateria/X_Carga");
      EXPECT_GE(X, -1e-3);
      EXPECT_LE(X, capacidad + 1e-3);
      double siguiente = X, escala = std::abs(X);
      for (int k = 1; k <= 3; ++k) {
        const std::string b = "_P" + std::to_string(k);
        const double g = r.v(c, p, "Bateria/PGen" + b), d = r.v(c, p, "Bateria/PDem" + b);
        EXPECT_GE(g, -1e-6);
        EXPECT_GE(d, -1e-6);
        siguiente += -g * dur[k - 1] / renGen + d * dur[k - 1] * renDem;
        escala += (g / renGen + d * renDem) * dur[k - 1];
        cargado += d * dur[k - 1];
        for (const char* planta : {"Eolico", "Solar", "EolicoVxy"}) {
          const double pk = r.v(c, p, std::string(planta) + "/P" + b);
          const double pg = r.v(c, p, std::string(planta) + "/PotenciaGenerable" + b);
          EXPECT_GE(pk, -1e-6) << planta;
          EXPECT_LE(pk, pg * (1 + 1e-5) + 1e-6) << planta;
          renovable += pk * dur[k - 1];
        }
      }
      // The pumped plant never pumps and generates in one block beyond the threshold.
      for (int k = 1; k <= 3; ++k) {
        const std::string b = "_P" + std::to_string(k);
        const double g = r.v(c, p, "Bombeo/P" + b), q = -r.v(c, p, "Bombeo/PBombeado" + b);
        EXPECT_GE(q, -1e-6);
        EXPECT_FALSE(g > 0.1 && q > 0.1) << "poste " << k << ": P " << g << ", bombeo " << q;
        bombeado += q * dur[k - 1];
        generadoBombeo += g * dur[k - 1];
      }
      // The cascade: the lower plant lets out its own inflow and all the upper plant let out.
      const double salidaArriba = r.v(c, p, "PasadaArriba/QTurbinado") + r.v(c, p, "PasadaArriba/QVertido");
      const double salidaAbajo = r.v(c, p, "PasadaAbajo/QTurbinado") + r.v(c, p, "PasadaAbajo/QVertido");
      EXPECT_NEAR(salidaArriba, r.v(c, p, "PasadaArriba/QAportesP"), 0.15);
      EXPECT_NEAR(salidaAbajo, r.v(c, p, "PasadaAbajo/QAportesP") + salidaArriba, 0.15);
      for (const char* planta : {"PasadaArriba", "PasadaAbajo"})
        for (int k = 1; k <= 3; ++k)
          EXPECT_LE(r.v(c, p, std::string(planta) + "/P_P" + std::to_string(k)),
                    r.v(c, p, std::string(planta) + "/Pmax_Central") * (1 + 1e-5) + 0.05)
              << planta;
      turbinadoAbajo += r.v(c, p, "PasadaAbajo/QTurbinado");
      // Solar-thermal with a store: units on within those available, each at most PMax, and the
      // step's energy through the store within the sun of the step (the source's hourly mean).
      double eAlmacen = 0;
      for (int k = 1; k <= 3; ++k) {
        const std::string b = "_P" + std::to_string(k);
        const double pk = r.v(c, p, "SolarTermico/P" + b), m = r.v(c, p, "SolarTermico/NMaqsDespachadas" + b);
        EXPECT_LE(m, r.v(c, p, "SolarTermico/NMaquinasDisponibles"));
        EXPECT_GE(pk, -1e-6);
        EXPECT_LE(pk, m * 40 + 1e-4);
        eAlmacen += pk * dur[k - 1] / 0.92;
        solarTermico += pk * dur[k - 1];
      }
      EXPECT_LE(eAlmacen, r.v(c, p, "Series/Y_st") * 168 * (1 + 1e-5) + 0.5);
      // The file keeps 6 digits: the balance closes within their rounding.
      if (p + 1 < r.cronicas[c].size())
        EXPECT_NEAR(r.v(c, p + 1, "Bateria/X_Carga"), siguiente, 1e-5 * escala + 1e-2);
      else
        EXPECT_GE(siguiente, -1e-2);
    }
  }
  // Every plant is really in use.
  EXPECT_GT(cargado, 0.0);
  EXPECT_GT(renovable, 0.0);
  EXPECT_GT(bombeado, 0.0);
  EXPECT_GT(generadoBombeo, 0.0);
  EXPECT_GT(turbinadoAbajo, 0.0);
  EXPECT_GT(solarTermico, 0.0);
  // Wind and sun replay the records from another year in each chronicle.
  EXPECT_NE(r.v(0, 0, "Series/Y_v"), r.v(1, 0, "Series/Y_v"));
}

}  // namespace

namespace {

// A pumped plant whose pumping takes a third of the energy its sheet says, as if it pumped with
// efficiency 3 (which no sheet can hold): it gains from pumping while it generates.
class TBombeoQueGana : public THidroConBombeo {
 public:
  using THidroConBombeo::THidroConBombeo;
  static void Rec(Schema<TBombeoQueGana> s) { THidroConBombeo::Rec(s); }
  void cambioFichaPD() override {
    THidroConBombeo::cambioFichaPD();
    coefBombeo *= fichaBombeo().renBombeo / 3;
  }
};

}  // namespace

// A pumped plant that gains from pumping pumps and generates at once early in every chronicle
// (at the first step in some, the second in others): the error names the plant, the step, the
// block and the plant's solutions read in that dispatch, and is the same text on one thread and
// on eight, the first chronicle's, whichever thread met its error first.
TEST(EjemploRenovables, BombeoYGeneracionALaVezDaElMismoTextoConCeroYOchoHilos) {
  IniciarUnidades();
  static std::once_flag registrada;
  std::call_once(registrada, [] { RegistrarClase<TBombeoQueGana>("TBombeoQueGana"); });
  const auto mensaje = [](int32_t hilos) {
    const std::string archivo = copiaDe("renovables_bombeo_" + std::to_string(hilos), [](std::string& t) {
      Reemplazar(t, ":= <+THidroConBombeo>", ":= <+TBombeoQueGana>");
      Reemplazar(t, "<-THidroConBombeo>", "<-TBombeoQueGana>");
    });
    auto sala = TSalaDeJuego::cargarSala(0, archivo, "Base");
    sala->globs->NCronicasSim = 8;  // a chronicle for each of the eight threads
    try {
      SimularSala(*sala, hilos, -1);
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("sin error");
  };
  const std::string uno = mensaje(0);
  EXPECT_EQ(uno.rfind("THidroConBombeo erogando y bombeando a la vez!!!, cnt_dbg: 1, central: Bombeo, paso: 1, poste: ", 0), 0u)
      << uno;
  EXPECT_EQ(mensaje(8), uno);
  FinalizarUnidades();
}
