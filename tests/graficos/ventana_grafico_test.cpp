// The plot window on the offscreen platform: a known segment in its picture and on the screen,
// the repaint after a resize, the queued close notification, the JPEG picture and the export.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QPixmap>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "graficos/uVentanaGraficoQt.h"
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

QApplication& Aplicacion() {
  static int argc = 1;
  static char nombre[] = "graficos_tests";
  static char* argv[] = {nombre, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

constexpr TColor kRojo = ColorRGB(255, 0, 0);

// A window with a plot of x 0..10 and y 0..10 and one red series.
std::unique_ptr<TVentanaGraficoQt> ventana() {
  Aplicacion();
  auto v = std::make_unique<TVentanaGraficoQt>();
  v->show();
  v->resize(500, 400);
  QCoreApplication::processEvents();
  v->CrearTrazo("prueba", 20, true, "x", "rojo", kRojo, 0, 10, 0, 10, 5, 5, 1);
  v->grafico.SetTitulo("prueba");
  v->grafico.SetRangoX(0, 10);
  v->grafico.SetRangoY(0, 10);
  v->grafico.DibujarMarco();
  return v;
}

void punto(TVentanaGraficoQt& v, NReal x, NReal y) {
  v.grafico.trazo->AgregarX(x);
  v.grafico.trazo->AgregarY(1, y);
}

QColor en(const QImage& im, int x, int y) { return im.pixelColor(x, y); }

struct TDuenoAnotador : TDuenoGraficos {
  std::vector<std::tuple<int32_t, int64_t, int64_t>> avisos;
  std::function<void()> alAvisar;
  void AvisoDeCierre(int32_t m, int64_t p1, int64_t p2) override {
    avisos.emplace_back(m, p1, p2);
    if (alAvisar) alAvisar();
  }
};

}  // namespace

TEST(VentanaGrafico, SegmentoConocidoEnLaImagenYEnPantalla) {
  auto v = ventana();
  v->show();
  const TTrazoXY& t = *v->grafico.trazo;
  punto(*v, 0, 5);
  punto(*v, 10, 5);  // a horizontal segment across the plot area
  const int xm = t.Columna(5), ym = t.Fila(5);
  EXPECT_EQ(en(v->Imagen(), xm, ym), QColor(255, 0, 0));
  EXPECT_EQ(en(v->Imagen(), t.Columna(2), ym), QColor(255, 0, 0));
  EXPECT_EQ(en(v->Imagen(), t.Columna(2), ym - 2), QColor(255, 255, 255));
  EXPECT_EQ(en(v->Imagen(), t.Columna(2), t.Fila(8)), QColor(255, 255, 255));
  EXPECT_EQ(en(v->Imagen(), v->grafico.mIzq, t.Fila(8)), QColor(128, 128, 128));  // the frame
  // What the screen shows is the chart's picture.
  const QImage pantalla = v->grab().toImage();
  EXPECT_EQ(pantalla.pixelColor(xm, ym), QColor(255, 0, 0));
  EXPECT_EQ(pantalla.pixelColor(t.Columna(2), t.Fila(8)), QColor(255, 255, 255));
}

TEST(VentanaGrafico, LaVentanaRedimensionadaRepintaALaNuevaEscala) {
  auto v = ventana();
  punto(*v, 0, 5);
  punto(*v, 10, 5);  // a horizontal line across the area
  const int ancho = v->grafico.trazo->ancho;
  v->resize(800, 400);
  QCoreApplication::processEvents();
  const TTrazoXY& t = *v->grafico.trazo;
  EXPECT_EQ(v->Imagen().width(), 800);
  EXPECT_EQ(t.ancho, ancho + 300);
  EXPECT_EQ(v->grafico.trazo->Columna(10), t.izquierda + t.ancho);
  EXPECT_EQ(en(v->Imagen(), t.Columna(9), t.Fila(5)), QColor(255, 0, 0));
  EXPECT_GT(t.Columna(9), 500);
}

// Closed by the user while its monitor is connected: it stays open and its owner is told from the
// event loop; the owner frees it there. A window freed before the loop runs drops the call.
TEST(VentanaGrafico, CierreEncoladoAlDueno) {
  auto v = ventana();
  v->show();
  TDuenoAnotador dueno;
  v->SetAvisoDeCierre(&dueno, 1025, 3, -1);
  EXPECT_FALSE(v->close());
  EXPECT_TRUE(v->isVisible());
  EXPECT_TRUE(dueno.avisos.empty());  // queued, not called from the close
  dueno.alAvisar = [&] { v.reset(); };  // as the monitor's free does
  QCoreApplication::processEvents();
  ASSERT_EQ(dueno.avisos.size(), 1u);
  EXPECT_EQ(dueno.avisos[0], std::make_tuple(1025, int64_t{3}, int64_t{-1}));
  EXPECT_EQ(v, nullptr);

  auto w = ventana();
  w->show();
  TDuenoAnotador otro;
  w->SetAvisoDeCierre(&otro, 1025, 1, -1);
  EXPECT_FALSE(w->close());
  w.reset();
  QCoreApplication::processEvents();
  EXPECT_TRUE(otro.avisos.empty());

  // Closed by its owner, or with no notification, it closes at once.
  auto x = ventana();
  x->show();
  x->SetAvisoDeCierre(&otro, 1025, 1, -1);
  x->CerrarDesdeDueno();
  EXPECT_FALSE(x->isVisible());
  QCoreApplication::processEvents();
  EXPECT_TRUE(otro.avisos.empty());
  auto y = ventana();
  y->show();
  EXPECT_TRUE(y->close());
  EXPECT_EQ(y->grafico.trazo, nullptr);
}

TEST(VentanaGrafico, ImagenJPGYExportacionTSV) {
  auto v = ventana();
  for (int k = 0; k < 25; ++k) punto(*v, k % 10, k % 7);
  const fs::path dir = CarpetaDePruebas() / ("tarvex_graficos_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string jpg = (dir / "g.jpg").string();
  v->GuardarJPG(jpg);
  std::ifstream f(jpg, std::ios::binary);
  std::string cabeza(3, '\0');
  f.read(cabeza.data(), 3);
  EXPECT_EQ(cabeza, "\xFF\xD8\xFF");
  QImage leida(QString::fromStdString(jpg));
  EXPECT_EQ(leida.size(), v->Imagen().size());
  const std::string tsv = (dir / "g.tsv").string();
  v->ExportarTSV(tsv);
  std::ifstream t(tsv, std::ios::binary);
  std::stringstream ss;
  ss << t.rdbuf();
  EXPECT_EQ(ss.str(), v->grafico.TextoExportado());
  EXPECT_EQ(ss.str().rfind("serie\tnombre\tkPrimero\tkSiguiente\n1\trojo\t5\t4\n", 0), 0u) << ss.str();
  EXPECT_THROW(v->GuardarJPG((dir / "no_existe" / "g.jpg").string()), std::runtime_error);
  fs::remove_all(dir);
  for (const auto& [entra, sale] : std::vector<std::pair<std::string, std::string>>{
           {"a", "a.tsv"}, {"a.tsv", "a.tsv"}, {"a.TSV", "a.TSV"}, {"a.xls", "a.xls.tsv"}})
    EXPECT_EQ(TVentanaGraficoQt::ConExtensionTSV(entra), sale);
}
