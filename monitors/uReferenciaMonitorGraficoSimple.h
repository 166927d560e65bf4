// The simple chart monitor: chosen variables drawn as curves in a plot window while a run goes
// on. Each time it plots it adds one point per curve at the current x and moves x on by a fixed
// step; past the end of a sweep it starts again from the left.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "monitors/uReferenciaMonitor.h"
#include "monitors/utrazosxy.h"

class TManejadoresDeMonitores;

// A variable with the name and colour of its curve.
class TReferenciaSerie : public TReferenciaDefVar {
 public:
  std::string nombreSerie;
  TColor colorEnUso = 0;  // the run-time colour
  TColor color = 0;       // as read

  TReferenciaSerie() = default;
  TReferenciaSerie(int32_t capa_, std::string nombreCosa_, std::string claseCosa_, std::string nombreVar_,
                   std::string nombreSerie_, TColor color_)
      : TReferenciaDefVar(capa_, std::move(nombreCosa_), std::move(claseCosa_), std::move(nombreVar_)),
        nombreSerie(std::move(nombreSerie_)), colorEnUso(color_), color(color_) {}
  static void Rec(Schema<TReferenciaSerie> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
};

// One curve while the monitor is built.
struct TDescSerie {
  std::string nombre;
  TColor color = 0;
  TVarDef* var = nullptr;
};

class TMonGraficoSimple : public TMonitores {
 public:
  int32_t XIni = 0;
  int32_t xMax = -1;  // last x of a sweep
  int32_t xActual = 0;
  int32_t diffX = 0;
  int32_t MaxNPuntos = 0;
  std::vector<TVarDef*> vars;  // one per curve (not owned)
  int32_t orden = -1;
  std::unique_ptr<TVentanaGrafico> ventana;

  struct TParametros {
    std::string nombreGrafico;
    int32_t MaxNPuntos = 0;
    std::string nombre_sx, etiquetax, etiquetay;
    NReal x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    int32_t NDivisionesX = 0, NDivisionesY = 0, XIni = 0, diffX = 0;
    bool grilla = false;
  };
  // Raises when there is no series. The window's owner is told when the user closes it.
  TMonGraficoSimple(std::unique_ptr<TVentanaGrafico> ventana_, TDuenoGraficos* dueno, const TParametros& p,
                    std::vector<TDescSerie> series, int32_t orden_);
  ~TMonGraficoSimple() override;
  std::unique_ptr<TProcWrapper> resolverRefProc(int32_t idProc) override;
  std::string NombreClase() const override { return "TMonGraficoSimple"; }
  void AgregarPunto();
  void Reiniciar();
};

class TReferenciaMonGrafico : public TReferenciaMonMultiVar {
 public:
  std::string nombreGrafico;
  int32_t MaxNPuntos = 0;
  std::string nombre_sx, etiquetax, etiquetay;
  NReal x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  int32_t NDivisionesX = 0, NDivisionesY = 0, XIni = 0, diffX = 0;
  bool grilla = false;

  TReferenciaMonGrafico() = default;
  TReferenciaMonGrafico(int32_t capa_, std::string nombre_) : TReferenciaMonMultiVar(capa_, std::move(nombre_)) {}
  static void Rec(Schema<TReferenciaMonGrafico> s);
  std::string DescClase() const override { return "Monitor Gráfico Simple"; }
  // Needs the program's plot windows (TCosasMonitoreables::ventanas): without them it raises.
  void CrearMonitor(const TCosasMonitoreables& cosas) override;
  int32_t NProcedimientos() const override { return 2; }
  TMonGraficoSimple::TParametros Parametros() const;
};

// The owner of the chart windows of a monitors manager: a closed window's notification (1025, the
// reference's position plus 1) disconnects that reference's monitor, which frees the window. The
// main window does the same; tests and small programs use this one.
class TDuenoGraficosDeMonitores : public TDuenoGraficos {
 public:
  static constexpr int32_t kMensajeCierre = 1025;  // the first user message plus one
  TManejadoresDeMonitores* manejador = nullptr;
  explicit TDuenoGraficosDeMonitores(TManejadoresDeMonitores* m = nullptr) : manejador(m) {}
  void AvisoDeCierre(int32_t mensaje, int64_t param1, int64_t param2) override;
};

void uReferenciaMonitorGraficoSimple_Inicializar();
