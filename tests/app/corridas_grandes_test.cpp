// Large runs of the example cases through the batch program and the engine: a run that fits shows
// its progress and stops on Ctrl-C within the step it is in, writing no table and leaving the
// previous one as it was; a multi-thread simulation is refused when the whole run's results would
// not fit; a date key holding a non-finite number is refused with its name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/uCorridaBatch.h"
#include "app/uListaDeArranque.h"
#include "engine/ucontextocorrida.h"
#include "engine/uoptimizacion.h"
#include "engine/usalasdejuego.h"
#include "model/uCarpetasDeTrabajo.h"
#include "model/uglobs.h"
#include "state/uEstados.h"
#include "tests/app/corrida_ejemplo.h"
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

using corrida_ejemplo::CasoConCambios;
using corrida_ejemplo::Cambio;
using corrida_ejemplo::EscribirTexto;
using corrida_ejemplo::LeerTexto;

const std::string kEjemplos = std::string(TARVEX_FIXTURES) + "/../../examples/";
const std::string kHidro = "ejemplo_hidrotermico.sla";
const std::string kTermico = "ejemplo_termico.sla";

// The terminal's output: once it has shown a progress line holding `marca`, it sends SIGINT
// to the process (the user's Ctrl-C, at a known point of the run) and counts the progress updates
// written after it.
class PantallaConCtrlC : public std::streambuf {
 public:
  explicit PantallaConCtrlC(std::string marca) : marca_(std::move(marca)) {}
  std::string texto;
  int actualizacionesDespues = 0;
  bool enviado() const { return enviado_; }

 protected:
  int overflow(int c) override {
    if (c != EOF) agregar(std::string(1, static_cast<char>(c)));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    agregar(std::string(s, static_cast<size_t>(n)));
    return n;
  }

 private:
  void agregar(const std::string& s) {
    if (enviado_)
      for (char c : s)
        if (c == '\r') ++actualizacionesDespues;
    texto += s;
    const size_t linea = texto.rfind('\r');
    if (!enviado_ && linea != std::string::npos && texto.find(marca_, linea) != std::string::npos) {
      enviado_ = true;
      std::raise(SIGINT);
    }
  }
  std::string marca_;
  bool enviado_ = false;
};

struct Salida {
  int codigo;
  std::string out, err;
  int actualizacionesDespues;
  bool ctrlC;
};

class CorridasGrandes : public testing::Test {
 protected:
  static fs::path raiz_;

  static void SetUpTestSuite() {
    raiz_ = CarpetaDePruebas() / ("tarvex_grandes_" + std::to_string(getpid()));
    fs::remove_all(raiz_);
    fs::create_directories(raiz_ / "cwd");
  }
  static void TearDownTestSuite() { fs::remove_all(raiz_); }

  static fs::path salidaDe(const std::string& caso) { return fs::path(CarpetaRunDir()) / caso; }

  // The case file of a variant, alone in a folder of its own, with an empty output folder.
  static std::string caso(const std::string& nombre, const std::string& ejemplo, const std::vector<Cambio>& cambios) {
    const std::string p = CasoConCambios(kEjemplos + ejemplo, raiz_ / nombre, nombre, cambios);
    fs::remove_all(salidaDe(nombre));
    return p;
  }

  // The batch program on a terminal whose user presses Ctrl-C once a progress line holding marca
  // has been shown (empty: never).
  static Salida correrEnTerminal(const std::vector<std::string>& args, const std::string& marca) {
    PantallaConCtrlC pantalla(marca.empty() ? std::string("\x01") : marca);
    std::ostream out(&pantalla);
    std::ostringstream err;
    const fs::path antes = fs::current_path();
    fs::current_path(raiz_ / "cwd");
    const int c = EjecutarCorridaBatch(args, out, err, true);
    fs::current_path(antes);
    return {c, pantalla.texto, err.str(), pantalla.actualizacionesDespues, pantalla.enviado()};
  }
};

fs::path CorridasGrandes::raiz_;

// 10000 points of reservoir volume (the most a store takes) fit in memory: the optimisation runs, shows its progress on
// the terminal's line (in this thread also within a step) and, on Ctrl-C, stops at the next state
// point (no progress after it), writes no table and leaves the previous table and its seal as they
// were. Over worker threads the progress line comes from the second step on; the workers' own stop
// within a step is the next test's.
TEST_F(CorridasGrandes, CtrlCDetieneLaOptimizacionSinEscribirTabla) {
  // A fine grid makes every dispatch slow (the water value samples the reachable volumes): over
  // worker threads the first step must end before the progress line, so the grid is coarser.
  struct Caso {
    int hilos;
    std::string nDisc;
  };
  for (const auto& [hilos, nDisc] : {Caso{0, "10000"}, Caso{2, "2001"}}) {
    SCOPED_TRACE(hilos);
    const std::string nombre = "g_ndisc_" + std::to_string(hilos);
    const std::string sala = caso(nombre, kHidro, {{"NDisc", nDisc}});
    const fs::path cf = salidaDe(nombre) / "CF_Base.bin";
    EscribirTexto(cf, "la tabla de antes");
    EscribirTexto(cf.string() + ".sello", "su sello");
    // In this thread Ctrl-C comes within the first step, over worker threads as the second starts.
    const Salida s = correrEnTerminal({"sala=" + sala, "optimizar=1", "hilos=" + std::to_string(hilos)},
                                      hilos == 0 ? "% del paso" : "optimizando paso ");
    ASSERT_TRUE(s.ctrlC) << s.out << s.err;
    EXPECT_EQ(s.codigo, 1) << s.out;
    EXPECT_NE(s.err.find("Optimización detenida: no se escribe el archivo de costo futuro."), std::string::npos) << s.err;
    EXPECT_EQ(s.actualizacionesDespues, 0) << s.out;
    EXPECT_EQ(s.out.find("CF_VE"), std::string::npos);
    EXPECT_EQ(LeerTexto(cf), "la tabla de antes");
    EXPECT_EQ(LeerTexto(cf.string() + ".sello"), "su sello");
    for (const auto& e : fs::directory_iterator(salidaDe(nombre)))
      EXPECT_TRUE(e.path().filename().string().rfind("CF_", 0) != 0 || e.path() == cf ||
                  e.path().string() == cf.string() + ".sello")
          << e.path();
    EXPECT_TRUE(fs::is_empty(raiz_ / "cwd"));
  }
}

// Ctrl-C during a simulation: the figures printed are those of the completed chronicles, marked
// partial, or none when none completed; exit 1 either way.
TEST_F(CorridasGrandes, CtrlCEnLaSimulacionDaCifrasParcialesONinguna) {
  const std::string sala = caso("g_sim_ctrlc", kTermico, {});
  for (const int antes : {0, 2}) {
    SCOPED_TRACE(antes);
    const Salida s = correrEnTerminal({"sala=" + sala}, "simuladas " + std::to_string(antes) + " de 100 ");
    ASSERT_TRUE(s.ctrlC) << s.out << s.err;
    EXPECT_EQ(s.codigo, 1) << s.out;
    const size_t p = s.out.find("Simulación ABORTADA: ");
    ASSERT_NE(p, std::string::npos) << s.out;
    const int completas = std::stoi(s.out.substr(p + std::string("Simulación ABORTADA: ").size()));
    EXPECT_GE(completas, antes);
    EXPECT_LT(completas, 100);
    if (completas == 0) {
      EXPECT_EQ(s.out.find("CF_"), std::string::npos) << s.out;
      EXPECT_NE(s.err.find("ninguna crónica completa"), std::string::npos) << s.err;
    } else {
      const std::string marca = " (parcial, " + std::to_string(completas) + " de 100 crónicas)\n";
      for (const char* cifra : {"CF_VE[MUSD]: ", "CF_VaR(5%)[MUSD]: ", "CF_CVaR(5%)[MUSD]: "}) {
        const size_t c = s.out.find(cifra);
        ASSERT_NE(c, std::string::npos) << s.out;
        EXPECT_NE(s.out.find(marca, c), std::string::npos) << s.out;
      }
    }
    if (antes == 0) {
      EXPECT_EQ(completas, 0) << s.out;
    }
  }
}

// The engine's stop inside a step: in this thread the receiver stops the run at the first report
// within the last step, and that step's row holds only the points valued before the stop; over
// worker threads it stops the run as the second step starts, and every worker leaves its range of
// that step unvalued. Either way the run ends aborted and no table is written.
TEST_F(CorridasGrandes, LaDetencionCaeDentroDeLaEtapa) {
  struct Caso {
    int32_t hilos, tareas;
  };
  for (const Caso c : {Caso{0, -1}, Caso{2, 4}}) {
    SCOPED_TRACE(c.hilos);
    const std::string nombre = "g_etapa_" + std::to_string(c.hilos);
    const std::string archivo = caso(nombre, kHidro, {{"NDisc", "2001"}});
    std::atomic<bool> detener{false};
    int avisos = 0, avisosDespues = 0;
    auto contexto = std::make_shared<TContextoCorrida>();
    contexto->sumidero = nullptr;
    contexto->detalle = false;
    contexto->detener = &detener;
    contexto->progreso = [&](const TProgresoCorrida& p) {
      if (detener) ++avisosDespues;
      ++avisos;
      const bool dentroDelPaso = p.fraccionDelPaso > 0.0;
      if (c.hilos == 0 ? dentroDelPaso : p.hechos >= 1) detener = true;
    };
    ConUnidadesIniciadas([&] {
      auto sala = TSalaDeJuego::cargarSala(0, archivo, "Base", true, contexto);
      testing::internal::CaptureStdout();
      const TResultadoOptimizacion r = OptimizarSala(*sala, c.hilos, c.tareas, false);
      testing::internal::GetCapturedStdout();
      EXPECT_TRUE(detener);
      EXPECT_EQ(avisosDespues, 0);
      EXPECT_EQ(r.estado, CES_OPTIMIZACION_ABORTADA);
      ASSERT_NE(r.tabla, nullptr);
      const TMatOfNReal& m = *r.tabla->constelacion->CF;
      const int32_t n = r.tabla->nEstrellasPorPuntoT();
      const int32_t ultimo = sala->globs->NPasosOpt();
      auto valorados = [&](int32_t k) {
        int32_t v = 0;
        for (int32_t p = 0; p < n; ++p) v += m[static_cast<size_t>(k)][static_cast<size_t>(p)] != 0.0 ? 1 : 0;
        return v;
      };
      if (c.hilos == 0) {
        EXPECT_GT(valorados(ultimo), 0);
        EXPECT_LT(valorados(ultimo), n / 2);
      } else {
        EXPECT_EQ(valorados(ultimo), n);
        EXPECT_EQ(valorados(ultimo - 1), 0);
      }
      EXPECT_EQ(GuardarCFDeOptimizacion(*sala), "");
      EXPECT_FALSE(fs::exists(salidaDe(nombre) / "CF_Base.bin"));
    });
    EXPECT_GT(avisos, 0);
  }
}

// Every copy of a multi-thread simulation writes its own results file; the free space must hold
// them all. With a quarter of the run per copy fitting and the whole not, the run is refused
// before any worker starts: no results file, no chronicle simulated (Ctrl-C would stop one).
TEST_F(CorridasGrandes, ElDiscoDeLaSimulacionMultihiloCuentaTodaLaCorrida) {
  const std::string medida = caso("g_disco_medida", kTermico, {{"SalaMinutal", "1"}, {"NCronicasSim", "2000000"}});
  const Salida m = correrEnTerminal({"sala=" + medida}, "simulando ");
  ASSERT_EQ(m.codigo, 1) << m.out;
  // "(2000000 crónicas de P pasos, C columnas)": a chronicle needs at least P x C x 20 bytes.
  const size_t p = m.err.find("2000000 crónicas de ");
  if (p == std::string::npos) GTEST_SKIP() << "2000000 crónicas caben en el disco: " << m.err;
  std::istringstream cifras(m.err.substr(p + std::string("2000000 crónicas de ").size()));
  double pasos = 0, columnas = 0;
  std::string palabra;
  cifras >> pasos >> palabra >> columnas;
  ASSERT_GT(pasos * columnas, 0.0) << m.err;
  const double libre = static_cast<double>(fs::space(salidaDe("g_disco_medida")).available);
  const auto n = static_cast<int64_t>(std::ceil(1.5 * libre / (pasos * columnas * 20.0)));
  if (n < 8 || n > 100000000) GTEST_SKIP() << "espacio libre fuera de lo que se prueba: " << libre;

  const std::string sala =
      caso("g_disco", kTermico, {{"SalaMinutal", "1"}, {"NCronicasSim", std::to_string(n)}});
  const Salida s = correrEnTerminal({"sala=" + sala, "hilos=4", "tareas=4"}, "simulando ");
  EXPECT_EQ(s.codigo, 1) << s.out;
  EXPECT_FALSE(s.ctrlC) << s.out;
  EXPECT_NE(s.err.find("La simulación escribiría unos "), std::string::npos) << s.err;
  EXPECT_NE(s.err.find(" en 4 archivos de resultados (" + std::to_string(n) + " crónicas de "), std::string::npos)
      << s.err;
  if (fs::exists(salidaDe("g_disco"))) {
    for (const auto& e : fs::directory_iterator(salidaDe("g_disco"))) EXPECT_NE(e.path().extension(), ".xlt") << e.path();
  }
}

// A date key whose text is a non-finite number is refused with its key and text; the short texts
// that mean no date ("", "0", "Auto") still read as date 0 (no warm-up for fechaGuardaSim).
TEST_F(CorridasGrandes, FechaNoFinitaSeRechazaConSuNombre) {
  struct Caso {
    std::string clave, valor;
    bool valida;
  };
  const std::vector<Caso> casos = {
      {"fechaGuardaSim", "nan", false}, {"fechaGuardaSim", "-inf", false}, {"fechaGuardaSim", "1e999", false},
      {"fechaGuardaSim", "+INF", false}, {"fechaIniOpt", "NaN", false},    {"fechaGuardaSim", "Auto", true},
      {"fechaGuardaSim", "0", true},     {"fechaGuardaSim", "", true},       {"fechaGuardaSim", "1e-99", true},
  };
  int i = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.clave + " = " + c.valor);
    const std::string nombre = "g_fecha_" + std::to_string(i++);
    const std::string sala = caso(nombre, kTermico, {{"NCronicasSim", "2"}, {c.clave, c.valor}});
    const Salida s = correrEnTerminal({"sala=" + sala}, "");
    if (c.valida) {
      EXPECT_EQ(s.codigo, 0) << s.err;
      EXPECT_NE(s.out.find("CF_VE[MUSD]: "), std::string::npos);
    } else {
      EXPECT_EQ(s.codigo, 1) << s.out;
      EXPECT_NE(s.err.find("Campo " + c.clave + " = \"" + c.valor + "\""), std::string::npos) << s.err;
      EXPECT_NE(s.err.find("la fecha no es un número finito"), std::string::npos) << s.err;
      EXPECT_NE(s.err.find(nombre + ".sla"), std::string::npos) << s.err;
    }
  }
}

}  // namespace
