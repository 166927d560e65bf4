/*
 * Formats numbers with std::to_chars, which ignores the locale, and turns free text into file name
 * components.
 */
#include "loadflow/utextoflucar.h"

#include <charconv>
#include <cmath>

std::string rFlucar(double x, int ancho, int decimales) {
  if (x == 0.0) x = 0.0;  // no "-0.00"
  // The largest double has 309 integer digits, so long fixed texts fit; if too many decimals
  // overflow the buffer, the result is "NAN".
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimales);
  std::string s = r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("NAN");
  if (static_cast<int>(s.size()) < ancho) s.insert(0, static_cast<size_t>(ancho) - s.size(), ' ');
  return s;
}

std::string cientificoFlucar(double x) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 6);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("NAN");
}

std::string NombreDeArchivoSeguro(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (unsigned char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.' || c == ' ';
    // Works byte by byte: a two-byte UTF-8 letter becomes two underscores.
    r += ok ? static_cast<char>(c) : '_';
  }
  // "." and ".." name directories, so they get a prefix, as does an empty text.
  if (r.empty() || r == "." || r == "..") r = "_" + r;
  return r;
}
