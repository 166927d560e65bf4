/*
 * Writes small definition files into a temporary folder, has the reader parse them, and checks the
 * resulting objects or the text of the refusal. Most inputs are built by inserting lines into one
 * skeleton of empty sections, so the expected line numbers follow from the skeleton's layout. One
 * test first fills a template through the preprocessor and then reads the result. The last test
 * skips the files and runs post-operations directly on small matrices.
 */
#include "postproc/uLectorQuoral3Defs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "model/ucosa.h"
#include "postproc/upreprocesador.h"
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own folder, removed afterwards. Tests go through escribir to create an input
// and, when only the refusal matters, through mensaje to get its text.
class Definiciones : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string p = (CarpetaDePruebas() / "tarvex_defsXXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs the writable buffer of p, and dir_ is
    // taken from p only after the call.
    ASSERT_NE(mkdtemp(p.data()), nullptr);
    dir_ = p;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string escribir(const std::string& nombre, const std::string& texto) {
    const std::string a = (dir_ / nombre).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a reader opens the file.
    std::ofstream(a) << texto;
    return a;
  }
  // Returns the exception's text, or an empty string when the reading succeeds; comparing with ""
  // therefore means the file was accepted. It rewrites x.ql3 on each call, which is the name the
  // expected messages carry.
  std::string mensaje(const std::string& texto, bool pararEnIndices = false) {
    TLectorQuoral3Defs l;
    try {
      l.LeerDefiniciones(escribir("x.ql3", texto), false, pararEnIndices);
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }
  fs::path dir_;
};

const std::string kVacias = "+Quoral\n-Quoral\n+Fechas\n-Fechas\n+Indices\n-Indices\n+CronVars\n-CronVars\n"
                            "+CronOpers\n-CronOpers\n+PostOpers\n-PostOpers\n+PrintCronVars\n-PrintCronVars\n";

TEST_F(Definiciones, FormatoCompactadoComentariosYPalabras) {
  TLectorQuoral3Defs l;
  l.LeerDefiniciones(escribir("a.ql3", kVacias), false, false);
  // The skeleton has no VERSION line, and the reader then reports 17.
  EXPECT_EQ(l.version, 17);

  // Text between sections is tolerated. The comment opened by "(*" runs to the line holding just
  // "*)", despite the "*)" on its first line, so the iX index is not defined. The remaining index
  // mixes comma and semicolon as separators and is written back with tabs.
  const std::string texto =
      "VERSION=12\n+Quoral\nr.xlt\n-Quoral\nbasura entre secciones\n+Fechas\n{$fechaIniSim}\n-Fechas\n\n\n\n"
      "//\n+Indices\n(* a *)\niX\ta\tb\t1\n*)\n\"i con blanco\",actor;P;*\n\n-Indices\n";
  // The last argument stops the reading after the indices; without it the missing later sections
  // would be refused. The same reader is used again, so the values of the first file must be
  // replaced.
  l.LeerDefiniciones(escribir("b.ql3", texto), false, true);
  EXPECT_EQ(l.version, 12);
  ASSERT_EQ(l.indices.size(), 1u);
  EXPECT_EQ(l.indices[0]->nombre, "i con blanco");
  EXPECT_EQ(l.indices[0]->lineaDefinicion(), "\"i con blanco\"\tactor\tP\t*");
  // The placeholder in +Fechas was not filled in, and the dates are left at 0 instead of causing
  // an error.
  EXPECT_EQ(l.fechaIni, 0.0);
  EXPECT_EQ(l.fechaFin, 0.0);
  EXPECT_EQ(l.kPasoIni, 0);
  EXPECT_EQ(l.archivosResultados, (TDAofString{"r.xlt"}));
  // Three empty lines count as one; the empty line before "-Indices" is gone.
  EXPECT_EQ(l.lineas.size(), 16u);
  // Index 14 is the line of the quoted index: its text is held here as a tag, while the index's
  // nombre has the original words.
  EXPECT_EQ(l.lineas[14], "tag0");
  EXPECT_EQ(l.lineas[15], "-Indices");
}

// A run folder with blanks, a comma and non-ASCII letters: the filled +Quoral line holds the path
// as one quoted word and the reader takes it whole; a line quoted in the template, a comment and
// the other sections are filled as they stand.
TEST_F(Definiciones, RutaDeResultadosConBlancosEsUnaPalabra) {
  const std::string carpeta = (dir_ / "Mis proyectos/Mi carpeta  ñandú, 2").string() + "/";
  TListaDeVariablesPP v;
  v.Agregar("carpetaCorrida", carpeta);
  v.Agregar("semillaSim", "31");
  v.Agregar("escenario", "Base");
  // The last results line has blanks inside the braces and leading indentation: the name is still
  // recognised, and the quotes open after the indentation.
  const std::string plantilla = escribir(
      "p.ql3",
      "VERSION=17\n+Quoral\n{$carpetaCorrida}quoral_{$semillaSim}_{$escenario}_d*.xlt\t// el de la corrida\n"
      "// {$carpetaCorrida}\n\"{$carpetaCorrida}otro.xlt\"\n  {$ carpetaCorrida }b.xlt\n-Quoral\n"
      "+Fechas\n-Fechas\n+Indices\niX\ta\t\"{$carpetaCorrida}\"\t1\n-Indices\n" + kVacias.substr(kVacias.find("+CronVars")));
  const std::string lleno = (dir_ / "lleno.txt").string();
  PreprocesarArchivo(plantilla, lleno, v);
  std::ifstream f(lleno);
  const std::string texto((std::istreambuf_iterator<char>(f)), {});
  EXPECT_NE(texto.find("\n\"" + carpeta + "quoral_31_Base_d*.xlt\"\t// el de la corrida\n// " + carpeta + "\n\"" +
                       carpeta + "otro.xlt\"\n  \"" + carpeta + "b.xlt\"\n-Quoral\n"),
            std::string::npos)
      << texto;
  EXPECT_NE(texto.find("iX\ta\t\"" + carpeta + "\"\t1\n"), std::string::npos) << texto;
  TLectorQuoral3Defs l;
  l.LeerDefiniciones(lleno, false, true);
  // Three entries from four lines: the commented line adds none, and the trailing comment and the
  // quotes are not part of the names.
  EXPECT_EQ(l.archivosResultados,
            (TDAofString{carpeta + "quoral_31_Base_d*.xlt", carpeta + "otro.xlt", carpeta + "b.xlt"}));
}

TEST_F(Definiciones, MensajesDeError) {
  EXPECT_NE(mensaje("+Quoral\n-Quoral\n").find("Esperando:+Fechas"), std::string::npos);
  std::string once = "+Quoral\n";
  // Eleven names, one more than the limit of 10.
  for (int k = 0; k < 11; ++k) once += "r" + std::to_string(k) + "_d*.xlt\n";
  EXPECT_NE(mensaje(once + "-Quoral\n").find("a lo sumo 10"), std::string::npos);
  std::string cron = kVacias;
  // 11 is the length of "+CronOpers" plus its line break, so the text goes in as the section's
  // first line. The message shows the operation's name in lower case. Comparing rfind(..., 0) with
  // 0 tests for a prefix.
  cron.replace(cron.find("+CronOpers\n") + 11, 0, "NoExiste\tx\n");
  EXPECT_EQ(mensaje(cron).rfind("Tipo de Operación Desconocido \"noexiste\" leyendo la línea 10\r\nLeyendo CronOpers, en la Línea 10", 0), 0u);
  std::string sinVar = kVacias;
  sinVar.replace(sinVar.find("+CronOpers\n") + 11, 0, "SUMA\tcv\ti\n");
  // The index is looked up first.
  EXPECT_EQ(mensaje(sinVar).rfind("No se encuentra el indice i leyendo la línea 10", 0), 0u);
  EXPECT_NE(mensaje("x").find("Esperando:+Quoral"), std::string::npos);
  EXPECT_NE(mensaje("VERSION=doce\n+Quoral\n"), "");
}

// Every refusal names the file and its own line, though blank lines are compacted away; figures
// and counts beyond what a line can hold are refused as read.
TEST_F(Definiciones, RechazosConArchivoYLineaDelArchivo) {
  // Three blank lines count as one for the reader, not for the file's numbering.
  const std::string prefijo = "VERSION=17\n\n\n\n" + kVacias.substr(0, kVacias.find("+PrintCronVars\n") + 15);
  // This gives 18. Counting the three blanks as one, as the reader's own list does, would give 16,
  // so the message must map back to the file.
  const int lineaImpresor = 4 + 13 + 1;  // version, three blanks, 13 section lines, then the printer
  struct Caso {
    std::string impresor, texto;
  };
  const Caso casos[] = {
      {"histograma_text\tnil\tn\tt\tMW\t12\t1000000000\tF\tF\tF\tF\t0",
       "La cantidad de decimales 1000000000 fuera de rango: debe estar entre 0 y 30"},
      {"HistogramaGlobal\tnil\tn\tt\tMW\t31\t2\t0\t1\t10", "La precisión 31 fuera de rango"},
      {"HistogramaGlobal\tnil\tn\tt\tMW\t12\t2\t0\t1\t1000000000", "La cantidad de clases 1000000000 fuera de rango"},
      {"matrizDeDatos\tnil\tn\tt\tMW\t2000000000\ta\tb",
       "la cantidad 2000000000 es mayor que lo que queda de la línea"},
  };
  for (const Caso& c : casos) {
    const std::string m = mensaje(prefijo + c.impresor + "\n-PrintCronVars\n");
    EXPECT_NE(m.find(c.texto), std::string::npos) << m;
    EXPECT_NE(m.find("(archivo: " + (dir_ / "x.ql3").string() + ", línea: " + std::to_string(lineaImpresor) + ")"),
              std::string::npos)
        << m;
  }
  // Histogram probabilities outside 0..1 or not finite, and two prints on one sheet (the workbook's
  // names ignore case), naming both lines.
  const std::string conVar = "VERSION=17\n" + kVacias.substr(0, kVacias.find("-CronVars\n")) + "a\n" +
                             kVacias.substr(kVacias.find("-CronVars\n"), kVacias.find("+PrintCronVars\n") + 15 -
                                                                             kVacias.find("-CronVars\n"));
  // This gives 16: the variable a is declared so that the printers fail on their own fields and
  // not on an unknown name.
  const int primerImpresor = 1 + 7 + 1 + 6 + 1;  // version, 7 section lines, a, 6 more, then the printers
  // The first probability, 0.5, is valid, so the message must name number 2, counted from 1.
  // 1.0000001 shows there is no tolerance above 1, and nan would pass a plain "below 0 or above 1"
  // check.
  for (const char* p : {"-1", "1E9", "1.0000001", "nan"}) {
    const std::string m =
        mensaje(conVar + "histograma_text\ta\tPotenciaBase\tt\tMW\t12\t2\tF\tF\tF\tF\t2\t0.5\t" + p + "\n-PrintCronVars\n");
    EXPECT_NE(m.find("La probabilidad 2 del histograma PotenciaBase ("), std::string::npos) << m;
    EXPECT_NE(m.find(") debe ser un número entre 0 y 1"), std::string::npos) << m;
    EXPECT_NE(m.find("(archivo: " + (dir_ / "x.ql3").string() + ", línea: " + std::to_string(primerImpresor) + ")"),
              std::string::npos)
        << m;
  }
  const std::string global = "HistogramaGlobal\ta\tPotenciaBase\tt\tMW\t12\t2\t0\t1\t10\n";
  const std::string m = mensaje(conVar + global + "// otra\n" + "HistogramaGlobal\ta\tpotenciabase\tt\tMW\t12\t2\t0\t1\t10\n" +
                                "-PrintCronVars\n");
  EXPECT_NE(m.find("La hoja potenciabase está dos veces en la sección +PrintCronVars (líneas " +
                   std::to_string(primerImpresor) + " y " + std::to_string(primerImpresor + 2) + ")"),
            std::string::npos)
      << m;
  EXPECT_NE(m.find("(archivo: " + (dir_ / "x.ql3").string() + ", línea: " + std::to_string(primerImpresor + 2) + ")"),
            std::string::npos)
      << m;
  EXPECT_EQ(mensaje(conVar + global + "-PrintCronVars\n"), "");

  // A file that ends early names its last line; the refusal is a read error with its fields.
  TLectorQuoral3Defs l;
  const std::string a = escribir("y.ql3", "+Quoral\n\n\n-Quoral\n");
  try {
    l.LeerDefiniciones(a, false, false);
    ADD_FAILURE();
  } catch (const EErrorDeLectura& e) {
    EXPECT_EQ(e.archivo, a);
    EXPECT_EQ(e.linea, 4);
    EXPECT_NE(std::string(e.what()).find("Esperando:+Fechas (archivo: " + a + ", línea: 4)"), std::string::npos)
        << e.what();
  }
}

TEST_F(Definiciones, FabricasYVersiones) {
  std::string t = kVacias;
  // Each find runs on the text as already changed, so these insertions do not depend on fixed
  // offsets. The variables and indices are declared because the operations below refer to them by
  // name.
  t.replace(t.find("+CronVars\n") + 10, 0, "a\nb\nr\n");
  t.replace(t.find("+Indices\n") + 9, 0, "i\tx\ty\t1\nj\tx\tz\t1\n");
  t.replace(t.find("+CronOpers\n") + 11, 0,
            "sumaDobleProductoConDurposTopeado\ta\tnil\ti\tj\t100\ncombinar\tr\t2\t0.5\t2\ti\tj\n");
  t.replace(t.find("+PostOpers\n") + 11, 0, "cronVarSobreReal\tr\ta\t4\nMultiOrdenar\tr\t3\ta\tr\tb\ncambioPasoDeTiempo\tr\ta\t730\t1\n");
  TLectorQuoral3Defs l;
  l.LeerDefiniciones(escribir("c.ql3", "VERSION=5\n" + t), false, false);
  ASSERT_EQ(l.cronOpers.size(), 2u);
  // The pointer cast yields null for a wrong type and is asserted; the reference casts below throw
  // instead.
  auto* d = dynamic_cast<TCronOper_sumaDobleProductoConDurposTopeado*>(l.cronOpers[0].get());
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->separarPorTope);
  EXPECT_EQ(d->resRecorteCronVar, nullptr);
  EXPECT_EQ(l.cronOpers[1]->lineaDefinicion(), "combinar\tr\t2\t0.5\t2\ti\tj");
  ASSERT_EQ(l.postOpers.size(), 3u);
  // Division by 4 is held as multiplication by its reciprocal, 1/4 = 0.25.
  EXPECT_DOUBLE_EQ(dynamic_cast<TPostOper_cronVarPorReal&>(*l.postOpers[0]).aReal, 0.25);
  // The line lists three names, a, r and b, but two are kept; r is also the operation's first
  // field.
  EXPECT_EQ(dynamic_cast<TPostOper_MultiOrdenar&>(*l.postOpers[1]).cronVars.size(), 2u);
  auto& cpt = dynamic_cast<TPostOper_cambioPasoDeTiempo&>(*l.postOpers[2]);
  EXPECT_EQ(cpt.tipoCPT, 0);
  EXPECT_EQ(cpt.iesimaEntrada, -1);
}

TEST(PostOpers, CasosDeLaTabla) {
  // Builds a variable from rows of steps and columns of chronicles. v must have at least one row,
  // and its sizes are read before it is moved from.
  auto var = [](const char* n, std::vector<TDAofNReal> v) {
    auto x = std::make_unique<TCronVar>(n);
    x->inicializar(static_cast<int32_t>(v[0].size()), static_cast<int32_t>(v.size()), 0.0, 1.0);
    x->valores = std::move(v);
    return x;
  };
  auto inc = var("inc", {{30}, {40}, {-200}});
  auto piso = var("piso", {{0}}), techo = var("techo", {{100}});
  TCronVar nivel("nivel");
  // From 50: +30 gives 80; +40 would give 120 and is cut to 100; -200 would give -100 and is
  // raised to 0. The increments are rewritten to what was really applied: 30, 20 and -100. The
  // one-row floor and ceiling serve the three steps.
  TPostOper_acumularConPisoYTecho a(&nivel, inc.get(), piso.get(), techo.get(), 50);
  a.inicializarResultado();
  a.Evaluar();
  EXPECT_EQ(nivel.valores, (std::vector<TDAofNReal>{{80}, {100}, {0}}));
  EXPECT_EQ(inc->valores, (std::vector<TDAofNReal>{{30}, {20}, {-100}}));
  TCronVar acum("acum");
  auto fila = var("x", {{1, 2, 3}});
  TPostOper_AcumCron ac(&acum, fila.get(), true, 1);
  ac.inicializarResultado();
  ac.Evaluar();
  // Running means that begin at the last value: 3, (3+2)/2 = 2.5, (3+2+1)/3 = 2.
  EXPECT_EQ(acum.valores[0], (TDAofNReal{3, 2.5, 2}));
  TCronVar cero("c");
  auto num = var("n", {{3}}), den = var("d", {{0}});
  TPostOper_divisionCronVars dv(&cero, num.get(), den.get());
  dv.inicializarResultado();
  // A zero divisor raises an error here instead of leaving an infinity in the result.
  EXPECT_THROW(dv.Evaluar(), std::runtime_error);
  EXPECT_THROW(TPostOper_Enventanar(&cero, num.get(), 1.5, 0.1), std::runtime_error);
  // A write outside the matrix is refused, naming the variable.
  EXPECT_THROW(cero.setValor(1, 0, 1.0), std::out_of_range);
}

}  // namespace
