// The examples holding every thermal kind, and those holding the reservoir plants, read and
// written back give the texts kept under fixtures/termicas and fixtures/embalses: the sheets'
// keys, their order and their texts stay as they are. (Reading adds
// the actors' default forcing sheets, so the written case is not the example's own text.)
#include <gtest/gtest.h>

#include <fstream>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/uListaDeArranque.h"
#include "ejemplos/compras_binacional.h"
#include "ejemplos/ejemplo_nacional.h"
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

// An example to read: its name and, for a case whose data files are made by a program, what
// writes them beside a copy of the case (the case is then read from that copy).
struct Ejemplo {
  std::string nombre;
  std::function<void(const std::string& carpeta)> escribirDatos;
};

// Each example read and written back gives the fixture <carpeta>/<ejemplo>_escrito.sla, and the
// written text read again gives it once more.
void IdaYVuelta(const std::string& carpeta, const std::vector<Ejemplo>& ejemplos) {
  ConUnidadesIniciadas([&] {
    for (const Ejemplo& e : ejemplos) {
      SCOPED_TRACE(e.nombre);
      std::string origen = std::string(TARVEX_EXAMPLES) + "/";
      if (e.escribirDatos) {
        const std::filesystem::path dir = CarpetaDePruebas() / ("ida_y_vuelta_" + e.nombre);
        std::filesystem::create_directories(dir);
        e.escribirDatos(dir.string());
        std::ofstream(dir / (e.nombre + ".sla"), std::ios::binary) << leer(origen + e.nombre + ".sla");
        origen = dir.string() + "/";
      }
      auto sala = TSalaDeJuego::cargarSala(0, origen + e.nombre + ".sla", "__principal__");
      ASSERT_NE(sala, nullptr);
      // The case's data files are written with their full path: the fixtures hold <ejemplos>.
      const auto sinCarpeta = [&](std::string t) {
        for (size_t p = t.find(origen); p != std::string::npos; p = t.find(origen, p))
          t.replace(p, origen.size(), "<ejemplos>/");
        return t;
      };
      const std::string escrito = escribir(*sala);
      const std::string fijo = std::string(TARVEX_FIXTURES) + "/" + carpeta + "/" + e.nombre + "_escrito.sla";
      const std::string esperado = leer(fijo);
      ASSERT_FALSE(esperado.empty());
      EXPECT_EQ(sinCarpeta(escrito), esperado);
      const std::string copia = (CarpetaDePruebas() / (e.nombre + "_copia.sla")).string();
      std::ofstream(copia, std::ios::binary) << escrito;
      EXPECT_EQ(sinCarpeta(escribir(*TSalaDeJuego::cargarSala(0, copia, "__principal__"))), esperado);
    }
  });
}

}  // namespace

TEST(EjemplosIdaYVuelta, LasCentralesTermicasSeEscribenComoSeLeyeron) {
  IdaYVuelta("termicas", {{"ejemplo_parque_termico", nullptr}, {"ejemplo_gas", nullptr}});
}

// The reservoir, binational and pumped-storage plants with their sheets, upstream lists and
// tailwater references.
TEST(EjemplosIdaYVuelta, LasCentralesConEmbalseSeEscribenComoSeLeyeron) {
  IdaYVuelta("embalses",
             {{"ejemplo_hidrotermico", nullptr},
              {"ejemplo_binacional", compras_binacional::EscribirComprasEjemploBinacional},
              {"ejemplo_nacional", [](const std::string& carpeta) {
                 ejemplo_nacional::EscribirDatos(TARVEX_EXAMPLES, carpeta);
               }}});
}
