/*
 * Turns text such as "a := 2; a * 3" into expression trees and evaluates them. Each statement is
 * cut into tokens, operando and expresion consume them from the front of the list while building
 * shared nodes, and nodes for operators and calls point to definitions found by name in the
 * evaluator's catalogues. A variable is one node in the evaluator's list, shared by the trees that
 * mention it, so a value assigned by one statement is seen by the next. marcarCierres must run on
 * a token list before it is parsed, because the parser relies on its marks and counters.
 */
#include "model/uparseadorsupersimple.h"

#include "model/ufechas.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string_view>

namespace {

// Limit in bytes for string values and for the texts of a definition; longer ones are cut, not
// refused.
constexpr size_t kMaxLargoTexto = 255;

// The cast matters where char is signed: bytes from 128 up, as in UTF-8 accented letters, would
// otherwise be negative and count as blanks.
bool esBlanco(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view trimVista(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && esBlanco(s[a])) ++a;
  while (b > a && esBlanco(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// Characters that end a word. Letters, digits, "." and bytes from 128 up are not among them, so
// they can form part of names.
bool esSeparador(char c) {
  if (static_cast<unsigned char>(c) < 32 || c == ' ') return true;
  switch (c) {
    case '%': case '(': case ')': case '*': case '+': case ',': case '-': case '/': case ':':
    case ';': case '<': case '=': case '>': case '[': case ']': case '^':
      return true;
    default:
      return false;
  }
}

bool esDigito(char c) { return c >= '0' && c <= '9'; }

// Text to real, independent of the locale: optional sign, digits with "." and an optional exponent.
NReal textoAReal(const std::string& texto) {
  std::string_view s = trimVista(texto);
  // std::from_chars does not accept a leading "+", so it is removed here; a "-" stays in cuerpo
  // and is skipped only in sinSigno, which serves to look at the first character of the number.
  std::string_view cuerpo = s;
  if (!cuerpo.empty() && cuerpo[0] == '+') cuerpo.remove_prefix(1);
  std::string_view sinSigno = cuerpo;
  if (!sinSigno.empty() && sinSigno[0] == '-') sinSigno.remove_prefix(1);
  NReal x = 0.0;
  // Requiring a digit or "." keeps out words that from_chars would take as numbers, such as "inf"
  // and "nan".
  if (!sinSigno.empty() && (esDigito(sinSigno[0]) || sinSigno[0] == '.')) {
    auto [p, ec] = std::from_chars(cuerpo.data(), cuerpo.data() + cuerpo.size(), x,
                                   std::chars_format::general);
    // The whole text has to be consumed: "1,5" stops at the comma and is refused, and so is a
    // value out of range.
    if (ec == std::errc() && p == cuerpo.data() + cuerpo.size()) return x;
  }
  throw std::runtime_error("'" + texto + "' no es un valor real válido");
}

NInt textoAEntero(const std::string& texto) {
  std::string_view s = trimVista(texto);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  NInt n = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // Trailing characters make the text invalid, so "2.5" is refused here instead of being rounded.
  if (s.empty() || ec != std::errc() || p != s.data() + s.size())
    throw std::runtime_error("'" + texto + "' no es un valor entero válido");
  return n;
}

// Nearest integer, ties to even.
NInt redondearPar(NReal x) {
  NReal r = std::floor(x);
  NReal d = x - r;
  // floor rounds down for negatives too, so d is never negative. 2.5 gives r = 2, which is even,
  // and stays 2; 3.5 gives r = 3 and becomes 4; -2.5 gives r = -3 and becomes -2.
  if (d > 0.5 || (d == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  // The test is written as a negated "inside the range" because each comparison with NaN is false,
  // so NaN also ends in the exception and does not reach the cast.
  if (!(r >= static_cast<NReal>(std::numeric_limits<NInt>::min()) &&
        r <= static_cast<NReal>(std::numeric_limits<NInt>::max()))) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x);
    throw std::runtime_error("Valor fuera del rango de los enteros: " + std::string(buf, res.ptr));
  }
  return static_cast<NInt>(r);
}

// General format with 15 significant digits: plain notation for decimal exponents from -4 to 14,
// otherwise mantissa, "E" and the exponent (1E-5, 1.5E20).
std::string realATexto(NReal x) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 15);
  std::string s(buf, res.ptr);
  size_t e = s.find('e');
  if (e == std::string::npos) return s;
  std::string mant = s.substr(0, e);
  std::string exp = s.substr(e + 1);
  // to_chars writes a signed exponent of at least two digits. For "1e-05" the sign is noted and
  // removed, the leading zero is dropped and the result is "1E-5"; "1.5e+20" becomes "1.5E20".
  bool neg = !exp.empty() && exp[0] == '-';
  if (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) exp.erase(0, 1);
  size_t nz = exp.find_first_not_of('0');
  exp = nz == std::string::npos ? "0" : exp.substr(nz);
  return mant + "E" + (neg ? "-" : "") + exp;
}

// Date-time (days since 1899-12-30) in the file form of dates.
std::string fechaATexto(NReal dt) { return std::isfinite(dt) ? DateTimeToStrFecha(dt) : realATexto(dt); }

// Tokens from position pos of texto on; pos advances past the token.
std::optional<TNodoToken> siguienteToken(std::string_view texto, size_t& pos) {
  while (pos < texto.size() && esBlanco(texto[pos])) ++pos;
  if (pos >= texto.size()) return std::nullopt;
  const char c = texto[pos];
  if (esSeparador(c)) {
    ++pos;
    // ":=" is the one operator of two characters, and its parts must be adjacent; a lone ":" comes
    // out as an operator of its own.
    if (c == ':' && pos < texto.size() && texto[pos] == '=') {
      ++pos;
      return TNodoToken{tt_Operador, ":="};
    }
    switch (c) {
      case '(': return TNodoToken{tt_Apertura, "("};
      case ')': return TNodoToken{tt_Cierre, ")"};
      case ']': return TNodoToken{tt_ArrayCierre, "]"};
      default: return TNodoToken{tt_Operador, std::string(1, c)};
    }
  }
  if (c == '"') {
    ++pos;
    // The token holds the text between the quotes, without them. There is no escape sequence: the
    // next quote closes the string.
    size_t fin = texto.find('"', pos);
    if (fin == std::string_view::npos)
      throw std::runtime_error("Error ... comilla abierta pero no cerrada!( \"" +
                               std::string(texto.substr(pos)));
    std::string s(texto.substr(pos, fin - pos));
    pos = fin + 1;
    return TNodoToken{tt_Const_S, std::move(s)};
  }
  size_t k = pos + 1;
  while (k < texto.size()) {
    const char ch = texto[k];
    if (esSeparador(ch)) {
      // Signs of an exponent stay in the word: 1e-5, 2.5E+3.
      if ((ch == '+' || ch == '-') && k - pos >= 2 && (texto[k - 1] == 'e' || texto[k - 1] == 'E')) {
        ++k;
        continue;
      }
      break;
    }
    ++k;
  }
  std::string palabra(texto.substr(pos, k - pos));
  pos = k;
  // The "(" must touch the name to make a call, and it is consumed with it. A call therefore has a
  // single opening token, which marcarCierres pairs with one ")".
  if (k < texto.size() && texto[k] == '(') {
    ++pos;
    return TNodoToken{tt_Funcion, std::move(palabra)};
  }
  if (k < texto.size() && texto[k] == '[') {
    ++pos;
    return TNodoToken{tt_ArrayApertura, std::move(palabra)};
  }
  uint8_t tipo = tt_Var;
  // A word that starts with a digit or "." is a number: "2.5" and "1e3" are real, "10" and "01"
  // are integer. Exactly "0" or "1" becomes a boolean constant, which still works in arithmetic
  // because AsFloat turns it into 0.0 or 1.0.
  if (esDigito(palabra[0]) || palabra[0] == '.') {
    if (palabra.find_first_of(".eE") != std::string::npos)
      tipo = tt_Const_F;
    else if (palabra == "0" || palabra == "1")
      tipo = tt_Const_B;
    else
      tipo = tt_Const_I;
  }
  return TNodoToken{tipo, std::move(palabra)};
}

// The list must not be empty, since front and pop_front are undefined on an empty deque or list;
// callers test this first.
TNodoToken sacarPrimero(TTokensLst& tokens) {
  TNodoToken t = std::move(tokens.front());
  tokens.pop_front();
  return t;
}

// Tells whether t closes the expression being read, without consuming it. A comma counts only
// inside an argument: in "(1,2)" it is read as an operator and then fails in buscarOperador.
bool esFinDe(const TNodoToken& t, uint8_t fin) {
  // fin: 0 the whole list, 1 a group, 2 an argument (the values of TFinExpresion).
  if (fin == 0) return false;
  if (t.tipo == tt_Cierre) return true;
  return fin == 2 && t.tipo == tt_Operador && t.texto == ",";
}

}  // namespace

const char* TipoTokenToStr(uint8_t tipo) {
  // The position in the table is the token type, so the entries must keep the order of the tt_
  // values. A type past the end gives "?".
  static const char* const textos[] = {"Ninguno", "Operador", "Función", "Apertura_(", ")_Cierre",
                                       "Array_[", "]_Array",  "Var",     "Const_S",    "Const_F",
                                       "Const_I", "Const_B",  "Const_D"};
  return tipo < std::size(textos) ? textos[tipo] : "?";
}

// ---------------------------------------------------------------- nodes

NReal TExpresion::AsFloat() const {
  switch (tipo) {
    case 'B': return valor.b ? 1.0 : 0.0;
    case 'D':
    case 'F': return valor.f;
    case 'I': return valor.i;
    case 'S': return textoAReal(valor.s);
    default: return 0.0;
  }
}

NInt TExpresion::AsInt() const {
  switch (tipo) {
    case 'B': return valor.b ? 1 : 0;
    case 'D':
    case 'F': return redondearPar(valor.f);
    case 'I': return valor.i;
    case 'S': return textoAEntero(valor.s);
    default: return 0;
  }
}

bool TExpresion::AsBool() const {
  switch (tipo) {
    case 'B': return valor.b;
    case 'D':
    case 'F': return valor.f != 0.0;
    case 'I': return valor.i != 0;
    case 'S': {
      // Only the first character decides, with no trimming: "true", "verdadero" and "10" are true,
      // while " 1" and the empty string are false.
      if (valor.s.empty()) return false;
      const char c = valor.s[0];
      return c == '1' || c == 't' || c == 'T' || c == 'v' || c == 'V';
    }
    default: return false;
  }
}

void TExpresion::SetStr(const std::string& s) {
  tipo = 'S';
  valor.s = s.size() > kMaxLargoTexto ? s.substr(0, kMaxLargoTexto) : s;
}

std::string TExprLst::AsStr() const {
  std::string r;
  for (size_t k = 0; k < items.size(); ++k) {
    if (k > 0) r += ", ";
    r += items[k]->AsStr();
  }
  return r;
}

std::string TConst_I::AsStr() const { return std::to_string(valor.i); }
std::string TConst_F::AsStr() const { return realATexto(valor.f); }
std::string TConst_D::AsStr() const { return fechaATexto(valor.f); }

TOperProc::TOperProc(POperProcDef def) : definicion(std::move(def)) {
  // The first letter of the declared result type becomes the node's type. With none declared, 'X'
  // matches no case in AsFloat, AsInt or AsBool, so they give 0 or false while it stands.
  tipo = definicion->tipoResultado.empty() ? 'X' : definicion->tipoResultado[0];
}

// Operators are written in the same prefix form as calls: the tree of 2-3 reads "-(2, 3)".
std::string TOperProc::AsStr() const {
  return definicion->nombre + "(" + argumentos.AsStr() + ")";
}

// ---------------------------------------------------------------- catalogue

static std::string corto(std::string s) {
  if (s.size() > kMaxLargoTexto) s.resize(kMaxLargoTexto);
  return s;
}

TOperProcDef::TOperProcDef(std::string nom, std::string tRes, std::string tPars)
    : nombre(corto(std::move(nom))),
      tipoResultado(corto(std::move(tRes))),
      tiposParametros(corto(std::move(tPars))) {}

// The base definition leaves the result node as it was; the operators and functions below override
// it to store their value.
void TOperProcDef::Ejecutar(TExpresion&, TExprLst&) {}

// Checks for missing arguments at execution, since the parser does not compare their number with
// the definition. Surplus arguments are not looked at. It reads the value the argument holds, so
// the argument must have been evaluated before.
NReal TOperProcDef::argF(const TExprLst& argumentos, size_t k) const {
  if (k >= argumentos.items.size())
    throw std::runtime_error("Faltan argumentos en la llamada a: " + nombre);
  return argumentos.items[k]->AsFloat();
}

void TOperSuma_F_FF::Ejecutar(TExpresion& r, TExprLst& a) { r.SetFloat(argF(a, 0) + argF(a, 1)); }
void TOperResta_F_FF::Ejecutar(TExpresion& r, TExprLst& a) { r.SetFloat(argF(a, 0) - argF(a, 1)); }
void TOperProducto_F_FF::Ejecutar(TExpresion& r, TExprLst& a) {
  r.SetFloat(argF(a, 0) * argF(a, 1));
}
void TOperDivision_F_FF::Ejecutar(TExpresion& r, TExprLst& a) {
  // With IEEE arithmetic a zero divisor gives an infinity or NaN, not an exception; realATexto has
  // texts for both.
  r.SetFloat(argF(a, 0) / argF(a, 1));
}
void TOperPower_F_FF::Ejecutar(TExpresion& r, TExprLst& a) {
  r.SetFloat(std::pow(argF(a, 0), argF(a, 1)));
}

void TOperAsignar::Ejecutar(TExpresion& r, TExprLst& a) {
  if (a.items.size() < 2) throw std::runtime_error("Faltan argumentos en la llamada a: " + nombre);
  TExpresion& destino = *a.items[0];
  TExpresion& origen = *a.items[1];
  // Both arguments are already evaluated.
  destino.Asignar(origen);
  // The node takes the assigned value too, so an assignment can be used inside a larger
  // expression: "y := (x := 3) + 1" leaves 3 in x and 4 in y.
  r.CopiarValor(origen);
}

void TFuncSin_F_F::Ejecutar(TExpresion& r, TExprLst& a) { r.SetFloat(std::sin(argF(a, 0))); }
void TFuncCos_F_F::Ejecutar(TExpresion& r, TExprLst& a) { r.SetFloat(std::cos(argF(a, 0))); }
void TFuncExp_F_F::Ejecutar(TExpresion& r, TExprLst& a) { r.SetFloat(std::exp(argF(a, 0))); }
void TFuncPow_F_FF::Ejecutar(TExpresion& r, TExprLst& a) {
  r.SetFloat(std::pow(argF(a, 0), argF(a, 1)));
}

// metodo runs each time the node is executed, and whatever it throws passes through to the caller.
void TFunc_F_F_OfObject::Ejecutar(TExpresion& r, TExprLst& a) { r.SetFloat(metodo(argF(a, 0))); }
void TFunc_F_FF_OfObject::Ejecutar(TExpresion& r, TExprLst& a) {
  r.SetFloat(metodo(argF(a, 0), argF(a, 1)));
}

ENombreDesconocido::ENombreDesconocido(const std::string& nom, const std::string& txt)
    : std::runtime_error("Nombre desconocido: \"" + nom +
                         "\" no es una función ni una variable asignada, en el texto: \"" + txt +
                         "\""),
      nombre(nom),
      texto(txt) {}

// ---------------------------------------------------------------- evaluator

TEvaluadorExpresionesSimples::TEvaluadorExpresionesSimples(bool registrarBasicos) {
  // Without the basic definitions the catalogues start empty, and then even "-5" cannot be parsed
  // until a "-" operator is added, because the sign is built as a subtraction.
  if (!registrarBasicos) return;
  operadores.push_back(std::make_shared<TOperSuma_F_FF>());
  operadores.push_back(std::make_shared<TOperResta_F_FF>());
  operadores.push_back(std::make_shared<TOperProducto_F_FF>());
  operadores.push_back(std::make_shared<TOperDivision_F_FF>());
  operadores.push_back(std::make_shared<TOperPower_F_FF>());
  operadores.push_back(std::make_shared<TOperAsignar>());
  funcionesBasicas.push_back(std::make_shared<TFuncSin_F_F>());
  funcionesBasicas.push_back(std::make_shared<TFuncCos_F_F>());
  funcionesBasicas.push_back(std::make_shared<TFuncExp_F_F>());
  funcionesBasicas.push_back(std::make_shared<TFuncPow_F_FF>());
}

std::optional<TNodoToken> TEvaluadorExpresionesSimples::GetNextToken(std::string& texto) {
  size_t pos = 0;
  auto t = siguienteToken(texto, pos);
  // Erases the token and the blanks before it. An unclosed quote throws before this line, leaving
  // texto unchanged. Tokenizar advances a position instead, which avoids shifting the text for
  // each token.
  texto.erase(0, pos);
  return t;
}

TTokensLst TEvaluadorExpresionesSimples::Tokenizar(const std::string& texto) {
  TTokensLst res;
  size_t pos = 0;
  while (auto t = siguienteToken(texto, pos)) res.push_back(std::move(*t));
  return res;
}

POperProcDef TEvaluadorExpresionesSimples::buscarOperador(const std::string& nombre) const {
  for (const auto& op : operadores)
    if (op->nombre == nombre) return op;
  throw std::runtime_error("No se encuentra: \"" + nombre + "\" en el catálogo de operadores.");
}

POperProcDef TEvaluadorExpresionesSimples::buscarFuncion(const std::string& nombre) const {
  // Registered functions are searched first, so one with the name of a basic function replaces it.
  // Names must match exactly, and the first match wins whatever its parameter types are.
  for (const auto& f : funcionesRegistradas)
    if (f->nombre == nombre) return f;
  for (const auto& f : funcionesBasicas)
    if (f->nombre == nombre) return f;
  throw std::runtime_error("No se encuentra: \"" + nombre + "\" en los catálogos de funciones.");
}

// Position of the variable in the list, or variables.size() if it is not there. Indexing is done
// on demand, from the last indexed entry on.
size_t TEvaluadorExpresionesSimples::indiceDeVariable(const std::string& nombre) const {
  // The list is public: entries added there join the index; a cut list, or an entry found changed,
  // rebuilds it.
  auto rehacer = [this] {
    indiceVariables_.clear();
    variablesIndexadas_ = 0;
  };
  if (variablesIndexadas_ > variables.size()) rehacer();
  // emplace does not overwrite, so when a name is repeated the index keeps its first position.
  for (; variablesIndexadas_ < variables.size(); ++variablesIndexadas_)
    indiceVariables_.emplace(variables[variablesIndexadas_]->nombre, variablesIndexadas_);
  auto it = indiceVariables_.find(nombre);
  if (it == indiceVariables_.end()) return variables.size();
  if (variables[it->second]->nombre != nombre) {
    rehacer();
    // After a rebuild the index agrees with the list, so this second call does not come back here.
    return indiceDeVariable(nombre);
  }
  return it->second;
}

// Drops the variables from position n on; n must not exceed the current size, as resize would then
// add null entries. Names leave the index before the cut, while the entries can still be read.
void TEvaluadorExpresionesSimples::recortarVariables(size_t n) {
  for (size_t k = n; k < variables.size() && k < variablesIndexadas_; ++k) {
    auto it = indiceVariables_.find(variables[k]->nombre);
    // A repeated name may be indexed at an earlier position that stays in the list; that entry
    // must survive.
    if (it != indiceVariables_.end() && it->second == k) indiceVariables_.erase(it);
  }
  variables.resize(n);
  variablesIndexadas_ = std::min(variablesIndexadas_, n);
}

// Returns null for an unknown name and, unlike the parser, does not create it. The list keeps
// ownership, so the pointer must not be deleted or used after its entry is gone.
TVar* TEvaluadorExpresionesSimples::BuscarVariable(const std::string& nombre) const {
  const size_t k = indiceDeVariable(nombre);
  return k < variables.size() ? variables[k].get() : nullptr;
}

// Marks, for every opening of the list (a call or a "("), whether its ")" follows.
void TEvaluadorExpresionesSimples::marcarCierres(const TTokensLst& tokens) {
  nTokens_ = tokens.size();
  anidamiento_ = 0;
  // Pairs the tokens with a stack. In "f(a)+(b" the call at position 0 is marked closed and the
  // "(" at position 4 stays 0. A ")" with no opening is ignored here and fails later in the
  // parser.
  cerrada_.assign(nTokens_, 0);
  std::vector<size_t> abiertas;
  for (size_t k = 0; k < nTokens_; ++k) {
    const uint8_t tipo = tokens[k].tipo;
    if (tipo == tt_Funcion || tipo == tt_Apertura) {
      abiertas.push_back(k);
    } else if (tipo == tt_Cierre && !abiertas.empty()) {
      cerrada_[abiertas.back()] = 1;
      abiertas.pop_back();
    }
  }
}

void TEvaluadorExpresionesSimples::errorProfundidad() const {
  std::string texto = textoEnCurso_;
  if (texto.size() > kMaxLargoTexto) texto = texto.substr(0, kMaxLargoTexto) + "...";
  throw std::runtime_error("Expresión demasiado anidada (más de " + std::to_string(kMaxProfundidadExpresion) +
                           " niveles) en el texto: \"" + texto + "\"");
}

// Reads a single operand and leaves the rest in tokens: from "a + b" it returns a and leaves "+
// b". The marks are made anew on each call because positions are counted within the list received.
// An empty list throws, whereas GetExpresion returns null.
PExpresion TEvaluadorExpresionesSimples::GetNextExpresion(TTokensLst& tokens) {
  marcarCierres(tokens);
  return operando(tokens, TFinExpresion::Lista).e;
}

PExpresion TEvaluadorExpresionesSimples::GetExpresion(TTokensLst& tokens) {
  if (tokens.empty()) return nullptr;
  marcarCierres(tokens);
  // With Lista no token ends the expression early, so the list is either consumed whole or an
  // exception is thrown.
  return expresion(tokens, TFinExpresion::Lista).e;
}

TEvaluadorExpresionesSimples::TArbol TEvaluadorExpresionesSimples::operando(TTokensLst& tokens,
                                                                            TFinExpresion fin) {
  if (tokens.empty()) throw std::runtime_error("Falta un operando");
  const uint8_t f = static_cast<uint8_t>(fin);
  // Tokens leave only from the front, so the number already consumed is the position of this token
  // in cerrada_. Removing or adding tokens in any other way during the parse would break the
  // correspondence.
  const size_t posicion = nTokens_ - tokens.size();
  TNodoToken t = sacarPrimero(tokens);
  // Signs, groups and calls nest: each level is one call deeper.
  struct TNivel {
    size_t& n;
    // The destructor lowers the count on exceptions as well as on normal return. When entrar
    // itself throws no guard exists yet, which is why it undoes its own increment.
    ~TNivel() { --n; }
  };
  auto entrar = [this] {
    if (++anidamiento_ > kMaxProfundidadExpresion) {
      --anidamiento_;
      errorProfundidad();
    }
  };
  switch (t.tipo) {
    case tt_Operador: {
      if (t.texto != "-")
        throw std::runtime_error("OJO; Token tipo OPERADOR: " + t.texto +
                                 ". No impelentado en CASE de GetNextExpresion ");
      if (tokens.empty() || esFinDe(tokens.front(), f))
        throw std::runtime_error("Falta un operando después de \"-\"");
      entrar();
      TNivel nivel{anidamiento_};
      auto nodo = std::make_shared<TOperProc>(buscarOperador("-"));
      nodo->argumentos.items.push_back(std::make_shared<TConst_I>(0));
      // The sign takes just the next operand and becomes 0 minus it, so it binds tighter than any
      // binary operator: "-2^2" is grouped as (0-2)^2, which gives 4.
      TArbol arg = operando(tokens, fin);
      nodo->argumentos.items.push_back(std::move(arg.e));
      if (arg.profundidad + 1 > kMaxProfundidadExpresion) errorProfundidad();
      return {std::move(nodo), arg.profundidad + 1};
    }
    case tt_Funcion: {
      if (posicion >= cerrada_.size() || !cerrada_[posicion])
        throw std::runtime_error("Falta cerrar paréntesis en Func:");
      entrar();
      TNivel nivel{anidamiento_};
      auto nodo = std::make_shared<TOperProc>(buscarFuncion(t.texto));
      size_t profundidad = 1;
      // cerrada_ guarantees that the call's ")" is still in the list, so front can be read here
      // and after each argument without testing for an empty list.
      if (tokens.front().tipo == tt_Cierre) {
        tokens.pop_front();
      } else {
        while (true) {
          if (esFinDe(tokens.front(), 2))
            throw std::runtime_error("Falta un argumento en la llamada a: " + t.texto);
          TArbol arg = expresion(tokens, TFinExpresion::Argumento);
          nodo->argumentos.items.push_back(std::move(arg.e));
          profundidad = std::max(profundidad, arg.profundidad + 1);
          // The call is closed: an argument ends at its "," or at the call's ")".
          const bool cierre = tokens.front().tipo == tt_Cierre;
          tokens.pop_front();
          if (cierre) break;
        }
      }
      // Here the height of the finished tree is limited, which differs from the nesting counted by
      // entrar: "((a))" nests twice but has height 1, while "a+b+c+d" does not nest and has height
      // 4.
      if (profundidad > kMaxProfundidadExpresion) errorProfundidad();
      return {std::move(nodo), profundidad};
    }
    case tt_Apertura: {
      if (posicion >= cerrada_.size() || !cerrada_[posicion]) throw std::runtime_error("Falta cerrar paréntesis");
      if (tokens.front().tipo == tt_Cierre) throw std::runtime_error("Falta una expresión entre paréntesis");
      entrar();
      TNivel nivel{anidamiento_};
      TArbol r = expresion(tokens, TFinExpresion::Grupo);
      tokens.pop_front();  // its ")"
      return r;
    }
    case tt_Var: {
      const size_t k = indiceDeVariable(t.texto);
      // A known name returns the node already in the list, and a new one is added at once. Sharing
      // that node is what lets an assignment reach the other trees that use the variable.
      if (k < variables.size()) return {variables[k], 1};
      auto v = std::make_shared<TVar>(t.texto);
      variables.push_back(v);
      return {std::move(v), 1};
    }
    case tt_Const_S: return {std::make_shared<TConst_S>(t.texto), 1};
    case tt_Const_F: return {std::make_shared<TConst_F>(textoAReal(t.texto)), 1};
    case tt_Const_I: return {std::make_shared<TConst_I>(textoAEntero(t.texto)), 1};
    case tt_Const_B: return {std::make_shared<TConst_B>(t.texto == "1"), 1};
    default:
      throw std::runtime_error(std::string("OJO; Token tipo: ") + TipoTokenToStr(t.tipo) +
                               ". No impelentado en CASE de GetNextExpresion ");
  }
}

// Operands and operators up to the end of the expression, then grouped.
TEvaluadorExpresionesSimples::TArbol TEvaluadorExpresionesSimples::expresion(TTokensLst& tokens,
                                                                             TFinExpresion fin) {
  const uint8_t f = static_cast<uint8_t>(fin);
  std::vector<TArbol> operandos;
  std::vector<std::string> ops;
  operandos.push_back(operando(tokens, fin));
  while (!tokens.empty() && !esFinDe(tokens.front(), f)) {
    // The token's type is not checked here; its text is looked up later in the operator catalogue.
    // In "2 3 4" the 3 is taken as an operator and buscarOperador rejects it.
    ops.push_back(sacarPrimero(tokens).texto);
    if (tokens.empty() || esFinDe(tokens.front(), f))
      throw std::runtime_error("Falta un operando después de \"" + ops.back() + "\"");
    operandos.push_back(operando(tokens, fin));
  }
  // Four passes, each grouping from the left: "^"; "*" and "/"; every other operator but ":="; ":=".
  // Each pass is one sweep; a chain deeper than the bound stops before it grows further.
  auto reducir = [&](auto&& corresponde) {
    std::vector<TArbol> quedan;
    std::vector<std::string> opsQuedan;
    quedan.reserve(operandos.size());
    quedan.push_back(std::move(operandos[0]));
    for (size_t i = 0; i < ops.size(); ++i) {
      if (!corresponde(ops[i])) {
        opsQuedan.push_back(std::move(ops[i]));
        quedan.push_back(std::move(operandos[i + 1]));
        continue;
      }
      // izq refers to the last element of quedan, so consecutive matching operators keep growing
      // the same tree, which gives the grouping from the left.
      TArbol& izq = quedan.back();
      const size_t profundidad = std::max(izq.profundidad, operandos[i + 1].profundidad) + 1;
      if (profundidad > kMaxProfundidadExpresion) errorProfundidad();
      auto nodo = std::make_shared<TOperProc>(buscarOperador(ops[i]));
      nodo->argumentos.items.push_back(std::move(izq.e));
      nodo->argumentos.items.push_back(std::move(operandos[i + 1].e));
      izq = {std::move(nodo), profundidad};
    }
    operandos = std::move(quedan);
    ops = std::move(opsQuedan);
  };
  reducir([](const std::string& o) { return o == "^"; });
  reducir([](const std::string& o) { return o == "*" || o == "/"; });
  reducir([](const std::string& o) { return o != ":="; });
  reducir([](const std::string& o) { return o == ":="; });
  // The third and fourth passes together accept every operator, so exactly one operand is left.
  return std::move(operandos[0]);
}

// Every variable read by a tree must hold a value, or be the target of an assignment built earlier
// in the same text; assignment targets themselves are accepted. Same order as evaluation.
void TEvaluadorExpresionesSimples::verificarNombres(TExpresion* e) {
  if (auto* op = dynamic_cast<TOperProc*>(e)) {
    auto& args = op->argumentos.items;
    if (op->definicion->nombre == ":=" && args.size() == 2) {
      // The source is checked before the target is noted, so "x := x + 1" is rejected when x has
      // no value yet.
      verificarNombres(args[1].get());
      if (auto* v = dynamic_cast<TVar*>(args[0].get()))
        destinosConstruidos_.insert(v);
      else
        verificarNombres(args[0].get());
      return;
    }
    for (auto& a : args) verificarNombres(a.get());
  } else if (auto* v = dynamic_cast<TVar*>(e)) {
    // Until an assignment is executed its target has no value, so when compiling "a := 1; b := a"
    // the second statement passes only because a is in destinosConstruidos_.
    if (!v->asignada && !destinosConstruidos_.count(v))
      throw ENombreDesconocido(v->nombre, textoEnCurso_);
  }
}

// Builds the statements one at a time and, if asked, evaluates each before building the next, so
// what earlier ones assigned remains when a later one fails. Returns the tree of the last
// statement, or null if there was none.
PExpresion TEvaluadorExpresionesSimples::recorrerSentencias(const std::string& texto, bool evaluar,
                                                            TExprLst* destino) {
  textoEnCurso_ = texto;
  destinosConstruidos_.clear();
  PExpresion ultimo;
  std::string_view resto = trimVista(texto);
  while (true) {
    size_t pc = resto.find(';');
    std::string_view sentencia = trimVista(resto.substr(0, pc));
    resto = pc == std::string_view::npos ? std::string_view() : trimVista(resto.substr(pc + 1));
    // The end of the text shows up as an empty statement. Past this point the statement has at
    // least one token, so GetExpresion does not return null.
    if (sentencia.empty()) break;
    TTokensLst tokens = Tokenizar(std::string(sentencia));
    PExpresion arbol;
    if (nombresDesconocidosSonError) {
      const size_t nVariablesAntes = variables.size();
      try {
        arbol = GetExpresion(tokens);
        verificarNombres(arbol.get());
      } catch (...) {
        // Names mentioned only by the rejected statement do not stay as variables.
        arbol.reset();
        recortarVariables(nVariablesAntes);
        // The set holds raw pointers, and the cut may just have destroyed some of those variables,
        // so they cannot be kept.
        destinosConstruidos_.clear();
        throw;
      }
    } else {
      arbol = GetExpresion(tokens);
    }
    // Evaluation is outside the try: if it throws, the variables created by the statement stay in
    // the list.
    if (evaluar) arbol->Evaluar();
    if (destino) destino->items.push_back(arbol);
    ultimo = std::move(arbol);
  }
  destinosConstruidos_.clear();
  return ultimo;
}

// Runs all the statements and gives the value of the last one. False means there was no statement,
// and x then gets the agreed marker; errors are thrown and leave x untouched.
bool TEvaluadorExpresionesSimples::EvaluarFloat(const std::string& texto, NReal& x) {
  PExpresion e = recorrerSentencias(texto, true, nullptr);
  if (!e) {
    x = kSinSentenciaFloat;
    return false;
  }
  x = e->AsFloat();
  return true;
}

bool TEvaluadorExpresionesSimples::EvaluarInt(const std::string& texto, NInt& n) {
  PExpresion e = recorrerSentencias(texto, true, nullptr);
  if (!e) {
    n = kSinSentenciaInt;
    return false;
  }
  // A real result is rounded with ties to even, so "5/2" gives 2.
  n = e->AsInt();
  return true;
}

bool TEvaluadorExpresionesSimples::EvaluarBool(const std::string& texto, bool& b) {
  PExpresion e = recorrerSentencias(texto, true, nullptr);
  if (!e) {
    b = false;
    return false;
  }
  b = e->AsBool();
  return true;
}

NReal TEvaluadorExpresionesSimples::EvaluarSentencias(const std::string& texto) {
  PExpresion e = recorrerSentencias(texto, true, nullptr);
  // There is no separate flag here: a text without statements can be told only by the marker
  // value.
  return e ? e->AsFloat() : kSinSentenciaFloat;
}

// Builds the trees without running them. Their variables are the evaluator's own nodes, so they
// see its current values, and the list should be evaluated in order because later statements may
// read what earlier ones assign.
std::unique_ptr<TExprLst> TEvaluadorExpresionesSimples::Compilar(const std::string& texto) {
  auto lst = std::make_unique<TExprLst>();
  recorrerSentencias(texto, false, lst.get());
  return lst;
}

std::string TEvaluadorExpresionesSimples::LeerArchivoDeSentencias(const std::string& archivo) {
  std::ifstream f(archivo, std::ios::binary);
  if (!f) throw std::runtime_error("No se puede abrir el archivo \"" + archivo + "\"");
  std::string res, linea;
  while (std::getline(f, linea)) {
    // The file is opened in binary mode, so lines may end in a carriage return; trimming removes
    // it as a blank.
    std::string_view l = trimVista(linea);
    size_t c = l.find("//");
    if (c != std::string_view::npos) l = trimVista(l.substr(0, c));
    res.append(l);
    // The space keeps words of adjacent lines apart and lets a statement span several: "a := 1 +"
    // followed by "2; // two" gives "a := 1 + 2; ". A line break does not end a statement; a ";"
    // is needed.
    res += ' ';
  }
  return res;
}
