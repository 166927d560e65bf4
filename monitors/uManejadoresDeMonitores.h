// The monitors manager: reads a monitors file, turns its enabled references into run-time
// monitors before a run, subscribes their procedures to the run events and calls them when the
// events are fired. The manager belongs to the run whose event hub it subscribes to (ConectarASala),
// never to the process.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/usalasdejuego.h"
#include "monitors/uMonitores.h"
#include "monitors/uReferenciaMonitor.h"

class TManejadoresDeMonitores : public TCosa {
 public:
  std::array<std::vector<std::unique_ptr<TProcWrapper>>, 13> listasDeEventos;
  Ref<TSalaDeJuego> sala;
  std::unique_ptr<TListaDeCosasConNombre> referenciasMonitores;
  // Where the references that stayed unresolved at the load are reported (one line each).
  std::vector<std::string> avisosCarga;
  // How many of them name a reference of a monitor that the case given to the load does not have
  // (a program that runs the case refuses the file).
  int32_t nReferenciasSinResolver = 0;
  // The plot windows of the program that runs the monitors and their owner (not owned; none in a
  // program without windows, where chart monitors are not made).
  TFabricaVentanasGrafico* fabricaVentanas = nullptr;
  TDuenoGraficos* duenoVentanas = nullptr;

  // The manager's subscriptions on the hub of the case's globals it is connected to.
  std::vector<TCentralEventos::TSuscripcion> suscripciones;
  TGlobs* conectadoA = nullptr;

  TManejadoresDeMonitores();
  TManejadoresDeMonitores(int32_t capa_, TSalaDeJuego* sala_);
  ~TManejadoresDeMonitores() override;
  static void Rec(Schema<TManejadoresDeMonitores> s);

  // Reads "manejadorMonitores" from the file and resolves its references against the case.
  // mantenerNombres false converts the variable names of files older than version 20.
  static std::unique_ptr<TManejadoresDeMonitores> CargarManejadorDeMonitores(const std::string& archivo,
                                                                           bool mantenerNombres,
                                                                           TSalaDeJuego* sala);

  // modo 0 simulation, 1 optimisation, 2 all. Raises EMonitorException joining the failures; the
  // monitors made so far stay connected.
  void PrepararMonitores(int32_t modo);
  void DispararEvento(TEventoOptSim evento);
  void DesconectarMonitor(TReferenciaMonitor* ref);
  void DesconectarTodos();
  void OrdenarPorDependencias();
  TCosasMonitoreables ListaCosasMonitoreables() const;
  TReferenciaMonitor* Referencia(int32_t i) const;
  int32_t CantidadDeReferencias() const { return referenciasMonitores ? referenciasMonitores->Count() : 0; }

  // Converts old variable names as the file version asks.
  void ConvertirNombresViejos(int32_t version);
};

// Fires E_Sim_InicioPaso on the manager installed on the case (nothing when none).
void DispararEventoSim_InicioPaso(TSalaDeJuego& sala);

// Subscribes the manager to the run events of the case's hub, beside what else watches it (the
// window's progress, the batch program): at the start of a simulation (optimisation) the monitors
// are prepared in mode 0 (1), and a monitor error is reported through alerta and the run goes on.
// Connecting again first drops the manager's earlier subscriptions.
void ConectarASala(TManejadoresDeMonitores& m, TSalaDeJuego& sala,
                   std::function<void(const std::string&)> alerta);
// Drops the manager's subscriptions (nothing when it is not connected). The case must still exist.
void DesconectarDeSala(TManejadoresDeMonitores& m);

// The things (class and name) that the enabled references of m watch and the case of m does not
// have, before any run: one line per missing thing, naming the monitors file, the thing and the
// monitor; empty when every one exists. With publicada (a copy of the case prepared for a run,
// its variables published) also one line per watched variable its thing does not publish;
// without it the variables are resolved when the run prepares the monitors.
std::string CosasDeMonitoresQueLaSalaNoTiene(const TManejadoresDeMonitores& m, const std::string& archivo,
                                             const TSalaDeJuego* publicada = nullptr);

void uManejadoresDeMonitores_Inicializar();
