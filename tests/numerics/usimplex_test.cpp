#include "numerics/usimplex.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
#include "tests/carpeta_pruebas.h"

namespace {

// Rows are "constant + sum a_j x_j >= 0"; the last row is the maximised objective.
struct Fila {
  std::vector<double> a;  // one entry per variable
  double c;
};

void cargar(TSimplex& s, const std::vector<Fila>& filas) {
  for (size_t i = 0; i < filas.size(); ++i) {
    const int32_t fi = static_cast<int32_t>(i) + 1;
    for (size_t j = 0; j < filas[i].a.size(); ++j) s.ponerElemento(fi, static_cast<int32_t>(j) + 1, filas[i].a[j]);
    s.ponerElemento(fi, s.nc, filas[i].c);
  }
}

std::vector<std::string> lineas(const std::string& t) {
  std::vector<std::string> r;
  std::istringstream is(t);
  std::string l;
  while (std::getline(is, l)) r.push_back(l);
  return r;
}

class TSimplexAbierto : public TSimplex {
 public:
  using TSimplex::TSimplex;
  using TSimplex::pasoFactibilidad;
  using TSimplex::reunirInfactibles;
};

// Spoils the optimum of every warm solve before its check (the objective's constant moved by one).
class TSimplexTibioErrado : public TSimplex {
 public:
  using TSimplex::TSimplex;
  int32_t errados = 0;

 protected:
  void trasResolverDesdeBase() override {
    ++errados;
    fil(nf)[nc] += 1.0;
  }
};

}  // namespace

TEST(TSimplex, BoundedVariableAndDual) {
  // max x1 + x2 ; 4 - x1 - x2 >= 0 ; 0 <= x1 <= 3
  TSimplex s(2, 3);
  cargar(s, {{{-1, -1}, 4}, {{1, 1}, 0}});
  s.set_cotaSuperior(1, 3);
  ASSERT_EQ(s.Solucionar(), 0);
  EXPECT_DOUBLE_EQ(s.valorObjetivo(), 4.0);
  EXPECT_DOUBLE_EQ(s.multiplicadorRestriccion(1), -1.0);
  EXPECT_DOUBLE_EQ(s.valorVariable(1) + s.valorVariable(2), 4.0);
  EXPECT_EQ(s.mensajeDeError, "???");
}

TEST(TSimplex, DualsReducedCostsAndSlacks) {
  // max 3x + 2y + 0.5z + 5w ; 4 - x - y - z - w >= 0 ; 6.5 - 2x - y >= 0 ; w <= 1
  TSimplex s(3, 5);
  cargar(s, {{{-1, -1, -1, -1}, 4}, {{-2, -1, 0, 0}, 6.5}, {{3, 2, 0.5, 5}, 0}});
  s.set_cotaSuperior(4, 1);
  ASSERT_EQ(s.Solucionar(), 0);
  // w at its bound, x = 3 ; obj 9 + 5 = 14
  EXPECT_NEAR(s.valorObjetivo(), 14.0, 1e-12);
  EXPECT_NEAR(s.valorVariable(1), 3.0, 1e-12);
  EXPECT_NEAR(s.valorVariable(2), 0.0, 1e-12);
  EXPECT_NEAR(s.valorVariable(4), 1.0, 1e-12);
  // row 1 binds with price 3, row 2 keeps a slack of 0.5
  EXPECT_NEAR(s.multiplicadorRestriccion(1), -3.0, 1e-12);
  EXPECT_EQ(s.multiplicadorRestriccion(2), 0.0);
  // y, z at 0: 2 - 3, 0.5 - 3 ; w at its upper bound: 5 - 3
  EXPECT_NEAR(s.costoReducido(2), -1.0, 1e-12);
  EXPECT_NEAR(s.costoReducido(3), -2.5, 1e-12);
  EXPECT_NEAR(s.costoReducido(4), 2.0, 1e-12);
  EXPECT_EQ(s.costoReducido(1), 0.0);  // basic
  EXPECT_EQ(s.valorRestriccion(1), 0.0);
  EXPECT_NEAR(s.valorRestriccion(2), 0.5, 1e-12);
}

TEST(TSimplex, EqualityPriceAndReducedCostAtUpperBound) {
  // min 2 p1 + 5 p2 with demand 4 met exactly, p1 <= 3: p1 = 3, p2 = 1, cost 11.
  // One more unit of the row's slack costs the dear unit, in the sign the row is written with.
  struct Caso {
    double signo;  // +1: p1 + p2 - 4 = 0 ; -1: 4 - p1 - p2 = 0
    double precio;
  };
  for (const Caso c : {Caso{1, -5}, Caso{-1, 5}}) {
    TSimplex s(2, 3);
    cargar(s, {{{c.signo, c.signo}, -4 * c.signo}, {{-2, -5}, 0}});
    s.set_restriccionIgualdad(1);
    s.set_cotaSuperior(1, 3);
    ASSERT_EQ(s.Solucionar(), 0) << c.signo;
    EXPECT_NEAR(s.valorObjetivo(), -11.0, 1e-12);
    EXPECT_NEAR(s.valorVariable(1), 3.0, 1e-12);
    EXPECT_NEAR(s.valorVariable(2), 1.0, 1e-12);
    EXPECT_NEAR(s.multiplicadorRestriccion(1), c.precio, 1e-12) << c.signo;
    EXPECT_NEAR(s.costoReducido(1), 3.0, 1e-12) << c.signo;  // a unit more of p1 saves 5 - 2
    EXPECT_EQ(s.costoReducido(2), 0.0);
    EXPECT_EQ(s.valorRestriccion(1), 0.0);
  }
}

TEST(TSimplex, BoundsInEitherOrder) {
  for (bool inferiorPrimero : {true, false})
    for (double coefObj : {1.0, -1.0}) {
      TSimplex s(2, 2);
      cargar(s, {{{0}, 0}, {{coefObj}, 0}});
      if (inferiorPrimero) {
        s.set_cotaInferior(1, 2);
        s.set_cotaSuperior(1, 5);
      } else {
        s.set_cotaSuperior(1, 5);
        s.set_cotaInferior(1, 2);
      }
      EXPECT_EQ(s.x_inf[1], 2.0);
      EXPECT_EQ(s.x_sup[1], 3.0);
      ASSERT_EQ(s.Solucionar(), 0);
      EXPECT_DOUBLE_EQ(s.valorVariable(1), coefObj > 0 ? 5.0 : 2.0);
    }
}

TEST(TSimplex, LowerBoundShiftsConstantsOfCoefficientsAlreadyWritten) {
  // before: 10 - x >= 0 with x >= 2 -> the row constant becomes 8 (measured from the bound)
  TSimplex a(2, 2);
  cargar(a, {{{-1}, 10}, {{1}, 0}});
  a.set_cotaInferior(1, 2);
  EXPECT_DOUBLE_EQ(a.leerElemento(1, 2), 8.0);
  EXPECT_DOUBLE_EQ(a.leerElemento(2, 2), 2.0);
  ASSERT_EQ(a.Solucionar(), 0);
  EXPECT_DOUBLE_EQ(a.valorVariable(1), 10.0);
  EXPECT_DOUBLE_EQ(a.valorObjetivo(), 10.0);

  // after: the coefficient multiplies x - 2, so 10 - (x - 2) >= 0 allows x = 12
  TSimplex b(2, 2);
  b.set_cotaInferior(1, 2);
  cargar(b, {{{-1}, 10}, {{1}, 0}});
  EXPECT_DOUBLE_EQ(b.leerElemento(1, 2), 10.0);
  ASSERT_EQ(b.Solucionar(), 0);
  EXPECT_DOUBLE_EQ(b.valorVariable(1), 12.0);
}

TEST(TSimplex, UpperBoundOfAComplementedVariableMovesItsConstants) {
  // max x, x <= 3 ends complemented at 3; raising the bound to 6 moves the value and objective
  TSimplex s(2, 2);
  cargar(s, {{{0}, 1}, {{1}, 0}});
  s.set_cotaSuperior(1, 3);
  ASSERT_EQ(s.Solucionar(), 0);
  ASSERT_EQ(s.flg_x[1], -1);
  s.set_cotaSuperior(1, 6);
  EXPECT_DOUBLE_EQ(s.valorVariable(1), 6.0);
  EXPECT_DOUBLE_EQ(s.valorObjetivo(), 6.0);
  s.set_cotaInferior(1, 1);  // complemented: absolute upper bound kept
  EXPECT_DOUBLE_EQ(s.x_sup[1], 5.0);
  EXPECT_DOUBLE_EQ(s.valorVariable(1), 6.0);
}

TEST(TSimplex, FixedValues) {
  for (double obj : {1.0, -1.0, 0.0}) {
    TSimplex s(2, 2);
    cargar(s, {{{0}, 0}, {{obj}, 0}});
    s.set_valorFijo(1, 7);
    EXPECT_EQ(s.cnt_varfijas, 1);
    ASSERT_EQ(s.Solucionar(), 0);
    EXPECT_DOUBLE_EQ(s.valorVariable(1), 7.0);
    EXPECT_DOUBLE_EQ(s.valorObjetivo(), 7.0 * obj);
  }
  // every variable fixed, constraints satisfied: no exchange after setting them aside
  TSimplex s(3, 4);
  cargar(s, {{{-1, -1, 0}, 10}, {{1, 0, -1}, 0}, {{1, 2, 3}, 0}});
  s.set_valorFijo(1, 4);
  s.set_valorFijo(2, 5);
  s.set_valorFijo(3, 1);
  ASSERT_EQ(s.Solucionar(), 0);
  EXPECT_DOUBLE_EQ(s.valorVariable(1), 4.0);
  EXPECT_DOUBLE_EQ(s.valorVariable(2), 5.0);
  EXPECT_DOUBLE_EQ(s.valorVariable(3), 1.0);
  EXPECT_DOUBLE_EQ(s.valorObjetivo(), 17.0);
  EXPECT_EQ(s.cnt_iteraciones, 1);  // one step tried, it found the optimum
  EXPECT_EQ(s.cnt_columnasFijadas, 3);
  // a fixed variable fixed again moves both bounds
  s.set_valorFijo(2, 1);
  EXPECT_EQ(s.cnt_varfijas, 3);
  EXPECT_EQ(s.x_sup[2], 0.0);
  ASSERT_EQ(s.Solucionar(), 0);
  EXPECT_DOUBLE_EQ(s.valorVariable(2), 1.0);
}

TEST(TSimplex, FixedBasicVariableLeavesItsRow) {
  // solve, then fix a basic variable and solve again from the solved tableau
  TSimplex s(3, 3);
  cargar(s, {{{-1, -1}, 6}, {{-1, 0}, 4}, {{2, 1}, 0}});
  ASSERT_EQ(s.Solucionar(), 0);
  EXPECT_DOUBLE_EQ(s.valorObjetivo(), 10.0);
  ASSERT_LT(s.pos_x[1], 0);  // x1 basic
  s.set_valorFijo(1, 1);
  ASSERT_EQ(s.Solucionar(), 0);
  EXPECT_DOUBLE_EQ(s.valorVariable(1), 1.0);
  EXPECT_DOUBLE_EQ(s.valorVariable(2), 5.0);
  EXPECT_DOUBLE_EQ(s.valorObjetivo(), 7.0);
  EXPECT_GT(s.pos_x[1], s.nc - 1 - s.cnt_columnasFijadas);  // in a set-aside column
}

TEST(TSimplex, EmptyProblem) {
  TSimplex s(2, 2);
  EXPECT_EQ(s.Solucionar(), 0);
  EXPECT_EQ(s.valorObjetivo(), 0.0);
  EXPECT_EQ(s.valorVariable(1), 0.0);
}

TEST(TSimplex, StatusCodesAndMessages) {
  struct Caso {
    const char* nombre;
    std::vector<Fila> filas;
    std::vector<int32_t> igualdades;
    int32_t resultado;
    const char* mensaje;
    double objetivo;
  };
  const std::vector<Caso> casos = {
      {"x>=1 minimise x", {{{1}, -1}, {{-1}, 0}}, {}, 0, "???", -1.0},
      {"-1-x>=0 cannot be raised", {{{-1}, -1}, {{0}, 0}}, {}, -10, "PROBLEMA INFACTIBLE - Buscando factibilidad", 0},
      {"max x unbounded", {{{0}, 0}, {{1}, 0}}, {}, -21, "Error -- NO encontramos pivote bueno dando paso", 0},
      {"x-1=0 and x-2=0", {{{1}, -1}, {{1}, -2}, {{0}, 0}}, {1, 2}, -31,
       "PROBLEMA INFACTIBLE - No logré resolver las restricciones de igualdad.", 0},
      // the second equality is left with a positive constant: still violated, not redundant
      {"x-1=0 and x-0.5=0", {{{1}, -1}, {{1}, -0.5}, {{0}, 0}}, {1, 2}, -31,
       "PROBLEMA INFACTIBLE - No logré resolver las restricciones de igualdad.", 0},
      {"0.5-x=0 and 1-x=0", {{{-1}, 0.5}, {{-1}, 1}, {{0}, 0}}, {1, 2}, -31,
       "PROBLEMA INFACTIBLE - No logré resolver las restricciones de igualdad.", 0},
      {"x>=1, x<=0.5 by rows", {{{1}, -1}, {{-1}, 0.5}, {{0}, 0}}, {}, -10,
       "PROBLEMA INFACTIBLE - Buscando factibilidad", 0},
  };
  for (const auto& c : casos) {
    TSimplex s(static_cast<int32_t>(c.filas.size()), 2);
    cargar(s, c.filas);
    for (int32_t i : c.igualdades) s.set_restriccionIgualdad(i);
    EXPECT_EQ(s.Solucionar(), c.resultado) << c.nombre;
    EXPECT_EQ(s.mensajeDeError, c.mensaje) << c.nombre;
    if (c.resultado == 0) {
      EXPECT_DOUBLE_EQ(s.valorObjetivo(), c.objetivo) << c.nombre;
    }
  }
}

TEST(TSimplex, FeasibilityStepGuards) {
  // without infeasible rows the step refuses (-12)
  TSimplexAbierto g(2, 2);
  g.cnt_infactibles = 0;
  EXPECT_EQ(g.pasoFactibilidad(), -12);

  // a row above the working one that no exchange can keep feasible: no admissible exchange (-11)
  TSimplexAbierto s(3, 2);
  cargar(s, {{{0}, 0}, {{1}, -1}, {{0}, 0}});
  s.reunirInfactibles();
  ASSERT_EQ(s.cnt_infactibles, 1);
  s.ponerElemento(1, 2, -1e-6);  // already slightly violated, untouched by the entering column
  EXPECT_EQ(s.pasoFactibilidad(), -11);
}

TEST(TSimplex, Equalities) {
  // max x1 ; x1 + x2 - 3 = 0 ; x1 <= 2
  TSimplex s(2, 3);
  cargar(s, {{{1, 1}, -3}, {{1, 0}, 0}});
  s.set_restriccionIgualdad(1);
  s.set_cotaSuperior(1, 2);
  ASSERT_EQ(s.Solucionar(), 0);
  EXPECT_DOUBLE_EQ(s.valorVariable(1), 2.0);
  EXPECT_DOUBLE_EQ(s.valorVariable(2), 1.0);

  // two identical equalities: the second is frozen as redundant
  TSimplex r(3, 2);
  cargar(r, {{{1}, -1}, {{1}, -1}, {{0}, 0}});
  r.set_restriccionIgualdad(1);
  r.set_restriccionIgualdad(2);
  ASSERT_EQ(r.Solucionar(), 0);
  EXPECT_DOUBLE_EQ(r.valorVariable(1), 1.0);
  EXPECT_EQ(r.cnt_RestriccionesRedundantes, 1);
  EXPECT_EQ(r.cnt_igualdades, 2);
}

TEST(TSimplex, BoundFlipComplementsWithoutExchange) {
  // max x ; 4 - x >= 0 ; x <= 3
  TSimplex s(2, 2);
  cargar(s, {{{-1}, 4}, {{1}, 0}});
  s.set_cotaSuperior(1, 3);
  ASSERT_EQ(s.Solucionar(), 0);
  EXPECT_EQ(s.flg_x[1], -1);
  EXPECT_EQ(s.pos_x[1], 1);  // still in its column
  EXPECT_EQ(s.top[1], -1);
  EXPECT_DOUBLE_EQ(s.valorVariable(1), 3.0);
  EXPECT_DOUBLE_EQ(s.valorRestriccion(1), 1.0);
  EXPECT_DOUBLE_EQ(s.costoReducido(1), 1.0);
}

TEST(TSimplex, DegenerateCyclingIsBrokenAndStepsAreLimited) {
  // A textbook problem on which the largest-coefficient rule with first-row ties cycles:
  // max 0.75x4 - 20x5 + 0.5x6 - 6x7 with three rows.
  auto construir = [](TSimplex& s) {
    cargar(s, {{{-0.25, 8, 1, -9}, 0}, {{-0.5, 12, 0.5, -3}, 0}, {{0, 0, -1, 0}, 1}, {{0.75, -20, 0.5, -6}, 0}});
  };
  TSimplex sinRegla(4, 5);
  construir(sinRegla);
  sinRegla.umbralDegenerados = 1 << 30;
  sinRegla.maxIteraciones = 500;
  EXPECT_EQ(sinRegla.Solucionar(), TSimplex::kLimiteIteraciones);
  EXPECT_EQ(sinRegla.mensajeDeError, "Se alcanzó el límite de iteraciones del simplex sin encontrar la solución");

  TSimplex conRegla(4, 5);
  construir(conRegla);
  ASSERT_EQ(conRegla.Solucionar(), 0);
  EXPECT_NEAR(conRegla.valorObjetivo(), 1.25, 1e-12);
}

TEST(TSimplex, HeadersBeyondSixteenBits) {
  const int32_t n = 40000;
  {
    // many columns: only the last one counts
    TSimplex s(2, n + 1);
    s.ponerElemento(1, n, -1);
    s.ponerElemento(1, n + 1, 5);
    s.ponerElemento(2, n, 1);
    ASSERT_EQ(s.Solucionar(), 0);
    EXPECT_DOUBLE_EQ(s.valorVariable(n), 5.0);
    EXPECT_EQ(s.pos_x[n], -1);
    EXPECT_EQ(s.pos_y[1], -n);
  }
  {
    // many rows: x <= n + 1 - i, the last row binds
    TSimplex s(n + 1, 2);
    for (int32_t i = 1; i <= n; ++i) {
      s.ponerElemento(i, 1, -1);
      s.ponerElemento(i, 2, n + 1 - i);
    }
    s.ponerElemento(n + 1, 1, 1);
    ASSERT_EQ(s.Solucionar(), 0);
    EXPECT_DOUBLE_EQ(s.valorVariable(1), 1.0);
    EXPECT_DOUBLE_EQ(s.multiplicadorRestriccion(n), -1.0);
    EXPECT_EQ(s.left[n], -1);
  }
  EXPECT_THROW(TSimplex(TSimplex::maxDimension + 1, 2), std::length_error);
}

TEST(TSimplex, ResetReusesMemoryAndCloneIsIndependent) {
  TSimplex s(2, 3);
  cargar(s, {{{-1, -1}, 4}, {{1, 2}, 0}});
  ASSERT_EQ(s.Solucionar(), 0);
  EXPECT_DOUBLE_EQ(s.valorObjetivo(), 8.0);

  const double* fila1 = s.fila(1).data();
  s.reiniciarTablero();
  EXPECT_EQ(s.fila(1).data(), fila1);
  EXPECT_EQ(s.mensajeDeError, "???");
  EXPECT_EQ(s.cnt_llamadasSolucionar, 1);
  EXPECT_EQ(s.cnt_iteraciones, 0);
  for (int32_t j = 1; j <= 2; ++j) EXPECT_EQ(s.top[j], -j);
  EXPECT_EQ(s.leerElemento(1, 3), 0.0);

  cargar(s, {{{-1, -1}, 4}, {{2, 1}, 0}});
  s.set_cotaSuperior(2, 1);
  TSimplex c(s);
  EXPECT_EQ(c.violacionesPermitidas.get(), s.violacionesPermitidas.get());
  EXPECT_EQ(c.cnt_llamadasSolucionar, 0);
  EXPECT_EQ(c.mensajeDeError, "");
  ASSERT_EQ(c.Solucionar(), 0);
  EXPECT_DOUBLE_EQ(c.valorObjetivo(), 8.0);
  EXPECT_EQ(s.top[1], -1);  // the source is untouched
  EXPECT_EQ(s.leerElemento(1, 3), 4.0);
  ASSERT_EQ(s.Solucionar(), 0);
  EXPECT_DOUBLE_EQ(s.valorObjetivo(), 8.0);
  EXPECT_EQ(s.cnt_llamadasSolucionar, 2);
}

TEST(TSimplex, IntegerMarksAreAbstract) {
  TSimplex s(2, 2);
  auto mensaje = [](auto&& f) {
    try {
      f();
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(mensaje([&] { s.set_entera(1, 1, 1); }), "TSimplex.set_entera ES ABSTRACTA, NO DEBE LLAMARLA");
  EXPECT_EQ(mensaje([&] { s.set_EnteraConAcople(1, 1, 1, 1, 1); }),
            "TSimplex.set_EnteraConAcople ES ABSTRACTA, NO DEBE LLAMARLA");
  EXPECT_EQ(mensaje([&] { s.set_EnteraConAcoples(1, 1, 1, nullptr); }),
            "TSimplex.set_EnteraConAcoples ES ABSTRACTA, NO DEBE LLAMARLA");
}

TEST(TSimplex, DumpLayout) {
  TSimplex s(3, 3);
  cargar(s, {{{-1, 0}, 4}, {{0, 0}, 0}, {{1, 0}, 0}});
  s.set_cotaSuperior(1, 3);
  s.set_restriccionIgualdad(2);
  std::ostringstream os;
  s.volcarSistema(os);
  const std::string z = "0.00000000000000E+000";
  const std::vector<std::string> esperado = {
      "NVariables:\t2",
      "NRestricciones:\t2",
      "cnt_varfijas:\t0",
      "cnt_RestriccionesRedundantes:\t0",
      "cnt_violacionesUsadas\t0",
      "violacionesPermitidas",
      "violacionesPermitidas.Count= \t0",
      "ires\tusada\tiViolacionAUsar\tnIvars\tivars[]",
      "*****************************",
      "x: \tVar1\tVar2",
      "x_inf:\t" + z + "\t" + z,
      "x_sup:\t3.00000000000000E+000\t" + z,
      "flg_x:\t1\t0",
      "flg_y:\t0\t2",
      "top:\t-1\t-2",
      "left:\t1\t2",
      "----------------------",
      "sistema --------------",
      "......................",
      "-\tVar1\tVar2\tti",
      "Res1\t-1.00000000000000E+000\t" + z + "\t4.00000000000000E+000\t>=0\t\t1",
      "Res2\t" + z + "\t" + z + "\t" + z + "\t= 0\t\t2",
      "max:\t1.00000000000000E+000\t" + z + "\t" + z,
      "",
      "\t1\t2\t3",
  };
  EXPECT_EQ(lineas(os.str()), esperado);
}

TEST(TSimplex, DumpOfSolvedProblemWithNamesAndFile) {
  // max x1 + x2 ; 4 - x1 - x2 >= 0 ; x1 <= 3 ; x2 <= 5: x1 flips to 3, x2 enters row 1
  TSimplex s(2, 3, [](std::string& n, int32_t j) { n = "P" + std::to_string(j); },
             [](std::string& n, int32_t i) { n = "Nodo" + std::to_string(i); });
  cargar(s, {{{-1, -1}, 4}, {{1, 1}, 0}});
  s.set_cotaSuperior(1, 3);
  s.set_cotaSuperior(2, 5);
  ASSERT_EQ(s.Solucionar(), 0);
  const auto dir = CarpetaDePruebas() / ("lp_dump_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto archivo = (dir / "DESPACHOINFACTIBLE.XLT").string();
  s.volcarSistemaArchivo(archivo, "paso 7");
  std::ifstream f(archivo);
  std::stringstream ss;
  ss << f.rdbuf();
  const auto l = lineas(ss.str());
  std::filesystem::remove_all(dir);
  ASSERT_GE(l.size(), 24u);
  EXPECT_EQ(l[0], "InfoAdicional: paso 7");
  EXPECT_EQ(l[10], "x: \tP1\tP2");
  EXPECT_EQ(l[20], "-\tP1\tNodo1\tti");
  EXPECT_EQ(l[21].substr(0, 3), "P2\t");
  EXPECT_NE(l[21].find("\t>= 0\t <= 5.000\t1"), std::string::npos) << l[21];
  EXPECT_EQ(l[21].size() - l[21].rfind("\t>= 0\t <= 5.000\t1"), std::string("\t>= 0\t <= 5.000\t1").size());
}

TEST(TSimplex, DumpUpperBoundTextKeepsTenSignificantDigits) {
  // max x1 + x2 ; 4k - x1 - x2 >= 0 ; x1 <= 3k ; x2 <= 5k: x2 ends in row 1 with its bound shown
  struct Caso {
    double k;
    const char* cola;
  };
  for (const Caso c : {Caso{1, "\t>= 0\t <= 5.000\t1"}, Caso{0.1, "\t>= 0\t <= 0.500\t1"},
                       Caso{1e12, "\t>= 0\t <= 5.000000000E+012\t1"}}) {
    TSimplex s(2, 3);
    cargar(s, {{{-1, -1}, 4 * c.k}, {{1, 1}, 0}});
    s.set_cotaSuperior(1, 3 * c.k);
    s.set_cotaSuperior(2, 5 * c.k);
    ASSERT_EQ(s.Solucionar(), 0);
    std::ostringstream os;
    s.volcarSistema(os);
    const auto l = lineas(os.str());
    ASSERT_GE(l.size(), 21u);
    const std::string cola = c.cola;
    ASSERT_GE(l[20].size(), cola.size());
    EXPECT_EQ(l[20].substr(l[20].size() - cola.size()), cola) << l[20];
  }
}

TEST(TSimplex, CheckedAgainstTheProblemAsGiven) {
  // max x2 ; 1 - x1 - 1e-12 x2 >= 0: the column's entry is below the pivot tolerance, so the
  // first solve reports an unbounded direction that the row as given does not allow; the scaled
  // copy finds the optimum x2 = 1e12
  TSimplex u(2, 3);
  cargar(u, {{{-1, -1e-12}, 1}, {{0, 1}, 0}});
  ASSERT_EQ(u.Solucionar(), 0);
  EXPECT_EQ(u.cnt_reintentos, 1);
  EXPECT_NEAR(u.valorVariable(2), 1e12, 1e-3);
  EXPECT_NEAR(u.valorObjetivo(), 1e12, 1e-3);
  EXPECT_NEAR(u.multiplicadorRestriccion(1), -1e12, 1e-3);
  EXPECT_EQ(u.mensajeDeError, "???");
  EXPECT_EQ(u.verificar(0), "");

  // a true unbounded ray passes its check
  TSimplex r(2, 3);
  cargar(r, {{{1, -1}, 0}, {{0, 1}, 0}});  // x1 - x2 >= 0, max x2
  EXPECT_EQ(r.Solucionar(), -21);
  EXPECT_EQ(r.cnt_reintentos, 0);

  // a solved tableau whose constant is then spoiled fails its check
  TSimplex s(3, 3);
  cargar(s, {{{-1, -1}, 4}, {{-1, 0}, 3}, {{2, 1}, 0}});
  ASSERT_EQ(s.Solucionar(), 0);
  ASSERT_EQ(s.verificar(0), "");
  ASSERT_LT(s.pos_x[1], 0);
  s.ponerElemento(-s.pos_x[1], 3, s.leerElemento(-s.pos_x[1], 3) + 0.5);  // x1 moved by 0.5
  EXPECT_FALSE(s.verificar(0).empty());
}

TEST(TSimplex, InfeasibilityIsProvedOrTheAnswerRefused) {
  // max x2 ; 1 - x1 - e x2 >= 0 ; 5 + x1 + x2 >= 0. No scaling brings e x2 near the others, so at
  // e = 1e-30 every path reports an unbounded ray that the first row forbids: the failure names
  // the row and its violation; at e = 1e-20 the scaled copy still finds x2 = 1e20
  for (const double e : {1e-30, 1e-20}) {
    TSimplex s(3, 3);
    cargar(s, {{{-1, -e}, 1}, {{1, 1}, 5}, {{0, 1}, 0}});
    const int32_t r = s.Solucionar();
    EXPECT_EQ(s.cnt_reintentos, 1) << e;
    if (e < 1e-25) {
      EXPECT_EQ(r, TSimplex::kNoVerificada);
      EXPECT_EQ(s.mensajeDeError, "RESULTADO NO VERIFICADO - la dirección no acotada viola la restricción Res1 en 1e-30");
    } else {
      ASSERT_EQ(r, 0);
      EXPECT_NEAR(s.valorVariable(2), 1 / e, 1e-6 / e);
    }
  }

  // x1 + x2 <= 1 and x1 + (1 - d) x2 >= 1 - d/2, max x2: the optimum x1 = x2 = 1/2 has prices of
  // 1/d, and its answer passes the check
  TSimplex b(3, 3);
  const double d = 1e-5;
  cargar(b, {{{-1, -1}, 1}, {{1, 1 - d}, -(1 - d / 2)}, {{0, 1}, 0}});
  ASSERT_EQ(b.Solucionar(), 0);
  EXPECT_NEAR(b.valorVariable(2), 0.5, 1e-9);
  EXPECT_NEAR(b.multiplicadorRestriccion(2), -1 / d, 1e-3 / d);

  // an infeasibility with its proof keeps its result and message, with no second solve
  TSimplex f(3, 2);
  cargar(f, {{{1}, -1}, {{-1}, 0.5}, {{0}, 0}});
  EXPECT_EQ(f.Solucionar(), -10);
  EXPECT_EQ(f.cnt_reintentos, 0);
  EXPECT_EQ(f.mensajeDeError, "PROBLEMA INFACTIBLE - Buscando factibilidad");
}

// A kept basis with a variable at its upper bound (complemented): a warm solve from it is taken when
// its answer passes the check; a wrong answer is refused, and the problem is solved again from the
// tableau exactly as loaded, with nothing of the warm start left (no retry on the scaled copy).
TEST(TSimplex, RespuestaTibiaVerificadaYVueltaAlTableroCargado) {
  // max 3x + 2y + 0.5z + 5w ; 4 - x - y - z - w >= 0 ; 6.5 - 2x - y >= 0 ; w <= 1
  const std::vector<Fila> filas{{{-1, -1, -1, -1}, 4}, {{-2, -1, 0, 0}, 6.5}, {{3, 2, 0.5, 5}, 0}};
  auto preparar = [&](TSimplex& s) {
    cargar(s, filas);
    s.set_cotaSuperior(4, 1);
  };
  TSimplex frio(3, 5);
  preparar(frio);
  ASSERT_EQ(frio.Solucionar(), 0);
  ASSERT_NEAR(frio.valorObjetivo(), 14.0, 1e-12);
  TBaseSimplex base;
  ASSERT_TRUE(frio.guardarBase(base));
  ASSERT_EQ(base.complementadas, (std::vector<int32_t>{4}));

  TSimplex tibio(3, 5);
  preparar(tibio);
  tibio.baseInicial = &base;
  ASSERT_EQ(tibio.Solucionar(), 0);
  EXPECT_EQ(tibio.cnt_tibios, 1);
  EXPECT_EQ(tibio.cnt_tibiosFallidos, 0);
  EXPECT_NEAR(tibio.valorObjetivo(), 14.0, 1e-12);

  TSimplexTibioErrado errado(3, 5);
  preparar(errado);
  errado.baseInicial = &base;
  ASSERT_EQ(errado.Solucionar(), 0);
  EXPECT_EQ(errado.errados, 1);
  EXPECT_EQ(errado.cnt_tibiosFallidos, 1);
  EXPECT_EQ(errado.cnt_reintentos, 0);
  EXPECT_EQ(errado.valorObjetivo(), frio.valorObjetivo());
  for (int32_t j = 1; j <= 4; ++j) EXPECT_EQ(errado.valorVariable(j), frio.valorVariable(j)) << j;
  EXPECT_EQ(errado.mensajeDeError, frio.mensajeDeError);
}
