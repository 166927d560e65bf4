/*
 * Checks the grid variables, the cost matrix laid over them and their binary records, mostly
 * against values worked by hand. Small builders make shared variable definitions, and a
 * constellation built on them numbers its points with the first continuous variable fastest and
 * the discrete ones slowest; the resulting strides are read back from those same definitions.
 * Costs go in by time index and ordinal and come out by index or by interpolation, which also
 * leaves the edge flag and fraction of the last query in the object. The record tests write to a
 * memory stream and read it back, or feed the reader damaged bytes that it must reject.
 */
#include "state/uodt_types.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <sstream>

namespace {

std::shared_ptr<TDefVarContinua> cont(const std::string& n, NReal a, NReal b, NInt p) {
  return std::make_shared<TDefVarContinua>(n, "u", a, b, p);
}
std::shared_ptr<TDefVarDiscreta> disc(const std::string& n, NInt p) {
  return std::make_shared<TDefVarDiscreta>(n, "u", p);
}

struct GrillaEjemplo : ::testing::Test {
  // One continuous variable 0..100 with 11 points and one discrete variable of 2 values.
  TDAOfDefVarContinua dc{cont("V", 0, 100, 11)};
  // dc and dd must stay declared ahead of g: members are initialised in declaration order, and g
  // is built from both.
  TDAOfDefVarDiscreta dd{disc("U", 2)};
  TConstelacion g{dc, dd, 3, nullptr};
};

// The ordinal is the sum of index times stride. With strides 1 and 11, indices 3 and 1 give 3 + 11
// = 14, and IndicesDeOrdinal undoes it.
TEST_F(GrillaEjemplo, NumeracionYOdometro) {
  EXPECT_EQ(g.nEstrellas, 22);
  EXPECT_EQ(g.nVertices, 2);
  EXPECT_EQ(dc[0]->stride, 1);
  EXPECT_EQ(dd[0]->stride, 11);
  EXPECT_TRUE(g.propietario);
  EXPECT_EQ(g.Ordinal({3}, {1}), 14);
  TDAofNInt c, d;
  g.IndicesDeOrdinal(14, c, d);
  EXPECT_EQ(c, TDAofNInt{3});
  EXPECT_EQ(d, TDAofNInt{1});

  c = {10};
  d = {0};
  // The continuous index is at its last value, so it wraps to 0 and carries one into the discrete
  // index.
  EXPECT_TRUE(g.IncIndices(c, d));
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(d[0], 1);
  c = {10};
  // From the last combination the step returns false and wraps to zeros, which is also the
  // starting state the loop below relies on.
  EXPECT_FALSE(g.IncIndices(c, d));
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(d[0], 0);

  // The odometer visits the ordinals in increasing order.
  NInt esperado = 0;
  do {
    EXPECT_EQ(g.Ordinal(c, d), esperado++);
  } while (g.IncIndices(c, d));
  EXPECT_EQ(esperado, 22);

  TDAofNReal xr(1);
  TDAofNInt xd(1);
  // Index 3 on a grid of step 10 is the value 30; the discrete value equals its index.
  g.ValoresDeIndices(xr, xd, {3}, {1});
  EXPECT_DOUBLE_EQ(xr[0], 30.0);
  EXPECT_EQ(xd[0], 1);
}

TEST_F(GrillaEjemplo, InterpolacionEnGrillaYFuera) {
  // The cost encodes the ordinal, so each result tells which points were read. For 35 with
  // discrete value 1 they are ordinals 14 and 15, half and half: 1014.5.
  for (NInt o = 0; o < 22; ++o) g.SetCF(1, o, 1000.0 + o);
  // Discrete value 1 selects the slice at ordinals 11..21.
  EXPECT_DOUBLE_EQ(g.CostoFuturoInterpolado(1, {30.0}, {1}), 1014.0);
  EXPECT_DOUBLE_EQ(g.CostoFuturoInterpolado(1, {35.0}, {1}), 1014.5);
  // Below the grid the first point of the slice is used, ordinal 11, and the edge flag turns -1.
  // The flag belongs to the latest query, so each check has to follow its own call.
  EXPECT_DOUBLE_EQ(g.CostoFuturoInterpolado(1, {-7.0}, {1}), 1011.0);
  EXPECT_EQ(g.borde[0], -1);
  EXPECT_DOUBLE_EQ(g.CostoFuturoInterpolado(1, {140.0}, {0}), 1010.0);
  EXPECT_EQ(g.borde[0], 1);
  EXPECT_DOUBLE_EQ(g.fraccion[0], 1.0);
}

// The returned value is -1 below the grid, 1 above it and 0 within, ends included: 30 and 35 share
// cell and fraction but not the result. A value on an inner point falls in the cell that ends
// there, so 10 gives cell 0 to 1 with fraction 1, not cell 1 to 2 with fraction 0.
TEST(TConstelacion, Ubicar) {
  TDAOfDefVarContinua dc{cont("V", 0, 30, 4)};
  TConstelacion g(dc, {}, 2, nullptr);
  struct Caso {
    NReal v;
    NInt r, bajo, alto;
    NReal frac;
  };
  const Caso casos[] = {
      {-5, -1, 0, 1, 0.0}, {0, 0, 0, 1, 0.0},  {5, 0, 0, 1, 0.5},  {10, 0, 0, 1, 1.0},
      {15, 0, 1, 2, 0.5},  {20, 0, 1, 2, 1.0}, {30, 0, 2, 3, 1.0}, {35, 1, 2, 3, 1.0},
  };
  for (const Caso& c : casos) {
    NInt b, a;
    NReal f;
    EXPECT_EQ(g.Ubicar(0, c.v, b, a, f), c.r) << c.v;
    EXPECT_EQ(b, c.bajo) << c.v;
    EXPECT_EQ(a, c.alto) << c.v;
    EXPECT_DOUBLE_EQ(f, c.frac) << c.v;
  }
}

TEST(TConstelacion, SinVariablesYDosContinuas) {
  TConstelacion vacia({}, {}, 3, nullptr);
  // With no variables the product of the grid sizes is empty, which leaves a single point holding
  // one cost per time index.
  EXPECT_EQ(vacia.nEstrellas, 1);
  vacia.SetCF(2, 0, 7.5);
  EXPECT_DOUBLE_EQ(vacia.CostoFuturoInterpolado(2, {}, {}), 7.5);

  // Two continuous variables and a discrete one: the centre of a cell is the mean of its four
  // vertices, and any point is the bilinear blend.
  TDAOfDefVarContinua dc{cont("A", 0, 2, 3), cont("B", 0, 10, 2)};
  TDAOfDefVarDiscreta dd{disc("D", 2)};
  TConstelacion g(dc, dd, 1, nullptr);
  // Squares are not linear in the ordinal, so a wrong stride or vertex shows in the result. At A =
  // 1.5, B = 5 and D = 1 the vertices are ordinals 7, 8, 10 and 11, whose mean cost is (49 + 64 +
  // 100 + 121) / 4 = 83.5.
  for (NInt o = 0; o < g.nEstrellas; ++o) g.SetCF(0, o, o * o);
  auto v = [&](NInt i, NInt j, NInt d) { return g.CFEnIndices(0, {i, j}, {d}); };
  EXPECT_DOUBLE_EQ(g.CostoFuturoInterpolado(0, {1.5, 5.0}, {1}),
                   (v(1, 0, 1) + v(2, 0, 1) + v(1, 1, 1) + v(2, 1, 1)) / 4);
  const NReal fa = 0.3, fb = 0.8;
  // A has step 1 and B step 10, so fa and fb are the fractions inside the first cell: 0.06 + 5.04
  // + 3.84 = 8.94. The formula rounds in its own order, hence the tolerance.
  EXPECT_NEAR(g.CostoFuturoInterpolado(0, {fa, 10 * fb}, {0}),
              (1 - fa) * (1 - fb) * v(0, 0, 0) + fa * (1 - fb) * v(1, 0, 0) + (1 - fa) * fb * v(0, 1, 0) +
                  fa * fb * v(1, 1, 0),
              1e-12);
}

TEST(TConstelacion, MatrizDadaCompartidaYMultiplicar) {
  TDAOfDefVarContinua dc{cont("V", 0, 1, 2)};
  auto m = std::make_shared<TMatOfNReal>(3, TDAofNReal{1.0, 2.0});
  // A matrix passed in is shared, not copied, so g does not count as its owner and whatever g
  // writes is seen through m.
  TConstelacion g(dc, {}, 3, m);
  EXPECT_FALSE(g.propietario);
  EXPECT_EQ(g.CF, m);
  auto otra = TConstelacion::CreateCompartiendoCF(g);
  otra->SetCF(2, 1, 9.0);
  EXPECT_DOUBLE_EQ(g.CFEnIndices(2, {1}, {}), 9.0);
  // The scaling acts on the shared matrix itself, so the 9 written through otra becomes 18 in m.
  g.MultiplicarCF(2.0);
  EXPECT_EQ((*m)[0], (TDAofNReal{2.0, 4.0}));
  EXPECT_EQ((*m)[2], (TDAofNReal{2.0, 18.0}));

  // The first matrix has 2 rows for 3 time points; the second has 3 columns for a grid of 2
  // points.
  for (auto mal : {std::make_shared<TMatOfNReal>(2, TDAofNReal(2)),
                   std::make_shared<TMatOfNReal>(3, TDAofNReal(3))}) {
    try {
      TConstelacion x(dc, {}, 3, mal);
      FAIL();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), kMsgCFNoCoincide);
    }
  }
}

TEST(TConstelacion, IncIndicesParciales) {
  TDAOfDefVarContinua dc{cont("A", 0, 1, 2), cont("B", 0, 1, 3)};
  TDAOfDefVarDiscreta dd{disc("D", 2)};
  TConstelacion g(dc, dd, 1, nullptr);
  // Over B (3 values) and D (2 values): 6 combinations, B fastest.
  TDAofNInt vc{0}, vd{0};
  std::vector<std::pair<NInt, NInt>> vistos;
  do {
    vistos.emplace_back(vc[0], vd[0]);
  } while (g.IncIndicesParciales(vc, vd, {1}, {0}));
  const std::vector<std::pair<NInt, NInt>> esperado{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
  EXPECT_EQ(vistos, esperado);
}

TEST(TDefVarContinua, MenosDeDosPuntosRechazado) {
  for (NInt n : {0, 1}) {
    try {
      TDefVarContinua d("Vol", "hm3", 0, 1, n);
      FAIL();
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()),
                "TDefVarContinua.Create, Nombre: Vol NPuntos :" + std::to_string(n) + ". Tiene que ser > 1");
    }
  }
  // A discrete variable may have a single value, unlike a continuous one, but not zero.
  EXPECT_THROW(TDefVarDiscreta("D", "", 0), std::runtime_error);
}

TEST(TDefVarContinua, RegistroBinarioConAuxiliar) {
  TDefVarContinua d("Vol", "hm3", 0.0, 1.0, 4);
  d.aux = std::make_unique<TDefVarContinua>("Cota", "m", 10.0, 20.0, 4);
  // Uneven points, which could not be rebuilt from the two ends, show that the record carries each
  // one.
  d.aux->x = {10.0, 12.5, 19.0, 20.0};
  d.aux->aux = std::make_unique<TDefVarContinua>("X", "", -1.0, 1.0, 2);
  std::stringstream s;
  TEscritorBinario w(s);
  d.GuardarEnArchivo(w);
  TLectorBinario r(s);
  auto e = TDefVarContinua::Create_CargarDesdeArchivo(r);
  // Nothing left over means the reader consumed exactly what the writer produced, nested
  // auxiliaries included.
  EXPECT_EQ(r.Restantes(), 0u);
  EXPECT_EQ(e->nombre, "Vol");
  EXPECT_EQ(e->unidades, "hm3");
  EXPECT_EQ(e->x, d.x);
  EXPECT_DOUBLE_EQ(e->dx, (d.x[3] - d.x[0]) / 3);
  ASSERT_TRUE(e->aux);
  EXPECT_EQ(e->aux->nombre, "Cota");
  EXPECT_EQ(e->aux->x, d.aux->x);
  ASSERT_TRUE(e->aux->aux);
  EXPECT_EQ(e->aux->aux->x, (TDAofNReal{-1.0, 1.0}));
  EXPECT_FALSE(e->aux->aux->aux);

  auto c = d.Clonar();
  // Changing the original after cloning proves that the copy has auxiliaries of its own.
  d.aux->x[1] = 0;
  EXPECT_EQ(c->aux->x[1], 12.5);
}

// A million links; a tenth of them under ThreadSanitizer, whose shadow memory makes a million cost
// gigabytes (the test is about the stack, which the other builds cover).
#if defined(__SANITIZE_THREAD__)
constexpr NInt kEslabones = 100000;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
// Clang announces the sanitizer through __has_feature, GCC through __SANITIZE_THREAD__. The test
// is nested because a preprocessor without __has_feature could not parse it in the same condition.
constexpr NInt kEslabones = 100000;
#else
constexpr NInt kEslabones = 1000000;
#endif
#else
constexpr NInt kEslabones = 1000000;
#endif

// A chain of auxiliary variables as long as a damaged file can make it: built, cloned and freed
// without running out of stack.
TEST(TDefVarContinua, CadenaDeUnMillonDeAuxiliares) {
  // Counts with a loop, since a recursive count would exhaust the stack by itself.
  auto largo = [](const auto& d) {
    NInt n = 0;
    for (auto* e = d.aux.get(); e != nullptr; e = e->aux.get()) ++n;
    return n;
  };
  {
    auto d = std::make_unique<TDefVarContinua>("V", "", 0.0, 1.0, 2);
    TDefVarContinua* ultimo = d.get();
    for (NInt k = 1; k <= kEslabones; ++k) {
      // The upper end stores the link number, so the last link of the clone can be recognised by
      // its value.
      ultimo->aux = std::make_unique<TDefVarContinua>("a", "", 0.0, static_cast<NReal>(k), 2);
      ultimo = ultimo->aux.get();
    }
    std::unique_ptr<TDefVarContinua> c = d->Clonar();
    // Plain unique_ptr destruction would nest one call per link, so freeing the chain is part of
    // the test. Doing it before the clone is examined also shows that the clone shares no links.
    d.reset();
    EXPECT_EQ(largo(*c), kEslabones);
    const TDefVarContinua* e = c.get();
    while (e->aux) e = e->aux.get();
    EXPECT_EQ(e->x[1], static_cast<NReal>(kEslabones));
  }
  auto d = std::make_unique<TDefVarDiscreta>("D", "", 1);
  TDefVarDiscreta* ultimo = d.get();
  for (NInt k = 1; k <= kEslabones; ++k) {
    ultimo->aux = std::make_unique<TDefVarDiscreta>("a", "", 1);
    ultimo->aux->x[0] = k;
    ultimo = ultimo->aux.get();
  }
  std::unique_ptr<TDefVarDiscreta> c = d->Clonar();
  d.reset();
  EXPECT_EQ(largo(*c), kEslabones);
  EXPECT_EQ(c->aux->x[0], 1);
}

TEST(TDefVarContinua, PasoDeGrillaParejaODesigual) {
  // An even grid keeps its even step; an uneven one (normal quantiles, say) its smallest spacing,
  // and the record read back recomputes the same step.
  TDefVarContinua par("V", "u", 0.0, 1.0, 11);
  EXPECT_EQ(PasoDeGrilla(par.x), (par.x[10] - par.x[0]) / 10);
  // A deviation of 1e-13 still counts as even: the result is the mean step 2 / 2 = 1, not the
  // slightly smaller second gap.
  EXPECT_EQ(PasoDeGrilla({0.0, 1.0 + 1e-13, 2.0}), 1.0);
  // The gaps are 1, 0.5 and 1.5, so the smallest is 0.5. A single point has no gap and gives 0.
  EXPECT_EQ(PasoDeGrilla({0.0, 1.0, 1.5, 3.0}), 0.5);
  EXPECT_EQ(PasoDeGrilla({4.0}), 0.0);
  TDefVarContinua d("G", "p.u.", -1.0, 1.0, 4);
  d.x = {-1.3, -0.2, 0.1, 1.2};
  // dx is a separate field, so it has to be refreshed by hand after x is replaced. The gaps here
  // are 1.1, 0.3 and 1.1.
  d.dx = PasoDeGrilla(d.x);
  std::stringstream s;
  TEscritorBinario w(s);
  d.GuardarEnArchivo(w);
  TLectorBinario r(s);
  EXPECT_EQ(TDefVarContinua::Create_CargarDesdeArchivo(r)->dx, d.dx);
  EXPECT_NEAR(d.dx, 0.3, 1e-12);
}

// Hand-made bytes of one continuous record: pins the layout (little-endian, no padding).
std::string registroContinuo(const std::string& nombre, NInt n, std::initializer_list<NReal> xs,
                             uint8_t aux) {
  // The order is name length, name, units length (0, so no units bytes follow), point count, the
  // points and one marker byte for the auxiliary. The name "V" with two points takes 4 + 1 + 4 + 4
  // + 16 + 1 = 30 bytes. The step is not stored, so a reader has to compute it.
  std::string b;
  auto i32 = [&](NInt v) {
    // Going through uint32_t makes the shifts work on the bit pattern, so the count -2 comes out
    // as FE FF FF FF.
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xff));
  };
  auto f64 = [&](NReal v) {
    uint64_t u = std::bit_cast<uint64_t>(v);
    for (int k = 0; k < 8; ++k) b.push_back(static_cast<char>((u >> (8 * k)) & 0xff));
  };
  i32(static_cast<NInt>(nombre.size()));
  b += nombre;
  i32(0);
  i32(n);
  for (NReal x : xs) f64(x);
  b.push_back(static_cast<char>(aux));
  return b;
}

TEST(TDefVarContinua, LecturaValidaElRegistro) {
  {
    std::stringstream s(registroContinuo("V", 2, {1.0, 3.0}, 0));
    TLectorBinario r(s);
    auto d = TDefVarContinua::Create_CargarDesdeArchivo(r);
    EXPECT_EQ(d->nombre, "V");
    EXPECT_EQ(d->unidades, "");
    EXPECT_EQ(d->x, (TDAofNReal{1.0, 3.0}));
    EXPECT_DOUBLE_EQ(d->dx, 2.0);
  }
  // Each entry breaks one thing in an otherwise valid record. The count of 3, for example, asks
  // for 24 bytes of points where only 17 bytes remain.
  const std::string malos[] = {
      registroContinuo("V", 1, {1.0}, 0),                  // one point
      registroContinuo("V", 3, {1.0, 3.0}, 0),             // count beyond the file
      registroContinuo("V", -2, {}, 0),                    // negative count
      registroContinuo("V", 2, {3.0, 1.0}, 0),             // not increasing
      registroContinuo("V", 2, {1.0, 3.0}, 1),             // announced auxiliary missing
      registroContinuo("V", 2, {1.0, 3.0}, 7),             // bad marker
      registroContinuo("V", 2, {1.0, 3.0}, 0).substr(0, 3) // truncated length
  };
  for (const auto& m : malos) {
    std::stringstream s(m);
    TLectorBinario r(s);
    EXPECT_ANY_THROW(TDefVarContinua::Create_CargarDesdeArchivo(r));
  }
}

TEST(TDefVarDiscreta, LecturaExigeValoresIgualesALosIndices) {
  // A discrete value selects a slice of the matrix: a damaged value must not reach an interpolation.
  auto leer = [](const TDefVarDiscreta& d) {
    std::stringstream s;
    TEscritorBinario w(s);
    d.GuardarEnArchivo(w);
    TLectorBinario r(s);
    return TDefVarDiscreta::Create_CargarDesdeArchivo(r);
  };
  TDefVarDiscreta d("U", "", 3);
  d.aux = std::make_unique<TDefVarDiscreta>("Potencia", "MW", 3);
  // Only the variable's own values must be 0, 1, 2; those of an auxiliary are free.
  d.aux->x = {0, 40, 80};
  auto e = leer(d);
  EXPECT_EQ(e->x, (TDAofNInt{0, 1, 2}));
  ASSERT_TRUE(e->aux);
  EXPECT_EQ(e->aux->x, (TDAofNInt{0, 40, 80}));

  d.x[2] = 5;
  EXPECT_THROW(leer(d), EArchivoBinario);
}

TEST(TConstelacion, BloqueBinarioIdaYVuelta) {
  TDAOfDefVarContinua dc{cont("A", 0, 1, 3), cont("B", -5, 5, 2)};
  TDAOfDefVarDiscreta dd{disc("D", 3)};
  TConstelacion g(dc, dd, 4, nullptr);
  // The divisor differs for each pair, since o stays below 100, and most quotients have no exact
  // binary form, so a swapped cell or a lost digit breaks the equality.
  for (NInt k = 0; k < 4; ++k)
    for (NInt o = 0; o < g.nEstrellas; ++o) g.SetCF(k, o, 1.0 / (1 + k * 100 + o));
  std::stringstream s;
  TEscritorBinario w(s);
  g.GuardarEnArchivo(w);
  TLectorBinario r(s);
  auto h = TConstelacion::Create_CargarDesdeArchivo(r);
  EXPECT_EQ(r.Restantes(), 0u);
  EXPECT_TRUE(h->propietario);
  // 3 * 2 * 3 = 18 points, and the discrete stride is the 3 * 2 = 6 continuous combinations.
  EXPECT_EQ(h->nEstrellas, 18);
  EXPECT_EQ(h->defsDiscretas[0]->stride, 6);
  EXPECT_EQ(*h->CF, *g.CF);  // bit for bit
  EXPECT_NE(h->defsContinuas[0], g.defsContinuas[0]);
}

TEST(TConstelacion, DescripcionDeTexto) {
  auto v = cont("Vol", 0, 1, 2);
  // The auxiliary adds a column to the heading lines and an xT row of its own; U has none and
  // shows neither.
  v->aux = std::make_unique<TDefVarContinua>("Cota", "m", 5, 6, 2);
  TConstelacion g({v}, {disc("U", 2)}, 4, nullptr);
  std::ostringstream s;
  g.EscribirDescripcion(s, false);
  EXPECT_EQ(s.str(),
            "NContinuas:\t1\nNDiscretas:\t1\nnEstrellas/PuntoT:\t4\nnPuntosT:\t2\n"
            "-- Descripción variables contínuas --\n"
            "Nombre:\tVol\tCota\nunidades:\tu\tm\nNPuntos:\t2\t2\n"
            "x[..]:\t0.00000000000000E+00\t1.00000000000000E+00\n"
            "xT[..]:\t5.00000000000000E+00\t6.00000000000000E+00\n"
            "-- Descripción variables discretas --\n"
            "Nombre:\tU\nunidades:\tu\nNPuntos:\t2\nx[..]:\t0\t1\n\n");
}

TEST(TConstelacion, ControlDeRangoEnDepuracion) {
#ifdef NDEBUG
  GTEST_SKIP() << "range checks are compiled only without NDEBUG";
#else
  TConstelacion g({cont("V", 0, 1, 2)}, {disc("U", 2)}, 2, nullptr);
  // Each index is checked on its own: 2 is out of range for V, yet its ordinal, 2, would be a
  // valid point of the other discrete slice.
  EXPECT_THROW(g.CFEnIndices(0, {2}, {0}), std::out_of_range);
  EXPECT_THROW(g.CFEnIndices(0, {0}, {2}), std::out_of_range);
  EXPECT_THROW(g.CostoFuturoInterpolado(2, {0.5}, {0}), std::out_of_range);
  EXPECT_THROW(g.CostoFuturoInterpolado(0, {0.5}, {-1}), std::out_of_range);
  // The grid has 2 * 2 = 4 points, so 3 is the last valid ordinal.
  EXPECT_THROW(g.SetCF(0, 4, 1.0), std::out_of_range);
#endif
}

}  // namespace
