// A step problem as the engine loaded it into its solver, kept apart from the solver: its rows in
// the variables themselves, bounds, integer columns and couplings. Solved again by our branch and
// bound or by GLPK's (simplex and branch and bound, presolve on) to compare both on the same
// problem.
#pragma once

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
  long NoCeros() const;
};

// The problem s holds (s solved or not: its original rows are kept).
TProblemaPaso CapturarProblema(const TMIPSimplex& s);
// p loaded into a solver made with p.nf rows, p.nc columns and p.nEnteras integers.
void CargarProblema(const TProblemaPaso& p, TMIPSimplex& s);
// The maximum found by GLPK (presolve on, no messages); estado: GLPK's MIP status, or minus its
// return code when it failed.
double ResolverConGLPK(const TProblemaPaso& p, int* estado = nullptr);
