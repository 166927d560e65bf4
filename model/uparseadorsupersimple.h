// Small typed statement evaluator: statements separated by ";", each tokenised, built into a tree of
// typed nodes and evaluated. Operators and functions are catalogue entries looked up by name; names that
// are not functions are variables kept by the evaluator across statements.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "numerics/xmatdefs.h"

// Token kinds.
enum TTipoToken : uint8_t {
  tt_Ninguno = 0,
  tt_Operador = 1,
  tt_Funcion = 2,
  tt_Apertura = 3,
  tt_Cierre = 4,
  tt_ArrayApertura = 5,
  tt_ArrayCierre = 6,
  tt_Var = 7,
  tt_Const_S = 8,
  tt_Const_F = 9,
  tt_Const_I = 10,
  tt_Const_B = 11,
  tt_Const_D = 12,
};

// Display text of a token kind, used in messages.
const char* TipoTokenToStr(uint8_t tipo);

struct TNodoToken {
  uint8_t tipo = tt_Ninguno;
  std::string texto;
};

using TTokensLst = std::deque<TNodoToken>;

// Value held by a node; which member counts is given by the node's type character.
struct TValorExpr {
  bool b = false;
  NInt i = 0;
  NReal f = 0.0;  // reals and date-times (day count)
  std::string s;  // at most 255 characters
};

// Base of every tree node. tipo: 'B' Boolean, 'D' date-time, 'F' real, 'I' integer, 'S' text,
// 'X' any (catalogue entries; initial type of an assignment node).
class TExpresion {
 public:
  char tipo = 'X';
  TValorExpr valor;

  TExpresion() = default;
  explicit TExpresion(char t) : tipo(t) {}
  TExpresion(const TExpresion&) = delete;
  TExpresion& operator=(const TExpresion&) = delete;
  virtual ~TExpresion() = default;

  // Computes the node's value; nothing for constants and variables.
  virtual void Evaluar() {}
  virtual std::string AsStr() const = 0;

  // Conversions of the value by the type character.
  NReal AsFloat() const;
  NInt AsInt() const;
  bool AsBool() const;

  // Type and value together.
  void CopiarValor(const TExpresion& origen) {
    tipo = origen.tipo;
    valor = origen.valor;
  }
  void SetFloat(NReal x) { tipo = 'F'; valor.f = x; }
  void SetInt(NInt n) { tipo = 'I'; valor.i = n; }
  void SetBool(bool b) { tipo = 'B'; valor.b = b; }
  void SetStr(const std::string& s);
  void SetFecha(NReal dt) { tipo = 'D'; valor.f = dt; }
  // Receives an assigned value (":=").
  virtual void Asignar(const TExpresion& origen) { CopiarValor(origen); }
};

using PExpresion = std::shared_ptr<TExpresion>;

class TExprLst : public TExpresion {
 public:
  std::vector<PExpresion> items;
  void Evaluar() override {
    for (auto& e : items) e->Evaluar();
  }
  std::string AsStr() const override;
};

class TExprInt : public TExpresion {
 public:
  using TExpresion::TExpresion;
};
class TExprNum : public TExpresion {
 public:
  using TExpresion::TExpresion;
};
class TExprStr : public TExpresion {
 public:
  using TExpresion::TExpresion;
};

class TConst_I : public TExprInt {
 public:
  explicit TConst_I(NInt n) : TExprInt('I') { valor.i = n; }
  std::string AsStr() const override;
};

class TConst_F : public TExprNum {
 public:
  explicit TConst_F(NReal x) : TExprNum('F') { valor.f = x; }
  std::string AsStr() const override;
};

class TConst_B : public TExpresion {
 public:
  explicit TConst_B(bool b) : TExpresion('B') { valor.b = b; }
  std::string AsStr() const override { return valor.b ? "1" : "0"; }
};

class TConst_D : public TExpresion {
 public:
  explicit TConst_D(NReal dt) : TExpresion('D') { valor.f = dt; }
  std::string AsStr() const override;
};

class TConst_S : public TExprStr {
 public:
  explicit TConst_S(const std::string& s) : TExprStr('S') { SetStr(s); }
  std::string AsStr() const override { return valor.s; }
};

class TVar : public TExpresion {
 public:
  std::string nombre;
  // Set once the variable has received a value (assignment or a setter through TVar).
  bool asignada = false;

  explicit TVar(std::string n) : TExpresion('F'), nombre(std::move(n)) {}
  std::string AsStr() const override { return nombre; }
  void Asignar(const TExpresion& origen) override {
    CopiarValor(origen);
    asignada = true;
  }

  void SetFloat(NReal x) { TExpresion::SetFloat(x); asignada = true; }
  void SetInt(NInt n) { TExpresion::SetInt(n); asignada = true; }
  void SetBool(bool b) { TExpresion::SetBool(b); asignada = true; }
  void SetStr(const std::string& s) { TExpresion::SetStr(s); asignada = true; }
  void SetFecha(NReal dt) { TExpresion::SetFecha(dt); asignada = true; }
};

// Catalogue entry: an operator or a function.
class TOperProcDef {
 public:
  std::string nombre;
  std::string tipoResultado;    // first character: type of the nodes built from the entry
  std::string tiposParametros;  // one character per parameter; documents, not checked

  TOperProcDef(std::string nom, std::string tRes, std::string tPars);
  virtual ~TOperProcDef() = default;

  // Computes resultado's value from the already evaluated argumentos.
  virtual void Ejecutar(TExpresion& resultado, TExprLst& argumentos);

 protected:
  // Argument k (0-based) read as a real; raises when the call has fewer arguments.
  NReal argF(const TExprLst& argumentos, size_t k) const;
};

using POperProcDef = std::shared_ptr<TOperProcDef>;

class TOperProc : public TExpresion {
 public:
  POperProcDef definicion;
  TExprLst argumentos;

  explicit TOperProc(POperProcDef def);
  void Evaluar() override {
    argumentos.Evaluar();
    definicion->Ejecutar(*this, argumentos);
  }
  std::string AsStr() const override;
};

// Basic operators.
class TOperSuma_F_FF : public TOperProcDef {
 public:
  TOperSuma_F_FF() : TOperProcDef("+", "F", "FF") {}
  void Ejecutar(TExpresion& r, TExprLst& a) override;
};
class TOperResta_F_FF : public TOperProcDef {
 public:
  TOperResta_F_FF() : TOperProcDef("-", "F", "FF") {}
  void Ejecutar(TExpresion& r, TExprLst& a) override;
};
class TOperProducto_F_FF : public TOperProcDef {
 public:
  TOperProducto_F_FF() : TOperProcDef("*", "F", "FF") {}
  void Ejecutar(TExpresion& r, TExprLst& a) override;
};
class TOperDivision_F_FF : public TOperProcDef {
 public:
  TOperDivision_F_FF() : TOperProcDef("/", "F", "FF") {}
  void Ejecutar(TExpresion& r, TExprLst& a) override;
};
class TOperPower_F_FF : public TOperProcDef {
 public:
  TOperPower_F_FF() : TOperProcDef("^", "F", "FF") {}
  void Ejecutar(TExpresion& r, TExprLst& a) override;
};
// ":=": copies the second argument's type and value into the first and into the result.
class TOperAsignar : public TOperProcDef {
 public:
  TOperAsignar() : TOperProcDef(":=", "X", "XX") {}
  void Ejecutar(TExpresion& r, TExprLst& a) override;
};

// Basic functions.
class TFuncSin_F_F : public TOperProcDef {
 public:
  TFuncSin_F_F() : TOperProcDef("sin", "F", "F") {}
  void Ejecutar(TExpresion& r, TExprLst& a) override;
};
class TFuncCos_F_F : public TOperProcDef {
 public:
  TFuncCos_F_F() : TOperProcDef("cos", "F", "F") {}
  void Ejecutar(TExpresion& r, TExprLst& a) override;
};
class TFuncExp_F_F : public TOperProcDef {
 public:
  TFuncExp_F_F() : TOperProcDef("exp", "F", "F") {}
  void Ejecutar(TExpresion& r, TExprLst& a) override;
};
class TFuncPow_F_FF : public TOperProcDef {
 public:
  TFuncPow_F_FF() : TOperProcDef("pow", "F", "FF") {}
  void Ejecutar(TExpresion& r, TExprLst& a) override;
};

// Functions bound to a method of a case object.
class TFunc_F_F_OfObject : public TOperProcDef {
 public:
  std::function<NReal(NReal)> metodo;
  TFunc_F_F_OfObject(std::string nom, std::function<NReal(NReal)> m)
      : TOperProcDef(std::move(nom), "F", "F"), metodo(std::move(m)) {}
  void Ejecutar(TExpresion& r, TExprLst& a) override;
};
class TFunc_F_FF_OfObject : public TOperProcDef {
 public:
  std::function<NReal(NReal, NReal)> metodo;
  TFunc_F_FF_OfObject(std::string nom, std::function<NReal(NReal, NReal)> m)
      : TOperProcDef(std::move(nom), "F", "FF"), metodo(std::move(m)) {}
  void Ejecutar(TExpresion& r, TExprLst& a) override;
};

// Raised, when the evaluator is asked to, for a name that is neither a function nor an assigned
// variable. nombre: the name; texto: the text being evaluated.
class ENombreDesconocido : public std::runtime_error {
 public:
  std::string nombre;
  std::string texto;
  ENombreDesconocido(const std::string& nom, const std::string& txt);
};

inline constexpr NReal kSinSentenciaFloat = -11111111.0;
// Deepest tree of a statement, and deepest nesting of groups, calls and signs, that is accepted.
inline constexpr size_t kMaxProfundidadExpresion = 500;
inline constexpr NInt kSinSentenciaInt = -11111111;

class TEvaluadorExpresionesSimples {
 public:
  std::vector<POperProcDef> operadores;
  std::vector<POperProcDef> funcionesBasicas;
  std::vector<POperProcDef> funcionesRegistradas;  // added by case objects
  std::vector<std::shared_ptr<TVar>> variables;

  // When true, a word that names no variable with a value raises ENombreDesconocido instead of
  // becoming a new variable worth 0.0. Assignment targets are always accepted; a rejected statement
  // leaves no new variable behind.
  bool nombresDesconocidosSonError = false;

  explicit TEvaluadorExpresionesSimples(bool registrarBasicos);
  TEvaluadorExpresionesSimples(const TEvaluadorExpresionesSimples&) = delete;
  TEvaluadorExpresionesSimples& operator=(const TEvaluadorExpresionesSimples&) = delete;
  virtual ~TEvaluadorExpresionesSimples() = default;

  // Every statement evaluated; the last one's value converted. False (and the "no statement" value)
  // when the text holds no statement.
  bool EvaluarFloat(const std::string& texto, NReal& x);
  bool EvaluarInt(const std::string& texto, NInt& n);
  bool EvaluarBool(const std::string& texto, bool& b);
  NReal EvaluarSentencias(const std::string& texto);

  // Trees of every statement, in order, not evaluated. The list stays valid while the evaluator lives.
  std::unique_ptr<TExprLst> Compilar(const std::string& texto);

  // Exact, case-sensitive; nullptr when absent.
  TVar* BuscarVariable(const std::string& nombre) const;

  void RegistrarFuncion(POperProcDef f) { funcionesRegistradas.push_back(std::move(f)); }
  void RegistrarOperador(POperProcDef op) { operadores.push_back(std::move(op)); }

  // Tree of a token list; nullptr for an empty list. Consumes the list.
  PExpresion GetExpresion(TTokensLst& tokens);
  // Next operand, taken off the front of the list.
  PExpresion GetNextExpresion(TTokensLst& tokens);

  // Next token taken off the front of texto; none when only blanks remain.
  static std::optional<TNodoToken> GetNextToken(std::string& texto);
  static TTokensLst Tokenizar(const std::string& texto);

  // The statements of a script file as one text: lines trimmed, "//" comments cut, each followed by
  // one blank.
  static std::string LeerArchivoDeSentencias(const std::string& archivo);

 private:
  // Builds (and, when evaluar, evaluates) the tree of every statement of texto, in order, appending
  // them to destino when given; returns the last tree, nullptr when there is no statement.
  PExpresion recorrerSentencias(const std::string& texto, bool evaluar, TExprLst* destino);

  // Where an expression of the token list ends: at its end, at the ")" of a group, or at the ")"
  // or "," of a call's argument.
  enum class TFinExpresion : uint8_t { Lista, Grupo, Argumento };
  struct TArbol {
    PExpresion e;
    size_t profundidad = 1;
  };
  TArbol expresion(TTokensLst& tokens, TFinExpresion fin);
  TArbol operando(TTokensLst& tokens, TFinExpresion fin);
  void marcarCierres(const TTokensLst& tokens);
  // Index of `variables` by name (the first of equal names), caught up with the list on use.
  size_t indiceDeVariable(const std::string& nombre) const;
  void recortarVariables(size_t n);
  [[noreturn]] void errorProfundidad() const;
  void verificarNombres(TExpresion* e);
  POperProcDef buscarOperador(const std::string& nombre) const;
  POperProcDef buscarFuncion(const std::string& nombre) const;

  // Text being evaluated and assignment targets already built, while names are checked.
  std::string textoEnCurso_;
  std::unordered_set<const TVar*> destinosConstruidos_;
  // While a token list is built into a tree: which openings have their ")" (by position in the
  // list as it was given), the list's length and the current nesting.
  mutable std::unordered_map<std::string, size_t> indiceVariables_;
  mutable size_t variablesIndexadas_ = 0;
  std::vector<uint8_t> cerrada_;
  size_t nTokens_ = 0;
  size_t anidamiento_ = 0;
};
