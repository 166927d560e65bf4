// A case whose inflow comes from a synthetic-series source: optimised, then simulated.
#include <gtest/gtest.h>

#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "sources/uFuenteSintetizador.h"
#include "tests/engine/almacen_prueba.h"

using namespace almacen_prueba;

namespace {

const std::string kModelo = std::string(TARVEX_FIXTURES) + "/cegh/v0_sin_memoria.txt";

// The store's case with its inflow replaced by the synthesiser's Ys terminal: the model has no
// memory (A = 0), so the step's inflow does not depend on the source's state and neither may the
// table. nPronosticos forecasts (one per series is right).
struct CasoSintetizador : Caso {
  TFuenteSintetizadorCEGH* fuente = nullptr;
  CasoSintetizador(const std::string& nombre, bool sorteos, int nPronosticos = 1) : Caso(nombre, sorteos, 0) {
    uFuenteSintetizador_Inicializar();
    // A copy beside the case: the model's binary cache is written next to it.
    const fs::path modelo = carpeta / "aporte.txt";
    fs::copy_file(kModelo, modelo);
    auto f = std::make_unique<TFuenteSintetizadorCEGH>(0, "Aporte", modelo.string());
    const NReal ini = g().fechaIniSim->dt;
    auto esc = std::make_unique<TPronosticos>(0, ini);
    for (int i = 0; i < nPronosticos; ++i) {
      auto p = std::make_unique<TPronostico>(0, 0, 0, 0, 0, "", "");
      p->AperturaInicial_pu = 1.0;
      esc->Add(std::move(p));
    }
    f->escenariosDePronosticos->Agregar(std::move(esc), 1.0);
    fuente = f.get();
    almacen->fuente = fuente;
    almacen->leerAporte = [f = fuente] { return f->bornera[static_cast<size_t>(f->iniYs())]; };
    sala->listaFuentes->items.clear();
    sala->listaFuentes->Add(std::move(f));
  }
  // The table's value at step k, store point iV and reduced point iR.
  NReal F(int32_t k, int32_t iV, int32_t iR) { return cf().constelacion->CFEnOrdinal(k, iV + nPuntos * iR); }
};

}  // namespace

TEST(SintetizadorEnOptimizacion, VariablesDeclaradasYTablaDelAporteConstante) {
  CasoSintetizador c("sint_ve", false);
  testing::internal::CaptureStdout();
  OptimizarSala(*c.sala, 0, -1, false);
  (void)testing::internal::GetCapturedStdout();
  ASSERT_EQ(c.g().estado, CES_OPTIMIZACION_TERMINADA);

  // The store's variable, then the source's reduced one on the normal quantiles of its cells'
  // middles (0.1, 0.45, 0.85), with the grid's own smallest spacing as its step.
  TAdminEstados& cf = c.cf();
  ASSERT_EQ(cf.nVarsContinuas, 2);
  EXPECT_EQ(c.fuente->ixr, 1);
  const TDefVarContinua& d = *cf.defsContinuas[1];
  EXPECT_EQ(d.nombre, "Nivel");
  EXPECT_EQ(d.unidades, "p.u. GN");
  ASSERT_EQ(d.NPuntos, 3);
  EXPECT_NEAR(d.x[0], -1.2815516, 5e-5);
  EXPECT_NEAR(d.x[1], -0.1256613, 5e-5);
  EXPECT_NEAR(d.x[2], 1.0364334, 5e-5);
  EXPECT_EQ(d.dx, d.x[1] - d.x[0]);

  // Expected values: no noise, so every step's inflow is the deformer's value at 0 and the table
  // is that of the constant inflow at every reduced point.
  const NReal a = c.fuente->modelo->GaussAValor(0.0, 1, 0);
  EXPECT_NEAR(a, 1000.0, 1e-9);
  Caso constante("sint_constante", false, a);
  testing::internal::CaptureStdout();
  OptimizarSala(*constante.sala, 0, -1, false);
  (void)testing::internal::GetCapturedStdout();
  for (int32_t k = 1; k <= 3; ++k)
    for (int32_t iV = 0; iV < Caso::nPuntos; ++iV)
      for (int32_t iR = 0; iR < 3; ++iR)
        EXPECT_NEAR(c.F(k, iV, iR), constante.cf().constelacion->CFEnOrdinal(k, iV), 1e-6)
            << "k " << k << " V " << iV << " r " << iR;
  for (const auto& [clave, aporte] : c.almacen->aportes) EXPECT_NEAR(aporte, a, 1e-9);
}

TEST(SintetizadorEnOptimizacion, ConSorteosLaTablaNoDependeDelEstadoDeLaFuente) {
  CasoSintetizador c("sint_sorteos", true);
  c.g().NCronicasSim = 3;
  c.sala->globs->RandSeed_SincronizarAlInicioDeCadaCronica = true;
  testing::internal::CaptureStdout();
  OptimizarSala(*c.sala, 0, -1, false);
  ASSERT_EQ(c.g().estado, CES_OPTIMIZACION_TERMINADA);
  // The draws reach the inflow: they are not all equal.
  NReal mn = 1e9, mx = -1e9;
  for (const auto& [clave, aporte] : c.almacen->aportes) {
    mn = std::min(mn, aporte);
    mx = std::max(mx, aporte);
  }
  EXPECT_LT(mn + 1.0, mx);
  EXPECT_GT(c.F(1, 0, 0), 0.0);
  for (int32_t k = 1; k <= 3; ++k)
    for (int32_t iV = 0; iV < Caso::nPuntos; ++iV)
      for (int32_t iR = 1; iR < 3; ++iR) EXPECT_NEAR(c.F(k, iV, iR), c.F(k, iV, 0), 1e-9 * (1.0 + c.F(k, iV, 0)));

  // Simulated from the table, and again from its file by another case: the same values, and the
  // reduced variable keeps the step it was optimised with.
  const std::string archivo = GuardarCFDeOptimizacion(*c.sala);
  ASSERT_FALSE(archivo.empty());
  const TResultadoSimulacion r1 = c.sala->Corrida().Simular(0, false, 0, 0);
  ASSERT_EQ(c.g().estado, CES_SIMULACION_TERMINADA);
  // While simulating the source writes R X of its current state: R is 1 for this model.
  EXPECT_EQ(c.cf().xr[1], c.fuente->bornera[static_cast<size_t>(c.fuente->iniX)]);

  CasoSintetizador otra("sint_sorteos_2", true);
  otra.g().NCronicasSim = 3;
  otra.sala->globs->RandSeed_SincronizarAlInicioDeCadaCronica = true;
  otra.sala->carpetaCorrida = c.sala->carpetaCorrida;
  ASSERT_TRUE(otra.sala->CargarCF(true));
  const TResultadoSimulacion r2 = otra.sala->Corrida().Simular(0, false, 0, 0);
  (void)testing::internal::GetCapturedStdout();
  EXPECT_EQ(otra.cf().defsContinuas[1]->dx, c.cf().defsContinuas[1]->dx);
  EXPECT_EQ(otra.cf().defsContinuas[1]->x, c.cf().defsContinuas[1]->x);
  EXPECT_EQ(r2.VE, r1.VE);
  EXPECT_GT(r1.VE, 0.0);
}

TEST(SintetizadorEnOptimizacion, PronosticosQueNoCoincidenConElReductor) {
  CasoSintetizador c("sint_sin_pronosticos", false, 0);
  testing::internal::CaptureStdout();
  try {
    OptimizarSala(*c.sala, 0, -1, false);
    ADD_FAILURE() << "sin error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Falta especificar el valor inicial de alguno de los Bornes en Aporte"),
              std::string::npos)
        << e.what();
  }
  (void)testing::internal::GetCapturedStdout();
  EXPECT_EQ(c.g().estado, CES_OPTIMIZACION_ABORTADA);
}
