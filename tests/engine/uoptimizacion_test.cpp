// Optimisation of a small case whose policy is known: a store of energy on a grid, filled by a
// per-step inflow from a source and released into the node, beside a two-tier supply that serves a
// per-step demand. The table is compared with a brute-force dynamic programme over the same grid.
#include "engine/uoptimizacion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <stdexcept>

#include "actors/uActorNodal.h"
#include "actors/unodos.h"
#include "engine/ucorrida.h"
#include "engine/uriesgocf.h"
#include "engine/usalasdejuego.h"
#include "model/uglobs.h"
#include "numerics/usimplex.h"
#include "sources/uFuenteConstante.h"
#include "sources/uFuenteUniforme.h"
#include "state/uEstados.h"
#include "tests/engine/almacen_prueba.h"
#include "tests/mensaje_de.h"

namespace fs = std::filesystem;

namespace {

using namespace almacen_prueba;

// One step of the programme at stored energy V with inflow a: the least of the step's cost plus
// the discounted interpolated next frame, over every release at which the cost may bend.
NReal mejorValor(NReal V, NReal a, NReal D, NReal fAct, const TDAofNReal& siguiente) {
  const NReal h = kHoras, dx = Caso::Vmax / (Caso::nPuntos - 1);
  auto F = [&](NReal x) {
    const int32_t j = std::min<int32_t>(static_cast<int32_t>(x / dx), Caso::nPuntos - 2);
    const NReal t = (x - j * dx) / dx;
    return siguiente[static_cast<size_t>(j)] * (1 - t) + siguiente[static_cast<size_t>(j + 1)] * t;
  };
  const NReal rTope = std::min({Caso::rmax, (V + a) / h, D});
  std::vector<NReal> candidatos = {0.0, rTope, D - Caso::P1};
  for (int32_t j = 0; j < Caso::nPuntos; ++j) candidatos.push_back((V + a - j * dx) / h);
  NReal mejor = std::numeric_limits<NReal>::infinity();
  for (NReal r : candidatos) {
    if (r < 0 || r > rTope + 1e-12) continue;
    const NReal termica = D - r;
    const NReal costo = h * (Caso::c1 * std::min(termica, Caso::P1) + Caso::c2 * std::max(termica - Caso::P1, 0.0));
    mejor = std::min(mejor, costo + fAct * F(std::min(V + a - r * h, Caso::Vmax)));
  }
  return mejor;
}

// Frames of steps 1..3 and the terminal one by the programme; aportes(k) lists the inflows of
// step k (one per draw chronicle) whose results are averaged.
std::vector<TDAofNReal> programa(NReal fAct, const std::function<std::vector<NReal>(int32_t)>& aportes,
                                 const TDAofNReal& terminal = TDAofNReal(Caso::nPuntos, 0.0)) {
  const std::vector<NReal> D = {180, 60, 140};
  std::vector<TDAofNReal> F(5, TDAofNReal(Caso::nPuntos, 0.0));
  F[4] = terminal;
  const NReal dx = Caso::Vmax / (Caso::nPuntos - 1);
  for (int32_t k = 3; k >= 1; --k) {
    const std::vector<NReal> as = aportes(k);
    for (int32_t i = 0; i < Caso::nPuntos; ++i) {
      NReal suma = 0;
      for (NReal a : as) suma += mejorValor(i * dx, a, D[static_cast<size_t>(k - 1)], fAct, F[static_cast<size_t>(k + 1)]);
      F[static_cast<size_t>(k)][static_cast<size_t>(i)] = suma / static_cast<NReal>(as.size());
    }
  }
  return F;
}

TEST(Optimizacion, DeterministicaIgualAlProgramaDinamico) {
  Caso c("determinista", false, 1200);
  OptimizarSala(*c.sala, 0, -1, false);
  EXPECT_EQ(c.g().estado, CES_OPTIMIZACION_TERMINADA);
  EXPECT_EQ(c.g().kpaso_, 0);
  const auto F = programa(c.g().fActPaso, [](int32_t) { return std::vector<NReal>{1200}; });
  for (int32_t k = 1; k <= 3; ++k)
    for (int32_t i = 0; i < Caso::nPuntos; ++i)
      EXPECT_NEAR(c.cf().constelacion->CFEnOrdinal(k, i), F[static_cast<size_t>(k)][static_cast<size_t>(i)], 1e-6)
          << "paso " << k << " punto " << i;
  // The policy is not trivial: a full store is worth something at step 1.
  EXPECT_GT(F[1][0] - F[1][Caso::nPuntos - 1], 1000.0);
  EXPECT_EQ(c.archivos(), (std::vector<std::string>{"optres_VE_base.xlt"}));
}

TEST(Optimizacion, ConSorteosIgualALaMediaDeLasCronicas) {
  Caso c("sorteos", true, 0, 3000);
  OptimizarSala(*c.sala, 0, -1, false);
  EXPECT_EQ(c.g().estado, CES_OPTIMIZACION_TERMINADA);
  auto& ap = c.almacen->aportes;
  ASSERT_EQ(ap.size(), 12u);  // every point of a chronicle saw the same inflow
  const auto F = programa(c.g().fActPaso, [&](int32_t k) {
    std::vector<NReal> r;
    for (int32_t j = 1; j <= 4; ++j) r.push_back(ap.at({k, j}));
    return r;
  });
  for (int32_t k = 1; k <= 3; ++k)
    for (int32_t i = 0; i < Caso::nPuntos; ++i)
      EXPECT_NEAR(c.cf().constelacion->CFEnOrdinal(k, i), F[static_cast<size_t>(k)][static_cast<size_t>(i)], 1e-6)
          << "paso " << k << " punto " << i;
  EXPECT_NE(ap.at({3, 1}), ap.at({3, 2}));
  // The same seed gives the same draws in another run.
  Caso otra("sorteos2", true, 0, 3000);
  OptimizarSala(*otra.sala, 0, -1, false);
  EXPECT_EQ(otra.almacen->aportes, ap);
  EXPECT_EQ(*otra.cf().constelacion->CF, *c.cf().constelacion->CF);
}

// Step k draws from the seed semilla_inicial_opt + k, whatever was drawn before it: a run seeded
// one higher sees at step k - 1 the draws of step k, chronicle by chronicle.
TEST(Optimizacion, CadaPasoSeResiembraConLaSemillaMasElPaso) {
  Caso a("resiembra_a", true, 0, 3000);
  OptimizarSala(*a.sala, 0, -1, false);
  Caso b("resiembra_b", true, 0, 3000);
  b.g().semilla_inicial_opt = a.g().semilla_inicial_opt + 1;
  OptimizarSala(*b.sala, 0, -1, false);
  const int32_t n = a.g().NCronicasOpt;
  for (int32_t j = 1; j <= n; ++j) {
    EXPECT_EQ(b.almacen->aportes.at({2, j}), a.almacen->aportes.at({3, j})) << "cronica " << j;
    EXPECT_EQ(b.almacen->aportes.at({1, j}), a.almacen->aportes.at({2, j})) << "cronica " << j;
  }
  EXPECT_NE(a.almacen->aportes.at({3, 1}), a.almacen->aportes.at({2, 1}));
  // A step valued again after other steps drew gives its own draws again.
  TOptimizador o(*a.sala);
  ASSERT_EQ(o.IniciarYPrepararOptimizacion(nullptr, nullptr), 1);
  const auto antes = a.almacen->aportes;
  a.almacen->aportes.clear();
  a.g().SetPaso(2);
  o.OptimizarRangoEstrellas(0, Caso::nPuntos - 1, false, false);
  a.g().SetPaso(3);
  o.OptimizarRangoEstrellas(0, Caso::nPuntos - 1, false, false);
  for (int32_t j = 1; j <= n; ++j) EXPECT_EQ(a.almacen->aportes.at({3, j}), antes.at({3, j}));
}

TEST(Optimizacion, UnPasoEnUnTramoOEnTresDaLoMismo) {
  for (bool riesgo : {false, true}) {
    SCOPED_TRACE(riesgo ? "riesgo" : "media");
    Caso c(riesgo ? "tramos_r" : "tramos", true, 0, 3000);
    c.g().usar_CAR = riesgo;
    c.g().NDiscHistoCF = 3;
    c.g().probLimiteRiesgo = 0.25;
    c.g().CAR = 0.5;
    TOptimizador o(*c.sala);
    ASSERT_EQ(o.IniciarYPrepararOptimizacion(nullptr, nullptr), 1);
    // A terminal frame that is not flat, so the next step's values matter.
    for (int32_t i = 0; i < Caso::nPuntos; ++i) c.cf().constelacion->SetCF(4, i, 5e5 - 1e5 * i);
    const int32_t k = c.g().kpaso_;
    o.OptimizarRangoEstrellas(0, Caso::nPuntos - 1, false, false);
    const TDAofNReal entero = (*c.cf().constelacion->CF)[static_cast<size_t>(k)];
    const auto histoEntero = riesgo ? *c.g().histoCFDelPaso : TMatOfNReal{};
    c.cf().constelacion->ClearFrame(k, 0, Caso::nPuntos - 1);
    o.OptimizarRangoEstrellas(3, 4, false, false);
    o.OptimizarRangoEstrellas(0, 0, false, false);
    o.OptimizarRangoEstrellas(1, 2, false, false);
    EXPECT_EQ((*c.cf().constelacion->CF)[static_cast<size_t>(k)], entero);
    if (riesgo) {
      EXPECT_EQ(*c.g().histoCFDelPaso, histoEntero);
    }
    EXPECT_GT(entero[0], entero[Caso::nPuntos - 1]);
  }
}

TEST(Optimizacion, RiesgoConCARCeroEsLaMedia) {
  Caso media("car0_media", true, 0, 3000);
  OptimizarSala(*media.sala, 0, -1, false);
  Caso riesgo("car0_riesgo", true, 0, 3000);
  riesgo.g().usar_CAR = true;
  riesgo.g().NDiscHistoCF = 2;
  riesgo.g().CAR = 0.0;
  OptimizarSala(*riesgo.sala, 0, -1, false);
  EXPECT_EQ(riesgo.g().estado, CES_OPTIMIZACION_TERMINADA);
  EXPECT_FALSE(riesgo.g().costosDeSorteos);  // released at the end of the run
  for (int32_t k = 1; k <= 3; ++k)
    for (int32_t i = 0; i < Caso::nPuntos; ++i)
      EXPECT_NEAR(riesgo.cf().constelacion->CFEnOrdinal(k, i), media.cf().constelacion->CFEnOrdinal(k, i), 1e-6);
  // With weight on the tail the table lies above the mean.
  Caso averso("car_averso", true, 0, 3000);
  averso.g().usar_CAR = true;
  averso.g().NDiscHistoCF = 2;
  averso.g().CAR = 0.8;
  averso.g().probLimiteRiesgo = 0.25;
  OptimizarSala(*averso.sala, 0, -1, false);
  EXPECT_GT(averso.cf().constelacion->CFEnOrdinal(1, 0), media.cf().constelacion->CFEnOrdinal(1, 0) + 1.0);
}

TEST(Optimizacion, EventosYParadaDentroDeUnPaso) {
  Caso c("eventos", true, 0, 3000);
  std::map<std::string, int> n;
  TGlobs& g = c.g();
  g.eventos.Suscribir(E_Opt_Inicio, [&](TGlobs*) { ++n["inicio"]; });
  g.eventos.Suscribir(E_Opt_InicioCalculosEtapa, [&](TGlobs* s) {
    ++n["etapa"];
    if (s->kpaso_ == 2) s->abortar = true;  // before step 2's first draw
  });
  g.eventos.Suscribir(E_Opt_InicioCronicaSorteos, [&](TGlobs*) { ++n["cronica"]; });
  g.eventos.Suscribir(E_Opt_PrepararPaso_ps, [&](TGlobs*) { ++n["punto"]; });
  g.eventos.Suscribir(E_Opt_FinCalculosEtapa, [&](TGlobs*) { ++n["finEtapa"]; });
  g.eventos.Suscribir(E_Opt_FinCronicaSorteos, [&](TGlobs*) { ++n["finCronica"]; });
  g.eventos.Suscribir(E_Opt_Fin, [&](TGlobs*) { ++n["fin"]; });
  OptimizarSala(*c.sala, 0, -1, false);
  EXPECT_EQ(g.estado, CES_OPTIMIZACION_ABORTADA);
  // The stop lands within step 2: none of its points is valued and the step does not move.
  EXPECT_EQ(g.kpaso_, 2);
  EXPECT_EQ(n, (std::map<std::string, int>{
                   {"inicio", 1}, {"etapa", 2}, {"cronica", 4}, {"punto", 4 * Caso::nPuntos}, {"finEtapa", 1}, {"fin", 1}}));
  // The table ends with the line of step 3.
  std::ifstream f(c.carpeta / "optres_31x4_base.xlt", std::ios::binary);
  std::string texto((std::istreambuf_iterator<char>(f)), {});
  EXPECT_NE(texto.find("\r\n3\t2025-01-03\t"), std::string::npos);
  EXPECT_EQ(texto.find("\r\n2\t2025-01-02\t"), std::string::npos);
  EXPECT_TRUE(texto.ends_with("\r\n"));
}

TEST(Optimizacion, EstabilizacionDelFrameTerminal) {
  Caso c("estabilizar", false, 1200);
  c.sala->estabilizarInicio = true;
  c.g().tasaDeActualizacion = 1e6;  // strong discount: the passes converge quickly
  std::vector<std::string> alertas;
  c.g().SetProcAlertas([&](const std::string& t) { alertas.push_back(t); });
  c.g().alertasHabilitadas = true;
  testing::internal::CaptureStdout();
  OptimizarSala(*c.sala, 0, -1, false);
  const std::string consola = testing::internal::GetCapturedStdout();
  EXPECT_EQ(consola.rfind("Estabilizando frame inicial.\n", 0), 0u) << consola;
  EXPECT_NE(consola.find("0 : "), std::string::npos);
  EXPECT_TRUE(alertas.empty());
  // The terminal frame is the last stabilised one, shifted to a minimum of 0, and the backward
  // pass starts from it.
  const TDAofNReal terminal = (*c.cf().constelacion->CF)[4];
  EXPECT_EQ(*std::min_element(terminal.begin(), terminal.end()), 0.0);
  EXPECT_GT(*std::max_element(terminal.begin(), terminal.end()), 0.0);
  const auto F = programa(c.g().fActPaso, [](int32_t) { return std::vector<NReal>{1200}; }, terminal);
  for (int32_t k = 1; k <= 3; ++k)
    for (int32_t i = 0; i < Caso::nPuntos; ++i)
      EXPECT_NEAR(c.cf().constelacion->CFEnOrdinal(k, i), F[static_cast<size_t>(k)][static_cast<size_t>(i)], 1e-6);
}

TEST(Optimizacion, LlenarConUltimoFrameYSinVariablesDeEstado) {
  Caso c("llenar", false, 1200);
  c.sala->usarArchivoParaInicializarFrameInicial = 99;  // leaves the terminal frame as it is
  TOptimizador o(*c.sala);
  // Through the driver, with a terminal frame set before the frames are filled.
  c.g().eventos.Suscribir(E_Opt_Inicio, [&](TGlobs* s) {
    for (int32_t i = 0; i < Caso::nPuntos; ++i) s->CF->constelacion->SetCF(4, i, 10.0 * i);
  });
  o.Optimizar(true);
  EXPECT_EQ(c.g().estado, CES_OPTIMIZACION_TERMINADA);
  for (int32_t k = 1; k <= 3; ++k) EXPECT_EQ((*c.cf().constelacion->CF)[static_cast<size_t>(k)], (TDAofNReal{0, 10, 20, 30, 40}));
  // The table holds its header and the terminal-frame line only.
  std::ifstream f(c.carpeta / "optres_VE_base.xlt", std::ios::binary);
  const std::string texto((std::istreambuf_iterator<char>(f)), {});
  EXPECT_TRUE(texto.ends_with("\r\n4\t2025-01-04\t0\t0\t0\t0\t0\r\n")) << texto;

  Caso sin("sin_estado", false, 1200);
  // Without the store's state there is nothing to optimise: no table, no file.
  sin.almacen->conEstado = false;
  OptimizarSala(*sin.sala, 0, -1, false);
  EXPECT_EQ(sin.g().estado, CES_OPTIMIZACION_TERMINADA);
  EXPECT_EQ(sin.g().CF, nullptr);
  EXPECT_TRUE(sin.archivos().empty());
}

TEST(Optimizacion, ArchivoCFSoloTrasUnaOptimizacionCompletaYLeidoDeNuevo) {
  Caso c("archivo_cf", true, 0, 3000);
  c.g().NCronicasSim = 6;
  c.sala->globs->RandSeed_SincronizarAlInicioDeCadaCronica = true;  // the same draws in both simulations
  const auto detener = c.g().eventos.Suscribir(E_Opt_FinCalculosEtapa, [](TGlobs* s) { s->abortar = true; });
  OptimizarSala(*c.sala, 0, -1, false);
  EXPECT_EQ(GuardarCFDeOptimizacion(*c.sala), "");  // stopped: no file
  c.g().eventos.Desuscribir(detener);
  c.g().abortar = false;
  OptimizarSala(*c.sala, 0, -1, false);
  const std::string archivo = GuardarCFDeOptimizacion(*c.sala);
  EXPECT_EQ(archivo, c.sala->carpetaCorrida + "CF_base.bin");
  ASSERT_TRUE(fs::exists(archivo));
  testing::internal::CaptureStdout();
  const TResultadoSimulacion r1 = c.sala->Corrida().Simular(0, false, 0, 0);
  ASSERT_EQ(c.g().estado, CES_SIMULACION_TERMINADA);

  Caso otra("archivo_cf_2", true, 0, 3000);
  otra.g().NCronicasSim = 6;
  otra.sala->globs->RandSeed_SincronizarAlInicioDeCadaCronica = true;
  otra.sala->carpetaCorrida = c.sala->carpetaCorrida;
  ASSERT_TRUE(otra.sala->CargarCF(true));
  const TResultadoSimulacion r2 = otra.sala->Corrida().Simular(0, false, 0, 0);
  (void)testing::internal::GetCapturedStdout();
  EXPECT_EQ(*otra.cf().constelacion->CF, *c.cf().constelacion->CF);
  EXPECT_EQ(r2.VE, r1.VE);
  EXPECT_EQ(r2.VaR, r1.VaR);
  EXPECT_EQ(r2.CVaR, r1.CVaR);
  EXPECT_GT(r1.VE, 0.0);
}

TEST(Optimizacion, FrameTerminalEnganchadoAOtraTabla) {
  // A three-day table, then a two-day case whose terminal frame is coupled to it: the frame is the
  // table's at the start of day 3.
  Caso largo("enganche_largo", false, 1200);
  OptimizarSala(*largo.sala, 0, -1, false);
  const std::string archivo = GuardarCFDeOptimizacion(*largo.sala);
  ASSERT_FALSE(archivo.empty());
  Caso corto("enganche_corto", false, 1200);
  corto.g().fechaFinOpt->dt -= 1.0;
  corto.sala->usarArchivoParaInicializarFrameInicial = 1;
  corto.sala->archivoCF_ParaEnganches = std::make_unique<TArchiRef>(archivo);
  OptimizarSala(*corto.sala, 0, -1, false);
  ASSERT_EQ(corto.g().estado, CES_OPTIMIZACION_TERMINADA);
  const TMatOfNReal& l = *largo.cf().constelacion->CF;
  const TMatOfNReal& c = *corto.cf().constelacion->CF;
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[3], l[3]);
  for (int32_t k = 1; k <= 2; ++k)
    for (int32_t i = 0; i < Caso::nPuntos; ++i) EXPECT_NEAR(c[k][i], l[k][i], 1e-6);
}

TEST(Optimizacion, FrameTerminalEnganchadoALosPlanos) {
  // Three planes of the case's folder; the store is named like the planes' first volume, the two
  // others take their midpoints (50). At V: plane 1 300000 - 60 V - 500 (2 x 50) = 250000 - 60 V;
  // plane 2 120000 - 15 V + 200 x 50 = 130000 - 15 V; plane 3 70000. The lines of a plane's block
  // in mus.txt come in any order of reservoirs.
  Caso c("planos", false, 1200);
  c.almacen->nombreVar = kNombresVarsCFMP[0];
  c.sala->usarArchivoParaInicializarFrameInicial = 2;
  std::ofstream(c.carpeta / "pis.txt") << "Planos\nnivel mu\n1 3e5\n2 120000\n3 7e4\n";
  std::ofstream(c.carpeta / "mus.txt") << "Coeficientes\nembalse x cota pi\n"
                                          "1 a 0 -500\n2 a 0 -60\n3 a 0 0\n4 a 0 0\n"
                                          "4 b 0 200\n3 b 0 0\n2 b 0 -15\n1 b 0 0\n"
                                          "1 c 0 0\n2 c 0 0\n3 c 0 0\n4 c 0 0\n";
  OptimizarSala(*c.sala, 0, -1, false);
  ASSERT_EQ(c.g().estado, CES_OPTIMIZACION_TERMINADA);
  const TMatOfNReal& m = *c.cf().constelacion->CF;
  const TDAofNReal terminal = {250000, 178000, 106000, 76000, 70000};
  for (int32_t i = 0; i < Caso::nPuntos; ++i) EXPECT_NEAR(m[4][i], terminal[i], 1e-9) << i;
  const auto F = programa(c.g().fActPaso, [](int32_t) { return std::vector<NReal>{1200}; }, terminal);
  for (int32_t k = 1; k <= 3; ++k)
    for (int32_t i = 0; i < Caso::nPuntos; ++i)
      EXPECT_NEAR(m[k][i], F[static_cast<size_t>(k)][static_cast<size_t>(i)], 1e-6) << "paso " << k << " punto " << i;
  // The water left at the end is worth something to the backward pass.
  EXPECT_GT(F[3][0] - F[3][Caso::nPuntos - 1], 1000.0);

  // Without mus.txt the run ends aborted, with the reader's message and no table file.
  Caso sin("planos_sin_mus", false, 1200);
  sin.almacen->nombreVar = kNombresVarsCFMP[0];
  sin.sala->usarArchivoParaInicializarFrameInicial = 2;
  std::ofstream(sin.carpeta / "pis.txt") << "Planos\nnivel mu\n1 3e5\n";
  try {
    OptimizarSala(*sin.sala, 0, -1, false);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Error al intentar leer CF_MP_Vantel: " + sin.sala->carpetaSala + "pis.txt", 0), 0u)
        << e.what();
  }
  EXPECT_EQ(sin.g().estado, CES_OPTIMIZACION_ABORTADA);
  EXPECT_EQ(sin.archivos(), (std::vector<std::string>{"pis.txt"}));
}

TEST(Optimizacion, FallasTerminanAbortadasSinArchivosAMedias) {
  {
    Caso c("falla", true, 0, 3000);
    c.g().usar_CAR = true;
    c.g().NDiscHistoCF = 2;
    c.sala->globs->EscribirOptActores = true;
    c.almacen->fallarEnPaso = 2;
    EXPECT_THROW(OptimizarSala(*c.sala, 0, -1, false), std::runtime_error);
    EXPECT_EQ(c.g().estado, CES_OPTIMIZACION_ABORTADA);
    EXPECT_FALSE(c.g().costosDeSorteos);
    EXPECT_FALSE(c.g().histoCFDelPaso);
    EXPECT_TRUE(c.archivos().empty());  // neither the tables nor their temporaries
  }
  {
    Caso c("det", false, 1200);
    c.g().Deterministico = true;
    try {
      OptimizarSala(*c.sala, 0, -1, false);
      ADD_FAILURE();
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("Deterministico"), std::string::npos) << e.what();
    }
    EXPECT_EQ(c.g().estado, CES_OPTIMIZACION_ABORTADA);
  }
  {
    Caso c("ndisc", true, 0, 3000);
    c.g().usar_CAR = true;
    c.g().NDiscHistoCF = 1;
    try {
      OptimizarSala(*c.sala, 0, -1, false);
      ADD_FAILURE();
    } catch (const EParametroRiesgo& e) {
      EXPECT_EQ(e.clave, "NDiscHistoCF");
    }
    EXPECT_EQ(c.g().estado, CES_OPTIMIZACION_ABORTADA);
    EXPECT_TRUE(c.archivos().empty());
  }
  {
    // A per-actor table named out of the folder: refused before any table is created.
    Caso c("nombre", false, 1200);
    c.almacen->nombre = "../fuera";
    c.sala->globs->EscribirOptActores = true;
    EXPECT_THROW(OptimizarSala(*c.sala, 0, -1, false), ENombreArchivoOpt);
    EXPECT_EQ(c.g().estado, CES_OPTIMIZACION_ABORTADA);
    EXPECT_TRUE(c.archivos().empty());
  }
}

// A table given to the case for its run: a cost that is not a number, infinite or beyond the bound
// is refused, naming its time point and state point; the bound itself is a cost.
TEST(Optimizacion, TablaDeLaSalaConCostosQueNoSonCostos) {
  Caso c("cf_costos", false, 1200);
  OptimizarSala(*c.sala, 0, -1, false);
  ASSERT_EQ(c.g().estado, CES_OPTIMIZACION_TERMINADA);
  TMatOfNReal& m = *c.cf().constelacion->CF;
  EXPECT_EQ(mensajeDe([&] { ComprobarCFDeLaSala(*c.sala, c.cf(), "t.bin"); }), "<sin excepción>");
  for (const NReal v : {std::nan(""), std::numeric_limits<NReal>::infinity(), -std::numeric_limits<NReal>::infinity(),
                        1.5 * kMaxCostoFuturo}) {
    SCOPED_TRACE(v);
    m[1][2] = v;
    const std::string e = mensajeDe([&] { ComprobarCFDeLaSala(*c.sala, c.cf(), "t.bin"); });
    EXPECT_EQ(e.rfind("La tabla de costo futuro t.bin no es la de la sala ", 0), 0u) << e;
    EXPECT_NE(e.find(": el costo futuro del punto de tiempo 1 en el punto de estado 2 es "), std::string::npos) << e;
    EXPECT_NE(e.find("(debe ser un número finito de valor absoluto no mayor que 1E20 USD)"), std::string::npos) << e;
  }
  m[1][2] = -kMaxCostoFuturo;
  EXPECT_EQ(mensajeDe([&] { ComprobarCFDeLaSala(*c.sala, c.cf(), "t.bin"); }), "<sin excepción>");
}

}  // namespace
