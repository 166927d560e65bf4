// Search of data files named by a case: the name as written, or the same bare file name in one of
// the folders of a search list. Names written on Windows ("\" separators, drive letters) are
// reduced to their bare name for the search.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// Default text of the program's resource string for a missing file.
inline constexpr const char* rs_NoSeEncuentraElArchivo = "No se encuentra el archivo: ";

class ExceptionFileNotFound : public std::runtime_error {
 public:
  // The message is the resource text, the file name, ". " and the context.
  ExceptionFileNotFound(const std::string& archivo, const std::string& contexto);
  std::string archivo;
};

// A list of folders, one a line; empty lines are skipped.
class TBuscaArchivos {
 public:
  std::vector<std::string> lineas;

  void Add(const std::string& carpeta) { lineas.push_back(carpeta); }
  void Clear() { lineas.clear(); }
  size_t Count() const { return lineas.size(); }

  // nombre when a file of that name exists; otherwise the first folder + "/" + bare name of nombre
  // that exists; otherwise the empty text.
  std::string Locate(const std::string& nombre) const;
};

// The process-wide search list: empty at start, filled (if at all) before loading and only read
// afterwards, without a lock.
TBuscaArchivos& ListaCarpetasDeBusqueda();

// The part of a file name after its last "/", "\" or drive colon.
std::string NombreDesnudo(const std::string& archi);
// Whether a file (not a folder) of that name exists.
bool ExisteArchivo(const std::string& archi);

// Locates archi as written or through the process-wide search list; when found in a search folder,
// archi becomes that path. False, with archi unchanged, when it is not found.
bool localizarArchivo(std::string& archi);

// archi joined to carpeta (which ends with a separator) when archi is a relative name; archi
// itself when it is empty, absolute ("/" or "\\" first, or a drive "X:") or carpeta is empty.
std::string ResolverEnCarpeta(const std::string& carpeta, const std::string& archi);
