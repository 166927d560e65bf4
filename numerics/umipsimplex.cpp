/*
 * Solves linear problems with integer variables by depth-first branch and bound, maximising the
 * objective. The object's own tableau holds the problem as loaded and the search never pivots it;
 * a tree of nodes solves copies. Each node solves its relaxation, then is closed, becomes the
 * incumbent, or branches into an upper and after it a lower child. Results are read from the
 * incumbent's tableau, so they last only until the next reset or solve releases the tree. Released
 * nodes and tableaux go to two reserves that later nodes draw from.
 */
#include "numerics/umipsimplex.h"

#include <cmath>
#include <filesystem>
#include <locale>
#include <sstream>
#include <ostream>
#include <stdexcept>

namespace {

// Nearest integer, halves to even, independent of the floating-point environment.
double redondearPar(double x) {
  const double r = std::round(x);  // halves away from zero
  // 2.5 gives 2 * round(1.25) = 2, and 3.5 gives 2 * round(1.75) = 4.
  if (std::abs(x - std::trunc(x)) == 0.5) return 2.0 * std::round(x / 2.0);
  return r;
}

// The single entry has VarAcoplada -1, which acotarAcoplados and crearHijo skip.
std::shared_ptr<TListaAcoplesVEntera> listaSinAcoples() {
  return std::make_shared<TListaAcoplesVEntera>(1, TFichaAcopleVEntera{-1, -1});
}

}  // namespace

TMIPSimplex::TMIPSimplex(int32_t mfilas, int32_t ncolumnas, int32_t nEnteras, TNombreFunc nombreVar,
                         TNombreFunc nombreRes)
    : TSimplex(mfilas, ncolumnas, std::move(nombreVar), std::move(nombreRes)),
      NEnteras(nEnteras),
      columnasEnteras(std::make_shared<TDAofNInt>(static_cast<size_t>(std::max(nEnteras, 0)), 0)),
      acoples(std::make_shared<TDAOfAcoplesVEnts>()),
      sinAcoples(listaSinAcoples()) {
  acoples->assign(columnasEnteras->size(), sinAcoples);
}

TMIPSimplex::~TMIPSimplex() { liberarArbol(); }

void TMIPSimplex::liberarArbol() {
  // The incumbent is a raw pointer into the tree, so it is cleared before its node can be
  // recycled.
  ElMejorNodoFactible = nullptr;
  liberarNodo(nodoRaiz);
}

std::unique_ptr<TSimplex> TMIPSimplex::tableroDesde(const TSimplex& origen) {
  if (reservaTableros.empty()) return std::make_unique<TSimplex>(origen);
  std::unique_ptr<TSimplex> t = std::move(reservaTableros.back());
  reservaTableros.pop_back();
  // copiarNodo throws when dimensions differ; the reserve holds only tableaux of this object's own
  // searches, which share one size.
  t->copiarNodo(origen);
  return t;
}

// Drops the subtree, keeping its tableaux for reuse.
void TMIPSimplex::liberarNodo(std::unique_ptr<TFichaNodoProblema>& nodo) {
  if (!nodo) return;
  liberarNodo(nodo->hijoArriba);
  liberarNodo(nodo->hijoAbajo);
  if (nodo->spx) guardarEnReserva(std::move(nodo->spx));
  // By now the node has neither children nor tableau; the move also leaves the parent's pointer
  // null.
  reservaNodos.push_back(std::move(nodo));
}

std::unique_ptr<TFichaNodoProblema> TMIPSimplex::nodoNuevo() {
  if (reservaNodos.empty()) return std::make_unique<TFichaNodoProblema>();
  std::unique_ptr<TFichaNodoProblema> n = std::move(reservaNodos.back());
  reservaNodos.pop_back();
  // The vector is taken out before the fields are reset and put back after, so its capacity
  // survives.
  TDAofNReal x = std::move(n->x);
  x.clear();
  *n = TFichaNodoProblema{};
  n->x = std::move(x);
  return n;
}

void TMIPSimplex::guardarEnReserva(std::unique_ptr<TSimplex> t) {
  t->olvidarOriginal();  // the next solve keeps the problem again in the same memory
  reservaTableros.push_back(std::move(t));
}

void TMIPSimplex::reiniciarTablero() {
  // The last search's tree goes back to the reserves first: its tableaux then no longer share the
  // problem as given, whose memory the next solve reuses.
  liberarArbol();
  TSimplex::reiniciarTablero();
  if (acoples)
    for (auto& l : *acoples)
      if (l != sinAcoples) l = sinAcoples;  // only the lists the last load set: no count traffic
}

// kEntera counts from 1, the vector from 0. A slot left at column 0 is passed over by the search.
void TMIPSimplex::set_entera(int32_t kEntera, int32_t columna, int32_t cotaSup) {
  (*columnasEnteras)[static_cast<size_t>(kEntera - 1)] = columna;
  set_cotaSuperior(columna, cotaSup);
}

void TMIPSimplex::set_EnteraConAcople(int32_t kEntera, int32_t columna, int32_t cotaSup, int32_t ivar, int32_t ires) {
  set_entera(kEntera, columna, cotaSup);
  (*acoples)[static_cast<size_t>(kEntera - 1)] =
      std::make_shared<TListaAcoplesVEntera>(1, TFichaAcopleVEntera{ivar, ires});
}

void TMIPSimplex::set_EnteraConAcoples(int32_t kEntera, int32_t columna, int32_t cotaSup,
                                       std::shared_ptr<TListaAcoplesVEntera> lista) {
  set_entera(kEntera, columna, cotaSup);
  (*acoples)[static_cast<size_t>(kEntera - 1)] = std::move(lista);
}

// Gives each coupled variable that has no upper bound yet one derived from its integer. With an
// integer in 0..1 and a coefficient of magnitude 50, the bound is 1.1 * 1 * 50 = 55. It takes row
// and column numbers as tableau positions, which holds only before any pivoting.
void TMIPSimplex::acotarAcoplados() {
  for (int32_t k = 0; k < NEnteras; ++k) {
    const int32_t c = (*columnasEnteras)[k];
    const auto& lista = (*acoples)[k];
    if (c <= 0 || !lista) continue;
    for (const auto& a : *lista) {
      const int32_t v = a.VarAcoplada;
      // A variable that already has a bound or is fixed keeps it.
      if (v == -1 || flg_x[v] != 0) continue;
      // the magnitude: a coupling row may be written with either sign
      const NReal coef = std::abs(leerElemento(a.ResAcoplada, c));
      set_cotaSuperior(v, 1.1 * (x_inf[c] + x_sup[c]) * coef);
    }
  }
}

int32_t TMIPSimplex::Solucionar() {
  // The previous tree is released first so that this search can reuse its nodes and tableaux.
  liberarArbol();
  ++cnt_llamadasSolucionar;
  cnt_nodos = 0;
  cnt_nodosReintentados = 0;
  cnt_nodosSobreLaCota = 0;
  cotaRaiz = HUGE_VAL;
  tolCotaRaiz = 0.0;
  limiteAlcanzado = false;
  nodoNoVerificado.clear();
  acotarAcoplados();
  // This tableau is never pivoted: it is the problem as given, with the couplings' bounds.
  if (verificarResultado) guardarOriginal();

  nodoRaiz = nodoNuevo();
  TFichaNodoProblema* raiz = nodoRaiz.get();
  raiz->spx = tableroDesde(*this);
  // Set after the copy, because copying a tableau clears baseInicial. Only the root gets it, which
  // is why the warm-start counters below are read from the root alone.
  raiz->spx->baseInicial = baseInicial;
  raiz->columnasEnteras = columnasEnteras;
  raiz->acoples = acoples;
  cnt_nodos = 1;

  const bool hallado = ramificarYAcotar(raiz);
  if (raiz->spx) {
    cnt_tibios += raiz->spx->cnt_tibios;
    cnt_tibiosFallidos += raiz->spx->cnt_tibiosFallidos;
  }
  // Checked before anything else: even with an incumbent in hand, a search cut short has not shown
  // it to be the best.
  if (limiteAlcanzado) {
    mensajeDeError = "Se alcanzó el límite de nodos de la ramificación y acotación sin terminar la búsqueda";
    return kLimiteNodos;
  }
  // A node whose LP answer could not be trusted may have hidden a better incumbent.
  if (!nodoNoVerificado.empty()) {
    mensajeDeError = nodoNoVerificado;
    return kNoVerificada;
  }
  if (!hallado) {
    // A root that failed passes on its own LP message; otherwise the relaxation had a solution but
    // no integer point was found. Both return -1.
    mensajeDeError = raiz->resultado != 0 && raiz->spx ? raiz->spx->mensajeDeError
                                                      : std::string("No se encontró una solución entera factible");
    return -1;
  }
  if (verificarResultado) {
    const std::string falla = verificarIncumbente();
    if (!falla.empty()) {
      mensajeDeError = "RESULTADO NO VERIFICADO - " + falla;
      return kNoVerificada;
    }
  }
  return 0;
}

// The incumbent against the problem as given, with this problem's bounds and the integers.
std::string TMIPSimplex::verificarIncumbente() const {
  // With no captured problem of this shape there is nothing to compare against, and the empty
  // string counts as a pass.
  if (!original || original->nf != nf || original->nc != nc) return std::string();
  const TSimplex& spx = *ElMejorNodoFactible->spx;
  auxX.assign(static_cast<size_t>(nc), 0.0);
  for (int32_t j = 1; j < nc; ++j) auxX[j] = spx.valorVariable(j);
  TPeorViolacion peor;
  // Bounds are this problem's, not the tighter ones of the branch, while rows the node dropped are
  // skipped. The false is needed because slack positions here are those of the unpivoted tableau,
  // not of the incumbent's basis.
  verificarPunto(auxX, spx.filaDescartada, false, spx.valorObjetivo(), peor);
  for (int32_t k = 0; k < NEnteras; ++k) {
    const int32_t c = (*columnasEnteras)[k];
    if (c <= 0) continue;
    const NReal v = auxX[c];
    const NReal frac = std::abs(v - std::round(v));
    // Written as a negated comparison so that a NaN is also recorded as a violation.
    if (!(frac <= 1e-7)) peor.anotar(std::isnan(frac) ? HUGE_VAL : frac, 1e-7, 9, c);
  }
  return peor.razon > 1.0 ? describir(peor) : std::string();
}

// The root relaxation's optimum bounds every node's; its tolerance follows the objective's own
// size (its value and the size of its terms at the root's point).
void TMIPSimplex::fijarCotaRaiz(const TSimplex& raiz) {
  const NReal z = raiz.valorObjetivo();
  NReal terminos = 0.0;
  if (original && original->nf == nf && original->nc == nc) {
    const TProblemaOriginal& o = *original;
    terminos = std::abs(o.constante[static_cast<size_t>(nf)]);
    for (int32_t k = o.inicio[nf - 1]; k < o.inicio[nf]; ++k)
      terminos += std::abs(o.valor[k] * raiz.valorVariable(o.columna[k]));
  }
  cotaRaiz = z;
  // With z = 1000 and terms adding up to 5e6, the larger of 1000 and 5000 is taken, so the
  // tolerance is about 5e-4. Large terms that cancel thus widen it.
  tolCotaRaiz = kTolCotaRaiz * std::max(std::abs(z), 1e-3 * terminos) + 1e-9;
}

// A node whose optimum lies above its root's: its point misses a row by less than the row test
// sees. Solved again on the scaled copy; an answer that passes the check and the bound goes on,
// a proved infeasibility closes the node, anything else leaves the search unverified.
bool TMIPSimplex::nodoDentroDeLaCota(TFichaNodoProblema* nodo) {
  TSimplex& spx = *nodo->spx;
  ++cnt_nodosSobreLaCota;
  cnt_sobreLaCotaProceso.fetch_add(1, std::memory_order_relaxed);
  const NReal z0 = spx.valorObjetivo();
  if (spx.original && spx.original->nf == nf && spx.original->nc == nc) {
    // ramificarYAcotar has already counted a node whose own solve retried, so only a first retry
    // adds to the count.
    if (spx.cnt_reintentos++ == 0) ++cnt_nodosReintentados;
    bool probada = false;
    const int32_t r = spx.resolverEscalado(probada);
    // resolverEscalado bypasses Solucionar, which normally records this result for guardarBase.
    spx.resultadoUltimo = r;
    if (r == 0 && spx.verificar(0).empty() && spx.valorObjetivo() <= cotaRaiz + tolCotaRaiz) return true;
    if (probada) {
      nodo->resultado = r;
      return false;
    }
  }
  nodo->resultado = kNoVerificada;
  cnt_rechazosPorLaCotaProceso.fetch_add(1, std::memory_order_relaxed);
  // Only the first message is kept; any message makes Solucionar return kNoVerificada, even if an
  // incumbent exists.
  if (nodoNoVerificado.empty()) {
    std::ostringstream m;
    m.imbue(std::locale::classic());
    m.precision(12);
    m << "RESULTADO NO VERIFICADO - el objetivo de un nodo (" << z0 << ") supera el de la relajación de la raíz ("
      << cotaRaiz << ")";
    nodoNoVerificado = m.str();
  }
  return false;
}

// Returns true when the subtree produced a new incumbent, which tells the caller to keep the
// child; on false the caller recycles it.
bool TMIPSimplex::ramificarYAcotar(TFichaNodoProblema* nodo) {
  try {
    nodo->resultado = nodo->spx->Solucionar();
    cnt_nodosReintentados += nodo->spx->cnt_reintentos > 0;
  } catch (const std::exception& e) {
    try {
      const std::filesystem::path dir =
          carpetaDepuracion.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(carpetaDepuracion);
      nodo->spx->volcarSistemaArchivo((dir / archivoVolcadoNodo).string(), e.what());
    } catch (...) {
      // the original failure is the one that matters
    }
    throw;
  }
  if (nodo->resultado != 0) {
    // An infeasible node is simply closed, but an unverified one is remembered because it may hide
    // a better solution.
    if (nodo->resultado == kNoVerificada && nodoNoVerificado.empty()) nodoNoVerificado = nodo->spx->mensajeDeError;
    nodo->estado = 2;
    return false;
  }
  TSimplex& spx = *nodo->spx;
  if (nodo->padre == nullptr) {
    // The root is solved before any child exists, so the bound is set by the time a child is
    // compared with it.
    fijarCotaRaiz(spx);
  } else if (spx.valorObjetivo() > cotaRaiz + tolCotaRaiz && !nodoDentroDeLaCota(nodo)) {
    nodo->estado = 2;
    return false;
  }
  nodo->valorObjetivo = spx.valorObjetivo();
  // Ties are pruned too: with an incumbent at 120, a node at 120 cannot improve on it.
  if (ElMejorNodoFactible != nullptr && ElMejorNodoFactible->valorObjetivo >= nodo->valorObjetivo) {
    nodo->estado = 1;
    return false;
  }
  nodo->x.assign(static_cast<size_t>(nc), 0.0);
  for (int32_t j = 1; j < nc; ++j) nodo->x[j] = spx.valorVariable(j);

  int32_t col = 0;
  // Branches on the first non-integral variable in the order of columnasEnteras, not on the most
  // fractional one.
  for (int32_t k = 0; k < NEnteras; ++k) {
    const int32_t c = (*columnasEnteras)[k];
    if (c <= 0) continue;
    const double v = nodo->x[c];
    if (std::abs(v - std::trunc(v)) > 1e-7) {
      col = c;
      break;
    }
  }

  if (col == 0) {
    nodo->estado = 3;
    if (ElMejorNodoFactible != nullptr) {
      // Releases the old incumbent with as much finished tree as possible: it climbs while the
      // parent is closed and frees the branch below the first open ancestor. Open ancestors are
      // still in use by the recursion and must stay.
      TFichaNodoProblema* n = ElMejorNodoFactible;
      while (n->padre != nullptr && n->padre->cerrado) n = n->padre;
      if (TFichaNodoProblema* p = n->padre) {
        if (p->hijoArriba.get() == n)
          liberarNodo(p->hijoArriba);
        else if (p->hijoAbajo.get() == n)
          liberarNodo(p->hijoAbajo);
      }
    }
    ElMejorNodoFactible = nodo;
    nodo->cerrado = true;
    return true;
  }

  nodo->estado = 4;
  nodo->kColumnaARamificar = col;
  bool res = false;
  // The upper child must come first: it copies this tableau, which the lower child may then take
  // over.
  nodo->hijoArriba = crearHijo(nodo, +1);
  if (nodo->hijoArriba) {
    const bool r = ramificarYAcotar(nodo->hijoArriba.get());
    if (!r) liberarNodo(nodo->hijoArriba);
    res = res || r;
  }
  // Once the node limit is hit no more children are created and the recursion unwinds.
  if (!limiteAlcanzado) {
    nodo->hijoAbajo = crearHijo(nodo, -1);
    if (nodo->hijoAbajo) {
      const bool r = ramificarYAcotar(nodo->hijoAbajo.get());
      if (!r) liberarNodo(nodo->hijoAbajo);
      res = res || r;
    }
  }
  // The root stays out of this: guardarBase and Solucionar still need its tableau. Elsewhere a
  // tableau remains only if the lower child did not take it.
  if (nodo->padre != nullptr) {
    nodo->cerrado = true;
    if (nodo->spx) guardarEnReserva(std::move(nodo->spx));
  }
  return res;
}

std::unique_ptr<TFichaNodoProblema> TMIPSimplex::crearHijo(TFichaNodoProblema* padre, int32_t direccion) {
  if (cnt_nodos >= maxNodos) {
    limiteAlcanzado = true;
    return nullptr;
  }
  ++cnt_nodos;
  const int32_t c = padre->kColumnaARamificar;
  const double xh = padre->x[c];
  auto h = nodoNuevo();
  h->padre = padre;
  // The lower child, taken last, needs its parent no more: it goes on in the parent's tableau
  // (the root's is kept: its basis starts the next problem).
  if (direccion < 0 && padre->padre != nullptr && padre->spx) {
    h->spx = std::move(padre->spx);
    h->spx->continuarComoNodo();
  } else {
    h->spx = tableroDesde(*padre->spx);
  }
  // Tightening a bound leaves the parent's objective row optimal, so dual steps can restore
  // feasibility first.
  h->spx->dualPrimero = true;
  h->kColumnaRamificada = c;
  h->valorRamificacion = xh;
  h->direccion = direccion;
  h->columnasEnteras = padre->columnasEnteras;
  h->acoples = padre->acoples;

  TSimplex& s = *h->spx;
  double b = redondearPar(s.x_inf[c]);
  double d = redondearPar(s.x_inf[c] + s.x_sup[c]);
  // A range of width one splits into its two end values, one per child.
  if (d - b == 1.0) {
    if (direccion > 0)
      b = d;
    else
      d = b;
  } else {
    // With bounds 0..10 and xh = 3.4 the children get 3..10 and 0..3; with xh = 0.3, 1..10 and the
    // fixed value 0. The b + 1 and d - 1 make each child's range lose at least one integer, so
    // repeated branching on a column ends.
    const double v = redondearPar(xh);
    if (direccion > 0)
      b = std::min(d, std::max(b + 1.0, v));
    else
      d = std::max(b, std::min(d - 1.0, v));
  }
  if (d == b) {
    s.set_valorFijo(c, b);
    // An integer fixed at zero also fixes its coupled variables at zero and drops their coupling
    // rows, leaving the child a smaller problem.
    if (b == 0.0) {
      for (int32_t k = 0; k < NEnteras; ++k) {
        if ((*columnasEnteras)[k] != c) continue;
        const auto& lista = (*acoples)[k];
        if (lista)
          for (const auto& a : *lista) {
            if (a.VarAcoplada == -1) continue;
            s.set_valorFijo(a.VarAcoplada, 0.0);
            s.declararRestriccionRedundante(a.ResAcoplada);
          }
        break;
      }
    }
  } else if (direccion > 0) {
    s.set_cotaInferior(c, b);
  } else {
    s.set_cotaSuperior(c, d);
  }
  return h;
}

// Delegates to the root's tableau because this object's own is never solved; false once the tree
// has been released.
bool TMIPSimplex::guardarBase(TBaseSimplex& b) const {
  return nodoRaiz && nodoRaiz->spx && nodoRaiz->resultado == 0 && nodoRaiz->spx->guardarBase(b);
}

// Without an incumbent this and the getters below return 0.0, which looks like a real value, so
// the result of Solucionar has to be checked first.
NReal TMIPSimplex::valorVariable(int32_t j) const {
  return ElMejorNodoFactible ? ElMejorNodoFactible->spx->valorVariable(j) : 0.0;
}
NReal TMIPSimplex::valorRestriccion(int32_t i) const {
  return ElMejorNodoFactible ? ElMejorNodoFactible->spx->valorRestriccion(i) : 0.0;
}
// Reduced costs and multipliers are those of the incumbent's relaxation, with the bounds its
// branch added.
NReal TMIPSimplex::costoReducido(int32_t j) const {
  return ElMejorNodoFactible ? ElMejorNodoFactible->spx->costoReducido(j) : 0.0;
}
NReal TMIPSimplex::multiplicadorRestriccion(int32_t i) const {
  return ElMejorNodoFactible ? ElMejorNodoFactible->spx->multiplicadorRestriccion(i) : 0.0;
}
NReal TMIPSimplex::valorObjetivo() const {
  return ElMejorNodoFactible ? ElMejorNodoFactible->spx->valorObjetivo() : 0.0;
}

void TMIPSimplex::volcarSistema(std::ostream& f) const {
  f << "NEnteras:\t" << NEnteras;
  for (NInt c : *columnasEnteras) f << '\t' << c;
  f << '\n';
  f << "ivae\tVarAcoplada\tResAcoplada\n";
  for (int32_t k = 0; k < NEnteras; ++k) {
    const auto& lista = (*acoples)[k];
    if (!lista || lista->empty()) {
      // k is printed from 0, one less than the kEntera given to set_entera.
      f << k << "\t-1\t-1\n";
      continue;
    }
    for (const auto& a : *lista) f << k << '\t' << a.VarAcoplada << '\t' << a.ResAcoplada << '\n';
  }
  // This prints the tableau as loaded; the solved one follows only if there is an incumbent.
  TSimplex::volcarSistema(f);
  if (ElMejorNodoFactible != nullptr && ElMejorNodoFactible->spx) {
    f << "--dump de ElMejorNodoFactible--\n";
    ElMejorNodoFactible->spx->volcarSistema(f);
  }
}
