// The number and array text parsers on any text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/uauxiliares.h"
#include "model/uparseadorsupersimple.h"

// Hands the same bytes to each parser in turn, each group in its own guarded call, so a
// std::exception from one does not keep the next from running.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  const std::string texto(reinterpret_cast<const char*>(datos), n);
  auto probar = [](auto&& f) {
    try {
      f();
    } catch (const std::exception&) {
    }
  };
  probar([&] {
    TDAofNReal a;
    // If this throws, the conversion back to text is skipped, so only arrays that parsed are
    // written out.
    StrToDAOfNReal(a, texto);
    (void)DAOfNRealToStr(a, 10, 3, ", ", "| ");
  });
  probar([&] {
    TDAofNInt a;
    StrToDAOfNInt(a, texto);
    (void)DAOfNIntToStr(a, ", ", "| ");
  });
  probar([&] {
    TDAOfBoolean a;
    StrToDAOfBoolean(a, texto);
  });
  probar([&] {
    TDAofString a;
    StrToDAOfString(a, texto);
  });
  probar([&] {
    std::string clase, nombre;
    ReadRefToCosa(texto, clase, nombre);
  });
  probar([&] {
    int32_t v = 0;
    if (TryStrToIntDecimal(texto, v)) (void)StrToIntDecimal(texto);
  });
  probar([&] { (void)evalStrToNReal(texto); });
  probar([&] {
    std::string s = texto;
    while (!s.empty()) {
      const size_t antes = s.size();
      (void)NextFloat(s);
      // Every pass must shorten the text or the loop ends, so an input of 3 bytes gets at most 3
      // calls.
      if (s.size() >= antes) break;
    }
  });
  probar([&] {
    // A fresh copy, since the loop above consumed its own.
    std::string s = texto;
    (void)NextInt(s);
    (void)NextPalSinBlancos(s);
    (void)NextParam(s, "n");
  });
  probar([&] { (void)URLDecode(texto); });
  probar([&] { (void)StrToIdentificador(texto); });
  return 0;
}
