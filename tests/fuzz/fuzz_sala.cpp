// A whole case file on any text: every persistent class registered through the program's start
// list, the text loaded as a case the way the batch run loads one, and whatever loads written by
// the writer and loaded again. The store's reader substitution is left out (a store record would
// reach the store's cache or the network); its record class is still registered.
#include <unistd.h>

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

// One file per process, next to the program (under the build tree).
const std::string& archivoTemporal() {
  static const std::string ruta = [] {
    std::error_code ec;
    fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    if (ec || dir.empty()) dir = fs::temp_directory_path();
    dir /= "fuzz_sala_tmp";
    fs::create_directories(dir);
    return (dir / ("sala_" + std::to_string(::getpid()) + ".sla")).string();
  }();
  static const bool limpiar = [] {
    std::atexit([] {
      std::error_code ec;
      fs::remove(ruta, ec);
    });
    return true;
  }();
  (void)limpiar;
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

std::unique_ptr<TSalaDeJuego> cargar(const std::string& texto) {
  escribirArchivo(archivoTemporal(), texto);
  return TSalaDeJuego::cargarSala(1, archivoTemporal(), "__principal__");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  registrar();
  std::unique_ptr<TSalaDeJuego> sala;
  try {
    sala = cargar(std::string(reinterpret_cast<const char*>(datos), n));
  } catch (const std::exception&) {
    return 0;
  }
  try {
    const std::string t = textoDeSala(*sala);
    sala.reset();
    (void)cargar(t);
  } catch (const std::exception&) {
  }
  return 0;
}
