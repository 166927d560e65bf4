// Under a display: the example chart monitor watches a simulation of the hydro-thermal example in
// a real plot window; its picture is saved to the file given (an artefact of the build). Then the
// user's close disconnects the monitor from the event loop. Exit code 0 when all of it held.
#include <QApplication>
#include <QBuffer>

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "app/uListaDeArranque.h"
#include "engine/ucorrida.h"
#include "engine/usalasdejuego.h"
#include "graficos/uVentanaGraficoQt.h"
#include "model/uarchivoseguro.h"
#include "model/udiagnosticos.h"
#include "monitors/uManejadoresDeMonitores.h"
#include "monitors/uReferenciaMonitorGraficoSimple.h"
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

int fallo(const std::string& t) {
  std::cerr << "captura_grafico: " << t << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return fallo("falta el archivo de la imagen");
  QApplication app(argc, argv);
  try {
    IniciarUnidades();
    const std::string fuentes = TARVEX_FUENTES;
    const fs::path carpeta = CarpetaDePruebas() / ("tarvex_captura_grafico_" + std::to_string(getpid()));
    fs::create_directories(carpeta);
    TSumideroLista lineas;
    auto ctx = std::make_shared<TContextoCorrida>();
    ctx->carpetaSalida = carpeta.string() + "/";
    ctx->carpetaDebug = carpeta.string() + "/";
    ctx->sumidero = &lineas;
    // The window stays alive while the run goes on in this thread.
    ctx->progreso = [](const TProgresoCorrida&) { QCoreApplication::processEvents(); };
    auto sala = TSalaDeJuego::cargarSala(0, fuentes + "/examples/ejemplo_hidrotermico.sla", "Base", true, ctx);
    sala->globs->NCronicasSim = 2;
    auto m = TManejadoresDeMonitores::CargarManejadorDeMonitores(
        fuentes + "/examples/monitores_grafico_hidrotermico.mon", true, sala.get());
    TFabricaVentanasQt fabrica;
    TDuenoGraficosDeMonitores dueno(m.get());
    m->fabricaVentanas = &fabrica;
    m->duenoVentanas = &dueno;
    std::string alertas;
    ConectarASala(*m, *sala, [&](const std::string& t) { alertas += t; });
    SimularSala(*sala, 0, -1);
    DesconectarDeSala(*m);
    fs::remove_all(carpeta);
    if (!alertas.empty()) return fallo("alertas de los monitores: " + alertas);

    auto* ref = dynamic_cast<TReferenciaMonGrafico*>(m->Referencia(0));
    auto* mon = ref != nullptr ? dynamic_cast<TMonGraficoSimple*>(ref->monitor.get()) : nullptr;
    auto* ventana = mon != nullptr ? dynamic_cast<TVentanaGraficoQt*>(mon->ventana.get()) : nullptr;
    if (ventana == nullptr) return fallo("el monitor gráfico no abrió su ventana");
    if (!ventana->isVisible()) return fallo("la ventana no se ve");
    QCoreApplication::processEvents();
    const TTrazoXY& t = *ventana->grafico.trazo;
    if (t.series.size() != 3 || t.series[1]->Cantidad() != sala->globs->NPasos)
      return fallo("la curva del volumen no tiene un punto por paso de la última crónica");
    // The volume's curve is drawn in blue somewhere inside the plot area.
    int azules = 0;
    const QImage& im = ventana->Imagen();
    for (int y = t.arriba; y <= t.abajo; ++y)
      for (int x = t.izquierda; x <= t.derecha; ++x) azules += im.pixelColor(x, y) == QColor(0, 0, 255);
    if (azules < sala->globs->NPasos) return fallo("la curva azul del volumen no está en la imagen");
    fs::create_directories(fs::path(argv[1]).parent_path());
    ventana->GuardarJPG(argv[1]);
    // A lossless copy beside it.
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    ventana->Imagen().save(&buf, "PNG");
    EscribirArchivoPorTemporal(fs::path(argv[1]).replace_extension(".png").string(),
                               std::string_view(png.constData(), static_cast<size_t>(png.size())));

    // The user closes it: the owner disconnects the monitor from the event loop.
    ventana->close();
    if (ref->monitor == nullptr) return fallo("el cierre no debía desconectar antes del ciclo de eventos");
    QCoreApplication::processEvents();
    if (ref->monitor != nullptr) return fallo("el cierre de la ventana no desconectó su monitor");
    std::cout << "imagen del monitor gráfico en " << argv[1] << "\n";
    return 0;
  } catch (const std::exception& e) {
    return fallo(e.what());
  }
}
