/*
 * Checks, against real folders on disk, where the working folders lie, how they are created, how a
 * path is cut to its bare name and how backups rotate. The folder functions read their root from
 * TARVEX_HOME on demand, so that variable is state shared by the whole process. The fixture saves
 * it, points it at a fresh scratch folder and puts it back. The test of the default root runs
 * without the fixture and does its own saving and restoring.
 */
#include "model/uCarpetasDeTrabajo.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as "", so comparing with a text that is not empty also checks
// that the file exists.
std::string leer(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// call moves or reads the file.
void escribir(const fs::path& p, const std::string& t) { std::ofstream(p) << t; }

// Each test works in its own scratch folder and points TARVEX_HOME at it.
class CarpetasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* h = getenv("TARVEX_HOME");
    // Kept apart from anterior_ because a variable set to "" and one not set must be restored
    // differently.
    habia_ = h != nullptr;
    // Copied because the pointer from getenv may stop being valid after the setenv below.
    if (habia_) anterior_ = h;
    std::string plantilla = (CarpetaDePruebas() / "tarvex_carpetasXXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs the string's own writable buffer.
    ASSERT_NE(mkdtemp(plantilla.data()), nullptr);
    dir_ = plantilla;
    setenv("TARVEX_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (habia_) setenv("TARVEX_HOME", anterior_.c_str(), 1);
    else unsetenv("TARVEX_HOME");
    std::error_code ec;
    // Gives access back first, as remove_all cannot empty a folder its owner may not write to. The
    // error code keeps both calls from throwing during cleanup.
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
  bool habia_ = false;
  std::string anterior_;
};

}  // namespace

TEST(Carpetas, CarpetaPadre) {
  // The result keeps its trailing separator, and a path with nothing above it, even "" or "bin/",
  // gives "/".
  const std::pair<const char*, const char*> casos[] = {
      {"/prog/bin/", "/prog/"}, {"/prog/", "/"}, {"/", "/"}, {"", "/"}, {"bin/", "/"}, {"a/b/c/", "a/b/"}};
  for (const auto& [c, padre] : casos) {
    std::string s = c;
    CarpetaPadre(s);
    EXPECT_EQ(s, padre) << c;
  }
}

TEST(Carpetas, ProgramFolderAndDefaultRoot) {
  const std::string exe = CarpetaEjecutable();
  EXPECT_EQ(exe, fs::read_symlink("/proc/self/exe").parent_path().string() + "/");

  const char* h = getenv("TARVEX_HOME");
  const std::string anterior = h ? h : "";
  unsetenv("TARVEX_HOME");
  std::string p = exe;
  CarpetaPadre(p);
  // Without the variable the root is the parent of the program's folder: /x/bin/ gives /x/tmp/.
  // Both paths are taken before the variable is restored.
  const std::string tmp = CarpetaTmp(), debug = CarpetaDebug();
  if (h) setenv("TARVEX_HOME", anterior.c_str(), 1);
  EXPECT_EQ(tmp, p + "tmp/");
  EXPECT_EQ(debug, p + "debug/");
}

TEST_F(CarpetasTest, HomeOverrideAndCreation) {
  const std::string raiz = dir_.string() + "/";
  EXPECT_EQ(CarpetaRaizDeTrabajo(), raiz);
  setenv("TARVEX_HOME", raiz.c_str(), 1);  // a trailing separator is not doubled
  const std::pair<std::string, const char*> carpetas[] = {
      {CarpetaDebug(), "debug"},         {CarpetaRunDir(), "rundir"},     {CarpetaDocsWord(), "docs-word"},
      {CarpetaLibrerias(), "librerias"}, {CarpetaDatosComunes(), "datos_comunes"},
      {CarpetaCorridas(), "corridas"},   {CarpetaTmp(), "tmp"}};
  for (const auto& [c, nombre] : carpetas) EXPECT_EQ(c, raiz + nombre + "/");

  // One folder exists beforehand with a file in it, to show that creation leaves existing content
  // alone.
  fs::create_directory(dir_ / "tmp");
  escribir(dir_ / "tmp" / "queda.txt", "x");
  CrearCarpetasDeTrabajo();
  for (const auto& [c, nombre] : carpetas) EXPECT_TRUE(fs::is_directory(c)) << nombre;
  EXPECT_EQ(leer(dir_ / "tmp" / "queda.txt"), "x");
  CrearCarpetasDeTrabajo();  // all present: nothing to do
}

TEST_F(CarpetasTest, FolderThatCannotBeCreatedIsReported) {
  // A plain file blocks the folder even when the tests run as root, which a permission would not.
  escribir(dir_ / "rundir", "un archivo ocupa el nombre");
  try {
    CrearCarpetasDeTrabajo();
    FAIL() << "sin error";
  } catch (const std::exception& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find("No se pudo crear la carpeta de trabajo: "), std::string::npos) << msg;
    EXPECT_NE(msg.find(dir_.string() + "/rundir/"), std::string::npos) << msg;
    // The message names just the folder that failed. This check also needs a scratch path without
    // "debug" in it, since the message carries the full path.
    EXPECT_EQ(msg.find("debug"), std::string::npos) << msg;
  }
  // The others were created all the same.
  EXPECT_TRUE(fs::is_directory(dir_ / "debug"));
  EXPECT_TRUE(fs::is_directory(dir_ / "tmp"));
}

TEST(Carpetas, NombreSinCarpetaNiExtension) {
  // Just the last extension goes, so base.2015.txt gives base.2015. Dots in folder names do not
  // count, a drive colon ends the folder part, and a final dot with nothing after it stays.
  const std::pair<const char*, const char*> casos[] = {
      {"C:\\casos\\base.2015.txt", "base.2015"}, {"C:\\casos\\base", "base"}, {"/casos/base.txt", "base"},
      {"base.txt", "base"},                      {"/casos.v2/base", "base"},   {"a.", "a."},
      {"C:base.txt", "base"},                    {"", ""}};
  for (const auto& [a, n] : casos) EXPECT_EQ(NombreSinCarpetaNiExtension(a), n) << a;

  std::string s = "C:\\a\\b";
  ReemplazarCaracter(s, '\\', '/');
  EXPECT_EQ(s, "C:/a/b");
  EXPECT_EQ(CV_Indisponible(), 10000.0);
}

TEST_F(CarpetasTest, BackupsRotateAndReplaceTheOldest) {
  const fs::path archivo = dir_ / "base.txt";
  const fs::path bk = dir_ / "backups";
  // While there are free numbers each save takes the next one, and the file is moved, not copied.
  for (int k = 1; k <= 3; ++k) {
    escribir(archivo, "v" + std::to_string(k));
    RotarBackups(archivo.string(), 3);
    EXPECT_FALSE(fs::exists(archivo));
    EXPECT_EQ(leer(bk / ("base_bk" + std::to_string(k) + ".txt")), "v" + std::to_string(k));
  }
  // Make the second the oldest; the next save replaces it.
  const auto ahora = fs::file_time_type::clock::now();
  // Dates are set by hand because files written this close together may not differ in age.
  fs::last_write_time(bk / "base_bk1.txt", ahora - std::chrono::hours(1));
  fs::last_write_time(bk / "base_bk2.txt", ahora - std::chrono::hours(2));
  fs::last_write_time(bk / "base_bk3.txt", ahora - std::chrono::hours(1));
  escribir(archivo, "v4");
  RotarBackups(archivo.string(), 3);
  EXPECT_EQ(leer(bk / "base_bk2.txt"), "v4");
  EXPECT_GT(fs::last_write_time(bk / "base_bk2.txt"), ahora - std::chrono::minutes(1));
  // Equal dates: the lower number goes first.
  fs::last_write_time(bk / "base_bk2.txt", ahora - std::chrono::hours(1));
  // All three backups are now one hour old, so the tie falls to number 1 and number 3 keeps v3.
  escribir(archivo, "v5");
  RotarBackups(archivo.string(), 3);
  EXPECT_EQ(leer(bk / "base_bk1.txt"), "v5");
  EXPECT_EQ(leer(bk / "base_bk3.txt"), "v3");

  RotarBackups((dir_ / "no_existe.txt").string(), 3);  // nothing to keep
  EXPECT_FALSE(fs::exists(bk / "no_existe_bk1.txt"));
}

TEST_F(CarpetasTest, FailedBackupFailsTheSaveAndKeepsTheFile) {
  const fs::path archivo = dir_ / "caso.txt";
  escribir(archivo, "unica copia");

  // The backups folder cannot be created.
  escribir(dir_ / "backups", "no es carpeta");
  EXPECT_THROW(RotarBackups(archivo.string(), 2), std::runtime_error);
  EXPECT_EQ(leer(archivo), "unica copia");
  fs::remove(dir_ / "backups");

  // The move fails: the target is a folder that is not empty.
  fs::create_directories(dir_ / "backups" / "caso_bk1.txt" / "ocupado");
  try {
    // With a limit of 1, caso_bk1.txt is the single slot, so there is no other number to fall back
    // on.
    RotarBackups(archivo.string(), 1);
    FAIL() << "sin error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("RotarBackups: no se pudo mover el archivo " + archivo.string()),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(leer(archivo), "unica copia");
}
