/*
 * Turns one variable's line through the future-cost table into priced segments for the linear
 * programme. Preparar sizes the buffers and must come first. Calcular then samples the cells in
 * reach, reduces them to a convex envelope in px and py, and fijarSegmentos converts that to
 * lengths and values, which ValorEn and the two free functions read. A key and a running stamp
 * decide whether earlier samples, or the whole envelope, can be used again.
 */
#include "state/uValorizacionAlmacen.h"

#include "model/uauxiliares.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <typeinfo>
#include <utility>

#include "numerics/usimplex.h"
#include "state/uEstados.h"

// Stamp 0 means "nothing kept": with cfClave null, the first accepted key raises sello to 1, so
// the zeroed sellos cannot match it.
void TValorizacionAlmacen::Preparar(int32_t nMax, int32_t nPuntos) {
  const auto n = static_cast<size_t>(std::max(nMax, 1));
  longitud.assign(n, 0.0);
  valor.assign(n, 0.0);
  px.assign(static_cast<size_t>(std::max(nPuntos, 2)), 0.0);
  py.assign(px.size(), 0.0);
  nSegmentos = 0;
  x0 = 0.0;
  muestras.assign(px.size(), 0.0);
  sellos.assign(px.size(), 0);
  sello = 0;
  selloEnvolvente = 0;
  cfClave = nullptr;
  aperturaClave = 0;
}

namespace {

// Compares bit patterns, so 0.0 and -0.0 differ while a NaN equals an identical NaN.
bool mismosBits(NReal a, NReal b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

}  // namespace

bool TValorizacionAlmacen::usarMuestras(const TAdminEstados& CF, NInt ixr, NInt kT) {
  const uint64_t apertura = CF.MemoriaDeMuestras();
  // Only the plain table's cost is a function of its row kT and state alone.
  if (apertura == 0 || kT == CF.FilaEscrita() || CF.deterministico || typeid(CF) != typeid(TAdminEstados))
    return false;
  bool igual = cfClave == &CF && aperturaClave == apertura && kTClave == kT && ixrClave == ixr &&
               xrClave.size() == CF.xr.size() && xdClave == CF.xd;
  // The coordinate ixr is skipped because sampling moves it along the grid; a change in another
  // one alters the sampled cost.
  for (size_t i = 0; igual && i < xrClave.size(); ++i)
    igual = i == static_cast<size_t>(ixr) || mismosBits(xrClave[i], CF.xr[i]);
  if (!igual) {
    // Raising the stamp discards every kept sample at once, without clearing sellos.
    ++sello;
    cfClave = &CF;
    aperturaClave = apertura;
    kTClave = kT;
    ixrClave = ixr;
    xrClave = CF.xr;
    xdClave = CF.xd;
  }
  return true;
}

void TValorizacionAlmacen::Constante(NReal xmin, NReal xmax, NReal v) {
  std::fill(longitud.begin(), longitud.end(), 0.0);
  nSegmentos = 1;
  x0 = xmin;
  longitud[0] = std::max(xmax - xmin, 0.0);
  valor[0] = v;
}

void TValorizacionAlmacen::Calcular(TAdminEstados& CF, NInt ixr, NInt kT, NReal xmin, NReal xmax, NReal desde,
                                    NReal hasta, NReal factor) {
  const auto sx = static_cast<size_t>(ixr);
  const bool conGrilla = sx < CF.defsContinuas.size() && CF.defsContinuas[sx] && CF.constelacion;
  // A deterministic table with a grid for the variable is still sampled from kT = nPuntosT on.
  if (!conGrilla || (CF.deterministico && kT < CF.nPuntosT)) {
    // A controller, or a table without a grid for the variable (planes): one slope at the state.
    NReal dMas = 0, dMenos = 0, fraccion = 0;
    NInt borde = 0;
    CF.derivadaConBorde(ixr, kT, dMas, dMenos, borde, fraccion);
    // Averages the slopes on both sides: dMas = -5 and dMenos = -7 with factor 1 give a value of 6
    // per unit.
    Constante(xmin, xmax, -0.5 * (dMas + dMenos) * factor);
    return;
  }
  const TDefVarContinua& d = *CF.defsContinuas[sx];
  const TDAofNReal& x = d.x;
  const NInt N = d.NPuntos;
  if (desde > hasta) std::swap(desde, hasta);
  // The cells that hold [desde, hasta]: grid points ja .. jb, at least one cell.
  NInt ja = 0;
  while (ja + 1 < N - 1 && x[static_cast<size_t>(ja + 1)] <= desde) ++ja;
  // With grid 0, 10, 20, 30, 40 and a range of 12 to 18, ja stops at 1 and jb at 2, which leaves
  // the cell 10 to 20.
  NInt jb = N - 1;
  while (jb - 1 > ja && x[static_cast<size_t>(jb - 1)] >= hasta) --jb;
  if (static_cast<size_t>(jb - ja + 1) > px.size()) {
    // More points than prepared for (a grid larger than announced): the lowest cells only.
    jb = ja + static_cast<NInt>(px.size()) - 1;
  }

  // Sample the table at those grid points, the other state values as they stand.
  const bool guardar = usarMuestras(CF, ixr, kT);
  // px and py hold unscaled costs, so a hit remains valid when factor, xmin or xmax changes.
  if (guardar && selloEnvolvente == sello && jaEnvolvente == ja && jbEnvolvente == jb) {
    // The same samples as the last envelope, which px and py still hold.
    fijarSegmentos(kEnvolvente, xmin, xmax, factor);
    return;
  }
  // The loop below overwrites px and py, so the old envelope must stop matching first.
  selloEnvolvente = 0;
  // Sampling moves the caller's state in place; it is put back after the loop.
  NReal& xv = CF.xr[static_cast<size_t>(ixr)];
  const NReal guardado = xv;
  int32_t m = 0;
  for (NInt j = ja; j <= jb; ++j, ++m) {
    const auto sj = static_cast<size_t>(j), sm = static_cast<size_t>(m);
    px[sm] = x[sj];
    if (guardar && sj < sellos.size() && sellos[sj] == sello) {
      py[sm] = muestras[sj];
      continue;
    }
    xv = x[sj];
    py[sm] = CF.costoFuturo(kT);
    if (guardar && sj < sellos.size()) {
      muestras[sj] = py[sm];
      sellos[sj] = sello;
    }
  }
  xv = guardado;

  // Lower convex envelope (monotone chain, in place: the envelope never overtakes the scan).
  auto giro = [this](int32_t o, int32_t a, NReal bx, NReal by) {
    const auto so = static_cast<size_t>(o), sa = static_cast<size_t>(a);
    return (px[sa] - px[so]) * (by - py[so]) - (py[sa] - py[so]) * (bx - px[so]);
  };
  // A middle point on or above the chord is dropped. For (0,10), (1,8), (2,2) the turn is 1*(-8) -
  // (-2)*2 = -4, so (1,8) goes and one segment of slope -4 remains.
  int32_t k = 0;
  for (int32_t i = 0; i < m; ++i) {
    const NReal bx = px[static_cast<size_t>(i)], by = py[static_cast<size_t>(i)];
    while (k >= 2 && giro(k - 2, k - 1, bx, by) <= 0) --k;
    px[static_cast<size_t>(k)] = bx;
    py[static_cast<size_t>(k)] = by;
    ++k;
  }

  // At most nMax segments: drop the vertex that changes the envelope least (the smallest
  // triangle); a chord of two convex neighbours keeps the envelope convex.
  while (k - 1 > nMax()) {
    int32_t mejor = 1;
    NReal menor = -1;
    // The first and last vertices are not candidates, so the sampled range keeps its ends.
    for (int32_t v = 1; v + 1 < k; ++v) {
      const NReal area = std::fabs(giro(v - 1, v + 1, px[static_cast<size_t>(v)], py[static_cast<size_t>(v)]));
      if (menor < 0 || area < menor) {
        menor = area;
        mejor = v;
      }
    }
    for (int32_t v = mejor; v + 1 < k; ++v) {
      px[static_cast<size_t>(v)] = px[static_cast<size_t>(v + 1)];
      py[static_cast<size_t>(v)] = py[static_cast<size_t>(v + 1)];
    }
    --k;
  }
  if (guardar) {
    selloEnvolvente = sello;
    jaEnvolvente = ja;
    jbEnvolvente = jb;
    kEnvolvente = k;
  }
  fijarSegmentos(k, xmin, xmax, factor);
}

// Needs at least two vertices. Slopes are taken before the end segments are stretched, since the
// added length must not dilute them. Vertices at 20 and 40 with limits 0 and 100 give one segment
// of length 100, priced by the slope from 20 to 40.
void TValorizacionAlmacen::fijarSegmentos(int32_t nVertices, NReal xmin, NReal xmax, NReal factor) {
  std::fill(longitud.begin(), longitud.end(), 0.0);
  nSegmentos = nVertices - 1;
  for (int32_t i = 0; i < nSegmentos; ++i) {
    const auto a = static_cast<size_t>(i), b = a + 1;
    longitud[a] = px[b] - px[a];
    valor[a] = -(py[b] - py[a]) / longitud[a] * factor;
  }
  x0 = std::min(xmin, px[0]);
  longitud[0] += px[0] - x0;
  longitud[static_cast<size_t>(nSegmentos - 1)] += std::max(xmax - px[static_cast<size_t>(nVertices - 1)], 0.0);
}

// With x0 = 0 and lengths 20 and 30, x = 20 gives the first segment when porDebajo, otherwise the
// second. Beyond either end the nearest segment's value applies, and without segments it is 0.
NReal TValorizacionAlmacen::ValorEn(NReal x, bool porDebajo) const {
  if (nSegmentos <= 0) return 0.0;
  NReal fin = x0;
  for (int32_t i = 0; i < nSegmentos; ++i) {
    fin += longitud[static_cast<size_t>(i)];
    const NReal tol = 1e-9 * std::max(1.0, std::fabs(fin));
    if (porDebajo ? x <= fin + tol : x < fin - tol) return valor[static_cast<size_t>(i)];
  }
  return valor[static_cast<size_t>(nSegmentos - 1)];
}

// The memory check precedes the point limit, so a grid that breaks both is reported for memory.
// Counts of zero or less pass unchecked here.
void TValorizacionAlmacen::ExigirMemoriaDeGrilla(int64_t nPuntos, int32_t nPasos, const std::string& variable,
                                                 const char* clave) {
  if (nPuntos <= 0) return;
  ExigirMemoria(BytesDe({static_cast<uint64_t>(nPuntos), (3 + static_cast<uint64_t>(std::max(nPasos, 0))) * sizeof(NReal)}),
                "TAdminEstados.Registrar_Continua, Nombre: " + variable + " NPuntos: " + std::to_string(nPuntos));
  if (nPuntos > kMaxPuntosDeGrilla)
    throw std::runtime_error(MensajeCampoInvalido(variable, clave, std::to_string(nPuntos),
                                                  "una variable de estado tiene a lo sumo " +
                                                      std::to_string(kMaxPuntosDeGrilla) + " puntos"));
}

// With n = 4 and two segments, columns 2 and 3 are fixed at 0, as is a segment of zero length.
void FijarCotasDeSegmentos(TSimplex& spx, const TValorizacionAlmacen& v, int32_t ivar, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const NReal l = i < v.nSegmentos ? v.longitud[static_cast<size_t>(i)] : 0.0;
    if (l > 0)
      spx.set_cotaSuperior(ivar + i, l);
    else
      spx.set_valorFijo(ivar + i, 0.0);
  }
}

NReal ValorDelSegmento(const TValorizacionAlmacen& v, int32_t i) {
  return i < v.nSegmentos ? v.valor[static_cast<size_t>(i)] : 0.0;
}
