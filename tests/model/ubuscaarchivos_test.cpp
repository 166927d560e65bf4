/*
 * Tests for finding files by name through a list of search folders, and for joining relative names
 * to a folder. The fixture builds a small real tree with two folders that share one file name, so
 * the order of search can be seen. Part of the tests use the list shared by the whole process,
 * which the fixture empties before and after each test; the others use a list of their own.
 */
#include "model/ubuscaarchivos.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

class BuscaArchivosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string plantilla = (CarpetaDePruebas() / "tarvex_buscaXXXXXX").string();
    ASSERT_NE(mkdtemp(plantilla.data()), nullptr);
    dir_ = plantilla;
    fs::create_directories(dir_ / "uno");
    fs::create_directories(dir_ / "dos");
    fs::create_directories(dir_ / "dos" / "carpeta.txt");  // a folder is not a file
    std::ofstream(dir_ / "dos" / "x.txt") << "x";
    std::ofstream(dir_ / "uno" / "y.txt") << "y";
    std::ofstream(dir_ / "dos" / "y.txt") << "y";
    ListaCarpetasDeBusqueda().Clear();
  }
  void TearDown() override {
    ListaCarpetasDeBusqueda().Clear();
    fs::remove_all(dir_);
  }
  std::string en(const char* sub) const { return (dir_ / sub).string(); }
  fs::path dir_;
};

}  // namespace

TEST_F(BuscaArchivosTest, LocalizarThroughSearchFolders) {
  std::string archi = en("dos/x.txt");
  // The path exists as written, so the empty search list does not matter.
  EXPECT_TRUE(localizarArchivo(archi));  // as written, unchanged
  EXPECT_EQ(archi, en("dos/x.txt"));

  archi = "/no/esta/x.txt";
  EXPECT_FALSE(localizarArchivo(archi));  // empty list
  EXPECT_EQ(archi, "/no/esta/x.txt");

  auto& lista = ListaCarpetasDeBusqueda();
  lista.Add(en("uno"));
  // An empty entry must not disturb the search, and the trailing slash of the next one must not
  // appear doubled in the result.
  lista.Add("");
  lista.Add(en("dos") + "/");
  // The folder part of the name plays no role; Windows-written names are reduced to the bare name.
  for (const char* escrito : {"/otra/carpeta/x.txt", "C:\\datos\\x.txt", "C:x.txt", "x.txt"}) {
    archi = escrito;
    EXPECT_TRUE(localizarArchivo(archi)) << escrito;
    EXPECT_EQ(archi, en("dos/x.txt")) << escrito;
  }
  // y.txt exists in both folders, so the answer shows which was tried first.
  archi = "D:\\y.txt";  // the first folder is tried first
  EXPECT_TRUE(localizarArchivo(archi));
  EXPECT_EQ(archi, en("uno/y.txt"));

  // A failed search leaves the caller's text untouched. The first name does exist in a search
  // folder, but as a folder, and the second has nothing left once its path is removed.
  for (const char* ausente : {"carpeta.txt", "C:\\datos\\", "z.txt"}) {
    archi = ausente;
    EXPECT_FALSE(localizarArchivo(archi)) << ausente;
    EXPECT_EQ(archi, ausente);
  }
}

TEST_F(BuscaArchivosTest, LocateInOwnList) {
  TBuscaArchivos b;
  // Locate reports failure with an empty string and gives the path found as its result, where
  // localizarArchivo rewrites its argument.
  EXPECT_EQ(b.Locate("C:\\datos\\x.txt"), "");
  EXPECT_EQ(b.Locate(en("uno/y.txt")), en("uno/y.txt"));
  b.Add("");
  b.Add(en("dos"));
  EXPECT_EQ(b.Locate("C:\\datos\\x.txt"), en("dos/x.txt"));
  EXPECT_EQ(b.Locate("y.txt"), en("dos/y.txt"));
  EXPECT_EQ(b.Locate("w.txt"), "");
  // Folders added to b must not leak into the shared list.
  EXPECT_TRUE(ListaCarpetasDeBusqueda().lineas.empty());
}

TEST(ExceptionFileNotFound, MessageAndFile) {
  const ExceptionFileNotFound e("C:\\datos\\serie.txt", "Creando el actor TDemanda.dem1");
  EXPECT_STREQ(e.what(), "No se encuentra el archivo: C:\\datos\\serie.txt. Creando el actor TDemanda.dem1");
  EXPECT_EQ(e.archivo, "C:\\datos\\serie.txt");
  // Handlers that catch the base type must still see the file name in the message.
  const std::runtime_error& base = e;
  EXPECT_NE(std::string(base.what()).find("serie.txt"), std::string::npos);
}

TEST(ResolverEnCarpeta, SoloLosNombresRelativos) {
  struct Caso {
    const char *carpeta, *archi, *esperado;
  };
  // Names starting with a slash, two backslashes or a drive letter count as absolute even here and
  // pass unchanged. Relative ones are simply appended, so ".." is kept and not resolved.
  const Caso casos[] = {
      {"/casos/", "datos/serie.txt", "/casos/datos/serie.txt"},
      {"/casos/", "../comun/cf.bin", "/casos/../comun/cf.bin"},
      {"/casos/", "/abs/x.txt", "/abs/x.txt"},
      {"/casos/", "\\\\servidor\\x.txt", "\\\\servidor\\x.txt"},
      {"/casos/", "C:\\datos\\x.txt", "C:\\datos\\x.txt"},
      {"/casos/", "", ""},
      {"", "datos/serie.txt", "datos/serie.txt"},
  };
  for (const Caso& c : casos) EXPECT_EQ(ResolverEnCarpeta(c.carpeta, c.archi), c.esperado) << c.archi;
}
