// The spreadsheet writer's reading of the application's version: a number with a decimal point,
// whatever the process locale.
#include "postproc/uExcelFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "model/uauxiliares.h"
#include "tests/carpeta_pruebas.h"

namespace {

double versionDe(const std::string& texto) {
  TLibroRegistrador r;
  r.version = texto;
  TExcelFile w(&r);
  return w.version();
}

// Sets a locale with a decimal comma (compiled into a scratch folder when none is installed);
// false when there is none to be had.
bool ponerLocaleConComa(const std::filesystem::path& carpeta) {
  for (const char* n : {"de_DE.UTF-8", "es_ES.UTF-8", "fr_FR.UTF-8", "de_DE.utf8"})
    if (std::setlocale(LC_ALL, n)) return true;
  if (access("/usr/bin/localedef", X_OK) != 0) return false;
  try {
    EjecutarYCapturarSalida("/usr/bin/localedef", {"-i", "de_DE", "-f", "UTF-8", (carpeta / "de_DE.UTF-8").string()},
                            {}, "\n");
  } catch (const std::exception&) {
  }
  setenv("LOCPATH", carpeta.c_str(), 1);
  const bool puesto = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  unsetenv("LOCPATH");
  return puesto;
}

}  // namespace

TEST(ExcelFile, VersionDeLaAplicacionSinElLocale) {
  struct Caso {
    const char* texto;
    double version;
  };
  // Anything but a whole number is taken as a recent version.
  const Caso casos[] = {{"11.0", 11.0}, {"16", 16.0}, {"12.5", 12.5}, {"12,5", 99.0}, {" 12", 99.0},
                        {"12.0 beta", 99.0}, {"", 99.0}, {"inf", 99.0}, {"nan", 99.0}};
  for (const Caso& c : casos) EXPECT_EQ(versionDe(c.texto), c.version) << '"' << c.texto << '"';

  const std::string anterior = std::setlocale(LC_ALL, nullptr);
  const std::filesystem::path carpeta = CarpetaDePruebas() / "locale_coma";
  std::filesystem::create_directories(carpeta);
  if (!ponerLocaleConComa(carpeta)) GTEST_SKIP() << "no hay un locale con coma decimal";
  const double conPunto = versionDe("12.5"), conComa = versionDe("12,5");
  std::setlocale(LC_ALL, anterior.c_str());
  EXPECT_EQ(conPunto, 12.5);
  EXPECT_EQ(conComa, 99.0);
}
