#include "gui/uServiciosVentana.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>
#include <stdexcept>

#include "engine/usalasdejuego.h"
#include "model/uCarpetasDeTrabajo.h"

std::string TServiciosQt::ElegirArchivo(QWidget* padre, const std::string& carpeta,
                                        const std::vector<std::string>& filtros, int filtroElegido) {
  QStringList l;
  for (const std::string& f : filtros) l << QString::fromStdString(f);
  QString elegido = filtroElegido >= 0 && filtroElegido < l.size() ? l[filtroElegido] : QString();
  const QString r = QFileDialog::getOpenFileName(padre, QString(), QString::fromStdString(carpeta), l.join(";;"),
                                                 &elegido, QFileDialog::ReadOnly);
  return r.toStdString();
}

void TServiciosQt::Mensaje(QWidget* padre, const std::string& texto) {
  QMessageBox::information(padre, QStringLiteral("Tarvex"), QString::fromStdString(texto));
}

void TServiciosQt::Error(QWidget* padre, const std::string& titulo, const std::string& texto) {
  QMessageBox::critical(padre, QString::fromStdString(titulo), QString::fromStdString(texto));
}

bool TServiciosQt::PreguntarSiNo(QWidget* padre, const std::string& titulo, const std::string& texto) {
  return QMessageBox::warning(padre, QString::fromStdString(titulo), QString::fromStdString(texto),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void TServiciosQt::Abrir(const std::string& direccion) {
  QDesktopServices::openUrl(QUrl(QString::fromStdString(direccion), QUrl::StrictMode));
}

TLanzadorQuoral3Programa::TLanzadorQuoral3Programa(TLanzadorDeProgramas& lanzador, TRellenarPlantilla rellenar,
                                                   std::string programa)
    : lanzador_(lanzador),
      rellenar_(std::move(rellenar)),
      programa_(programa.empty() ? CarpetaEjecutable() + "tarvex_resultados" : std::move(programa)) {}

void TLanzadorQuoral3Programa::Ejecutar(const std::string& plantilla, TSalaDeJuego& sala, const std::string& escenario,
                                        int32_t semillaSim, bool html) {
  if (!rellenar_)
    throw std::runtime_error("El programa de resultados no está en esta versión: no se puede llenar la plantilla " +
                             plantilla);
  const std::string parte = NombreSinCarpetaNiExtension(plantilla);
  const std::string lleno = rellenar_(plantilla, sala, escenario, parte, semillaSim);
  const std::string libro =
      sala.carpetaSala + NombreSinCarpetaNiExtension(sala.archivoSala) + "_" + parte + "_" + escenario + ".xls";
  std::vector<std::string> args{lleno, "_no_cerrar_", libro};
  (void)html;  // one results program writes both variants
  lanzador_.Lanzar(programa_, args);
}
