// Tap regulation of two-winding transformers (conTaps on): the regulated bus held at its VM by a
// free tap, the solved ratio in the flows, every derivative against central differences at a tap
// other than 1, and the transformers CargarTaps refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <sstream>

#include "loadflow/uflucar.h"
#include "loadflow/utextoflucar.h"
#include "tests/loadflow/flucar_prueba.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Slack bus 1 at 1.0 pu; bus 2 carries a load of 50 + j20 MW and is fed only by a transformer
// 2-1 (z = 0.01 + j0.1) whose tap holds bus 2 at 1.03 pu.
// ramas: lines beside the transformer (one keeps the two buses together when it is out of service).
std::string dosBarrasConTap(int cod1 = 1, const std::string& ramas = "") {
  std::string raw = " 0, 100.0, 33\nTAP\n\n"
                    "1,'A', 150.0,3,1,1,1,1.0,0.0\n"
                    "2,'B', 150.0,1,1,1,1,1.03,0.0\n0 / BUS\n"
                    "2,'1 ',1,1,1,50.0,20.0,0,0,0,0,1,1\n0 / LOAD\n0 / FS\n"
                    "1,'1 ',0,0,999,-999,1.0,0,100,0,1,0,0,1,1,100,999,-999,1,1\n0 / GEN\n";
  return raw + ColaRev33(ramas, "2,1,0,'1 ',1,1,1,0,0,2,'T21',1,1,1\n0.01,0.1,100\n1.0,0,0,0,0,0," +
                                 std::to_string(cod1) + ",0,1.1,0.9,1.1,0.9,33,0,0,0\n1.0,0\n");
}

// The two-bus case by hand: the transformer's current at bus 2 is y t (t V2 - V1), so E = t V2
// solves the plain two-bus problem E = V1 + z conj(S2 / E), and t = |E| / 1.03.
TEST(Taps, DosBarrasDaLaSolucionDeLibro) {
  auto sala = LeerSalaDeTexto(dosBarrasConTap());
  std::vector<std::string> traza;
  sala->traza = [&](const std::string& l) { traza.push_back(l); };
  TFlucar f(std::move(sala));
  f.Sala().conTaps = true;
  f.PrepararProblema();
  ASSERT_TRUE(f.Resolver(1e-13, 20)) << f.MensajeNoConvergencia();
  const TComplejo z(0.01, 0.1), V1(1.0, 0.0), S2(-0.5, -0.2);
  TComplejo E(1.0, 0.0);
  for (int k = 0; k < 200; ++k) E = V1 + z * std::conj(S2 / E);
  const double t = std::abs(E) / 1.03;
  const TRaw_Bus* b2 = f.BuscarBarra(2);
  EXPECT_EQ(b2->IDE, 2);
  EXPECT_NEAR(b2->VM, 1.03, 1e-12);
  EXPECT_NEAR(b2->VA, std::arg(E) * 180.0 / kPi, 1e-9);
  const TRaw_TransformerAdjust* tr = f.Sala().trafos[0];
  EXPECT_NEAR(tr->razonResuelta, 1.0 / t, 1e-10);
  // The flows at the solved ratio: the load leaves bus 2, the slack sends it plus the losses.
  const TFlujoElemento fl = f.Sala().Flujo(tr->ModeloFlujo(), tr);
  EXPECT_NEAR(std::abs(fl.Sij - S2), 0.0, 1e-10);
  const TComplejo I1 = (V1 - E) / z;
  EXPECT_NEAR(std::abs(fl.Sji - V1 * std::conj(I1)), 0.0, 1e-10);
  EXPECT_NEAR(std::abs(fl.perdidas - z * std::norm(I1)), 0.0, 1e-10);
  EXPECT_NE(f.TextoFlujos().find("-50.00\t"), std::string::npos);
  EXPECT_NE(std::find(traza.begin(), traza.end(), "ESTO ES EL FIN DE CARGAR LOS REGULADORES   reg: 1"), traza.end());
  EXPECT_NE(std::find(traza.begin(), traza.end(), "Numero de reguladores 1"), traza.end());
  EXPECT_NE(std::find(traza.begin(), traza.end(), "tm= " + rFlucar(1.0 / t, 4, 4) + " < 0.0000"), traza.end());
  // A second solve keeps the one regulator.
  f.PrepararProblema();
  ASSERT_TRUE(f.Resolver(1e-13, 20));
  EXPECT_EQ(f.Sala().barrasReguladas.Cantidad(), 1);
  EXPECT_NEAR(f.Sala().trafos[0]->razonResuelta, 1.0 / t, 1e-10);
  // Solved again without taps, its flows go back to the stamped ratio 1.
  f.Sala().conTaps = false;
  f.PrepararProblema();
  f.Resolver(1e-12, 20);
  EXPECT_EQ(f.Sala().trafos[0]->razonResuelta, 0.0);
}

TEST(Taps, SinConTapsOSinCOD1ElTransformadorQuedaEnRelacionUno) {
  for (int cod1 : {0, 1}) {
    TFlucar f(LeerSalaDeTexto(dosBarrasConTap(cod1)));
    f.Sala().conTaps = cod1 == 0;
    f.PrepararProblema();
    ASSERT_TRUE(f.Resolver(1e-12, 20));
    EXPECT_EQ(f.BuscarBarra(2)->IDE, 1);
    EXPECT_EQ(f.Sala().barrasReguladas.Cantidad(), 0);
    EXPECT_EQ(f.Sala().trafos[0]->razonResuelta, 0.0);
    EXPECT_GT(std::abs(f.BuscarBarra(2)->VM - 1.03), 0.01);
  }
}

// The 14-bus network with transformer 4-7 regulating bus 4.
std::unique_ptr<TSalaFlucar> ieee14ConTap() {
  std::ifstream in(FixtureFlucar("ieee14_plano.raw"), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string t = ss.str();
  const std::string linea = " 0.97800,   0.000,   0.000,   0.00,   0.00,   0.00, 0,";
  const size_t p = t.find(linea);
  EXPECT_NE(p, std::string::npos);
  t.replace(p, linea.size(), " 0.97800,   0.000,   0.000,   0.00,   0.00,   0.00, 1,");
  auto s = LeerSalaDeTexto(t);
  s->conTaps = true;
  return s;
}

// Every entry of the real Jacobian (both parts of every bus equation, every free unknown, the tap
// at 1.07) against central differences; the sparse columns hold the same values.
TEST(Taps, CadaDerivadaCoincideConDiferenciasCentralesConTapDistintoDeUno) {
  TFlucar f(ieee14ConTap());
  f.Sala().conTaps = true;
  f.PrepararProblema();
  const int32_t N = f.Sala().nBarrasActivas;
  ASSERT_EQ(f.Sala().barrasReguladas.Cantidad(), 1);
  TProblema& p = f.Problema().Real();
  p.PrepararLibres();
  const size_t m = static_cast<size_t>(p.m());
  std::vector<double> X(m);
  const int32_t realTap = 2 * (2 * N + 4) - 1;  // the tap modulus of bus 4
  size_t kTap = m;
  for (size_t k = 0; k < m; ++k) {
    X[k] = p.x[p.Libres()[k]] + 0.01 * std::sin(static_cast<double>(k) + 1.0);
    if (p.Libres()[k] == realTap) kTap = k;
  }
  ASSERT_LT(kTap, m);
  X[kTap] = 1.07;
  std::vector<double> J(m * m);
  p.AsignarLibres(X);
  p.CalcularJacobiano(J);
  TMatrizCSC D;
  ASSERT_TRUE(p.CalcularJacobianoDisperso(D));
  std::vector<double> desdeDispersa(m * m, 0.0);
  const std::vector<int32_t>& columna = p.ColumnasDispersas();
  for (int32_t c = 0; c < D.n; ++c) {
    const size_t libre = columna.empty() ? static_cast<size_t>(c) : static_cast<size_t>(columna[static_cast<size_t>(c)]);
    for (int32_t q = D.inicio[static_cast<size_t>(c)]; q < D.inicio[static_cast<size_t>(c) + 1]; ++q)
      desdeDispersa[static_cast<size_t>(D.filas[static_cast<size_t>(q)]) * m + libre] = D.valores[static_cast<size_t>(q)];
  }
  EXPECT_EQ(desdeDispersa, J);
  const double h = 1e-6;
  CompararJacobianoConDiferencias(p, X, J, h);
  // The tap-angle derivative (a fixed part, so outside the Jacobian) against central differences.
  TContextoFlucar& c = f.Sala().ecuaciones.contexto;
  TVectComplex x = f.Problema().x;
  for (int32_t i : {4, 7, 9}) {
    const TComplejo t = std::polar(1.07, 0.02);
    auto F = [&](double a) {
      TVectComplex y = x;
      y[2 * N + 4] = std::polar(1.07, a);
      return EcuacionBarra(c, i, y);
    };
    x[2 * N + 4] = t;
    const TComplejo fd = (F(0.02 + h) - F(0.02 - h)) / (2 * h);
    EXPECT_NEAR(std::abs(DerivadaAnguloTap(c, i, 4, x) - fd), 0.0, 1e-6) << i;
  }
}

// Solved with the tap: bus 4 held at its VM, the tap inside its bounds, and the flows at the
// solved ratio balance bus 7 (which the ratio-1 model does not).
TEST(Taps, IEEE14ConTapSostieneLaBarraYSusFlujosCierranElBalance) {
  TFlucar f(ieee14ConTap());
  f.Sala().conTaps = true;
  f.PrepararProblema();
  f.ArranquePlano();
  ASSERT_TRUE(f.Resolver(1e-10, 20)) << f.MensajeNoConvergencia();
  const TSalaFlucar& s = f.Sala();
  EXPECT_NEAR(f.BuscarBarra(4)->VM, 1.0, 1e-12);
  const TRaw_TransformerAdjust* t47 = s.trafos[0];
  ASSERT_EQ(t47->I, 4);
  ASSERT_EQ(t47->J, 7);
  ASSERT_GT(t47->razonResuelta, 0.0);
  EXPECT_GT(1.0 / t47->razonResuelta, 0.5);
  EXPECT_LT(1.0 / t47->razonResuelta, 1.5);
  TComplejo balance = s.Flujo(t47->ModeloFlujo(), t47).Sji, balanceUno = s.Flujo(t47->Modelo(), t47).Sji;
  for (const TRaw_Branch* r : s.ramas) {
    if (r->I == 7) balance += s.Flujo(r->Modelo(), r).Sij;
    if (r->I == 7) balanceUno += s.Flujo(r->Modelo(), r).Sij;
  }
  EXPECT_NEAR(std::abs(balance), 0.0, 1e-9);  // bus 7 has no injection
  EXPECT_GT(std::abs(balanceUno), 1e-3);
}

TEST(Taps, RechazosDeCargarTaps) {
  struct Caso {
    std::function<void(TSalaFlucar&)> cambiar;
    std::string mensaje;
  };
  const Caso casos[] = {
      {[](TSalaFlucar& s) { s.trafos[0]->STAT = 5; }, "CargarTaps() ... ata.STAT: 5; TrafoAdjust:'T21'"},
      {[](TSalaFlucar& s) { s.trafos[0]->STAT = 2; },
       "CargarTaps Only winding 2 out of service SIN IMPLEMENTAR; TrafoAdjust:'T21'"},
      {[](TSalaFlucar& s) { s.trafos[0]->STAT = 3; },
       "CargarTaps Only winding 3 out of service SIN IMPLEMENTAR; TrafoAdjust:'T21'"},
      {[](TSalaFlucar& s) { s.trafos[0]->STAT = 4; },
       "CargarTaps Only winding 1 out of service SIN IMPLEMENTAR; TrafoAdjust:'T21'"},
      {[](TSalaFlucar& s) { s.trafos[0]->K = 1; },
       "CargarTaps() ..Trafo de 3 bobinados ... el regulador de tab puede estar en los 3 bobinados; TrafoAdjust: 'T21'"},
      {[](TSalaFlucar& s) { s.barras[1]->tipo = 4; }, "flujoraw.cargar_taps .. alguna barra desconectada: 2, 1"},
  };
  const std::string paralela = "1,2,'2 ',0.02,0.2,0,0,0,0,0,0,0,0,1,1,0,1,1\n";
  for (const Caso& c : casos) {
    TFlucar f(LeerSalaDeTexto(dosBarrasConTap(1, paralela)));
    f.Sala().conTaps = true;
    c.cambiar(f.Sala());
    f.Sala().NumerarBarras();
    try {
      f.Sala().CargarTaps();
      ADD_FAILURE() << c.mensaje;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.mensaje);
    }
  }
  // Passed over: out of service (STAT 0), or a from-bus that is the swing bus (which stays one).
  for (int caso : {0, 1}) {
    std::string raw = dosBarrasConTap(1, paralela);
    if (caso == 1) raw.replace(raw.find("2,1,0,'1 '"), 10, "1,2,0,'1 '");
    TFlucar f(LeerSalaDeTexto(raw));
    f.Sala().conTaps = true;
    if (caso == 0) f.Sala().trafos[0]->STAT = 0;
    f.PrepararProblema();
    EXPECT_EQ(f.Sala().barrasReguladas.Cantidad(), 0) << caso;
    EXPECT_EQ(f.BuscarBarra(1)->IDE, 3) << caso;
    if (caso == 1) {
      EXPECT_TRUE(f.Resolver(1e-12, 20));
    }
  }
}

}  // namespace

namespace {

// A revision-26 file: bus, load, generator, branch and adjustment lines, one zone.
std::string raw26(const std::string& barras, const std::string& cargas, const std::string& gens,
                  const std::string& ramas, const std::string& ajustes) {
  return " 0, 100.0, 26\nREV 26\n\n" + barras + "0 / BUS\n" + cargas + "0 / LOAD\n" + gens + "0 / GEN\n" + ramas +
         "0 / BRANCH\n" + ajustes + "0 / TRANSFORMER ADJUSTMENT\n0 / AREA\n0 / 2TDC\n0 / SWITCHED SHUNT\n0 / IMP\n"
         "0 / MTDC\n0 / MSL\n1,'Z1'\n0 / ZONE\n0 / IAT\n0 / OWNER\n0 / FACTS\n";
}

const std::string kGen26 = "1,'1 ',0,0,999,-999,1.0,0,100,0,1,0,0,1,1,100,999,-999,1,1\n";

// A two-port of ratio a on the from side, written out here: I_i = (y/a^2 + jB/2) V_i - (y/a) V_j,
// I_j = -(y/a) V_i + (y + jB/2) V_j.
struct TRamaPrueba {
  int i, j;
  TComplejo z;
  double B, a;
};

// The injections S_k = V_k conj(sum of the currents leaving k) of every bus (0-based).
std::vector<TComplejo> inyecciones(const std::vector<TRamaPrueba>& ramas, const std::vector<TComplejo>& V) {
  std::vector<TComplejo> I(V.size());
  for (const TRamaPrueba& r : ramas) {
    const TComplejo y = 1.0 / r.z, c(0.0, r.B / 2.0);
    I[r.i] += (y / (r.a * r.a) + c) * V[r.i] - y / r.a * V[r.j];
    I[r.j] += -y / r.a * V[r.i] + (y + c) * V[r.j];
  }
  std::vector<TComplejo> S(V.size());
  for (size_t k = 0; k < V.size(); ++k) S[k] = V[k] * std::conj(I[k]);
  return S;
}

// The test's own Newton (Jacobian by differences) on unknowns u; residuos(u) gives as many values.
void newtonDePrueba(std::vector<double>& u, const std::function<std::vector<double>(const std::vector<double>&)>& residuos) {
  const size_t n = u.size();
  for (int it = 0; it < 50; ++it) {
    std::vector<double> F = residuos(u);
    double e = 0;
    for (double v : F) e = std::max(e, std::fabs(v));
    if (e < 1e-14) return;
    std::vector<std::vector<double>> A(n, std::vector<double>(n + 1));
    for (size_t k = 0; k < n; ++k) {
      std::vector<double> up = u, um = u;
      up[k] += 1e-7;
      um[k] -= 1e-7;
      const std::vector<double> Fp = residuos(up), Fm = residuos(um);
      for (size_t i = 0; i < n; ++i) A[i][k] = (Fp[i] - Fm[i]) / 2e-7;
    }
    for (size_t i = 0; i < n; ++i) A[i][n] = F[i];
    for (size_t c = 0; c < n; ++c) {
      size_t p = c;
      for (size_t r = c + 1; r < n; ++r)
        if (std::fabs(A[r][c]) > std::fabs(A[p][c])) p = r;
      std::swap(A[c], A[p]);
      for (size_t r = 0; r < n; ++r) {
        if (r == c) continue;
        const double f = A[r][c] / A[c][c];
        for (size_t k = c; k <= n; ++k) A[r][k] -= f * A[c][k];
      }
    }
    for (size_t k = 0; k < n; ++k) u[k] -= A[k][n] / A[k][k];
  }
  ADD_FAILURE() << "la Newton de la prueba no convergió";
}

TComplejo tension(const TRaw_Bus* b) { return std::polar(b->VM, b->VA * kPi / 180.0); }

// Sum over the solved case's branches and transformers of the power leaving each active bus.
std::map<int32_t, TComplejo> flujosPorBarra(const TSalaFlucar& s) {
  std::map<int32_t, TComplejo> m;
  for (const TRaw_Branch* r : s.ramas) {
    const TFlujoElemento f = s.Flujo(r->Modelo(), r);
    m[static_cast<const TRaw_Bus*>(r->barraI)->I] += f.Sij;
    m[static_cast<const TRaw_Bus*>(r->barraJ)->I] += f.Sji;
  }
  for (const TRaw_TransformerAdjust* t : s.trafos) {
    if (!t->ConImpedancia()) continue;
    const TFlujoElemento f = s.Flujo(t->ModeloFlujo(), t);
    m[static_cast<const TRaw_Bus*>(t->barraI)->I] += f.Sij;
    m[static_cast<const TRaw_Bus*>(t->barraJ)->I] += f.Sji;
  }
  return m;
}

// Revision 26, two buses: the branch 2-1 named by the adjustment record holds bus 2 at 1.03 pu.
// Its file RATIO (1.05, 0.95) is only a start: the solved ratio, the branch's RATIO afterwards and
// its flows are those of the hand solution for any of them.
TEST(Taps, Revision26DosBarrasLaRamaAjustadaTomaLaRazonResuelta) {
  const TComplejo z(0.01, 0.1), V1(1.0, 0.0), S2(-0.5, -0.2);
  TComplejo E(1.0, 0.0);
  for (int k = 0; k < 200; ++k) E = V1 + z * std::conj(S2 / E);
  const double razon = 1.03 / std::abs(E);  // RATIO = 1 / t with E = t V2
  for (const std::string archivo : {"1.05", "0.95"}) {
    TFlucar f(LeerSalaDeTexto(raw26("1,'A', 150.0,3,0,0,1,1,1.0,0.0,1\n2,'B', 150.0,1,0,0,1,1,1.03,0.0,1\n",
                                    "2,'1 ',1,1,1,50.0,20.0,0,0,0,0,1\n", kGen26,
                                    "2,1,'1 ',0.01,0.1,0,0,0,0," + archivo + ",0,0,0,0,0,1,0,1,1\n",
                                    "2,1,'1 ',2,1.1,0.9,1.03,1.03,0.00625,0,1,0,0\n")));
    f.Sala().conTaps = true;
    f.PrepararProblema();
    ASSERT_TRUE(f.Resolver(1e-13, 20)) << f.MensajeNoConvergencia();
    const TSalaFlucar& s = f.Sala();
    EXPECT_NEAR(f.BuscarBarra(2)->VM, 1.03, 1e-12) << archivo;
    EXPECT_NEAR(f.BuscarBarra(2)->VA, std::arg(E) * 180.0 / kPi, 1e-9) << archivo;
    EXPECT_NEAR(s.ramas[0]->RATIO, razon, 1e-10) << archivo;
    const TFlujoElemento fl = s.Flujo(s.ramas[0]->Modelo(), s.ramas[0]);
    EXPECT_LT(std::abs(fl.Sij - S2), 1e-10) << archivo;
    EXPECT_LT(std::abs(fl.Sji - V1 * std::conj((V1 - E) / z)), 1e-10) << archivo;
    // Solved again from there: the RATIO now written is not applied on top of the tap.
    f.PrepararProblema();
    ASSERT_TRUE(f.Resolver(1e-13, 20));
    EXPECT_NEAR(s.ramas[0]->RATIO, razon, 1e-10) << archivo;
  }
}

// Revision 26, four meshed buses (the slack at 1.0 pu, its generator's VS): branch 4-2 regulates
// bus 4 to 1.0 pu, branch 4-3 (RATIO 1.02)
// leaves the same bus and keeps its ratio. Against the test's own Newton over the written two-port
// models, and every bus's flows against its injection.
TEST(Taps, Revision26MalladoContraUnaNewtonPropia) {
  const std::string barras = "1,'A', 150.0,3,0,0,1,1,1.0,0.0,1\n2,'B', 150.0,1,0,0,1,1,1.0,0.0,1\n"
                             "3,'C', 150.0,1,0,0,1,1,1.0,0.0,1\n4,'D', 150.0,1,0,0,1,1,1.0,0.0,1\n";
  const std::string cargas = "2,'1 ',1,1,1,40.0,15.0,0,0,0,0,1\n3,'1 ',1,1,1,30.0,10.0,0,0,0,0,1\n"
                             "4,'1 ',1,1,1,25.0,8.0,0,0,0,0,1\n";
  const std::string ramas = "1,2,'1 ',0.01,0.08,0.02,0,0,0,0,0,0,0,1,0,1,1\n"
                            "1,3,'1 ',0.015,0.1,0.02,0,0,0,0,0,0,0,1,0,1,1\n"
                            "2,3,'1 ',0.02,0.15,0.01,0,0,0,0,0,0,0,1,0,1,1\n"
                            "4,2,'1 ',0.005,0.06,0,0,0,0,1.04,0,0,0,0,0,1,0,1,1\n"
                            "4,3,'1 ',0.01,0.09,0,0,0,0,1.02,0,0,0,0,0,1,0,1,1\n";
  TFlucar f(LeerSalaDeTexto(raw26(barras, cargas, kGen26, ramas, "4,2,'1 ',4,1.1,0.9,1.0,1.0,0.00625,0,1,0,0\n")));
  f.Sala().conTaps = true;
  f.PrepararProblema();
  f.ArranquePlano();
  ASSERT_TRUE(f.Resolver(1e-12, 20)) << f.MensajeNoConvergencia();

  // u = theta2, V2, theta3, V3, theta4, a (V4 = 1.0).
  const std::vector<TComplejo> S = {{0, 0}, {-0.40, -0.15}, {-0.30, -0.10}, {-0.25, -0.08}};
  auto red = [](double a) {
    return std::vector<TRamaPrueba>{{0, 1, {0.01, 0.08}, 0.02, 1.0},  {0, 2, {0.015, 0.1}, 0.02, 1.0},
                                    {1, 2, {0.02, 0.15}, 0.01, 1.0}, {3, 1, {0.005, 0.06}, 0.0, a},
                                    {3, 2, {0.01, 0.09}, 0.0, 1.02}};
  };
  auto tensiones = [](const std::vector<double>& u) {
    return std::vector<TComplejo>{1.0, std::polar(u[1], u[0]), std::polar(u[3], u[2]), std::polar(1.0, u[4])};
  };
  std::vector<double> u = {0, 1, 0, 1, 0, 1};
  newtonDePrueba(u, [&](const std::vector<double>& v) {
    const std::vector<TComplejo> Sc = inyecciones(red(v[5]), tensiones(v));
    std::vector<double> F;
    for (int k = 1; k <= 3; ++k) {
      F.push_back((Sc[static_cast<size_t>(k)] - S[static_cast<size_t>(k)]).real());
      F.push_back((Sc[static_cast<size_t>(k)] - S[static_cast<size_t>(k)]).imag());
    }
    return F;
  });
  const std::vector<TComplejo> V = tensiones(u);
  const TSalaFlucar& s = f.Sala();
  for (int k = 2; k <= 4; ++k) EXPECT_LT(std::abs(tension(f.BuscarBarra(k)) - V[static_cast<size_t>(k - 1)]), 1e-9) << k;
  EXPECT_NEAR(s.ramas[3]->RATIO, u[5], 1e-9);
  EXPECT_EQ(s.ramas[4]->RATIO, 1.02);
  const std::vector<TComplejo> Sc = inyecciones(red(u[5]), V);
  for (const auto& [barra, flujo] : flujosPorBarra(s))
    EXPECT_LT(std::abs(flujo - (barra == 1 ? Sc[0] : S[static_cast<size_t>(barra - 1)])), 1e-8) << barra;
}

// A line beside the regulating transformer is not scaled by its tap: the same line cut in two at a
// bus of its own gives the same solution, and every bus balances.
TEST(Taps, LineaEnParaleloConElReguladorNoLlevaLaToma) {
  auto resolver = [](bool partida) {
    std::string raw = " 0, 100.0, 33\nPARALELO\n\n"
                      "1,'A', 150.0,3,1,1,1,1.0,0.0\n"
                      "2,'B', 150.0,1,1,1,1,1.03,0.0\n";
    if (partida) raw += "3,'C', 150.0,1,1,1,1,1.0,0.0\n";
    raw += "0 / BUS\n2,'1 ',1,1,1,50.0,20.0,0,0,0,0,1,1\n0 / LOAD\n0 / FS\n"
           "1,'1 ',0,0,999,-999,1.0,0,100,0,1,0,0,1,1,100,999,-999,1,1\n0 / GEN\n";
    const std::string lineas = partida ? "1,3,'1 ',0.01,0.1,0,0,0,0,0,0,0,0,1,1,0,1,1\n"
                                         "3,2,'1 ',0.01,0.1,0,0,0,0,0,0,0,0,1,1,0,1,1\n"
                                       : "1,2,'2 ',0.02,0.2,0,0,0,0,0,0,0,0,1,1,0,1,1\n";
    raw += ColaRev33(lineas, "2,1,0,'1 ',1,1,1,0,0,2,'T21',1,1,1\n0.01,0.1,100\n1.0,0,0,0,0,0,1,0,1.1,0.9,1.1,0.9,33,0,0,0\n1.0,0\n");
    auto f = std::make_unique<TFlucar>(LeerSalaDeTexto(raw));
    f->Sala().conTaps = true;
    f->PrepararProblema();
    EXPECT_TRUE(f->Resolver(1e-13, 20)) << f->MensajeNoConvergencia();
    return f;
  };
  const auto junta = resolver(false), partida = resolver(true);
  EXPECT_LT(std::abs(tension(junta->BuscarBarra(2)) - tension(partida->BuscarBarra(2))), 1e-8);
  EXPECT_NEAR(junta->Sala().trafos[0]->razonResuelta, partida->Sala().trafos[0]->razonResuelta, 1e-8);
  for (const auto* f : {junta.get(), partida.get()}) {
    const auto flujos = flujosPorBarra(f->Sala());
    EXPECT_LT(std::abs(flujos.at(2) - TComplejo(-0.5, -0.2)), 1e-8);
    if (flujos.count(3)) {
      EXPECT_LT(std::abs(flujos.at(3)), 1e-8);
    }
  }
}

// Regulators CargarTaps refuses, naming their line: its two buses tied, a revision-26 record with
// no branch to carry it; and a transformer of zero impedance names its buses, circuit and line.
TEST(Taps, ReguladoresSinRamaOConBarrasUnidasSeNombran) {
  const std::string barras = "1,'A', 150.0,3,0,0,1,1,1.0,0.0,1\n2,'B', 150.0,1,0,0,1,1,1.03,0.0,1\n"
                             "3,'C', 150.0,1,0,0,1,1,1.0,0.0,1\n";
  const std::string linea = "1,3,'1 ',0.01,0.1,0,0,0,0,0,0,0,0,1,0,1,1\n";
  struct Caso {
    std::string ramas, ajuste, mensaje;
  };
  const Caso casos[] = {
      {linea + "2,3,'1 ',0,0,0,0,0,0,0,0,0,0,1,0,1,1\n2,3,'2 ',0.01,0.1,0,0,0,0,1.0,0,0,0,0,0,1,0,1,1\n",
       "2,3,'2 ',2,1.1,0.9,1.03,1.03,0.00625,0,1,0,0\n",
       "CargarTaps: las barras 2 y 3 del regulador (transformador 2-3 circuito '2 ', archivo prueba.raw, línea 16) "
       "están unidas por uniones de barras: su toma no puede regular la tensión"},
      {linea + "2,3,'1 ',0.01,0.1,0,0,0,0,1.0,0,0,0,0,0,1,0,1,1\n", "2,3,'7 ',2,1.1,0.9,1.03,1.03,0.00625,0,1,0,0\n",
       "CargarTaps: el registro de ajuste (transformador 2-3 circuito '7 ', archivo prueba.raw, línea 15) no tiene "
       "rama en servicio de 2 a 3 circuito '7 ' que lleve su toma"},
  };
  for (const Caso& c : casos) {
    TFlucar f(LeerSalaDeTexto(raw26(barras, "2,'1 ',1,1,1,50.0,20.0,0,0,0,0,1\n", kGen26, c.ramas, c.ajuste)));
    f.Sala().conTaps = true;
    try {
      f.PrepararProblema();
      ADD_FAILURE() << c.mensaje;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.mensaje);
    }
  }
  std::string raw = dosBarrasConTap(0);
  raw.replace(raw.find("0.01,0.1,100"), 12, "0,0,100");
  TFlucar f(LeerSalaDeTexto(raw));
  try {
    f.PrepararProblema();
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "TRaw_TransformerAdjust: impedancia nula (R1-2 = X1-2 = 0) del transformador 2-1 "
                                     "circuito '1 ', archivo prueba.raw, línea 13; name: 'T21'");
  }
}

}  // namespace
