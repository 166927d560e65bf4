// Broken variants of the example cases, each changed in one place, through the batch program: each
// ends in its named error with exit 1, writes nothing outside its output folder and leaves the
// previous future-cost table as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/uCorridaBatch.h"
#include "ejemplos/datos_horarios.h"
#include "ejemplos/ejemplo_nacional.h"
#include "ejemplos/series_renovables.h"
#include "model/uCarpetasDeTrabajo.h"
#include "tests/app/corrida_ejemplo.h"
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

using corrida_ejemplo::CasoConCambios;
using corrida_ejemplo::Cambio;
using corrida_ejemplo::EscribirTexto;
using corrida_ejemplo::LeerTexto;

const std::string kEjemplos = std::string(TARVEX_FIXTURES) + "/../../examples/";
const std::string kHidro = "ejemplo_hidrotermico.sla";
const std::string kTermico = "ejemplo_termico.sla";

struct Salida {
  int codigo;
  std::string out, err, consola;
};

// The batch program, run from cwd.
Salida correr(const std::vector<std::string>& args, const fs::path& cwd) {
  const fs::path antes = fs::current_path();
  fs::current_path(cwd);
  std::ostringstream out, err;
  testing::internal::CaptureStdout();
  const int c = EjecutarCorridaBatch(args, out, err);
  const std::string consola = testing::internal::GetCapturedStdout();
  fs::current_path(antes);
  return {c, out.str(), err.str(), consola};
}

enum class Tabla { Ninguna, Buena, ByteCambiado, Cortada, DeOtroInicio };

struct Variante {
  std::string nombre;
  std::string ejemplo;
  std::vector<Cambio> cambios;
  bool optimizar;
  Tabla tabla;
  std::vector<std::string> esperado;  // every text must be in the error
};

class VariantesRotas : public testing::Test {
 protected:
  static fs::path raiz_;
  static std::string tablaBuena_, selloBueno_, tablaDeOtroInicio_;

  static fs::path salidaDe(const std::string& caso) { return fs::path(CarpetaRunDir()) / caso; }

  // The case file of a variant, alone in a folder of its own.
  static std::string caso(const std::string& nombre, const std::string& ejemplo, const std::vector<Cambio>& cambios) {
    const std::string p = CasoConCambios(kEjemplos + ejemplo, raiz_ / nombre, nombre, cambios);
    fs::remove_all(salidaDe(nombre));
    return p;
  }

  // A good table of the hydro-thermal example (and its seal), and one of the same case optimised
  // from a month later.
  static void SetUpTestSuite() {
    raiz_ = CarpetaDePruebas() / ("tarvex_variantes_" + std::to_string(getpid()));
    fs::remove_all(raiz_);
    fs::create_directories(raiz_ / "cwd");
    auto optimizar = [](const std::string& nombre, const std::vector<Cambio>& cambios, std::string* sello) {
      const Salida s = correr({"sala=" + caso(nombre, kHidro, cambios), "optimizar=1", "simular=0"}, raiz_ / "cwd");
      EXPECT_EQ(s.codigo, 0) << s.err;
      const fs::path cf = salidaDe(nombre) / "CF_Base.bin";
      if (sello != nullptr) *sello = LeerTexto(cf.string() + ".sello");
      return LeerTexto(cf);
    };
    // Each test of the suite may run in a process of its own at the same time: its own names.
    const std::string pid = std::to_string(getpid());
    tablaBuena_ = optimizar("variante_buena_" + pid, {}, &selloBueno_);
    tablaDeOtroInicio_ = optimizar("variante_febrero_" + pid,
                                   {{"fechaIniSim", "2025-02-01"}, {"fechaIniOpt", "2025-02-01"}}, nullptr);
  }
  static void TearDownTestSuite() {
    fs::remove_all(raiz_);
    for (const char* n : {"variante_buena_", "variante_febrero_"}) fs::remove_all(salidaDe(n + std::to_string(getpid())));
  }
};

fs::path VariantesRotas::raiz_;
std::string VariantesRotas::tablaBuena_, VariantesRotas::selloBueno_, VariantesRotas::tablaDeOtroInicio_;

TEST_F(VariantesRotas, CadaUnaTerminaEnSuErrorConNombre) {
  const std::string hasta = "no cubre la simulación";
  const std::vector<Variante> variantes = {
      // Runs that used to crash reading the table outside its steps.
      {"v_opt_corta", kHidro, {{"fechaFinOpt", "2025-03-31"}}, true, Tabla::Buena,
       {"Campo fechaFinOpt = \"2025-03-31\"", hasta, "NPasosSim + dPasosSimOpt <= NPasosOpt"}},
      {"v_inisim_9999", kHidro, {{"fechaIniSim", "9999-12-31"}}, false, Tabla::Buena,
       {"Campo fechaFinSim", "no puede terminar antes de empezar"}},
      {"v_opt_vacia", kHidro, {{"fechaFinOpt", "2025-01-01"}}, true, Tabla::Buena,
       {"Campo fechaFinOpt", "debe terminar después de empezar"}},
      {"v_otro_inicio", kHidro, {}, false, Tabla::DeOtroInicio, {"no es la de la sala", "fechaIni: "}},
      // Figures that used to be NAN, INF or silently zero.
      {"v_tasa", kHidro, {{"tasaDeActualizacion", "-1"}}, false, Tabla::Buena,
       {"Campo tasaDeActualizacion = \"-1\"", "mayor que -1"}},
      {"v_pmax_inf", kHidro, {{"PMax", "inf"}}, false, Tabla::Buena, {"Campo PMax = \"INF\"", "TGTer_Basico, Base, ficha del"}},
      {"v_pago_inf", kHidro, {{"PagoPorEnergia_USD_MWh", "inf"}}, false, Tabla::Buena,
       {"Campo PagoPorEnergia_USD_MWh = \"INF\""}},
      {"v_cv_nan", kHidro, {{"cv", "nan"}}, false, Tabla::Buena, {"Campo cv = \"NAN\"", "kLinea:(127)", "v_cv_nan.sla"}},
      {"v_cronicas_menos1", kHidro, {{"NCronicasSim", "-1"}}, false, Tabla::Buena,
       {"Campo NCronicasSim = \"-1\"", "no puede ser negativa"}},
      {"v_cronicas_min", kHidro, {{"NCronicasSim", "-2147483648"}}, false, Tabla::Buena,
       {"Campo NCronicasSim = \"-2147483648\""}},
      {"v_cronicas_cero", kTermico, {{"NCronicasSim", "0"}}, false, Tabla::Ninguna,
       {"Campo NCronicasSim = \"0\"", "al menos una crónica"}},
      {"v_sim_al_reves", kHidro, {{"fechaIniSim", "2025-12-31"}, {"fechaFinSim", "2025-01-01"}}, false, Tabla::Buena,
       {"Campo fechaFinSim", "no puede terminar antes de empezar"}},
      // Tables that are not the case's, or not the file that was written.
      {"v_ndisc_2", kHidro, {{"NDisc", "2"}}, false, Tabla::Buena, {"no es la de la sala", "NPuntos: 11 en el archivo y 2"}},
      {"v_otro_lago", kHidro, {}, false, Tabla::Buena, {}},  // the case is written below
      {"v_otra_hmax", kHidro, {{"hmax", "59"}}, false, Tabla::Buena, {"no es la de la sala", "rango"}},
      {"v_byte", kHidro, {}, false, Tabla::ByteCambiado, {"no coincide con su sello", "borre el sello"}},
      {"v_cortada", kHidro, {}, false, Tabla::Cortada, {"no coincide con su sello", "bytes"}},
      // Messages that named nothing.
      {"v_sin_unidades", kHidro, {{"nUnidades_Instaladas", "[0| ]"}}, false, Tabla::Buena,
       {"Campo nUnidades_Instaladas", "al menos un tipo de unidad"}},
      {"v_fin_opt_negativa", kHidro, {{"fechaFinOpt", "-1"}}, true, Tabla::Buena, {"Campo fechaFinOpt"}},
      {"v_cronicas_1e9", kTermico, {{"NCronicasSim", "1000000000"}}, false, Tabla::Ninguna, {"1000000000", "se necesitar"}},
      // A million volume points over a year of 10-minute steps: a table of hundreds of GB, refused
      // by name before any of it is taken (and the million points themselves stay cheap).
      {"v_ndisc_1e6_minutal", kHidro, {{"SalaMinutal", "1"}, {"NDisc", "1000000"}}, true, Tabla::Buena,
       {"Lago_Vol NPuntos: 1000000:", "de memoria"}},
      // Accepted without a word.
      {"v_disp_grande", kHidro, {{"disp", "1e308"}}, false, Tabla::Buena, {"Campo disp = \"1E308\"", "entre 0 y 1"}},
      {"v_disp_nan", kHidro, {{"disp", "nan"}}, false, Tabla::Buena, {"Campo disp = \"NAN\""}},
      // A short date text is date 0, but not a non-finite number.
      {"v_finsim_nan", kHidro, {{"fechaFinSim", "nan"}}, false, Tabla::Buena,
       {"Campo fechaFinSim = \"nan\"", "la fecha no es un número finito"}},
      {"v_iter_negativo", kHidro, {{"NMAX_ITERACIONESDELPASO_SIM", "-1"}}, false, Tabla::Buena,
       {"Campo NMAX_ITERACIONESDELPASO_SIM = \"-1\""}},
      // Runaway disk: 10-minute steps over many chronicles.
      {"v_minutal", kTermico, {{"SalaMinutal", "1"}, {"NCronicasSim", "100000"}}, false, Tabla::Ninguna,
       {"La simulación escribiría unos ", "100000 crónicas de 52416 pasos"}},
      // Outside the output folder: the unresolved reference report.
      {"v_referencia", kHidro, {{"nodo", "<TNodo.Ninguno>"}}, false, Tabla::Buena,
       {"Puede Ver Que Referencias No Se Resolvieron En: errRefs.txt (", "v_referencia/errRefs.txt)"}},
  };
  for (Variante v : variantes) {
    SCOPED_TRACE(v.nombre);
    std::string sala;
    if (v.nombre == "v_otro_lago") {
      // The reservoir under another name (the table's variable is "Lago_Vol").
      std::string t = LeerTexto(kEjemplos + kHidro);
      t.replace(t.find("nombre= Lago;"), 13, "nombre= Embalse;");
      sala = caso(v.nombre, kHidro, {});
      EscribirTexto(sala, t);
      v.esperado = {"no es la de la sala", "\"Lago_Vol\" en el archivo y \"Embalse_Vol\" en la sala"};
    } else {
      sala = caso(v.nombre, v.ejemplo, v.cambios);
    }
    const fs::path salida = salidaDe(v.nombre);
    const fs::path cf = salida / "CF_Base.bin";
    std::string tabla;
    if (v.tabla != Tabla::Ninguna) {
      tabla = v.tabla == Tabla::DeOtroInicio ? tablaDeOtroInicio_ : tablaBuena_;
      if (v.tabla == Tabla::ByteCambiado) tabla[tabla.size() / 2] = static_cast<char>(tabla[tabla.size() / 2] ^ 0x10);
      if (v.tabla == Tabla::Cortada) tabla.resize(tabla.size() / 2);
      EscribirTexto(cf, tabla);
      // The other start's table is a table of its own case, copied without its seal.
      if (v.tabla != Tabla::DeOtroInicio) EscribirTexto(cf.string() + ".sello", selloBueno_);
    }
    std::vector<std::string> args = {"sala=" + sala};
    if (v.optimizar) args.push_back("optimizar=1");
    const fs::path cwd = raiz_ / "cwd";
    const Salida s = correr(args, cwd);
    EXPECT_EQ(s.codigo, 1) << s.out << s.consola;
    for (const std::string& e : v.esperado) EXPECT_NE(s.err.find(e), std::string::npos) << e << "\n" << s.err;
    EXPECT_EQ(s.out.find("CF_VE"), std::string::npos) << s.out;
    // Nothing outside the output folder, and the previous table as it was.
    EXPECT_TRUE(fs::is_empty(cwd));
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(sala).parent_path()), fs::directory_iterator()), 1);
    if (v.tabla != Tabla::Ninguna) {
      EXPECT_EQ(LeerTexto(cf), tabla);
    }
    if (v.nombre == "v_referencia") {
      EXPECT_TRUE(fs::exists(salida / "errRefs.txt"));
    }
  }
}

// ---- The load-flow example's RAW network, broken in one place ------------------------------
// Each variant is refused when the network is read or first numbered, before any dispatch, naming
// the RAW file and, for a record, its line and field.
struct VarianteRaw {
  std::string nombre;
  std::function<void(std::string&)> cambiar;
  std::vector<std::string> esperado;
};

void reemplazarEnRaw(std::string& r, const std::string& de, const std::string& a) {
  const size_t p = r.find(de);
  if (p == std::string::npos) throw std::runtime_error("no está en la red: " + de);
  r.replace(p, de.size(), a);
}

TEST_F(VariantesRotas, RedRawDelEjemploDeFlujoDeCargas) {
  const std::string bus1 = "    1,'NORTE-G ', 150.0000,3,   1,   1,   1, 1.02000,   0.0000\n";
  const std::vector<VarianteRaw> variantes = {
      {"raw_sin_fin_de_barras", [](std::string& r) { reemplazarEnRaw(r, "0 / END OF BUS DATA, BEGIN LOAD DATA\n", ""); },
       {"ejemplo_flucar.raw, línea 8, campo ZONE: '300.000' no es un valor entero válido"}},
      {"raw_entero_con_decimales",
       [&](std::string& r) { reemplazarEnRaw(r, bus1, "    1,'NORTE-G ', 150.0000,400.000,   1,   1,   1, 1.02000,   0.0\n"); },
       {"ejemplo_flucar.raw, línea 4, campo IDE: '400.000' no es un valor entero válido"}},
      {"raw_real_nan", [&](std::string& r) { reemplazarEnRaw(r, "1.02000,   0.0000\n", "nan,   0.0000\n"); },
       {"ejemplo_flucar.raw, línea 4, campo VM: "}},
      {"raw_carga_sin_barra", [](std::string& r) { reemplazarEnRaw(r, "    4,'PR',1", "    9,'PR',1"); },
       {"ejemplo_flucar.raw, línea 12: ", "Actor:TRaw_Load; Nombre: 9; I:9 (Barra no encontrada)"}},
      {"raw_generador_sin_barra", [](std::string& r) { reemplazarEnRaw(r, "    3,'3 ',", "    9,'3 ',"); },
       {"ejemplo_flucar.raw, línea 19: ", "Actor:TRaw_Generator; Nombre: 9; I:9 (Barra no encontrada)"}},
      // A hundred thousand copies of one bus line: refused at the first copy, nothing allocated
      // for the others.
      {"raw_barra_repetida",
       [&](std::string& r) {
         std::string copias;
         for (int k = 0; k < 100000; ++k) copias += bus1;
         reemplazarEnRaw(r, bus1, copias);
       },
       {"ejemplo_flucar.raw, línea 5, campo I: la barra 1 ya está definida en la línea 4"}},
      // A tie between the swing bus (1.02) and a voltage-controlled bus (1.01).
      {"raw_union_de_consignas_distintas",
       [](std::string& r) { reemplazarEnRaw(r, "'B ',  0.01000,  0.10000", "'B ',  0.00000,  0.00000"); },
       {"ejemplo_flucar.raw, línea 24: la unión de barras 1-3 'B ' junta las barras 1 (tensión 1.02000) y 3 (tensión "
        "1.01000), que regulan tensión con consignas distintas"}},
      {"raw_isla_sin_flotante",
       [](std::string& r) {
         for (const char* linea : {"    2,     4,'A '", "    1,     3,'B '"}) {
           const size_t p = r.find(linea);
           if (p == std::string::npos) throw std::runtime_error(linea);
           r.erase(p, r.find('\n', p) + 1 - p);
         }
       },
       {"una isla de la red no tiene barra flotante (IDE 3): barras 3, 4 (2 barras) (archivo ", "ejemplo_flucar.raw)"}},
      {"raw_sin_flotante",
       [&](std::string& r) { reemplazarEnRaw(r, bus1, "    1,'NORTE-G ', 150.0000,2,   1,   1,   1, 1.02000,   0.0000\n"); },
       {"la red no tiene barra flotante (IDE 3) entre sus 4 barras activas"}},
  };
  const std::string red = LeerTexto(kEjemplos + "ejemplo_flucar.raw");
  for (const VarianteRaw& v : variantes) {
    SCOPED_TRACE(v.nombre);
    const std::string sala = caso(v.nombre, "ejemplo_flucar.sla", {});
    std::string r = red;
    v.cambiar(r);
    EscribirTexto(fs::path(sala).parent_path() / "ejemplo_flucar.raw", r);
    const fs::path cwd = raiz_ / "cwd";
    const Salida s = correr({"sala=" + sala, "escenario=Base", "optimizar=1"}, cwd);
    EXPECT_EQ(s.codigo, 1) << s.out << s.consola;
    for (const std::string& e : v.esperado) EXPECT_NE(s.err.find(e), std::string::npos) << e << "\n" << s.err;
    EXPECT_EQ(s.out.find("CF_VE"), std::string::npos) << s.out;
    EXPECT_TRUE(fs::is_empty(cwd));
    EXPECT_FALSE(fs::exists(salidaDe(v.nombre) / "CF_Base.bin"));
  }
}
// ---- end of the load-flow example's RAW network ---------------------------------------------

// ---- load-flow inputs named at run time ------------------------------------------------------
// A load's zone the file lacks names the file, the load's line and the field; a load flow that
// cannot be solved names the case, the step, the chronicle and the worst bus.
TEST_F(VariantesRotas, FlujoDeCargasNombraLaCargaYElPasoQueFallan) {
  const std::vector<VarianteRaw> variantes = {
      {"raw_zona_de_carga_ausente",
       [](std::string& r) { reemplazarEnRaw(r, "    4,'1 ',1,   1,   2,    350.000", "    4,'1 ',1,   1,  -1,    350.000"); },
       {"ejemplo_flucar.raw, línea 11, campo ZONE: No encontré la zona: -1 (carga '1 ' de la barra 4)"}},
      {"raw_carga_reactiva_imposible",
       [](std::string& r) { reemplazarEnRaw(r, "300.000,     60.000", "300.000,  99999.000"); },
       {"No logro resolver FLUCAR: caso ", ", paso ", ", crónica ", ", poste ", "; barra 2 (NORTE-C): "}},
  };
  const std::string red = LeerTexto(kEjemplos + "ejemplo_flucar.raw");
  for (const VarianteRaw& v : variantes) {
    SCOPED_TRACE(v.nombre);
    const std::string sala = caso(v.nombre, "ejemplo_flucar.sla", {});
    std::string r = red;
    v.cambiar(r);
    EscribirTexto(fs::path(sala).parent_path() / "ejemplo_flucar.raw", r);
    const Salida s = correr({"sala=" + sala, "escenario=Base", "optimizar=1"}, raiz_ / "cwd");
    EXPECT_EQ(s.codigo, 1) << s.out << s.consola;
    for (const std::string& e : v.esperado) EXPECT_NE(s.err.find(e), std::string::npos) << e << "\n" << s.err;
    EXPECT_EQ(s.out.find("CF_VE"), std::string::npos) << s.out;
  }
}
// ---- end of the load-flow inputs named at run time ---------------------------------------------

// A table written by a peer or copied in has no seal: it is used, with a notice.
TEST_F(VariantesRotas, TablaSinSelloSeUsaConAviso) {
  const std::string sala = caso("v_sin_sello", kHidro, {});
  const fs::path cf = salidaDe("v_sin_sello") / "CF_Base.bin";
  EscribirTexto(cf, tablaBuena_);
  const Salida s = correr({"sala=" + sala}, raiz_ / "cwd");
  ASSERT_EQ(s.codigo, 0) << s.err;
  EXPECT_NE(s.consola.find("Aviso: el archivo de costo futuro " + cf.string() + " no tiene sello"), std::string::npos)
      << s.consola;
  EXPECT_NE(s.out.find("CF_VE[MUSD]: "), std::string::npos);
  EXPECT_EQ(LeerTexto(cf), tablaBuena_);
}

// The batch program in a child process whose address space is capped at limite bytes: an
// allocation the memory checks miss fails there, never in the machine. Returns the exit code and
// what it printed.
std::pair<int, std::string> correrConMemoriaLimitada(const std::vector<std::string>& args, uint64_t limite,
                                                    const fs::path& registro) {
  // Everything the child needs is made before the fork.
  std::vector<std::string> textos = {TARVEX_PROGRAMA_BATCH};
  textos.insert(textos.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : textos) argv.push_back(s.data());
  argv.push_back(nullptr);
  const int fd = ::open(registro.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return {-1, "no se pudo abrir " + registro.string()};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    const struct rlimit r {limite, limite};
    if (::setrlimit(RLIMIT_AS, &r) != 0) ::_exit(126);
    // a check that does not fire must not leave the run optimising for ever
    const struct rlimit cpu {120, 120};
    if (::setrlimit(RLIMIT_CPU, &cpu) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fd);
  int estado = 0;
  if (pid < 0 || ::waitpid(pid, &estado, 0) != pid) return {-1, "fork"};
  return {WIFEXITED(estado) ? WEXITSTATUS(estado) : -1000 - WTERMSIG(estado), LeerTexto(registro)};
}

// The national case's short variant in a folder of its own, its reservoir on nLago levels.
std::string nacionalCorta(const fs::path& dir, const std::string& nombre, int nLago) {
  fs::remove_all(dir);
  const std::string sala = ejemplo_nacional::Copiar(TARVEX_EXAMPLES, dir.string(), nombre, true);
  std::string t = LeerTexto(sala);
  const size_t lago = t.find("nombre= Lago;");
  const size_t ndisc = lago == std::string::npos ? lago : t.find("NDisc= 2;", lago);
  if (ndisc == std::string::npos) throw std::runtime_error("sin el NDisc del lago");
  t.replace(ndisc, 9, "NDisc= " + std::to_string(nLago) + ";");
  EscribirTexto(sala, t);
  return sala;
}

// A grid whose future-cost table fits in the memory but whose table and step buffers together do
// not (2700 reservoir levels: 8.3 million points, 265 MB of table and 664 MB of buffers, under a
// 512 MB cap): refused by name before any of it is taken, with one thread and with eight.
TEST(VarianteSinMemoria, LaTablaYLosArreglosDelPasoSeExigenAntesDeTomarlos) {
#ifdef TARVEX_SANITIZADORES
  GTEST_SKIP() << "el tope del espacio de direcciones no deja lugar a la memoria sombra de los sanitizadores";
#endif
  const fs::path dir = CarpetaDePruebas() / ("tarvex_sin_memoria_" + std::to_string(getpid()));
  const std::string sala = nacionalCorta(dir, "v_sin_memoria", 2700);
  for (const char* hilos : {"hilos=0", "hilos=8"}) {
    SCOPED_TRACE(hilos);
    const auto [codigo, salida] = correrConMemoriaLimitada(
        {"sala=" + sala, "escenario=Base", "optimizar=1", "simular=0", hilos}, 512ull << 20, dir / "salida.txt");
    EXPECT_EQ(codigo, 1) << salida;
    EXPECT_NE(salida.find("TSalaDeJuego.PrepararOptimizacion: la tabla de costo futuro de 8294400 puntos de estado por "
                          "4 puntos de tiempo y los arreglos del paso (5 reales y 0 enteros por punto, en dos pasos): "
                          "se necesitarían 928972800 bytes (885.9 MB) de memoria y hay "),
              std::string::npos)
        << salida;
  }
  fs::remove_all(dir);
}

// More copies than the memory holds (two hundred of a few MB each under a 400 MB cap): the first
// copy is built, and what it took is asked of the others before any of them is built.
TEST(VarianteSinMemoria, LasCopiasSeExigenAntesDeConstruirlas) {
#ifdef TARVEX_SANITIZADORES
  GTEST_SKIP() << "el tope del espacio de direcciones no deja lugar a la memoria sombra de los sanitizadores";
#endif
  const fs::path dir = CarpetaDePruebas() / ("tarvex_sin_memoria_copias_" + std::to_string(getpid()));
  const std::string sala = nacionalCorta(dir, "v_sin_memoria_copias", 2);
  const auto [codigo, salida] = correrConMemoriaLimitada(
      {"sala=" + sala, "escenario=Base", "optimizar=1", "simular=0", "hilos=200"}, 400ull << 20, dir / "salida.txt");
  EXPECT_EQ(codigo, 1) << salida;
  EXPECT_NE(salida.find("TGestorSalaMH: 199 copias más de la sala de "), std::string::npos) << salida;
  EXPECT_NE(salida.find(" cada una (lo que tomó la primera): se necesitarían "), std::string::npos) << salida;
  fs::remove_all(dir);
}

// Ctrl-C sets the stop flag of the run instead of ending the process; the handler before comes
// back afterwards.
TEST(ParadaPorSIGINT, FijaLaBanderaYRestauraElManejador) {
  std::atomic<bool> bandera{false};
  struct sigaction antes {};
  sigaction(SIGINT, nullptr, &antes);
  {
    const TParadaPorSIGINT parada(bandera);
    std::raise(SIGINT);
    EXPECT_TRUE(bandera.load());
  }
  struct sigaction despues {};
  sigaction(SIGINT, nullptr, &despues);
  EXPECT_EQ(despues.sa_handler, antes.sa_handler);
}

// A guard inside another gives back the outer one's handler and flag: Ctrl-C after the inner one
// ends stops the outer run.
TEST(ParadaPorSIGINT, AnidadaDevuelveLaBanderaDeAfuera) {
  std::atomic<bool> afuera{false}, adentro{false};
  struct sigaction antes {};
  sigaction(SIGINT, nullptr, &antes);
  {
    const TParadaPorSIGINT externa(afuera);
    struct sigaction deLaExterna {};
    sigaction(SIGINT, nullptr, &deLaExterna);
    {
      const TParadaPorSIGINT interna(adentro);
      std::raise(SIGINT);
      EXPECT_TRUE(adentro.load());
      EXPECT_FALSE(afuera.load());
    }
    struct sigaction despues {};
    sigaction(SIGINT, nullptr, &despues);
    EXPECT_EQ(despues.sa_handler, deLaExterna.sa_handler);
    adentro = false;
    std::raise(SIGINT);
    EXPECT_TRUE(afuera.load());
    EXPECT_FALSE(adentro.load());
  }
  struct sigaction despues {};
  sigaction(SIGINT, nullptr, &despues);
  EXPECT_EQ(despues.sa_handler, antes.sa_handler);
}

// ---- Broken data files beside the case: hourly files, historical records, monitors files,
// ---- result templates, future-cost tables and the synthetic-series model's binary cache.

const std::string kRed = "ejemplo_red.sla";
const std::string kRenovables = "ejemplo_renovables.sla";

// The batch program in a child process (address space capped at limite bytes, none under the
// sanitizers), with the working root of this process.
std::pair<int, std::string> correrPrograma(const std::vector<std::string>& args, uint64_t limite, const fs::path& registro) {
#ifdef TARVEX_SANITIZADORES
  limite = RLIM_INFINITY;
#endif
  ::setenv("TARVEX_HOME", CarpetaRaizDeTrabajo().c_str(), 0);
  return correrConMemoriaLimitada(args, limite, registro);
}

// Line (from 1) of the first `que` in texto.
int lineaDe(const std::string& texto, const std::string& que) {
  const size_t p = texto.find(que);
  if (p == std::string::npos) throw std::runtime_error("sin " + que);
  return 1 + static_cast<int>(std::count(texto.begin(), texto.begin() + static_cast<std::ptrdiff_t>(p), '\n'));
}

TEST_F(VariantesRotas, ArchivosDeDatosRotosSeRechazanConArchivoYLinea) {
  struct Fila {
    std::string nombre, ejemplo;
    std::vector<Cambio> cambios;
    // Writes the files of the variant beside its case (dir) and gives the words after sala=.
    std::function<std::vector<std::string>(const fs::path& dir, const std::string& nombre)> preparar;
    std::vector<std::string> esperado;  // every text must be in the error
    bool hijo = false;                  // in a child process of the program (its memory capped)
  };
  auto demandaCon = [](size_t hora, double v) {
    return [hora, v](const fs::path& dir, const std::string&) {
      datos_horarios::EscribirDemandaEjemploRed(dir.string());
      const fs::path f = dir / "ejemplo_red_demanda_sur.bin";
      std::string b = LeerTexto(f);
      std::memcpy(b.data() + 16 + 8 * hora, &v, 8);
      EscribirTexto(f, b);
      return std::vector<std::string>{"optimizar=1", "simular=0"};
    };
  };
  const std::string mon = LeerTexto(kEjemplos + "monitores_hidrotermico.mon");
  // Runs that start their simulation read the good table of the hydro-thermal example.
  auto conTabla = [](const std::string& nombre) {
    const fs::path cf = salidaDe(nombre) / "CF_Base.bin";
    EscribirTexto(cf, tablaBuena_);
    EscribirTexto(cf.string() + ".sello", selloBueno_);
  };
  auto monitores = [&](const std::string& de, const std::string& a, const std::string& hilos = "0") {
    return [&, de, a, hilos](const fs::path& dir, const std::string& nombre) {
      std::string t = mon;
      corrida_ejemplo::Reemplazar(t, de, a);
      EscribirTexto(dir / "m.mon", t);
      conTabla(nombre);
      return std::vector<std::string>{"monitores=" + (dir / "m.mon").string(), "hilos=" + hilos};
    };
  };
  const std::string nEventos = "nEventos= [4| Sim_Fin:4,";
  const std::vector<Fila> filas = {
      // An hourly demand that is not a number, negative or beyond any system: the file and the hour.
      {"v_horaria_nan", kRed, {}, demandaCon(100, std::nan("")), {"ejemplo_red_demanda_sur.bin tiene en la hora 101 (",
                                                                  "el valor NAN: debe ser un número finito"}},
      {"v_horaria_negativa", kRed, {}, demandaCon(0, -1e6), {"en la hora 1 (", "no puede ser negativo"}},
      {"v_horaria_1e300", kRed, {}, demandaCon(4000, 1e300), {"en la hora 4001 (", "no puede ser mayor que 10000000"}},
      // Records without line ends: refused after a bounded line, not read into memory.
      {"v_historicos_cero", kRenovables, {{"nombreArchivoDatosHistoricos", "/dev/zero"}},
       [](const fs::path& dir, const std::string&) {
         series_renovables::EscribirSeriesEjemploRenovables(dir.string());
         return std::vector<std::string>{"optimizar=1", "simular=0"};
       },
       {"Error leyendo línea: 1, archivo: /dev/zero: la línea tiene más de 1048576 bytes"}, true},
      // A monitors file: a procedure its kind does not have, and a thing the case does not have.
      {"v_mon_proc", kHidro, {}, monitores(nEventos, "nEventos= [4| Sim_Fin:-5,"),
       {"kLinea:(" + std::to_string(lineaDe(mon, nEventos)) + ") Campo nEventos = \"Sim_Fin:-5\"",
        "TReferenciaMonQuoral, resultados", "el monitor no tiene el procedimiento -5 (tiene del 1 al 4)", "m.mon"}},
      {"v_mon_actor", kHidro, {}, monitores("nombreCosa= Lago;", "nombreCosa= LagoX;"),
       {"El archivo de monitores ", "m.mon tiene en el monitor resultados (TReferenciaMonQuoral) una variable de "
                                     "<THidroConEmbalse.LagoX>, que la sala no tiene."}},
      {"v_mon_clase", kHidro, {}, monitores("claseCosa= TNodo;", "claseCosa= TNodoX;"),
       {"m.mon tiene en el monitor resultados (TReferenciaMonQuoral) una variable de <TNodoX.Centro>, que la sala no "
        "tiene."}},
      // A variable its thing does not publish: refused before any run, on one thread or many.
      {"v_mon_variable", kHidro, {}, monitores("nombreVar= Cota;", "nombreVar= Altura;"),
       {"m.mon tiene en el monitor volumen (TReferenciaMonArchivo) la variable Altura de <THidroConEmbalse.Lago>, "
        "que no está entre las que publica."}},
      {"v_mon_variable_hilos", kHidro, {}, monitores("nombreVar= cmg;", "nombreVar= CMG;", "3"),
       {"m.mon tiene en el monitor resultados (TReferenciaMonQuoral) la variable CMG de <TNodo.Centro>, "
        "que no está entre las que publica."}},
      // A template's decimals beyond any figure: refused as read, naming its file and line.
      {"v_plantilla_decimales", kHidro, {{"NCronicasSim", "2"}},
       [&](const fs::path& dir, const std::string& nombre) {
         std::string t = LeerTexto(kEjemplos + "resultados_hidrotermico.ql3");
         corrida_ejemplo::Reemplazar(t, "USD\t0\t12\t2", "USD\t0\t12\t1000000000");
         EscribirTexto(dir / "r.ql3", t);
         conTabla(nombre);
         return std::vector<std::string>{"plantilla=" + (dir / "r.ql3").string()};
       },
       {"La cantidad de decimales 1000000000 fuera de rango: debe estar entre 0 y 30", "r.ql3, línea: 31)"}, true},
      // A table without its seal is used only when its costs can be costs; a seal is its lines only.
      {"v_cf_danada_sin_sello", kHidro, {},
       [](const fs::path&, const std::string& nombre) {
         std::string t = tablaBuena_;
         std::memset(t.data() + t.size() / 2, 0x7E, 16);
         EscribirTexto(salidaDe(nombre) / "CF_Base.bin", t);
         return std::vector<std::string>{};
       },
       {"no es la de la sala", "debe ser un número finito de valor absoluto no mayor que 1E20 USD"}},
      {"v_cf_sello_con_cola", kHidro, {},
       [](const fs::path&, const std::string& nombre) {
         const fs::path cf = salidaDe(nombre) / "CF_Base.bin";
         EscribirTexto(cf, tablaBuena_);
         EscribirTexto(cf.string() + ".sello", selloBueno_ + std::string(1 << 20, 'x'));
         return std::vector<std::string>{};
       },
       {"no coincide con su sello", "el sello tiene datos después de su suma de verificación"}},
  };
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.nombre);
    const std::string sala = caso(f.nombre, f.ejemplo, f.cambios);
    std::vector<std::string> args = {"sala=" + sala, "escenario=Base"};
    for (const std::string& a : f.preparar(fs::path(sala).parent_path(), f.nombre)) args.push_back(a);
    int codigo = 0;
    std::string err, out;
    if (f.hijo) {
      // Half a gigabyte is far more than any of these runs needs.
      std::tie(codigo, err) = correrPrograma(args, 512ull << 20, raiz_ / (f.nombre + ".txt"));
      out = err;
    } else {
      const Salida s = correr(args, raiz_ / "cwd");
      codigo = s.codigo;
      err = s.err;
      out = s.out;
    }
    EXPECT_EQ(codigo, 1) << out;
    for (const std::string& e : f.esperado) EXPECT_NE(err.find(e), std::string::npos) << e << "\n" << err;
    // (the template is read after the simulation has given its figures)
    if (f.nombre != "v_plantilla_decimales") {
      EXPECT_EQ(out.find("CF_VE"), std::string::npos) << out;
    }
  }
}

// The model's binary cache with one byte of a real changed, newer than its text: it no longer
// matches its side file, the text is read again (with a notice) and the figures are the text's. A
// sound cache written from another model text (the wind's samples halved since) is set aside too:
// its side file records the text it was written from.
TEST_F(VariantesRotas, CacheDelModeloDanadaSeReconstruyeDesdeSuTexto) {
  const std::vector<Cambio> corta = {{"fechaFinSim", "2025-02-15"}, {"fechaFinOpt", "2025-02-15"}, {"NCronicasSim", "2"}};
  const std::string sala = caso("v_cache_cegh", kRenovables, corta);
  const fs::path dir = fs::path(sala).parent_path();
  series_renovables::EscribirSeriesEjemploRenovables(dir.string());
  const std::vector<std::string> args = {"sala=" + sala, "escenario=Base", "optimizar=1"};
  const Salida buena = correr(args, raiz_ / "cwd");
  ASSERT_EQ(buena.codigo, 0) << buena.err;
  const fs::path texto = dir / "ejemplo_renovables_cegh.txt";
  const fs::path cache = dir / "ejemplo_renovables_cegh.bin";
  const std::string sana = LeerTexto(cache);
  std::string b = sana;
  ASSERT_GT(b.size(), 24u);
  b[b.size() - 8] = static_cast<char>(b[b.size() - 8] ^ 1);  // the lowest byte of the last real
  EscribirTexto(cache, b);
  fs::last_write_time(cache, fs::last_write_time(texto) + std::chrono::hours(1));
  const Salida otra = correr(args, raiz_ / "cwd");
  ASSERT_EQ(otra.codigo, 0) << otra.err;
  EXPECT_NE(otra.consola.find("TModeloCEGH: se ignora el archivo binario y se lee el texto. "), std::string::npos)
      << otra.consola;
  EXPECT_NE(otra.consola.find("no coincide con su archivo de verificación"), std::string::npos) << otra.consola;
  const auto cifras = [](const std::string& out) { return out.substr(out.find("CF_VE[MUSD]: ")).substr(0, 60); };
  EXPECT_EQ(cifras(otra.out), cifras(buena.out));
  EXPECT_EQ(LeerTexto(cache), sana);  // written again

  // Another model text, older than the cache made from the first one.
  std::istringstream in(LeerTexto(texto));
  std::string nuevo, l;
  bool viento = false;
  while (std::getline(in, l)) {
    if (l.rfind("Serie:", 0) == 0) viento = l == "Serie: v";
    if (viento && l.rfind("p ", 0) == 0) {
      std::istringstream ps(l);
      std::string p, k, x;
      ps >> p >> k;
      l = p + " " + k;
      while (ps >> x) l += " " + std::to_string(std::stod(x) / 2);
    }
    nuevo += l + "\n";
  }
  EscribirTexto(texto, nuevo);
  fs::last_write_time(texto, fs::last_write_time(cache) - std::chrono::hours(1));
  const Salida cambiada = correr(args, raiz_ / "cwd");
  ASSERT_EQ(cambiada.codigo, 0) << cambiada.err;
  EXPECT_NE(cambiada.consola.find("se escribió desde otro texto del modelo"), std::string::npos) << cambiada.consola;
  EXPECT_NE(cifras(cambiada.out), cifras(buena.out));
  EXPECT_NE(LeerTexto(cache), sana);
}

// ---- Line ends, first lines, unresolved monitors and hourly files shorter than their header:
// ---- each refused with exit 1 before any run, naming the file and the line or the counts.
TEST_F(VariantesRotas, FinesDeLineaVersionMonitoresYHorariosSeRechazanConArchivo) {
  struct Fila {
    std::string nombre, ejemplo;
    // Changes the case text and writes the variant's other files beside it (dir); the words after
    // sala=.
    std::function<std::vector<std::string>(std::string& sala, const fs::path& dir)> preparar;
    std::vector<std::string> esperado;
  };
  const std::string mon = LeerTexto(kEjemplos + "monitores_hidrotermico.mon");
  const auto soloCR = [](std::string t) {
    std::replace(t.begin(), t.end(), '\n', '\r');
    return t;
  };
  const std::string salaDelQuoral = "      sala= <TSalaDeJuego.sala>;\n    <-TReferenciaMonQuoral>;";
  auto conMonitores = [&](const std::string& texto) {
    return [texto](std::string&, const fs::path& dir) {
      EscribirTexto(dir / "m.mon", texto);
      return std::vector<std::string>{"monitores=" + (dir / "m.mon").string(), "optimizar=1", "simular=0"};
    };
  };
  std::string monSinResolver = mon;
  corrida_ejemplo::Reemplazar(monSinResolver, salaDelQuoral, "      sala= <TNodo.sala>;\n    <-TReferenciaMonQuoral>;");
  auto demandaDe = [](int64_t deMas) {
    return [deMas](std::string&, const fs::path& dir) {
      datos_horarios::EscribirDemandaEjemploRed(dir.string());
      const fs::path f = dir / "ejemplo_red_demanda_sur.bin";
      std::string b = LeerTexto(f);
      b.resize(static_cast<size_t>(static_cast<int64_t>(b.size()) + 8 * deMas), '\0');
      EscribirTexto(f, b);
      return std::vector<std::string>{"optimizar=1", "simular=0"};
    };
  };
  // 2025-01-01 to 2025-07-15: 196 days.
  const std::string horas = std::to_string(196 * 24);
  const std::vector<Fila> filas = {
      {"v_version_abc", kHidro,
       [](std::string& t, const fs::path&) {
         t.replace(0, t.find('\n'), "VERSION=abc");
         return std::vector<std::string>{};
       },
       {"kLinea:(1) Campo VERSION = \"abc\"", "v_version_abc.sla", "'abc' no es un valor entero válido"}},
      {"v_sala_solo_cr", kHidro,
       [&](std::string& t, const fs::path&) {
         t = soloCR(t);
         return std::vector<std::string>{};
       },
       {"v_sala_solo_cr.sla tiene los fines de línea sólo con CR"}},
      {"v_mon_solo_cr", kHidro, conMonitores(soloCR(mon)), {"m.mon tiene los fines de línea sólo con CR"}},
      {"v_mon_sin_resolver", kHidro, conMonitores(monSinResolver),
       {"Referencia sin resolver <TNodo.sala> en ", "resultados del archivo de monitores ",
        "m.mon (línea " + std::to_string(lineaDe(monSinResolver, "<TNodo.sala>")) + ", campo sala)"}},
      {"v_horaria_corta", kRed, demandaDe(-1),
       {"ejemplo_red_demanda_sur.bin tiene " + std::to_string(196 * 24 - 1) + " valores horarios", "pide " + horas}},
      {"v_horaria_larga", kRed, demandaDe(1),
       {"ejemplo_red_demanda_sur.bin tiene " + std::to_string(196 * 24 + 1) + " valores horarios", "pide " + horas}},
  };
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.nombre);
    const std::string sala = caso(f.nombre, f.ejemplo, {});
    std::string t = LeerTexto(sala);
    const std::vector<std::string> mas = f.preparar(t, fs::path(sala).parent_path());
    EscribirTexto(sala, t);
    std::vector<std::string> args = {"sala=" + sala, "escenario=Base"};
    args.insert(args.end(), mas.begin(), mas.end());
    const Salida s = correr(args, raiz_ / "cwd");
    EXPECT_EQ(s.codigo, 1) << s.out << s.consola;
    for (const std::string& e : f.esperado) EXPECT_NE(s.err.find(e), std::string::npos) << e << "\n" << s.err;
    EXPECT_EQ(s.out.find("Costo futuro en"), std::string::npos) << s.out;
    EXPECT_FALSE(fs::exists(salidaDe(f.nombre) / "CF_Base.bin"));
  }
}

// A key given twice keeps its first line, with one notice naming the file, both lines and the key.
TEST_F(VariantesRotas, ClaveRepetidaSeAvisaYSeUsaLaPrimera) {
  const std::string sala = caso("v_clave_repetida", kHidro, {});
  std::string t = LeerTexto(sala);
  const std::string linea = "    NCronicasOpt= 3;\n";
  t.replace(t.find(linea) + linea.size(), 0, "    NCronicasOpt= 1000000000;\n");
  EscribirTexto(sala, t);
  const int primera = lineaDe(t, linea);
  const Salida s = correr({"sala=" + sala, "escenario=Base", "optimizar=0", "simular=0"}, raiz_ / "cwd");
  ASSERT_EQ(s.codigo, 0) << s.err;
  const std::string aviso = "Aviso: la clave NCronicasOpt está dos veces en el objeto TGlobs del archivo " + sala +
                            " (líneas " + std::to_string(primera) + " y " + std::to_string(primera + 1) + ")";
  EXPECT_NE(s.consola.find(aviso), std::string::npos) << s.consola;
  EXPECT_EQ(s.consola.find(aviso), s.consola.rfind(aviso)) << s.consola;
}

// A biomass store or an LNG tank of a thousand points in the national case's short variant: three
// million state points, whose table and step arrays fit under a 1 GB cap but not with the dispatch
// basis each point keeps. Refused before any of it is taken, naming the key that set the points.
TEST(VarianteSinMemoria, LasBasesDelDespachoSeExigenConLaGrilla) {
#ifdef TARVEX_SANITIZADORES
  GTEST_SKIP() << "el tope del espacio de direcciones no deja lugar a la memoria sombra de los sanitizadores";
#endif
  for (const auto& [clave, variable] : {std::pair<std::string, std::string>{"NPuntos_EA", "Biomasa_EA"},
                                        {"Ndiscret", "Terminal_VolGNL"}}) {
    SCOPED_TRACE(clave);
    const fs::path dir = CarpetaDePruebas() / ("tarvex_sin_memoria_bases_" + std::to_string(getpid()));
    fs::remove_all(dir);
    const std::string sala = ejemplo_nacional::Copiar(TARVEX_EXAMPLES, dir.string(), "v_bases_" + clave, true);
    std::string t = LeerTexto(sala);
    corrida_ejemplo::Reemplazar(t, " " + clave + "= 2;", " " + clave + "= 1000;");
    EscribirTexto(sala, t);
    const auto [codigo, salida] = correrConMemoriaLimitada(
        {"sala=" + sala, "escenario=Base", "optimizar=1", "simular=0", "hilos=0"}, 1ull << 30, dir / "salida.txt");
    EXPECT_EQ(codigo, 1) << salida;
    EXPECT_NE(salida.find("TSalaDeJuego.PrepararOptimizacion: la grilla de estado ("), std::string::npos) << salida;
    EXPECT_NE(salida.find(variable + ": 1000 puntos (" + clave + ")"), std::string::npos) << salida;
    EXPECT_NE(salida.find("y las bases del despacho que guarda cada punto ("), std::string::npos) << salida;
    EXPECT_NE(salida.find("): se necesitarían "), std::string::npos) << salida;
    fs::remove_all(dir);
  }
}

// ---- end of line ends, first lines, unresolved monitors and hourly files

// ---- end of the broken data files

// ---------------------------------------------------------------------------------------------
// Case keys out of their sense: one variant per cause on the two-node, renewables and national
// (short) examples. Each is refused with exit 1 naming the object and the key, before any
// figure is written; good runs of the same examples write no NaN or infinity in any file.
// ---------------------------------------------------------------------------------------------

// One change of a variant: the key's value in the first block after `ancla` (the key's line
// removed when `valor` is absent), or the text from `ancla` to `valor` removed with `bloque`.
struct CambioDeClave {
  std::string ancla, clave;
  std::optional<std::string> valor;
  bool bloque = false;
};

std::string AplicarCambio(std::string t, const CambioDeClave& c) {
  const size_t a = t.find(c.ancla);
  if (a == std::string::npos) throw std::runtime_error("sin " + c.ancla);
  if (c.bloque) {
    const size_t b = t.find(*c.valor, a);
    if (b == std::string::npos) throw std::runtime_error("sin " + *c.valor);
    return t.erase(a, b + c.valor->size() - a);
  }
  const std::string k = " " + c.clave + "= ";
  const size_t p = t.find(k, a);
  if (p == std::string::npos) throw std::runtime_error("sin la clave " + c.clave + " tras " + c.ancla);
  const size_t fin = t.find(";\n", p);
  if (!c.valor) {
    const size_t ini = t.rfind('\n', p);
    return t.erase(ini, fin + 1 - ini);
  }
  return t.replace(p + k.size(), fin - p - k.size(), *c.valor);
}

enum class Ejemplo { DosNodos, Renovables, Nacional };

// A copy of the example with its data files in dir (the national one in its short form).
std::string CopiaDelEjemplo(Ejemplo e, const fs::path& dir, const std::string& nombre,
                            const std::vector<CambioDeClave>& cambios) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string sala;
  if (e == Ejemplo::Nacional) {
    sala = ejemplo_nacional::Copiar(TARVEX_EXAMPLES, dir.string(), nombre, true);
  } else if (e == Ejemplo::DosNodos) {
    sala = corrida_ejemplo::CopiarCaso(kEjemplos + "ejemplo_red.sla", dir, nombre);
    datos_horarios::EscribirDemandaEjemploRed(dir.string());
  } else {
    // Four weeks are enough for every plant to work.
    sala = corrida_ejemplo::CopiarCaso(kEjemplos + "ejemplo_renovables.sla", dir, nombre, [](std::string& t) {
      corrida_ejemplo::Reemplazar(t, "fechaFinSim= 2025-12-31;", "fechaFinSim= 2025-01-29;");
      corrida_ejemplo::Reemplazar(t, "fechaFinOpt= 2025-12-31;", "fechaFinOpt= 2025-01-29;");
    });
    series_renovables::EscribirSeriesEjemploRenovables(dir.string());
  }
  std::string t = LeerTexto(sala);
  for (const CambioDeClave& c : cambios) t = AplicarCambio(std::move(t), c);
  EscribirTexto(sala, t);
  return sala;
}

// Files of a folder (and below) whose text holds a NaN or an infinity as a word.
std::vector<std::string> ArchivosConNoFinitos(const fs::path& carpeta) {
  std::vector<std::string> malos;
  if (!fs::exists(carpeta)) return malos;
  for (const auto& e : fs::recursive_directory_iterator(carpeta)) {
    if (!e.is_regular_file()) continue;
    std::string t = LeerTexto(e.path());
    for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const auto palabra = [&](size_t p, size_t n) {
      const auto borde = [&](size_t q) { return q >= t.size() || !std::isalnum(static_cast<unsigned char>(t[q])); };
      return (p == 0 || borde(p - 1)) && borde(p + n);
    };
    for (const char* w : {"nan", "inf", "infinity"}) {
      bool hallado = false;
      for (size_t p = t.find(w); p != std::string::npos && !hallado; p = t.find(w, p + 1))
        hallado = palabra(p, std::strlen(w));
      if (hallado) {
        malos.push_back(e.path().string() + " (" + w + ")");
        break;
      }
    }
  }
  return malos;
}

struct VarianteDeClave {
  std::string nombre;
  Ejemplo ejemplo;
  std::vector<CambioDeClave> cambios;
  std::vector<std::string> esperado;  // every text must be in the error
};

TEST(VariantesDeClaves, CadaUnaSeRechazaNombrandoObjetoYClave) {
  const std::string lista = "<+TListaDeCosasConNombre>", gnl = "<+TAgendaCargosGNL>";
  const std::string embalse = "<+TFichaHidroConEmbalse>", gasoducto = "<+TFichaArcoCombustible>";
  const std::string fueraDePrecio = "el valor debe estar entre -1000000 y 1000000";
  const std::vector<VarianteDeClave> variantes = {
      // A link without one of its nodes used to crash.
      {"c_nodoA_nulo", Ejemplo::DosNodos, {{"<+TArco>", "nodoA", "<?.?>"}},
       {"Campo nodoA = \"<?.?>\" (objeto: TArco, ", "el actor necesita sus dos nodos"}},
      {"c_nodoB_quitado", Ejemplo::DosNodos, {{"<+TArco>", "nodoB", std::nullopt}}, {"Campo nodoB", "TArco, "}},
      // Negative tolls and failure costs ran to a negative expected cost.
      {"c_peaje", Ejemplo::DosNodos, {{"<+TFichaArco>", "peaje", "[1| -1e9]"}},
       {"Campo peaje = \"-1000000000\"", "TArco, ", "entre 0 y 1000000", "(elemento 1 de 1)"}},
      {"c_peaje_gasoducto", Ejemplo::Nacional, {{gasoducto, "peaje", "[1| -1e9]"}},
       {"Campo peaje", "TArcoCombustible, "}},
      {"c_falla_costo", Ejemplo::DosNodos, {{"<+TDemandaDetallada>", "falla_costo", "[2| -1e9, 1200]"}},
       {"Campo falla_costo = \"-1000000000\"", "TDemandaDetallada, "}},
      {"c_falla_costo_combustible", Ejemplo::Nacional,
       {{"<+TDemandaCombustibleAnioBaseEIndices>", "falla_costo", "[2| -1e9, 300]"}},
       {"Campo falla_costo", "TDemandaCombustibleAnioBaseEIndices, "}},
      // Costs that overflowed into NaN.
      {"c_cv_1e308", Ejemplo::DosNodos, {{"<+TFichaGTer_Basico>", "cv", "1e308"}}, {"Campo cv = \"1E308\"", fueraDePrecio}},
      {"c_cv_nc_1e308", Ejemplo::Renovables, {{"<+TFichaGTer_Basico>", "cv_NoCombustible", "1e308"}},
       {"Campo cv_NoCombustible", fueraDePrecio}},
      {"c_caQE_1e308", Ejemplo::Renovables, {{embalse, "caQE", "1e308"}}, {"Campo caQE", "THidroConEmbalse, "}},
      {"c_cbQE_inf", Ejemplo::Renovables, {{embalse, "cbQE", "inf"}}, {"Campo cbQE", "THidroConEmbalse, "}},
      {"c_ren_1e308", Ejemplo::Renovables, {{embalse, "ren", "1e308"}}, {"Campo ren", "entre 0.01 y 1"}},
      // Pumping that gives back more than it takes.
      {"c_renBombeo_3", Ejemplo::Renovables, {{"<+TFichaHidroConBombeo>", "renBombeo", "3"}},
       {"Campo renBombeo = \"3\"", "THidroConBombeo, ", "un rendimiento debe ser mayor que 0 y no mayor que 1"}},
      {"c_valor_nan", Ejemplo::Renovables, {{"<+TFichaFuenteConstante>", "valor", "nan"}},
       {"Campo valor = \"NAN\" (objeto: TFichaFuenteConstante, ficha del"}},
      {"c_cargo_nan", Ejemplo::Nacional, {{gnl, "CargoAgendado", "[3| nan, 0, 1]"}},
       {"Campo CargoAgendado = \"[3| nan, 0, 1]\"", "'nan' no es 0 ni 1"}},
      {"c_x_spot_nan", Ejemplo::Nacional, {{"<+TRegasificadora>", "X_SpotYDesvios_inicial", "[1| nan]"}},
       {"Campo X_SpotYDesvios_inicial", "no es 0 ni 1"}},
      // Keys that used to end in the infeasible-dispatch message.
      {"c_hDescarga_nan", Ejemplo::Renovables, {{embalse, "hDescarga", "nan"}}, {"Campo hDescarga = \"NAN\""}},
      {"c_QMV1_nan", Ejemplo::Renovables, {{embalse, "QMV1", "nan"}}, {"Campo QMV1"}},
      {"c_hIni_1e308", Ejemplo::Renovables, {{"<+THidroConEmbalse>", "hIni", "1e308"}},
       {"Campo hIni = \"1E308\"", "entre -10000 y 10000"}},
      {"c_pmax_arco", Ejemplo::DosNodos, {{"<+TFichaArco>", "PMax", "[1| -1e9]"}}, {"Campo PMax", "TArco, "}},
      {"c_pmax_spot", Ejemplo::DosNodos,
       {{"<+TFichaMercadoSpot_postizado>", "Pmax", "[3| -1e9, -1e9, -1e9]"}}, {"Campo Pmax", "TMercadoSpot_postizado, "}},
      {"c_pmaximp", Ejemplo::DosNodos, {{"<+TFichaContratoModalidadDevolucion>", "PMaxImp", "-1"}},
       {"Campo PMaxImp = \"-1\"", "TContratoModalidadDevolucion, "}},
      {"c_fdpp", Ejemplo::DosNodos, {{"<+TFichaUsoGestionable_postizado>", "fdpp", "[1| -1e9]"}},
       {"Campo fdpp", "entre 0 y 1"}},
      {"c_qmax_gasoducto", Ejemplo::Nacional, {{gasoducto, "QMax", "[1| -1e9]"}}, {"Campo QMax"}},
      {"c_rendimiento_gasoducto", Ejemplo::Nacional, {{gasoducto, "rendimiento", "[1| -1e9]"}},
       {"Campo rendimiento"}},
      {"c_vgnl_inf", Ejemplo::Nacional, {{gnl, "VGNL_m3", "inf"}}, {"Campo VGNL_m3 = \"INF\"", "Agenda"}},
      {"c_vgnl_inicial_nan", Ejemplo::Nacional, {{"<+TRegasificadora>", "VGNL_inicial", "nan"}},
       {"Campo VGNL_inicial = \"NAN\""}},
      {"c_sin_pmax_tg", Ejemplo::Nacional, {{"<+TFichaGTer_combinado>", "PMax_TG", std::nullopt}},
       {"Campo PMax_TG = \"0\"", "TGTer_combinado, "}},
      // Runs with nothing to save or nothing to supply ended with every figure 0.
      {"c_guarda_9999", Ejemplo::DosNodos, {{"<+TGlobs>", "fechaGuardaSim", "9999-12-31"}},
       {"Campo fechaGuardaSim", "no guardaría ningún paso"}},
      {"c_capas_vacias", Ejemplo::DosNodos, {{"<+TEscenario_rec>", "capasActivas", "[0| ]"}},
       {"Campo capasActivas = \"[]\"", "no queda ninguna demanda"}},
      {"c_capa_sin_actores", Ejemplo::DosNodos, {{"<+TEscenario_rec>", "capasActivas", "[1| 7]"}},
       {"Campo capasActivas = \"[7]\"", "no queda ninguna demanda"}},
      {"c_sin_demandas", Ejemplo::Renovables, {{"  dems= <+TListDemanda>", "", "<-TListDemanda>;\n", true}},
       {"Campo capasActivas", "no queda ninguna demanda"}},
      // An error line used to end in exit 0.
      {"c_n_nan", Ejemplo::DosNodos, {{"  sums= " + lista, "n", "nan"}}, {"ResolverCampoValor(n,nan)", "kLinea:(411)"}},
      // A 0/1 key taken as true.
      {"c_minutal", Ejemplo::DosNodos, {{"<+TGlobs>", "SalaMinutal", "-1"}}, {"Campo SalaMinutal = \"-1\"", "'-1' no es 0 ni 1"}},
      // Counts a run multiplies its work by.
      {"c_cronicas_opt", Ejemplo::DosNodos, {{"<+TGlobs>", "NCronicasOpt", "1000000000"}},
       {"Campo NCronicasOpt = \"1000000000\"", "entre 0 y 1000"}},
      {"c_iter_opt", Ejemplo::Nacional, {{"<+TGlobs>", "NMAX_ITERACIONESDELPASO_OPT", "1000000"}},
       {"Campo NMAX_ITERACIONESDELPASO_OPT = \"1000000\""}},
      {"c_ndisc", Ejemplo::Nacional, {{"<+THidroConEmbalse>", "NDisc", "100000"}},
       {"Campo NDisc = \"100000\"", "a lo sumo 10000 puntos"}},
      {"c_npac", Ejemplo::Renovables, {{"<+TPronostico>", "NPAC", "1000000000"}},
       {"Campo NPAC = \"1000000000\" (objeto: TPronostico", "entre 0 y 100000"}},
  };
  const fs::path raiz = CarpetaDePruebas() / ("tarvex_claves_" + std::to_string(getpid()));
  fs::create_directories(raiz / "cwd");
  for (const VarianteDeClave& v : variantes) {
    SCOPED_TRACE(v.nombre);
    const std::string sala = CopiaDelEjemplo(v.ejemplo, raiz / v.nombre, v.nombre, v.cambios);
    fs::remove_all(fs::path(CarpetaRunDir()) / v.nombre);
    const Salida s = correr({"sala=" + sala, "escenario=Base", "optimizar=1", "hilos=0"}, raiz / "cwd");
    EXPECT_EQ(s.codigo, 1) << s.out << s.consola;
    for (const std::string& e : v.esperado) EXPECT_NE(s.err.find(e), std::string::npos) << e << "\n" << s.err;
    EXPECT_EQ(s.out.find("CF_VE"), std::string::npos) << s.out;
    EXPECT_TRUE(ArchivosConNoFinitos(fs::path(CarpetaRunDir()) / v.nombre).empty());
    fs::remove_all(fs::path(CarpetaRunDir()) / v.nombre);
  }
  fs::remove_all(raiz);
}

// ---------------------------------------------------------------------------------------------
// Levels and efficiencies of the reservoir plants against each other: an initial level outside
// the sheet in force where it is used, a tailwater above the lake, an efficiency that leaves no
// dispatch feasible. Each is refused with exit 1 before any optimisation, naming the file, the
// key's own line and the key.
// ---------------------------------------------------------------------------------------------

// Line (from 1) of the key in the first block after ancla.
int LineaDeClave(const std::string& t, const std::string& ancla, const std::string& clave) {
  const size_t p = t.find(" " + clave + "= ", t.find(ancla));
  return static_cast<int>(std::count(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(p), '\n')) + 1;
}

TEST(VariantesDeNivelesHidraulicos, CadaUnaSeRechazaNombrandoArchivoLineaYClave) {
  const std::string central = "<+THidroConEmbalse>", ficha = "<+TFichaHidroConEmbalse>";
  const std::string binacional = "<+THidroConEmbalseBinacional>", fichaBinacional = "<+TFichaHidroConEmbalseBinacional>";
  const std::string fueraDeFicha = "la cota inicial debe estar entre hmin = ";
  const std::string rendimiento = "el rendimiento de una central hidráulica debe estar entre 0.01 y 1";
  const std::vector<VarianteDeClave> variantes = {
      {"n_hIni_sobre_hmax", Ejemplo::Renovables, {{central, "hIni", "10000"}},
       {"Campo hIni = \"10000\" (objeto: THidroConEmbalse, ", fueraDeFicha + "40 y hmax = 60"}},
      {"n_hIni_bajo_hmin", Ejemplo::Renovables, {{central, "hIni", "39"}}, {"Campo hIni = \"39\"", fueraDeFicha + "40"}},
      {"n_hIni_menos_10000", Ejemplo::Renovables, {{central, "hIni", "-10000"}}, {"Campo hIni = \"-10000\"", fueraDeFicha}},
      {"n_hIni_bombeo", Ejemplo::Renovables, {{"<+THidroConBombeo>", "hIni", "110.5"}},
       {"Campo hIni = \"110.5\" (objeto: THidroConBombeo, ", fueraDeFicha + "100 y hmax = 110"}},
      {"n_hIni_binacional", Ejemplo::Nacional, {{binacional, "hIni", "60.01"}},
       {"Campo hIni = \"60.01\" (objeto: THidroConEmbalseBinacional, ", fueraDeFicha + "40 y hmax = 60"}},
      {"n_hDescarga", Ejemplo::Renovables, {{ficha, "hDescarga", "60.5"}},
       {"Campo hDescarga = \"60.5\" (objeto: THidroConEmbalse, ", "hmax = 60"}},
      {"n_hDescarga_binacional", Ejemplo::Nacional, {{fichaBinacional, "hDescarga", "61"}},
       {"Campo hDescarga = \"61\" (objeto: THidroConEmbalseBinacional, ", "hmax = 60"}},
      {"n_ren_0", Ejemplo::Renovables, {{ficha, "ren", "0"}}, {"Campo ren = \"0\"", rendimiento}},
      {"n_ren_5e-324", Ejemplo::Renovables, {{ficha, "ren", "5E-324"}}, {"Campo ren = \"4.94", rendimiento}},
      {"n_ren_1e-300", Ejemplo::Renovables, {{ficha, "ren", "1E-300"}}, {"Campo ren = \"1E-300\"", rendimiento}},
      {"n_ren_binacional", Ejemplo::Nacional, {{fichaBinacional, "ren", "1E-300"}},
       {"Campo ren = \"1E-300\" (objeto: THidroConEmbalseBinacional, ", rendimiento}},
  };
  const fs::path raiz = CarpetaDePruebas() / ("tarvex_niveles_" + std::to_string(getpid()));
  fs::create_directories(raiz / "cwd");
  for (const VarianteDeClave& v : variantes) {
    SCOPED_TRACE(v.nombre);
    const std::string sala = CopiaDelEjemplo(v.ejemplo, raiz / v.nombre, v.nombre, v.cambios);
    const CambioDeClave& c = v.cambios.front();
    const std::string lugar = "kLinea:(" + std::to_string(LineaDeClave(LeerTexto(sala), c.ancla, c.clave)) + ") ";
    fs::remove_all(fs::path(CarpetaRunDir()) / v.nombre);
    const Salida s = correr({"sala=" + sala, "escenario=Base", "optimizar=1", "hilos=0"}, raiz / "cwd");
    EXPECT_EQ(s.codigo, 1) << s.out << s.consola;
    for (const std::string& e : v.esperado) EXPECT_NE(s.err.find(e), std::string::npos) << e << "\n" << s.err;
    EXPECT_NE(s.err.find(lugar + "Campo " + c.clave), std::string::npos) << lugar << "\n" << s.err;
    EXPECT_NE(s.err.find("archivo: " + sala + ")"), std::string::npos) << s.err;
    EXPECT_EQ(s.out.find("CF_VE"), std::string::npos) << s.out;
    fs::remove_all(fs::path(CarpetaRunDir()) / v.nombre);
  }
  fs::remove_all(raiz);
}

// A monitor's 0/1 key out of 0 and 1 is refused with the monitors file; a template's digits out of
// range are refused before the workbook is laid out.
TEST(VariantesDeClaves, MonitorYPlantillaConValoresFueraDeRango) {
  const fs::path dir = CarpetaDePruebas() / ("tarvex_claves_mon_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "cwd");
  const std::string sala = corrida_ejemplo::CopiarCaso(kEjemplos + kHidro, dir, "c_monitor_plantilla");
  std::string mon = LeerTexto(kEjemplos + "monitores_hidrotermico.mon");
  corrida_ejemplo::Reemplazar(mon, "enabled= 1;", "enabled= 1e308;");
  EscribirTexto(dir / "m.mon", mon);
  std::string ql3 = LeerTexto(kEjemplos + "resultados_hidrotermico.ql3");
  corrida_ejemplo::Reemplazar(ql3, "\tUSD\t0\t12\t2\t", "\tUSD\t0\t12\t1000000000\t");
  EscribirTexto(dir / "r.ql3", ql3);
  fs::remove_all(fs::path(CarpetaRunDir()) / "c_monitor_plantilla");

  const Salida m = correr({"sala=" + sala, "escenario=Base", "monitores=" + (dir / "m.mon").string()}, dir / "cwd");
  EXPECT_EQ(m.codigo, 1) << m.out;
  EXPECT_NE(m.err.find("Campo enabled = \"1e308\" (archivo: " + (dir / "m.mon").string()), std::string::npos) << m.err;
  EXPECT_NE(m.err.find("no es 0 ni 1"), std::string::npos) << m.err;

  // The results program sits beside the batch program: the run is a process of its own.
  const auto [codigo, salida] = correrConMemoriaLimitada(
      {"sala=" + sala, "escenario=Base", "optimizar=1", "plantilla=" + (dir / "r.ql3").string()}, RLIM_INFINITY,
      dir / "salida.txt");
  EXPECT_EQ(codigo, 1) << salida;
  EXPECT_NE(salida.find("La cantidad de decimales 1000000000 fuera de rango: debe estar entre 0 y 30"), std::string::npos)
      << salida;
  fs::remove_all(fs::path(CarpetaRunDir()) / "c_monitor_plantilla");
  fs::remove_all(dir);
}

// The examples as given: no file of their runs holds a NaN or an infinity.
TEST(VariantesDeClaves, LasCorridasBuenasNoEscribenNoFinitos) {
  const fs::path raiz = CarpetaDePruebas() / ("tarvex_claves_buenas_" + std::to_string(getpid()));
  fs::create_directories(raiz / "cwd");
  for (const auto& [nombre, ejemplo] : {std::pair{"b_dos_nodos", Ejemplo::DosNodos},
                                        std::pair{"b_renovables", Ejemplo::Renovables},
                                        std::pair{"b_nacional", Ejemplo::Nacional}}) {
    SCOPED_TRACE(nombre);
    const std::string sala = CopiaDelEjemplo(ejemplo, raiz / nombre, nombre, {});
    const fs::path salida = fs::path(CarpetaRunDir()) / nombre;
    fs::remove_all(salida);
    const Salida s = correr({"sala=" + sala, "escenario=Base", "optimizar=1", "hilos=0"}, raiz / "cwd");
    ASSERT_EQ(s.codigo, 0) << s.err;
    EXPECT_FALSE(fs::is_empty(salida));
    const std::vector<std::string> malos = ArchivosConNoFinitos(salida);
    EXPECT_TRUE(malos.empty()) << malos.front();
    fs::remove_all(salida);
  }
  fs::remove_all(raiz);
}

// ---- Keys refused once the case is loaded, named with the case file and the key's line.
TEST(VariantesDeClaves, LasRechazadasTrasLaCargaNombranArchivoYLinea) {
  const fs::path raiz = CarpetaDePruebas() / ("tarvex_claves_linea_" + std::to_string(getpid()));
  fs::create_directories(raiz / "cwd");
  const std::vector<std::tuple<std::string, Ejemplo, CambioDeClave, std::string>> variantes = {
      {"l_nodoA_nulo", Ejemplo::DosNodos, {"<+TArco>", "nodoA", "<?.?>"}, "el actor necesita sus dos nodos"},
      {"l_ndisc", Ejemplo::Nacional, {"<+THidroConEmbalse>", "NDisc", "100000"}, "a lo sumo 10000 puntos"},
  };
  for (const auto& [nombre, ejemplo, cambio, razon] : variantes) {
    SCOPED_TRACE(nombre);
    const std::string sala = CopiaDelEjemplo(ejemplo, raiz / nombre, nombre, {cambio});
    const std::string t = LeerTexto(sala);
    const size_t p = t.find(" " + cambio.clave + "= ", t.find(cambio.ancla));
    const int linea = 1 + static_cast<int>(std::count(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(p), '\n'));
    fs::remove_all(fs::path(CarpetaRunDir()) / nombre);
    const Salida s = correr({"sala=" + sala, "escenario=Base", "optimizar=1", "hilos=0"}, raiz / "cwd");
    EXPECT_EQ(s.codigo, 1) << s.out << s.consola;
    EXPECT_NE(s.err.find(razon + " (archivo: " + sala + ", línea: " + std::to_string(linea) + ")"), std::string::npos)
        << s.err;
    fs::remove_all(fs::path(CarpetaRunDir()) / nombre);
  }
  fs::remove_all(raiz);
}
// ---- end of keys refused once the case is loaded

}  // namespace
