// The per-step load-flow iterator: after each dispatch of a step it copies every block's dispatch
// into the RAW network, solves the block's load flow, condenses the overloads between zones and
// asks for another dispatch; before a repeated dispatch it rewrites the links' per-block working
// limits. It sees the case only through a narrow view (its actor lists, counters, output folder),
// so the engine connects it to the case's own actors and links.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "actors/uArcos.h"
#include "loadflow/uflucar.h"

class TIteradorDePasoTarvex {
 public:
  virtual ~TIteradorDePasoTarvex() = default;
  virtual void InicioDelPaso() = 0;
  virtual bool NecesitaIterar() = 0;
  virtual void PrepararNuevaIteracion() = 0;
};

// A generator, demand or trade actor as the load flow sees it.
class TActorVistaFlucar {
 public:
  virtual ~TActorVistaFlucar() = default;
  virtual const std::string& Nombre() const = 0;
  virtual const std::string& Clase() const = 0;  // class name (wind parks take a RAW load)
  virtual int32_t ZonaFlucar() const = 0;        // of its node
  virtual double P(int32_t poste) const = 0;     // MW injected into its node, negative for demands
  virtual const TDAofNInt& Barras() const = 0;   // barras_flucar
  virtual const TDAofString& Codigos() const = 0;  // codigos_flucar
  virtual int32_t UnidadesOperables() const { return 1; }
  virtual int32_t NFallas() const { return 0; }
  virtual double PFalla(int32_t /*k*/, int32_t /*poste*/) const { return 0.0; }
};

// The per-block working limits of a link for the current step (TLimitesArco, kept apart from its
// sheets) are those of the case's links.

// A link between two nodes as the load flow sees it.
class TArcoVistaFlucar {
 public:
  virtual ~TArcoVistaFlucar() = default;
  virtual const std::string& Nombre() const = 0;
  virtual int32_t ZonaA() const = 0;
  virtual int32_t ZonaB() const = 0;
  virtual double IngresoA(int32_t poste) const = 0;  // minus the flow, MW
  virtual double IngresoB(int32_t poste) const = 0;  // flow times efficiency, MW
  virtual double Flujo(int32_t poste) const = 0;
  virtual double PDisponible(int32_t poste) const = 0;
  // The working limits, reset from the sheet in force.
  virtual void ReiniciarLimites() = 0;
  virtual TLimitesArco& Limites() = 0;
};

struct TContadoresFlucar {
  int32_t kPaso = 0, kCronica = 0;
  int32_t cntIteraciones = 0;  // the step's dispatch counter
  int32_t limite = 0;          // iteration limit of the running job
  int32_t limiteSim = 0;       // NMAX_ITERACIONESDELPASO_SIM
  int32_t nPostes = 1;
  bool optimizando = false;  // the running job: its steps repeat over state points and draws
};

// What the iterator reads of its case.
class TVistaCasoFlucar {
 public:
  virtual ~TVistaCasoFlucar() = default;
  virtual std::string Nombre() const = 0;
  virtual std::string ArchivoRaw() const = 0;
  // The run's output folder and a suffix unique per worker copy of the case ("" for the master).
  virtual std::string CarpetaSalida() const = 0;
  virtual std::string SufijoCopia() const = 0;
  virtual TContadoresFlucar Contadores() const = 0;
  virtual bool ModificarRendimiento() const = 0;
  virtual bool ModificarCapacidad() const = 0;
  virtual bool ModificarPeaje() const = 0;
  virtual bool GenerarRaws() const = 0;
  virtual std::span<TActorVistaFlucar* const> Generadores() const = 0;
  virtual std::span<TActorVistaFlucar* const> Demandas() const = 0;
  virtual std::span<TActorVistaFlucar* const> Comercio() const = 0;
  virtual std::span<TArcoVistaFlucar* const> Arcos() const = 0;
  // Console trace and run alerts (a load flow that did not converge); never waits.
  virtual void Traza(const std::string&) {}
  // False when the trace is not kept: its lines are then not even composed.
  virtual bool ConTraza() const { return true; }
  virtual void Alerta(const std::string&) {}
};

class TIteradorFlucar : public TIteradorDePasoTarvex {
 public:
  explicit TIteradorFlucar(TVistaCasoFlucar& caso);
  void InicioDelPaso() override;
  bool NecesitaIterar() override;
  void PrepararNuevaIteracion() override;

  TFlucar& Driver() { return *driver_; }
  // The path of one of the run's files: the output folder, the sanitised name with the copy's
  // suffix before its extension.
  std::string Archivo(const std::string& nombre) const;
  // Loads block b's dispatch into the RAW network.
  void CargarPotenciasDelPoste(int32_t b);

  int32_t nZonas = 0;
  TDAofNReal cargaPorZona;
  std::vector<TMatOfNReal> flujoEnviado, flujoRecibido, capacidadEfectiva, sobrecargaZonas;  // per block
  TDAofNReal capacidadRed;   // per arc, MW; +infinity when unrated
  TDAofNReal diferenciaArco;  // per arc
  double tiempoCargaPotencias = 0, tiempoResolucionFlujo = 0, tiempoAnalisisSobrecargas = 0,
         tiempoModificacionParametros = 0;
  int32_t nResoluciones = 0;  // load flows solved
  // Steps ended with an overload above 2 MW: at the iteration limit, or where a dispatch left
  // every link's flow as the one before (the links can relieve no more).
  int32_t nPasosEnElLimite = 0, nPasosSinAlivio = 0;

 private:
  void escribirDump(int32_t b, double m, const std::string& nombre);
  void escribirLogArcos(int32_t b, const std::string& nombre);
  void agregarAlLog(const std::string& texto);
  // "; arcos por debajo de su capacidad: " and the links dispatched below their working capacity
  // where their zones stay overloaded in their direction; empty when there is none.
  std::string arcosBajoSuCapacidad(int32_t nPostes) const;
  double segundos() const;

  TVistaCasoFlucar& caso_;
  std::unique_ptr<TFlucar> driver_;
  std::string log_;  // the overload log, rewritten whole at each addition
  std::string archivoLog_;
  bool traza_ = true;
  std::vector<std::pair<double, double>> tensionesIniciales_;  // VM, VA of the active buses as read
  std::chrono::steady_clock::time_point inicio_;
  std::vector<TElementoZonal> elementos_;  // of the last load flow, memory kept between steps
  std::vector<double> flujosAnteriores_;   // per block and link, of the step's previous dispatch
  TTrabajoSobrecargas trabajoSobrecargas_;
};
