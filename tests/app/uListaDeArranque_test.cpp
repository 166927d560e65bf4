/*
 * Checks the counted start and stop of a list of units, each entry holding a name, a start and a
 * stop procedure. The first test uses the real list and the class registry it fills, then loads a
 * case; the others use small lists whose procedures write to a shared log. Starts and stops must
 * balance, because one counter serves all the lists and the later tests expect to begin from zero.
 */
#include "app/uListaDeArranque.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/usalasdejuego.h"
#include "model/ubuscaarchivos.h"
#include "model/ucosa.h"

namespace {

// The procedures take no arguments, so they leave their trace here: "+" for a start, "-" for a
// stop. A test that reads it clears it first.
std::vector<std::string> registro;

void iniA() { registro.push_back("+a"); }
void iniB() { registro.push_back("+b"); }
void iniFalla() {
  registro.push_back("+falla");
  throw std::runtime_error("no se pudo registrar");
}
void finA() { registro.push_back("-a"); }
void finB() { registro.push_back("-b"); }
void finC() { registro.push_back("-c"); }

// Entry "c" has no start procedure: the null is skipped at the start, yet its stop still runs.
const TEntradaArranque kPrueba[] = {{"a", &iniA, &finA}, {"b", &iniB, &finB}, {"c", nullptr, &finC}};
// The failing entry sits between two good ones, to show what happens to a unit already started and
// to one not yet reached.
const TEntradaArranque kConFalla[] = {{"a", &iniA, &finA}, {"x", &iniFalla, nullptr}, {"b", &iniB, &finB}};

TEST(ListaDeArranque, LaListaFijaRegistraLasClasesDeLasUnidadesConstruidas) {
  const auto lista = ListaDeArranque();
  // The size and the positions below are pinned, so adding, removing or moving a unit means
  // updating these numbers.
  ASSERT_EQ(lista.size(), 80u);
  EXPECT_STREQ(lista.front().unidad, "ucosa");
  EXPECT_STREQ(lista[5].unidad, "usalasdejuego");
  EXPECT_STREQ(lista[19].unidad, "unodos");
  EXPECT_STREQ(lista[60].unidad, "uFuentesAleatorias");
  EXPECT_STREQ(lista[73].unidad, "ufichasLPD");
  EXPECT_STREQ(lista.back().unidad, "ucasos");
  std::set<std::string> nombres;
  for (const auto& e : lista) nombres.insert(e.unidad);
  // As many distinct names as entries: no unit is listed twice.
  EXPECT_EQ(nombres.size(), 80u);

  IniciarUnidades();
  for (const char* clase : {"TListaDeCosas", "TRec_nubeseable", "TListaDeCosasConNombre", "TGlobs", "TFVectR",
                            "TSalaDeJuego", "TFichaUnidades", "TFichaForzamientos", "TNodo", "TListNodo", "TDemanda01", "TFichaDemanda01", "TListDemanda",
                            "TListaCentralesAguasArriba", "TFichaCentralAguasArriba", "TListGenerador",
                            "TListFuenteAleatoria", "TFuenteConstante", "TFuenteCombinacion", "TFuenteSelector_horario",
                            "TFichaFuenteMaxMin", "TFuenteSinusoide", "TFuenteProducto", "TEscenarioDePronosticos", "TFichasLPD", "TEngancheCFReal",
                            "TEscenario_rec", "TListaEscenarios", "TCaso", "TCasosLst", "tsaladejuego"})
    EXPECT_NE(BuscarFichaClase(clase), nullptr) << clase;
  // These names must stay out of the registry, so the lookup has to give null.
  for (const char* clase : {"TActor", "TCosa", "TActorNodal", "TDemanda", "TGenerador"}) EXPECT_EQ(BuscarFichaClase(clase), nullptr) << clase;
  for (const char* clase : {"TArco", "TFichaArco", "TArcoConSalidaProgramable", "TFichaArcoConSalidaProgramable",
                            "TDemandaDetallada", "TDemandaAnioBaseEIndices", "TMercadoSpot", "TFichaMercadoSpot", "TMercadoSpot_postizado",
                            "TFichaMercadoSpot_postizado", "TMercadoSpotDetalleHorarioSemanal",
                            "TFichaMercadoSpotDetalleHorarioSemanal", "TContratoModalidadDevolucion",
                            "TFichaContratoModalidadDevolucion", "TUsoGestionable_postizado", "TFichaUsoGestionable_postizado"})
    EXPECT_NE(BuscarFichaClase(clase), nullptr) << clase;
  for (const char* clase : {"TComercioInternacional", "TBaseMercadoSpot"}) EXPECT_EQ(BuscarFichaClase(clase), nullptr) << clase;

  // The registry is ready for a load.
  auto s = TSalaDeJuego::cargarSala(0, std::string(TARVEX_FIXTURES) + "/salas/sala_minima.sla", "__principal__");
  // Asked for "__principal__", the load activated the scenario this case calls Base.
  EXPECT_EQ(s->EscenarioActivoRec->nombre, "Base");
  // The stop empties the search folders a caller added; the registry stays for a later start.
  ListaCarpetasDeBusqueda().Add("/tmp");
  // Pairs with the start above and takes the counter back to zero.
  FinalizarUnidades();
  EXPECT_EQ(ContadorDeArranque(), 0);
  EXPECT_EQ(ListaCarpetasDeBusqueda().Count(), 0u);
  EXPECT_NE(BuscarFichaClase("TNodo"), nullptr);
  EXPECT_STREQ(lista.front().unidad, "ucosa");
  EXPECT_EQ(lista.front().finalizar, &ucosa_Finalizar);
}

TEST(ListaDeArranque, ArranqueYParadaContados) {
  registro.clear();
  IniciarUnidades(kPrueba);
  // The second start only raises the counter to 2, so the log shows each start once. The first
  // stop lowers it to 1 and runs nothing; the second reaches 0 and runs the stop procedures.
  IniciarUnidades(kPrueba);
  EXPECT_EQ(registro, (std::vector<std::string>{"+a", "+b"}));
  FinalizarUnidades(kPrueba);
  EXPECT_EQ(ContadorDeArranque(), 1);
  EXPECT_EQ(registro.size(), 2u);
  FinalizarUnidades(kPrueba);
  // The stop procedures run in start order.
  EXPECT_EQ(registro, (std::vector<std::string>{"+a", "+b", "-a", "-b", "-c"}));
  EXPECT_EQ(ContadorDeArranque(), 0);
}

TEST(ListaDeArranque, UnaFallaAlArrancarCorreIgualLaParada) {
  registro.clear();
  bool corrio = false;
  // The start of "x" throws, so the body and the start of "b" never run, but the stop of "b" does.
  // A stop procedure must therefore cope with a start that did not happen.
  EXPECT_THROW(ConUnidadesIniciadas([&] { corrio = true; }, kConFalla), std::runtime_error);
  EXPECT_FALSE(corrio);
  EXPECT_EQ(registro, (std::vector<std::string>{"+a", "+falla", "-a", "-b"}));
  EXPECT_EQ(ContadorDeArranque(), 0);

  registro.clear();
  // An exception from the body also runs the stops, and reaches the caller with its own type.
  EXPECT_THROW(ConUnidadesIniciadas([] { throw std::logic_error("ventana"); }, kPrueba), std::logic_error);
  EXPECT_EQ(registro, (std::vector<std::string>{"+a", "+b", "-a", "-b", "-c"}));
}

}  // namespace
