// The translation catalogue of the window's texts: a reader of the .po form (msgid / msgstr pairs,
// continued strings, C escapes; the header, untranslated and fuzzy entries are skipped). The
// msgids are the built-in texts; a text the catalogue lacks stays as built.
#pragma once

#include <istream>
#include <map>
#include <optional>
#include <string>

class TCatalogoPO {
 public:
  // Reads the entries of a .po text; raises with the line of a malformed string.
  static TCatalogoPO Leer(std::istream& f);
  // The catalogue of the file; nothing when the file does not exist.
  static std::optional<TCatalogoPO> CargarDeArchivo(const std::string& archivo);

  // The translation of a built-in text, or the text itself.
  std::string Traducir(const std::string& texto) const;
  size_t Cantidad() const { return textos_.size(); }

 private:
  std::map<std::string, std::string> textos_;
};

// The catalogue file beside the program: carpetaPrograma + "language/TarvexSimulador.po"
// (carpetaPrograma ends with a separator; never the current directory).
std::string ArchivoDeCatalogo(const std::string& carpetaPrograma);
