// Context help: the address of a page of the help site for a topic, a title and an anchor, and
// opening it through the opener the window gives (the system's browser; a stand-in in tests).
#pragma once

#include <string>
#include <string_view>

// Opens an address (the system's default browser in the window). Its result is not examined.
class TAbridorDeDirecciones {
 public:
  virtual ~TAbridorDeDirecciones() = default;
  virtual void Abrir(const std::string& direccion) = 0;
};

// Scheme and host of the help site, without a trailing "/": TARVEX_AYUDA_SITIO when set, else
// the built-in site.
std::string SitioDeAyuda();
// Byte by byte over UTF-8: a blank becomes "+"; letters, digits, "-", "." and "_" stay; every
// other byte, "+" included, becomes "%" and two upper-case hexadecimal digits.
std::string CodificarURL(std::string_view texto);
// sitio + "/tarvex/ayuda/ayuda.php?hid=" + topic + "&titulo=" + title + "#" + anchor, each encoded.
std::string DireccionDeAyuda(const std::string& topico, const std::string& titulo, const std::string& ancla,
                             const std::string& sitio = SitioDeAyuda());
void AbrirPaginaDeAyuda(TAbridorDeDirecciones& abridor, const std::string& topico, const std::string& titulo,
                        const std::string& ancla);
void VerAyuda(TAbridorDeDirecciones& abridor, const std::string& topico, const std::string& titulo);
