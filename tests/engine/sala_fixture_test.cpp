/*
 * Builds a small case in memory, writes it as text, loads that text and writes it again, and
 * requires the result to equal the stored fixture sala_minima.sla. The stored file is then loaded
 * by itself to check that references, the active scenario, folders and block count come out right.
 * The one-time class registration shared by the case tests is defined here too; it has to run
 * before a load, because the texts name the classes of the objects they hold.
 */
#include <gtest/gtest.h>

#include "actors/uGeneradores.h"
#include "actors/udemandas01.h"
#include "actors/unodos.h"
#include "sources/uFuenteConstante.h"
#include "tests/engine/salas_prueba.h"

namespace salas_prueba {

void registrar() {
  // A test can call registrar() without knowing whether another did: the static flag lets the
  // lambda complete once per process, and a concurrent caller waits until it has finished.
  static std::once_flag una;
  std::call_once(una, [] {
    ucosa_Inicializar();
    uCosaConNombre_Inicializar();
    uglobs_Inicializar();
    uFuncionesReales_Inicializar();
    usalasdejuego_Inicializar();
    ufichasLPD_Inicializar();
    uEstados_Inicializar();
    uescenarios_Inicializar();
    ucasos_Inicializar();
    uunidades_Inicializar();
    uforzamientos_Inicializar();
    uActores_Inicializar();
    uActorNodal_Inicializar();
    unodos_Inicializar();
    udemandas01_Inicializar();
    uDemandas_Inicializar();
    uGeneradores_Inicializar();
    uFuentesAleatorias_Inicializar();
    uFuenteConstante_Inicializar();
    // These names must match the class tags in the hand-made texts; actor() writes TActorPrueba
    // unless given another class.
    RegistrarClase<TActorPrueba>("TActorPrueba");
    RegistrarClase<TOtroActorPrueba>("TOtroActorPrueba");
  });
}

}  // namespace salas_prueba

// The made-up case of the fixtures: built in memory with real actors and sources, written by our
// writer, and loaded back byte for byte.
namespace {

using namespace salas_prueba;

// ---------------------------------------------------------------------------------------------
// The fixture: built in memory, written by our writer, loaded back byte for byte
// ---------------------------------------------------------------------------------------------

std::unique_ptr<TSalaDeJuego> salaDelFixture() {
  auto s = std::make_unique<TSalaDeJuego>();
  s->nombre = "sala";
  s->descripcion = "Sala de prueba";
  s->globs = globsDePrueba();
  s->gens = std::make_unique<TListGenerador>(0, "Generadores");
  s->dems = std::make_unique<TListDemanda>(0, "Demandas");
  s->sums = std::make_unique<TListaDeCosasConNombre>(0, "Suministros");
  s->nods = std::make_unique<TListNodo>(0, "Nodos");
  // The node stays in a local until the demand has taken its address. Moving the unique_ptr into
  // the list later changes the owner, not the address.
  auto nodo = std::make_unique<TNodo>(0, "Centro");
  s->arcs = std::make_unique<TListaDeCosasConNombre>(0, "Arcos");
  s->ComercioInternacional = std::make_unique<TListaDeCosasConNombre>(0, "Comercio Internacional");
  s->UsosGestionables = std::make_unique<TListaDeCosasConNombre>(0, "UsosGestionables");
  s->listaFuentes = std::make_unique<TListFuenteAleatoria>(0, "fuentes");
  auto f = std::make_unique<TFuenteConstante>(0, "Indice", 0, false, TDAofString{"valor"});
  f->lpd->Add(std::make_unique<TFichaFuenteConstante>(0, dia(2024, 1, 1), 1.25));

  // One demand of three daily curves on the node, scaled by the source.
  TDAofNReal habil(24), medio(24), feriado(24);
  // At hour 23 the first curve reaches 800 + 230 = 1030 and the second 700 + 115 = 815, while the
  // third stays flat at 600.5.
  for (int h = 0; h < 24; ++h) {
    habil[static_cast<size_t>(h)] = 800 + 10 * h;
    medio[static_cast<size_t>(h)] = 700 + 5 * h;
    feriado[static_cast<size_t>(h)] = 600.5;
  }
  auto curvas = std::make_unique<TFichasLPD>(0, "lpd", nullptr, typeid(TFichaDemanda01));
  curvas->Add(std::make_unique<TFichaDemanda01>(0, std::make_unique<TFecha>(dia(2024, 1, 1)), nullptr, habil, medio,
                                                feriado));
  // nodo.get() and f.get() must be read before the two moves below, since a moved-from unique_ptr
  // gives null and the demand would get neither node nor source.
  s->dems->Add(std::make_unique<TDemanda01>(0, "Demanda", nullptr, nullptr, nullptr, nodo.get(), TDAofNReal{0.05, 0.1},
                                            TDAofNReal{400, 1200}, std::move(curvas), f.get(), "valor"));
  s->nods->Add(std::move(nodo));
  s->listaFuentes->Add(std::move(f));
  s->archivoCF_ParaEnganches = std::make_unique<TArchiRef>();
  s->archivoSala_ParaEnganches = std::make_unique<TArchiRef>();
  s->archivoCFaux = std::make_unique<TArchiRef>();
  s->enganchesContinuos = std::make_unique<TListaDeCosas>(0, "EnganchesContinuos");
  s->enganchesDiscretos = std::make_unique<TListaDeCosas>(0, "EnganchesDiscretos");
  s->Combustibles = std::make_unique<TListaDeCosasConNombre>(0, "Combustibles");
  s->PlantillasQuoral3 = TListaPlantillasQuoral3::Create(0, "PlantillasQuoral3");
  s->Escenarios = std::make_unique<TListaEscenarios>("Escenarios");
  auto alto = std::make_unique<TEscenario_rec>("Alto");
  alto->capasActivas = {0, 1};
  alto->descripcion = "Demanda alta";
  s->Escenarios->Add(std::move(alto));
  // Only Alto is added to the list here, yet the active name is Base; the test expects a record of
  // that name once the case is loaded.
  s->EscenarioActivo = "Base";
  s->Casos = TCasosLst::Create();
  s->Casos->AgregarCaso("Seco")->data = "hidrologia seca";
  return s;
}

TEST(SalaFixture, EscritoPorNuestroEscritorYLeidoByteAByte) {
  registrar();
  const std::string archivo = kFixtures + "sala_minima.sla";
  // The case built in memory, written, read back: the fixture is the text of what was read.
  const fs::path dir = carpetaTemporal("fixture");
  escribirTexto(dir / "sala_minima.sla", escribirSala(*salaDelFixture()));
  const std::string releido =
      escribirSala(*TSalaDeJuego::cargarSala(0, (dir / "sala_minima.sla").string(), "__principal__", true));
  fs::remove_all(dir);
  // With the variable set, the fixture is rewritten before it is read, so the comparison below
  // sees the new text. Otherwise the stored file is left as it is.
  if (std::getenv("TARVEX_REGENERAR_FIXTURES") != nullptr) escribirTexto(archivo, releido);
  const std::string fijado = leerTexto(archivo);
  EXPECT_EQ(releido, fijado);

  auto s = TSalaDeJuego::cargarSala(0, archivo, "__principal__", true);
  EXPECT_EQ(escribirSala(*s), fijado);
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(s->avisosLectura.empty()) << s->avisosLectura.front();
  EXPECT_EQ(s->EscenarioActivoRec->nombre, "Base");
  EXPECT_EQ(s->globs->escenarioActivo, s->EscenarioActivoRec);
  EXPECT_EQ(s->globs->NPostes, 3);
  EXPECT_EQ(s->archivoSala, archivo);
  EXPECT_EQ(s->carpetaSala, fs::path(archivo).parent_path().string() + "/");
  EXPECT_TRUE(s->carpetaCorrida.ends_with("/rundir/sala_minima/")) << s->carpetaCorrida;
  EXPECT_EQ(s->Casos->Count(), 2);
  ASSERT_NE(dynamic_cast<TNodo*>(s->BuscarCosa("Centro")), nullptr);
  EXPECT_EQ(s->ListaDeActores.Count(), 2);
  auto* d = dynamic_cast<TDemanda01*>(s->BuscarCosa("Demanda"));
  ASSERT_NE(d, nullptr);
  // Comparing addresses shows that the reference read from the text leads to the loaded node
  // itself, not to a copy.
  EXPECT_EQ(d->nodo.get(), s->BuscarCosa("Centro"));
  EXPECT_EQ(d->fuente.get(), s->BuscarCosa("Indice"));
  ASSERT_EQ(d->lpd->Count(), 1);
  // The last hour of the first curve from salaDelFixture(): 800 + 10 x 23 = 1030.
  EXPECT_EQ(static_cast<TFichaDemanda01*>(d->lpd->Items(0))->Curva(0)[23], 1030);
  const TListaConNombre* donde = nullptr;
  // The optional second argument receives the list in which the object was found, here the
  // sources.
  ASSERT_NE(dynamic_cast<TFuenteConstante*>(s->BuscarCosa("Indice", &donde)), nullptr);
  EXPECT_EQ(donde, s->listaFuentes.get());
}

}  // namespace
