/*
 * Looks a data file up first under the name as written and then under its bare name in each folder
 * of a list, in list order. TBuscaArchivos::Locate does this for its own list and localizarArchivo
 * for the process-wide one, both through the same helper. A miss is reported by an empty text or
 * false, not by an exception.
 */
#include "model/ubuscaarchivos.h"

#include <cctype>
#include <filesystem>
#include <system_error>

ExceptionFileNotFound::ExceptionFileNotFound(const std::string& archivo_, const std::string& contexto)
    : std::runtime_error(std::string(rs_NoSeEncuentraElArchivo) + archivo_ + ". " + contexto), archivo(archivo_) {}

std::string NombreDesnudo(const std::string& archi) {
  // "C:\datos\a.txt" gives "a.txt"; a name ending in a separator gives the empty text, which
  // buscarEnCarpetas refuses.
  const size_t p = archi.find_last_of("/\\:");
  return p == std::string::npos ? archi : archi.substr(p + 1);
}

bool ExisteArchivo(const std::string& archi) {
  if (archi.empty()) return false;
  // With an error_code, status does not throw: a path that cannot be examined counts as not
  // existing.
  std::error_code ec;
  const auto st = std::filesystem::status(archi, ec);
  return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

namespace {

// First folder of the list holding the bare name of archi, or the empty text.
std::string buscarEnCarpetas(const std::vector<std::string>& carpetas, const std::string& archi) {
  const std::string desnudo = NombreDesnudo(archi);
  if (desnudo.empty()) return {};
  for (const auto& c : carpetas) {
    if (c.empty()) continue;
    std::string cand = c;
    if (cand.back() != '/') cand.push_back('/');
    cand += desnudo;
    if (ExisteArchivo(cand)) return cand;
  }
  return {};
}

}  // namespace

std::string TBuscaArchivos::Locate(const std::string& nombre) const {
  if (ExisteArchivo(nombre)) return nombre;
  return buscarEnCarpetas(lineas, nombre);
}

TBuscaArchivos& ListaCarpetasDeBusqueda() {
  static TBuscaArchivos lista;
  return lista;
}

bool localizarArchivo(std::string& archi) {
  if (ExisteArchivo(archi)) return true;
  std::string hallado = buscarEnCarpetas(ListaCarpetasDeBusqueda().lineas, archi);
  if (hallado.empty()) return false;
  archi = std::move(hallado);
  return true;
}

std::string ResolverEnCarpeta(const std::string& carpeta, const std::string& archi) {
  if (carpeta.empty() || archi.empty()) return archi;
  if (archi[0] == '/' || archi[0] == '\\') return archi;
  if (archi.size() >= 2 && archi[1] == ':' && std::isalpha(static_cast<unsigned char>(archi[0]))) return archi;
  return carpeta + archi;
}
