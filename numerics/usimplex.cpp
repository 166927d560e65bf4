#include "numerics/usimplex.h"

#include <algorithm>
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

// Nonzero entries among v[1..n].
int32_t contarNoCeros(const NReal* v, int32_t n) {
  int32_t z = 0;
  for (int32_t k = 1; k <= n; ++k) z += v[k] != 0.0;
  return z;
}

// cuenta[j] += 1 where |v[j]| < eps, j = 1..n.
void contarCasiCeros(int64_t* __restrict cuenta, const NReal* __restrict v, NReal eps, int32_t n) {
  for (int32_t j = 1; j <= n; ++j) cuenta[j] += std::abs(v[j]) < eps;
}

inline void escalar(NReal* __restrict v, NReal f, int32_t n) {
  for (int32_t k = 1; k <= n; ++k) v[k] *= f;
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
      indicesPivote(static_cast<size_t>(ncolumnas) + 1),
      columnaPivote(static_cast<size_t>(mfilas) + 1) {
  if (!fNombreVar) fNombreVar = [](std::string& s, int32_t j) { s = "Var" + std::to_string(j); };
  if (!fNombreRes) fNombreRes = [](std::string& s, int32_t i) { s = "Res" + std::to_string(i); };
  TSimplex::reiniciarTablero();
}

TSimplex::TSimplex(const TSimplex& o)
    : TMatR(o), indicesPivote(o.indicesPivote.size()), columnaPivote(o.columnaPivote.size()) {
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

// Everything of a node but the tableau itself; counters of the solve start again.
void TSimplex::copiarEstado(const TSimplex& o) {
  x_inf = o.x_inf;
  x_sup = o.x_sup;
  mensajeDeError.clear();
  cnt_llamadasSolucionar = 0;
  cnt_iteraciones = 0;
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
  cnt_columnasFijadas = 0;
  cnt_RestriccionesRedundantes = o.cnt_RestriccionesRedundantes;
  flg_x = o.flg_x;
  flg_y = o.flg_y;
  maxIteraciones = o.maxIteraciones;
  umbralDegenerados = o.umbralDegenerados;
  nPasosSolve = 0;
  rachaDegenerada = 0;
}

void TSimplex::reiniciarTablero() {
  mensajeDeError = "???";
  for (int32_t j = 1; j < nc; ++j) {
    top[j] = -j;
    pos_x[j] = j;
    flg_x[j] = 0;
  }
  for (int32_t i = 1; i < nf; ++i) {
    left[i] = i;
    pos_y[i] = i;
    flg_y[i] = 0;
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
    NReal best = kTolPivote;
    for (int32_t j = 1; j <= A; ++j)
      if (fila[j] > best) {
        best = fila[j];
        s = j;
      }
  } else {
    for (int32_t j = 1; j <= A; ++j)
      if (fila[j] > kTolPivote && (s == 0 || claveOcupante(top[j]) < claveOcupante(top[s]))) s = j;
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
  int32_t nnz = contarNoCeros(rr, n);
  const bool disperso = nnz * 3 < n;
  int32_t* const idx = indicesPivote.data();
  if (disperso) {
    nnz = 0;
    for (int32_t k = 1; k <= n; ++k) {
      idx[nnz] = k;
      nnz += rr[k] != 0.0;
    }
  }
  for (int32_t i = i0; i <= nf; ++i) {
    if (i == r) continue;
    NReal* const ri = fil(i);
    const NReal b = -p * col[i];
    if (std::abs(b) <= eps) {
      ri[s] = 0.0;
      continue;
    }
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
        if (v > sup + kTolPivote)
          complementarFila(i);
        else
          ri[nc] = sup;
      }
    }
  } else if (v > -kTolPivote) {
    ri[nc] = 0.0;
  }
}

void TSimplex::declararRestriccionRedundante(int32_t i) {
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
    } else {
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
    intercambiar(b, f);
    intercambiarColumnas(f, L);
    ++cnt_columnasFijadas;
    --L;
  }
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

  cerosFila.resize(static_cast<size_t>(nf) + 1);
  cerosColumna.resize(static_cast<size_t>(nc) + 1);
  const NReal eps = EpsilonMaquina;
  while (k > 0) {
    A = available();
    const int32_t primera = top0 + 1, ultima = top0 + k;
    NReal m = -1.0;
    int32_t rm = 0, cm = 0;
    std::fill(cerosColumna.begin(), cerosColumna.begin() + A + 1, 0);
    for (int32_t i = primera; i <= ultima; ++i) {
      const NReal* ri = fil(i);
      int32_t z = 0;
      for (int32_t j = 1; j <= A; ++j) {
        const NReal a = std::abs(ri[j]);
        if (a > m) {
          m = a;
          rm = i;
          cm = j;
        }
        if (a < eps) {
          ++z;
          ++cerosColumna[j];
        }
      }
      cerosFila[i] = z;
    }
    if (m <= kTolRedundante || A < 1) break;
    for (int32_t i = ultima + 1; i < nf; ++i) {
      const NReal* ri = fil(i);
      contarCasiCeros(cerosColumna.data(), ri, eps, A);
    }
    int32_t rsel = rm, csel = cm;
    int32_t mejor = cerosFila[rm] + static_cast<int32_t>(cerosColumna[cm]);
    for (int32_t i = primera; i <= ultima; ++i) {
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
    intercambiar(ultima, csel);
    intercambiarColumnas(csel, A);
    ++cnt_columnasFijadas;
    --k;
  }
  // Rows left admit no exchange: they hold only when their constant is zero.
  while (k > 0) {
    const int32_t i = cnt_RestriccionesRedundantes + 1;
    if (std::abs(fil(i)[nc]) > kTolRedundante) return false;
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
  if (r == 0) return -21;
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

int32_t TSimplex::Solucionar() {
  ++cnt_llamadasSolucionar;
  cnt_columnasFijadas = 0;
  nPasosSolve = 0;
  rachaDegenerada = 0;

  fijarVariables();
  if (!resolverIgualdades()) {
    mensajeDeError = kMsgIgualdades;
    return -31;
  }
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
