// The chart monitors of the main window on the offscreen platform: the hydro-thermal example with
// its chart monitors file, simulated in one thread by clicks, draws its curves live in a plot
// window the main window owns; the user's close of that window, after a run and during one,
// disconnects its monitor from the event loop, and the following runs go on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "graficos/uVentanaGraficoQt.h"
#include "monitors/uManejadoresDeMonitores.h"
#include "monitors/uReferenciaMonitorGraficoSimple.h"
#include "tests/gui/ventana_prueba.h"

namespace {

using namespace ventana_prueba;

void clic(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

// Every plot window that is open.
std::vector<TVentanaGraficoQt*> ventanasDeGrafico() {
  std::vector<TVentanaGraficoQt*> r;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* v = dynamic_cast<TVentanaGraficoQt*>(w)) r.push_back(v);
  return r;
}

// The chart monitor of the file's only reference (nil while it is not connected).
TMonGraficoSimple* monitorGrafico(const TfTarvex& w) {
  if (w.Monitores() == nullptr || w.Monitores()->CantidadDeReferencias() != 1) return nullptr;
  return dynamic_cast<TMonGraficoSimple*>(w.Monitores()->Referencia(0)->monitor.get());
}

// Points of the volume's curve in a plot window.
int32_t puntos(const TVentanaGraficoQt& v) {
  return v.grafico.trazo && v.grafico.trazo->series.size() == 3 ? v.grafico.trazo->series[1]->Cantidad() : -1;
}

// Pixels of a colour inside the plot area.
int pixeles(const TVentanaGraficoQt& v, QColor c) {
  const TTrazoXY& t = *v.grafico.trazo;
  int n = 0;
  for (int y = t.arriba; y <= t.abajo; ++y)
    for (int x = t.izquierda; x <= t.derecha; ++x) n += v.Imagen().pixelColor(x, y) == c;
  return n;
}

// Calls f at every event processing (inside a run: at every step end) until it answers true; the
// timer goes with its owner at the latest.
void EnCadaProceso(QObject& dueno, std::function<bool()> f) {
  auto* t = new QTimer(&dueno);
  QObject::connect(t, &QTimer::timeout, [t, f = std::move(f)] {
    if (f()) {
      t->stop();
      t->deleteLater();
    }
  });
  t->start(0);
}

// The user closes the plot window: it stays until the event loop has disconnected its monitor.
void cerrarComoUsuario(TVentanaGraficoQt* v) {
  QPointer<QWidget> p(v);
  v->close();
  ASSERT_FALSE(p.isNull()) << "freed before the event loop ran";
  EXPECT_TRUE(QTest::qWaitFor([&] { return p.isNull(); }));
}

TEST(VentanaGraficos, SimulacionDibujaEnVivoYElCierreDesconectaElMonitor) {
  Ventana v({"sala=" + CopiaDeEjemplo("ejemplo_hidrotermico.sla", "gui_graficos"),
             "monitores=" + std::string(TARVEX_FUENTES) + "/examples/monitores_grafico_hidrotermico.mon",
             "escenario=Base"});
  TfTarvex& w = *v.w;
  // The test watches the run step by step: the window paints every step.
  w.FijarIntervaloDePintado(std::chrono::milliseconds{0});
  QObject temporizadores;
  ASSERT_NE(w.Sala(), nullptr);
  ASSERT_NE(w.Monitores(), nullptr);
  clic(control<QPushButton>(w, "btOptimizar"));
  ASSERT_TRUE(control<QGroupBox>(w, "GBSim")->isVisible());
  EXPECT_TRUE(ventanasDeGrafico().empty());  // a simulation monitor: no window for an optimisation
  const int32_t nPasos = w.Sala()->globs->NPasos;
  ASSERT_GT(nPasos, 10);
  control<QLineEdit>(w, "ENCronSim")->setText("2");

  // The curves grow while the run goes on.
  std::vector<int32_t> vistos;
  EnCadaProceso(temporizadores, [&] {
    const auto vs = ventanasDeGrafico();
    if (w.EnCorrida() && vs.size() == 1) vistos.push_back(puntos(*vs[0]));
    return !w.EnCorrida() && !vistos.empty();
  });
  clic(control<QPushButton>(w, "btSimular"));
  EXPECT_EQ(w.Sala()->globs->estado, CES_SIMULACION_TERMINADA);
  ASSERT_FALSE(vistos.empty());
  EXPECT_TRUE(std::any_of(vistos.begin(), vistos.end(), [&](int32_t n) { return n > 0 && n < nPasos; }));
  auto vs = ventanasDeGrafico();
  ASSERT_EQ(vs.size(), 1u);
  TVentanaGraficoQt* g = vs[0];
  ASSERT_NE(monitorGrafico(w), nullptr);
  EXPECT_EQ(monitorGrafico(w)->ventana.get(), g);
  EXPECT_TRUE(g->isVisible());
  EXPECT_EQ(puntos(*g), nPasos);  // the last chronicle, one point per step
  EXPECT_GE(pixeles(*g, QColor(0, 0, 255)), nPasos);  // the volume
  EXPECT_GT(pixeles(*g, QColor(255, 0, 0)), 0);       // the marginal cost

  // Closed after the run: the monitor is disconnected and its window freed.
  cerrarComoUsuario(g);
  EXPECT_EQ(w.Monitores()->Referencia(0)->monitor, nullptr);
  EXPECT_TRUE(ventanasDeGrafico().empty());

  // The next run opens it again; closed during the run, the run goes on without it.
  int32_t alCerrar = -1;
  bool cerrado = false;
  EnCadaProceso(temporizadores, [&] {
    const auto vs = ventanasDeGrafico();
    if (alCerrar < 0 && vs.size() == 1 && puntos(*vs[0]) >= 5) {
      alCerrar = puntos(*vs[0]);
      vs[0]->close();
      return false;
    }
    if (alCerrar >= 0 && vs.empty()) cerrado = w.EnCorrida();
    return alCerrar >= 0 && vs.empty();
  });
  clic(control<QPushButton>(w, "btSimular"));
  EXPECT_GE(alCerrar, 5);
  EXPECT_TRUE(cerrado) << "the window was not freed during the run";
  EXPECT_EQ(w.Sala()->globs->estado, CES_SIMULACION_TERMINADA);
  EXPECT_EQ(control<QProgressBar>(w, "PBSim")->value(), 2);
  EXPECT_TRUE(control<QGroupBox>(w, "gbQuoral3")->isVisible());
  EXPECT_EQ(w.Monitores()->Referencia(0)->monitor, nullptr);
  EXPECT_TRUE(ventanasDeGrafico().empty());
  EXPECT_TRUE(v.servicios.mensajes.empty());

  // And the one after it draws the whole chart again.
  clic(control<QPushButton>(w, "btSimular"));
  EXPECT_EQ(w.Sala()->globs->estado, CES_SIMULACION_TERMINADA);
  vs = ventanasDeGrafico();
  ASSERT_EQ(vs.size(), 1u);
  EXPECT_EQ(puntos(*vs[0]), nPasos);

  // Closing the main window ends the program: its plot windows go with it, though their
  // monitors are connected. The event loop ends by the close, not by the guard.
  QPointer<QWidget> p(vs[0]);
  bool porGuardia = false;
  QObject contexto;
  QTimer::singleShot(0, &contexto, [&] { w.close(); });
  QTimer::singleShot(10000, &contexto, [&] {
    porGuardia = true;
    QCoreApplication::quit();
  });
  QApplication::exec();
  EXPECT_FALSE(porGuardia);
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(p.isNull());
  EXPECT_EQ(w.Monitores()->Referencia(0)->monitor, nullptr);
}

}  // namespace
