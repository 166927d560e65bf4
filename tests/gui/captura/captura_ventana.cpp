// Opens the real window on the display (Xvfb in CI) with a copy of the thermal example, simulates
// three chronicles by a click and saves a screenshot of the window to the file given; fails when
// the run did not finish or the picture could not be saved.
#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <iostream>

#include "app/uListaDeArranque.h"
#include "engine/usalasdejuego.h"
#include "gui/uServiciosVentana.h"
#include "gui/uTarvex.h"
#include "tests/gui/ventana_prueba.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "Uso: gui_captura <archivo .png>\n";
    return 2;
  }
  const std::string salida = argv[1];
  int res = 1;
  ConUnidadesIniciadas([&] {
    QApplication app(argc, argv);
    ventana_prueba::TServiciosPrueba servicios;
    ventana_prueba::TQuoral3Prueba quoral3;
    const std::string sala = ventana_prueba::CopiaDeEjemplo("ejemplo_termico.sla", "gui_captura_termico");
    TfTarvex w({"sala=" + sala, "escenario=Base"}, servicios, quoral3);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w, 10000)) {
      std::cerr << "la ventana no se mostró\n";
      return;
    }
    control<QLineEdit>(w, "ENCronSim")->setText("3");
    QTest::mouseClick(control<QPushButton>(w, "btOptimizar"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(w, "btSimular"), Qt::LeftButton);
    QTest::qWait(200);
    if (w.Sala() == nullptr || w.Sala()->globs->estado != CES_SIMULACION_TERMINADA) {
      std::cerr << "la simulación no terminó\n";
      return;
    }
    const QPixmap foto = w.screen()->grabWindow(w.winId());
    std::filesystem::create_directories(std::filesystem::path(salida).parent_path());
    if (foto.isNull() || !foto.save(QString::fromStdString(salida), "PNG")) {
      std::cerr << "no se pudo guardar " << salida << "\n";
      return;
    }
    std::cout << "captura: " << salida << " (" << foto.width() << "x" << foto.height() << ")\n";
    res = 0;
  });
  return res;
}
