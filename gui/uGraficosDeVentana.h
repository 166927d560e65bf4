// The plot windows of the main window's chart monitors: the main window makes them through this
// maker and is their owner. When the user closes one, its monitor is disconnected from the event
// loop, which frees the window; the run goes on without it.
#pragma once

#include <cstdint>
#include <memory>

#include "monitors/utrazosxy.h"

class QObject;
class TfTarvex;
class TManejadoresDeMonitores;

class TGraficosDeVentana final : public TFabricaVentanasGrafico, public TDuenoGraficos {
 public:
  // The plot windows close with the main window: when it was the last window and the program
  // ends, their monitors are disconnected (a connected plot window refuses the user's close, which
  // would keep the program from ending).
  explicit TGraficosDeVentana(TfTarvex& ventana);
  ~TGraficosDeVentana() override;

  // Gives the manager this maker and this owner (before its monitors are made).
  void Enlazar(TManejadoresDeMonitores& m);

  // Top-level Qt windows owned by the main window (its transient children on the desktop).
  std::unique_ptr<TVentanaGrafico> CrearVentana() override;

  // 1025 with the reference's position counted from 1, from the plot window's queued call. The
  // disconnection is queued again on the main window, so the plot window is never freed inside
  // its own event; it is dropped when that window is gone by then (a new preparation freed it).
  void AvisoDeCierre(int32_t mensaje, int64_t param1, int64_t param2) override;

  // Disconnects every chart monitor that has a plot window.
  void CerrarVentanas();

 private:
  TfTarvex& ventana_;
  std::unique_ptr<QObject> contexto_;  // of the connection to the program's end
};
