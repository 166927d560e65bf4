// The arithmetic expression parser on any text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "numerics/uevaluador.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  const std::string texto(reinterpret_cast<const char*>(datos), n);
  TMathParser p;
  p.texto = texto;
  // Runs outside the try, so an exception escaping Analizar ends the fuzz run, while
  // EvaluarStrANumero may reject text by throwing.
  p.Analizar();
  try {
    (void)EvaluarStrANumero(texto);
  } catch (const std::exception&) {
  }
  return 0;
}
