/*
 * Drives an evaluator of short expression texts through its whole path: the text is split into
 * tokens, compiled into a list of nodes and evaluated, and the value is then read as a real, an
 * integer or a Boolean. Variables, registered functions and options live in the evaluator, so
 * inside a test the order of the statements matters and later checks often rest on what earlier
 * texts left behind. Two helpers serve most tests, one returning the value of a text and the other
 * the message of its failure. Error messages are compared in full, so their wording is part of
 * what is fixed here.
 */
#include "model/uparseadorsupersimple.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Ends in a slash because the tests append bare file names to it. TARVEX_FIXTURES must be defined
// when the tests are built.
const std::string kFix = std::string(TARVEX_FIXTURES) + "/uparseadorsupersimple/";

// Uses EXPECT because the ASSERT macros can't be used in a function that returns a value. After a
// false result it still returns what EvaluarFloat left in x, so the caller's own comparison runs
// too. An exception isn't caught and fails the test.
NReal evalF(TEvaluadorExpresionesSimples& ev, const std::string& texto) {
  NReal x = 0;
  EXPECT_TRUE(ev.EvaluarFloat(texto, x)) << texto;
  return x;
}

// Gives back the text of the exception, or a marker that equals none of the expected messages, so
// a text that wrongly succeeds shows up as a plain string mismatch.
std::string mensajeDe(TEvaluadorExpresionesSimples& ev, const std::string& texto) {
  try {
    ev.EvaluarSentencias(texto);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<sin error>";
}

// "<": a Boolean operator added to the catalogue by a user of the evaluator.
class TOperMenor : public TOperProcDef {
 public:
  // "B" goes with the SetBool in Ejecutar, and the two letters of "FF" with the two operands it
  // reads as reals.
  TOperMenor() : TOperProcDef("<", "B", "FF") {}
  // The result is written into r, not returned. Reading both operands with AsFloat lets constants
  // of other types take part: in "1 < 2" the 1 is a Boolean constant and the 2 an integer one.
  void Ejecutar(TExpresion& r, TExprLst& a) override {
    r.SetBool(a.items[0]->AsFloat() < a.items[1]->AsFloat());
  }
};

TEST(EvaluadorSimple, PrecedenciaYAgrupacion) {
  struct Caso {
    const char* texto;
    NReal valor;
  };
  // Two cases fix rules that differ from common notation. Powers group from the left, so "2 ^ 3 ^
  // 2" is 8 ^ 2 = 64 and not 2 ^ 9 = 512. A leading sign binds tighter than the power, so "-2^2"
  // is (-2) ^ 2 = 4.
  const Caso casos[] = {
      {"1 + 2 * 3", 7},       {"(1 + 2) * 3", 9},      {"2 ^ 3 ^ 2", 64},
      {"-2^2", 4},            {"10 - 4 - 3", 3},       {"16 / 4 / 2", 2},
      {"2 * 3 ^ 2", 18},      {"-(2 + 3) * 2", -10},   {"2*(3+(4-1))", 12},
      {"1 + 1", 2},           {"sin(0) + pow(2, 10)", 1024},
      {"exp(0) * cos(0)", 1}, {"pow(2, 1 + 2) * 2", 16},
      {"1e-5 * 2.5E+3", 0.025}, {".5 + 2.", 2.5},     {"  7  ", 7},
  };
  TEvaluadorExpresionesSimples ev(true);
  for (const auto& c : casos) EXPECT_DOUBLE_EQ(evalF(ev, c.texto), c.valor) << c.texto;
}

TEST(EvaluadorSimple, Tokens) {
  struct Caso {
    const char* texto;
    std::vector<std::pair<uint8_t, std::string>> tokens;
  };
  // The kind depends on the spelling and on what touches the word. "0" and "1" are Boolean
  // constants while "2" is an integer. A "(" or "[" right after a name is absorbed into its token,
  // so "f(" is one function token but "f (" is a variable and an opening parenthesis. "12abc" is
  // accepted here as an integer and is refused only later, when it is converted.
  const Caso casos[] = {
      {"a:=1", {{tt_Var, "a"}, {tt_Operador, ":="}, {tt_Const_B, "1"}}},
      {"a := 1", {{tt_Var, "a"}, {tt_Operador, ":="}, {tt_Const_B, "1"}}},
      {"1e-5 2.5E+3 .5 0 2 12abc",
       {{tt_Const_F, "1e-5"}, {tt_Const_F, "2.5E+3"}, {tt_Const_F, ".5"}, {tt_Const_B, "0"},
        {tt_Const_I, "2"}, {tt_Const_I, "12abc"}}},
      // A sign after "e" joins the word only from the third character on.
      {"xe-1 e-5", {{tt_Var, "xe-1"}, {tt_Var, "e"}, {tt_Operador, "-"}, {tt_Const_I, "5"}}},
      {"f(x) v[2] ]", {{tt_Funcion, "f"}, {tt_Var, "x"}, {tt_Cierre, ")"}, {tt_ArrayApertura, "v"},
                       {tt_Const_I, "2"}, {tt_ArrayCierre, "]"}, {tt_ArrayCierre, "]"}}},
      {"f (x", {{tt_Var, "f"}, {tt_Apertura, "("}, {tt_Var, "x"}}},
      {"[<=%", {{tt_Operador, "["}, {tt_Operador, "<"}, {tt_Operador, "="}, {tt_Operador, "%"}}},
      {"\"a b\"+\"\"", {{tt_Const_S, "a b"}, {tt_Operador, "+"}, {tt_Const_S, ""}}},
      {"\t$X_v\r\n", {{tt_Var, "$X_v"}}},
  };
  for (const auto& c : casos) {
    TTokensLst t = TEvaluadorExpresionesSimples::Tokenizar(c.texto);
    // Copied into pairs so the whole sequence can be compared with the table at once, which also
    // catches missing or surplus tokens.
    std::vector<std::pair<uint8_t, std::string>> got;
    for (const auto& k : t) got.emplace_back(k.tipo, k.texto);
    EXPECT_EQ(got, c.tokens) << c.texto;
  }

  // GetNextToken eats its argument: the leading blanks and the word go, while the blank after the
  // word stays for the next call.
  std::string resto = "  ab + 1";
  auto t = TEvaluadorExpresionesSimples::GetNextToken(resto);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->texto, "ab");
  EXPECT_EQ(resto, " + 1");
  // A text of blanks gives an empty result, which is how a caller learns that no tokens are left.
  std::string blanco = " \t ";
  EXPECT_FALSE(TEvaluadorExpresionesSimples::GetNextToken(blanco));
  EXPECT_STREQ(TipoTokenToStr(tt_Funcion), "Función");
}

TEST(EvaluadorSimple, VariablesEntreSentenciasYLlamadas) {
  TEvaluadorExpresionesSimples ev(true);
  // The value of a text is that of its last statement, here y = 3 * 2.
  EXPECT_DOUBLE_EQ(evalF(ev, "x := 3; y := x * 2; y"), 6.0);
  ASSERT_NE(ev.BuscarVariable("x"), nullptr);
  ASSERT_NE(ev.BuscarVariable("y"), nullptr);
  // Names are case sensitive, and a lookup creates nothing: it returns null for an unknown name.
  EXPECT_EQ(ev.BuscarVariable("X"), nullptr);
  EXPECT_DOUBLE_EQ(evalF(ev, "y + x"), 9.0);  // kept by the evaluator

  // An unknown name is a new real variable worth 0.
  EXPECT_DOUBLE_EQ(evalF(ev, "nuevo + 1"), 1.0);
  ASSERT_NE(ev.BuscarVariable("nuevo"), nullptr);
  EXPECT_EQ(ev.BuscarVariable("nuevo")->tipo, 'F');

  // A variable takes the type of what it is assigned.
  ev.EvaluarSentencias("b := 1; i := 2; f := 2.5; s := \"abc\"; r := 1 + 1; c := i");
  struct Caso {
    const char* nombre;
    char tipo;
  };
  // "b" is Boolean because the constant 1 is. "r" is real although both its operands are written
  // as 1, since a sum yields a real. "c" takes the integer type of the variable i.
  for (auto [nombre, tipo] : {Caso{"b", 'B'}, Caso{"i", 'I'}, Caso{"f", 'F'}, Caso{"s", 'S'},
                              Caso{"r", 'F'}, Caso{"c", 'I'}})
    EXPECT_EQ(ev.BuscarVariable(nombre)->tipo, tipo) << nombre;
  EXPECT_TRUE(ev.BuscarVariable("b")->valor.b);
  EXPECT_EQ(ev.BuscarVariable("c")->valor.i, 2);
  EXPECT_EQ(ev.BuscarVariable("s")->valor.s, "abc");

  // The assignment's own value is the assigned one.
  EXPECT_DOUBLE_EQ(evalF(ev, "z := 4 * 2"), 8.0);
}

TEST(EvaluadorSimple, SentenciasVaciasYCorte) {
  TEvaluadorExpresionesSimples ev(true);
  NReal x = 0;
  NInt n = 0;
  // Starts as true so that the false expected after an empty text proves the output was
  // overwritten. The real and the integer start at 0 for the same reason, since an empty text sets
  // them to -11111111.
  bool b = true;
  EXPECT_FALSE(ev.EvaluarFloat("", x));
  EXPECT_EQ(x, -11111111.0);
  EXPECT_FALSE(ev.EvaluarInt("  ", n));
  EXPECT_EQ(n, -11111111);
  // The first statement is empty, so the 1 after it is never reached and the call reports that
  // there is no value.
  EXPECT_FALSE(ev.EvaluarBool(";1", b));
  EXPECT_FALSE(b);
  EXPECT_EQ(ev.EvaluarSentencias(" \t"), -11111111.0);

  // Processing stops at the first empty statement.
  EXPECT_DOUBLE_EQ(ev.EvaluarSentencias("a := 1;; b := 2"), 1.0);
  // The value 1 comes from the last statement before the gap. What ran before it keeps its effect,
  // and b isn't even created.
  EXPECT_NE(ev.BuscarVariable("a"), nullptr);
  EXPECT_EQ(ev.BuscarVariable("b"), nullptr);
  // A final ";" does not change the result.
  EXPECT_DOUBLE_EQ(ev.EvaluarSentencias(" c := 5 ; "), 5.0);
}

TEST(EvaluadorSimple, ConversionesDelValor) {
  TEvaluadorExpresionesSimples ev(true);
  struct CasoInt {
    const char* texto;
    NInt valor;
  };
  // Reals are rounded to the nearest integer with halves going to the even one: 2.5 gives 2 and
  // 3.5 gives 4. Truncating would turn 3.5 into 3, and rounding halves away from zero would turn
  // 2.5 into 3.
  for (auto [texto, valor] : {CasoInt{"2.5", 2}, CasoInt{"3.5", 4}, CasoInt{"-2.5", -2},
                              CasoInt{"2.6", 3}, CasoInt{"1", 1}, CasoInt{"7", 7},
                              CasoInt{"\"42\"", 42}}) {
    NInt n = 0;
    EXPECT_TRUE(ev.EvaluarInt(texto, n));
    EXPECT_EQ(n, valor) << texto;
  }
  struct CasoBool {
    const char* texto;
    bool valor;
  };
  // Numbers are true when they differ from zero, without rounding first, or 0.1 would be false.
  // For quoted text the cases accept words for true and also "1x", which begins with 1 but isn't a
  // number.
  for (auto [texto, valor] :
       {CasoBool{"1", true}, CasoBool{"0", false}, CasoBool{"2", true}, CasoBool{"0.0", false},
        CasoBool{"0.1", true}, CasoBool{"\"Verdadero\"", true}, CasoBool{"\"true\"", true},
        CasoBool{"\"1x\"", true}, CasoBool{"\"falso\"", false}, CasoBool{"\"\"", false}}) {
    // Set to the opposite of the expected value, so a call that leaves b untouched fails.
    bool b = !valor;
    EXPECT_TRUE(ev.EvaluarBool(texto, b));
    EXPECT_EQ(b, valor) << texto;
  }
  EXPECT_DOUBLE_EQ(evalF(ev, "\"2.5\" * 2"), 5.0);
  EXPECT_DOUBLE_EQ(evalF(ev, "\"1e3\""), 1000.0);

  // Text that is not a number fails when it is read as one.
  NInt n = 0;
  NReal x = 0;
  // Quoted text is converted more strictly than a number: the constant 2.5 rounds to 2, but the
  // text "2.5" isn't accepted as an integer. The decimal separator is the point, not the comma.
  // 3000000000.0 lies above 2147483647 and throws instead of wrapping.
  EXPECT_THROW(ev.EvaluarInt("\"abc\"", n), std::runtime_error);
  EXPECT_THROW(ev.EvaluarInt("\"2.5\"", n), std::runtime_error);
  EXPECT_THROW(ev.EvaluarFloat("\"1,5\"", x), std::runtime_error);
  EXPECT_THROW(ev.EvaluarInt("3000000000.0", n), std::runtime_error);
}

TEST(EvaluadorSimple, Errores) {
  struct Caso {
    const char* texto;
    const char* mensaje;
  };
  // After an operand the next token is taken as an operator, whatever it is. In "2 3 4" the 3 is
  // therefore looked up as an operator and not found, while in "2 3" the text ends before a second
  // operand and that is reported first.
  const Caso casos[] = {
      {"foo(1)", "No se encuentra: \"foo\" en los catálogos de funciones."},
      {"Sin(1)", "No se encuentra: \"Sin\" en los catálogos de funciones."},
      {"a < b", "No se encuentra: \"<\" en el catálogo de operadores."},
      {"2 3 4", "No se encuentra: \"3\" en el catálogo de operadores."},
      {"2 3", "Falta un operando después de \"3\""},
      {"x := \"abc", "Error ... comilla abierta pero no cerrada!( \"abc"},
      {"x := \"  abc", "Error ... comilla abierta pero no cerrada!( \"  abc"},  // the rest as it stands
      {"sin(1", "Falta cerrar paréntesis en Func:"},
      {"(1 + 2", "Falta cerrar paréntesis"},
      {"+2", "OJO; Token tipo OPERADOR: +. No impelentado en CASE de GetNextExpresion "},
      {":= 2", "OJO; Token tipo OPERADOR: :=. No impelentado en CASE de GetNextExpresion "},
      {"v[1]", "OJO; Token tipo: Array_[. No impelentado en CASE de GetNextExpresion "},
      {") + 1", "OJO; Token tipo: )_Cierre. No impelentado en CASE de GetNextExpresion "},
      {"1 + ]", "OJO; Token tipo: ]_Array. No impelentado en CASE de GetNextExpresion "},
      {"12abc", "'12abc' no es un valor entero válido"},
      {"1.2.3", "'1.2.3' no es un valor real válido"},
      {"1 +", "Falta un operando después de \"+\""},
      {"2 * -", "Falta un operando después de \"-\""},
      {"()", "Falta una expresión entre paréntesis"},
      {"pow(1, , 2)", "Falta un argumento en la llamada a: pow"},
      {"sin()", "Faltan argumentos en la llamada a: sin"},
  };
  // One evaluator serves all the cases, so a failed text must leave it fit to process the next
  // one.
  TEvaluadorExpresionesSimples ev(true);
  for (const auto& c : casos) EXPECT_EQ(mensajeDe(ev, c.texto), c.mensaje) << c.texto;

  // Without the basic catalogue only one-operand texts work.
  TEvaluadorExpresionesSimples vacio(false);
  // "-1" fails as well in an evaluator without operators, because a leading sign is built as the
  // binary "-" with 0 on its left and needs that operator in the catalogue.
  EXPECT_DOUBLE_EQ(evalF(vacio, "2.5"), 2.5);
  EXPECT_EQ(mensajeDe(vacio, "1 + 2"), "No se encuentra: \"+\" en el catálogo de operadores.");
  EXPECT_EQ(mensajeDe(vacio, "-1"), "No se encuentra: \"-\" en el catálogo de operadores.");
}

TEST(EvaluadorSimple, CatalogoAmpliado) {
  TEvaluadorExpresionesSimples ev(true);
  // Shows that the basic catalogue lacks "<", so the successes below come from the registration.
  EXPECT_EQ(mensajeDe(ev, "1 < 2"), "No se encuentra: \"<\" en el catálogo de operadores.");
  ev.RegistrarOperador(std::make_shared<TOperMenor>());
  bool b = false;
  ASSERT_TRUE(ev.EvaluarBool("1 < 2", b));
  EXPECT_TRUE(b);
  // Other operators group from the left with "+" and "-": (5 - 1) < 3.
  ASSERT_TRUE(ev.EvaluarBool("5 - 1 < 3", b));
  // (5 - 1) < 3 is 4 < 3, false. The other grouping, 5 - (1 < 3), would be 5 - 1 = 4 and read as
  // true, so this case tells the two apart.
  EXPECT_FALSE(b);
  ASSERT_TRUE(ev.EvaluarBool("2 * 3 < 7", b));
  EXPECT_TRUE(b);

  // Functions bound to an object's methods; registered ones are found before the basic ones.
  struct Central {
    NReal coef = 2.0;
    NReal energia(NReal v) const { return coef * v; }
    NReal mezcla(NReal x, NReal v) const { return x * 10 + v; }
  } central;
  // The lambda holds central by reference, so central must be alive whenever an expression calls
  // the function. It also means a later change of coef takes effect without registering again.
  ev.RegistrarFuncion(std::make_shared<TFunc_F_F_OfObject>(
      "CE_Lago", [&central](NReal v) { return central.energia(v); }));
  ev.RegistrarFuncion(std::make_shared<TFunc_F_FF_OfObject>(
      "Mezcla", [&central](NReal x, NReal v) { return central.mezcla(x, v); }));
  ev.RegistrarFuncion(
      std::make_shared<TFunc_F_F_OfObject>("sin", [](NReal) { return 100.0; }));
  // 2 * 3 = 6 plus 1 * 10 + 2 = 12. The factor 10 exposes the argument order: swapped arguments
  // would give 21 instead of 12.
  EXPECT_DOUBLE_EQ(evalF(ev, "CE_Lago(3) + Mezcla(1, 2)"), 18.0);
  central.coef = 5.0;
  EXPECT_DOUBLE_EQ(evalF(ev, "CE_Lago(pow(2, 2))"), 20.0);
  EXPECT_DOUBLE_EQ(evalF(ev, "sin(0)"), 100.0);
  // Counts the functions added by the user, including the "sin" that hides the basic one. The
  // operator "<" and the basic functions aren't in this list.
  EXPECT_EQ(ev.funcionesRegistradas.size(), 3u);
}

TEST(EvaluadorSimple, CompilarYReevaluar) {
  TEvaluadorExpresionesSimples ev(true);
  ev.EvaluarSentencias("$X_v := 0.0; k := 3");
  auto lst = ev.Compilar("$Y_v := $X_v * 2 + k; cuenta := cuenta + 1");
  ASSERT_EQ(lst->items.size(), 2u);
  // Compiling already creates the variables it meets, so they can be looked up before anything
  // runs. The pointers stay good because the evaluator's list holds each variable through a shared
  // pointer.
  TVar* yv = ev.BuscarVariable("$Y_v");
  TVar* cuenta = ev.BuscarVariable("cuenta");
  ASSERT_NE(yv, nullptr);
  ASSERT_NE(cuenta, nullptr);
  EXPECT_DOUBLE_EQ(yv->AsFloat(), 0.0);  // not evaluated by Compilar
  EXPECT_EQ(lst->AsStr(), ":=($Y_v, +(*($X_v, 2), k)), :=(cuenta, +(cuenta, 1))");

  TVar* xv = ev.BuscarVariable("$X_v");
  // The compiled nodes refer to the variables and read them at each run, so setting $X_v and
  // running the same list again is enough: 1 gives 5, 2.5 gives 8 and -4 gives -5.
  for (NReal x : {1.0, 2.5, -4.0}) {
    xv->SetFloat(x);
    lst->Evaluar();
    EXPECT_DOUBLE_EQ(yv->AsFloat(), 2 * x + 3);
  }
  // An unknown name starts at 0 and every run adds 1 to what the previous one left, so three runs
  // give 3.
  EXPECT_EQ(cuenta->AsInt(), 3);

  // The variables are the evaluator's: they survive the compiled list.
  lst.reset();
  ASSERT_EQ(ev.BuscarVariable("$Y_v"), yv);
  EXPECT_DOUBLE_EQ(evalF(ev, "$Y_v"), -5.0);
  // The first statement is empty, so compiling stops there too and returns an empty list, not a
  // null one.
  EXPECT_EQ(ev.Compilar(" ; x := 1")->items.size(), 0u);
}

TEST(EvaluadorSimple, TextoDeLosNodos) {
  struct Caso {
    const char* texto;
    const char* asStr;
  };
  const Caso casos[] = {
      {"0.00001", "1E-5"}, {"0.0001", "0.0001"}, {"2.50", "2.5"}, {"1e20", "1E20"},
      {"123456.5", "123456.5"}, {"1", "1"}, {"0", "0"}, {"42", "42"}, {"\"a b\"", "a b"},
      {"-x", "-(0, x)"}, {"f := sin(1, 2)", ":=(f, sin(1, 2))"},
  };
  TEvaluadorExpresionesSimples ev(true);
  // The texts are compiled but not run, so what is compared is the structure: "-x" shows up as a
  // subtraction from 0, and 2.50 loses its spare zero.
  for (const auto& c : casos) EXPECT_EQ(ev.Compilar(c.texto)->AsStr(), c.asStr) << c.texto;
  EXPECT_EQ(TConst_D(42068.0).AsStr(), "2015-03-05");
  // Dates are counted in days, with day 61 being 1 March 1900, and the fraction is the time: 14.5
  // / 24 is 14:30. A whole number prints no time.
  EXPECT_EQ(TConst_D(42068.0 + 14.5 / 24).AsStr(), "2015-03-05 14:30");
  EXPECT_EQ(TConst_D(61.0).AsStr(), "1900-03-01");
  TConst_D d(42068.75);
  // Rounded, not cut: 42068.75 goes up to the following day.
  EXPECT_EQ(d.AsInt(), 42069);
  EXPECT_TRUE(d.AsBool());
}

TEST(EvaluadorSimple, ArchivoDeSentencias) {
  const std::string texto = TEvaluadorExpresionesSimples::LeerArchivoDeSentencias(kFix + "mapeo.txt");
  EXPECT_EQ(texto, " $Y_vol := $X_vol * 0.5;  $Y_n := $X_n + 1; total := $Y_vol + $Y_n ");

  TEvaluadorExpresionesSimples ev(true);
  ev.EvaluarSentencias("$X_vol := 0.0; $X_n := 0");
  // The constant 0 makes $X_n Boolean, which matters below, where it is given the integer 2.
  EXPECT_EQ(ev.BuscarVariable("$X_n")->tipo, 'B');
  auto lst = ev.Compilar(texto);
  ev.BuscarVariable("$X_vol")->SetFloat(80.0);
  ev.BuscarVariable("$X_n")->SetInt(2);
  lst->Evaluar();
  // 80 * 0.5 = 40 and 2 + 1 = 3. Had $X_n stayed Boolean when set to 2, it would count as 1 and
  // the total would be 42.
  EXPECT_DOUBLE_EQ(ev.BuscarVariable("total")->AsFloat(), 43.0);

  // "//" starts a comment even inside quotes.
  const std::string cortado =
      TEvaluadorExpresionesSimples::LeerArchivoDeSentencias(kFix + "comentario_en_comillas.txt");
  // The cut removes the closing quote along with the comment, so the text is read without
  // complaint and the error appears only on evaluation.
  EXPECT_EQ(cortado, "etiqueta := \"http: n := 2; ");
  EXPECT_EQ(mensajeDe(ev, cortado), "Error ... comilla abierta pero no cerrada!( \"http: n := 2");

  EXPECT_THROW(TEvaluadorExpresionesSimples::LeerArchivoDeSentencias(kFix + "no_existe.txt"),
               std::runtime_error);
}

TEST(EvaluadorSimple, NombresDesconocidosComoError) {
  TEvaluadorExpresionesSimples ev(true);
  // Runs before the option is switched on, since with it on the second statement would be
  // rejected.
  ev.EvaluarSentencias("w := 4; mencionada + 1");  // "mencionada" exists but never got a value
  ev.nombresDesconocidosSonError = true;

  struct Caso {
    const char* texto;
    const char* nombre;
  };
  // A name counts as known only once a value has been assigned before its use. In "y := y + 1" the
  // right side reads y too early, and in "a := b; b := 1" the later assignment comes too late to
  // help.
  const Caso malos[] = {
      {"si", "si"},           {"1.5 + pi", "pi"},          {"mencionada", "mencionada"},
      {"y := y + 1", "y"},    {"sin(ángulo) * 2", "ángulo"}, {"a := b; b := 1", "b"},
      {"w * 2; Tw", "Tw"},
  };
  for (const auto& c : malos) {
    // Catches the specific type because its fields are checked too: nombre is the offending word
    // and texto the whole text passed in, not just the failing statement. Another exception type
    // would escape and fail the test.
    try {
      ev.EvaluarSentencias(c.texto);
      ADD_FAILURE() << "sin error: " << c.texto;
    } catch (const ENombreDesconocido& e) {
      EXPECT_EQ(e.nombre, c.nombre) << c.texto;
      EXPECT_EQ(e.texto, c.texto);
      EXPECT_NE(std::string(e.what()).find(std::string("\"") + c.nombre + "\""), std::string::npos);
    }
  }
  // Names of a rejected statement are not left behind as variables.
  EXPECT_EQ(ev.BuscarVariable("si"), nullptr);
  EXPECT_EQ(ev.BuscarVariable("pi"), nullptr);

  // Assigned variables, assignment targets, functions and numbers are accepted.
  EXPECT_DOUBLE_EQ(evalF(ev, "w * 2"), 8.0);
  EXPECT_DOUBLE_EQ(evalF(ev, "x := 3; z := x * w; z + sin(0)"), 12.0);
  // An assignment inside a group counts for what stands to its right, so q is already known as the
  // second factor: 2 * 2.
  EXPECT_DOUBLE_EQ(evalF(ev, "(q := 2) * q"), 4.0);
  // While compiling, m is accepted in the second statement because the first assigns it, although
  // nothing has run yet. A separate text that reads n has to wait until the list is evaluated.
  auto lst = ev.Compilar("m := 1; n := m + 1");
  EXPECT_EQ(lst->items.size(), 2u);
  EXPECT_THROW(ev.EvaluarSentencias("n"), ENombreDesconocido);  // compiled, not yet run
  lst->Evaluar();
  EXPECT_DOUBLE_EQ(evalF(ev, "n"), 2.0);
  ev.variables.push_back(std::make_shared<TVar>("externa"));
  // A value set directly on the variable counts as an assignment, so the name is accepted
  // afterwards.
  ev.BuscarVariable("externa")->SetFloat(1.5);
  EXPECT_DOUBLE_EQ(evalF(ev, "externa"), 1.5);
  // Missing functions keep their own message.
  EXPECT_EQ(mensajeDe(ev, "nada + foo(1)"),
            "No se encuentra: \"foo\" en los catálogos de funciones.");
  // The text fails because of the missing function, yet the new name in front of it is withdrawn
  // as well.
  EXPECT_EQ(ev.BuscarVariable("nada"), nullptr);

  // Without the option the same word is a variable worth 0.
  ev.nombresDesconocidosSonError = false;
  bool b = true;
  ASSERT_TRUE(ev.EvaluarBool("si", b));
  EXPECT_FALSE(b);
  EXPECT_NE(ev.BuscarVariable("si"), nullptr);
}

}  // namespace

namespace {

TEST(EvaluadorSimple, AsignacionEncadenadaEvaluaCadaArgumentoUnaVez) {
  TEvaluadorExpresionesSimples ev(true);
  int llamadas = 0;
  ev.RegistrarFuncion(std::make_shared<TFunc_F_F_OfObject>("cuenta", [&llamadas](NReal v) {
    ++llamadas;
    return v;
  }));
  // The leftmost group sits under ten assignments.
  std::string texto = "(x := cuenta(7))";
  // Builds "(x := cuenta(7)) := 0 := 1 ... := 9". If every assignment evaluated its first argument
  // twice, the calls would double at each level and cuenta would run 1024 times instead of once.
  for (int k = 0; k < 10; ++k) texto += " := " + std::to_string(k);
  EXPECT_DOUBLE_EQ(evalF(ev, texto), 9.0);
  EXPECT_EQ(llamadas, 1);
  // The outer assignments don't reach x: it keeps the 7 of the inner one, while the text as a
  // whole is worth 9.
  EXPECT_DOUBLE_EQ(ev.BuscarVariable("x")->AsFloat(), 7.0);

  // A long chain of assignments of a variable to itself.
  std::string cadena = "a";
  // With sixty levels, any doubling per level would need about 2^60 evaluations and the test would
  // never end.
  for (int k = 0; k < 60; ++k) cadena += ":=a";
  EXPECT_DOUBLE_EQ(evalF(ev, cadena + ":=1.5"), 1.5);
  llamadas = 0;
  auto lst = ev.Compilar("y := z := cuenta(2)");
  lst->Evaluar();
  EXPECT_EQ(llamadas, 1);
}

TEST(EvaluadorSimple, AnidamientoAcotado) {
  const std::string kMensaje = "Expresión demasiado anidada (más de 500 niveles) en el texto: \"";
  auto repetir = [](const std::string& s, size_t n) {
    std::string r;
    for (size_t k = 0; k < n; ++k) r += s;
    return r;
  };
  struct Caso {
    std::string texto;
    const char* que;
  };
  // Depth can come from different places: signs, groups and call arguments nest visibly, while
  // chains such as "1 + 1 + 1" look flat but group from the left into a tree as deep as the chain
  // is long. Some cases lie just over the limit of 500, others far beyond it.
  const Caso profundos[] = {
      {repetir("-", 40000) + "1", "signos"},
      {repetir("(", 20000) + "1" + repetir(")", 20000), "paréntesis"},
      {repetir("sin(", 5000) + "0" + repetir(")", 5000), "llamadas"},
      {"1" + repetir(" + 1", 100000), "cadena de sumas"},
      {"2" + repetir("^2", 600), "cadena de potencias"},
      {"x" + repetir(":=x", 600) + ":=1", "cadena de asignaciones"},
      {repetir("(1+", 3000) + "1" + repetir(")", 3000), "sumas anidadas"},
  };
  TEvaluadorExpresionesSimples ev(true);
  for (const auto& c : profundos) {
    // Labels a failure with the short name of the case, as the texts run to hundreds of thousands
    // of characters.
    SCOPED_TRACE(c.que);
    const std::string m = mensajeDe(ev, c.texto);
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix without scanning the message.
    EXPECT_EQ(m.rfind(kMensaje, 0), 0u) << m.substr(0, 200);
    // The text is named, cut to its first 255 characters.
    EXPECT_EQ(m, kMensaje + c.texto.substr(0, 255) + "...\"");
  }
  // Unclosed groups keep their own message however deep they are.
  EXPECT_EQ(mensajeDe(ev, repetir("(", 20000) + "1"), "Falta cerrar paréntesis");

  // Up to the bound every form works.
  NReal x = 0;
  // 499 signs and the constant below them make 500 levels, the deepest allowed. The count is odd,
  // so the result is negative.
  ASSERT_TRUE(ev.EvaluarFloat(repetir("-", 499) + "1", x));
  EXPECT_DOUBLE_EQ(x, -1.0);
  ASSERT_TRUE(ev.EvaluarFloat(repetir("(", 500) + "3" + repetir(")", 500), x));
  EXPECT_DOUBLE_EQ(x, 3.0);
  ASSERT_TRUE(ev.EvaluarFloat(repetir("(1+", 498) + "1" + repetir(")", 498), x));
  EXPECT_DOUBLE_EQ(x, 499.0);
  ASSERT_TRUE(ev.EvaluarFloat("0" + repetir(" + 1", 499), x));
  EXPECT_DOUBLE_EQ(x, 499.0);
  // A long flat text of statements is not a deep one.
  ASSERT_TRUE(ev.EvaluarFloat(repetir("s := 1 + 2 * 3; ", 20000) + "s", x));
  // Depth is measured per statement, so 20000 shallow ones pass, each giving 1 + 6 = 7.
  EXPECT_DOUBLE_EQ(x, 7.0);
}

TEST(EvaluadorSimple, VariablesIndexadasSiguenALaLista) {
  TEvaluadorExpresionesSimples ev(true);
  std::string texto;
  // Each of these names is new. Looking each one up by walking the list would take over a billion
  // comparisons, so this also guards the cost of lookups.
  for (int k = 0; k < 50000; ++k) texto += "v" + std::to_string(k) + " := " + std::to_string(k) + "; ";
  EXPECT_DOUBLE_EQ(evalF(ev, texto + "v49999 + v7"), 50006.0);
  ASSERT_EQ(ev.variables.size(), 50000u);
  EXPECT_EQ(ev.BuscarVariable("v123")->AsInt(), 123);

  // The list belongs to whoever uses the evaluator: what is added, cut or replaced there is seen.
  ev.variables.push_back(std::make_shared<TVar>("v7"));  // a second "v7": the first one counts
  ev.variables.push_back(std::make_shared<TVar>("nueva"));
  ev.variables.back()->SetFloat(2.5);
  // 2.5 * 2 + 7 = 12. Had the second "v7" been used, it would have added 0 and given 5.
  EXPECT_DOUBLE_EQ(evalF(ev, "nueva * 2 + v7"), 12.0);
  ev.variables.resize(10);
  EXPECT_EQ(ev.BuscarVariable("nueva"), nullptr);
  EXPECT_EQ(ev.BuscarVariable("v123"), nullptr);
  EXPECT_NE(ev.BuscarVariable("v9"), nullptr);
  // Replacing an entry leaves the size of the list unchanged, so the size alone can't tell a
  // lookup that its index is out of date.
  ev.variables[9] = std::make_shared<TVar>("otra");
  EXPECT_EQ(ev.BuscarVariable("v9"), nullptr);
  EXPECT_EQ(ev.BuscarVariable("otra"), ev.variables[9].get());

  // A rejected statement leaves none of its new names, and later names index from there.
  ev.nombresDesconocidosSonError = true;
  // The list must be back at its ten entries after the rejection. If w1 or w2 stayed behind, or
  // the index still pointed at their places, the next statement could not add w2 properly at the
  // end.
  EXPECT_THROW(ev.EvaluarSentencias("w2 := w1 * desconocido"), ENombreDesconocido);
  EXPECT_EQ(ev.BuscarVariable("w1"), nullptr);
  EXPECT_EQ(ev.BuscarVariable("w2"), nullptr);
  EXPECT_EQ(ev.variables.size(), 10u);
  EXPECT_DOUBLE_EQ(evalF(ev, "w2 := 4; w2 + 1"), 5.0);
  EXPECT_EQ(ev.variables.back()->nombre, "w2");
}

TEST(EvaluadorSimple, GruposYLlamadasMezclados) {
  struct Caso {
    const char* texto;
    NReal valor;
  };
  // The first case nests groups inside call arguments: 1 + 1 = 2 and 2 * 1.5 = 3, so pow(2, 3) =
  // 8. In the fourth, pow(4, 1) - 1 = 3.
  const Caso casos[] = {
      {"pow((1 + 1), (2 * (1 + 0.5)))", 8},  {"((2))*((3))", 6},  {"-(-(-(2)))", -2},
      {"pow(pow(2, 2), pow(1, 5)) - (1)", 3}, {"sin(  (0) ) + 1", 1},
  };
  TEvaluadorExpresionesSimples ev(true);
  for (const auto& c : casos) EXPECT_DOUBLE_EQ(evalF(ev, c.texto), c.valor) << c.texto;
  // The first two cases differ only in which opening is left over, since a ")" closes the
  // innermost one. A comma separates arguments only directly inside a call; in a plain group or
  // outside it is looked up as an operator. When a text holds two errors, as in the last case, the
  // one further left is reported.
  const std::pair<const char*, const char*> errores[] = {
      {"pow(1, (2)", "Falta cerrar paréntesis en Func:"},
      {"(pow(1, 2)", "Falta cerrar paréntesis"},
      {"pow(1 2, 3)", "Falta un operando después de \"2\""},
      {"pow(1, 2 +)", "Falta un operando después de \"+\""},
      {"pow(1,)", "Falta un argumento en la llamada a: pow"},
      {"pow(-, 1)", "Falta un operando después de \"-\""},
      {"(1 +)", "Falta un operando después de \"+\""},
      {"(1, 2)", "No se encuentra: \",\" en el catálogo de operadores."},
      {"1 , 2", "No se encuentra: \",\" en el catálogo de operadores."},
      {"(1)) 2", "No se encuentra: \")\" en el catálogo de operadores."},
      {"foo(1) + (2", "No se encuentra: \"foo\" en los catálogos de funciones."},
  };
  for (const auto& [texto, mensaje] : errores) EXPECT_EQ(mensajeDe(ev, texto), mensaje) << texto;
}

}  // namespace
