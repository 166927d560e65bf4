/*
 * Evaluates an arithmetic text in one pass with a shift-reduce parser that calculates while it
 * reduces. Analizar picks an action from the state on top of pila and the look-ahead token:
 * Desplazar pushes that token and reads the next, while Reducir replaces a finished group by its
 * value and takes the new state from GotoState. A syntax error sets codigoError and ends the loop;
 * a failed calculation sets errorMatematico and parsing goes on with 0, so a later syntax error is
 * still found. EvaluarStrANumero turns either kind into an exception.
 */
#include "numerics/uevaluador.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Counts the start entry too. Twelve nested parentheses around a number fit (1 + 12 + the number +
// one closing parenthesis = 15); thirteen end in error 1.
constexpr uint8_t kMaxPila = 15;
// Checked before std::exp is called. Values inside the limit can still overflow a double, which
// the isfinite test in Reducir catches, or underflow to 0, which is accepted.
constexpr NReal kLimiteExp = 11356.0;

// Names are matched whole, so SQR and SQRT cannot be confused. A new entry must fit
// tokenActual.funcion with its terminating zero and needs a branch in evaluarFuncion, or its use
// counts as a math error.
const char* const kFunciones[] = {"ABS", "ATAN", "COS", "EXP", "LN", "ROUND", "SIN", "SQRT", "SQR", "TRUNC"};

bool esDigito(char c) { return c >= '0' && c <= '9'; }
bool esLetra(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char mayuscula(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Decides, for a well-formed number text that does not fit a double, whether it is too large (true)
// or too small (false), from its decimal magnitude.
bool excedeRango(const std::string& t) {
  size_t posE = t.find_first_of("Ee");
  std::string mant = t.substr(0, posE);
  long exp10 = 0;
  if (posE != std::string::npos) exp10 = std::strtol(t.c_str() + posE + 1, nullptr, 10);
  long digitosEnteros = 0;
  long cerosFraccion = 0;
  bool enFraccion = false, significativo = false;
  for (char c : mant) {
    if (c == '.') {
      enFraccion = true;
    } else if (!enFraccion) {
      if (c != '0') significativo = true;
      if (significativo) ++digitosEnteros;
    } else if (!significativo) {
      if (c != '0') break;
      ++cerosFraccion;
    }
  }
  // 1E400 gives 1 + 400 = 401, too large; 0.001E-400 gives -2 - 400 = -402, too small. A rough
  // magnitude is enough because just numbers already known to be out of range get here.
  long magnitud = (digitosEnteros > 0 ? digitosEnteros : -cerosFraccion) + exp10;
  return magnitud > 0;
}

// x^F computed as exp(F ln x); false on a domain or range error.
bool potencia(NReal base, NReal expo, NReal& res) {
  // The logarithm needs a positive base, so 0^2 is refused as well as a negative base with a whole
  // exponent.
  if (base <= 0.0) return false;
  NReal t = expo * std::log(base);
  if (t < -kLimiteExp || t > kLimiteExp) return false;
  res = std::exp(t);
  return true;
}

NReal redondearParEnEmpate(NReal x) {
  NReal r = std::floor(x);
  NReal d = x - r;
  if (d > 0.5) return r + 1.0;
  if (d < 0.5) return r;
  // A tie goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5, whose floor is -3, gives
  // -2.
  return std::fmod(r, 2.0) == 0.0 ? r : r + 1.0;
}

// Value of a named function; false on a math error.
bool evaluarFuncion(const char* nombre, NReal x, NReal& res) {
  if (std::strcmp(nombre, "ABS") == 0) {
    res = std::fabs(x);
  } else if (std::strcmp(nombre, "ATAN") == 0) {
    res = std::atan(x);
  } else if (std::strcmp(nombre, "COS") == 0) {
    if (x < -9e18 || x > 9e18) return false;
    res = std::cos(x);
  } else if (std::strcmp(nombre, "EXP") == 0) {
    if (x < -kLimiteExp || x > kLimiteExp) return false;
    res = std::exp(x);
  } else if (std::strcmp(nombre, "LN") == 0) {
    if (x <= 0.0) return false;
    res = std::log(x);
  } else if (std::strcmp(nombre, "ROUND") == 0) {
    if (x < -1e9 || x > 1e9) return false;
    res = redondearParEnEmpate(x);
  } else if (std::strcmp(nombre, "SIN") == 0) {
    if (x < -9e18 || x > 9e18) return false;
    res = std::sin(x);
  } else if (std::strcmp(nombre, "SQRT") == 0) {
    if (x < 0.0) return false;
    res = std::sqrt(x);
  } else if (std::strcmp(nombre, "SQR") == 0) {
    res = x * x;
  } else if (std::strcmp(nombre, "TRUNC") == 0) {
    if (x < -1e9 || x > 1e9) return false;
    res = std::trunc(x);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void TMathParser::SiguienteToken() {
  const size_t n = texto.size();
  while (posicion <= n && texto[posicion - 1] == ' ') ++posicion;
  // Stays 0 for the end of the text and for rejected tokens, which leave posicion on their first
  // character; Error relies on this when it steps back.
  largoToken = 0;
  if (posicion > n) {
    tipoToken = tokFin;
    return;
  }
  const size_t ini = posicion - 1;
  const char c = mayuscula(texto[ini]);
  if (c == '!') {
    tipoToken = tokError;
    return;
  }

  if (esDigito(c) || c == '.') {
    size_t i = ini;
    bool punto = false;
    int digitos = 0;
    while (i < n) {
      if (esDigito(texto[i])) {
        ++digitos;
      } else if (texto[i] == '.' && !punto) {
        punto = true;
      } else {
        break;
      }
      ++i;
    }
    if (digitos == 0) {
      tipoToken = tokInvalido;
      return;
    }
    if (i < n && (texto[i] == 'E' || texto[i] == 'e')) {
      ++i;
      if (i < n && (texto[i] == '+' || texto[i] == '-')) ++i;
      // At most four exponent digits are taken. A fifth becomes the start of another number, which
      // the parser then rejects as a syntax error.
      for (int k = 0; k < 4 && i < n && esDigito(texto[i]); ++k) ++i;
    }
    std::string num = texto.substr(ini, i - ini);
    if (num[0] == '.') num.insert(num.begin(), '0');
    NReal v = 0.0;
    auto r = std::from_chars(num.data(), num.data() + num.size(), v);
    if (r.ptr != num.data() + num.size() || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) {
      tipoToken = tokInvalido;  // malformed number, such as 2E
      return;
    }
    // from_chars leaves v untouched here and does not say which end of the range was passed, so
    // excedeRango decides: 1E400 is a math error, 1E-400 becomes 0.
    if (r.ec == std::errc::result_out_of_range) {
      if (excedeRango(num))
        errorMatematico = true;
      v = 0.0;
    }
    tipoToken = tokNumero;
    tokenActual.valor = v;
    largoToken = static_cast<uint16_t>(i - ini);
    posicion = static_cast<uint16_t>(i + 1);
    return;
  }

  if (esLetra(c)) {
    size_t i = ini;
    std::string nombre;
    while (i < n && (esLetra(texto[i]) || esDigito(texto[i]) || texto[i] == '_')) nombre += mayuscula(texto[i++]);
    for (const char* f : kFunciones) {
      if (nombre == f) {
        tipoToken = tokFuncion;
        // Clearing first removes the tail of a longer earlier name: SIN copied over ROUND would
        // otherwise read SINND and match no branch in evaluarFuncion.
        std::memset(tokenActual.funcion, 0, sizeof tokenActual.funcion);
        std::memcpy(tokenActual.funcion, f, std::strlen(f));
        largoToken = static_cast<uint16_t>(i - ini);
        posicion = static_cast<uint16_t>(i + 1);
        return;
      }
    }
    tipoToken = tokInvalido;
    return;
  }

  switch (c) {
    case '(': tipoToken = tokAbre; break;
    case ')': tipoToken = tokCierra; break;
    case '*': tipoToken = tokProducto; break;
    case '+': tipoToken = tokSuma; break;
    case '-': tipoToken = tokResta; break;
    case '/': tipoToken = tokCociente; break;
    case '^': tipoToken = tokPotencia; break;
    default: tipoToken = tokInvalido; return;
  }
  largoToken = 1;
  ++posicion;
}

void TMathParser::Error(uint8_t codigo) {
  codigoError = codigo;
  // The look-ahead has already been consumed, so stepping back by its length makes posicion point
  // at its first character: for "2)" it goes from 3 to 2.
  posicion = static_cast<uint16_t>(posicion - largoToken);
}

void TMathParser::Desplazar(uint8_t estado) {
  // Tested here and not in Reducir, where each rule pops at least one entry before pushing its
  // result.
  if (tope == kMaxPila) {
    Error(1);
    return;
  }
  tokenActual.estado = estado;
  pila[++tope] = tokenActual;
  SiguienteToken();
}

uint8_t TMathParser::GotoState(uint8_t produccion) const {
  // The caller has already popped the reduced group, so this is the state that was waiting for it.
  // In 2+3, the 3 reduced to a T uncovers state 12 and leads to 21, where a following * can still
  // be shifted before the sum is made.
  const uint8_t e = pila[tope].estado;
  switch (produccion) {
    case 1:  // E
      if (e == 0) return 1;
      if (e == 9) return 19;
      if (e == 20) return 28;
      break;
    case 2:  // T
      if (e == 0 || e == 9 || e == 20) return 2;
      if (e == 12) return 21;
      if (e == 13) return 22;
      break;
    case 3:  // F
      if (e == 0 || e == 9 || e == 12 || e == 13 || e == 20) return 3;
      if (e == 14) return 23;
      if (e == 15) return 24;
      if (e == 16) return 25;
      break;
    case 4:  // S
      if (e == 0 || e == 9 || (e >= 12 && e <= 16) || e == 20) return 4;
      break;
    case 5:  // U
      if (e == 0 || e == 9 || (e >= 12 && e <= 16) || e == 20) return 6;
      if (e == 5) return 17;
      break;
    case 6:  // P
      if (e == 0 || e == 5 || e == 9 || (e >= 12 && e <= 16) || e == 20) return 8;
      break;
  }
  throw std::logic_error("uevaluador.GotoState INDEFINIDO" + std::to_string(produccion));
}

void TMathParser::Reducir(int regla) {
  NReal v = 0.0;
  uint8_t produccion = 0;
  // Counts down from the top, so in a binary rule 2 is the left operand, 1 the operator and 0 the
  // right operand. Read the values before lowering tope, or the offsets shift.
  auto operando = [this](int desdeTope) { return pila[tope - desdeTope].valor; };
  switch (regla) {
    case 1:
      v = operando(2) + operando(0);
      tope -= 3;
      produccion = 1;
      break;
    case 2:
      v = operando(2) - operando(0);
      tope -= 3;
      produccion = 1;
      break;
    case 3:
    case 6:
    case 8:
    case 10:
    case 12:
    case 15:
      // Rules with a single symbol carry the value up one precedence level unchanged; the
      // production number alone differs.
      v = operando(0);
      tope -= 1;
      produccion = regla == 3 ? 1 : regla == 6 ? 2 : regla == 8 ? 3 : regla == 10 ? 4 : regla == 12 ? 5 : 6;
      break;
    case 4:
      v = operando(2) * operando(0);
      tope -= 3;
      produccion = 2;
      break;
    case 5:
      if (operando(0) == 0.0)
        errorMatematico = true;
      else
        v = operando(2) / operando(0);
      tope -= 3;
      produccion = 2;
      break;
    case 7:
      // The sign is applied before the power, so -2^2 arrives with base -2 and ends as a math
      // error.
      if (!potencia(operando(2), operando(0), v)) errorMatematico = true;
      tope -= 3;
      produccion = 3;
      break;
    case 9:
      v = -operando(0);
      tope -= 2;
      produccion = 4;
      break;
    case 14:
      v = operando(1);
      tope -= 3;
      produccion = 6;
      break;
    case 16:
      // The stack holds name, opening parenthesis, argument and closing parenthesis, which puts
      // the name three below the top.
      if (!evaluarFuncion(pila[tope - 3].funcion, operando(1), v)) errorMatematico = true;
      tope -= 4;
      produccion = 6;
      break;
    default:
      throw std::logic_error("Invalid reduction");
  }
  // Overflow inside the checked limits (EXP(800), 10^400) counts as a math error.
  if (!std::isfinite(v)) {
    errorMatematico = true;
    v = 0.0;
  }
  // tokenActual also carries the look-ahead, but nothing needed is lost: the states entered after
  // a reduction shift operators or a closing parenthesis, whose valor is not read.
  tokenActual.valor = v;
  tokenActual.estado = GotoState(produccion);
  pila[++tope] = tokenActual;
}

void TMathParser::Analizar() {
  if (texto.size() > 65534) {  // positions are 16-bit (one past the end must fit)
    codigoError = 4;
    hayError = true;
    valor = 0.0;
    return;
  }
  posicion = 1;
  tope = 0;
  codigoError = 0;
  errorMatematico = false;
  // The fresh token becomes the bottom entry; its estado has to be 0, the start state from which
  // GotoState finds the way to acceptance.
  tokenActual = TRegistroToken{};
  pila[++tope] = tokenActual;
  SiguienteToken();

  bool aceptado = false;
  while (!aceptado && codigoError == 0) {
    switch (pila[tope].estado) {
      // These states wait for an operand: at the start, after an opening parenthesis, or after a
      // binary operator. A minus is accepted here as a sign, so 2*-3 is valid.
      case 0:
      case 9:
      case 12:
      case 13:
      case 14:
      case 15:
      case 16:
      case 20:
        switch (tipoToken) {
          case tokNumero: Desplazar(10); break;
          case tokFuncion: Desplazar(11); break;
          case tokResta: Desplazar(5); break;
          case tokAbre: Desplazar(9); break;
          // A ! in operand position ends the parse at once as a math error; after a complete
          // operand, as in 2!, it is a syntax error instead.
          case tokError:
            errorMatematico = true;
            aceptado = true;
            break;
          default: Error(3);
        }
        break;
      case 1:
        if (tipoToken == tokFin)
          aceptado = true;
        else if (tipoToken == tokSuma)
          Desplazar(12);
        else if (tipoToken == tokResta)
          Desplazar(13);
        else
          Error(4);
        break;
      case 2:
        // Shifting * and / before the term becomes a sum operand gives them precedence over + and
        // -. Chains group to the left: 8/4/2 is 1.
        if (tipoToken == tokProducto)
          Desplazar(14);
        else if (tipoToken == tokCociente)
          Desplazar(15);
        else
          Reducir(3);
        break;
      case 3: Reducir(6); break;
      case 4:
        // Shifting a further ^ before reducing groups powers to the right: 2^3^2 is 2^9, not 8^2.
        if (tipoToken == tokPotencia)
          Desplazar(16);
        else
          Reducir(8);
        break;
      case 5:
        // A second minus is not accepted after a sign, so --2 gives error 3 while -(-2) is valid.
        if (tipoToken == tokNumero)
          Desplazar(10);
        else if (tipoToken == tokFuncion)
          Desplazar(11);
        else if (tipoToken == tokAbre)
          Desplazar(9);
        else
          Error(3);
        break;
      case 6: Reducir(10); break;
      case 8: Reducir(12); break;
      case 10: Reducir(15); break;
      case 11:
        if (tipoToken == tokAbre)
          Desplazar(20);
        else
          Error(5);
        break;
      case 17: Reducir(9); break;
      case 19:
      case 28:
        if (tipoToken == tokSuma)
          Desplazar(12);
        else if (tipoToken == tokResta)
          Desplazar(13);
        else if (tipoToken == tokCierra)
          Desplazar(pila[tope].estado == 19 ? 27 : 29);
        else
          Error(6);
        break;
      case 21:
      case 22:
        if (tipoToken == tokProducto)
          Desplazar(14);
        else if (tipoToken == tokCociente)
          Desplazar(15);
        else
          Reducir(pila[tope].estado == 21 ? 1 : 2);
        break;
      case 23: Reducir(4); break;
      case 24: Reducir(5); break;
      case 25: Reducir(7); break;
      case 27: Reducir(14); break;
      case 29: Reducir(16); break;
      default: throw std::logic_error("Bad token state");
    }
  }
  hayError = errorMatematico || codigoError != 0;
  // On acceptance the top entry is the whole expression in state 1; after an error the stack may
  // hold a partial value, so 0 is returned instead.
  valor = hayError ? 0.0 : pila[tope].valor;
}

NReal EvaluarStrANumero(const std::string& s) {
  TMathParser p;
  p.texto = s;
  p.Analizar();
  // Text made up of spaces alone also throws, because the start state finds the end where it needs
  // an operand.
  if (p.hayError) throw EConvertError("Error: no se puede evaluar \"" + s + "\" a un número real");
  return p.valor;
}
