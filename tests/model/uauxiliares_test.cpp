/*
 * Tests for the text, number, sorting, process and memory helpers. Most cases pair an input text
 * with its exact result or exact error message, so a change of wording or spacing in the helpers
 * shows up here. The number formats are state shared by the whole process: tests that touch them
 * use a fixture that saves the platform values and puts them back. Tests that change the locale,
 * the environment or a resource limit undo it before checking their results.
 */
#include "model/uauxiliares.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

// Turns an expected exception into a comparable text. A call that throws nothing gives the marker
// "(sin error)", which is how the tests below tell refusal from acceptance when the wording is not
// fixed.
std::string mensajeDe(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(sin error)";
}

fs::path carpetaTemporal(const char* prefijo) {
  // mkdtemp overwrites the six X in place, so the template must be a writable string; the same
  // string then holds the real path.
  std::string plantilla = (CarpetaDePruebas() / (std::string(prefijo) + "XXXXXX")).string();
  if (!mkdtemp(plantilla.data())) throw std::runtime_error("mkdtemp");
  return plantilla;
}

// Leaves the platform values and the nesting count as they were.
class FormatosTest : public ::testing::Test {
 protected:
  void SetUp() override { original_ = FormatosPlataforma(); }
  // A test that ends early can leave sections open; they are closed one by one until the count is
  // zero, and only then do the saved formats go back.
  void TearDown() override {
    while (NivelSeparadoresArchivo() > 0) RestaurarSeparadores();
    InstalarFormatosPlataforma(original_);
  }
  TFormatosNumerosYFechas original_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Format switch
// ---------------------------------------------------------------------------------------------

TEST_F(FormatosTest, NestedSectionsKeepFileFormatsUntilOutermostLeave) {
  // The second character is the decimal separator: the comma here is what makes the mask below
  // "0,00".
  const auto plat = InstalarFormatosPlataforma({'.', ',', {'.', "d/M/yy", "d/M/yy H:mm:ss"}});
  // The short form is widened to a four-digit year and the separator taken from it.
  EXPECT_EQ(plat.fechas.formatoCorto, "d/M/yyyy");
  EXPECT_EQ(plat.fechas.separador, '/');
  EXPECT_EQ(FormatosVigentes(), plat);
  EXPECT_EQ(MascaraDecimales(2), "0,00");

  const TFormatosNumerosYFechas archivo{' ', '.', TFormatoFechas::Archivo()};
  SetSeparadoresArchivo();
  SetSeparadoresArchivo();
  // Two enters and one leave keep the count at 1, so the file formats must still be in force.
  RestaurarSeparadores();
  EXPECT_EQ(FormatosVigentes(), archivo);
  EXPECT_EQ(DAOfNRealToStr(TDAofNReal{1.5}, 10, 2, ", ", "|"), "[1| 1.5]");
  RestaurarSeparadores();
  EXPECT_EQ(FormatosVigentes(), plat);
  // The same call wrote 1.5 inside the section; the writer takes the decimal separator in force at
  // the time of the call.
  EXPECT_EQ(DAOfNRealToStr(TDAofNReal{1.5}, 10, 2, "; ", "|"), "[1| 1,5]");

  // An unpaired leave restores nothing and does not unbalance later sections.
  RestaurarSeparadores();
  // The count stops at 0 instead of going to -1; otherwise the next enter would only bring it back
  // to 0 and the file formats would not be set.
  EXPECT_EQ(NivelSeparadoresArchivo(), 0);
  SetSeparadoresArchivo();
  EXPECT_EQ(FormatosVigentes(), archivo);
  RestaurarSeparadores();
  EXPECT_EQ(FormatosVigentes(), plat);
}

TEST_F(FormatosTest, LegacyDatesBelongToTheReaderThatAskedForThem) {
  SetSeparadoresArchivo();
  TOpcionesFormato lectorViejo, otroLector;
  // The old date form is stored in the reader passed in, not in the shared formats, so neither
  // otroLector nor the current formats change.
  SetFormatoFechaAntiguo(lectorViejo);
  SetSeparadoresArchivo();  // nested section, e.g. another thread opening a file meanwhile
  EXPECT_EQ(lectorViejo.fechas(), TFormatoFechas::Antiguo());
  EXPECT_EQ(otroLector.fechas(), TFormatoFechas::Archivo());
  EXPECT_EQ(FormatosVigentes().fechas, TFormatoFechas::Archivo());
  RestaurarSeparadores();
  EXPECT_EQ(lectorViejo.fechas().formatoCorto, "dd/MM/yyyy");
  RestaurarSeparadores();
  // With no section open, a reader that asked for nothing follows the platform dates.
  EXPECT_EQ(otroLector.fechas(), FormatosPlataforma().fechas);
}

// Worker threads open and close files at the same time: inside its own section every thread sees
// the file forms, whatever the others do; after the last leave the platform values are back.
TEST_F(FormatosTest, ConcurrentSectionsStayInFileFormats) {
  const auto plat = InstalarFormatosPlataforma({'.', ',', {'/', "dd/MM/yyyy", "dd/MM/yyyy HH:mm:ss"}});
  // The workers only count wrong sightings, 16000 looks in all, and the total is checked once
  // after the joins.
  std::atomic<int> fuera{0};
  std::vector<std::thread> hilos;
  for (int h = 0; h < 8; ++h)
    hilos.emplace_back([&] {
      for (int k = 0; k < 2000; ++k) {
        SetSeparadoresArchivo();
        if (SeparadorDecimalVigente() != '.' || FormatosVigentes().fechas != TFormatoFechas::Archivo()) ++fuera;
        RestaurarSeparadores();
      }
    });
  for (auto& t : hilos) t.join();
  EXPECT_EQ(fuera.load(), 0);
  EXPECT_EQ(NivelSeparadoresArchivo(), 0);
  EXPECT_EQ(FormatosVigentes(), plat);
}

// A process locale with a decimal comma changes no text we read or write.
TEST_F(FormatosTest, ProcessLocaleDoesNotChangeTexts) {
  // The text returned by setlocale may be overwritten by the next call, so it is copied before any
  // locale is tried.
  const std::string anterior = std::setlocale(LC_ALL, nullptr);
  const char* nombres[] = {"de_DE.UTF-8", "es_ES.UTF-8", "fr_FR.UTF-8", "de_DE.utf8"};
  const char* elegido = nullptr;
  for (const char* n : nombres)
    if (std::setlocale(LC_ALL, n)) {
      elegido = n;
      break;
    }
  fs::path generado;
  std::string locpathAnterior;
  const bool habiaLocpath = getenv("LOCPATH") != nullptr;
  // Copied for the same reason: the setenv below may invalidate the pointer that getenv returned.
  if (habiaLocpath) locpathAnterior = getenv("LOCPATH");
  if (!elegido && access("/usr/bin/localedef", X_OK) == 0) {
    // No comma locale installed: compile one into a scratch folder.
    generado = carpetaTemporal("tarvex_loc");
    // A name containing slashes makes localedef write to that path instead of the system's locale
    // archive.
    const std::string destino = (generado / "de_DE.UTF-8").string();
    // Success is not judged here; the setlocale call after it decides whether a usable locale came
    // out.
    try {
      EjecutarYCapturarSalida("/usr/bin/localedef", {"-i", "de_DE", "-f", "UTF-8", destino}, {}, "\n");
    } catch (const std::exception&) {
    }
    // The C library looks for locales in LOCPATH, so it must point to the parent folder before
    // setlocale is called with the bare name.
    setenv("LOCPATH", generado.c_str(), 1);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) elegido = "de_DE.UTF-8";
  }
  if (!elegido) {
    // GTEST_SKIP returns from the test at once, so the environment and the scratch folder have to
    // be put right before it.
    if (habiaLocpath) setenv("LOCPATH", locpathAnterior.c_str(), 1);
    else unsetenv("LOCPATH");
    if (!generado.empty()) fs::remove_all(generado);
    GTEST_SKIP() << "no hay un locale con coma decimal";
  }
  char prueba[32];
  // snprintf does follow the process locale. Getting "1,5" from it proves that the comma is really
  // active, without which the checks below would show nothing.
  std::snprintf(prueba, sizeof prueba, "%.1f", 1.5);
  const bool conComa = std::string(prueba) == "1,5";

  TDAofNReal a;
  // The elements cover a plain decimal, an exponent and a division: 2.25e1 is 22.5 and 1/4 is
  // 0.25.
  StrToDAOfNReal(a, "[3| 1.5, 2.25e1, 1/4]");
  const TDAofNReal esperado{1.5, 22.5, 0.25};
  std::string s = " 0.125 rest";
  const NReal x = NextFloat(s);
  const std::string txt = DAOfNRealToStr(TDAofNReal{1.5, -0.001, 1.5e-7}, 10, 3, ", ", "|");
  const std::string fila = DAOfNRealToFilaTab(TDAofNReal{2.5}, 10, 3);
  const std::string mascara = MascaraDecimales(3);
  // Equal bounds force the error on purpose, because its message contains reals that a comma
  // locale could turn into "0,5".
  const std::string msg = mensajeDe([] { interpolar(TDAofNReal{1, 2}, 0.5, 0.5, 0.5); });

  // All results are already held in variables, so locale, environment and folder are restored
  // before the first expectation is evaluated.
  std::setlocale(LC_ALL, anterior.c_str());
  if (habiaLocpath) setenv("LOCPATH", locpathAnterior.c_str(), 1);
  else unsetenv("LOCPATH");
  if (!generado.empty()) fs::remove_all(generado);

  EXPECT_TRUE(conComa) << "el locale elegido no usa coma: " << elegido;
  EXPECT_EQ(a, esperado);
  EXPECT_EQ(x, 0.125);
  EXPECT_EQ(txt, "[3| 1.5, -0.001, 1.5E-7]");
  EXPECT_EQ(fila, "1\t2.5");
  EXPECT_EQ(mascara, "0.000");
  EXPECT_EQ(msg, "ERROR, interpolar rango absurdo, xmin: 0.5 xmax: 0.5");
}

// ---------------------------------------------------------------------------------------------
// Array and reference parsers
// ---------------------------------------------------------------------------------------------

TEST(ArrayParsers, AcceptedTexts) {
  TDAofNReal r;
  // An element may be an arithmetic expression: 2*2 is stored as 4.
  StrToDAOfNReal(r, "[3| 1, 2.5, 2*2]");
  EXPECT_EQ(r, (TDAofNReal{1, 2.5, 4}));
  StrToDAOfNReal(r, "[2; 1, 2]");
  EXPECT_EQ(r, (TDAofNReal{1, 2}));
  // Text before the opening bracket and after the closing one is skipped.
  StrToDAOfNReal(r, "x[1| 5] resto ignorado");
  EXPECT_EQ(r, (TDAofNReal{5}));
  // The array starts non-empty so that the next check proves it was cleared and not just left
  // alone.
  r = {9};
  StrToDAOfNReal(r, "[0| ]");
  EXPECT_TRUE(r.empty());
  // A negative count means an empty array for reals only; the other three parsers refuse it, as
  // the next test checks.
  StrToDAOfNReal(r, "[-2| ]");
  EXPECT_TRUE(r.empty());

  TDAofNInt n;
  StrToDAOfNInt(n, "[3| -1, +2 ,30 ]");
  EXPECT_EQ(n, (TDAofNInt{-1, 2, 30}));
  StrToDAOfNInt(n, "[0|]");
  EXPECT_TRUE(n.empty());

  TDAOfBoolean b;
  // Blanks around an element are removed before it is judged: " 0" is false here, while
  // StrToBoolSimple takes the same text as true.
  StrToDAOfBoolean(b, "[4| T, 0, f, si]");
  EXPECT_EQ(b, (TDAOfBoolean{1, 0, 0, 1}));
  StrToDAOfBoolean(b, "[0|");  // no closing bracket needed for an empty Boolean array
  EXPECT_TRUE(b.empty());

  TDAofString l;
  StrToStringList(l, "[2| a|b, c]");  // the first "|" ends the count
  EXPECT_EQ(l, (TDAofString{"a|b", "c"}));
  // Only the outer blanks of an element go: "uno dos" keeps its inner one, and an element made of
  // a blank becomes an empty string that still counts.
  StrToDAOfString(l, "[3;  uno dos , ,tres]");
  EXPECT_EQ(l, (TDAofString{"uno dos", "", "tres"}));
  StrToStringList(l, "[0;");
  EXPECT_TRUE(l.empty());

  // A long array reads every element in order (the text is walked once, never copied per element).
  std::string largo = "[200000|";
  // Values repeat every 1000, so position 123456 must hold 456 and position 199999 must hold 999;
  // an element skipped or read twice would shift them.
  for (int k = 0; k < 200000; ++k) largo += (k ? ",\t" : " ") + std::to_string(k % 1000);
  StrToDAOfNInt(n, largo + " ]");
  ASSERT_EQ(n.size(), 200000u);
  EXPECT_EQ(n[199999], 999);
  EXPECT_EQ(n[123456], 456);
  StrToDAOfNReal(r, largo + "]");
  EXPECT_EQ(r[1001], 1.0);
}

TEST(ArrayParsers, RefusedTextsAndMessages) {
  TDAofNReal r;
  TDAofNInt n;
  TDAOfBoolean b;
  TDAofString l;
  // These four wrappers run one parser each and return its error text; the arrays they fill are
  // not looked at.
  auto real = [&](const char* t) { return mensajeDe([&] { StrToDAOfNReal(r, t); }); };
  auto ent = [&](const char* t) { return mensajeDe([&] { StrToDAOfNInt(n, t); }); };
  auto boo = [&](const char* t) { return mensajeDe([&] { StrToDAOfBoolean(b, t); }); };
  auto str = [&](const char* t) { return mensajeDe([&] { StrToStringList(l, t); }); };

  EXPECT_EQ(real("3| 1, 2, 3]"), "Formato de array inválido debe comenzar con [ . ");
  EXPECT_EQ(real("[3 1, 2, 3]"),
            "Formato de array inválido debe tener la cantidad de elementos seguida de | o ; : [n|, [n; ");
  EXPECT_EQ(real("[x| 1]"),
            "Formato de array inválido. La cantidad de elementos tienen que ser un entero. El valor ingresado es: [x] "
            "(Caractéres entre paréntesis rectos)");
  EXPECT_EQ(real("[2| 1 2]"),
            "Formato de array inválido. Imposible encontrar la coma que marca el fin del elemento número: 1");
  EXPECT_EQ(real("[2| 1, 2"),
            "Formato de array inválido. Imposible encontrar la coma que marca el fin del último elemento del array.");
  // Unlike the Boolean and string arrays, an array of reals needs its closing bracket even when
  // the count is 0, and it reports the lack as a missing end of the last element.
  EXPECT_EQ(real("[0|"),
            "Formato de array inválido. Imposible encontrar la coma que marca el fin del último elemento del array.");
  // Element numbers in the messages start at 1, so the second element is reported as 2.
  EXPECT_EQ(real("[2| 1, a]"),
            "Formato de array inválido. No pude convertir: [a] a un número real procesando el elemento número: 2");

  EXPECT_EQ(ent("(1| 2)"), "Formato de array inválido debe comenzar con [ . ");
  EXPECT_EQ(str("[1 a]"),
            "Formato de array inválido debe tener la cantidad de elementos seguida de | o ; : [n|, [n; ");
  EXPECT_EQ(str("[2; a|b, c]"),  // "|" is found before ";" is looked for
            "Formato de array inválido. La cantidad de elementos tienen que ser un entero. Es: [2; a] (lo que está "
            "entre paréntesis rectos)");
  EXPECT_EQ(ent("[2| 1, a]"),
            "Formato de array inválido. No pude convertir: [a] a un número entero procesando el elemento número: 2");
  EXPECT_EQ(ent("[2| 1, 2.5]"),
            "Formato de array inválido. No pude convertir: [2.5] a un número entero procesando el elemento número: 2");
  EXPECT_EQ(ent("[0|"),
            "Formato de array inválido. Imposible encontrar el ] que marca el fin del ultimo elemento del array.");
  // Three elements are announced: T ends at its comma, but F has none after it, so the fault is
  // reported for element 2.
  EXPECT_EQ(boo("[3| T, F"),
            "Formato de array inválido. Imposible encontrar la coma que marca el fin del elemento número: 2");
  EXPECT_EQ(str("[1| a"),
            "Formato de array inválido. Imposible encontrar el ] que marca el fin del ultimo elemento del array.");
  // Negative counts fail for the integer, Boolean and string arrays.
  EXPECT_NE(ent("[-1| ]"), "(sin error)");
  EXPECT_NE(boo("[-1| ]"), "(sin error)");
  EXPECT_NE(str("[-1| ]"), "(sin error)");
  // A huge count is not allocated up front.
  EXPECT_EQ(ent("[2000000000| 1]"),
            "Formato de array inválido. Imposible encontrar la coma que marca el fin del elemento número: 1");
}

TEST(ReadRefToCosa, SplitsAtFirstPointAndRefusesMalformedTexts) {
  std::string clase, nombre;
  // Only the first point separates; later ones stay in the name, giving "nodo1.a".
  ReadRefToCosa("<TNodo.nodo1.a>", clase, nombre);
  EXPECT_EQ(clase, "TNodo");
  EXPECT_EQ(nombre, "nodo1.a");

  const std::pair<const char*, const char*> malos[] = {
      {" <TNodo.n>", "ReadRefToCosa, Error(falta:<): Formato inválido:  <TNodo.n>."},
      {"", "ReadRefToCosa, Error(falta:<): Formato inválido: ."},
      {"<TNodo.n", "ReadRefToCosa, Error(falta:>): Formato inválido: TNodo.n."},
      {"<TNodo.n> ", "ReadRefToCosa, Error( Hay caracteres después del > )TNodo.n> ."},
      {"<TNodo>", "ReadRefToCosa, Error(falta:.): Formato inválido: TNodo."},
  };
  for (const auto& [texto, msg] : malos) {
    // A plain pointer is captured because lambdas could not capture structured bindings before
    // C++20.
    const char* t = texto;
    EXPECT_EQ(mensajeDe([&] { ReadRefToCosa(t, clase, nombre); }), msg) << texto;
  }
}

// ---------------------------------------------------------------------------------------------
// Word splitting
// ---------------------------------------------------------------------------------------------

TEST(Palabras, NextPalFamily) {
  // Leading separators are skipped and the one that ends the word is consumed, so ",,abc;def"
  // leaves just "def".
  std::string s = ",,abc;def";
  EXPECT_EQ(NextPal(s), "abc");
  EXPECT_EQ(s, "def");
  s = "   ";
  EXPECT_EQ(NextPal(s), "");
  EXPECT_EQ(s, "");
  // Here blanks do not end a word, they are only trimmed from its ends, so "un nombre" comes out
  // whole.
  s = "\tun nombre;\r\notro";
  EXPECT_EQ(NextPalSinBlancos(s), "un nombre");
  EXPECT_EQ(NextPalSinBlancos(s), "otro");

  std::string res;
  s = "  clave = valor = x ";
  // True means that the separator was found and consumed. The rest keeps its leading blank but has
  // lost the trailing one.
  EXPECT_TRUE(NextPalHastaSep(res, s, "="));
  EXPECT_EQ(res, "clave");
  EXPECT_EQ(s, " valor = x");
  // Without the separator the whole remaining text becomes the result, trimmed, and the source is
  // left empty.
  EXPECT_FALSE(NextPalHastaSep(res, s, ";"));
  EXPECT_EQ(res, "valor = x");
  EXPECT_EQ(s, "");

  // Each call takes its piece from the front of the same string, so the order matters: 12, then
  // 2*3 evaluated to 6, then the value after the name NPasos. Asking next for "dt" finds "nombre"
  // instead, and the error shows that word and the rest.
  s = "12 2*3 NPasos: 7 nombre X";
  EXPECT_EQ(NextInt(s), 12);
  EXPECT_EQ(NextFloat(s), 6.0);
  EXPECT_EQ(NextParamInt(s, "NPasos"), 7);
  EXPECT_EQ(mensajeDe([&] { NextParam(s, "dt"); }), "NextParam( dt ) Leí: nombre y s:X");
  s = "x1";
  EXPECT_NE(mensajeDe([&] { NextInt(s); }), "(sin error)");

  // Lines holding only blanks are skipped and the returned line is trimmed, so an empty result can
  // only mean the end of the stream.
  std::istringstream f("  \n\t\r\n  linea uno \nlinea dos\n");
  EXPECT_EQ(LeerLineaNoVacia(f), "linea uno");
  EXPECT_EQ(LeerLineaNoVacia(f), "linea dos");
  EXPECT_EQ(LeerLineaNoVacia(f), "");
}

// ---------------------------------------------------------------------------------------------
// Writers and real formats
// ---------------------------------------------------------------------------------------------

TEST(Escritores, GeneralFormat) {
  // The second column is the number of significant digits. A value needing more integer digits
  // than that goes to exponent form: 1234.5 with 3 gives 1.23E3. Rounding comes first, so
  // 9999999999.7 with 10 digits becomes 1E10. Small values stay fixed down to 0.00001, and
  // 0.000001 already takes the exponent.
  const std::tuple<double, int, const char*> casos[] = {
      {0.00001, 10, "0.00001"},      {0.000001, 10, "1E-6"},          {123456789.5, 10, "123456789.5"},
      {1.5e-7, 10, "1.5E-7"},        {1.23456789e10, 10, "1.23456789E10"}, {9999999999.7, 10, "1E10"},
      {-2.5, 10, "-2.5"},            {0.0, 10, "0"},                  {100, 10, "100"},
      {1.0 / 3.0, 3, "0.333"},       {1234.5, 3, "1.23E3"},           {0.1 + 0.2, 15, "0.3"},
  };
  for (const auto& [x, p, txt] : casos) EXPECT_EQ(NRealToStrGeneral(x, p), txt) << x << " " << p;
}

TEST(Escritores, DefaultRealText) {
  // Fixed layout: a sign or blank, 17 significant digits, which are enough to tell any two doubles
  // apart, and an exponent of three digits. Negative zero is written like zero.
  const std::vector<std::pair<NReal, std::string>> casos = {
      {150.0, " 1.5000000000000000E+002"},     {-0.001, "-1.0000000000000000E-003"},
      {0.0, " 0.0000000000000000E+000"},       {-0.0, " 0.0000000000000000E+000"},
      {1.0 / 3.0, " 3.3333333333333331E-001"}, {-2.5e-300, "-2.5000000000000000E-300"},
      {1e15, " 1.0000000000000000E+015"},
  };
  for (const auto& [x, txt] : casos) EXPECT_EQ(NRealToStrPorDefecto(x), txt) << x;
}

TEST(Escritores, ArrayTexts) {
  const TDAofNReal r{1, 2.5, 1.0 / 3.0};
  // Precision 4 decides the digits, 0.3333; the 2 after it does not shorten the number.
  EXPECT_EQ(DAOfNRealToStr(r, 4, 2, ", ", "|"), "[3| 1, 2.5, 0.3333]");
  EXPECT_EQ(DAOfNRealToStrTab(r), "[3; 1\t2.5\t0.333333333333]");
  EXPECT_EQ(DAOfNRealToStr(TDAofNReal{}, 10, 2, ", ", ";"), "[0; ]");
  EXPECT_EQ(DAOfNRealToStrSinCantidad(r, 2, 2, ";"), "[1;2.5;0.33]");
  // The row form has no brackets: the count is just the first tab-separated field.
  EXPECT_EQ(DAOfNRealToFilaTab(r, 2, 2), "3\t1\t2.5\t0.33");
  const TDAofNInt n{3, -1, 0};
  EXPECT_EQ(DAOfNIntToStr(n, ", ", "|"), "[3| 3, -1, 0]");
  EXPECT_EQ(DAOfNIntToStrSinCantidad(n, ","), "[3,-1,0]");
  EXPECT_EQ(DAOfNIntToFilaTab(n), "3\t-1\t0");

  // What the writers produce reads back.
  TDAofNReal leido;
  // With 17 significant digits a double survives the trip through text unchanged, so exact
  // comparison is right here.
  StrToDAOfNReal(leido, DAOfNRealToStr(TDAofNReal{1e-300, -7.25, 6e22}, 17, 0, ", ", "|"));
  EXPECT_EQ(leido, (TDAofNReal{1e-300, -7.25, 6e22}));
}

// ---------------------------------------------------------------------------------------------
// Sorting
// ---------------------------------------------------------------------------------------------

TEST(Ordenamiento, MatchesStdSortAndCarriesIndices) {
  // A fixed seed makes a failure repeatable.
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> d(0, 20);  // many repeated values
  for (int n : {0, 1, 2, 3, 10, 257}) {
    TDAofNReal a(n);
    for (auto& x : a) x = d(gen) * 0.5;
    TDAofNInt idx(n);
    // The indices start as 0..n-1, so after sorting idx[k] says where the value now at k came
    // from.
    for (int k = 0; k < n; ++k) idx[k] = k;
    const TDAofNReal orig = a;

    TDAofNReal asc = a;
    QuickSortConIndices(asc, idx);
    EXPECT_TRUE(std::is_sorted(asc.begin(), asc.end()));
    // Compared through the values, because the order of the indices of equal elements is not
    // something this test fixes.
    for (int k = 0; k < n; ++k) EXPECT_EQ(asc[k], orig[idx[k]]);

    TDAofNReal desc = a;
    // The ascending sort has shuffled the indices, so they are numbered again before the second
    // sort.
    for (int k = 0; k < n; ++k) idx[k] = k;
    QuickSortDescendenteConIndices(desc, idx);
    EXPECT_TRUE(std::is_sorted(desc.rbegin(), desc.rend()));
    for (int k = 0; k < n; ++k) EXPECT_EQ(desc[k], orig[idx[k]]);

    TDAofNReal b = a, c = a;
    QuickSortAscendente(b);
    QuickSortDescendente(c);
    // A descending result turned round must equal the ascending one; ties cannot spoil this since
    // equal values look the same.
    std::reverse(c.begin(), c.end());
    EXPECT_EQ(b, asc);
    EXPECT_EQ(c, asc);

    TDAofNInt e(n);
    for (auto& x : e) x = d(gen) - 10;
    TDAofNInt f = e;
    QuickSortInt(e);
    std::sort(f.begin(), f.end());
    EXPECT_EQ(e, f);
  }
}

// ---------------------------------------------------------------------------------------------
// Numbers and small conversions
// ---------------------------------------------------------------------------------------------

TEST(Conversiones, InterpolacionYEstaciones) {
  const TDAofNReal t{10, 20, 40};
  // The elements are spread evenly from xmin to xmax, here at 0, 0.5 and 1. So 0.75 lies halfway
  // between 20 and 40 and gives 30, while an x beyond xmax, such as 5, takes the last element.
  EXPECT_DOUBLE_EQ(interpolar(t, 0, 1, 0.75), 30.0);
  EXPECT_DOUBLE_EQ(interpolar(t, 0, 1, 1.0), 40.0);
  EXPECT_DOUBLE_EQ(interpolar(t, 0, 1, 5.0), 40.0);
  EXPECT_DOUBLE_EQ(interpolar(t, 0, 1, 0.0), 10.0);
  EXPECT_EQ(mensajeDe([&] { interpolar(t, 2, 1.5, 1); }), "ERROR, interpolar rango absurdo, xmin: 2 xmax: 1.5");
  EXPECT_DOUBLE_EQ(InterpolarLineal(2, 4, 0.25), 2.5);

  // Seasons are blocks of three months with December joined to January and February: months 12, 1
  // and 2 give 0, and 3 to 5 give 1.
  const int esperado[] = {0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0};
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(EstacionOfMes(m), esperado[m - 1]) << m;
  for (int m : {0, 13}) EXPECT_EQ(mensajeDe([&] { EstacionOfMes(m); }), "auxiliares, EstacionOfMes (imes fuera de rango )");
}

TEST(Conversiones, TextosPequenos) {
  // The first character decides and nothing is trimmed: "f1" is false, but " 0" is true because it
  // starts with a blank.
  for (const char* f : {"", "0", "F", "falso", "f1"}) EXPECT_FALSE(StrToBoolSimple(f)) << f;
  for (const char* v : {"1", "T", "si", " 0", "-1"}) EXPECT_TRUE(StrToBoolSimple(v)) << v;
  EXPECT_EQ(BoolToSiNo(true), "SI");
  EXPECT_EQ(BoolToSiNo(false), "NO");

  // Empty text is quoted too, although it has no blank in it.
  EXPECT_EQ(ComillarSiHayBlancos(""), "\"\"");
  EXPECT_EQ(ComillarSiHayBlancos("a b"), "\"a b\"");
  EXPECT_EQ(ComillarSiHayBlancos("a\tb"), "\"a\tb\"");
  EXPECT_EQ(ComillarSiHayBlancos("ab"), "ab");

  TDAofString a{" x ", "", "\t", "y"};
  // Elements are trimmed before the test for emptiness, so " x " stays as "x" and the lone tab
  // disappears.
  DAOfStringQuitarVacios(a);
  EXPECT_EQ(a, (TDAofString{"x", "y"}));

  // Control characters, DEL and the three bytes of a UTF-8 byte order mark are removed from the
  // front; the blank counts as printable and stops the removal.
  std::string s = "\x01\x7f\xef\xbb\xbf hola";
  QuitarNoImprimiblesAlInicio(s);
  EXPECT_EQ(s, " hola");
  s = "\r\n";
  QuitarNoImprimiblesAlInicio(s);
  EXPECT_EQ(s, "");

  // Blanks, points and hyphens become underscores, while signs such as $ and letters outside ASCII
  // are dropped. Repeated underscores merge, leading ones go, a trailing one stays, and the result
  // is cut at 25 characters.
  const std::pair<const char*, const char*> ids[] = {
      {"Costo total ($/MWh)", "Costo_total_MWh"}, {"__a", "a"}, {"a..b", "a_b"}, {"a.", "a_"},
      {"ñandú-1", "and_1"}, {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwxy"}};
  for (const auto& [t, id] : ids) EXPECT_EQ(StrToIdentificador(t), id) << t;

  EXPECT_EQ(MascaraDecimales(0), "0");
  EXPECT_EQ(MascaraDecimales(-1), "0");
  EXPECT_EQ(MascaraDecimales(2), "0.00");

  EXPECT_EQ(Trim("\t a b \r\n"), "a b");
}

TEST(Conversiones, URLCoding) {
  // The blank becomes a plus sign, and ñ is encoded byte by byte from its UTF-8 form as %C3%B1.
  EXPECT_EQ(URLEncode("Az09@!$'()*-._ /+&ñ"), "Az09@!$'()*-._+%2F%2B%26%C3%B1");
  // An escape with bad or missing digits decodes to one blank instead of failing, "%%" to a single
  // percent sign, and hexadecimal digits may be in either case.
  EXPECT_EQ(URLDecode("a%2Fb+c%zz"), "a/b c ");
  EXPECT_EQ(URLDecode("100%%%c3%B1"), "100%ñ");
  EXPECT_EQ(URLDecode("x%4"), "x ");
  EXPECT_EQ(URLDecode("x%"), "x ");
  const std::string todo = [] {
    std::string t;
    // Covers each byte value except 0.
    for (int c = 1; c < 256; ++c) t.push_back(static_cast<char>(c));
    return t;
  }();
  EXPECT_EQ(URLDecode(URLEncode(todo)), todo);
}

// ---------------------------------------------------------------------------------------------
// External programs
// ---------------------------------------------------------------------------------------------

namespace {

// Output arrives cut at places that depend on the reads, so tests join the pieces before
// comparing.
std::string unir(const TDAofString& piezas) {
  std::string t;
  for (const auto& p : piezas) t += p;
  return t;
}

fs::path escribirGuion(const fs::path& carpeta, const std::string& cuerpo) {
  const fs::path guion = carpeta / "guion.sh";
  // The temporary stream closes at the end of this statement; on Linux a file still open for
  // writing cannot be executed.
  std::ofstream(guion) << "#!/bin/sh\n" << cuerpo;
  fs::permissions(guion, fs::perms::owner_all);
  return guion;
}

}  // namespace

TEST(EjecutarYCapturarSalida, ProgramReadingToEndOfLargeInputFinishes) {
  // More than any pipe buffer in both directions: closing the input only at the end would hang.
  TDAofString entrada;
  // Adds up to about 600 kB with the line ends, against the 64 kB a Linux pipe holds by default.
  for (int k = 0; k < 20000; ++k) entrada.push_back("linea " + std::to_string(k) + " con algo de texto");
  std::string esperado;
  for (const auto& l : entrada) esperado += l + "\r\n";

  const auto piezas = EjecutarYCapturarSalida("/bin/cat", {}, entrada, "\r\n");
  EXPECT_EQ(unir(piezas), esperado);
  for (const auto& p : piezas) EXPECT_LE(p.size(), 1025u);
  EXPECT_GT(piezas.size(), 1u);
}

TEST(EjecutarYCapturarSalida, ArgumentsFolderAndMergedErrorOutput) {
  const fs::path dir = carpetaTemporal("tarvex_proc");
  // The script prints its working folder, each argument followed by a bar, a line on standard
  // error, and the line it reads from its input.
  const fs::path guion = escribirGuion(dir, "pwd -P\nprintf '%s|' \"$@\"\necho err 1>&2\nread x\necho \"in=$x\"\n");
  const auto piezas = EjecutarYCapturarSalida(guion.string(), {"a b", "$(echo no)", "; ls"}, {"dato"}, "\n");
  // The arguments come back letter by letter, so no shell has expanded them. The folder is the
  // script's own, made canonical because pwd -P resolves symbolic links.
  EXPECT_EQ(unir(piezas), fs::canonical(dir).string() + "\na b|$(echo no)|; ls|err\nin=dato\n");

  // A piece is cut at its first NUL.
  const fs::path nul = escribirGuion(dir, "printf 'ab\\000cd'\n");
  EXPECT_EQ(EjecutarYCapturarSalida(nul.string(), {}, {}, "\n"), (TDAofString{"ab"}));

  // A program that ends without reading its input does not bring us down.
  TDAofString mucho(50000, std::string(100, 'x'));
  // About 5 MB cannot fit in the pipe, so writing runs into a closed pipe, where the default
  // action of SIGPIPE would end the test process.
  EXPECT_TRUE(EjecutarYCapturarSalida("/bin/true", {}, mucho, "\n").empty());

  EXPECT_NE(mensajeDe([&] { EjecutarYCapturarSalida((dir / "no_existe").string(), {}, {}, "\n"); }),
            "(sin error)");
  fs::remove_all(dir);
}

// Under an address-space limit the memory available is what the limit leaves, not the limit.
TEST(Auxiliares, MemoriaDisponibleBajoUnLimiteEsLoQueElLimiteDeja) {
  struct rlimit antes {};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &antes), 0);
  std::ifstream statm("/proc/self/statm");
  uint64_t paginas = 0;
  // The first field of statm is the total virtual size in pages, the quantity that RLIMIT_AS
  // bounds.
  ASSERT_TRUE(statm >> paginas);
  const uint64_t usado = paginas * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t margen = 256ull << 20;
  if (antes.rlim_max != RLIM_INFINITY && antes.rlim_max < usado + 2 * margen) GTEST_SKIP() << "límite duro bajo";
  struct rlimit tope = antes;
  // Only the soft limit is lowered; with the hard one untouched, the process may raise it back
  // without privileges.
  tope.rlim_cur = usado + margen;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tope), 0);
  const uint64_t disponible = MemoriaDisponibleBytes();
  // The old limit returns before the expectations, which may themselves need memory.
  ASSERT_EQ(setrlimit(RLIMIT_AS, &antes), 0);
  EXPECT_LE(disponible, margen);
  // Half the margin, 128 MiB, leaves room for address space taken between reading statm and
  // measuring.
  EXPECT_GT(disponible, margen / 2);
  EXPECT_GT(MemoriaResidenteBytes(), 0u);
}
