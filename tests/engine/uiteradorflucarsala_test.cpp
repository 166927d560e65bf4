// The case's load-flow view over its link list: the electrical links are mapped to their zones, a
// fuel pipeline in the same list is left out (it carries no electrical power), and any other
// object there is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "actors/uArcoCombustible.h"
#include "actors/uArcos.h"
#include "actors/unodos.h"
#include "engine/uiteradorflucarsala.h"
#include "salas_prueba.h"

namespace fs = std::filesystem;
using namespace salas_prueba;

namespace {

const fs::path kRaw = fs::path(TARVEX_FIXTURES) / ".." / ".." / "examples" / "ejemplo_flucar.raw";

std::unique_ptr<TArco> arco(const std::string& nombre, TNodo* a, TNodo* b) {
  auto x = std::make_unique<TArco>();
  x->nombre = nombre;
  x->nodoA = a;
  x->nodoB = b;
  return x;
}

TEST(IteradorFlucarDeSala, LosGasoductosDeLaListaDeArcosNoEntranALaRed) {
  const fs::path dir = carpetaTemporal("flucar_gasoducto");
  fs::copy_file(kRaw, dir / "red.raw");
  TNodo norte, sur;
  norte.nombre = "Norte";
  norte.ZonaFlucar = 1;
  sur.nombre = "Sur";
  sur.ZonaFlucar = 2;

  TSalaDeJuego sala;
  sala.nombre = "gasoducto";
  sala.globs = globsDePrueba();
  sala.globs->iteracion_flucar_Archivo_Flucar = "red.raw";
  sala.carpetaSala = dir.string() + "/";
  sala.carpetaCorrida = (dir / "salida").string() + "/";
  sala.arcs = std::make_unique<TListaDeCosasConNombre>(0, "Arcos");
  sala.arcs->Add(arco("NorteSur", &norte, &sur));
  auto gasoducto = std::make_unique<TArcoCombustible>();
  gasoducto->nombre = "Gasoducto";
  sala.arcs->Add(std::move(gasoducto));
  sala.arcs->Add(arco("SurNorte", &sur, &norte));

  {
    TIteradorFlucarDeSala it(sala);
    const auto arcos = it.Vista().Arcos();
    ASSERT_EQ(arcos.size(), 2u);
    EXPECT_EQ(arcos[0]->Nombre(), "NorteSur");
    EXPECT_EQ(arcos[0]->ZonaA(), 1);
    EXPECT_EQ(arcos[0]->ZonaB(), 2);
    EXPECT_EQ(arcos[1]->Nombre(), "SurNorte");
    EXPECT_EQ(arcos[1]->ZonaA(), 2);
    EXPECT_EQ(arcos[1]->ZonaB(), 1);
    // The zones' capacity from the network's two rated tie lines (60 MVA each).
    ASSERT_EQ(it.Iterador().capacidadRed.size(), 2u);
    EXPECT_DOUBLE_EQ(it.Iterador().capacidadRed[0], 120.0);
    EXPECT_DOUBLE_EQ(it.Iterador().capacidadRed[1], 120.0);
  }

  auto intruso = std::make_unique<TNodo>();
  intruso->nombre = "Intruso";
  sala.arcs->Add(std::move(intruso));
  EXPECT_EQ(mensajeDe([&] { TIteradorFlucarDeSala otro(sala); }),
            "TIteradorFlucar: la lista de arcos tiene un objeto que no es arco");
  fs::remove_all(dir);
}

}  // namespace
