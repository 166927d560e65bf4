// The load flow solved: the IEEE 14-bus network from a flat start against its published solution,
// a two-bus case against its closed-form solution, and every Jacobian term against finite
// differences of the residuals.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "loadflow/uflucar.h"
#include "tests/loadflow/flucar_prueba.h"

namespace {

struct TSolucionPublicada {
  int bus;
  double vm, va;
};

std::vector<TSolucionPublicada> leerSolucion() {
  std::ifstream f(FixtureFlucar("ieee14_solucion.csv"));
  std::string l;
  std::getline(f, l);
  std::vector<TSolucionPublicada> r;
  while (std::getline(f, l)) {
    if (l.empty()) continue;
    TSolucionPublicada s{};
    char c;
    std::istringstream is(l);
    is >> s.bus >> c >> s.vm >> c >> s.va;
    r.push_back(s);
  }
  return r;
}

TEST(Flucar, IEEE14DesdeArranquePlanoConvergeALaSolucionPublicada) {
  TFlucar flucar(FixtureFlucar("ieee14_plano.raw"));
  flucar.PrepararProblema();
  ASSERT_TRUE(flucar.Resolver(1e-8, 20)) << flucar.MensajeNoConvergencia();
  EXPECT_LE(flucar.Iteraciones(), 6);
  EXPECT_LT(flucar.Error(), 1e-8);
  const auto sol = leerSolucion();
  ASSERT_EQ(sol.size(), 14u);
  for (const auto& s : sol) {
    const TRaw_Bus* b = flucar.BuscarBarra(s.bus);
    ASSERT_NE(b, nullptr);
    EXPECT_NEAR(b->VM, s.vm, 0.002) << "barra " << s.bus;
    EXPECT_NEAR(b->VA, s.va, 0.05) << "barra " << s.bus;
  }
  // The slack's generation: the published 232.4 MW, on SBASE.
  const TRaw_Bus* slack = flucar.Slack();
  ASSERT_NE(slack, nullptr);
  const int32_t N = flucar.Sala().nBarrasActivas;
  EXPECT_NEAR(flucar.Problema().x[N + slack->IndiceMY()].real() * 100.0, 232.4, 0.5);
}

TEST(Flucar, IEEE14DesdeLaSolucionPublicadaConvergeEnPocosPasos) {
  TFlucar flucar(FixtureFlucar("ieee14.raw"));
  flucar.PrepararProblema();
  ASSERT_TRUE(flucar.Resolver());
  EXPECT_LE(flucar.Iteraciones(), 4);
}

// Slack V1 = 1 at angle 0, line z = r + jx, load S at bus 2. Closed form: with V2 = v e^{j d},
// S2 = -S = V2 conj((V2 - V1) / z). Solved here by a scalar fixed point to machine precision.
TEST(Flucar, DosBarrasDaLaSolucionDeLibro) {
  const double R = 0.02, X = 0.08, PL = 80.0, QL = 30.0, sb = 100.0;
  std::string raw = " 0, 100.0, 33\nDOS BARRAS\n\n"
                    "1,'A', 138.0,3,1,1,1,1.0,0.0\n"
                    "2,'B', 138.0,1,1,1,1,1.0,0.0\n0 / END BUS\n"
                    "2,'1 ',1,1,1,80.0,30.0,0,0,0,0,1,1\n0 / END LOAD\n0 / END FIXED SHUNT\n"
                    "1,'1 ',0,0,999,-999,1.0,0,100,0,1,0,0,1,1,100,999,-999,1,1\n0 / END GEN\n";
  raw += ColaRev33("1,2,'1 ',0.02,0.08,0.0,0,0,0,0,0,0,0,1,1,0,1,1\n");
  TFlucar flucar(LeerSalaDeTexto(raw));
  flucar.PrepararProblema();
  ASSERT_TRUE(flucar.Resolver(1e-13, 20)) << flucar.MensajeNoConvergencia();
  // The textbook solution: V2 = V1 - z conj(S2 / V2) iterated to its fixed point.
  const std::complex<double> z(R, X), V1(1.0, 0.0), S(-PL / sb, -QL / sb);
  std::complex<double> V2(1.0, 0.0);
  for (int k = 0; k < 200; ++k) V2 = V1 + z * std::conj(S / V2);
  const TRaw_Bus* b2 = flucar.BuscarBarra(2);
  EXPECT_NEAR(b2->VM, std::abs(V2), 1e-10);
  EXPECT_NEAR(b2->VA, std::arg(V2) * 180.0 / std::numbers::pi, 1e-10 * 180.0 / std::numbers::pi);
  // The residual of bus 2 vanishes: V2 conj(Y21 V1 + Y22 V2) equals its scheduled S2.
  const TSistema& Y = *flucar.Sala().MY;
  const std::complex<double> v2 = std::polar(b2->VM, b2->VA * std::numbers::pi / 180.0);
  const std::complex<double> s2 = v2 * std::conj(Y.Coef(2, 1) * V1 + Y.Coef(2, 2) * v2);
  EXPECT_NEAR(s2.real(), -0.8, 1e-10);
  EXPECT_NEAR(s2.imag(), -0.3, 1e-10);
}

// Every entry of the real Jacobian (both parts of every complex equation, every free unknown)
// against central differences of the residuals, at a point away from the solution.
TEST(Flucar, CadaTerminoDelJacobianoCoincideConDiferenciasFinitas) {
  TFlucar flucar(FixtureFlucar("ieee14_plano.raw"));
  flucar.PrepararProblema();
  TProblema& p = flucar.Problema().Real();
  p.PrepararLibres();
  const size_t m = static_cast<size_t>(p.m());
  std::vector<double> X(m);
  for (size_t k = 0; k < m; ++k) X[k] = p.x[p.Libres()[k]];
  // Move off the flat start so that every term is exercised.
  for (size_t k = 0; k < m; ++k) X[k] += 0.01 * std::sin(static_cast<double>(k) + 1.0);
  std::vector<double> J(m * m), F0(m);
  p.AsignarLibres(X);
  p.CalcularResiduos(F0);
  p.CalcularJacobiano(J);
  EXPECT_LT(CompararJacobianoConDiferencias(p, X, J), 1e-5);
}

}  // namespace

#include "tests/loadflow/red_generada.h"

namespace {
TEST(Flucar, RedGeneradaDeTrescientasBarrasConverge) {
  TFlucar f(LeerSalaDeTexto(RedGenerada(300)));
  f.PrepararProblema();
  ASSERT_TRUE(f.Resolver()) << f.MensajeNoConvergencia();
  EXPECT_LE(f.Iteraciones(), 8);
  EXPECT_EQ(f.Sala().nBarrasActivas, 300);
  EXPECT_EQ(f.NZonas(), 6);
}
}  // namespace
