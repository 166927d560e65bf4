/*
 * Prepares a case for running and carries out the operations and the dispatch of each time step,
 * for optimisation and simulation alike. Preparation flattens the case's lists into vectors of
 * actors and sources, and the lists per operation are picked from those vectors, so they need it
 * done first. A dispatch reserves indices, loads one mixed-integer problem, solves it and lets the
 * actors read their results, again while an iteration is asked for. Mode, step and future-cost
 * table are shared through the globals, the step's costs through the case. The free functions at
 * the end validate and run a whole simulation.
 */
#include "engine/ucorrida.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "actors/uActorNodal.h"
#include "actors/uActores.h"
#include "actors/uGeneradores.h"
#include "actors/unodos.h"
#include "engine/uiteradorflucarsala.h"
#include "engine/uordenfuentes.h"
#include "engine/upasocorrida.h"
#include "engine/usimulador.h"
#include "engine/uresultadossim.h"
#include "engine/usalamh.h"
#include "engine/usalasdejuego.h"
#include "model/uauxiliares.h"
#include "model/uactualizadorlpd.h"
#include "model/uarchivoseguro.h"
#include "model/uconsola.h"
#include "state/uEstados.h"
#include "sources/uEsclavizador.h"
#include <algorithm>
#include "sources/uFuentesAleatorias.h"
#include "thermal/ugter.h"

#include "model/uCarpetasDeTrabajo.h"

namespace {

constexpr const char* kPrep = "TSalaDeJuego.PrepararMemoriaYListados";

// A nil list counts as empty, so callers pass optional lists without testing them. Count is read
// again at each turn, so items appended by f are visited too.
template <class L, class F>
void paraCada(L* lista, F&& f) {
  if (lista == nullptr) return;
  for (int32_t i = 0; i < lista->Count(); ++i) f(lista->Items(i));
}

// Stops the preparation at an object of another class; the message shows its name, or "?" when it
// has none or is nil.
TActor* comoActor(TCosa* c) {
  auto* a = dynamic_cast<TActor*>(c);
  if (a == nullptr) {
    auto* n = dynamic_cast<TCosaConNombre*>(c);
    throw std::runtime_error(std::string(kPrep) + ": " + (n ? n->nombre : std::string("?")) + " no es un actor");
  }
  return a;
}

[[noreturn]] void sinCvSpot(const char* que, const std::string& nombre) {
  throw std::runtime_error(std::string("usalaDeJuego.PrepararMemoriaYListados, ERROR ") + que + nombre +
                           " no tiene cv_Spot definido");
}

}  // namespace

TCorrida::TCorrida(TSalaDeJuego& sala_) : sala(sala_) {}

std::string TCorrida::CarpetaDebugDeLaSala() const {
  return sala.carpetaDebug.empty() ? CarpetaDebug() : sala.carpetaDebug;
}
TCorrida::~TCorrida() = default;

// The swap leaves the former iterator in otro, so the caller receives it with its ownership and
// can put it back later. Either one may be nil.
std::unique_ptr<TIteradorDePasoTarvex> TCorrida::CambiarIteradorDePaso(std::unique_ptr<TIteradorDePasoTarvex> otro) {
  std::swap(otro, iteradorDePaso_);
  return otro;
}

// Takes ownership of the table and destroys the one held before; nil just drops it.
void TCorrida::FijarTablaCFaux(std::unique_ptr<TAdminEstados> tabla) { tablaCFaux_ = std::move(tabla); }

// ---------------------------------------------------------------------------------------------
// Preparation
// ---------------------------------------------------------------------------------------------

void TCorrida::PrepararMemoriaYListados(bool remuestrear) {
  TGlobs& g = *sala.globs;
  // Set ahead of the early return below, because a case already prepared can go from optimising to
  // simulating, and the two have their own step counts.
  g.NPasos = g.estado == CES_OPTIMIZANDO ? g.NPasosOpt() : g.NPasosSim();
  // The step length and its discount factor follow the globals as they are now, so a rate or a
  // block changed since the last run takes effect.
  g.CalcularDuracionDelPaso();
  g.CalcularFActPaso();
  // From the second run on, just the step figures above are refreshed. Lists, references and
  // slaves stay, so remuestrear has effect only in the preparation that succeeds.
  if (sala.preparada) return;
  // All or nothing: a preparation that raises leaves the case as it was, and the next run
  // prepares it again.
  try {
    prepararPorPrimeraVez(remuestrear);
  } catch (...) {
    deshacerPreparacion();
    throw;
  }
  sala.preparada = true;
}

// Undoes prepararPorPrimeraVez from whatever point it reached, so it must cope with lists half
// filled. Slaves that were in the case's list before the preparation are left alone: only those
// noted in esclavasCreadas_ are taken apart.
void TCorrida::deshacerPreparacion() {
  // The slaves give their sources back to the case's list.
  if (sala.listaFuentes)
    for (auto& item : sala.listaFuentes->items)
      if (auto* e = dynamic_cast<TEsclavizador*>(item.get()); e != nullptr && e->fuente && esclavaPropia(e)) {
        // The source has to leave the slave first: the assignment to item below destroys the
        // slave, and a source still inside would go with it.
        std::unique_ptr<TFuenteAleatoria> f = std::move(e->fuente);
        // Cleared so the source does not keep pointing at the slave about to be destroyed.
        f->esclavizador = nullptr;
        item = std::move(f);
      }
  // These pointers now name destroyed slaves. The loop above only compared their addresses, which
  // is why they could wait until here.
  esclavasCreadas_.clear();
  iteradorDePaso_.reset();
  sala.FuentesReemplazadas.Vaciar();
  sala.ListaFuentes_A.Vaciar();
  sala.ListaFuentes_B.Vaciar();
  Actores_.clear();
  GenHidraulicos_.clear();
  GTers_.clear();
  Fuentes_.clear();
  ListaFuentes_A_.clear();
  ListaFuentes_B_.clear();
  ActoresConSorteo_.clear();
  if (sala.globs && sala.globs->actualizadorFichas) sala.globs->actualizadorFichas->Limpiar();
  paraCada(sala.nods.get(), [](TCosa* c) {
    if (auto* n = dynamic_cast<TNodo*>(c)) n->LimpiarListasSpot();
  });
}

bool TCorrida::esclavaPropia(const TFuenteAleatoria* f) const {
  return std::find(esclavasCreadas_.begin(), esclavasCreadas_.end(), f) != esclavasCreadas_.end();
}

// The order of the steps counts. Sources are sorted before slaves replace some of them, memory is
// prepared before the sheets are registered, references are resolved once the objects have had the
// catalogue in hand, and the node lists come last because they follow the actors' links to their
// nodes.
void TCorrida::prepararPorPrimeraVez(bool remuestrear) {
  TGlobs& g = *sala.globs;
  armarActores();
  TCatalogoReferencias catalogo;
  TDAOfFuenteRerfRec recs;
  // recs is filled by the sorting and used again by SepararFuentesAyB, after armarFuentes has put
  // the slaves in place.
  if (sala.listaFuentes) ordenarFuentes(*sala.listaFuentes, recs);
  armarFuentes(remuestrear);
  if (sala.listaFuentes) SepararFuentesAyB(*sala.listaFuentes, recs, ListaFuentes_A_, ListaFuentes_B_);
  // The case's own A and B lists repeat the two vectors by reference, while listaFuentes goes on
  // owning the objects. They are emptied first so a source is not listed twice.
  sala.ListaFuentes_A.Vaciar();
  sala.ListaFuentes_B.Vaciar();
  for (TFuenteAleatoria* f : ListaFuentes_A_) sala.ListaFuentes_A.AgregarReferencia(f);
  for (TFuenteAleatoria* f : ListaFuentes_B_) sala.ListaFuentes_B.AgregarReferencia(f);
  ListarConSorteoDeDisponibilidad();

  g.actualizadorFichas->Limpiar();
  g.CalcularHorasPorPoste();
  for (TActor* a : Actores_) {
    try {
      a->PrepararMemoria(&catalogo, &g);
    } catch (const std::runtime_error& e) {
      // A key refused here ("Campo <clave> = ...") is named where the case file has it.
      const std::string m = e.what();
      // For "Campo potencia = 5" the separator is found at 14, and substr(6, 8) gives the key
      // "potencia". Without the prefix or the separator, lugar stays empty and the error goes on
      // unchanged.
      const size_t igual = m.rfind("Campo ", 0) == 0 ? m.find(" = ") : std::string::npos;
      const std::string lugar = igual == std::string::npos ? std::string() : a->LugarDeClave(m.substr(6, igual - 6));
      // A message that already names the file read is passed on as it is, so the place is not
      // added twice.
      if (lugar.empty() || m.find(a->archivoLeido) != std::string::npos) throw;
      throw std::runtime_error(m + lugar);
    }
  }
  for (TFuenteAleatoria* f : Fuentes_) {
    f->PrepararMemoria(&catalogo, &g);
    f->RegistrarFichas(&catalogo);
  }
  // Unlike the actors, a fuel that does not take part in a market is skipped instead of refused.
  paraCada(sala.Combustibles.get(), [&](TCosa* c) {
    if (auto* p = dynamic_cast<TCosaParticipeDeMercado*>(c)) {
      p->PrepararMemoria(&catalogo, &g);
      p->RegistrarFichas(&catalogo);
    }
  });
  // A pass of its own, after the memory of actors, sources and fuels is ready, so an actor's
  // sheets are registered when the other objects are already dimensioned.
  for (TActor* a : Actores_) a->RegistrarFichas(&catalogo);

  if (catalogo.NPendientes() > 0) {
    // Three searches over the same pending references: actors, sources in use, and sources
    // replaced by a slave. What is still pending after one goes to the next, so only the count
    // returned by the last decides whether the case is refused.
    catalogo.ResolverReferencias(sala.ListaDeActores);
    if (sala.listaFuentes) catalogo.ResolverReferencias(*sala.listaFuentes);
    if (catalogo.ResolverReferencias(sala.FuentesReemplazadas) > 0) {
      // The list of unresolved references is written before the error is raised, because the error
      // itself does not say which they are.
      const std::string carpetaErr = sala.carpetaCorrida.empty() ? CarpetaRunDir() : sala.carpetaCorrida;
      std::filesystem::create_directories(carpetaErr);
      catalogo.VolcarReferenciasPendientes(carpetaErr + "errRefs.txt");
      throw std::runtime_error(std::string(kPrep) + " - Quedan referencias sin resolver");
    }
  }
  armarListasDeNodos();
  iteradorDePaso_.reset();
  if (sala.usarIteradorFlucar) iteradorDePaso_ = std::make_unique<TIteradorFlucarDeSala>(sala);
}

// The order of the lists in this loop becomes the order of Actores_, and with it the order in
// which the dispatch reserves indices, loads coefficients and reads results. Hydraulic and thermal
// generators are gathered besides, from the generators' list alone.
void TCorrida::armarActores() {
  Actores_.clear();
  GenHidraulicos_.clear();
  GTers_.clear();
  for (TListaDeCosasConNombre* l : {sala.nods.get(), sala.dems.get(), sala.sums.get(), sala.arcs.get(),
                                    sala.gens.get(), sala.ComercioInternacional.get(), sala.UsosGestionables.get()})
    paraCada(l, [&](TCosa* c) {
      TActor* a = comoActor(c);
      Actores_.push_back(a);
      // Returns from the lambda only, so the walk goes on with the next actor.
      if (l != sala.gens.get()) return;
      if (auto* h = dynamic_cast<TGeneradorHidraulico*>(a)) GenHidraulicos_.push_back(h);
      if (auto* t = dynamic_cast<TGTer*>(a)) GTers_.push_back(t);
    });
}

// Fuentes_ receives, in the list's order, each source itself or the slave that takes its place. A
// slave is made only when resampling is asked for and the source draws with a step other than the
// run's.
void TCorrida::armarFuentes(bool remuestrear) {
  Fuentes_.clear();
  sala.FuentesReemplazadas.Vaciar();
  if (!sala.listaFuentes) return;
  const TGlobs& g = *sala.globs;
  auto& items = sala.listaFuentes->items;
  for (size_t i = 0; i < items.size(); ++i) {
    auto* f = dynamic_cast<TFuenteAleatoria*>(items[i].get());
    if (f == nullptr) throw std::runtime_error(std::string(kPrep) + ": la lista de fuentes tiene un objeto que no es fuente");
    // A drawing step of 0 hours never counts as different. A source of 1 hour in a run with steps
    // of 168 does, one of 168 does not, and the tolerance absorbs rounding in HorasDelPaso.
    const bool otroPaso = f->durPasoDeSorteoEnHoras != 0 &&
                          std::abs(static_cast<NReal>(f->durPasoDeSorteoEnHoras) - g.HorasDelPaso) > 1e-9;
    if (!remuestrear || !otroPaso) {
      Fuentes_.push_back(f);
      continue;
    }
    // From here until the slave is stored, items[i] is null and the source is owned by the local
    // pointer or by the slave being built.
    std::unique_ptr<TFuenteAleatoria> propia(static_cast<TFuenteAleatoria*>(items[i].release()));
    std::unique_ptr<TFuenteAleatoria> esclava;
    try {
      esclava = EsclavizarSiCorresponde(std::move(propia), g, sala.capa);
    } catch (...) {
      // The source went with the failed slave: the list keeps no empty entry.
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
      throw;
    }
    Fuentes_.push_back(esclava.get());
    esclavasCreadas_.push_back(esclava.get());
    items[i] = std::move(esclava);
    // The replaced source remains findable through this list, which the third search for pending
    // references goes through.
    sala.FuentesReemplazadas.AgregarReferencia(f);  // source names are unique in a case
  }
}

// Fills, for each block, the lists of who offers and who consumes at a node. Demands, links and
// generators enter them; the other kinds of actor do not. The lists are cleared first, so building
// them again does not repeat an actor.
void TCorrida::armarListasDeNodos() {
  const int32_t np = sala.globs->NPostes;
  paraCada(sala.nods.get(), [](TCosa* c) {
    if (auto* n = dynamic_cast<TNodo*>(c)) n->LimpiarListasSpot();
  });
  auto conCvSpot = [np](TActorNodal* a, const char* que) {
    // An actor needs at least one cv_Spot entry for each block. The check comes before it is added
    // to a node, so no node lists an actor whose entries fall short.
    if (static_cast<int32_t>(a->cv_Spot.size()) < np) sinCvSpot(que, a->nombre);
  };
  auto agregar = [np](TNodo* n, TActorNodal* a, bool oferente) {
    // An actor with no node is left out without an error.
    if (n == nullptr) return;
    auto& l = oferente ? n->oferentes : n->consumidores;
    // The node's lists must already have np entries here, as the index is not checked.
    for (int32_t k = 0; k < np; ++k) l[static_cast<size_t>(k)].push_back(a);
  };
  // In the order of Actores_: demands, links, generators.
  paraCada(sala.dems.get(), [&](TCosa* c) {
    if (auto* d = dynamic_cast<TActorUniNodal*>(c)) {
      conCvSpot(d, "la Demanda: ");
      agregar(d->nodo.get(), d, false);
    }
  });
  paraCada(sala.arcs.get(), [&](TCosa* c) {
    if (auto* a = dynamic_cast<TActorBiNodal*>(c)) {
      conCvSpot(a, "el Arco: ");
      // A link offers at node B, where its energy arrives, and consumes at node A, where it
      // leaves, so the same link is in the lists of two nodes.
      agregar(a->nodoB.get(), a, true);
      agregar(a->nodoA.get(), a, false);
    }
  });
  paraCada(sala.gens.get(), [&](TCosa* c) {
    if (auto* gen = dynamic_cast<TGenerador*>(c)) {
      conCvSpot(gen, "el generador: ");
      agregar(gen->nodo.get(), gen, true);
    }
  });
}

// The mode in the globals chooses the dates, so it must be set before the call, as must both
// dates, which are read without a test. The sheets are sorted before they are started for the
// span.
void TCorrida::PrepararActualizadorDeFichas(bool avanzar) {
  TGlobs& g = *sala.globs;
  const bool opt = g.estado == CES_OPTIMIZANDO;
  const TFecha& ini = opt ? *g.fechaIniOpt : *g.fechaIniSim;
  const TFecha& fin = opt ? *g.fechaFinOpt : *g.fechaFinSim;
  g.actualizadorFichas->chequeoFechas(ini, fin);
  g.actualizadorFichas->Ordenar(avanzar);
  g.actualizadorFichas->Inicializar(ini, fin);
}

// Actors first and then sources add to the same running counts. The result covers continuous and
// discrete variables and leaves out the auxiliary ones. It must run before the lists by state are
// made, since it sets the flags they read.
int32_t TCorrida::ContarVariablesDeEstado() {
  nContinuas_ = nDiscretas_ = nAuxReales_ = nAuxEnteras_ = 0;
  for (TActor* a : Actores_) a->DimensionarEstado(nContinuas_, nDiscretas_, nAuxReales_, nAuxEnteras_);
  FuentesCalcSinEstado_.clear();
  FuentesCalcConEstado_.clear();
  fuenteConEstado_.assign(Fuentes_.size(), 0);
  for (size_t i = 0; i < Fuentes_.size(); ++i) {
    TFuenteAleatoria* f = Fuentes_[i];
    const int32_t c = nContinuas_, d = nDiscretas_;
    f->DimensionarEstado(nContinuas_, nDiscretas_, nAuxReales_, nAuxEnteras_);
    // A source has state when its own call moved one of the two counts: going from 3 continuous
    // and 1 discrete to 4 and 1 marks it, while a source that adds only auxiliary variables is not
    // marked.
    const bool conEstado = c != nContinuas_ || d != nDiscretas_;
    fuenteConEstado_[i] = conEstado ? 1 : 0;
    // Sources with computed terminals are kept in two groups because CargarEstadoDeEstrella
    // computes the outputs of those without state before the state is read.
    if (f->NBornesCalculados() > 0) (conEstado ? FuentesCalcConEstado_ : FuentesCalcSinEstado_).push_back(f);
  }
  return nContinuas_ + nDiscretas_;
}

// ---------------------------------------------------------------------------------------------
// Per-operation lists
// ---------------------------------------------------------------------------------------------

namespace {

// Only actors that declare they redefine op are kept, in the order of Actores_, so the loops of
// each step skip the rest. An actor that redefines an operation without declaring it would never
// be called for it.
void listar(std::vector<TActor*>& lista, const std::vector<TActor*>& actores, TOperacionOpcional op) {
  lista.clear();
  for (TActor* a : actores)
    if (a->Redefine(op)) lista.push_back(a);
}

}  // namespace

void TCorrida::ListarConEstado() {
  listar(lstActoresConEstado_, Actores_, OPA_LeerEstadoDesdeCF);
  lstFuentesConEstado_.clear();
  for (size_t i = 0; i < Fuentes_.size(); ++i) {
    // The flag left by ContarVariablesDeEstado decides when there is one. Before that count has
    // been made the flags are missing, and the number of state terminals is used in their place.
    const bool conEstado = i < fuenteConEstado_.size() ? fuenteConEstado_[i] != 0 : Fuentes_[i]->NBornesEstado() > 0;
    if (conEstado) lstFuentesConEstado_.push_back(Fuentes_[i]);
  }
}

void TCorrida::ListarConSorteoDeDisponibilidad() { listar(ActoresConSorteo_, Actores_, OPA_SortearDisponibilidad); }
void TCorrida::ListarConReporteDeEstado() { listar(lstActoresConReporteOpt_, Actores_, OPA_EscribirValorOpt); }
void TCorrida::ListarConResultadosDelPaso() { listar(lstActoresResultados_, Actores_, OPA_CalcularPMediaDespachada); }
void TCorrida::ListarConReiteracion() { listar(lstActoresReiterar_, Actores_, OPA_NecesitaReiterar); }

void TCorrida::ListarGeneradoresMarcados() {
  lstGeneradoresFinPaso_.clear();
  // The flag is read now and not at each step, so changing it on a generator later has no effect
  // until the list is made again.
  for (TActor* a : Actores_)
    if (auto* g = dynamic_cast<TGenerador*>(a); g != nullptr && g->flg_CalcularGradienteDeInversion)
      lstGeneradoresFinPaso_.push_back(g);
}

void TCorrida::ListarConCostoDirecto() {
  lstFuentesCostoDirecto_.clear();
  for (TFuenteAleatoria* f : Fuentes_)
    if (f->TieneCostoDirecto()) lstFuentesCostoDirecto_.push_back(f);
}

void TCorrida::ListarConRestaurarEstado() {
  listar(lstActoresRestaurar_, Actores_, OPA_RestaurarEstado);
  lstFuentesRestaurar_.clear();
  for (size_t i = 0; i < Fuentes_.size(); ++i) {
    const bool conEstado = i < fuenteConEstado_.size() ? fuenteConEstado_[i] != 0 : Fuentes_[i]->NBornesEstado() > 0;
    // A slave is restored even when it adds no state variable, so this list can be longer than the
    // one of ListarConEstado.
    if (conEstado || dynamic_cast<TEsclavizador*>(Fuentes_[i]) != nullptr) lstFuentesRestaurar_.push_back(Fuentes_[i]);
  }
}

void TCorrida::ListarFuentesConDescripcion() { lstFuentesConDescripcion_ = Fuentes_; }

void TCorrida::PublicarVariables() {
  sala.PubliVars();
  sala.globs->PubliVars();
  // The casts are not checked: both lists must hold nothing but named objects.
  paraCada(&sala.ListaDeActores, [](TCosa* c) { static_cast<TCosaConNombre*>(c)->PubliVars(); });
  paraCada(sala.listaFuentes.get(), [](TCosa* c) { static_cast<TCosaConNombre*>(c)->PubliVars(); });
}

// ---------------------------------------------------------------------------------------------
// Step hooks
// ---------------------------------------------------------------------------------------------

void TCorrida::PrepararSorteosDelPaso() {
  for (TActor* a : Actores_) a->InicioPaso();
}

// Unlike SortearPasoSim, it does not evaluate the sources' registered functions. In an
// optimisation CargarEstadoDeEstrella does that for the sources with computed terminals, once the
// state point has been read.
void TCorrida::SortearPasoOpt(bool sortear) {
  sala.globs->SortearHorasRepresentativas();
  for (TFuenteAleatoria* f : Fuentes_) f->SortearPaso(sortear);
  for (TActor* a : ActoresConSorteo_) a->SortearDisponibilidad(sortear);
}

// Three passes in a fixed order. The outputs of group A are complete when group B draws, and the
// whole of group B has drawn when its first output is computed. Joining the two loops over B would
// break the second condition.
void TCorrida::ActualizarFuentesDelPaso(bool sortear) {
  for (TFuenteAleatoria* f : ListaFuentes_A_) f->CalcularSalidasDelPaso();
  for (TFuenteAleatoria* f : ListaFuentes_B_) f->SortearPaso(sortear);
  for (TFuenteAleatoria* f : ListaFuentes_B_) f->CalcularSalidasDelPaso();
}

void TCorrida::EscribirEstadoFuentes(bool evolucionar) {
  for (TFuenteAleatoria* f : lstFuentesConEstado_) f->EscribirEstadoEnCF(evolucionar);
}

void TCorrida::EscribirEstadoActores(bool evolucionar) {
  for (TActor* a : lstActoresConEstado_) a->EscribirEstadoEnCF(evolucionar);
}

void TCorrida::PostizarPaso() {
  TGlobs& g = *sala.globs;
  // The net demand is cleared before the actors' curves and the hours are assigned after the last
  // of them, so the assignment works on the whole step and on nothing left from the one before.
  g.LimpiarDemandaNetaHoraria();
  for (TActor* a : Actores_) a->CalcularCurvaHoraria();
  g.AsignarHorasAPostes();
}

void TCorrida::CargarEstadoDeEstrella() {
  // Sources whose outputs need no state are computed first, then the sources read the state point,
  // then registered functions are evaluated, beginning with the sources that have state. Actors
  // read their state last, when the sources are up to date.
  for (TFuenteAleatoria* f : FuentesCalcSinEstado_) f->CalcularSalidasDesdeEstado();
  for (TFuenteAleatoria* f : Fuentes_) f->LeerEstadoDesdeCF();
  for (TFuenteAleatoria* f : FuentesCalcConEstado_) f->EvaluarFuncionesRegistradas();
  for (TFuenteAleatoria* f : FuentesCalcSinEstado_) f->EvaluarFuncionesRegistradas();
  for (TActor* a : lstActoresConEstado_) a->LeerEstadoDesdeCF();
}

void TCorrida::GuardarValoresMarginales() {
  for (TActor* a : Actores_) a->GuardarValorMarginal();
}

void TCorrida::AcumularValoresMarginales() {
  const NReal peso = sala.globs->pesoSorteo;
  for (TActor* a : Actores_) a->AcumularValorMarginal(peso);
}

// ---------------------------------------------------------------------------------------------
// Step dispatch
// ---------------------------------------------------------------------------------------------

void TCorrida::CrearSpxProvisorio() {
  // A placeholder of one row, one column and one integer variable, so a solver exists before the
  // first dispatch. ArmarDespachoDelPaso changes it for another as soon as the real counts differ.
  // The name callbacks hold this object, so the solver must not be used after it is gone.
  spx_ = TMIPSimplex::Create_init(
      1, 1, 1, [this](std::string& n, int32_t k) { n = NombreColumna(k); },
      [this](std::string& n, int32_t k) { n = NombreFila(k); });
  spx_->carpetaDepuracion = CarpetaDebugDeLaSala();
}

void TCorrida::PrepararIteracionDelPaso() {
  for (TActor* a : Actores_) a->PrepararPaso_ps();
  if (iteradorDePaso_) iteradorDePaso_->PrepararNuevaIteracion();
}

// The answers are counted instead of returning at the first yes, so the remaining actors and the
// step iterator are still asked. A call may do work of its own besides answering, and a short cut
// would change which of them do it.
bool TCorrida::HayQueReiterar() {
  const int32_t nIter = sala.globs->cntIteracionesDelPaso;
  int32_t cnt = 0;
  for (TActor* a : lstActoresReiterar_) {
    NReal cambio = 0.0;
    if (a->NecesitaReiterar(nIter, cambio)) ++cnt;
  }
  if (iteradorDePaso_ && iteradorDePaso_->NecesitaIterar()) ++cnt;
  return cnt > 0;
}

TResultadoDespacho TCorrida::DespacharPaso(int32_t nMax, const std::function<void()>& antesDelPrimero) {
  TGlobs& g = *sala.globs;
  // Every dispatch loop starts from the links' sheets (and the network's ratings), so a state
  // point's result never depends on the points dispatched before it.
  if (iteradorDePaso_) iteradorDePaso_->InicioDelPaso();
  g.cntIteracionesDelPaso = 0;
  TResultadoDespacho r;
  // The limit is tested after the solve, so one dispatch is made even with nMax at 0. With nMax =
  // 3 and actors that keep asking, there are three dispatches and two calls to HayQueReiterar: on
  // the last one allowed nobody is asked.
  for (;;) {
    ++g.cntIteracionesDelPaso;
    PrepararIteracionDelPaso();
    // Runs once, between the actors' preparation of the first iteration and its solve, so what it
    // changes is seen by that first dispatch and is not repeated in later iterations.
    if (g.cntIteracionesDelPaso == 1 && antesDelPrimero) antesDelPrimero();
    r = ResolverDespachoDelPaso();
    if (g.cntIteracionesDelPaso >= nMax) break;
    if (!HayQueReiterar()) break;
  }
  r.iteraciones = g.cntIteracionesDelPaso;
  return r;
}

std::string TCorrida::NombreColumna(int32_t j) const {
  std::string n;
  for (const TActor* a : Actores_)
    if (a->NombreColumnaLP(j, n)) return n;
  return "??_x" + std::to_string(j);
}

std::string TCorrida::NombreFila(int32_t i) const {
  std::string n;
  for (const TActor* a : Actores_)
    if (a->NombreFilaLP(i, n)) return n;
  return "??_y" + std::to_string(i);
}

namespace {

// "_" and the copy number when it is not 0: two copies never write the same diagnostic file.
std::string sufijoCopia(const TGlobs& g) { return g.idHilo != 0 ? "_" + std::to_string(g.idHilo) : std::string(); }

// Adds the folder only when the name does not start with it. VolcarVariables hands over a full
// path and EscribirEstadoSala applies this again, so the folder would otherwise appear twice.
std::string conCarpeta(const std::string& debug, const std::string& nombre) {
  return nombre.rfind(debug, 0) == 0 ? nombre : debug + nombre;
}

}  // namespace

// Copy 0 writes DESPACHOINFACTIBLE.XLT and copy 2 writes DESPACHOINFACTIBLE_2.XLT.
std::string TCorrida::ArchivoDespachoInfactible() const {
  return CarpetaDebugDeLaSala() + "DESPACHOINFACTIBLE" + sufijoCopia(*sala.globs) + ".XLT";
}

std::pair<int32_t, int32_t> TCorrida::DimensionesDelDespacho() const {
  // Each counter holds the next free index and starts at 1, so the result includes one more than
  // what was reserved: 3 rows and 5 columns give {4, 6}.
  int32_t columnas = 1, enteras = 1, filas = 1;
  for (TActor* a : Actores_) a->ReservarIndicesLP(columnas, enteras, filas);
  return {filas, columnas};
}

void TCorrida::ArmarDespachoDelPaso() {
  TGlobs& g = *sala.globs;
  // Rows and columns are given to the solver with that extra one included, but integer variables
  // without it: two of them leave cntEnteras_ at 3, and the solver is made for 2.
  cntColumnas_ = cntFilas_ = cntEnteras_ = 1;
  for (TActor* a : Actores_) a->ReservarIndicesLP(cntColumnas_, cntEnteras_, cntFilas_);
  // The cheapest way comes first: the current solver when its three counts match, then a kept one
  // of the same counts, and last a new one. The first two are reset, so no coefficient of an
  // earlier dispatch remains in the tableau.
  if (spx_ && spx_->nf == cntFilas_ && spx_->nc == cntColumnas_ && spx_->NEnteras == cntEnteras_ - 1) {
    spx_->reiniciarTablero();
  } else if ((spx_ = solversPorDimension_.Intercambiar(std::move(spx_), cntFilas_, cntColumnas_, cntEnteras_ - 1))) {
    spx_->reiniciarTablero();
  } else {
    // Reached with spx_ empty, as the exchange took the former solver and found none of these
    // counts.
    spx_ = TMIPSimplex::Create_init(
        cntFilas_, cntColumnas_, cntEnteras_ - 1, [this](std::string& n, int32_t k) { n = NombreColumna(k); },
        [this](std::string& n, int32_t k) { n = NombreFila(k); });
    spx_->carpetaDepuracion = CarpetaDebugDeLaSala();
    // The copy number keeps simultaneous dumps apart: copy 3 uses problema_3.XLT and copy 0 uses
    // problema_.XLT.
    spx_->archivoVolcadoNodo = "problema_" + (g.idHilo != 0 ? std::to_string(g.idHilo) : std::string()) + ".XLT";
    ++cntSolversCreados_;
  }
  TMIPSimplex& p = *spx_;
  // The actors' coefficients go in first, then the contributions from upstream plants and the
  // sources' additional cost, and the bounds only when the coefficients are complete. The indices
  // used are those reserved at the top of this function.
  for (TActor* a : Actores_) a->CargarCoeficientesLP(p);
  for (TGeneradorHidraulico* h : GenHidraulicos_) h->cargarAportesAguasArriba(p);
  for (TFuenteAleatoria* f : Fuentes_) CargarCostoAdicionalEnObjetivo(*f, p);
  for (TActor* a : Actores_) a->FijarCotasLP(p);
}

TResultadoDespacho TCorrida::ResolverDespachoDelPaso() {
  TGlobs& g = *sala.globs;
  ArmarDespachoDelPaso();
  TMIPSimplex& p = *spx_;
  ++cntDespachos_;
  TResultadoDespacho r;
  try {
    // The start it may take: the last optimum of the same state point in this step's range, or of
    // the same step of the chronicle.
    int32_t k = -1;
    // In an optimisation the step alone is the key, because the state point is already the index
    // k. With k still at -1, in other modes or without a table, the solve starts with no basis and
    // keeps none.
    int64_t clave = g.kpaso_;
    if (g.estado == CES_OPTIMIZANDO && g.CF != nullptr) {
      k = static_cast<int32_t>(g.CF->ordinalEstrellaActual);
    } else if (g.estado == CES_SIMULANDO) {
      k = TBasesGuardadas::kFueraDeRango;
      // The step takes the upper 32 bits and the chronicle the lower ones: step 2 of chronicle 5
      // gives 2 * 2^32 + 5 = 8589934597. The unsigned cast keeps a negative chronicle from
      // spreading its sign into the step's half.
      clave = (static_cast<int64_t>(g.kpaso_) << 32) | static_cast<uint32_t>(g.kcronica);
    }
    p.baseInicial = k == -1 ? nullptr : basesGuardadas_.Para(k, clave, p.nf, p.nc);
    const int32_t res = p.Solucionar();
    // The pointer leads into basesGuardadas_, whose entry Guardar may rewrite on the next line, so
    // it must not stay in a solver that can also wait in the cache for a later dispatch.
    p.baseInicial = nullptr;
    // Comes before the test of res, so a solve without an optimum also clears the entry and a
    // later dispatch does not start from an outdated basis.
    if (k != -1) basesGuardadas_.Guardar(k, clave, p);
    r.resultadoSolver = res;
    // Raised inside the try, so an infeasible dispatch leaves the same diagnostic files as an
    // exception thrown by the solver.
    if (res < 0)
      throw std::runtime_error("ERROR DE DATOS, NO ENCONTRE DESPACHO FACTIBLE!!! ispxres:" + std::to_string(res) +
                               " kpaso:" + std::to_string(g.kpaso_) + ", kCronica: " + std::to_string(g.kcronica) +
                               ", nIterDelPaso:" + std::to_string(g.cntIteracionesDelPaso));
  } catch (const std::exception& e) {
    // The diagnostics must not hide the error: a failure to write them is dropped. The error
    // keeps its text and names the files that were written.
    std::string escritos;
    try {
      std::filesystem::create_directories(CarpetaDebugDeLaSala());
      p.volcarSistemaArchivo(ArchivoDespachoInfactible(), e.what());
      escritos = " (diagnóstico en: " + ArchivoDespachoInfactible();
      escritos += ", " + VolcarVariables();
    } catch (...) {
    }
    // Nothing written means the original exception goes on with its own type. When the problem was
    // dumped but the variables failed, escritos already names the first file and the new message
    // carries it.
    if (escritos.empty()) throw;
    throw std::runtime_error(std::string(e.what()) + escritos + ")");
  }
  // Set to zero at each iteration, so after the loop of DespacharPaso the case holds the figures
  // of the last dispatch and not a sum over iterations.
  sala.CPOperativo = sala.UPDirectA = sala.PagosPorDisponibilidadDelPaso = sala.PagosAdicionalesPorEnergiaDelPaso = 0.0;
  for (TActor* a : Actores_) {
    a->LeerSolucionLP(p);
    sala.CPOperativo += a->cdp;
    sala.UPDirectA += a->UtilidadDirectaDelpaso;
    sala.PagosPorDisponibilidadDelPaso += a->Ingreso_PorDisponibilidad;
    sala.PagosAdicionalesPorEnergiaDelPaso += a->Ingreso_PorEnergia;
  }
  // With an operating cost of 100, availability payments of 20 and energy payments of 5, the
  // direct cost is 125. The direct utility is kept apart and not subtracted here.
  sala.CPDirecto = sala.CPOperativo + sala.PagosPorDisponibilidadDelPaso + sala.PagosAdicionalesPorEnergiaDelPaso;
  // The problem's objective is the cost with its sign changed, so it is turned back here.
  r.costo = -p.valorObjetivo();
  r.CPDirecto = sala.CPDirecto;
  r.CPOperativo = sala.CPOperativo;
  r.UPDirectA = sala.UPDirectA;
  r.iteraciones = g.cntIteracionesDelPaso;
  ExigirDespachoFinito(r.costo);
  return r;
}
// One NaN or infinity in an actor's figures reaches the totals, so three tests are enough for a
// normal dispatch. Only when they fail are the actors gone through, to name the first one at fault
// and which of its figures it is.
void TCorrida::ExigirDespachoFinito(NReal costo) const {
  if (std::isfinite(costo) && std::isfinite(sala.CPDirecto) && std::isfinite(sala.UPDirectA)) return;
  const TGlobs& g = *sala.globs;
  std::string m = "El despacho del paso " + std::to_string(g.kpaso_) + " (crónica " + std::to_string(g.kcronica) +
                  ", iteración " + std::to_string(g.cntIteracionesDelPaso) + ", " + estadoSalaToString(g.estado) +
                  ") no dio valores finitos: ";
  for (const TActor* a : Actores_) {
    const std::pair<const char*, NReal> valores[] = {{"cdp", a->cdp},
                                                     {"UtilidadDirectaDelpaso", a->UtilidadDirectaDelpaso},
                                                     {"Ingreso_PorDisponibilidad", a->Ingreso_PorDisponibilidad},
                                                     {"Ingreso_PorEnergia", a->Ingreso_PorEnergia}};
    for (const auto& [que, v] : valores)
      if (!std::isfinite(v))
        throw std::runtime_error(m + "el actor " + a->ClaseNombre() + " tiene " + que + " = " +
                                 NRealToStrGeneral(v, 10));
  }
  // Reached when each actor's figures are finite, which leaves the step's own cost or a total as
  // the cause.
  throw std::runtime_error(m + "el costo del paso es " + NRealToStrGeneral(costo, 10));
}

std::string TCorrida::VolcarVariables() {
  std::string n = FechaHoraActualSegundos();
  // A slash would be taken as a folder, and Windows refuses colons in file names.
  ReemplazarCaracter(n, '/', '-');
  ReemplazarCaracter(n, ':', '-');
  const std::string archivo = conCarpeta(CarpetaDebugDeLaSala(), n + sufijoCopia(*sala.globs) + "_dump_Variables.txt");
  EscribirEstadoSala(archivo);
  return archivo;
}

void TCorrida::EscribirEstadoSala(const std::string& archivo_) {
  const std::string archivo = conCarpeta(CarpetaDebugDeLaSala(), archivo_);
  std::filesystem::create_directories(std::filesystem::path(archivo).parent_path());
  EscribirArchivoSeguro(
      archivo,
      [&](std::ostream& f) {
        // Fixes the decimal point and leaves out thousands separators, whatever locale the process
        // uses.
        f.imbue(std::locale::classic());
        const TGlobs& g = *sala.globs;
        f << "Estado de la Sala= " << estadoSalaToString(g.estado) << "\r\n";
        f << "globs.kpaso_= " << g.kpaso_ << "\r\n";
        if (g.estado == CES_OPTIMIZANDO && g.CF != nullptr)
          f << " globs.CF.ordinalEstrellaActual= " << g.CF->ordinalEstrellaActual << "\r\n";
        f << "globs.kcronica= " << g.kcronica << "\r\n";
        f << "globs.cntIteracionesDelPaso= " << g.cntIteracionesDelPaso << "\r\n";
        f << "\r\n";
        for (TListaDeCosasConNombre* l : {sala.nods.get(), sala.dems.get(), sala.gens.get(),
                                          sala.ComercioInternacional.get(), sala.arcs.get()})
          paraCada(l, [&](TCosa* c) {
            if (auto* a = dynamic_cast<TActor*>(c)) a->VolcarDatosDelPaso(f, '\t');
          });
        for (TFuenteAleatoria* fu : Fuentes_) fu->VolcarBornera(f, '\t');
      },
      "No se pudo escribir el archivo: " + archivo);
}

// ---------------------------------------------------------------------------------------------
// Simulation
// ---------------------------------------------------------------------------------------------

void TCorrida::InicioSim() {
  // Sources go before actors here and at the start of each chronicle, so an actor's start finds
  // the sources already started.
  for (TFuenteAleatoria* f : Fuentes_) f->InicioSim();
  for (TActor* a : Actores_) a->InicioSim();
}

void TCorrida::InicioCronica() {
  TGlobs& g = *sala.globs;
  // With an initial seed of 31, chronicle 4 starts from 35 whichever chronicles this thread ran
  // before, so splitting them among threads does not change its seed. Without the flag the seed is
  // left as the previous chronicle leaves it.
  if (g.RandSeed_SincronizarAlInicioDeCadaCronica) g.SetSemillaActual(g.semilla_inicial_sim + g.kcronica);
  g.SetPaso(1);
  // The sheets go back to the start of the simulation, since the chronicle before has moved them
  // on through its dates.
  g.actualizadorFichas->Inicializar(*g.fechaIniSim, *g.fechaFinSim);
  for (TFuenteAleatoria* f : Fuentes_) f->InicioCronica();
  for (TActor* a : Actores_) a->InicioCronica();
  g.LanzarEvento(E_Sim_InicioCronica);
}

void TCorrida::SortearPasoSim(bool sortear) {
  sala.globs->SortearHorasRepresentativas();
  // Each source is evaluated right after its own draw, before the next one draws. A source later
  // in Fuentes_ thus finds the values of this step in those ahead of it, which makes the order of
  // the list matter.
  for (TFuenteAleatoria* f : Fuentes_) {
    f->SortearPaso(sortear);
    f->EvaluarFuncionesRegistradas();
  }
  for (TActor* a : ActoresConSorteo_) a->SortearDisponibilidad(sortear);
}

// Writes the present state, without evolving it, into a future-cost table and reads the cost at
// kPasoOpt. The writing goes to the table in the globals, so without comoAux tabla must be that
// same table.
NReal TCorrida::ValorarEstado(TAdminEstados* tabla, bool comoAux) {
  TGlobs& g = *sala.globs;
  if (!comoAux) {
    EscribirEstadoFuentes(false);
    EscribirEstadoActores(false);
    return tabla->costoFuturo(g.kPasoOpt);
  }
  // The auxiliary table takes the globals' place while the states are written into it.
  std::shared_ptr<TAdminEstados> propia = g.CF;
  // An aliasing pointer with no owner: get() gives the table, but releasing g.CF later does not
  // delete it.
  g.CF = std::shared_ptr<TAdminEstados>(std::shared_ptr<TAdminEstados>(), tabla);  // not owned
  g.usandoCFaux = true;
  try {
    EscribirEstadoFuentes(false);
    EscribirEstadoActores(false);
  } catch (...) {
    // The globals are put back on failure too. Otherwise they would go on pointing at the
    // auxiliary table, which SimularSala destroys when the run ends or raises.
    g.usandoCFaux = false;
    g.CF = propia;
    throw;
  }
  g.usandoCFaux = false;
  g.CF = propia;
  return tabla->costoFuturo(g.kPasoOpt);
}

void TCorrida::CalcularCFAlInicioDelPaso(TAdminEstados* aux) {
  TGlobs& g = *sala.globs;
  // Without a main table the future cost is taken as 0. CFaux is written only when there is an
  // auxiliary table and keeps its former value otherwise.
  sala.CF_AlInicioDelPaso = g.CF != nullptr ? ValorarEstado(g.CF.get(), false) : 0.0;
  if (aux != nullptr) sala.CFaux = ValorarEstado(aux, true);
}

void TCorrida::FinPasoNodos() {
  paraCada(sala.nods.get(), [](TCosa* c) {
    if (auto* n = dynamic_cast<TNodo*>(c)) n->EstimarSpotPorMerito();
  });
}

void TCorrida::ResultadosDelPaso() {
  // Averages come before the event, so whatever answers the end of the step finds those of this
  // step.
  for (TActor* a : lstActoresResultados_) a->CalcularPMediaDespachada();
  sala.globs->LanzarEvento(E_Sim_FinPaso);
}

void TCorrida::FinPasoGeneradores() {
  for (TGenerador* g : lstGeneradoresFinPaso_) g->CalcularGradienteDeInversion();
}

void TCorrida::RestaurarEstado() {
  for (TActor* a : lstActoresRestaurar_) a->RestaurarEstado();
  for (TFuenteAleatoria* f : lstFuentesRestaurar_) f->RestaurarEstado();
}

void TCorrida::FinCronica() {
  TGlobs& g = *sala.globs;
  for (TActor* a : Actores_) a->FinCronica();
  if (sala.flg_ImprimirArchivos_Estado_Fin_Cron) EscribirEstadoFinCronica(*this);
  g.LanzarEvento(E_Sim_FinCronica);
  // Advanced last, so the actors, the final state file and the event still see the number of the
  // chronicle that has ended.
  ++g.kcronica;
}

void TCorrida::FinSimulacion() { sala.globs->LanzarEvento(E_Sim_Fin); }

void TCorrida::SimularPaso() {
  TPasoCorrida paso(*this, sala.globs->NMAX_ITERACIONESDELPASO_SIM, true);
  paso.Ejecutar(kPasoSimulado);
}

TResultadoSimulacion TCorrida::Simular(int32_t idCopia, bool escribirArchivos, int32_t primera, int32_t ultima) {
  return TSimulador(sala).SimularEnEsteHilo(idCopia, escribirArchivos, primera, ultima);
}

// Estimates the size of the results before they are written and refuses the run when the disk has
// less room. The headings are measured by writing them to memory, the step lines by their number
// of columns.
void TCorrida::ExigirEspacioParaResultados(int32_t nCronicas, int32_t nArchivos) {
  TGlobs& g = *sala.globs;
  // A file's heading and a chronicle's heading as they will be written (the chronicle numbered
  // as the last one), and a step line of about 20 characters a column (the figures are written
  // in a fixed scientific form).
  std::ostringstream encabezado, cabezal;
  EscribirEncabezadoArchivoResultados(*this, encabezado);
  const int32_t kcronica = g.kcronica;
  // The number is changed only while the heading is written and put back afterwards, since it
  // belongs to the run. It is at least 1 even when no chronicles are asked for.
  g.kcronica = std::max(nCronicas, 1);
  EscribirCabezalCronica(*this, cabezal);
  g.kcronica = kcronica;
  const std::string t = cabezal.str();
  // Columns are counted from the last heading that starts with "Paso": "Paso", "A" and "B" with
  // two tabs between them make three columns. Without that heading one column is assumed.
  const size_t inicio = t.rfind("Paso\t");
  const uint64_t columnas =
      inicio == std::string::npos ? 1 : static_cast<uint64_t>(std::count(t.begin() + inicio, t.end(), '\t')) + 1;
  // A heading of 500 bytes, 100 steps and 30 columns come to 500 + 100 * 30 * 20 = 60500 bytes for
  // each chronicle.
  const uint64_t porCronica = t.size() + BytesDe({static_cast<uint64_t>(std::max(g.NPasos, 0)), columnas, 20});
  const uint64_t encabezados = BytesDe({static_cast<uint64_t>(std::max(nArchivos, 1)), encabezado.str().size()});
  const uint64_t cronicas = BytesDe({static_cast<uint64_t>(std::max(nCronicas, 0)), porCronica});
  // The sum stops at the largest 64-bit value, as wrapping around would make an enormous run look
  // small enough to fit.
  const uint64_t total = cronicas > std::numeric_limits<uint64_t>::max() - encabezados ? std::numeric_limits<uint64_t>::max() : cronicas + encabezados;
  const uint64_t libre = EspacioLibreBytes(sala.carpetaCorrida);
  if (total > libre) {
    const std::string donde = nArchivos > 1 ? std::to_string(nArchivos) + " archivos de resultados" : nombreArchivoResultados_;
    throw std::runtime_error("La simulación escribiría unos " + TextoBytes(total) + " en " + donde + " (" +
                             std::to_string(nCronicas) + " crónicas de " + std::to_string(g.NPasos) + " pasos, " +
                             std::to_string(columnas) + " columnas) y en " + sala.carpetaCorrida + " quedan " +
                             TextoBytes(libre) + " libres");
  }
}

bool TCorrida::Detenida() const { return sala.Detenida(); }

// The two chronicle counts and the partial flag go with the indicators, so a caller can tell the
// figures of a stopped run from those of a whole one.
TResultadoSimulacion ResultadoDeLosAcumuladores(const TSalaDeJuego& sala, TAcumuladores_Sim& a) {
  TResultadoSimulacion r;
  a.CalcularIndicadores(r.VE, r.VaR, r.CVaR);
  r.cronicasCompletas = a.NCronicasCompletas();
  r.cronicasTotales = a.NCronicas;
  r.parcial = a.Parcial();
  r.estado = sala.globs->estado;
  return r;
}

void ExigirTablaCFSiHayEstado(TSalaDeJuego& sala) {
  TGlobs& g = *sala.globs;
  if (g.CF != nullptr) return;
  TCorrida& c = sala.Corrida();
  const TEstadoSala antes = g.estado;
  // State variables can be counted only in a prepared case, so it is prepared here in simulation
  // mode. The former mode returns on both ways out, but the preparation stays and the run that
  // follows finds it done.
  g.estado = CES_SIMULANDO;
  try {
    c.PrepararMemoriaYListados(true);
    c.ContarVariablesDeEstado();
  } catch (...) {
    g.estado = antes;
    throw;
  }
  g.estado = antes;
  if (c.NContinuas() + c.NDiscretas() > 0)
    throw std::runtime_error("La sala " + sala.archivoSala + " tiene " + std::to_string(c.NContinuas() + c.NDiscretas()) +
                             " variables de estado y no hay tabla de costo futuro para valorarlas (no existe " +
                             sala.NombreArchivoCF("__principal__") + "): optimice primero (optimizar=1).");
}

void ValidarSimulacion(TSalaDeJuego& sala) {
  const TGlobs& g = *sala.globs;
  ValidarGlobs(g, sala.archivoSala, TUsoDeGlobs::Simulacion);
  // The table in use, as it is: the last time point the simulation reads must be in it (a
  // deterministic table answers every time point, a resampled one was placed when loaded).
  if (g.CF != nullptr && !g.CF->deterministico &&
      dynamic_cast<const TAdminEstados_sobremuestreado*>(g.CF.get()) == nullptr) {
    // With 365 steps and a shift of 0 the last point read is 366, so the table needs 367 points,
    // numbered from 0. The sum is made in 64 bits so large values do not overflow.
    const int64_t ultimo = int64_t{g.NPasosSim()} + g.dPasosSimOpt + 1;
    if (ultimo > int64_t{g.CF->nPuntosT} - 1)
      throw std::runtime_error("La tabla de costo futuro de la sala " + sala.archivoSala + " llega al punto de tiempo " +
                               std::to_string(g.CF->nPuntosT - 1) + " y la simulación lee hasta el " +
                               std::to_string(ultimo) + " (NPasosSim = " + std::to_string(g.NPasosSim()) +
                               ", dPasosSimOpt = " + std::to_string(g.dPasosSimOpt) + ")");
  }
  // The cost accumulators keep seven values per chronicle.
  ExigirMemoria(BytesDe({static_cast<uint64_t>(g.NCronicasSim), 7 * sizeof(NReal)}),
                MensajeCampoInvalido("TGlobs " + g.nombre, "NCronicasSim", std::to_string(g.NCronicasSim),
                                     "las crónicas no caben en memoria", sala.archivoSala));
}

// Validates first, then loads the auxiliary table, runs, and fills the templates only after a
// complete run. With hilos at 0 the simulation runs in the calling thread; another value hands it
// to the multi-thread manager together with tareas.
TResultadoSimulacion SimularSala(TSalaDeJuego& sala, int32_t hilos, int32_t tareas) {
  TCorrida& c = sala.Corrida();
  ValidarSimulacion(sala);
  if (sala.Contexto().exigirTablaCF) ExigirTablaCFSiHayEstado(sala);
  // Drops a table left by an earlier run, so a failed read below leaves none in use.
  c.FijarTablaCFaux(nullptr);
  if (sala.archivoCFaux && !sala.archivoCFaux->getArchi().empty()) {
    c.FijarTablaCFaux(sala.LeerArchivoCF(sala.archivoCFaux->getArchi()));
    // Compatibility can be checked only against a main table. A table that fails the check is
    // released before the error is raised.
    if (sala.globs->CF != nullptr && !sala.globs->CF->CompararConCFAux(*c.TablaCFaux())) {
      c.FijarTablaCFaux(nullptr);
      throw std::runtime_error("CFAux incompatible!!! : " + sala.archivoCFaux->getArchi());
    }
  }
  TSeccionFormatosArchivo formatos;
  TResultadoSimulacion r;
  try {
    if (hilos != 0) {
      TGestorSalaMH gestor(sala);
      gestor.tareas = tareas;
      r = gestor.sim_SimularMulticore(hilos);
    } else {
      r = TSimulador(sala).SimularEnEsteHilo(0, true, 0, 0);
    }
  } catch (...) {
    // The auxiliary table lasts for this run alone and is released whether the run ends or raises.
    c.FijarTablaCFaux(nullptr);
    throw;
  }
  c.FijarTablaCFaux(nullptr);
  // A stopped run's files hold only its completed chronicles: its templates are not filled.
  if (r.estado == CES_SIMULACION_TERMINADA && !r.parcial) {
    // Filled before the templates are processed, because the substitution takes its values from r.
    r.valoresPlantilla = ValoresCorridaPlantilla(sala);
    ProcesarPlantillasDeResultados(sala, r);
  }
  return r;
}

TValoresCorridaPlantilla ValoresCorridaPlantilla(TSalaDeJuego& sala) {
  TGlobs& g = *sala.globs;
  // Recomputed so the length in days follows the globals as they are now: steps of 168 hours give
  // 7 days.
  g.CalcularDuracionDelPaso();
  TValoresCorridaPlantilla v;
  v.carpetaCorrida = sala.carpetaCorrida;
  v.archivoSala = sala.archivoSala;
  v.escenario = sala.EscenarioActivo;
  v.semillaSim = g.semilla_inicial_sim;
  v.nCronicasSim = g.NCronicasSim;
  v.fechaIniSim = g.fechaIniSim ? g.fechaIniSim->dt : 0.0;
  v.fechaFinSim = g.fechaFinSim ? g.fechaFinSim->dt : 0.0;
  // Falls back on the start of the simulation, so fechaIniSim must be assigned before this line. A
  // missing start or end date becomes 0.
  v.fechaGuardaSim = g.fechaGuardaSim ? g.fechaGuardaSim->dt : v.fechaIniSim;
  v.durPasoDias = g.HorasDelPaso / 24.0;
  return v;
}

void ProcesarPlantillasDeResultados(const TSalaDeJuego& sala, TResultadoSimulacion& r) {
  if (!sala.PlantillasQuoral3) return;
  for (const std::string& plantilla : sala.PlantillasQuoral3->ArchivosDePlantillasActivas({})) {
    // Each template has its own try: one that fails leaves its message in the result and in the
    // run's lines, and the rest are still filled.
    try {
      r.plantillasLlenas.push_back({plantilla, TSustituirVariablesPlantilla::sustituirVariables(
                                                   plantilla, r.valoresPlantilla, NombreSinCarpetaNiExtension(plantilla))});
    } catch (const std::exception& e) {
      r.erroresPlantillas.push_back(e.what());
      sala.Contexto().Linea(e.what());
    }
  }
}
