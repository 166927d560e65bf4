// The deterministic controller's search on the small store case of three daily steps: the store's
// release is priced by the table's slope, which in deterministic mode is the controller's parameter.
#include "engine/ubusquedadeterminista.h"

#include <gtest/gtest.h>

#include "engine/usalasdejuego.h"
#include "model/udiagnosticos.h"
#include "state/uEstados.h"
#include "tests/engine/almacen_prueba.h"

namespace {

using namespace almacen_prueba;

// The search's own lines (improvements and halvings), each cut to its first word.
std::vector<std::string> lineasDeLaBusqueda(const TSumideroLista& s) {
  std::vector<std::string> r;
  for (const std::string& l : s.Lineas())
    if (l.rfind("| ", 0) == 0 || l.rfind("c: ", 0) == 0) r.push_back(l.substr(0, 2));
  return r;
}

struct CasoBusqueda : Caso {
  TSumideroLista lineas;
  CasoBusqueda(const std::string& nombre, NReal aporte) : Caso(nombre, false, aporte) {
    almacen->segmentos = false;
    g().NCronicasSim = 1;
    auto ctx = std::make_shared<TContextoCorrida>();
    ctx->sumidero = &lineas;
    ctx->carpetaSalida = carpeta.string() + "/";
    sala->FijarContexto(ctx);
  }
};

TEST(BusquedaDeterminista, SinVariablesDeEstadoTerminaTrasLaPreparacion) {
  CasoBusqueda c("det_sin_estado", 1200);
  c.almacen->conEstado = false;
  const TResultadoBusquedaDeterminista r = BuscarControladorDeterminista(*c.sala);
  EXPECT_FALSE(r.hayEstado);
  EXPECT_EQ(r.simulaciones, 0);
  EXPECT_TRUE(r.intentos.empty());
  EXPECT_TRUE(c.g().Deterministico);
  EXPECT_EQ(c.g().CF, nullptr);
}

// An empty store that never fills: no parameter changes the cost, so every coordinate's step is
// halved after each six failures until it is below 0.1 (14 halvings), and X stays 0.
TEST(BusquedaDeterminista, SinMejorasCadaCoordenadaSeIntenta84VecesPorPasada) {
  CasoBusqueda c("det_sin_mejora", 0);
  const TResultadoBusquedaDeterminista r = BuscarControladorDeterminista(*c.sala);
  ASSERT_TRUE(r.hayEstado);
  ASSERT_EQ(r.X.size(), 3u);  // three steps, one continuous variable
  EXPECT_EQ(r.X, TDAofNReal(3, 0.0));
  EXPECT_EQ(r.mejoras, 0);
  ASSERT_EQ(r.intentos.size(), 3u);
  for (const auto& pasada : r.intentos) EXPECT_EQ(pasada, (std::vector<int32_t>{84, 84, 84}));
  EXPECT_EQ(r.simulaciones, 1 + 3 * 3 * 84);
  EXPECT_EQ(r.mejorCosto, r.costoInicial);
  TDAofNReal enControlador;
  c.cf().controlador->ParametrosAVector(enControlador);
  EXPECT_EQ(enControlador, r.X);
  // Besides the simulations' lines, only the halvings were written: one line per pass.
  EXPECT_EQ(lineasDeLaBusqueda(c.lineas), (std::vector<std::string>(3, "| ")));
}

// A store fed every day before a peak: valuing the water lowers the cost. The stream of seed 31 makes the
// search the same in every run.
TEST(BusquedaDeterminista, LaSemilla31LaHaceRepetible) {
  CasoBusqueda a("det_rep_a", 1200), b("det_rep_b", 1200);
  for (CasoBusqueda* c : {&a, &b}) c->sistema->D = {60, 60, 200};
  const TResultadoBusquedaDeterminista ra = BuscarControladorDeterminista(*a.sala);
  const TResultadoBusquedaDeterminista rb = BuscarControladorDeterminista(*b.sala);
  ASSERT_TRUE(ra.hayEstado);
  EXPECT_GT(ra.mejoras, 0);
  EXPECT_LT(ra.mejorCosto, ra.costoInicial);
  EXPECT_EQ(ra.X, rb.X);
  EXPECT_EQ(ra.intentos, rb.intentos);
  EXPECT_EQ(ra.mejorCosto, rb.mejorCosto);
  EXPECT_EQ(a.lineas.Lineas(), b.lineas.Lineas());
  // Every improvement wrote an empty line and its line.
  int32_t lineasC = 0, vacias = 0;
  for (const std::string& l : a.lineas.Lineas()) {
    lineasC += l.rfind("c: ", 0) == 0 ? 1 : 0;
    vacias += l.empty() ? 1 : 0;
  }
  EXPECT_EQ(lineasC, ra.mejoras);
  EXPECT_EQ(vacias, ra.mejoras);
}

}  // namespace
