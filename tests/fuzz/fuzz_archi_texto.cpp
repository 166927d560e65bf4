// The text object file reader on any text, with the persistent classes of the object model, the
// globals, real functions, parameter sheets, scenarios and state couplings registered, and the
// test classes that hold every value kind. Whatever reads is resolved and written again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "model/uCosaConNombre.h"
#include "model/uFuncionesReales.h"
#include "model/ucosa.h"
#include "model/uescenario_rec.h"
#include "model/ufichasLPD.h"
#include "model/uglobs.h"
#include "state/uEstados.h"
#include "tests/model/ucosa_clases_prueba.h"

namespace {

void registrar() {
  static const bool hecho = [] {
    registrarClasesDePrueba();
    uglobs_Inicializar();
    uFuncionesReales_Inicializar();
    ufichasLPD_Inicializar();
    uescenario_rec_Inicializar();
    uEstados_Inicializar();
    return true;
  }();
  (void)hecho;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  registrar();
  const std::string texto(reinterpret_cast<const char*>(datos), n);
  TCatalogoReferencias cat;
  std::unique_ptr<TCosa> a, b;
  try {
    TArchiTexto r(std::make_unique<std::istringstream>(texto), "fuzz.txt", 0, &cat);
    r.avisosEnConsola = false;
    r.ReadCosa("_", a);
    r.ReadCosa("otra", b);
  } catch (const std::exception&) {
  }
  TListaDeCosasConNombre destinos(0, "d");
  destinos.Add(std::make_unique<TPruebaNodo>("Norte"));
  try {
    cat.ResolverReferencias(destinos);
  } catch (const std::exception&) {
  }
  for (TCosa* c : {a.get(), b.get()}) {
    if (c == nullptr) continue;
    try {
      const std::string t = textoDe(*c);
      TCatalogoReferencias cat2;
      TLectura l = leerTexto(t, &cat2);
    } catch (const std::exception&) {
    }
  }
  return 0;
}
