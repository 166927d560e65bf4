/*
 * Implements one-based vectors and matrices of reals, with elimination, null space, row
 * orthonormalisation and a matrix square root built from eigenvectors. A matrix holds its rows as
 * vectors, with an empty one at index 0 to keep numbering one-based. Escalonar, Nucleo and
 * OrtoNormalizarFilas overwrite the matrix they are called on, while RaizPotenciaIterada works on
 * a copy. Vector loops take their length from the receiver, so an argument must be at least as
 * long.
 */
#include "numerics/matreal.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "numerics/xmatdefs.h"

namespace {

// Console texts are locale free, like every number text of the system.
std::string textoGeneral(NReal x) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 15);
  return std::string(buf, r.ptr);
}

// x in fixed notation with `dec` decimals, right-aligned in `ancho` characters.
std::string fijoAncho(NReal x, int ancho, int dec) {
  // Room for the largest double in fixed notation, which has 309 digits before the point, plus a
  // moderate number of decimals.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, dec);
  std::string s(buf, r.ptr);
  if (static_cast<int>(s.size()) < ancho) s.insert(0, static_cast<size_t>(ancho) - s.size(), ' ');
  return s;
}

// Sorts a[lo..hi], both ends included, by partitioning around the middle value. After the scan
// lo..j and i..hi are the two sides still to sort; an element left between them equals the pivot
// and is already in place.
void quicksort(NReal* a, int32_t lo, int32_t hi, bool ascendente) {
  while (lo < hi) {
    int32_t i = lo, j = hi;
    // Copied by value, since the swaps below may move the element it came from.
    const NReal piv = a[(lo + hi) / 2];
    while (i <= j) {
      if (ascendente) {
        while (a[i] < piv) ++i;
        while (a[j] > piv) --j;
      } else {
        while (a[i] > piv) ++i;
        while (a[j] < piv) --j;
      }
      // Equal indices must also pass through here, because both have to move for the loop to end.
      if (i <= j) {
        std::swap(a[i], a[j]);
        ++i;
        --j;
      }
    }
    // recurse on the smaller side, loop on the larger one
    if (j - lo < hi - i) {
      quicksort(a, lo, j, ascendente);
      lo = i;
    } else {
      quicksort(a, i, hi, ascendente);
      hi = j;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------- TVectR

TVectR TVectR::Create_FromDAofR(const TDAofNReal& a, int kBase) {
  TVectR v(static_cast<int32_t>(a.size()));
  for (size_t i = 0; i < a.size(); ++i) {
    // With kBase 1, a[0] lands in entry 1. With kBase 2 the last value would fall past the end,
    // and it is dropped.
    const size_t k = static_cast<size_t>(kBase) + i;
    if (k < v.pv.size()) v.pv[k] = a[i];
  }
  return v;
}

void TVectR::resize(int32_t m) {
  // The extra slot is entry 0. Entries that survive keep their values and added ones start at
  // zero.
  pv.resize(static_cast<size_t>(m) + 1, 0.0);
  n = m;
}

void TVectR::ceros() {
  for (int32_t k = 1; k <= n; ++k) pv[k] = 0.0;
}

void TVectR::unos() {
  for (int32_t k = 1; k <= n; ++k) pv[k] = 1.0;
}

void TVectR::copyFrom(const TVectR& v) {
  for (int32_t k = 1; k <= n; ++k) pv[k] = v.pv[k];
}

void TVectR::copyFromDAofR(const TDAofNReal& a) {
  resize(static_cast<int32_t>(a.size()));
  for (int32_t k = 1; k <= n; ++k) pv[k] = a[k - 1];
}

NReal TVectR::productoEscalar(const TVectR& v) const {
  NReal s = 0.0;
  for (int32_t k = 1; k <= n; ++k) s += pv[k] * v.pv[k];
  return s;
}

NReal TVectR::productoEscalarDA(const TDAofNReal& a) const {
  NReal s = 0.0;
  for (int32_t k = 1; k <= n; ++k) s += pv[k] * a[k - 1];
  return s;
}

// Pairs the first entries here with a stretch of a given by one-based positions: kDesde = 3 and
// kHasta = 5 multiply entries 1..3 by a[2]..a[4].
NReal TVectR::productoEscalarDATramo(const TDAofNReal& a, int32_t kDesde, int32_t kHasta) const {
  NReal s = 0.0;
  for (int32_t i = 1; i <= kHasta - kDesde + 1; ++i) s += pv[i] * a[kDesde - 2 + i];
  return s;
}

void TVectR::restar(const TVectR& v) {
  for (int32_t k = 1; k <= n; ++k) pv[k] -= v.pv[k];
}

void TVectR::sumarProporcional(NReal r, const TVectR& v) {
  for (int32_t k = 1; k <= n; ++k) pv[k] += r * v.pv[k];
}

void TVectR::sumarProporcionalRango(const TVectR& v, int32_t kDesde, int32_t kHasta, NReal r) {
  for (int32_t k = kDesde; k <= kHasta; ++k) pv[k] += r * v.pv[k];
}

// Updates just the positions listed in idx[jDesde..jHasta]; a position listed twice is added
// twice.
void TVectR::sumarProporcionalIndices(const TVectR& v, int32_t jDesde, int32_t jHasta, NReal r, const TDAofNInt& idx) {
  for (int32_t j = jDesde; j <= jHasta; ++j) pv[idx[j]] += r * v.pv[idx[j]];
}

void TVectR::multiplicarDesde(NReal r, int32_t kDesde) {
  for (int32_t k = kDesde; k <= n; ++k) pv[k] *= r;
}

NReal TVectR::normaCuadrado() const {
  NReal s = 0.0;
  for (int32_t k = 1; k <= n; ++k) s += pv[k] * pv[k];
  return s;
}

NReal TVectR::norma() const { return std::sqrt(normaCuadrado()); }

// Starts from entry 1, so the vector must not be empty.
NReal TVectR::maxAbs() const {
  NReal m = std::abs(pv[1]);
  for (int32_t k = 2; k <= n; ++k) m = std::max(m, std::abs(pv[k]));
  return m;
}

// Returns the norm found before scaling: (3, 4) becomes (0.6, 0.8) and returns 5. A vector with
// negligible norm has no direction, so it becomes the first unit vector and the result is 0, which
// tells the caller what happened.
NReal TVectR::normalizar() {
  const NReal r = norma();
  if (EsCero(r / n)) {
    ceros();
    pv[1] = 1.0;
    return 0.0;
  }
  const NReal f = 1.0 / r;
  for (int32_t k = 1; k <= n; ++k) pv[k] *= f;
  return r;
}

// The comparisons are strict, so among equal values the lowest index is reported. Needs at least
// one entry.
void TVectR::MinMax(int32_t& kMin, int32_t& kMax, NReal& vMin, NReal& vMax) const {
  kMin = kMax = 1;
  vMin = vMax = pv[1];
  for (int32_t k = 2; k <= n; ++k) {
    if (pv[k] < vMin) {
      vMin = pv[k];
      kMin = k;
    }
    if (pv[k] > vMax) {
      vMax = pv[k];
      kMax = k;
    }
  }
}

// x is a fractional one-based position: 2.25 gives pv[2] plus a quarter of the step to pv[3].
// Positions outside 1..n take the nearest end value.
NReal TVectR::interpolar(NReal x) const {
  const int32_t i = static_cast<int32_t>(std::trunc(x));
  if (i <= 0) return pv[1];
  if (i >= n) return pv[n];
  return pv[i] + (x - i) * (pv[i + 1] - pv[i]);
}

void TVectR::Ordenar(bool ascendente) {
  // Bounds 1..n keep the unused entry 0 out of the sort.
  if (n > 1) quicksort(pv.data(), 1, n, ascendente);
}

// Fills column by column, undoing Vec: with nf = 2, entry 3 becomes row 1, column 2.
TMatR TVectR::reshape(int32_t nf, int32_t nc) const {
  if (nf * nc != n) throw std::runtime_error("TVect.reshape nf*nc <> n");
  TMatR m(nf, nc);
  for (int32_t j = 1; j <= nc; ++j)
    for (int32_t i = 1; i <= nf; ++i) m.ponerElemento(i, j, pv[(j - 1) * nf + i]);
  return m;
}

void TVectR::print(std::string& s) const {
  std::printf(" TVectR.print.inicio\n");
  s.clear();
  for (int32_t k = 1; k <= n; ++k) {
    std::printf(" N: %6d : %s\n", k, fijoAncho(pv[k], 12, 4).c_str());
    s += "#9";
    s += textoGeneral(pv[k]);
  }
  std::printf(" TVectR.print.fin\n");
}

void TVectR::printEnLinea() const {
  for (int32_t k = 1; k <= n; ++k) std::printf(" %s", fijoAncho(pv[k], 12, 3).c_str());
  std::printf("\n");
}

void intercambiarVectR(TVectR& a, TVectR& b) { std::swap(a, b); }

// Returns the first index whose value exceeds x, or kHasta + 1 when there is none; the values must
// ascend. Equality moves the search to the right, so for 1, 2, 2, 5 in positions 1..4 and x = 2
// the result is 4.
int32_t busquedaBinaria(const TDAofNReal& values, int32_t kDesde, int32_t kHasta, NReal x) {
  while (kDesde <= kHasta) {
    const int32_t mid = (kDesde + kHasta) / 2;
    if (x >= values[mid])
      kDesde = mid + 1;
    else
      kHasta = mid - 1;
  }
  return kDesde;
}

// ---------------------------------------------------------------- TMatR

TMatR::TMatR(int32_t nf_, int32_t nc_) : nf(nf_), nc(nc_) {
  pm.reserve(static_cast<size_t>(nf_) + 1);
  pm.emplace_back();
  for (int32_t i = 1; i <= nf_; ++i) pm.emplace_back(nc_);
}

TMatR TMatR::CrearIdentidad(int32_t n) {
  TMatR m(n, n);
  m.identidad();
  return m;
}

void TMatR::ceros() {
  for (int32_t i = 1; i <= nf; ++i) pm[i].ceros();
}

void TMatR::unos() {
  for (int32_t i = 1; i <= nf; ++i) pm[i].unos();
}

void TMatR::identidad() {
  for (int32_t i = 1; i <= nf; ++i)
    for (int32_t j = 1; j <= nc; ++j) ponerElemento(i, j, i == j ? 1.0 : 0.0);
}

void TMatR::columna(int32_t j, TVectR& v) const {
  for (int32_t i = 1; i <= nf; ++i) v.pv[i] = leerElemento(i, j);
}

void TMatR::copyFrom(const TMatR& m) {
  for (int32_t i = 1; i <= nf; ++i) pm[i].copyFrom(m.pm[i]);
}

void TMatR::transponer() {
  if (nf == nc) {
    // Starting j after the diagonal swaps each pair once; covering the full range would swap it
    // back.
    for (int32_t i = 1; i <= nf; ++i)
      for (int32_t j = i + 1; j <= nc; ++j) {
        const NReal a = leerElemento(i, j);
        ponerElemento(i, j, leerElemento(j, i));
        ponerElemento(j, i, a);
      }
    return;
  }
  // Row length changes when the matrix is not square, so new rows are built.
  TDAOfVectR nuevo;
  nuevo.reserve(static_cast<size_t>(nc) + 1);
  nuevo.emplace_back();
  for (int32_t j = 1; j <= nc; ++j) nuevo.emplace_back(nf);
  for (int32_t i = 1; i <= nf; ++i) {
    for (int32_t j = 1; j <= nc; ++j) nuevo[j].pv[i] = pm[i].pv[j];
    pm[i] = TVectR();  // the old row goes as soon as it is copied
  }
  pm = std::move(nuevo);
  std::swap(nf, nc);
}

void TMatR::Mult(const TMatR& A, const TMatR& B) {
  // Both factors are copied first, so this matrix may itself be A or B. It is not resized and must
  // already have room for the product.
  const TMatR a(A);
  const TMatR b(B);
  for (int32_t i = 1; i <= a.nf; ++i)
    for (int32_t j = 1; j <= b.nc; ++j) {
      NReal s = 0.0;
      for (int32_t k = 1; k <= a.nc; ++k) s += a.leerElemento(i, k) * b.leerElemento(k, j);
      ponerElemento(i, j, s);
    }
}

// Writes y while x is still being read, so they must be different vectors.
void TMatR::MultVect(TVectR& y, const TVectR& x) const {
  for (int32_t i = 1; i <= nf; ++i) {
    NReal s = 0.0;
    for (int32_t j = 1; j <= nc; ++j) s += leerElemento(i, j) * x.pv[j];
    y.pv[i] = s;
  }
}

TVectR TMatR::Vec() const {
  TVectR v(nf * nc);
  for (int32_t j = 1; j <= nc; ++j)
    for (int32_t i = 1; i <= nf; ++i) v.pv[(j - 1) * nf + i] = leerElemento(i, j);
  return v;
}

TMatR TMatR::Kron(const TMatR& A, const TMatR& B) {
  TMatR m(A.nf * B.nf, A.nc * B.nc);
  for (int32_t i = 1; i <= A.nf; ++i)
    for (int32_t j = 1; j <= A.nc; ++j) {
      const NReal a = A.leerElemento(i, j);
      for (int32_t k = 1; k <= B.nf; ++k)
        for (int32_t l = 1; l <= B.nc; ++l)
          m.ponerElemento((i - 1) * B.nf + k, (j - 1) * B.nc + l, a * B.leerElemento(k, l));
    }
  return m;
}

namespace {
// Keeps the running determinant in a moderate range and counts the factors of ten moved out: 25000
// becomes 250 with two divisions. The value before scaling is d times 10^(divisiones -
// multiplicaciones).
void reescalar(NReal& d, int32_t& divisiones, int32_t& multiplicaciones) {
  if (!std::isfinite(d) || d == 0.0) return;  // an overflowed or zero determinant cannot be rescaled
  if (std::abs(d) > 1000.0) {
    while (std::abs(d) >= 1000.0) {
      d /= 10.0;
      ++divisiones;
    }
  } else if (std::abs(d) < 0.001) {
    while (std::abs(d) <= 0.001) {
      d *= 10.0;
      ++multiplicaciones;
    }
  }
}
}  // namespace

// Solves this * X = B by elimination with partial pivoting, leaving X in B and overwriting this
// matrix. The determinant is the returned value times 10^exponente. When ok comes back false, B is
// only partly transformed and must not be used as a solution.
NReal TMatR::Escalonar(TMatR& B, bool& ok, int32_t& exponente) {
  ok = true;
  NReal d = 1.0;
  int32_t divisiones = 0, multiplicaciones = 0;
  for (int32_t i = 1; i <= nf - 1 && ok; ++i) {
    int32_t r = i;
    NReal mx = std::abs(leerElemento(i, i));
    for (int32_t k = i + 1; k <= nf; ++k) {
      const NReal a = std::abs(leerElemento(k, i));
      if (a > mx) {
        mx = a;
        r = k;
      }
    }
    // B must follow each row swap or its right-hand sides would no longer match; a swap also flips
    // the determinant's sign.
    if (r != i) {
      intercambiarFilas(i, r);
      B.intercambiarFilas(i, r);
      d = -d;
    }
    // Even the largest candidate is negligible, so this column offers no usable pivot.
    if (mx <= EpsilonMaquina) {
      ok = false;
      d = 0.0;
      break;
    }
    d *= leerElemento(i, i);
    if (d == 0.0) {
      ok = false;
      break;
    }
    reescalar(d, divisiones, multiplicaciones);
    const NReal piv = leerElemento(i, i);
    for (int32_t j = i + 1; j <= nf; ++j) {
      const NReal f = leerElemento(j, i) / piv;
      // Column i itself is not cleared below the pivot, because later steps do not read there.
      for (int32_t k = i + 1; k <= nc; ++k) ponerElemento(j, k, leerElemento(j, k) - f * leerElemento(i, k));
      for (int32_t k = 1; k <= B.nc; ++k) B.ponerElemento(j, k, B.leerElemento(j, k) - f * B.leerElemento(i, k));
    }
  }
  if (ok) {
    // The loop above stops one row short, as the last pivot has nothing below it to eliminate.
    d *= leerElemento(nf, nf);
    if (d != 0.0) {
      reescalar(d, divisiones, multiplicaciones);
      // Divides each row by its pivot. The diagonal keeps its old value and counts as 1 from here
      // on.
      for (int32_t i = 1; i <= nf; ++i) {
        const NReal inv = 1.0 / leerElemento(i, i);
        for (int32_t k = 1; k <= B.nc; ++k) B.ponerElemento(i, k, B.leerElemento(i, k) * inv);
        for (int32_t k = i + 1; k <= nc; ++k) ponerElemento(i, k, leerElemento(i, k) * inv);
      }
      // Goes upwards from the last row, so row i of B is final before it is subtracted from the
      // rows above.
      for (int32_t i = nf; i >= 2; --i)
        for (int32_t j = i - 1; j >= 1; --j) {
          const NReal f = leerElemento(j, i);
          for (int32_t k = 1; k <= B.nc; ++k) B.ponerElemento(j, k, B.leerElemento(j, k) - f * B.leerElemento(i, k));
        }
    } else {
      ok = false;
    }
  }
  exponente = divisiones - multiplicaciones;
  return d;
}

// Returns the dimension of the null space and leaves a basis of it in N, one vector per row.
// Columns are reordered through p instead of being moved, and t counts those found without a
// pivot. This matrix is left reduced.
int32_t TMatR::Nucleo(TMatR& N) {
  std::vector<int32_t> p(static_cast<size_t>(nc) + 1);
  for (int32_t k = 0; k <= nc; ++k) p[k] = k;
  int32_t r = 0, t = 0, j = 1;
  while (j <= nf && j <= nc - t) {
    int32_t fm = j;
    NReal mx = std::abs(leerElemento(j, p[j]));
    for (int32_t i = j + 1; i <= nf; ++i) {
      const NReal a = std::abs(leerElemento(i, p[j]));
      if (a > mx) {
        mx = a;
        fm = i;
      }
    }
    if (fm != j) intercambiarFilas(j, fm);
    if (mx < 1e-12) {
      // A column without a pivot is exchanged with the last untried one; j stays put so that the
      // same row is tried with the new column.
      std::swap(p[j], p[nc - t]);
      ++t;
      continue;
    }
    const NReal piv = leerElemento(j, p[j]);
    for (int32_t b = j + 1; b <= nf; ++b) {
      const NReal f = leerElemento(b, p[j]) / piv;
      for (int32_t k = j + 1; k <= nc; ++k)
        ponerElemento(b, p[k], leerElemento(b, p[k]) - f * leerElemento(j, p[k]));
    }
    ++r;
    ++j;
  }
  const int32_t d = nc - r;
  N = TMatR(d, nc);
  if (d > 0) {
    // From here p[1..r] are the pivot columns and p[r + 1..nc] the free ones.
    for (int32_t i = 1; i <= r; ++i) {
      const NReal piv = leerElemento(i, p[i]);
      for (int32_t k = i + 1; k <= nc; ++k) ponerElemento(i, p[k], leerElemento(i, p[k]) / piv);
    }
    for (int32_t i = r; i >= 2; --i)
      for (int32_t b = i - 1; b >= 1; --b) {
        const NReal g = leerElemento(b, p[i]);
        // Updating the free columns is enough, since the vectors are read from them alone.
        for (int32_t l = r + 1; l <= nc; ++l) ponerElemento(b, p[l], leerElemento(b, p[l]) - g * leerElemento(i, p[l]));
      }
    for (int32_t q = 1; q <= d; ++q) {
      // Setting one free unknown to 1 and the others to 0 makes each pivot unknown minus its
      // reduced entry: the single row (1, 2) gives the vector (-2, 1).
      for (int32_t i = 1; i <= r; ++i) N.ponerElemento(q, p[i], -leerElemento(i, p[r + q]));
      for (int32_t l = 1; l <= d; ++l) N.ponerElemento(q, p[r + l], l == q ? 1.0 : 0.0);
    }
  }
  return d;
}

// Once a row is normalised, its component is removed from all later rows, so each row is already
// orthogonal to the earlier ones when its turn comes. Dependent rows shrink to about zero, stay
// where they are and are left out of the count returned.
int32_t TMatR::OrtoNormalizarFilas() {
  int32_t nulas = 0;
  for (int32_t i = 1; i <= nf; ++i) {
    TVectR& fi = pm[i];
    const NReal r = fi.norma();
    if (EsCero(r / nc)) {
      ++nulas;
      continue;
    }
    const NReal f = 1.0 / r;
    for (int32_t k = 1; k <= nc; ++k) ponerElemento(i, k, leerElemento(i, k) * f);
    for (int32_t j = i + 1; j <= nf; ++j) {
      NReal pe = 0.0;
      for (int32_t k = 1; k <= nc; ++k) pe += leerElemento(i, k) * leerElemento(j, k);
      for (int32_t k = 1; k <= nc; ++k) ponerElemento(j, k, leerElemento(j, k) - pe * leerElemento(i, k));
    }
  }
  return nf - nulas;
}

// Performs one power iteration and returns the squared change of x. x must enter with unit norm,
// which makes y * x the current estimate of the eigenvalue.
NReal TMatR::pasoPotencia(TVectR& x, NReal& lambda) const {
  TVectR y(x.n);
  MultVect(y, x);
  lambda = y.productoEscalar(x);
  y.normalizar();
  // With a negative eigenvalue the product reverses direction at each step; flipping it back lets
  // the change tend to zero.
  if (lambda < 0)
    for (int32_t k = 1; k <= y.n; ++k) y.pv[k] = -y.pv[k];
  NReal cambio = 0.0;
  for (int32_t k = 1; k <= y.n; ++k) {
    const NReal dlt = y.pv[k] - x.pv[k];
    cambio += dlt * dlt;
  }
  std::swap(x.pv, y.pv);
  return cambio;
}

// For a symmetric matrix without negative eigenvalues, builds B so that B times its transpose
// approximates it. Each column is an eigenvector scaled by the square root of its eigenvalue, and
// k counts the columns. On failure k turns negative before any throw: -3 means two columns were
// completed and the third failed.
TMatR TMatR::RaizPotenciaIterada(int32_t& k, bool lanzarExcepcion) const {
  TMatR W(*this);
  TMatR B(nf, nc);
  k = 0;
  TVectR x(nc);
  while (k < nc) {
    int32_t imax = 1;
    NReal smax = W.pm[1].normaCuadrado();
    for (int32_t i = 2; i <= nf; ++i) {
      const NReal s = W.pm[i].normaCuadrado();
      if (s > smax) {
        smax = s;
        imax = i;
      }
    }
    // What remains is negligible, so a matrix of lower rank ends with k below nc.
    if (smax <= 1e-12) break;
    // A row of a symmetric matrix is a combination of its eigenvectors with nonzero eigenvalues,
    // so the largest row starts the search among those still present.
    x.copyFrom(W.pm[imax]);
    x.normalizar();
    NReal lambda = 0.0;
    int32_t pasos = 0;
    bool convergio = false;
    while (pasos < maxPasosPotencia) {
      ++pasos;
      const NReal cambio = W.pasoPotencia(x, lambda);
      // A vanishing lambda also ends the iteration, since the direction then means nothing; the
      // outer loop stops on it below.
      if (cambio < 1e-12 || std::abs(lambda) < 1e-12) {
        convergio = true;
        break;
      }
    }
    if (!convergio) {
      k = -(k + 1);
      if (lanzarExcepcion) throw std::runtime_error("RaizPotenciaIterada ... NO CONVERGE la iteración de potencia!");
      break;
    }
    if (std::abs(lambda) < 1e-12) break;
    if (lambda < 0) {
      k = -(k + 1);
      if (lanzarExcepcion) throw std::runtime_error("RaizPotenciaIterada ... tiene un autovalor NEGATIVO!");
      break;
    }
    ++k;
    const NReal sl = std::sqrt(lambda);
    for (int32_t h = 1; h <= nf; ++h) B.ponerElemento(h, k, x.pv[h] * sl);
    for (int32_t h = 1; h <= nf; ++h) {
      // Removes the eigenvalue just found so that the next round meets the remaining ones: diag(4,
      // 1) yields the column (2, 0) and leaves diag(0, 1). Both triangles receive the same amount,
      // which keeps W symmetric.
      W.sumarElemento(h, h, -lambda * x.pv[h] * x.pv[h]);
      for (int32_t m = h + 1; m <= nf; ++m) {
        const NReal dlt = lambda * x.pv[h] * x.pv[m];
        W.sumarElemento(h, m, -dlt);
        W.sumarElemento(m, h, -dlt);
      }
    }
  }
  return B;
}

void TMatR::print() const {
  std::printf(" TVectR.print.inicio\n");
  std::printf("%6d filas %6d columnas: \n", nf, nc);
  for (int32_t i = 1; i <= nf; ++i) {
    for (int32_t j = 1; j <= nc; ++j) std::printf(" %s", fijoAncho(leerElemento(i, j), 12, 3).c_str());
    std::printf("\n");
  }
  std::printf(" TVectR.print.fin\n");
}
