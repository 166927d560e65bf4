// The thermal-fleet example inside the engine: the step problems of a few state points solved by
// GLPK's branch and bound give our objective, and keeping one prepared solver per dimension
// signature gives the same figures as rebuilding the solver on every change of counts.
#include <gtest/gtest.h>
#include <glpk.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "actors/uActores.h"
#include "actors/uGeneradores.h"
#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "engine/usalasdejuego.h"
#include "parque_termico_prueba.h"
#include "salas_prueba.h"
#include "sources/uFuentesAleatorias.h"
#include "state/uEstados.h"

using namespace salas_prueba;
using namespace parque_termico_prueba;

namespace {

void reemplazar(std::string& texto, const std::string& a, const std::string& b) {
  const size_t p = texto.find(a);
  if (p == std::string::npos) throw std::runtime_error("sin " + a);
  texto.replace(p, a.size(), b);
}

// The example over its first eight weeks on a coarser reservoir grid, three chronicles simulated:
// every kind of plant and its commitment state is in every step problem, so a small case shows the
// same problems.
std::unique_ptr<TSalaDeJuego> cargar(const std::string& carpeta) {
  registrarParqueTermico();
  const fs::path dir = carpetaTemporal(carpeta);
  std::string texto = leerTexto(kParqueTermico);
  reemplazar(texto, "fechaFinSim= 2025-06-30;", "fechaFinSim= 2025-02-26;");
  reemplazar(texto, "fechaFinOpt= 2025-06-30;", "fechaFinOpt= 2025-02-26;");
  reemplazar(texto, "NCronicasSim= 10;", "NCronicasSim= 3;");
  reemplazar(texto, "NDisc= 11;", "NDisc= 5;");
  const std::string archivo = (dir / "parque.sla").string();
  std::ofstream(archivo, std::ios::binary) << texto;
  auto sala = TSalaDeJuego::cargarSala(0, archivo, "Base");
  sala->carpetaCorrida = dir.string() + "/";
  return sala;
}

// The step problem the dispatch is about to solve, assembled as the dispatch does it.
std::unique_ptr<TMIPSimplex> armarProblema(TCorrida& c) {
  int32_t ivar = 1, ivae = 1, ires = 1;
  for (TActor* a : c.Actores()) a->ReservarIndicesLP(ivar, ivae, ires);
  auto p = TMIPSimplex::Create_init(ires, ivar, ivae - 1);
  for (TActor* a : c.Actores()) a->CargarCoeficientesLP(*p);
  for (TGeneradorHidraulico* h : c.GenHidraulicos()) h->cargarAportesAguasArriba(*p);
  for (TFuenteAleatoria* f : c.Fuentes()) CargarCostoAdicionalEnObjetivo(*f, *p);
  for (TActor* a : c.Actores()) a->FijarCotasLP(*p);
  return p;
}

// GLPK's branch and bound on the problem as our solver captured it (rows in the variables
// themselves, the bounds and integer columns of the solver). The objective's constant included.
double resolverConGLPK(const TMIPSimplex& s, int& estado) {
  const TProblemaOriginal& q = *s.problemaOriginal();
  glp_prob* lp = glp_create_prob();
  glp_set_obj_dir(lp, GLP_MAX);
  const int nr = q.nf - 1, nv = q.nc - 1;
  glp_add_rows(lp, nr);
  glp_add_cols(lp, nv);
  std::vector<int> ia{0}, ja{0};
  std::vector<double> ar{0.0};
  for (int i = 1; i <= q.nf; ++i)
    for (int e = q.inicio[static_cast<size_t>(i - 1)]; e < q.inicio[static_cast<size_t>(i)]; ++e) {
      const int j = q.columna[static_cast<size_t>(e)];
      if (i == q.nf) {
        glp_set_obj_coef(lp, j, q.valor[static_cast<size_t>(e)]);
      } else {
        ia.push_back(i);
        ja.push_back(j);
        ar.push_back(q.valor[static_cast<size_t>(e)]);
      }
    }
  glp_set_obj_coef(lp, 0, q.constante[static_cast<size_t>(q.nf)]);
  for (int i = 1; i <= nr; ++i) {
    const double b = -q.constante[static_cast<size_t>(i)];
    glp_set_row_bnds(lp, i, s.flg_y[static_cast<size_t>(i)] == 2 ? GLP_FX : GLP_LO, b, b);
  }
  for (int j = 1; j <= nv; ++j) {
    const double lo = s.x_inf[j];
    const int f = std::abs(s.flg_x[static_cast<size_t>(j)]);
    if (f == 2 || (f == 1 && s.x_sup[j] <= 0.0)) glp_set_col_bnds(lp, j, GLP_FX, lo, lo);
    else if (f == 1) glp_set_col_bnds(lp, j, GLP_DB, lo, lo + s.x_sup[j]);
    else glp_set_col_bnds(lp, j, GLP_LO, lo, 0.0);
  }
  for (int k = 0; k < s.NEnteras; ++k) {
    const int j = (*s.columnasEnteras)[static_cast<size_t>(k)];
    if (j > 0) glp_set_col_kind(lp, j, GLP_IV);
  }
  glp_load_matrix(lp, static_cast<int>(ia.size()) - 1, ia.data(), ja.data(), ar.data());
  glp_iocp parm;
  glp_init_iocp(&parm);
  parm.presolve = GLP_ON;
  parm.mip_gap = 0.0;
  parm.tol_int = 1e-9;
  const int ret = glp_intopt(lp, &parm);
  estado = ret == 0 ? glp_mip_status(lp) : -ret;
  const double z = glp_mip_obj_val(lp);
  glp_delete_prob(lp);
  return z;
}

}  // namespace

TEST(ParqueTermico, ProblemasDelPasoIgualQueGLPK) {
  glp_term_out(GLP_OFF);
  auto sala = cargar("parque_glpk");
  TCorrida& c = sala->Corrida();
  int comparados = 0, conEnteras = 0;
  sala->globs->eventos.Suscribir(E_Opt_PrepararPaso_ps, [&](TGlobs* g) {
    // A few state points of a few steps.
    if (g->kpaso_ % 6 != 0 || g->CF->ordinalEstrellaActual % 7 != 0) return;
    auto p = armarProblema(c);
    ASSERT_EQ(p->Solucionar(), 0);
    int estado = 0;
    const double z = resolverConGLPK(*p, estado);
    ASSERT_EQ(estado, GLP_OPT);
    EXPECT_NEAR(z, p->valorObjetivo(), 1e-6 * std::max(1.0, std::abs(z)))
        << "paso " << g->kpaso_ << " estrella " << g->CF->ordinalEstrellaActual;
    ++comparados;
    conEnteras += p->NEnteras > 0;
  });
  OptimizarSala(*sala, 0, -1, false);
  EXPECT_GE(comparados, 10);
  EXPECT_EQ(conEnteras, comparados);
}

TEST(ParqueTermico, UnSolverPorDimensionDaLasMismasCifras) {
  struct Resultado {
    TMatOfNReal cf;
    NReal ve = 0;
    int32_t creados = 0;
  };
  auto correr = [](size_t capacidad, const std::string& carpeta) {
    auto sala = cargar(carpeta);
    sala->Corrida().FijarCapacidadDeSolversGuardados(capacidad);
    OptimizarSala(*sala, 0, -1, false);
    Resultado r;
    r.cf = *sala->globs->CF->constelacion->CF;
    r.ve = SimularSala(*sala, 0, -1).VE;
    r.creados = sala->Corrida().SolversCreados();
    return r;
  };
  // The example's step problems come in fewer than 16 dimension signatures: with room for all of
  // them each is built once.
  const Resultado sin = correr(0, "parque_sin_cache"), con = correr(16, "parque_con_cache");
  EXPECT_EQ(con.cf, sin.cf);  // bit for bit
  EXPECT_EQ(con.ve, sin.ve);
  EXPECT_LT(con.creados, sin.creados);
  EXPECT_LE(con.creados, 16);
}
