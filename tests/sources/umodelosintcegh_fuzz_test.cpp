// Truncated and mutated model texts and binary caches: every failure is an error that names the
// file, never a crash, a hang or a huge allocation (the sanitizer builds check the rest), and
// whatever loads is a usable model whose cache reads back to the same model.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "sources/umodelosintcegh.h"
#include "tests/fuzz_mutaciones.h"

namespace {

// Between them these cover one A and B pair for all periods, one pair per period, a state reducer,
// and a second-order model without B noise matrices.
const char* const kFixtures[] = {"v0_una_serie.txt", "v1_reductor.txt", "v1_pares.txt", "v1_orden2.txt"};

std::string leer(const std::string& nombre) {
  return fuzz::leerArchivo(std::string(TARVEX_FIXTURES) + "/cegh/" + nombre);
}

// Some pieces sit on a limit: 2147483648 is one more than a signed 32-bit integer holds, and 1/0
// and 1e308*10 aim at reals, which the format lets be written as expressions.
std::string mutarTexto(const std::string& base, std::mt19937& rnd) {
  static const std::string trozos[] = {" ",      "\n",    "\r\n",     "0",      "-1",         "1e308*10", "99999",
                                       "2147483648", "NCOLSA 2", "<+Raux>", "nVE= 2", "VERSION_FORMATO_CEGH 1",
                                       "x",      "1/0",   "0.5",      ",",      ";"};
  return fuzz::mutarLineas(base, rnd, trozos);
}

std::string mutarBytes(const std::string& base, std::mt19937& rnd) {
  std::string b = base;
  const int cambios = 1 + static_cast<int>(rnd() % 3);
  // The emptiness check matters because an erase can leave nothing, and the next rnd() % b.size()
  // would then divide by zero.
  for (int k = 0; k < cambios && !b.empty(); ++k) {
    const size_t i = rnd() % b.size();
    switch (rnd() % 4) {
      case 0:
        b[i] = static_cast<char>(rnd() % 256);
        break;
      case 1: {  // a 32-bit count made large, negative or zero
        static const int32_t valores[] = {0, -1, 2, 7, 1 << 20, 0x7fffffff, -0x7fffffff - 1};
        const int32_t v = valores[rnd() % std::size(valores)];
        // Written lowest byte first, as the cache stores its integers: 1 << 20 becomes 00 00 10
        // 00. Near the end only the bytes that fit are replaced, so the length stays the same.
        for (int j = 0; j < 4 && i + j < b.size(); ++j) b[i + j] = static_cast<char>((v >> (8 * j)) & 0xff);
        break;
      }
      case 2:
        b.erase(i, 1 + rnd() % 8);
        break;
      default:
        b.insert(i, std::string(1 + rnd() % 8, static_cast<char>(rnd() % 256)));
        break;
    }
  }
  return b;
}

// A model that loaded must be usable and its cache must read back to it.
void usar(const TModeloCEGH& m) {
  const std::string b = m.BytesCache();
  auto c = TModeloCEGH::Create_LoadFromCache(b, "fuzz.bin");
  // Comparing bytes rather than numbers also holds for a NaN, which is not equal to itself.
  EXPECT_EQ(c->BytesCache(), b);
  std::vector<NReal> X(static_cast<size_t>(m.DimensionEstado()), 0.5), W(static_cast<size_t>(m.DimensionRuido()), 0.1);
  for (int32_t s = 1; s <= m.NSeries; ++s)
    for (int32_t p = 0; p < m.NPeriodos; ++p) {
      // A is null when the model has a pair per period, and a period past the end of A_Periodo
      // makes GaussSiguiente throw, so such periods are skipped. Series count from 1 and periods
      // from 0.
      if (m.A || static_cast<size_t>(p) < m.A_Periodo.size()) (void)m.GaussSiguiente(s, X, W, p);
      (void)m.ValorAGauss(m.GaussAValor(0.3, s, p), s, p);
    }
}

void probarTexto(const std::string& t) {
  std::unique_ptr<TModeloCEGH> m;
  try {
    m = TModeloCEGH::Create_LoadFromText(t, "fuzz.txt");
  } catch (const ECEGHArchivo& e) {
    EXPECT_EQ(e.archivo, "fuzz.txt");
    EXPECT_NE(std::string(e.what()).find("fuzz.txt"), std::string::npos) << e.what();
    return;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "error que no nombra el archivo: " << e.what();
    return;
  }
  // Outside the try, so an exception while using a loaded model fails the test instead of passing
  // for a load error.
  usar(*m);
}

void probarBytes(const std::string& b) {
  std::unique_ptr<TModeloCEGH> m;
  try {
    m = TModeloCEGH::Create_LoadFromCache(b, "fuzz.bin");
  } catch (const ECEGHArchivo& e) {
    EXPECT_NE(std::string(e.what()).find("fuzz.bin"), std::string::npos) << e.what();
    return;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "error que no nombra el archivo: " << e.what();
    return;
  }
  usar(*m);
}

TEST(ModeloCEGHFuzz, TextosTruncados) {
  for (const char* f : kFixtures) {
    SCOPED_TRACE(f);
    const std::string base = leer(f);
    // A cut text may still be a complete model, so either outcome is accepted; n reaches the full
    // size to include the whole text.
    for (size_t n = 0; n <= base.size(); ++n) probarTexto(base.substr(0, n));
  }
}

TEST(ModeloCEGHFuzz, TextosMutados) {
  // The fixed seed repeats the same cases on each run, but the generator carries on across
  // fixtures, so case k of one depends on the draws before it.
  std::mt19937 rnd(4107);
  for (const char* f : kFixtures) {
    const std::string base = leer(f);
    for (int k = 0; k < 1500; ++k) {
      SCOPED_TRACE(std::string(f) + " " + std::to_string(k));
      probarTexto(mutarTexto(base, rnd));
    }
  }
}

TEST(ModeloCEGHFuzz, CachesTruncadasYMutadas) {
  std::mt19937 rnd(4108);
  for (const char* f : kFixtures) {
    SCOPED_TRACE(f);
    const std::string base = TModeloCEGH::Create_LoadFromText(leer(f), f)->BytesCache();
    // Unlike a text, a cache must fail at every shorter length, hence the strict bound. An
    // exception of another type leaves the loop and fails the test.
    for (size_t n = 0; n < base.size(); ++n) {
      try {
        TModeloCEGH::Create_LoadFromCache(base.substr(0, n), "fuzz.bin");
        ADD_FAILURE() << "una caché truncada en " << n << " se leyó";
      } catch (const ECEGHArchivo& e) {
        EXPECT_NE(std::string(e.what()).find("fuzz.bin"), std::string::npos);
      }
    }
    for (int k = 0; k < 3000; ++k) probarBytes(mutarBytes(base, rnd));
  }
}

}  // namespace
