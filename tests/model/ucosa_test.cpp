/*
 * Tests the text format that stores object graphs: schemas and class registry, writing, reading by
 * file version, error reports, lists and cloning. Most tests build an object or a case text, pass
 * it through textoDe or leerTexto, and compare fields, notices or exact bytes. References come
 * back nil and wait in a catalogue until they are resolved against a list of targets, so a graph
 * with references must be resolved before its text can match the original. The class registry is
 * shared by the whole process, which is why classes registered inside a test go through call_once.
 */
#include "model/ucosa.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "model/uCosaConNombre.h"
#include "model/ufechas.h"
#include "tests/model/ucosa_clases_prueba.h"
#include "tests/carpeta_pruebas.h"

namespace {

namespace fs = std::filesystem;

class Cosa : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so the registration is asked for many times in one
  // process and has to stand being repeated.
  void SetUp() override { registrarClasesDePrueba(); }
};

std::string leerArchivo(const std::string& nombre) {
  // Binary mode keeps the bytes as they are on disk, which the byte-for-byte comparisons rely on.
  // A file that cannot be opened gives an empty string, not an error.
  std::ifstream f(nombre, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// TARVEX_FIXTURES has to be a string set by the build; a missing fixture shows up as a comparison
// against an empty text.
std::string golden(const std::string& nombre) { return leerArchivo(std::string(TARVEX_FIXTURES) + "/ucosa/" + nombre); }

// A small graph with every value kind set.
std::unique_ptr<TPruebaTodo> grafoDePrueba() {
  auto t = std::make_unique<TPruebaTodo>("todo1");
  t->capa = 2;
  t->entero = -42;
  t->real = 0.1;
  // The inner and the final ";" are part of the value. The writer adds one more as terminator, and
  // the reader must take off only that one.
  t->texto = "hola; mundo;";
  t->flag = true;
  t->fecha = TFecha::Create_AnioMesDia(2015, 3, 5);
  t->enteros = {1, -2, 3};
  t->reales = {0.1, 1.5};
  // The vector counts from 1: after a round trip n is 2 and the -0.25 is found at pv[2].
  t->vector = std::make_unique<TVectR>(TVectR::Create_FromDAofR({2.0, -0.25}, 1));
  t->booleanos = {1, 0, 1};
  t->textos = {"a|b", "c d"};
  t->lineas = std::make_unique<TStringList>(TStringList{"linea uno"});
  t->propio = std::make_unique<TPruebaNodo>("interno", 123456789.5);
  t->lista = std::make_unique<TListaDeCosas>(0, "");
  // The two small reals, here and in the next item, exercise the short exponent form of a single
  // real, as in 1E-6.
  t->lista->Add(std::make_unique<TPruebaNodo>("n1", 0.000001));
  t->lista->Add(std::make_unique<TPruebaNodo>("n2", 1.5e-7));
  // The reference holds only an address, so its target must outlive the function and the graph
  // returned. Being static, it is also the same "Norte" for each graph built here, including those
  // that several threads write.
  static TPruebaNodo destino("Norte");
  t->ref = &destino;
  t->archivo = std::make_unique<TArchiRef>("datos/serie.txt");
  // Makes the condition of the key "extra" true; with false, "extra" would not be written and the
  // 9 below would be lost.
  t->conExtra = true;
  t->extra = 9;
  t->obligar = true;
  return t;
}

// ---------------------------------------------------------------------------------------------
// Schema and registry
// ---------------------------------------------------------------------------------------------

TEST_F(Cosa, LasClavesSiguenElOrdenDeDeclaracionConLasHeredadasPrimero) {
  TPruebaTodo t;
  const TCosa_RecDef& d = t.recDef();
  std::vector<std::string> claves;
  for (size_t k = 0; k < d.size(); ++k) claves.push_back(d[k].nombre);
  // The order is part of the file layout: keys of the base classes come before those of the class
  // itself. Both names of the renamed key have an entry of their own, and so has "viejo", although
  // neither "Obligar" nor "viejo" is written.
  const std::vector<std::string> esperadas = {
      "capa",    "nid",       "nid_version", "flg_nubeseable", "nb_nid",  "nb_nid_version", "nb_flg_nubeseable",
      "nombre",  "entero",    "real",        "texto",          "flag",    "fecha",          "enteros",
      "reales",  "vector",    "booleanos",   "textos",         "lineas",  "propio",         "lista",
      "ref",     "archivo",   "conExtra",    "extra",          "Obligar_Sim", "Obligar",    "viejo"};
  EXPECT_EQ(claves, esperadas);
  // An owned node and an owned list share the kind Cosa, while a reference to an object and a
  // reference to an external file each have their own.
  const std::vector<std::pair<std::string, TTipoCampo>> tipos = {
      {"entero", TTipoCampo::Integer},      {"real", TTipoCampo::Float},        {"texto", TTipoCampo::String},
      {"flag", TTipoCampo::Boolean},        {"fecha", TTipoCampo::Fecha},       {"enteros", TTipoCampo::DAOfNInt},
      {"reales", TTipoCampo::DAOfNReal},    {"vector", TTipoCampo::TVectR},     {"booleanos", TTipoCampo::DAOfBoolean},
      {"textos", TTipoCampo::DAOfString},   {"lineas", TTipoCampo::StringList}, {"propio", TTipoCampo::Cosa},
      {"lista", TTipoCampo::Cosa},          {"ref", TTipoCampo::CosaRef},       {"archivo", TTipoCampo::ArchRef}};
  for (const auto& [clave, tipo] : tipos) EXPECT_EQ(d.buscar(clave)->tipo(), tipo) << clave;
  // One schema per class, shared by every instance.
  TPruebaTodo otro;
  EXPECT_EQ(&otro.recDef(), &d);
}

// There are two ways to look up a name: BuscarFichaClase answers null for an unknown one,
// getClaseOf throws. Both ignore case, and the entry keeps the spelling given at registration.
TEST_F(Cosa, RegistroPorNombreSinDistinguirMayusculas) {
  const TFichaClase* f = BuscarFichaClase("tlistadecosas");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->nombre, "TListaDeCosas");
  EXPECT_EQ(BuscarFichaClase("TNoExiste"), nullptr);
  EXPECT_EQ(NombreDeClaseRegistrada<TPruebaTodo>(), "TPruebaTodo");
  // A class that was not registered gives this marker text instead of an exception.
  EXPECT_EQ(NombreDeClaseRegistrada<TCosaConNombre>(), "<CLASE_NO_REGISTRADA>");
  try {
    getClaseOf("TNoExiste");
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "ucosa.getClaseOf: Clase de Actor desconocida TNoExiste");
  }
  auto c = getClaseOf("TPRUEBANODO").crear();
  EXPECT_NE(dynamic_cast<TPruebaNodo*>(c.get()), nullptr);

  // A name registered twice: lookups by name, and by class, give the first entry.
  static std::once_flag una;
  // The entries last as long as the process, so running the test again must not add them again.
  // "tpruebanodo" differs from an existing name only in case, which makes it a duplicate;
  // "TPruebaNodoBis" is a second name for a class that already has one.
  std::call_once(una, [] {
    RegistrarClase<TPruebaOtra>("tpruebanodo");
    RegistrarClase<TPruebaNodo>("TPruebaNodoBis");
  });
  EXPECT_EQ(getClaseOf("TPruebaNodo").nombre, "TPruebaNodo");
  EXPECT_NE(dynamic_cast<TPruebaNodo*>(getClaseOf("tpruebanodo").crear().get()), nullptr);
  // The later registration under "tpruebanodo" does not change the name this class is written
  // with; otherwise its objects would be saved under a name that reads back as TPruebaNodo.
  EXPECT_EQ(NombreDeClaseRegistrada<TPruebaOtra>(), "TPruebaOtra");
  EXPECT_EQ(NombreDeClaseRegistrada<TPruebaNodo>(), "TPruebaNodo");
}

// Objects are grouped by their layer number, and a group is created when its number is first met.
// Layers 0, 2, 0 give two groups: 0 with a and c, then 2 with b.
TEST_F(Cosa, CapasEnElOrdenEnQueAparecen) {
  TPruebaNodo a("a"), b("b"), c("c");
  a.capa = 0;
  b.capa = 2;
  c.capa = 0;
  std::vector<TCapa> capas;
  for (TCosa* x : {static_cast<TCosa*>(&a), static_cast<TCosa*>(&b), static_cast<TCosa*>(&c)})
    x->AgregarACapas(capas, nullptr, nullptr);
  ASSERT_EQ(capas.size(), 2u);
  EXPECT_EQ(capas[0].capa, 0);
  EXPECT_EQ(capas[0].cosas.size(), 2u);
  EXPECT_EQ(capas[1].capa, 2);
  EXPECT_EQ(capas[1].cosas[0].cosa, &b);
}

// ---------------------------------------------------------------------------------------------
// Writing, golden layout and round trips
// ---------------------------------------------------------------------------------------------

TEST_F(Cosa, ElGrafoSeEscribeConLaDisposicionFijada) {
  // Compares whole texts, so a change in key order, indentation, separators or number form fails
  // here. Such a change alters the layout of saved files, not just this test.
  auto t = grafoDePrueba();
  EXPECT_EQ(textoDe(*t), golden("grafo.txt"));
}

TEST_F(Cosa, LeerYEscribirDevuelveLosMismosBytes) {
  const std::string texto = golden("grafo.txt");
  // The catalogue collects the references met while reading; it is needed below to check the
  // pending one and to resolve it.
  TCatalogoReferencias cat;
  TLectura l = leerTexto(texto, &cat);
  auto* t = como<TPruebaTodo>(l);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(l.avisos.empty());
  EXPECT_EQ(t->nombre, "todo1");
  EXPECT_EQ(t->capa, 2);
  EXPECT_EQ(t->entero, -42);
  EXPECT_DOUBLE_EQ(t->real, 0.1);
  EXPECT_EQ(t->texto, "hola; mundo;");
  EXPECT_TRUE(t->flag);
  ASSERT_TRUE(t->fecha);
  EXPECT_EQ(t->fecha->AsStr(), "2015-03-05");
  EXPECT_EQ(t->enteros, (TDAofNInt{1, -2, 3}));
  EXPECT_EQ(t->reales, (TDAofNReal{0.1, 1.5}));
  ASSERT_TRUE(t->vector);
  EXPECT_EQ(t->vector->n, 2);
  // Index 2 is the last element, as the vector counts from 1.
  EXPECT_DOUBLE_EQ(t->vector->pv[2], -0.25);
  EXPECT_EQ(t->booleanos, (TDAOfBoolean{1, 0, 1}));
  EXPECT_EQ(t->textos, (TDAofString{"a|b", "c d"}));
  ASSERT_TRUE(t->lineas);
  EXPECT_EQ(*t->lineas, TStringList{"linea uno"});
  ASSERT_TRUE(t->propio);
  EXPECT_EQ(t->propio->nombre, "interno");
  EXPECT_DOUBLE_EQ(t->propio->potencia, 123456789.5);
  ASSERT_TRUE(t->lista);
  ASSERT_EQ(t->lista->Count(), 2);
  EXPECT_EQ(dynamic_cast<TPruebaNodo*>(t->lista->Items(1))->nombre, "n2");
  EXPECT_EQ(t->ref.get(), nullptr);  // pending until resolved
  ASSERT_EQ(cat.NPendientes(), 1);
  EXPECT_EQ(cat.fichas[0].clase, "TPruebaNodo");
  EXPECT_EQ(cat.fichas[0].nombre, "Norte");
  // The entry points back to the object that holds the reference, because resolving writes the
  // found target into it. That object must therefore stay alive until the catalogue is resolved.
  EXPECT_EQ(cat.fichas[0].referente, t);
  ASSERT_TRUE(t->archivo);
  EXPECT_EQ(t->archivo->archi, "datos/serie.txt");
  EXPECT_EQ(t->extra, 9);
  EXPECT_TRUE(t->obligar);

  // Resolve the reference so that it is written back as it was read.
  TListaDeCosasConNombre destinos(0, "destinos");
  destinos.Add(std::make_unique<TPruebaNodo>("Norte"));
  // The target is looked for by class and name, and 0 means that nothing was left unresolved.
  // Without this step the reference would be written as a nil one and the text would differ from
  // the golden file.
  EXPECT_EQ(cat.ResolverReferencias(destinos), 0);
  EXPECT_EQ(textoDe(*t), texto);

  // A file with CR LF line ends reads the same.
  std::string crlf;
  // Each LF becomes CR LF, the last one included. The expected output below is still the LF text,
  // since the line ends of the source are not kept.
  for (char ch : texto) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  TCatalogoReferencias cat2;
  TLectura l2 = leerTexto(crlf, &cat2);
  ASSERT_NE(l2.cosa, nullptr);
  EXPECT_TRUE(l2.avisos.empty());
  EXPECT_EQ(cat2.ResolverReferencias(destinos), 0);
  EXPECT_EQ(textoDe(*l2.cosa), texto);
}

// Checks the text of single values. A real on its own takes a short form, while the reals of an
// array have ten fixed decimals: -1e-12 becomes 0.0000000000, without a minus sign.
TEST_F(Cosa, FormasDeTextoDeLosValores) {
  TPruebaTodo t("x");
  t.real = 0.000001;
  t.reales = {0.1, -1e-12};
  t.flag = false;
  auto textos = t.Textos();
  // The marker text separates a key that is not written at all from one written with an empty
  // value, such as a nil file reference.
  auto valor = [&](const std::string& clave) {
    for (auto& [k, v] : textos)
      if (k == clave) return v;
    return std::string("<no escrito>");
  };
  EXPECT_EQ(valor("real"), "1E-6");
  EXPECT_EQ(valor("reales"), "[2| 0.1000000000, 0.0000000000]");
  EXPECT_EQ(valor("flag"), "0");
  EXPECT_EQ(valor("fecha"), "0");
  EXPECT_EQ(valor("enteros"), "[0| ]");
  EXPECT_EQ(valor("ref"), "<?.?>");
  EXPECT_EQ(valor("archivo"), "");
  EXPECT_EQ(valor("extra"), "<no escrito>");  // condition false
  EXPECT_EQ(valor("Obligar"), "<no escrito>");  // older name, never written
  EXPECT_EQ(valor("viejo"), "<no escrito>");

  const std::string s = textoDe(t);
  // Nil has a different form for each kind: an owned object gives NIL, a file reference an empty
  // value, a reference to an object its own mark with question marks, and a date 0.
  EXPECT_NE(s.find("  propio= NIL;\n"), std::string::npos);
  EXPECT_NE(s.find("  archivo= ;\n"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Versions and conditions
// ---------------------------------------------------------------------------------------------

std::string archivoTodo(int version, const std::string& cuerpo) {
  return "VERSION=" + std::to_string(version) + "\n_= <+TPruebaTodo>\n" + cuerpo + "<-TPruebaTodo>;\n";
}

// The version in the heading decides which keys are requested. A key outside its range is ignored
// even when the file has it: nid= 12 is taken at 168 but not at 166 or 169, where the field stays
// 0.
TEST_F(Cosa, ClavesSegunLaVersionDelArchivo) {
  struct Caso {
    int version;
    std::string cuerpo;
    int capa, nid, viejo;
    bool obligar;
    double real;
  };
  const std::vector<Caso> casos = {
      // No "capa" before 91: its default; "real" is present in every version.
      {90, "capa= 5;\nreal= 2;\nObligar_Sim= 1;\nviejo= 4;\n", 0, 0, 4, true, 2.0},
      {91, "capa= 5;\n", 5, 0, 4, false, -11111111.0},
      // "nid" is held only by versions 167 and 168.
      {168, "capa= 1;\nnid= 12;\n", 1, 12, 0, false, -11111111.0},
      {166, "capa= 1;\nnid= 12;\n", 1, 0, 0, false, -11111111.0},
      {169, "capa= 1;\nnid= 12;\n", 1, 0, 0, false, -11111111.0},
      // A key of versions 45 to 54: defaulted before, ignored after.
      {44, "viejo= 4;\n", 0, 0, 3, false, -11111111.0},
      {54, "viejo= 4;\n", 0, 0, 4, false, -11111111.0},
      {55, "viejo= 4;\n", 0, 0, 0, false, -11111111.0},
      // Renamed key: version 86 reads the old name, 87 the new one.
      {86, "Obligar_Sim= 0;\nObligar= 1;\n", 0, 0, 4, true, -11111111.0},
      {87, "Obligar_Sim= 1;\nObligar= 0;\n", 0, 0, 0, true, -11111111.0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE("version " + std::to_string(c.version));
    TLectura l = leerTexto(archivoTodo(c.version, c.cuerpo));
    auto* t = como<TPruebaTodo>(l);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->capa, c.capa);
    EXPECT_EQ(t->nid, c.nid);
    // From version 55 the key is no longer read, so a 4 in the table counts as 0 for those rows:
    // version 90 has viejo= 4 in its body and still gives 0. Versions 44 and 54 are compared as
    // listed, 3 being the default and 4 the value read.
    EXPECT_EQ(t->viejo, c.viejo == 4 && c.version >= 55 ? 0 : c.viejo);
    EXPECT_EQ(t->obligar, c.obligar);
    // Only the row for version 90 gives a value for "real"; the number in the other rows is not
    // compared.
    if (c.version == 90) {
      EXPECT_DOUBLE_EQ(t->real, c.real);
    }
  }
}

// The condition "conExtra" is declared before "extra", so its value is already known when "extra"
// comes up. The order of the two in the schema must be kept.
TEST_F(Cosa, LaClaveCondicionalSeLeeYEscribeSegunSuCondicion) {
  // The condition is read earlier in the same object.
  {
    TLectura l = leerTexto(archivoTodo(170, "conExtra= 1;\nextra= 5;\n"));
    auto* t = como<TPruebaTodo>(l);
    EXPECT_EQ(t->extra, 5);
    EXPECT_NE(textoDe(*t).find("  extra= 5;"), std::string::npos);
  }
  {
    TLectura l = leerTexto(archivoTodo(170, "conExtra= 0;\nextra= 5;\n"));
    auto* t = como<TPruebaTodo>(l);
    EXPECT_EQ(t->extra, 0);  // neither read nor defaulted
    // Written when the condition held at the end of the reading, not later.
    t->conExtra = true;
    // For an object that was read, the set of keys to write is settled by then, so changing the
    // condition afterwards does not bring the key back. An object built in memory, as in
    // grafoDePrueba, does write it.
    EXPECT_EQ(textoDe(*t).find("extra="), std::string::npos);
  }
}

// ---------------------------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------------------------

TEST_F(Cosa, LineaDeVersion) {
  // Version 170 is the one the writer puts in its files. 10000 is accepted although 171 is
  // refused, so the check is not a plain comparison with the current version.
  EXPECT_EQ(leerTexto("VERSION=170\n").version, 170);
  EXPECT_EQ(leerTexto("VERSION=10000\n").version, 10000);
  try {
    leerTexto("VERSION=171\n");
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(),
                 "El archivo prueba.txt esta escrito con una versión posterior a la instalada. Debe actualizar el "
                 "software.");
  }
  EXPECT_THROW(leerTexto("VERSION=abc\n"), std::runtime_error);
  // Without the version line the version is 0 and the first line is lost.
  TLectura l = leerTexto("_= <+TPruebaOtra>\n_= <+TPruebaNodo>\nnombre= a;\n<-TPruebaNodo>;\n");
  // The first line is used up as the heading whatever it holds. The opening line of TPruebaOtra
  // disappears that way, and "_" is found in the second line, as a TPruebaNodo.
  EXPECT_EQ(l.version, 0);
  ASSERT_NE(como<TPruebaNodo>(l), nullptr);
  EXPECT_EQ(como<TPruebaNodo>(l)->nombre, "a");
}

// A key a class reads twice on purpose: each reading takes its own line.
class TPruebaDosVeces : public TCosa {
 public:
  int32_t x1 = 0, y = 0, x2 = 0;
  static void Rec(Schema<TPruebaDosVeces> s) {
    TCosa::Rec(s);
    // Requests follow the order of these calls, so the first "x" line goes to x1 and the second to
    // x2: a text with x= 1, y= 2, x= 3 leaves 1 and 3. Since the class asks twice, the second line
    // is not reported as repeated.
    s.add("x", &TPruebaDosVeces::x1, {0}, "0");
    s.add("y", &TPruebaDosVeces::y, {0}, "0");
    s.add("x", &TPruebaDosVeces::x2, {0}, "0");
  }
};

// A key given twice keeps the first line and gives one notice naming the file, both lines and the
// key; keys nobody asks for, and keys a class reads twice, give none.
TEST_F(Cosa, ClaveRepetidaSeAvisaYValeLaPrimera) {
  static std::once_flag una;
  std::call_once(una, [] { RegistrarClase<TPruebaDosVeces>("TPruebaDosVeces"); });
  TLectura l = leerTexto(
      "VERSION=170\n_= <+TPruebaABC>\n  capa= 0;\n  a= 1;\n  sobra= 1;\n  b= 2;\n  c= 3;\n  A= 9;\n  sobra= 2;\n"
      "<-TPruebaABC>;\n");
  ASSERT_NE(como<TPruebaABC>(l), nullptr);
  EXPECT_EQ(como<TPruebaABC>(l)->a, 1);
  ASSERT_EQ(l.avisos.size(), 2u) << l.avisos.front();  // the missing nodo, and the repeated a
  EXPECT_EQ(l.avisos[1],
            "Aviso: la clave A está dos veces en el objeto TPruebaABC del archivo prueba.txt (líneas 4 y 8): se usa "
            "la línea 4 y se descarta la 8.");

  // Met before its request, inside a nested block: the notice names the block's lines.
  l = leerTexto("VERSION=170\n_= <+TPruebaABC>\n  capa= 0;\n  c= 3;\n  c= 4;\n  a= 1;\n  b= 2;\n  nodo= NIL;\n<-TPruebaABC>;\n");
  EXPECT_EQ(como<TPruebaABC>(l)->c, 3);
  // The text gives nodo= NIL, so no missing field is reported and the repeated key is the only
  // notice.
  ASSERT_EQ(l.avisos.size(), 1u);
  EXPECT_NE(l.avisos[0].find("la clave c está dos veces en el objeto TPruebaABC del archivo prueba.txt (líneas 4 y 5)"),
            std::string::npos)
      << l.avisos[0];

  l = leerTexto("VERSION=170\n_= <+TPruebaDosVeces>\n  capa= 0;\n  x= 1;\n  y= 2;\n  x= 3;\n<-TPruebaDosVeces>;\n");
  auto* d = como<TPruebaDosVeces>(l);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->x1, 1);
  EXPECT_EQ(d->x2, 3);
  EXPECT_TRUE(l.avisos.empty()) << l.avisos.front();
}

// Lines ending in CR alone read as one line: refused naming the file, as is a version that is not
// a number.
TEST_F(Cosa, FinesDeLineaSoloCRYVersionIlegible) {
  const auto mensaje = [](const std::string& texto) -> std::string {
    try {
      leerTexto(texto);
    } catch (const EErrorDeLectura& e) {
      EXPECT_EQ(e.archivo, "prueba.txt");
      EXPECT_EQ(e.linea, 1);
      return e.what();
    }
    return "sin error";
  };
  EXPECT_EQ(mensaje("VERSION=170\r_= <+TPruebaNodo>\rnombre= a;\r<-TPruebaNodo>;\r"),
            "El archivo prueba.txt tiene los fines de línea sólo con CR (retorno de carro): guárdelo con fines de "
            "línea LF o CR LF.");
  EXPECT_EQ(mensaje("VERSION=abc\n"),
            "kLinea:(1) Campo VERSION = \"abc\" (objeto: encabezado del archivo, archivo: prueba.txt): 'abc' no es un "
            "valor entero válido");
  // CR LF line ends read as always.
  TLectura l = leerTexto("VERSION=170\r\n_= <+TPruebaNodo>\r\nnombre= a;\r\n<-TPruebaNodo>;\r\n");
  ASSERT_NE(como<TPruebaNodo>(l), nullptr);
  EXPECT_EQ(como<TPruebaNodo>(l)->nombre, "a");
}

// A value runs on until a line ends in ";", whatever the indentation of its lines. Keys that no
// field asks for, such as "otra", are passed over.
TEST_F(Cosa, ValoresContinuadosBloquesConCualquierSangriaYNil) {
  const std::string texto =
      "VERSION=170\n"
      "_= <+TPruebaTodo>\n"
      "nombre= uno\n"
      "   dos\n"
      "tres;\n"
      "texto=\n"
      "sigue;\n"
      "        propio= <+TPruebaNodo>\n"
      "nombre= p;\n"
      "  potencia= 2 * 3;\n"
      "<-TPruebaNodo>;\n"
      "otra= cosa;\n"
      "lista= NIL;\n"
      "archivo= ;\n"
      "<-TPruebaTodo>;\n";
  TLectura l = leerTexto(texto);
  auto* t = como<TPruebaTodo>(l);
  ASSERT_NE(t, nullptr);
  // Each further line loses its indentation and is joined with one blank.
  EXPECT_EQ(t->nombre, "uno dos tres");
  // The first line holds nothing after the "=", so the value is empty, the joining blank and then
  // "sigue": the blank stays at the front.
  EXPECT_EQ(t->texto, " sigue");
  ASSERT_TRUE(t->propio);
  EXPECT_DOUBLE_EQ(t->propio->potencia, 6.0);
  EXPECT_EQ(t->lista, nullptr);
  ASSERT_TRUE(t->archivo);  // a nil file reference comes back with an empty name
  EXPECT_EQ(t->archivo->archi, "");
}

TEST_F(Cosa, CampoFaltanteAlFinalSeInformaYTomaSuDefecto) {
  TLectura l = leerTexto("VERSION=170\n_= <+TPruebaABC>\ncapa= 0;\na= 1;\nb= 2;\n<-TPruebaABC>;\n");
  auto* x = como<TPruebaABC>(l);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->b, 2);
  EXPECT_EQ(x->c, -3);
  ASSERT_GE(l.avisos.size(), 1u);
  EXPECT_EQ(l.avisos[0], "No se encontró una definición para el campo: c tipo: String leyendo el final del objeto en la linea 6");

  // Each kind of field is reported under its own name; a key missing from the file, at its end.
  TLectura vacio = leerTexto(archivoTodo(170, ""));
  for (const std::string esperado : {"campo: propio tipo: Cosa leyendo el final del objeto en la linea 3",
                                     "campo: ref tipo:  leyendo el final del objeto en la linea 3",
                                     "campo: archivo tipo: Ref. Archivo Externo leyendo el final del objeto en la linea 3"}) {
    bool informado = false;
    for (const auto& a : vacio.avisos) informado |= a == "No se encontró una definición para el " + esperado;
    EXPECT_TRUE(informado) << esperado;
  }
  // A missing top-level object is only a notice as well: leerTexto returns without throwing.
  EXPECT_EQ(leerTexto("VERSION=170\n").avisos,
            std::vector<std::string>{"No se encontró una definición para el campo: _ tipo: Cosa en el final del archivo."});
}

TEST_F(Cosa, CampoFaltanteEnMedioNoSaleDelBloque) {
  // "b" is missing from the first item: the rest of that block is still read and the list goes on.
  const std::string enLista =
      "VERSION=170\n"
      "_= <+TListaDeCosas>\n"
      "capa= 0;\n"
      "n= 2;\n"
      ":= <+TPruebaABC>\n"
      "  a= 10;\n"
      "  c= 30;\n"
      "<-TPruebaABC>;\n"
      "\n"
      ":= <+TPruebaABC>\n"
      "  a= 1;\n"
      "  b= 2;\n"
      "  c= 3;\n"
      "<-TPruebaABC>;\n"
      "<-TListaDeCosas>;\n";
  // Looking for "b" in the first item must stop at the end of that block. Going further would take
  // b= 2 from the second item; stopping the object there would lose c= 30, which was passed during
  // the search and is set aside.
  TLectura l = leerTexto(enLista);
  auto* lista = como<TListaDeCosas>(l);
  ASSERT_NE(lista, nullptr);
  ASSERT_EQ(lista->Count(), 2);
  auto* x = dynamic_cast<TPruebaABC*>(lista->Items(0));
  EXPECT_EQ(x->a, 10);
  EXPECT_EQ(x->b, -2);  // missing: its default
  EXPECT_EQ(x->c, 30);  // read although it came after the missing key
  EXPECT_EQ(dynamic_cast<TPruebaABC*>(lista->Items(1))->b, 2);
  bool informado = false;
  for (const auto& a : l.avisos) informado |= a.find("campo: b tipo: String") != std::string::npos;
  EXPECT_TRUE(informado);
}

TEST_F(Cosa, ClavesNoPedidasSeIndexan) {
  // Many keys that no field asks for, then as many items: each request looks its key up.
  const int n = 20000;
  std::string texto = "VERSION=170\n_= <+TListaDeCosas>\ncapa= 0;\n";
  for (int k = 0; k < n; ++k) texto += "sobra" + std::to_string(k) + "= " + std::to_string(k) + ";\n";
  texto += "n= " + std::to_string(n) + ";\n";
  for (int k = 0; k < n; ++k)
    texto += ":= <+TPruebaABC>\n  c= 3;\n  B= " + std::to_string(k) + ";\n  b= 0;\n  A= 1;\n<-TPruebaABC>;\n";
  texto += "<-TListaDeCosas>;\n";
  TLectura l = leerTexto(texto);
  auto* lista = como<TListaDeCosas>(l);
  ASSERT_NE(lista, nullptr);
  ASSERT_EQ(lista->Count(), n);
  // Checks the first two, the middle and the last item. Each one has B= k before b= 0, so a value
  // of k shows that the first of the two equal keys was kept, and that no key leaked from a
  // neighbouring item.
  for (int k : {0, 1, n / 2, n - 1}) {
    auto* x = dynamic_cast<TPruebaABC*>(lista->Items(k));
    ASSERT_NE(x, nullptr);
    // Keys met before their request, in any case; of two equal keys the first counts.
    EXPECT_EQ(x->a, 1);
    EXPECT_EQ(x->b, k);
    EXPECT_EQ(x->c, 3);
  }
}

TEST_F(Cosa, ErroresDelLectorConSuLinea) {
  struct Caso {
    std::string texto, mensaje;
  };
  const std::vector<Caso> casos = {
      {"VERSION=170\n_= <+TNoRegistrada>\na= 1;\n<-TNoRegistrada>;\n",
       "kLinea:(4) TListaDeObjetosPorLeer.FinalObjeto: xCosa=nil <- kLinea:(2) ucosa.getClaseOf: Clase de Actor "
       "desconocida TNoRegistrada"},
      {"VERSION=170\n_= <+TPruebaNodo>\nnombre= a;\n<-TPruebaOtra>;\n",
       "Error, cierre de objeto : <-TPruebaOtra>; Se esperaba: <-TPruebaNodo>, en línea: 4"},
      // The whole class name must match, not only its start.
      {"VERSION=170\n_= <+TPruebaNodo>\nnombre= a;\npotencia= 1;\n<-TPruebaNodoX>;\n",
       "Error, cierre de objeto : <-TPruebaNodoX>; Se esperaba: <-TPruebaNodo>, en línea: 5"},
      {"VERSION=170\n_= <+TPruebaNodo\n", "kLinea:(2) Error, falta el > de cierre en fin de clase : TPruebaNodo"},
      {"VERSION=170\n_= <+TPruebaNodo>\nnombre= a;\n", "Llegué al fin del archivo en forma inesperada."},
      // An object block for a field that expects a value.
      {"VERSION=170\n_= <+TPruebaNodo>\nnombre= <+TPruebaNodo>\n<-TPruebaNodo>;\n<-TPruebaNodo>;\n",
       "El campo: nombre del objeto: TPruebaNodo espera un valor de tipo String y se encontró el objeto <+TPruebaNodo>"},
      // An owned object of a class the field does not hold.
      {"VERSION=170\n_= <+TPruebaTodo>\npropio= <+TPruebaOtra>\nnombre= o;\n<-TPruebaOtra>;\n<-TPruebaTodo>;\n",
       "El objeto de clase TPruebaOtra no es de la clase que espera el campo: propio"},
      // Names that are neither functions nor assigned variables.
      {"VERSION=170\n_= <+TPruebaNodo>\nnombre= a;\npotencia= 2 * desconocido;\n<-TPruebaNodo>;\n",
       "Campo potencia = \"2 * desconocido\" (archivo: prueba.txt, línea: 4): Nombre desconocido: \"desconocido\""},
      {"VERSION=170\n_= <+TPruebaTodo>\nflag= quizas;\n<-TPruebaTodo>;\n", "Campo flag = \"quizas\""},
      {"VERSION=170\n_= <+TPruebaTodo>\nentero= 12abc;\n<-TPruebaTodo>;\n", "Campo entero = \"12abc\""},
      {"VERSION=170\n_= <+TPruebaTodo>\nfecha= no es fecha;\n<-TPruebaTodo>;\n", "Campo fecha = \"no es fecha\""},
      {"VERSION=170\n_= <+TPruebaTodo>\nenteros= [2| 1, 2, 3];\n<-TPruebaTodo>;\n", "Campo enteros"},
      {"VERSION=170\n_= <+TListaDeCosas>\nn= 1;\n:= <+TPruebaNodo>\n<-TPruebaNodo>;\n:= <+TPruebaNodo>\n"
       "<-TPruebaNodo>;\n<-TListaDeCosas>;\n",
       "Aparentemente el objeto: TListaDeCosas no tienen definido el campo: :"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    try {
      leerTexto(c.texto);
      ADD_FAILURE() << "no falló";
    } catch (const std::exception& e) {
      // The expected text may be anywhere in the message, since outer levels put their own part in
      // front. Whatever the case, the message must also carry a line mark and the file name.
      EXPECT_NE(std::string(e.what()).find(c.mensaje), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("kLinea:("), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("prueba.txt"), std::string::npos) << e.what();
    }
  }
}

TEST_F(Cosa, AnidamientoProfundoSeLeeHastaSuTope) {
  // Lists nested `niveles` deep, each holding the next one.
  auto anidadas = [](int niveles) {
    // Builds one outer list, niveles - 1 lists each opened inside the previous one as its single
    // item, an empty innermost list, and as many closing lines as lists. For niveles = 2 that is
    // one list with n= 1 holding one with n= 0.
    std::string t = "VERSION=170\n_= <+TListaDeCosas>\n";
    for (int k = 1; k < niveles; ++k) t += "capa= 0;\nn= 1;\n:= <+TListaDeCosas>\n";
    t += "capa= 0;\nn= 0;\n";
    for (int k = 0; k < niveles; ++k) t += "<-TListaDeCosas>;\n";
    return t;
  };
  TLectura l = leerTexto(anidadas(150));
  int profundidad = 0;
  // Follows the first item of each list and counts until one is empty, so the result is the number
  // of lists that were read.
  for (auto* x = como<TListaDeCosas>(l); x != nullptr;
       x = x->Count() > 0 ? dynamic_cast<TListaDeCosas*>(x->Items(0)) : nullptr)
    ++profundidad;
  EXPECT_EQ(profundidad, 150);
  try {
    // The limit lies somewhere between 150 and 5000 levels. Beyond it the reading must end in an
    // exception with a line mark.
    leerTexto(anidadas(5000));
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("kLinea:(", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("demasiados objetos anidados"), std::string::npos) << e.what();
  }
}

// Covers values where the reader reports and goes on, unlike entero= 12abc, which throws. A caller
// that must know about them has to look at noConvertidos, because the object comes back as if
// nothing had happened.
TEST_F(Cosa, ValoresNoConvertiblesDelLectorSeInformanYSeSigue) {
  // A list whose count cannot be converted: reported, and the list reads empty.
  TLectura l = leerTexto("VERSION=170\n_= <+TListaDeCosas>\ncapa= 0;\nn= x1;\n<-TListaDeCosas>;\n");
  auto* lista = como<TListaDeCosas>(l);
  ASSERT_NE(lista, nullptr);
  EXPECT_EQ(lista->Count(), 0);
  ASSERT_FALSE(l.avisos.empty());
  EXPECT_NE(l.avisos[0].find("ResolverCampoValor(n,x1)"), std::string::npos);
  // Each such value is also kept as a record, which is what callers check.
  ASSERT_EQ(l.noConvertidos.size(), 1u);
  EXPECT_EQ(l.noConvertidos[0].archivo, "prueba.txt");
  EXPECT_EQ(l.noConvertidos[0].linea, 4);
  EXPECT_EQ(l.noConvertidos[0].clave, "n");
  EXPECT_EQ(l.noConvertidos[0].valor, "x1");
  // The notice is the text of the record, so both must change together.
  EXPECT_EQ(l.noConvertidos[0].Texto(), l.avisos[0]);

  // A reference that cannot be parsed: reported and nil, and the next line is dropped with it.
  TCatalogoReferencias cat;
  TLectura r = leerTexto(
      "VERSION=170\n_= <+TPruebaNueva>\ncapa= 0;\na= 1;\nnuevaRef= abc;\nb= 2;\n<-TPruebaNueva>;\n", &cat);
  auto* x = como<TPruebaNueva>(r);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->a, 1);
  EXPECT_EQ(x->nuevaRef.get(), nullptr);
  // The line b= 2 was dropped with the unreadable reference, so the field has its default instead
  // of the 2 in the text.
  EXPECT_EQ(x->b, -1);
  // A reference that could not be parsed leaves no entry in the catalogue, so there is nothing to
  // resolve later.
  EXPECT_EQ(cat.NPendientes(), 0);
  ASSERT_GE(r.avisos.size(), 3u);
  EXPECT_EQ(r.avisos[0].rfind("kLinea:(5) ResolverCampoValor(nuevaRef,abc) ", 0), 0u) << r.avisos[0];
  // The same field gives two notices: first its value could not be converted, then it counts as
  // missing. The dropped "b" adds the third.
  EXPECT_EQ(r.avisos[1], "No se encontró una definición para el campo: nuevaRef tipo:  leyendo el final del objeto en la linea 5");
  EXPECT_NE(r.avisos.back().find("campo: b tipo: String"), std::string::npos) << r.avisos.back();
  ASSERT_EQ(r.noConvertidos.size(), 1u);
  EXPECT_EQ(r.noConvertidos[0].linea, 5);
  EXPECT_EQ(r.noConvertidos[0].clave, "nuevaRef");
  EXPECT_EQ(r.noConvertidos[0].valor, "abc");

  // Reports of other kinds, whatever their words, are no such record.
  TLectura otro = leerTexto("VERSION=170\n_= <+TPruebaNueva>\ncapa= 0;\na= 1;\n<-TPruebaNueva>;\n");
  // The missing "b" gives a notice but no record: only values that were present and could not be
  // converted are kept there.
  EXPECT_FALSE(otro.avisos.empty());
  EXPECT_TRUE(otro.noConvertidos.empty());
}

// Integers are evaluated as expressions: 2 ^ 3 gives 8, 2.5 gives 2, and x := 3; x * 2 assigns
// first and gives 6, so a ";" inside the line does not end the value. An empty integer gives
// -11111111 and an empty flag false. Flags ignore case and surrounding blanks.
TEST_F(Cosa, ValoresDeTextoQueSeEvaluan) {
  struct Caso {
    std::string linea;
    int32_t entero;
    bool flag;
  };
  const std::vector<Caso> casos = {
      {"entero= ;\nflag= Verdadero;", -11111111, true}, {"entero= 2 ^ 3;\nflag=  TRUE ;", 8, true},
      {"entero= 2.5;\nflag= v;", 2, true},              {"entero= -7;\nflag= ;", -7, false},
      {"entero= 1;\nflag= Falso;", 1, false},          {"entero= x := 3; x * 2;\nflag= F;", 6, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.linea);
    TLectura l = leerTexto(archivoTodo(170, c.linea + "\n"));
    auto* t = como<TPruebaTodo>(l);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->entero, c.entero);
    EXPECT_EQ(t->flag, c.flag);
  }
  // A real key newer than the file takes its default text, evaluated.
  TLectura l = leerTexto("VERSION=170\n_= <+TPruebaTodo>\n<-TPruebaTodo>;\n");
  EXPECT_DOUBLE_EQ(como<TPruebaTodo>(l)->real, 53820.0);
}

// The order of the date parts depends on the file version: up to 45 the day comes first, so
// 5/3/2015 is the 5th of March, and from 46 the year does.
TEST_F(Cosa, FechasDeArchivosAntiguosDiaPrimero) {
  TLectura viejo = leerTexto(archivoTodo(45, "fecha= 5/3/2015;\n"));
  EXPECT_EQ(como<TPruebaTodo>(viejo)->fecha->AsStr(), "2015-03-05");
  TLectura nuevo = leerTexto(archivoTodo(46, "fecha= 2015/03/05 14:30;\n"));
  EXPECT_EQ(como<TPruebaTodo>(nuevo)->fecha->AsStr(), "2015-03-05 14:30");
  // A nil date is written "0" and reads back as the date 0.
  TLectura cero = leerTexto(archivoTodo(170, "fecha= 0;\n"));
  // Nil does not survive a round trip as nil: the field comes back with a date object whose value
  // is 0.
  ASSERT_TRUE(como<TPruebaTodo>(cero)->fecha);
  EXPECT_EQ(como<TPruebaTodo>(cero)->fecha->dt, 0.0);
}

TEST_F(Cosa, ReferenciaNuevaYArchivoNuevoTomanSuDefecto) {
  TCatalogoReferencias cat;
  // The text has neither the reference nor the external file. The reference stays nil without a
  // catalogue entry, while the file reference is created with its default path.
  TLectura l = leerTexto("VERSION=120\n_= <+TPruebaNueva>\na= 1;\nb= 2;\n<-TPruebaNueva>;\n", &cat);
  auto* x = como<TPruebaNueva>(l);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->nuevaRef.get(), nullptr);
  ASSERT_TRUE(x->nuevoArchivo);
  EXPECT_EQ(x->nuevoArchivo->archi, "datos/defecto.txt");
  EXPECT_EQ(x->b, 2);
  EXPECT_EQ(cat.NPendientes(), 0);
}

// ---------------------------------------------------------------------------------------------
// Strings the format can and cannot carry
// ---------------------------------------------------------------------------------------------

TEST_F(Cosa, TextosQueVuelvenComoSeEscribieron) {
  // These values look like syntax: closing lines, NIL, the mark of a nil reference, an array. They
  // read back unchanged because they come after the key on the same line, and the trailing blank
  // is kept because the terminator follows it.
  for (const std::string s : {"", "a;", ";", "<-TPruebaNodo>;", "<-x", "NIL", "fin con blanco ", "a = b; c",
                              "<?.?>", "[2| a, b]", "tab\tdentro", "ñandú €"}) {
    TPruebaNodo n(s);
    // Replaces the heading the writer produced with one given here and keeps everything after the
    // first line break.
    TLectura l = leerTexto("VERSION=170\n" + textoDe(n).substr(textoDe(n).find('\n') + 1));
    auto* r = como<TPruebaNodo>(l);
    ASSERT_NE(r, nullptr) << s;
    EXPECT_EQ(r->nombre, s);
  }
}

TEST_F(Cosa, TextosQueElFormatoNoPuedeLlevarSeRechazanAlEscribir) {
  // Refused when writing, because the text would not read back as itself: a line break would split
  // the value, and a start like that of an object block would be taken for an object.
  for (const std::string s : {"dos\nlineas", "retorno\r", " empieza con blanco", "\tcontrol", "<+TPruebaNodo>"}) {
    TPruebaNodo n(s);
    try {
      textoDe(n);
      ADD_FAILURE() << s;
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("TArchiTexto.WriteString(nombre)"), std::string::npos) << e.what();
    }
  }
  // Elements are separated by commas in one line, so a comma or a line break inside one cannot be
  // told from the syntax. A leading blank is refused too, and so is "]" at the end of the last
  // element.
  for (const TDAofString& a : {TDAofString{"a,b"}, TDAofString{" a"}, TDAofString{"x", "fin]"}, TDAofString{"l\nx"}}) {
    TPruebaTodo t("t");
    t.textos = a;
    EXPECT_THROW(textoDe(t), std::runtime_error);
  }
  TPruebaTodo t("t");
  // The same characters are accepted where they cause no doubt: "]" in an element that is not the
  // last, "|" after the count, and an empty last element.
  t.textos = {"a]", "b|c", ""};
  TLectura l = leerTexto(textoDe(t));
  EXPECT_EQ(como<TPruebaTodo>(l)->textos, t.textos);
}

TEST_F(Cosa, FallarAlEscribirDejaElArchivoAnterior) {
  // The process number keeps test processes that run at the same time from sharing the folder.
  const fs::path dir = CarpetaDePruebas() / ("ucosa_escritura_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string nombre = (dir / "caso.txt").string();
  {
    auto w = TArchiTexto::CreateForWrite(nombre);
    // The temporary graph lives until the end of this statement, which is long enough because the
    // object is written during the call.
    w->WriteCosa("_", grafoDePrueba().get());
    w->Cerrar();
  }
  const std::string antes = leerArchivo(nombre);
  try {
    auto w = TArchiTexto::CreateForWrite(nombre, true, 2);
    TPruebaNodo malo("dos\nlineas");
    // The value has a line break, so this call throws and Cerrar is not reached. Unwinding
    // destroys the writer, which must leave the previous file untouched and remove its own
    // temporary one.
    w->WriteCosa("_", &malo);
    FAIL();
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(leerArchivo(nombre), antes);
  EXPECT_FALSE(fs::exists(nombre + ".escribiendo"));
  EXPECT_FALSE(fs::exists(dir / "backups"));  // nothing was replaced, nothing backed up
  // A write that completes backs up the previous file.
  {
    auto w = TArchiTexto::CreateForWrite(nombre, true, 2);
    TPruebaNodo otro("otro");
    w->WriteCosa("_", &otro);
    // The new content takes the place of the old file when the writer is closed, and the previous
    // one is then found in "backups" with the suffix _bk1.
    w->Cerrar();
  }
  EXPECT_EQ(leerArchivo((dir / "backups" / "caso_bk1.txt").string()), antes);
  EXPECT_NE(leerArchivo(nombre), antes);
  {
    auto w = TArchiTexto::CreateForWrite(nombre);
    w->WriteCosa("_", grafoDePrueba().get());
    w->Cerrar();
  }
  // Reading it back from the file.
  TCatalogoReferencias cat;
  // Declared outside the block so that the object outlives the reader that fills it.
  std::unique_ptr<TCosa> c;
  {
    auto r = TArchiTexto::CreateForRead(0, &cat, nombre);
    r->ReadCosa("_", c);
  }
  EXPECT_NE(dynamic_cast<TPruebaTodo*>(c.get()), nullptr);
  try {
    TArchiTexto::CreateForRead(0, &cat, (dir / "no.txt").string());
    FAIL();
  } catch (const std::exception& e) {
    // A missing file is refused when the reader is created, before anything is requested from it.
    EXPECT_EQ(std::string(e.what()), "TArchiTexto.CreateForRead: No se encuentra el archivo: " + (dir / "no.txt").string());
  }
  fs::remove_all(dir);
}

// ---------------------------------------------------------------------------------------------
// Lists
// ---------------------------------------------------------------------------------------------

TEST_F(Cosa, ListasVaciasYSeparadores) {
  TListaDeCosas vacia(0, "");
  EXPECT_EQ(textoDe(vacia), "VERSION=170\n_= <+TListaDeCosas>\n  capa= 0;\n  n= 0;\n<-TListaDeCosas>;\n");
  TLectura l = leerTexto(textoDe(vacia));
  EXPECT_EQ(como<TListaDeCosas>(l)->Count(), 0);

  TListaDeCosas tres(0, "");
  for (const char* n : {"a", "b", "c"}) tres.Add(std::make_unique<TPruebaNodo>(n));
  const std::string s = textoDe(tres);
  size_t separadores = 0, pos = 0;
  // Items are separated by a line holding only the indentation. Three items give two such lines:
  // there is none after the last, whose closing line is followed directly by that of the list.
  // Moving on by one character lets a match share its line break with the previous one.
  while ((pos = s.find("\n  \n", pos)) != std::string::npos) {
    ++separadores;
    ++pos;
  }
  EXPECT_EQ(separadores, 2u);
  EXPECT_NE(s.find("  <-TPruebaNodo>;\n<-TListaDeCosas>;"), std::string::npos);

  // A nil item is written NIL and dropped when read.
  tres.items[1].reset();
  // The slot stays in the list with nothing in it, so the text still has a place for it between
  // two separators. Reading keeps only "a" and "c", and the count goes from 3 to 2.
  const std::string conNil = textoDe(tres);
  EXPECT_NE(conNil.find("  \n  := NIL;\n  \n"), std::string::npos);
  TLectura l2 = leerTexto(conNil);
  EXPECT_EQ(como<TListaDeCosas>(l2)->Count(), 2);
}

TEST_F(Cosa, FiltrarCapasQuitaLosDeOtrasCapas) {
  TListaDeCosas l(0, "");
  for (int capa : {0, 1, 0}) {
    auto n = std::make_unique<TPruebaNodo>("n" + std::to_string(capa));
    n->capa = capa;
    l.Add(std::move(n));
  }
  // The argument lists the layers to keep, and the result is how many objects remain, not how many
  // were removed: of layers 0, 1, 0, two stay.
  EXPECT_EQ(l.FiltrarCapas({0}), 2);
  EXPECT_EQ(l.Items(0)->capa, 0);
  EXPECT_EQ(l.Items(1)->capa, 0);
}

TEST_F(Cosa, ListaConMenosElementosQueSuCuenta) {
  // The count is only a claim by the file: two thousand million are announced and one item
  // follows. The reader must not reserve memory for the announced number; it stops at the end of
  // the block, keeps what it found and reports the difference. More items than announced are an
  // error instead.
  TLectura l = leerTexto(
      "VERSION=170\n_= <+TListaDeCosas>\ncapa= 0;\nn= 2000000000;\n:= <+TPruebaNodo>\nnombre= a;\n<-TPruebaNodo>;\n"
      "<-TListaDeCosas>;\n");
  auto* lista = como<TListaDeCosas>(l);
  ASSERT_NE(lista, nullptr);
  EXPECT_EQ(lista->Count(), 1);
  EXPECT_FALSE(l.avisos.empty());
}

// ---------------------------------------------------------------------------------------------
// Cloning
// ---------------------------------------------------------------------------------------------

TEST_F(Cosa, ClonarCopiaLosRealesExactosYDejaLasReferenciasPendientes) {
  auto t = grafoDePrueba();
  // More digits than a file keeps: the text form ends at 0.123456789, so a clone made through that
  // form would lose the last ones. In the array below, 1e-12 would even become 0.
  t->real = 0.123456789012;
  t->reales = {1e-12, 1.0 / 3.0};
  t->propio->potencia = 0.1 + 0.2;
  TCatalogoReferencias cat;
  auto c = ClonarComo(*t, &cat, 0);
  EXPECT_EQ(c->real, 0.123456789012);
  EXPECT_EQ(c->reales, t->reales);
  EXPECT_EQ(c->propio->potencia, 0.1 + 0.2);
  // Owned objects are copied, so the clone has a node of its own; a shared one would be deleted
  // twice.
  EXPECT_NE(c->propio.get(), t->propio.get());
  EXPECT_EQ(c->ref.get(), nullptr);
  ASSERT_EQ(cat.NPendientes(), 1);
  // The pending entry names the clone and not the original, so resolving the catalogue fills in
  // the reference of the new object.
  EXPECT_EQ(cat.fichas[0].referente, c.get());
  // The file forms are kept by files.
  EXPECT_NE(textoDe(*t).find("  real= 0.123456789;"), std::string::npos);
}

TEST_F(Cosa, ClonesDeVariosHilosALaVez) {
  auto t = grafoDePrueba();
  const std::string esperado = textoDe(*t);
  std::vector<std::thread> hilos;
  // Each thread adds only to its own element, so no lock is needed, and the totals are compared
  // after all have joined. The source graph is shared, but the threads only read it.
  std::vector<int> bien(4, 0);
  for (int h = 0; h < 4; ++h)
    hilos.emplace_back([&, h] {
      for (int k = 0; k < 20; ++k) {
        TCatalogoReferencias cat;
        auto c = ClonarComo(*t, &cat, h);
        // The clone's reference is pending and would be written as nil, so the target is set by
        // hand to make the texts comparable.
        c->ref = t->ref.get();
        bien[static_cast<size_t>(h)] += textoDe(*c) == esperado ? 1 : 0;
      }
    });
  for (auto& h : hilos) h.join();
  EXPECT_EQ(bien, (std::vector<int>{20, 20, 20, 20}));
}

TEST_F(Cosa, LineasDeTextoIdaYVuelta) {
  auto t = grafoDePrueba();
  // The same format as in a file, but as one string per line: the heading first, then the opening
  // line of the object.
  TDAofString lineas = CosaToStringList(*t, 3);
  EXPECT_EQ(lineas.front(), "VERSION=170");
  EXPECT_EQ(lineas[1], "_= <+TPruebaTodo>");
  TCatalogoReferencias cat;
  auto c = StringListToCosa(&cat, 3, lineas);
  // The result comes back as the base class, and its reference is still pending. It is set
  // directly here, without resolving the catalogue, so that the second list of lines can equal the
  // first.
  static_cast<TPruebaTodo*>(c.get())->ref = t->ref.get();
  EXPECT_EQ(CosaToStringList(*c, 3), lineas);
}

}  // namespace
