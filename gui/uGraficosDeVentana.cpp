#include "gui/uGraficosDeVentana.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include "graficos/uVentanaGraficoQt.h"
#include "gui/uTarvex.h"
#include "monitors/uManejadoresDeMonitores.h"
#include "monitors/uReferenciaMonitorGraficoSimple.h"

namespace {

// The Qt plot window of the monitor of a reference, if it is a connected chart monitor.
TVentanaGraficoQt* ventanaDe(const TReferenciaMonitor* ref) {
  const auto* mon = ref != nullptr ? dynamic_cast<const TMonGraficoSimple*>(ref->monitor.get()) : nullptr;
  return mon != nullptr ? dynamic_cast<TVentanaGraficoQt*>(mon->ventana.get()) : nullptr;
}

}  // namespace

TGraficosDeVentana::TGraficosDeVentana(TfTarvex& ventana) : ventana_(ventana), contexto_(std::make_unique<QObject>()) {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    QObject::connect(app, &QGuiApplication::lastWindowClosed, contexto_.get(), [this] { CerrarVentanas(); });
}

TGraficosDeVentana::~TGraficosDeVentana() = default;

void TGraficosDeVentana::Enlazar(TManejadoresDeMonitores& m) {
  m.fabricaVentanas = this;
  m.duenoVentanas = this;
}

std::unique_ptr<TVentanaGrafico> TGraficosDeVentana::CrearVentana() {
  auto v = std::make_unique<TVentanaGraficoQt>();
  // Owned by the main window as the desktop sees it: kept above it, and no primary window of its
  // own, so the program ends when the main window is closed.
  v->setAttribute(Qt::WA_QuitOnClose, false);
  if (QWindow* dueno = ventana_.windowHandle()) {
    v->createWinId();
    v->windowHandle()->setTransientParent(dueno);
  }
  return v;
}

void TGraficosDeVentana::AvisoDeCierre(int32_t mensaje, int64_t param1, int64_t /*param2*/) {
  if (mensaje != TDuenoGraficosDeMonitores::kMensajeCierre) return;
  const TManejadoresDeMonitores* m = ventana_.Monitores();
  if (m == nullptr || param1 < 1 || param1 > m->CantidadDeReferencias()) return;
  const auto posicion = static_cast<int32_t>(param1);
  TVentanaGraficoQt* w = ventanaDe(m->Referencia(posicion - 1));
  if (w == nullptr) return;
  // While the window lives, its monitor is the one at that position.
  QPointer<QWidget> grafico(w);
  QMetaObject::invokeMethod(
      &ventana_,
      [v = &ventana_, grafico, posicion] {
        if (grafico) v->DesconectarMonitorEn(posicion);
      },
      Qt::QueuedConnection);
}

void TGraficosDeVentana::CerrarVentanas() {
  const TManejadoresDeMonitores* m = ventana_.Monitores();
  if (m == nullptr) return;
  for (int32_t i = 0; i < m->CantidadDeReferencias(); ++i)
    if (ventanaDe(m->Referencia(i)) != nullptr) ventana_.DesconectarMonitorEn(i + 1);
}
