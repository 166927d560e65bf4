#include "numerics/umipsimplex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Fila {
  std::vector<double> a;
  double c;
};

void cargar(TSimplex& s, const std::vector<Fila>& filas) {
  for (size_t i = 0; i < filas.size(); ++i)
    for (size_t j = 0; j <= filas[i].a.size(); ++j)
      s.ponerElemento(static_cast<int32_t>(i) + 1, j < filas[i].a.size() ? static_cast<int32_t>(j) + 1 : s.nc,
                      j < filas[i].a.size() ? filas[i].a[j] : filas[i].c);
}

std::string volcado(const TSimplex& s) {
  std::ostringstream os;
  s.volcarSistema(os);
  return os.str();
}

// Unit commitment: columns n (units on, 0..1), p (unit power), g (expensive power).
// min 6n + p + cg  ;  p + g - 4 = 0 ;  10n - p >= 0.
void cargarDespacho(TMIPSimplex& m, double costoG) {
  cargar(m, {{{0, 1, 1}, -4}, {{10, -1, 0}, 0}, {{-6, -1, -costoG}, 0}});
  m.set_restriccionIgualdad(1);
  m.set_EnteraConAcople(1, 1, 1, 2, 2);
}

}  // namespace

TEST(TMIPSimplex, WithoutIntegersIsThePlainLP) {
  TMIPSimplex m(2, 3, 0);
  cargar(m, {{{-1, -1}, 4}, {{1, 2}, 0}});
  ASSERT_EQ(m.Solucionar(), 0);
  EXPECT_DOUBLE_EQ(m.valorObjetivo(), 8.0);
  EXPECT_DOUBLE_EQ(m.valorVariable(2), 4.0);
  EXPECT_DOUBLE_EQ(m.multiplicadorRestriccion(1), -2.0);
  EXPECT_EQ(m.ElMejorNodoFactible, m.nodoRaiz.get());
  EXPECT_EQ(m.leerElemento(1, 3), 4.0);  // the template itself is never pivoted

  TMIPSimplex f(2, 2, 0);
  cargar(f, {{{-1}, -1}, {{0}, 0}});
  EXPECT_EQ(f.Solucionar(), -1);
  EXPECT_EQ(f.ElMejorNodoFactible, nullptr);
  EXPECT_EQ(volcado(f).find("--dump de ElMejorNodoFactible--"), std::string::npos);
}

TEST(TMIPSimplex, DepthFirstUpChildFirstHalvesToEvenAndEqualObjectivePruned) {
  // max x ; 2.5 - x >= 0 ; x integer in [0, 10]
  TMIPSimplex m(2, 2, 1);
  cargar(m, {{{-1}, 2.5}, {{1}, 0}});
  m.set_entera(1, 1, 10);
  ASSERT_EQ(m.Solucionar(), 0);
  EXPECT_DOUBLE_EQ(m.valorVariable(1), 2.0);
  EXPECT_DOUBLE_EQ(m.valorObjetivo(), 2.0);
  // root, up (x >= 2), up-up (x >= 3, infeasible), up-down (x = 2, incumbent), down (x <= 2, pruned)
  EXPECT_EQ(m.cnt_nodos, 5);
  const TFichaNodoProblema* mejor = m.ElMejorNodoFactible;
  ASSERT_NE(mejor, nullptr);
  EXPECT_EQ(mejor->estado, 3);
  EXPECT_EQ(mejor->direccion, -1);
  EXPECT_DOUBLE_EQ(mejor->spx->x_inf[1], 2.0);
  EXPECT_DOUBLE_EQ(mejor->spx->x_sup[1], 0.0);
  ASSERT_NE(mejor->padre, nullptr);
  EXPECT_EQ(mejor->padre->direccion, +1);
  EXPECT_DOUBLE_EQ(mejor->padre->valorRamificacion, 2.5);
  EXPECT_EQ(mejor->padre->padre, m.nodoRaiz.get());
  EXPECT_EQ(m.nodoRaiz->hijoAbajo, nullptr);  // pruned and freed at once
  EXPECT_EQ(m.nodoRaiz->kColumnaRamificada, -1);
  EXPECT_EQ(m.nodoRaiz->direccion, 0);

  const std::string d = volcado(m);
  EXPECT_EQ(d.rfind("NEnteras:\t1\t1\nivae\tVarAcoplada\tResAcoplada\n0\t-1\t-1\nNVariables:\t1\n", 0), 0u) << d;
  EXPECT_NE(d.find("--dump de ElMejorNodoFactible--\nNVariables:\t1\n"), std::string::npos);
}

TEST(TMIPSimplex, ChildBoundsFromRoundedValue) {
  // max x ; 6.7 - x >= 0 ; x in [0, 10]. round(6.7) = 7: the up child takes x >= 7 (infeasible) and the
  // down child x <= 7, whose LP is 6.7 again; one level further the down child takes x <= 6.
  TMIPSimplex m(2, 2, 1);
  cargar(m, {{{-1}, 6.7}, {{1}, 0}});
  m.set_entera(1, 1, 10);
  ASSERT_EQ(m.Solucionar(), 0);
  EXPECT_DOUBLE_EQ(m.valorVariable(1), 6.0);
  EXPECT_EQ(m.cnt_nodos, 5);
  std::vector<std::pair<int32_t, double>> camino;  // (direction, upper bound) from the incumbent up
  for (const TFichaNodoProblema* n = m.ElMejorNodoFactible; n->padre != nullptr; n = n->padre)
    camino.emplace_back(n->direccion, n->spx ? n->spx->x_inf[1] + n->spx->x_sup[1] : -1.0);
  // the inner node is finished, so its tableau copy is already freed
  const std::vector<std::pair<int32_t, double>> esperado = {{-1, 6.0}, {-1, -1.0}};
  EXPECT_EQ(camino, esperado);
}

TEST(TMIPSimplex, BinaryDownChildFixesCoupledVariablesAndDropsCouplingRows) {
  // LP: p = 4, n = 0.4 ; up: n = 1 costs 10 ; down: n = 0, p = 0, g = 4 costs 8 and wins
  TMIPSimplex m(3, 4, 1);
  cargarDespacho(m, 2.0);
  ASSERT_EQ(m.Solucionar(), 0);
  EXPECT_NEAR(m.valorObjetivo(), -8.0, 1e-12);
  const TFichaNodoProblema* mejor = m.ElMejorNodoFactible;
  EXPECT_EQ(mejor->direccion, -1);
  EXPECT_DOUBLE_EQ(mejor->valorRamificacion, 0.4);
  const TSimplex& s = *mejor->spx;
  EXPECT_EQ(std::abs(s.flg_x[1]), 2);
  EXPECT_EQ(std::abs(s.flg_x[2]), 2);  // coupled power fixed at 0
  EXPECT_EQ(s.cnt_RestriccionesRedundantes, 1);
  EXPECT_GT(s.pos_y[2], 0);
  EXPECT_LE(s.pos_y[2], s.cnt_RestriccionesRedundantes);  // coupling row frozen
  EXPECT_DOUBLE_EQ(m.valorVariable(2), 0.0);
  EXPECT_NEAR(m.valorVariable(3), 4.0, 1e-12);
  EXPECT_EQ(m.nodoRaiz->hijoArriba, nullptr);  // the old incumbent's finished subtree is released

  // with dear expensive power the up child (n = 1) is the answer
  TMIPSimplex u(3, 4, 1);
  cargarDespacho(u, 5.0);
  ASSERT_EQ(u.Solucionar(), 0);
  EXPECT_NEAR(u.valorObjetivo(), -10.0, 1e-12);
  EXPECT_EQ(u.ElMejorNodoFactible->direccion, +1);
  EXPECT_DOUBLE_EQ(u.valorVariable(1), 1.0);
  EXPECT_NEAR(u.valorVariable(2), 4.0, 1e-12);
}

TEST(TMIPSimplex, AutomaticBoundOfCoupledVariables) {
  struct Caso {
    double coef;       // coefficient of the integer column in the coupling row
    double cotaPropia;  // < 0: none
    double esperado;
  };
  for (const Caso c : {Caso{10, -1, 1.1 * 3 * 10}, Caso{-10, -1, 1.1 * 3 * 10}, Caso{10, 7, 7}}) {
    TMIPSimplex m(2, 3, 1);
    // coupling row: 30 + coef*n - p >= 0 (either sign); objective max -n
    cargar(m, {{{c.coef, -1}, 30}, {{-1, 0}, 0}});
    if (c.cotaPropia >= 0) m.set_cotaSuperior(2, c.cotaPropia);
    m.set_EnteraConAcople(1, 1, 3, 2, 1);
    ASSERT_EQ(m.Solucionar(), 0);
    EXPECT_EQ(m.flg_x[2], 1);
    EXPECT_NEAR(m.x_sup[2], c.esperado, 1e-12) << c.coef;
  }
}

TEST(TMIPSimplex, SharedCouplingListsAndReset) {
  auto lista = std::make_shared<TListaAcoplesVEntera>(TListaAcoplesVEntera{{2, 2}});
  TMIPSimplex m(3, 4, 1);
  cargar(m, {{{0, 1, 1}, -4}, {{10, -1, 0}, 0}, {{-6, -1, -2}, 0}});
  m.set_restriccionIgualdad(1);
  m.set_EnteraConAcoples(1, 1, 1, lista);
  EXPECT_EQ((*m.acoples)[0].get(), lista.get());
  lista->push_back({3, 2});  // shared: a later entry shows in the dump too
  EXPECT_EQ(volcado(m).rfind("NEnteras:\t1\t1\nivae\tVarAcoplada\tResAcoplada\n0\t2\t2\n0\t3\t2\nNVariables:", 0), 0u);
  lista->pop_back();
  ASSERT_EQ(m.Solucionar(), 0);
  EXPECT_NEAR(m.valorObjetivo(), -8.0, 1e-12);
  EXPECT_EQ(m.ElMejorNodoFactible->acoples.get(), m.acoples.get());
  EXPECT_EQ(m.ElMejorNodoFactible->columnasEnteras.get(), m.columnasEnteras.get());

  m.reiniciarTablero();
  EXPECT_EQ(m.nodoRaiz, nullptr);
  EXPECT_EQ(m.ElMejorNodoFactible, nullptr);
  ASSERT_EQ((*m.acoples)[0]->size(), 1u);
  EXPECT_EQ((*m.acoples)[0]->front().VarAcoplada, -1);
  EXPECT_EQ(lista->front().VarAcoplada, 2);  // the caller's list is not touched
  EXPECT_EQ((*m.columnasEnteras)[0], 1);

  cargarDespacho(m, 5.0);
  ASSERT_EQ(m.Solucionar(), 0);
  EXPECT_NEAR(m.valorObjetivo(), -10.0, 1e-12);
}

TEST(TMIPSimplex, InfeasibleIntegerProblem) {
  // 2x - 1 = 0 with x integer in [0, 3]: the LP gives 0.5, no integer fits
  TMIPSimplex m(2, 2, 1);
  cargar(m, {{{2}, -1}, {{0}, 0}});
  m.set_restriccionIgualdad(1);
  m.set_entera(1, 1, 3);
  EXPECT_EQ(m.Solucionar(), -1);
  EXPECT_EQ(m.ElMejorNodoFactible, nullptr);
  EXPECT_EQ(volcado(m).find("--dump de ElMejorNodoFactible--"), std::string::npos);
}

TEST(TMIPSimplex, NodeLimit) {
  // a knapsack whose bound rarely prunes: max sum (k+0.5) x_k ; 10.5 - sum (k+1) x_k >= 0 ; x_k in [0, 3]
  const int32_t n = 8;
  TMIPSimplex m(2, n + 1, n);
  for (int32_t k = 1; k <= n; ++k) {
    m.ponerElemento(1, k, -(k + 1.0));
    m.ponerElemento(2, k, k + 0.5);
  }
  m.ponerElemento(1, n + 1, 10.5);
  for (int32_t k = 1; k <= n; ++k) m.set_entera(k, k, 3);
  m.maxNodos = 5;
  EXPECT_EQ(m.Solucionar(), TMIPSimplex::kLimiteNodos);
  EXPECT_EQ(m.mensajeDeError, "Se alcanzó el límite de nodos de la ramificación y acotación sin terminar la búsqueda");
  EXPECT_EQ(m.cnt_nodos, 5);
  m.maxNodos = 200000;
  ASSERT_EQ(m.Solucionar(), 0);
  double peso = 0;
  for (int32_t k = 1; k <= n; ++k) {
    const double v = m.valorVariable(k);
    EXPECT_NEAR(v, std::round(v), 1e-9);
    peso += (k + 1.0) * v;
  }
  EXPECT_LE(peso, 10.5 + 1e-9);
}

TEST(TMIPSimplex, AnUncheckedNodeIsNoSuccess) {
  // the LP whose unbounded ray no path can check (see the simplex tests), with an idle integer
  // column: its root refuses, and so does the branch and bound
  TMIPSimplex m(3, 4, 1);
  cargar(m, {{{-1, -1e-30, 0}, 1}, {{1, 1, 0}, 5}, {{0, 1, 0.25}, 0}});
  m.set_entera(1, 3, 2);
  EXPECT_EQ(m.Solucionar(), TSimplex::kNoVerificada);
  EXPECT_EQ(m.mensajeDeError, "RESULTADO NO VERIFICADO - la dirección no acotada viola la restricción Res1 en 1e-30");

  // at 1e-20 the root is solved on the scaled copy and the incumbent passes its check
  TMIPSimplex b(3, 4, 1);
  cargar(b, {{{-1, -1e-20, 0}, 1}, {{1, 1, 0}, 5}, {{0, 1, 0.25}, 0}});
  b.set_entera(1, 3, 2);
  ASSERT_EQ(b.Solucionar(), 0);
  EXPECT_EQ(b.cnt_nodosReintentados, 1);
  EXPECT_NEAR(b.valorVariable(2), 1e20, 1e14);
  EXPECT_DOUBLE_EQ(b.valorVariable(3), 2.0);
}
