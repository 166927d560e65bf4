// Arithmetic expression parser: a table-driven shift-reduce parser that evaluates while it parses.
// Numbers, + - * / ^, unary minus, parentheses and ten named functions; no variables.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "numerics/xmatdefs.h"

// A text that does not convert to a number.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Token kinds of the arithmetic parser, scoped so that they do not clash with the simple evaluator's.
struct TMathParserTokens {
  enum TTipoToken : uint8_t {
  tokSuma = 0,
  tokResta = 1,
  tokProducto = 2,
  tokCociente = 3,
  tokPotencia = 4,
  tokAbre = 5,
  tokCierra = 6,
  tokNumero = 7,
  tokFuncion = 8,
  tokFin = 9,
  tokInvalido = 10,
  tokError = 11,
  };
};

struct TRegistroToken {
  uint8_t estado = 0;
  NReal valor = 0.0;
  char funcion[6] = {};  // upper-case function name of a function token
};

class TMathParser : public TMathParserTokens {
 public:
  TMathParser() = default;
  virtual ~TMathParser() = default;

  // Parses `texto`; sets hayError and valor.
  void Analizar();

  std::string texto;
  TRegistroToken tokenActual;
  TRegistroToken pila[16];  // records 1..15; element 0 unused
  bool errorMatematico = false;
  uint8_t tope = 0;
  uint8_t codigoError = 0;  // 1 stack full, 3 operand expected, 4 operator or end, 5 "(" after a function,
                            // 6 operator or ")"
  uint16_t largoToken = 0;
  TTipoToken tipoToken = tokFin;
  uint16_t posicion = 1;  // 1-based position of the next character to scan
  bool hayError = false;
  NReal valor = 0.0;

 private:
  void SiguienteToken();
  void Desplazar(uint8_t estado);
  void Reducir(int regla);
  uint8_t GotoState(uint8_t produccion) const;
  void Error(uint8_t codigo);
};

// Value of the text s; raises EConvertError "Error: no se puede evaluar \"s\" a un número real".
NReal EvaluarStrANumero(const std::string& s);
