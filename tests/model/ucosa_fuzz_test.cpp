// Truncated and mutated case texts fed to the reader: every failure is an exception with a
// message, and whatever reads back writes a text that reads back to itself.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "model/uCosaConNombre.h"
#include "model/ucosa.h"
#include "tests/fuzz_mutaciones.h"
#include "tests/model/ucosa_clases_prueba.h"

namespace {

std::string semilla() {
  return fuzz::leerArchivo(std::string(TARVEX_FIXTURES) + "/ucosa/grafo.txt") +
         // A second top-level key with references, a named list and continued values.
         "otra= <+TListaDeCosasConNombre>\n  Nombre= l;\n  capa= 0;\n  n= 2;\n  := <+TPruebaABC>\n    a= 1;\n"
         "    b=\n 2;\n    c= 3;\n  <-TPruebaABC>;\n  := <+TListaDeReferenciasACosas>\n    n= 1;\n"
         "    := <TPruebaNodo.Norte>;\n  <-TListaDeReferenciasACosas>;\n<-TListaDeCosasConNombre>;\n";
}

std::string mutar(const std::string& base, std::mt19937& rnd) {
  static const std::string trozos[] = {"=",   ";",   "<+",  "<-",         ">",     "|",     "[",    "]",
                                       ",",   " ",   "\n",  "NIL",        "<?.?>", "<+TListaDeCosas>",
                                       "n= -1;", "<-TPruebaTodo>;", "<+TNada>", "99999999999", "x := 1",
                                       "<TPruebaNodo.Norte>", "\r\n", "VERSION=45"};
  return fuzz::mutarLineas(base, rnd, trozos);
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
