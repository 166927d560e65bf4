/*
 * Tests the globals of a run, built either by the constructor through crear or from text through
 * archivo and leer. The first tests cover the file keys across versions and the rejected
 * durations; the rest cover step length, calendar, events, random streams, the hourly profile and
 * the tables per state point. Several operations depend on earlier ones: the hours per block must
 * be computed before hours are assigned or drawn, and the sizes must be set before the tables are
 * dimensioned. Tables may be shared between globals, so some tests check who keeps them alive.
 */
#include "model/uglobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/uVarDefs.h"
#include "model/uescenario_rec.h"
#include "tests/texto_cosa.h"
#include "tests/mensaje_de.h"

namespace {

// Holds no data of its own; it registers the classes so that text naming them can be read.
class Globs : public ::testing::Test {
 protected:
  void SetUp() override {
    uglobs_Inicializar();
    uescenario_rec_Inicializar();
  }
};

// Midnight of a civil date as a day number. Adding a fraction gives the hour: 13.0 / 24 is 13:00.
NReal dia(int a, int m, int d) { return static_cast<NReal>(DiaDeFechaCivil(a, m, d)); }
std::unique_ptr<TFecha> fecha(NReal dt) { return std::make_unique<TFecha>(dt); }

// A case built without a file: optimisation and simulation over the same year unless given.
std::unique_ptr<TGlobs> crear(const TDAofNReal& durpos, NReal iniSim = dia(2024, 1, 1),
                              NReal iniOpt = dia(2024, 1, 1)) {
  // Both runs end on 2025-01-01 and the saving date is 0. With the default starts the horizon is
  // the leap year 2024, 366 days.
  return std::make_unique<TGlobs>("globs", 0, fecha(iniSim), fecha(dia(2025, 1, 1)), fecha(0.0), fecha(iniOpt),
                                  fecha(dia(2025, 1, 1)), durpos);
}

// Wraps the keys in a complete object. The version in the header decides which keys the reader
// looks for and how it upgrades them.
std::string archivo(int version, const std::string& cuerpo) {
  return "VERSION=" + std::to_string(version) + "\n_= <+TGlobs>\n" + cuerpo + "<-TGlobs>;\n";
}

// Errors while reading reach the caller as exceptions, and the name "globs.txt" given here is the
// one their messages must quote.
std::unique_ptr<TGlobs> leer(const std::string& texto, int32_t idHilo = 0) {
  TArchiTexto r(std::make_unique<std::istringstream>(texto), "globs.txt", idHilo, nullptr);
  r.avisosEnConsola = false;
  std::unique_ptr<TGlobs> g;
  r.ReadCosa("_", g);
  return g;
}

// ---------------------------------------------------------------------------------------------
// Keys, versions and upgrades
// ---------------------------------------------------------------------------------------------

TEST_F(Globs, EscribeLasClavesVigentesEnOrdenYSeReleeIgual) {
  auto g = crear({8, 8, 8});
  // Run defaults of a case built without a file.
  EXPECT_TRUE(g->PostesMonotonos && g->SortearOpt && g->RestarUtilidadesDelCostoFuturo && g->CAR_CVaR &&
              g->publicarSoloVariablesUsadasEnQuoral3);
  EXPECT_FALSE(g->SalaMinutal || g->Deterministico || g->usar_CAR || g->flg_ReservaRotante ||
               g->ObligarDisponibilidad_1_Sim || g->ObligarDisponibilidad_1_Opt);
  EXPECT_EQ(g->NMAX_ITERACIONESDELPASO_SIM, 4);
  EXPECT_EQ(g->semilla_inicial_opt, 31);
  EXPECT_DOUBLE_EQ(g->DurPaso_minutos, 10.0);
  EXPECT_DOUBLE_EQ(g->husoHorario_UTC, -3.0);
  // These values differ from the defaults, so a key that is not written or not read changes the
  // comparison further down.
  g->tasaDeActualizacion = 0.1;
  g->NCronicasOpt = 5;
  g->ObligarDisponibilidad_1_Sim = true;
  g->husoHorario_UTC = -4.5;
  g->iteracion_flucar_Archivo_Flucar = "red.txt";

  std::vector<std::string> claves;
  for (const auto& [clave, texto] : g->Textos()) claves.push_back(clave);
  // The order is part of the file format; the inherited keys come before those of the class.
  const std::vector<std::string> esperadas = {
      "capa", "nb_nid", "nb_nid_version", "nb_flg_nubeseable", "nombre", "NPostes", "fechaIniSim", "fechaFinSim",
      "fechaGuardaSim", "fechaIniOpt", "fechaFinOpt", "durpos", "SalaMinutal", "DurPaso_minutos",
      "tasaDeActualizacion", "NCronicasSim", "NCronicasOpt", "semilla_inicial_sim", "semilla_inicial_opt",
      "ObligarDisponibilidad_1_Sim", "ObligarDisponibilidad_1_Opt", "ObligarInicioCronicaIncierto_1_Sim",
      "Deterministico", "SortearOpt", "PostesMonotonos", "NMAX_ITERACIONESDELPASO_OPT",
      "NMAX_ITERACIONESDELPASO_SIM", "usar_CAR", "NDiscHistoCF", "probLimiteRiesgo", "CAR", "CAR_CVaR",
      "Calcular_EmisionesCO2", "FactorEmisiones_MargenOperativoTipo", "FactorEmisiones_ProyectoEolicoSolar",
      "iteracion_flucar_Archivo_Flucar", "iteracion_flucar_modificar_rendimiento",
      "iteracion_flucar_modificar_capacidad", "iteracion_flucar_modificar_peaje", "RestarUtilidadesDelCostoFuturo",
      "publicarSoloVariablesUsadasEnQuoral3", "flg_ReservaRotante", "husoHorario_UTC"};
  EXPECT_EQ(claves, esperadas);

  // Read for thread 2, to see that the number reaches the object although the text does not carry
  // it.
  auto r = leer(textoDe(*g), 2);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(textoDe(*r), textoDe(*g));
  EXPECT_EQ(r->idHilo, 2);
  EXPECT_EQ(r->durpos, (TDAofNReal{8, 8, 8}));
  EXPECT_DOUBLE_EQ(r->fechaIniOpt->dt, dia(2024, 1, 1));
  EXPECT_TRUE(r->ObligarDisponibilidad_1_Sim);
  EXPECT_DOUBLE_EQ(r->husoHorario_UTC, -4.5);
  // State and step are not among the keys: an object just read starts unprepared, at step 1.
  EXPECT_EQ(r->estado, CES_SIN_PREPARAR);
  EXPECT_EQ(r->kpaso_, 1);
  ASSERT_NE(r->actualizadorFichas, nullptr);
  // The updater has to point back to the new object, not to the one that was written.
  EXPECT_EQ(r->actualizadorFichas->globs, r.get());
  ASSERT_NE(r->madreUniforme, nullptr);
  // The label fixes the generator's seed, so it must be the same for the same class and name, or a
  // reread case would draw other numbers.
  EXPECT_EQ(r->madreUniforme->etiqueta, r->hashClaseYNombre());
  EXPECT_EQ(r->madresUniformes->multSemilla, 10000);
  // The tables are sized on loading: one entry per block, and one per hour of the 24-hour step.
  EXPECT_EQ(r->horaSorteadaDelPoste.size(), 3u);
  EXPECT_EQ(r->posteDeHora.size(), 24u);
}

TEST_F(Globs, ArchivosViejosSeActualizan) {
  // Before version 25 one horizon serves both runs, dates are day-first, and the iteration limits
  // and risk options take their legacy values.
  auto v24 = leer(archivo(24,
                          "nombre= globs;\nNPostes= 2;\nfechaIni= 01/03/2020;\nfechaFin= 01/03/2021;\n"
                          "fechaIniOpt= 0;\nfechaFinOpt= 0;\ndurpos= [2| 10, 14];\n"
                          "NMAX_ITERACIONESDELPASO_SIM= 9;\nObligarDisponibilidad_1= 1;\n"));
  ASSERT_NE(v24, nullptr);
  // The optimisation dates are 0 in this file and take the single horizon. Dates that are not 0
  // are kept, as the rows of the next test show with 2018 and 2023.
  for (const TFecha* f : {v24->fechaIniSim.get(), v24->fechaIniOpt.get()}) EXPECT_DOUBLE_EQ(f->dt, dia(2020, 3, 1));
  for (const TFecha* f : {v24->fechaFinSim.get(), v24->fechaFinOpt.get()}) EXPECT_DOUBLE_EQ(f->dt, dia(2021, 3, 1));
  // Two equal dates but two objects: a shared one would move both horizons when either is changed.
  EXPECT_NE(v24->fechaIniSim.get(), v24->fechaIniOpt.get());
  // The 9 in the file is discarded; files this old get 4 iterations for simulation and 0 for
  // optimisation.
  EXPECT_EQ(v24->NMAX_ITERACIONESDELPASO_SIM, 4);
  EXPECT_EQ(v24->NMAX_ITERACIONESDELPASO_OPT, 0);
  // The key is newer than the file, yet the date object must exist, because other code can then
  // read it without a null test.
  ASSERT_NE(v24->fechaGuardaSim, nullptr);
  EXPECT_DOUBLE_EQ(v24->fechaGuardaSim->dt, 0.0);
  // Comes from the old key ObligarDisponibilidad_1, which applied to simulations.
  EXPECT_TRUE(v24->ObligarDisponibilidad_1_Sim);
  // Keys newer than the file take their default texts over the values set before reading.
  EXPECT_EQ(v24->semilla_inicial_opt, 31);
  // The constructor leaves this option on. An old file turns it off, so its results do not change
  // meaning when loaded.
  EXPECT_FALSE(v24->CAR_CVaR);
  EXPECT_DOUBLE_EQ(v24->DurPaso_minutos, 0.0);
  EXPECT_DOUBLE_EQ(v24->husoHorario_UTC, -3.0);
  EXPECT_DOUBLE_EQ(v24->HorasDelPaso, 24.0);

  // The full-availability key of simulations was renamed in version 87.
  struct Caso {
    int version;
    std::string claves;
    bool obligarSim;
  };
  // A key outside its versions is ignored and not taken as a synonym: the new name in version 86
  // and the old name in version 87 both leave the flag off.
  const std::vector<Caso> casos = {
      {86, "ObligarDisponibilidad_1= 1;\n", true},
      {86, "ObligarDisponibilidad_1_Sim= 1;\n", false},
      {87, "ObligarDisponibilidad_1_Sim= 1;\n", true},
      {87, "ObligarDisponibilidad_1= 1;\n", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.version) + " " + c.claves);
    auto g = leer(archivo(c.version, "nombre= globs;\nNPostes= 1;\nfechaIniSim= 2020-01-01;\nfechaFinSim= 2021-01-01;\n"
                                     "fechaIniOpt= 2020-01-01;\nfechaFinOpt= 2021-01-01;\ndurpos= [1| 24];\n" +
                                         c.claves));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ObligarDisponibilidad_1_Sim, c.obligarSim);
  }
}

TEST_F(Globs, CadaClaveSeLeeDesdeSuVersionYAntesTomaSuDefecto) {
  // Every key in file order with its versions [desde, hasta), a value that is not its default and
  // the text it shows when the file is too old to have it (its default, or the upgrade's value).
  // Legacy keys and the blocks (changed by the minute option) are written but not compared.
  // The inherited keys come first.
  struct Clave {
    const char* nombre;
    // Half-open interval, with hasta = 0 for a key still in use. The key nid, 167 to 169, is
    // present in versions 167 and 168.
    int desde, hasta;
    const char* valor;
    // For keys present since version 0 this repeats the value, because they are found in every
    // version tested.
    const char* siFalta;  // nullptr: not compared
  };
  // The optimisation starts in 2018, before either simulation start, since a simulation that
  // begins earlier than the optimisation is refused on loading.
  const std::vector<Clave> claves = {
      {"capa", 91, 0, "2", "0"},
      {"nid", 167, 169, "0", nullptr},
      {"nid_version", 167, 169, "0", nullptr},
      {"flg_nubeseable", 167, 169, "0", nullptr},
      {"nb_nid", 169, 0, "3", "0"},
      {"nb_nid_version", 169, 0, "4", "0"},
      {"nb_flg_nubeseable", 169, 0, "1", "0"},
      {"nombre", 0, 0, "globs", "globs"},
      {"NPostes", 0, 0, "1", nullptr},
      {"fechaIni", 0, 25, "2019-01-01", nullptr},
      {"fechaFin", 0, 25, "2022-01-01", nullptr},
      {"fechaIniSim", 25, 0, "2020-01-01", "2019-01-01"},
      {"fechaFinSim", 25, 0, "2021-01-01", "2022-01-01"},
      {"fechaGuardaSim", 102, 0, "2020-02-01", "1899-12-30"},
      {"fechaIniOpt", 0, 0, "2018-01-01", "2018-01-01"},
      {"fechaFinOpt", 0, 0, "2023-01-01", "2023-01-01"},
      {"durpos", 0, 0, "[1| 24]", nullptr},
      {"SalaMinutal", 104, 0, "1", "0"},
      {"DurPaso_minutos", 104, 0, "30", "0"},
      {"tasaDeActualizacion", 0, 0, "0.1", "0.1"},
      {"NCronicasSim", 0, 0, "5", "5"},
      {"NCronicasOpt", 0, 0, "6", "6"},
      {"semilla_inicial_sim", 99, 0, "7", "31"},
      {"semilla_inicial_opt", 99, 0, "8", "31"},
      {"ObligarDisponibilidad_1_Sim", 87, 0, "1", "0"},
      {"ObligarDisponibilidad_1", 0, 87, "0", nullptr},
      {"ObligarDisponibilidad_1_Opt", 0, 0, "1", "1"},
      {"ObligarInicioCronicaIncierto_1_Sim", 101, 0, "1", "0"},
      {"Deterministico", 88, 0, "1", "0"},
      {"SortearOpt", 0, 0, "1", "1"},
      {"PostesMonotonos", 0, 0, "1", "1"},
      {"NMAX_ITERACIONESDELPASO_OPT", 0, 0, "9", "9"},
      {"NMAX_ITERACIONESDELPASO_SIM", 0, 0, "11", "11"},
      {"usar_CAR", 99, 0, "1", "0"},
      {"NDiscHistoCF", 99, 0, "12", "0"},
      {"probLimiteRiesgo", 99, 0, "0.2", "0"},
      {"CAR", 99, 0, "0.3", "0"},
      {"CAR_CVaR", 97, 0, "1", "0"},
      {"Calcular_EmisionesCO2", 63, 0, "1", "0"},
      {"FactorEmisiones_MargenOperativoTipo", 68, 0, "2", "0"},
      {"FactorEmisiones_ProyectoEolicoSolar", 68, 0, "1", "0"},
      {"iteracion_flucar_Archivo_Flucar", 74, 0, "red.txt", ""},
      {"iteracion_flucar_modificar_rendimiento", 74, 0, "1", "0"},
      {"iteracion_flucar_modificar_capacidad", 74, 0, "1", "0"},
      {"iteracion_flucar_modificar_peaje", 74, 0, "1", "0"},
      {"RestarUtilidadesDelCostoFuturo", 64, 0, "1", "0"},
      {"publicarSoloVariablesUsadasEnQuoral3", 108, 0, "1", "0"},
      {"flg_ReservaRotante", 130, 0, "1", "0"},
      {"husoHorario_UTC", 148, 0, "-4.5", "-3"},
  };
  auto enVersion = [](const Clave& c, int v) { return c.desde <= v && (c.hasta == 0 || v < c.hasta); };
  std::vector<int> versiones = {170};
  // Tests both sides of each change: nid adds 166, 167, 168 and 169. Keys without an end also add
  // version 0. Keys that begin at 0 are skipped, but their ends, 25 and 87, come in as the
  // beginnings of other keys.
  for (const auto& c : claves)
    for (int v : {c.desde - 1, c.desde, c.hasta - 1, c.hasta})
      if (v >= 0 && c.desde > 0) versiones.push_back(v);
  std::sort(versiones.begin(), versiones.end());
  versiones.erase(std::unique(versiones.begin(), versiones.end()), versiones.end());

  for (int v : versiones) {
    SCOPED_TRACE("VERSION=" + std::to_string(v));
    std::string cuerpo;
    // Writes just the keys this version had, in file order, so the reader should find nothing
    // unexpected.
    for (const auto& c : claves) {
      if (!enVersion(c, v)) continue;
      std::string valor = c.valor;
      // Dates are recognised by ten characters with a dash in the fifth place: "2022-01-01"
      // becomes "01/01/2022".
      if (v < 46 && valor.size() == 10 && valor[4] == '-')  // older files write dates day first
        valor = valor.substr(8, 2) + "/" + valor.substr(5, 2) + "/" + valor.substr(0, 4);
      cuerpo += std::string(c.nombre) + "= " + valor + ";\n";
    }
    // Does not use leer, because the reader's list of warnings is examined after the read.
    TArchiTexto r(std::make_unique<std::istringstream>(archivo(v, cuerpo)), "globs.txt", 0, nullptr);
    r.avisosEnConsola = false;
    std::unique_ptr<TGlobs> g;
    r.ReadCosa("_", g);
    ASSERT_NE(g, nullptr);
    // A warning means that the table and the reader disagree about a key. front() is evaluated
    // only if the expectation fails, when the list is not empty.
    EXPECT_TRUE(r.avisos.empty()) << r.avisos.front();

    // Compares the written texts rather than the fields, so a single loop covers numbers, dates
    // and names.
    std::map<std::string, std::string> textos;
    for (const auto& [clave, texto] : g->Textos()) textos[clave] = texto;
    for (const auto& c : claves) {
      if (c.siFalta == nullptr) continue;
      std::string esperado = enVersion(c, v) ? c.valor : c.siFalta;
      // Files older than the split horizons get the legacy iteration limits.
      if (v < 25 && std::string(c.nombre) == "NMAX_ITERACIONESDELPASO_OPT") esperado = "0";
      if (v < 25 && std::string(c.nombre) == "NMAX_ITERACIONESDELPASO_SIM") esperado = "4";
      EXPECT_EQ(textos[c.nombre], esperado) << c.nombre;
    }
    // From version 104 the file turns on the minute option with 30 minutes, half an hour; before
    // that the single block of 24 hours sets the step.
    EXPECT_DOUBLE_EQ(g->HorasDelPaso, v >= 104 ? 0.5 : 24.0);
  }
}

TEST_F(Globs, DuracionesInvalidasSeRechazanNombrandoLaClave) {
  const std::string fechas =
      "nombre= globs;\nfechaIniSim= 2020-01-01;\nfechaFinSim= 2021-01-01;\nfechaIniOpt= 2020-01-01;\n"
      "fechaFinOpt= 2021-01-01;\n";
  struct Caso {
    std::string claves;
    // Fragment the message must contain, so that the user learns which key to correct.
    std::string clave;
  };
  // Block positions in messages count from 1, so durpos[2] is the second block. The shortest step
  // is one second: 0.0001 hours is 0.36 s and is refused. The longest is 2 x 366 days = 17568
  // hours = 1054080 minutes. The last sum overflows to infinity and must be refused like any other
  // excess.
  const std::vector<Caso> casos = {
      {"NPostes= 3;\ndurpos= [2| 10, 14];\n", "no coincide con la cantidad de elementos de durpos"},
      {"NPostes= 0;\ndurpos= [0| ];\n", "NPostes = 0"},
      {"NPostes= 2;\ndurpos= [2| 24, 0];\n", "durpos[2] = 0"},
      {"NPostes= 2;\ndurpos= [2| 24, -1];\n", "durpos[2] = -1"},
      {"NPostes= 1;\ndurpos= [1| 0.0001];\n", "al menos un segundo"},
      {"NPostes= 1;\ndurpos= [1| 24];\nSalaMinutal= 1;\nDurPaso_minutos= 0;\n", "DurPaso_minutos = 0"},
      // The hour tables follow the step's length: at most two leap years.
      {"NPostes= 1;\ndurpos= [1| 24];\nSalaMinutal= 1;\nDurPaso_minutos= 1e13;\n",
       "DurPaso_minutos = 1E13, el paso no puede durar más de 1054080 minutos"},
      {"NPostes= 1;\ndurpos= [1| 24];\nSalaMinutal= 1;\nDurPaso_minutos= 1e24;\n", "DurPaso_minutos = 1E24"},
      {"NPostes= 1;\ndurpos= [1| 24];\nSalaMinutal= 1;\nDurPaso_minutos= 1054081;\n", "DurPaso_minutos = 1054081"},
      {"NPostes= 1;\ndurpos= [1| 6e10];\n", "durpos suma 6E10 horas, el paso no puede durar más de 17568 horas"},
      {"NPostes= 2;\ndurpos= [2| 1e308, 1e308];\n", "durpos suma INF horas"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.claves);
    const std::string m = mensajeDe([&] { leer(archivo(170, fechas + c.claves)); });
    EXPECT_NE(m.find(c.clave), std::string::npos) << m;
    EXPECT_NE(m.find("(archivo: globs.txt)"), std::string::npos) << m;
  }
  // Steps counted between the two start dates must fit an integer.
  const std::string lejos = mensajeDe([&] {
    // Steps of 0.02 minutes last 1.2 seconds, and nearly ten thousand years of them make about
    // 2.6E11, far beyond the 2.1E9 that a 32-bit integer holds.
    leer(archivo(170, "nombre= globs;\nfechaIniSim= 9999-01-01;\nfechaFinSim= 9999-02-01;\nfechaIniOpt= 0001-01-01;\n"
                      "fechaFinOpt= 9999-02-01;\nNPostes= 1;\ndurpos= [1| 24];\nSalaMinutal= 1;\n"
                      "DurPaso_minutos= 0.02;\n"));
  });
  EXPECT_NE(lejos.find("de fechaIniOpt a fechaIniSim hay 2.62921968E11 pasos"), std::string::npos) << lejos;
  EXPECT_NE(lejos.find("(archivo: globs.txt)"), std::string::npos) << lejos;
  // The longest step loads.
  auto largo = leer(archivo(170, fechas + "NPostes= 1;\ndurpos= [1| 24];\nSalaMinutal= 1;\nDurPaso_minutos= 1054080;\n"));
  // The limit itself is accepted; one minute more is refused in the cases above.
  EXPECT_DOUBLE_EQ(largo->HorasDelPaso, 17568.0);
  // The constructor applies the same checks as reading, so a case built in code cannot skip them.
  EXPECT_NE(mensajeDe([] { crear({}); }).find("NPostes = 0"), std::string::npos);
  EXPECT_NE(mensajeDe([] { crear({5, 0}); }).find("durpos[2]"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Step length, offsets and steps
// ---------------------------------------------------------------------------------------------

TEST_F(Globs, DuracionDelPaso) {
  auto g = crear({8, 8, 8});
  EXPECT_DOUBLE_EQ(g->HorasDelPaso, 24.0);
  EXPECT_DOUBLE_EQ(g->durPasoDias, 1.0);
  EXPECT_EQ(g->SegundosDelPaso, 86400);
  EXPECT_DOUBLE_EQ(g->invSegundosDelPaso, 1.0 / 86400);
  EXPECT_DOUBLE_EQ(g->invHorasDelPaso, 1.0 / 24);
  // Exact comparison is fine here, because 1 / 8 is exact in binary.
  EXPECT_EQ(g->invDurPos, (TDAofNReal{0.125, 0.125, 0.125}));
  EXPECT_EQ(g->NPasosOpt(), 366);
  EXPECT_DOUBLE_EQ(g->FechaFinDelPaso->dt, dia(2024, 1, 2));

  // A minute case replaces the blocks by one block of the given minutes.
  auto m = leer(archivo(170,
                        "nombre= globs;\nNPostes= 2;\nfechaIniSim= 2020-01-01;\nfechaFinSim= 2020-01-02;\n"
                        "fechaIniOpt= 2020-01-01;\nfechaFinOpt= 2020-01-02;\ndurpos= [2| 10, 14];\n"
                        "SalaMinutal= 1;\nDurPaso_minutos= 10;\n"));
  ASSERT_NE(m, nullptr);
  // The file asks for two blocks; the minute option discards them along with their durations of 10
  // and 14 hours.
  EXPECT_EQ(m->NPostes, 1);
  ASSERT_EQ(m->durpos.size(), 1u);
  EXPECT_DOUBLE_EQ(m->durpos[0], 1.0 / 6.0);
  EXPECT_EQ(m->SegundosDelPaso, 600);
  // One day of 1440 minutes in steps of 10.
  EXPECT_EQ(m->NPasosSim(), 144);
  // A sixth of an hour still takes one hour slot, so the hourly tables are never empty for a short
  // step.
  EXPECT_EQ(m->posteDeHora.size(), 1u);

  // Weekly steps at 10 % a year.
  auto w = crear({168});
  w->tasaDeActualizacion = 0.1;
  // The annual rate is applied to the fraction of a year of 8760 hours that the step lasts.
  EXPECT_DOUBLE_EQ(w->CalcularFActPaso(), std::pow(1.1, -168.0 / 8760.0));
  // 366 / 7 = 52.3, and the incomplete last week is not counted.
  EXPECT_EQ(w->NPasosSim(), 52);
  w->NCronicasOpt = 4;
  EXPECT_DOUBLE_EQ(w->CalcularPesoSorteo(), 0.25);
  w->NCronicasOpt = 0;
  // With no chronicles the weight is 0 and not the result of a division by zero.
  EXPECT_DOUBLE_EQ(w->CalcularPesoSorteo(), 0.0);
}

TEST_F(Globs, DesplazamientoEntreSimulacionYOptimizacion) {
  const NReal opt = dia(2024, 1, 1);
  auto g = crear({24}, opt + 10, opt);
  // Steps from the optimisation start to the simulation start. SetPaso uses it to find the
  // optimisation step that matches a simulation step.
  EXPECT_EQ(g->dPasosSimOpt, 10);
  // Outside optimisation the step counts from the simulation start: step 1 is ten days after the
  // optimisation start, so it matches optimisation step 1 + 10 = 11.
  g->SetPaso(1);
  EXPECT_EQ(g->kpaso_, 1);
  EXPECT_EQ(g->kPasoOpt, 11);
  EXPECT_DOUBLE_EQ(g->FechaInicioDelPaso->dt, opt + 10);
  // While optimising, both counters are the same and dates count from the optimisation start: step
  // 3 begins two days after it.
  g->estado = CES_OPTIMIZANDO;
  g->SetPaso(3);
  EXPECT_EQ(g->kpaso_, 3);
  EXPECT_EQ(g->kPasoOpt, 3);
  EXPECT_DOUBLE_EQ(g->FechaInicioDelPaso->dt, opt + 2);

  // Rounded to the nearest step, truncated toward zero: 1.4 days early is step 0, 1.5 is an error.
  EXPECT_EQ(crear({24}, opt - 1.4, opt)->dPasosSimOpt, 0);
  // The two values lie on either side of the limit: -1.4 + 0.5 = -0.9 is cut to 0, whereas -1.5 +
  // 0.5 = -1 is a whole step early.
  EXPECT_EQ(mensajeDe([&] { crear({24}, opt - 1.5, opt); }), "Error, FechaIniSim < FechaIniOpt");
  // The same check runs when a file is loaded, here with a simulation two days early.
  const std::string texto = archivo(170,
                                    "nombre= globs;\nNPostes= 1;\nfechaIniSim= 2019-12-30;\nfechaFinSim= 2021-01-01;\n"
                                    "fechaIniOpt= 2020-01-01;\nfechaFinOpt= 2021-01-01;\ndurpos= [1| 24];\n");
  EXPECT_NE(mensajeDe([&] { leer(texto); }).find("Error, FechaIniSim < FechaIniOpt"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Calendar of the step
// ---------------------------------------------------------------------------------------------

TEST_F(Globs, CalendarioDelPaso) {
  auto g = crear({24});
  struct Caso {
    NReal t;
    // Weekdays run from 1 for Sunday to 7 for Saturday. The day type is 0 for a weekday, 1 for
    // Saturday and 2 for Sunday. Hours count from 0, days and weeks from 1.
    int anio, mes, dia, semana, diaDelAnio, diaSemana, tipo, horaDia, horaAnio;
  };
  // 6 January at 13:00 is hour 5 x 24 + 13 = 133 of the year, since five whole days have passed.
  // The last day falls in week 52 both in a year of 365 days and in one of 366; there is no week
  // 53.
  const std::vector<Caso> casos = {
      {dia(2024, 1, 1), 2024, 1, 1, 1, 1, 2, 0, 0, 0},                             // Monday
      {dia(2024, 1, 6) + 13.0 / 24, 2024, 1, 6, 1, 6, 7, 1, 13, 5 * 24 + 13},       // Saturday
      {dia(2024, 1, 9), 2024, 1, 9, 2, 9, 3, 0, 0, 8 * 24},                        // week 2 from day 8.04
      {dia(2023, 12, 31) + 23.0 / 24, 2023, 12, 31, 52, 365, 1, 2, 23, 8759},       // Sunday
      {dia(2024, 12, 31), 2024, 12, 31, 52, 366, 3, 0, 0, 365 * 24},               // leap year
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(DateTimeToStrFecha(c.t));
    // Takes a date directly, without a step number, so dates outside the case's horizon can be
    // tested as well.
    g->CalcularCalendarioDelPaso(TFecha(c.t));
    EXPECT_DOUBLE_EQ(g->FechaInicioDelPaso->dt, c.t);
    EXPECT_DOUBLE_EQ(g->FechaFinDelPaso->dt, c.t + 1.0);
    EXPECT_EQ(g->anio, c.anio);
    EXPECT_DOUBLE_EQ(g->dtInicioDelAnio, dia(c.anio, 1, 1));
    EXPECT_EQ(g->mes, c.mes);
    EXPECT_EQ(g->dia, c.dia);
    EXPECT_EQ(g->semanaDelAnio, c.semana);
    EXPECT_EQ(g->diaDelAnio, c.diaDelAnio);
    EXPECT_EQ(g->diaDeLaSemana, c.diaSemana);
    EXPECT_EQ(g->tipoDeDiaDelPaso, c.tipo);
    EXPECT_EQ(g->horaDelDiaDelPaso, c.horaDia);
    EXPECT_EQ(g->horaDelAnio, c.horaAnio);
  }

  // Hourly steps over a whole leap year: every step lands on its own hour even though
  // k × (1/24) days is not exact in binary.
  auto h = crear({1});
  h->estado = CES_OPTIMIZANDO;
  const int32_t n = h->NPasosOpt();
  // 366 x 24 hours. Stopping here if it differs keeps the loop below from testing the wrong range.
  ASSERT_EQ(n, 8784);
  for (int32_t k = 1; k <= n; ++k) {
    h->SetPaso(k);
    // Steps count from 1 and hours from 0. A start date a hair below the hour would cut to the
    // hour before and fail here.
    ASSERT_EQ(h->horaDelAnio, k - 1) << "paso " << k;
    ASSERT_EQ(h->horaDelDiaDelPaso, (k - 1) % 24) << "paso " << k;
    ASSERT_EQ(h->diaDelAnio, (k - 1) / 24 + 1) << "paso " << k;
  }
  h->SetPaso(n + 1);  // the first hour of the next year starts its calendar again
  EXPECT_EQ(h->anio, 2025);
  EXPECT_DOUBLE_EQ(h->dtInicioDelAnio, dia(2025, 1, 1));
  EXPECT_EQ(h->diaDelAnio, 1);
  EXPECT_EQ(h->semanaDelAnio, 1);
  EXPECT_EQ(h->horaDelAnio, 0);
}

// ---------------------------------------------------------------------------------------------
// Events, alerts, seeds and the other operations
// ---------------------------------------------------------------------------------------------

TEST_F(Globs, CadaEventoLlamaASusSuscriptores) {
  auto g = crear({24});
  std::vector<int32_t> recibidos;
  std::vector<TCentralEventos::TSuscripcion> ids;
  // One subscriber per event, and ids is indexed by event number. The lambda copies e, because the
  // loop variable changes, and refers to recibidos, which outlives the calls.
  for (int32_t e = 0; e < CANTIDAD_EVENTOS_OPT_SIM; ++e)
    ids.push_back(g->eventos.Suscribir(static_cast<TEventoOptSim>(e), [&recibidos, e, &g](TGlobs* sender) {
      EXPECT_EQ(sender, g.get());
      recibidos.push_back(e);
    }));
  // Fires in the opposite order to the subscriptions, so the list shows that each event reached
  // its own subscriber.
  for (int32_t e = CANTIDAD_EVENTOS_OPT_SIM - 1; e >= 0; --e) g->LanzarEvento(static_cast<TEventoOptSim>(e));
  EXPECT_EQ(recibidos, (std::vector<int32_t>{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));

  // Two subscribers of one event, in subscription order; one leaves, the other stays.
  recibidos.clear();
  const auto otro = g->eventos.Suscribir(E_Sim_FinPaso, [&](TGlobs*) { recibidos.push_back(100); });
  g->LanzarEvento(E_Sim_FinPaso);
  g->eventos.Desuscribir(ids[E_Sim_FinPaso]);
  g->LanzarEvento(E_Sim_FinPaso);
  g->eventos.Desuscribir(ids[E_Sim_FinPaso]);  // twice: nothing
  // The first firing reaches both subscribers and the second only the one that stayed.
  EXPECT_EQ(recibidos, (std::vector<int32_t>{E_Sim_FinPaso, 100, 100}));
  EXPECT_EQ(g->eventos.Suscriptores(E_Sim_FinPaso), 1);
  g->eventos.Desuscribir(otro);

  // A subscriber that leaves while the event is fired, taking another one with it: neither runs again,
  // and the one after them still runs this time.
  recibidos.clear();
  // Declared beforehand and captured by reference, because each number is known only when
  // Suscribir returns, after the lambda has been made.
  TCentralEventos::TSuscripcion primero = 0, segundo = 0;
  primero = g->eventos.Suscribir(E_Sim_Fin, [&](TGlobs*) {
    recibidos.push_back(1);
    g->eventos.Desuscribir(primero);
    g->eventos.Desuscribir(segundo);
  });
  segundo = g->eventos.Suscribir(E_Sim_Fin, [&](TGlobs*) { recibidos.push_back(2); });
  const auto tercero = g->eventos.Suscribir(E_Sim_Fin, [&](TGlobs*) { recibidos.push_back(3); });
  // Removes the subscriber left over from the first loop, so that the three new ones are alone on
  // this event.
  g->eventos.Desuscribir(ids[E_Sim_Fin]);
  g->LanzarEvento(E_Sim_Fin);
  g->LanzarEvento(E_Sim_Fin);
  // The first firing records 1 and 3, as subscriber 2 was removed before its turn; the second
  // records 3 alone.
  EXPECT_EQ(recibidos, (std::vector<int32_t>{1, 3, 3}));
  EXPECT_EQ(g->eventos.Suscriptores(E_Sim_Fin), 1);
  g->eventos.Desuscribir(tercero);

  // A subscriber that subscribes others while the event is fired keeps running on what it captured
  // (small captures live inside the hub's entry); the new ones wait for the next firing.
  recibidos.clear();
  g->eventos.Desuscribir(ids[E_Opt_Fin]);
  g->eventos.Suscribir(E_Opt_Fin, [&recibidos, &g](TGlobs*) {
    // Acts only the first time. On the second firing recibidos already holds the 1, so no further
    // subscribers are added.
    if (!recibidos.empty()) return;
    for (int32_t k = 0; k < 9; ++k) g->eventos.Suscribir(E_Opt_Fin, [&recibidos, k](TGlobs*) { recibidos.push_back(10 + k); });
    recibidos.push_back(1);
  });
  g->LanzarEvento(E_Opt_Fin);
  // The nine new subscribers are not called by the firing that added them; otherwise 10 to 18
  // would already be here.
  EXPECT_EQ(recibidos, (std::vector<int32_t>{1}));
  g->LanzarEvento(E_Opt_Fin);
  EXPECT_EQ(recibidos, (std::vector<int32_t>{1, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
  // The one that subscribed the others plus its nine.
  EXPECT_EQ(g->eventos.Suscriptores(E_Opt_Fin), 10);

  std::vector<std::string> alertas;
  g->SetProcAlertas([&](const std::string& s) { alertas.push_back(s); });
  g->EscribirAlerta("a");
  // A silenced alert is dropped, not kept for later: "b" does not appear after reactivation.
  g->SilenciarAlertas();
  g->EscribirAlerta("b");
  g->ReactivarAlertas();
  g->EscribirAlerta("c");
  EXPECT_EQ(alertas, (std::vector<std::string>{"a", "c"}));

  // Takes away all subscribers and also switches alerts off, so firing or alerting afterwards does
  // nothing and is not an error.
  g->LimpiarEventos();
  EXPECT_FALSE(g->alertasHabilitadas);
  recibidos.clear();
  for (int32_t e = 0; e < CANTIDAD_EVENTOS_OPT_SIM; ++e) g->LanzarEvento(static_cast<TEventoOptSim>(e));
  g->EscribirAlerta("d");
  EXPECT_TRUE(recibidos.empty());
  EXPECT_EQ(alertas.size(), 2u);
  // The count is one past the last event; an invalid number throws instead of indexing outside the
  // hub.
  EXPECT_THROW(g->LanzarEvento(static_cast<TEventoOptSim>(CANTIDAD_EVENTOS_OPT_SIM)), std::out_of_range);
}

TEST_F(Globs, OperacionesVarias) {
  // The position in the list is the numeric value of the state, which also appears in some error
  // messages; reordering the states would fail here.
  const std::vector<std::string> nombres = {"CES_SIN_PREPARAR",         "CES_OPTIMIZANDO",
                                            "CES_OPTIMIZACION_TERMINADA", "CES_OPTIMIZACION_ABORTADA",
                                            "CES_SIMULANDO",             "CES_SIMULACION_TERMINADA",
                                            "CES_SIMULACION_ABORTADA"};
  for (int32_t e = 0; e < 7; ++e) EXPECT_EQ(estadoSalaToString(static_cast<TEstadoSala>(e)), nombres[e]);
  EXPECT_EQ(mensajeDe([] { estadoSalaToString(static_cast<TEstadoSala>(7)); }),
            "uglobs.estadoSalaToString, estado desconocido");

  // Starts at 06:00 so that the short description below has to show hours and minutes, not just
  // the date.
  auto g = crear({24}, dia(2024, 2, 1) + 6.0 / 24);
  EXPECT_EQ(g->InfoAd(), "0, 202402010600");
  EXPECT_TRUE(g->Validar());
  g->fechaFinSim->dt = dia(2025, 1, 2);  // simulation past the optimisation horizon
  // The simulation may not end after the optimisation, here by one day: past that point there
  // would be no future cost to use.
  EXPECT_FALSE(g->Validar());
  EXPECT_EQ(mensajeDe([&] { g->cambioFichaPD(); }), "Metodo abstracto cambioFichaPD en TGlobs");

  // Reseeding restarts the globals' stream from the run seed and its label.
  g->SetSemillaActual(77);
  EXPECT_EQ(g->semillaActual, 77);
  // Rebuilds the expected stream from its three ingredients: the run's seed, the multiplier and
  // the generator's label. Equal first draws show that reseeding discards whatever was drawn
  // before.
  TMadreUniforme ref(TMadresUniformes::semillaDeMadre(77, 10000, g->madreUniforme->etiqueta));
  const NReal x = g->madreUniforme->rnd();
  EXPECT_DOUBLE_EQ(x, ref.rnd());

  // Published variables read the live step fields.
  g->PubliVars();
  ASSERT_NE(g->varDefs, nullptr);
  std::vector<std::string> publicadas;
  for (int32_t i = 0; i < g->varDefs->Count(); ++i) publicadas.push_back(g->varDefs->Items(i)->nombre);
  EXPECT_EQ(publicadas, (std::vector<std::string>{"FechaInicioDelPaso", "FechaFinDelPaso", "kPaso", "kCronica"}));
  // Changed after publishing on purpose: the variables must follow the fields and not hold the
  // values of the moment they were published.
  g->SetPaso(3);
  g->kcronica = 2;
  EXPECT_EQ(BuscarVarDef(*g, "kPaso")->AsNInt(), 3);
  EXPECT_EQ(BuscarVarDef(*g, "kPaso")->getUnidades(), "-");
  EXPECT_EQ(BuscarVarDef(*g, "kCronica")->AsNInt(), 2);
  EXPECT_DOUBLE_EQ(BuscarVarDef(*g, "FechaFinDelPaso")->AsNReal(), g->FechaFinDelPaso->dt);

  TEscenario_rec esc("base");
  g->escenarioActivo = &esc;  // not owned: the globals leave it alone when freed
  // Freed while esc is still alive. If the globals owned the scenario, this would delete an object
  // on the stack.
  g.reset();
  EXPECT_EQ(esc.nombre, "base");
}

TEST_F(Globs, TablaDeCostoFuturoPropiaOCompartida) {
  static int liberadas = 0;
  // The counter is static so that the deleter needs no capture, and therefore keeps its value if
  // the test is repeated in the same process.
  liberadas = 0;
  int a = 0, b = 0;  // stand-ins: the slot never looks inside the table
  auto* tablaA = reinterpret_cast<TAdminEstados*>(&a);
  auto* tablaB = reinterpret_cast<TAdminEstados*>(&b);
  // Counts instead of deleting, because the two tables are really local integers.
  auto contar = [](TAdminEstados*) { ++liberadas; };
  std::shared_ptr<TAdminEstados> maestro(tablaB, contar);
  {
    auto g = crear({24});
    g->CF = std::shared_ptr<TAdminEstados>(tablaA, contar);
    g->CompartirCF(maestro);  // the owned table is freed first
    EXPECT_EQ(liberadas, 1);
    EXPECT_EQ(g->CF.get(), tablaB);
    // The master and the globals hold it together.
    EXPECT_EQ(maestro.use_count(), 2);
  }
  EXPECT_EQ(liberadas, 1);  // a shared table is not freed with one of its holders
  maestro.reset();
  EXPECT_EQ(liberadas, 2);  // but with the last one
  {
    auto g = crear({24});
    g->CF = std::shared_ptr<TAdminEstados>(tablaA, contar);
  }
  // A table that is not shared goes with its globals when the block ends.
  EXPECT_EQ(liberadas, 3);
}

// ---------------------------------------------------------------------------------------------
// Hourly profile
// ---------------------------------------------------------------------------------------------

TEST_F(Globs, HorasAPostesEnOrdenDeTiempoYMonotonos) {
  auto g = crear({6, 12, 6});
  g->PostesMonotonos = false;
  g->CalcularHorasPorPoste();
  EXPECT_EQ(g->horasDelPoste, (TDAofNInt{6, 12, 6}));
  // Has one entry more than there are blocks: block k owns the hours from entry k up to, but not
  // including, entry k + 1. Block 1 gets hours 6 to 17.
  EXPECT_EQ(g->horasAcumuladas, (TDAofNInt{0, 6, 18, 24}));
  ASSERT_EQ(g->demandaNetaHoraria.size(), 24u);
  g->AsignarHorasAPostes();
  for (int32_t h = 0; h < 24; ++h) EXPECT_EQ(g->posteDeHora[h], h < 6 ? 0 : (h < 18 ? 1 : 2)) << h;

  // Monotone blocks follow the net demand: a demand curve minus a fixed output.
  g->PostesMonotonos = true;
  // Only 20 values for 24 hours: a shorter profile is allowed and leaves the last four hours as
  // they were.
  TDAofNReal demanda(24), fija(20, 0.5);
  // 7 and 24 share no factor, so the 24 demands are all different. Taking 0.5 from some of them
  // cannot make two equal, which leaves one valid ranking.
  for (int32_t h = 0; h < 24; ++h) demanda[h] = 100.0 + ((h * 7) % 24);  // a permutation of 100..123
  // The profile accumulates what is added and subtracted, so it must start from zero in each step.
  g->LimpiarDemandaNetaHoraria();
  g->SumarADemandaNetaHoraria(demanda);
  g->RestarDeDemandaNetaHoraria(fija);
  TDAofNReal neta = demanda;
  for (size_t h = 0; h < fija.size(); ++h) neta[h] -= fija[h];
  g->AsignarHorasAPostes();
  for (int32_t h = 0; h < 24; ++h) {
    // Counts the hours with a higher net demand: the 6 highest go to block 0, the next 12 to block
    // 1 and the rest to block 2.
    int32_t mayores = 0;  // rank of the hour by net demand
    for (int32_t o = 0; o < 24; ++o) mayores += neta[o] > neta[h] ? 1 : 0;
    EXPECT_EQ(g->posteDeHora[h], mayores < 6 ? 0 : (mayores < 18 ? 1 : 2)) << h;
  }
  // Assigning sorts the profile itself, so its index is then a rank and no longer an hour;
  // ordenDeHoras leads back from the rank to the hour.
  for (size_t i = 1; i < 24; ++i) EXPECT_GE(g->demandaNetaHoraria[i - 1], g->demandaNetaHoraria[i]);
  for (size_t i = 0; i < 24; ++i) EXPECT_DOUBLE_EQ(g->demandaNetaHoraria[i], neta[g->ordenDeHoras[i]]);

  // A profile longer than the step is refused, as there is no slot for its last value.
  EXPECT_THROW(g->SumarADemandaNetaHoraria(TDAofNReal(25, 1.0)), std::length_error);
}

TEST_F(Globs, PerfilesDePasosFraccionarios) {
  // 1.5 hours: two hour slots, one block of two whole hours.
  auto g = crear({1.5});
  g->CalcularHorasPorPoste();
  // The slots are rounded up so that the incomplete hour has a place.
  EXPECT_EQ(g->posteDeHora.size(), 2u);
  EXPECT_EQ(g->demandaNetaHoraria.size(), 2u);
  EXPECT_EQ(g->horasDelPoste, (TDAofNInt{2}));

  // Whole hours left over by rounding ([2.5, 2.5, 19] gives 2 + 2 + 19 of 24) go to the last block.
  auto r = crear({2.5, 2.5, 19});
  r->PostesMonotonos = false;
  r->CalcularHorasPorPoste();
  r->AsignarHorasAPostes();
  // Halves round to the even number, so 2.5 gives 2. The blocks own hours 0-1, 2-3 and 4-22, and
  // hour 23 would be left without a block.
  EXPECT_EQ(r->posteDeHora[23], 2);
  EXPECT_EQ(r->posteDeHora[3], 1);

  // Blocks whose whole hours do not fit the step are refused before any hour is assigned.
  for (const TDAofNReal& durpos : {TDAofNReal{1.5, 1.5}, TDAofNReal{0.4, 23.6}, TDAofNReal{0.5, 0.5}}) {
    // Two blocks of 1.5 round to 2 + 2, more than the 3 hours of the step; 0.4 and 0.5 round to 0
    // and leave a block without hours. The case itself can be built; it is this calculation that
    // refuses it.
    auto m = crear(durpos);
    const std::string msg = mensajeDe([&] { m->CalcularHorasPorPoste(); });
    EXPECT_NE(msg.find("durpos"), std::string::npos) << msg;
  }
}

TEST_F(Globs, HorasRepresentativasDentroDeCadaPoste) {
  auto g = crear({6, 12, 6});
  // The draws need the hour range of each block, which is worked out here.
  g->CalcularHorasPorPoste();
  g->SetSemillaActual(5);
  std::vector<int32_t> vistos(24, 0);
  for (int i = 0; i < 400; ++i) {
    g->SortearHorasRepresentativas();
    // Asserted before the value is used as an index just below.
    ASSERT_GE(g->horaSorteadaDelPaso, 0);
    ASSERT_LT(g->horaSorteadaDelPaso, 24);
    ++vistos[static_cast<size_t>(g->horaSorteadaDelPaso)];
    ASSERT_GE(g->horaSorteadaDelPoste[0], 0);
    ASSERT_LE(g->horaSorteadaDelPoste[0], 5);
    ASSERT_GE(g->horaSorteadaDelPoste[1], 6);
    ASSERT_LE(g->horaSorteadaDelPoste[1], 17);
    ASSERT_GE(g->horaSorteadaDelPoste[2], 18);
    ASSERT_LE(g->horaSorteadaDelPoste[2], 23);
  }
  // The product is positive only when hours 0 and 23 were both drawn. The seed is fixed, so the
  // result does not vary between runs.
  EXPECT_GT(vistos[0] * vistos[23], 0);  // both ends are reachable

  // The draws come from the globals' own stream: the step's hour first, then block by block.
  g->SetSemillaActual(9);
  TMadreUniforme ref(TMadresUniformes::semillaDeMadre(9, 10000, g->madreUniforme->etiqueta));
  g->SortearHorasRepresentativas();
  EXPECT_EQ(g->horaSorteadaDelPaso, ref.rndEntero(0, 23));
  // Values in a braced list are evaluated from left to right, so ref draws in block order;
  // function arguments would not guarantee that.
  EXPECT_EQ(g->horaSorteadaDelPoste, (TDAofNInt{ref.rndEntero(0, 5), ref.rndEntero(6, 17), ref.rndEntero(18, 23)}));

  // A ten-minute step still has one whole hour: block 0 owns hour 0 and every draw is 0.
  auto m = leer(archivo(170,
                        "nombre= globs;\nNPostes= 1;\nfechaIniSim= 2020-01-01;\nfechaFinSim= 2020-01-02;\n"
                        "fechaIniOpt= 2020-01-01;\nfechaFinOpt= 2020-01-02;\ndurpos= [1| 1];\n"
                        "SalaMinutal= 1;\nDurPaso_minutos= 10;\n"));
  ASSERT_NE(m, nullptr);
  m->CalcularHorasPorPoste();
  // A sixth of an hour would round to 0; the block still gets one hour, so there is always
  // something to draw.
  EXPECT_EQ(m->horasDelPoste, (TDAofNInt{1}));
  m->AsignarHorasAPostes();
  EXPECT_EQ(m->posteDeHora, (TDAofNInt{0}));
  m->SetSemillaActual(3);
  for (int i = 0; i < 50; ++i) {
    m->SortearHorasRepresentativas();
    ASSERT_EQ(m->horaSorteadaDelPaso, 0);
    ASSERT_EQ(m->horaSorteadaDelPoste[0], 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Per-state-point tables
// ---------------------------------------------------------------------------------------------

TEST_F(Globs, TablasPorPuntoDeEstado) {
  auto g = crear({24});
  // Two tables of reals and one of integers, each with 5 state points.
  g->DimensionarBuffersDelPaso(2, 1, 5);
  EXPECT_TRUE(g->buffersPropios);
  ASSERT_EQ(g->auxRealesDelPaso->size(), 2u);
  ASSERT_EQ((*g->auxEnterosDelPaso)[0].size(), 5u);
  // Filled with values other than zero, so that cleared points can be told from untouched ones.
  for (auto& fila : *g->auxRealesDelPaso) fila.assign(5, 1.0);
  (*g->auxEnterosDelPaso)[0].assign(5, 7);

  g->LimpiarBuffersDelPaso(3, 1);  // desde > hasta: nothing
  EXPECT_EQ((*g->auxRealesDelPaso)[1], (TDAofNReal{1, 1, 1, 1, 1}));
  // Both ends are included: points 1, 2 and 3 are cleared and points 0 and 4 keep their values.
  // Workers can thus clear separate ranges of the same tables.
  g->LimpiarBuffersDelPaso(1, 3);
  EXPECT_EQ((*g->auxRealesDelPaso)[0], (TDAofNReal{1, 0, 0, 0, 1}));
  EXPECT_EQ((*g->auxRealesDelPaso)[1], (TDAofNReal{1, 0, 0, 0, 1}));
  EXPECT_EQ((*g->auxEnterosDelPaso)[0], (TDAofNInt{7, 0, 0, 0, 7}));

  // A worker copy writes into the master's tables.
  auto w = crear({24});
  w->CompartirBuffersDelPaso(*g);
  EXPECT_FALSE(w->buffersPropios);
  (*w->auxRealesDelPaso)[0][4] = 9.0;
  EXPECT_DOUBLE_EQ((*g->auxRealesDelPaso)[0][4], 9.0);

  // Rotation swaps the arrays, twice restores them.
  g->NCronicasOpt = 3;
  g->NDiscHistoCF = 4;
  // Takes its sizes from the two fields set just above: 5 points with 3 chronicles x 4 divisions =
  // 12 sampled costs each, and 4 divisions per histogram.
  g->DimensionarTablasCAR(5);
  ASSERT_EQ(g->costosDeSorteos->size(), 5u);
  EXPECT_EQ((*g->costosDeSorteos)[0].size(), 12u);
  EXPECT_EQ((*g->histoCFDelPaso)[4].size(), 4u);
  // Addresses and not contents: rotation must exchange the tables of this step and the next
  // without copying them.
  const auto* r0 = g->auxRealesDelPaso.get();
  const auto* r1 = g->auxRealesDelPasoSiguiente.get();
  const auto* e0 = g->auxEnterosDelPaso.get();
  const auto* h0 = g->histoCFDelPaso.get();
  g->RotarBuffersDelPaso();
  EXPECT_EQ(g->auxRealesDelPaso.get(), r1);
  EXPECT_EQ(g->auxRealesDelPasoSiguiente.get(), r0);
  EXPECT_EQ(g->auxEnterosDelPasoSiguiente.get(), e0);
  EXPECT_EQ(g->histoCFDelPasoSiguiente.get(), h0);
  g->RotarBuffersDelPaso();
  EXPECT_EQ(g->auxRealesDelPaso.get(), r0);
  EXPECT_EQ(g->histoCFDelPaso.get(), h0);

  // The master may go first: the worker keeps the tables it shares alive.
  g.reset();
  // Reads the 9 written through the worker; with tables owned by the master alone this would read
  // freed memory.
  EXPECT_DOUBLE_EQ((*w->auxRealesDelPaso)[0][4], 9.0);
}

}  // namespace
