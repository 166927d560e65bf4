/*
 * Draws a chart into an in-memory image and shows that image in a window. The chart paints through
 * the canvas, which opens a short-lived painter on the image for each primitive, and the inner box
 * copies the result to the screen. When the room left for the box changes, the layout step
 * replaces the image and has the chart drawn again. Copying and JPEG saving take that same image,
 * while the text export asks the chart for its data.
 */
#include "graficos/uVentanaGraficoQt.h"

#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "model/uarchivoseguro.h"

namespace {

QColor aQColor(TColor c) { return QColor(RojoDe(c), VerdeDe(c), AzulDe(c)); }

// Drawing and measuring both take their font from here, so measured widths match the drawn text.
// Qt rejects a point size of zero or less, hence the floor of 1.
QFont fuente(int32_t puntos) {
  QFont f(QStringLiteral("Arial"));
  f.setPointSize(std::max<int32_t>(puntos, 1));
  return f;
}

}  // namespace

// ----- TLienzoImagen ----------------------------------------------------------------------------

void TLienzoImagen::Linea(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor c) {
  if (imagen.isNull()) return;
  QPainter p(&imagen);
  // Width 0 is Qt's cosmetic pen, one pixel wide under any transformation.
  p.setPen(QPen(aQColor(c), 0));
  if (x1 == x2 && y1 == y2) p.drawPoint(x1, y1);
  else p.drawLine(x1, y1, x2, y2);
}

void TLienzoImagen::Rellenar(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor c) {
  if (imagen.isNull() || x2 < x1 || y2 < y1) return;
  QPainter p(&imagen);
  // A QRect built from two points includes both corners: (2, 3) to (4, 3) fills three pixels.
  p.fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), aQColor(c));
}

void TLienzoImagen::Texto(int32_t x, int32_t y, const std::string& s, int32_t puntos, TColor c, int32_t grados) {
  if (imagen.isNull() || s.empty()) return;
  QPainter p(&imagen);
  const QFont f = fuente(puntos);
  p.setFont(f);
  p.setPen(aQColor(c));
  // With the origin moved to (x, y) and the baseline one ascent below it, (x, y) is the top left
  // corner of unrotated text. At 90 degrees the text runs upwards and its baseline lies one ascent
  // to the right of x.
  p.translate(x, y);
  p.rotate(-grados);  // counter-clockwise on the screen
  p.drawText(0, QFontMetrics(f).ascent(), QString::fromStdString(s));
}

int32_t TLienzoImagen::AnchoTexto(const std::string& s, int32_t puntos) {
  return QFontMetrics(fuente(puntos)).horizontalAdvance(QString::fromStdString(s));
}

int32_t TLienzoImagen::AltoTexto(const std::string&, int32_t puntos) { return QFontMetrics(fuente(puntos)).height(); }

// ----- TVentanaGraficoQt ------------------------------------------------------------------------

// The paint box: it shows the chart's image and opens the popup menu.
class TVentanaGraficoQt::TCaja : public QWidget {
 public:
  TVentanaGraficoQt* ventana;
  explicit TCaja(TVentanaGraficoQt* v) : QWidget(v), ventana(v) {
    // Qt then skips erasing the background; the image has the box's size and covers it whole.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFont(fuente(TGraficoXY::kPuntosCaja));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, ventana->lienzo.imagen);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::RightButton) ventana->menu->popup(mapToGlobal(e->position().toPoint()));
  }
};

TVentanaGraficoQt::TVentanaGraficoQt(QWidget* padre) : QWidget(padre, Qt::Window) {
  setWindowTitle(QStringLiteral("trazosxy"));
  caja = new TCaja(this);
  barra = new QStatusBar(this);
  menu = new QMenu(this);
  connect(menu->addAction(QStringLiteral("Copiar Imagen")), &QAction::triggered, this, [this] { CopiarImagen(); });
  connect(menu->addAction(QStringLiteral("Guardar JPG")), &QAction::triggered, this, [this] { guardarJPGConDialogo(); });
  connect(menu->addAction(QStringLiteral("Exportar TSV")), &QAction::triggered, this, [this] { exportarConDialogo(); });
  // The canvas must be attached before disponer, which draws the chart. Qt holds back the resize
  // event of a window not yet shown, hence the explicit call.
  grafico.SetLienzo(&lienzo);
  resize(640, 480);
  disponer();
}

// The canvas is a member of this class and dies before the base class that holds the chart, so the
// chart must let go of it first.
TVentanaGraficoQt::~TVentanaGraficoQt() { grafico.SetLienzo(nullptr); }

void TVentanaGraficoQt::disponer() {
  const int hb = barra->sizeHint().height();
  // At least 1 by 1, so the image is never null. A 640 by 480 window with a 22 pixel bar gets a
  // 640 by 458 image.
  const QSize tam(std::max(width(), 1), std::max(height() - hb, 1));
  caja->setGeometry(0, 0, tam.width(), tam.height());
  barra->setGeometry(0, tam.height(), width(), hb);
  // An unchanged size keeps the picture. Otherwise the new image must be in place before the chart
  // is called, because the canvas reads its width and height from it.
  if (lienzo.imagen.size() == tam) return;
  lienzo.imagen = QImage(tam, QImage::Format_RGB32);
  lienzo.imagen.fill(Qt::white);
  grafico.Redimensionar();
  grafico.Pintar();
  caja->update();
}

void TVentanaGraficoQt::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  disponer();
}

void TVentanaGraficoQt::Mostrar() { show(); }

void TVentanaGraficoQt::TraerAlFrente() {
  raise();
  activateWindow();
}

// Redraws the chart into the image, whereas Actualizar only schedules showing the image as it
// stands.
void TVentanaGraficoQt::Repintar() {
  grafico.Pintar();
  caja->update();
}

void TVentanaGraficoQt::Actualizar() { caja->update(); }

// The window is the context of the call: a window freed before the event loop runs it (its
// monitor disconnected by a new preparation) drops it, so a stale position never disconnects
// another monitor.
bool TVentanaGraficoQt::Encolar(std::function<void()> llamada) {
  // Queued even when called from the window's own thread, so llamada runs only once control is
  // back in the event loop. The result tells whether it was queued.
  return QMetaObject::invokeMethod(this, std::move(llamada), Qt::QueuedConnection);
}

void TVentanaGraficoQt::Cerrar() { close(); }

// Both close() and the user's close button arrive here; an ignored event leaves the window open.
void TVentanaGraficoQt::closeEvent(QCloseEvent* e) {
  if (ConsultaDeCierre()) e->accept();
  else e->ignore();
}

void TVentanaGraficoQt::CopiarImagen() const { QGuiApplication::clipboard()->setImage(lienzo.imagen); }

void TVentanaGraficoQt::GuardarJPG(const std::string& archivo) const {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  // Encoding goes to memory first, so a failure here leaves the target file untouched.
  if (!lienzo.imagen.save(&buf, "JPG"))
    throw std::runtime_error("No se pudo codificar la imagen JPG de " + archivo);
  EscribirArchivoPorTemporal(archivo, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

void TVentanaGraficoQt::ExportarTSV(const std::string& archivo) const {
  EscribirArchivoPorTemporal(archivo, grafico.TextoExportado());
}

// The comparison ignores case: "a.TSV" stays as it is, while "a.txt" becomes "a.txt.tsv".
std::string TVentanaGraficoQt::ConExtensionTSV(const std::string& archivo) {
  std::string ext = archivo.size() >= 4 ? archivo.substr(archivo.size() - 4) : std::string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".tsv" ? archivo : archivo + ".tsv";
}

void TVentanaGraficoQt::guardarJPGConDialogo() {
  const QString f = QFileDialog::getSaveFileName(this, QStringLiteral("Guardar JPG"), QString(), QStringLiteral("JPG (*.jpg)"));
  if (f.isEmpty()) return;
  // Exceptions must not escape into Qt's event loop, so a failed save ends as a warning.
  try {
    GuardarJPG(f.toStdString());
  } catch (const std::exception& e) {
    QMessageBox::warning(this, QStringLiteral("Guardar JPG"), QString::fromStdString(e.what()));
  }
}

void TVentanaGraficoQt::exportarConDialogo() {
  const QString f = QFileDialog::getSaveFileName(this, QStringLiteral("Exportar TSV"), QString(),
                                                 QStringLiteral("Texto separado por tabuladores (*.tsv)"));
  if (f.isEmpty()) return;
  try {
    ExportarTSV(ConExtensionTSV(f.toStdString()));
  } catch (const std::exception& e) {
    QMessageBox::warning(this, QStringLiteral("Exportar TSV"), QString::fromStdString(e.what()));
  }
}

std::unique_ptr<TVentanaGrafico> TFabricaVentanasQt::CrearVentana() { return std::make_unique<TVentanaGraficoQt>(); }
