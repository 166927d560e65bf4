// Tap regulation of two-winding transformers (conTaps on): the regulated bus held at its VM by a
// free tap, the solved ratio in the flows, every derivative against central differences at a tap
// other than 1, and the transformers CargarTaps refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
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
