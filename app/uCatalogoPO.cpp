/*
 * Reads a translation catalogue line by line into a map from built-in text to translation, and
 * looks texts up in it. The reader is a small state machine: the current field decides where a
 * continued string goes, and the closing step stores the gathered pair and resets the state.
 */
#include "app/uCatalogoPO.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

// The text of a quoted .po string (from its first '"'); raises when it is not one.
std::string cadena(const std::string& linea, size_t desde, int32_t nLinea) {
  auto error = [&] {
    return std::runtime_error("Catálogo de traducción: cadena mal formada en la línea " + std::to_string(nLinea));
  };
  const size_t a = linea.find('"', desde);
  if (a == std::string::npos) throw error();
  std::string r;
  size_t i = a + 1;
  for (; i < linea.size() && linea[i] != '"'; ++i) {
    if (linea[i] != '\\') {
      r += linea[i];
      continue;
    }
    // A backslash that ends the line has nothing to escape.
    if (++i >= linea.size()) throw error();
    switch (linea[i]) {
      case 'n': r += '\n'; break;
      case 't': r += '\t'; break;
      case 'r': r += '\r'; break;
      case '"': r += '"'; break;
      case '\\': r += '\\'; break;
      // An unknown escape is kept whole, backslash included.
      default: r += '\\'; r += linea[i]; break;
    }
  }
  // Running off the end means the closing quote is missing; after that quote only blanks may
  // follow.
  if (i >= linea.size()) throw error();
  for (size_t k = i + 1; k < linea.size(); ++k)
    if (linea[k] != ' ' && linea[k] != '\t' && linea[k] != '\r') throw error();
  return r;
}

bool empiezaCon(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

}  // namespace

TCatalogoPO TCatalogoPO::Leer(std::istream& f) {
  TCatalogoPO c;
  enum class Campo { ninguno, contexto, id, str } campo = Campo::ninguno;
  std::string id, str;
  bool hayEntrada = false, difusa = false;
  auto cerrar = [&] {
    // The header has an empty msgid, so it fails this test. When a msgid is repeated, the later
    // translation replaces the earlier one.
    if (hayEntrada && !id.empty() && !str.empty() && !difusa) c.textos_[id] = str;
    id.clear();
    str.clear();
    hayEntrada = false;
    difusa = false;
    campo = Campo::ninguno;
  };
  std::string linea;
  int32_t n = 0;
  while (std::getline(f, linea)) {
    ++n;
    // The file is opened in binary mode, so CRLF line ends leave a carriage return here.
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    size_t p = 0;
    while (p < linea.size() && (linea[p] == ' ' || linea[p] == '\t')) ++p;
    const std::string t = linea.substr(p);
    if (t.empty()) continue;
    if (t[0] == '#') {
      // A comment belongs to the entry that follows it: the one before is complete.
      if (hayEntrada && campo == Campo::str) cerrar();
      // Set after cerrar, which clears the flag, so that the mark falls on the entry below and not
      // on the one just ended.
      if (empiezaCon(t, "#,") && t.find("fuzzy") != std::string::npos) difusa = true;
      continue;
    }
    // Longer keywords are tested before their own prefixes: "msgid_plural" before "msgid", and
    // "msgstr[0]" before "msgstr[" and "msgstr".
    if (empiezaCon(t, "msgctxt")) {
      if (hayEntrada && campo == Campo::str) cerrar();
      campo = Campo::contexto;
      // The string is only checked for form. The context is not part of the key, so equal msgids
      // in different contexts share one translation.
      cadena(t, 7, n);
    } else if (empiezaCon(t, "msgid_plural")) {
      campo = Campo::contexto;  // plural forms: only the singular is used
      cadena(t, 12, n);
    } else if (empiezaCon(t, "msgid")) {
      if (hayEntrada && campo == Campo::str) cerrar();
      hayEntrada = true;
      campo = Campo::id;
      id = cadena(t, 5, n);
    } else if (empiezaCon(t, "msgstr[0]")) {
      campo = Campo::str;
      str = cadena(t, 9, n);
    } else if (empiezaCon(t, "msgstr[")) {
      campo = Campo::contexto;
      cadena(t, 7, n);
    } else if (empiezaCon(t, "msgstr")) {
      campo = Campo::str;
      str = cadena(t, 6, n);
    } else if (t[0] == '"') {
      const std::string s = cadena(t, 0, n);
      // Continuations of a context are checked and dropped; a string before any keyword is an
      // error.
      if (campo == Campo::id) id += s;
      else if (campo == Campo::str) str += s;
      else if (campo == Campo::ninguno) throw std::runtime_error("Catálogo de traducción: cadena suelta en la línea " +
                                                                 std::to_string(n));
    } else {
      throw std::runtime_error("Catálogo de traducción: línea no reconocida " + std::to_string(n));
    }
  }
  // No later line closes the last entry.
  cerrar();
  return c;
}

std::optional<TCatalogoPO> TCatalogoPO::CargarDeArchivo(const std::string& archivo) {
  std::error_code ec;
  // With the error code this test does not throw, so a missing file or a directory gives no
  // catalogue. Malformed content still raises from Leer.
  if (!std::filesystem::is_regular_file(archivo, ec)) return std::nullopt;
  std::ifstream f(archivo, std::ios::binary);
  if (!f) return std::nullopt;
  return Leer(f);
}

std::string TCatalogoPO::Traducir(const std::string& texto) const {
  // The match is exact, including case, blanks and line breaks.
  const auto it = textos_.find(texto);
  return it == textos_.end() ? texto : it->second;
}

std::string ArchivoDeCatalogo(const std::string& carpetaPrograma) {
  return carpetaPrograma + "language/TarvexSimulador.po";
}
