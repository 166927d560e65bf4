// What the main window asks of the desktop, behind small interfaces the tests replace: the file
// dialogs, the message boxes, the browser and the launch of the results program.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/uAyudaWeb.h"
#include "app/uLanzadorProgramas.h"
#include "app/uProgramaResultados.h"

class QWidget;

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

// "Ejecutar Quoral3": hands a filled result template to the results program.
class TLanzadorQuoral3 {
 public:
  virtual ~TLanzadorQuoral3() = default;
  // plantilla: the template chosen; archivoLleno: the file the simulation filled from it (empty:
  // filled now with the run's values). Starts the results program without waiting and returns the
  // workbook it is to write. Raises when the template cannot be filled or the program started.
  virtual std::string Ejecutar(const std::string& plantilla, const std::string& archivoLleno,
                               const TValoresCorridaPlantilla& valores, bool html) = 0;
  // Lines for the alerts about the programs that ended since the last call.
  virtual std::vector<std::string> Terminados() { return {}; }
  // Programs started and not yet reported by Terminados.
  virtual int Pendientes() const { return 0; }
};

// The results program (by default the one beside this program, ProgramaDeResultados), started
// through the launcher by its absolute path with an argument vector (LlamadaDeResultados).
class TLanzadorQuoral3Programa final : public TLanzadorQuoral3 {
 public:
  explicit TLanzadorQuoral3Programa(TLanzadorDeProgramas& lanzador, std::string programa = ProgramaDeResultados());
  std::string Ejecutar(const std::string& plantilla, const std::string& archivoLleno,
                       const TValoresCorridaPlantilla& valores, bool html) override;
  std::vector<std::string> Terminados() override;
  int Pendientes() const override;
  const std::string& Programa() const { return programa_; }

 private:
  // Filled from the launcher's threads, emptied by the window's: it outlives both.
  struct TBuzon {
    std::mutex m;
    std::vector<std::string> lineas;
    int pendientes = 0;
  };
  TLanzadorDeProgramas& lanzador_;
  std::string programa_;
  std::shared_ptr<TBuzon> buzon_ = std::make_shared<TBuzon>();
};
