/*
 * Tests for replacing a file by way of a temporary, run against real folders. Each test works in
 * an emptied folder and checks two things: the text read back from the destination, and the exact
 * list of names in the folder, which also shows that no temporary was left behind. The cases go
 * from plain writing to abandoned and failed writes, then to impossible destinations, and end with
 * several threads on one path.
 */
#include "model/uarchivoseguro.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>
#include "tests/carpeta_pruebas.h"

namespace {

namespace fs = std::filesystem;

std::string leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class ArchivoSeguro : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side in different folders; clearing
    // first removes what an earlier run with the same id may have left.
    dir_ = CarpetaDePruebas() / ("archivo_seguro_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The folder holds exactly these names.
  std::vector<std::string> nombres() const {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(dir_)) r.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before being compared with
    // a list.
    std::sort(r.begin(), r.end());
    return r;
  }
  fs::path dir_;
};

}  // namespace

TEST_F(ArchivoSeguro, ElTextoLlegaCompletoOElAnteriorQuedaIntacto) {
  const std::string destino = (dir_ / "caso.txt").string();
  EscribirArchivoSeguro(destino, [](std::ostream& o) { o << "primero\n"; }, "no");
  EXPECT_EQ(leer(destino), "primero\n");
  // Dropped before confirming (a failure while writing): the previous file stays.
  {
    // The inner block ends without calling Confirmar, so the destructor has to discard the
    // half-written text.
    TArchivoSeguro f(destino);
    ASSERT_TRUE(f.abierto());
    // A temporary in the destination's own folder can be renamed over it without crossing file
    // systems.
    EXPECT_EQ(fs::path(f.temporal()).parent_path(), dir_);
    f << "a medias";
  }
  EXPECT_EQ(leer(destino), "primero\n");
  EXPECT_THROW(EscribirArchivoSeguro(destino, [](std::ostream& o) { o << "x"; throw std::runtime_error("falla"); },
                                     "no"),
               std::runtime_error);
  EXPECT_EQ(leer(destino), "primero\n");
  EXPECT_EQ(nombres(), std::vector<std::string>{"caso.txt"});

  // Not replacing: whoever came first stays.
  EscribirArchivoSeguro(destino, [](std::ostream& o) { o << "segundo\n"; }, "no", false);
  EXPECT_EQ(leer(destino), "primero\n");
  EscribirArchivoSeguro(destino, [](std::ostream& o) { o << "segundo\n"; }, "no");
  EXPECT_EQ(leer(destino), "segundo\n");
  EXPECT_EQ(nombres(), std::vector<std::string>{"caso.txt"});
}

TEST_F(ArchivoSeguro, FallasDeCreacionYDeReemplazo) {
  // A folder that does not exist: nothing can be written.
  const std::string sinCarpeta = (dir_ / "no" / "caso.txt").string();
  EXPECT_FALSE(TArchivoSeguro(sinCarpeta).abierto());
  try {
    EscribirArchivoSeguro(sinCarpeta, [](std::ostream&) {}, "no se pudo escribir caso.txt");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "no se pudo escribir caso.txt");
  }
  // The destination is a folder with files: the rename fails, the folder stays as it was.
  fs::create_directories(dir_ / "ocupado");
  std::ofstream(dir_ / "ocupado" / "dentro.txt") << "x";
  // f is still alive when the names are listed below, so the temporary must be gone once Confirmar
  // has failed, not only after destruction.
  TArchivoSeguro f((dir_ / "ocupado").string());
  f << "texto";
  EXPECT_FALSE(f.Confirmar());
  EXPECT_EQ(leer(dir_ / "ocupado" / "dentro.txt"), "x");
  EXPECT_EQ(nombres(), std::vector<std::string>{"ocupado"});
}

// Threads writing the same file at once use temporaries of their own: the file ends whole.
TEST_F(ArchivoSeguro, VariosHilosSobreElMismoArchivo) {
  const std::string destino = (dir_ / "compartido.txt").string();
  std::vector<std::thread> hilos;
  for (int h = 0; h < 6; ++h)
    hilos.emplace_back([&destino, h] {
      const std::string linea(4000, static_cast<char>('a' + h));
      for (int k = 0; k < 20; ++k)
        EscribirArchivoSeguro(destino, [&linea](std::ostream& o) { o << linea << '\n'; }, "no");
    });
  for (auto& t : hilos) t.join();
  const std::string fin = leer(destino);
  // One whole write is 4000 equal letters plus the newline, 4001 bytes; text mixed from two
  // threads would fail the size or the single-letter check.
  ASSERT_EQ(fin.size(), 4001u);
  EXPECT_EQ(fin, std::string(4000, fin.front()) + "\n");
  EXPECT_EQ(nombres(), std::vector<std::string>{"compartido.txt"});
}
