// The help address and its encoding, the translation catalogue's reader, and the program launcher.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "app/uAyudaWeb.h"
#include "app/uCatalogoPO.h"
#include "app/uLanzadorProgramas.h"
#include "tests/carpeta_pruebas.h"

namespace {

TEST(AyudaWeb, CodificacionYDireccion) {
  struct Caso {
    const char* texto;
    const char* codificado;
  };
  // Escaping works on the UTF-8 bytes, so "ñ" becomes two escapes, %C3%B1. Hyphen, underscore and
  // full stop pass through unchanged.
  for (const Caso& c : {Caso{"simulador-mspausa", "simulador-mspausa"}, Caso{"a b", "a+b"}, Caso{"a/b", "a%2Fb"},
                        Caso{"año", "a%C3%B1o"}, Caso{"1+1", "1%2B1"}, Caso{"x_y.z", "x_y.z"}, Caso{"#&?=", "%23%26%3F%3D"}})
    EXPECT_EQ(CodificarURL(c.texto), c.codificado) << c.texto;
  // A blank and a plus sign no longer meet in the same "+".
  EXPECT_NE(CodificarURL("a b"), CodificarURL("a+b"));
  // With no title and no third text, "titulo=" and the closing "#" are still written.
  EXPECT_EQ(DireccionDeAyuda("simulador-mspausa", "", "", "https://sitio.example"),
            "https://sitio.example/tarvex/ayuda/ayuda.php?hid=simulador-mspausa&titulo=#");
  // The title goes into the query and the third text after the "#"; both are encoded, so "x y"
  // ends as "x+y".
  EXPECT_EQ(DireccionDeAyuda("t", "Mi título", "x y", "http://h"), "http://h/tarvex/ayuda/ayuda.php?hid=t&titulo=Mi+t%C3%ADtulo#x+y");

  // Keeps the address it is handed, so the test can read what VerAyuda would have opened.
  struct Abridor : TAbridorDeDirecciones {
    std::string visto;
    void Abrir(const std::string& d) override { visto = d; }
  } a;
  // The variable replaces the site; its final slash must not be doubled before "/tarvex". It is
  // unset after the call because the environment is shared by the whole test process.
  setenv("TARVEX_AYUDA_SITIO", "http://ayuda.local/", 1);
  VerAyuda(a, "simulador-cfauxiliar", "");
  unsetenv("TARVEX_AYUDA_SITIO");
  EXPECT_EQ(a.visto, "http://ayuda.local/tarvex/ayuda/ayuda.php?hid=simulador-cfauxiliar&titulo=#");
}

TEST(CatalogoPO, LeeEntradasYSaltaCabeceraDifusasYVacias) {
  // An empty msgid is the header only when no continuation lines follow: "Datos de " and "Entrada"
  // join into one key. The fuzzy mark covers just the entry after it, so "Pausar" is still kept.
  std::istringstream po(
      "# comentario\n"
      "msgid \"\"\n"
      "msgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n"
      "\n"
      "#: uTarvex\n"
      "msgid \"Simular\"\n"
      "msgstr \"Simulate\"\n"
      "\n"
      "msgid \"\"\n"
      "\"Datos de \"\n"
      "\"Entrada\"\n"
      "msgstr \"Input \\\"data\\\"\"\n"
      "#, fuzzy\n"
      "msgid \"Optimizar\"\n"
      "msgstr \"Optimise\"\n"
      "msgid \"Detener\"\n"
      "msgstr \"\"\n"
      "msgctxt \"boton\"\n"
      "msgid \"Pausar\"\n"
      "msgstr \"Pause\"\n");
  const TCatalogoPO c = TCatalogoPO::Leer(po);
  // Six entries less the header, the fuzzy one and the empty one leave three.
  EXPECT_EQ(c.Cantidad(), 3u);
  EXPECT_EQ(c.Traducir("Simular"), "Simulate");
  EXPECT_EQ(c.Traducir("Datos de Entrada"), "Input \"data\"");
  EXPECT_EQ(c.Traducir("Optimizar"), "Optimizar");  // fuzzy
  EXPECT_EQ(c.Traducir("Detener"), "Detener");      // untranslated
  // The entry has a msgctxt, yet the msgid alone finds it.
  EXPECT_EQ(c.Traducir("Pausar"), "Pause");
  EXPECT_EQ(c.Traducir("Otro"), "Otro");
  // The quote opened before "abierto" is not closed on its line.
  std::istringstream malo("msgid \"abierto\nmsgstr \"x\"\n");
  EXPECT_THROW(TCatalogoPO::Leer(malo), std::runtime_error);
}

// The catalogue is found beside the program, not in the current directory.
TEST(CatalogoPO, SeBuscaEnLaCarpetaDelPrograma) {
  namespace fs = std::filesystem;
  const fs::path prog = CarpetaDePruebas() / ("tarvex_po_" + std::to_string(getpid()));
  fs::create_directories(prog / "language");
  EXPECT_EQ(ArchivoDeCatalogo(prog.string() + "/"), prog.string() + "/language/TarvexSimulador.po");
  // The file does not exist yet: loading gives an empty result instead of throwing.
  EXPECT_FALSE(TCatalogoPO::CargarDeArchivo(ArchivoDeCatalogo(prog.string() + "/")));
  // The temporary stream closes at the end of this statement, so the text is on disk before it is
  // loaded.
  std::ofstream(prog / "language" / "TarvexSimulador.po") << "msgid \"Simular\"\nmsgstr \"Simulate\"\n";
  const auto c = TCatalogoPO::CargarDeArchivo(ArchivoDeCatalogo(prog.string() + "/"));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Traducir("Simular"), "Simulate");
  fs::remove_all(prog);
}

TEST(LanzadorPosix, RutaAbsolutaYVectorDeArgumentos) {
  namespace fs = std::filesystem;
  TLanzadorPosix l;
  // A bare name is refused as an argument error, while an absolute path that does not exist is a
  // runtime error.
  EXPECT_THROW(l.Lanzar("tarvex_resultados", {}, {}), std::invalid_argument);
  EXPECT_THROW(l.Lanzar("/no/existe/programa", {}, {}), std::runtime_error);
  // The arguments reach the program one by one, blanks and quotes included (no shell), and its
  // end is heard with its exit status.
  const fs::path marca = CarpetaDePruebas() / ("tarvex_lanzado_" + std::to_string(getpid()));
  fs::remove(marca);
  std::promise<int> fin;
  // After -c and its script, sh takes the next argument as $0, here the output file, and "$@"
  // holds the other two. printf repeats its format for each, so every argument ends in a bar.
  l.Lanzar("/bin/sh", {"-c", "printf '%s|' \"$@\" > \"$0\"; exit 3", marca.string(), "a b", "\"c\""},
           [&fin](int codigo) { fin.set_value(codigo); });
  // Waiting here also ensures the shell has finished writing before the file is read.
  EXPECT_EQ(fin.get_future().get(), 3);
  std::ifstream f(marca);
  std::string leido((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(leido, "a b|\"c\"|");
  fs::remove(marca);
}

}  // namespace
