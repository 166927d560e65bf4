// The desktop program: the translation catalogue beside the program, the unit start list, and the
// main window until it closes (the stop list runs then).
#include <QApplication>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/uCatalogoPO.h"
#include "app/uListaDeArranque.h"
#include "gui/uServiciosVentana.h"
#include "gui/uTarvex.h"
#include "gui/uTraduccion.h"
#include "model/uCarpetasDeTrabajo.h"
#include "model/uauxiliares.h"
#include "model/ucosa.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  int res = 1;
  try {
    // The catalogue is found beside the program, whatever the current directory.
    std::optional<TCatalogoPO> catalogo;
    try {
      catalogo = TCatalogoPO::CargarDeArchivo(ArchivoDeCatalogo(CarpetaEjecutable()));
    } catch (const std::exception& e) {
      std::cerr << e.what() << '\n';
    }
    if (catalogo) FijarCatalogo(&*catalogo);
    ConUnidadesIniciadas([&] {
      CongelarRegistroDeClases();
      QApplication app(argc, argv);
      QApplication::setApplicationName(QStringLiteral("Tarvex"));
      TServiciosQt servicios;
      TLanzadorPosix lanzador;
      TLanzadorQuoral3Programa quoral3(lanzador);
      TfTarvex ventana(args, servicios, quoral3);
      ventana.show();
      res = QApplication::exec();
    });
    FijarCatalogo(nullptr);
  } catch (const std::bad_alloc& e) {
    std::cerr << TextoSinMemoria("en la ventana principal", e) << '\n';
    return 1;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  return res;
}
