/*
 * Splits a monitor's file name into components, refuses those that could leave the run's folder,
 * and joins the rest to that folder, creating subfolders as needed.
 */
#include "monitors/uArchivosMonitor.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

std::string ArchivoEnCarpetaDeSalida(const std::string& carpeta, const std::string& nombre,
                                     const std::string& monitor) {
  auto rechazar = [&](const std::string& porque) {
    throw std::runtime_error("Monitor " + monitor + ": el archivo \"" + nombre + "\" " + porque);
  };
  if (nombre.empty()) rechazar("no tiene nombre");
  if (nombre[0] == '/' || nombre[0] == '\\' || (nombre.size() > 1 && nombre[1] == ':'))
    rechazar("debe ser relativo a la carpeta de la corrida " + carpeta);
  std::vector<std::string> partes;
  std::string parte;
  // The added "/" closes the last component. "a\b/./c" gives a, b and c, while "a/../b" is refused
  // even though it would stay inside.
  for (char c : nombre + "/") {
    if (c == '/' || c == '\\') {
      if (parte == "..") rechazar("no puede salir de la carpeta de la corrida " + carpeta);
      if (!parte.empty() && parte != ".") partes.push_back(parte);
      parte.clear();
    } else {
      parte += c;
    }
  }
  if (partes.empty()) rechazar("no tiene nombre");
  std::filesystem::path p(carpeta);
  for (const std::string& s : partes) p /= s;
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  return p.string();
}
