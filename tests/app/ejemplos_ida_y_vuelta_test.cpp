// The examples holding every thermal kind, read and written back, give the texts kept under
// fixtures/termicas: the sheets' keys, their order and their texts stay as they are. (Reading adds
// the actors' default forcing sheets, so the written case is not the example's own text.)
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/uListaDeArranque.h"
#include "engine/usalasdejuego.h"
#include "model/ucosa.h"
#include "tests/texto_cosa.h"
#include "tests/carpeta_pruebas.h"

namespace {

std::string leer(const std::string& archivo) {
  std::ifstream in(archivo, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string escribir(const TCosa& sala) { return textoDe(sala, false, "sala"); }

}  // namespace

TEST(EjemplosIdaYVuelta, LasCentralesTermicasSeEscribenComoSeLeyeron) {
  ConUnidadesIniciadas([] {
    for (const std::string ejemplo : {"ejemplo_parque_termico", "ejemplo_gas"}) {
      SCOPED_TRACE(ejemplo);
      auto sala = TSalaDeJuego::cargarSala(0, std::string(TARVEX_EXAMPLES) + "/" + ejemplo + ".sla", "__principal__");
      ASSERT_NE(sala, nullptr);
      // The case's data files are written with their full path: the fixtures hold <ejemplos>.
      const auto sinCarpeta = [](std::string t) {
        const std::string carpeta = std::string(TARVEX_EXAMPLES) + "/";
        for (size_t p = t.find(carpeta); p != std::string::npos; p = t.find(carpeta, p))
          t.replace(p, carpeta.size(), "<ejemplos>/");
        return t;
      };
      const std::string escrito = escribir(*sala);
      const std::string esperado = leer(std::string(TARVEX_FIXTURES) + "/termicas/" + ejemplo + "_escrito.sla");
      ASSERT_FALSE(esperado.empty());
      EXPECT_EQ(sinCarpeta(escrito), esperado);
      // Read again, the written text is the same once more.
      const std::string copia = (CarpetaDePruebas() / (ejemplo + "_copia.sla")).string();
      std::ofstream(copia, std::ios::binary) << escrito;
      EXPECT_EQ(sinCarpeta(escribir(*TSalaDeJuego::cargarSala(0, copia, "__principal__"))), esperado);
    }
  });
}
