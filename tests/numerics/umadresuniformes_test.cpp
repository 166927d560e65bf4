#include "numerics/umadresuniformes.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tests/numerics/ran3_referencia.h"

namespace {

TEST(MadresUniformes, SemillaDeCadaMadre) {
  const struct {
    NInt s, etiqueta, semilla;
  } casos[] = {
      {1, 0, 10000},
      {1, 5, 10005},
      {7, 5, 70005},
      {-3, 0, -30000},                // truncating remainder keeps the product's sign
      {-3, 5, -29995},                // its low 32 bits (0xFFFF8AD0) xor 5
      {500000, 0, 705032705},         // 5e9 reduced by 4294967295
      {-500000, 0, -705032705},
      {429497, 0, 2705},              // 4294970000 - 4294967295
      {1, -1, -10001},                // every bit of the label flips
  };
  for (const auto& c : casos)
    EXPECT_EQ(TMadresUniformes::semillaDeMadre(c.s, 10000, c.etiqueta), c.semilla) << c.s << " " << c.etiqueta;
}

TEST(MadresUniformes, ReiniciarSiembraCadaMadre) {
  TMadresUniformes set(10000);
  EXPECT_EQ(set.getSemilla(), 0);
  auto a = set.nuevaMadre(0);
  auto b = set.nuevaMadre(5);
  EXPECT_EQ(set.Count(), 2);
  EXPECT_EQ(set.getMadre(1), b.get());
  set.Reiniciar(7);
  EXPECT_EQ(set.getSemilla(), 7);
  EXPECT_EQ(a->semilla, -70000);
  EXPECT_EQ(b->semilla, -70005);
  Ran3Referencia refA(Ran3Referencia::inicioPublicado(70000)), refB(Ran3Referencia::inicioPublicado(70005));
  for (int i = 0; i < 500; ++i) {
    ASSERT_EQ(a->rnd(), refA.siguienteReal());
    ASSERT_EQ(b->rnd(), refB.siguienteReal());
  }
  set.Reiniciar(-3);
  EXPECT_EQ(set.getSemilla(), -3);
  EXPECT_EQ(a->semilla, -30000);
}

TEST(MadresUniformes, AntesDeReiniciarSorteaLaSemillaCero) {
  TMadresUniformes set(10000);
  auto m = set.nuevaMadre(12345);
  Ran3Referencia ref(Ran3Referencia::MSEED);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(m->rnd(), ref.siguienteReal());
  // A run seed that gives a stream that has drawn the seed 0 does not restart it; the other streams
  // restart from their own seeds.
  auto cero = set.nuevaMadre(0);
  Ran3Referencia ref0(Ran3Referencia::MSEED);
  for (int i = 0; i < 30; ++i) ASSERT_EQ(cero->rnd(), ref0.siguienteReal());
  set.Reiniciar(0);
  Ran3Referencia ref12345(Ran3Referencia::inicioPublicado(12345));
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(cero->rnd(), ref0.siguienteReal());
    ASSERT_EQ(m->rnd(), ref12345.siguienteReal());
  }
}

TEST(MadresUniformes, MadresIndependientesYReproducibles) {
  // Same label, same sequence; and one stream's draws do not depend on how much another draws.
  std::vector<NReal> solo;
  {
    TMadresUniformes set(10000);
    auto m = set.nuevaMadre(42);
    set.Reiniciar(3);
    for (int i = 0; i < 200; ++i) solo.push_back(m->rnd());
  }
  TMadresUniformes set(10000);
  auto otra = set.nuevaMadre(-999);
  auto m1 = set.nuevaMadre(42);
  auto m2 = set.nuevaMadre(42);
  set.Reiniciar(3);
  for (int i = 0; i < 200; ++i) {
    for (int j = 0; j < i % 7; ++j) otra->rnd();
    ASSERT_EQ(m1->rnd(), solo[i]);
    ASSERT_EQ(m2->rnd(), solo[i]);
  }
}

TEST(MadresUniformes, SemillaMasNegativa) {
  // 2 x 1073741824 has the top bit only: the stream gets the most negative 32-bit seed.
  TMadresUniformes set(2);
  auto m = set.nuevaMadre(0);
  set.Reiniciar(1073741824);
  EXPECT_EQ(m->semilla, std::numeric_limits<NInt>::min());
  Ran3Referencia ref(Ran3Referencia::inicioSistema(std::numeric_limits<NInt>::min()));
  EXPECT_EQ(m->rnd(), ref.siguienteReal());
}

TEST(MadresUniformes, VidaDeMadresYConjunto) {
  auto sobrevive = std::make_unique<TMadresUniformes>(10000)->nuevaMadre(1);  // set gone first
  EXPECT_GE(sobrevive->rnd(), 0.0);
  TMadresUniformes set(10000);
  auto queda = set.nuevaMadre(1);
  set.nuevaMadre(2).reset();  // stream freed first: it leaves the set
  EXPECT_EQ(set.Count(), 1);
  EXPECT_EQ(set.getMadre(0), queda.get());
  set.Reiniciar(4);
  EXPECT_EQ(queda->semilla, -(40000 ^ 1));
}

}  // namespace
