// A step problem as the engine loaded it into its solver, kept apart from the solver: its rows in
// the variables themselves, bounds, integer columns and couplings. Solved again by our branch and
// bound or by GLPK's (simplex and branch and bound, presolve on) to compare both on the same
// problem.
#pragma once

#include <glpk.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "numerics/umipsimplex.h"

struct TProblemaPaso {
  int nf = 0, nc = 0, nEnteras = 0;
  std::vector<std::vector<std::pair<int, double>>> filas;  // 1..nf (nf the objective)
  std::vector<double> constante, lo, hi;
  std::vector<int> flg, igualdad, enteras;
  TDAOfAcoplesVEnts acoples;

  int Filas() const { return nf - 1; }
  int Columnas() const { return nc - 1; }
  // Nonzero coefficients of the constraint rows.
  long NoCeros() const {
    long n = 0;
    for (int i = 1; i < nf; ++i) n += static_cast<long>(filas[static_cast<size_t>(i)].size());
    return n;
  }
};

// The problem s holds (s solved or not: its original rows are kept).
inline TProblemaPaso CapturarProblema(const TMIPSimplex& s) {
  const TProblemaOriginal& q = *s.problemaOriginal();
  TProblemaPaso p;
  p.nf = q.nf;
  p.nc = q.nc;
  p.nEnteras = s.NEnteras;
  p.filas.resize(static_cast<size_t>(q.nf + 1));
  p.constante = q.constante;
  for (int i = 1; i <= q.nf; ++i)
    for (int e = q.inicio[static_cast<size_t>(i - 1)]; e < q.inicio[static_cast<size_t>(i)]; ++e)
      p.filas[static_cast<size_t>(i)].push_back({q.columna[static_cast<size_t>(e)], q.valor[static_cast<size_t>(e)]});
  p.lo.assign(static_cast<size_t>(q.nc), 0.0);
  p.hi.assign(static_cast<size_t>(q.nc), 0.0);
  p.flg.assign(static_cast<size_t>(q.nc), 0);
  for (int j = 1; j < q.nc; ++j) {
    p.lo[static_cast<size_t>(j)] = s.x_inf[j];
    p.hi[static_cast<size_t>(j)] = s.x_inf[j] + s.x_sup[j];
    p.flg[static_cast<size_t>(j)] = std::abs(s.flg_x[static_cast<size_t>(j)]);
  }
  p.igualdad.assign(static_cast<size_t>(q.nf), 0);
  for (int i = 1; i < q.nf; ++i) p.igualdad[static_cast<size_t>(i)] = s.flg_y[static_cast<size_t>(i)] == 2;
  for (int k = 0; k < s.NEnteras; ++k) p.enteras.push_back((*s.columnasEnteras)[static_cast<size_t>(k)]);
  // Copies: an actor may keep its lists and rewrite them at the next step.
  for (const auto& l : *s.acoples) p.acoples.push_back(l ? std::make_shared<TListaAcoplesVEntera>(*l) : nullptr);
  return p;
}

// p's rows and equalities into a solver made with p.nf rows and p.nc columns.
inline void CargarFilas(const TProblemaPaso& p, TSimplex& s) {
  for (int i = 1; i <= p.nf; ++i) {
    for (const auto& [j, a] : p.filas[static_cast<size_t>(i)]) s.ponerElemento(i, j, a);
    s.ponerElemento(i, p.nc, p.constante[static_cast<size_t>(i)]);
  }
  for (int i = 1; i < p.nf; ++i)
    if (p.igualdad[static_cast<size_t>(i)]) s.set_restriccionIgualdad(i);
}

// p's column bounds into s.
inline void CargarCotas(const TProblemaPaso& p, TSimplex& s) {
  for (int j = 1; j < p.nc; ++j) {
    const size_t jj = static_cast<size_t>(j);
    if (p.flg[jj] == 2) s.set_valorFijo(j, p.lo[jj]);
    else {
      if (p.lo[jj] != 0.0) s.set_cotaInferior(j, p.lo[jj]);
      if (p.flg[jj] == 1) s.set_cotaSuperior(j, p.hi[jj]);
    }
  }
}

// p loaded into a solver made with p.nf rows, p.nc columns and p.nEnteras integers.
inline void CargarProblema(const TProblemaPaso& p, TMIPSimplex& s) {
  CargarFilas(p, s);
  for (int k = 0; k < p.nEnteras; ++k) {
    const int j = p.enteras[static_cast<size_t>(k)];
    s.set_EnteraConAcoples(k + 1, j, static_cast<int32_t>(std::lround(p.hi[static_cast<size_t>(j)])),
                           p.acoples[static_cast<size_t>(k)]);
  }
  CargarCotas(p, s);
}

// p as a GLPK problem to maximise, integers not marked; the caller deletes it.
inline glp_prob* ProblemaGLPK(const TProblemaPaso& p) {
  glp_prob* lp = glp_create_prob();
  glp_set_obj_dir(lp, GLP_MAX);
  glp_add_rows(lp, p.nf - 1);
  glp_add_cols(lp, p.nc - 1);
  std::vector<int> ia{0}, ja{0};
  std::vector<double> ar{0.0};
  for (int i = 1; i <= p.nf; ++i)
    for (const auto& [j, a] : p.filas[static_cast<size_t>(i)]) {
      if (i == p.nf) {
        glp_set_obj_coef(lp, j, a);
      } else {
        ia.push_back(i);
        ja.push_back(j);
        ar.push_back(a);
      }
    }
  glp_set_obj_coef(lp, 0, p.constante[static_cast<size_t>(p.nf)]);
  for (int i = 1; i < p.nf; ++i) {
    const double b = -p.constante[static_cast<size_t>(i)];
    glp_set_row_bnds(lp, i, p.igualdad[static_cast<size_t>(i)] ? GLP_FX : GLP_LO, b, b);
  }
  for (int j = 1; j < p.nc; ++j) {
    const size_t jj = static_cast<size_t>(j);
    if (p.flg[jj] == 2 || (p.flg[jj] == 1 && p.hi[jj] <= p.lo[jj])) glp_set_col_bnds(lp, j, GLP_FX, p.lo[jj], p.lo[jj]);
    else if (p.flg[jj] == 1) glp_set_col_bnds(lp, j, GLP_DB, p.lo[jj], p.hi[jj]);
    else glp_set_col_bnds(lp, j, GLP_LO, p.lo[jj], 0.0);
  }
  glp_load_matrix(lp, static_cast<int>(ia.size()) - 1, ia.data(), ja.data(), ar.data());
  return lp;
}

// The maximum found by GLPK (presolve on, no messages); estado: GLPK's MIP status, or minus its
// return code when it failed.
inline double ResolverConGLPK(const TProblemaPaso& p, int* estado = nullptr) {
  glp_prob* lp = ProblemaGLPK(p);
  for (int j : p.enteras)
    if (j > 0) glp_set_col_kind(lp, j, GLP_IV);
  glp_iocp parm;
  glp_init_iocp(&parm);
  parm.presolve = GLP_ON;
  parm.msg_lev = GLP_MSG_OFF;
  const int ret = glp_intopt(lp, &parm);
  if (estado != nullptr) *estado = ret == 0 ? glp_mip_status(lp) : -ret;
  const double z = glp_mip_obj_val(lp);
  glp_delete_prob(lp);
  return z;
}
