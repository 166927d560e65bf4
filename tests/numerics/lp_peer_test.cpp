// Our simplex and branch and bound against GLPK on seeded random problems: same status, same objective.
#include <glpk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "numerics/umipsimplex.h"
#include "numerics/usimplex.h"

namespace {

// Row: c + sum a_j x_j >= 0 (or = 0).
struct ProblemaLP {
  int nr = 0, nv = 0;
  std::vector<std::vector<double>> a;  // nr x nv
  std::vector<double> c;
  std::vector<bool> igualdad;
  std::vector<double> obj;
  std::vector<double> lb, ub;  // ub = +inf when none
  std::vector<bool> fija;
  std::vector<bool> entera;
  std::vector<std::pair<int, int>> acoples;  // (integer var, coupled var) with its coupling row index in fila
  std::vector<int> filaAcople;
};

enum class Estado { Optimo, Infactible, NoAcotado, Otro };

struct Generador {
  std::mt19937_64 rng;
  explicit Generador(uint64_t semilla) : rng(semilla) {}
  double u() { return static_cast<double>(rng() >> 11) * (1.0 / 9007199254740992.0); }
  int entero(int a, int b) { return a + static_cast<int>(u() * (b - a + 1)); }
  bool p(double prob) { return u() < prob; }
  double coef() {
    if (p(0.8)) return entero(-5, 5);
    return std::round((u() * 10 - 5) * 100) / 100;
  }
};

constexpr double kInf = HUGE_VAL;

// nr rows and nv columns, every coefficient, cost and right-hand side zero, no equality rows,
// columns in [0, +inf), none fixed or integer.
ProblemaLP problemaVacio(int nr, int nv) {
  ProblemaLP q;
  q.nr = nr;
  q.nv = nv;
  q.a.assign(nr, std::vector<double>(nv, 0.0));
  q.c.assign(nr, 0.0);
  q.igualdad.assign(nr, false);
  q.obj.assign(nv, 0.0);
  q.lb.assign(nv, 0.0);
  q.ub.assign(nv, kInf);
  q.fija.assign(nv, false);
  q.entera.assign(nv, false);
  return q;
}

ProblemaLP generarLP(Generador& g, int nr, int nv, double densidad, bool costos = false) {
  ProblemaLP q = problemaVacio(nr, nv);
  std::vector<double> x0(nv);
  for (int j = 0; j < nv; ++j) {
    q.lb[j] = g.p(0.6) ? 0.0 : g.entero(-3, 3);
    const double r = g.u();
    if (r < 0.35) {
      q.ub[j] = q.lb[j] + g.entero(0, 6);
    } else if (r < 0.5) {
      q.fija[j] = true;
      q.ub[j] = q.lb[j] = q.lb[j] + g.entero(0, 3);
    }
    x0[j] = q.ub[j] < kInf ? q.lb[j] + std::floor(g.u() * (q.ub[j] - q.lb[j] + 1)) : q.lb[j] + g.entero(0, 4);
    x0[j] = std::min(x0[j], q.ub[j]);
    // costs: a variable without an upper bound never pays to grow in the cost-shaped problems
    q.obj[j] = costos && (q.ub[j] == kInf || g.p(0.85)) ? -g.entero(1, 9) : g.entero(-5, 5);
  }
  for (int i = 0; i < nr; ++i) {
    if (i > 0 && g.p(0.08)) {
      q.a[i] = q.a[g.entero(0, i - 1)];  // a duplicated row: degenerate
    } else {
      for (int j = 0; j < nv; ++j)
        if (g.p(densidad)) q.a[i][j] = g.coef();
    }
    q.igualdad[i] = g.p(0.2);
    const double holgura = q.igualdad[i] || g.p(0.4) ? 0.0 : g.entero(0, 5);
    double ax = 0;
    for (int j = 0; j < nv; ++j) ax += q.a[i][j] * x0[j];
    q.c[i] = -ax + holgura;
  }
  if (g.p(0.25)) q.c[g.entero(0, nr - 1)] -= g.entero(1, 6);  // often infeasible
  return q;
}

std::unique_ptr<TSimplex> construir(const ProblemaLP& q, bool mip) {
  std::unique_ptr<TSimplex> s;
  TMIPSimplex* m = nullptr;
  int nEnteras = 0;
  for (bool e : q.entera) nEnteras += e;
  if (mip) {
    auto mm = std::make_unique<TMIPSimplex>(q.nr + 1, q.nv + 1, nEnteras);
    m = mm.get();
    s = std::move(mm);
  } else {
    s = std::make_unique<TSimplex>(q.nr + 1, q.nv + 1);
  }
  for (int i = 0; i < q.nr; ++i) {
    for (int j = 0; j < q.nv; ++j)
      if (q.a[i][j] != 0) s->ponerElemento(i + 1, j + 1, q.a[i][j]);
    s->ponerElemento(i + 1, q.nv + 1, q.c[i]);
  }
  for (int j = 0; j < q.nv; ++j) s->ponerElemento(q.nr + 1, j + 1, q.obj[j]);
  for (int j = 0; j < q.nv; ++j) {
    if (q.fija[j]) {
      s->set_valorFijo(j + 1, q.lb[j]);
      continue;
    }
    // alternate the order: both bounds are absolute
    if (j % 2 == 0) {
      if (q.lb[j] != 0) s->set_cotaInferior(j + 1, q.lb[j]);
      if (q.ub[j] < kInf && !q.entera[j]) s->set_cotaSuperior(j + 1, q.ub[j]);
    } else {
      if (q.ub[j] < kInf && !q.entera[j]) s->set_cotaSuperior(j + 1, q.ub[j]);
      if (q.lb[j] != 0) s->set_cotaInferior(j + 1, q.lb[j]);
    }
  }
  for (int i = 0; i < q.nr; ++i)
    if (q.igualdad[i]) s->set_restriccionIgualdad(i + 1);
  if (mip) {
    int k = 0;
    for (int j = 0; j < q.nv; ++j) {
      if (!q.entera[j]) continue;
      ++k;
      auto lista = std::make_shared<TListaAcoplesVEntera>();
      for (size_t t = 0; t < q.acoples.size(); ++t)
        if (q.acoples[t].first == j) lista->push_back({q.acoples[t].second + 1, q.filaAcople[t] + 1});
      if (lista->empty()) lista->push_back({-1, -1});
      m->set_EnteraConAcoples(k, j + 1, static_cast<int32_t>(q.ub[j]), lista);
    }
  }
  return s;
}

// A small LP with every variable bounded, so the root LP is never unbounded, and about half of the
// unfixed variables made integer in [0, K].
ProblemaLP generarMIP(Generador& g) {
  const int nv = g.entero(2, 10);
  ProblemaLP q = generarLP(g, g.entero(1, 7), nv, 0.5);
  for (int j = 0; j < nv; ++j)
    if (q.ub[j] == kInf) q.ub[j] = q.lb[j] + g.entero(1, 6);
  for (int j = 0; j < nv; ++j)
    if (!q.fija[j] && g.p(0.5)) {
      q.entera[j] = true;
      q.lb[j] = 0;
      q.ub[j] = g.entero(1, 4);
    }
  return q;
}

// Optimality certificate from our prices: every objective coefficient is its reduced cost plus the
// priced rows (c_j = d_j + sum_i y_i a_ij), reduced costs point into the bounds, inequality prices are
// <= 0 and vanish on rows with slack.
void comprobarDuales(const TSimplex& s, const ProblemaLP& q, const std::vector<double>& x, const std::string& id) {
  const double tol = 1e-7;
  std::vector<double> y(q.nr);
  for (int i = 0; i < q.nr; ++i) {
    y[i] = s.multiplicadorRestriccion(i + 1);
    if (q.igualdad[i]) continue;
    EXPECT_LE(y[i], tol) << id << " row " << i;
    double v = q.c[i];
    for (int j = 0; j < q.nv; ++j) v += q.a[i][j] * x[j];
    if (v > 1e-6) {
      EXPECT_NEAR(y[i], 0.0, tol) << id << " row " << i << " slack " << v;
    }
  }
  for (int j = 0; j < q.nv; ++j) {
    const double d = s.costoReducido(j + 1);
    double suma = d, escala = 1.0 + std::abs(q.obj[j]) + std::abs(d);
    for (int i = 0; i < q.nr; ++i) {
      suma += y[i] * q.a[i][j];
      escala += std::abs(y[i] * q.a[i][j]);
    }
    EXPECT_NEAR(suma, q.obj[j], 1e-8 * escala) << id << " var " << j;
    if (q.fija[j] || q.lb[j] == q.ub[j]) continue;
    const bool enInf = x[j] - q.lb[j] < 1e-9, enSup = q.ub[j] - x[j] < 1e-9;
    if (!enSup) {
      EXPECT_LE(d, tol) << id << " var " << j;
    }
    if (!enInf) {
      EXPECT_GE(d, -tol) << id << " var " << j;
    }
  }
}

Estado estadoNuestro(TSimplex& s, const ProblemaLP& q, double& objetivo, std::vector<double>& x, bool mip,
                     int& resultado, const std::string& id = "") {
  resultado = s.Solucionar();
  if (resultado == 0) {
    objetivo = s.valorObjetivo();
    x.resize(q.nv);
    for (int j = 0; j < q.nv; ++j) x[j] = s.valorVariable(j + 1);
    if (!mip) comprobarDuales(s, q, x, id);
    return Estado::Optimo;
  }
  if (mip) return resultado == -1 ? Estado::Infactible : Estado::Otro;
  if (resultado == -21) return Estado::NoAcotado;
  if (resultado == -10 || resultado == -11 || resultado == -31) return Estado::Infactible;
  return Estado::Otro;
}

Estado resolverNuestro(const ProblemaLP& q, double& objetivo, std::vector<double>& x, bool mip, int& resultado,
                       bool soloIndiceMenor, const std::string& id) {
  auto s = construir(q, mip);
  if (soloIndiceMenor) s->umbralDegenerados = 0;  // the smallest-index rule from the first step
  return estadoNuestro(*s, q, objetivo, x, mip, resultado, id);
}

Estado resolverGLPK(const ProblemaLP& q, double& objetivo, bool mip, bool escalado = false, bool exacto = false,
                    std::vector<double>* xG = nullptr) {
  glp_prob* lp = glp_create_prob();
  glp_set_obj_dir(lp, GLP_MAX);
  glp_add_rows(lp, q.nr);
  glp_add_cols(lp, q.nv);
  std::vector<int> ia{0}, ja{0};
  std::vector<double> ar{0.0};
  for (int i = 0; i < q.nr; ++i) {
    glp_set_row_bnds(lp, i + 1, q.igualdad[i] ? GLP_FX : GLP_LO, -q.c[i], -q.c[i]);
    for (int j = 0; j < q.nv; ++j)
      if (q.a[i][j] != 0) {
        ia.push_back(i + 1);
        ja.push_back(j + 1);
        ar.push_back(q.a[i][j]);
      }
  }
  for (int j = 0; j < q.nv; ++j) {
    if (q.fija[j] || q.ub[j] == q.lb[j])
      glp_set_col_bnds(lp, j + 1, GLP_FX, q.lb[j], q.lb[j]);
    else if (q.ub[j] < kInf)
      glp_set_col_bnds(lp, j + 1, GLP_DB, q.lb[j], q.ub[j]);
    else
      glp_set_col_bnds(lp, j + 1, GLP_LO, q.lb[j], 0.0);
    glp_set_obj_coef(lp, j + 1, q.obj[j]);
    if (mip && q.entera[j]) glp_set_col_kind(lp, j + 1, GLP_IV);
  }
  glp_load_matrix(lp, static_cast<int>(ia.size()) - 1, ia.data(), ja.data(), ar.data());
  if (escalado && !exacto) glp_scale_prob(lp, GLP_SF_AUTO);
  Estado e = Estado::Otro;
  if (!mip) {
    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    if (escalado) parm.it_lim = 20000;  // the peer may cycle on the badly scaled problems
    int ret = glp_simplex(lp, &parm);
    if (exacto && ret == 0) {
      // its floating-point optimum may be off on badly scaled data: finished in exact arithmetic
      parm.it_lim = INT_MAX;
      ret = glp_exact(lp, &parm);
    }
    if (ret == 0) {
      switch (glp_get_status(lp)) {
        case GLP_OPT: e = Estado::Optimo; break;
        case GLP_NOFEAS: e = Estado::Infactible; break;
        case GLP_UNBND: e = Estado::NoAcotado; break;
        default: break;
      }
      objetivo = glp_get_obj_val(lp);
      if (xG && e == Estado::Optimo)
        for (int j = 0; j < q.nv; ++j) xG->push_back(glp_get_col_prim(lp, j + 1));
    }
  } else {
    glp_iocp parm;
    glp_init_iocp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    parm.presolve = GLP_ON;
    const int ret = glp_intopt(lp, &parm);
    if (ret == GLP_ENOPFS) {
      e = Estado::Infactible;
    } else if (ret == 0) {
      const int st = glp_mip_status(lp);
      if (st == GLP_OPT) e = Estado::Optimo;
      if (st == GLP_NOFEAS) e = Estado::Infactible;
      objetivo = glp_mip_obj_val(lp);
      if (xG && e == Estado::Optimo)
        for (int j = 0; j < q.nv; ++j) xG->push_back(glp_mip_col_val(lp, j + 1));
    }
  }
  glp_delete_prob(lp);
  return e;
}

const char* nombreEstado(Estado e) {
  switch (e) {
    case Estado::Optimo: return "optimo";
    case Estado::Infactible: return "infactible";
    case Estado::NoAcotado: return "no acotado";
    default: return "otro";
  }
}

// Our answer must satisfy the problem by itself, not only match the peer's objective.
void comprobarFactible(const ProblemaLP& q, const std::vector<double>& x, const std::string& id) {
  for (int j = 0; j < q.nv; ++j) {
    EXPECT_GE(x[j], q.lb[j] - 1e-6) << id << " var " << j;
    EXPECT_LE(x[j], q.ub[j] + 1e-6) << id << " var " << j;
    if (q.entera[j]) {
      EXPECT_NEAR(x[j], std::round(x[j]), 1e-6) << id << " var " << j;
    }
  }
  for (int i = 0; i < q.nr; ++i) {
    double v = q.c[i];
    for (int j = 0; j < q.nv; ++j) v += q.a[i][j] * x[j];
    if (q.igualdad[i]) {
      EXPECT_NEAR(v, 0.0, 1e-6) << id << " row " << i;
    } else {
      EXPECT_GE(v, -1e-6) << id << " row " << i;
    }
  }
}

struct Cuenta {
  int optimos = 0, infactibles = 0, noAcotados = 0;
};

void informar(const Cuenta& c) {
  ::testing::Test::RecordProperty("optimos", c.optimos);
  ::testing::Test::RecordProperty("infactibles", c.infactibles);
  ::testing::Test::RecordProperty("noAcotados", c.noAcotados);
}

void comparar(const ProblemaLP& q, bool mip, const std::string& id, Cuenta& cuenta, bool soloIndiceMenor = false) {
  double oN = 0, oG = 0;
  std::vector<double> x;
  int res = 0;
  const Estado eN = resolverNuestro(q, oN, x, mip, res, soloIndiceMenor, id);
  const Estado eG = resolverGLPK(q, oG, mip);
  ASSERT_EQ(nombreEstado(eN), std::string(nombreEstado(eG))) << id << " our result " << res;
  if (eN == Estado::Optimo) {
    EXPECT_NEAR(oN, oG, 1e-7 * std::max(1.0, std::abs(oG))) << id;
    comprobarFactible(q, x, id);
    ++cuenta.optimos;
  } else if (eN == Estado::Infactible) {
    ++cuenta.infactibles;
  } else {
    ++cuenta.noAcotados;
  }
}

}  // namespace

TEST(LPPeer, SmallRandomLPsMatchGLPK) {
  glp_term_out(GLP_OFF);
  Generador g(20240611);
  Cuenta cuenta;
  for (int t = 0; t < 4000; ++t) {
    const ProblemaLP q = generarLP(g, g.entero(1, 12), g.entero(1, 15), 0.5);
    comparar(q, false, "lp " + std::to_string(t), cuenta);
    if (HasFatalFailure()) return;
    Cuenta otra;
    comparar(q, false, "lp (smallest index) " + std::to_string(t), otra, true);
    if (HasFatalFailure()) return;
  }
  informar(cuenta);
  // the generator must exercise every outcome
  EXPECT_GT(cuenta.optimos, 800);
  EXPECT_GT(cuenta.infactibles, 200);
  EXPECT_GT(cuenta.noAcotados, 200);
}

TEST(LPPeer, SparseDispatchSizedLPsMatchGLPK) {
  glp_term_out(GLP_OFF);
  Generador g(77);
  Cuenta cuenta;
  for (int t = 0; t < 150; ++t) {
    const int nr = g.entero(20, 40);
    const ProblemaLP q = generarLP(g, nr, 3 * nr, 0.08, true);
    comparar(q, false, "lp " + std::to_string(t), cuenta);
    if (HasFatalFailure()) return;
  }
  informar(cuenta);
  EXPECT_GT(cuenta.optimos, 100);
}

TEST(LPPeer, SmallRandomMIPsMatchGLPK) {
  glp_term_out(GLP_OFF);
  Generador g(4242);
  Cuenta cuenta;
  for (int t = 0; t < 400; ++t) {
    ProblemaLP q = generarMIP(g);
    const int nv = q.nv;
    // couplings: p <= K n, with p continuous from 0 and a coupling row of constant 0
    for (int j = 0; j < nv; ++j) {
      if (!q.entera[j] || !g.p(0.4)) continue;
      for (int v = 0; v < nv; ++v) {
        if (q.entera[v] || q.fija[v] || v == j) continue;
        q.lb[v] = 0;
        q.ub[v] = g.p(0.5) ? kInf : g.entero(1, 30);
        std::vector<double> fila(nv, 0.0);
        fila[j] = g.entero(1, 8);
        fila[v] = -1;
        q.a.push_back(fila);
        q.c.push_back(0.0);
        q.igualdad.push_back(false);
        q.acoples.emplace_back(j, v);
        q.filaAcople.push_back(q.nr);
        ++q.nr;
        break;
      }
    }
    comparar(q, true, "mip " + std::to_string(t), cuenta);
    if (HasFatalFailure()) return;
    Cuenta otra;
    comparar(q, true, "mip (smallest index) " + std::to_string(t), otra, true);
    if (HasFatalFailure()) return;
  }
  informar(cuenta);
  EXPECT_GT(cuenta.optimos, 100);
  EXPECT_GT(cuenta.infactibles, 40);
}

TEST(LPPeer, ResolvesAfterBoundChangesMatchGLPK) {
  // bounds changed on a solved tableau (complemented and basic variables included), then solved again
  glp_term_out(GLP_OFF);
  Generador g(9001);
  int resueltos = 0;
  for (int t = 0; t < 1500; ++t) {
    ProblemaLP q = generarLP(g, g.entero(1, 10), g.entero(1, 12), 0.5);
    auto s = construir(q, false);
    double o = 0;
    std::vector<double> x;
    int res = 0;
    if (estadoNuestro(*s, q, o, x, false, res) != Estado::Optimo) continue;
    for (int cambio = 0; cambio < 3; ++cambio) {
      const int j = g.entero(0, q.nv - 1);
      if (q.fija[j]) continue;
      const double r = g.u();
      const std::string id = "lp " + std::to_string(t) + " change " + std::to_string(cambio);
      if (r < 0.3) {
        q.lb[j] = std::min(q.ub[j], x[j] + g.entero(-2, 2));
        s->set_cotaInferior(j + 1, q.lb[j]);
      } else if (r < 0.6) {
        q.ub[j] = std::max(q.lb[j], x[j] + g.entero(-2, 2));
        s->set_cotaSuperior(j + 1, q.ub[j]);
      } else if (r < 0.8) {
        q.fija[j] = true;
        q.lb[j] = q.ub[j] = std::round(x[j]) + g.entero(-1, 1);
        s->set_valorFijo(j + 1, q.lb[j]);
      } else {
        const double lb = x[j] + g.entero(-3, 0), ub = x[j] + g.entero(0, 3);
        q.lb[j] = lb;
        q.ub[j] = ub;
        s->set_cotaSuperior(j + 1, ub);
        s->set_cotaInferior(j + 1, lb);
      }
      double oN = 0, oG = 0;
      const Estado eN = estadoNuestro(*s, q, oN, x, false, res, id);
      const Estado eG = resolverGLPK(q, oG, false);
      ASSERT_EQ(nombreEstado(eN), std::string(nombreEstado(eG))) << id << " our result " << res;
      if (eN != Estado::Optimo) break;  // a failed solve leaves the tableau partly pivoted
      ++resueltos;
      EXPECT_NEAR(oN, oG, 1e-7 * std::max(1.0, std::abs(oG))) << id;
      comprobarFactible(q, x, id);
    }
  }
  EXPECT_GT(resueltos, 1000);
}

// ------------------------------------------------------------------ scaled and badly scaled problems

namespace {

// Fewer problems where every solve runs many times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kDivisorCasos = 8;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int kDivisorCasos = 8;
#else
constexpr int kDivisorCasos = 1;
#endif
#elif !defined(NDEBUG)
constexpr int kDivisorCasos = 4;
#else
constexpr int kDivisorCasos = 1;
#endif

// Every row and column multiplied by 10^u, u uniform in [-decadas, decadas]: the optimum does not
// change. Integer columns, coupled columns and coupling rows keep their scale (the coupling's
// bound is read from the row as written).
void escalarAlAzar(ProblemaLP& q, Generador& g, double decadas) {
  std::vector<bool> filaFija(q.nr, false), colFija(q.nv, false);
  for (size_t t = 0; t < q.acoples.size(); ++t) {
    filaFija[q.filaAcople[t]] = true;
    colFija[q.acoples[t].second] = true;
  }
  for (int j = 0; j < q.nv; ++j)
    if (q.entera[j]) colFija[j] = true;
  for (int i = 0; i < q.nr; ++i) {
    const double r = filaFija[i] ? 1.0 : std::pow(10.0, (2 * g.u() - 1) * decadas);
    for (double& a : q.a[i]) a *= r;
    q.c[i] *= r;
  }
  for (int j = 0; j < q.nv; ++j) {
    if (colFija[j]) continue;
    const double s = std::pow(10.0, (2 * g.u() - 1) * decadas);
    for (int i = 0; i < q.nr; ++i) q.a[i][j] *= s;
    q.obj[j] *= s;
    q.lb[j] /= s;
    if (q.ub[j] < kInf) q.ub[j] /= s;
  }
}

// Rows, bounds and integers at x, each row against the size of its own terms (the measure of a
// row does not change when the row or a column is scaled).
double peorViolacionRelativa(const ProblemaLP& q, const std::vector<double>& x) {
  double peor = 0;
  for (int j = 0; j < q.nv; ++j) {
    const double escala = std::max({1.0, std::abs(q.lb[j]), std::abs(x[j])});
    peor = std::max(peor, (q.lb[j] - x[j]) / escala);
    if (q.ub[j] < kInf) peor = std::max(peor, (x[j] - q.ub[j]) / escala);
    if (q.entera[j]) peor = std::max(peor, std::abs(x[j] - std::round(x[j])));
  }
  for (int i = 0; i < q.nr; ++i) {
    double v = q.c[i], escala = std::abs(q.c[i]);
    for (int j = 0; j < q.nv; ++j) {
      v += q.a[i][j] * x[j];
      escala += std::abs(q.a[i][j] * x[j]);
    }
    // rows whose terms are all tiny are held to an absolute 1e-9
    peor = std::max(peor, (q.igualdad[i] ? std::abs(v) : -v) / std::max(escala, 1e-3));
  }
  return peor;
}

struct Balance {
  int respondidos = 0, reintentados = 0, rechazados = 0, otros = 0, peerDudoso = 0;
  void informar(const std::string& tipo) const {
    ::testing::Test::RecordProperty(tipo + "_respondidos", respondidos);
    ::testing::Test::RecordProperty(tipo + "_reintentados", reintentados);
    ::testing::Test::RecordProperty(tipo + "_rechazados", rechazados);
    ::testing::Test::RecordProperty(tipo + "_otros", otros);
    ::testing::Test::RecordProperty(tipo + "_peerDudoso", peerDudoso);
  }
};

// Ours against GLPK (scaled itself) on one problem. Returns our result.
int compararEscalado(const ProblemaLP& q, bool mip, const std::string& id, Balance& b, bool exacto = false) {
  auto s = construir(q, mip);
  const int res = s->Solucionar();
  int reintentos = s->cnt_reintentos;
  if (mip) {
    // the node tableaux are gone; the count of checks that failed lives in the template
    reintentos = static_cast<TMIPSimplex&>(*s).cnt_nodosReintentados;
  }
  double oG = 0;
  std::vector<double> xG;
  Estado eG = resolverGLPK(q, oG, mip, true, exacto, &xG);
  // the peer's optimum counts only when its own point holds the rows
  if (eG == Estado::Optimo && peorViolacionRelativa(q, xG) > 1e-6) {
    eG = Estado::Otro;
    ++b.peerDudoso;
  }
  if (res == 0) {
    ++b.respondidos;
    if (reintentos > 0) ++b.reintentados;
    std::vector<double> x(q.nv);
    for (int j = 0; j < q.nv; ++j) x[j] = s->valorVariable(j + 1);
    const double viol = peorViolacionRelativa(q, x);
    EXPECT_LE(viol, 1e-6) << id;
    if (exacto && eG == Estado::Infactible) {
      // infeasible in exact arithmetic only: ours then holds every row to rounding
      EXPECT_LE(viol, 1e-9) << id;
    } else if (eG != Estado::Otro) {
      EXPECT_EQ(nombreEstado(eG), std::string("optimo")) << id;
    }
    if (eG == Estado::Optimo) {
      EXPECT_NEAR(s->valorObjetivo(), oG, 1e-6 * std::max(1.0, std::abs(oG))) << id;
    }
  } else if (res == TSimplex::kNoVerificada) {
    ++b.rechazados;
    EXPECT_EQ(s->mensajeDeError.rfind("RESULTADO NO VERIFICADO - ", 0), 0u) << id << " " << s->mensajeDeError;
  } else {
    ++b.otros;
    if (reintentos > 0) ++b.reintentados;
  }
  if (eG == Estado::Optimo) {
    EXPECT_TRUE(res == 0 || res == TSimplex::kNoVerificada) << id << " our result " << res << " " << s->mensajeDeError;
  }
  return res;
}

}  // namespace

TEST(LPPeer, ScaledDispatchLPsAndMIPsMatchGLPK) {
  // rows and columns scaled by 10^-3..10^3: every problem GLPK solves, ours solves, never refused
  glp_term_out(GLP_OFF);
  Generador g(31337);
  Balance lp, mip;
  for (int t = 0; t < 600 / kDivisorCasos; ++t) {
    const int nr = g.entero(20, 40);
    ProblemaLP q = generarLP(g, nr, 3 * nr, 0.08, true);
    escalarAlAzar(q, g, 3);
    double oG = 0;
    const Estado eG = resolverGLPK(q, oG, false, true);
    const std::string id = "lp " + std::to_string(t);
    const int res = compararEscalado(q, false, id, lp);
    EXPECT_NE(res, TSimplex::kNoVerificada) << id;
    if (eG == Estado::Infactible) {
      EXPECT_TRUE(res == -10 || res == -11 || res == -31) << id << " our result " << res;
    }
    if (eG == Estado::NoAcotado) {
      EXPECT_EQ(res, -21) << id;
    }
  }
  for (int t = 0; t < 300 / kDivisorCasos; ++t) {
    ProblemaLP q = generarMIP(g);
    escalarAlAzar(q, g, 3);
    double oG = 0;
    const Estado eG = resolverGLPK(q, oG, true, true);
    const std::string id = "mip " + std::to_string(t);
    const int res = compararEscalado(q, true, id, mip);
    EXPECT_NE(res, TSimplex::kNoVerificada) << id;
    if (eG == Estado::Infactible) {
      EXPECT_EQ(res, -1) << id;
    }
  }
  lp.informar("lp");
  mip.informar("mip");
  EXPECT_GT(lp.respondidos, 300 / kDivisorCasos);
  EXPECT_GT(mip.respondidos, 80 / kDivisorCasos);
}

TEST(LPPeer, CheckLeavesCleanSolvesUntouched) {
  // the peer generators' problems solve cleanly: with the check they give the same results, values
  // and step counts, bit for bit, as without it
  Generador g(5150);
  int optimos = 0;
  for (int t = 0; t < 1500 / kDivisorCasos; ++t) {
    const bool grande = t % 5 == 0;
    const int nr = grande ? g.entero(20, 40) : g.entero(1, 12);
    const ProblemaLP q = grande ? generarLP(g, nr, 3 * nr, 0.08, true) : generarLP(g, nr, g.entero(1, 15), 0.5);
    auto con = construir(q, false), sin = construir(q, false);
    sin->verificarResultado = false;
    const int rc = con->Solucionar(), rs = sin->Solucionar();
    const std::string id = "lp " + std::to_string(t);
    ASSERT_EQ(rc, rs) << id;
    EXPECT_EQ(con->mensajeDeError, sin->mensajeDeError) << id;
    if (rc != 0) continue;
    ++optimos;
    EXPECT_EQ(con->cnt_reintentos, 0) << id;
    EXPECT_EQ(con->cnt_iteraciones, sin->cnt_iteraciones) << id;
    EXPECT_EQ(con->valorObjetivo(), sin->valorObjetivo()) << id;
    for (int j = 1; j <= q.nv; ++j) EXPECT_EQ(con->valorVariable(j), sin->valorVariable(j)) << id;
    for (int i = 1; i <= q.nr; ++i) EXPECT_EQ(con->multiplicadorRestriccion(i), sin->multiplicadorRestriccion(i)) << id;
  }
  EXPECT_GT(optimos, 300 / kDivisorCasos);
}

namespace {

// Coefficients over eight orders of magnitude, solutions up to 1e8 with wide bounds, and rows
// that nearly repeat an earlier one (scaled, their entries moved by about 1e-9).
ProblemaLP generarMalEscalado(Generador& g, int nr, int nv) {
  ProblemaLP q = problemaVacio(nr, nv);
  auto potencia = [&](double a, double b) { return std::pow(10.0, a + (b - a) * g.u()); };
  std::vector<double> x0(nv);
  for (int j = 0; j < nv; ++j) {
    x0[j] = g.p(0.3) ? 0.0 : potencia(-2, 8);
    if (g.p(0.5)) q.ub[j] = x0[j] * (1 + 10 * g.u()) + potencia(-1, 6);
    const double costo = potencia(-3, 3);
    q.obj[j] = q.ub[j] == kInf || g.p(0.8) ? -costo : costo;
  }
  for (int i = 0; i < nr; ++i) {
    const bool casiCopia = i > 2 && g.p(0.12);
    if (casiCopia) {
      const int k = g.entero(0, i - 1);
      const double f = potencia(-2, 2);
      for (int j = 0; j < nv; ++j) q.a[i][j] = q.a[k][j] * f * (1 + 1e-2 * (2 * g.u() - 1));
    } else {
      const int n = g.entero(2, 6);
      for (int t = 0; t < n; ++t) q.a[i][g.entero(0, nv - 1)] = (g.p(0.5) ? -1 : 1) * potencia(-3, 3);
    }
    // a near copy keeps some slack at x0: the constants carry rounding, and a tight near copy
    // would leave the problem feasible or not by that rounding alone
    q.igualdad[i] = !casiCopia && g.p(0.15);
    double ax = 0, escala = 0;
    for (int j = 0; j < nv; ++j) {
      ax += q.a[i][j] * x0[j];
      escala += std::abs(q.a[i][j] * x0[j]);
    }
    const double holgura = q.igualdad[i] || (!casiCopia && g.p(0.4)) ? 0.0 : escala * (0.01 + 0.1 * g.u());
    q.c[i] = -ax + holgura;
  }
  return q;
}

}  // namespace

TEST(LPPeer, BadlyScaledLPsAreSolvedOrRefusedNeverWrong) {
  // a 0 always carries GLPK's optimum and passes the row check; where GLPK finds an optimum ours
  // finds it too or refuses, never a 0 with another value and never -21
  glp_term_out(GLP_OFF);
  Generador g(8086);
  Balance b;
  int optimosGLPK = 0;
  for (int t = 0; t < 48 / kDivisorCasos; ++t) {
    const int nr = g.entero(60, 200);
    const ProblemaLP q = generarMalEscalado(g, nr, nr + g.entero(nr / 2, nr));
    double oG = 0;
    optimosGLPK += resolverGLPK(q, oG, false, true, true) == Estado::Optimo;
    compararEscalado(q, false, "lp " + std::to_string(t), b, true);
  }
  b.informar("lp");
  RecordProperty("optimosGLPK", optimosGLPK);
  EXPECT_GT(optimosGLPK, 10 / kDivisorCasos);
}

namespace {

// One change of the kind a neighbouring dispatch brings: a constant, a bound, a cost or a
// coefficient; now and then a constant that makes the problem infeasible, undone later.
void cambiarAlAzar(ProblemaLP& q, Generador& g, std::vector<std::pair<int, double>>& deshacer) {
  const double r = g.u();
  if (!deshacer.empty()) {  // infeasible for one problem, then back
    q.c[deshacer.back().first] = deshacer.back().second;
    deshacer.pop_back();
  } else if (r < 0.08 && q.nr > 0) {
    const int i = g.entero(0, q.nr - 1);
    deshacer.emplace_back(i, q.c[i]);
    q.c[i] -= 1000.0;  // out of reach of any point of the box
  } else if (r < 0.5 && q.nr > 0) {
    q.c[g.entero(0, q.nr - 1)] += g.entero(-3, 3);
  } else if (r < 0.65) {
    const int j = g.entero(0, q.nv - 1);
    if (q.fija[j]) {
      q.lb[j] = q.ub[j] = q.lb[j] + g.entero(-1, 1);
    } else if (q.ub[j] < kInf && !q.entera[j]) {
      q.ub[j] = std::max(q.lb[j], q.ub[j] + g.entero(-2, 2));
    } else if (!q.entera[j]) {
      q.lb[j] += g.entero(-1, 1);
    }
  } else if (r < 0.8) {
    q.obj[g.entero(0, q.nv - 1)] += g.entero(-2, 2);
  } else if (q.nr > 0) {
    const int i = g.entero(0, q.nr - 1), j = g.entero(0, q.nv - 1);
    bool acople = false;
    for (int f : q.filaAcople) acople = acople || f == i;
    if (!acople) q.a[i][j] = q.a[i][j] != 0.0 && g.p(0.3) ? 0.0 : g.coef();
  }
}

struct CuentaTibia {
  int tibios = 0, fallidos = 0, resueltos = 0, infactibles = 0;
};

// A sequence of neighbouring problems, each solved from the last optimum's basis and compared with
// the same problem solved from the start and with GLPK.
void secuenciaTibia(ProblemaLP q, Generador& g, bool mip, int largo, const std::string& id0, CuentaTibia& cuenta) {
  TBaseSimplex base;
  std::vector<std::pair<int, double>> deshacer;
  for (int k = 0; k < largo; ++k) {
    const std::string id = id0 + " step " + std::to_string(k);
    auto s = construir(q, mip);
    if (!base.vacia()) s->baseInicial = &base;
    double oN = 0, oF = 0, oG = 0;
    std::vector<double> x, xF;
    int res = 0, resF = 0;
    const Estado eN = estadoNuestro(*s, q, oN, x, mip, res, id);
    cuenta.tibios += s->cnt_tibios;
    cuenta.fallidos += s->cnt_tibiosFallidos;
    auto frio = construir(q, mip);
    const Estado eF = estadoNuestro(*frio, q, oF, xF, mip, resF, id + " cold");
    const Estado eG = resolverGLPK(q, oG, mip);
    ASSERT_EQ(nombreEstado(eN), std::string(nombreEstado(eG))) << id << " our result " << res;
    ASSERT_EQ(nombreEstado(eN), std::string(nombreEstado(eF))) << id;
    if (eN == Estado::Optimo) {
      EXPECT_NEAR(oN, oG, 1e-7 * std::max(1.0, std::abs(oG))) << id;
      EXPECT_NEAR(oN, oF, 1e-9 * std::max(1.0, std::abs(oF))) << id;
      comprobarFactible(q, x, id);
      ++cuenta.resueltos;
      s->guardarBase(base);
    } else if (eN == Estado::Infactible) {
      ++cuenta.infactibles;  // the basis of the last optimum stays for the next problem
    }
    cambiarAlAzar(q, g, deshacer);
  }
}

}  // namespace

TEST(LPPeer, WarmStartsFromTheLastBasisMatchColdSolvesAndGLPK) {
  glp_term_out(GLP_OFF);
  Generador g(31337);
  CuentaTibia lp, mip;
  for (int t = 0; t < 60; ++t) {
    const int nr = g.entero(15, 30);
    ProblemaLP q = generarLP(g, nr, 3 * nr, 0.08, true);
    for (double& c : q.c) c += 3.0;  // mostly feasible at the start
    secuenciaTibia(q, g, false, 25, "lp " + std::to_string(t), lp);
    if (HasFatalFailure()) return;
  }
  for (int t = 0; t < 150; ++t) {
    secuenciaTibia(generarLP(g, g.entero(2, 10), g.entero(2, 12), 0.5), g, false, 10, "small lp " + std::to_string(t),
                   lp);
    if (HasFatalFailure()) return;
  }
  for (int t = 0; t < 150; ++t) {
    secuenciaTibia(generarMIP(g), g, true, 10, "mip " + std::to_string(t), mip);
    if (HasFatalFailure()) return;
  }
  RecordProperty("lp_infactibles", lp.infactibles);
  RecordProperty("lp_resueltos", lp.resueltos);
  RecordProperty("lp_tibios", lp.tibios);
  RecordProperty("lp_fallidos", lp.fallidos);
  RecordProperty("mip_tibios", mip.tibios);
  RecordProperty("mip_fallidos", mip.fallidos);
  // every kind of step is met: warm solves, infeasible problems and back
  EXPECT_GT(lp.tibios, 1000);
  EXPECT_GT(lp.infactibles, 50);
  EXPECT_GT(mip.tibios, 300);
  EXPECT_LT(lp.fallidos, lp.tibios);
}

namespace {

// A MIP whose coefficients, costs and bounds spread over 10^-2..10^2, every column bounded and
// about a third of them integer, rows with some slack at a random point of the box.
ProblemaLP generarMIPMalEscalado(Generador& g) {
  const int nr = g.entero(10, 20), nv = 2 * nr;
  ProblemaLP q = problemaVacio(nr, nv);
  auto potencia = [&](double a, double b) { return std::pow(10.0, a + (b - a) * g.u()); };
  std::vector<double> x0(nv);
  for (int j = 0; j < nv; ++j) {
    if (g.p(0.3)) {
      q.entera[j] = true;
      q.ub[j] = g.entero(1, 4);
      x0[j] = g.entero(0, static_cast<int>(q.ub[j]));
    } else {
      q.ub[j] = potencia(-2, 2);
      x0[j] = q.ub[j] * g.u();
    }
    q.obj[j] = (g.p(0.7) ? -1 : 1) * potencia(-2, 2);
  }
  for (int i = 0; i < nr; ++i) {
    const int n = g.entero(2, 8);
    for (int t = 0; t < n; ++t) q.a[i][g.entero(0, nv - 1)] = (g.p(0.5) ? -1 : 1) * potencia(-2, 2);
    q.igualdad[i] = g.p(0.2);
    double ax = 0, escala = 0;
    for (int j = 0; j < nv; ++j) {
      ax += q.a[i][j] * x0[j];
      escala += std::abs(q.a[i][j] * x0[j]);
    }
    q.c[i] = -ax + (q.igualdad[i] || g.p(0.3) ? 0.0 : escala * 0.05 * g.u());
  }
  return q;
}

}  // namespace

TEST(LPPeer, BadlyScaledMIPsNeverBeatTheirRelaxation) {
  // every answer holds the rows and lies neither above its own root relaxation nor above GLPK's
  // bound (when GLPK's own point holds the rows); a node found above the root is refused
  glp_term_out(GLP_OFF);
  Generador g(4242);
  int respondidos = 0, rechazados = 0, comparados = 0;
  for (int t = 0; t < 400; ++t) {
    const ProblemaLP q = generarMIPMalEscalado(g);
    const std::string id = "mip " + std::to_string(t);
    ProblemaLP relajado = q;
    relajado.entera.assign(q.nv, false);
    auto s = construir(q, true);
    const int res = s->Solucionar();
    if (res == TSimplex::kNoVerificada) {
      ++rechazados;
      EXPECT_EQ(s->mensajeDeError.rfind("RESULTADO NO VERIFICADO - ", 0), 0u) << id;
      continue;
    }
    if (res != 0) continue;
    ++respondidos;
    std::vector<double> x(q.nv);
    for (int j = 0; j < q.nv; ++j) x[j] = s->valorVariable(j + 1);
    EXPECT_LE(peorViolacionRelativa(q, x), 1e-6) << id;
    auto raiz = construir(relajado, false);
    ASSERT_EQ(raiz->Solucionar(), 0) << id;
    const double z = s->valorObjetivo(), zr = raiz->valorObjetivo();
    EXPECT_LE(z, zr + 2 * TMIPSimplex::kTolCotaRaiz * std::max(1.0, std::abs(zr))) << id;
    double cota = 0;
    std::vector<double> xG;
    if (resolverGLPK(relajado, cota, false, true, true, &xG) == Estado::Optimo &&
        peorViolacionRelativa(relajado, xG) <= 1e-9) {
      ++comparados;
      EXPECT_LE(z, cota + 1e-6 * std::max(1.0, std::abs(cota))) << id;
    }
  }
  RecordProperty("respondidos", respondidos);
  RecordProperty("rechazados", rechazados);
  EXPECT_GT(respondidos, 300);
  EXPECT_GT(comparados, 100);
}
