// Indices (the result-file columns of one actor variable), chronicle variables (a value per step
// of the date window and per chronicle), the context of one post-processing run, and the chronicle
// operations that fill chronicle variables while the result files are streamed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/udiagnosticos.h"
#include "numerics/xmatdefs.h"
#include "postproc/uResultadoSim.h"

// What the definitions reader sets and every operation of one run reads: the date window, its
// step count, the smallest chronicle count of the result files and the cell being streamed.
struct TContextoPostProceso {
  // Number of rows of every operation result. The size follows this count and not fechaFinFiltro,
  // so the two have to be set consistently.
  int32_t nPasosFiltro = 0;
  // Becomes the date of the first sample of each result.
  NReal fechaIniFiltro = 0.0;
  NReal fechaFinFiltro = 0.0;
  // Number of columns of every result that asks for no count of its own. Using the smallest count
  // means that each result file has data for every column.
  int32_t minNCronicas = 0;
  // Row and column that Evaluar writes, both counted from 0. They must be moved together with the
  // result file, since the operations do not check that the two agree.
  int32_t kPasoActual = 0;
  int32_t kCronicaActual = 0;
  // Where the run's progress lines go (nil: nowhere).
  TSumideroDiagnosticos* salida = nullptr;

  int32_t getMinNCronicas() const { return minNCronicas; }
  void setMinNCronicas(int32_t n) { minNCronicas = n; }
  // Is const because operations and variables hold the context through a pointer to const. Without
  // a sink the line is dropped.
  void Escribir(const std::string& linea) const {
    if (salida != nullptr) salida->Reportar(linea);
  }
};

// Names an actor's variable in a result file, and after Resolver also knows which columns hold it.
// Several operations can share one index, since they only point to it.
class TVarIdxs {
 public:
  // Empty until Resolver fills it; operations take a copy when they are initialized.
  TDAofNInt columnas;
  std::string nombre, nombreActor, nombreVariable, archivoResultado;
  TResultadoSim* resultadoSim = nullptr;  // not owned

  // Only stores the texts. The actor and variable names are not looked up before Resolver.
  TVarIdxs(std::string nombre_, std::string actor, std::string variable, std::string archivo)
      : nombre(std::move(nombre_)),
        nombreActor(std::move(actor)),
        nombreVariable(std::move(variable)),
        archivoResultado(std::move(archivo)) {}
  virtual ~TVarIdxs() = default;

  void Resolver(TResultadoSim* r);
  virtual std::string lineaDefinicion() const;
};
using TDAOfTVarIdxs = std::vector<TVarIdxs*>;

// Matrix of one value per step and chronicle, filled by the operations through setValor. It exists
// without storage until the first inicializar, because its size depends on the run.
class TCronVar {
 public:
  std::string nombre;
  // The -1 means not dimensioned yet. inicializar and dimensionada go by nPasos being at least 1.
  int32_t nCronicas = -1, nPasos = -1;
  // Set together with the dimensions; until then -1 marks them as unknown.
  NReal dtPrimeraMuestra = -1.0, durPasoHoras = -1.0;
  std::vector<TDAofNReal> valores;  // [step][chronicle]
  const TContextoPostProceso* contexto = nullptr;  // for its progress lines (may be nil)

  // The context may be left out, in which case resizing happens without progress lines.
  explicit TCronVar(std::string nombre_, const TContextoPostProceso* ctx = nullptr)
      : nombre(std::move(nombre_)), contexto(ctx) {}
  virtual ~TCronVar() = default;

  // Can be called again: with the same dimensions it keeps the stored values, with others it
  // starts over from zeros.
  void inicializar(int32_t nCronicas_, int32_t nPasos_, NReal dtPrimeraMuestra_, NReal durPasoHoras_);
  // Indices beyond the last step or chronicle read the last one.
  NReal getValor(int32_t kPaso, int32_t kCronica) const {
    // Only the upper side is limited, so indices must not be negative and the variable must be
    // dimensioned. The limit lets a result with one column serve where many chronicles are
    // expected: with nCronicas = 1, chronicle 57 reads column 0, so a filtered chronicle looks the
    // same in all of them.
    const auto k = static_cast<size_t>(kPaso < nPasos ? kPaso : nPasos - 1);
    const auto c = static_cast<size_t>(kCronica < nCronicas ? kCronica : nCronicas - 1);
    return valores[k][c];
  }
  // Both indices within the matrix; raises naming the variable otherwise.
  void setValor(int32_t kPaso, int32_t kCronica, NReal valor) {
    // Stricter than reading, since a write beyond the end would silently overwrite the last cell.
    // The test comes before the casts because a negative index would turn into a huge unsigned
    // one.
    if (kPaso < 0 || kPaso >= nPasos || kCronica < 0 || kCronica >= nCronicas) fueraDeRango(kPaso, kCronica);
    valores[static_cast<size_t>(kPaso)][static_cast<size_t>(kCronica)] = valor;
  }
  void liberarValores();
  virtual std::string lineaDefinicion() const;
  // archi + ".csv" (the values) and archi + "_def.csv" (dimensions and first sample).
  void escribirCSV(const std::string& archi, const std::string& idstr) const;
  // Tells whether some operation has already given the variable its size.
  bool dimensionada() const { return nPasos >= 1; }

 private:
  // Being marked as not returning, it guarantees that setValor reaches its store only with valid
  // indices.
  [[noreturn]] void fueraDeRango(int32_t kPaso, int32_t kCronica) const;
};
using TDAOfCronVar = std::vector<TCronVar*>;

// ---------------------------------------------------------------------------------------------
// Chronicle operations
// ---------------------------------------------------------------------------------------------

class TCronOper {
 public:
  // Neither pointer is owned, so the variable and the context must outlive the operation. Other
  // operations may point to the same ones.
  TCronVar* resCronVar;
  const TContextoPostProceso* ctx;

  TCronOper(const TContextoPostProceso* ctx_, TCronVar* res) : resCronVar(res), ctx(ctx_) {}
  virtual ~TCronOper() = default;

  // To be called once the indices are resolved and before the first Evaluar, which writes into the
  // matrix sized here.
  virtual void inicializarResultado() = 0;
  // Computes one cell, the one the context points to, so it has to be called for each step and
  // chronicle of the window.
  virtual void Evaluar() = 0;
  virtual std::string textoAyuda() const = 0;
  virtual std::string nombreTipo() const = 0;
  // Together with usaCronVar this tells whether an index or variable is still referred to. Both
  // compare pointers, not names.
  virtual bool usaIndice(const TVarIdxs* idx) const = 0;
  virtual std::string nombresIndices() const = 0;
  // Operations with a second result override this and nombresCronVarsResultado, since the base
  // knows only the main one.
  virtual bool usaCronVar(const TCronVar* v) const { return v == resCronVar; }
  virtual std::string nombresCronVarsResultado() const { return resCronVar->nombre; }
  // The dash stands for an operation without parameters beyond its indices.
  virtual std::string textoParametros() const { return "-"; }
  virtual std::string lineaDefinicion() const;
  // The result file of the first index.
  virtual TResultadoSim* resultado() const = 0;

 protected:
  // Sizes v as every chronicle-operation result (nCronicas < 0: the context's count).
  void dimensionar(TCronVar* v, int32_t nCronicas = -1) const;
};

// Base for operations over the columns of one index; derived classes mostly add just the reduction
// in Evaluar.
class TCronOperUnIndice : public TCronOper {
 public:
  TVarIdxs* param1Idxs;
  // Copy taken by inicializarResultado, empty before it.
  TDAofNInt columnas;
  TCronOperUnIndice(const TContextoPostProceso* c, TCronVar* res, TVarIdxs* idx) : TCronOper(c, res), param1Idxs(idx) {}
  void inicializarResultado() override;
  bool usaIndice(const TVarIdxs* idx) const override { return idx == param1Idxs; }
  std::string nombresIndices() const override { return param1Idxs->nombre; }
  std::string lineaDefinicion() const override;
  TResultadoSim* resultado() const override { return param1Idxs->resultadoSim; }
};

// Adds a second index that must belong to the same result file as the first, because resultado
// still returns only the first one's.
class TCronOperDosIndices : public TCronOperUnIndice {
 public:
  TVarIdxs* paramBIdxs;
  TDAofNInt columnasB;
  TCronOperDosIndices(const TContextoPostProceso* c, TCronVar* res, TVarIdxs* a, TVarIdxs* b)
      : TCronOperUnIndice(c, res, a), paramBIdxs(b) {}
  void inicializarResultado() override;
  // Must name both indices; with the inherited version the second would seem unused.
  bool usaIndice(const TVarIdxs* idx) const override { return idx == param1Idxs || idx == paramBIdxs; }
  std::string nombresIndices() const override;
};

// Base for operations over a list of indices of any length above zero, all from one result file.
class TCronOperMultiIndice : public TCronOper {
 public:
  TDAOfTVarIdxs paramsIdxs;
  // One column list per index, in the order of paramsIdxs.
  std::vector<TDAofNInt> columnasM;
  TCronOperMultiIndice(const TContextoPostProceso* c, TCronVar* res, TDAOfTVarIdxs idxs)
      : TCronOper(c, res), paramsIdxs(std::move(idxs)) {}
  void inicializarResultado() override;
  bool usaIndice(const TVarIdxs* idx) const override;
  std::string nombresIndices() const override;
  std::string lineaDefinicion() const override;
  // The empty case is tested so that asking an operation without indices gives null instead of
  // reading a missing element.
  TResultadoSim* resultado() const override { return paramsIdxs.empty() ? nullptr : paramsIdxs[0]->resultadoSim; }
};

// The static pair gives the kind word and the help without an object, which is needed before any
// operation exists; the virtual pair gives the same texts through a base pointer.
#define TARVEX_CRONOPER_TEXTOS                          \
  std::string textoAyuda() const override;             \
  std::string nombreTipo() const override { return Tipo(); } \
  static std::string Tipo();                           \
  static std::string Ayuda();

class TCronOper_suma : public TCronOperUnIndice {
 public:
  using TCronOperUnIndice::TCronOperUnIndice;
  TARVEX_CRONOPER_TEXTOS
  void Evaluar() override;
};

// Splits the sum by sign into two variables, for instance to keep the two directions of a flow
// apart.
class TCronOper_sumaConSigno : public TCronOperUnIndice {
 public:
  TCronVar* resNegCronVar;
  // Outputs of the last evaluated cell, overwritten by each Evaluar.
  NReal positivos = 0.0, negativos = 0.0;
  TCronOper_sumaConSigno(const TContextoPostProceso* c, TCronVar* resPos, TCronVar* resNeg, TVarIdxs* idx)
      : TCronOperUnIndice(c, resPos, idx), resNegCronVar(resNeg) {}
  TARVEX_CRONOPER_TEXTOS
  void inicializarResultado() override;
  void Evaluar() override;
  bool usaCronVar(const TCronVar* v) const override { return v == resCronVar || v == resNegCronVar; }
  std::string nombresCronVarsResultado() const override { return resCronVar->nombre + ", " + resNegCronVar->nombre; }
  std::string lineaDefinicion() const override;
};

// Linear combination of several indices with fixed coefficients.
class TCronOper_Combinar : public TCronOperMultiIndice {
 public:
  // Coefficient k belongs to index k; the constructor raises if the counts differ.
  TDAofNReal coeficientes;
  TCronOper_Combinar(const TContextoPostProceso* c, TCronVar* res, TDAOfTVarIdxs idxs, TDAofNReal coefs);
  TARVEX_CRONOPER_TEXTOS
  void inicializarResultado() override;
  void Evaluar() override;
  std::string textoParametros() const override;
  std::string lineaDefinicion() const override;
};

class TCronOper_promedio : public TCronOperUnIndice {
 public:
  using TCronOperUnIndice::TCronOperUnIndice;
  TARVEX_CRONOPER_TEXTOS
  void Evaluar() override;
};

class TCronOper_sumaProductoConDurpos : public TCronOperUnIndice {
 public:
  using TCronOperUnIndice::TCronOperUnIndice;
  TARVEX_CRONOPER_TEXTOS
  void Evaluar() override;
};

class TCronOper_sumaProductoConDurposHasta : public TCronOperUnIndice {
 public:
  // May not exceed the number of postes of the result file, which is tested at initialization and
  // not here.
  int32_t kPosteHasta;
  TCronOper_sumaProductoConDurposHasta(const TContextoPostProceso* c, TCronVar* res, TVarIdxs* idx, int32_t k)
      : TCronOperUnIndice(c, res, idx), kPosteHasta(k) {}
  TARVEX_CRONOPER_TEXTOS
  void inicializarResultado() override;
  void Evaluar() override;
  std::string textoParametros() const override { return "kPosteHasta= " + std::to_string(kPosteHasta); }
  std::string lineaDefinicion() const override;
};

// Keeps a single chronicle, so its result has one column instead of one per chronicle.
class TCronOper_filtrarCronica : public TCronOperUnIndice {
 public:
  // Counted from 1, unlike the context's chronicle.
  int32_t kCronica;
  TCronOper_filtrarCronica(const TContextoPostProceso* c, TCronVar* res, TVarIdxs* idx, int32_t k)
      : TCronOperUnIndice(c, res, idx), kCronica(k) {}
  TARVEX_CRONOPER_TEXTOS
  void inicializarResultado() override;
  void Evaluar() override;
  std::string textoParametros() const override { return "Crónica= " + std::to_string(kCronica); }
  std::string lineaDefinicion() const override;
};

class TCronOper_sumaProductoConDurposTopeado : public TCronOperUnIndice {
 public:
  // Optional: null means that the cut-off amounts are not stored.
  TCronVar* resRecorteCronVar;
  NReal TopeDeA;
  NReal recorte = 0.0;
  TCronOper_sumaProductoConDurposTopeado(const TContextoPostProceso* c, TCronVar* res, TCronVar* resRecorte,
                                         TVarIdxs* idx, NReal tope)
      : TCronOperUnIndice(c, res, idx), resRecorteCronVar(resRecorte), TopeDeA(tope) {}
  TARVEX_CRONOPER_TEXTOS
  void inicializarResultado() override;
  void Evaluar() override;
  // The null test is needed because without it a question about a null variable would match an
  // absent resRecorteCronVar.
  bool usaCronVar(const TCronVar* v) const override { return v == resCronVar || (v != nullptr && v == resRecorteCronVar); }
  std::string nombresCronVarsResultado() const override;
  std::string textoParametros() const override;
  std::string lineaDefinicion() const override;
};

// Like the one-index version with a limit, but over a pair of indices, with the limit on the
// second one's values.
class TCronOper_sumaDobleProductoConDurposTopeado : public TCronOperDosIndices {
 public:
  // Null when the cut-off amounts are not wanted.
  TCronVar* resRecorteCronVar;
  NReal TopeDeB;
  bool separarPorTope, multiplicarPorB;
  NReal recorte = 0.0;
  TCronOper_sumaDobleProductoConDurposTopeado(const TContextoPostProceso* c, TCronVar* res, TCronVar* resRecorte,
                                              TVarIdxs* a, TVarIdxs* b, NReal tope, bool separar, bool multiplicar)
      : TCronOperDosIndices(c, res, a, b),
        resRecorteCronVar(resRecorte),
        TopeDeB(tope),
        separarPorTope(separar),
        multiplicarPorB(multiplicar) {}
  TARVEX_CRONOPER_TEXTOS
  void inicializarResultado() override;
  void Evaluar() override;
  // A null variable never counts as used, even when the optional result is absent.
  bool usaCronVar(const TCronVar* v) const override { return v == resCronVar || (v != nullptr && v == resRecorteCronVar); }
  std::string nombresCronVarsResultado() const override;
  std::string textoParametros() const override;
  std::string lineaDefinicion() const override;
};

class TCronOper_promedioPonderadoPorDurpos : public TCronOperUnIndice {
 public:
  using TCronOperUnIndice::TCronOperUnIndice;
  TARVEX_CRONOPER_TEXTOS
  void Evaluar() override;
};

// Generates a whole operation over a list of indices that differs from its siblings only in
// Evaluar; the constructor is inherited, so all of them take context, result and index list.
#define TARVEX_CRONOPER_M(CLASE)                        \
  class CLASE : public TCronOperMultiIndice {          \
   public:                                             \
    using TCronOperMultiIndice::TCronOperMultiIndice;  \
    TARVEX_CRONOPER_TEXTOS                             \
    void Evaluar() override;                           \
  };
// Only the declarations come from here. Each new name also needs its kind word, help text and
// Evaluar in the source file.
TARVEX_CRONOPER_M(TCronOper_suma_m)
TARVEX_CRONOPER_M(TCronOper_promedio_m)
TARVEX_CRONOPER_M(TCronOper_sumaProductoConDurpos_m)
TARVEX_CRONOPER_M(TCronOper_PromedioPonderadoConDurpos_m)
TARVEX_CRONOPER_M(TCronOper_Maximo_m)
#undef TARVEX_CRONOPER_M

// Definition-text helpers shared by the operations and the reader.
// Every run of empty entries cut to its first n.
void CompactarLineasVacias(TDAofString& lineas, int32_t n);
// The empty entries directly before each entry beginning with prefijo are deleted.
void QuitarVaciaAntesDe(TDAofString& lineas, const std::string& prefijo);
// The argument may be null; the list helpers below, in contrast, need valid pointers.
std::string NombreCronVarONil(const TCronVar* v);
std::string NombresIndices(const TDAOfTVarIdxs& a);
std::string ListaIndices(const TDAOfTVarIdxs& a);
std::string NombresCronVars(const TDAOfCronVar& a);
std::string ListaCronVars(const TDAOfCronVar& a);
std::string ListaTextos(const TDAofString& a);
// "True" / "False".
inline std::string BoolToStrTF(bool b) { return b ? "True" : "False"; }
