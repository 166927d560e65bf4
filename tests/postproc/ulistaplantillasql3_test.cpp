/*
 * Checks how a list of templates resolves its active entries to file paths and how it survives
 * being written and read back. The fixture creates small template files in a temporary folder, one
 * of them in a subfolder that a test can add to the search folders. For persistence, textoDe()
 * turns a list into text, TArchiTexto reads that text as a generic object, and DesdeLeido()
 * converts it into the typed list, accepting the older plain list as well.
 */
#include "postproc/ulistaplantillasql3.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/ubuscaarchivos.h"
#include "tests/texto_cosa.h"
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

class ListaPlantillasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ulistaplantillasql3_Inicializar();
    std::string plantilla = (CarpetaDePruebas() / "tarvex_plantillasXXXXXX").string();
    ASSERT_NE(mkdtemp(plantilla.data()), nullptr);
    dir_ = plantilla;
    fs::create_directories(dir_ / "busqueda");
    for (const char* a : {"a.ql3", "b.ql3", "busqueda/lejos.ql3"}) std::ofstream(dir_ / a) << "+Quoral\n";
  }
  // The search-folder list lives outside the fixture, so a folder added by one test would still be
  // there for the next if it were not cleared.
  void TearDown() override {
    ListaCarpetasDeBusqueda().Clear();
    fs::remove_all(dir_);
  }
  std::string en(const char* a) const { return (dir_ / a).string(); }
  fs::path dir_;
};

TEST_F(ListaPlantillasTest, ArchivosDeLasActivasEnOrdenDeLista) {
  ListaCarpetasDeBusqueda().Add((dir_ / "busqueda").string());
  TListaPlantillasQuoral3 l(0, "PlantillasQuoral3");
  EXPECT_EQ(l.next_nid, 1);
  // An empty layer list means no filter by layer, so the two empty results here come from having
  // no active entries.
  EXPECT_TRUE(l.ArchivosDePlantillasActivas({}).empty());
  l.Add(std::make_unique<TPlantillaQuoral3_rec>(0, "inactiva", false, en("a.ql3")));
  EXPECT_TRUE(l.ArchivosDePlantillasActivas({}).empty());
  l.Add(std::make_unique<TPlantillaQuoral3_rec>(0, "b", true, en("b.ql3")));
  l.Add(std::make_unique<TPlantillaQuoral3_rec>(0, "falta", true, en("no_esta.ql3")));
  l.Add(std::make_unique<TPlantillaQuoral3_rec>(2, "capa2", true, en("a.ql3")));
  // The folder in this path is not one the fixture creates, so the entry is found by its bare file
  // name in the search folder.
  l.Add(std::make_unique<TPlantillaQuoral3_rec>(0, "lejos", true, "C:\\otra\\lejos.ql3"));
  l.Add(std::make_unique<TPlantillaQuoral3_rec>(0, "b otra vez", true, en("b.ql3")));

  const std::string lejos = (dir_ / "busqueda").string() + "/lejos.ql3";
  // Missing files are skipped without an error and the repeated b.ql3 is kept, so the result can
  // be shorter than the set of active entries but keeps their order.
  EXPECT_EQ(l.ArchivosDePlantillasActivas({}), (TDAofString{en("b.ql3"), en("a.ql3"), lejos, en("b.ql3")}));
  EXPECT_EQ(l.ArchivosDePlantillasActivas({0}), (TDAofString{en("b.ql3"), lejos, en("b.ql3")}));
  // Layer 5 has no entries and simply adds nothing.
  EXPECT_EQ(l.ArchivosDePlantillasActivas({5, 2}), (TDAofString{en("a.ql3")}));
  // The found path stays in the reference and is what the list writes.
  EXPECT_EQ(l.Plantilla(4)->archi->getArchi(), lejos);
  EXPECT_NE(textoDe(l).find("archi= " + lejos + ";"), std::string::npos);
}

TEST_F(ListaPlantillasTest, LeeYEscribeLaListaConNextNid) {
  TListaPlantillasQuoral3 l(3, "PlantillasQuoral3");
  l.next_nid = 7;
  l.Add(std::make_unique<TPlantillaQuoral3_rec>(1, "p", true, "x.ql3"));
  const std::string texto = textoDe(l);
  EXPECT_NE(texto.find("<+TListaPlantillasQuoral3>"), std::string::npos);
  EXPECT_NE(texto.find("<+TPlantillaQuoral3_rec>"), std::string::npos);
  // next_nid follows the items, last line of the block.
  EXPECT_LT(texto.find("<-TPlantillaQuoral3_rec>"), texto.find("next_nid= 7;"));
  EXPECT_NE(texto.find("next_nid= 7;\n<-TListaPlantillasQuoral3>"), std::string::npos);

  TArchiTexto f(std::make_unique<std::istringstream>(texto), "memoria", 0, nullptr);
  std::unique_ptr<TCosa> leido;
  ASSERT_TRUE(f.ReadCosa("_", leido));
  auto copia = TListaPlantillasQuoral3::DesdeLeido(std::move(leido), "_");
  ASSERT_TRUE(copia);
  EXPECT_EQ(copia->next_nid, 7);
  EXPECT_EQ(copia->capa, 3);
  ASSERT_EQ(copia->Count(), 1);
  EXPECT_EQ(copia->Plantilla(0)->nombre, "p");
  EXPECT_TRUE(copia->Plantilla(0)->activa);
  // Comparing the whole text also catches fields that the checks above do not look at.
  EXPECT_EQ(textoDe(*copia), texto);
}

TEST_F(ListaPlantillasTest, LaListaSimpleAntiguaSeTomaConNextNidUno) {
  TListaDeCosasConNombre vieja(2, "PlantillasQuoral3");
  vieja.Add(std::make_unique<TPlantillaQuoral3_rec>(0, "p", true, "x.ql3"));
  TArchiTexto f(std::make_unique<std::istringstream>(textoDe(vieja)), "memoria", 0, nullptr);
  std::unique_ptr<TCosa> leido;
  ASSERT_TRUE(f.ReadCosa("_", leido));
  // The plain list has no next_nid to carry over, so the converted one starts at 1, while layer,
  // name and items are kept.
  auto l = TListaPlantillasQuoral3::DesdeLeido(std::move(leido), "PlantillasQuoral3");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->next_nid, 1);
  EXPECT_EQ(l->capa, 2);
  EXPECT_EQ(l->Nombre, "PlantillasQuoral3");
  ASSERT_EQ(l->Count(), 1);
  EXPECT_EQ(l->Plantilla(0)->nombre, "p");

  // Null passes through as null, whereas a list holding an item that is not a template throws.
  EXPECT_EQ(TListaPlantillasQuoral3::DesdeLeido(nullptr, "k"), nullptr);
  auto ajena = std::make_unique<TListaDeCosasConNombre>(0, "x");
  ajena->Add(std::make_unique<TCosaConNombre>(0, "no es plantilla"));
  EXPECT_THROW(TListaPlantillasQuoral3::DesdeLeido(std::move(ajena), "PlantillasQuoral3"), std::runtime_error);
}

}  // namespace
