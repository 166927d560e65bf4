// Dispatch and simulation of a whole case: the example case under examples/, variants of it with
// a cost known in closed form, and small stand-in actors for the dispatch's edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "actors/uActores.h"
#include "actors/uDemandas.h"
#include "actors/uGeneradores.h"
#include "actors/udemandas01.h"
#include "actors/unodos.h"
#include "actors/uunidades.h"
#include "engine/ucontextotrabajo.h"
#include "engine/ucorrida.h"
#include "engine/uresultadossim.h"
#include "engine/usalasdejuego.h"
#include "salas_prueba.h"
#include "state/uEstados.h"
#include "thermal/ugter_basico.h"

#include "model/uCarpetasDeTrabajo.h"
#include "model/udiagnosticos.h"
#include "tests/registro_operaciones.h"
#include <thread>

namespace fs = std::filesystem;
using namespace salas_prueba;

namespace {

const std::string kEjemplo = std::string(TARVEX_FIXTURES) + "/../../examples/ejemplo_termico.sla";

// Loads the example and then points its run folder at a temporary one, so the files of a run do
// not mix between tests. The trailing slash is needed because file names are appended by plain
// concatenation. The debug folder is not redirected here.
std::unique_ptr<TSalaDeJuego> cargarEjemplo(const std::string& carpeta) {
  registrar();
  ugter_basico_Inicializar();
  auto sala = TSalaDeJuego::cargarSala(0, kEjemplo, "Base");
  sala->carpetaCorrida = carpetaTemporal(carpeta).string() + "/";
  return sala;
}

// Gives the first record of generator i by reference, so a write changes the loaded case. The
// generator must be a TGTer_Basico with at least one record; in the example the order is Base,
// Ciclo, Turbina.
TFichaGTer_Basico& fichaTermica(TSalaDeJuego& s, int i) {
  auto* g = dynamic_cast<TGTer_Basico*>(s.gens->Items(i));
  return *static_cast<TFichaGTer_Basico*>(g->lpd->Items(0));
}

// Demand constant at d MW; only the plant "Base" (600 MW, always available) runs.
void unaCentral(TSalaDeJuego& s, NReal d) {
  // Makes the cost computable by hand. d has to stay within the 600 MW of Base, or dearer plants
  // would come in. With 500 MW for 168 hours at 45 USD/MWh, a weekly step costs 3,780,000 USD.
  auto* dem = dynamic_cast<TDemanda01*>(s.dems->Items(0));
  for (int32_t i = 0; i < dem->lpd->Count(); ++i) {
    auto* f = static_cast<TFichaDemanda01*>(dem->lpd->Items(i));
    // The three kinds of day get the same curve, so the result does not depend on which dates are
    // holidays.
    f->PotDiaHabil.assign(24, d);
    f->PotDiaMedioFeriado.assign(24, d);
    f->PotDiaFeriado.assign(24, d);
  }
  // Full availability removes the effect of the random draws on this plant, so the chronicles all
  // cost the same.
  fichaTermica(s, 0).disp = 1.0;
}

// Reads a whole file into lines. Empty lines are kept, so an index matches the position in the
// file, and the carriage return is dropped so that expectations can be written without it.
std::vector<std::string> lineas(const fs::path& p) {
  std::vector<std::string> r;
  std::istringstream in(leerTexto(p));
  std::string l;
  while (std::getline(in, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    r.push_back(l);
  }
  return r;
}

// Splits at tabs without trimming spaces. Empty cells in the middle are kept, but a tab at the
// very end adds no cell: "a\tb\t" gives two.
std::vector<std::string> celdas(const std::string& l) {
  std::vector<std::string> r;
  std::string c;
  std::istringstream in(l);
  while (std::getline(in, c, '\t')) r.push_back(c);
  return r;
}

// Discounted direct cost of every chronicle, from the step lines of the results file.
std::vector<NReal> costosDeCronicas(const fs::path& resultados, NReal fAct) {
  // Reads the file as a sequence of blocks: a CRONICA: line opens a new sum and sets the factor
  // back to 1, and lines that begin with a digit are steps. The costs of a chronicle are thus
  // weighted 1, f, f squared and so on.
  std::vector<NReal> costos;
  NReal factor = 1.0;
  for (const std::string& l : lineas(resultados)) {
    if (l.rfind("CRONICA:", 0) == 0) {
      costos.push_back(0.0);
      factor = 1.0;
      continue;
    }
    // Until the first chronicle opens there is no sum to add to, so heading lines are skipped even
    // if they begin with a digit. The cast matters because isdigit is undefined for negative
    // values, which a char of an accented letter may have.
    if (costos.empty() || l.empty() || !std::isdigit(static_cast<unsigned char>(l[0]))) continue;
    const auto c = celdas(l);
    // Counted from the end, since the number of actor columns before it varies. The last four
    // cells are CPDirecto, UPDirecta, CPSimplex and the iterations.
    costos.back() += std::stod(c[c.size() - 4]) * factor;  // CPDirecto
    // The factor moves on after its use, so the first step in the file is not discounted.
    factor *= fAct;
  }
  return costos;
}

struct Indicadores {
  NReal ve, var, cvar;
};

// Mean; the 95% quantile interpolated between neighbours; the mean of the values from
// trunc(0.95 (n - 1) + 0.499) on. All in MUSD.
Indicadores indicadores(std::vector<NReal> c) {
  // The vector came by value, so sorting leaves the caller's order alone. It must not be empty: n
  // - 1 is unsigned and would wrap around for n = 0.
  std::sort(c.begin(), c.end());
  const size_t n = c.size();
  NReal s = 0;
  for (NReal x : c) s += x;
  // For n = 100, t is 94.05 and i is 94, so the quantile is c[94] plus 0.05 of the gap to c[95].
  // With a single value there is no neighbour above, and that value is taken as it is.
  const NReal t = 0.95 * static_cast<NReal>(n - 1);
  const size_t i = static_cast<size_t>(t);
  const NReal var = i + 1 < n ? c[i] + (t - static_cast<NReal>(i)) * (c[i + 1] - c[i]) : c[n - 1];
  // For n = 100 the sum is 94.549, so k is 94 and the tail mean covers the six values c[94] to
  // c[99]. For n = 3 it is 2.399, which leaves the largest value alone. k stays below n, so the
  // division by n - k is defined.
  const size_t k = static_cast<size_t>(std::trunc(0.95 * static_cast<NReal>(n - 1) + 0.499));
  NReal sc = 0;
  for (size_t j = k; j < n; ++j) sc += c[j];
  return {s / static_cast<NReal>(n) / 1e6, var / 1e6, sc / static_cast<NReal>(n - k) / 1e6};
}

bool hayTemporales(const fs::path& carpeta) {
  // Looks at the direct entries of the folder and not at its subfolders. The folder must exist, or
  // the iterator throws.
  for (const auto& e : fs::directory_iterator(carpeta))
    if (e.path().filename().string().find(".tmp") != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(Simulacion, EjemploDeCienCronicasConIndicadoresRecalculados) {
  auto sala = cargarEjemplo("ejemplo");
  TSalaDeJuego& s = *sala;
  ASSERT_EQ(s.globs->NCronicasSim, 100);
  // The range 0, 0 stands for all the chronicles of the case, and true asks for the files that are
  // read back below.
  const TResultadoSimulacion sim = s.Corrida().Simular(0, true, 0, 0);
  const NReal ve = sim.VE;
  EXPECT_EQ(sim.cronicasCompletas, 100);
  EXPECT_EQ(sim.cronicasTotales, 100);
  EXPECT_FALSE(sim.parcial);
  EXPECT_EQ(s.globs->estado, CES_SIMULACION_TERMINADA);
  EXPECT_GE(s.globs->NPasos, 52);
  EXPECT_EQ(s.Corrida().Actores().size(), 5u);
  // The name carries the first and last chronicle, padded to five digits, and the copy number
  // after the h.
  const fs::path res = s.carpetaCorrida + "quoral_31_Base_d00001a00100h0.xlt";
  ASSERT_TRUE(fs::exists(res));
  EXPECT_TRUE(fs::exists(s.carpetaCorrida + "simcosto_31x100_Base.xlt"));
  EXPECT_FALSE(hayTemporales(s.carpetaCorrida));

  // The indicators are worked out a second time from the printed costs, independently of the sums
  // kept during the run.
  const auto costos = costosDeCronicas(res, s.globs->fActPaso);
  ASSERT_EQ(costos.size(), 100u);
  // The availability draws make the chronicles differ.
  EXPECT_GT(*std::max_element(costos.begin(), costos.end()), *std::min_element(costos.begin(), costos.end()) * 1.01);
  const Indicadores esperado = indicadores(costos);
  // The file prints twelve significant digits, as in 1.50000000000E+3, so the recalculated figures
  // agree closely but not bit for bit. The tolerance is relative for that reason.
  EXPECT_NEAR(ve, esperado.ve, 1e-9 * esperado.ve);
  EXPECT_NEAR(sim.VaR, esperado.var, 1e-9 * esperado.var);
  EXPECT_NEAR(sim.CVaR, esperado.cvar, 1e-9 * esperado.cvar);
  EXPECT_GE(sim.CVaR, sim.VaR);
  EXPECT_GE(sim.VaR, sim.VE);
}

// Every step costs demand x hours x cost, discounted by the step factor from the first saved step.
TEST(Simulacion, UnaCentralCostoEnFormaCerrada) {
  struct Caso {
    int pasoGuarda;  // first saved step (1: no warm-up)
    int minutos;     // minutes after that step's start
    int primerGuardado;
  };
  // The rows pin the boundary of the warm-up: a saving date equal to a step's start includes that
  // step, and one minute later the first saved step is the next one.
  for (const Caso& k : {Caso{1, 0, 1}, Caso{5, 0, 5}, Caso{5, 1, 6}}) {
    auto sala = cargarEjemplo("una_central");
    TSalaDeJuego& s = *sala;
    unaCentral(s, 500.0);
    s.globs->NCronicasSim = 3;
    // Dates count in days and a step lasts seven, so step 5 starts 28 days after the beginning. A
    // minute is 1/1440 of a day; with 28 days and one minute, step 5 has already begun and step 6
    // is the first saved.
    s.globs->fechaGuardaSim->dt = s.globs->fechaIniSim->dt + 7.0 * (k.pasoGuarda - 1) + k.minutos / 1440.0;
    const TResultadoSimulacion sim = s.Corrida().Simular(0, true, 0, 0);
    const TGlobs& g = *s.globs;
    // The discount starts at 1 in the first saved step, whatever its number, which is why f is not
    // advanced for the warm-up steps.
    NReal esperado = 0.0, f = 1.0;
    for (int p = k.primerGuardado; p <= g.NPasos; ++p) {
      esperado += 500.0 * 168.0 * 45.0 * f;
      f *= g.fActPaso;
    }
    EXPECT_NEAR(sim.VE, esperado / 1e6, 1e-9 * esperado / 1e6) << k.pasoGuarda << " " << k.minutos;
    // The chronicles are identical, so the quantile and the tail mean both coincide with the mean.
    EXPECT_NEAR(sim.VaR, sim.VE, 1e-9 * sim.VE);
    EXPECT_NEAR(sim.CVaR, sim.VE, 1e-9 * sim.VE);
    // Warm-up steps are not in the results file.
    int primera = 0;
    for (const std::string& l : lineas(s.carpetaCorrida + "quoral_31_Base_d00001a00003h0.xlt"))
      if (!l.empty() && std::isdigit(static_cast<unsigned char>(l[0]))) {
        // stoi reads the step number at the start of the line and stops at the tab that follows.
        primera = std::stoi(l);
        break;
      }
    EXPECT_EQ(primera, k.primerGuardado);
  }
}

// A worker copy's range: the copy's chronicle count is the range's size and the file name carries it.
TEST(Simulacion, RangoDeCronicas) {
  auto sala = cargarEjemplo("rango");
  TSalaDeJuego& s = *sala;
  unaCentral(s, 500.0);
  // Chronicles 3 to 5, both included, so 5 - 3 + 1 = 3 of them. The case's own count is replaced
  // by that size.
  const TResultadoSimulacion sim = s.Corrida().Simular(0, true, 3, 5);
  EXPECT_EQ(s.globs->NCronicasSim, 3);
  // The counter ends one past the last chronicle of the range.
  EXPECT_EQ(s.globs->kcronica, 6);
  EXPECT_TRUE(fs::exists(s.carpetaCorrida + "quoral_31_Base_d00003a00005h0.xlt"));
  // The statistics file is named by the number of chronicles, the results file above by their
  // range.
  EXPECT_TRUE(fs::exists(s.carpetaCorrida + "simcosto_31x3_Base.xlt"));
  EXPECT_GT(sim.VE, 0.0);
  EXPECT_EQ(sim.cronicasTotales, 3);
}

// Failure steps in the merit order of a whole case: a plant dearer than the first step (400
// USD/MWh) and cheaper than the second (1200) runs only once the first step is used to its depth,
// and the second step only once that plant is at its available power; the cheap plants are full
// before any failure. Costs follow each step's own price.
TEST(Simulacion, EscalonesDeFallaEnOrdenDeMeritoEnLaSala) {
  auto sala = cargarEjemplo("escalones_falla");
  TSalaDeJuego& s = *sala;
  s.globs->NCronicasSim = 20;
  auto* dem = dynamic_cast<TDemanda01*>(s.dems->Items(0));
  ASSERT_NE(dem, nullptr);
  // The checks in the subscriber write these depths and costs as literals, so the test stops if
  // the example changes. The depths add up to 1: between them the two steps can cover the whole
  // demand.
  ASSERT_EQ(dem->falla_profundidad, (TDAofNReal{0.05, 0.95}));
  ASSERT_EQ(dem->falla_costo, (TDAofNReal{400, 1200}));
  for (int32_t i = 0; i < dem->lpd->Count(); ++i) {
    auto* f = static_cast<TFichaDemanda01*>(dem->lpd->Items(i));
    // Demand goes up by 10% in the three curves, to bring about shortages in which the failure
    // steps are needed.
    for (TDAofNReal* curva : {&f->PotDiaHabil, &f->PotDiaMedioFeriado, &f->PotDiaFeriado})
      for (NReal& p : *curva) p *= 1.1;
  }
  // A cost of 800 places the turbine between the failure steps at 400 and 1200. The expected order
  // is Base and Ciclo, first step, turbine, second step.
  fichaTermica(s, 2).cv = 800;
  auto* base = dynamic_cast<TGTer_Basico*>(s.gens->Items(0));
  auto* ciclo = dynamic_cast<TGTer_Basico*>(s.gens->Items(1));
  auto* turbina = dynamic_cast<TGTer_Basico*>(s.gens->Items(2));
  ASSERT_TRUE(base && ciclo && turbina);
  // The checks in the subscriber are conditional and would pass without a shortage. These counters
  // show that each situation did occur.
  int primero = 0, turbinaEntre = 0, segundo = 0;
  // At the end of a step the actors still hold the dispatch just solved. The lambda refers to
  // local variables, which is valid because Simular runs it before this function returns.
  s.globs->eventos.Suscribir(E_Sim_FinPaso, [&](TGlobs* g) {
    for (size_t b = 0; b < dem->PD.size(); ++b) {
      SCOPED_TRACE("cronica " + std::to_string(g->kcronica) + ", paso " + std::to_string(g->kpaso_) + ", poste " +
                   std::to_string(b + 1));
      const NReal pd = dem->PD[b], f1 = dem->PF[0][b], f2 = dem->PF[1][b], pt = turbina->P[b];
      // The tolerance grows with the demand of the block: at 500 MW it is about 0.0005 MW.
      const NReal eps = 1e-6 * (1.0 + pd);
      EXPECT_GE(f1, -eps);
      EXPECT_LE(f1, 0.05 * pd + eps);
      EXPECT_GE(f2, -eps);
      EXPECT_LE(f2, 0.95 * pd + eps);
      if (f1 > eps) {
        ++primero;
        EXPECT_NEAR(base->P[b], base->PMaxDisponible, eps);
        EXPECT_NEAR(ciclo->P[b], ciclo->PMaxDisponible, eps);
      }
      // A running turbine implies that the cheaper first step is used up. If the second step is
      // idle as well, the turbine is what covers the margin, and that block counts as lying
      // between the two.
      if (pt > eps) {
        EXPECT_NEAR(f1, 0.05 * pd, eps);
        if (f2 <= eps) ++turbinaEntre;
      }
      if (f2 > eps) {
        ++segundo;
        EXPECT_NEAR(f1, 0.05 * pd, eps);
        EXPECT_NEAR(pt, turbina->PMaxDisponible, eps);
      }
      // The cost of a failure step is power times price times the hours of the block: 10 MW at 400
      // USD/MWh over 40 hours gives 160,000 USD.
      for (size_t k = 0; k < 2; ++k)
        EXPECT_NEAR(dem->CostoF[k][b], dem->PF[k][b] * dem->falla_costo[k] * g->durpos[b], 1e-6 * (1.0 + dem->CostoF[k][b]));
    }
  });
  const TResultadoSimulacion r = s.Corrida().Simular(0, false, 0, 0);
  EXPECT_EQ(r.cronicasCompletas, 20);
  // Every case of the order is met.
  EXPECT_GT(primero, 0);
  EXPECT_GT(turbinaEntre, 0);
  EXPECT_GT(segundo, 0);
}

// The stop flag ends the run: the chronicle in course and the ones never run stay out of the
// statistics, which say so.
TEST(Simulacion, DetenidaEnLaCronicaSiete) {
  auto sala = cargarEjemplo("detenida");
  TSalaDeJuego& s = *sala;
  unaCentral(s, 500.0);
  s.globs->NCronicasSim = 10;
  int finCronica = 0, fin = 0;
  // The flag goes up when step 3 of chronicle 7 has ended, with the remaining steps of that
  // chronicle still to run. This leaves six complete chronicles and one cut short.
  s.globs->eventos.Suscribir(E_Sim_FinPaso, [](TGlobs* g) {
    if (g->kcronica == 7 && g->kpaso_ == 3) g->abortar = true;
  });
  s.globs->eventos.Suscribir(E_Sim_FinCronica, [&](TGlobs*) { ++finCronica; });
  s.globs->eventos.Suscribir(E_Sim_Fin, [&](TGlobs*) { ++fin; });
  const TResultadoSimulacion sim = s.Corrida().Simular(0, true, 0, 0);
  EXPECT_EQ(s.globs->estado, CES_SIMULACION_ABORTADA);
  EXPECT_TRUE(sim.parcial);
  EXPECT_EQ(sim.cronicasCompletas, 6);
  // The chronicle that was cut short also raises its closing event, so there is one more event
  // than there are complete chronicles. The closing event of the run is raised once, as in a full
  // run.
  EXPECT_EQ(finCronica, 7);
  EXPECT_EQ(fin, 1);
  // The name keeps the ten chronicles that were requested; the last line of the file says how many
  // the figures rest on.
  const auto l = lineas(s.carpetaCorrida + "simcosto_31x10_Base.xlt");
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l.back(), "SIMULACION PARCIAL: estadisticas sobre 6 de 10 crónicas completas.");
  // The chronicles are identical, so the mean over the six complete ones equals the cost of one.
  // Dividing by the ten requested would give 60% of it.
  NReal esperado = 0.0, f = 1.0;
  for (int p = 1; p <= s.globs->NPasos; ++p, f *= s.globs->fActPaso) esperado += 500.0 * 168.0 * 45.0 * f;
  EXPECT_NEAR(sim.VE, esperado / 1e6, 1e-9 * esperado / 1e6);
}

TEST(Simulacion, EventosYLineaDeProgreso) {
  auto sala = cargarEjemplo("eventos");
  TSalaDeJuego& s = *sala;
  unaCentral(s, 500.0);
  s.globs->NCronicasSim = 2;
  std::map<std::string, int> n;
  s.globs->eventos.Suscribir(E_Sim_Inicio, [&](TGlobs*) { ++n["Inicio"]; });
  s.globs->eventos.Suscribir(E_Sim_InicioCronica, [&](TGlobs*) { ++n["InicioCronica"]; });
  s.globs->eventos.Suscribir(E_Sim_InicioPaso, [&](TGlobs*) { ++n["InicioPaso"]; });
  s.globs->eventos.Suscribir(E_Sim_FinPaso, [&](TGlobs*) { ++n["FinPaso"]; });
  s.globs->eventos.Suscribir(E_Sim_FinCronica, [&](TGlobs*) { ++n["FinCronica"]; });
  s.globs->eventos.Suscribir(E_Sim_Fin, [&](TGlobs*) { ++n["Fin"]; });
  // Capture begins after the load, so the expected text has to account for the output of the run
  // alone.
  testing::internal::CaptureStdout();
  const TResultadoSimulacion sim = s.Corrida().Simular(0, false, 0, 0);
  const std::string salida = testing::internal::GetCapturedStdout();
  // The second number is the percentage still to run when a chronicle starts: 100 before the first
  // of two and 50 before the second.
  EXPECT_EQ(salida, "sim: 0, 100\nsim: 0, 50\n");
  const int np = s.globs->NPasos;
  // Comparing whole maps also catches an event that was never raised, since its key would be
  // missing.
  EXPECT_EQ(n, (std::map<std::string, int>{{"Inicio", 1}, {"InicioCronica", 2}, {"InicioPaso", 2 * np},
                                             {"FinPaso", 2 * np}, {"FinCronica", 2}, {"Fin", 1}}));
  // Without files only the figures.
  EXPECT_FALSE(fs::exists(s.carpetaCorrida + "simcosto_31x2_Base.xlt"));
  EXPECT_GT(sim.VE, 0.0);
}

// ---------------------------------------------------------------------------------------------
// Dispatch edge cases with stand-in actors on the example's node
// ---------------------------------------------------------------------------------------------

namespace {

// One column x with x >= minimo and x <= maximo (infeasible when minimo > maximo); asks for
// another dispatch while pedir; optionally one more column from the second dispatch on.
class TActorDespacho : public TActor {
 public:
  NReal minimo = 0.0, maximo = 1.0;
  bool pedir = false;
  bool crecer = false;
  int despachos = 0, preguntas = 0;
  // Growth depends on despachos, so the count changes between one dispatch and the next, and the
  // number of columns reserved with it.
  int nCols() const { return crecer && despachos >= 1 ? 2 : 1; }
  TActorDespacho() : TActor(0, "X", nullptr, nullptr, nullptr) {}
  // Takes the present counters as its own first column and row and then advances them, so the next
  // actor starts where this one ends. Reserving less than it uses would overlap the neighbour.
  void ReservarIndicesLP(int32_t& ivar_, int32_t&, int32_t& ires_) override {
    ivar = ivar_;
    ires = ires_;
    ivar_ += nCols();
    ires_ += 1;
  }
  void CargarCoeficientesLP(TSimplex& spx) override {
    // The row reads x - minimo >= 0: coefficient 1 on the column and the constant in column nc.
    // With minimo = 5 and the default maximo = 1, the row and the bound cannot both hold.
    spx.ponerElemento(ires, ivar, 1.0);
    spx.ponerElemento(ires, spx.nc, -minimo);
    spx.ponerElemento(spx.nf, ivar, -1.0);
  }
  void FijarCotasLP(TSimplex& spx) override { spx.set_cotaSuperior(ivar, maximo); }
  void LeerSolucionLP(TSimplex& spx) override {
    // Counts solved dispatches. nCols() reads the same counter, so the extra column cannot appear
    // before one solution has been read.
    ++despachos;
    cdp = spx.valorVariable(ivar);
  }
  // The answer is fixed by pedir, so the number of repetitions depends just on the limit of the
  // run. preguntas records how often the question was put.
  bool NecesitaReiterar(int32_t, NReal& cambio) override {
    ++preguntas;
    cambio = 0;
    return pedir;
  }
  bool NombreColumnaLP(int32_t j, std::string& n) const override {
    // The extra column is not recognised here either, which lets the reuse test see the substitute
    // name given to a column without an owner.
    if (j != ivar) return false;
    n = "X_x";
    return true;
  }
};
// The constant exists for the sake of its initialiser, which registers the class before main
// starts the tests.
const bool kOperacionesDespacho = registrarOperaciones<TActorDespacho>();


struct CasoDespacho {
  std::unique_ptr<TSalaDeJuego> sala;
  TActorDespacho* x = nullptr;
  explicit CasoDespacho(const std::string& carpeta) {
    sala = cargarEjemplo(carpeta);
    unaCentral(*sala, 500.0);
    auto a = std::make_unique<TActorDespacho>();
    x = a.get();
    sala->UsosGestionables->Add(std::move(a));
    sala->ListaDeActores.AgregarReferencia(x);
  }
};

}  // namespace

TEST(Despacho, ReusaElSolverMientrasNoCambianLasDimensiones) {
  CasoDespacho c("reuso");
  TCorrida& k = c.sala->Corrida();
  // One chronicle of one step prepares everything; the dispatches below repeat its last step.
  c.sala->globs->NCronicasSim = 1;
  // The end is set seven days after the start, which leaves a single weekly step.
  c.sala->globs->fechaFinSim->dt = c.sala->globs->fechaIniSim->dt + 7.0;
  k.Simular(0, false, 0, 0);
  k.ResolverDespachoDelPaso();
  const TMIPSimplex* primero = k.Spx();
  const int creados = k.SolversCreados();
  k.ResolverDespachoDelPaso();
  // The address and the creation count together show the reuse: nothing in the case changed
  // between the two dispatches.
  EXPECT_EQ(k.Spx(), primero);
  EXPECT_EQ(k.SolversCreados(), creados);
  const int32_t columnas = k.Spx()->nc;
  c.x->crecer = true;
  const NReal costo = k.ResolverDespachoDelPaso().costo;
  // The count shows the replacement. The address would prove nothing, as a new solver may be
  // placed where the old one was.
  EXPECT_EQ(k.SolversCreados(), creados + 1);
  EXPECT_EQ(k.Spx()->nc, columnas + 1);
  // Demand 500 MW x 168 h at 45 USD/MWh; the stand-in's x sits at 0.
  EXPECT_NEAR(costo, 500.0 * 168.0 * 45.0, 1e-6);
  EXPECT_NEAR(c.sala->CPDirecto, 500.0 * 168.0 * 45.0, 1e-6);
  EXPECT_EQ(k.NombreColumna(c.x->ivar), "X_x");
  EXPECT_EQ(k.NombreColumna(c.x->ivar + 1), "??_x" + std::to_string(c.x->ivar + 1));
  EXPECT_EQ(k.NombreFila(999), "??_y999");
}

TEST(Despacho, IteracionesAcotadasPorElLimite) {
  struct Caso {
    int limite;
    bool pedir;
    int despachos, preguntas;
  };
  // The question is put only if another dispatch is still allowed. With a limit of 3 and pedir
  // set, it is asked after dispatches 1 and 2 but not after 3. With a limit of 1 it is never
  // asked, and a limit of 0 still gives one dispatch.
  for (const Caso& k : {Caso{1, true, 1, 0}, Caso{3, true, 3, 2}, Caso{3, false, 1, 1}, Caso{0, true, 1, 0}}) {
    // A new case for each row, so both counters start at zero.
    CasoDespacho c("iteraciones");
    c.x->pedir = k.pedir;
    c.sala->globs->NCronicasSim = 1;
    c.sala->globs->NMAX_ITERACIONESDELPASO_SIM = k.limite;
    c.sala->globs->fechaFinSim->dt = c.sala->globs->fechaIniSim->dt + 7.0;
    c.sala->Corrida().Simular(0, false, 0, 0);
    const int np = c.sala->globs->NPasos;
    // The expected numbers are per step and are multiplied by the steps of the run.
    EXPECT_EQ(c.x->despachos, k.despachos * np) << k.limite;
    EXPECT_EQ(c.x->preguntas, k.preguntas * np) << k.limite;
  }
}

// An infeasible step: both diagnostic files in the debug folder (with the copy number), the
// message, and a run left ABORTADA with its results file closed and no temporary file.
TEST(Despacho, InfactibleDejaDiagnosticosYAbortaLaCorrida) {
  CasoDespacho c("infactible");
  TSalaDeJuego& s = *c.sala;
  s.globs->idHilo = 7;
  // The minimum of 5 lies above the default maximum of 1, so no value of x satisfies both and the
  // first dispatch fails.
  c.x->minimo = 5.0;
  const std::string debug = s.carpetaDebug;
  EXPECT_EQ(debug.rfind(CarpetaDebug(), 0), 0u);  // the case's own folder inside the debug folder
  // The folder is created first because iterating over a missing one throws. It is not a temporary
  // folder of this test, so files with copy number 7 from earlier runs are deleted; otherwise the
  // count of one dump would not hold.
  fs::create_directories(debug);
  for (const auto& e : fs::directory_iterator(debug))
    if (e.path().filename().string().find("_7_dump_Variables.txt") != std::string::npos) fs::remove(e.path());
  fs::remove(debug + "DESPACHOINFACTIBLE_7.XLT");
  const std::string m = mensajeDe([&] { s.Corrida().Simular(0, true, 0, 0); });
  EXPECT_EQ(m.rfind("ERROR DE DATOS, NO ENCONTRE DESPACHO FACTIBLE!!! ispxres:", 0), 0u) << m;
  // The message places the failure at the first step, chronicle and iteration, and gives the paths
  // of both files.
  EXPECT_NE(m.find(" kpaso:1, kCronica: 1, nIterDelPaso:1 (diagnóstico en: " + debug + "DESPACHOINFACTIBLE_7.XLT, " +
                   debug),
            std::string::npos)
      << m;
  EXPECT_NE(m.find("_7_dump_Variables.txt)"), std::string::npos) << m;
  EXPECT_EQ(s.globs->estado, CES_SIMULACION_ABORTADA);
  const std::string volcado = leerTexto(debug + "DESPACHOINFACTIBLE_7.XLT");
  EXPECT_EQ(volcado.rfind("InfoAdicional: ERROR DE DATOS", 0), 0u);
  // The dump uses the names given by NombreColumnaLP, so the user can tell which actor's column is
  // involved.
  EXPECT_NE(volcado.find("X_x"), std::string::npos);
  int dumps = 0;
  for (const auto& e : fs::directory_iterator(debug))
    if (e.path().filename().string().find("_7_dump_Variables.txt") != std::string::npos) {
      ++dumps;
      EXPECT_EQ(leerTexto(e.path()).rfind("Estado de la Sala= CES_SIMULANDO\r\nglobs.kpaso_= 1\r\nglobs.kcronica= 1\r\n", 0), 0u);
    }
  EXPECT_EQ(dumps, 1);
  // The abort must close the results file too. Its heading is already there under the final name,
  // as the lines below confirm.
  EXPECT_FALSE(s.Corrida().ArchivoDeResultadosAbierto());
  const auto l = lineas(s.carpetaCorrida + "quoral_31_Base_d00001a00100h0.xlt");
  ASSERT_GT(l.size(), 2u);
  EXPECT_EQ(l[0], "Versión del simulador:\t_176");
  EXPECT_FALSE(hayTemporales(s.carpetaCorrida));
}

// ---------------------------------------------------------------------------------------------
// Result files
// ---------------------------------------------------------------------------------------------

TEST(ArchivosDeResultados, NombresYBorradoPorPrefijoLiteral) {
  auto sala = cargarEjemplo("borrado");
  TSalaDeJuego& s = *sala;
  // Loading would refuse a scenario name with an asterisk, so it is set directly. The record is
  // cleared as well, and the file names below are built from this text.
  s.EscenarioActivo = "B*";
  s.EscenarioActivoRec = nullptr;
  EXPECT_EQ(RellenarCeros5(7), "00007");
  // The padding is a minimum width: longer numbers are kept whole.
  EXPECT_EQ(RellenarCeros5(123456), "123456");
  EXPECT_EQ(NombreArchivoResultados(s, 0, 1, 100), s.carpetaCorrida + "quoral_31_B*_d00001a00100h0.xlt");
  const fs::path d(s.carpetaCorrida);
  // The first two names begin with the literal prefix "quoral_31_B*_" and must go. Those with Base
  // and B would also fit if the asterisk worked as a wildcard, so they must stay; the others
  // differ in number or form.
  for (const char* n : {"quoral_31_B*_d00001a00100h0.xlt", "quoral_31_B*_d00003a00005h2.xlt", "quoral_31_Base_d00001a00100h0.xlt",
                        "quoral_31_B_d00001a00100h0.xlt", "quoral_32_B*_d00001a00100h0.xlt", "otro.xlt"})
    escribirTexto(d / n, "x");
  escribirTexto(d / "sub" / "quoral_31_B*_d00001a00100h0.xlt", "x");
  // The folder name ends in a slash, so the first parent_path() drops just the slash and the
  // second goes up a level. This copy therefore lies beside the run folder, and the deletion must
  // not reach it.
  escribirTexto(d.parent_path().parent_path() / "quoral_31_B*_d00001a00100h0.xlt", "x");
  EXPECT_EQ(BorrarArchivosDeResultadosPrevios(s), 2);
  std::vector<std::string> quedan;
  for (const auto& e : fs::directory_iterator(d)) quedan.push_back(e.path().filename().string());
  std::sort(quedan.begin(), quedan.end());
  EXPECT_EQ(quedan, (std::vector<std::string>{"otro.xlt", "quoral_31_B_d00001a00100h0.xlt",
                                              "quoral_31_Base_d00001a00100h0.xlt", "quoral_32_B*_d00001a00100h0.xlt", "sub"}));
  EXPECT_TRUE(fs::exists(d / "sub" / "quoral_31_B*_d00001a00100h0.xlt"));
  EXPECT_TRUE(fs::exists(d.parent_path().parent_path() / "quoral_31_B*_d00001a00100h0.xlt"));
  // This file lies outside the test's own folder, so it is removed by hand.
  fs::remove(d.parent_path().parent_path() / "quoral_31_B*_d00001a00100h0.xlt");
  EXPECT_EQ(NRealToStrResultados(1500.0), "1.50000000000E+3");
}

namespace {

// The results file with the two lines that carry the clock time blanked.
std::string sinHora(const std::string& texto) {
  // The whole rest of a clock line is replaced, and the carriage return that getline had left on
  // it is put back. Each line gets a line feed, so a text that lacks the last one gains it; the
  // stored files have been through the same treatment.
  std::string r;
  std::istringstream in(texto);
  std::string l;
  while (std::getline(in, l)) {
    for (const char* p : {"Inicio simulación: \t", "Fin simulación:\t"})
      if (l.rfind(p, 0) == 0) l = std::string(p) + "<hora>\r";
    r += l + "\n";
  }
  return r;
}

}  // namespace

// Two chronicles of two weekly steps of the one-plant variant pin the results file's layout
// and the statistics file (set GOLDEN_ESCRIBIR=1 to rewrite them after a deliberate change).
TEST(ArchivosDeResultados, ArchivosDorados) {
  auto sala = cargarEjemplo("dorados");
  TSalaDeJuego& s = *sala;
  unaCentral(s, 500.0);
  s.globs->NCronicasSim = 2;
  // Twenty days hold two whole weeks and six days more. The incomplete third week is not
  // simulated, as the check on NPasos confirms.
  s.globs->fechaFinSim->dt = s.globs->fechaIniSim->dt + 20.0;
  s.Corrida().Simular(0, true, 0, 0);
  const std::string dorados = std::string(TARVEX_FIXTURES) + "/simulacion/";
  const std::string res = sinHora(leerTexto(s.carpetaCorrida + "quoral_31_Base_d00001a00002h0.xlt"));
  const std::string est = leerTexto(s.carpetaCorrida + "simcosto_31x2_Base.xlt");
  // When rewriting, the comparisons below read back what was just written and pass, so the
  // differences have to be examined in the stored files themselves.
  if (std::getenv("GOLDEN_ESCRIBIR") != nullptr) {
    escribirTexto(dorados + "quoral_una_central.xlt", res);
    escribirTexto(dorados + "simcosto_una_central.xlt", est);
  }
  EXPECT_EQ(res, leerTexto(dorados + "quoral_una_central.xlt"));
  EXPECT_EQ(est, leerTexto(dorados + "simcosto_una_central.xlt"));
  EXPECT_EQ(s.globs->NPasos, 2);
}

TEST(ArchivosDeResultados, ReportesDePotenciaFirmeYUnidades) {
  auto sala = cargarEjemplo("reportes");
  TSalaDeJuego& s = *sala;
  // The report carries out a run of its own, so no Simular is needed before it, and it leaves the
  // number of steps in globs for the checks that follow.
  ImprimirPotenciasFirmes(s.Corrida());
  EXPECT_EQ(s.globs->estado, CES_SIMULACION_TERMINADA);
  const int np = s.globs->NPasos;
  const auto pp = lineas(s.carpetaCorrida + "potencias_Termicas_Firmes_porpaso_Base.xlt");
  const auto pm = lineas(s.carpetaCorrida + "potencias_Termicas_Firmes_mensuales_Base.xlt");
  ASSERT_GE(pp.size(), 18u);
  EXPECT_EQ(pp[2], "FechaIniSim: \t2025-01-01\tFechaFinSim: \t2025-12-31");
  EXPECT_EQ(pp[3], "NCronicas:\t1");
  // The three blocks add up to 168 hours, the length of the weekly step.
  EXPECT_EQ(pp[6], "DurPos[h]:\t    10\t    40\t   118");
  EXPECT_EQ(pp[15], "CRONICA:\t1\tSemillaAleatoria:\t32");
  EXPECT_EQ(pp[16], "-\t-\tBase\tCiclo\tTurbina");
  EXPECT_EQ(pp[17], "-\t-\t[MW]\t[MW]\t[MW]");
  EXPECT_EQ(pp[18], "Paso\tFechaInicioDelPaso\tPFirme\tPFirme\tPFirme");
  // One line per step and the closing line; the weekly year gives one line per month.
  EXPECT_EQ(pp.size(), 19u + static_cast<size_t>(np) + 1u);
  EXPECT_EQ(pp.back().rfind("Fin simulación: \t", 0), 0u);
  // The monthly report has the same 19 heading lines and then twelve months, with no closing line.
  EXPECT_EQ(pm.size(), 19u + 12u);
  EXPECT_EQ(celdas(pm[19])[0], "2025");
  EXPECT_EQ(celdas(pm[19])[1], "1");
  EXPECT_EQ(celdas(pm.back())[1], "12");
  EXPECT_EQ(celdas(pp[19])[0], "1");
  EXPECT_EQ(celdas(pp[19])[1], "2025-01-01");
  // Step number, date and one cell for each of the three plants.
  EXPECT_EQ(celdas(pp[19]).size(), 5u);

  auto sala2 = cargarEjemplo("unidades");
  ImprimirUnidadesDisponibles(sala2->Corrida());
  const auto u = lineas(sala2->carpetaCorrida + "ejemplo_termico_U_Base.xlt");
  // One heading line, one line per step and the closing line. np comes from the first case, which
  // was loaded from the same example and has the same steps.
  ASSERT_EQ(u.size(), static_cast<size_t>(np) + 2u);
  EXPECT_EQ(u[0], " \t \tBase_0\tCiclo_0\tTurbina_0\t\t");
  EXPECT_EQ(u[1], "1\t2025-01-01\t2\t2\t3\t\t");
  EXPECT_EQ(u.back().rfind("Fin simulación: \t", 0), 0u);
}

TEST(ArchivosDeResultados, EstadoAlFinDeCadaCronica) {
  auto sala = cargarEjemplo("estado_fin");
  TSalaDeJuego& s = *sala;
  unaCentral(s, 500.0);
  s.globs->NCronicasSim = 2;
  // This flag works by itself: the call below asks for no result files, and the state files are
  // written all the same. The number after the x is here the chronicle, not how many there are.
  s.flg_ImprimirArchivos_Estado_Fin_Cron = true;
  s.Corrida().Simular(0, false, 0, 0);
  EXPECT_TRUE(fs::exists(s.carpetaCorrida + "estado_fin_cron_31x1_Base.xlt"));
  EXPECT_TRUE(fs::exists(s.carpetaCorrida + "estado_fin_cron_31x2_Base.xlt"));
  EXPECT_FALSE(fs::exists(s.carpetaCorrida + "estado_fin_cron_31x3_Base.xlt"));
  EXPECT_FALSE(hayTemporales(s.carpetaCorrida));
}

namespace {

// The actor and the event subscribers write to this one vector, so their entries come out in the
// true order of the calls. It has no lock and suits a run in a single thread.
std::vector<std::string> traza;

// Records the protocol calls of a simulated step; asks for one more dispatch once.
class TActorTraza : public TActor {
 public:
  TActorTraza() : TActor(0, "R", nullptr, nullptr, nullptr) {}
  void InicioCronica() override { traza.push_back("InicioCronica"); }
  void InicioPaso() override { traza.push_back("InicioPaso"); }
  void SortearDisponibilidad(bool) override { traza.push_back("SortearDisponibilidad"); }
  void CalcularCurvaHoraria() override { traza.push_back("CalcularCurvaHoraria"); }
  void PrepararPaso_ps() override { traza.push_back("PrepararPaso_ps"); }
  // The counters are left as they came, so the actor takes neither columns nor rows and the
  // problem solved is that of the example.
  void ReservarIndicesLP(int32_t&, int32_t&, int32_t&) override { traza.push_back("ReservarIndicesLP"); }
  void CargarCoeficientesLP(TSimplex&) override { traza.push_back("CargarCoeficientesLP"); }
  void FijarCotasLP(TSimplex&) override { traza.push_back("FijarCotasLP"); }
  void LeerSolucionLP(TSimplex&) override { traza.push_back("LeerSolucionLP"); }
  // The iteration number starts at 1: the first answer asks for another dispatch and the second
  // does not.
  bool NecesitaReiterar(int32_t n, NReal&) override {
    traza.push_back("NecesitaReiterar");
    return n < 2;
  }
  void CalcularPMediaDespachada() override { traza.push_back("CalcularPMediaDespachada"); }
  void RestaurarEstado() override { traza.push_back("RestaurarEstado"); }
  void FinCronica() override { traza.push_back("FinCronica"); }
};
const bool kOperacionesTraza = registrarOperaciones<TActorTraza>();


}  // namespace

TEST(Simulacion, OrdenDeUnPasoSimulado) {
  auto sala = cargarEjemplo("orden");
  TSalaDeJuego& s = *sala;
  unaCentral(s, 500.0);
  auto a = std::make_unique<TActorTraza>();
  // The reference is registered before the move, since a is empty afterwards. The list of actors
  // does not own it; UsosGestionables does.
  s.ListaDeActores.AgregarReferencia(a.get());
  s.UsosGestionables->Add(std::move(a));
  s.globs->NCronicasSim = 1;
  // The limit is above the two dispatches the actor asks for, so it is the actor's answer and not
  // the limit that ends the repetition.
  s.globs->NMAX_ITERACIONESDELPASO_SIM = 5;
  s.globs->fechaFinSim->dt = s.globs->fechaIniSim->dt + 7.0;
  TGlobs& g = *s.globs;
  for (auto [e, n] : {std::pair{E_Sim_Inicio, "E_Sim_Inicio"}, {E_Sim_InicioCronica, "E_Sim_InicioCronica"},
                      {E_Sim_InicioPaso, "E_Sim_InicioPaso"}, {E_Sim_FinPaso, "E_Sim_FinPaso"},
                      {E_Sim_FinCronica, "E_Sim_FinCronica"}, {E_Sim_Fin, "E_Sim_Fin"}}) {
    // Each subscriber keeps its own copy of the name, because it is called long after this turn of
    // the loop has ended.
    const std::string nombre = n;
    g.eventos.Suscribir(e, [nombre](TGlobs*) { traza.push_back(nombre); });
  }
  // Cleared right before the run, so that entries made earlier do not count.
  traza.clear();
  s.Corrida().Simular(0, false, 0, 0);
  ASSERT_EQ(s.globs->NPasos, 1);
  // This block appears twice below. PrepararPaso_ps belongs to each repetition, while the draw of
  // availability and the hourly curve come once per step, ahead of the first dispatch.
  const std::vector<std::string> despacho = {"PrepararPaso_ps", "ReservarIndicesLP", "CargarCoeficientesLP",
                                             "FijarCotasLP", "LeerSolucionLP"};
  std::vector<std::string> esperado = {"E_Sim_Inicio", "InicioCronica", "E_Sim_InicioCronica", "E_Sim_InicioPaso",
                                       "InicioPaso", "SortearDisponibilidad", "CalcularCurvaHoraria"};
  esperado.insert(esperado.end(), despacho.begin(), despacho.end());
  esperado.push_back("NecesitaReiterar");
  esperado.insert(esperado.end(), despacho.begin(), despacho.end());
  esperado.push_back("NecesitaReiterar");
  for (const char* x : {"CalcularPMediaDespachada", "E_Sim_FinPaso", "RestaurarEstado", "FinCronica", "E_Sim_FinCronica",
                        "E_Sim_Fin"})
    esperado.push_back(x);
  EXPECT_EQ(traza, esperado);
}

namespace {

// A table without state variables whose future cost at step k is 1000 k.
std::unique_ptr<TAdminEstados> tablaLineal(const TGlobs& g, NReal pendiente) {
  // One time point more than there are steps, because the state left by a step is valued at the
  // following point.
  auto cf = std::make_unique<TAdminEstados>(0, 0, g.NPasosOpt() + 1);
  cf->ClearElEspacioTiempo(*g.fechaIniOpt, *g.fechaFinOpt, 168.0, nullptr, false);
  cf->SetEstrellaCero();
  // The value is the slope times the index, starting from 0 at the first point, so a figure read
  // in the output reveals the point it was taken from.
  for (NInt k = 0; k < cf->nPuntosT; ++k) cf->SetCF(k, pendiente * static_cast<NReal>(k));
  return cf;
}

}  // namespace

// With a future-cost table the state reached is valued at the step after the last one and
// discounted by the factor after the last saved step; the auxiliary table adds one column.
TEST(Simulacion, ValorDelEstadoFinalConTablaYTablaAuxiliar) {
  auto sala = cargarEjemplo("con_cf");
  TSalaDeJuego& s = *sala;
  unaCentral(s, 500.0);
  s.globs->NCronicasSim = 2;
  s.globs->fechaFinSim->dt = s.globs->fechaIniSim->dt + 20.0;
  // The case takes over the ownership of the table. The auxiliary one goes through a file instead,
  // and its slope of 10 against 1000 lets the two be told apart in the results.
  s.globs->AdoptarCF(tablaLineal(*s.globs, 1000.0));
  const std::string aux = s.carpetaCorrida + "CF_aux.bin";
  tablaLineal(*s.globs, 10.0)->GuardarCFEnArchivo(aux);
  s.archivoCFaux = std::make_unique<TArchiRef>(aux);
  const TResultadoSimulacion sim = SimularSala(s, 0, -1);
  const TGlobs& g = *s.globs;
  ASSERT_EQ(g.NPasos, 2);
  const NReal f = g.fActPaso;
  const NReal directo = 500.0 * 168.0 * 45.0 * (1.0 + f);
  // With two steps the final state is valued at point 3, so the table gives 3000 and the auxiliary
  // one 30. Both are multiplied by f squared, the factor left after the second step, while the
  // direct costs carry 1 and f.
  EXPECT_NEAR(sim.VE, (directo + f * f * 1000.0 * (g.NPasos + 1)) / 1e6, 1e-12);
  const auto l = lineas(s.carpetaCorrida + "simcosto_31x2_Base.xlt");
  ASSERT_GE(l.size(), 6u);
  EXPECT_NEAR(std::stod(celdas(l[4])[0]), (directo + f * f * 10.0 * (g.NPasos + 1)) / 1e6, 1e-12);
  // The step lines: CF at the step's start, then CFaux, then the three costs and the iterations.
  const auto r = lineas(s.carpetaCorrida + "quoral_31_Base_d00001a00002h0.xlt");
  std::vector<std::vector<std::string>> pasos;
  for (const std::string& x : r)
    if (!x.empty() && std::isdigit(static_cast<unsigned char>(x[0]))) pasos.push_back(celdas(x));
  // Two chronicles of two steps each, so index 1 is the second step of the first chronicle.
  ASSERT_EQ(pasos.size(), 4u);
  const auto& p2 = pasos[1];
  // From the end, the cells are iterations, CPSimplex, UPDirecta, CPDirecto, CFaux and CF. At step
  // 2 the tables give 2 x 1000 and 2 x 10.
  EXPECT_EQ(p2[p2.size() - 6], "2.00000000000E+3");
  EXPECT_EQ(p2[p2.size() - 5], "2.00000000000E+1");
  EXPECT_EQ(p2.back(), "1");
  for (const std::string& x : r) {
    if (x.rfind("-\t-", 0) != 0 || x.find("CF_AlInicioDelPaso") == std::string::npos) continue;
    EXPECT_NE(x.find("\tCF_AlInicioDelPaso\tCFaux\tCPDirecto\tUPDirecta\tCPSimplex\tcntIterPaso"), std::string::npos);
  }
  // The auxiliary table is not kept once the run is over.
  EXPECT_EQ(s.Corrida().TablaCFaux(), nullptr);
}

TEST(ArchivosDeResultados, ReportesDorados) {
  auto sala = cargarEjemplo("reportes_dorados");
  ImprimirPotenciasFirmes(sala->Corrida());
  auto sala2 = cargarEjemplo("unidades_dorados");
  ImprimirUnidadesDisponibles(sala2->Corrida());
  const std::string dorados = std::string(TARVEX_FIXTURES) + "/simulacion/";
  const std::pair<std::string, std::string> archivos[] = {
      {sala->carpetaCorrida + "potencias_Termicas_Firmes_porpaso_Base.xlt", "pfirme_porpaso.xlt"},
      {sala->carpetaCorrida + "potencias_Termicas_Firmes_mensuales_Base.xlt", "pfirme_mensuales.xlt"},
      {sala2->carpetaCorrida + "ejemplo_termico_U_Base.xlt", "unidades.xlt"}};
  for (const auto& [salida, dorado] : archivos) {
    std::string t = leerTexto(salida);
    // The closing line's clock time.
    const auto p = t.rfind("Fin simulación: \t");
    // In these reports the closing line has a space before the tab, a form that sinHora does not
    // match, so it is handled here. The monthly report has no such line and passes unchanged.
    if (p != std::string::npos) t = t.substr(0, p) + "Fin simulación: \t<hora>\r\n";
    t = sinHora(t);
    if (std::getenv("GOLDEN_ESCRIBIR") != nullptr) escribirTexto(dorados + dorado, t);
    EXPECT_EQ(t, leerTexto(dorados + dorado)) << dorado;
  }
}

// A worker copy writes its chronicles' slots of its task context's accumulators and leaves them
// alive; a copy whose context brings no slots is refused.
TEST(Simulacion, CopiaEscribeLasCasillasDeSusCronicas) {
  auto maestra = cargarEjemplo("maestra");
  auto copia = cargarEjemplo("copia");
  unaCentral(*copia, 500.0);
  TContextoTrabajo trabajo;
  // The context is attached while it still has no accumulators, which gives the refusal checked
  // below. They are added later through the same object, so the copy need not be attached again.
  copia->FijarTrabajo(&trabajo);
  copia->globs->idHilo = 1;
  EXPECT_THROW(copia->Corrida().Simular(1, true, 3, 5), std::logic_error);
  TAcumuladores_Sim a(maestra->globs.get(), 5);
  // The context receives a plain pointer and the accumulators remain with this test, which is why
  // they can still be read after the run.
  trabajo.acumuladores = &a;
  // A copy fills its slots but works out no statistics, so its figure is 0 and it writes no
  // statistics file. Both are left to whoever gathers the slots.
  EXPECT_EQ(copia->Corrida().Simular(1, true, 3, 5).VE, 0.0);
  EXPECT_EQ(copia->globs->NCronicasSim, 3);
  EXPECT_TRUE(fs::exists(copia->carpetaCorrida + "quoral_31_Base_d00003a00005h1.xlt"));
  EXPECT_FALSE(fs::exists(copia->carpetaCorrida + "simcosto_31x3_Base.xlt"));
  // Slots count from 0 and chronicles from 1, so chronicles 3 to 5 fill slots 2 to 4 and the first
  // two stay untouched.
  EXPECT_EQ(a.completa, (TDAOfBoolean{0, 0, 1, 1, 1}));
  EXPECT_EQ(a.costo[1], 0.0);
  EXPECT_GT(a.costo[2], 0.0);
  EXPECT_EQ(a.costo[2], a.costo[4]);
}

// A preparation that raises leaves the case as it was: once the data is corrected in memory the
// next run prepares again and gives the figures of a case that never failed.
TEST(Simulacion, PreparacionFallidaSeDeshaceYSeRepite) {
  auto referencia = cargarEjemplo("prep_referencia");
  const TResultadoSimulacion esperado = SimularSala(*referencia, 0, -1);

  auto sala = cargarEjemplo("prep_fallida");
  TDemanda* d = nullptr;
  // Stops at the first demand of this class, since the condition of the loop also requires that
  // none has been found yet.
  for (int32_t k = 0; k < sala->dems->Count() && d == nullptr; ++k) d = dynamic_cast<TDemanda*>(sala->dems->Items(k));
  ASSERT_NE(d, nullptr);
  d->falla_costo.push_back(1.0);  // one cost more than failure depths
  const std::string m = mensajeDe([&] { SimularSala(*sala, 0, -1); });
  EXPECT_NE(m.find("costos de falla"), std::string::npos) << m;
  // With the mark still down and no actors left over, the next run prepares from the beginning and
  // does not add the same actors twice.
  EXPECT_FALSE(sala->preparada);
  EXPECT_TRUE(sala->Corrida().Actores().empty());
  d->falla_costo.pop_back();
  const TResultadoSimulacion r = SimularSala(*sala, 0, -1);
  // The equality is exact: the repeated run has to do the same arithmetic on the same data, with
  // nothing left behind by the failed attempt.
  EXPECT_EQ(r.VE, esperado.VE);
  EXPECT_EQ(r.VaR, esperado.VaR);
  EXPECT_EQ(r.CVaR, esperado.CVaR);
  // And over threads too.
  EXPECT_EQ(SimularSala(*sala, 2, -1).VE, esperado.VE);
}

// Two cases loaded and run at once in one process, each with its own context: their folders and
// lines never meet, and each gives the figures it gives alone.
TEST(Simulacion, DosSalasALaVezConSusContextos) {
  auto sola = cargarEjemplo("dos_sola");
  const NReal esperado = SimularSala(*sola, 0, -1).VE;
  struct Corrida {
    // Declared before sala on purpose of lifetime: members are destroyed in reverse order, so the
    // sink outlives the case whose context points to it.
    TSumideroLista lineas;
    std::unique_ptr<TSalaDeJuego> sala;
    TResultadoSimulacion r;
    std::string error;
  };
  Corrida c[2];
  for (int i = 0; i < 2; ++i) {
    // Each case gets its own output folder, debug folder and sink, and the context is handed over
    // at load, when the folders of the case are settled.
    auto ctx = std::make_shared<TContextoCorrida>();
    ctx->sumidero = &c[i].lineas;
    ctx->carpetaSalida = carpetaTemporal("dos_" + std::to_string(i)).string() + "/";
    ctx->carpetaDebug = ctx->carpetaSalida + "debug/";
    c[i].sala = TSalaDeJuego::cargarSala(0, kEjemplo, "Base", true, ctx);
  }
  EXPECT_NE(c[0].sala->carpetaCorrida, c[1].sala->carpetaCorrida);
  EXPECT_NE(c[0].sala->carpetaDebug, c[1].sala->carpetaDebug);
  std::thread t[2];
  for (int i = 0; i < 2; ++i)
    t[i] = std::thread([&c, i] {
      try {
        // One case runs with 0 and the other with 2 as the thread argument, so both ways of
        // running are active at once.
        c[i].r = SimularSala(*c[i].sala, i == 0 ? 0 : 2, -1);
      } catch (const std::exception& e) {
        // The text of the exception is kept for the check after the join, as an exception leaving
        // the thread would end the process.
        c[i].error = e.what();
      }
    });
  for (auto& h : t) h.join();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(c[i].error, "");
    // Both must match the case that ran alone, exactly and whatever the number of threads.
    EXPECT_EQ(c[i].r.VE, esperado);
    EXPECT_TRUE(fs::exists(c[i].sala->carpetaCorrida + "simcosto_31x100_Base.xlt"));
    // The progress lines of each case have to arrive in its own sink.
    const auto l = c[i].lineas.Lineas();
    EXPECT_TRUE(std::any_of(l.begin(), l.end(), [](const std::string& x) { return x.rfind("sim: ", 0) == 0; }));
  }
}
