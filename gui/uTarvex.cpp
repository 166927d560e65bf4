/*
 * Runs the main window: it loads a case and its monitors, copies the edits into the case's globals
 * and runs optimizations and simulations from the window's own thread. During a run the case's
 * event hub calls back into the window, which passes the events on to the monitors, paints
 * progress and pumps Qt's event loop so that the pause and stop buttons still answer. enCorrida_
 * keeps those nested events from starting a second command, and abortar carries a stop request to
 * the run. Progress from worker threads arrives through atomics, and their text lines are posted
 * to the window's thread.
 */
#include "gui/uTarvex.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <charconv>
#include <filesystem>

#include "app/uAyudaWeb.h"
#include "app/uInterpreteParametros.h"
#include "app/uProgramaResultados.h"
#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "engine/uresultadossim.h"
#include "gui/uGraficosDeVentana.h"
#include "gui/uServiciosVentana.h"
#include "gui/uTraduccion.h"
#include "model/uCarpetasDeTrabajo.h"
#include "model/uauxiliares.h"
#include "model/udiagnosticos.h"
#include "monitors/uManejadoresDeMonitores.h"
#include "monitors/uReferenciaMonitor.h"
#include "state/uEstados.h"

// The run's lines (from any thread) as lines of the alerts memo, posted to the window's thread.
class TSumideroVentana final : public TSumideroDiagnosticos {
 public:
  explicit TSumideroVentana(QPlainTextEdit* memo) : memo_(memo) {}
  // The text is converted and captured by value before the call is posted, so the caller's string
  // may go away at once. The memo is the context object of the queued call: if it is destroyed
  // first, Qt drops the line.
  void Reportar(const std::string& linea) override {
    QMetaObject::invokeMethod(
        memo_, [m = memo_, t = QString::fromStdString(linea)] { m->appendPlainText(t); }, Qt::QueuedConnection);
  }

 private:
  // Not owned: the alerts group holds it as a child widget.
  QPlainTextEdit* memo_;
};

namespace {

constexpr const char* kCaption = "Tarvex (v_176)";
constexpr const char* kOpcionesDeCompilacion =
    "-COSTOSHIDROPOSITIVOS\n+PDE_RIESGO\n+MONITORES\n+CALC_DEMANDA_NETA\n+MODOGRAFICO\n-DEBUG_MULTI_HILO\n"
    "-DBG_HIDRO_CON_EMBALSE\n";
// The largest int32_t, so a pause that passes the range check fits the int32_t used by
// bucleDePausa.
constexpr int64_t kMaxPausa = 2147483647;

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }

// Fixed notation with the given decimals, never the locale's.
std::string fijo(double x, int decimales) {
  // For example, fijo(12.3456, 3) gives "12.346", with a point as decimal separator under any
  // locale.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimales);
  return std::string(buf, r.ptr);
}

// The steady clock does not jump when the system time is changed, so elapsed times never run
// backwards.
double segundosDesde(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// A decimal integer of an edit; raises naming the edit's value.
int32_t entero(const QLineEdit* e) { return StrToIntDecimal(s(e->text()).empty() ? "0" : Trim(s(e->text()))); }

// Made without a parent: the grid that receives it hands it to its group box, which then deletes
// it.
QLineEdit* edit(const char* texto, bool soloLectura = false) {
  auto* e = new QLineEdit(QString::fromUtf8(texto));
  e->setReadOnly(soloLectura);
  return e;
}

// Lets repaints, clicks and posted lines through while a run holds the window's thread. Slots run
// inside this call, so a caller must expect pausado_, abortar and the check boxes to have changed
// when it returns.
void procesarEventos() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// Restores the controls of a command on every exit path.
struct TAlSalir {
  // An empty f does nothing. EjecutarSimulacion relies on this to restore the controls early: it
  // calls f itself and then clears it.
  std::function<void()> f;
  ~TAlSalir() {
    if (f) f();
  }
};

}  // namespace

// The order of the steps matters. construir makes the controls that nombrarControles, conectar and
// the sink need; the run context is set up next, because CargarSala hands it to the case; the
// command line comes last, because loading a case writes to the controls and the alerts.
TfTarvex::TfTarvex(const std::vector<std::string>& argumentos, TServiciosVentana& servicios, TLanzadorQuoral3& quoral3,
                   QWidget* padre)
    : QWidget(padre), servicios_(servicios), quoral3_(quoral3) {
  construir();
  nombrarControles();
  conectar();
  sumidero_ = std::make_unique<TSumideroVentana>(memoAlertas);
  contexto_ = std::make_shared<TContextoCorrida>();
  // The context gets a plain pointer to the sink and is itself handed to the cases loaded, so
  // sumidero_ has to stay alive as long as a run can write through it.
  contexto_->sumidero = sumidero_.get();
  contexto_->detalle = false;
  contexto_->exigirTablaCF = true;
  contexto_->progreso = [this](const TProgresoCorrida& p) { progresoMultiHilo(p); };

  // The working folders (the current directory is left as it is).
  try {
    CrearCarpetasDeTrabajo();
  } catch (const std::exception& e) {
    // Missing folders do not keep the window from opening; the reason goes to the alerts.
    AgregarAlerta(e.what());
  }
  // Window position, title, the build's options in the alerts, the controls hidden at start.
  move(50, 20);
  setWindowTitle(Tr(kCaption));
  memoAlertas->appendPlainText(Tr(kCaption));
  memoAlertas->appendPlainText(QString::fromUtf8(kOpcionesDeCompilacion).trimmed());
  cbEstabilizarInicio->hide();
  GBOpt->hide();
  GBSim->hide();
  // No case is loaded yet, so this greys the commands that need one.
  actualizarComandosDeSala();
  // The command line: the case and monitors files and the scenario it names.
  const TInterpreteParametros p(argumentos);
  // With a malformed command line nothing is loaded: the message tells why and the window stays
  // open with empty file edits.
  if (!p.PalabrasSinValor().empty()) {
    servicios_.Mensaje(this, p.ErrorDeLinea());
    return;
  }
  // Both edits are filled before MostrarSala is called, because loading the case also reads the
  // monitors file named in the second one.
  eArchiSala->setText(q(p.ValorDe("sala", "")));
  eArchiMonitores->setText(q(p.ValorDe("monitores", "")));
  escenario_ = p.Escenario();
  if (!eArchiSala->text().isEmpty()) MostrarSala(escenario_);
  eArchiMonitores->setEnabled(true);
  btMonitores->setEnabled(true);
  // Without a loaded case this reads nothing, since monitors are read against a case; the name
  // stays in the edit for the next CargarSala.
  if (!eArchiMonitores->text().isEmpty()) CargarMonitores(s(eArchiMonitores->text()));
}

TfTarvex::~TfTarvex() {
  // The case first (its subscribers point here), then the manager.
  olvidarEventos();
  sala_.reset();
  monitores_.reset();
}

// ---------------------------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------------------------

void TfTarvex::construir() {
  // Builds the controls group by group. Buttons, check boxes and most group boxes are made without
  // text, which fijarTextos sets at the end; the labels made by etiqueta and the global results
  // box get theirs here.
  QFont f(QStringLiteral("Arial"));
  f.setPointSize(8);
  setFont(f);
  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(4, 4, 4, 4);
  raiz->setSpacing(2);
  auto etiqueta = [](const char* t) { return new QLabel(Tr(t)); };

  GBArchivos = new QGroupBox;
  {
    auto* g = new QGridLayout(GBArchivos);
    eArchiSala = edit("", true);
    btSala = new QPushButton;
    eArchiMonitores = edit("", true);
    btMonitores = new QPushButton;
    BImprimirPotenciasFirmes = new QPushButton;
    BImprimirUnidadesDisp = new QPushButton;
    bt_Ayuda = new QPushButton;
    g->addWidget(etiqueta("Sala:"), 0, 0);
    g->addWidget(eArchiSala, 0, 1);
    g->addWidget(btSala, 0, 2);
    g->addWidget(BImprimirPotenciasFirmes, 0, 3);
    g->addWidget(bt_Ayuda, 0, 4);
    g->addWidget(etiqueta("Monitores:"), 1, 0);
    g->addWidget(eArchiMonitores, 1, 1);
    g->addWidget(btMonitores, 1, 2);
    g->addWidget(BImprimirUnidadesDisp, 1, 3);
  }
  raiz->addWidget(GBArchivos);

  GBOpt = new QGroupBox;
  {
    auto* g = new QGridLayout(GBOpt);
    btCargarCF = new QPushButton;
    btCargarCFBase = new QPushButton;
    btOptimizarDeterminista = new QPushButton;
    btOptimizar = new QPushButton;
    BOptimizarMultiHilo = new QPushButton;
    // Read by the multi-thread optimization alone, which passes the number on to OptimizarSala
    // unchanged.
    eNHilosForzados = edit("-1");
    cbObligarDisponibilidad_1_Opt = new QCheckBox;
    cbSortearOpt = new QCheckBox;
    cbEstabilizarInicio = new QCheckBox;
    CBEscribirOptActores = new QCheckBox;
    // The starting texts of this edit, the chronicle count, the seed and the iteration limit last
    // until a case is loaded: MostrarSala then writes the case's own values over them.
    eTasaDeActualizacion = edit("0.12");
    lNCronicasOpt = etiqueta("Nº de crónicas a sortear:");
    eNCronicasOpt = edit("100");
    eSemillaAleatoriaOpt = edit("31");
    eMaxNITERSOpt = edit("0");
    ETRestanteEstOpt = edit("0", true);
    ETOpt = edit("0", true);
    btLlenarConUltimoFrame = new QPushButton;
    PBOpt = new QProgressBar;
    btOptimizarDeterminista->setEnabled(false);
    btLlenarConUltimoFrame->setEnabled(false);
    g->addWidget(btCargarCF, 0, 0);
    g->addWidget(btCargarCFBase, 0, 1);
    g->addWidget(btOptimizarDeterminista, 0, 2);
    g->addWidget(btOptimizar, 0, 3);
    g->addWidget(BOptimizarMultiHilo, 0, 4);
    g->addWidget(etiqueta("N HilosF"), 0, 5);
    g->addWidget(eNHilosForzados, 0, 6);
    // The last two numbers are the row and column spans: this box takes columns 0 and 1 of row 1,
    // so the next one starts at column 2.
    g->addWidget(cbObligarDisponibilidad_1_Opt, 1, 0, 1, 2);
    g->addWidget(cbSortearOpt, 1, 2);
    g->addWidget(cbEstabilizarInicio, 1, 3);
    g->addWidget(CBEscribirOptActores, 1, 4, 1, 3);
    g->addWidget(etiqueta("Tasa de actualización anual [p.u.]:"), 2, 0, 1, 2);
    g->addWidget(eTasaDeActualizacion, 2, 2);
    g->addWidget(lNCronicasOpt, 2, 3);
    g->addWidget(eNCronicasOpt, 2, 4);
    g->addWidget(etiqueta("Semilla Aleatoria Opt:"), 2, 5);
    g->addWidget(eSemillaAleatoriaOpt, 2, 6);
    g->addWidget(etiqueta("Máximo Número de Iteraciones Opt:"), 3, 0, 1, 2);
    g->addWidget(eMaxNITERSOpt, 3, 2);
    g->addWidget(etiqueta("Tiempo Restante Estimado[segs]:"), 3, 3);
    g->addWidget(ETRestanteEstOpt, 3, 4);
    g->addWidget(etiqueta("Tiempo Total[segs]:"), 3, 5);
    g->addWidget(ETOpt, 3, 6);
    g->addWidget(btLlenarConUltimoFrame, 4, 0, 1, 2);
    g->addWidget(etiqueta("Progreso de la Optimización:"), 4, 2);
    g->addWidget(PBOpt, 4, 3, 1, 4);
  }
  raiz->addWidget(GBOpt);

  GBSim = new QGroupBox;
  {
    auto* g = new QGridLayout(GBSim);
    lNCronSim = etiqueta("Número de Crónicas de la Simulación:");
    ENCronSim = edit("");
    btSimular = new QPushButton;
    bt_SimMH = new QPushButton;
    cbObligarDisponibilidad_1_Sim = new QCheckBox;
    cbObligarInicioCronicaIncierto_1_sim = new QCheckBox;
    lSemillaAleatoriaSim = etiqueta("Semilla Aleatoria para Simulación:");
    eSemillaAleatoriaSim = edit("31");
    eMaxNItersSim = edit("4");
    cbResincronizarSemilla_SimInicioCronica = new QCheckBox;
    // Starts checked, and MostrarSala does not set it from the case, so the user's choice carries
    // over from one case to the next.
    cbResincronizarSemilla_SimInicioCronica->setChecked(true);
    cbPublicarSoloVariablesUsadasEnQuoral3 = new QCheckBox;
    ETRestanteEstSim = edit("0", true);
    ETTotal = edit("0", true);
    btEcualizarCF = new QPushButton;
    btEcualizarCF->setEnabled(false);
    eEcualizarCF_nPasos = edit("168");
    btCrearControladorDeterministico = new QPushButton;
    btCrearControladorDeterministico->setEnabled(false);
    gbControlSimulacion = new QGroupBox;
    CBFrenarFinPaso = new QCheckBox;
    CBFrenarFinCronica = new QCheckBox;
    CBFrenarFinAnio = new QCheckBox;
    // Zero stands for a pause without a time limit, which lasts until the user resumes or stops
    // the run.
    EditTiempoPausa = edit("0");
    BPausarContinuar = new QPushButton;
    BDetenerSim = new QPushButton;
    BAyudaTiempo = new QPushButton;
    {
      auto* h = new QGridLayout(gbControlSimulacion);
      h->addWidget(CBFrenarFinPaso, 0, 0);
      h->addWidget(CBFrenarFinCronica, 0, 1);
      h->addWidget(CBFrenarFinAnio, 0, 2);
      h->addWidget(etiqueta("Tiempo de Pausa [ms]"), 1, 0);
      h->addWidget(EditTiempoPausa, 1, 1);
      h->addWidget(BAyudaTiempo, 1, 2);
      h->addWidget(BPausarContinuar, 2, 0);
      h->addWidget(BDetenerSim, 2, 1);
    }
    auto* gbResultados = new QGroupBox(Tr("Resultados globales."));
    memoResultados = new QPlainTextEdit;
    memoResultados->setReadOnly(true);
    (new QVBoxLayout(gbResultados))->addWidget(memoResultados);
    gbQuoral3 = new QGroupBox;
    // Filled after a complete simulation with the case's active templates; EjecutarQuoral3 uses
    // the text of the current entry as the template's file name.
    cbPlantillasQuoral3 = new QComboBox;
    Button1 = new QPushButton;
    rbHtml = new QRadioButton;
    rbExcel = new QRadioButton;
    // The workbook is the variant that is built.
    rbExcel->setChecked(true);
    {
      auto* h = new QGridLayout(gbQuoral3);
      h->addWidget(cbPlantillasQuoral3, 0, 0, 1, 3);
      h->addWidget(Button1, 1, 0);
      h->addWidget(rbHtml, 1, 1);
      h->addWidget(rbExcel, 1, 2);
    }
    // Hidden until a simulation ends complete, since the results program needs the values of a
    // finished run.
    gbQuoral3->hide();
    PBSim = new QProgressBar;
    PBCron = new QProgressBar;
    eArchiCFAux = edit("");
    bSeleccionarCFAux = new QPushButton;
    btAyudaCF_aux = new QPushButton;
    g->addWidget(lNCronSim, 0, 0, 1, 2);
    g->addWidget(ENCronSim, 0, 2);
    g->addWidget(btSimular, 0, 3);
    g->addWidget(bt_SimMH, 0, 4);
    g->addWidget(cbObligarDisponibilidad_1_Sim, 1, 0, 1, 2);
    g->addWidget(cbObligarInicioCronicaIncierto_1_sim, 1, 2, 1, 2);
    g->addWidget(cbResincronizarSemilla_SimInicioCronica, 1, 4, 1, 2);
    g->addWidget(lSemillaAleatoriaSim, 2, 0, 1, 2);
    g->addWidget(eSemillaAleatoriaSim, 2, 2);
    g->addWidget(etiqueta("Máximo Número de Iteraciones Opt:"), 2, 3);
    g->addWidget(eMaxNItersSim, 2, 4);
    g->addWidget(cbPublicarSoloVariablesUsadasEnQuoral3, 2, 5);
    g->addWidget(etiqueta("Tiempo Restante Estimado[segs]:"), 3, 0, 1, 2);
    g->addWidget(ETRestanteEstSim, 3, 2);
    g->addWidget(etiqueta("Tiempo Total[segs]:"), 3, 3);
    g->addWidget(ETTotal, 3, 4);
    g->addWidget(btEcualizarCF, 4, 0);
    g->addWidget(etiqueta("n_Pasos"), 4, 1);
    g->addWidget(eEcualizarCF_nPasos, 4, 2);
    g->addWidget(btCrearControladorDeterministico, 4, 3, 1, 2);
    g->addWidget(gbControlSimulacion, 5, 0, 3, 3);
    g->addWidget(gbResultados, 5, 3, 2, 3);
    g->addWidget(gbQuoral3, 7, 3, 1, 3);
    g->addWidget(etiqueta("Progreso de la Simulación:"), 8, 0, 1, 2);
    g->addWidget(PBSim, 8, 2, 1, 4);
    g->addWidget(etiqueta("Progreso de la Crónica:"), 9, 0, 1, 2);
    g->addWidget(PBCron, 9, 2, 1, 4);
    g->addWidget(eArchiCFAux, 10, 0, 1, 3);
    g->addWidget(bSeleccionarCFAux, 10, 3);
    g->addWidget(btAyudaCF_aux, 10, 4);
  }
  raiz->addWidget(GBSim);

  GBAlertas = new QGroupBox;
  memoAlertas = new QPlainTextEdit;
  memoAlertas->setReadOnly(true);
  memoAlertas->setLineWrapMode(QPlainTextEdit::NoWrap);
  memoAlertas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memoAlertas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  (new QVBoxLayout(GBAlertas))->addWidget(memoAlertas);
  // The stretch of 1 gives the alerts the spare height, which is most of the window while the two
  // run groups are hidden.
  raiz->addWidget(GBAlertas, 1);
  fijarTextos();
  resize(902, 696);
}

// Called at the end of construir, when the controls it touches exist. Symbols and program names,
// such as the question mark and Excel, are set as they are, without going through Tr.
void TfTarvex::fijarTextos() {
  GBArchivos->setTitle(Tr("Datos de Entrada"));
  btSala->setText(Tr("<-- Seleccionar Sala"));
  btMonitores->setText(Tr("<-- Seleccionar Monitores"));
  BImprimirPotenciasFirmes->setText(Tr("Imp.Pot.Firmes"));
  BImprimirUnidadesDisp->setText(Tr("Unidades.Disp"));
  bt_Ayuda->setText(QStringLiteral("?"));
  GBOpt->setTitle(Tr("Optimización"));
  btCargarCF->setText(Tr("Cargar CF"));
  btCargarCFBase->setText(Tr("Cargar CFBase"));
  btOptimizarDeterminista->setText(Tr("Optimizar Determinista"));
  btOptimizar->setText(Tr("Optimizar"));
  BOptimizarMultiHilo->setText(Tr("Opt Multi-Hilo"));
  cbObligarDisponibilidad_1_Opt->setText(Tr("Obligar disponibilidad 100%"));
  cbSortearOpt->setText(Tr("Con Sorteos"));
  cbEstabilizarInicio->setText(Tr("Estabilizar frame inicial"));
  CBEscribirOptActores->setText(Tr("Escribir Archivos Opt Actores"));
  btLlenarConUltimoFrame->setText(Tr("Llenar con último frame."));
  GBSim->setTitle(Tr("Simulación"));
  btSimular->setText(Tr("Simular"));
  bt_SimMH->setText(Tr("Sim_mh"));
  cbObligarDisponibilidad_1_Sim->setText(Tr("Obligar diponibilidad 100%"));
  cbObligarInicioCronicaIncierto_1_sim->setText(Tr("Obligar Inicio Cronica Incierto"));
  cbResincronizarSemilla_SimInicioCronica->setText(Tr("Resincronizar al inicio de cada crónica."));
  cbPublicarSoloVariablesUsadasEnQuoral3->setText(Tr("Escribir solo variables usadas en Quoral3"));
  btEcualizarCF->setText(Tr("Ecualizar CF"));
  btCrearControladorDeterministico->setText(Tr("Crear controlador deterministico"));
  gbControlSimulacion->setTitle(Tr("Control de simulación."));
  CBFrenarFinPaso->setText(Tr("Paso"));
  CBFrenarFinPaso->setToolTip(Tr("Pausa la ejecución al finalizar cada Paso de Tiempo"));
  CBFrenarFinCronica->setText(Tr("Crónica"));
  CBFrenarFinCronica->setToolTip(Tr("Pausa la ejecución al finalizar cada crónica"));
  CBFrenarFinAnio->setText(Tr("Año"));
  CBFrenarFinAnio->setToolTip(Tr("Pausa la ejecución al finalizar cada año"));
  BPausarContinuar->setText(Tr("Pausar"));
  BDetenerSim->setText(Tr("Detener"));
  BAyudaTiempo->setText(QStringLiteral("?"));
  BAyudaTiempo->setToolTip(
      Tr("El tiempo en milisegundos que durara una pausa, si se ingresa 0 espera indefinidamente."));
  gbQuoral3->setTitle(QStringLiteral("Quoral3"));
  Button1->setText(Tr("Ejecutar Quoral3"));
  rbHtml->setText(QStringLiteral("html"));
  rbExcel->setText(QStringLiteral("Excel"));
  bSeleccionarCFAux->setText(Tr("Seleccionar CF-Aux"));
  btAyudaCF_aux->setText(QStringLiteral("?"));
  GBAlertas->setTitle(Tr("Alertas"));
}

void TfTarvex::conectar() {
  // Wraps a button's command so that an exception ends in a message box: Qt does not support
  // exceptions that leave a slot and cross its event loop. bad_alloc is caught first because it is
  // itself an std::exception and would otherwise get the general message. The commands below can
  // therefore simply raise.
  auto alClic = [this](QPushButton* b, std::function<void()> f) {
    connect(b, &QPushButton::clicked, this, [this, b, f = std::move(f)] {
      try {
        f();
      } catch (const std::bad_alloc& e) {
        servicios_.Mensaje(this, TextoSinMemoria("en \"" + b->text().toStdString() + "\"", e));
      } catch (const std::exception& e) {
        servicios_.Mensaje(this, e.what());
      }
    });
  };
  alClic(btSala, [this] { elegirSala(); });
  alClic(btMonitores, [this] { elegirMonitores(); });
  alClic(BImprimirPotenciasFirmes, [this] { imprimir(true); });
  alClic(BImprimirUnidadesDisp, [this] { imprimir(false); });
  alClic(bt_Ayuda, [this] { VerAyuda(servicios_, "simulador-pantallaprincipal", ""); });
  alClic(btAyudaCF_aux, [this] { VerAyuda(servicios_, "simulador-cfauxiliar", ""); });
  alClic(BAyudaTiempo, [this] { VerAyuda(servicios_, "simulador-mspausa", ""); });
  alClic(btCargarCF, [this] { CargarCF(); });
  alClic(btCargarCFBase, [this] { CargarCFBase(); });
  alClic(btOptimizar, [this] { EjecutarOptimizacion(false, false); });
  alClic(BOptimizarMultiHilo, [this] { EjecutarOptimizacion(true, false); });
  alClic(btSimular, [this] { EjecutarSimulacion(false); });
  alClic(bt_SimMH, [this] { EjecutarSimulacion(true); });
  alClic(Button1, [this] { EjecutarQuoral3(); });
  alClic(BPausarContinuar, [this] {
    // One button pauses and resumes; pausado_ decides which, and Pausar and Continuar change its
    // caption to match.
    if (pausado_)
      Continuar();
    else
      Pausar();
  });
  alClic(BDetenerSim, [this] { Detener(); });
  alClic(bSeleccionarCFAux, [this] {
    const std::string a =
        servicios_.ElegirArchivo(this, carpetaDialogos(), {s(Tr("Archivos de CostoFuturo (*.bin)"))}, 0);
    // A cancelled dialog returns an empty string and leaves the edit alone. The chosen name
    // reaches the case when the next simulation starts, not here.
    if (!a.empty()) eArchiCFAux->setText(q(a));
  });
  connect(cbSortearOpt, &QCheckBox::toggled, this, [this](bool on) {
    eNCronicasOpt->setEnabled(on);
    lNCronicasOpt->setEnabled(on);
  });
  connect(EditTiempoPausa, &QLineEdit::textChanged, this, [this](const QString& t) {
    // Setting the text emits textChanged again, but with "0", so it stops after one more round. An
    // edit emptied by the user thus never gives Pausar an empty number.
    if (t.isEmpty()) EditTiempoPausa->setText(QStringLiteral("0"));
  });
  EditTiempoPausa->installEventFilter(this);
  eArchiMonitores->installEventFilter(this);
}

// Follows the focus of two edits. The pause time is saved when its edit gains the focus, so that
// ValidarEnteroEnRango can put it back if the new text is refused on leaving. Leaving the monitors
// edit runs alSalirDeMonitores. Nothing is swallowed here: the event goes on to the base class.
bool TfTarvex::eventFilter(QObject* o, QEvent* e) {
  if (o == EditTiempoPausa) {
    if (e->type() == QEvent::FocusIn) textoAlEntrar_ = s(EditTiempoPausa->text());
    if (e->type() == QEvent::FocusOut) ValidarEnteroEnRango(EditTiempoPausa, 0, kMaxPausa);
  } else if (o == eArchiMonitores && e->type() == QEvent::FocusOut) {
    alSalirDeMonitores();
  }
  return QWidget::eventFilter(o, e);
}

// ---------------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------------

std::string TfTarvex::carpetaDialogos() const {
  // The folder of the loaded case comes first. Without a case, the edit may still hold the path of
  // one that failed to load, so the dialog opens beside that file; with an empty edit it opens in
  // the general runs folder.
  if (sala_) return sala_->carpetaSala;
  const std::string a = s(eArchiSala->text());
  if (!a.empty()) return std::filesystem::path(a).parent_path().string();
  return CarpetaCorridas();
}

// Loads the case named in eArchiSala and fills the controls from its globals; the run commands
// later copy the controls back into them. If the load fails, the previous case is already gone, so
// the optimization group stays hidden.
void TfTarvex::MostrarSala(const std::string& escenario) {
  GBOpt->hide();
  try {
    CargarSala(s(eArchiSala->text()), escenario);
  } catch (const std::exception&) {
    // CargarSala has already shown the cause in a box of its own before raising again.
    servicios_.Error(this, "Error", "Error cargando la Sala");
    actualizarComandosDeSala();
    return;
  }
  memoAlertas->clear();
  TGlobs& g = *sala_->globs;
  cbSortearOpt->setChecked(g.SortearOpt);
  cbEstabilizarInicio->setChecked(sala_->estabilizarInicio);
  CBEscribirOptActores->setChecked(g.EscribirOptActores);
  eNCronicasOpt->setText(QString::number(g.NCronicasOpt));
  eMaxNITERSOpt->setText(QString::number(g.NMAX_ITERACIONESDELPASO_OPT));
  ENCronSim->setText(QString::number(g.NCronicasSim));
  eTasaDeActualizacion->setText(q(NRealToStrGeneral(g.tasaDeActualizacion, 6)));
  cbObligarDisponibilidad_1_Sim->setChecked(g.ObligarDisponibilidad_1_Sim);
  cbObligarInicioCronicaIncierto_1_sim->setChecked(g.ObligarInicioCronicaIncierto_1_Sim);
  cbObligarDisponibilidad_1_Opt->setChecked(g.ObligarDisponibilidad_1_Opt);
  eSemillaAleatoriaOpt->setText(QString::number(g.semilla_inicial_opt));
  cbPublicarSoloVariablesUsadasEnQuoral3->setChecked(g.publicarSoloVariablesUsadasEnQuoral3);
  eMaxNItersSim->setText(QString::number(g.NMAX_ITERACIONESDELPASO_SIM));
  eSemillaAleatoriaSim->setText(QString::number(g.semilla_inicial_sim));
  // setChecked emits toggled just when the state changes. Setting both controls here as well keeps
  // them right when the new case leaves the check box as it was.
  eNCronicasOpt->setEnabled(cbSortearOpt->isChecked());
  lNCronicasOpt->setEnabled(cbSortearOpt->isChecked());
  GBOpt->show();
  // CargarSala has cleared simulable_, so the simulation group waits for an optimization or a
  // loaded cost table.
  GBSim->hide();
  eArchiCFAux->setText(sala_->archivoCFaux ? q(sala_->archivoCFaux->getArchi()) : QString());
  actualizarComandosDeSala();
}

// Replaces the current case. What belongs to the old one is dropped before the new file is read,
// so a failed load leaves no case rather than the old one. The exception is raised again after the
// message, and the caller must handle it.
void TfTarvex::CargarSala(const std::string& archivo, const std::string& escenario) {
  for (QLineEdit* e : {ETRestanteEstSim, ETRestanteEstOpt, ETOpt, ETTotal}) e->clear();
  gbQuoral3->hide();
  haySimulacion_ = false;
  plantillasLlenas_.clear();
  // The monitors point into the case: they go before it (they are read again for the new one).
  monitores_.reset();
  // Besides dropping the subscriptions, this clears globsConectados_. Otherwise new globals placed
  // at the old address would look already connected, and old subscription ids would be used on a
  // new hub.
  olvidarEventos();
  sala_.reset();
  simulable_ = false;
  try {
    sala_ = TSalaDeJuego::cargarSala(0, archivo, escenario, true, contexto_);
  } catch (const std::exception& e) {
    sala_.reset();
    servicios_.Mensaje(this, std::string("CargarSala, Error:\r") + e.what());
    throw;
  }
  escenario_ = escenario;
  // With an error_code, exists returns false instead of raising, so a path that cannot be examined
  // just greys the load button.
  std::error_code ec;
  btCargarCF->setEnabled(std::filesystem::exists(sala_->NombreArchivoCF("__principal__"), ec));
  if (!eArchiMonitores->text().isEmpty()) CargarMonitores(s(eArchiMonitores->text()));
}

// Replaces the monitors of the current case. Unlike CargarSala it does not raise again: after a
// bad file the message is shown, the case stays loaded and monitores_ is null, so an optimization
// started next makes an empty manager.
void TfTarvex::CargarMonitores(const std::string& archivo) {
  monitores_.reset();
  if (!sala_) return;  // read against the case when one is loaded
  try {
    monitores_ = TManejadoresDeMonitores::CargarManejadorDeMonitores(archivo, true, sala_.get());
    // These warnings come from a load that succeeded, so they go to the alerts and the monitors
    // stay in use.
    for (const std::string& a : monitores_->avisosCarga) AgregarAlerta(a);
  } catch (const std::exception& e) {
    monitores_.reset();
    servicios_.Mensaje(this, std::string("Se Encontro El Siguiente Error:\r") + e.what());
  }
}

void TfTarvex::elegirSala() {
  // A run pumps events, so this slot can be reached in the middle of one; changing the case then
  // would free it while the run is using it.
  if (enCorrida_) return;
  const std::string a = servicios_.ElegirArchivo(
      this, carpetaDialogos(),
      {s(Tr("Archivos de Sala (*.sla)")), s(Tr("Archivos de Monitores (*.mon)")), s(Tr("Todos los Archivos (*)"))}, 0);
  if (a.empty()) return;
  eArchiSala->setText(q(a));
  MostrarSala("__principal__");
  // Null when the load failed: the title and the progress bars then keep what they showed.
  if (sala_) {
    eArchiCFAux->setText(sala_->archivoCFaux ? q(sala_->archivoCFaux->getArchi()) : QString());
    PBSim->setValue(PBSim->minimum());
    PBOpt->setValue(PBOpt->minimum());
    setWindowTitle(QStringLiteral("Tarvex ") + q(a));
  }
}

void TfTarvex::elegirMonitores() {
  // The same guard as in elegirSala: the manager in use by a run must not be replaced under it.
  if (enCorrida_) return;
  const std::string a = servicios_.ElegirArchivo(
      this, carpetaDialogos(),
      {s(Tr("Archivos de Sala (*.sla)")), s(Tr("Archivos de Monitores (*.mon)")), s(Tr("Todos los Archivos (*)"))}, 1);
  if (a.empty()) return;
  eArchiMonitores->setText(q(a));
  CargarMonitores(a);
}

// When the monitors edit is left empty, the loaded manager gives way to an empty one on the same
// case, so the next run does not follow the monitors of the old file. Without a manager or a case
// there is nothing to replace.
void TfTarvex::alSalirDeMonitores() {
  if (eArchiMonitores->text().isEmpty() && monitores_ && sala_)
    monitores_ = std::make_unique<TManejadoresDeMonitores>(0, sala_.get());
}

void TfTarvex::actualizarComandosDeSala() {
  const bool hay = sala_ != nullptr && !enCorrida_;
  BImprimirPotenciasFirmes->setEnabled(hay);
  BImprimirUnidadesDisp->setEnabled(hay);
  btCargarCFBase->setEnabled(hay);
}

// isVisible is false when the group or the window around it is hidden. So after closeEvent has
// hidden the groups, a run that ends does not bring the simulation group back.
void TfTarvex::mostrarGrupoSim() { GBSim->setVisible(simulable_ && GBOpt->isVisible()); }

// Writes one of two sets of tables from the case's run object, and therefore refuses while a run
// is using it.
void TfTarvex::imprimir(bool potenciasFirmes) {
  if (!sala_ || enCorrida_) return;
  if (potenciasFirmes)
    ImprimirPotenciasFirmes(sala_->Corrida());
  else
    ImprimirUnidadesDisponibles(sala_->Corrida());
  AgregarAlerta("Tablas escritas en " + sala_->carpetaCorrida);
}

// Accepts a decimal integer from minimo to maximo, both included. A blank edit becomes 0, which
// suits the one range in use, 0 to kMaxPausa. A refused text is replaced by the one saved when the
// edit gained the focus.
bool TfTarvex::ValidarEnteroEnRango(QLineEdit* e, int64_t minimo, int64_t maximo) {
  const std::string t = Trim(s(e->text()));
  if (t.empty()) {
    e->setText(QStringLiteral("0"));
    return true;
  }
  int64_t v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole trimmed text has to be consumed: "200" passes, while "20x" stops at the x and is
  // refused. A number too large for int64_t is refused through r.ec.
  if (r.ec == std::errc() && r.ptr == t.data() + t.size() && v >= minimo && v <= maximo) return true;
  servicios_.Mensaje(this, "El valor ingresado debe ser numérico y estar entre " + std::to_string(minimo) + " y " +
                               std::to_string(maximo));
  e->setText(q(textoAlEntrar_));
  e->setFocus();
  return false;
}

// Positions count from 1, as the plot windows report them, while the manager's index counts from
// 0: position 1 is Referencia(0). The call may arrive late through the event loop, when the
// manager has been replaced or dropped, so a position out of range is ignored.
void TfTarvex::DesconectarMonitorEn(int32_t posicion) {
  if (!monitores_ || posicion < 1 || posicion > monitores_->CantidadDeReferencias()) return;
  monitores_->DesconectarMonitor(monitores_->Referencia(posicion - 1));
}

void TfTarvex::AgregarAlerta(const std::string& texto) {
  // Widgets may be used in their own thread alone. A line from a worker is posted through the sink
  // and appears once the window's thread handles events; a line from the window's thread is
  // appended at once, so it can overtake posted ones.
  if (QThread::currentThread() != thread()) {
    sumidero_->Reportar(texto);
    return;
  }
  memoAlertas->appendPlainText(q(texto));
}

// ---------------------------------------------------------------------------------------------
// Enabling sets
// ---------------------------------------------------------------------------------------------

void TfTarvex::DeshabilitarControlesOpt() {
  // Locks what could change or free the case during a run. The pause button, the stop button and
  // the pause time are left out on purpose: they have to work while it goes on.
  for (QWidget* w : std::initializer_list<QWidget*>{BImprimirPotenciasFirmes, BImprimirUnidadesDisp, btSala,
                                                    btMonitores, btOptimizar, BOptimizarMultiHilo, cbSortearOpt,
                                                    cbEstabilizarInicio, CBEscribirOptActores, btCargarCF,
                                                    // Freeing the table or nesting a run during a run.
                                                    btCargarCFBase, bt_SimMH})
    w->setEnabled(false);
  // Read-only rather than disabled, so the values of the run stay legible and can be copied.
  for (QLineEdit* e : {eArchiSala, eArchiMonitores, eTasaDeActualizacion, eNCronicasOpt, eSemillaAleatoriaOpt})
    e->setReadOnly(true);
}

void TfTarvex::HabilitarControlesOpt() {
  for (QWidget* w : std::initializer_list<QWidget*>{btSala, btMonitores, btOptimizar, BOptimizarMultiHilo,
                                                    cbSortearOpt, cbEstabilizarInicio, CBEscribirOptActores, bt_SimMH})
    w->setEnabled(true);
  // The file is looked for again instead of restoring the button's earlier state, so a cost table
  // written since the last check enables it.
  std::error_code ec;
  btCargarCF->setEnabled(sala_ && std::filesystem::exists(sala_->NombreArchivoCF("__principal__"), ec));
  for (QLineEdit* e : {eArchiSala, eArchiMonitores, eTasaDeActualizacion, eNCronicasOpt, eSemillaAleatoriaOpt})
    e->setReadOnly(false);
  actualizarComandosDeSala();
}

void TfTarvex::DeshabilitarControlesSim() {
  // A simulation locks the optimization controls too, because both kinds of run work on the same
  // case and globals.
  DeshabilitarControlesOpt();
  for (QWidget* w : std::initializer_list<QWidget*>{btSimular, cbObligarDisponibilidad_1_Sim,
                                                    cbObligarInicioCronicaIncierto_1_sim,
                                                    cbPublicarSoloVariablesUsadasEnQuoral3, lNCronSim, ENCronSim,
                                                    lSemillaAleatoriaSim, eSemillaAleatoriaSim, bSeleccionarCFAux})
    w->setEnabled(false);
}

void TfTarvex::HabilitarControlesSim() {
  HabilitarControlesOpt();
  // The same controls as in DeshabilitarControlesSim: one added to that list alone would stay
  // greyed after the first simulation.
  for (QWidget* w : std::initializer_list<QWidget*>{btSimular, cbObligarDisponibilidad_1_Sim,
                                                    cbObligarInicioCronicaIncierto_1_sim,
                                                    cbPublicarSoloVariablesUsadasEnQuoral3, lNCronSim, ENCronSim,
                                                    lSemillaAleatoriaSim, eSemillaAleatoriaSim, bSeleccionarCFAux})
    w->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Runs
// ---------------------------------------------------------------------------------------------

void TfTarvex::EjecutarOptimizacion(bool multiHilo, bool llenarConUltimoFrame) {
  // Nested events can call this again during a run, and enCorrida_ turns such a call away.
  if (!sala_ || enCorrida_) return;
  TGlobs& g = *sala_->globs;
  enCorrida_ = true;
  // Tells closeEvent which of its two questions to ask.
  optimizando_ = true;
  multiHilo_ = multiHilo;
  // Remembered because the group is hidden below; if an edit cannot be read, it is shown again as
  // it was.
  const bool conGrupoSim = GBSim->isVisible();
  // Runs on a normal return and on an exception, so a failed run does not leave the window locked.
  // The flags are cleared before HabilitarControlesOpt, which reaches actualizarComandosDeSala:
  // with enCorrida_ still set, the commands it governs would stay greyed.
  TAlSalir restaurar{[this] {
    enCorrida_ = false;
    optimizando_ = false;
    multiHilo_ = false;
    corriendo_ = false;
    HabilitarControlesOpt();
    btSala->setEnabled(true);
    btMonitores->setEnabled(true);
  }};
  if (!monitores_) monitores_ = std::make_unique<TManejadoresDeMonitores>(0, sala_.get());
  // A stop left over from the previous run would otherwise end this one at once.
  g.abortar = false;
  btMonitores->setEnabled(false);
  GBSim->hide();
  DeshabilitarControlesOpt();
  try {
    g.SortearOpt = cbSortearOpt->isChecked();
    sala_->estabilizarInicio = cbEstabilizarInicio->isChecked();
    g.EscribirOptActores = CBEscribirOptActores->isChecked();
    g.tasaDeActualizacion = evalStrToNReal(s(eTasaDeActualizacion->text()));
    // entero reads an empty edit as 0; text that is not a number raises and is handled below.
    g.NCronicasOpt = entero(eNCronicasOpt);
    g.NMAX_ITERACIONESDELPASO_OPT = entero(eMaxNITERSOpt);
    g.ObligarDisponibilidad_1_Sim = cbObligarDisponibilidad_1_Sim->isChecked();
    g.ObligarInicioCronicaIncierto_1_Sim = cbObligarInicioCronicaIncierto_1_sim->isChecked();
    g.ObligarDisponibilidad_1_Opt = cbObligarDisponibilidad_1_Opt->isChecked();
    // The optimization puts its own availability setting in force; EjecutarSimulacion does the
    // same with the simulation's.
    g.ObligarDisponibilidad_1_Vigente = g.ObligarDisponibilidad_1_Opt;
    g.publicarSoloVariablesUsadasEnQuoral3 = cbPublicarSoloVariablesUsadasEnQuoral3->isChecked();
    g.semilla_inicial_opt = entero(eSemillaAleatoriaOpt);
  } catch (...) {
    // A bad edit: the run does not start and the table in use stays.
    GBSim->setVisible(conGrupoSim);
    // The exception goes on to alClic, which shows it, and restaurar unlocks the controls on the
    // way. simulable_ has not been cleared yet, so the table in use can still be simulated.
    throw;
  }
  ConectarEventosDeProgreso(*sala_);
  const int32_t hilos = multiHilo ? entero(eNHilosForzados) : 0;
  inicioOpt_ = Reloj::now();
  // A negative value means that no estimate has been reported yet; ev_Opt_FinCalculosEtapa then
  // works one out itself.
  restanteOpt_ = -1.0;
  // Cleared before the run and set again at its end, so a run that stops or raises leaves the
  // simulation group hidden until there is a new table.
  simulable_ = false;
  const TResultadoOptimizacion r = OptimizarSala(*sala_, hilos, -1, llenarConUltimoFrame);
  // Both the result and the flag are looked at: a stop may be requested when the run is already
  // finishing and no longer reports it. In either case the table is neither saved nor offered for
  // simulation.
  if (r.estado != CES_OPTIMIZACION_ABORTADA && !g.abortar) {
    ETOpt->setText(q(fijo(segundosDesde(inicioOpt_), 3)));
    const std::string cf = GuardarCFDeOptimizacion(*sala_);
    if (!cf.empty()) AgregarAlerta("Costo futuro en: " + cf);
    simulable_ = true;
    mostrarGrupoSim();
  }
}

// Copies the edits into the globals, runs the simulation and writes its figures. Earlier results
// are withdrawn before the edits are read, so a run that is stopped or raises does not leave old
// results on offer to the results program.
void TfTarvex::EjecutarSimulacion(bool multiHilo) {
  if (!sala_ || enCorrida_) return;
  TGlobs& g = *sala_->globs;
  enCorrida_ = true;
  multiHilo_ = multiHilo;
  // The workers' reports can raise this count but not lower it, so without the reset the previous
  // run's total would remain.
  progresoHechos_ = 0;
  progresoTotal_ = 0;
  TAlSalir restaurar{[this] {
    enCorrida_ = false;
    multiHilo_ = false;
    corriendo_ = false;
    HabilitarControlesSim();
  }};
  gbQuoral3->hide();
  haySimulacion_ = false;
  plantillasLlenas_.clear();
  // The monitors file is read anew for each simulation, so the run starts from the file as it is
  // now and not from a manager changed by the last run.
  if (!eArchiMonitores->text().isEmpty()) CargarMonitores(s(eArchiMonitores->text()));
  if (!monitores_) monitores_ = std::make_unique<TManejadoresDeMonitores>(0, sala_.get());
  DeshabilitarControlesSim();
  ConectarEventosDeProgreso(*sala_);
  g.abortar = false;
  g.NCronicasSim = entero(ENCronSim);
  g.semilla_inicial_sim = entero(eSemillaAleatoriaSim);
  g.ObligarDisponibilidad_1_Sim = cbObligarDisponibilidad_1_Sim->isChecked();
  g.ObligarInicioCronicaIncierto_1_Sim = cbObligarInicioCronicaIncierto_1_sim->isChecked();
  g.ObligarDisponibilidad_1_Opt = cbObligarDisponibilidad_1_Opt->isChecked();
  g.ObligarDisponibilidad_1_Vigente = g.ObligarDisponibilidad_1_Sim;
  g.NMAX_ITERACIONESDELPASO_SIM = entero(eMaxNItersSim);
  g.RandSeed_SincronizarAlInicioDeCadaCronica = cbResincronizarSemilla_SimInicioCronica->isChecked();
  // The case may come without this object; it is made here so that the edit's text, even an empty
  // one, has a place to go.
  if (!sala_->archivoCFaux) sala_->archivoCFaux = std::make_unique<TArchiRef>();
  sala_->archivoCFaux->setArchi(s(eArchiCFAux->text()));
  // Lets the greyed controls repaint before the run takes the thread. abortar was cleared above,
  // so a stop clicked at this moment is not lost.
  procesarEventos();
  BorrarArchivosDeResultadosPrevios(*sala_);
  const TResultadoSimulacion r = SimularSala(*sala_, multiHilo ? -1 : 0, -1);
  if (multiHilo) {
    // Taken from the result and not from the progress atomics, so the bar ends on the run's own
    // final counts.
    PBSim->setRange(0, std::max(r.cronicasTotales, 1));
    PBSim->setValue(r.cronicasCompletas);
  }
  // A stopped run still gives figures, but they cover just the completed chronicles, so the three
  // lines carry this mark.
  const std::string marca = r.parcial ? " (parcial)" : "";
  // The run the figures below come from: the box keeps the figures of every run.
  memoResultados->appendPlainText(q(std::string(multiHilo ? "Simulación multi-hilo, " : "Simulación, ") +
                                    std::to_string(r.cronicasTotales) + " crónicas:"));
  if (r.parcial)
    memoResultados->appendPlainText(q("Simulación detenida: cifras de " + std::to_string(r.cronicasCompletas) +
                                      " de " + std::to_string(r.cronicasTotales) + " crónicas completas."));
  memoResultados->appendPlainText(q("CF_VE[MUSD]: " + fijo(r.VE, 2) + marca));
  memoResultados->appendPlainText(q("CF_VaR(5%)[MUSD]: " + fijo(r.VaR, 2) + marca));
  memoResultados->appendPlainText(q("CF_CVaR(5%)[MUSD]: " + fijo(r.CVaR, 2) + marca));
  // Unlocks the window now and not at the end of the scope, because the message box below would
  // otherwise open with the window still marked as running. Clearing f keeps the destructor from
  // doing it a second time.
  restaurar.f();
  restaurar.f = nullptr;
  // A run that was stopped is not offered to the results program, even though its partial figures
  // were written above.
  if (r.estado == CES_SIMULACION_TERMINADA && !r.parcial) {
    haySimulacion_ = true;
    valoresSim_ = r.valoresPlantilla;
    plantillasLlenas_ = r.plantillasLlenas;
    for (const auto& p : plantillasLlenas_) AgregarAlerta("Plantilla de resultados llena: " + p.archivoLleno);
    cbPlantillasQuoral3->clear();
    if (sala_->PlantillasQuoral3)
      for (const std::string& p : sala_->PlantillasQuoral3->ArchivosDePlantillasActivas({}))
        cbPlantillasQuoral3->addItem(q(p));
    if (cbPlantillasQuoral3->count() > 0) cbPlantillasQuoral3->setCurrentIndex(0);
    // Without an active template there is nothing for the results program to run on.
    Button1->setEnabled(cbPlantillasQuoral3->count() > 0);
    gbQuoral3->show();
  } else {
    servicios_.Mensaje(this, "Simlación ABORTADA");
  }
}

void TfTarvex::CargarCF() {
  if (!sala_ || enCorrida_) return;
  GBSim->hide();
  DeshabilitarControlesOpt();
  TAlSalir restaurar{[this] {
    HabilitarControlesOpt();
    // The table present in the globals decides, not the outcome of the load: if CF is set at this
    // point, the simulation is offered even when no file was found.
    simulable_ = simulable_ || sala_->globs->CF != nullptr;
    mostrarGrupoSim();
  }};
  simulable_ = false;
  if (!sala_->CargarCF(true))
    servicios_.Mensaje(this, "No hay archivo de costo futuro: " + sala_->NombreArchivoCF("__principal__"));
}

void TfTarvex::CargarCFBase() {
  // The run in progress uses the table: it is never freed under it.
  if (!sala_ || enCorrida_) return;
  GBSim->hide();
  DeshabilitarControlesOpt();
  TAlSalir restaurar{[this] {
    HabilitarControlesOpt();
    mostrarGrupoSim();
  }};
  const std::string a = servicios_.ElegirArchivo(this, carpetaDialogos(), {"Archivo CF (*.bin)"}, 0);
  if (a.empty()) return;  // cancelled: the table in use stays
  TGlobs& g = *sala_->globs;
  g.CalcularDuracionDelPaso();
  // The new table is read completely before the old one is released. If reading raises, LiberarCF
  // is not reached, the case keeps its table and simulable_ keeps its value, so the group returns
  // as it was.
  auto t = TAdminEstados_sobremuestreado::CargarCFDesdeArchivo(a, g.fechaIniSim->dt, g.fechaFinSim->dt, g.HorasDelPaso);
  g.LiberarCF();
  g.AdoptarCF(std::move(t));
  simulable_ = true;
}

void TfTarvex::EjecutarQuoral3() {
  if (!sala_ || enCorrida_ || !haySimulacion_ || cbPlantillasQuoral3->count() == 0) return;
  const std::string plantilla = s(cbPlantillasQuoral3->currentText());
  // Stays empty when the last simulation filled no file from this template; Ejecutar then fills it
  // itself from valoresSim_.
  std::string lleno;
  for (const auto& p : plantillasLlenas_)
    if (p.plantilla == plantilla) lleno = p.archivoLleno;
  // The run's values, as the simulation left them (not the edits changed since).
  try {
    const bool html = rbHtml->isChecked();
    const std::string libro = quoral3_.Ejecutar(plantilla, lleno, valoresSim_, html);
    // The html choice starts the same results program, so the user is told about it beside the
    // normal line.
    if (html) AgregarAlerta(kAvisoSinVarianteHTML);
    AgregarAlerta("Programa de resultados iniciado: " + libro);
  } catch (const std::exception& e) {
    servicios_.Mensaje(this, e.what());
  }
  // The timer is made at the first launch and reused. Programs end in the launcher's threads,
  // which just fill a mailbox; looking into it every 100 ms keeps all work on the alerts in the
  // window's thread.
  if (!tResultados_) {
    tResultados_ = new QTimer(this);
    tResultados_->setInterval(100);
    connect(tResultados_, &QTimer::timeout, this, [this] { RevisarProgramasDeResultados(); });
  }
  if (quoral3_.Pendientes() > 0) tResultados_->start();
}

void TfTarvex::RevisarProgramasDeResultados() {
  // Counted first: a program reports its end and leaves the count together, so with none left
  // every end is already in the lines drained below.
  const bool quedan = quoral3_.Pendientes() > 0;
  for (const std::string& l : quoral3_.Terminados()) AgregarAlerta(l);
  if (!quedan && tResultados_) tResultados_->stop();
}

// ---------------------------------------------------------------------------------------------
// Progress procedures and run control
// ---------------------------------------------------------------------------------------------

void TfTarvex::ConectarEventosDeProgreso(TSalaDeJuego& sala) {
  // Subscribes the window to the case's events. An event that changes the window goes to an ev_
  // method, which also passes it to the monitors; the others go through solo straight to disparar.
  // An event connected both ways would reach the monitors twice.
  TGlobs& g = *sala.globs;
  // Once per case: a run connected again replaces this window's subscriptions.
  if (globsConectados_ == &g) g.eventos.Desuscribir(suscripciones_);
  suscripciones_.clear();
  // Remembers which globals the ids in suscripciones_ belong to, so the next call removes them
  // from that hub and no other.
  globsConectados_ = &g;
  auto ev = [this, &g](TEventoOptSim e, void (TfTarvex::*f)()) {
    suscripciones_.push_back(g.eventos.Suscribir(e, [this, f](TGlobs*) { (this->*f)(); }));
  };
  auto solo = [this, &g](TEventoOptSim e) {
    suscripciones_.push_back(g.eventos.Suscribir(e, [this, e](TGlobs*) { disparar(e); }));
  };
  ev(E_Opt_Inicio, &TfTarvex::ev_Opt_Inicio);
  solo(E_Opt_InicioCalculosEtapa);
  solo(E_Opt_InicioCronicaSorteos);
  solo(E_Opt_PrepararPaso_ps);
  solo(E_Opt_FinCronicaSorteos);
  ev(E_Opt_FinCalculosEtapa, &TfTarvex::ev_Opt_FinCalculosEtapa);
  ev(E_Opt_Fin, &TfTarvex::ev_Opt_Fin);
  ev(E_Sim_Inicio, &TfTarvex::ev_Sim_Inicio);
  ev(E_Sim_InicioCronica, &TfTarvex::ev_Sim_InicioCronica);
  solo(E_Sim_InicioPaso);
  ev(E_Sim_FinPaso, &TfTarvex::ev_Sim_FinPaso);
  ev(E_Sim_FinCronica, &TfTarvex::ev_Sim_FinCronica);
  ev(E_Sim_Fin, &TfTarvex::ev_Sim_Fin);
  // Alerts may come from a worker thread; AgregarAlerta tells the threads apart and posts those
  // lines.
  g.SetProcAlertas([this](const std::string& t) { AgregarAlerta(t); });
}

void TfTarvex::olvidarEventos() {
  // The subscriptions go with the case's hub.
  suscripciones_.clear();
  globsConectados_ = nullptr;
}

void TfTarvex::disparar(TEventoOptSim e) {
  if (monitores_) monitores_->DispararEvento(e);
}

void TfTarvex::prepararMonitores(int32_t modo) {
  // modo is 1 when an optimization starts and 0 when a simulation starts. Enlazar has to come
  // before PrepararMonitores, which needs the window maker. An EMonitorException is shown and the
  // run goes on; another exception would pass through to the run.
  if (!monitores_) return;
  monitores_->sala = sala_.get();
  // The chart monitors open their plot windows now; this window owns them.
  if (!graficos_) graficos_ = std::make_unique<TGraficosDeVentana>(*this);
  graficos_->Enlazar(*monitores_);
  try {
    monitores_->PrepararMonitores(modo);
  } catch (const EMonitorException& e) {
    servicios_.Mensaje(this, std::string("Se Encontraron Los Siguientes Errores:\r") + e.what() +
                                 "\rLa Simulación Continuara Sin Monitorear Los Actores/Variables Sin Resolver.");
  }
}

void TfTarvex::ev_Opt_Inicio() {
  const TGlobs& g = *sala_->globs;
  // The bar starts at 1 and moves one place per finished stage: with 10 steps it runs from 1 to
  // 11, and ten stages bring it exactly to the end.
  PBOpt->setRange(1, g.NPasosOpt() + 1);
  PBOpt->setValue(1);
  PBCron->setValue(PBCron->minimum());
  PBSim->setValue(PBSim->minimum());
  corriendo_ = true;
  // The monitors are prepared before the start event is passed on, so that they are ready to
  // receive it.
  prepararMonitores(1);
  disparar(E_Opt_Inicio);
}

void TfTarvex::ev_Opt_FinCalculosEtapa() {
  disparar(E_Opt_FinCalculosEtapa);
  const TGlobs& g = *sala_->globs;
  PBOpt->setValue(std::min(PBOpt->value() + 1, PBOpt->maximum()));
  const double t = segundosDesde(inicioOpt_);
  ETOpt->setText(q(fijo(t, 2)));
  const double r = restanteOpt_.load(std::memory_order_relaxed);
  // A reported estimate is preferred when there is one. Otherwise the average time per finished
  // step is multiplied by kPasoOpt, which counts down: with NPasos 100, kPasoOpt 81 and 10 s
  // elapsed, 20 steps are done and 81 * 10 / 20 gives 40.5 s. The max avoids a division by zero.
  const double resto = r >= 0.0 ? r : g.kPasoOpt * t / std::max(1, g.NPasos - g.kPasoOpt + 1);
  ETRestanteEstOpt->setText(q(fijo(resto, 2)));
  // A click on the stop button gets its turn here, once per stage.
  procesarEventos();
}

void TfTarvex::ev_Opt_Fin() {
  disparar(E_Opt_Fin);
  corriendo_ = false;
}

void TfTarvex::ev_Sim_Inicio() {
  const TGlobs& g = *sala_->globs;
  // Qt shows a bar whose range is 0 to 0 as a busy indicator, so the range is at least 1 long.
  PBCron->setRange(0, std::max(g.NPasosSim(), 1));
  PBCron->setValue(0);
  PBSim->setRange(0, std::max(g.NCronicasSim, 1));
  PBSim->setValue(0);
  ETTotal->setText(QStringLiteral("0"));
  corriendo_ = true;
  inicioSim_ = Reloj::now();
  pasosDeCronica_ = 0;
  cronicasHechas_ = 0;
  ultimoPintado_ = inicioSim_;
  prepararMonitores(0);
  disparar(E_Sim_Inicio);
}

// Copies the two counters to the bars and pumps events. The counters move with each step and
// chronicle, but the bars change just when this is called, which keeps short steps from spending
// their time on painting. Clicks on pause and stop are handled here.
void TfTarvex::pintarProgresoSim() {
  PBCron->setValue(std::min(pasosDeCronica_, PBCron->maximum()));
  PBSim->setValue(std::min(cronicasHechas_, PBSim->maximum()));
  ultimoPintado_ = Reloj::now();
  procesarEventos();
}

void TfTarvex::ev_Sim_InicioCronica() {
  pasosDeCronica_ = 0;
  disparar(E_Sim_InicioCronica);
}

void TfTarvex::ev_Sim_FinPaso() {
  // The check box asks for a pause at every step, while pausado_ may come from a click handled in
  // an earlier paint. The pause comes before this step is counted and sent to the monitors: at the
  // end of step 3 the bar stands at 2 while paused.
  if (CBFrenarFinPaso->isChecked() || pausado_) {
    pintarProgresoSim();
    bucleDePausa();
  }
  ++pasosDeCronica_;
  disparar(E_Sim_FinPaso);
  if (tocaPintar()) pintarProgresoSim();
}

void TfTarvex::ev_Sim_FinCronica() {
  const TGlobs& g = *sala_->globs;
  const double t = segundosDesde(inicioSim_);
  // The average time per chronicle is applied to those left: with 100 chronicles, kcronica 20 and
  // 30 s elapsed, 80 * 1.5 gives 120 s. The minimum of 1 avoids a division by zero. Time spent
  // paused is not in t, because Continuar moves inicioSim_.
  const int32_t k = std::max(g.kcronica, 1);
  ETRestanteEstSim->setText(q(fijo((g.NCronicasSim - g.kcronica) * (t / k), 3)));
  ETTotal->setText(q(fijo(t, 3)));
  if (CBFrenarFinCronica->isChecked() || pausado_) {
    pintarProgresoSim();
    bucleDePausa();
  }
  ++cronicasHechas_;
  disparar(E_Sim_FinCronica);
  if (tocaPintar()) pintarProgresoSim();
}

void TfTarvex::ev_Sim_Fin() {
  // The last picture: every count as the run left it.
  if (multiHilo_)
    mostrarProgresoMultiHilo();
  else
    pintarProgresoSim();
  disparar(E_Sim_Fin);
  FinDeCorrida();
  ETRestanteEstSim->setText(QStringLiteral("0"));
  corriendo_ = false;
}

void TfTarvex::progresoMultiHilo(const TProgresoCorrida& p) {
  // Called from the workers: only atomics here; the window's thread shows them
  // (mostrarProgresoMultiHilo) when it runs again.
  if (p.tipo == TProgresoCorrida::Tipo::optimizacion) {
    restanteOpt_.store(p.segundosRestantes, std::memory_order_relaxed);
    return;
  }
  // A single-thread simulation counts its chronicles in ev_Sim_FinCronica, so these reports are
  // not needed for it.
  if (!multiHilo_) return;
  progresoTotal_.store(p.total, std::memory_order_relaxed);
  // Keeps the highest count, since reports from several workers can arrive out of order. With 7
  // stored, a report of 5 ends the loop at once; a report of 9 retries until it is stored or
  // another thread has stored 9 or more. A failed exchange reloads visto with the current value.
  int32_t visto = progresoHechos_.load(std::memory_order_relaxed);
  while (p.hechos > visto && !progresoHechos_.compare_exchange_weak(visto, p.hechos, std::memory_order_relaxed)) {
  }
}

void TfTarvex::mostrarProgresoMultiHilo() {
  const int32_t total = progresoTotal_.load(std::memory_order_relaxed);
  const int32_t hechos = progresoHechos_.load(std::memory_order_relaxed);
  // Zero means that nothing was reported since the run began; the bar is then left as it is.
  if (total <= 0) return;
  PBSim->setRange(0, total);
  PBSim->setValue(std::max(0, std::min(hechos, total)));
}

void TfTarvex::bucleDePausa() {
  // Holds the run inside this call, in the window's thread, and pumps events so that the buttons
  // work. It ends when pausado_ is cleared, by the button or by the time running out, or when
  // abortar is set.
  if (!pausado_) Pausar();
  // Copied once, so a pause time typed during this pause counts from the next one.
  const int32_t n = tiempoPausaMs_;
  const TGlobs& g = *sala_->globs;
  while (pausado_ && !g.abortar) {
    procesarEventos();
    // Without a time limit it looks for a change five times a second and uses almost no processor
    // time meanwhile.
    if (n == 0) {
      QThread::msleep(200);
      continue;
    }
    if (n > 100) {
      // A long pause is slept in slices so that the window keeps repainting. The division is
      // rounded down and one slice added: 250 ms gives 250 / 100 + 1 = 3 slices, about 300 ms.
      for (int32_t i = 0; i < n / 100 + 1; ++i) {
        QThread::msleep(100);
        procesarEventos();
      }
    } else {
      QThread::msleep(static_cast<unsigned long>(n));
    }
    if (pausado_) Continuar();
  }
}

// Does not stop anything by itself: it sets the flag that ev_Sim_FinPaso and ev_Sim_FinCronica
// look at, so the simulation halts at the end of its current step or chronicle.
void TfTarvex::Pausar() {
  pausado_ = true;
  tiempoPausaMs_ = StrToIntDecimal(Trim(s(EditTiempoPausa->text())));
  BPausarContinuar->setText(Tr("Continuar"));
  inicioPausa_ = Reloj::now();
}

// Moves the start of the simulation forward by the length of the pause: a run of 100 s with a 40 s
// pause shows 60 s. Called with no pause in force, it leaves the start alone, so Detener and
// FinDeCorrida can call it at any time.
void TfTarvex::Continuar() {
  // Time spent paused does not count in the elapsed and remaining times.
  if (pausado_) inicioSim_ += Reloj::now() - inicioPausa_;
  pausado_ = false;
  BPausarContinuar->setText(Tr("Pausar"));
}

void TfTarvex::Detener() {
  // Resuming first takes the paused time out of the clock and lets bucleDePausa end. The stop is a
  // request: the command that started the run returns after the engine has seen abortar.
  Continuar();
  if (sala_) sala_->globs->abortar = true;
}

void TfTarvex::FinDeCorrida() {
  // The pause boxes apply to one run. Left checked, they would halt the next simulation at its
  // first step or chronicle.
  CBFrenarFinCronica->setChecked(false);
  CBFrenarFinPaso->setChecked(false);
  CBFrenarFinAnio->setChecked(false);
  Continuar();
}

// During a run the close is refused whatever the answer, because the run's command is still on the
// stack beneath this event. A Yes asks the run to stop and hides the groups; the window closes on
// a later request, once no run is left.
void TfTarvex::closeEvent(QCloseEvent* e) {
  // A run command in progress counts as running from its start (before the case's state says so).
  const TEstadoSala estado = sala_ ? sala_->globs->estado : CES_SIN_PREPARAR;
  if (sala_ && (estado == CES_OPTIMIZANDO || estado == CES_SIMULANDO || enCorrida_)) {
    // The time the question stays open is treated as a pause, so it does not enter the elapsed
    // time. If the user had already paused the run, that pause is left in force afterwards.
    const bool pausadoAntes = pausado_;
    if (!pausado_) {
      pausado_ = true;
      inicioPausa_ = Reloj::now();
      BPausarContinuar->setText(Tr("Continuar"));
    }
    const char* pregunta = optimizando_
                               ? "La Optimización No Ha Terminado. ¿Desea Salir De Todas Formas?"
                               : "La Simulación No Ha Terminado. ¿Desea Salir De Todas Formas?";
    if (servicios_.PreguntarSiNo(this, "Confirmar Salida", pregunta)) {
      sala_->globs->abortar = true;
      GBArchivos->hide();
      GBOpt->hide();
      GBSim->hide();
    }
    if (!pausadoAntes) Continuar();
    e->ignore();
    return;
  }
  e->accept();
}

// Every control takes its member's name as its object name: tests and style sheets find it by it.
void TfTarvex::nombrarControles() {
  // The names are separate string literals, so renaming a member does not change them and both
  // have to be edited together. A style sheet reaches a control by this name, for example as
  // #btSala.
  GBArchivos->setObjectName(QStringLiteral("GBArchivos"));
  eArchiSala->setObjectName(QStringLiteral("eArchiSala"));
  btSala->setObjectName(QStringLiteral("btSala"));
  eArchiMonitores->setObjectName(QStringLiteral("eArchiMonitores"));
  btMonitores->setObjectName(QStringLiteral("btMonitores"));
  BImprimirPotenciasFirmes->setObjectName(QStringLiteral("BImprimirPotenciasFirmes"));
  BImprimirUnidadesDisp->setObjectName(QStringLiteral("BImprimirUnidadesDisp"));
  bt_Ayuda->setObjectName(QStringLiteral("bt_Ayuda"));
  GBOpt->setObjectName(QStringLiteral("GBOpt"));
  btCargarCF->setObjectName(QStringLiteral("btCargarCF"));
  btCargarCFBase->setObjectName(QStringLiteral("btCargarCFBase"));
  btOptimizarDeterminista->setObjectName(QStringLiteral("btOptimizarDeterminista"));
  btOptimizar->setObjectName(QStringLiteral("btOptimizar"));
  BOptimizarMultiHilo->setObjectName(QStringLiteral("BOptimizarMultiHilo"));
  eNHilosForzados->setObjectName(QStringLiteral("eNHilosForzados"));
  cbObligarDisponibilidad_1_Opt->setObjectName(QStringLiteral("cbObligarDisponibilidad_1_Opt"));
  cbSortearOpt->setObjectName(QStringLiteral("cbSortearOpt"));
  cbEstabilizarInicio->setObjectName(QStringLiteral("cbEstabilizarInicio"));
  CBEscribirOptActores->setObjectName(QStringLiteral("CBEscribirOptActores"));
  eTasaDeActualizacion->setObjectName(QStringLiteral("eTasaDeActualizacion"));
  lNCronicasOpt->setObjectName(QStringLiteral("lNCronicasOpt"));
  eNCronicasOpt->setObjectName(QStringLiteral("eNCronicasOpt"));
  eSemillaAleatoriaOpt->setObjectName(QStringLiteral("eSemillaAleatoriaOpt"));
  eMaxNITERSOpt->setObjectName(QStringLiteral("eMaxNITERSOpt"));
  ETRestanteEstOpt->setObjectName(QStringLiteral("ETRestanteEstOpt"));
  ETOpt->setObjectName(QStringLiteral("ETOpt"));
  btLlenarConUltimoFrame->setObjectName(QStringLiteral("btLlenarConUltimoFrame"));
  PBOpt->setObjectName(QStringLiteral("PBOpt"));
  GBSim->setObjectName(QStringLiteral("GBSim"));
  lNCronSim->setObjectName(QStringLiteral("lNCronSim"));
  ENCronSim->setObjectName(QStringLiteral("ENCronSim"));
  btSimular->setObjectName(QStringLiteral("btSimular"));
  bt_SimMH->setObjectName(QStringLiteral("bt_SimMH"));
  cbObligarDisponibilidad_1_Sim->setObjectName(QStringLiteral("cbObligarDisponibilidad_1_Sim"));
  cbObligarInicioCronicaIncierto_1_sim->setObjectName(QStringLiteral("cbObligarInicioCronicaIncierto_1_sim"));
  lSemillaAleatoriaSim->setObjectName(QStringLiteral("lSemillaAleatoriaSim"));
  eSemillaAleatoriaSim->setObjectName(QStringLiteral("eSemillaAleatoriaSim"));
  eMaxNItersSim->setObjectName(QStringLiteral("eMaxNItersSim"));
  cbResincronizarSemilla_SimInicioCronica->setObjectName(QStringLiteral("cbResincronizarSemilla_SimInicioCronica"));
  cbPublicarSoloVariablesUsadasEnQuoral3->setObjectName(QStringLiteral("cbPublicarSoloVariablesUsadasEnQuoral3"));
  ETRestanteEstSim->setObjectName(QStringLiteral("ETRestanteEstSim"));
  ETTotal->setObjectName(QStringLiteral("ETTotal"));
  btEcualizarCF->setObjectName(QStringLiteral("btEcualizarCF"));
  eEcualizarCF_nPasos->setObjectName(QStringLiteral("eEcualizarCF_nPasos"));
  btCrearControladorDeterministico->setObjectName(QStringLiteral("btCrearControladorDeterministico"));
  gbControlSimulacion->setObjectName(QStringLiteral("gbControlSimulacion"));
  CBFrenarFinPaso->setObjectName(QStringLiteral("CBFrenarFinPaso"));
  CBFrenarFinCronica->setObjectName(QStringLiteral("CBFrenarFinCronica"));
  CBFrenarFinAnio->setObjectName(QStringLiteral("CBFrenarFinAnio"));
  EditTiempoPausa->setObjectName(QStringLiteral("EditTiempoPausa"));
  BPausarContinuar->setObjectName(QStringLiteral("BPausarContinuar"));
  BDetenerSim->setObjectName(QStringLiteral("BDetenerSim"));
  BAyudaTiempo->setObjectName(QStringLiteral("BAyudaTiempo"));
  memoResultados->setObjectName(QStringLiteral("memoResultados"));
  gbQuoral3->setObjectName(QStringLiteral("gbQuoral3"));
  cbPlantillasQuoral3->setObjectName(QStringLiteral("cbPlantillasQuoral3"));
  Button1->setObjectName(QStringLiteral("Button1"));
  rbHtml->setObjectName(QStringLiteral("rbHtml"));
  rbExcel->setObjectName(QStringLiteral("rbExcel"));
  PBSim->setObjectName(QStringLiteral("PBSim"));
  PBCron->setObjectName(QStringLiteral("PBCron"));
  eArchiCFAux->setObjectName(QStringLiteral("eArchiCFAux"));
  bSeleccionarCFAux->setObjectName(QStringLiteral("bSeleccionarCFAux"));
  btAyudaCF_aux->setObjectName(QStringLiteral("btAyudaCF_aux"));
  GBAlertas->setObjectName(QStringLiteral("GBAlertas"));
  memoAlertas->setObjectName(QStringLiteral("memoAlertas"));
}
