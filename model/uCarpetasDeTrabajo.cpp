/*
 * Finds the root of the working folders, builds the folder paths from it and moves old files aside
 * before they are overwritten. Folder paths are plain strings ending in the separator, so joining
 * them is mere concatenation. Nothing is cached: each subfolder call works the root out again from
 * the environment. RotarBackups and NombreSinCarpetaNiExtension share one splitter but give it
 * different separators.
 */
#include "model/uCarpetasDeTrabajo.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Splits a file name into its folder part (with its separator), the name and the extension (with
// its point). The extension starts at the last "." of the name part, not counting a "." in last
// place.
void partirNombre(const std::string& archivo, std::string_view separadores, std::string& carpeta,
                  std::string& nombre, std::string& ext) {
  const size_t pSep = archivo.find_last_of(separadores);
  const size_t ini = pSep == std::string::npos ? 0 : pSep + 1;
  carpeta = archivo.substr(0, ini);
  size_t pPunto = std::string::npos;
  if (archivo.size() >= 2) {
    // Starts at the last but one character, which passes over a closing point, and stops at ini,
    // so that a point in a folder name is not taken. "a.b/sala" has no extension, "sala.v2.txt"
    // splits into "sala.v2" and ".txt", and ".conf" gives an empty name.
    for (size_t k = archivo.size() - 1; k-- > ini;) {
      if (archivo[k] == '.') {
        pPunto = k;
        break;
      }
    }
  }
  if (pPunto == std::string::npos) {
    nombre = archivo.substr(ini);
    ext.clear();
  } else {
    nombre = archivo.substr(ini, pPunto - ini);
    ext = archivo.substr(pPunto);
  }
}

std::string conSeparador(std::string s) {
  if (s.empty() || s.back() != kSeparadorCarpetas) s.push_back(kSeparadorCarpetas);
  return s;
}

std::string subcarpeta(const char* nombre) { return CarpetaRaizDeTrabajo() + nombre + kSeparadorCarpetas; }

}  // namespace

std::string CarpetaEjecutable() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Without the link the current folder stands in; the dummy "x" is there for parent_path to strip
  // below.
  if (ec || exe.empty()) exe = fs::current_path(ec) / "x";
  return conSeparador(exe.parent_path().string());
}

void CarpetaPadre(std::string& carpeta) {
  std::string s = carpeta;
  // The closing separator goes first, or the search would find it and return the same folder:
  // "/a/b/" becomes "/a/b" and is then cut to "/a/".
  if (!s.empty() && s.back() == kSeparadorCarpetas) s.pop_back();
  const size_t p = s.find_last_of(kSeparadorCarpetas);
  if (p == std::string::npos) carpeta = std::string(1, kSeparadorCarpetas);
  else carpeta = s.substr(0, p + 1);
}

std::string CarpetaRaizDeTrabajo() {
  const char* home = std::getenv("TARVEX_HOME");
  // An empty variable counts as unset.
  if (home && *home) return conSeparador(home);
  std::string p = CarpetaEjecutable();
  CarpetaPadre(p);
  return p;
}

std::string CarpetaDebug() { return subcarpeta("debug"); }
std::string CarpetaRunDir() { return subcarpeta("rundir"); }
std::string CarpetaDocsWord() { return subcarpeta("docs-word"); }
std::string CarpetaLibrerias() { return subcarpeta("librerias"); }
std::string CarpetaDatosComunes() { return subcarpeta("datos_comunes"); }
std::string CarpetaCorridas() { return subcarpeta("corridas"); }
std::string CarpetaTmp() { return subcarpeta("tmp"); }

void CrearCarpetasDeTrabajo() {
  const std::string carpetas[] = {CarpetaDebug(),    CarpetaRunDir(),       CarpetaDocsWord(), CarpetaLibrerias(),
                                  CarpetaDatosComunes(), CarpetaCorridas(), CarpetaTmp()};
  std::string fallas;
  for (const auto& c : carpetas) {
    std::error_code ec;
    if (fs::is_directory(c, ec)) continue;
    // The probe may leave its own error in ec, which must not be taken for a failure of the
    // creation.
    ec.clear();
    fs::create_directories(c, ec);
    if (ec || !fs::is_directory(c)) {
      if (!fallas.empty()) fallas += "; ";
      fallas += c + " (" + (ec ? ec.message() : std::string("existe y no es una carpeta")) + ")";
    }
  }
  if (!fallas.empty()) throw std::runtime_error("No se pudo crear la carpeta de trabajo: " + fallas);
}

void RotarBackups(const std::string& archivo, int n) {
  std::error_code ec;
  if (!fs::exists(archivo, ec)) return;
  if (n < 1) n = 1;

  std::string carpeta, nombre, ext;
  partirNombre(archivo, "/", carpeta, nombre, ext);
  const std::string bk = carpeta + "backups" + kSeparadorCarpetas;

  std::string destino;
  // A folder just created holds no copies, so slot 1 is taken without a search.
  if (!fs::is_directory(bk, ec)) {
    ec.clear();
    fs::create_directory(bk, ec);
    if (ec)
      throw std::runtime_error("RotarBackups: no se pudo crear la carpeta de respaldos " + bk + ": " + ec.message());
    destino = bk + nombre + "_bk1" + ext;
  } else {
    std::string masViejo;
    fs::file_time_type tMasViejo{};
    // With n = 3 and only copies 1 and 3 present, slot 2 is taken; with all three present, the one
    // written earliest is. On equal times the lower number is chosen.
    for (int i = 1; i <= n; ++i) {
      std::string cand = bk + nombre + "_bk" + std::to_string(i) + ext;
      std::error_code e2;
      if (!fs::exists(cand, e2)) {
        destino = cand;
        break;
      }
      const auto t = fs::last_write_time(cand, e2);
      // The first candidate is accepted whatever its time, so masViejo is filled whenever no slot
      // is free.
      if (masViejo.empty() || (!e2 && t < tMasViejo)) {
        masViejo = cand;
        tMasViejo = t;
      }
    }
    if (destino.empty()) destino = masViejo;
  }

  ec.clear();
  // The rename replaces a file already at destino, which is how the oldest copy is discarded.
  fs::rename(archivo, destino, ec);
  if (ec)
    throw std::runtime_error("RotarBackups: no se pudo mover el archivo " + archivo + " a " + destino + ": " +
                             ec.message() + ". No se sobrescribe el archivo sin su respaldo.");
  // Stamped with the time of the backup so that the rotation follows the order of the saves.
  fs::last_write_time(destino, fs::file_time_type::clock::now(), ec);
}

std::string NombreSinCarpetaNiExtension(const std::string& archivo) {
  std::string carpeta, nombre, ext;
  // Backslash and colon also separate here: "C:\datos\sala.txt" gives "sala".
  partirNombre(archivo, "/\\:", carpeta, nombre, ext);
  return nombre;
}

void ReemplazarCaracter(std::string& s, char a, char b) {
  for (char& c : s)
    if (c == a) c = b;
}
