// Monitors: events, the event-table sort, wrappers, the histogram count, the monitors file, the
// preparation by run kind and dependency, and the four kinds watching a simulation of the
// hydro-thermal example.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/uListaDeArranque.h"
#include "engine/ucorrida.h"
#include "engine/usalasdejuego.h"
#include "model/udiagnosticos.h"
#include "monitors/uArchivosMonitor.h"
#include "monitors/uEventosOptSim.h"
#include "monitors/uManejadoresDeMonitores.h"
#include "monitors/uMonitorArchivo.h"
#include "monitors/uReferenciaMonArchivo.h"
#include "monitors/uReferenciaMonHistograma.h"
#include "monitors/uReferenciaMonQuoral.h"
#include "monitors/uReferenciaMonitorConsola.h"
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

const std::string kHidrotermico = std::string(TARVEX_FIXTURES) + "/../../examples/ejemplo_hidrotermico.sla";

std::string leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::vector<std::string> lineas(const std::string& s) {
  std::vector<std::string> v;
  std::string l;
  std::istringstream in(s);
  while (std::getline(in, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    v.push_back(l);
  }
  return v;
}

std::unique_ptr<TReferenciaDefVar> var(const std::string& clase, const std::string& cosa, const std::string& v) {
  return std::make_unique<TReferenciaDefVar>(0, cosa, clase, v);
}

std::string escribir(const TManejadoresDeMonitores& m) {
  auto salida = std::make_unique<std::ostringstream>();
  std::ostringstream* s = salida.get();
  TArchiTexto w(std::move(salida), "memoria");
  w.WriteCosa("manejadorMonitores", &m);
  w.Cerrar();
  return s->str();
}

// The hydro-thermal example loaded with a context of its own (lines collected, its own folder).
struct Caso {
  fs::path carpeta;
  TSumideroLista lineas;
  std::unique_ptr<TSalaDeJuego> sala;
  explicit Caso(const std::string& nombre) {
    IniciarUnidades();
    carpeta = CarpetaDePruebas() / ("tarvex_monitores_" + std::to_string(getpid()) + "_" + nombre);
    fs::remove_all(carpeta);
    fs::create_directories(carpeta);
    auto ctx = std::make_shared<TContextoCorrida>();
    ctx->carpetaSalida = carpeta.string() + "/";
    ctx->carpetaDebug = carpeta.string() + "/";
    ctx->sumidero = &lineas;
    sala = TSalaDeJuego::cargarSala(0, kHidrotermico, "Base", true, ctx);
    sala->globs->NCronicasSim = 2;
  }
  ~Caso() { fs::remove_all(carpeta); }
};

// A manager with one monitor of each kind on the example: the results file of the lake's volume
// and the node's marginal costs, a file of the volume with messages, the console on the volume
// and a histogram of the volume.
std::unique_ptr<TManejadoresDeMonitores> manejadorDeEjemplo(TSalaDeJuego* sala) {
  auto m = std::make_unique<TManejadoresDeMonitores>(0, sala);
  auto q = std::make_unique<TReferenciaMonQuoral>(0, "quoral");
  q->enabled = true;
  q->filename = "monitores/quoral_vol.xlt";
  q->sala = sala;
  q->AgregarVariable(var("THidroConEmbalse", "Lago", "Vol"));
  q->AgregarVariable(var("TNodo", "Centro", "cmg"));
  q->AgregarEvento(E_Sim_Fin, 4);
  q->AgregarEvento(E_Sim_FinPaso, 3);
  q->AgregarEvento(E_Sim_InicioCronica, 2);
  q->AgregarEvento(E_Sim_Inicio, 1);
  auto a = std::make_unique<TReferenciaMonArchivo>(0, "archivo");
  a->enabled = true;
  a->filename = "vol.txt";
  a->AgregarVariable(var("THidroConEmbalse", "Lago", "Vol"));
  a->AgregarVariable(var("TReferenciaMonHistograma", "histo", "Histograma"));
  a->mensajes[E_Sim_InicioCronica] = "-- cronica --";
  a->AgregarEvento(E_Sim_Inicio, 1);
  a->AgregarEvento(E_Sim_InicioCronica, 3);
  a->AgregarEvento(E_Sim_FinPaso, 8);
  a->AgregarEvento(E_Sim_Fin, 15);
  auto c = std::make_unique<TReferenciaMonConsola>(0, "consola");
  c->enabled = true;
  c->defVar = var("THidroConEmbalse", "Lago", "Vol");
  c->AgregarEvento(E_Sim_FinCronica, 1);
  auto h = std::make_unique<TReferenciaMonHistograma>(0, "histo");
  h->enabled = true;
  h->defVar = var("THidroConEmbalse", "Lago", "Vol");
  h->intervalos = {1000, 2000, 3000};
  h->AgregarEvento(E_Sim_FinPaso, 1);
  m->referenciasMonitores->Add(std::move(q));
  m->referenciasMonitores->Add(std::move(a));
  m->referenciasMonitores->Add(std::move(c));
  m->referenciasMonitores->Add(std::move(h));
  return m;
}

}  // namespace

TEST(Eventos, NombresYClases) {
  EXPECT_EQ(NombresDeEventos().size(), 13u);
  EXPECT_EQ(EventoPorNombre("Sim_Inicio"), E_Sim_Inicio);
  EXPECT_EQ(EventoPorNombre("Opt_PrepararPaso_ps"), E_Opt_PrepararPaso_ps);
  EXPECT_EQ(NombreDeEvento(E_Sim_Fin), "Sim_Fin");
  try {
    EventoPorNombre("sim_inicio");
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Evento no registrado: sim_inicio");
  }
  EXPECT_EQ(ClaseDeEvento(3), 2);
  EXPECT_EQ(ClaseDeEvento(9), 1);
  EXPECT_EQ(ClaseDeEvento(13), -1);
}

TEST(Monitores, OrdenDeLaTablaDeEventosYEnvoltorios) {
  const TDAOfEventoProc t = {{E_Sim_FinPaso, 3}, {E_Sim_Inicio, 1}, {E_Sim_InicioCronica, 2}, {E_Sim_Fin, 4},
                             {E_Sim_FinCronica, 3}};
  const TDAOfEventoProc o = SortTDAOfEventoByProc(t);
  std::vector<int32_t> n;
  for (const auto& r : o) n.push_back(r.idProc);
  EXPECT_EQ(n, (std::vector<int32_t>{1, 2, 3, 3, 4}));
  EXPECT_EQ(o[2].evento, E_Sim_FinPaso);
  EXPECT_EQ(o[3].evento, E_Sim_FinCronica);
  EXPECT_TRUE(SortTDAOfEventoByProc({}).empty());

  TVarDef_NR v(nullptr, "Pot", "MW", 6, 1, nullptr);
  TMonConsola a(&v, nullptr), b(&v, nullptr);
  EXPECT_TRUE(*a.resolverRefProc(1) == *a.resolverRefProc(1));
  EXPECT_FALSE(*a.resolverRefProc(1) == *b.resolverRefProc(1));
  try {
    a.resolverRefProc(2);
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Metodo no registrado para TMonConsola2");
  }
  TMonArchivo f({}, "x", TDAofMsgs{});
  EXPECT_EQ(f.darRefProc("EscribirMsg", E_Sim_InicioPaso), 4);
  EXPECT_EQ(f.darRefProc("CerrarArchivo", E_Sim_Fin), 15);
  try {
    f.darRefProc("EscribirMsg", E_Opt_PrepararPaso_ps);
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "TMonArchivo.darRefProc: Procedimiento no registrado EscribirMsg Opt_PrepararPaso_ps");
  }
  TMonQuoral q({}, "x", "x", nullptr);
  EXPECT_THROW(q.darRefProc("escribirpaso", E_Sim_FinPaso), std::runtime_error);
}

TEST(Monitores, ConteosDelHistograma) {
  struct Caso {
    TDAofNReal intervalos;
    std::vector<NReal> valores;
    TDAofNInt conteos;
  };
  for (const Caso& c : {Caso{{0, 10}, {-5, 0, 9.99, 10, 1e300, std::nan("")}, {1, 2, 2}},
                        Caso{{}, {1, -1e300, 1.7e308}, {2}}}) {
    NReal x = 0;
    TVarDef_NR v(nullptr, "x", "", 6, 1, &x);
    TMonHistograma h(&v, c.intervalos);
    for (NReal y : c.valores) {
      x = y;
      h.Contar();
    }
    EXPECT_EQ(h.conteos, c.conteos);
  }
}

// The file keeps what the manager holds: read back against the case it gives the same text, and
// the references resolve to the case (the results-file monitor's case among them).
TEST(Monitores, ArchivoDeMonitoresIdaYVuelta) {
  Caso caso("archivo");
  auto m = manejadorDeEjemplo(caso.sala.get());
  const std::string texto = escribir(*m);
  EXPECT_NE(texto.find("nEventos= [4| Sim_Fin:4, Sim_FinPaso:3, Sim_InicioCronica:2, Sim_Inicio:1]"), std::string::npos)
      << texto;
  const fs::path mon = caso.carpeta / "m.mon";
  std::ofstream(mon, std::ios::binary) << texto;
  auto leido = TManejadoresDeMonitores::CargarManejadorDeMonitores(mon.string(), true, caso.sala.get());
  EXPECT_EQ(escribir(*leido), texto);
  EXPECT_TRUE(leido->avisosCarga.empty());
  EXPECT_EQ(leido->sala.get(), caso.sala.get());
  auto* q = dynamic_cast<TReferenciaMonQuoral*>(leido->Referencia(0));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->sala.get(), caso.sala.get());
  EXPECT_EQ(dynamic_cast<TReferenciaMonArchivo*>(leido->Referencia(1))->mensajes[E_Sim_InicioCronica], "-- cronica --");

  // An unresolved reference is reported, naming it and the file; an unknown event fails the load.
  std::string malo = texto;
  malo.replace(malo.rfind("<TSalaDeJuego.sala>"), 19, "<TSalaDeJuego.otra>");
  std::ofstream(mon, std::ios::binary) << malo;
  auto m2 = TManejadoresDeMonitores::CargarManejadorDeMonitores(mon.string(), true, caso.sala.get());
  ASSERT_EQ(m2->avisosCarga.size(), 1u);
  EXPECT_NE(m2->avisosCarga[0].find("<TSalaDeJuego.otra>"), std::string::npos);
  EXPECT_NE(m2->avisosCarga[0].find(mon.string()), std::string::npos);
  malo = texto;
  malo.replace(malo.find("Sim_FinPaso:3"), 13, "Sim_Finpaso:3");
  std::ofstream(mon, std::ios::binary) << malo;
  try {
    TManejadoresDeMonitores::CargarManejadorDeMonitores(mon.string(), true, caso.sala.get());
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Evento no registrado: Sim_Finpaso"), std::string::npos) << e.what();
  }
  // A procedure the kind does not have fails the load too, naming the file, the key's line and
  // the reference (the results-file monitor has four).
  for (const char* fila : {"Sim_FinPaso:5", "Sim_FinPaso:0", "Sim_FinPaso:-5"}) {
    malo = texto;
    const size_t p = malo.find("Sim_FinPaso:3");
    malo.replace(p, 13, fila);
    const int linea = 1 + static_cast<int>(std::count(malo.begin(), malo.begin() + static_cast<std::ptrdiff_t>(p), '\n'));
    std::ofstream(mon, std::ios::binary) << malo;
    try {
      TManejadoresDeMonitores::CargarManejadorDeMonitores(mon.string(), true, caso.sala.get());
      ADD_FAILURE() << fila;
    } catch (const std::exception& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find("kLinea:(" + std::to_string(linea) + ") Campo nEventos = \"" + fila + "\""), std::string::npos) << m;
      EXPECT_NE(m.find("archivo: " + mon.string()), std::string::npos) << m;
      EXPECT_NE(m.find("(tiene del 1 al 4)"), std::string::npos) << m;
    }
  }
  EXPECT_THROW(TManejadoresDeMonitores::CargarManejadorDeMonitores((caso.carpeta / "no.mon").string(), true, nullptr),
               std::runtime_error);
  // Loading never renames the case's objects, even when a monitor has an actor's name.
  EXPECT_EQ(caso.sala->globs->nombre, "globs");
}

// Preparation by run kind, disabled references, dependency order, partial creation.
TEST(Monitores, PreparacionPorClaseDeCorrida) {
  Caso caso("preparar");
  caso.sala->Corrida().PrepararMemoriaYListados(true);
  caso.sala->Corrida().PublicarVariables();
  caso.sala->carpetaCorrida = caso.carpeta.string() + "/";
  auto m = manejadorDeEjemplo(caso.sala.get());
  auto opt = std::make_unique<TReferenciaMonConsola>(0, "soloOpt");
  opt->enabled = true;
  opt->defVar = var("THidroConEmbalse", "Lago", "Vol");
  opt->AgregarEvento(E_Opt_FinCalculosEtapa, 1);
  auto apagado = std::make_unique<TReferenciaMonConsola>(0, "apagado");
  apagado->defVar = var("THidroConEmbalse", "Lago", "Vol");
  apagado->AgregarEvento(E_Sim_FinPaso, 1);
  m->referenciasMonitores->Add(std::move(opt));
  m->referenciasMonitores->Add(std::move(apagado));
  m->PrepararMonitores(0);
  auto porNombre = [&](const std::string& n) {
    for (int32_t i = 0; i < m->CantidadDeReferencias(); ++i)
      if (m->Referencia(i)->nombre == n) return m->Referencia(i);
    return static_cast<TReferenciaMonitor*>(nullptr);
  };
  EXPECT_EQ(porNombre("soloOpt")->monitor, nullptr);
  EXPECT_EQ(porNombre("apagado")->monitor, nullptr);
  EXPECT_NE(porNombre("consola")->monitor, nullptr);
  // The file monitor watches the histogram's counts: it stands after it.
  EXPECT_LT(porNombre("histo")->orden, porNombre("archivo")->orden);
  const size_t nFinPaso = m->listasDeEventos[E_Sim_FinPaso].size();
  EXPECT_EQ(nFinPaso, 3u);
  m->PrepararMonitores(0);
  EXPECT_EQ(m->listasDeEventos[E_Sim_FinPaso].size(), nFinPaso);
  m->PrepararMonitores(1);
  EXPECT_NE(porNombre("soloOpt")->monitor, nullptr);
  EXPECT_EQ(porNombre("consola")->monitor, nullptr);
  EXPECT_EQ(m->listasDeEventos[E_Sim_FinPaso].size(), 0u);
  m->DesconectarMonitor(porNombre("soloOpt"));
  m->DispararEvento(E_Opt_FinCalculosEtapa);
  EXPECT_TRUE(m->listasDeEventos[E_Opt_FinCalculosEtapa].empty());

  // A results-file reference with one missing variable: made for the other, and the message
  // names the missing one and the monitor.
  auto* q = dynamic_cast<TReferenciaMonQuoral*>(porNombre("quoral"));
  q->AgregarVariable(var("TNodo", "Fantasma", "cmg"));
  try {
    m->PrepararMonitores(0);
    ADD_FAILURE();
  } catch (const EMonitorException& e) {
    EXPECT_EQ(std::string(e.what()), "No se encuentra el actor TNodo, Fantasma.\rEn el monitor quoral.");
  }
  ASSERT_NE(q->monitor, nullptr);
  EXPECT_EQ(dynamic_cast<TMonQuoral*>(q->monitor.get())->vars.size(), 2u);
  // The console's text of a missing thing has a lower-case "en".
  porNombre("consola")->referenciasDefVars()[0]->nombreCosa = "Nadie";
  try {
    m->PrepararMonitores(0);
    ADD_FAILURE();
  } catch (const EMonitorException& e) {
    EXPECT_NE(std::string(e.what()).find("No se encuentra el actor THidroConEmbalse, Nadie.\ren el monitor consola."),
              std::string::npos);
  }
  // A cycle of references watching each other is refused, naming both.
  auto h2 = std::make_unique<TReferenciaMonHistograma>(0, "h2");
  h2->enabled = true;
  h2->defVar = var("TReferenciaMonHistograma", "histo", "Histograma[1]");
  h2->AgregarEvento(E_Sim_FinPaso, 1);
  auto* histo = dynamic_cast<TReferenciaMonHistograma*>(porNombre("histo"));
  histo->defVar = var("TReferenciaMonHistograma", "h2", "Histograma[1]");
  m->referenciasMonitores->Add(std::move(h2));
  try {
    m->PrepararMonitores(0);
    ADD_FAILURE();
  } catch (const std::exception& e) {
    const std::string t = e.what();
    EXPECT_NE(t.find("histo"), std::string::npos) << t;
    EXPECT_NE(t.find("h2"), std::string::npos) << t;
  }
  // A monitors file whose reference list is NIL prepares to nothing.
  m->referenciasMonitores.reset();
  EXPECT_NO_THROW(m->PrepararMonitores(0));
  EXPECT_EQ(m->CantidadDeReferencias(), 0);
}

// The order by dependency takes the references by exchanges: each reference goes to the place of
// the last one after it that it watches, which comes forward; references that watch nothing keep
// the places those exchanges leave them. Letters name the references in list order, "AC" says
// that A watches C.
TEST(Monitores, OrdenPorDependenciasPorIntercambios) {
  struct Caso {
    const char* lista;
    std::vector<std::string> observa;
    const char* orden;  // empty: a cycle, refused naming two of its references
  };
  IniciarUnidades();  // the class names the references compare
  const Caso casos[] = {
      {"ABC", {"AC"}, "CBA"},
      {"ABC", {}, "ABC"},
      {"ABCD", {"AB", "BC", "CD"}, "DCBA"},
      {"ABCD", {"AB", "CD"}, "BADC"},
      {"ABCD", {"BA", "DC"}, "ABCD"},
      {"ABCD", {"AD", "BC"}, "DCBA"},
      {"ABCD", {"AC", "AD"}, "CBDA"},
      {"ABCDE", {"BE", "DA"}, "AECDB"},
      {"ABC", {"AA", "BC"}, "ACB"},  // a reference may watch itself
      {"ABC", {"AB", "BC", "CA"}, ""},
      {"AB", {"AB", "BA"}, ""},
  };
  for (const Caso& c : casos) {
    std::string traza = c.lista;
    for (const std::string& o : c.observa) traza += " " + o;
    SCOPED_TRACE(traza);
    TManejadoresDeMonitores m(0, nullptr);
    for (const char* n = c.lista; *n != '\0'; ++n) {
      auto r = std::make_unique<TReferenciaMonArchivo>(0, std::string(1, *n));
      // A multi-variable reference watches every reference its variables name.
      for (const std::string& o : c.observa)
        if (o[0] == *n) r->AgregarVariable(var("TReferenciaMonArchivo", o.substr(1), "v"));
      r->AgregarVariable(var("THidroConEmbalse", "Lago", "Vol"));
      m.referenciasMonitores->Add(std::move(r));
    }
    if (*c.orden == '\0') {
      try {
        m.OrdenarPorDependencias();
        ADD_FAILURE();
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("se observan en ciclo"), std::string::npos) << e.what();
      }
      continue;
    }
    m.OrdenarPorDependencias();
    std::string orden;
    for (int32_t k = 0; k < m.CantidadDeReferencias(); ++k) {
      orden += m.Referencia(k)->nombre;
      EXPECT_EQ(m.Referencia(k)->orden, k);
    }
    EXPECT_EQ(orden, c.orden);
  }
}

TEST(Monitores, ArchivosDentroDeLaCarpetaDeSalida) {
  const fs::path d = CarpetaDePruebas() / ("tarvex_monarch_" + std::to_string(getpid()));
  EXPECT_EQ(ArchivoEnCarpetaDeSalida(d.string(), "sub\\a.txt", "m"), (d / "sub" / "a.txt").string());
  EXPECT_TRUE(fs::is_directory(d / "sub"));
  for (const char* malo : {"../a.txt", "sub/../../a.txt", "/tmp/a.txt", "\\a.txt", "C:\\a.txt", ""})
    EXPECT_THROW(ArchivoEnCarpetaDeSalida(d.string(), malo, "m"), std::runtime_error) << malo;
  fs::remove_all(d);
}

TEST(Monitores, NombresViejosDeVariables) {
  TManejadoresDeMonitores m(0, nullptr);
  auto a = std::make_unique<TReferenciaMonArchivo>(0, "a");
  for (const char* n : {"Pot[Base]", "Pot[3]", "cv_agua_Dec", "X"}) a->AgregarVariable(var("TGTer_Basico", "G", n));
  a->AgregarVariable(var("TReferenciaMonHistograma", "h", "Histograma[2]"));
  m.referenciasMonitores->Add(std::move(a));
  m.ConvertirNombresViejos(17);
  std::vector<std::string> n;
  for (TReferenciaDefVar* d : m.Referencia(0)->referenciasDefVars()) n.push_back(d->nombreVar);
  EXPECT_EQ(n, (std::vector<std::string>{"Pot", "Pot_P3", "CV_aguaDec", "X", "Histograma[2]"}));
}

// The four kinds watching a simulation of the example through the case's event hub.
TEST(Monitores, UnaSimulacionVigilada) {
  Caso caso("simulacion");
  auto m = manejadorDeEjemplo(caso.sala.get());
  std::vector<std::string> alertas;
  ConectarASala(*m, *caso.sala, [&](const std::string& t) { alertas.push_back(t); });
  const TResultadoSimulacion r = SimularSala(*caso.sala, 0, -1);
  DesconectarDeSala(*m);
  EXPECT_TRUE(alertas.empty()) << alertas[0];
  const int32_t nPasos = caso.sala->globs->NPasos;

  const auto q = lineas(leer(caso.carpeta / "monitores" / "quoral_vol.xlt"));
  ASSERT_FALSE(q.empty());
  EXPECT_EQ(q[0], "Versión del simulador:\t_176");
  EXPECT_EQ(q.back().rfind("Fin simulación:\t", 0), 0u);
  int32_t cronicas = 0, pasos = 0;
  for (size_t i = 0; i < q.size(); ++i) {
    if (q[i].rfind("CRONICA:\t", 0) == 0) {
      ++cronicas;
      EXPECT_EQ(q[i - 1], "");
      EXPECT_EQ(q[i + 1].rfind("-\t-\tLago\tCentro", 0), 0u) << q[i + 1];
      EXPECT_EQ(q[i + 3].rfind("-\t-\tVol\tcmg", 0), 0u) << q[i + 3];
      EXPECT_EQ(q[i + 4].rfind("Paso\tFechaInicioDelPaso", 0), 0u) << q[i + 4];
    }
    if (!q[i].empty() && q[i][0] >= '1' && q[i][0] <= '9' && q[i].find('\t') != std::string::npos && cronicas > 0) {
      size_t tabs = 0;
      for (char ch : q[i]) tabs += ch == '\t';
      if (tabs == 2 + 3) ++pasos;  // step, date, volume, three blocks' marginal costs
    }
  }
  EXPECT_EQ(cronicas, 2);
  EXPECT_EQ(pasos, 2 * nPasos);

  const auto a = lineas(leer(caso.carpeta / "vol.txt"));
  ASSERT_GE(a.size(), 2u);
  EXPECT_EQ(a[0].rfind("Lago\thisto", 0), 0u) << a[0];
  EXPECT_EQ(a[1].rfind("Vol\tHistograma", 0), 0u) << a[1];
  EXPECT_EQ(a.size(), 2u + 2u * (1u + static_cast<size_t>(nPasos)));
  EXPECT_EQ(a[2], "-- cronica --");

  // The console lines, one per chronicle; the counts of every simulated step.
  int32_t consola = 0;
  for (const std::string& l : caso.lineas.Lineas()) consola += l.rfind("Vol = ", 0) == 0;
  EXPECT_EQ(consola, 2);
  auto* h = dynamic_cast<TMonHistograma*>(m->Referencia(1)->monitor.get());
  for (int32_t i = 0; i < m->CantidadDeReferencias() && h == nullptr; ++i)
    h = dynamic_cast<TMonHistograma*>(m->Referencia(i)->monitor.get());
  ASSERT_NE(h, nullptr);
  NInt total = 0;
  for (NInt c : h->conteos) total += c;
  EXPECT_EQ(total, 2 * nPasos);
  EXPECT_GT(r.VE, 0.0);
}

// Freed while its file is open, the results-file monitor still writes the footer.
TEST(Monitores, ElArchivoAbiertoSeCierraConSuPie) {
  Caso caso("pie");
  caso.sala->Corrida().PrepararMemoriaYListados(true);
  const fs::path f = caso.carpeta / "q.xlt";
  {
    TMonQuoral q({}, "q.xlt", f.string(), caso.sala.get());
    q.AbrirArchivo();
  }
  const auto l = lineas(leer(f));
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l.back().rfind("Fin simulación:\t", 0), 0u);
}
