#include "engine/uordenfuentes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "model/ucosa.h"
#include "sources/uFuentesAleatorias.h"

namespace {

// Items named by one letter; lee maps each to the letters it reads.
struct Grafo {
  std::string orden;
  std::map<char, std::set<char>> lee;
  int intercambios = 0;

  void ordenar() {
    OrdenarPorDependencias(
        static_cast<int32_t>(orden.size()), [&](int32_t i, int32_t j) { return lee[orden[i]].count(orden[j]) > 0; },
        [&](int32_t j, int32_t k) {
          std::swap(orden[j], orden[k]);
          ++intercambios;
        },
        [&](int32_t i) { return std::string(1, orden[i]); });
  }
  bool ordenado() {
    for (size_t i = 0; i < orden.size(); ++i)
      for (char r : lee[orden[i]])
        if (r != orden[i] && orden.find(r) > i) return false;
    return true;
  }
};

}  // namespace

TEST(OrdenarFuentes, OrdenSinCiclos) {
  struct Caso {
    const char* nombre;
    Grafo g;
    std::string esperado;
  };
  std::vector<Caso> casos = {
      // a reads b and c, b reads c: [b, a, c], [c, a, b], then [c, b, a].
      {"ejemplo", {"abc", {{'a', {'b', 'c'}}, {'b', {'c'}}}}, "cba"},
      {"ya ordenada", {"cba", {{'a', {'b', 'c'}}, {'b', {'c'}}}}, "cba"},
      {"se lee a si misma", {"ab", {{'a', {'a'}}, {'b', {'b', 'a'}}}}, "ab"},
      {"vacia", {"", {}}, ""},
      {"una", {"a", {{'a', {'a'}}}}, "a"},
      {"cadena invertida", {"abcd", {{'a', {'b'}}, {'b', {'c'}}, {'c', {'d'}}}}, "dcba"},
  };
  for (auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const bool yaOrdenada = std::string(c.nombre) == "ya ordenada";
    c.g.ordenar();
    EXPECT_EQ(c.g.orden, c.esperado);
    if (yaOrdenada) {
      EXPECT_EQ(c.g.intercambios, 0);
    }
  }
}

TEST(OrdenarFuentes, GrafosAlAzarQuedanEnOrdenDeDependencia) {
  std::mt19937 gen(11);
  for (int rep = 0; rep < 200; ++rep) {
    // A random order of a DAG: item x may read only items of a smaller letter.
    Grafo g;
    g.orden = "abcdefghij";
    for (char x : g.orden)
      for (char y = 'a'; y <= x; ++y)
        if (gen() % 3 == 0) g.lee[x].insert(y);
    std::shuffle(g.orden.begin(), g.orden.end(), gen);
    g.ordenar();
    EXPECT_TRUE(g.ordenado()) << g.orden;
  }
}

TEST(OrdenarFuentes, CiclosSeRechazanNombrandoDosFuentesDelCiclo) {
  struct Caso {
    Grafo g;
    std::set<std::pair<char, char>> aristas;  // the cycle's "reads" edges
  };
  const std::map<char, std::set<char>> tres = {{'a', {'b'}}, {'b', {'c'}}, {'c', {'a'}}};
  std::vector<Caso> casos;
  for (std::string o : {"abc", "acb", "bac", "bca", "cab", "cba", "xabcy", "cxbya"})
    casos.push_back({{o, tres}, {{'a', 'b'}, {'b', 'c'}, {'c', 'a'}}});
  // Two that read each other, and a longer cycle behind an ordinary dependency.
  casos.push_back({{"ab", {{'a', {'b'}}, {'b', {'a'}}}}, {{'a', 'b'}, {'b', 'a'}}});
  casos.push_back({{"zabcd", {{'z', {'a'}}, {'a', {'b'}}, {'b', {'c'}}, {'c', {'d'}}, {'d', {'a', 'd'}}}},
                   {{'a', 'b'}, {'b', 'c'}, {'c', 'd'}, {'d', 'a'}}});
  for (auto& c : casos) {
    SCOPED_TRACE(c.g.orden);
    const std::string antes = c.g.orden;
    try {
      c.g.ordenar();
      ADD_FAILURE() << "no error";
    } catch (const ECicloDeFuentes& e) {
      ASSERT_EQ(e.fuente1.size(), 1u);
      ASSERT_EQ(e.fuente2.size(), 1u);
      EXPECT_TRUE(c.aristas.count({e.fuente1[0], e.fuente2[0]})) << e.what();
      EXPECT_EQ(std::string(e.what()), "TSalaDeJuego.ordenarFuentes: hay un ciclo entre las fuentes.Las fuentes " +
                                           e.fuente1 + " y " + e.fuente2 + " se referencian mutuamente.");
    }
    EXPECT_EQ(c.g.orden, antes);
  }
  // The pair found first in list order is named in that order.
  Grafo g{"ab", {{'a', {'b'}}, {'b', {'a'}}}};
  EXPECT_THROW(
      {
        try {
          g.ordenar();
        } catch (const ECicloDeFuentes& e) {
          EXPECT_EQ(e.fuente1 + e.fuente2, "ab");
          throw;
        }
      },
      ECicloDeFuentes);
}

// ----- On the case's source list ----------------------------------------------------------------


namespace {

// A source that reads the sources listed in lee.
class TFuenteQueLee : public TFuenteAleatoria {
 public:
  std::vector<const TFuenteAleatoria*> lee;
  TFuenteQueLee(std::string n) : TFuenteAleatoria(0, std::move(n), 0, true) {}
  void SortearBornera(TDAofNReal&) override {}
  void ValorEsperadoBornera(TDAofNReal&) override {}
  bool DependeDe(const TFuenteAleatoria* f) const override {
    return std::find(lee.begin(), lee.end(), f) != lee.end();
  }
};

struct Fuentes {
  TListaDeCosas lista{0, "listaFuentes"};
  std::map<std::string, TFuenteQueLee*> por;
  explicit Fuentes(const std::string& nombres) {
    for (char c : nombres) {
      auto f = std::make_unique<TFuenteQueLee>(std::string(1, c));
      por[f->nombre] = f.get();
      lista.Add(std::move(f));
    }
  }
  void lee(char a, char b) { por[std::string(1, a)]->lee.push_back(por[std::string(1, b)]); }
  std::string orden() const {
    std::string s;
    for (int32_t i = 0; i < lista.Count(); ++i) s += static_cast<TFuenteAleatoria*>(lista.Items(i))->nombre;
    return s;
  }
};

std::string nombres(const std::vector<TFuenteAleatoria*>& v) {
  std::string s;
  for (auto* f : v) s += f->nombre;
  return s;
}

}  // namespace

TEST(OrdenarFuentes, ListaDeLaSalaConDependientesYListasAyB) {
  // a reads b and c, b reads c, d reads a; b is drawn at another step and has a slave.
  Fuentes f("abcd");
  f.lee('a', 'b');
  f.lee('a', 'c');
  f.lee('b', 'c');
  f.lee('d', 'a');
  f.lee('d', 'd');
  TDAOfFuenteRerfRec recs;
  ordenarFuentes(f.lista, recs);
  EXPECT_EQ(f.orden(), "cbad");
  ASSERT_EQ(recs.size(), 4u);
  for (size_t i = 0; i < recs.size(); ++i) EXPECT_EQ(recs[i]->fuente, f.lista.Items(static_cast<int32_t>(i)));
  auto deps = [&](size_t i) {
    std::string s;
    for (auto* r : recs[i]->dependientes) s += r->fuente->nombre;
    return s;
  };
  EXPECT_EQ(deps(0), "ba");  // c is read by b and a
  EXPECT_EQ(deps(1), "a");
  EXPECT_EQ(deps(2), "d");
  EXPECT_EQ(deps(3), "");    // reading itself makes no dependant

  TFuenteQueLee esclavo("SubMuestreada_b");
  f.por["b"]->esclavizador = &esclavo;
  std::vector<TFuenteAleatoria*> A, B;
  SepararFuentesAyB(f.lista, recs, A, B);
  EXPECT_EQ(nombres(A), "cb");  // the slave's source itself stays in A
  EXPECT_EQ(nombres(B), "ad");  // a reads the resampled b, d reads a
  EXPECT_TRUE(recs.empty());
}

TEST(OrdenarFuentes, CicloDeTresFuentesEnLaListaDeLaSala) {
  Fuentes f("xpqr");
  f.lee('p', 'q');
  f.lee('q', 'r');
  f.lee('r', 'p');
  f.lee('x', 'r');
  TDAOfFuenteRerfRec recs;
  try {
    ordenarFuentes(f.lista, recs);
    FAIL() << "no error";
  } catch (const ECicloDeFuentes& e) {
    const std::string par = e.fuente1 + e.fuente2;
    EXPECT_TRUE(par == "pq" || par == "qr" || par == "rp") << e.what();
  }
  EXPECT_EQ(f.orden(), "xpqr");
}

TEST(OrdenarFuentes, SinFuentesOUnaSola) {
  for (const char* n : {"", "a"}) {
    Fuentes f(n);
    TDAOfFuenteRerfRec recs;
    ordenarFuentes(f.lista, recs);
    std::vector<TFuenteAleatoria*> A, B;
    SepararFuentesAyB(f.lista, recs, A, B);
    EXPECT_EQ(nombres(A), n);
    EXPECT_TRUE(B.empty());
  }
}
