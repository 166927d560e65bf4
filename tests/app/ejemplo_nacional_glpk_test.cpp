// The national example's step problems (short variant, last optimisation step) at a few state
// points: the objective of our branch and bound in the dispatch is GLPK's on the same problem.
#include <gtest/gtest.h>
#include <glpk.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "app/uListaDeArranque.h"
#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "engine/usalasdejuego.h"
#include "state/uEstados.h"
#include "ejemplos/ejemplo_nacional.h"
#include "tests/app/problema_paso_prueba.h"
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

// The optimiser drives the comparison: a handler on its step-preparation event builds and solves
// each dispatch, then hands the captured problem to GLPK and compares the objectives. The counters
// show afterwards that the handler ran to its end for each chosen point and draw.
TEST(EjemploNacional, ProblemasDelPasoIgualQueGLPK) {
  glp_term_out(GLP_OFF);
  IniciarUnidades();
  const fs::path dir = CarpetaDePruebas() / ("tarvex_nacional_glpk_" + std::to_string(getpid()));
  const std::string archivo =
      ejemplo_nacional::Copiar(std::string(TARVEX_FIXTURES) + "/../../examples", dir.string(), "nacional", true);
  auto sala = TSalaDeJuego::cargarSala(0, archivo, "Base");
  sala->carpetaCorrida = (dir / "corrida").string() + "/";
  TCorrida& c = sala->Corrida();
  TOptimizador opt(*sala);
  opt.IniciarYPrepararOptimizacion(nullptr, nullptr);
  int comparados = 0, conEnteras = 0;
  sala->globs->eventos.Suscribir(E_Opt_PrepararPaso_ps, [&](TGlobs* g) {
    c.ArmarDespachoDelPaso();
    // A failed ASSERT leaves only this handler, so the run goes on; the skipped increment then
    // shows up in the count below.
    ASSERT_EQ(c.Spx()->Solucionar(), 0);
    const TProblemaPaso p = CapturarProblema(*c.Spx());
    int estado = 0;
    const double z = ResolverConGLPK(p, &estado);
    ASSERT_EQ(estado, GLP_OPT);
    // The tolerance is relative above 1 and absolute below it: an objective of 5e6 may differ by
    // 5, one of 0.2 by 1e-6.
    EXPECT_NEAR(z, c.Spx()->valorObjetivo(), 1e-6 * std::max(1.0, std::abs(z)))
        << "estrella " << g->CF->ordinalEstrellaActual;
    ++comparados;
    conEnteras += p.nEnteras > 0;
  });
  const int32_t n = opt.NEstrellas();
  // Each call covers a single point, as both ends of the range are equal; n = 100 gives 0, 33, 50
  // and 99.
  for (int32_t e : {0, n / 3, n / 2, n - 1}) opt.OptimizarRangoEstrellas(e, e, true, false);
  EXPECT_EQ(comparados, 4 * sala->globs->NCronicasOpt);
  // Each problem must hold integer variables, or the branch and bound would go untested.
  EXPECT_EQ(conEnteras, comparados);
  sala.reset();
  FinalizarUnidades();
  fs::remove_all(dir);
}
