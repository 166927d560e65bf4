// What the main window asks of the desktop, behind small interfaces the tests replace: the file
// dialogs, the message boxes, the browser and the launch of the results program.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/uAyudaWeb.h"
#include "app/uLanzadorProgramas.h"

class QWidget;
class TSalaDeJuego;

class TServiciosVentana : public TAbridorDeDirecciones {
 public:
  // A file chosen in an open dialog (filters as "Texto (*.ext)", the chosen one first shown); empty
  // when cancelled. The dialog never changes the current directory.
  virtual std::string ElegirArchivo(QWidget* padre, const std::string& carpeta, const std::vector<std::string>& filtros,
                                    int filtroElegido) = 0;
  // An information box with one OK button.
  virtual void Mensaje(QWidget* padre, const std::string& texto) = 0;
  // An error box (error icon, one OK button).
  virtual void Error(QWidget* padre, const std::string& titulo, const std::string& texto) = 0;
  // A Yes/No box with a warning icon; true for Yes.
  virtual bool PreguntarSiNo(QWidget* padre, const std::string& titulo, const std::string& texto) = 0;
};

// Qt's dialogs and message boxes, and the system's browser.
class TServiciosQt final : public TServiciosVentana {
 public:
  std::string ElegirArchivo(QWidget* padre, const std::string& carpeta, const std::vector<std::string>& filtros,
                            int filtroElegido) override;
  void Mensaje(QWidget* padre, const std::string& texto) override;
  void Error(QWidget* padre, const std::string& titulo, const std::string& texto) override;
  bool PreguntarSiNo(QWidget* padre, const std::string& titulo, const std::string& texto) override;
  void Abrir(const std::string& direccion) override;
};

// "Ejecutar Quoral3": fills a result template with the run's values and starts the results
// program on it, by its absolute path with an argument vector.
class TLanzadorQuoral3 {
 public:
  virtual ~TLanzadorQuoral3() = default;
  virtual void Ejecutar(const std::string& plantilla, TSalaDeJuego& sala, const std::string& escenario,
                        int32_t semillaSim, bool html) = 0;
};

// The filler of a template: (template, case, scenario, name part, seed) -> the filled file.
using TRellenarPlantilla = std::function<std::string(const std::string& plantilla, TSalaDeJuego& sala,
                                                     const std::string& escenario, const std::string& parteNombre,
                                                     int32_t semillaSim)>;

// The results program beside this one ("tarvex_resultados"), given the filled file, the word
// "_no_cerrar_" and the workbook name (the case's folder, the case's name, "_", the template's
// name, "_", the scenario, ".xls"). Without a filler it raises (the filler is not in this build).
class TLanzadorQuoral3Programa final : public TLanzadorQuoral3 {
 public:
  TLanzadorQuoral3Programa(TLanzadorDeProgramas& lanzador, TRellenarPlantilla rellenar, std::string programa = {});
  void Ejecutar(const std::string& plantilla, TSalaDeJuego& sala, const std::string& escenario, int32_t semillaSim,
                bool html) override;
  const std::string& Programa() const { return programa_; }

 private:
  TLanzadorDeProgramas& lanzador_;
  TRellenarPlantilla rellenar_;
  std::string programa_;
};
