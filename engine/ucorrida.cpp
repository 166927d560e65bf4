#include "engine/ucorrida.h"

#include <cmath>
#include <stdexcept>

#include "actors/uActorNodal.h"
#include "actors/uActores.h"
#include "actors/uGeneradores.h"
#include "actors/unodos.h"
#include "engine/uordenfuentes.h"
#include "engine/usalasdejuego.h"
#include "sources/uEsclavizador.h"
#include "sources/uFuentesAleatorias.h"
#include "thermal/ugter.h"

namespace {

constexpr const char* kPrep = "TSalaDeJuego.PrepararMemoriaYListados";

template <class L, class F>
void paraCada(L* lista, F&& f) {
  if (lista == nullptr) return;
  for (int32_t i = 0; i < lista->Count(); ++i) f(lista->Items(i));
}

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

// ---------------------------------------------------------------------------------------------
// Preparation
// ---------------------------------------------------------------------------------------------

void TCorrida::PrepararMemoriaYListados(bool remuestrear) {
  TGlobs& g = *sala.globs;
  g.NPasos = g.estado == CES_OPTIMIZANDO ? g.NPasosOpt() : g.NPasosSim();
  // The step length and its discount factor follow the globals as they are now, so a rate or a
  // block changed since the last run takes effect.
  g.CalcularDuracionDelPaso();
  g.CalcularFActPaso();
  if (sala.preparada) return;
  // Set first: a failed preparation is not repeated on the same case (it must be loaded again).
  sala.preparada = true;

  armarActores();
  TCatalogoReferencias catalogo;
  TDAOfFuenteRerfRec recs;
  if (sala.listaFuentes) ordenarFuentes(*sala.listaFuentes, recs);
  armarFuentes(remuestrear);
  if (sala.listaFuentes) SepararFuentesAyB(*sala.listaFuentes, recs, ListaFuentes_A, ListaFuentes_B);
  sala.ListaFuentes_A.Vaciar();
  sala.ListaFuentes_B.Vaciar();
  for (TFuenteAleatoria* f : ListaFuentes_A) sala.ListaFuentes_A.AgregarReferencia(f);
  for (TFuenteAleatoria* f : ListaFuentes_B) sala.ListaFuentes_B.AgregarReferencia(f);
  ListarConSorteoDeDisponibilidad();

  g.actualizadorFichas->Limpiar();
  g.CalcularHorasPorPoste();
  for (TActor* a : Actores) a->PrepararMemoria(&catalogo, &g);
  for (TFuenteAleatoria* f : Fuentes) {
    f->PrepararMemoria(&catalogo, &g);
    f->RegistrarFichas(&catalogo);
  }
  paraCada(sala.Combustibles.get(), [&](TCosa* c) {
    if (auto* p = dynamic_cast<TCosaParticipeDeMercado*>(c)) {
      p->PrepararMemoria(&catalogo, &g);
      p->RegistrarFichas(&catalogo);
    }
  });
  for (TActor* a : Actores) a->RegistrarFichas(&catalogo);

  if (catalogo.NPendientes() > 0) {
    catalogo.ResolverReferencias(sala.ListaDeActores);
    if (sala.listaFuentes) catalogo.ResolverReferencias(*sala.listaFuentes);
    if (catalogo.ResolverReferencias(sala.FuentesReemplazadas) > 0) {
      catalogo.VolcarReferenciasPendientes("errRefs.txt");
      throw std::runtime_error(std::string(kPrep) + " - Quedan referencias sin resolver");
    }
  }
  armarListasDeNodos();
}

void TCorrida::armarActores() {
  Actores.clear();
  GenHidraulicos.clear();
  GTers.clear();
  for (TListaDeCosasConNombre* l : {sala.nods.get(), sala.dems.get(), sala.sums.get(), sala.arcs.get(),
                                    sala.gens.get(), sala.ComercioInternacional.get(), sala.UsosGestionables.get()})
    paraCada(l, [&](TCosa* c) {
      TActor* a = comoActor(c);
      Actores.push_back(a);
      if (l != sala.gens.get()) return;
      if (auto* h = dynamic_cast<TGeneradorHidraulico*>(a)) GenHidraulicos.push_back(h);
      if (auto* t = dynamic_cast<TGTer*>(a)) GTers.push_back(t);
    });
}

void TCorrida::armarFuentes(bool remuestrear) {
  Fuentes.clear();
  sala.FuentesReemplazadas.Vaciar();
  if (!sala.listaFuentes) return;
  const TGlobs& g = *sala.globs;
  auto& items = sala.listaFuentes->items;
  for (size_t i = 0; i < items.size(); ++i) {
    auto* f = dynamic_cast<TFuenteAleatoria*>(items[i].get());
    if (f == nullptr) throw std::runtime_error(std::string(kPrep) + ": la lista de fuentes tiene un objeto que no es fuente");
    const bool otroPaso = f->durPasoDeSorteoEnHoras != 0 &&
                          std::abs(static_cast<NReal>(f->durPasoDeSorteoEnHoras) - g.HorasDelPaso) > 1e-9;
    if (!remuestrear || !otroPaso) {
      Fuentes.push_back(f);
      continue;
    }
    std::unique_ptr<TFuenteAleatoria> propia(static_cast<TFuenteAleatoria*>(items[i].release()));
    std::unique_ptr<TFuenteAleatoria> esclava;
    try {
      esclava = EsclavizarSiCorresponde(std::move(propia), g, sala.capa);
    } catch (...) {
      // The source went with the failed slave: the list keeps no empty entry.
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
      throw;
    }
    Fuentes.push_back(esclava.get());
    items[i] = std::move(esclava);
    sala.FuentesReemplazadas.AgregarReferencia(f);  // source names are unique in a case
  }
}

void TCorrida::armarListasDeNodos() {
  const int32_t np = sala.globs->NPostes;
  paraCada(sala.nods.get(), [](TCosa* c) {
    if (auto* n = dynamic_cast<TNodo*>(c)) n->LimpiarListasSpot();
  });
  auto conCvSpot = [np](TActorNodal* a, const char* que) {
    if (static_cast<int32_t>(a->cv_Spot.size()) < np) sinCvSpot(que, a->nombre);
  };
  auto agregar = [np](TNodo* n, TActorNodal* a, bool oferente) {
    if (n == nullptr) return;
    auto& l = oferente ? n->oferentes : n->consumidores;
    for (int32_t k = 0; k < np; ++k) l[static_cast<size_t>(k)].push_back(a);
  };
  // In the order of Actores: demands, links, generators.
  paraCada(sala.dems.get(), [&](TCosa* c) {
    if (auto* d = dynamic_cast<TActorUniNodal*>(c)) {
      conCvSpot(d, "la Demanda: ");
      agregar(d->nodo.get(), d, false);
    }
  });
  paraCada(sala.arcs.get(), [&](TCosa* c) {
    if (auto* a = dynamic_cast<TActorBiNodal*>(c)) {
      conCvSpot(a, "el Arco: ");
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

void TCorrida::PrepararActualizadorDeFichas(bool avanzar) {
  TGlobs& g = *sala.globs;
  const bool opt = g.estado == CES_OPTIMIZANDO;
  const TFecha& ini = opt ? *g.fechaIniOpt : *g.fechaIniSim;
  const TFecha& fin = opt ? *g.fechaFinOpt : *g.fechaFinSim;
  g.actualizadorFichas->chequeoFechas(ini, fin);
  g.actualizadorFichas->Ordenar(avanzar);
  g.actualizadorFichas->Inicializar(ini, fin);
}

int32_t TCorrida::ContarVariablesDeEstado() {
  nContinuas = nDiscretas = nAuxReales = nAuxEnteras = 0;
  for (TActor* a : Actores) a->DimensionarEstado(nContinuas, nDiscretas, nAuxReales, nAuxEnteras);
  FuentesCalcSinEstado.clear();
  FuentesCalcConEstado.clear();
  fuenteConEstado_.assign(Fuentes.size(), 0);
  for (size_t i = 0; i < Fuentes.size(); ++i) {
    TFuenteAleatoria* f = Fuentes[i];
    const int32_t c = nContinuas, d = nDiscretas;
    f->DimensionarEstado(nContinuas, nDiscretas, nAuxReales, nAuxEnteras);
    const bool conEstado = c != nContinuas || d != nDiscretas;
    fuenteConEstado_[i] = conEstado ? 1 : 0;
    if (f->NBornesCalculados() > 0) (conEstado ? FuentesCalcConEstado : FuentesCalcSinEstado).push_back(f);
  }
  return nContinuas + nDiscretas;
}

// ---------------------------------------------------------------------------------------------
// Per-operation lists
// ---------------------------------------------------------------------------------------------

namespace {

void listar(std::vector<TActor*>& lista, const std::vector<TActor*>& actores, TOperacionOpcional op) {
  lista.clear();
  for (TActor* a : actores)
    if (a->Redefine(op)) lista.push_back(a);
}

}  // namespace

void TCorrida::ListarConEstado() {
  listar(lstActoresConEstado, Actores, OPA_LeerEstadoDesdeCF);
  lstFuentesConEstado.clear();
  for (size_t i = 0; i < Fuentes.size(); ++i) {
    const bool conEstado = i < fuenteConEstado_.size() ? fuenteConEstado_[i] != 0 : Fuentes[i]->NBornesEstado() > 0;
    if (conEstado) lstFuentesConEstado.push_back(Fuentes[i]);
  }
}

void TCorrida::ListarConSorteoDeDisponibilidad() { listar(ActoresConSorteo, Actores, OPA_SortearDisponibilidad); }
void TCorrida::ListarConReporteDeEstado() { listar(lstActoresConReporteOpt, Actores, OPA_EscribirValorOpt); }
void TCorrida::ListarConResultadosDelPaso() { listar(lstActoresResultados, Actores, OPA_CalcularPMediaDespachada); }
void TCorrida::ListarConReiteracion() { listar(lstActoresReiterar, Actores, OPA_NecesitaReiterar); }

void TCorrida::ListarGeneradoresMarcados() {
  lstGeneradoresFinPaso.clear();
  for (TActor* a : Actores)
    if (auto* g = dynamic_cast<TGenerador*>(a); g != nullptr && g->flg_CalcularGradienteDeInversion)
      lstGeneradoresFinPaso.push_back(g);
}

void TCorrida::ListarConCostoDirecto() {
  lstFuentesCostoDirecto.clear();
  for (TFuenteAleatoria* f : Fuentes)
    if (f->TieneCostoDirecto()) lstFuentesCostoDirecto.push_back(f);
}

void TCorrida::ListarConRestaurarEstado() {
  listar(lstActoresRestaurar, Actores, OPA_RestaurarEstado);
  lstFuentesRestaurar.clear();
  for (size_t i = 0; i < Fuentes.size(); ++i) {
    const bool conEstado = i < fuenteConEstado_.size() ? fuenteConEstado_[i] != 0 : Fuentes[i]->NBornesEstado() > 0;
    if (conEstado || dynamic_cast<TEsclavizador*>(Fuentes[i]) != nullptr) lstFuentesRestaurar.push_back(Fuentes[i]);
  }
}

void TCorrida::ListarFuentesConDescripcion() { lstFuentesConDescripcion = Fuentes; }

void TCorrida::PublicarVariables() {
  sala.PubliVars();
  sala.globs->PubliVars();
  paraCada(&sala.ListaDeActores, [](TCosa* c) { static_cast<TCosaConNombre*>(c)->PubliVars(); });
  paraCada(sala.listaFuentes.get(), [](TCosa* c) { static_cast<TCosaConNombre*>(c)->PubliVars(); });
}

// ---------------------------------------------------------------------------------------------
// Step hooks
// ---------------------------------------------------------------------------------------------

void TCorrida::PrepararSorteosDelPaso() {
  for (TActor* a : Actores) a->InicioPaso();
}

void TCorrida::SortearPasoOpt(bool sortear) {
  sala.globs->SortearHorasRepresentativas();
  for (TFuenteAleatoria* f : Fuentes) f->SortearPaso(sortear);
  for (TActor* a : ActoresConSorteo) a->SortearDisponibilidad(sortear);
}

void TCorrida::ActualizarFuentesDelPaso(bool sortear) {
  for (TFuenteAleatoria* f : ListaFuentes_A) f->CalcularSalidasDelPaso();
  for (TFuenteAleatoria* f : ListaFuentes_B) f->SortearPaso(sortear);
  for (TFuenteAleatoria* f : ListaFuentes_B) f->CalcularSalidasDelPaso();
}

void TCorrida::EscribirEstadoFuentes(bool evolucionar) {
  for (TFuenteAleatoria* f : lstFuentesConEstado) f->EscribirEstadoEnCF(evolucionar);
}

void TCorrida::EscribirEstadoActores(bool evolucionar) {
  for (TActor* a : lstActoresConEstado) a->EscribirEstadoEnCF(evolucionar);
}

void TCorrida::PostizarPaso() {
  TGlobs& g = *sala.globs;
  g.LimpiarDemandaNetaHoraria();
  for (TActor* a : Actores) a->CalcularCurvaHoraria();
  g.AsignarHorasAPostes();
}

void TCorrida::CargarEstadoDeEstrella() {
  for (TFuenteAleatoria* f : FuentesCalcSinEstado) f->CalcularSalidasDesdeEstado();
  for (TFuenteAleatoria* f : Fuentes) f->LeerEstadoDesdeCF();
  for (TFuenteAleatoria* f : FuentesCalcConEstado) f->EvaluarFuncionesRegistradas();
  for (TFuenteAleatoria* f : FuentesCalcSinEstado) f->EvaluarFuncionesRegistradas();
  for (TActor* a : lstActoresConEstado) a->LeerEstadoDesdeCF();
}

void TCorrida::GuardarValoresMarginales() {
  for (TActor* a : Actores) a->GuardarValorMarginal();
}

void TCorrida::AcumularValoresMarginales() {
  const NReal peso = sala.globs->pesoSorteo;
  for (TActor* a : Actores) a->AcumularValorMarginal(peso);
}
