/*
 * Values state points by backward recursion: from the last step down to step 1, the cost of a
 * point's dispatch plus fActPaso times the future cost at k + 1 goes into row k. Optimizar
 * prepares the state space and the terminal frame, may stabilise that frame, and then walks the
 * steps or fills the table from the last frame. RecorrerPasos hands each step to an executor,
 * which in this thread calls ValorarPaso over the whole grid. Worker copies share the master's
 * table and buffers, so row k + 1 must be complete before step k starts. The free functions at the
 * end save a table, compare one with its case, and launch a run.
 */
#include "engine/uoptimizacion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>

#include "actors/uActores.h"
#include "engine/ucorrida.h"
#include "engine/uejecutor.h"
#include "engine/upasocorrida.h"
#include "engine/uriesgocf.h"
#include "engine/usalamh.h"
#include "engine/usalasdejuego.h"
#include "model/uactualizadorlpd.h"
#include "model/uauxiliares.h"
#include "model/uglobs.h"
#include "sources/uFuentesAleatorias.h"
#include "state/uEstados.h"

namespace {

// Stabilisation of the initial frame: at most this many sweeps [sweeps], stopped once the largest
// change of the frame is below this share of its range [p.u.].
constexpr int32_t kMaxIteracionesEstabilizacion = 100;
constexpr NReal kToleranciaEstabilizacion = 0.05;

// The active scenario's record gives the name; without a record, the name stored in the case is
// used.
std::string nombreEscenario(const TSalaDeJuego& s) {
  return s.EscenarioActivoRec != nullptr ? s.EscenarioActivoRec->nombre : s.EscenarioActivo;
}

// d with 4 decimals, right-aligned in 12 characters.
std::string fijo4(NReal d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 4);
  std::string s(buf, r.ptr);
  // An infinite change, which the stabilisation can produce, prints as inf and is padded the same
  // way.
  if (s.size() < 12) s.insert(0, 12 - s.size(), ' ');
  return s;
}

// The memory a master's preparation takes for every state point, refused before any of it is
// taken: the future-cost table (when it is not given), the two steps' auxiliary buffers and the
// risk tables. Worker copies share all three with their master, so the count holds for any
// number of threads.
void exigirMemoriaDeLaPreparacion(const TGlobs& G, const TAdminEstados& tabla, const TCorrida& corrida, bool conTabla) {
  // The grid is the product of the variables' point counts: 10 and 5 points make 50. Starting at 1
  // leaves a missing definition without effect, while a variable with zero or negative points
  // makes the product 0.
  uint64_t puntos = 1;
  for (const auto& d : tabla.defsContinuas)
    if (d) puntos = BytesDe({puntos, static_cast<uint64_t>(std::max<NInt>(d->NPuntos, 0))});
  for (const auto& d : tabla.defsDiscretas)
    if (d) puntos = BytesDe({puntos, static_cast<uint64_t>(std::max<NInt>(d->NPuntos, 0))});
  // A given matrix costs no new rows. Otherwise there is one row per time point, or two in the
  // deterministic case.
  const uint64_t filas = conTabla ? 0 : static_cast<uint64_t>(std::max<NInt>(G.Deterministico ? 2 : tabla.nPuntosT, 0));
  const uint64_t reales = static_cast<uint64_t>(std::max(corrida.NAuxReales(), 0));
  const uint64_t enteros = static_cast<uint64_t>(std::max(corrida.NAuxEnteras(), 0));
  uint64_t porPunto = BytesDe({filas, sizeof(NReal)});
  porPunto += 2 * (reales * sizeof(NReal) + enteros * sizeof(NInt));
  if (ModoRiesgoActivo(G)) {
    // Per state point, the risk tables take NCronicasOpt + 2 groups of NDiscHistoCF reals: with
    // 100 draws and 10 per group, 1020 reals.
    const uint64_t histo = static_cast<uint64_t>(std::max<int32_t>(G.NDiscHistoCF, 0));
    porPunto += BytesDe({static_cast<uint64_t>(std::max<int32_t>(G.NCronicasOpt, 0)) + 2, histo, sizeof(NReal)});
  }
  // Checked in two stages so that the message names the cause: first the table and the step
  // arrays, then the same total with the dispatch bases added, where the text describes the grid
  // and the size of the dispatch.
  ExigirMemoria(BytesDe({puntos, porPunto}),
                "TSalaDeJuego.PrepararOptimizacion: la tabla de costo futuro de " + std::to_string(puntos) +
                    " puntos de estado por " + std::to_string(filas) + " puntos de tiempo y los arreglos del paso (" +
                    std::to_string(reales) + " reales y " + std::to_string(enteros) + " enteros por punto, en dos pasos)");
  // Each state point of a step keeps its dispatch's last basis (a row index per row, at most one
  // per column), for the draws and iterations after the first.
  const auto [nf, nc] = corrida.DimensionesDelDespacho();
  const uint64_t porBase = sizeof(TBaseSimplex) + sizeof(int64_t) +
                           (static_cast<uint64_t>(std::max(nf, 0)) + static_cast<uint64_t>(std::max(nc, 0))) * sizeof(int32_t);
  ExigirMemoria(BytesDe({puntos, porPunto}) + BytesDe({puntos, porBase}),
                "TSalaDeJuego.PrepararOptimizacion: la grilla de estado (" + tabla.DescribirGrilla() + ") da " +
                    std::to_string(puntos) + " puntos de estado; con la tabla de costo futuro, los arreglos del paso " +
                    "y las bases del despacho que guarda cada punto (" + std::to_string(nf) + " filas y " +
                    std::to_string(nc) + " columnas)");
}

}  // namespace

TOptimizador::TOptimizador(TSalaDeJuego& sala_) : sala(sala_), corrida(sala_.Corrida()) {}

TGlobs& TOptimizador::g() const { return *sala.globs; }
TAdminEstados& TOptimizador::cf() const { return *sala.globs->CF; }
// Gives 0 before the state space exists and in a case without state, so callers need not test the
// table first.
int32_t TOptimizador::NEstrellas() const { return sala.globs->CF != nullptr ? cf().nEstrellasPorPuntoT() : 0; }

// ---------------------------------------------------------------------------------------------
// Preparation
// ---------------------------------------------------------------------------------------------

void TOptimizador::InicializarOptimizacion() {
  if (!sala.carpetaCorrida.empty() && !std::filesystem::exists(sala.carpetaCorrida))
    std::filesystem::create_directories(sala.carpetaCorrida);
  g().CalcularPesoSorteo();
  g().estado = CES_OPTIMIZANDO;
}

// For callers that drive the steps themselves. A null tanda prepares a master and a given one
// prepares a worker copy; matrizCF, when given, is used as the table's storage.
int32_t TOptimizador::IniciarYPrepararOptimizacion(const TContextoTandaOpt* tanda, PMatOfNReal matrizCF) {
  InicializarOptimizacion();
  return PrepararOptimizacion(tanda, std::move(matrizCF));
}

// Returns the number of state variables. The old table is released even when the count is 0, so
// G.CF stays null for a case without state. Actors declare before sources, and
// DeclaracionDeEstadosDeLaSala keeps the same order for the table it compares with a loaded one.
int32_t TOptimizador::CrearEspacioDeEstados() {
  TGlobs& G = g();
  corrida.CrearSpxProvisorio();
  corrida.PrepararMemoriaYListados(true);
  corrida.PrepararActualizadorDeFichas(false);
  const int32_t n = corrida.ContarVariablesDeEstado();
  G.LiberarCF();
  if (n > 0) {
    auto tabla = std::make_unique<TAdminEstados>(corrida.NContinuas(), corrida.NDiscretas(), G.NPasos);
    for (TActor* a : corrida.Actores()) a->DeclararVariablesDeEstado(*tabla);
    for (TFuenteAleatoria* f : corrida.Fuentes()) f->DeclararVariablesDeEstado(*tabla);
    G.AdoptarCF(std::move(tabla));
  }
  return n;
}

// Leaves the case on its last step, ready to be valued. The master (null tanda) checks memory,
// allocates the step buffers and fills the terminal frame; a worker copy takes the shared arrays
// from tanda and skips that work. Returns 0, with the state set to finished, when there is nothing
// to optimise.
int32_t TOptimizador::PrepararOptimizacion(const TContextoTandaOpt* tanda, PMatOfNReal matrizCF) {
  TGlobs& G = g();
  if (G.Deterministico && !admitirDeterministico)
    throw std::runtime_error(
        "TSalaDeJuego.PrepararOptimizacion: no es posible optimizar con Deterministico activado (la tabla del "
        "controlador determinístico no tiene filas para los pasos del horizonte)");
  ValidarParametrosRiesgo(G);
  ValidarGlobs(G, sala.archivoSala, TUsoDeGlobs::Optimizacion);
  // A worker copy took the run's parameters (its task context) before this.
  G.ObligarDisponibilidad_1_Vigente = G.ObligarDisponibilidad_1_Opt;

  const int32_t n = CrearEspacioDeEstados();
  if (n == 0) {
    G.estado = CES_OPTIMIZACION_TERMINADA;
    return 0;
  }
  // The state variables are declared by now, and the lists built next depend on the actors and
  // sources being started.
  for (TFuenteAleatoria* f : corrida.Fuentes()) f->InicioOpt();
  for (TActor* a : corrida.Actores()) a->InicioOpt();
  corrida.ListarConEstado();
  corrida.ListarConCostoDirecto();
  corrida.ListarConReporteDeEstado();
  corrida.CrearSpxProvisorio();

  // Must come before ClearElEspacioTiempo, which sets up the table's storage: afterwards the
  // refusal would come too late.
  if (tanda == nullptr) exigirMemoriaDeLaPreparacion(G, cf(), corrida, matrizCF != nullptr);
  cf().ClearElEspacioTiempo(*G.fechaIniOpt, *G.fechaFinOpt, G.HorasDelPaso, std::move(matrizCF), G.Deterministico);
  const int32_t nPuntos = NEstrellas();
  if (tanda == nullptr)
    G.DimensionarBuffersDelPaso(corrida.NAuxReales(), corrida.NAuxEnteras(), nPuntos);
  else
    tanda->AplicarA(G);

  // The recursion starts at the end of the horizon, so the parameter records are brought to the
  // date of the last step before the remaining lists are made.
  G.SetPaso(G.NPasos);
  G.actualizadorFichas->ActualizarA(*G.FechaInicioDelPaso);
  corrida.ListarConRestaurarEstado();
  corrida.ListarConReiteracion();

  // The terminal frame belongs to the shared table: a copy that filled it would overwrite what the
  // master has put there.
  if (tanda == nullptr) inicializarFrameTerminal();
  if (ModoRiesgoActivo(G)) {
    if (tanda != nullptr) {
      G.costosDeSorteos = tanda->costosDeSorteos;
    } else {
      CrearArreglosDeRiesgo(G, nPuntos);
      // When the terminal frame came from another table, the risk histograms need a start as well
      // and take it from that last frame.
      if (sala.usarArchivoParaInicializarFrameInicial > 0) InicializarHistoConUltimoFrame(G, cf());
    }
  }
  return n;
}

// Fills the row after the last step. Mode 0 clears it, modes 1 and 2 load another table and map
// its values onto this grid through the case's linking rules, and any other mode leaves the row as
// it is.
void TOptimizador::inicializarFrameTerminal() {
  TGlobs& G = g();
  TAdminEstados& tabla = cf();
  std::unique_ptr<TAdminEstados> otra;
  switch (sala.usarArchivoParaInicializarFrameInicial) {
    case 0:
      tabla.constelacion->ClearUltimoFrame();
      return;
    case 1: {
      const std::string archivo = sala.archivoCF_ParaEnganches ? sala.archivoCF_ParaEnganches->getArchi() : "";
      otra = TAdminEstados::CargarCFAux(archivo, sala.carpetaSala);
      break;
    }
    case 2:
      otra = TAdminEstados::CargarCF_MP_Vantel(sala.carpetaSala + "pis.txt", sala.carpetaSala + "mus.txt",
                                               *G.fechaIniOpt, *G.fechaFinOpt, G.HorasDelPaso);
      break;
    default:
      return;
  }
  // The auxiliary table is needed just for this call and is freed on return.
  tabla.Enganchar(*otra, sala.enganchesContinuos.get(), sala.enganchesDiscretos.get(),
                  sala.enganchar_promediando_desaparecidas, sala.uniformizar_promediando, sala.flg_usar_enganche_mapeo,
                  sala.enganche_mapeo, &sala, sala.MultiplicadorCF_Enganche);
}

// ---------------------------------------------------------------------------------------------
// One step
// ---------------------------------------------------------------------------------------------

void TOptimizador::ValorarPaso(int32_t desde, int32_t hasta, bool lanzarEventos, bool escribirActores,
                               uint64_t tanda) {
  // Values the state points desde..hasta of the current step, both ends included. A tanda of 0
  // stands for a range on its own; ranges that carry the same non-zero number share the memory of
  // samples.
  TGlobs& G = g();
  // The stored dispatch bases are opened for this range before any dispatch runs.
  corrida.BasesGuardadas().Abrir(desde, hasta, BloquesDeLaGrilla(cf()));
  TPasoCorrida(corrida, G.NMAX_ITERACIONESDELPASO_OPT, G.SortearOpt).Ejecutar(kInicioPasoOpt);
  if (lanzarEventos) G.LanzarEvento(E_Opt_InicioCalculosEtapa);
  // The range writes the step's own row only: the valuations keep what they sample of the others,
  // for this range or for the whole batch. A range that raises drops them.
  TAdminEstados& tabla = cf();
  // The destructor decides at the end of the range. A lone range (tanda 0) closes the memory; a
  // numbered batch leaves it open for its next range, unless an exception is unwinding the stack.
  // Clearing tandaDeLaMemoria_ makes the next call open a fresh one.
  struct TMemoria {
    TAdminEstados& tabla;
    uint64_t& tandaAbierta;
    bool cerrar;
    ~TMemoria() {
      if (cerrar || std::uncaught_exceptions() > 0) {
        tabla.CerrarMemoriaDeMuestras();
        tandaAbierta = 0;
      }
    }
  } memoria{tabla, tandaDeLaMemoria_, tanda == 0};
  // The memory is reused just when the batch is the same, it is still open and it was opened for
  // this step's row. For example, points 0..49 of batch 7 open it and points 50..99 of batch 7 go
  // on with it, while batch 8 opens a new one.
  if (tanda == 0 || tanda != tandaDeLaMemoria_ || tabla.MemoriaDeMuestras() == 0 || tabla.FilaEscrita() != G.kpaso_) {
    tabla.AbrirMemoriaDeMuestras(G.kpaso_);
    tandaDeLaMemoria_ = tanda;
  }
  if (G.SortearOpt)
    OptimizarPasoConSorteos(desde, hasta, lanzarEventos, escribirActores);
  else
    OptimizarPasoSinSorteos(desde, hasta, lanzarEventos, escribirActores);
}

// One range followed by the end-of-step event, for callers that do not go through RecorrerPasos,
// which raises that event itself after moving to the next step.
void TOptimizador::OptimizarRangoEstrellas(int32_t desde, int32_t hasta, bool lanzarEventos, bool escribirActores,
                                           uint64_t tanda) {
  ValorarPaso(desde, hasta, lanzarEventos, escribirActores, tanda);
  if (lanzarEventos) g().LanzarEvento(E_Opt_FinCalculosEtapa);
}

// Draws are the outer loop and state points the inner one, so all the points of the range face the
// same draw. Without risk, row k adds up the weighted costs; with risk, the costs of each draw are
// kept apart and combined after the last one.
void TOptimizador::OptimizarPasoConSorteos(int32_t desde, int32_t hasta, bool lanzarEventos, bool escribirActores) {
  TGlobs& G = g();
  TAdminEstados& tabla = cf();
  const int32_t k = G.kpaso_;
  const bool riesgo = ModoRiesgoActivo(G);
  // AcumCF adds to what is there, so the cells must start at zero. The clearing stops at the
  // range's own limits because other ranges of the row may be in use by other workers.
  if (!riesgo) tabla.constelacion->ClearFrame(k, desde, hasta);
  G.LimpiarBuffersDelPaso(desde, hasta);
  // The seed depends on the step and not on the range, so each thread draws the same values
  // however the grid is split: with an initial seed of 1000, step 5 uses 1005 in all of them.
  G.SetSemillaActual(G.semilla_inicial_opt + k);
  TPasoCorrida paso(corrida, G.NMAX_ITERACIONESDELPASO_OPT, true);
  // Captured by reference below: the hook reads the value set for the current draw, not the one it
  // had when the hook was made.
  bool reportar = false;
  const std::function<void()> antes = [&] {
    if (lanzarEventos) G.LanzarEvento(E_Opt_PrepararPaso_ps);
    if (reportar) archivos.EscribirEstadoActoresOpt();
  };
  // The work is counted in dispatches: 10 draws over points 0..49 make 500.
  const bool avisar = empezarAvanceDelPaso(lanzarEventos, int64_t{G.NCronicasOpt} * (hasta - desde + 1));
  for (int32_t j = 1; j <= G.NCronicasOpt; ++j) {
    if (sala.Detenida()) return;
    G.kcronica = j;
    if (lanzarEventos) G.LanzarEvento(E_Opt_InicioCronicaSorteos);
    paso.Ejecutar(TFasePaso::Sorteos);
    // The actors' state is written for the first draw alone, which gives one record per state
    // point and not one per draw.
    reportar = escribirActores && j == 1;
    // The hook stays null when it would have nothing to do, which spares a call per dispatch.
    paso.antesDelDespacho = lanzarEventos || reportar ? &antes : nullptr;
    // IncEstrella has moved the index vectors past the range by the end of a draw, so each draw
    // sets them back to its first point.
    tabla.SetOrdinalEstrella(desde);
    for (int32_t p = desde; p <= hasta; ++p) {
      // A stop lands within the step: what this range valued so far is dropped with the run.
      if (sala.Detenida()) return;
      if (avisar) contarDespacho();
      paso.Ejecutar(kEstrellaConSorteos);
      // With risk, draw j writes from (j - 1) * NDiscHistoCF: with 10 values per draw, the third
      // starts at 20. Without risk, the cost enters the mean with the weight of a draw.
      if (riesgo)
        GuardarCostoDelSorteo((*G.costosDeSorteos)[static_cast<size_t>(p)], (j - 1) * G.NDiscHistoCF);
      else
        tabla.AcumCF(k, CostoDelPasoMasCF() * G.pesoSorteo);
      corrida.AcumularValoresMarginales();
      tabla.IncEstrella();
    }
  }
  if (riesgo) CombinarCostosConRiesgo(desde, hasta);
}

// The draws phase runs once, before the loop, and each point gets one dispatch. SetCF replaces the
// cell, so the row needs no clearing first.
void TOptimizador::OptimizarPasoSinSorteos(int32_t desde, int32_t hasta, bool lanzarEventos, bool escribirActores) {
  TGlobs& G = g();
  TAdminEstados& tabla = cf();
  const int32_t k = G.kpaso_;
  G.kcronica = 0;
  TPasoCorrida paso(corrida, G.NMAX_ITERACIONESDELPASO_OPT, false);
  const std::function<void()> antes = [&] { G.LanzarEvento(E_Opt_PrepararPaso_ps); };
  paso.antesDelDespacho = lanzarEventos ? &antes : nullptr;
  paso.Ejecutar(TFasePaso::Sorteos);
  tabla.SetOrdinalEstrella(desde);
  const bool avisar = empezarAvanceDelPaso(lanzarEventos, hasta - desde + 1);
  for (int32_t p = desde; p <= hasta; ++p) {
    if (sala.Detenida()) return;
    if (avisar) contarDespacho();
    paso.Ejecutar(kEstrellaSinSorteos);
    tabla.SetCF(k, CostoDelPasoMasCF());
    corrida.GuardarValoresMarginales();
    if (escribirActores) archivos.EscribirEstadoActoresOpt();
    tabla.IncEstrella();
  }
}

// The cost of the dispatch just solved, without the future. The case's option picks the direct or
// the operating cost; the sources' direct costs are added and UPDirectA is taken off: 100 + 5 - 20
// = 85.
NReal TOptimizador::CostoDelPaso() const {
  NReal c = sala.flg_IncluirPagosPotenciaYEnergiaEn_CF ? sala.CPDirecto : sala.CPOperativo;
  for (TFuenteAleatoria* f : corrida.lstFuentesCostoDirecto()) c += f->CostoDirectoDelPaso();
  return c - sala.UPDirectA;
}

// The state that the dispatch leads to must be written before costoFuturo reads the table at k +
// 1, or the value would be that of another point. With a step cost of 80, a factor of 0.99 and a
// future cost of 1000, the result is 1070.
NReal TOptimizador::CostoDelPasoMasCF() {
  const NReal base = CostoDelPaso();
  corrida.EscribirEstadoFuentes(false);
  corrida.EscribirEstadoActores(false);
  return base + g().fActPaso * cf().costoFuturo(g().kpaso_ + 1);
}

// Prepares the state as CostoDelPasoMasCF does, but passes the step cost on alone, since the free
// function fills a group of values and not one sum. The leading :: is needed: the plain name would
// find this method.
void TOptimizador::GuardarCostoDelSorteo(TDAofNReal& costos, int32_t offset) {
  const NReal base = CostoDelPaso();
  corrida.EscribirEstadoFuentes(false);
  corrida.EscribirEstadoActores(false);
  ::GuardarCostoDelSorteo(g(), cf(), costos, offset, base);
}

void TOptimizador::CombinarCostosConRiesgo(int32_t desde, int32_t hasta) {
  ::CombinarCostosConRiesgo(g(), cf(), g().kpaso_, desde, hasta);
}

void TOptimizador::FinOptimizacion() { g().LanzarEvento(E_Opt_Fin); }

// Starts the count of dispatches within a step. It returns false, and the loops then skip the
// counting, without events, before a walk has set pasoInicial, or when nobody listens.
bool TOptimizador::empezarAvanceDelPaso(bool lanzarEventos, int64_t despachos) {
  if (!lanzarEventos || avance_.pasoInicial <= 0 || !sala.Contexto().ConReceptorDeProgreso()) return false;
  avance_.hechos = 0;
  avance_.total = std::max<int64_t>(despachos, 1);
  // Reports are spaced by about one hundredth of the step: 500 dispatches give a jump of 5, and
  // fewer than 200 a jump of 1.
  avance_.salto = std::max<int64_t>(avance_.total / 100, 1);
  avance_.siguiente = avance_.salto;
  avance_.ultimo = std::chrono::steady_clock::now();
  return true;
}

// Takes the start time and the work of a step, points times draws, with both counts held to at
// least 1 so that the later division has a divisor.
void TOptimizador::empezarEstimacion(int32_t pasos) {
  estimacion_.iniciada = true;
  estimacion_.inicio = std::chrono::steady_clock::now();
  estimacion_.trabajoPorPaso = static_cast<double>(std::max(NEstrellas(), 1)) * std::max(g().NCronicasOpt, 1);
  estimacion_.pasos = pasos;
}

// Projects the average pace so far onto the work left. With 10 steps, 2 and a half done in 50 s,
// it gives 50 / 2.5 * 7.5 = 150 s. The result is -1 while there is no estimate: not started, or
// nothing done yet.
double TOptimizador::segundosRestantes(int32_t pasosHechos, double fraccionDelPaso) const {
  if (!estimacion_.iniciada) return -1.0;
  const double hecho = (pasosHechos + std::clamp(fraccionDelPaso, 0.0, 1.0)) * estimacion_.trabajoPorPaso;
  const double total = estimacion_.pasos * estimacion_.trabajoPorPaso;
  if (hecho <= 0.0) return -1.0;
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - estimacion_.inicio).count();
  return std::max(0.0, s / hecho * (total - hecho));
}

// Reports from inside a step. The steps completed are pasoInicial less the current one, since the
// walk goes down: from 20, at step 17, three are done and the fraction covers the fourth.
void TOptimizador::avisarAvance() {
  avance_.siguiente = avance_.hechos + avance_.salto;
  avance_.ultimo = std::chrono::steady_clock::now();
  TProgresoCorrida pr;
  pr.tipo = TProgresoCorrida::Tipo::optimizacion;
  pr.hechos = avance_.pasoInicial - g().kpaso_;
  pr.total = avance_.pasoInicial;
  pr.fraccionDelPaso = static_cast<double>(avance_.hechos) / static_cast<double>(avance_.total);
  pr.segundosRestantes = segundosRestantes(pr.hechos, pr.fraccionDelPaso);
  sala.Contexto().ProgresoAlReceptor(pr);
}

// ---------------------------------------------------------------------------------------------
// Stabilisation of the terminal frame
// ---------------------------------------------------------------------------------------------

TEjecutorCorrida TOptimizador::EjecutorEsteHilo() {
  // The function holds this optimiser's address, so the executor must not outlive it. The number
  // of points is read at each batch.
  return TEjecutorCorrida([this](int32_t) { ValorarPaso(0, NEstrellas() - 1, true, true); });
}

void TOptimizador::EstabilizarFrameInicial() {
  TEjecutorCorrida esteHilo = EjecutorEsteHilo();
  EstabilizarFrameInicial(esteHilo);
}

// Repeats the last step until its frame reproduces itself: each sweep values row k from row k + 1,
// compares the two and makes the new row the terminal one. A stop leaves the loop at once.
void TOptimizador::EstabilizarFrameInicial(TEjecutorCorrida& ejecutor) {
  TGlobs& G = g();
  TMatOfNReal& m = *cf().constelacion->CF;
  const auto k = static_cast<size_t>(G.kpaso_);
  sala.Contexto().Linea(ejecutor.MultiHilo() ? "Estabilizando frame inicial _MULTIHILO_." : "Estabilizando frame inicial.");
  // Takes the minimum off the row, so that sweeps are compared by the shape of the cost and not by
  // the level that grows with each one: 5, 8, 6 becomes 0, 3, 1.
  auto desplazar = [](TDAofNReal& fila) {
    const NReal mn = *std::min_element(fila.begin(), fila.end());
    for (NReal& v : fila) v -= mn;
  };
  desplazar(m[k + 1]);
  G.kcronica = 0;
  if (!ejecutor.MultiHilo()) avance_.pasoInicial = G.kpaso_;
  for (int32_t i = 0; i < kMaxIteracionesEstabilizacion; ++i) {
    ejecutor.Tanda(G.kpaso_);
    if (sala.Detenida()) return;
    if (!ejecutor.MultiHilo()) G.LanzarEvento(E_Opt_FinCalculosEtapa);
    TDAofNReal& nuevo = m[k];
    const TDAofNReal& terminal = m[k + 1];
    desplazar(nuevo);
    const auto [mn, mx] = std::minmax_element(nuevo.begin(), nuevo.end());
    const NReal rango = *mx - *mn;
    NReal dif = 0.0;
    // The largest change is then measured against the new frame's range: with 0, 10 against a
    // terminal 0, 9.8 it is 0.2 / 10 = 0.02, which is below the tolerance and ends the sweeps.
    for (size_t p = 0; p < nuevo.size(); ++p) dif = std::max(dif, std::abs(nuevo[p] - terminal[p]));
    // A flat new frame: converged when it equals the terminal one.
    const NReal d = rango > 0.0 ? dif / rango : (dif > 0.0 ? std::numeric_limits<NReal>::infinity() : 0.0);
    sala.Contexto().Linea(std::to_string(i) + " : " + fijo4(d));
    // Done before the convergence test, so the newest frame is the terminal one on either way out.
    // Swapping rows avoids a copy, and row k is valued again by the next batch.
    m[k].swap(m[k + 1]);
    if (ejecutor.MultiHilo()) G.RotarBuffersDelPaso();
    if (d < kToleranciaEstabilizacion) return;
  }
  // Failing to converge is an alert and not an error: the run goes on from the last frame
  // obtained.
  G.EscribirAlerta(sala.nombre + ": Estabilizar frame inicial no convergio");
}

// Walks from the current step down to 1, one batch per step. The order inside the loop matters:
// the step's row is complete when the batch returns, its results are written, and then the step
// and the buffers move on.
void TOptimizador::RecorrerPasos(TEjecutorCorrida& ejecutor, std::chrono::steady_clock::time_point inicio) {
  TGlobs& G = g();
  const int32_t k0 = G.kpaso_;
  if (!ejecutor.MultiHilo()) avance_.pasoInicial = k0;
  empezarEstimacion(k0);
  // Where the walk is: at its start and after every step but the last (whose end is reported
  // below), before the step's end event.
  auto informar = [&] {
    TProgresoCorrida pr;
    pr.tipo = TProgresoCorrida::Tipo::optimizacion;
    pr.hechos = k0 - G.kpaso_;
    pr.total = k0;
    pr.segundosRestantes = segundosRestantes(pr.hechos, 0.0);
    // This thread reports to the receiver, the starting point included. The pool writes a text
    // line as well, with the elapsed and remaining seconds, and begins after the first step, when
    // there is a pace to show.
    if (!ejecutor.MultiHilo()) {
      sala.Contexto().ProgresoAlReceptor(pr);
    } else if (pr.hechos > 0) {
      const double st = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
      sala.Contexto().Progreso(pr, "paso: " + std::to_string(G.kpaso_) + ", st: " +
                                       std::to_string(static_cast<int64_t>(st)) +
                                       ", sr: " + std::to_string(static_cast<int64_t>(pr.segundosRestantes)));
    }
  };
  if (G.kpaso_ >= 1) informar();
  while (G.kpaso_ >= 1 && !sala.Detenida() && !ejecutor.Error()) {
    archivos.IniciarLineaOptActores(G);
    ejecutor.Tanda(G.kpaso_);
    // A stop during the batch leaves the row partly valued, so its results line is not written.
    if (sala.Detenida()) break;
    // Written while G still stands on the step just valued; after SetPaso it would refer to the
    // next one.
    archivos.EscribirLineaOptRes(G, cf());
    archivos.TerminarLineaOptActores();
    G.SetPaso(G.kpaso_ - 1);
    // The buffers turn together with the step, so what this step left becomes the data of the
    // following one for step k - 1.
    G.RotarBuffersDelPaso();
    if (G.kpaso_ >= 1 && !ejecutor.Error()) informar();
    G.LanzarEvento(E_Opt_FinCalculosEtapa);
  }
  // Every step valued: the progress ends at all of them.
  if (G.kpaso_ < 1 && !sala.Detenida() && !ejecutor.Error()) {
    TProgresoCorrida pr;
    pr.tipo = TProgresoCorrida::Tipo::optimizacion;
    pr.hechos = k0;
    pr.total = k0;
    pr.segundosRestantes = 0.0;
    sala.Contexto().ProgresoAlReceptor(pr);
  }
}

// ---------------------------------------------------------------------------------------------
// The run
// ---------------------------------------------------------------------------------------------

void TOptimizador::cerrar(bool normal) {
  // Ends a run in either way: the risk arrays are released, and the result files are closed after
  // a normal end or discarded after an exception.
  TGlobs& G = g();
  if (ModoRiesgoActivo(G)) LiberarArreglosDeRiesgo(G);
  if (normal)
    archivos.CerrarArchivosOptRes();
  else
    archivos.DescartarArchivosOptRes();
}

// The whole run in this thread. An exception sets the aborted state and is passed on; a stop
// returns normally, so the caller must look at the state to tell it from a finished run.
void TOptimizador::Optimizar(bool llenarConUltimoFrame) {
  TGlobs& G = g();
  try {
    InicializarOptimizacion();
    archivos.archivosOptAbiertos = false;
    // A case without state skips the walk, yet still passes through cerrar and ends as finished.
    if (PrepararOptimizacion(nullptr, nullptr) > 0) {
      // Comes before the result files are opened, as its sweeps value the last step over and over
      // and are not results of the walk.
      if (sala.estabilizarInicio && G.CF != nullptr) EstabilizarFrameInicial();
      archivos.AbrirArchivosOptRes(G, cf(), sala.carpetaCorrida, nombreEscenario(sala), sala.globs->EscribirOptActores,
                                   corrida.lstActoresConReporteOpt());
      corrida.PublicarVariables();
      G.LanzarEvento(E_Opt_Inicio);
      if (llenarConUltimoFrame) {
        cf().LlenarConUltimoFrame();
      } else {
        TEjecutorCorrida esteHilo = EjecutorEsteHilo();
        RecorrerPasos(esteHilo, std::chrono::steady_clock::now());
      }
      FinOptimizacion();
    }
    cerrar(true);
  } catch (...) {
    // A second failure while closing is swallowed here, so that the rethrow below still carries
    // the first one, which is the cause.
    try {
      cerrar(false);
    } catch (...) {
    }
    G.estado = CES_OPTIMIZACION_ABORTADA;
    throw;
  }
  G.estado = sala.Detenida() ? CES_OPTIMIZACION_ABORTADA : CES_OPTIMIZACION_TERMINADA;
}

// Returns the path written, or an empty string, with no file, when the run did not finish, was
// aborted or has no table.
std::string GuardarCFDeOptimizacion(TSalaDeJuego& sala) {
  TGlobs& G = *sala.globs;
  if (G.estado != CES_OPTIMIZACION_TERMINADA || G.abortar || G.CF == nullptr) return {};
  const std::string archivo = sala.NombreArchivoCF("__principal__");
  // The file holds the state of the point its index vectors name, not the state the last dispatch
  // of this thread reached: the same bytes for every thread and task count.
  G.CF->SetEstadoDeEstrella();
  G.CF->GuardarCFEnArchivo(archivo, sala.archivoSala);
  return archivo;
}

// Declares the case's state variables in a table of their own, leaving G.CF alone. Returns null
// when the case has no state.
std::unique_ptr<TAdminEstados> DeclaracionDeEstadosDeLaSala(TSalaDeJuego& sala) {
  TGlobs& G = *sala.globs;
  TCorrida& c = sala.Corrida();
  const TEstadoSala antes = G.estado;
  // Runs on each way out, exceptions included: the caller gets its state back, but the step is
  // left at 1 and not at its former value.
  struct Restaurar {
    TGlobs& G;
    TEstadoSala estado;
    ~Restaurar() {
      G.estado = estado;
      G.SetPaso(1);
    }
  } restaurar{G, antes};
  G.estado = CES_OPTIMIZANDO;
  c.PrepararMemoriaYListados(true);
  c.PrepararActualizadorDeFichas(false);
  if (c.ContarVariablesDeEstado() == 0) return nullptr;
  auto tabla = std::make_unique<TAdminEstados>(c.NContinuas(), c.NDiscretas(), G.NPasos);
  for (TActor* a : c.Actores()) a->DeclararVariablesDeEstado(*tabla);
  for (TFuenteAleatoria* f : c.Fuentes()) f->DeclararVariablesDeEstado(*tabla);
  // ClearElEspacioTiempo is not called on this table, so the horizon and the step length have to
  // be copied in for the comparison.
  tabla->fechaIni = std::make_unique<TFecha>(G.fechaIniOpt->dt);
  tabla->fechaFin = std::make_unique<TFecha>(G.fechaFinOpt->dt);
  tabla->horasDelPaso = G.HorasDelPaso;
  return tabla;
}

// Raises unless the loaded table fits the case. The declaration is compared first, variables, grid
// and horizon, and then the stored costs are checked one by one.
void ComprobarCFDeLaSala(TSalaDeJuego& sala, const TAdminEstados& cf, const std::string& archivo) {
  const std::string de = "La tabla de costo futuro " + archivo + " no es la de la sala " + sala.archivoSala + ": ";
  std::unique_ptr<TAdminEstados> declarada;
  try {
    ValidarGlobs(*sala.globs, sala.archivoSala, TUsoDeGlobs::Optimizacion);
    declarada = DeclaracionDeEstadosDeLaSala(sala);
  } catch (const std::exception& e) {
    throw std::runtime_error(de + "no se pudo preparar la sala para compararla: " + e.what());
  }
  if (!declarada) {
    // No state in the case: a table for it has no variable, no grid and the case's horizon.
    declarada = std::make_unique<TAdminEstados>(0, 0, sala.globs->NPasosOpt());
    declarada->fechaIni = std::make_unique<TFecha>(sala.globs->fechaIniOpt->dt);
    declarada->fechaFin = std::make_unique<TFecha>(sala.globs->fechaFinOpt->dt);
    declarada->horasDelPaso = sala.globs->HorasDelPaso;
  }
  const std::string dif = cf.DiferenciasConDeclaracion(*declarada);
  // An empty text means no difference; otherwise it becomes the reason in the message.
  if (!dif.empty()) throw std::runtime_error(de + dif);
  if (cf.constelacion && cf.constelacion->CF) {
    const TMatOfNReal& m = *cf.constelacion->CF;
    // The test in the loop is written as a negated <= so that a NaN, for which any comparison is
    // false, is refused together with values that are too large.
    for (size_t k = 0; k < m.size(); ++k)
      for (size_t i = 0; i < m[k].size(); ++i)
        if (!(std::abs(m[k][i]) <= kMaxCostoFuturo))
          throw std::runtime_error(de + "el costo futuro del punto de tiempo " + std::to_string(k) +
                                   " en el punto de estado " + std::to_string(i) + " es " +
                                   NRealToStrGeneral(m[k][i], 10) + " (debe ser un número finito de valor absoluto " +
                                   "no mayor que " + NRealToStrGeneral(kMaxCostoFuturo, 10) + " USD)");
  }
}

// Builds the notice of the options that a multithreaded run leaves out. An empty result means that
// nothing asked for is lost.
std::string LoQueElMultihiloNoHace(const TSalaDeJuego& sala, bool llenarConUltimoFrame) {
  const std::string llenar = "llena la tabla con el último frame (llenarConUltimoFrame)";
  const std::string actores = "escribe las tablas de los actores (EscribirOptActores)";
  std::string t;
  if (llenarConUltimoFrame && sala.globs->EscribirOptActores)
    t = llenar + " ni " + actores;
  else if (llenarConUltimoFrame)
    t = llenar;
  else if (sala.globs->EscribirOptActores)
    t = actores;
  else
    return t;
  return "OptimizarSala: la optimización multihilo no " + t + "; se optimiza sin ello (con hilos=0 se hace).";
}

// With nHilos 0 the run stays in this thread and nTareas has no effect; any other value uses the
// pool, where llenarConUltimoFrame is announced as left out and not applied. The result carries
// the final state, which is to be checked before the table is used.
TResultadoOptimizacion OptimizarSala(TSalaDeJuego& sala, int32_t nHilos, int32_t nTareas, bool llenarConUltimoFrame) {
  if (nHilos != 0)
    if (const std::string t = LoQueElMultihiloNoHace(sala, llenarConUltimoFrame); !t.empty()) sala.Contexto().Linea(t);
  TSeccionFormatosArchivo formatos;
  if (nHilos != 0) {
    TGestorSalaMH gestor(sala);
    gestor.tareas = nTareas;
    gestor.opt_OptimizarMulticore(nHilos);
  } else {
    sala.Optimizar(llenarConUltimoFrame);
  }
  TResultadoOptimizacion r;
  r.estado = sala.globs->estado;
  r.tabla = sala.globs->CF;
  return r;
}
