#include "numerics/usimplex.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <ostream>
#include <stdexcept>

namespace {

constexpr NReal kTolPivote = 1e-7;
constexpr NReal kTolRedundante = 1e-7;
constexpr NReal kTolReparacion = 1e-4;
constexpr NReal kTolFactibleDirecto = 1e-9;

const char* const kMsgIgualdades = "PROBLEMA INFACTIBLE - No logré resolver las restricciones de igualdad.";
const char* const kMsgInfactible = "PROBLEMA INFACTIBLE - Buscando factibilidad";
const char* const kMsgSinPivoteFact = "NO encontramos pivote bueno - Buscando Factibilidad";
const char* const kMsgSinInfactibles = "???cnt_infactibles= 0 - Buscando Factibilidad";
const char* const kMsgNoAcotado = "Error -- NO encontramos pivote bueno dando paso";
const char* const kMsgLimite = "Se alcanzó el límite de iteraciones del simplex sin encontrar la solución";
const char* const kMsgNoVerificada = "RESULTADO NO VERIFICADO - ";

// Tolerances of the check against the problem as given, relative to the size of each row (the sum
// of the magnitudes of its terms at the solution) and of each reduced cost.
constexpr NReal kTolVerifPrimal = 1e-6;
constexpr NReal kTolVerifDual = 1e-9;
constexpr NReal kTolVerifAbs = 1e-11;
constexpr NReal kTolCostoRelativo = 1e-5;
constexpr NReal kTolObjetivo = 1e-7;
// The objective is held to its own size; its terms, which may cancel, only to a far smaller part.
NReal tolObjetivo(NReal z, NReal escalaTerminos) {
  return kTolObjetivo * std::abs(z) + 1e-13 * escalaTerminos + kTolVerifAbs;
}

constexpr NReal kTolCertificado = 1e-7;

// Rebuilds of the scaled tableau at its basis when its answer still fails the check.
constexpr int32_t kRondasRefactorizacion = 3;
// Entering and feasibility thresholds on a rebuilt tableau: its entries are accurate, so the cost of
// a column scaled small still enters and a small violation is still repaired.
constexpr NReal kTolEntranteReconstruido = 1e-12;

// dst[k] += b * src[k], k = 1..n: the inner loop of every exchange step. On x86-64 an AVX2 copy is
// chosen at run time; AVX2 brings no fused multiply-add, so every machine rounds alike.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVEX_SIN_CLONES
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TARVEX_SIN_CLONES
#endif
#endif
#if defined(__x86_64__) && defined(__clang__) && !defined(TARVEX_SIN_CLONES)
#define TARVEX_CLONES_AXPY __attribute__((target_clones("avx2", "default")))
#elif defined(__x86_64__) && defined(__GNUC__) && !defined(TARVEX_SIN_CLONES)
#define TARVEX_CLONES_AXPY __attribute__((target_clones("avx2", "default"), noinline))
#else
#define TARVEX_CLONES_AXPY inline
#endif
// Written four elements at a time so that even -O2 packs them into vector instructions; each
// element rounds exactly as the plain update.
TARVEX_CLONES_AXPY void axpy(NReal* __restrict dst, const NReal* __restrict src, NReal b, int32_t n) {
  int32_t k = 1;
  for (; k + 3 <= n; k += 4) {
    dst[k] += b * src[k];
    dst[k + 1] += b * src[k + 1];
    dst[k + 2] += b * src[k + 2];
    dst[k + 3] += b * src[k + 3];
  }
  for (; k <= n; ++k) dst[k] += b * src[k];
}

// The bits of x but its sign: zero exactly when x == 0.0 (NaN is not zero).
inline uint64_t magnitudBits(NReal x) { return std::bit_cast<uint64_t>(x) & 0x7fffffffffffffffULL; }

// The positions k = 1..n where v[k] != 0 into idx, in order; returns how many. Blocks of four
// zeros are passed over at once.
int32_t posicionesNoCero(const NReal* __restrict v, int32_t n, int32_t* __restrict idx) {
  int32_t nnz = 0;
  int32_t k = 1;
  for (; k + 3 <= n; k += 4) {
    if ((magnitudBits(v[k]) | magnitudBits(v[k + 1]) | magnitudBits(v[k + 2]) | magnitudBits(v[k + 3])) == 0) continue;
    for (int32_t t = k; t < k + 4; ++t) {
      idx[nnz] = t;
      nnz += magnitudBits(v[t]) != 0;
    }
  }
  for (; k <= n; ++k) {
    idx[nnz] = k;
    nnz += magnitudBits(v[k]) != 0;
  }
  return nnz;
}

// cuenta[j] += 1 where |v[j]| < eps, j = 1..n.
void contarCasiCeros(int64_t* __restrict cuenta, const NReal* __restrict v, NReal eps, int32_t n) {
  for (int32_t j = 1; j <= n; ++j) cuenta[j] += std::abs(v[j]) < eps;
}

// The largest magnitude among v[1..n] (-1 when there is none; NaN never counts) and how many are
// below eps. Four running maxima: the maximum does not depend on the order it is taken in.
void mayorYCeros(const NReal* __restrict v, int32_t n, NReal eps, NReal& mayor, int32_t& ceros) {
  NReal m0 = -1.0, m1 = -1.0, m2 = -1.0, m3 = -1.0;
  int32_t z0 = 0, z1 = 0, z2 = 0, z3 = 0;
  int32_t k = 1;
  for (; k + 3 <= n; k += 4) {
    const NReal a0 = std::abs(v[k]), a1 = std::abs(v[k + 1]), a2 = std::abs(v[k + 2]), a3 = std::abs(v[k + 3]);
    m0 = a0 > m0 ? a0 : m0;
    m1 = a1 > m1 ? a1 : m1;
    m2 = a2 > m2 ? a2 : m2;
    m3 = a3 > m3 ? a3 : m3;
    z0 += a0 < eps;
    z1 += a1 < eps;
    z2 += a2 < eps;
    z3 += a3 < eps;
  }
  for (; k <= n; ++k) {
    const NReal a = std::abs(v[k]);
    m0 = a > m0 ? a : m0;
    z0 += a < eps;
  }
  m0 = m1 > m0 ? m1 : m0;
  m2 = m3 > m2 ? m3 : m2;
  mayor = m2 > m0 ? m2 : m0;
  ceros = z0 + z1 + z2 + z3;
}

inline void escalar(NReal* __restrict v, NReal f, int32_t n) {
  int32_t k = 1;
  for (; k + 3 <= n; k += 4) {
    v[k] *= f;
    v[k + 1] *= f;
    v[k + 2] *= f;
    v[k + 3] *= f;
  }
  for (; k <= n; ++k) v[k] *= f;
}

// Scientific form with 14 decimals and a signed three-digit exponent, locale free.
std::string cientifico(NReal x) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
  std::string s(buf, res.ptr);
  const auto pe = s.find('e');
  if (pe == std::string::npos) return s;  // inf, nan
  std::string mant = s.substr(0, pe);
  const char signo = s[pe + 1];
  std::string ex = s.substr(pe + 2);
  while (ex.size() < 3) ex.insert(ex.begin(), '0');
  return mant + "E" + signo + ex;
}

// Fixed form with 3 decimals and 10 significant digits; scientific past 10 integer digits.
std::string fijo3(NReal x) { return NRealToStrFixed(x, 10, 3); }

}  // namespace

bool TListaViolacionesPermitidasSimplex::buscar(int32_t ires, const TFichaViolacionPermitida*& ficha) const {
  for (const auto& it : items)
    if (it.ires == ires) {
      ficha = &it;
      return true;
    }
  ficha = nullptr;
  return false;
}

// ---------------------------------------------------------------- construction

TSimplex::TSimplex(int32_t mfilas, int32_t ncolumnas, TNombreFunc nombreVar, TNombreFunc nombreRes)
    : TMatR((mfilas < 1 || ncolumnas < 1 || mfilas > maxDimension || ncolumnas > maxDimension)
                ? throw std::length_error("TSimplex: dimensiones del problema fuera de rango (filas " +
                                          std::to_string(mfilas) + ", columnas " + std::to_string(ncolumnas) +
                                          "; máximo " + std::to_string(maxDimension) + ")")
                : mfilas,
            ncolumnas),
      x_inf(ncolumnas - 1),
      x_sup(ncolumnas - 1),
      violacionesPermitidas(std::make_shared<TListaViolacionesPermitidasSimplex>()),
      fNombreVar(std::move(nombreVar)),
      fNombreRes(std::move(nombreRes)),
      top(static_cast<size_t>(ncolumnas)),
      left(static_cast<size_t>(mfilas)),
      pos_x(static_cast<size_t>(ncolumnas)),
      pos_y(static_cast<size_t>(mfilas)),
      flg_x(static_cast<size_t>(ncolumnas)),
      flg_y(static_cast<size_t>(mfilas)),
      filaDescartada(static_cast<size_t>(mfilas)),
      cerosFila(static_cast<size_t>(mfilas) + 1),
      cerosColumna(static_cast<size_t>(ncolumnas) + 1),
      maxFila(static_cast<size_t>(mfilas) + 1),
      filaSucia(static_cast<size_t>(mfilas) + 1),
      filasCambiadas(static_cast<size_t>(mfilas) + 1),
      columnasCambiadas(static_cast<size_t>(ncolumnas) + 1),
      indicesPivote(static_cast<size_t>(ncolumnas) + 1),
      columnaPivote(static_cast<size_t>(mfilas) + 1) {
  if (!fNombreVar) fNombreVar = [](std::string& s, int32_t j) { s = "Var" + std::to_string(j); };
  if (!fNombreRes) fNombreRes = [](std::string& s, int32_t i) { s = "Res" + std::to_string(i); };
  TSimplex::reiniciarTablero();
}

TSimplex::TSimplex(const TSimplex& o)
    : TMatR(o),
      cerosFila(o.cerosFila.size()),
      cerosColumna(o.cerosColumna.size()),
      maxFila(o.maxFila.size()),
      filaSucia(o.filaSucia.size()),
      filasCambiadas(o.filasCambiadas.size()),
      columnasCambiadas(o.columnasCambiadas.size()),
      indicesPivote(o.indicesPivote.size()),
      columnaPivote(o.columnaPivote.size()) {
  copiarEstado(o);
}

void TSimplex::copiarNodo(const TSimplex& o) {
  if (this == &o) return;
  if (nf != o.nf || nc != o.nc) throw std::length_error("TSimplex.copiarNodo: dimensiones distintas");
  for (int32_t i = 1; i <= nf; ++i) {
    TVectR& d = pm[static_cast<size_t>(i)];
    const TVectR& f = o.pm[static_cast<size_t>(i)];
    d.n = f.n;
    d.pv = f.pv;  // same length: copied in place
  }
  copiarEstado(o);
}

void TSimplex::continuarComoNodo() {
  mensajeDeError.clear();
  cnt_llamadasSolucionar = 0;
  cnt_iteraciones = 0;
  cnt_columnasFijadas = 0;
  cnt_reintentos = 0;
  columnaNoAcotada = 0;
  nPasosSolve = 0;
  rachaDegenerada = 0;
  baseInicial = nullptr;
  cnt_tibios = cnt_tibiosFallidos = 0;
  resultadoUltimo = -1;
}

// Everything of a node but the tableau itself; counters of the solve start again.
void TSimplex::copiarEstado(const TSimplex& o) {
  x_inf = o.x_inf;
  x_sup = o.x_sup;
  cnt_violacionesUsadas = o.cnt_violacionesUsadas;
  violacionesPermitidas = o.violacionesPermitidas;
  fNombreVar = o.fNombreVar;
  fNombreRes = o.fNombreRes;
  top = o.top;
  left = o.left;
  pos_x = o.pos_x;
  pos_y = o.pos_y;
  cnt_infactibles = o.cnt_infactibles;
  cnt_igualdades = o.cnt_igualdades;
  cnt_varfijas = o.cnt_varfijas;
  cnt_RestriccionesRedundantes = o.cnt_RestriccionesRedundantes;
  flg_x = o.flg_x;
  flg_y = o.flg_y;
  maxIteraciones = o.maxIteraciones;
  umbralDegenerados = o.umbralDegenerados;
  verificarResultado = o.verificarResultado;
  dualPrimero = o.dualPrimero;
  original = o.original;
  filaDescartada = o.filaDescartada;
  continuarComoNodo();
}

void TSimplex::reiniciarTablero() {
  if (mensajeDeError != "???") mensajeDeError = "???";  // mostly unchanged since the last reset
  {
    // Local pointers: the byte stores would otherwise reload every vector's data at each entry.
    int32_t* const t = top.data();
    int32_t* const px = pos_x.data();
    int8_t* const fx = flg_x.data();
    for (int32_t j = 1; j < nc; ++j) {
      t[j] = -j;
      px[j] = j;
      fx[j] = 0;
    }
    int32_t* const l = left.data();
    int32_t* const py = pos_y.data();
    int8_t* const fy = flg_y.data();
    for (int32_t i = 1; i < nf; ++i) {
      l[i] = i;
      py[i] = i;
      fy[i] = 0;
    }
  }
  violacionesPermitidas->vaciar();
  cnt_violacionesUsadas = 0;
  cnt_iteraciones = 0;
  cnt_infactibles = 0;
  cnt_igualdades = 0;
  cnt_varfijas = 0;
  cnt_columnasFijadas = 0;
  cnt_RestriccionesRedundantes = 0;
  x_inf.ceros();
  x_sup.ceros();
  std::fill(filaDescartada.begin(), filaDescartada.end(), 0);
  columnaNoAcotada = 0;
  if (original && original.use_count() > 1) original.reset();  // still read by node copies
  if (original) original->nf = 0;                                // memory kept, content no longer valid
  ceros();
}

void TSimplex::set_entera(int32_t, int32_t, int32_t) {
  throw std::runtime_error("TSimplex.set_entera ES ABSTRACTA, NO DEBE LLAMARLA");
}

void TSimplex::set_EnteraConAcople(int32_t, int32_t, int32_t, int32_t, int32_t) {
  throw std::runtime_error("TSimplex.set_EnteraConAcople ES ABSTRACTA, NO DEBE LLAMARLA");
}

void TSimplex::set_EnteraConAcoples(int32_t, int32_t, int32_t, std::shared_ptr<TListaAcoplesVEntera>) {
  throw std::runtime_error("TSimplex.set_EnteraConAcoples ES ABSTRACTA, NO DEBE LLAMARLA");
}

// ---------------------------------------------------------------- bounds

void TSimplex::set_cotaInferior(int32_t j, NReal x) {
  const NReal d = x - x_inf[j];
  x_inf[j] = x;
  if (flg_x[j] != 0) x_sup[j] -= d;
  if (flg_x[j] < 0) return;  // complemented: x_inf + x_sup unchanged
  const int32_t q = pos_x[j];
  if (q <= 0) {
    fil(-q)[nc] -= d;
  } else {
    for (int32_t i = cnt_RestriccionesRedundantes + 1; i <= nf; ++i) {
      NReal* ri = fil(i);
      ri[nc] += ri[q] * d;
    }
  }
}

void TSimplex::set_cotaSuperior(int32_t j, NReal x) {
  const NReal u = x - x_inf[j];
  if (flg_x[j] == 0) {
    flg_x[j] = 1;
    x_sup[j] = u;
    return;
  }
  const NReal u0 = x_sup[j];
  x_sup[j] = u;
  if (flg_x[j] > 0) return;
  const NReal du = u - u0;
  const int32_t q = pos_x[j];
  if (q > 0) {
    for (int32_t i = cnt_RestriccionesRedundantes + 1; i <= nf; ++i) {
      NReal* ri = fil(i);
      ri[nc] -= ri[q] * du;
    }
  } else {
    fil(-q)[nc] += du;
  }
}

void TSimplex::set_valorFijo(int32_t j, NReal x) {
  if (std::abs(flg_x[j]) == 2) {
    // re-fixing: both bounds move, so the variable stays fixed at the new value
    set_cotaInferior(j, x);
    set_cotaSuperior(j, x);
    return;
  }
  set_cotaInferior(j, x);
  set_cotaSuperior(j, x);
  flg_x[j] = flg_x[j] < 0 ? -2 : 2;
  ++cnt_varfijas;
}

void TSimplex::set_restriccionIgualdad(int32_t i) {
  flg_y[i] = 2;
  ++cnt_igualdades;
}

// ---------------------------------------------------------------- tableau moves

bool TSimplex::filaAcotada(int32_t i) const {
  const int32_t o = left[i];
  return o < 0 && flg_x[-o] != 0;
}

NReal TSimplex::supFila(int32_t i) const { return x_sup.pv[-left[i]]; }

int32_t TSimplex::claveOcupante(int32_t o) const { return o < 0 ? -o : (nc - 1) + o; }

// Entering column for row `fila` over the available columns: the largest coefficient, or, in a
// degenerate streak, the lowest-index occupant with a positive one; 0 when none.
int32_t TSimplex::columnaEntrante(const NReal* fila) const {
  const int32_t A = available();
  int32_t s = 0;
  if (!usarBland()) {
    // the largest, in four running maxima, then its first position
    NReal b0 = tolEntrante, b1 = b0, b2 = b0, b3 = b0;
    int32_t j = 1;
    for (; j + 3 <= A; j += 4) {
      b0 = fila[j] > b0 ? fila[j] : b0;
      b1 = fila[j + 1] > b1 ? fila[j + 1] : b1;
      b2 = fila[j + 2] > b2 ? fila[j + 2] : b2;
      b3 = fila[j + 3] > b3 ? fila[j + 3] : b3;
    }
    for (; j <= A; ++j) b0 = fila[j] > b0 ? fila[j] : b0;
    b0 = b1 > b0 ? b1 : b0;
    b2 = b3 > b2 ? b3 : b2;
    b0 = b2 > b0 ? b2 : b0;
    if (b0 > tolEntrante) {
      s = 1;
      while (!(fila[s] == b0)) ++s;
    }
  } else {
    for (int32_t j = 1; j <= A; ++j)
      if (fila[j] > tolEntrante && (s == 0 || claveOcupante(top[j]) < claveOcupante(top[s]))) s = j;
  }
  return s;
}

int32_t TSimplex::limitePasos() const {
  if (maxIteraciones > 0) return maxIteraciones;
  const int64_t l = 1000 + 50 * (static_cast<int64_t>(nf) + nc);
  return static_cast<int32_t>(std::min<int64_t>(l, 2000000000));
}

void TSimplex::intercambiar(int32_t r, int32_t s) {
  NReal* const rr = fil(r);
  const NReal p = 1.0 / rr[s];
  const NReal eps = EpsilonMaquina;
  const int32_t n = nc;
  const int32_t i0 = cnt_RestriccionesRedundantes + 1;
  // The pivot column is read first in a pass of independent loads, one cache line per row,
  // rather than one stalled load ahead of every row update.
  NReal* const col = columnaPivote.data();
  for (int32_t i = i0; i <= nf; ++i) col[i] = fil(i)[s];
  // A sparse pivot row is applied through its nonzero positions, a dense one by the plain loop.
  int32_t* const idx = indicesPivote.data();
  const int32_t nnz = posicionesNoCero(rr, n, idx);
  const bool disperso = nnz * 3 < n;
  for (int32_t i = i0; i <= nf; ++i) {
    if (i == r) continue;
    const NReal b = -p * col[i];
    if (std::abs(b) <= eps) {
      if (std::bit_cast<uint64_t>(col[i]) != 0) fil(i)[s] = 0.0;  // a +0.0 stays as it is
      continue;
    }
    NReal* const ri = fil(i);
    if (disperso) {
      for (int32_t t = 0; t < nnz; ++t) ri[idx[t]] += b * rr[idx[t]];
    } else {
      axpy(ri, rr, b, n);
    }
    ri[s] = -b;
  }
  escalar(rr, -p, n);
  rr[s] = p;

  const int32_t oc = left[r];  // enters column s
  const int32_t ofi = top[s];  // enters row r
  top[s] = oc;
  left[r] = ofi;
  if (oc < 0)
    pos_x[-oc] = s;
  else
    pos_y[oc] = -s;
  if (ofi < 0)
    pos_x[-ofi] = -r;
  else
    pos_y[ofi] = r;
}

void TSimplex::intercambiarContando(int32_t r, int32_t s, int32_t i0, int32_t A) {
  // The exchange changes row r throughout and, in a row i with multiplier b = -col[i]/rr[s] above
  // epsilon, the entries where the pivot row is not zero (x + b*0 is x for a finite b; an infinite
  // or NaN b may change them all). Other rows change only at column s. Those entries are counted
  // out before the exchange and in again after it. A row i0..r-1 left alone keeps its largest entry
  // unless that was at column s.
  const NReal eps = EpsilonMaquina;
  const NReal* const rr = fil(r);
  const NReal p = 1.0 / rr[s];
  int32_t* const J = columnasCambiadas.data();
  int32_t nJ = posicionesNoCero(rr, A, J);
  nJ = static_cast<int32_t>(std::remove(J, J + nJ, s) - J);
  int32_t* const I = filasCambiadas.data();
  int32_t nI = 0;
  for (int32_t i = i0; i < nf; ++i) {
    if (i == r) continue;
    const NReal a = fil(i)[s];
    const NReal b = -p * a;
    if (std::abs(b) <= eps) {
      if (i < r) {
        const NReal v = std::abs(a);
        cerosFila[i] -= v < eps;
        if (!(v < maxFila[i])) filaSucia[i] = 1;
      }
      continue;
    }
    if (i < r) filaSucia[i] = 1;
    I[nI++] = std::isfinite(b) ? i : -i;
  }
  int64_t* const cuenta = cerosColumna.data();
  auto contar = [&](int64_t signo) {
    for (int32_t t = 0; t < nI; ++t) {
      const NReal* const ri = fil(std::abs(I[t]));
      if (I[t] > 0) {
        for (int32_t u = 0; u < nJ; ++u) cuenta[J[u]] += signo * (std::abs(ri[J[u]]) < eps);
      } else {
        for (int32_t j = 1; j <= A; ++j)
          if (j != s) cuenta[j] += signo * (std::abs(ri[j]) < eps);
      }
    }
    const NReal* const pr = fil(r);
    for (int32_t j = 1; j <= A; ++j)
      if (j != s) cuenta[j] += signo * (std::abs(pr[j]) < eps);
  };
  contar(-1);
  intercambiar(r, s);
  contar(1);
}

void TSimplex::intercambiarColumnas(int32_t j1, int32_t j2) {
  if (j1 == j2) return;
  for (int32_t i = cnt_RestriccionesRedundantes + 1; i <= nf; ++i) {
    NReal* ri = fil(i);
    std::swap(ri[j1], ri[j2]);
  }
  std::swap(top[j1], top[j2]);
  for (int32_t j : {j1, j2}) {
    const int32_t o = top[j];
    if (o < 0)
      pos_x[-o] = j;
    else
      pos_y[o] = -j;
  }
}

void TSimplex::intercambiarFilasT(int32_t i1, int32_t i2) {
  if (i1 == i2) return;
  intercambiarFilas(i1, i2);
  std::swap(left[i1], left[i2]);
  for (int32_t i : {i1, i2}) {
    const int32_t o = left[i];
    if (o < 0)
      pos_x[-o] = -i;
    else
      pos_y[o] = i;
  }
}

void TSimplex::complementarColumna(int32_t c) {
  const int32_t j = -top[c];
  flg_x[j] = static_cast<int8_t>(-flg_x[j]);
  const NReal u = x_sup.pv[j];
  for (int32_t i = cnt_RestriccionesRedundantes + 1; i <= nf; ++i) {
    NReal* ri = fil(i);
    ri[nc] += ri[c] * u;
    ri[c] = -ri[c];
  }
}

void TSimplex::complementarFila(int32_t r) {
  const int32_t j = -left[r];
  NReal* rr = fil(r);
  escalar(rr, -1.0, nc);
  rr[nc] += x_sup.pv[j];
  flg_x[j] = static_cast<int8_t>(-flg_x[j]);
}

void TSimplex::limpiarFila(int32_t i) {
  NReal* ri = fil(i);
  const NReal v = ri[nc];
  if (v > 0) {
    if (filaAcotada(i)) {
      const NReal sup = supFila(i);
      if (v > sup) {
        if (v > sup + tolFactible)
          complementarFila(i);
        else
          ri[nc] = sup;
      }
    }
  } else if (v > -tolFactible) {
    ri[nc] = 0.0;
  }
}

void TSimplex::declararRestriccionRedundante(int32_t i) {
  if (verificarResultado && !(original && original->nf == nf && original->nc == nc) && tableroComoCargado())
    guardarOriginal();
  filaDescartada[static_cast<size_t>(i)] = 1;
  int32_t q = pos_y[i];
  if (q > 0 && q <= cnt_RestriccionesRedundantes) return;  // already frozen
  if (q < 0) {
    const int32_t c = -q;
    int32_t rmax = 0;
    NReal amax = 0.0;
    for (int32_t r = cnt_RestriccionesRedundantes + 1; r < nf; ++r) {
      const NReal a = std::abs(fil(r)[c]);
      if (a > amax) {
        amax = a;
        rmax = r;
      }
    }
    if (rmax == 0) {
      // no row can take the slack: the constraint no longer touches any row; drop its price
      fil(nf)[c] = 0.0;
      return;
    }
    intercambiar(rmax, c);
    q = rmax;
  }
  intercambiarFilasT(q, cnt_RestriccionesRedundantes + 1);
  ++cnt_RestriccionesRedundantes;
}

// ---------------------------------------------------------------- ratio test

int32_t TSimplex::testCociente(int32_t s, int32_t L, int32_t c, bool& saleEnSup, bool bland, bool& degenerado) {
  int32_t cand = 0;
  NReal num = 0.0, den = 1.0;
  int32_t claveCand = 0;
  saleEnSup = false;

  auto considerar = [&](int32_t fila, NReal n, NReal d, bool sup, int32_t clave) {
    if (cand == 0) {
      cand = fila;
      num = n;
      den = d;
      saleEnSup = sup;
      claveCand = clave;
      return;
    }
    // steps compared by cross-multiplication; under the smallest-index rule near ties go to the
    // occupant with the smaller index
    const NReal lhs = n * den, rhs = num * d;
    bool mejor = lhs < rhs;
    if (bland && std::abs(lhs - rhs) <= 1e-12 * (std::abs(lhs) + std::abs(rhs))) mejor = clave < claveCand;
    if (mejor) {
      cand = fila;
      num = n;
      den = d;
      saleEnSup = sup;
      claveCand = clave;
    }
  };

  const int32_t os = top[s];
  if (os < 0 && flg_x[-os] != 0) considerar(-1, x_sup.pv[-os], 1.0, false, claveOcupante(os));

  const NReal tol = kTolPivote;
  for (int32_t i = cnt_RestriccionesRedundantes + 1; i < L; ++i) {
    NReal* ri = fil(i);
    const NReal a = ri[s];
    if (a > tol) {
      const int32_t o = left[i];
      if (o < 0 && flg_x[-o] != 0) considerar(i, x_sup.pv[-o] - ri[nc], a, true, claveOcupante(o));
    } else if (a < -tol) {
      considerar(i, ri[nc], -a, false, claveOcupante(left[i]));
    } else if (std::bit_cast<uint64_t>(a) != 0) {
      ri[s] = 0.0;
    }
  }
  if (c > 0 && filaAcotada(c)) {
    const NReal* rc = fil(c);
    considerar(c, supFila(c) - rc[nc], rc[s], true, claveOcupante(left[c]));
  }
  degenerado = cand != 0 && num <= 1e-11 * den;
  return cand;
}

void TSimplex::registrarPaso(bool degenerado) {
  if (degenerado)
    ++rachaDegenerada;
  else
    rachaDegenerada = 0;
}

// ---------------------------------------------------------------- stage A: fixed variables

void TSimplex::fijarVariables() {
  if (cnt_varfijas == 0) return;
  int32_t L = nc - 1;
  int32_t handled = 0;
  auto esFija = [&](int32_t j) {
    const int32_t o = top[j];
    return o < 0 && std::abs(flg_x[-o]) == 2;
  };
  auto esIgualdad = [&](int32_t j) {
    const int32_t o = top[j];
    return o > 0 && std::abs(flg_y[o]) == 2;
  };
  auto saltar = [&]() {
    while (handled < cnt_varfijas && L >= 1 && (esFija(L) || esIgualdad(L))) {
      if (esFija(L)) ++handled;
      ++cnt_columnasFijadas;
      --L;
    }
  };

  int32_t scan = 1;
  while (handled < cnt_varfijas && scan <= L) {
    saltar();
    if (handled >= cnt_varfijas) break;
    while (scan <= L && !esFija(scan)) ++scan;
    if (scan <= L) {
      intercambiarColumnas(scan, L);
      --L;
      ++handled;
      ++cnt_columnasFijadas;
      ++scan;
    }
  }

  int32_t ultimaFila = cnt_RestriccionesRedundantes;
  while (handled < cnt_varfijas) {
    saltar();
    if (handled >= cnt_varfijas) break;
    int32_t b = 0;
    for (int32_t i = ultimaFila + 1; i < nf; ++i) {
      const int32_t o = left[i];
      if (o < 0 && std::abs(flg_x[-o]) == 2) {
        b = i;
        break;
      }
    }
    if (b == 0) break;
    ultimaFila = b;
    const NReal* rb = fil(b);
    int32_t f = 0;
    NReal amax = 0.0;
    for (int32_t j = 1; j <= L; ++j) {
      const NReal a = std::abs(rb[j]);
      if (a > amax) {
        amax = a;
        f = j;
      }
    }
    ++handled;
    if (amax <= EpsilonMaquina) continue;  // stays in its row; its constant decides feasibility
    if (dualPrimero) f = columnaDualFija(b, L, amax, f);
    intercambiar(b, f);
    intercambiarColumnas(f, L);
    ++cnt_columnasFijadas;
    --L;
  }
}

// The column that takes a fixed variable's row b in a node: among the columns that bring it to
// its value with a step of the right sign, the one that keeps the objective row optimal (the least
// ratio of objective entry to row entry), when its entry is not small against the row's largest;
// else f, the largest.
int32_t TSimplex::columnaDualFija(int32_t b, int32_t L, NReal amax, int32_t f) const {
  const NReal* rb = fil(b);
  const NReal* obj = fil(nf);
  const NReal v = rb[nc];
  int32_t sel = 0;
  NReal num = 0.0, den = 1.0;
  for (int32_t j = 1; j <= L; ++j) {
    if (obj[j] > tolEntrante) return f;  // not optimal: nothing to keep
    const NReal a = rb[j];
    const bool sirve = v > 0.0 ? a < 0.0 : (v < 0.0 ? a > 0.0 : a != 0.0);
    if (!sirve || std::abs(a) * 1e3 < amax) continue;
    const NReal n = std::max(-obj[j], 0.0), d = std::abs(a);
    if (sel == 0 || n * den < num * d) {
      sel = j;
      num = n;
      den = d;
    }
  }
  return sel != 0 ? sel : f;
}

// ---------------------------------------------------------------- stage B: equalities

bool TSimplex::resolverIgualdades() {
  if (cnt_igualdades == 0) return true;
  int32_t A = available();
  int32_t e = 0;
  for (int32_t j = A + 1; j < nc; ++j) {
    const int32_t o = top[j];
    if (o > 0 && flg_y[o] == 2) ++e;
  }
  for (int32_t j = A; j >= 1 && e < cnt_igualdades; --j) {
    const int32_t o = top[j];
    if (o > 0 && flg_y[o] == 2) {
      intercambiarColumnas(j, A);
      ++cnt_columnasFijadas;
      A = available();
      ++e;
    }
  }
  for (int32_t i = 1; i <= cnt_RestriccionesRedundantes; ++i) {
    const int32_t o = left[i];
    if (o > 0 && flg_y[o] == 2) ++e;
  }

  const int32_t top0 = cnt_RestriccionesRedundantes;
  int32_t k = 0;
  for (int32_t i = top0 + 1; i < nf && e < cnt_igualdades; ++i) {
    const int32_t o = left[i];
    if (o > 0 && flg_y[o] == 2) {
      intercambiarFilasT(i, top0 + 1 + k);
      ++k;
      ++e;
    }
  }

  const NReal eps = EpsilonMaquina;
  const int32_t primera = top0 + 1;
  // cerosColumna[1..A]: entries below epsilon by column over rows primera..nf-1, counted once and
  // then kept through every exchange.
  // maxFila and cerosFila of the equality rows are taken again only where an exchange touched them.
  bool contadas = false;
  std::fill(filaSucia.begin() + primera, filaSucia.begin() + top0 + k + 1, 1);
  while (k > 0) {
    A = available();
    const int32_t ultima = top0 + k;
    // the largest magnitude, the first in row order
    NReal m = -1.0;
    int32_t rm = 0, cm = 0;
    for (int32_t i = primera; i <= ultima; ++i) {
      if (filaSucia[i]) {
        mayorYCeros(fil(i), A, eps, maxFila[i], cerosFila[i]);
        filaSucia[i] = 0;
      }
      if (maxFila[i] > m) {
        m = maxFila[i];
        rm = i;
      }
    }
    if (m <= kTolRedundante || A < 1) break;
    const NReal* const rmax = fil(rm);
    cm = 1;
    while (!(std::abs(rmax[cm]) == m)) ++cm;
    if (!contadas) {
      std::fill(cerosColumna.begin(), cerosColumna.begin() + A + 1, 0);
      for (int32_t i = primera; i < nf; ++i) contarCasiCeros(cerosColumna.data(), fil(i), eps, A);
      contadas = true;
    }
    // among the entries within 1/1000 of the largest, the most zeros in row and column; rows whose
    // largest entry is too small or whose zeros cannot beat the best so far are passed over
    int64_t maxColumna = -1;  // taken when first needed
    int32_t rsel = rm, csel = cm;
    int32_t mejor = cerosFila[rm] + static_cast<int32_t>(cerosColumna[cm]);
    for (int32_t i = primera; i <= ultima; ++i) {
      if (maxFila[i] * 1000.0 < m) continue;
      if (maxColumna < 0) maxColumna = *std::max_element(cerosColumna.begin() + 1, cerosColumna.begin() + A + 1);
      if (cerosFila[i] + maxColumna <= mejor) continue;
      const NReal* ri = fil(i);
      for (int32_t j = 1; j <= A; ++j)
        if (std::abs(ri[j]) * 1000.0 >= m) {
          const int32_t sum = cerosFila[i] + static_cast<int32_t>(cerosColumna[j]);
          if (sum > mejor) {
            mejor = sum;
            rsel = i;
            csel = j;
          }
        }
    }
    intercambiarFilasT(rsel, ultima);
    std::swap(maxFila[rsel], maxFila[ultima]);
    std::swap(cerosFila[rsel], cerosFila[ultima]);
    if (k > 1)
      intercambiarContando(ultima, csel, primera, A);
    else
      intercambiar(ultima, csel);
    intercambiarColumnas(csel, A);
    std::swap(cerosColumna[csel], cerosColumna[A]);
    ++cnt_columnasFijadas;
    --k;
  }
  // Rows left admit no exchange: they hold only when their constant is zero.
  while (k > 0) {
    const int32_t i = cnt_RestriccionesRedundantes + 1;
    if (std::abs(fil(i)[nc]) > kTolRedundante) {
      filaInfactible = i;
      return false;
    }
    ++cnt_RestriccionesRedundantes;
    --k;
  }
  return true;
}

// ---------------------------------------------------------------- stage C: infeasible rows

void TSimplex::reunirInfactibles() {
  for (int32_t i = cnt_RestriccionesRedundantes + 1; i < nf; ++i) limpiarFila(i);
  cnt_infactibles = 0;
  for (int32_t j = cnt_RestriccionesRedundantes + 1; j < nf - cnt_infactibles; ++j) {
    if (fil(j)[nc] < 0) {
      ++cnt_infactibles;
      while (nf - cnt_infactibles > j && fil(nf - cnt_infactibles)[nc] < 0) ++cnt_infactibles;
      if (j < nf - cnt_infactibles) intercambiarFilasT(j, nf - cnt_infactibles);
    }
  }
}

// ---------------------------------------------------------------- stage D: feasibility step

int32_t TSimplex::pasoFactibilidad() {
  if (cnt_infactibles <= 0) return -12;
  const int32_t c = nf - cnt_infactibles;
  limpiarFila(c);
  NReal* rc = fil(c);
  if (rc[nc] >= 0) {
    --cnt_infactibles;
    return 1;
  }
  const int32_t A = available();
  const bool bland = usarBland();
  const int32_t s = columnaEntrante(rc);
  if (s == 0) return -10;
  if (++nPasosSolve > limitePasos()) return kLimiteIteraciones;

  bool sup = false, deg = false;
  const int32_t r = testCociente(s, c, c, sup, bland, deg);
  if (r == -1) {
    complementarColumna(s);
  } else if (r > 0) {
    intercambiar(r, s);
    if (sup) complementarColumna(s);
  } else {
    // direct exchange on the working row
    const NReal v = rc[nc];
    int32_t jsel = 0;
    NReal best = 0.0;
    for (int32_t j = 1; j <= A; ++j) {
      const NReal a = rc[j];
      if (!(a > EpsilonMaquina) || (jsel != 0 && !(a > best))) continue;
      const NReal theta = -v / a;
      const int32_t oj = top[j];
      if (oj < 0 && flg_x[-oj] != 0 && theta > x_sup.pv[-oj]) continue;
      bool ok = true;
      for (int32_t i = cnt_RestriccionesRedundantes + 1; i < c && ok; ++i) {
        const NReal* ri = fil(i);
        const NReal nv = ri[j] * theta + ri[nc];
        if (nv < -kTolFactibleDirecto) ok = false;
        else if (filaAcotada(i) && nv > supFila(i) + kTolFactibleDirecto) ok = false;
      }
      if (ok) {
        jsel = j;
        best = a;
      }
    }
    if (jsel == 0) return -11;
    intercambiar(c, jsel);
    --cnt_infactibles;
    registrarPaso(false);
    return 1;
  }
  if (fil(c)[nc] >= 0) --cnt_infactibles;
  registrarPaso(deg);
  return 1;
}

// ---------------------------------------------------------------- stage F: repair

bool TSimplex::reparar() {
  const int32_t c = nf - cnt_infactibles;
  if (left[c] > 0) return false;
  const NReal* rc = fil(c);
  const int32_t A = available();
  for (int32_t j = 1; j <= A; ++j)
    if (top[j] > 0 && std::abs(rc[j]) > kTolReparacion) {
      intercambiar(c, j);
      return true;
    }
  return false;
}

// ---------------------------------------------------------------- stage E: optimisation step

int32_t TSimplex::pasoOptimizacion() {
  ++cnt_iteraciones;
  const NReal* obj = fil(nf);
  const bool bland = usarBland();
  const int32_t s = columnaEntrante(obj);
  if (s == 0) return 0;
  if (++nPasosSolve > limitePasos()) return kLimiteIteraciones;
  bool sup = false, deg = false;
  const int32_t r = testCociente(s, nf, 0, sup, bland, deg);
  if (r == 0) {
    columnaNoAcotada = s;
    return -21;
  }
  if (r == -1) {
    complementarColumna(s);
  } else {
    intercambiar(r, s);
    if (sup) complementarColumna(s);
  }
  registrarPaso(deg);
  return 1;
}

// ---------------------------------------------------------------- Solucionar

// Dual steps from a basis whose objective row is already optimal (a kept basis after its
// problem changed): the row furthest outside its bounds leaves, the column that keeps the
// objective row optimal enters. Returns when no row is outside its bounds, when the objective row
// is not optimal, or when a row admits no entering column; the primal stages then finish.
void TSimplex::pasosDuales() {
  const NReal* obj = fil(nf);
  const int32_t A = available();
  for (int32_t j = 1; j <= A; ++j)
    if (obj[j] > tolEntrante) return;
  for (;;) {
    int32_t r = 0;
    NReal peor = tolFactible;
    bool arriba = false;
    for (int32_t i = cnt_RestriccionesRedundantes + 1; i < nf; ++i) {
      const NReal v = fil(i)[nc];
      if (-v > peor) {
        peor = -v;
        r = i;
        arriba = false;
      } else if (filaAcotada(i) && v - supFila(i) > peor) {
        peor = v - supFila(i);
        r = i;
        arriba = true;
      }
    }
    if (r == 0) return;
    if (++nPasosSolve > limitePasos()) return;
    if (arriba) complementarFila(r);
    const NReal* rr = fil(r);
    int32_t s = 0;
    NReal num = 0.0, den = 1.0;
    for (int32_t j = 1; j <= A; ++j) {
      const NReal a = rr[j];
      if (!(a > kTolPivote)) continue;
      const NReal n = std::max(-obj[j], 0.0);
      // the least ratio, by cross-multiplication; near ties to the larger entry
      if (s == 0 || n * den < num * a - 1e-12 * (n * den + num * a) ||
          (std::abs(n * den - num * a) <= 1e-12 * (n * den + num * a) && a > den)) {
        s = j;
        num = n;
        den = a;
      }
    }
    if (s == 0) return;
    intercambiar(r, s);
  }
}

int32_t TSimplex::resolverTablero(bool dual) {
  filaInfactible = 0;
  cnt_columnasFijadas = 0;
  nPasosSolve = 0;
  rachaDegenerada = 0;

  fijarVariables();
  if (!resolverIgualdades()) {
    mensajeDeError = kMsgIgualdades;
    return -31;
  }
  if (dual) pasosDuales();
  reunirInfactibles();
  while (cnt_infactibles > 0) {
    const int32_t res = pasoFactibilidad();
    if (res == 1) continue;
    if (res == kLimiteIteraciones) {
      mensajeDeError = kMsgLimite;
      return res;
    }
    if (res == -12) {
      mensajeDeError = kMsgSinInfactibles;
      return -12;
    }
    if (++nPasosSolve > limitePasos()) {
      mensajeDeError = kMsgLimite;
      return kLimiteIteraciones;
    }
    if (reparar()) {
      reunirInfactibles();
      continue;
    }
    filaInfactible = nf - cnt_infactibles;
    mensajeDeError = res == -10 ? kMsgInfactible : kMsgSinPivoteFact;
    return res;
  }
  rachaDegenerada = 0;
  for (;;) {
    const int32_t res = pasoOptimizacion();
    if (res == 1) continue;
    if (res == 0) return 0;
    mensajeDeError = res == -21 ? kMsgNoAcotado : kMsgLimite;
    return res;
  }
}

// ---------------------------------------------------------------- the problem as given and the check

void TProblemaOriginal::capturar(const TSimplex& s) {
  nf = s.nf;
  nc = s.nc;
  inicio.assign(static_cast<size_t>(nf) + 1, 0);
  columna.clear();
  valor.clear();
  constante.assign(static_cast<size_t>(nf) + 1, 0.0);
  const NReal* xi = s.x_inf.pv.data();
  for (int32_t i = 1; i <= nf; ++i) {
    const NReal* ri = s.fila(i).pv.data();
    NReal cte = ri[nc];
    for (int32_t j = 1; j < nc; ++j) {
      const NReal a = ri[j];
      if (a == 0.0) continue;
      columna.push_back(j);
      valor.push_back(a);
      cte -= a * xi[j];
    }
    constante[static_cast<size_t>(i)] = cte;
    inicio[static_cast<size_t>(i)] = static_cast<int32_t>(columna.size());
  }
}

// Nothing pivoted, swapped or complemented since the caller filled the tableau.
bool TSimplex::tableroComoCargado() const {
  if (cnt_RestriccionesRedundantes != 0) return false;
  for (int32_t j = 1; j < nc; ++j)
    if (top[j] != -j || flg_x[j] < 0) return false;
  for (int32_t i = 1; i < nf; ++i)
    if (left[i] != i) return false;
  return true;
}

void TSimplex::guardarOriginal() {
  if (!original || original.use_count() > 1) original = std::make_shared<TProblemaOriginal>();
  original->capturar(*this);
}

namespace {

NReal potenciaDeDos(NReal f) {
  if (!(f > 0.0) || !std::isfinite(f)) return 1.0;
  return std::ldexp(1.0, std::clamp(static_cast<int>(std::lround(std::log2(f))), -200, 200));
}

// Row factors r (1..nf, nf the objective) and column factors s (1..nc-1), powers of two, that bring
// the entries near 1 by geometric means over a few passes; scaling and unscaling are then exact.
void factoresEscala(const TProblemaOriginal& o, std::vector<NReal>& r, std::vector<NReal>& s) {
  const int32_t nf = o.nf, nc = o.nc;
  r.assign(static_cast<size_t>(nf) + 1, 1.0);
  s.assign(static_cast<size_t>(nc), 1.0);
  std::vector<NReal> lo(static_cast<size_t>(nc)), hi(static_cast<size_t>(nc));
  for (int pasada = 0; pasada < 6; ++pasada) {
    for (int32_t i = 1; i < nf; ++i) {
      NReal mn = HUGE_VAL, mx = 0.0;
      for (int32_t k = o.inicio[i - 1]; k < o.inicio[i]; ++k) {
        const NReal a = std::abs(o.valor[k]) * s[o.columna[k]];
        mn = std::min(mn, a);
        mx = std::max(mx, a);
      }
      if (mx > 0.0) r[i] = 1.0 / std::sqrt(mn * mx);
    }
    std::fill(lo.begin(), lo.end(), HUGE_VAL);
    std::fill(hi.begin(), hi.end(), 0.0);
    for (int32_t i = 1; i < nf; ++i)
      for (int32_t k = o.inicio[i - 1]; k < o.inicio[i]; ++k) {
        const int32_t j = o.columna[k];
        const NReal a = std::abs(o.valor[k]) * r[i];
        lo[j] = std::min(lo[j], a);
        hi[j] = std::max(hi[j], a);
      }
    for (int32_t j = 1; j < nc; ++j)
      if (hi[j] > 0.0) s[j] = 1.0 / std::sqrt(lo[j] * hi[j]);
  }
  for (int32_t i = 1; i < nf; ++i) r[i] = potenciaDeDos(r[i]);
  for (int32_t j = 1; j < nc; ++j) s[j] = potenciaDeDos(s[j]);
  NReal mx = 0.0;
  for (int32_t k = o.inicio[nf - 1]; k < o.inicio[nf]; ++k)
    mx = std::max(mx, std::abs(o.valor[k]) * s[o.columna[k]]);
  r[nf] = mx > 0.0 ? potenciaDeDos(1.0 / mx) : 1.0;
}

std::string numeroCorto(NReal x) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 6);
  return std::string(buf, res.ptr);
}

}  // namespace

// Solves the problem as given again, from the start, on a copy with rows and columns scaled to unit
// size; an optimum or unbounded result is unscaled into this tableau, which then reads as if this
// problem had been solved to it.
int32_t TSimplex::resolverEscalado(bool& infactibleProbada) {
  infactibleProbada = false;
  const TProblemaOriginal& o = *original;
  std::vector<NReal> r, sc;
  factoresEscala(o, r, sc);
  auto cargar = [&](TSimplex& e) {
    e.verificarResultado = false;
    e.maxIteraciones = maxIteraciones;
    e.umbralDegenerados = umbralDegenerados;
    const NReal* xi = x_inf.pv.data();
    for (int32_t i = 1; i <= nf; ++i) {
      NReal* d = e.fil(i);
      const NReal ri = r[static_cast<size_t>(i)];
      NReal cte = o.constante[static_cast<size_t>(i)];
      for (int32_t k = o.inicio[i - 1]; k < o.inicio[i]; ++k) {
        const int32_t j = o.columna[k];
        d[j] = ri * o.valor[k] * sc[j];
        cte += o.valor[k] * xi[j];
      }
      d[nc] = ri * cte;
    }
    for (int32_t j = 1; j < nc; ++j) {
      e.x_inf[j] = x_inf.pv[j] / sc[j];
      e.x_sup[j] = x_sup.pv[j] / sc[j];
      e.flg_x[j] = static_cast<int8_t>(std::abs(flg_x[j]));
      if (e.flg_x[j] == 2) ++e.cnt_varfijas;
    }
    for (int32_t i = 1; i < nf; ++i) {
      e.flg_y[i] = flg_y[i];
      if (flg_y[i] == 2) ++e.cnt_igualdades;
    }
    for (int32_t i = 1; i < nf; ++i)
      if (filaDescartada[i]) e.declararRestriccionRedundante(i);
  };

  auto e = std::make_unique<TSimplex>(nf, nc);
  cargar(*e);
  int32_t res = e->resolverTablero();
  for (int32_t ronda = 0;; ++ronda) {
    cnt_iteraciones += e->cnt_iteraciones;
    if (res != 0 && res != -21) {
      mensajeDeError = e->mensajeDeError;
      if ((res == -10 || res == -11 || res == -31) && e->filaInfactible > 0) {
        std::vector<NReal> mu;
        e->multiplicadoresFila(e->filaInfactible, &r, mu);
        infactibleProbada = certificaInfactible(mu);
      }
      return res;
    }
    desescalar(*e, r, sc);
    if (ronda == kRondasRefactorizacion || verificar(res).empty()) return res;
    // The errors that the exchange steps piled up go when the tableau of the same basis is
    // rebuilt from the rows as given; the simplex then goes on from there.
    auto f = std::make_unique<TSimplex>(nf, nc);
    cargar(*f);
    f->tolEntrante = kTolEntranteReconstruido;
    f->tolFactible = kTolEntranteReconstruido;
    if (!f->refactorizarComo(*e)) return res;
    res = f->resolverTablero();
    e = std::move(f);
  }
}

// The variables of the rows desde..nf-1 of leftOtro (another basis of this problem), each brought
// into this tableau's basis by the largest pivot among the rows held by a slack that is not basic
// there (basica, by slack); false when that pivot is not above tol.
bool TSimplex::traerVariables(const std::vector<int32_t>& leftOtro, int32_t desde, const std::vector<uint8_t>& basica,
                              NReal tol) {
  for (int32_t io = desde; io < nf; ++io) {
    const int32_t oc = leftOtro[io];
    if (oc > 0) continue;
    const int32_t s = pos_x[-oc];
    if (s <= 0) continue;
    int32_t rsel = 0;
    NReal amax = 0.0;
    for (int32_t i = cnt_RestriccionesRedundantes + 1; i < nf; ++i) {
      const int32_t o = left[i];
      if (o < 0 || basica[o]) continue;  // a variable, or a slack that stays in the basis
      const NReal a = std::abs(fil(i)[s]);
      if (a > amax) {
        amax = a;
        rsel = i;
      }
    }
    if (amax <= tol) return false;
    intercambiar(rsel, s);
  }
  return true;
}

// Variable j complemented, basic or not.
void TSimplex::complementarVariable(int32_t j) {
  const int32_t q = pos_x[j];
  if (q > 0)
    complementarColumna(q);
  else
    complementarFila(-q);
}

// This tableau, freshly loaded, is brought to the basis and complementing of e by exchange steps
// chosen for the largest pivot among the rows that must change occupant.
bool TSimplex::refactorizarComo(const TSimplex& e) {
  std::vector<uint8_t>& basica = auxBasica;  // slacks basic in e
  basica.assign(static_cast<size_t>(nf), 0);
  for (int32_t o = 1; o < nf; ++o) basica[o] = e.pos_y[o] > 0;
  if (!traerVariables(e.left, e.cnt_RestriccionesRedundantes + 1, basica, 1e-11)) return false;
  for (int32_t j = 1; j < nc; ++j)
    if (e.flg_x[j] < 0) complementarVariable(j);
  return true;
}

// The same from a kept basis: the variables basic in it are brought into the rows whose slack it
// has out of the basis, each by the largest pivot; false when one finds none (a singular basis
// for this problem).
bool TSimplex::refactorizarComo(const TBaseSimplex& b) {
  std::vector<uint8_t>& basica = auxBasica;  // slacks basic in b
  basica.assign(static_cast<size_t>(nf), 0);
  for (int32_t ib = 1; ib < nf; ++ib)
    if (b.left[ib] > 0) basica[b.left[ib]] = 1;
  if (!traerVariables(b.left, b.redundantes + 1, basica, 1e-9)) return false;
  for (int32_t j : b.complementadas)
    if (j >= 1 && j < nc && flg_x[j] > 0) complementarVariable(j);
  return true;
}

bool TSimplex::guardarBase(TBaseSimplex& b) const {
  if (resultadoUltimo != 0) return false;
  b.nf = nf;
  b.nc = nc;
  b.redundantes = cnt_RestriccionesRedundantes;
  b.left.assign(left.begin(), left.end());
  b.complementadas.clear();
  for (int32_t j = 1; j < nc; ++j)
    if (flg_x[j] < 0) b.complementadas.push_back(j);
  return true;
}

// A solve from baseInicial on the tableau as loaded: 0 with an answer that passed the check, else
// the tableau is back as loaded and the result is what the warm solve gave (never 0).
int32_t TSimplex::resolverDesdeBase() {
  ++cnt_tibios;
  const size_t ancho = static_cast<size_t>(nc) + 1;
  tableroCargado.resize(static_cast<size_t>(nf) * ancho);
  for (int32_t i = 1; i <= nf; ++i) std::copy_n(fil(i), ancho, tableroCargado.data() + (i - 1) * ancho);
  const std::string mensaje0 = mensajeDeError;
  int32_t res = refactorizarComo(*baseInicial) ? resolverTablero(true) : -1;
  if (res == 0) trasResolverDesdeBase();
  if (res == 0 && verificar(0).empty()) return 0;
  ++cnt_tibiosFallidos;
  if (res == 0) res = kNoVerificada;
  for (int32_t i = 1; i <= nf; ++i) std::copy_n(tableroCargado.data() + (i - 1) * ancho, ancho, fil(i));
  for (int32_t j = 1; j < nc; ++j) {
    top[j] = -j;
    pos_x[j] = j;
    flg_x[j] = static_cast<int8_t>(std::abs(flg_x[j]));
  }
  for (int32_t i = 1; i < nf; ++i) {
    left[i] = i;
    pos_y[i] = i;
  }
  cnt_RestriccionesRedundantes = 0;
  cnt_columnasFijadas = 0;
  cnt_infactibles = 0;
  mensajeDeError = mensaje0;
  return res;
}

void TSimplex::desescalar(const TSimplex& e, const std::vector<NReal>& r, const std::vector<NReal>& sc) {
  auto sigma = [&](int32_t ocupante) { return ocupante < 0 ? sc[-ocupante] : 1.0 / r[ocupante]; };
  std::vector<NReal> sigmaCol(static_cast<size_t>(nc));
  for (int32_t k = 1; k < nc; ++k) sigmaCol[k] = 1.0 / sigma(e.top[k]);
  for (int32_t i = 1; i <= nf; ++i) {
    const NReal si = i == nf ? 1.0 / r[nf] : sigma(e.left[i]);
    NReal* d = fil(i);
    const NReal* f = e.fil(i);
    for (int32_t k = 1; k < nc; ++k) d[k] = f[k] * si * sigmaCol[k];
    d[nc] = f[nc] * si;
  }
  top = e.top;
  left = e.left;
  pos_x = e.pos_x;
  pos_y = e.pos_y;
  flg_x = e.flg_x;
  cnt_infactibles = e.cnt_infactibles;
  cnt_columnasFijadas = e.cnt_columnasFijadas;
  cnt_RestriccionesRedundantes = e.cnt_RestriccionesRedundantes;
  columnaNoAcotada = e.columnaNoAcotada;
}

// Multipliers of the rows as given that the tableau row `fila` combines: 1 for its occupant when
// it is a slack, minus the row's entry for every slack out of the basis, all negated when the
// row's constant is positive; r scales them back when the tableau is the scaled copy.
void TSimplex::multiplicadoresFila(int32_t fila, const std::vector<NReal>* r, std::vector<NReal>& mu) const {
  mu.assign(static_cast<size_t>(nf), 0.0);
  const NReal* rf = fil(fila);
  const NReal signo = rf[nc] > 0.0 ? -1.0 : 1.0;
  if (left[fila] > 0) mu[left[fila]] = signo;
  for (int32_t k = 1; k < nc; ++k)
    if (top[k] > 0) mu[top[k]] = -signo * rf[k];
  if (r)
    for (int32_t i = 1; i < nf; ++i) mu[i] *= (*r)[i];
}

// Infeasibility proved from the problem as given: with the multipliers made admissible (those of
// inequalities not negative) the combination of the rows stays below zero over the whole box of
// bounds, while at every feasible point it would be at least zero.
bool TSimplex::certificaInfactible(std::vector<NReal>& mu) const {
  const TProblemaOriginal& o = *original;
  NReal cte = 0.0, escala = 0.0;
  std::vector<NReal>& g = auxD;
  std::vector<NReal>& ga = auxY;  // the size of the terms that cancel in g
  g.assign(static_cast<size_t>(nc), 0.0);
  ga.assign(static_cast<size_t>(nc), 0.0);
  for (int32_t i = 1; i < nf; ++i) {
    if (filaDescartada[static_cast<size_t>(i)] || (flg_y[i] != 2 && mu[i] < 0.0)) mu[i] = 0.0;
    const NReal m = mu[i];
    if (m == 0.0) continue;
    cte += m * o.constante[i];
    escala += std::abs(m * o.constante[i]);
    for (int32_t k = o.inicio[i - 1]; k < o.inicio[i]; ++k) {
      g[o.columna[k]] += m * o.valor[k];
      ga[o.columna[k]] += std::abs(m * o.valor[k]);
    }
  }
  NReal ruido = 0.0;
  for (int32_t j = 1; j < nc; ++j) ruido = std::max(ruido, ga[j]);
  ruido *= 1e-12;
  NReal maximo = cte;
  for (int32_t j = 1; j < nc; ++j) {
    const NReal gj = g[j];
    if (std::abs(gj) <= kTolVerifDual * ga[j] + ruido) continue;  // cancelled out: rounding only
    NReal x = x_inf.pv[j];
    if (gj > 0.0) {
      if (flg_x[j] == 0) return false;
      x += x_sup.pv[j];
    }
    maximo += gj * x;
    escala += std::abs(gj * x);
  }
  // by a clear margin: a problem infeasible only at the level of rounding is not proved so
  return maximo < -(kTolCertificado * escala + kTolVerifAbs);
}

int32_t TSimplex::Solucionar() {
  resultadoUltimo = solucionarUnaVez();
  return resultadoUltimo;
}

int32_t TSimplex::solucionarUnaVez() {
  ++cnt_llamadasSolucionar;
  if (!verificarResultado) return resolverTablero();
  if (!(original && original->nf == nf && original->nc == nc) && tableroComoCargado()) guardarOriginal();
  // A warm start only on the problem as loaded, with the problem as given to check it against.
  if (baseInicial != nullptr && baseInicial->deForma(nf, nc) && original && original->nf == nf &&
      original->nc == nc && tableroComoCargado() && resolverDesdeBase() == 0)
    return 0;
  const std::string mensaje0 = mensajeDeError;
  const int32_t res = resolverTablero(dualPrimero);
  if (!original || original->nf != nf || original->nc != nc) return res;
  const bool infactible = res == -10 || res == -11 || res == -31;
  if (res != 0 && res != -21 && !infactible) return res;
  std::string falla;
  if (infactible) {
    if (filaInfactible > 0) {
      std::vector<NReal> mu;
      multiplicadoresFila(filaInfactible, nullptr, mu);
      if (certificaInfactible(mu)) return res;
      std::string nombre;
      if (left[filaInfactible] > 0) fNombreRes(nombre, left[filaInfactible]);
      else fNombreVar(nombre, -left[filaInfactible]);
      falla = "no se pudo probar la infactibilidad en " + nombre;
    }
  } else {
    falla = verificar(res);
    if (falla.empty()) return res;
  }
  // The first answer is unproved: solve again on the scaled copy.
  const std::string mensaje1 = mensajeDeError;
  ++cnt_reintentos;
  bool probada = false;
  const int32_t res2 = resolverEscalado(probada);
  if (res2 == 0 || res2 == -21) {
    const std::string falla2 = verificar(res2);
    if (falla2.empty()) {
      mensajeDeError = res2 == 0 ? mensaje0 : std::string(kMsgNoAcotado);
      return res2;
    }
    mensajeDeError = kMsgNoVerificada + falla2;
    return kNoVerificada;
  }
  if (probada) return res2;  // with the copy's message
  if (res == -11 || (res2 != -10 && res2 != -11 && res2 != -31)) {
    // no proof either way: a failure that was no success stands as it was
    if (infactible) {
      mensajeDeError = mensaje1;
      return res;
    }
  }
  mensajeDeError = kMsgNoVerificada + falla;
  return kNoVerificada;
}

void TSimplex::verificarPunto(const std::vector<NReal>& x, const std::vector<uint8_t>& descartadas, bool enCero,
                              NReal objetivo, TPeorViolacion& peor) const {
  const TProblemaOriginal& o = *original;
  auxS.assign(static_cast<size_t>(nf) + 1, 0.0);
  auxE.assign(static_cast<size_t>(nf) + 1, 0.0);
  for (int32_t j = 1; j < nc; ++j) {
    const NReal lb = x_inf.pv[j], v = x[j];
    NReal escala = std::max({1.0, std::abs(lb), std::abs(v)});
    NReal viol = lb - v;
    if (flg_x[j] != 0) {
      const NReal ub = lb + x_sup.pv[j];
      escala = std::max(escala, std::abs(ub));
      viol = std::max(viol, v - ub);
    }
    if (!(viol <= 0.0)) peor.anotar(std::isnan(viol) ? HUGE_VAL : viol, kTolVerifPrimal * escala, 2, j);
  }
  for (int32_t i = 1; i <= nf; ++i) {
    if (i < nf && descartadas[static_cast<size_t>(i)]) continue;
    NReal act = o.constante[i], escala = std::abs(act);
    for (int32_t k = o.inicio[i - 1]; k < o.inicio[i]; ++k) {
      const NReal t = o.valor[k] * x[o.columna[k]];
      act += t;
      escala += std::abs(t);
    }
    const NReal tol = kTolVerifPrimal * escala + kTolVerifAbs;
    auxS[static_cast<size_t>(i)] = act;
    auxE[static_cast<size_t>(i)] = escala;
    if (i == nf) {
      auxS[0] = escala;
      peor.anotar(std::abs(act - objetivo), tolObjetivo(act, escala), 5, 0);
      continue;
    }
    NReal viol = flg_y[i] == 2 ? std::abs(act) : -act;
    if (enCero && pos_y[i] < 0) viol = std::abs(act);  // its slack is out of the basis, at zero
    if (std::isnan(viol)) viol = HUGE_VAL;
    if (viol > 0.0) peor.anotar(viol, tol, 1, i);
  }
}

std::string TSimplex::verificar(int32_t res) const {
  if (!original || original->nf != nf || original->nc != nc) return std::string();
  const TProblemaOriginal& o = *original;
  auxX.assign(static_cast<size_t>(nc), 0.0);
  for (int32_t j = 1; j < nc; ++j) auxX[j] = valorVariable(j);
  TPeorViolacion peor;
  verificarPunto(auxX, filaDescartada, true, res == 0 ? valorObjetivo() : NAN, peor);
  if (res == -21) {
    // The improving ray: the occupant of the entering column grows, the basic occupants follow
    // their entries in that column.
    const int32_t s = columnaNoAcotada;
    std::vector<NReal>& dx = auxD;
    dx.assign(static_cast<size_t>(nc), 0.0);
    if (s >= 1 && s < nc) {
      if (top[s] < 0) dx[-top[s]] = flg_x[-top[s]] < 0 ? -1.0 : 1.0;
      for (int32_t i = cnt_RestriccionesRedundantes + 1; i < nf; ++i) {
        const int32_t oc = left[i];
        if (oc < 0) dx[-oc] = (flg_x[-oc] < 0 ? -1.0 : 1.0) * fil(i)[s];
      }
    }
    NReal m = 0.0;
    for (int32_t j = 1; j < nc; ++j) m = std::max(m, std::abs(dx[j]));
    if (!(m > 0.0)) {
      peor.anotar(HUGE_VAL, 1.0, 8, 0);
      return describir(peor);
    }
    for (int32_t j = 1; j < nc; ++j) {
      dx[j] /= m;
      NReal viol = -dx[j];
      if (flg_x[j] != 0) viol = std::max(viol, dx[j]);
      if (viol > 0.0) peor.anotar(viol, kTolVerifAbs, 7, j);
    }
    for (int32_t i = 1; i <= nf; ++i) {
      if (i < nf && filaDescartada[static_cast<size_t>(i)]) continue;
      NReal g = 0.0, escala = 0.0;
      for (int32_t k = o.inicio[i - 1]; k < o.inicio[i]; ++k) {
        const NReal t = o.valor[k] * dx[o.columna[k]];
        g += t;
        escala += std::abs(t);
      }
      // relative to the row's own terms: the ray is unbounded, no absolute slack holds along it
      const NReal tol = kTolVerifPrimal * escala;
      if (i == nf) {
        if (!(g > tol)) peor.anotar(HUGE_VAL, 1.0, 8, 0);
        continue;
      }
      const NReal viol = flg_y[i] == 2 ? std::abs(g) : -g;
      if (viol > 0.0) peor.anotar(viol, tol, 6, i);
    }
    return peor.razon > 1.0 ? describir(peor) : std::string();
  }

  // Prices: the rows' from the tableau, the reduced costs recomputed from the rows as given.
  std::vector<NReal>& y = auxY;
  std::vector<NReal>& d = auxD;
  y.assign(static_cast<size_t>(nf), 0.0);
  d.assign(static_cast<size_t>(nc), 0.0);
  auxX.resize(static_cast<size_t>(nc) * 2);  // second half: the scale of each reduced cost
  NReal* escD = auxX.data() + nc;
  std::fill(escD, escD + nc, 0.0);
  auxC.assign(static_cast<size_t>(nc), 0.0);
  for (int32_t k = o.inicio[nf - 1]; k < o.inicio[nf]; ++k) {
    auxC[o.columna[k]] = std::abs(o.valor[k]);
    d[o.columna[k]] = o.valor[k];
    escD[o.columna[k]] = std::abs(o.valor[k]);
  }
  for (int32_t i = 1; i < nf; ++i) {
    if (filaDescartada[static_cast<size_t>(i)]) continue;
    const NReal yi = multiplicadorRestriccion(i);
    y[i] = yi;
    if (yi == 0.0) continue;
    for (int32_t k = o.inicio[i - 1]; k < o.inicio[i]; ++k) {
      const NReal t = yi * o.valor[k];
      d[o.columna[k]] -= t;
      escD[o.columna[k]] += std::abs(t);
    }
  }
  // Below this the prices are rounding noise of the objective row.
  NReal ruido = 0.0;
  for (int32_t j = 1; j < nc; ++j) ruido = std::max(ruido, escD[j]);
  ruido *= 1e-14;
  // A reduced cost is held to a small part of its column's own cost (the prices of a long run of
  // exchange steps carry that much); the price terms, which may cancel, count only at the level
  // of their rounding.
  auto tolCosto = [&](int32_t j) { return kTolCostoRelativo * auxC[j] + 1e-10 * escD[j] + ruido; };
  for (int32_t j = 1; j < nc; ++j) {
    if (std::abs(flg_x[j]) == 2) continue;
    const NReal lb = x_inf.pv[j], v = auxX[j];
    const NReal tolx = kTolVerifPrimal * std::max({1.0, std::abs(lb), std::abs(v)});
    const bool enInf = v - lb <= tolx;
    const bool enSup = flg_x[j] != 0 && lb + x_sup.pv[j] - v <= tolx;
    if (enInf && enSup) continue;
    NReal viol = 0.0;
    if (!enSup) viol = std::max(viol, d[j]);
    if (!enInf) viol = std::max(viol, -d[j]);
    if (std::isnan(viol)) viol = HUGE_VAL;
    if (viol > 0.0) peor.anotar(viol, tolCosto(j), 3, j);
  }
  // An inequality's price must not reward its slack. It is measured by how much it moves the
  // reduced costs of the row's columns, each against its own scale, the least of them: the
  // measure then follows neither the scale of the row nor that of any column.
  for (int32_t i = 1; i < nf; ++i) {
    const NReal yi = y[i];
    if (!(yi > 0.0) && !std::isnan(yi)) continue;
    if (flg_y[i] == 2) continue;
    NReal viol = HUGE_VAL, efecto = 0.0;
    for (int32_t k = o.inicio[i - 1]; k < o.inicio[i]; ++k) {
      const int32_t j = o.columna[k];
      const NReal t = yi * std::abs(o.valor[k]);
      efecto = std::max(efecto, t);
      viol = std::min(viol, t / std::max(escD[j], 1e-300));
    }
    if (std::isnan(viol) || std::isnan(efecto)) viol = efecto = HUGE_VAL;
    if (efecto > ruido) peor.anotar(viol, kTolVerifDual, 4, i);
  }
  // The gap to the bound that these prices prove (inequality prices of the wrong sign left out),
  // summed term by term so that nothing cancels: every term is at least zero.
  NReal brecha = 0.0;
  for (int32_t i = 1; i < nf; ++i) {
    if (flg_y[i] == 2 || !(y[i] > 0.0)) continue;
    for (int32_t k = o.inicio[i - 1]; k < o.inicio[i]; ++k) d[o.columna[k]] += y[i] * o.valor[k];
    y[i] = 0.0;
  }
  for (int32_t i = 1; i < nf; ++i)
    if (y[i] != 0.0 && flg_y[i] != 2) brecha -= y[i] * std::max(auxS[i], 0.0);
  for (int32_t j = 1; j < nc; ++j) {
    const NReal dj = d[j], v = auxX[j];
    if (dj > 0.0) {
      if (flg_x[j] != 0) {
        brecha += dj * std::max(x_inf.pv[j] + x_sup.pv[j] - v, 0.0);
      } else if (dj > tolCosto(j)) {
        peor.anotar(HUGE_VAL, 1.0, 3, j);  // nothing bounds the gain
      }
    } else if (dj < 0.0) {
      brecha += -dj * std::max(v - x_inf.pv[j], 0.0);
    }
  }
  if (std::isnan(brecha)) brecha = HUGE_VAL;
  peor.anotar(brecha, tolObjetivo(auxS[nf], auxS[0]), 10, 0);
  // The rounding of each row, a few units of its terms' size, moves the optimum by its price: when
  // that exceeds the objective's tolerance the data do not fix the optimum in double precision.
  NReal incierto = 0.0;
  for (int32_t i = 1; i < nf; ++i) incierto += std::abs(auxY[i]) * 1e-15 * auxE[i];
  if (std::isnan(incierto)) incierto = HUGE_VAL;
  peor.anotar(incierto, tolObjetivo(auxS[nf], auxS[0]), 11, 0);
  return peor.razon > 1.0 ? describir(peor) : std::string();
}

std::string TSimplex::describir(const TPeorViolacion& p) const {
  // The message around the named row or column, then the violation.
  const auto conNombre = [&](const TNombreFunc& nombrar, const char* antes, const char* despues) {
    std::string nombre;
    nombrar(nombre, p.indice);
    return antes + nombre + despues + numeroCorto(p.violacion);
  };
  switch (p.tipo) {
    case 1:
      return conNombre(fNombreRes, "la restricción ", " se viola en ");
    case 2:
      return conNombre(fNombreVar, "la variable ", " sale de sus cotas en ");
    case 3:
      return conNombre(fNombreVar, "el costo reducido de ", " no es de óptimo, por ");
    case 4:
      return conNombre(fNombreRes, "el multiplicador de ", " no es de óptimo, por ");
    case 5:
      return "el objetivo difiere del recalculado en " + numeroCorto(p.violacion);
    case 6:
      return conNombre(fNombreRes, "la dirección no acotada viola la restricción ", " en ");
    case 7:
      return conNombre(fNombreVar, "la dirección no acotada saca a ", " de sus cotas en ");
    case 8:
      return "la dirección no acotada no mejora el objetivo";
    case 10:
      return "los precios no prueban el óptimo: la cota que dan queda a " + numeroCorto(p.violacion) +
             " del objetivo";
    case 11:
      return "el óptimo no queda determinado: los precios llevan el redondeo de las filas a " +
             numeroCorto(p.violacion) + " en el objetivo";
    case 9:
      return conNombre(fNombreVar, "la variable entera ", " no toma un valor entero, le falta ");
    default:
      return "sin detalle";
  }
}

// ---------------------------------------------------------------- results

NReal TSimplex::valorVariable(int32_t j) const {
  const int32_t q = pos_x[j];
  NReal v;
  if (q > 0)
    v = flg_x[j] < 0 ? x_sup.pv[j] : 0.0;
  else
    v = flg_x[j] < 0 ? x_sup.pv[j] - fil(-q)[nc] : fil(-q)[nc];
  return v + x_inf.pv[j];
}

NReal TSimplex::valorRestriccion(int32_t i) const {
  const int32_t q = pos_y[i];
  return q > 0 ? fil(q)[nc] : 0.0;
}

NReal TSimplex::costoReducido(int32_t j) const {
  const int32_t q = pos_x[j];
  if (q <= 0) return 0.0;
  const NReal c = fil(nf)[q];
  return flg_x[j] < 0 ? -c : c;
}

NReal TSimplex::multiplicadorRestriccion(int32_t i) const {
  const int32_t q = pos_y[i];
  return q > 0 ? 0.0 : fil(nf)[-q];
}

NReal TSimplex::valorObjetivo() const { return fil(nf)[nc]; }

// ---------------------------------------------------------------- names and dump

void TSimplex::nombreFila(std::string& nombre, int32_t k) const {
  const int32_t o = left[k];
  if (o < 0)
    fNombreVar(nombre, -o);
  else
    fNombreRes(nombre, o);
}

void TSimplex::nombreColumna(std::string& nombre, int32_t k) const {
  const int32_t o = top[k];
  if (o < 0)
    fNombreVar(nombre, -o);
  else
    fNombreRes(nombre, o);
}

void TSimplex::volcarSistema(std::ostream& f) const {
  f << "NVariables:\t" << nc - 1 << '\n';
  f << "NRestricciones:\t" << nf - 1 << '\n';
  f << "cnt_varfijas:\t" << cnt_varfijas << '\n';
  f << "cnt_RestriccionesRedundantes:\t" << cnt_RestriccionesRedundantes << '\n';
  f << "cnt_violacionesUsadas\t" << cnt_violacionesUsadas << '\n';
  f << "violacionesPermitidas\n";
  f << "violacionesPermitidas.Count= \t" << violacionesPermitidas->Count() << '\n';
  f << "ires\tusada\tiViolacionAUsar\tnIvars\tivars[]\n";
  for (const auto& v : violacionesPermitidas->items) {
    f << v.ires << '\t' << (v.usada ? "TRUE" : "FALSE") << '\t' << v.iViolacionAUsar << '\t' << v.ivars.size();
    for (NInt iv : v.ivars) f << '\t' << iv;
    f << '\n';
  }
  f << "*****************************\n";
  std::string nombre;
  f << "x: ";
  for (int32_t j = 1; j < nc; ++j) {
    fNombreVar(nombre, j);
    f << '\t' << nombre;
  }
  f << '\n';
  f << "x_inf:";
  for (int32_t j = 1; j < nc; ++j) f << '\t' << cientifico(x_inf.pv[j]);
  f << '\n';
  f << "x_sup:";
  for (int32_t j = 1; j < nc; ++j) f << '\t' << cientifico(x_sup.pv[j]);
  f << '\n';
  f << "flg_x:";
  for (int32_t j = 1; j < nc; ++j) f << '\t' << static_cast<int>(flg_x[j]);
  f << '\n';
  f << "flg_y:";
  for (int32_t i = 1; i < nf; ++i) f << '\t' << static_cast<int>(flg_y[i]);
  f << '\n';
  f << "top:";
  for (int32_t j = 1; j < nc; ++j) f << '\t' << top[j];
  f << '\n';
  f << "left:";
  for (int32_t i = 1; i < nf; ++i) f << '\t' << left[i];
  f << '\n';
  f << "----------------------\n";
  f << "sistema --------------\n";
  f << "......................\n";
  f << '-';
  for (int32_t j = 1; j < nc; ++j) {
    nombreColumna(nombre, j);
    f << '\t' << nombre;
  }
  f << "\tti\n";
  for (int32_t i = 1; i < nf; ++i) {
    nombreFila(nombre, i);
    f << nombre;
    const NReal* ri = fil(i);
    for (int32_t j = 1; j <= nc; ++j) f << '\t' << cientifico(ri[j]);
    const int32_t o = left[i];
    if (o < 0) {
      f << "\t>= 0";
      if (flg_x[-o] != 0) f << "\t <= " << fijo3(x_sup.pv[-o]);
    } else {
      f << '\t' << (flg_y[o] != 0 ? "= 0" : ">=0") << '\t';
    }
    f << '\t' << i << '\n';
  }
  f << "max:";
  const NReal* obj = fil(nf);
  for (int32_t j = 1; j <= nc; ++j) f << '\t' << cientifico(obj[j]);
  f << '\n';
  f << '\n';
  for (int32_t j = 1; j <= nc; ++j) f << '\t' << j;
  f << '\n';
}

void TSimplex::volcarSistemaArchivo(const std::string& archivo, const std::string& infoAdicional) const {
  std::ofstream f(archivo, std::ios::out | std::ios::trunc);
  if (!f) throw std::runtime_error("No se pudo crear el archivo: " + archivo);
  f.imbue(std::locale::classic());
  f << "InfoAdicional: " << infoAdicional << '\n';
  volcarSistema(f);
}
