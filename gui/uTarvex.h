// The main window: loads a case and a monitors file, shows and edits the case's run settings,
// optimises and simulates in this thread or over worker threads, shows the progress, pauses and
// stops the runs, writes the future-cost file after an optimisation, shows the simulation's risk
// figures and starts the results program on a filled template.
//
// A run executes inside its button's handler; the window stays usable through the progress
// procedures it subscribes on the case's event hub, which process the pending window events. The
// window never changes the process's current directory: folders are passed as paths.
#pragma once

#include <QWidget>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/uresultadoscorrida.h"
#include "engine/usalasdejuego.h"
#include "model/uglobs.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class TLanzadorQuoral3;
class TManejadoresDeMonitores;
class TServiciosVentana;
class TSumideroVentana;
class TGraficosDeVentana;
struct TProgresoCorrida;

class TfTarvex : public QWidget {
 public:
  // argumentos: the command line without the program (sala=, monitores=, escenario=).
  TfTarvex(const std::vector<std::string>& argumentos, TServiciosVentana& servicios, TLanzadorQuoral3& quoral3,
           QWidget* padre = nullptr);
  ~TfTarvex() override;

  // ----- Operations ----------------------------------------------------------------------------
  void MostrarSala(const std::string& escenario);
  // Raises after its message when the case cannot be loaded (no case is left).
  void CargarSala(const std::string& archivo, const std::string& escenario);
  void CargarMonitores(const std::string& archivo);
  void ConectarEventosDeProgreso(TSalaDeJuego& sala);
  void EjecutarOptimizacion(bool multiHilo, bool llenarConUltimoFrame);
  void EjecutarSimulacion(bool multiHilo);
  void DeshabilitarControlesOpt();
  void HabilitarControlesOpt();
  void DeshabilitarControlesSim();
  void HabilitarControlesSim();
  void CargarCF();
  void CargarCFBase();
  void EjecutarQuoral3();
  void Pausar();
  void Continuar();
  void Detener();
  void FinDeCorrida();
  void AgregarAlerta(const std::string& texto);
  // The alerts of the results programs that ended (the timer calls it while any is running).
  void RevisarProgramasDeResultados();
  // An empty edit gets "0" and passes; otherwise a decimal integer in [minimo, maximo], else the
  // message, the text it held on entry and the focus back.
  bool ValidarEnteroEnRango(QLineEdit* edit, int64_t minimo, int64_t maximo);
  // A plot window closed: its monitor (position from 1) is disconnected.
  void DesconectarMonitorEn(int32_t posicion);

  // A control of the window by its object name, which is its name in this class (btSimular,
  // ENCronSim, ...); nil when the window has no control of that kind and name.
  template <class W>
  W* Control(const char* nombre) const {
    return findChild<W*>(QString::fromLatin1(nombre));
  }

  TSalaDeJuego* Sala() const { return sala_.get(); }
  TManejadoresDeMonitores* Monitores() const { return monitores_.get(); }
  bool Pausado() const { return pausado_; }
  bool Corriendo() const { return corriendo_; }
  // A command handler is running a run (guards the commands that must not nest).
  bool EnCorrida() const { return enCorrida_; }
  // How often a simulation in this thread paints its progress and lets the event loop run (0:
  // every step, as a test that watches a run step by step needs).
  static constexpr std::chrono::milliseconds kIntervaloDePintado{33};
  void FijarIntervaloDePintado(std::chrono::milliseconds ms) { intervaloDePintado_ = ms; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  // The controls, each named after its member (nombrarControles).
  // ----- Datos de Entrada ----------------------------------------------------------------------
  QGroupBox* GBArchivos;
  QLineEdit* eArchiSala;
  QPushButton* btSala;
  QLineEdit* eArchiMonitores;
  QPushButton* btMonitores;
  QPushButton* BImprimirPotenciasFirmes;
  QPushButton* BImprimirUnidadesDisp;
  QPushButton* bt_Ayuda;
  // ----- Optimización --------------------------------------------------------------------------
  QGroupBox* GBOpt;
  QPushButton* btCargarCF;
  QPushButton* btCargarCFBase;
  QPushButton* btOptimizarDeterminista;
  QPushButton* btOptimizar;
  QPushButton* BOptimizarMultiHilo;
  QLineEdit* eNHilosForzados;
  QCheckBox* cbObligarDisponibilidad_1_Opt;
  QCheckBox* cbSortearOpt;
  QCheckBox* cbEstabilizarInicio;
  QCheckBox* CBEscribirOptActores;
  QLineEdit* eTasaDeActualizacion;
  QLabel* lNCronicasOpt;
  QLineEdit* eNCronicasOpt;
  QLineEdit* eSemillaAleatoriaOpt;
  QLineEdit* eMaxNITERSOpt;
  QLineEdit* ETRestanteEstOpt;
  QLineEdit* ETOpt;
  QPushButton* btLlenarConUltimoFrame;
  QProgressBar* PBOpt;
  // ----- Simulación ----------------------------------------------------------------------------
  QGroupBox* GBSim;
  QLabel* lNCronSim;
  QLineEdit* ENCronSim;
  QPushButton* btSimular;
  QPushButton* bt_SimMH;
  QCheckBox* cbObligarDisponibilidad_1_Sim;
  QCheckBox* cbObligarInicioCronicaIncierto_1_sim;
  QLabel* lSemillaAleatoriaSim;
  QLineEdit* eSemillaAleatoriaSim;
  QLineEdit* eMaxNItersSim;
  QCheckBox* cbResincronizarSemilla_SimInicioCronica;
  QCheckBox* cbPublicarSoloVariablesUsadasEnQuoral3;
  QLineEdit* ETRestanteEstSim;
  QLineEdit* ETTotal;
  QPushButton* btEcualizarCF;
  QLineEdit* eEcualizarCF_nPasos;
  QPushButton* btCrearControladorDeterministico;
  QGroupBox* gbControlSimulacion;
  QCheckBox* CBFrenarFinPaso;
  QCheckBox* CBFrenarFinCronica;
  QCheckBox* CBFrenarFinAnio;
  QLineEdit* EditTiempoPausa;
  QPushButton* BPausarContinuar;
  QPushButton* BDetenerSim;
  QPushButton* BAyudaTiempo;
  QPlainTextEdit* memoResultados;
  QGroupBox* gbQuoral3;
  QComboBox* cbPlantillasQuoral3;
  QPushButton* Button1;
  QRadioButton* rbHtml;
  QRadioButton* rbExcel;
  QProgressBar* PBSim;
  QProgressBar* PBCron;
  QLineEdit* eArchiCFAux;
  QPushButton* bSeleccionarCFAux;
  QPushButton* btAyudaCF_aux;
  // ----- Alertas -------------------------------------------------------------------------------
  QGroupBox* GBAlertas;
  QPlainTextEdit* memoAlertas;

  void construir();
  void nombrarControles();
  void conectar();
  void fijarTextos();
  void elegirSala();
  void elegirMonitores();
  void alSalirDeMonitores();
  void actualizarComandosDeSala();
  void mostrarGrupoSim();
  void disparar(TEventoOptSim e);
  void olvidarEventos();
  void prepararMonitores(int32_t modo);
  void bucleDePausa();
  void progresoMultiHilo(const TProgresoCorrida& p);
  void mostrarProgresoMultiHilo();
  void imprimir(bool potenciasFirmes);
  std::string carpetaDialogos() const;

  void ev_Opt_Inicio();
  void ev_Opt_FinCalculosEtapa();
  void ev_Opt_Fin();
  void ev_Sim_Inicio();
  void ev_Sim_InicioCronica();
  void ev_Sim_FinPaso();
  void ev_Sim_FinCronica();
  void ev_Sim_Fin();

  TServiciosVentana& servicios_;
  TLanzadorQuoral3& quoral3_;
  // The plot windows of the chart monitors (it outlives the manager that uses it).
  std::unique_ptr<TGraficosDeVentana> graficos_;
  std::unique_ptr<TSumideroVentana> sumidero_;
  std::shared_ptr<TContextoCorrida> contexto_;
  std::unique_ptr<TSalaDeJuego> sala_;
  std::unique_ptr<TManejadoresDeMonitores> monitores_;
  // This window's subscriptions on the hub of the case's globals it was connected to.
  std::vector<TCentralEventos::TSuscripcion> suscripciones_;
  const TGlobs* globsConectados_ = nullptr;
  // The last finished simulation: its values and the templates it filled, for "Ejecutar Quoral3".
  bool haySimulacion_ = false;
  TValoresCorridaPlantilla valoresSim_;
  std::vector<TResultadoSimulacion::TPlantillaLlena> plantillasLlenas_;
  QTimer* tResultados_ = nullptr;
  std::string textoAlEntrar_;
  std::string escenario_ = "__principal__";
  // A table (or a case that needs none) is available: the group "Simulación" may be shown.
  bool simulable_ = false;
  bool enCorrida_ = false;
  bool optimizando_ = false;  // the command in progress is an optimisation
  bool multiHilo_ = false;
  // Chronicles started and run size of a multi-thread simulation, written by the workers.
  std::atomic<int32_t> progresoHechos_{0}, progresoTotal_{0};
  // The optimisation's time left as the engine estimates it from the work done (below 0: none yet).
  std::atomic<double> restanteOpt_{-1.0};
  // Run control.
  bool pausado_ = false;
  bool corriendo_ = false;
  int32_t tiempoPausaMs_ = 0;
  using Reloj = std::chrono::steady_clock;
  Reloj::time_point inicioSim_{}, inicioPausa_{}, inicioOpt_{};
  // A simulation in this thread paints its progress at most every kIntervaloDePintado (painting
  // every step would take most of the run): the counts go on, the bars show them when painted
  // and when the run ends.
  std::chrono::milliseconds intervaloDePintado_{kIntervaloDePintado};
  Reloj::time_point ultimoPintado_{};
  int32_t pasosDeCronica_ = 0, cronicasHechas_ = 0;
  void pintarProgresoSim();
  bool tocaPintar() const { return Reloj::now() - ultimoPintado_ >= intervaloDePintado_; }
};
