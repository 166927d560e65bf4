#include "app/uCorridaBatch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>

#include "app/uInterpreteParametros.h"
#include "app/uListaDeArranque.h"
#include "app/uProgramaResultados.h"
#include "engine/ubusquedadeterminista.h"
#include "engine/ucontextocorrida.h"
#include "monitors/uManejadoresDeMonitores.h"
#include "monitors/uReferenciaMonitorGraficoSimple.h"
#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "engine/uresultadossim.h"
#include "engine/usalasdejuego.h"
#include "engine/usimulador.h"
#include "model/uCarpetasDeTrabajo.h"
#include "model/uauxiliares.h"
#include "model/udiagnosticos.h"
#include "state/uEstados.h"

namespace {

std::atomic<std::atomic<bool>*> gBanderaSIGINT{nullptr};

extern "C" void alRecibirSIGINT(int) {
  if (std::atomic<bool>* b = gBanderaSIGINT.load()) b->store(true);
}

const char* const kUso =
    "Uso: tarvex_batch sala=<archivo .sla> [escenario=<nombre>] [optimizar=0|1] [simular=0|1] [hilos=0|-1|n] "
    "[tareas=-1|n] [detalle=0|1] [monitores=<archivo .mon>] [plantilla=<definiciones de resultados>] "
    "[determinista=0|1]\n";

// What --help prints after the usage line: one line per word.
const char* const kAyudaPalabras =
    "  sala=<archivo .sla>       la sala a correr\n"
    "  escenario=<nombre>        el escenario (por defecto el que la sala marca activo)\n"
    "  optimizar=0|1             optimizar y escribir la tabla de costo futuro antes de simular (0)\n"
    "  simular=0|1               simular (1)\n"
    "  hilos=0|-1|n              0: este hilo, -1: uno por procesador, n: n hilos (0)\n"
    "  tareas=-1|n               partes en que se reparten los puntos de un paso o las crónicas (-1)\n"
    "  detalle=0|1               en una terminal, también las líneas internas de las corridas multi-hilo (0)\n"
    "  monitores=<archivo .mon>  los monitores de la corrida\n"
    "  plantilla=<definiciones>  post-procesar los resultados con esta plantilla\n"
    "  determinista=0|1          buscar un controlador determinista en lugar de optimizar (0)\n";

const char* const kPalabras[] = {"sala",    "escenario", "optimizar", "simular",     "hilos",
                                 "tareas",  "detalle",   "monitores", "plantilla", "determinista"};

// 1 for yes, 0 for no, -1 for anything else.
int siNo(const std::string& v) {
  if (v == "1" || v == "s" || v == "S" || v == "si" || v == "true") return 1;
  if (v == "0" || v == "n" || v == "N" || v == "no" || v == "false") return 0;
  return -1;
}

// What the monitors watch and the case does not have or does not publish, before any run and for
// any thread count (over worker threads the master publishes no variables): the variables are
// looked up on a copy of the case prepared as a simulation prepares it. Its lines are dropped:
// the master's load gave them already.
std::string LoQueLosMonitoresNoEncuentran(const TManejadoresDeMonitores& m, const std::string& archivo,
                                          const TSalaDeJuego& sala) {
  std::string faltan = CosasDeMonitoresQueLaSalaNoTiene(m, archivo);
  if (!faltan.empty()) return faltan;
  bool conVariables = false;
  for (int32_t i = 0; i < m.CantidadDeReferencias() && !conVariables; ++i)
    if (const TReferenciaMonitor* r = m.Referencia(i); r != nullptr && r->enabled)
      conVariables = !r->referenciasDefVars().empty();
  if (!conVariables) return faltan;
  TSumideroLista descartadas;
  auto contexto = std::make_shared<TContextoCorrida>(sala.Contexto());
  contexto->sumidero = &descartadas;
  contexto->progreso = nullptr;
  contexto->detalle = false;
  std::unique_ptr<TSalaDeJuego> copia =
      TSalaDeJuego::cargarSala(1, sala.archivoSala, sala.EscenarioActivo, true, contexto);
  copia->carpetaCorrida = sala.carpetaCorrida;
  copia->carpetaDebug = sala.carpetaDebug;
  copia->globs->estado = CES_SIMULANDO;
  TSimulador(*copia).PrepararRango();
  return CosasDeMonitoresQueLaSalaNoTiene(m, archivo, copia.get());
}

}  // namespace

void TTerminalDeCorrida::Reportar(const std::string& linea) {
  std::lock_guard<std::mutex> g(m_);
  terminarLinea();
  out_ << linea << '\n' << std::flush;
}

void TTerminalDeCorrida::Progreso(const TProgresoCorrida& p) {
  std::lock_guard<std::mutex> g(m_);
  const auto ahora = std::chrono::steady_clock::now();
  const bool sim = p.tipo == TProgresoCorrida::Tipo::simulacion;
  const int32_t total = p.total > 0 ? p.total : 1;
  const int32_t hechos = p.hechos < 0 ? 0 : p.hechos;
  // Within a step of an optimisation, the share of the step already valued.
  const double avance = hechos + (sim ? 0.0 : std::clamp(p.fraccionDelPaso, 0.0, 1.0));
  if (avance == 0.0 || !iniciado_ || p.tipo != tipo_) {
    inicio_ = ahora;
    iniciado_ = true;
    tipo_ = p.tipo;
  }
  const int64_t pct = std::clamp<int64_t>(static_cast<int64_t>(100.0 * avance / total), 0, 100);
  double resta = p.segundosRestantes;
  if (resta < 0.0 && avance > 0.0) {
    const double s = std::chrono::duration<double>(ahora - inicio_).count();
    resta = s / avance * (total - avance);
  }
  // A simulation counts the chronicles finished; an optimisation names the step it values
  // (backwards) until every step is done.
  std::string linea;
  if (sim)
    linea = "simuladas " + std::to_string(std::min(hechos, total)) + " de " + std::to_string(total) + " crónicas, " +
            std::to_string(pct) + "%";
  else if (hechos >= total)
    linea = "optimizados " + std::to_string(total) + " de " + std::to_string(total) + " pasos, 100%";
  else
    linea = "optimizando paso " + std::to_string(total - hechos) + " de " + std::to_string(total) + ", " +
            std::to_string(pct) + "%";
  // A long step shows how far into it the run is.
  if (!sim && hechos < total && p.fraccionDelPaso > 0.0)
    linea += ", " + std::to_string(static_cast<int64_t>(100.0 * std::min(p.fraccionDelPaso, 1.0))) + "% del paso";
  if (resta >= 0.0 && avance < total)
    linea += ", faltan " + std::to_string(static_cast<int64_t>(std::lround(resta))) + " s";
  escribirLinea(linea);
}

// The line rewritten in place: blanks cover what is left of a longer line before.
void TTerminalDeCorrida::escribirLinea(const std::string& linea) {
  out_ << '\r' << linea;
  if (linea.size() < ancho_) out_ << std::string(ancho_ - linea.size(), ' ');
  ancho_ = linea.size();
  out_ << std::flush;
  abierta_ = true;
}

void TTerminalDeCorrida::Terminar() {
  std::lock_guard<std::mutex> g(m_);
  terminarLinea();
}

void TTerminalDeCorrida::terminarLinea() {
  if (!abierta_) return;
  out_ << '\n';
  abierta_ = false;
  ancho_ = 0;
}

TParadaPorSIGINT::TParadaPorSIGINT(std::atomic<bool>& bandera) {
  static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<std::atomic<bool>*>::is_always_lock_free,
                "the handler only touches lock-free atomics");
  banderaAnterior_ = gBanderaSIGINT.exchange(&bandera);
  struct sigaction sa {};
  sa.sa_handler = alRecibirSIGINT;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &anterior_);
}

TParadaPorSIGINT::~TParadaPorSIGINT() {
  // The handler first: a guard outside this one finds its own flag again.
  sigaction(SIGINT, &anterior_, nullptr);
  gBanderaSIGINT.store(banderaAnterior_);
}

int EjecutarCorridaBatch(const std::vector<std::string>& argumentos, std::ostream& out, std::ostream& err,
                         bool terminal) {
  if (argumentos.size() == 1 && (argumentos[0] == "--help" || argumentos[0] == "-h")) {
    out << kUso << kAyudaPalabras;
    return 0;
  }
  const TInterpreteParametros p(argumentos);
  if (!p.PalabrasSinValor().empty()) {
    err << p.ErrorDeLinea() << "\n" << kUso;
    return 2;
  }
  for (int32_t k = 0; k < p.Count(); ++k) {
    bool conocida = false;
    for (const char* w : kPalabras) conocida = conocida || p.Items(k).nombre == w;
    if (!conocida) {
      err << "Parámetro desconocido: " << p.Items(k).nombre << "\n" << kUso;
      return 2;
    }
  }
  const std::string archivo = p.ValorDe("sala", "");
  const std::string archivoMonitores = p.ValorDe("monitores", "");
  if (archivo.empty()) {
    err << kUso;
    return 2;
  }
  const int optimizar = siNo(p.ValorDe("optimizar", "0"));
  const int simular = siNo(p.ValorDe("simular", "1"));
  const int detalle = siNo(p.ValorDe("detalle", "0"));
  const int determinista = siNo(p.ValorDe("determinista", "0"));
  for (const auto& [nombre, v] : {std::pair{"optimizar", optimizar}, std::pair{"simular", simular},
                                  std::pair{"detalle", detalle}, std::pair{"determinista", determinista}})
    if (v < 0) {
      err << nombre << ": se esperaba 0 o 1\n" << kUso;
      return 2;
    }
  int32_t hilos = 0;
  if (!TryStrToIntDecimal(p.ValorDe("hilos", "0"), hilos)) {
    err << "hilos: se esperaba un entero\n" << kUso;
    return 2;
  }
  if (hilos < -1) {
    err << "hilos: " << hilos << " no es válido (0: este hilo, -1: uno por procesador, n > 0: n hilos)\n" << kUso;
    return 2;
  }
  if (determinista == 1 && optimizar == 1) {
    err << "determinista: la búsqueda del controlador determinista reemplaza a la optimización (optimizar=0)\n"
        << kUso;
    return 2;
  }
  if (determinista == 1 && hilos != 0) {
    err << "determinista: la búsqueda y su simulación corren en este hilo (hilos=0)\n" << kUso;
    return 2;
  }
  int32_t tareas = -1;
  if (!TryStrToIntDecimal(p.ValorDe("tareas", "-1"), tareas)) {
    err << "tareas: se esperaba un entero\n" << kUso;
    return 2;
  }
  if (tareas == 0 || tareas < -1) {
    err << "tareas: " << tareas << " no es válido (-1: una por hilo, n > 0: n tareas)\n" << kUso;
    return 2;
  }

  // The run's lines: on a terminal the progress updates one line and the multi-thread runs'
  // internal lines need detalle=1; otherwise every line is written as the runs give them.
  auto contexto = std::make_shared<TContextoCorrida>();
  contexto->exigirTablaCF = true;
  std::unique_ptr<TTerminalDeCorrida> pantalla;
  if (terminal) {
    pantalla = std::make_unique<TTerminalDeCorrida>(out);
    contexto->sumidero = pantalla.get();
    contexto->progreso = [t = pantalla.get()](const TProgresoCorrida& pr) { t->Progreso(pr); };
    contexto->detalle = detalle == 1;
  }
  auto fin = [&] {
    if (pantalla) pantalla->Terminar();
  };

  if (std::error_code ec; std::filesystem::is_directory(archivo, ec)) {
    err << "sala: " << TSalaDeJuego::TextoCarpetaEnLugarDeSala(archivo) << "\n";
    return 1;
  }

  int codigo = 0;
  // What the run was doing, for an allocation that fails outside the memory checks.
  std::string fase = "leyendo la sala " + archivo;
  try {
    ConUnidadesIniciadas([&] {
      std::unique_ptr<TSalaDeJuego> sala = TSalaDeJuego::cargarSala(0, archivo, p.Escenario(), true, contexto);
      sala->ExigirDemandas();
      // Ctrl-C stops the run at its next test of the flag.
      const TParadaPorSIGINT parada(sala->globs->abortar);
      // Monitors watch this case's runs; they are prepared at the run's start events.
      std::unique_ptr<TManejadoresDeMonitores> monitores;
      struct TDesconectar {
        TManejadoresDeMonitores* m = nullptr;
        ~TDesconectar() {
          if (m != nullptr) DesconectarDeSala(*m);
        }
      } desconectar;
      if (!archivoMonitores.empty()) {
        fase = "leyendo el archivo de monitores " + archivoMonitores;
        monitores = TManejadoresDeMonitores::CargarManejadorDeMonitores(archivoMonitores, true, sala.get());
        // A monitor of an object the case does not have would watch nothing.
        if (monitores->nReferenciasSinResolver > 0) {
          std::string m = "Monitores: el archivo de monitores " + archivoMonitores + " nombra objetos que la sala no tiene:";
          for (const std::string& a : monitores->avisosCarga) m += "\n" + a;
          throw std::runtime_error(m);
        }
        for (const std::string& a : monitores->avisosCarga) err << a << "\n";
        // Chart monitors draw in windows, which this program has none of.
        for (int32_t i = 0; i < monitores->CantidadDeReferencias(); ++i)
          if (auto* g = dynamic_cast<TReferenciaMonGrafico*>(monitores->Referencia(i)); g != nullptr && g->enabled) {
            g->enabled = false;
            out << "Monitores: el monitor gráfico " << g->nombre
                << " se omite: el programa por lotes no abre ventanas.\n";
          }
        // A monitor of a thing the case does not have, or of a variable its thing does not
        // publish, is refused before any run.
        if (const std::string faltan = LoQueLosMonitoresNoEncuentran(*monitores, archivoMonitores, *sala);
            !faltan.empty())
          throw std::runtime_error(faltan.substr(0, faltan.size() - 1));
        // In this thread a monitor that still cannot be made stops the run at its start: the
        // program has no one to tell and go on. Over worker threads the master publishes no
        // variables, so its monitors of variables cannot be made there, which is no fault of
        // the file (checked above).
        ConectarASala(*monitores, *sala, [archivoMonitores, hilos](const std::string& t) {
          if (hilos != 0) return;
          std::string m = t;
          for (char& c : m)
            if (c == '\r') c = ' ';
          while (!m.empty() && m.back() == ' ') m.pop_back();
          throw std::runtime_error("Monitores: el archivo de monitores " + archivoMonitores + " tiene monitores que " +
                                   "no se pueden crear: " + m);
        });
        desconectar.m = monitores.get();
        if (hilos != 0)
          out << "Monitores: con hilos distintos de 0 solo reciben el inicio y el fin de la optimización, el fin de "
                 "cada etapa y el inicio de la simulación; los monitores registran las corridas en este hilo (hilos=0).\n";
      }
      bool optimizada = false;
      if (determinista == 1) {
        // The controller's table takes the place of an optimised one for the simulation below.
        fase = "buscando el controlador determinista";
        const TResultadoBusquedaDeterminista r = BuscarControladorDeterminista(*sala);
        fin();
        if (!r.hayEstado) {
          out << "La sala no tiene variables de estado: no hay controlador determinista que buscar.\n";
        } else {
          out << "Controlador determinista: costo inicial " << NRealToStrGeneral(r.costoInicial, 10)
              << " [MUSD], mejor " << NRealToStrGeneral(r.mejorCosto, 10) << " [MUSD], " << r.simulaciones
              << " simulaciones, " << r.mejoras << " mejoras.\n";
          optimizada = true;
        }
        if (sala->globs->abortar) throw std::runtime_error("Búsqueda del controlador determinista detenida.");
      } else if (optimizar == 1) {
        // The simulation that follows must be possible before its table is replaced.
        if (simular == 1) ValidarSimulacion(*sala);
        fase = "optimizando";
        const TResultadoOptimizacion r = OptimizarSala(*sala, hilos, tareas, false);
        fin();
        if (sala->globs->abortar)
          throw std::runtime_error("Optimización detenida: no se escribe el archivo de costo futuro.");
        const std::string cf = r.estado == CES_OPTIMIZACION_TERMINADA ? GuardarCFDeOptimizacion(*sala) : "";
        if (!cf.empty()) {
          out << "Costo futuro en: " << cf << "\n";
          optimizada = true;
        } else if (r.estado == CES_OPTIMIZACION_ABORTADA) {
          out << "Optimización detenida: no se escribe el archivo de costo futuro.\n";
        } else {
          out << "La sala no tiene variables de estado: no hay costo futuro que escribir.\n";
        }
      } else if (simular == 1) {
        // The scenario's future-cost file of an earlier optimisation, when there is one; a file
        // that exists but cannot be read, or that the scenario names and is missing, is an error.
        if (sala->CargarCF(true)) out << "Costo futuro leído de: " << sala->archivoCFCargado << "\n";
      }
      if (simular == 1) {
        BorrarArchivosDeResultadosPrevios(*sala);
        fase = "simulando";
        const TResultadoSimulacion r = SimularSala(*sala, hilos, tareas);
        fin();
        const bool conCifras = !r.parcial || r.cronicasCompletas > 0;
        for (const auto& [que, v] : {std::pair<const char*, NReal>{"CF_VE", r.VE}, {"CF_VaR", r.VaR}, {"CF_CVaR", r.CVaR}})
          if (conCifras && !std::isfinite(v))
            throw std::runtime_error(std::string("La simulación dio una cifra que no es un número finito: ") + que +
                                     " = " + NRealToStrGeneral(v, 10));
        if (sala->globs->CF == nullptr && !optimizada && optimizar != 1)
          out << "Simulación sin tabla de costo futuro: la sala no tiene variables de estado.\n";
        // A stopped run's figures are those of its completed chronicles, marked so; with none
        // completed there are none.
        if (r.parcial)
          out << "Simulación ABORTADA: " << r.cronicasCompletas << " de " << r.cronicasTotales
              << " crónicas completas.\n";
        if (conCifras) {
          const std::string marca = r.parcial ? " (parcial, " + std::to_string(r.cronicasCompletas) + " de " +
                                                    std::to_string(r.cronicasTotales) + " crónicas)"
                                              : "";
          out << "CF_VE[MUSD]: " << NRealToStrGeneral(r.VE, 10) << marca << "\n";
          out << "CF_VaR(5%)[MUSD]: " << NRealToStrGeneral(r.VaR, 10) << marca << "\n";
          out << "CF_CVaR(5%)[MUSD]: " << NRealToStrGeneral(r.CVaR, 10) << marca << "\n";
        }
        if (sala->globs->abortar || r.parcial) {
          out << "Resultados en: " << sala->carpetaCorrida << "\n";
          throw std::runtime_error(r.cronicasCompletas > 0 ? "Simulación detenida: las cifras son de las crónicas completas."
                                                           : "Simulación detenida: ninguna crónica completa, no hay cifras.");
        }
        out << "Resultados en: " << sala->carpetaCorrida << "\n";
        // The case's active templates, filled by the simulation, then the one the command line
        // names (unless the case holds it too), go to the results program.
        const auto mismoArchivo = [](const std::string& a, const std::string& b) {
          std::error_code ec;
          return std::filesystem::equivalent(a, b, ec);
        };
        fase = "procesando las plantillas de resultados";
        const std::string plantilla = p.ValorDe("plantilla", "");
        bool plantillaHecha = plantilla.empty();
        for (const TResultadoSimulacion::TPlantillaLlena& pl : r.plantillasLlenas) {
          plantillaHecha = plantillaHecha || mismoArchivo(pl.plantilla, plantilla);
          const TLanzamientoResultados l =
              EjecutarResultados(pl.archivoLleno, r.valoresPlantilla, NombreSinCarpetaNiExtension(pl.plantilla), false,
                                 out, ProgramaDeResultados(), pl.plantilla);
          out << l.salida;
          out << "Definiciones llenas: " << l.archivoLleno << "\n";
        }
        if (!plantillaHecha) {
          const TLanzamientoResultados l = LanzarPostProcesador(plantilla, r.valoresPlantilla, false, out);
          out << l.salida;
          out << "Definiciones llenas: " << l.archivoLleno << "\n";
        }
        if (!r.erroresPlantillas.empty()) {
          std::string m = "No se pudieron llenar las plantillas de resultados de la sala:";
          for (const std::string& e : r.erroresPlantillas) m += "\n" + e;
          throw std::runtime_error(m);
        }
      }
    });
  } catch (const std::bad_alloc& e) {
    fin();
    err << TextoSinMemoria(fase, e) << "\n";
    codigo = 1;
  } catch (const std::exception& e) {
    fin();
    err << e.what() << "\n";
    codigo = 1;
  }
  return codigo;
}
