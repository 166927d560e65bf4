/*
 * Checks references between objects by class and name, from text to pointer and back, along with
 * the named lists that hold the destinations. Reading a text leaves each named reference pending
 * in a TCatalogoReferencias; resolving it against a list of destinations then fills the pointer.
 * The order therefore matters: read, resolve, and then look at the pointers. Whatever stays
 * pending at the end of a load goes to a file and makes the load fail. The last tests cover unique
 * names, the hash of class and name, the SELECT order and cloning.
 */
#include "model/uCosaConNombre.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "tests/model/ucosa_clases_prueba.h"
#include "tests/carpeta_pruebas.h"

namespace {

namespace fs = std::filesystem;

// The test classes are registered before each test, as the texts below name them and the reader
// has to build them.
class ConNombre : public ::testing::Test {
 protected:
  void SetUp() override { registrarClasesDePrueba(); }
};

// A list of destinations and an object that refers to them, read from text.
struct TCarga {
  TCatalogoReferencias cat;
  TLectura lectura;
};

// t1 and t2 name the same destination, to show that one object can serve several references; t3
// holds the written form of a null one.
const char* kReferencias =
    "VERSION=170\n"
    "_= <+TListaDeCosas>\n"
    "capa= 0;\n"
    "n= 3;\n"
    ":= <+TPruebaTodo>\n"
    "  nombre= t1;\n"
    "  ref= <TPruebaNodo.Norte>;\n"
    "<-TPruebaTodo>;\n"
    ":= <+TPruebaTodo>\n"
    "  nombre= t2;\n"
    "  ref= <TPruebaNodo.Norte>;\n"
    "<-TPruebaTodo>;\n"
    ":= <+TPruebaTodo>\n"
    "  nombre= t3;\n"
    "  ref= <?.?>;\n"
    "<-TPruebaTodo>;\n"
    "<-TListaDeCosas>;\n";

TEST_F(ConNombre, ReferenciasSeResuelvenPorClaseYNombreExactos) {
  TCatalogoReferencias cat;
  TLectura l = leerTexto(kReferencias, &cat);
  auto* lista = como<TListaDeCosas>(l);
  ASSERT_NE(lista, nullptr);
  EXPECT_EQ(cat.NPendientes(), 2);  // "<?.?>" registers nothing

  TListaDeCosasConNombre a(0, "a"), b(0, "b");
  // Both near misses come before the true match, so a search that ignored letter case or class
  // would stop at one of them.
  a.Add(std::make_unique<TPruebaNodo>("norte"));  // the name differs in letter case
  a.Add(std::make_unique<TPruebaOtra>("Norte"));  // another class
  // The raw pointer is kept for the comparisons below; the list owns the object.
  auto* enA = new TPruebaNodo("Norte");
  a.Add(std::unique_ptr<TCosa>(enA));
  auto* enB = new TPruebaNodo("Norte");
  b.Add(std::unique_ptr<TCosa>(enB));
  // The result is not the number resolved: two references are filled here and it is 0.
  EXPECT_EQ(cat.ResolverReferencias(a), 0);
  // Nothing is pending by now, so the equally named object in b cannot replace the one already
  // found.
  EXPECT_EQ(cat.ResolverReferencias(b), 0);
  auto* t1 = dynamic_cast<TPruebaTodo*>(lista->Items(0));
  auto* t2 = dynamic_cast<TPruebaTodo*>(lista->Items(1));
  auto* t3 = dynamic_cast<TPruebaTodo*>(lista->Items(2));
  EXPECT_EQ(t1->ref.get(), enA);  // the first list resolved against wins
  EXPECT_EQ(t2->ref.get(), enA);
  EXPECT_EQ(t3->ref.get(), nullptr);
}

TEST_F(ConNombre, ReferenciasSinResolverVanAErrRefsYLaCargaFalla) {
  TCatalogoReferencias cat;
  TLectura l = leerTexto(
      "VERSION=170\n_= <+TListaDeCosas>\ncapa= 0;\nn= 1;\n:= <+TPruebaTodo>\nnombre= Central1;\n"
      "ref= <TNodo.Norte>;\n<-TPruebaTodo>;\n<-TListaDeCosas>;\n",
      &cat);
  // A reference built at run time.
  TPruebaNodo suelto("x");
  Ref<TPruebaNodo> destino;
  cat.RegistrarReferencia(&suelto, "TPruebaNodo", "Sur", destino);
  // A referrer without a name.
  TListaDeCosas sinNombre(0, "");
  // With no name to print, this referrer appears as "?:" in the file.
  Ref<TPruebaNodo> destino2;
  cat.RegistrarReferencia(&sinNombre, "TPruebaNodo", "Este", destino2);
  auto* lista = como<TListaDeCosas>(l);
  // An empty list of destinations can match nothing, so all three references stay pending.
  TListaDeCosasConNombre vacia(0, "aux");
  // The process id keeps test runs going on at the same time from writing the same file.
  const fs::path dir = CarpetaDePruebas() / ("ucosa_refs_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string err = (dir / "errRefs.txt").string();
  try {
    ResolverReferenciasDeLaCarga(cat, {&vacia}, err);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "TSalaDeJuego.cargarSala: Quedaron Referencias Sin Resolver Cargando la Sala. Puede Ver Que "
              "Referencias No Se Resolvieron En: errRefs.txt (" + err + ")");
  }
  std::ifstream f(err);
  std::string l1, l2, l3;
  std::getline(f, l1);
  std::getline(f, l2);
  std::getline(f, l3);
  // The lines follow the order of registration: first the reference read from text, then the two
  // added by hand. Each gives the referrer's class and name, then the class and name it looked
  // for.
  EXPECT_EQ(l1, "TPruebaTodo, Central1-> <TNodo.Norte>");
  EXPECT_EQ(l2, "TPruebaNodo, x-> <TPruebaNodo.Sur>");
  EXPECT_EQ(l3, "?:-> <TPruebaNodo.Este>");
  ASSERT_NE(lista, nullptr);
  fs::remove_all(dir);
}

TEST_F(ConNombre, ReferenciaAUnObjetoDeOtraClaseEsUnError) {
  TCatalogoReferencias cat;
  TLectura l = leerTexto(
      "VERSION=170\n_= <+TPruebaTodo>\nnombre= t;\nref= <TPruebaOtra.Norte>;\n<-TPruebaTodo>;\n", &cat);
  // The destination matches the reference in class and name, so it is found, but the field ref
  // holds a TPruebaNodo. The error names the reference, the field and the referrer, and the field
  // stays null.
  TListaDeCosasConNombre lista(0, "l");
  lista.Add(std::make_unique<TPruebaOtra>("Norte"));
  try {
    cat.ResolverReferencias(lista);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("<TPruebaOtra.Norte> del campo ref de TPruebaTodo, t"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(como<TPruebaTodo>(l)->ref.get(), nullptr);
}

TEST_F(ConNombre, ListaDeReferenciasIdaYVuelta) {
  TPruebaNodo a("A"), b("B");
  TListaDeReferenciasACosas refs(0);
  // The items are plain pointers to objects on the stack, so this list must not delete them.
  refs.items = {&a, nullptr, &b};
  const std::string texto = textoDe(refs);
  // A null item is written as "<?.?>" and not skipped, which keeps B at index 2 when the text is
  // read back.
  EXPECT_NE(texto.find("  n= 3;\n  := <TPruebaNodo.A>;\n  := <?.?>;\n  := <TPruebaNodo.B>;\n"), std::string::npos);
  TCatalogoReferencias cat;
  TLectura l = leerTexto(texto, &cat);
  auto* r = como<TListaDeReferenciasACosas>(l);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->items.size(), 3u);
  TListaDeCosasConNombre destinos(0, "d");
  // New objects with the old names: a match shows that the items were found by name and not by
  // address.
  auto* pa = new TPruebaNodo("A");
  auto* pb = new TPruebaNodo("B");
  destinos.Add(std::unique_ptr<TCosa>(pa));
  destinos.Add(std::unique_ptr<TCosa>(pb));
  EXPECT_EQ(cat.ResolverReferencias(destinos), 0);
  EXPECT_EQ(r->items[0], pa);
  EXPECT_EQ(r->items[1], nullptr);
  EXPECT_EQ(r->items[2], pb);

  // Fewer items than the count, or one that cannot be read: the list comes out shorter.
  for (const std::string cuerpo : {"n= 3;\n:= <TPruebaNodo.A>;\n", "n= 2;\n:= <TPruebaNodo.A>;\n:= A;\n"}) {
    // The first text announces 3 items and has 1; the second has 2, but "A" is not written as a
    // reference. Both leave one item.
    TCatalogoReferencias cat2;
    TLectura corta = leerTexto(
        "VERSION=170\n_= <+TListaDeReferenciasACosas>\ncapa= 0;\n" + cuerpo + "<-TListaDeReferenciasACosas>;\n", &cat2);
    auto* rc = como<TListaDeReferenciasACosas>(corta);
    ASSERT_NE(rc, nullptr) << cuerpo;
    EXPECT_EQ(rc->items.size(), 1u) << cuerpo;
    // A short list leaves a warning in the reading and does not throw, and the item that was read
    // still resolves.
    EXPECT_FALSE(corta.avisos.empty());
    EXPECT_EQ(cat2.ResolverReferencias(destinos), 0);
    EXPECT_EQ(rc->items[0], pa);
  }
}

TEST_F(ConNombre, ListaConNombre) {
  // Version 1 files carry "cnt_ids"; a plain list read afterwards takes the named list's name.
  const std::string texto =
      "VERSION=1\n"
      "_= <+TListaDeCosas>\n"
      "n= 2;\n"
      ":= <+TListaDeCosasConNombre>\n"
      "  Nombre= actores;\n"
      "  cnt_ids= 4;\n"
      "  n= 1;\n"
      "  := <+TPruebaNodo>\n"
      "    nombre= a;\n"
      "  <-TPruebaNodo>;\n"
      "<-TListaDeCosasConNombre>;\n"
      ":= <+TListaDeCosas>\n"
      "  n= 0;\n"
      "<-TListaDeCosas>;\n"
      "<-TListaDeCosas>;\n";
  TLectura l = leerTexto(texto);
  auto* todo = como<TListaDeCosas>(l);
  ASSERT_NE(todo, nullptr);
  ASSERT_EQ(todo->Count(), 2);
  auto* nombrada = dynamic_cast<TListaDeCosasConNombre*>(todo->Items(0));
  ASSERT_NE(nombrada, nullptr);
  EXPECT_EQ(nombrada->Nombre, "actores");
  // The count comes from n= 1; the 4 in cnt_ids plays no part in it.
  EXPECT_EQ(nombrada->Count(), 1);
  EXPECT_EQ(dynamic_cast<TListaDeCosas*>(todo->Items(1))->nombre, "actores");

  // Current files write "Nombre" first and no "cnt_ids".
  const std::string escrito = textoDe(*nombrada);
  // The version 1 text gave no capa, yet it is written, with 0.
  EXPECT_NE(escrito.find("_= <+TListaDeCosasConNombre>\n  Nombre= actores;\n  capa= 0;\n  n= 1;\n"), std::string::npos);
  EXPECT_EQ(escrito.find("cnt_ids"), std::string::npos);
}

TEST_F(ConNombre, AgregarConNombreUnico) {
  TListaDeCosasConNombre l(0, "l");
  for (const char* n : {"A", "A$1", "A$2"}) l.Add(std::make_unique<TPruebaNodo>(n));
  // A, A$1 and A$2 are taken, so the new object becomes A$3. The result is its index in the list,
  // also 3 here. A free name such as B is kept as it is.
  EXPECT_EQ(l.AgregarConNombreUnico(std::make_unique<TPruebaNodo>("A")), 3);
  EXPECT_EQ(l.Items(3)->nombre, "A$3");
  EXPECT_EQ(l.AgregarConNombreUnico(std::make_unique<TPruebaNodo>("B")), 4);
  EXPECT_EQ(l.Items(4)->nombre, "B");
  int32_t idx = -1;
  EXPECT_TRUE(l.BuscarPorClaseYNombre("TPruebaNodo", "A$1", idx));
  EXPECT_EQ(idx, 1);
  // Letter case counts in the class as well as in the name.
  EXPECT_FALSE(l.BuscarPorClaseYNombre("tpruebanodo", "A$1", idx));
  EXPECT_EQ(l.BuscarPorNombre("a"), nullptr);
}

// Reference computation in 64 bits.
int64_t hashReferencia(const std::string& s) {
  uint64_t h = 0;
  for (unsigned char b : s) {
    h ^= b;
    h = ((h << 1) & 0xFFFFFFFFull) | (h >> 31);
  }
  // Reads the 32-bit pattern as a signed number: 0xFFFFFFFF gives -1, which the next line turns
  // into 1. INT32_MIN stays negative because its opposite does not fit in 32 bits.
  int64_t v = h >= 0x80000000ull ? static_cast<int64_t>(h) - 0x100000000ll : static_cast<int64_t>(h);
  return v < 0 && v != INT32_MIN ? -v : v;
}

TEST_F(ConNombre, HashDeClaseYNombre) {
  // The accented and 0xff bytes show that bytes count as unsigned, and the zeros that the text
  // does not end at the first one.
  for (const std::string& nombre : {std::string(""), std::string("Norte"), std::string("ñandú"),
                                    std::string(40, '\xff'), std::string("\x01") + std::string(30, '\0')}) {
    EXPECT_EQ(hashClaseYNombre("TPruebaNodo", nombre), hashReferencia("TPruebaNodo" + nombre)) << nombre;
  }
  // The single bit of the first byte is rotated 31 times and lands on bit 31, which is exactly
  // INT32_MIN.
  EXPECT_EQ(hashClaseYNombre("", std::string("\x01") + std::string(30, '\0')), INT32_MIN);
  TPruebaNodo a("Norte"), b("Norte");
  EXPECT_EQ(a.hashClaseYNombre(), b.hashClaseYNombre());
  TPruebaNodo vacio("");
  EXPECT_EQ(vacio.hashClaseYNombre(), hashClaseYNombre("TPruebaNodo", ""));
}

TEST_F(ConNombre, EjecutarSentencia) {
  TPruebaNodo n("n");
  // The order's name is matched by letter case, so "select" is unknown. Errors come back as lines
  // of text, not as exceptions, and an empty result means success.
  EXPECT_EQ(n.EjecutarSentencia("select", {"x"}),
            (TDAofString{"+ERROR en n EjecutarSentencia ", "La orden select no es conocida."}));
  EXPECT_EQ(n.EjecutarSentencia("SELECT", {}),
            (TDAofString{"+ERROR en n EjecutarSentencia ",
                         "Número inválido de parámetros. Se esperaba 1 y hay 0"}));
  EXPECT_TRUE(n.EjecutarSentencia("SELECT", {"x"}).empty());
}

TEST_F(ConNombre, ClonDeUnObjetoConNombre) {
  TPruebaNodo n("n", 2.5);
  // Called before cloning so that the check on varDefs shows the clone does not take over what the
  // original published.
  n.PubliVars();
  auto c = ClonarComo(n, nullptr, 0);
  EXPECT_EQ(c->nombre, "n");
  EXPECT_EQ(c->potencia, 2.5);
  EXPECT_EQ(c->varDefs, nullptr);
  EXPECT_EQ(c->DescClase(), "Cosa con Nombre");
  // The same "class, name" form that begins the lines of errRefs.txt.
  EXPECT_EQ(c->ClaseNombre(), "TPruebaNodo, n");
}

}  // namespace
