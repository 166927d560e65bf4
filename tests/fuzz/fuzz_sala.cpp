// A whole case file on any text: every persistent class registered through the program's start
// list, the text loaded as a case the way the batch run loads one, then prepared and simulated for
// one chronicle of one step (no files), and whatever loads written by the writer and loaded again. The store's reader substitution is left out (a store record would
// reach the store's cache or the network); its record class is still registered.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/uListaDeArranque.h"
#include "engine/ucorrida.h"
#include "engine/usalasdejuego.h"
#include "model/ucosa.h"
#include "model/ucosanubeseable.h"

namespace fs = std::filesystem;

namespace {

void registrar() {
  static const bool hecho = [] {
    std::vector<TEntradaArranque> lista(ListaDeArranque().begin(), ListaDeArranque().end());
    for (TEntradaArranque& e : lista)
      if (std::string(e.unidad) == "ucosanubeseable") e.iniciar = &ucosanubeseable_Inicializar;
    IniciarUnidades(lista);
    return true;
  }();
  (void)hecho;
}

// One folder per process, next to the program (under the build tree), made the working folder
// and the home of the run's folders.
fs::path& carpeta() {
  static fs::path dir;
  return dir;
}

const std::string& archivoTemporal() {
  static const std::string ruta = (carpeta() / "sala.sla").string();
  return ruta;
}

void escribirArchivo(const std::string& ruta, const std::string& texto) {
  std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
  f << texto;
}

std::string textoDeSala(const TSalaDeJuego& sala) {
  auto salida = std::make_unique<std::ostringstream>();
  std::ostringstream* s = salida.get();
  TArchiTexto w(std::move(salida), "fuzz");
  w.WriteCosa("sala", &sala);
  w.Cerrar();
  return s->str();
}

// The run on what loaded, cut to one chronicle of at most one step so that an input is quick: the
// checks of a simulation, the preparation of every actor and source, and one dispatch.
void simularUnPaso(TSalaDeJuego& sala) {
  TGlobs& g = *sala.globs;
  if (!g.fechaIniSim || !g.fechaFinSim) return;
  g.NCronicasSim = 1;
  g.fechaFinSim->dt = std::min(g.fechaFinSim->dt, g.fechaIniSim->dt + g.durPasoDias);
  ValidarSimulacion(sala);
  sala.Corrida().Simular(0, false, 1, 1);
}

std::unique_ptr<TSalaDeJuego> cargar(const std::string& texto) {
  escribirArchivo(archivoTemporal(), texto);
  return TSalaDeJuego::cargarSala(1, archivoTemporal(), "__principal__");
}

}  // namespace

// The paths on the command line are made absolute before the working folder changes.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<std::string> textos;
  static std::vector<char*> args;
  for (int i = 0; i < *argc; ++i) {
    std::string a = (*argv)[i];
    if (i > 0 && !a.empty() && a[0] != '-') {
      a = fs::absolute(a).string();
    } else {
      for (const char* op : {"-artifact_prefix=", "-exact_artifact_path=", "-dict="}) {
        const std::string o = op;
        if (a.rfind(o, 0) == 0 && a.size() > o.size()) {
          const std::string v = a.substr(o.size());
          // A prefix ending in "/" names a folder; keep it.
          a = o + fs::absolute(v).string() + (v.back() == '/' ? "/" : "");
        }
      }
    }
    textos.push_back(a);
  }
  for (std::string& t : textos) args.push_back(t.data());
  args.push_back(nullptr);
  *argv = args.data();

  std::error_code ec;
  fs::path d = fs::read_symlink("/proc/self/exe", ec).parent_path();
  if (ec || d.empty()) d = fs::temp_directory_path();
  d = d / "fuzz_sala_tmp" / std::to_string(::getpid());
  fs::create_directories(d);
  fs::current_path(d);
  carpeta() = d;
  // The run's output and debug folders go under it too.
  setenv("TARVEX_HOME", d.string().c_str(), 1);
  std::atexit([] {
    std::error_code e;
    fs::remove_all(carpeta(), e);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  registrar();
  std::unique_ptr<TSalaDeJuego> sala;
  try {
    sala = cargar(std::string(reinterpret_cast<const char*>(datos), n));
  } catch (const std::exception&) {
    return 0;
  }
  std::string t;
  try {
    t = textoDeSala(*sala);
  } catch (const std::exception&) {
  }
  try {
    simularUnPaso(*sala);
  } catch (const std::exception&) {
  }
  sala.reset();
  if (t.empty()) return 0;
  try {
    (void)cargar(t);
  } catch (const std::exception&) {
  }
  return 0;
}
