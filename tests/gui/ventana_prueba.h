// Helpers of the window tests: the offscreen application, stand-ins for the dialogs, the message
// boxes, the browser and the results launch, and a copy of an example case in a folder of its own.
#pragma once

#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/uListaDeArranque.h"
#include "gui/uServiciosVentana.h"
#include "gui/uTarvex.h"
#include "tests/carpeta_pruebas.h"

// A control of the window by its object name; a window without it fails the test that asks.
template <class W>
W* control(const TfTarvex& w, const char* nombre) {
  W* c = w.Control<W>(nombre);
  if (c == nullptr) throw std::logic_error(std::string("la ventana no tiene el control ") + nombre);
  return c;
}

namespace ventana_prueba {

namespace fs = std::filesystem;

inline QApplication& Aplicacion() {
  static int argc = 1;
  static char nombre[] = "gui_tests";
  static char* argv[] = {nombre, nullptr};
  static QApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    IniciarUnidades();
    return new QApplication(argc, argv);
  }();
  return *app;
}

struct TServiciosPrueba final : TServiciosVentana {
  std::deque<std::string> archivos;  // answers of the file dialogs, in order ("" cancels)
  std::vector<std::string> mensajes, errores, preguntas, direcciones;
  std::vector<std::vector<std::string>> filtros;
  bool respuesta = false;  // Yes/No
  std::function<void()> alPreguntar;

  std::string ElegirArchivo(QWidget*, const std::string&, const std::vector<std::string>& f, int) override {
    filtros.push_back(f);
    if (archivos.empty()) return {};
    std::string a = archivos.front();
    archivos.pop_front();
    return a;
  }
  void Mensaje(QWidget*, const std::string& t) override { mensajes.push_back(t); }
  void Error(QWidget*, const std::string&, const std::string& t) override { errores.push_back(t); }
  bool PreguntarSiNo(QWidget*, const std::string& titulo, const std::string& t) override {
    preguntas.push_back(titulo + "|" + t);
    if (alPreguntar) alPreguntar();
    return respuesta;
  }
  void Abrir(const std::string& d) override { direcciones.push_back(d); }
};

struct TLanzadorPrueba final : TLanzadorDeProgramas {
  std::vector<std::pair<std::string, std::vector<std::string>>> lanzados;
  void Lanzar(const std::string& p, const std::vector<std::string>& a, TAlTerminarPrograma) override {
    lanzados.emplace_back(p, a);
  }
};

struct TQuoral3Prueba final : TLanzadorQuoral3 {
  std::vector<std::string> plantillas, llenos;
  std::string Ejecutar(const std::string& plantilla, const std::string& lleno, const TValoresCorridaPlantilla&,
                       bool) override {
    plantillas.push_back(plantilla);
    llenos.push_back(lleno);
    return "libro.xlsx";
  }
};

// A copy of an example case under a name of its own (its output folder is named after it).
inline std::string CopiaDeEjemplo(const std::string& ejemplo, const std::string& nombre) {
  const fs::path carpeta = CarpetaDePruebas() / ("tarvex_gui_" + std::to_string(getpid()));
  fs::create_directories(carpeta);
  const fs::path destino = carpeta / (nombre + ".sla");
  fs::copy_file(fs::path(TARVEX_FUENTES) / "examples" / ejemplo, destino, fs::copy_options::overwrite_existing);
  return destino.string();
}

// Runs f from the event loop as soon as the window processes events (inside a run, from its
// progress procedures).
inline void AlProcesarEventos(std::function<void()> f) { QTimer::singleShot(0, std::move(f)); }

// Calls cuando() from the event loop until it answers true (every few milliseconds).
inline void Mientras(std::function<bool()> cuando) {
  auto* t = new QTimer;
  QObject::connect(t, &QTimer::timeout, [t, cuando = std::move(cuando)] {
    if (cuando()) t->deleteLater();
  });
  t->start(5);
}

struct Ventana {
  TServiciosPrueba servicios;
  TQuoral3Prueba quoral3;
  std::unique_ptr<TfTarvex> w;
  // lanzador: the results launch the window uses (nil: the stand-in above).
  explicit Ventana(const std::vector<std::string>& args, TLanzadorQuoral3* lanzador = nullptr) {
    Aplicacion();
    w = std::make_unique<TfTarvex>(args, servicios, lanzador ? *lanzador : quoral3);
    w->show();
  }
};

}  // namespace ventana_prueba
