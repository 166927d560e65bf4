// The main window driven by clicks on the offscreen platform: loading, the enabling sets around
// runs, optimising and simulating in one and several threads, pause, stop, the close query, the
// catalogue and the help link. Cases are copies of the examples with few chronicles.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <tuple>

#include "app/uCatalogoPO.h"
#include "app/uProgramaResultados.h"
#include "engine/ucorrida.h"
#include "engine/uresultadossim.h"
#include "engine/usalasdejuego.h"
#include "gui/uTraduccion.h"
#include "model/uCarpetasDeTrabajo.h"
#include "postproc/ulistaplantillasql3.h"
#include "state/uEstados.h"
#include "tests/gui/ventana_prueba.h"

namespace {

using namespace ventana_prueba;

void clic(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

std::vector<std::string> lineas(const QPlainTextEdit* m) {
  std::vector<std::string> r;
  std::istringstream f(m->toPlainText().toStdString());
  for (std::string l; std::getline(f, l);) r.push_back(l);
  return r;
}

// The thermal example (no state variables) with three chronicles.
struct VentanaTermica : Ventana {
  explicit VentanaTermica(const std::string& nombre)
      : Ventana({"sala=" + CopiaDeEjemplo("ejemplo_termico.sla", nombre), "escenario=Base"}) {
    control<QLineEdit>(*w, "ENCronSim")->setText("3");
  }
};

// What a run leaves enabled: the commands of the enabling sets and the two that must not run
// during a run.
struct Habilitados {
  bool sala, cargarCFBase, simMH, simular, optimizar, imprimir, pausar, detener;
  bool operator==(const Habilitados&) const = default;
};
Habilitados habilitados(const TfTarvex& w) {
  return {control<QPushButton>(w, "btSala")->isEnabled(),     control<QPushButton>(w, "btCargarCFBase")->isEnabled(), control<QPushButton>(w, "bt_SimMH")->isEnabled(),
          control<QPushButton>(w, "btSimular")->isEnabled(),  control<QPushButton>(w, "btOptimizar")->isEnabled(),    control<QPushButton>(w, "BImprimirPotenciasFirmes")->isEnabled(),
          control<QPushButton>(w, "BPausarContinuar")->isEnabled(), control<QPushButton>(w, "BDetenerSim")->isEnabled()};
}

TEST(Ventana, ArranqueSinLineaDeComandos) {
  Ventana v({});
  TfTarvex& w = *v.w;
  EXPECT_EQ(w.windowTitle().toStdString(), "Tarvex (v_176)");
  EXPECT_EQ(w.pos(), QPoint(50, 20));
  const auto l = lineas(control<QPlainTextEdit>(w, "memoAlertas"));
  ASSERT_GE(l.size(), 8u);
  EXPECT_EQ(l[0], "Tarvex (v_176)");
  EXPECT_EQ(l[1], "-COSTOSHIDROPOSITIVOS");
  EXPECT_EQ(l[7], "-DBG_HIDRO_CON_EMBALSE");
  EXPECT_FALSE(control<QGroupBox>(w, "GBOpt")->isVisible());
  EXPECT_FALSE(control<QGroupBox>(w, "GBSim")->isVisible());
  EXPECT_TRUE(control<QLineEdit>(w, "eArchiSala")->text().isEmpty());
  EXPECT_TRUE(control<QLineEdit>(w, "eArchiMonitores")->text().isEmpty());
  // Commands that need a case are off without one.
  EXPECT_FALSE(control<QPushButton>(w, "BImprimirPotenciasFirmes")->isEnabled());
  EXPECT_FALSE(control<QPushButton>(w, "BImprimirUnidadesDisp")->isEnabled());
  // Captions and defaults.
  struct Control {
    QWidget* w;
    const char* texto;
  };
  for (const auto& [c, t] : {Control{control<QPushButton>(w, "btSala"), "<-- Seleccionar Sala"}, Control{control<QPushButton>(w, "btCargarCFBase"), "Cargar CFBase"},
                             Control{control<QPushButton>(w, "BOptimizarMultiHilo"), "Opt Multi-Hilo"}, Control{control<QPushButton>(w, "bt_SimMH"), "Sim_mh"},
                             Control{control<QPushButton>(w, "BPausarContinuar"), "Pausar"}, Control{control<QPushButton>(w, "BDetenerSim"), "Detener"},
                             Control{control<QPushButton>(w, "Button1"), "Ejecutar Quoral3"}, Control{control<QLineEdit>(w, "eNHilosForzados"), "-1"},
                             Control{control<QLineEdit>(w, "eTasaDeActualizacion"), "0.12"}, Control{control<QLineEdit>(w, "eNCronicasOpt"), "100"},
                             Control{control<QLineEdit>(w, "eSemillaAleatoriaOpt"), "31"}, Control{control<QLineEdit>(w, "eMaxNItersSim"), "4"},
                             Control{control<QLineEdit>(w, "EditTiempoPausa"), "0"}, Control{control<QLineEdit>(w, "eEcualizarCF_nPasos"), "168"}}) {
    const auto* b = qobject_cast<QPushButton*>(c);
    const auto* e = qobject_cast<QLineEdit*>(c);
    EXPECT_EQ((b ? b->text() : e->text()).toStdString(), t);
  }
  EXPECT_FALSE(control<QPushButton>(w, "btOptimizarDeterminista")->isEnabled());
  EXPECT_FALSE(control<QPushButton>(w, "btLlenarConUltimoFrame")->isEnabled());
  EXPECT_FALSE(control<QPushButton>(w, "btEcualizarCF")->isEnabled());
  EXPECT_FALSE(control<QPushButton>(w, "btCrearControladorDeterministico")->isEnabled());
  EXPECT_TRUE(control<QCheckBox>(w, "cbResincronizarSemilla_SimInicioCronica")->isChecked());
  // The case dialog opens in the runs folder; a cancelled one loads nothing.
  clic(control<QPushButton>(w, "btSala"));
  ASSERT_EQ(v.servicios.filtros.size(), 1u);
  EXPECT_EQ(v.servicios.filtros[0].front(), "Archivos de Sala (*.sla)");
  EXPECT_EQ(w.Sala(), nullptr);
}

TEST(Ventana, LineaDeComandosMala) {
  {
    Ventana v({"sala=/no/existe.sla"});
    ASSERT_EQ(v.servicios.mensajes.size(), 1u);
    EXPECT_EQ(v.servicios.mensajes[0].rfind("CargarSala, Error:\r", 0), 0u);
    EXPECT_EQ(v.servicios.errores, std::vector<std::string>{"Error cargando la Sala"});
    EXPECT_EQ(v.w->Sala(), nullptr);
    EXPECT_FALSE(control<QGroupBox>(*v.w, "GBOpt")->isVisible());
  }
  {
    // A bare word is a bad command line, not a case file named "sin valor".
    Ventana v({"sala"});
    EXPECT_EQ(v.servicios.mensajes, std::vector<std::string>{"Parámetro sin valor: sala (se esperaba nombre=valor)"});
    EXPECT_TRUE(v.servicios.errores.empty());
    EXPECT_TRUE(control<QLineEdit>(*v.w, "eArchiSala")->text().isEmpty());
  }
}

TEST(Ventana, OptimizaYSimulaEnUnoYVariosHilos) {
  VentanaTermica v("gui_termico");
  TfTarvex& w = *v.w;
  ASSERT_NE(w.Sala(), nullptr);
  EXPECT_TRUE(control<QGroupBox>(w, "GBOpt")->isVisible());
  EXPECT_FALSE(control<QGroupBox>(w, "GBSim")->isVisible());
  EXPECT_FALSE(control<QPushButton>(w, "btCargarCF")->isEnabled());  // no table file yet
  EXPECT_EQ(control<QLineEdit>(w, "eSemillaAleatoriaSim")->text().toStdString(), "31");
  const Habilitados antes = habilitados(w);
  EXPECT_EQ(antes, (Habilitados{true, true, true, true, true, true, true, true}));

  // The case has no state: an optimisation shows the simulation group.
  clic(control<QPushButton>(w, "btOptimizar"));
  EXPECT_TRUE(control<QGroupBox>(w, "GBSim")->isVisible());
  Habilitados durante{};
  EXPECT_EQ(habilitados(w), antes);

  AlProcesarEventos([&] { durante = habilitados(w); });
  clic(control<QPushButton>(w, "btSimular"));
  EXPECT_EQ(durante, (Habilitados{false, false, false, false, false, false, true, true}));
  EXPECT_EQ(habilitados(w), antes);
  EXPECT_EQ(w.Sala()->globs->estado, CES_SIMULACION_TERMINADA);
  EXPECT_TRUE(control<QGroupBox>(w, "gbQuoral3")->isVisible());
  EXPECT_EQ(control<QProgressBar>(w, "PBSim")->value(), 3);
  EXPECT_EQ(control<QProgressBar>(w, "PBCron")->value(), control<QProgressBar>(w, "PBCron")->maximum());
  EXPECT_TRUE(v.servicios.mensajes.empty());
  // The workbook, the variant that is built, is preselected.
  EXPECT_TRUE(control<QRadioButton>(w, "rbExcel")->isChecked());
  auto l = lineas(control<QPlainTextEdit>(w, "memoResultados"));
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0], "Simulación, 3 crónicas:");
  EXPECT_EQ(l[1].rfind("CF_VE[MUSD]: ", 0), 0u);
  EXPECT_EQ(l[2].rfind("CF_VaR(5%)[MUSD]: ", 0), 0u);
  EXPECT_EQ(l[3].rfind("CF_CVaR(5%)[MUSD]: ", 0), 0u);

  // Several threads: the same figures, appended below under their run.
  clic(control<QPushButton>(w, "bt_SimMH"));
  EXPECT_EQ(habilitados(w), antes);
  EXPECT_EQ(w.Sala()->globs->estado, CES_SIMULACION_TERMINADA);
  const auto l2 = lineas(control<QPlainTextEdit>(w, "memoResultados"));
  ASSERT_EQ(l2.size(), 8u);
  EXPECT_EQ(l2[4], "Simulación multi-hilo, 3 crónicas:");
  EXPECT_EQ(std::vector<std::string>(l2.begin() + 5, l2.end()), std::vector<std::string>(l.begin() + 1, l.end()));
  EXPECT_EQ(control<QProgressBar>(w, "PBSim")->value(), 3);
  // Three runs connected the window three times: it stays one subscriber of each event.
  for (int32_t e = 0; e < CANTIDAD_EVENTOS_OPT_SIM; ++e)
    EXPECT_EQ(w.Sala()->globs->eventos.Suscriptores(static_cast<TEventoOptSim>(e)), 1) << e;

  // The case lists no active template: "Ejecutar Quoral3" stays disabled and starts nothing.
  EXPECT_FALSE(control<QPushButton>(w, "Button1")->isEnabled());
  EXPECT_EQ(control<QComboBox>(w, "cbPlantillasQuoral3")->count(), 0);
  clic(control<QPushButton>(w, "Button1"));
  EXPECT_TRUE(v.quoral3.plantillas.empty());
  EXPECT_TRUE(v.servicios.mensajes.empty());
}

// The thermal example as shipped (100 chronicles) simulated by a click and as the batch program
// simulates it: the same figures and the same last picture of the bars. The window paints a few
// dozen times a second, not every step; both times are printed and kept as test properties.
TEST(Ventana, SimulaAlRitmoDelProgramaPorLotes) {
  Ventana v({"sala=" + CopiaDeEjemplo("ejemplo_termico.sla", "gui_ritmo"), "escenario=Base"});
  TfTarvex& w = *v.w;
  ASSERT_NE(w.Sala(), nullptr);
  clic(control<QPushButton>(w, "btOptimizar"));
  ASSERT_TRUE(control<QGroupBox>(w, "GBSim")->isVisible());
  const auto t0 = std::chrono::steady_clock::now();
  clic(control<QPushButton>(w, "btSimular"));
  const double ventana = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_EQ(w.Sala()->globs->estado, CES_SIMULACION_TERMINADA);
  const int32_t cronicas = w.Sala()->globs->NCronicasSim;
  EXPECT_EQ(cronicas, 100);
  EXPECT_EQ(control<QProgressBar>(w, "PBSim")->value(), cronicas);
  EXPECT_EQ(control<QProgressBar>(w, "PBCron")->value(), control<QProgressBar>(w, "PBCron")->maximum());
  EXPECT_EQ(control<QProgressBar>(w, "PBCron")->maximum(), w.Sala()->globs->NPasosSim());
  const auto l = lineas(control<QPlainTextEdit>(w, "memoResultados"));
  ASSERT_EQ(l.size(), 4u);

  // The batch program's simulation of the same case file, in this thread.
  std::unique_ptr<TSalaDeJuego> sala = TSalaDeJuego::cargarSala(0, w.Sala()->archivoSala, "Base");
  BorrarArchivosDeResultadosPrevios(*sala);
  const auto t1 = std::chrono::steady_clock::now();
  const TResultadoSimulacion r = SimularSala(*sala, 0, -1);
  const double lotes = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
  char cifras[3][64];
  std::snprintf(cifras[0], sizeof cifras[0], "CF_VE[MUSD]: %.2f", r.VE);
  std::snprintf(cifras[1], sizeof cifras[1], "CF_VaR(5%%)[MUSD]: %.2f", r.VaR);
  std::snprintf(cifras[2], sizeof cifras[2], "CF_CVaR(5%%)[MUSD]: %.2f", r.CVaR);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(l[static_cast<size_t>(i) + 1], cifras[i]);
  std::printf("simulación del ejemplo térmico: ventana %.3f s, por lotes %.3f s\n", ventana, lotes);
  testing::Test::RecordProperty("segundos_ventana", std::to_string(ventana));
  testing::Test::RecordProperty("segundos_por_lotes", std::to_string(lotes));
}

TEST(Ventana, PausaPorPasoYPorCronica) {
  VentanaTermica v("gui_pausa");
  TfTarvex& w = *v.w;
  clic(control<QPushButton>(w, "btOptimizar"));
  ASSERT_TRUE(control<QGroupBox>(w, "GBSim")->isVisible());
  // "Paso" with 0 ms stops at every step end until "Continuar".
  control<QCheckBox>(w, "CBFrenarFinPaso")->setChecked(true);
  int pausas = 0;
  std::string leyenda;
  int pasoEnPausa = -1;
  Mientras([&] {
    if (!w.Pausado()) return false;
    if (++pausas == 1) {
      leyenda = control<QPushButton>(w, "BPausarContinuar")->text().toStdString();
      pasoEnPausa = control<QProgressBar>(w, "PBCron")->value();
      clic(control<QPushButton>(w, "BPausarContinuar"));  // continue: the next step end pauses again
      return false;
    }
    control<QCheckBox>(w, "CBFrenarFinPaso")->setChecked(false);
    clic(control<QPushButton>(w, "BPausarContinuar"));
    return true;
  });
  clic(control<QPushButton>(w, "btSimular"));
  EXPECT_EQ(pausas, 2);
  EXPECT_EQ(leyenda, "Continuar");
  EXPECT_EQ(pasoEnPausa, 0);  // paused before the first step's progress
  EXPECT_EQ(w.Sala()->globs->estado, CES_SIMULACION_TERMINADA);
  EXPECT_EQ(control<QPushButton>(w, "BPausarContinuar")->text().toStdString(), "Pausar");
  EXPECT_FALSE(w.Pausado());

  // "Crónica" with a timed pause continues by itself; the brakes are off after the run.
  control<QCheckBox>(w, "CBFrenarFinCronica")->setChecked(true);
  control<QLineEdit>(w, "EditTiempoPausa")->setText("150");
  control<QLineEdit>(w, "ENCronSim")->setText("2");
  int vistas = 0;
  Mientras([&] {
    vistas += w.Pausado() ? 1 : 0;
    return !w.EnCorrida();
  });
  clic(control<QPushButton>(w, "btSimular"));
  EXPECT_GT(vistas, 0);
  EXPECT_EQ(w.Sala()->globs->estado, CES_SIMULACION_TERMINADA);
  EXPECT_FALSE(control<QCheckBox>(w, "CBFrenarFinCronica")->isChecked());
  EXPECT_FALSE(control<QCheckBox>(w, "CBFrenarFinPaso")->isChecked());
}

TEST(Ventana, DetenerMuestraCifrasParciales) {
  VentanaTermica v("gui_detener");
  TfTarvex& w = *v.w;
  clic(control<QPushButton>(w, "btOptimizar"));
  control<QLineEdit>(w, "ENCronSim")->setText("20");
  AlProcesarEventos([&] { clic(control<QPushButton>(w, "BDetenerSim")); });
  clic(control<QPushButton>(w, "btSimular"));
  EXPECT_EQ(w.Sala()->globs->estado, CES_SIMULACION_ABORTADA);
  EXPECT_EQ(v.servicios.mensajes, std::vector<std::string>{"Simlación ABORTADA"});
  EXPECT_FALSE(control<QGroupBox>(w, "gbQuoral3")->isVisible());
  const auto l = lineas(control<QPlainTextEdit>(w, "memoResultados"));
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[0], "Simulación, 20 crónicas:");
  EXPECT_EQ(l[1].rfind("Simulación detenida: cifras de ", 0), 0u) << l[1];
  for (size_t k = 2; k < 5; ++k) EXPECT_NE(l[k].find("(parcial)"), std::string::npos) << l[k];
  EXPECT_TRUE(control<QPushButton>(w, "btSimular")->isEnabled());
  EXPECT_EQ(control<QPushButton>(w, "BPausarContinuar")->text().toStdString(), "Pausar");
}

TEST(Ventana, CerrarDuranteUnaCorrida) {
  for (const bool si : {false, true}) {
    SCOPED_TRACE(si);
    VentanaTermica v(si ? "gui_cerrar_si" : "gui_cerrar_no");
    TfTarvex& w = *v.w;
    clic(control<QPushButton>(w, "btOptimizar"));
    control<QLineEdit>(w, "ENCronSim")->setText("6");
    v.servicios.respuesta = si;
    bool pausadaAlPreguntar = false;
    v.servicios.alPreguntar = [&] { pausadaAlPreguntar = w.Pausado(); };
    AlProcesarEventos([&] { w.close(); });
    clic(control<QPushButton>(w, "btSimular"));
    ASSERT_EQ(v.servicios.preguntas.size(), 1u);
    EXPECT_EQ(v.servicios.preguntas[0],
              "Confirmar Salida|La Simulación No Ha Terminado. ¿Desea Salir De Todas Formas?");
    EXPECT_TRUE(pausadaAlPreguntar);
    EXPECT_FALSE(w.Pausado());
    EXPECT_TRUE(w.isVisible());  // not closed now
    EXPECT_EQ(w.Sala()->globs->estado, si ? CES_SIMULACION_ABORTADA : CES_SIMULACION_TERMINADA);
    EXPECT_EQ(control<QGroupBox>(w, "GBArchivos")->isVisible(), !si);
    EXPECT_EQ(control<QGroupBox>(w, "GBSim")->isVisible(), !si);
    // With no run, the next close closes.
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(v.servicios.preguntas.size(), 1u);
  }
}

// The hydro-thermal example has a reservoir: no simulation before a table; the optimisation writes
// the same table in one and in two threads; a cancelled "Cargar CFBase" keeps the table.
TEST(Ventana, TablaDeCostoFuturo) {
  Ventana v({"sala=" + CopiaDeEjemplo("ejemplo_hidrotermico.sla", "gui_hidro"), "escenario=Base"});
  TfTarvex& w = *v.w;
  ASSERT_NE(w.Sala(), nullptr);
  EXPECT_FALSE(control<QGroupBox>(w, "GBSim")->isVisible());
  Habilitados durante{};
  AlProcesarEventos([&] { durante = habilitados(w); });
  clic(control<QPushButton>(w, "btOptimizar"));
  EXPECT_EQ(durante, (Habilitados{false, false, false, true, false, false, true, true}));
  ASSERT_NE(w.Sala()->globs->CF, nullptr);
  EXPECT_TRUE(control<QGroupBox>(w, "GBSim")->isVisible());
  EXPECT_TRUE(control<QPushButton>(w, "btCargarCF")->isEnabled());
  const std::string archivo = w.Sala()->NombreArchivoCF("__principal__");
  auto bytes = [](const std::string& a) {
    std::ifstream f(a, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  const std::string uno = bytes(archivo);
  ASSERT_FALSE(uno.empty());
  control<QLineEdit>(w, "eNHilosForzados")->setText("2");
  clic(control<QPushButton>(w, "BOptimizarMultiHilo"));
  EXPECT_EQ(bytes(archivo), uno);
  EXPECT_EQ(control<QLineEdit>(w, "ETOpt")->text().toStdString().find(','), std::string::npos);

  const TAdminEstados* tabla = w.Sala()->globs->CF.get();
  clic(control<QPushButton>(w, "btCargarCFBase"));  // cancelled
  EXPECT_EQ(w.Sala()->globs->CF.get(), tabla);
  EXPECT_TRUE(control<QGroupBox>(w, "GBSim")->isVisible());
  EXPECT_TRUE(control<QPushButton>(w, "btOptimizar")->isEnabled());

  clic(control<QPushButton>(w, "btCargarCF"));
  EXPECT_NE(w.Sala()->globs->CF, nullptr);
  EXPECT_TRUE(control<QGroupBox>(w, "GBSim")->isVisible());
  EXPECT_TRUE(v.servicios.mensajes.empty());

  // A bad edit refuses the run and leaves the controls usable.
  control<QLineEdit>(w, "eNCronicasOpt")->setText("tres");
  clic(control<QPushButton>(w, "btOptimizar"));
  EXPECT_EQ(v.servicios.mensajes.size(), 1u);
  EXPECT_TRUE(control<QPushButton>(w, "btOptimizar")->isEnabled());
  EXPECT_TRUE(control<QPushButton>(w, "btSala")->isEnabled());
  EXPECT_TRUE(control<QGroupBox>(w, "GBSim")->isVisible());
}

// A failed load after a good one leaves no case and no manager pointing into the freed one; a
// later load works.
TEST(Ventana, CargaFallidaTrasUnaBuena) {
  const std::string bueno = CopiaDeEjemplo("ejemplo_termico.sla", "gui_recarga");
  Ventana v({"sala=" + bueno});
  TfTarvex& w = *v.w;
  ASSERT_NE(w.Sala(), nullptr);
  clic(control<QPushButton>(w, "btOptimizar"));  // creates the empty manager
  ASSERT_NE(w.Monitores(), nullptr);
  v.servicios.archivos = {"/no/existe.sla"};
  clic(control<QPushButton>(w, "btSala"));
  EXPECT_EQ(w.Sala(), nullptr);
  EXPECT_EQ(w.Monitores(), nullptr);
  EXPECT_FALSE(control<QGroupBox>(w, "GBOpt")->isVisible());
  EXPECT_FALSE(control<QPushButton>(w, "BImprimirPotenciasFirmes")->isEnabled());
  EXPECT_EQ(v.servicios.errores, std::vector<std::string>{"Error cargando la Sala"});
  v.servicios.archivos = {bueno};
  clic(control<QPushButton>(w, "btSala"));
  ASSERT_NE(w.Sala(), nullptr);
  EXPECT_TRUE(control<QGroupBox>(w, "GBOpt")->isVisible());
  EXPECT_EQ(w.windowTitle().toStdString(), "Tarvex " + bueno);
}

TEST(Ventana, AyudaTiempoDePausaYCatalogo) {
  Ventana v({});
  TfTarvex& w = *v.w;
  clic(control<QPushButton>(w, "bt_Ayuda"));
  clic(control<QPushButton>(w, "BAyudaTiempo"));
  ASSERT_EQ(v.servicios.direcciones.size(), 2u);
  EXPECT_EQ(v.servicios.direcciones[1], DireccionDeAyuda("simulador-mspausa", "", ""));
  EXPECT_NE(v.servicios.direcciones[0].find("hid=simulador-pantallaprincipal&titulo=#"), std::string::npos);

  // Letters in the pause length: the message, the text held on entry, the check fails.
  control<QLineEdit>(w, "EditTiempoPausa")->setText("120");
  QFocusEvent entrada(QEvent::FocusIn);
  QApplication::sendEvent(control<QLineEdit>(w, "EditTiempoPausa"), &entrada);
  control<QLineEdit>(w, "EditTiempoPausa")->setText("abc");
  EXPECT_FALSE(w.ValidarEnteroEnRango(control<QLineEdit>(w, "EditTiempoPausa"), 0, 2147483647));
  EXPECT_EQ(control<QLineEdit>(w, "EditTiempoPausa")->text().toStdString(), "120");
  ASSERT_FALSE(v.servicios.mensajes.empty());
  EXPECT_EQ(v.servicios.mensajes.back(), "El valor ingresado debe ser numérico y estar entre 0 y 2147483647");
  control<QLineEdit>(w, "EditTiempoPausa")->setText("");
  EXPECT_EQ(control<QLineEdit>(w, "EditTiempoPausa")->text().toStdString(), "0");

  // With a catalogue the built-in texts are its msgids.
  std::istringstream po("msgid \"Simular\"\nmsgstr \"Simulate\"\n\nmsgid \"Datos de Entrada\"\nmsgstr \"Input\"\n");
  const TCatalogoPO c = TCatalogoPO::Leer(po);
  FijarCatalogo(&c);
  Ventana t({});
  FijarCatalogo(nullptr);
  EXPECT_EQ(control<QPushButton>(*t.w, "btSimular")->text().toStdString(), "Simulate");
  EXPECT_EQ(control<QGroupBox>(*t.w, "GBArchivos")->title().toStdString(), "Input");
  EXPECT_EQ(control<QPushButton>(*t.w, "btOptimizar")->text().toStdString(), "Optimizar");
}

TEST(LanzadorQuoral3, ProgramaConSuRutaYSusArgumentos) {
  TLanzadorPrueba lanzador;
  TValoresCorridaPlantilla v;
  v.carpetaCorrida = "/run/mi_sala/";
  v.archivoSala = "/casos/mi_sala.sla";
  v.escenario = "Base";
  TLanzadorQuoral3Programa q(lanzador, TARVEX_PROGRAMA_RESULTADOS);
  // A file the simulation filled goes as it is, with the template it came from (the one its
  // refusals name); the workbook goes to the run's folder.
  EXPECT_EQ(q.Ejecutar("/p/plantilla.ql3", "/run/mi_sala/lleno.txt", v, true),
            "/run/mi_sala/mi_sala_plantilla_Base.xlsx");
  ASSERT_EQ(lanzador.lanzados.size(), 1u);
  EXPECT_EQ(lanzador.lanzados[0].first, TARVEX_PROGRAMA_RESULTADOS);
  EXPECT_EQ(lanzador.lanzados[0].second,
            (std::vector<std::string>{"/run/mi_sala/lleno.txt", "_no_cerrar_", "/run/mi_sala/mi_sala_plantilla_Base.xlsx",
                                      "plantilla=/p/plantilla.ql3"}));
  EXPECT_EQ(q.Pendientes(), 1);
  // Refused before anything starts: a template to fill that is missing, a quote in a name, a
  // program that is not there or not given by its absolute path.
  for (const auto& [programa, plantilla, lleno, mensaje] : std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
           {TARVEX_PROGRAMA_RESULTADOS, "/no/esta.ql3", "", "no se encuentra el archivo de plantilla \"/no/esta.ql3\""},
           {TARVEX_PROGRAMA_RESULTADOS, "/p/x.ql3", "/run/con\"comillas.txt", "contiene comillas"},
           {"/no/existe/tarvex_resultados", "/p/x.ql3", "/run/x.txt", "No se encuentra el programa de resultados"},
           {"tarvex_resultados", "/p/x.ql3", "/run/x.txt", "No se encuentra el programa de resultados"}}) {
    TLanzadorQuoral3Programa otro(lanzador, programa);
    try {
      otro.Ejecutar(plantilla, lleno, v, false);
      ADD_FAILURE() << mensaje;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(mensaje), std::string::npos) << e.what();
    }
    EXPECT_EQ(otro.Pendientes(), 0);
  }
  EXPECT_EQ(lanzador.lanzados.size(), 1u);
  EXPECT_EQ(TLanzadorQuoral3Programa(lanzador).Programa(), CarpetaEjecutable() + "tarvex_resultados");
}

// The hydro-thermal example that lists its template (examples/ejemplo_hidrotermico_plantilla.sla,
// loaded where it is shipped, the template beside it), optimised and simulated by clicks: the
// simulation fills the template, "Ejecutar Quoral3" is enabled and starts the real results program
// on the filled file, which writes the workbook into the run's output folder.
TEST(Ventana, EjecutarQuoral3EscribeElLibroEnLaCarpetaDeLaCorrida) {
  TLanzadorPosix posix;
  TLanzadorQuoral3Programa quoral3(posix, TARVEX_PROGRAMA_RESULTADOS);
  Ventana v({"sala=" + std::string(TARVEX_FUENTES) + "/examples/ejemplo_hidrotermico_plantilla.sla", "escenario=Base"},
            &quoral3);
  TfTarvex& w = *v.w;
  ASSERT_NE(w.Sala(), nullptr);
  std::filesystem::remove_all(w.Sala()->carpetaCorrida);
  const std::string plantilla = std::string(TARVEX_FUENTES) + "/examples/resultados_hidrotermico.ql3";
  control<QLineEdit>(w, "ENCronSim")->setText("3");
  clic(control<QPushButton>(w, "btOptimizar"));
  ASSERT_TRUE(control<QGroupBox>(w, "GBSim")->isVisible());
  clic(control<QPushButton>(w, "bt_SimMH"));
  ASSERT_TRUE(control<QGroupBox>(w, "gbQuoral3")->isVisible()) << ::testing::PrintToString(v.servicios.mensajes);
  ASSERT_EQ(control<QComboBox>(w, "cbPlantillasQuoral3")->count(), 1);
  EXPECT_TRUE(std::filesystem::equivalent(control<QComboBox>(w, "cbPlantillasQuoral3")->currentText().toStdString(),
                                          plantilla));
  EXPECT_TRUE(control<QPushButton>(w, "Button1")->isEnabled());
  const std::string carpeta = w.Sala()->carpetaCorrida;
  const std::string lleno = carpeta + "ejemplo_hidrotermico_plantilla_Base_resultados_hidrotermico.txt";
  EXPECT_TRUE(std::filesystem::exists(lleno));
  const std::string libro = carpeta + "ejemplo_hidrotermico_plantilla_resultados_hidrotermico_Base.xlsx";
  std::filesystem::remove(libro);

  control<QRadioButton>(w, "rbHtml")->setChecked(true);
  clic(control<QPushButton>(w, "Button1"));
  EXPECT_TRUE(v.servicios.mensajes.empty()) << v.servicios.mensajes.front();
  const std::string fin = "Programa de resultados terminado: " + libro;
  const auto alertas = [&] { return control<QPlainTextEdit>(w, "memoAlertas")->toPlainText().toStdString(); };
  // The window hears the program's end from its event loop.
  for (int k = 0; k < 12000 && alertas().find(fin) == std::string::npos; ++k) QTest::qWait(10);
  EXPECT_NE(alertas().find(fin), std::string::npos) << alertas();
  EXPECT_NE(alertas().find("Plantilla de resultados llena: " + lleno), std::string::npos);
  EXPECT_NE(alertas().find(kAvisoSinVarianteHTML), std::string::npos);
  EXPECT_EQ(quoral3.Pendientes(), 0);
  EXPECT_TRUE(std::filesystem::exists(libro));
  EXPECT_TRUE(std::filesystem::exists(carpeta + "potencia_base.xlt"));
}

}  // namespace
