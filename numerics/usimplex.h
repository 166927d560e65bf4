// Dense bounded simplex: the LP of every step dispatch.
//
// Row i (1..nf-1) states  element(i,nc) + sum_j element(i,j)*x_j >= 0  (or = 0 for an equality);
// row nf is the objective, maximised.  Column nc holds the constants.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "numerics/matreal.h"
#include "numerics/xmatdefs.h"

// Allowed violations of constraints. Nothing in the system adds one, so the list stays empty.
struct TFichaViolacionPermitida {
  int32_t ires = 0;
  bool usada = false;
  int32_t iViolacionAUsar = 0;
  TDAofNInt ivars;
};

class TListaViolacionesPermitidasSimplex {
 public:
  std::vector<TFichaViolacionPermitida> items;
  int32_t Count() const { return static_cast<int32_t>(items.size()); }
  bool buscar(int32_t ires, const TFichaViolacionPermitida*& ficha) const;
  void vaciar() { items.clear(); }
};

struct TFichaAcopleVEntera {
  int32_t VarAcoplada = -1;
  int32_t ResAcoplada = -1;
};
using TListaAcoplesVEntera = std::vector<TFichaAcopleVEntera>;

using TNombreFunc = std::function<void(std::string& nombre, int32_t k)>;

class TSimplex;

// The rows and the objective as the caller wrote them, kept in compressed rows when a solve starts
// on the filled tableau: row i (1..nf-1, nf the objective) is constante[i] + sum valor*x over its
// entries, in the variables themselves (not measured from their lower bounds). Nodes of branch and
// bound share one copy.
struct TProblemaOriginal {
  int32_t nf = 0, nc = 0;
  std::vector<int32_t> inicio;  // nf+1 entries: row i spans [inicio[i-1], inicio[i])
  std::vector<int32_t> columna;
  std::vector<NReal> valor;
  std::vector<NReal> constante;  // 1..nf
  void capturar(const TSimplex& s);
};

// The basis a solve ended on: the occupant of every row and the variables left complemented. A
// later problem of the same size may start from it (TSimplex::baseInicial).
struct TBaseSimplex {
  int32_t nf = 0, nc = 0;
  int32_t redundantes = 0;         // frozen rows at the top
  std::vector<int32_t> left;       // 1..nf-1, as TSimplex::left
  std::vector<int32_t> complementadas;  // variables at their upper bound by complementing
  bool vacia() const { return nf == 0; }
  bool deForma(int32_t f, int32_t c) const { return nf == f && nc == c; }
  void vaciar() { nf = nc = redundantes = 0; left.clear(); complementadas.clear(); }
  size_t Bytes() const { return sizeof(*this) + (left.capacity() + complementadas.capacity()) * sizeof(int32_t); }
};

class TSimplex : public TMatR {
 public:
  // Results of Solucionar beyond those of the classic procedure.
  static constexpr int32_t kLimiteIteraciones = -41;
  // The answer failed its check against the problem as given, also after solving again on the
  // scaled copy; mensajeDeError names the worst row or column.
  static constexpr int32_t kNoVerificada = -51;

  TVectR x_inf;
  TVectR x_sup;
  std::string mensajeDeError;
  int32_t cnt_llamadasSolucionar = 0;
  int32_t cnt_iteraciones = 0;
  int32_t cnt_violacionesUsadas = 0;
  std::shared_ptr<TListaViolacionesPermitidasSimplex> violacionesPermitidas;
  TNombreFunc fNombreVar;
  TNombreFunc fNombreRes;
  // Occupants: -j variable j, +i slack of constraint i. Places: +column or -row (slack: +row or -column).
  std::vector<int32_t> top;    // 1..nc-1
  std::vector<int32_t> left;   // 1..nf-1
  std::vector<int32_t> pos_x;  // 1..nc-1
  std::vector<int32_t> pos_y;  // 1..nf-1
  int32_t cnt_infactibles = 0;
  int32_t cnt_igualdades = 0;
  int32_t cnt_varfijas = 0;
  int32_t cnt_columnasFijadas = 0;
  int32_t cnt_RestriccionesRedundantes = 0;
  std::vector<int8_t> flg_x;  // 0 free above, 1 upper bound, 2 fixed; negated while complemented
  std::vector<int8_t> flg_y;  // 0 inequality, 2 equality

  // Steps (feasibility, repair and optimisation) allowed per Solucionar; 0 = automatic from the size.
  int32_t maxIteraciones = 0;
  // Consecutive degenerate steps after which the smallest-index rule takes over until a step
  // makes progress again.
  int32_t umbralDegenerados = 50;

  // Check every optimum and unbounded result against the problem as given and solve again on a
  // scaled copy when it fails.
  bool verificarResultado = true;
  // Solves repeated on the scaled copy, since creation.
  int32_t cnt_reintentos = 0;

  // When set, a problem as loaded of this basis's size is first brought to it and solved from
  // there; the answer must pass the check, else the problem is solved again from the start. Not
  // owned; node copies never take it.
  const TBaseSimplex* baseInicial = nullptr;
  // A node of branch and bound: its tableau is its parent's optimum with one bound changed, so the
  // solve takes dual steps before the primal stages.
  bool dualPrimero = false;
  // Solves started from baseInicial, and those of them that went back to the start.
  int32_t cnt_tibios = 0;
  int32_t cnt_tibiosFallidos = 0;
  // The basis of the last optimum into b (false, b untouched, when there is none).
  virtual bool guardarBase(TBaseSimplex& b) const;

  // Largest accepted size: headers are 32-bit; the tableau must stay addressable.
  static constexpr int32_t maxDimension = 1 << 24;

  TSimplex(int32_t mfilas, int32_t ncolumnas, TNombreFunc nombreVar = nullptr, TNombreFunc nombreRes = nullptr);
  // Node copy: shares the allowed violations; empty message and zero counters.
  TSimplex(const TSimplex& origen);
  TSimplex& operator=(const TSimplex&) = delete;
  // The node copy into this tableau, of the same size, reusing its memory.
  void copiarNodo(const TSimplex& origen);
  // This tableau, solved, made the node that follows it in place: the counters of a solve start again.
  void continuarComoNodo();
  ~TSimplex() override = default;

  static std::unique_ptr<TSimplex> Create_init(int32_t mfilas, int32_t ncolumnas, TNombreFunc nombreVar = nullptr,
                                               TNombreFunc nombreRes = nullptr) {
    return std::make_unique<TSimplex>(mfilas, ncolumnas, std::move(nombreVar), std::move(nombreRes));
  }
  static std::unique_ptr<TSimplex> Create_clone(const TSimplex& origen) { return std::make_unique<TSimplex>(origen); }

  virtual void nombreFila(std::string& nombre, int32_t k) const;
  virtual void nombreColumna(std::string& nombre, int32_t k) const;
  virtual NReal valorVariable(int32_t j) const;
  virtual NReal valorRestriccion(int32_t i) const;
  virtual NReal costoReducido(int32_t j) const;
  virtual NReal multiplicadorRestriccion(int32_t i) const;
  virtual NReal valorObjetivo() const;
  virtual void volcarSistema(std::ostream& f) const;
  virtual void volcarSistemaArchivo(const std::string& archivo, const std::string& infoAdicional) const;
  virtual int32_t Solucionar();
  virtual void reiniciarTablero();
  virtual void set_entera(int32_t kEntera, int32_t columna, int32_t cotaSup);
  virtual void set_EnteraConAcople(int32_t kEntera, int32_t columna, int32_t cotaSup, int32_t ivar, int32_t ires);
  virtual void set_EnteraConAcoples(int32_t kEntera, int32_t columna, int32_t cotaSup,
                                    std::shared_ptr<TListaAcoplesVEntera> acoples);

  void set_cotaInferior(int32_t j, NReal x);
  void set_cotaSuperior(int32_t j, NReal x);
  void set_valorFijo(int32_t j, NReal x);
  void set_restriccionIgualdad(int32_t i);
  void declararRestriccionRedundante(int32_t i);

  // The check of the current results against the problem as given (res 0: optimum, -21: the
  // unbounded direction). Empty when it passes, else the text naming the worst row or column.
  std::string verificar(int32_t res) const;
  const TProblemaOriginal* problemaOriginal() const { return original.get(); }

 protected:
  // The worst departure found by a check, as a multiple of its tolerance.
  struct TPeorViolacion {
    NReal razon = 0.0;
    int32_t tipo = 0;  // what was violated (see describir)
    int32_t indice = 0;
    NReal violacion = 0.0;
    void anotar(NReal viol, NReal tol, int32_t t, int32_t k) {
      if (viol > razon * tol) {
        razon = viol / tol;
        tipo = t;
        indice = k;
        violacion = viol;
      }
    }
  };

  std::shared_ptr<TProblemaOriginal> original;
  std::vector<uint8_t> filaDescartada;  // 1..nf-1: rows dropped by declararRestriccionRedundante
  int32_t columnaNoAcotada = 0;         // entering column of the last -21
  int32_t filaInfactible = 0;           // row that proved the last -10, -11 or -31, 0 if none
  void multiplicadoresFila(int32_t fila, const std::vector<NReal>* r, std::vector<NReal>& mu) const;
  bool certificaInfactible(std::vector<NReal>& mu) const;

  // Keeps the problem as given when the tableau is still as the caller filled it.
  void guardarOriginal();
  bool tableroComoCargado() const;
  int32_t resolverTablero(bool dual = false);
  void pasosDuales();
  int32_t resolverEscalado(bool& infactibleProbada);
  bool refactorizarComo(const TSimplex& e);
  bool refactorizarComo(const TBaseSimplex& b);
  bool traerVariables(const std::vector<int32_t>& leftOtro, int32_t desde, const std::vector<uint8_t>& basica, NReal tol);
  void complementarVariable(int32_t j);
  int32_t resolverDesdeBase();
  // Test hook: called on the tableau a warm solve ended on with an optimum, before its check.
  virtual void trasResolverDesdeBase() {}
  int32_t solucionarUnaVez();
  int32_t resultadoUltimo = -1;      // result of the last Solucionar
  std::vector<NReal> tableroCargado;  // the loaded tableau while a warm start may fall back
  std::vector<uint8_t> auxBasica;
  void desescalar(const TSimplex& e, const std::vector<NReal>& r, const std::vector<NReal>& sc);
  void olvidarOriginal() { original.reset(); }
  // Rows, bounds and the objective of the problem as given at the point x (1..nc-1), with this
  // problem's bounds; rows marked in descartadas are skipped. enCero: the rows whose slack is out
  // of the basis must be at zero.
  void verificarPunto(const std::vector<NReal>& x, const std::vector<uint8_t>& descartadas, bool enCero,
                      NReal objetivo, TPeorViolacion& peor) const;
  std::string describir(const TPeorViolacion& peor) const;
  mutable std::vector<NReal> auxX, auxY, auxD, auxS, auxC, auxE;  // work vectors of the check
  friend class TMIPSimplex;

  int32_t nPasosSolve = 0;  // steps of the current Solucionar, against the limit
  int32_t rachaDegenerada = 0;
  NReal tolEntrante = 1e-7;  // least entry of a row that lets its column enter
  NReal tolFactible = 1e-7;  // values this close to a bound are snapped to it
  std::vector<int32_t> cerosFila;  // zero counts of the equality stage, sized once
  std::vector<int64_t> cerosColumna;
  std::vector<NReal> maxFila;            // largest magnitude of each equality row
  std::vector<uint8_t> filaSucia;        // equality rows whose maxFila and cerosFila are stale
  std::vector<int32_t> filasCambiadas;   // rows an exchange changes, sized once
  std::vector<int32_t> columnasCambiadas;
  std::vector<int32_t> indicesPivote;  // nonzero positions of the pivot row, sized once
  std::vector<NReal> columnaPivote;    // entries of the pivot column by row, sized once

  int32_t available() const { return nc - cnt_columnasFijadas - 1; }
  NReal* fil(int32_t i) { return pm[static_cast<size_t>(i)].pv.data(); }
  const NReal* fil(int32_t i) const { return pm[static_cast<size_t>(i)].pv.data(); }
  bool filaAcotada(int32_t i) const;
  NReal supFila(int32_t i) const;
  int32_t claveOcupante(int32_t ocupante) const;
  int32_t columnaEntrante(const NReal* fila) const;
  void copiarEstado(const TSimplex& origen);
  int32_t limitePasos() const;

  void intercambiar(int32_t r, int32_t s);
  // intercambiar(r, s) keeping cerosColumna (columns 1..A but s, rows i0..nf-1) the counts of the
  // entries below epsilon in magnitude, and cerosFila and maxFila of the rows i0..r-1 over columns
  // 1..A but s, or marking them in filaSucia.
  void intercambiarContando(int32_t r, int32_t s, int32_t i0, int32_t A);
  void intercambiarColumnas(int32_t j1, int32_t j2);
  void intercambiarFilasT(int32_t i1, int32_t i2);
  void complementarColumna(int32_t c);
  void complementarFila(int32_t r);
  void limpiarFila(int32_t i);

  // Ratio test for entering column s over the unfrozen rows above L; c > 0 adds the working row.
  // Returns 0 no candidate, -1 bound flip, else the row; saleEnSup tells whether it leaves at its bound.
  int32_t testCociente(int32_t s, int32_t L, int32_t c, bool& saleEnSup, bool bland, bool& degenerado);
  void registrarPaso(bool degenerado);
  bool usarBland() const { return rachaDegenerada >= umbralDegenerados; }

  void fijarVariables();
  int32_t columnaDualFija(int32_t b, int32_t L, NReal amax, int32_t f) const;
  bool resolverIgualdades();
  void reunirInfactibles();
  int32_t pasoFactibilidad();
  bool reparar();
  int32_t pasoOptimizacion();
};
