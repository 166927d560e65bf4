/*
 * Shows Qt's dialogs and message boxes for the main window, opens addresses in the system's
 * browser, and starts the results program on a filled template. Ejecutar fills the template when
 * no filled file is given, counts the launch in a shared mailbox and gives the launcher a
 * callback. When the program ends, the callback adds a line and lowers the count under the
 * mailbox's mutex; the window asks Pendientes and drains the lines with Terminados. The callback
 * holds its own shared_ptr to the mailbox, so a late end still finds it after this object is gone.
 */
#include "gui/uServiciosVentana.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>
#include <stdexcept>
#include <utility>

#include "model/uCarpetasDeTrabajo.h"

std::string TServiciosQt::ElegirArchivo(QWidget* padre, const std::string& carpeta,
                                        const std::vector<std::string>& filtros, int filtroElegido) {
  QStringList l;
  for (const std::string& f : filtros) l << QString::fromStdString(f);
  // An index outside the list, such as 3 with three filters, preselects no filter.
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
  // No is the default button, so pressing Enter at once returns false.
  return QMessageBox::warning(padre, QString::fromStdString(titulo), QString::fromStdString(texto),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void TServiciosQt::Abrir(const std::string& direccion) {
  QDesktopServices::openUrl(QUrl(QString::fromStdString(direccion), QUrl::StrictMode));
}

TLanzadorQuoral3Programa::TLanzadorQuoral3Programa(TLanzadorDeProgramas& lanzador, std::string programa)
    : lanzador_(lanzador), programa_(std::move(programa)) {}

std::string TLanzadorQuoral3Programa::Ejecutar(const std::string& plantilla, const std::string& archivoLleno,
                                               const TValoresCorridaPlantilla& valores, bool html) {
  (void)html;  // one results program writes the workbook for both variants
  const std::string parte = NombreSinCarpetaNiExtension(plantilla);
  const std::string lleno =
      archivoLleno.empty() ? TSustituirVariablesPlantilla::sustituirVariables(plantilla, valores, parte) : archivoLleno;
  const TLlamadaResultados l = LlamadaDeResultados(lleno, valores, parte, programa_, plantilla);
  {
    // Counted before the launch, because the callback may lower the count from another thread
    // before Lanzar returns.
    std::lock_guard<std::mutex> g(buzon_->m);
    ++buzon_->pendientes;
  }
  try {
    lanzador_.Lanzar(l.programa, l.argumentos, [buzon = buzon_, libro = l.libro](int codigo) {
      std::lock_guard<std::mutex> g(buzon->m);
      --buzon->pendientes;
      buzon->lineas.push_back(codigo == 0 ? "Programa de resultados terminado: " + libro
                                          : "El programa de resultados terminó con el código " +
                                                std::to_string(codigo) + " (" + libro + ")");
    });
  } catch (...) {
    // A launch that raises takes its count back, or Pendientes would wait for an end that never
    // comes.
    std::lock_guard<std::mutex> g(buzon_->m);
    --buzon_->pendientes;
    throw;
  }
  return l.libro;
}

std::vector<std::string> TLanzadorQuoral3Programa::Terminados() {
  std::lock_guard<std::mutex> g(buzon_->m);
  // The exchange empties the list under the lock, so a line is handed out once.
  return std::exchange(buzon_->lineas, {});
}

int TLanzadorQuoral3Programa::Pendientes() const {
  std::lock_guard<std::mutex> g(buzon_->m);
  return buzon_->pendientes;
}
