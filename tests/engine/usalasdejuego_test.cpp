/*
 * Checks how a case text becomes a TSalaDeJuego in memory. The fixture writes composed texts to a
 * temporary folder and loads them with cargarSala; the tests then compare lists, references,
 * scenario, paths and warnings with what the text implies. Failed loads are judged by their
 * exception. The run folder under CarpetaRunDir() lies apart from the temporary one, so tests that
 * put files there delete them themselves. Filtering by scenario and renaming alter the loaded
 * lists, which is why a test reloads the text for each variant.
 */
#include "engine/usalasdejuego.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "model/uCarpetasDeTrabajo.h"
#include "model/uFuncionesReales.h"
#include "model/uVarDefs.h"
#include "model/ufichasLPD.h"
#include "state/uEstados.h"

namespace fs = std::filesystem;

#include "tests/engine/salas_prueba.h"

namespace {

using namespace salas_prueba;

class Sala : public ::testing::Test {
 protected:
  // registrar() runs before the test body, so it has been called by the time a case is loaded. The
  // folder takes the test's name, which keeps the files of different tests apart.
  void SetUp() override {
    registrar();
    dir_ = carpetaTemporal(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    // Setting TARVEX_CONSERVAR to any value, even an empty one, keeps the folder for inspection,
    // because just the null result of getenv leads to the deletion.
    if (std::getenv("TARVEX_CONSERVAR") == nullptr) fs::remove_all(dir_);
  }

  // Writes the text and loads it from disk. The name may hold subfolders, as in "sub/caso.sla",
  // and a second call with the same name overwrites the first file. The default "__principal__"
  // picks the scenario the file itself marks as active and applies its layers.
  std::unique_ptr<TSalaDeJuego> cargar(const std::string& texto, const std::string& escenario = "__principal__",
                                       const std::string& nombre = "caso.sla") {
    escribirTexto(dir_ / nombre, texto);
    return TSalaDeJuego::cargarSala(0, (dir_ / nombre).string(), escenario, true);
  }

  fs::path dir_;
};

// ---------------------------------------------------------------------------------------------
// File versions
// ---------------------------------------------------------------------------------------------

TEST_F(Sala, MatrizDeVersiones) {
  // Two scenarios that differ just in name, so the version 92 and 93 rows can tell by the name
  // which one became active. In "[1| 0]" the first number is the length of the list and the rest
  // its values, here the single layer 0.
  const std::string dosEscenarios = escenarios(escenario("A", "[1| 0]") + escenario("B", "[1| 0]"), 2);
  // One row of the table: the version and body make the text, and verificar inspects the result.
  // An ASSERT that fails inside the lambda leaves the lambda alone, so the general checks that
  // follow in the loop still run.
  struct Caso {
    const char* que;
    int version;
    std::string cuerpo;
    std::function<void(const TSalaDeJuego&)> verificar;
  };
  // The lists shared by the older rows. Trade, sources and scenarios are left out because the rows
  // add them in the form their version expects.
  const std::string old = textoGlobs(true) + lista("gens", "g") + lista("dems", "d") + lista("nods", "n") +
                          lista("arcs", "a");
  const Caso casos[] = {
      {"v3: spots va a la lista de comercio", 3,
       old + lista("spots", "mercados", actor("M1"), 1) + lista("listaFuentes", "f"),
       [](const TSalaDeJuego& s) {
         // ASSERT rather than EXPECT, as Items(0) on the next line needs an element.
         ASSERT_EQ(s.ComercioInternacional->Count(), 1);
         EXPECT_EQ(s.ComercioInternacional->Items(0)->nombre, "M1");
         EXPECT_EQ(s.BuscarCosa("M1"), s.ComercioInternacional->Items(0));
         // The body holds no fuel supply list, so this name belongs to a list the load made by
         // itself. The same goes for the scenario Base below.
         EXPECT_EQ(s.sums->Nombre, "Suministros Combustible");
         EXPECT_EQ(s.UsosGestionables->Count(), 0);
         EXPECT_EQ(s.EscenarioActivoRec->nombre, "Base");
       }},
      {"v4: spots se ignora", 4,
       old + "spots= NIL;\n" + lista("ComercioInternacional", "ci", actor("M2"), 1) + lista("listaFuentes", "f"),
       [](const TSalaDeJuego& s) {
         // The file carries spots= NIL as well as a ComercioInternacional list with M2. A count of
         // one shows that the second alone fills the list.
         ASSERT_EQ(s.ComercioInternacional->Count(), 1);
         EXPECT_EQ(s.ComercioInternacional->Items(0)->nombre, "M2");
       }},
      {"v98: resortea en cada crónica", 98, listasActuales() + "RandSeed_SincronizarAlInicioDeCadaCronica= 0;\n",
       [](const TSalaDeJuego& s) { EXPECT_TRUE(s.globs->RandSeed_SincronizarAlInicioDeCadaCronica); }},
      {"v99: usa el valor del archivo", 99, listasActuales() + "RandSeed_SincronizarAlInicioDeCadaCronica= 0;\n",
       [](const TSalaDeJuego& s) { EXPECT_FALSE(s.globs->RandSeed_SincronizarAlInicioDeCadaCronica); }},
      {"v91: escenario Base nuevo", 91, listasActuales(),
       [](const TSalaDeJuego& s) {
         // The text has no scenarios at this version, so the load supplies one called Base that
         // covers layer 0.
         ASSERT_EQ(s.Escenarios->Count(), 1);
         EXPECT_EQ(s.EscenarioActivoRec->nombre, "Base");
         EXPECT_EQ(s.EscenarioActivoRec->capasActivas, (TDAofNInt{0}));
       }},
      {"v92: lista del archivo, activo el primero", 92, listasActuales() + dosEscenarios,
       [](const TSalaDeJuego& s) {
         ASSERT_EQ(s.Escenarios->Count(), 2);  // no "Base" added to a list read from a file
         EXPECT_EQ(s.EscenarioActivoRec->nombre, "A");
         // This row passes no extra keys to escenario(). The version 157 row does, and there
         // run_ql3= 0 and archi_CF change both values.
         EXPECT_TRUE(s.EscenarioActivoRec->run_ql3);
         EXPECT_EQ(s.EscenarioActivoRec->archi_CF, "");
       }},
      {"v93: activo por nombre", 93, listasActuales() + dosEscenarios + "EscenarioActivo= B;\n",
       [](const TSalaDeJuego& s) { EXPECT_EQ(s.EscenarioActivoRec->nombre, "B"); }},
      {"v93: nombre inexistente, el primero", 93, listasActuales() + dosEscenarios + "EscenarioActivo= Z;\n",
       [](const TSalaDeJuego& s) { EXPECT_EQ(s.EscenarioActivoRec->nombre, "A"); }},
      {"v157: archi_CF y run_ql3 del archivo", 157,
       listasActuales() + escenarios(escenario("A", "[1| 0]", "run_ql3= 0;\narchi_CF= cf/propio.bin;\n"), 1) +
           "EscenarioActivo= A;\n",
       [](const TSalaDeJuego& s) {
         EXPECT_FALSE(s.EscenarioActivoRec->run_ql3);
         // The relative name is joined to the folder of the case. carpetaSala already ends in a
         // separator, so plain concatenation gives the full path.
         EXPECT_EQ(s.archiCF_Escenario, s.carpetaSala + "cf/propio.bin");
       }},
      {"v45: archivoCF es el archivo de enganche", 45,
       old + lista("ComercioInternacional", "ci") + lista("listaFuentes", "f") + "archivoCF= cf.bin;\n",
       [](const TSalaDeJuego& s) { EXPECT_EQ(s.archivoCF_ParaEnganches->getArchi(), s.carpetaSala + "cf.bin"); }},
      {"v74: lista de plantillas nueva", 74, old + lista("ComercioInternacional", "ci") + lista("listaFuentes", "f"),
       [](const TSalaDeJuego& s) {
         EXPECT_EQ(s.PlantillasQuoral3->Nombre, "PlantillasQuoral3");
         EXPECT_EQ(s.PlantillasQuoral3->Count(), 0);
         // A list made by the load starts its numbering at 1, in contrast with the 4 that the
         // version 170 row expects.
         EXPECT_EQ(s.PlantillasQuoral3->next_nid, 1);
       }},
      {"v170: lista de plantillas con next_nid", 170,
       listasActuales().replace(listasActuales().find(listaPlantillas()), listaPlantillas().size(),
                                listaPlantillas(plantilla("p", "p.ql3"), 1)),
       [](const TSalaDeJuego& s) {
         // With one template in the list, a number derived from the count would be 2. Expecting 4
         // shows that next_nid comes from the text.
         EXPECT_EQ(s.PlantillasQuoral3->next_nid, 4);
         ASSERT_EQ(s.PlantillasQuoral3->Count(), 1);
         EXPECT_EQ(s.PlantillasQuoral3->Plantilla(0)->archi->getArchi(), s.carpetaSala + "p.ql3");
       }},
      {"v170: la lista simple antigua de plantillas", 170,
       listasActuales().replace(listasActuales().find(listaPlantillas()), listaPlantillas().size(),
                                lista("PlantillasQuoral3", "PlantillasQuoral3", plantilla("p", "p.ql3"), 1)),
       [](const TSalaDeJuego& s) {
         // The older plain list has no next_nid of its own, so the counter stays at its starting
         // value of 1 although the list holds one template.
         EXPECT_EQ(s.PlantillasQuoral3->next_nid, 1);
         ASSERT_EQ(s.PlantillasQuoral3->Count(), 1);
         EXPECT_TRUE(s.PlantillasQuoral3->Plantilla(0)->activa);
       }},
      {"v8: funcs se lee y se descarta", 8,
       old + lista("ComercioInternacional", "m") + lista("listaFuentes", "f") + "funcs= <+TListaDeCosas>\ncapa= 0;\nn= 0;\n<-TListaDeCosas>;\n",
       [](const TSalaDeJuego& s) { EXPECT_FALSE(s.funcs); }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    std::unique_ptr<TSalaDeJuego> s;
    // A load that throws ends the whole test here, because verificar and the checks after it
    // dereference s.
    ASSERT_NO_THROW(s = cargar(sala(c.version, c.cuerpo)));
    c.verificar(*s);
    // Whatever the version, the loaded case has every list.
    for (const TListaDeCosasConNombre* l : s->ListasDeActores()) EXPECT_NE(l, nullptr);
    EXPECT_TRUE(s->listaFuentes && s->Combustibles && s->PlantillasQuoral3 && s->Escenarios && s->Casos);
    EXPECT_TRUE(s->enganchesContinuos && s->enganchesDiscretos && s->globs);
  }
}

// The text holds a description and nothing else, so the load must fill in each list. The warnings
// are compared as whole vectors, hence their order counts too: nine lines for version 5, and the
// same nine plus the fuel supplies for version 170.
TEST_F(Sala, AvisosDeListasFaltantes) {
  const std::map<int, std::vector<std::string>> esperados = {
      {5,
       {"Advertencia: no se pudieron leer las variables globales. Asignando valores por defecto.",
        "Advertencia: no se pudo leer la lista de generadores. Asignando la lista vacía.",
        "Advertencia: no se pudo leer la lista de nodos. Asignando la lista vacía.",
        "Advertencia: no se pudo leer la lista de demandas. Asignando la lista vacía.",
        "Advertencia: no se pudo leer la lista de arcos. Asignando la lista vacía.",
        "Advertencia: no se pudo leer la lista de spots de mercado. Asignando la lista vacía.",
        "Advertencia: no se pudo leer la lista de fuentes. Asignando la lista vacía.",
        "Advertencia: no se pudo leer la lista de Enganches Continuos. Asignando la lista vacía.",
        "Advertencia: no se pudo leer la lista de Enganches Discretos. Asignando la lista vacía."}},
      {170,
       {"Advertencia: no se pudieron leer las variables globales. Asignando valores por defecto.",
        "Advertencia: no se pudo leer la lista de generadores. Asignando la lista vacía.",
        "Advertencia: no se pudo leer la lista de nodos. Asignando la lista vacía.",
        "Advertencia: no se pudo leer la lista de demandas. Asignando la lista vacía.",
        "Advertencia: no se pudo leer la lista de arcos. Asignando la lista vacía.",
        "Advertencia: no se pudo leer la lista de spots de mercado. Asignando la lista vacía.",
        "Advertencia: no se pudo leer la lista de fuentes. Asignando la lista vacía.",
        "Advertencia: no se pudo leer la lista de Enganches Continuos. Asignando la lista vacía.",
        "Advertencia: no se pudo leer la lista de Enganches Discretos. Asignando la lista vacía.",
        "Advertencia: no se pudo leer la lista de suministros de combustible. Asignando la lista vacía."}},
  };
  for (const auto& [version, avisos] : esperados) {
    SCOPED_TRACE(version);
    auto s = cargar(sala(version, "descripcion= vacia;\n"));
    EXPECT_EQ(s->avisosLectura, avisos);
    EXPECT_EQ(s->globs->nombre, "globs");
    EXPECT_EQ(s->ComercioInternacional->Nombre, "Comercio Internacional");
    EXPECT_EQ(s->listaFuentes->Nombre, "fuentes");
    EXPECT_EQ(s->UsosGestionables->Count(), 0);  // created without a warning
    // Like the scenarios, the list of cases is not left empty: it receives one entry named Base.
    EXPECT_EQ(s->Casos->Count(), 1);
    EXPECT_EQ(s->Casos->Items(0)->nombre, "Base");
  }
}

// ---------------------------------------------------------------------------------------------
// Scenarios
// ---------------------------------------------------------------------------------------------

std::string salaConCapas() {
  const std::string nodos = actor("N0", "<?.?>", 0) + actor("N1", "<?.?>", 1);
  const std::string fuentes = actor("F0", "<?.?>", 0) + actor("F2", "<?.?>", 2);
  return sala(170, listasActuales(nodos, 2, "", 0, fuentes, 2) +
                       escenarios(escenario("Base", "[1| 0]") +
                                      escenario("Todo", "[3| 0, 1, 2]", "archi_CF= cf_todo.bin;\n") +
                                      escenario("Uno", "[2| 0, 1]"),
                                  3) +
                       "EscenarioActivo= Uno;\n");
}

TEST_F(Sala, ActivarEscenarioFiltraCapas) {
  // "__principal__": the file's active scenario, with its layer filter.
  auto s = cargar(salaConCapas());
  EXPECT_EQ(s->EscenarioActivoRec->nombre, "Uno");
  EXPECT_EQ(s->nods->Count(), 2);
  // F2 is in layer 2, which Uno lacks, so it leaves both the list and the lookup by name.
  EXPECT_EQ(s->listaFuentes->Count(), 1);
  EXPECT_EQ(s->BuscarCosa("F2"), nullptr);
  EXPECT_EQ(s->ListaDeActores.Count(), 2);
  EXPECT_EQ(s->archiCF_Escenario, "");
  // Uno names no future-cost file, so the name is built in the run folder from the active
  // scenario, which also stands in for "__principal__".
  EXPECT_EQ(s->NombreArchivoCF("__principal__"), s->carpetaCorrida + "CF_Uno.bin");

  // A named scenario, with its own future-cost file beside the case.
  s = cargar(salaConCapas(), "Todo");
  EXPECT_EQ(s->ListaDeActores.Count(), 2);
  EXPECT_EQ(s->listaFuentes->Count(), 2);
  EXPECT_EQ(s->globs->escenarioActivo->nombre, "Todo");
  // archi_CF is relative in the text and is resolved against the folder of the case, not against
  // the run folder.
  EXPECT_EQ(s->archiCF_Escenario, (dir_ / "cf_todo.bin").string());

  s = cargar(salaConCapas(), "Base");
  EXPECT_EQ(s->ListaDeActores.Count(), 1);
  EXPECT_EQ(s->BuscarCosa("N1"), nullptr);

  // Empty name: the file's choice, nothing filtered.
  s = cargar(salaConCapas(), "");
  EXPECT_EQ(s->EscenarioActivoRec->nombre, "Uno");
  // Uno would have removed F2; both sources are present because an empty name skips the filter.
  // The record of the file's choice is still set, while globs->escenarioActivo stays null.
  EXPECT_EQ(s->listaFuentes->Count(), 2);
  EXPECT_EQ(s->globs->escenarioActivo, nullptr);

  // The message lists the scenarios in the order of the file, which helps the user to correct the
  // name.
  EXPECT_EQ(mensajeDe([&] { cargar(salaConCapas(), "Nada"); }),
            "ActivarEscenario. ERROR: no se encuentra el escenario: Nada. Escenarios de la sala: Base, Todo, Uno");
}

TEST_F(Sala, NombresDeEscenarioQueNoPuedenSerNombresDeArchivo) {
  // Path separators, wildcards, a tab and two dots in a row, even in the middle of a name as in
  // "x..y". Scenario names become part of file names such as CF_Uno.bin, so these must be refused.
  for (const std::string& malo : std::vector<std::string>{"a/b", "a\\b", "..", "x..y", "x*", "y?", "t\tab"}) {
    SCOPED_TRACE(malo);
    // In the file.
    const std::string texto = sala(170, listasActuales() + escenarios(escenario(malo, "[1| 0]"), 1));
    // The empty scenario name activates nothing, so the refusal has to come from reading the
    // scenario in the file.
    const std::string m = mensajeDe([&] { cargar(texto, ""); });
    EXPECT_NE(m.find("El nombre de escenario \""), std::string::npos) << m;
    // The message shows a tab in escaped form, as #$09, so the raw name would not be found in it
    // and the escaped text is sought instead.
    if (malo.find('\t') == std::string::npos) {
      EXPECT_NE(m.find("\"" + malo + "\""), std::string::npos) << m;
    } else {
      EXPECT_NE(m.find("t#$09ab"), std::string::npos) << m;
    }
    EXPECT_NE(m.find("caso.sla"), std::string::npos) << m;
    // Asked for at load.
    const std::string m2 = mensajeDe([&] { cargar(salaConCapas(), malo); });
    // The names in this file are valid, so the refusal concerns the requested one. Its wording
    // also differs from that for a valid name that is absent, such as "Nada" in the test above.
    EXPECT_NE(m2.find("El nombre de escenario"), std::string::npos) << m2;
  }
  EXPECT_TRUE(NombreDeEscenarioValido("Escenario 2030 (alto)"));
  // A single dot is accepted; two in a row are not.
  EXPECT_TRUE(NombreDeEscenarioValido("a.b"));
}

TEST(Escenarios, ListasYCasos) {
  registrar();
  // A list built directly, without a file, already holds the scenario Base.
  TListaEscenarios l("Escenarios");
  ASSERT_EQ(l.Count(), 1);
  const TEscenario_rec* b = l.Escenario(0);
  EXPECT_EQ(b->nombre, "Base");
  EXPECT_EQ(b->capasActivas, (TDAofNInt{0}));
  EXPECT_TRUE(b->activa && b->run_opt && b->run_sim && b->run_ql3);

  // The new list starts with one case, Base. That is why adding "Base" fails, and why the count is
  // 2 after the one successful addition.
  auto casos = TCasosLst::Create();
  EXPECT_EQ(casos->Nombre, "Casos");
  EXPECT_NE(casos->AgregarCaso("Humedo"), nullptr);
  // A repeated name gives null and leaves the list as it was.
  EXPECT_EQ(casos->AgregarCaso("Humedo"), nullptr);
  EXPECT_EQ(casos->AgregarCaso("Base"), nullptr);
  EXPECT_EQ(casos->Count(), 2);
  EXPECT_EQ(static_cast<TCaso*>(casos->Items(1))->capa, 0);
}

// ---------------------------------------------------------------------------------------------
// References, duplicate names, lookups
// ---------------------------------------------------------------------------------------------

TEST_F(Sala, NombresRepetidosSeRenombranYLasReferenciasLosSiguen) {
  // A node and a generator share the name "X"; a second generator refers to the generator.
  const std::string nodos = actor("X");
  // References carry class and name, so the two actors called X stay distinguishable: G points to
  // the generator, H to the node. The actor literally called "X$1" occupies the first name the
  // renaming would try, and K refers to it.
  const std::string gens = actor("X", "<TActorPrueba.N>", 0, "TOtroActorPrueba") +
                           actor("G", "<TOtroActorPrueba.X>") + actor("H", "<TActorPrueba.X>") +
                           actor("X$1", "<TGlobs.globs>") + actor("K", "<TActorPrueba.X$1>");
  const std::string texto =
      sala(170, listasActuales(nodos + actor("N"), 2, gens, 5) + escenarios(escenario("Base", "[1| 0]"), 1));
  auto s = cargar(texto);
  TCosaConNombre* nodo = s->nods->Items(0);
  auto* gen = static_cast<TActorPrueba*>(s->gens->Items(0));
  EXPECT_EQ(nodo->nombre, "X");
  EXPECT_EQ(gen->nombre, "X$2");  // "X$1" is the name of a later actor
  EXPECT_EQ(s->gens->Items(3)->nombre, "X$1");
  // Lookups by name must agree with the renaming: the first X keeps its name, and the renamed
  // generator is found under its new one.
  EXPECT_EQ(s->BuscarCosa("X"), nodo);
  EXPECT_EQ(s->BuscarCosa("X$2"), gen);
  EXPECT_EQ(s->BuscarCosa("X$1"), s->gens->Items(3));
  EXPECT_EQ(static_cast<TActorPrueba*>(s->gens->Items(1))->destino.get(), gen);
  EXPECT_EQ(static_cast<TActorPrueba*>(s->gens->Items(2))->destino.get(), nodo);
  // A reference may also lead to globs, which is not an actor in a list.
  EXPECT_EQ(static_cast<TActorPrueba*>(s->gens->Items(3))->destino.get(), s->globs.get());
  EXPECT_EQ(gen->destino.get(), s->nods->Items(1));
  EXPECT_EQ(static_cast<TActorPrueba*>(s->gens->Items(4))->destino.get(), s->gens->Items(3));
  // Written back under the new names.
  const std::string escrito = escribirSala(*s);
  EXPECT_NE(escrito.find("nombre= X$2;"), std::string::npos);
  // The reference is written with the target's present name. Had G kept "X" in the output, reading
  // the file again would not find the generator under it.
  EXPECT_NE(escrito.find("destino= <TOtroActorPrueba.X$2>;"), std::string::npos);
  // Published under the new name.
  gen->PubliVars();
  const TListaConNombre* donde = nullptr;
  EXPECT_EQ(s->BuscarCosa("X$2", &donde), gen);
  EXPECT_EQ(donde, &s->ListaDeActores);
  EXPECT_EQ(s->BuscarCosa("globs", &donde), s->globs.get());
  // globs is found outside the lists. donde still held &ListaDeActores from the previous call, so
  // the null shows that the lookup resets it.
  EXPECT_EQ(donde, nullptr);

  // The plain case: the second of two actors of one name becomes name$1.
  s = cargar(sala(170, listasActuales(actor("A"), 1, actor("A") + actor("A"), 2)));
  EXPECT_EQ(s->nods->Items(0)->nombre, "A");
  EXPECT_EQ(s->gens->Items(0)->nombre, "A$1");
  // Names are unique across lists, not just within one: the node keeps A, and the two generators
  // take the next free suffixes, $1 and $2.
  EXPECT_EQ(s->gens->Items(1)->nombre, "A$2");
}

TEST_F(Sala, ReferenciaSinResolverDejaErrRefsEnLaCarpetaDeSalida) {
  const fs::path actual = fs::current_path();
  const fs::path trabajo = dir_ / "trabajo";
  fs::create_directories(trabajo);
  // The current folder is moved to an empty one so that a report dropped there by mistake would be
  // noticed. The test expects the report in the output folder alone.
  fs::current_path(trabajo);
  const fs::path salida = fs::path(CarpetaRunDir()) / "errrefs_c";
  // The output folder is named after the case in lower case and outlives the test's own folder. A
  // report left by an earlier run would satisfy the checks below, so it is removed first.
  fs::remove_all(salida);
  const std::string texto = sala(170, listasActuales(actor("N", "<TActorPrueba.Falta>"), 1));
  const std::string m = mensajeDe([&] { cargar(texto, "", "casos/errRefs_c.sla"); });
  // The current folder belongs to the whole process. It is put back before the checks, and before
  // TearDown deletes the tree that contains trabajo.
  fs::current_path(actual);
  EXPECT_EQ(m, std::string(kMsgReferenciasSinResolver) + " (" + (salida / "errRefs.txt").string() + ")");
  EXPECT_FALSE(fs::exists(trabajo / "errRefs.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "casos" / "errRefs.txt"));
  EXPECT_NE(leerTexto(salida / "errRefs.txt").find("<TActorPrueba.Falta>"), std::string::npos);
  fs::remove_all(salida);
}

TEST_F(Sala, ErroresDeCarga) {
  EXPECT_EQ(mensajeDe([&] { TSalaDeJuego::cargarSala(0, (dir_ / "no.sla").string(), ""); }),
            "TSalaDeJuego.cargarSala: no se encuentra el archivo " + (dir_ / "no.sla").string());
  // A folder named as the case, as the window may pass it.
  EXPECT_EQ(mensajeDe([&] { TSalaDeJuego::cargarSala(0, dir_.string(), ""); }),
            "TSalaDeJuego.cargarSala: " + dir_.string() + " es una carpeta, no un archivo de sala (.sla)");

  // A value that cannot be converted refuses the case, naming where it is: the reader's record of
  // it, not the words of its report.
  std::string texto = sala(170, listasActuales());
  // The name of the list makes this header findable, so the damaged count falls in dems and not in
  // another list with the same capa and n lines.
  const std::string cuenta = "Nombre= dems;\ncapa= 0;\nn= 0;";
  const size_t p = texto.find(cuenta);
  ASSERT_NE(p, std::string::npos);
  texto.replace(p, cuenta.size(), "Nombre= dems;\ncapa= 0;\nn= x1;");
  const int32_t linea = static_cast<int32_t>(std::count(texto.begin(), texto.begin() + p, '\n')) + 3;
  try {
    cargar(texto);
    // FAIL() records the failure and returns from the test; it throws nothing that the catch below
    // could take for the expected error.
    FAIL() << "se esperaba un error";
  } catch (const EErrorDeLectura& e) {
    EXPECT_EQ(e.archivo, (dir_ / "caso.sla").string());
    EXPECT_EQ(e.linea, linea);
    EXPECT_EQ(e.clave, "n");
    // rfind with position 0 is a test for a prefix. The end of the message is left free.
    EXPECT_EQ(std::string(e.what()).rfind("TSalaDeJuego.cargarSala: kLinea:(" + std::to_string(linea) +
                                              ") ResolverCampoValor(n,x1) ", 0),
              0u)
        << e.what();
  }
}

TEST_F(Sala, NombresDeArchivosDeLaCorrida) {
  auto s = cargar(sala(170, listasActuales()), "__principal__", "MiSala.sla");
  // The run folder uses the case name in lower case, while the file names inside it keep the
  // capitals, as in MiSala_a_b.txt.
  EXPECT_EQ(s->carpetaCorrida, CarpetaRunDir() + "misala/");
  EXPECT_EQ(s->NombreArchivoCF("Otro"), CarpetaRunDir() + "misala/CF_Otro.bin");
  EXPECT_EQ(s->NombreArchivoCF("__principal__"), CarpetaRunDir() + "misala/CF_Base.bin");
  EXPECT_EQ(s->NombreArchivoEnCarpetaCorrida("a", "b"), CarpetaRunDir() + "misala/MiSala_a_b.txt");
}

TEST_F(Sala, VariablesPublicadas) {
  // The auxiliary cost is listed among the variables in use just when the case names an auxiliary
  // file, yet its definition can be found either way.
  for (const bool conAux : {false, true}) {
    auto s = cargar(sala(170, listasActuales() + (conAux ? "archivoCFaux= aux.bin;\n" : "")));
    s->PubliVars();
    std::vector<std::string> enUso;
    for (const TVarDef* v : s->varsEnUso.items) enUso.push_back(v->nombre);
    std::vector<std::string> esperado = {"CF_AlInicioDelPaso", "CPSimplex", "CPDirecto", "CPOperativo", "UPDirectA",
                                         "PagosPorDisponibilidadDelPaso", "PagosAdicionalesPorEnergiaDelPaso"};
    // The order is part of the expectation: CFaux goes second, right after CF_AlInicioDelPaso.
    if (conAux) esperado.insert(esperado.begin() + 1, "CFaux");
    EXPECT_EQ(enUso, esperado);
    EXPECT_NE(BuscarVarDef(*s, "CFaux"), nullptr);
  }
}

// ---------------------------------------------------------------------------------------------
// Future-cost table of the scenario
// ---------------------------------------------------------------------------------------------

void guardarTabla(const std::string& archivo) {
  // Saves a small readable table with one continuous variable and two daily time points. It serves
  // as a well-formed table that does not belong to the case under test.
  TAdminEstados t(1, 0, 2);
  t.Registrar_Continua(0, 0, 10, 3, "V", "hm3");
  t.ClearElEspacioTiempo(TFecha(dia(2024, 1, 1)), TFecha(dia(2024, 1, 3)), 24, nullptr, false);
  // The folder is made here because the tests delete the run folder, or have not yet created
  // tablas. Saving also leaves a ".sello" file beside the table, on which the later checks depend.
  fs::create_directories(fs::path(archivo).parent_path());
  t.GuardarCFEnArchivo(archivo);
}

TEST_F(Sala, CargarCF) {
  const std::string texto = sala(170, listasActuales() + escenarios(escenario("Base", "[1| 0]") +
                                                                       escenario("Propio", "[1| 0]",
                                                                                 "archi_CF= tablas/cf.bin;\n"),
                                                                   2));
  auto s = cargar(texto, "Base", "cargarcf.sla");
  // The run folder survives between executions. A table left there would turn the "nothing found"
  // result below into a load.
  fs::remove_all(s->carpetaCorrida);
  // For a scenario that names no file, a missing table is a normal outcome reported as false. When
  // the scenario names one, as Propio does below, its absence is an error.
  EXPECT_FALSE(s->CargarCF(true));
  // The scenario's table is found, and refused: it is not this case's (which has no horizon).
  guardarTabla(s->NombreArchivoCF("Base"));
  const std::string deOtra = "La tabla de costo futuro " + s->NombreArchivoCF("Base") + " no es la de la sala ";
  EXPECT_EQ(mensajeDe([&] { s->CargarCF(true); }).rfind(deOtra, 0), 0u);
  // A refused table must not remain attached to the case.
  EXPECT_EQ(s->globs->CF, nullptr);
  fs::remove_all(s->carpetaCorrida);

  // The file a scenario names must exist; a table that exists must be readable.
  s = cargar(texto, "Propio", "cargarcf.sla");
  const std::string propia = (dir_ / "tablas" / "cf.bin").string();
  EXPECT_EQ(mensajeDe([&] { s->CargarCF(true); }),
            "No se encuentra el archivo de costo futuro del escenario Propio: " + propia);
  guardarTabla(propia);
  EXPECT_EQ(mensajeDe([&] { s->CargarCF(false); }).rfind("La tabla de costo futuro " + propia, 0), 0u);
  // Replaced behind its seal's back.
  escribirTexto(dir_ / "tablas" / "cf.bin", "no es una tabla");
  const std::string m = mensajeDe([&] { s->CargarCF(true); });
  EXPECT_NE(m.find("El archivo de costo futuro " + propia + " no coincide con su sello " + propia + ".sello"),
            std::string::npos) << m;
  EXPECT_NE(m.find("borre el sello"), std::string::npos) << m;
  // Without the seal a damaged file is an error naming it.
  fs::remove(propia + ".sello");
  EXPECT_EQ(mensajeDe([&] { s->CargarCF(true); }).rfind("No se pudo leer el archivo de costo futuro " + propia + ": ", 0), 0u);
  EXPECT_EQ(s->globs->CF, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Relative names and loads in parallel
// ---------------------------------------------------------------------------------------------

TEST_F(Sala, NombresRelativosDesdeLaCarpetaDeLaSalaSinCambiarLaCarpetaActual) {
  const fs::path actual = fs::current_path();
  const std::string texto =
      sala(170, listasActuales(actor("N", "<?.?>", 0, "TActorPrueba", "datos/serie.txt"), 1) +
                    "archivoCFaux= ../comun/cf.bin;\narchivoSala_ParaEnganches= /abs/otra.sla;\n");
  auto s = cargar(texto, "__principal__", "sub/caso.sla");
  // Relative names must be resolved without changing the current folder, since it is common to the
  // threads that may be loading other cases.
  EXPECT_EQ(fs::current_path(), actual);
  const std::string carpeta = (dir_ / "sub").string() + "/";
  EXPECT_EQ(s->carpetaSala, carpeta);
  EXPECT_EQ(static_cast<TActorPrueba*>(s->nods->Items(0))->datos->getArchi(), carpeta + "datos/serie.txt");
  // The joined name keeps its "../" as written: the path is combined but not normalised.
  EXPECT_EQ(s->archivoCFaux->getArchi(), carpeta + "../comun/cf.bin");
  EXPECT_EQ(s->archivoSala_ParaEnganches->getArchi(), "/abs/otra.sla");
  // An empty name stays empty. Joining it to the folder would make it look like a file reference.
  EXPECT_EQ(s->archivoCF_ParaEnganches->getArchi(), "");
}

TEST_F(Sala, DosSalasSeCarganALaVezEnDosHilos) {
  std::string archivos[2];
  for (int k = 0; k < 2; ++k) {
    const std::string nombre = "hilo" + std::to_string(k);
    const fs::path p = dir_ / nombre / (nombre + ".sla");
    // Each case has its own folder, actor name and internal reference, so a mix of data between
    // the two loads would show in a name, a path or a target.
    escribirTexto(p, sala(170, listasActuales(actor("N" + std::to_string(k), "<?.?>", 0, "TActorPrueba", "d.txt") +
                                                  actor("M", "<TActorPrueba.N" + std::to_string(k) + ">"),
                                              2)));
    archivos[k] = p.string();
  }
  std::unique_ptr<TSalaDeJuego> salas[2];
  std::string errores[2];
  std::vector<std::thread> hilos;
  // k is captured by value because the loop variable changes while the threads run. Each thread
  // writes just its own elements of salas and errores, so no lock is needed, and join makes them
  // readable afterwards.
  for (int k = 0; k < 2; ++k)
    hilos.emplace_back([&, k] {
      // An exception that left the thread function would terminate the process, so its text is
      // kept and checked after the join.
      try {
        // Five loads in a row make it likelier that the two threads are really loading at the same
        // moment.
        for (int r = 0; r < 5; ++r) salas[k] = TSalaDeJuego::cargarSala(k + 1, archivos[k], "__principal__", true);
      } catch (const std::exception& e) {
        errores[k] = e.what();
      }
    });
  for (auto& h : hilos) h.join();
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    // After a failed load the pointer may be null, so the test stops before using it.
    ASSERT_EQ(errores[k], "");
    EXPECT_FALSE(salas[k]->avisosLector.empty());  // the hand-made file lacks keys: kept, not printed
    const std::string carpeta = (dir_ / ("hilo" + std::to_string(k))).string() + "/";
    auto* n = static_cast<TActorPrueba*>(salas[k]->nods->Items(0));
    EXPECT_EQ(n->nombre, "N" + std::to_string(k));
    EXPECT_EQ(n->datos->getArchi(), carpeta + "d.txt");
    EXPECT_EQ(static_cast<TActorPrueba*>(salas[k]->nods->Items(1))->destino.get(), n);
    EXPECT_EQ(salas[k]->carpetaCorrida, CarpetaRunDir() + "hilo" + std::to_string(k) + "/");
    // The load received k + 1 as its first argument, and idHilo is still 0: the two are separate
    // numbers.
    EXPECT_EQ(salas[k]->globs->idHilo, 0);
  }
}

}  // namespace
