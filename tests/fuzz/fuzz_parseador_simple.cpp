// The simple statement evaluator on any text: evaluated as the text reader does (unknown names
// are errors) and as a script (unknown names are new variables), then compiled, shown and run.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/uparseadorsupersimple.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  const std::string texto(reinterpret_cast<const char*>(datos), n);
  for (bool estricto : {true, false}) {
    TEvaluadorExpresionesSimples ev(true);
    ev.nombresDesconocidosSonError = estricto;
    ev.RegistrarFuncion(std::make_shared<TFunc_F_F_OfObject>("doble", [](NReal x) { return 2 * x; }));
    try {
      NReal x;
      NInt i;
      bool b;
      ev.EvaluarFloat(texto, x);
      ev.EvaluarInt(texto, i);
      ev.EvaluarBool(texto, b);
    } catch (const std::exception&) {
    }
    try {
      auto lst = ev.Compilar(texto);
      (void)lst->AsStr();
      lst->Evaluar();
      (void)lst->AsStr();
    } catch (const std::exception&) {
    }
  }
  return 0;
}
