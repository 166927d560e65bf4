/*
 * Looks scenarios up by a linear scan of the inherited list and checks names with one predicate,
 * which the raising validator reuses before it builds its message.
 */
#include "engine/uescenarios.h"

#include <mutex>
#include <stdexcept>

TListaEscenarios::TListaEscenarios(std::string nombre_) : TListaDeCosasConNombre(0, std::move(nombre_)) {
  Add(std::make_unique<TEscenario_rec>("Base"));
}

TEscenario_rec* TListaEscenarios::Escenario(int32_t i) const {
  return dynamic_cast<TEscenario_rec*>(TListaDeCosas::Items(i));
}

TEscenario_rec* TListaEscenarios::BuscarEscenario(const std::string& nombre_) const {
  for (int32_t k = 0; k < Count(); ++k) {
    TEscenario_rec* e = Escenario(k);
    // The comparison is case-sensitive, and the first match wins when names repeat.
    if (e != nullptr && e->nombre == nombre_) return e;
  }
  return nullptr;
}

bool NombreDeEscenarioValido(const std::string& nombre) {
  if (nombre.find("..") != std::string::npos) return false;
  for (const char ch : nombre) {
    // Unsigned, so the bytes of an accented UTF-8 letter count as 128 or more and pass; a signed
    // char would make them negative, hence below 32 and refused.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127 || ch == '/' || ch == '\\' || ch == '*' || ch == '?') return false;
  }
  return true;
}

void ValidarNombreDeEscenario(const std::string& nombre, const std::string& origen) {
  if (NombreDeEscenarioValido(nombre)) return;
  std::string visible;
  for (const char ch : nombre) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127) {
      static const char* hex = "0123456789ABCDEF";
      visible += "#$";
      // High half first: a tab, code 9, is shown as #$09.
      visible += hex[c >> 4];
      visible += hex[c & 15];
    } else {
      visible += ch;
    }
  }
  throw std::runtime_error("El nombre de escenario \"" + visible + "\"" + (origen.empty() ? "" : " (" + origen + ")") +
                           " no es válido: no puede contener separadores de carpeta, \"..\", \"*\", \"?\" ni "
                           "caracteres de control.");
}

void uescenarios_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uescenario_rec_Inicializar();
    RegistrarClase<TListaEscenarios>("TListaEscenarios");
  });
}
