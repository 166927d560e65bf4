/*
 * Checks the expression evaluator through two entry points. EvaluarStrANumero returns the value or
 * throws EConvertError; with TMathParser the caller sets texto, calls Analizar and then reads
 * valor and the error fields. Tables of texts fix the accepted grammar, and further tests cover
 * error codes, stack depth, reuse and text length.
 */
#include "numerics/uevaluador.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct Aceptado {
  const char* texto;
  double valor;
};

// Parses t and returns the parser, so tests can look at codigoError and errorMatematico.
TMathParser analizar(const std::string& t) {
  TMathParser p;
  p.texto = t;
  p.Analizar();
  return p;
}

std::string anidar(int pares) {
  std::string s;
  for (int i = 0; i < pares; ++i) s += '(';
  s += "1+2";
  for (int i = 0; i < pares; ++i) s += ')';
  return s;
}

}  // namespace

TEST(EvaluarStrANumero, AcceptedTexts) {
  // ROUND sends halves to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. 1E-400 underflows
  // quietly to 0, whereas 1E400 is among the rejected texts.
  const Aceptado casos[] = {
      {"3", 3.0},          {"2*1.5", 3.0},         {"1+2*3", 7.0},        {"(1+2)*3", 9.0},
      {"1-2-3", -4.0},     {"3*-2", -6.0},         {".5", 0.5},           {".5+1", 1.5},
      {"5.", 5.0},         {"  8 / 2 / 2 ", 2.0},  {"-3+1", -2.0},        {"2^-2", 0.25},
      {"1.5E3", 1500.0},   {"1.5e+3", 1500.0},     {"25e-1", 2.5},        {"sqrt(16)", 4.0},
      {"Sqrt(16)", 4.0},   {"ROUND(2.5)", 2.0},    {"ROUND(3.5)", 4.0},   {"ROUND(-2.5)", -2.0},
      {"TRUNC(-2.7)", -2.0}, {"abs(-3)", 3.0},     {"sqr(-3)", 9.0},      {"-sqr(2)", -4.0},
      {"exp(0)", 1.0},     {"ln(1)", 0.0},         {"cos(0)", 1.0},       {"sin(0)*4", 0.0},
      {"4*atan(1)", 3.141592653589793},            {"1E-400", 0.0},
  };
  for (const auto& c : casos) EXPECT_EQ(EvaluarStrANumero(c.texto), c.valor) << c.texto;
}

TEST(EvaluarStrANumero, PowerGroupsRightThroughExpAndLn) {
  EXPECT_NEAR(EvaluarStrANumero("2^3"), 8.0, 1e-14);
  EXPECT_NEAR(EvaluarStrANumero("2^3^2"), 512.0, 1e-11);  // 2^(3^2), not (2^3)^2
  EXPECT_EQ(EvaluarStrANumero("2^3"), std::exp(3 * std::log(2.0)));
}

TEST(EvaluarStrANumero, RejectedTextsNameTheText) {
  // Powers go through the logarithm of the base, so 0^2 fails, and so does -2^2, where the minus
  // belongs to the base. 2^2^2^2^2 groups to 2^65536, beyond the range of a double.
  const char* casos[] = {
      "-2^2", "0^2", "1/0", "LN(0)", "SQRT(-1)", "ROUND(2e9)", "TRUNC(-1e10)", "EXP(11357)",
      "2E00003", "--2", "2^2^2^2^2", "", "   ", "2 3", "(1", "x+1", "1\t+2", "2E", "1..2",
      ".", "1,5", "1+", "sqrt 4", "SQRTX(4)", "2)", "1+!", "!", "EXP(800)", "10^400", "1E400",
  };
  for (const char* t : casos) {
    try {
      EvaluarStrANumero(t);
      ADD_FAILURE() << "accepted: " << t;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.what(), "Error: no se puede evaluar \"" + std::string(t) + "\" a un número real");
    }
  }
}

TEST(TMathParser, SyntaxErrorCodes) {
  struct Caso {
    const char* texto;
    int codigo;
  };
  // Code 3 means an operand was expected, 4 that text follows a complete expression, 5 that a
  // function name lacks its opening parenthesis, and 6 that a closing one is missing.
  const Caso casos[] = {
      {"", 3}, {"--2", 3}, {"2 3", 4}, {"(1", 6}, {"sqrt 4", 5}, {"1+x", 3}, {"sqrt(1 2)", 6}, {"2)", 4},
  };
  for (const auto& c : casos) {
    auto p = analizar(c.texto);
    EXPECT_TRUE(p.hayError) << c.texto;
    EXPECT_EQ(p.codigoError, c.codigo) << c.texto;
    EXPECT_EQ(p.valor, 0.0);
  }
}

TEST(TMathParser, MathErrorStillChecksTheRestOfTheText) {
  // A division by zero sets errorMatematico and hayError but leaves codigoError at 0. Parsing goes
  // on, so the stray 2 in the second text still yields code 4.
  auto p = analizar("1/0 + 2");
  EXPECT_TRUE(p.errorMatematico);
  EXPECT_EQ(p.codigoError, 0);
  EXPECT_TRUE(p.hayError);

  p = analizar("1/0 2");
  EXPECT_TRUE(p.errorMatematico);
  EXPECT_EQ(p.codigoError, 4);
}

TEST(TMathParser, StackHoldsFifteenRecords) {
  // A pending "1+(" takes more stack than a bare parenthesis: three of them fit and four give code
  // 1, while eleven bare pairs fit and twelve do not.
  EXPECT_FALSE(analizar("1+(1+(1+(1+2)))").hayError);
  auto p = analizar("1+(1+(1+(1+(1+2))))");
  EXPECT_EQ(p.codigoError, 1);

  EXPECT_EQ(EvaluarStrANumero(anidar(11)), 3.0);
  EXPECT_EQ(analizar(anidar(12)).codigoError, 1);
}

TEST(TMathParser, ParserIsReusable) {
  TMathParser p;
  p.texto = "1+";
  p.Analizar();
  EXPECT_TRUE(p.hayError);
  // Analizar must clear the error state left by the previous text.
  p.texto = "1+1";
  p.Analizar();
  EXPECT_FALSE(p.hayError);
  EXPECT_EQ(p.valor, 2.0);
}

TEST(TMathParser, TextsBeyondSixteenBitPositionsAreRejected) {
  std::string blancos(65533, ' ');
  EXPECT_EQ(EvaluarStrANumero(blancos + "1"), 1.0);  // 65534 characters
  // One more digit makes 65535 characters, which is refused although 12 is a valid number.
  EXPECT_TRUE(analizar(blancos + "12").hayError);
}
