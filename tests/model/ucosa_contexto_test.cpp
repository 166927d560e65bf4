// What each reader and writer carries of its own: where errors happened, where reports go, the
// file-format section of its thread; and the start-up registry that readers share.
#include <gtest/gtest.h>

#include <latch>
#include <sstream>
#include <thread>

#include "model/uauxiliares.h"
#include "model/uconsola.h"
#include "model/ucosa.h"
#include "tests/model/ucosa_clases_prueba.h"

namespace {

class Contexto : public ::testing::Test {
 protected:
  void SetUp() override { registrarClasesDePrueba(); }
};

// Reads "_" and returns the reading error (fails the test when there is none).
EErrorDeLectura errorDe(const std::string& texto) {
  try {
    leerTexto(texto);
  } catch (const EErrorDeLectura& e) {
    return e;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "no es un EErrorDeLectura: " << e.what();
    return EErrorDeLectura(e.what(), "", 0, "");
  }
  ADD_FAILURE() << "no falló";
  return EErrorDeLectura("", "", 0, "");
}

}  // namespace

// The place of a reading error comes as fields; the message is the one it always was.
TEST_F(Contexto, ErroresDeLecturaTraenArchivoLineaYClave) {
  struct Caso {
    std::string texto;
    int32_t linea;
    std::string clave, inicioDelMensaje;
  };
  const std::vector<Caso> casos = {
      // A value that cannot be evaluated: the key and the line of the value.
      {"VERSION=170\n_= <+TPruebaNodo>\nnombre= a;\npotencia= 2 * desconocido;\n<-TPruebaNodo>;\n", 4, "potencia",
       "kLinea:(5) TListaDeObjetosPorLeer.FinalObjeto: xCosa=nil <- kLinea:(5) Campo potencia = \"2 * desconocido\" (archivo: "
       "prueba.txt, línea: 4)"},
      // An unknown class: the block's key and its opening line.
      {"VERSION=170\n_= <+TNoRegistrada>\na= 1;\n<-TNoRegistrada>;\n", 2, "_",
       "kLinea:(4) TListaDeObjetosPorLeer.FinalObjeto: xCosa=nil <- kLinea:(2) ucosa.getClaseOf"},
      {"VERSION=170\n_= <+TPruebaNodo\n", 2, "_", "kLinea:(2) Error, falta el > de cierre en fin de clase"},
      {"VERSION=170\n_= <+TPruebaNodo>\nnombre= a;\n<-TPruebaOtra>;\n", 4, "_",
       "kLinea:(4) TListaDeObjetosPorLeer.FinalObjeto: xCosa=nil <- kLinea:(4) Error, cierre de objeto"},
      // Inside an owned object, the inner key.
      {"VERSION=170\n_= <+TPruebaABC>\na= 1;\nb= 2;\nc= 3;\nnodo= <+TPruebaNodo>\n  nombre= n;\n  potencia= x;\n"
       "<-TPruebaNodo>;\n<-TPruebaABC>;\n",
       8, "potencia", "kLinea:(10) TListaDeObjetosPorLeer.FinalObjeto: xCosa=nil <- "},
      {"VERSION=171\n", 1, "VERSION", "El archivo prueba.txt esta escrito con una versión posterior"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    const EErrorDeLectura e = errorDe(c.texto);
    EXPECT_EQ(e.archivo, "prueba.txt");
    EXPECT_EQ(e.linea, c.linea);
    EXPECT_EQ(e.clave, c.clave);
    EXPECT_EQ(std::string(e.what()).rfind(c.inicioDelMensaje, 0), 0u) << e.what();
  }
}

// Reports go to the sink the reader is given, not to the console.
TEST_F(Contexto, LosAvisosVanAlSumideroDelLector) {
  TSumideroLista lista;
  {
    TArchiTexto r(std::make_unique<std::istringstream>("VERSION=170\n_= <+TPruebaABC>\ncapa= 0;\na= 1;\n<-TPruebaABC>;\n"),
                  "prueba.txt", 0, nullptr);
    r.diagnosticos = &lista;
    std::unique_ptr<TCosa> c;
    r.ReadCosa("_", c);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(r.avisos.empty());
    EXPECT_EQ(lista.Lineas(), r.avisos);
  }
  EXPECT_EQ(lista.Lineas().front(),
            "No se encontró una definición para el campo: b tipo: String leyendo el final del objeto en la linea 5");
}

namespace {
// A class whose objects the test's substitution replaces by a named node.
class TPruebaSustituible : public TCosa {
 public:
  static void Rec(Schema<TPruebaSustituible> s) { TCosa::Rec(s); }
};
std::unique_ptr<TCosa> sustituirPrueba(std::unique_ptr<TCosa> c, TArchiTexto& f) {
  if (dynamic_cast<TPruebaSustituible*>(c.get()) == nullptr) return c;
  return std::make_unique<TPruebaNodo>("en su lugar " + std::to_string(f.nLinea));
}
}  // namespace

TEST_F(Contexto, LasSustitucionesRegistradasReemplazanLoLeido) {
  static std::once_flag una;
  std::call_once(una, [] {
    RegistrarClase<TPruebaSustituible>("TPruebaSustituible");
    RegistrarSustitucionAlLeer(&sustituirPrueba);
  });
  auto l = leerTexto("VERSION=170\n_= <+TPruebaTodo>\npropio= <+TPruebaSustituible>\n<-TPruebaSustituible>;\n"
                     "<-TPruebaTodo>;\n");
  ASSERT_NE(como<TPruebaTodo>(l), nullptr);
  ASSERT_NE(como<TPruebaTodo>(l)->propio, nullptr);
  EXPECT_EQ(como<TPruebaTodo>(l)->propio->nombre, "en su lugar 4");
  // Other objects are handed over as they are.
  EXPECT_EQ(como<TPruebaNodo>(leerTexto("VERSION=170\n_= <+TPruebaNodo>\nnombre= n;\n<-TPruebaNodo>;\n"))->nombre,
            "n");
}

// Freezing is for the whole process: checked in a child process.
TEST_F(Contexto, RegistrarTrasCongelarEsUnError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CongelarRegistroDeClases();
        bool rechazada = false;
        try {
          RegistrarClase<TPruebaSustituible>("TPruebaTarde");
        } catch (const std::logic_error& e) {
          rechazada = std::string(e.what()) == "RegistrarClase: el registro de clases está cerrado (TPruebaTarde)";
        }
        bool sustitucionRechazada = false;
        try {
          RegistrarSustitucionAlLeer(&sustituirPrueba);
        } catch (const std::logic_error&) {
          sustitucionRechazada = true;
        }
        // Reading goes on with what was registered.
        const bool lee = como<TPruebaNodo>(leerTexto("VERSION=170\n_= <+TPruebaNodo>\nnombre= n;\n<-TPruebaNodo>;\n"))
                             ->nombre == "n";
        std::exit(rechazada && sustitucionRechazada && lee && RegistroDeClasesCongelado() &&
                          BuscarFichaClase("TPruebaTarde") == nullptr
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(RegistroDeClasesCongelado());
}

// A writer whose construction fails leaves no file-format section open.
TEST_F(Contexto, ElEscritorQueFallaAlCrearseNoDejaLaSeccionAbierta) {
  const int antes = NivelSeparadoresArchivo();
  EXPECT_THROW(TArchiTexto(std::unique_ptr<std::ostream>(), "nada", false), std::logic_error);
  EXPECT_EQ(NivelSeparadoresArchivo(), antes);
  EXPECT_THROW(TArchiTexto(std::make_unique<std::istringstream>("VERSION=999\n"), "nuevo.txt", 0, nullptr),
               EErrorDeLectura);
  EXPECT_EQ(NivelSeparadoresArchivo(), antes);
}

// Two threads write arrays at the same time, one inside a file-format section (its writer's and a
// legacy one of its own): each gets its own forms.
TEST_F(Contexto, UnaSeccionDeUnHiloNoCambiaLoQueEscribeOtro) {
  const TFormatosNumerosYFechas original = FormatosPlataforma();
  InstalarFormatosPlataforma({'.', ',', TFormatoFechas::Archivo()});
  const TDAofNReal x{1.5, -2.25};
  std::latch abierta(1), escrito(1);
  std::string dentro, delEscritor, fuera;
  std::thread a([&] {
    auto salida = std::make_unique<std::ostringstream>();
    std::ostringstream* s = salida.get();
    TArchiTexto w(std::move(salida), "memoria", false);
    SetSeparadoresArchivo();
    abierta.count_down();
    escrito.wait();
    dentro = DAOfNRealToStr(x, 10, 2, "; ", "|");
    w.WriteString("x", dentro);
    RestaurarSeparadores();
    w.Cerrar();
    delEscritor = s->str();
  });
  std::thread b([&] {
    abierta.wait();
    fuera = DAOfNRealToStr(x, 10, 2, "; ", "|");
    escrito.count_down();
  });
  a.join();
  b.join();
  InstalarFormatosPlataforma(original);
  EXPECT_EQ(dentro, "[2| 1.5; -2.25]");
  EXPECT_EQ(delEscritor, "VERSION=170\nx= [2| 1.5; -2.25];\n");
  EXPECT_EQ(fuera, "[2| 1,5; -2,25]");
  EXPECT_EQ(NivelSeparadoresArchivo(), 0);
}
