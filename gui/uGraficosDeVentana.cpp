#include "gui/uGraficosDeVentana.h"

#include <QPointer>

#include "graficos/uVentanaGraficoQt.h"
#include "gui/uTarvex.h"
#include "monitors/uManejadoresDeMonitores.h"
#include "monitors/uReferenciaMonitorGraficoSimple.h"

void TGraficosDeVentana::Enlazar(TManejadoresDeMonitores& m) {
  m.fabricaVentanas = this;
  m.duenoVentanas = this;
}

std::unique_ptr<TVentanaGrafico> TGraficosDeVentana::CrearVentana() {
  auto v = std::make_unique<TVentanaGraficoQt>();
  v->setAttribute(Qt::WA_QuitOnClose, false);
  return v;
}

void TGraficosDeVentana::AvisoDeCierre(int32_t mensaje, int64_t param1, int64_t /*param2*/) {
  if (mensaje != TDuenoGraficosDeMonitores::kMensajeCierre) return;
  const TManejadoresDeMonitores* m = ventana_.Monitores();
  if (m == nullptr || param1 < 1 || param1 > m->CantidadDeReferencias()) return;
  const auto posicion = static_cast<int32_t>(param1);
  const TReferenciaMonitor* ref = m->Referencia(posicion - 1);
  const auto* mon = ref != nullptr ? dynamic_cast<const TMonGraficoSimple*>(ref->monitor.get()) : nullptr;
  auto* w = mon != nullptr ? dynamic_cast<TVentanaGraficoQt*>(mon->ventana.get()) : nullptr;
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
