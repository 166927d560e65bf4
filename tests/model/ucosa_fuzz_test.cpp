// Truncated and mutated case texts fed to the reader: every failure is an exception with a
// message, and whatever reads back writes a text that reads back to itself.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "model/uCosaConNombre.h"
#include "model/ucosa.h"
#include "tests/model/ucosa_clases_prueba.h"

namespace {

std::string semilla() {
  std::ifstream f(std::string(TARVEX_FIXTURES) + "/ucosa/grafo.txt", std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str() +
         // A second top-level key with references, a named list and continued values.
         "otra= <+TListaDeCosasConNombre>\n  Nombre= l;\n  capa= 0;\n  n= 2;\n  := <+TPruebaABC>\n    a= 1;\n"
         "    b=\n 2;\n    c= 3;\n  <-TPruebaABC>;\n  := <+TListaDeReferenciasACosas>\n    n= 1;\n"
         "    := <TPruebaNodo.Norte>;\n  <-TListaDeReferenciasACosas>;\n<-TListaDeCosasConNombre>;\n";
}

std::vector<std::string> lineas(const std::string& t) {
  std::vector<std::string> r;
  std::istringstream in(t);
  std::string l;
  while (std::getline(in, l)) r.push_back(l);
  return r;
}

std::string unir(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& l : v) s += l + "\n";
  return s;
}

std::string mutar(const std::string& base, std::mt19937& rnd) {
  static const std::string trozos[] = {"=",   ";",   "<+",  "<-",         ">",     "|",     "[",    "]",
                                       ",",   " ",   "\n",  "NIL",        "<?.?>", "<+TListaDeCosas>",
                                       "n= -1;", "<-TPruebaTodo>;", "<+TNada>", "99999999999", "x := 1",
                                       "<TPruebaNodo.Norte>", "\r\n", "VERSION=45"};
  auto L = lineas(base);
  auto al = [&](size_t n) { return n == 0 ? size_t(0) : static_cast<size_t>(rnd() % n); };
  const int cambios = 1 + static_cast<int>(rnd() % 4);
  for (int k = 0; k < cambios && !L.empty(); ++k) {
    switch (rnd() % 6) {
      case 0:
        L.erase(L.begin() + static_cast<std::ptrdiff_t>(al(L.size())));
        break;
      case 1: {
        const size_t i = al(L.size());
        L.insert(L.begin() + static_cast<std::ptrdiff_t>(al(L.size())), L[i]);
        break;
      }
      case 2:
        std::swap(L[al(L.size())], L[al(L.size())]);
        break;
      case 3: {
        std::string& l = L[al(L.size())];
        l.insert(al(l.size() + 1), trozos[al(std::size(trozos))]);
        break;
      }
      case 4: {
        std::string& l = L[al(L.size())];
        if (!l.empty()) l.erase(al(l.size()), 1 + al(3));
        break;
      }
      default: {
        std::string& l = L[al(L.size())];
        if (!l.empty()) l[al(l.size())] = static_cast<char>(rnd() % 256);
        break;
      }
    }
  }
  return unir(L);
}

// Reads "_" and "otra"; false when the read failed (with a message).
bool leer(const std::string& texto, std::unique_ptr<TCosa>& a, std::unique_ptr<TCosa>& b, TCatalogoReferencias& cat) {
  try {
    TArchiTexto r(std::make_unique<std::istringstream>(texto), "fuzz.txt", 0, &cat);
    r.avisosEnConsola = false;
    r.ReadCosa("_", a);
    r.ReadCosa("otra", b);
    return true;
  } catch (const std::exception& e) {
    EXPECT_GT(std::string(e.what()).size(), 0u);
    return false;
  } catch (...) {
    ADD_FAILURE() << "excepción sin mensaje";
    return false;
  }
}

void probar(const std::string& texto) {
  TCatalogoReferencias cat;
  std::unique_ptr<TCosa> a, b;
  const bool leido = leer(texto, a, b, cat);
  // Resolving writes into the objects that hold the references: none of them may be gone, even
  // after a failed read (the sanitizers check it).
  TListaDeCosasConNombre destinos(0, "d");
  destinos.Add(std::make_unique<TPruebaNodo>("Norte"));
  cat.ResolverReferencias(destinos);
  if (!leido) return;
  for (TCosa* c : {a.get(), b.get()}) {
    if (c == nullptr) continue;
    std::string t1;
    try {
      t1 = textoDe(*c);
    } catch (const std::exception& e) {
      // Only texts the format cannot carry are refused.
      EXPECT_NE(std::string(e.what()).find("no puede guardarse"), std::string::npos) << e.what();
      continue;
    }
    TCatalogoReferencias cat2;
    TLectura l = leerTexto(t1, &cat2);
    ASSERT_NE(l.cosa, nullptr) << t1;
    cat2.ResolverReferencias(destinos);
    EXPECT_EQ(textoDe(*l.cosa), t1);
  }
}

TEST(CosaFuzz, TextosTruncados) {
  registrarClasesDePrueba();
  const std::string base = semilla();
  for (size_t n = 0; n <= base.size(); n += 7) probar(base.substr(0, n));
}

TEST(CosaFuzz, TextosMutados) {
  registrarClasesDePrueba();
  const std::string base = semilla();
  std::mt19937 rnd(12345);
  for (int k = 0; k < 3000; ++k) {
    const std::string t = mutar(base, rnd);
    SCOPED_TRACE(k);
    probar(t);
  }
}

}  // namespace
