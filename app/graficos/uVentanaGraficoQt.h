// The plot window on Qt 6 Widgets: a paint box showing the chart's image, a status bar and the
// popup menu (copy the picture, save it as JPEG, export the data as tab-separated text). The
// chart itself is drawn by TGraficoXY on the image; the window shows it.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "monitors/utrazosxy.h"

class QMenu;
class QStatusBar;

// A canvas on an image, fonts of the Arial family.
class TLienzoImagen : public TLienzo {
 public:
  QImage imagen;
  int32_t Ancho() const override { return imagen.width(); }
  int32_t Alto() const override { return imagen.height(); }
  void Linea(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor c) override;
  void Rellenar(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor c) override;
  void Texto(int32_t x, int32_t y, const std::string& s, int32_t puntos, TColor c, int32_t grados) override;
  int32_t AnchoTexto(const std::string& s, int32_t puntos) override;
  int32_t AltoTexto(const std::string& s, int32_t puntos) override;
};

class TVentanaGraficoQt : public QWidget, public TVentanaGrafico {
 public:
  explicit TVentanaGraficoQt(QWidget* padre = nullptr);
  ~TVentanaGraficoQt() override;

  void Mostrar() override;
  void TraerAlFrente() override;
  void Repintar() override;
  void Actualizar() override;

  // The picture of the paint box.
  const QImage& Imagen() const { return lienzo.imagen; }
  void CopiarImagen() const;
  // Through the program's file writer; raise naming the file.
  void GuardarJPG(const std::string& archivo) const;
  void ExportarTSV(const std::string& archivo) const;
  QMenu* Menu() const { return menu; }
  // The name chosen in the export dialog, with ".tsv" added when it has another extension or none.
  static std::string ConExtensionTSV(const std::string& archivo);

 protected:
  bool Encolar(std::function<void()> llamada) override;
  void Cerrar() override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  class TCaja;
  TCaja* caja;
  QStatusBar* barra;
  QMenu* menu;
  TLienzoImagen lienzo;
  void disponer();
  void guardarJPGConDialogo();
  void exportarConDialogo();
};

// The plot windows of a program with windows; top-level windows, freed by their monitors.
class TFabricaVentanasQt : public TFabricaVentanasGrafico {
 public:
  std::unique_ptr<TVentanaGrafico> CrearVentana() override;
};
