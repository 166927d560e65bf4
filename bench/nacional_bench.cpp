// The national example on its short variant (3 weekly steps) and on a longer one (9 steps): the
// whole optimisation and simulation by the batch run in this thread and on 1 and 8 worker threads,
// with the process's memory peak; an optimisation step with the LP solve's share of a dispatch;
// a simulated step with the load flow's share; the allocations of a step once prepared, inside
// and outside the load flow; and the step problems of a few state points solved by our branch and
// bound and by GLPK's, with their sizes and the time ratio.
#include <benchmark/benchmark.h>
#include <glpk.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/uCorridaBatch.h"
#include "bench/contador_asignaciones.h"
#include "bench/ejemplos_bench.h"
#include "tests/app/problema_paso_prueba.h"
#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "engine/usalasdejuego.h"
#include "loadflow/uiteradorflucar.h"
#include "model/uarchivoseguro.h"
#include "state/uEstados.h"
#include "ejemplos/ejemplo_nacional.h"

namespace {

namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

double segundosDesde(Reloj::time_point t) { return std::chrono::duration<double>(Reloj::now() - t).count(); }

// The variants: 0 the short one, 1 the short one over 9 steps, 2 and 3 the short one with 1 and 2
// blocks per step (smaller step problems; the case's actors give 3 blocks at most), 4 and 5 the
// whole case's grid over its first 8 and 2 steps.
std::string textoVariante(int variante) {
  using ejemplo_nacional::Reemplazar;
  if (variante >= 4) {
    const char* fin = variante == 4 ? "2025-02-26;" : "2025-01-15;";
    std::string t = ejemplo_nacional::LeerTexto(fs::path(TARVEX_EXAMPLES) / ejemplo_nacional::kCaso);
    Reemplazar(t, "fechaFinSim= 2025-12-31;", std::string("fechaFinSim= ") + fin);
    Reemplazar(t, "fechaFinOpt= 2025-12-31;", std::string("fechaFinOpt= ") + fin);
    return t;
  }
  std::string t = ejemplo_nacional::VarianteCorta(
      ejemplo_nacional::LeerTexto(fs::path(TARVEX_EXAMPLES) / ejemplo_nacional::kCaso));
  if (variante == 1) {
    Reemplazar(t, "fechaFinSim= 2025-01-21;", "fechaFinSim= 2025-03-04;");
    Reemplazar(t, "fechaFinOpt= 2025-01-21;", "fechaFinOpt= 2025-03-04;");
  } else if (variante == 2) {
    Reemplazar(t, "NPostes= 3;", "NPostes= 1;");
    Reemplazar(t, "durpos= [3| 10.0000000000, 40.0000000000, 118.0000000000];", "durpos= [1| 168.0];");
  } else if (variante == 3) {
    Reemplazar(t, "NPostes= 3;", "NPostes= 2;");
    Reemplazar(t, "durpos= [3| 10.0000000000, 40.0000000000, 118.0000000000];", "durpos= [2| 50.0, 118.0];");
  }
  return t;
}

// The case file of a variant, written once with its data in a folder of the process.
const std::string& archivoVariante(int variante) {
  static std::string archivos[6];
  std::string& a = archivos[variante];
  if (a.empty()) {
    IniciarUnidadesUnaVez();
    const fs::path dir = fs::temp_directory_path() / ("tarvex_bench_nacional_" + std::to_string(getpid()));
    static const bool datos = (ejemplo_nacional::EscribirDatos(TARVEX_EXAMPLES, dir.string()), true);
    (void)datos;
    a = (dir / ("nacional_" + std::to_string(variante) + ".sla")).string();
    EscribirArchivoPorTemporal(a, textoVariante(variante));
  }
  return a;
}

std::unique_ptr<TSalaDeJuego> cargar(int variante) {
  const std::string& a = archivoVariante(variante);
  auto sala = TSalaDeJuego::cargarSala(0, a, "Base");
  sala->carpetaCorrida = (fs::path(a).parent_path() / ("corrida_" + std::to_string(variante))).string() + "/";
  return sala;
}

// The process's resident-memory peak in MB (VmHWM).
double picoMB() {
  std::ifstream in("/proc/self/status");
  std::string linea;
  while (std::getline(in, linea))
    if (linea.rfind("VmHWM:", 0) == 0) return std::stod(linea.substr(6)) / 1024.0;
  return 0.0;
}

// The engine's load-flow iterator with the time and the allocations of its calls counted.
class TIteradorMedido : public TIteradorDePasoTarvex {
 public:
  explicit TIteradorMedido(std::unique_ptr<TIteradorDePasoTarvex> real) : real_(std::move(real)) {}
  double segundos = 0;
  long asignaciones = 0, llamadas = 0;
  void InicioDelPaso() override {
    medir([&] { real_->InicioDelPaso(); });
  }
  bool NecesitaIterar() override {
    bool r = false;
    ++llamadas;
    medir([&] { r = real_->NecesitaIterar(); });
    return r;
  }
  void PrepararNuevaIteracion() override {
    medir([&] { real_->PrepararNuevaIteracion(); });
  }

 private:
  template <class F>
  void medir(F&& f) {
    const long a = AsignacionesHechas();
    const auto t = Reloj::now();
    f();
    segundos += segundosDesde(t);
    asignaciones += AsignacionesHechas() - a;
  }
  std::unique_ptr<TIteradorDePasoTarvex> real_;
};

TIteradorMedido* medirIterador(TCorrida& c) {
  if (!c.IteradorDePaso()) return nullptr;
  auto m = std::make_unique<TIteradorMedido>(c.CambiarIteradorDePaso(nullptr));
  TIteradorMedido* p = m.get();
  c.CambiarIteradorDePaso(std::move(m));
  return p;
}

// The step problems of the last step at the first, middle and last state point (first draw).
std::vector<TProblemaPaso> problemasDeVariante(int variante) {
  SinConsola sin;
  auto sala = cargar(variante);
  TCorrida& c = sala->Corrida();
  TOptimizador opt(*sala);
  opt.IniciarYPrepararOptimizacion(nullptr, nullptr);
  const int32_t n = opt.NEstrellas();
  std::vector<TProblemaPaso> v;
  sala->globs->eventos.Suscribir(E_Opt_PrepararPaso_ps, [&](TGlobs* g) {
    const int32_t e = g->CF->ordinalEstrellaActual;
    if (g->kcronica != 1 || (e != 0 && e != n / 2 && e != n - 1)) return;
    c.ArmarDespachoDelPaso();
    if (c.Spx()->Solucionar() == 0) v.push_back(CapturarProblema(*c.Spx()));
  });
  opt.OptimizarRangoEstrellas(0, n - 1, true, false);
  return v;
}

// k copies of p side by side (block diagonal): a step problem k times as big in every dimension,
// its optimum k times p's, to see how each solver's time grows with the size.
TProblemaPaso apilar(const TProblemaPaso& p, int k) {
  const int m = p.nf - 1, n = p.nc - 1;
  TProblemaPaso r;
  r.nf = k * m + 1;
  r.nc = k * n + 1;
  r.nEnteras = k * p.nEnteras;
  r.filas.resize(static_cast<size_t>(r.nf + 1));
  r.constante.assign(static_cast<size_t>(r.nf + 1), 0.0);
  r.lo.assign(static_cast<size_t>(r.nc), 0.0);
  r.hi.assign(static_cast<size_t>(r.nc), 0.0);
  r.flg.assign(static_cast<size_t>(r.nc), 0);
  r.igualdad.assign(static_cast<size_t>(r.nf), 0);
  for (int c = 0; c < k; ++c) {
    for (int i = 1; i <= p.nf; ++i) {
      const size_t d = static_cast<size_t>(i == p.nf ? r.nf : c * m + i);
      for (const auto& [j, a] : p.filas[static_cast<size_t>(i)]) r.filas[d].push_back({j + c * n, a});
      r.constante[d] += p.constante[static_cast<size_t>(i)];
      if (i < p.nf) r.igualdad[d] = p.igualdad[static_cast<size_t>(i)];
    }
    for (int j = 1; j < p.nc; ++j) {
      const size_t o = static_cast<size_t>(j), d = static_cast<size_t>(j + c * n);
      r.lo[d] = p.lo[o];
      r.hi[d] = p.hi[o];
      r.flg[d] = p.flg[o];
    }
    for (int e = 0; e < p.nEnteras; ++e) {
      const int j = p.enteras[static_cast<size_t>(e)];
      r.enteras.push_back(j > 0 ? j + c * n : j);
      auto l = std::make_shared<TListaAcoplesVEntera>();
      if (const auto& a = p.acoples[static_cast<size_t>(e)])
        for (TFichaAcopleVEntera f : *a) {
          if (f.VarAcoplada != -1) f.VarAcoplada += c * n;
          if (f.ResAcoplada != -1) f.ResAcoplada += c * m;
          l->push_back(f);
        }
      r.acoples.push_back(std::move(l));
    }
  }
  return r;
}

const std::vector<TProblemaPaso>& problemas() {
  static const std::vector<TProblemaPaso> v = [] {
    std::vector<TProblemaPaso> r;
    for (int variante : {2, 3, 0})
      for (TProblemaPaso& p : problemasDeVariante(variante)) r.push_back(std::move(p));
    if (!r.empty()) {
      const TProblemaPaso ultimo = r.back();
      for (int k : {2, 4, 8}) r.push_back(apilar(ultimo, k));
    }
    return r;
  }();
  return v;
}

}  // namespace

// Optimisation and simulation of a variant (0 short, 1 nine steps) by the batch run, the case
// loaded by the run, on hilos worker threads (0: this thread).
static void BM_NacionalOptimizarYSimular(benchmark::State& state) {
  const int variante = static_cast<int>(state.range(0));
  const std::string hilos = std::to_string(state.range(1));
  const std::string& sala = archivoVariante(variante);
  for (auto _ : state) {
    SinConsola sin;
    std::ostringstream out, err;
    const int codigo = EjecutarCorridaBatch({"sala=" + sala, "escenario=Base", "optimizar=1", "hilos=" + hilos}, out, err);
    if (codigo != 0) state.SkipWithError(err.str().c_str());
  }
  state.counters["pico_proceso_MB"] = picoMB();
}
BENCHMARK(BM_NacionalOptimizarYSimular)
    ->ArgsProduct({{0, 1}, {0, 1, 8}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// Processor time of this process (user and system) in seconds.
double segundosDeProcesador() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The whole case's grid over 8 steps (argument 4; 5: 2 steps) optimised in this thread twice, back to back: with every
// point of a block started from its neighbour's optimum, and with the blocks off (every point's
// first dispatch cold). Processor time of each and their ratio, the share of dispatches given a
// start, the nodes found above their root relaxation and the dispatches refused for it.
static void BM_NacionalOptimizacionPorBloques(benchmark::State& state) {
  SinConsola sin;
  struct Medida {
    double segundos = 0, conBase = 0, deVecino = 0, fallidos = 0;
    int64_t pedidas = 0;
  };
  const int variante = static_cast<int>(state.range(0));
  auto medir = [&](bool vecinos) {
    TBasesGuardadas::conVecinos = vecinos;
    auto sala = cargar(variante);
    const double t0 = segundosDeProcesador();
    const TResultadoOptimizacion r = OptimizarSala(*sala, 0, -1, false);
    Medida m;
    m.segundos = segundosDeProcesador() - t0;
    if (r.estado != CES_OPTIMIZACION_TERMINADA) state.SkipWithError("la optimizacion no termino");
    const TBasesGuardadas& b = sala->Corrida().BasesGuardadas();
    m.pedidas = b.cntPedidas;
    // the warm solves of the solver of the last counts that went back to the start
    if (const TMIPSimplex* spx = sala->Corrida().Spx(); spx != nullptr && spx->cnt_tibios > 0)
      m.fallidos = static_cast<double>(spx->cnt_tibiosFallidos) / spx->cnt_tibios;
    m.conBase = static_cast<double>(b.cntPropias + b.cntDeVecino) / static_cast<double>(std::max<int64_t>(b.cntPedidas, 1));
    m.deVecino = static_cast<double>(b.cntDeVecino) / static_cast<double>(std::max<int64_t>(b.cntPedidas, 1));
    return m;
  };
  for (auto _ : state) {
    const int64_t sobre0 = TMIPSimplex::cnt_sobreLaCotaProceso, rech0 = TMIPSimplex::cnt_rechazosPorLaCotaProceso;
    const Medida frio = medir(false);
    const Medida con = medir(true);
    TBasesGuardadas::conVecinos = true;
    state.counters["s_procesador_sin_bloques"] = frio.segundos;
    state.counters["s_procesador_con_bloques"] = con.segundos;
    state.counters["razon_con_sin"] = con.segundos / frio.segundos;
    state.counters["despachos"] = static_cast<double>(con.pedidas);
    state.counters["parte_tibia_con_bloques"] = con.conBase;
    state.counters["parte_de_vecino"] = con.deVecino;
    state.counters["parte_tibia_sin_bloques"] = frio.conBase;
    state.counters["parte_tibia_que_vuelve_al_inicio"] = con.fallidos;
    state.counters["nodos_sobre_la_cota"] = static_cast<double>(TMIPSimplex::cnt_sobreLaCotaProceso - sobre0);
    state.counters["rechazos_por_la_cota"] = static_cast<double>(TMIPSimplex::cnt_rechazosPorLaCotaProceso - rech0);
  }
}
BENCHMARK(BM_NacionalOptimizacionPorBloques)->Arg(4)->Arg(5)->Iterations(1)->Unit(benchmark::kSecond);

// The last optimisation step over every state point of the short variant, its work arrays sized
// by a first pass; argument: dispatches per point (1 as the short variant, 3 as the full case,
// with the load flow between them). The solve's share is measured by a further pass that, before
// each dispatch, assembles and solves the same problem once more, timing each part.
static void BM_NacionalPasoDeOptimizacion(benchmark::State& state) {
  SinConsola sin;
  auto sala = cargar(0);
  TGlobs& g = *sala->globs;
  g.NMAX_ITERACIONESDELPASO_OPT = static_cast<int32_t>(state.range(0));
  TCorrida& c = sala->Corrida();
  TOptimizador opt(*sala);
  opt.IniciarYPrepararOptimizacion(nullptr, nullptr);
  const int32_t n = opt.NEstrellas();
  opt.OptimizarRangoEstrellas(0, n - 1, false, false);
  TIteradorMedido* flujo = medirIterador(c);
  const int64_t despachos0 = c.Despachos();
  const long antes = AsignacionesHechas();
  const auto t0 = Reloj::now();
  for (auto _ : state) opt.OptimizarRangoEstrellas(0, n - 1, false, false);
  const double total = segundosDesde(t0);
  const double pasos = static_cast<double>(state.iterations());
  const double asignaciones = static_cast<double>(AsignacionesHechas() - antes);
  const double puntos = pasos * n * (g.SortearOpt ? g.NCronicasOpt : 1);
  const double despachos = static_cast<double>(c.Despachos() - despachos0);
  const double enFlujo = flujo != nullptr ? static_cast<double>(flujo->asignaciones) : 0.0;

  double resolver = 0, armar = 0, solucion = 0, medidos = 0;
  g.eventos.Suscribir(E_Opt_PrepararPaso_ps, [&](TGlobs*) {
    auto t = Reloj::now();
    c.ResolverDespachoDelPaso();
    resolver += segundosDesde(t);
    t = Reloj::now();
    c.ArmarDespachoDelPaso();
    armar += segundosDesde(t);
    t = Reloj::now();
    c.Spx()->Solucionar();
    solucion += segundosDesde(t);
    ++medidos;
  });
  opt.OptimizarRangoEstrellas(0, n - 1, true, false);

  state.counters["puntos"] = n;
  state.counters["despachos_por_punto"] = despachos / puntos;
  state.counters["s_por_punto"] = total / puntos;
  state.counters["s_por_despacho"] = total / despachos;
  state.counters["s_solucion_LP"] = solucion / medidos;
  state.counters["parte_LP_del_despacho"] = solucion / resolver;
  state.counters["parte_armado_del_despacho"] = armar / resolver;
  state.counters["parte_LP_del_punto"] = (solucion / medidos) * despachos / total;  // every dispatch of a point
  state.counters["parte_flujo_del_punto"] = flujo != nullptr ? flujo->segundos / total : 0.0;
  state.counters["asignaciones_por_paso"] = asignaciones / pasos;
  state.counters["asignaciones_fuera_del_flujo_por_paso"] = (asignaciones - enFlujo) / pasos;
}
BENCHMARK(BM_NacionalPasoDeOptimizacion)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Simulated steps of the short variant with its optimised policy, up to 10 dispatches per step
// with the load flow between them, as the full case: time per step, the load flow's share and its
// runs per step, and the allocations per step inside and outside the load flow.
static void BM_NacionalPasoSimulado(benchmark::State& state) {
  SinConsola sin;
  auto sala = cargar(0);
  TCorrida& c = sala->Corrida();
  TGlobs& g = *sala->globs;
  OptimizarSala(*sala, 0, -1, false);
  g.NMAX_ITERACIONESDELPASO_SIM = 10;
  g.NCronicasSim = 1;
  c.Simular(0, false, 0, 0);  // prepares the run
  TIteradorMedido* flujo = medirIterador(c);
  g.estado = CES_SIMULANDO;
  c.InicioCronica();
  c.SimularPaso();  // sizes what the first step sizes
  c.RestaurarEstado();
  g.SetPaso(g.kpaso_ + 1);
  const double flujo0 = flujo != nullptr ? flujo->segundos : 0.0;
  const long llamadas0 = flujo != nullptr ? flujo->llamadas : 0, enFlujo0 = flujo != nullptr ? flujo->asignaciones : 0;
  const int64_t despachos0 = c.Despachos();
  long pasos = 0, asignaciones = 0;
  double enPasos = 0;
  for (auto _ : state) {
    if (g.kpaso_ > g.NPasos) {
      state.PauseTiming();
      c.InicioCronica();
      state.ResumeTiming();
    }
    const long a = AsignacionesHechas();
    const auto t = Reloj::now();
    c.SimularPaso();
    c.RestaurarEstado();
    enPasos += segundosDesde(t);
    asignaciones += AsignacionesHechas() - a;
    g.SetPaso(g.kpaso_ + 1);
    ++pasos;
  }
  const double p = static_cast<double>(std::max(pasos, 1L));
  const double enFlujo = flujo != nullptr ? static_cast<double>(flujo->asignaciones - enFlujo0) : 0.0;
  state.counters["despachos_por_paso"] = static_cast<double>(c.Despachos() - despachos0) / p;
  state.counters["flujos_por_paso"] = flujo != nullptr ? static_cast<double>(flujo->llamadas - llamadas0) / p : 0.0;
  state.counters["parte_flujo_del_paso"] = flujo != nullptr ? (flujo->segundos - flujo0) / enPasos : 0.0;
  state.counters["asignaciones_por_paso"] = static_cast<double>(asignaciones) / p;
  state.counters["asignaciones_del_flujo_por_paso"] = enFlujo / p;
  state.counters["asignaciones_fuera_del_flujo_por_paso"] = (static_cast<double>(asignaciones) - enFlujo) / p;
}
BENCHMARK(BM_NacionalPasoSimulado)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One captured step problem (0-2 the short variant on 1 block, 3-5 on 2 blocks, 6-8 on its 3
// blocks; 9-11 the last one stacked 2, 4 and 8 times; 16 copies take minutes in our depth-first search) solved by our branch and bound and by GLPK's: sizes, times, their ratio and the
// objectives' relative difference.
static void BM_NacionalProblemaPasoNuestroVsGLPK(benchmark::State& state) {
  glp_term_out(GLP_OFF);
  const auto& v = problemas();
  const size_t k = static_cast<size_t>(state.range(0));
  if (k >= v.size()) {
    state.SkipWithError("sin ese problema");
    return;
  }
  const TProblemaPaso& p = v[k];
  double nuestro = 0, glpk = 0, zN = 0, zG = 0;
  for (auto _ : state) {
    auto t = Reloj::now();
    TMIPSimplex s(p.nf, p.nc, p.nEnteras);
    CargarProblema(p, s);
    s.Solucionar();
    zN = s.valorObjetivo();
    nuestro += segundosDesde(t);
    t = Reloj::now();
    zG = ResolverConGLPK(p);
    glpk += segundosDesde(t);
  }
  const double it = static_cast<double>(state.iterations());
  state.counters["filas"] = p.Filas();
  state.counters["columnas"] = p.Columnas();
  state.counters["enteras"] = p.nEnteras;
  state.counters["no_ceros"] = static_cast<double>(p.NoCeros());
  state.counters["ms_nuestro"] = 1e3 * nuestro / it;
  state.counters["ms_glpk"] = 1e3 * glpk / it;
  state.counters["razon"] = nuestro / glpk;
  state.counters["dif_rel_objetivo"] = std::abs(zN - zG) / std::max(1.0, std::abs(zG));
}
BENCHMARK(BM_NacionalProblemaPasoNuestroVsGLPK)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);

// ----- step problems in the order an optimisation meets them, solved cold and warm ----------------

namespace {

struct ProblemaEnOrden {
  int32_t paso = 0, punto = 0;
  TProblemaPaso p;
};

// Every dispatch problem of the short variant's whole optimisation in this thread, in order, with
// its step and state point.
const std::vector<ProblemaEnOrden>& problemasEnOrden() {
  static const std::vector<ProblemaEnOrden> v = [] {
    SinConsola sin;
    auto sala = cargar(0);
    TCorrida& c = sala->Corrida();
    TOptimizador opt(*sala);
    std::vector<ProblemaEnOrden> r;
    sala->globs->eventos.Suscribir(E_Opt_PrepararPaso_ps, [&](TGlobs* g) {
      c.ArmarDespachoDelPaso();
      if (c.Spx()->Solucionar() == 0)
        r.push_back({g->kpaso_, static_cast<int32_t>(g->CF->ordinalEstrellaActual), CapturarProblema(*c.Spx())});
    });
    opt.Optimizar(false);
    return r;
  }();
  return v;
}

// p into a plain simplex, its integers relaxed to their bounds.
void cargarRelajado(const TProblemaPaso& p, TSimplex& s) {
  CargarFilas(p, s);
  CargarCotas(p, s);
}

// GLPK's LP of p (integers relaxed), optionally from a kept basis (row statuses then column
// statuses, empty when none); the basis it ends on goes back into base.
double glpkLP(const TProblemaPaso& p, std::vector<int>* base) {
  glp_prob* lp = ProblemaGLPK(p);
  const int m = p.nf - 1, n = p.nc - 1;
  const bool tibio = base != nullptr && static_cast<int>(base->size()) == m + n;
  if (tibio) {
    for (int i = 1; i <= m; ++i) glp_set_row_stat(lp, i, (*base)[static_cast<size_t>(i - 1)]);
    for (int j = 1; j <= n; ++j) glp_set_col_stat(lp, j, (*base)[static_cast<size_t>(m + j - 1)]);
  }
  glp_smcp parm;
  glp_init_smcp(&parm);
  parm.msg_lev = GLP_MSG_OFF;
  if (tibio) parm.meth = GLP_DUALP;
  if (tibio && glp_warm_up(lp) != 0) glp_std_basis(lp);
  glp_simplex(lp, &parm);
  const double z = glp_get_obj_val(lp);
  if (base != nullptr && glp_get_status(lp) == GLP_OPT) {
    base->resize(static_cast<size_t>(m + n));
    for (int i = 1; i <= m; ++i) (*base)[static_cast<size_t>(i - 1)] = glp_get_row_stat(lp, i);
    for (int j = 1; j <= n; ++j) (*base)[static_cast<size_t>(m + j - 1)] = glp_get_col_stat(lp, j);
  }
  glp_delete_prob(lp);
  return z;
}

double mediana(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

// The short variant's step problems in the order its optimisation meets them, each solved with the
// build of the solver: ours cold (as today) and from the basis the same state point ended on at
// the step solved before, GLPK cold and from its own kept basis; LP (integers relaxed) and MIP.
// Medians per dispatch in ms, the share of warm solves that fell back to the start, and the
// largest objective difference against GLPK.
static void BM_NacionalProblemasEnOrdenFrioYTibio(benchmark::State& state) {
  glp_term_out(GLP_OFF);
  const auto& v = problemasEnOrden();
  if (v.empty()) {
    state.SkipWithError("sin problemas");
    return;
  }
  // argument 0: every problem, each from the basis its state point ended on at the step solved
  // before (what a state point may keep; none when the step's problem has another shape);
  // 1: the first 2000, each from the one before in order (the previous state point of the same
  // step: not a start a dispatch may take, since it depends on how the step is split)
  const bool vecino = state.range(0) == 1;
  const int64_t limite = vecino ? 2000 : INT64_MAX;
  std::vector<double> lpFrio, lpTibio, gFrio, gTibio, mipFrio, mipTibio;
  double dif = 0;
  long tibios = 0, fallidos = 0, tibiosMip = 0, fallidosMip = 0;
  auto ms = [](Reloj::time_point t) { return 1e3 * segundosDesde(t); };
  for (auto _ : state) {
    std::map<int32_t, TBaseSimplex> bases, basesMip;
    std::map<int32_t, std::vector<int>> basesG;
    for (const ProblemaEnOrden& e0 : v) {
      if (static_cast<int64_t>(lpFrio.size()) >= limite) break;
      ProblemaEnOrden e{e0.paso, vecino ? 0 : e0.punto, {}};
      const TProblemaPaso& p = e0.p;
      auto t = Reloj::now();
      double zF = 0, zT = 0;
      {
        TSimplex s(p.nf, p.nc);
        cargarRelajado(p, s);
        s.Solucionar();
        zF = s.valorObjetivo();
      }
      lpFrio.push_back(ms(t));
      t = Reloj::now();
      {
        TSimplex s(p.nf, p.nc);
        cargarRelajado(p, s);
        TBaseSimplex& b = bases[e.punto];
        if (!b.vacia()) s.baseInicial = &b;
        s.Solucionar();
        zT = s.valorObjetivo();
        s.guardarBase(b);
        tibios += s.cnt_tibios;
        fallidos += s.cnt_tibiosFallidos;
      }
      lpTibio.push_back(ms(t));
      t = Reloj::now();
      const double zG = glpkLP(p, nullptr);
      gFrio.push_back(ms(t));
      t = Reloj::now();
      glpkLP(p, &basesG[e.punto]);
      gTibio.push_back(ms(t));
      dif = std::max({dif, std::abs(zF - zG) / std::max(1.0, std::abs(zG)),
                      std::abs(zT - zG) / std::max(1.0, std::abs(zG))});
      t = Reloj::now();
      {
        TMIPSimplex s(p.nf, p.nc, p.nEnteras);
        CargarProblema(p, s);
        s.Solucionar();
      }
      mipFrio.push_back(ms(t));
      t = Reloj::now();
      {
        TMIPSimplex s(p.nf, p.nc, p.nEnteras);
        CargarProblema(p, s);
        TBaseSimplex& b = basesMip[e.punto];
        if (!b.vacia()) s.baseInicial = &b;
        s.Solucionar();
        s.guardarBase(b);
        tibiosMip += s.cnt_tibios;
        fallidosMip += s.cnt_tibiosFallidos;
      }
      mipTibio.push_back(ms(t));
    }
  }
  state.counters["problemas"] = static_cast<double>(v.size());
  state.counters["tibios"] = static_cast<double>(tibios);
  state.counters["tibios_mip"] = static_cast<double>(tibiosMip);
  state.counters["lp_frio_ms"] = mediana(lpFrio);
  state.counters["lp_tibio_ms"] = mediana(lpTibio);
  state.counters["glpk_frio_ms"] = mediana(gFrio);
  state.counters["glpk_tibio_ms"] = mediana(gTibio);
  state.counters["mip_frio_ms"] = mediana(mipFrio);
  state.counters["mip_tibio_ms"] = mediana(mipTibio);
  state.counters["lp_caidas"] = tibios ? static_cast<double>(fallidos) / static_cast<double>(tibios) : 0.0;
  state.counters["mip_caidas"] = tibiosMip ? static_cast<double>(fallidosMip) / static_cast<double>(tibiosMip) : 0.0;
  state.counters["dif_rel_max"] = dif;
}
BENCHMARK(BM_NacionalProblemasEnOrdenFrioYTibio)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The last captured step problem stacked k times (block diagonal), integers relaxed: our simplex
// cold against GLPK's cold, to see how the dense tableau grows.
static void BM_NacionalLPApiladoNuestroVsGLPK(benchmark::State& state) {
  glp_term_out(GLP_OFF);
  const auto& v = problemasEnOrden();
  if (v.empty()) {
    state.SkipWithError("sin problemas");
    return;
  }
  const TProblemaPaso p = apilar(v.back().p, static_cast<int>(state.range(0)));
  double nuestro = 0, glpk = 0, zN = 0, zG = 0;
  for (auto _ : state) {
    auto t = Reloj::now();
    TSimplex s(p.nf, p.nc);
    cargarRelajado(p, s);
    s.Solucionar();
    zN = s.valorObjetivo();
    nuestro += segundosDesde(t);
    t = Reloj::now();
    zG = glpkLP(p, nullptr);
    glpk += segundosDesde(t);
  }
  const double it = static_cast<double>(state.iterations());
  state.counters["filas"] = p.Filas();
  state.counters["columnas"] = p.Columnas();
  state.counters["ms_nuestro"] = 1e3 * nuestro / it;
  state.counters["ms_glpk"] = 1e3 * glpk / it;
  state.counters["dif_rel_objetivo"] = std::abs(zN - zG) / std::max(1.0, std::abs(zG));
}
BENCHMARK(BM_NacionalLPApiladoNuestroVsGLPK)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
