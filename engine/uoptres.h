// Optimisation table files: the table of the future-cost values of every state point at every step
// ("optres_") and the per-actor tables of the actors that report a value per state point.
//
// Every table is written to a temporary beside its final name and renamed into place when it is
// closed; a run that fails discards the temporaries, so no half-written table is ever left and an
// earlier table of the same name stays as it was.
#pragma once

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class TActor;
class TAdminEstados;
class TGlobs;

// A name that would change the folder of a table file (a separator or "..").
class ENombreArchivoOpt : public std::runtime_error {
 public:
  ENombreArchivoOpt(const std::string& nombre_, const std::string& msg) : std::runtime_error(msg), nombre(nombre_) {}
  std::string nombre;
};

// A text file that appears under its name only when it is closed: written to a temporary (unique
// per process, thread and file), flushed to disk and renamed.
class TArchivoPorTemporal {
 public:
  TArchivoPorTemporal() = default;
  TArchivoPorTemporal(const TArchivoPorTemporal&) = delete;
  TArchivoPorTemporal& operator=(const TArchivoPorTemporal&) = delete;
  ~TArchivoPorTemporal() { Descartar(); }

  // Creates the temporary; false when it cannot be created.
  bool Abrir(const std::string& nombre);
  bool Abierto() const { return fd_ >= 0; }
  // Text of the current line; Escribir moves it (and anything given) to the file.
  std::ostringstream& linea() { return linea_; }
  // Ends the current line with CR LF.
  void TerminarLinea();
  void Escribir(std::string_view texto);
  // Writes what is pending, syncs and renames; raises naming the file on failure (the temporary is
  // then removed).
  void Cerrar();
  // Closes and removes the temporary; the name is left untouched.
  void Descartar();
  const std::string& nombre() const { return nombre_; }

 private:
  void vaciar(bool todo);
  std::string nombre_, temporal_, pendiente_;
  std::ostringstream linea_;
  int fd_ = -1;
  bool falla_ = false;
};

// The optimisation table and the per-actor tables of one single-thread run.
class TArchivosOptRes {
 public:
  bool archivosOptAbiertos = false;
  TArchivoPorTemporal archiOptRes;
  std::vector<std::unique_ptr<TArchivoPorTemporal>> archisOptActores;
  std::vector<TActor*> lstActoresConReporteOpt;

  // carpeta ends with a separator. With draws: "optres_" seed "x" draws "_" escenario ".xlt",
  // without: "optres_VE_" escenario ".xlt".
  static std::string NombreOptRes(const TGlobs& g, const std::string& carpeta, const std::string& escenario);
  // "opt" actor "_" seed "x" draws "_" escenario ".xlt" (or "_VE_"); raises ENombreArchivoOpt when
  // the actor's or the scenario's name holds a separator or "..".
  static std::string NombreOptActor(const TGlobs& g, const std::string& carpeta, const std::string& actor,
                                    const std::string& escenario);

  // Creates the tables and writes their headers, the terminal-frame line of the optimisation table
  // and the state line of every per-actor table; the current step must be NPasos. Without
  // escribirActores no per-actor table is created and those of the same names are deleted. Raises
  // "No es posible crear el archivo: " + name when the optimisation table cannot be created.
  void AbrirArchivosOptRes(TGlobs& g, TAdminEstados& cf, const std::string& carpeta, const std::string& escenario,
                           bool escribirActores, const std::vector<TActor*>& actores);
  // The line of the current step.
  void EscribirLineaOptRes(const TGlobs& g, const TAdminEstados& cf);
  void IniciarLineaOptActores(const TGlobs& g);
  // Every actor appends its value cell to its own table.
  void EscribirEstadoActoresOpt();
  void TerminarLineaOptActores();
  // Every per-actor table, then the optimisation table, is put in place.
  void CerrarArchivosOptRes();
  // After a failure: the temporaries are removed.
  void DescartarArchivosOptRes();
};

// Lines 1 and 2 of a table; multiHilo selects the form without the blank after "fActPaso:".
std::string EncabezadoOptRes(const TGlobs& g, bool multiHilo);
// The state-space description with CR LF line ends.
std::string DescripcionOptRes(const TAdminEstados& cf, bool incluirUltimo);

// The whole optimisation table at once, in the multi-thread form, for steps NPasos + 1 down to 1;
// the current step is left at 1. carpeta gets a separator when it lacks one. The previous file of
// that name is replaced only when the new one is complete.
void EscribirResultadosOpt(TGlobs& g, const TAdminEstados& cf, std::string carpeta, const std::string& escenario);
