// Monitor references: which published variables a monitor watches, at which run events its
// procedures run, and whether it is on. Each variable is named by a TReferenciaDefVar (class and
// name of the thing that publishes it, and the variable's name).
#pragma once

#include <climits>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/uCosaConNombre.h"
#include "model/uVarDefs.h"
#include "monitors/uMonitores.h"

class TFabricaVentanasGrafico;
class TDuenoGraficos;

// The things whose variables monitors may watch, looked up by class and name; the list never owns
// nor renames them (two things of one name are both kept: the first one answers).
class TCosasMonitoreables {
 public:
  std::vector<TCosaConNombre*> cosas;
  TCosaConNombre* sala = nullptr;  // the case watched (monitors that write its files)
  std::string carpetaSalida;       // the run's output folder, where monitor files go
  std::function<void(const std::string&)> linea;  // the run's lines (the console monitor)
  TFabricaVentanasGrafico* ventanas = nullptr;     // the program's plot windows (none: no charts)
  TDuenoGraficos* duenoGraficos = nullptr;         // told when the user closes a chart window
  void Agregar(TCosaConNombre* c) { cosas.push_back(c); }
  // First thing whose registered class name and name are clase and nombre (exact); nil when none.
  TCosaConNombre* Buscar(const std::string& clase, const std::string& nombre) const;
};

class EReferenciaDefVarException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EMonitorException : public std::runtime_error {
 public:
  int32_t nResueltas;
  EMonitorException(const std::string& msg, int32_t nResueltas_) : std::runtime_error(msg), nResueltas(nResueltas_) {}
};

// The event table as read: one "event:procedure" text per row, with the file and line of its value
// (the checks after reading name them).
struct TFilasEventos {
  TDAofString filas;
  std::string archivo;
  int32_t linea = 0;
};

// Read as a string array whose rows must name an event and a whole procedure number.
template <>
struct TValorCampo<TFilasEventos> {
  static constexpr TTipoCampo tipo = TTipoCampo::DAOfString;
  static std::string aTexto(const TFilasEventos& v, bool exacto) { return TValorCampo<TDAofString>::aTexto(v.filas, exacto); }
  static bool evaluar(TFilasEventos& v, const std::string& texto, TArchiTexto* f, bool asignar);
};

// One row of an event table: its event and procedure number; raises for an unknown event or a
// number that is not a whole number.
TEventoProc FilaDeEventos(const std::string& fila);

class TReferenciaDefVar : public TCosa {
 public:
  std::string nombreCosa;
  std::string claseCosa;
  std::string nombreVar;

  TReferenciaDefVar() = default;
  TReferenciaDefVar(int32_t capa_, std::string nombreCosa_, std::string claseCosa_, std::string nombreVar_)
      : TCosa(capa_), nombreCosa(std::move(nombreCosa_)), claseCosa(std::move(claseCosa_)), nombreVar(std::move(nombreVar_)) {}
  static void Rec(Schema<TReferenciaDefVar> s);

  // The published variable, its address checked; raises EReferenciaDefVarException.
  TVarDef* ResolverDefVar(const TCosasMonitoreables& cosas) const;
  // True when it names that thing (name and class, exact).
  bool Nombra(const TCosaConNombre& cosa) const;
};
using TDAOfTReferenciaDefVar = std::vector<TReferenciaDefVar*>;

// The messages of a variable that cannot be resolved (end with a carriage return).
std::string MsgNoSeEncuentraElActor(const std::string& clase, const std::string& nombre);
std::string MsgNoSeEncuentraLaVariable(const std::string& var, const std::string& clase, const std::string& nombre);

class TReferenciaMonitor : public TCosaConNombre {
 public:
  bool enabled = false;
  TDAOfEventoProc eventos;
  std::unique_ptr<TMonitores> monitor;
  int32_t orden = -1;
  // The event table as read: one "event:procedure" text per row.
  mutable TFilasEventos nEventos;

  TReferenciaMonitor() = default;
  TReferenciaMonitor(int32_t capa_, std::string nombre_) : TCosaConNombre(capa_, std::move(nombre_)) {}
  ~TReferenciaMonitor() override;
  static void Rec(Schema<TReferenciaMonitor> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  // The rows are written back from eventos.
  void WriteToText(TArchiTexto& f) const override;

  // Resolves the variables and creates monitor (nil when none resolved); EMonitorException.
  virtual void CrearMonitor(const TCosasMonitoreables& cosas) = 0;
  virtual bool referenciaA(const TCosaConNombre& cosa) const;
  virtual bool cambiarReferencia(const TCosaConNombre& viejo, const TCosaConNombre& nuevo);
  void setOrden(int32_t k) { orden = k; }
  virtual TDAOfTReferenciaDefVar referenciasDefVars() const = 0;
  // The procedures of the kind's monitor are numbered 1 to this (the rows of a file are refused
  // outside it when read).
  virtual int32_t NProcedimientos() const { return INT32_MAX; }

  bool TieneEventoDeSimulacion() const;
  bool TieneEventoDeOptimizacion() const;
  // Adds a row (tests and programs that build references in memory).
  void AgregarEvento(TEventoOptSim e, int32_t idProc);
};

// One variable; files older than 18 hold its three texts on the reference itself.
class TReferenciaMonUniVar : public TReferenciaMonitor {
 public:
  std::unique_ptr<TReferenciaDefVar> defVar;
  // Read from files older than 18 only.
  std::string aux_nombreCosa, aux_claseCosa, aux_nombreVar;

  using TReferenciaMonitor::TReferenciaMonitor;
  static void Rec(Schema<TReferenciaMonUniVar> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  TDAOfTReferenciaDefVar referenciasDefVars() const override;

 protected:
  // Resolution of the single-variable kinds: EMonitorException (count 0) with the kind's text.
  TVarDef* resolverUniVar(const TCosasMonitoreables& cosas, const std::string& enElMonitorActor) const;
};

class TReferenciaMonMultiVar : public TReferenciaMonitor {
 public:
  std::unique_ptr<TListaDeCosas> defVars;

  TReferenciaMonMultiVar() = default;
  TReferenciaMonMultiVar(int32_t capa_, std::string nombre_);
  static void Rec(Schema<TReferenciaMonMultiVar> s);
  TDAOfTReferenciaDefVar referenciasDefVars() const override;
  void AgregarVariable(std::unique_ptr<TReferenciaDefVar> v);

 protected:
  // The creation pattern of the multi-variable kinds: resolves every variable it can, hands
  // them to crear (when any), and raises EMonitorException naming the missing ones.
  void crearMultiVar(const TCosasMonitoreables& cosas, bool ordenarEventos,
                     const std::function<std::unique_ptr<TMonitores>(std::vector<TVarDef*>&)>& crear);
};

void uReferenciaMonitor_Inicializar();
