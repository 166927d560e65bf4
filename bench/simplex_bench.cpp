// Our dense simplex and branch and bound against GLPK on dispatch-shaped problems.
#include <benchmark/benchmark.h>
#include <glpk.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "numerics/umipsimplex.h"
#include "numerics/usimplex.h"

namespace {

constexpr double kInf = HUGE_VAL;

// Rows: c + sum a_j x_j >= 0 (or = 0). Columns: generators with capacities and costs, a few
// integer unit counts coupled to their power columns.
struct Despacho {
  int nr = 0, nv = 0;
  std::vector<std::vector<std::pair<int, double>>> filas;  // sparse rows
  std::vector<double> c;
  std::vector<bool> igualdad;
  std::vector<double> costo, ub;
  std::vector<double> fijo;                   // value of a fixed column, NaN when free
  std::vector<int> enteras;                   // integer columns
  std::vector<std::pair<int, int>> acoples;   // (coupled column, coupling row) per integer
};

// nEq equality rows (node balances; nr/4 when negative), the first nFijas columns fixed.
Despacho generar(int nr, int nv, int nEnteras, uint64_t semilla, int nEqPedidas = -1, int nFijas = 0) {
  std::mt19937_64 rng(semilla);
  auto u = [&] { return static_cast<double>(rng() >> 11) * (1.0 / 9007199254740992.0); };
  Despacho d;
  d.nr = nr;
  d.nv = nv;
  d.filas.resize(nr);
  d.c.assign(nr, 0.0);
  d.igualdad.assign(nr, false);
  d.costo.resize(nv);
  d.ub.assign(nv, kInf);
  std::vector<double> x0(nv);
  const int nEq = nEqPedidas < 0 ? nr / 4 : nEqPedidas;  // node balances
  for (int j = 0; j < nv; ++j) {
    d.costo[j] = 1 + std::floor(u() * 90);
    if (u() < 0.7) d.ub[j] = 5 + std::floor(u() * 50);
    x0[j] = d.ub[j] < kInf ? u() * d.ub[j] : u() * 20;
    // each column in its balance and in 2 or 3 other rows
    const int k = 2 + static_cast<int>(u() * 2);
    d.filas[j % std::max(nEq, 1)].push_back({j, u() < 0.8 ? 1.0 : -1.0});
    for (int t = 0; t < k; ++t) {
      const int i = nEq + static_cast<int>(u() * (nr - nEq));
      if (i < nr) d.filas[i].push_back({j, std::round((u() * 4 - 2) * 100) / 100});
    }
  }
  for (auto& f : d.filas) {  // one entry per column and row
    std::vector<std::pair<int, double>> u1;
    for (auto [j, a] : f) {
      bool hallado = false;
      for (auto& e : u1)
        if (e.first == j) {
          e.second += a;
          hallado = true;
        }
      if (!hallado) u1.push_back({j, a});
    }
    f = std::move(u1);
  }
  d.fijo.assign(nv, NAN);
  for (int j = 0; j < nFijas && j < nv; ++j) d.fijo[j] = x0[j];
  for (int i = 0; i < nr; ++i) {
    double ax = 0;
    for (auto [j, a] : d.filas[i]) ax += a * x0[j];
    d.igualdad[i] = i < nEq;
    d.c[i] = -ax + (d.igualdad[i] ? 0.0 : u() * 10);
  }
  // integer unit counts: a new column n, a coupling row K n - p >= 0 on an existing power column p
  for (int k = 0; k < nEnteras; ++k) {
    const int p = static_cast<int>(u() * nv);
    const int col = d.nv++;
    d.costo.push_back(10 + std::floor(u() * 200));
    d.ub.push_back(1 + std::floor(u() * 3));
    d.fijo.push_back(NAN);
    const double K = 20 + std::floor(u() * 30);
    d.filas.push_back({{col, K}, {p, -1.0}});
    d.c.push_back(0.0);
    d.igualdad.push_back(false);
    d.enteras.push_back(col);
    d.acoples.push_back({p, d.nr});
    ++d.nr;
  }
  return d;
}

void cargar(TSimplex& s, const Despacho& d) {
  for (int i = 0; i < d.nr; ++i) {
    for (auto [j, a] : d.filas[i]) s.sumarElemento(i + 1, j + 1, a);
    s.ponerElemento(i + 1, d.nv + 1, d.c[i]);
  }
  for (int j = 0; j < d.nv; ++j) s.ponerElemento(d.nr + 1, j + 1, -d.costo[j]);
  for (int j = 0; j < d.nv; ++j)
    if (!std::isnan(d.fijo[j]))
      s.set_valorFijo(j + 1, d.fijo[j]);
    else if (d.ub[j] < kInf)
      s.set_cotaSuperior(j + 1, d.ub[j]);
  for (int i = 0; i < d.nr; ++i)
    if (d.igualdad[i]) s.set_restriccionIgualdad(i + 1);
}

glp_prob* cargarGLPK(const Despacho& d, bool mip) {
  glp_prob* lp = glp_create_prob();
  glp_set_obj_dir(lp, GLP_MAX);
  glp_add_rows(lp, d.nr);
  glp_add_cols(lp, d.nv);
  std::vector<int> ia{0}, ja{0};
  std::vector<double> ar{0.0};
  for (int i = 0; i < d.nr; ++i) {
    glp_set_row_bnds(lp, i + 1, d.igualdad[i] ? GLP_FX : GLP_LO, -d.c[i], -d.c[i]);
    for (auto [j, a] : d.filas[i]) {
      ia.push_back(i + 1);
      ja.push_back(j + 1);
      ar.push_back(a);
    }
  }
  for (int j = 0; j < d.nv; ++j) {
    if (!std::isnan(d.fijo[j]))
      glp_set_col_bnds(lp, j + 1, GLP_FX, d.fijo[j], d.fijo[j]);
    else if (d.ub[j] < kInf)
      glp_set_col_bnds(lp, j + 1, GLP_DB, 0.0, d.ub[j]);
    else
      glp_set_col_bnds(lp, j + 1, GLP_LO, 0.0, 0.0);
    glp_set_obj_coef(lp, j + 1, -d.costo[j]);
  }
  if (mip)
    for (int col : d.enteras) glp_set_col_kind(lp, col + 1, GLP_IV);
  glp_load_matrix(lp, static_cast<int>(ia.size()) - 1, ia.data(), ja.data(), ar.data());
  return lp;
}

double objetivoGLPK(const Despacho& d, bool mip) {
  glp_term_out(GLP_OFF);
  glp_prob* lp = cargarGLPK(d, mip);
  double z = NAN;
  if (mip) {
    glp_iocp parm;
    glp_init_iocp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    parm.presolve = GLP_ON;
    if (glp_intopt(lp, &parm) == 0 && glp_mip_status(lp) == GLP_OPT) z = glp_mip_obj_val(lp);
  } else {
    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    if (glp_simplex(lp, &parm) == 0 && glp_get_status(lp) == GLP_OPT) z = glp_get_obj_val(lp);
  }
  glp_delete_prob(lp);
  return z;
}

// Both solvers must agree on the problem being timed.
void comprobarObjetivo(benchmark::State& st, double nuestro, double glpk) {
  if (!(std::abs(nuestro - glpk) <= 1e-7 * std::max(1.0, std::abs(glpk)))) st.SkipWithError("objective differs from GLPK");
}

// Every row and column multiplied by 10^u, u uniform in [-3, 3], as mixed units do; the optimum
// does not change. Integer columns and coupling rows keep their scale.
Despacho escalado(Despacho d, uint64_t semilla) {
  std::mt19937_64 rng(semilla);
  auto factor = [&] { return std::pow(10.0, 6.0 * static_cast<double>(rng() >> 11) / 9007199254740992.0 - 3.0); };
  std::vector<double> s(d.nv, 1.0);
  std::vector<bool> fija(d.nv, false);
  for (int col : d.enteras) fija[col] = true;
  for (auto [p, r] : d.acoples) fija[p] = true;
  for (int j = 0; j < d.nv; ++j)
    if (!fija[j]) s[j] = factor();
  const int nrLibres = d.nr - static_cast<int>(d.enteras.size());
  for (int i = 0; i < d.nr; ++i) {
    const double r = i < nrLibres ? factor() : 1.0;
    for (auto& [j, a] : d.filas[i]) a *= r * s[j];
    d.c[i] *= r;
  }
  for (int j = 0; j < d.nv; ++j) {
    d.costo[j] *= s[j];
    if (d.ub[j] < kInf) d.ub[j] /= s[j];
    if (!std::isnan(d.fijo[j])) d.fijo[j] /= s[j];
  }
  return d;
}

// A batch of scaled dispatch problems of one size.
std::vector<Despacho> loteEscalado(int nr, int nv) {
  std::vector<Despacho> lote;
  for (uint64_t k = 0; k < 24; ++k) lote.push_back(escalado(generar(nr, nv, 0, 100 + k), 7 + k));
  return lote;
}

// Solves d again at every iteration on one solver, checked against GLPK's objective.
void resolverRepetido(benchmark::State& st, const Despacho& d, bool verificar) {
  TSimplex s(d.nr + 1, d.nv + 1);
  s.verificarResultado = verificar;
  int64_t iter = 0;
  for (auto _ : st) {
    s.reiniciarTablero();
    cargar(s, d);
    const int r = s.Solucionar();
    if (r != 0) st.SkipWithError("TSimplex failed");
    iter += s.cnt_iteraciones;
    benchmark::DoNotOptimize(s.valorObjetivo());
  }
  comprobarObjetivo(st, s.valorObjetivo(), objetivoGLPK(d, false));
  st.counters["pasos"] = benchmark::Counter(static_cast<double>(iter), benchmark::Counter::kAvgIterations);
}

void BM_TSimplex(benchmark::State& st) {
  resolverRepetido(st, generar(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)), 0, 11), st.range(2) != 0);
}

// Step problems shaped as the national example's: rows, columns, equalities and fixed columns.
void BM_TSimplexIgualdades(benchmark::State& st) {
  // with the solver's default check of its result
  resolverRepetido(st,
                   generar(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)), 0, 31,
                           static_cast<int>(st.range(2)), static_cast<int>(st.range(3))),
                   true);
}

void BM_GLPK_simplex(benchmark::State& st) {
  const Despacho d = generar(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)), 0, 11);
  glp_term_out(GLP_OFF);
  for (auto _ : st) {
    glp_prob* lp = cargarGLPK(d, false);
    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    if (glp_simplex(lp, &parm) != 0 || glp_get_status(lp) != GLP_OPT) st.SkipWithError("GLPK failed");
    benchmark::DoNotOptimize(glp_get_obj_val(lp));
    glp_delete_prob(lp);
  }
}

// The scaled batch, with the check and the second solve (1) or as the solver was without them (0);
// counts the problems answered, solved again and refused, and those whose answer is off GLPK's.
void BM_TSimplexEscalado(benchmark::State& st) {
  const auto lote = loteEscalado(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  std::vector<double> zG;
  for (const auto& d : lote) zG.push_back(objetivoGLPK(d, false));
  const Despacho& d0 = lote.front();
  TSimplex s(d0.nr + 1, d0.nv + 1);
  s.verificarResultado = st.range(2) != 0;
  int respondidos = 0, reintentados = 0, rechazados = 0, errados = 0;
  for (auto _ : st) {
    respondidos = reintentados = rechazados = errados = 0;
    for (size_t k = 0; k < lote.size(); ++k) {
      s.reiniciarTablero();
      cargar(s, lote[k]);
      const int32_t antes = s.cnt_reintentos;
      const int r = s.Solucionar();
      reintentados += s.cnt_reintentos > antes;
      if (r == 0) {
        ++respondidos;
        errados += !(std::abs(s.valorObjetivo() - zG[k]) <= 1e-6 * std::max(1.0, std::abs(zG[k])));
      }
      rechazados += r == TSimplex::kNoVerificada;
      benchmark::DoNotOptimize(s.valorObjetivo());
    }
  }
  st.counters["respondidos"] = respondidos;
  st.counters["reintentados"] = reintentados;
  st.counters["rechazados"] = rechazados;
  st.counters["errados"] = errados;
}

void BM_GLPK_simplexEscalado(benchmark::State& st) {
  const auto lote = loteEscalado(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  glp_term_out(GLP_OFF);
  for (auto _ : st) {
    for (const auto& d : lote) {
      glp_prob* lp = cargarGLPK(d, false);
      glp_smcp parm;
      glp_init_smcp(&parm);
      parm.msg_lev = GLP_MSG_OFF;
      glp_simplex(lp, &parm);
      benchmark::DoNotOptimize(glp_get_obj_val(lp));
      glp_delete_prob(lp);
    }
  }
}

void BM_TMIPSimplex(benchmark::State& st) {
  const int nEnt = static_cast<int>(st.range(0));
  const Despacho d = generar(40, 120, nEnt, 23 + nEnt);
  TMIPSimplex m(d.nr + 1, d.nv + 1, nEnt);
  m.verificarResultado = st.range(1) != 0;
  int64_t nodos = 0;
  for (auto _ : st) {
    m.reiniciarTablero();
    cargar(m, d);
    for (int k = 0; k < nEnt; ++k) {
      m.set_EnteraConAcople(k + 1, d.enteras[k] + 1, static_cast<int32_t>(d.ub[d.enteras[k]]), d.acoples[k].first + 1,
                            d.acoples[k].second + 1);
    }
    if (m.Solucionar() != 0) st.SkipWithError("TMIPSimplex failed");
    nodos += m.cnt_nodos;
    benchmark::DoNotOptimize(m.valorObjetivo());
  }
  comprobarObjetivo(st, m.valorObjetivo(), objetivoGLPK(d, true));
  st.counters["nodos"] = benchmark::Counter(static_cast<double>(nodos), benchmark::Counter::kAvgIterations);
}

void BM_GLPK_intopt(benchmark::State& st) {
  const int nEnt = static_cast<int>(st.range(0));
  const Despacho d = generar(40, 120, nEnt, 23 + nEnt);
  glp_term_out(GLP_OFF);
  for (auto _ : st) {
    glp_prob* lp = cargarGLPK(d, true);
    glp_iocp parm;
    glp_init_iocp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    parm.presolve = GLP_ON;
    if (glp_intopt(lp, &parm) != 0 || glp_mip_status(lp) != GLP_OPT) st.SkipWithError("GLPK intopt failed");
    benchmark::DoNotOptimize(glp_mip_obj_val(lp));
    glp_delete_prob(lp);
  }
}

}  // namespace

// The last argument: 1 with the check against the problem as given, 0 without it.
BENCHMARK(BM_TSimplex)
    ->Args({20, 60, 0})
    ->Args({20, 60, 1})
    ->Args({80, 240, 0})
    ->Args({80, 240, 1})
    ->Args({300, 900, 0})
    ->Args({300, 900, 1})
    ->Unit(benchmark::kMicrosecond);
// rows, columns, equalities, fixed columns
BENCHMARK(BM_TSimplexIgualdades)
    ->Args({60, 160, 25, 8})
    ->Args({150, 400, 60, 20})
    ->Args({300, 900, 150, 40})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GLPK_simplex)->Args({20, 60})->Args({80, 240})->Args({300, 900})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TSimplexEscalado)
    ->Args({20, 60, 0})
    ->Args({20, 60, 1})
    ->Args({80, 240, 0})
    ->Args({80, 240, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GLPK_simplexEscalado)->Args({20, 60})->Args({80, 240})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TMIPSimplex)
    ->Args({5, 0})
    ->Args({5, 1})
    ->Args({20, 0})
    ->Args({20, 1})
    ->Args({40, 0})
    ->Args({40, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GLPK_intopt)->Arg(5)->Arg(20)->Arg(40)->Unit(benchmark::kMicrosecond);
