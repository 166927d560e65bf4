#include "state/uValorizacionAlmacen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "state/uEstados.h"

namespace {

const TFecha kIni(45000.0);
const TFecha kFin(45007.0);

// Variable 0 on 0, 10, ..., 100 (11 points) and, when dos, a second variable on 0, 1 whose value
// doubles the cost; row 1 holds c at x = 0 of the second variable.
std::unique_ptr<TAdminEstados> tabla(const std::vector<NReal>& c, bool dos = false) {
  auto t = std::make_unique<TAdminEstados>(dos ? 2 : 1, 0, 2);
  t->Registrar_Continua(0, 0, 100, static_cast<NInt>(c.size()), "V", "hm3");
  if (dos) t->Registrar_Continua(1, 0, 1, 2, "W", "hm3");
  t->ClearElEspacioTiempo(kIni, kFin, 84, nullptr, false);
  const NInt n = static_cast<NInt>(c.size());
  for (NInt i = 0; i < n; ++i) {
    t->constelacion->SetCF(1, i, c[static_cast<size_t>(i)]);
    if (dos) t->constelacion->SetCF(1, i + n, 2 * c[static_cast<size_t>(i)]);
  }
  return t;
}

struct Tramo {
  NReal longitud, valor;
};

std::vector<Tramo> tramos(const TValorizacionAlmacen& v) {
  std::vector<Tramo> r;
  for (int32_t i = 0; i < v.nSegmentos; ++i) r.push_back({v.longitud[static_cast<size_t>(i)], v.valor[static_cast<size_t>(i)]});
  return r;
}

void esperarTramos(const TValorizacionAlmacen& v, const std::vector<Tramo>& esperados) {
  const auto t = tramos(v);
  ASSERT_EQ(t.size(), esperados.size());
  for (size_t i = 0; i < t.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(t[i].longitud, esperados[i].longitud, 1e-9);
    EXPECT_NEAR(t[i].valor, esperados[i].valor, 1e-9);
  }
}

// Costs falling by 100, 40, 60, 10, 30, 10, 10, 0 per cell of 10, then rising by 5 and flat: not
// convex (the third and the fifth cells fall faster than the one before them).
const std::vector<NReal> kNoConvexa = {1000, 900, 860, 800, 790, 760, 750, 740, 740, 745, 745};

TEST(ValorizacionAlmacen, EnvolventeConvexaSobreLasCeldasAlcanzables) {
  auto t = tabla(kNoConvexa);
  t->xr[0] = 37;
  TValorizacionAlmacen v;
  v.Preparar(10, 11);
  // Whole grid: the envelope's vertices are 0, 10, 30, 50, 70, 80 and 100; values are -slope
  // times the factor 2 (negative where the cost rises).
  v.Calcular(*t, 0, 1, 0, 100, 0, 100, 2);
  EXPECT_EQ(v.x0, 0);
  esperarTramos(v, {{10, 20}, {20, 10}, {20, 4}, {20, 2}, {10, 0}, {20, -0.5}});
  EXPECT_EQ(t->xr[0], 37);  // the state is restored
  // Only the cells that hold [12, 47]: grid points 10 to 50, vertices 10, 30, 50; the first
  // segment reaches down to 0 and the last up to 100 with their own values.
  v.Calcular(*t, 0, 1, 0, 100, 47, 12, 1);  // either order
  esperarTramos(v, {{30, 5}, {70, 2}});
  // The values never rise with the volume, and the segments cover the grid.
  v.Calcular(*t, 0, 1, 0, 100, 15, 85, 1);
  NReal total = 0, anterior = 1e30;
  for (const Tramo& s : tramos(v)) {
    EXPECT_LE(s.valor, anterior);
    anterior = s.valor;
    total += s.longitud;
  }
  EXPECT_NEAR(total, 100, 1e-9);
  // A range inside one cell takes that cell.
  v.Calcular(*t, 0, 1, 0, 100, 41, 41, 1);
  esperarTramos(v, {{100, 3}});
  // Published values: below and above a vertex.
  v.Calcular(*t, 0, 1, 0, 100, 0, 100, 1);
  EXPECT_NEAR(v.ValorEn(30, true), 5, 1e-12);
  EXPECT_NEAR(v.ValorEn(30, false), 2, 1e-12);
  EXPECT_NEAR(v.ValorEn(-5, true), 10, 1e-12);
  EXPECT_NEAR(v.ValorEn(200, false), -0.25, 1e-12);
}

TEST(ValorizacionAlmacen, PocosTramosOtraVariableYModoDeterminista) {
  // A strictly convex row keeps every grid point on its envelope; with room for 3 segments the
  // vertices that change it least go, and the values still fall.
  std::vector<NReal> c;
  for (int i = 0; i <= 10; ++i) c.push_back(0.5 * (10 - i) * (10 - i));
  auto t = tabla(c);
  TValorizacionAlmacen v;
  v.Preparar(3, 11);
  v.Calcular(*t, 0, 1, 0, 100, 0, 100, 1);
  ASSERT_EQ(v.nSegmentos, 3);
  NReal total = 0;
  for (int32_t i = 0; i < 3; ++i) total += v.longitud[static_cast<size_t>(i)];
  EXPECT_NEAR(total, 100, 1e-9);
  EXPECT_GT(v.valor[0], v.valor[1]);
  EXPECT_GT(v.valor[1], v.valor[2]);
  // The chords of a parabola: the envelope's value at both ends is exact.
  EXPECT_NEAR(v.valor[0] * v.longitud[0] + v.valor[1] * v.longitud[1] + v.valor[2] * v.longitud[2], 50, 1e-9);

  // Another state variable at its value in the state vector: at W = 1 the costs double.
  auto t2 = tabla(kNoConvexa, true);
  t2->xr[1] = 1;
  TValorizacionAlmacen w;
  w.Preparar(10, 11);
  w.Calcular(*t2, 0, 1, 0, 100, 0, 100, 1);
  esperarTramos(w, {{10, 20}, {20, 10}, {20, 4}, {20, 2}, {10, 0}, {20, -0.5}});
  EXPECT_EQ(t2->xr[1], 1);

  // A non-decreasing change of the values, as the plants' floors and target controls.
  w.AjustarValores([](NReal x) { return std::max(x + 1, 3.0); });
  esperarTramos(w, {{10, 21}, {20, 11}, {20, 5}, {20, 3}, {10, 3}, {20, 3}});

  // Deterministic mode: the controller's slope over the whole grid.
  auto d = std::make_unique<TAdminEstados>(1, 0, 2);
  d->Registrar_Continua(0, 0, 100, 11, "V", "hm3");
  d->ClearElEspacioTiempo(kIni, kFin, 84, nullptr, true);
  d->controlador->registros[0]->dCostoContinuas[0] = -7;
  w.Calcular(*d, 0, 1, 0, 100, 20, 30, 0.5);
  esperarTramos(w, {{100, 3.5}});
  // A table without a grid for the variable (planes): its slope at the state, over the given range.
  struct TPlanos : TAdminEstados {
    TPlanos() : TAdminEstados(1, 0, 2) {}
    void derivadaConBorde(NInt, NInt, NReal& dMas, NReal& dMenos, NInt& borde, NReal& fraccion) override {
      dMas = -3;
      dMenos = -5;
      borde = 0;
      fraccion = 0;
    }
  } planos;
  w.Calcular(planos, 0, 1, 10, 90, 20, 30, 1);
  esperarTramos(w, {{80, 4}});
  EXPECT_EQ(w.x0, 10);
  w.Constante(10, 60, 4);
  esperarTramos(w, {{50, 4}});
  EXPECT_EQ(w.x0, 10);
}

}  // namespace

// With the table's sample memory open, every valuation gives the numbers of a valuation without it
// (on a clone, which shares the matrix and starts closed), bit for bit: over ranges in any order,
// with the other variable moving, after the table changed between two openings, and on the row the
// range writes, which changes within the opening.
TEST(ValorizacionAlmacen, MuestrasGuardadasDanLasMismasCifras) {
  auto t = tabla(kNoConvexa, true);
  auto limpia = t->Clonar();
  TValorizacionAlmacen conMemoria, fresca;
  conMemoria.Preparar(10, 11);
  fresca.Preparar(10, 11);
  const std::vector<std::pair<NReal, NReal>> rangos = {{0, 100}, {12, 47}, {12, 47}, {41, 41}, {15, 85}, {0, 100}};
  auto cambiarFila = [&] {
    for (NInt i = 0; i < 11; ++i) t->constelacion->SetCF(1, i, t->constelacion->CFEnOrdinal(1, i) + 3 * i);
  };
  for (int vuelta = 0; vuelta < 2; ++vuelta) {
    for (NInt fila : {0, 1}) {  // 1: the range writes the row it reads
      t->AbrirMemoriaDeMuestras(fila);
      EXPECT_NE(t->MemoriaDeMuestras(), uint64_t{0});
      for (NReal w : {0.0, 0.25, 0.0}) {
        t->xr[1] = limpia->xr[1] = w;
        for (const auto& [a, b] : rangos) {
          SCOPED_TRACE(testing::Message() << "fila " << fila << " W=" << w << " " << a << ".." << b);
          conMemoria.Calcular(*t, 0, 1, 0, 100, a, b, 1.5);
          fresca.Calcular(*limpia, 0, 1, 0, 100, a, b, 1.5);
          ASSERT_EQ(conMemoria.nSegmentos, fresca.nSegmentos);
          EXPECT_EQ(conMemoria.x0, fresca.x0);
          EXPECT_EQ(conMemoria.longitud, fresca.longitud);
          EXPECT_EQ(conMemoria.valor, fresca.valor);
          if (fila == 1) cambiarFila();
        }
      }
      t->CerrarMemoriaDeMuestras();
      cambiarFila();
    }
  }
}
