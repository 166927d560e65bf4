// The interpolation of the future-cost table against a plain reference (binary search of the cell,
// each vertex's weight as the product of its factors in variable order): equal bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "state/uEstados.h"

namespace {

// A point outside the grid gets fraction 0 in the first cell or 1 in the last, so the end vertex
// takes the whole weight. The lower index of each cell goes back through bajo for the caller to
// compare. Each grid needs at least two points.
NReal referencia(const TAdminEstados& t, NInt kT, std::vector<NInt>& bajo) {
  const TConstelacion& c = *t.constelacion;
  const NInt nc = t.nVarsContinuas;
  std::vector<NInt> alto(nc);
  bajo.assign(nc, 0);
  std::vector<NReal> f(nc);
  for (NInt i = 0; i < nc; ++i) {
    const TDAofNReal& x = t.defsContinuas[i]->x;
    const NInt n = static_cast<NInt>(x.size());
    const NReal v = t.xr[i];
    if (v < x[0]) {
      bajo[i] = 0, alto[i] = 1, f[i] = 0.0;
    } else if (v > x[n - 1]) {
      bajo[i] = n - 2, alto[i] = n - 1, f[i] = 1.0;
    } else {
      // The search covers only the inner points, so a value on one of them belongs to the cell
      // that ends there. With x = 0, 10, 20, 30, v = 10 gives k = 0 and fraction 1, while v = 25
      // runs to the end and gives k = 2.
      const NInt k = static_cast<NInt>(std::lower_bound(x.begin() + 1, x.begin() + n - 1, v) - (x.begin() + 1));
      bajo[i] = k, alto[i] = k + 1, f[i] = (v - x[k]) / (x[k + 1] - x[k]);
    }
  }
  NInt base = 0;
  for (NInt j = 0; j < t.nVarsDiscretas; ++j) base += t.xd[j] * t.defsDiscretas[j]->stride;
  NReal suma = 0.0;
  for (NInt v = 0; v < (NInt(1) << nc); ++v) {
    NReal w = 1.0;
    NInt o = base;
    for (NInt i = 0; i < nc; ++i) {
      // Bit i of v picks the upper end in variable i: with two variables, v = 2 has weight (1 -
      // f[0]) * f[1].
      if (v & (NInt(1) << i)) {
        w = w * f[i];
        o += alto[i] * t.defsContinuas[i]->stride;
      } else {
        w = (1.0 - f[i]) * w;
        o += bajo[i] * t.defsContinuas[i]->stride;
      }
    }
    // Floating-point sums depend on their order, so adding the vertices in another sequence could
    // change the last bits and fail the exact comparison.
    suma = (*c.CF)[kT][o] * w + suma;
  }
  return suma;
}

TEST(Interpolacion, IgualBitABitALaReferencia) {
  std::mt19937_64 gen(7);
  for (NInt nc : {1, 2, 3, 5}) {
    for (bool parejo : {true, false}) {
      SCOPED_TRACE(std::to_string(nc) + (parejo ? " parejo" : " disparejo"));
      auto t = std::make_unique<TAdminEstados>(nc, 1, 1);
      const char* nombres[] = {"A", "B", "C", "D", "E"};
      for (NInt i = 0; i < nc; ++i) t->Registrar_Continua(i, 0.1 * i, 0.1 * i + 97.3, nc <= 2 ? 25 + i : 5 + i, nombres[i], "");  // long grids are located by computing the cell
      if (!parejo)
        for (NInt i = 0; i < nc; ++i) {
          TDAofNReal& x = t->defsContinuas[i]->x;
          // Inner points move by 3 / (1 + k), up for odd k and down for even k: +1.5, -1, +0.75.
          // The ends stay put, and the tightest squeeze, 2.5, is below the even step, so the
          // points remain increasing.
          for (size_t k = 1; k + 1 < x.size(); ++k) x[k] += 3.0 * ((k % 2) ? 1 : -1) / (1 + k);
        }
      t->Registrar_Discreta(0, 2, "U", "");
      t->ClearElEspacioTiempo(TFecha(45000), TFecha(45007), 168, nullptr, false);
      std::uniform_real_distribution<NReal> u(-1.0, 1.0);
      for (NInt o = 0; o < t->nEstrellasPorPuntoT(); ++o) t->constelacion->SetCF(1, o, 1000.0 * u(gen));
      std::uniform_real_distribution<NReal> x(-10.0, 110.0);
      for (int n = 0; n < 3000; ++n) {
        for (NInt i = 0; i < nc; ++i) {
          const TDAofNReal& g = t->defsContinuas[i]->x;
          // Off the grid, on its points and on its ends.
          const int tipo = n % 4;
          // Rounds 0, 4, 8 and so on walk the grid points, n = 8 putting each variable on its
          // g[2]. The random draws reach past both ends of the grid, so both clamps are exercised.
          t->xr[i] = tipo == 0 ? g[static_cast<size_t>(n / 4) % g.size()] : tipo == 1 ? g.back() : x(gen);
        }
        t->xd[0] = n % 2;
        std::vector<NInt> bajo;
        const NReal r = referencia(*t, 1, bajo);
        ASSERT_EQ(t->costoFuturo(1), r) << n;
        // The same cell: the slopes read the cell's ends.
        for (NInt i = 0; i < nc; ++i) ASSERT_EQ(t->constelacion->idxBajo[i], bajo[i]) << n << " " << i;
      }
    }
  }
}

// The slopes by whole interpolations at the moved points (the straightforward form).
void derivadaReferencia(TAdminEstados& t, NInt ixr, NInt kT, NReal& dMas, NReal& dMenos, NInt& borde) {
  const TDefVarContinua& d = *t.defsContinuas[ixr];
  const TDAofNReal& x = d.x;
  const NInt N = d.NPuntos;
  const NReal h = d.dx, x0 = t.xr[ixr];
  auto cf = [&](NReal v) {
    t.xr[ixr] = v;
    const NReal r = t.costoFuturo(kT);
    t.xr[ixr] = x0;
    return r;
  };
  const NReal c0 = t.costoFuturo(kT);
  // Copied before cf is called again, because each interpolation at a moved point overwrites the
  // cell indices kept in the constellation.
  const NInt bajo = t.constelacion->idxBajo[ixr], alto = t.constelacion->idxAlto[ixr];
  borde = 0;
  if (alto < N - 1) dMas = (cf(x0 + h) - c0) / h; else borde = 1;
  // In the last cell x0 + h would leave the grid, so its cost is extrapolated from the last three
  // points. With points 0 to 100 every 25 and x0 = 80, the position is (80 - 50) / 25 + 1 = 2.2
  // steps from x[N - 3].
  if (bajo > 0) {
    dMenos = (c0 - cf(x0 - h)) / h;
    if (borde == 1)
      dMas = (interpolarCuadratica3(cf(x[N - 3]), cf(x[N - 2]), cf(x[N - 1]), (x0 - x[N - 3]) / h + 1) - c0) / h;
  } else {
    borde = -1;
    // The mirror case at the lower end: with h = 25 and x0 = 10 the position is 0.4 - 1 = -0.6
    // steps from x[0].
    dMenos = (c0 - interpolarCuadratica3(cf(x[0]), cf(x[1]), cf(x[2]), (x0 - x[0]) / h - 1)) / h;
  }
}

TEST(Interpolacion, PendientesIgualesBitABitALaInterpolacionCompleta) {
  std::mt19937_64 gen(11);
  for (NInt nc : {1, 3, 5}) {
    SCOPED_TRACE(nc);
    auto t = std::make_unique<TAdminEstados>(nc, 1, 1);
    const char* nombres[] = {"A", "B", "C", "D", "E"};
    for (NInt i = 0; i < nc; ++i) t->Registrar_Continua(i, 0, 100, nc == 1 ? 30 : 5 + i, nombres[i], "");
    t->Registrar_Discreta(0, 2, "U", "");
    t->ClearElEspacioTiempo(TFecha(45000), TFecha(45007), 168, nullptr, false);
    std::uniform_real_distribution<NReal> u(-1.0, 1.0), x(-5.0, 105.0);
    for (NInt o = 0; o < t->nEstrellasPorPuntoT(); ++o) t->constelacion->SetCF(1, o, 1000.0 * u(gen));
    for (int n = 0; n < 2000; ++n) {
      for (NInt i = 0; i < nc; ++i) t->xr[i] = x(gen);
      t->xd[0] = n % 2;
      const NInt ixr = n % nc;
      NReal a = 0, b = 0, ra = 0, rb = 0, f = 0;
      NInt borde = 0, rborde = 0;
      // Both calculations work on the same t, so the comparison also relies on this call leaving
      // xr as it found it.
      t->derivadaConBorde(ixr, 1, a, b, borde, f);
      derivadaReferencia(*t, ixr, 1, ra, rb, rborde);
      ASSERT_EQ(borde, rborde) << n;
      ASSERT_EQ(a, ra) << n;
      ASSERT_EQ(b, rb) << n;
    }
  }
}

}  // namespace
