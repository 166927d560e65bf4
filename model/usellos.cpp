/*
 * Computes a byte count and 64-bit FNV-1a checksum, whole or piece by piece with the same result,
 * and turns such fingerprints into a seal text and back. Writer and reader must agree on key
 * spelling and line order, as the reader accepts just the lines it expects, in sequence.
 */
#include "model/usellos.h"

#include <charconv>
#include <stdexcept>

// Accumulation must start from this basis: from a zero checksum, leading zero bytes would leave it
// at zero.
THuellaArchivo HuellaInicial() {
  THuellaArchivo h;
  h.fnv1a64 = 14695981039346656037ull;
  return h;
}

void AcumularHuella(THuellaArchivo& h, std::string_view b) {
  for (const char c : b) {
    // Without the cast, a signed char from 0x80 up would be sign-extended and alter the high bits.
    h.fnv1a64 ^= static_cast<unsigned char>(c);
    h.fnv1a64 *= 1099511628211ull;
  }
  h.bytes += b.size();
}

THuellaArchivo HuellaDeBytes(std::string_view b) {
  THuellaArchivo h = HuellaInicial();
  AcumularHuella(h, b);
  return h;
}

// to_chars writes no leading zeros, so 255 gives "ff" and fourteen zeros are put before it.
std::string Hexadecimal64(uint64_t v) {
  char buf[17];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  const std::string s(buf, r.ptr);
  return std::string(16 - s.size(), '0') + s;
}

std::string TextoHuella(const THuellaArchivo& h) {
  return std::to_string(h.bytes) + " bytes, suma " + Hexadecimal64(h.fnv1a64);
}

std::string TextoDeSello(const TSelloArchivo& s) {
  std::string t = s.marca + "\n";
  for (const auto& [prefijo, h] : s.huellas) {
    t += prefijo + "bytes= " + std::to_string(h.bytes) + "\n";
    t += prefijo + "fnv1a64= " + Hexadecimal64(h.fnv1a64) + "\n";
  }
  return t;
}

namespace {

// The next line of texto from pos (without its LF); false when no whole line is left.
bool siguienteLinea(std::string_view texto, size_t& pos, std::string_view& linea) {
  if (pos >= texto.size()) return false;
  const size_t fin = texto.find('\n', pos);
  if (fin == std::string_view::npos) return false;
  linea = texto.substr(pos, fin - pos);
  pos = fin + 1;
  return true;
}

}  // namespace

TSelloArchivo LeerTextoDeSello(std::string_view texto, const std::string& marca, const std::vector<std::string>& prefijos) {
  size_t pos = 0;
  std::string_view linea;
  if (!siguienteLinea(texto, pos, linea) || linea != marca)
    throw std::runtime_error("no empieza con la línea \"" + marca + "\"");
  TSelloArchivo s;
  s.marca = marca;
  // Each call consumes one line, so calls must follow the text's order. The number must fill the
  // rest of the line: "12x" and an empty value are refused.
  auto valor = [&](const std::string& clave, int base) {
    if (!siguienteLinea(texto, pos, linea) || linea.substr(0, clave.size()) != clave)
      throw std::runtime_error("falta la línea \"" + clave + "\"");
    const std::string_view v = linea.substr(clave.size());
    uint64_t x = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), x, base);
    if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size() || (base == 16 && v.size() != 16))
      throw std::runtime_error("el valor de \"" + clave + "\" no es válido: '" + std::string(v) + "'");
    return x;
  };
  for (const std::string& p : prefijos) {
    THuellaArchivo h;
    h.bytes = valor(p + "bytes= ", 10);
    h.fnv1a64 = valor(p + "fnv1a64= ", 16);
    s.huellas.emplace_back(p, h);
  }
  if (pos != texto.size()) throw std::runtime_error("tiene datos después de sus sumas de verificación");
  return s;
}
