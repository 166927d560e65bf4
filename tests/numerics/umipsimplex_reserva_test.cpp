// Tableaux reused across nodes and solves must give exactly what fresh copies give.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "numerics/umipsimplex.h"

namespace {

std::string volcado(const TSimplex& s) {
  std::ostringstream os;
  s.volcarSistema(os);
  return os.str();
}

// max sum (k+0.5) x_k ; 10.5 - sum (k+1) x_k >= 0 ; 7 - x_1 - x_3 - x_5 >= 0 ; x_k integer in [0, 3].
// Branching goes deep enough for closed nodes to hand their tableaux to later ones.
constexpr int32_t kN = 8;
void cargarMochila(TMIPSimplex& m) {
  for (int32_t k = 1; k <= kN; ++k) {
    m.ponerElemento(1, k, -(k + 1.0));
    m.ponerElemento(3, k, k + 0.5);
  }
  m.ponerElemento(1, kN + 1, 10.5);
  for (int32_t k : {1, 3, 5}) m.ponerElemento(2, k, -1.0);
  m.ponerElemento(2, kN + 1, 7.0);
  for (int32_t k = 1; k <= kN; ++k) m.set_entera(k, k, 3);
}

}  // namespace

TEST(TMIPSimplexReserva, RepeatedSolvesMatchAFreshSolver) {
  TMIPSimplex fresco(3, kN + 1, kN);
  cargarMochila(fresco);
  ASSERT_EQ(fresco.Solucionar(), 0);
  ASSERT_GT(fresco.cnt_nodos, 10);
  const std::string esperado = volcado(fresco);

  TMIPSimplex m(3, kN + 1, kN);
  for (int vuelta = 0; vuelta < 3; ++vuelta) {
    SCOPED_TRACE(vuelta);
    m.reiniciarTablero();
    cargarMochila(m);
    ASSERT_EQ(m.Solucionar(), 0);
    EXPECT_EQ(m.cnt_nodos, fresco.cnt_nodos);
    EXPECT_EQ(m.valorObjetivo(), fresco.valorObjetivo());
    for (int32_t j = 1; j <= kN; ++j) EXPECT_EQ(m.valorVariable(j), fresco.valorVariable(j));
    EXPECT_EQ(volcado(m), esperado);  // every entry of the best node's tableau, bit for bit
  }
}

TEST(TMIPSimplexReserva, NodeCopyIntoAUsedTableauEqualsACopy) {
  TSimplex origen(3, 4);
  origen.ponerElemento(1, 1, -1);
  origen.ponerElemento(1, 2, -1);
  origen.ponerElemento(1, 4, 4);
  origen.ponerElemento(2, 3, -1);
  origen.ponerElemento(2, 4, 2);
  origen.ponerElemento(3, 1, 1);
  origen.ponerElemento(3, 2, 2);
  origen.ponerElemento(3, 3, 1);
  origen.set_cotaSuperior(2, 3);
  origen.umbralDegenerados = 7;

  // a tableau carrying the state of another solve
  TSimplex usado(3, 4);
  usado.ponerElemento(1, 1, -2);
  usado.ponerElemento(1, 4, 5);
  usado.ponerElemento(3, 1, 1);
  usado.set_valorFijo(3, 1.0);
  usado.declararRestriccionRedundante(2);
  ASSERT_EQ(usado.Solucionar(), 0);
  ASSERT_EQ(usado.cnt_RestriccionesRedundantes, 1);

  usado.copiarNodo(origen);
  const TSimplex copia(origen);
  EXPECT_EQ(volcado(usado), volcado(copia));
  EXPECT_EQ(usado.umbralDegenerados, 7);
  EXPECT_EQ(usado.cnt_llamadasSolucionar, 0);
  EXPECT_TRUE(usado.mensajeDeError.empty());
  ASSERT_EQ(usado.Solucionar(), 0);
  TSimplex otra(origen);
  ASSERT_EQ(otra.Solucionar(), 0);
  EXPECT_EQ(usado.valorObjetivo(), otra.valorObjetivo());
  EXPECT_EQ(volcado(usado), volcado(otra));

  TSimplex distinto(2, 4);
  EXPECT_THROW(distinto.copiarNodo(origen), std::length_error);
}
