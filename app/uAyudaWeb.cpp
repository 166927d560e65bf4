/*
 * Builds the address of a help page from a site, a topic, a title and an anchor, and hands it to
 * the caller's opener. The site is read from the environment each time an address is built without
 * an explicit one.
 */
#include "app/uAyudaWeb.h"

#include <cstdlib>

namespace {

constexpr const char* kSitioPorDefecto = "https://ayuda.tarvex.org";

}  // namespace

std::string SitioDeAyuda() {
  const char* s = std::getenv("TARVEX_AYUDA_SITIO");
  // A variable that is set but empty counts as unset.
  std::string r = s != nullptr && *s != '\0' ? s : kSitioPorDefecto;
  while (!r.empty() && r.back() == '/') r.pop_back();
  return r;
}

std::string CodificarURL(std::string_view texto) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(texto.size() * 3);
  for (const char ch : texto) {
    // Unsigned, so that bytes above 127 shift to a valid index: "ñ" is C3 B1 in UTF-8 and gives
    // "%C3%B1".
    const auto b = static_cast<unsigned char>(ch);
    if (b == ' ') {
      r += '+';
    } else if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
               b == '_') {
      r += ch;
    } else {
      r += '%';
      r += kHex[b >> 4];
      r += kHex[b & 0x0F];
    }
  }
  return r;
}

std::string DireccionDeAyuda(const std::string& topico, const std::string& titulo, const std::string& ancla,
                             const std::string& sitio) {
  // An empty anchor still leaves the closing "#".
  return sitio + "/tarvex/ayuda/ayuda.php?hid=" + CodificarURL(topico) + "&titulo=" + CodificarURL(titulo) + "#" +
         CodificarURL(ancla);
}

void AbrirPaginaDeAyuda(TAbridorDeDirecciones& abridor, const std::string& topico, const std::string& titulo,
                        const std::string& ancla) {
  abridor.Abrir(DireccionDeAyuda(topico, titulo, ancla));
}

void VerAyuda(TAbridorDeDirecciones& abridor, const std::string& topico, const std::string& titulo) {
  AbrirPaginaDeAyuda(abridor, topico, titulo, "");
}
