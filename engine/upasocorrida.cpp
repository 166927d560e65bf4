/*
 * Turns each phase name into the calls that carry it out on the run, its globals and its
 * future-cost table. The phases pass data on through those shared objects, so the order in the
 * caller's list decides what each one finds. Only the dispatch result is kept here, for the driver
 * to read.
 */
#include "engine/upasocorrida.h"

#include "engine/ucorrida.h"
#include "engine/usalasdejuego.h"
#include "model/uactualizadorlpd.h"
#include "model/uglobs.h"
#include "state/uEstados.h"

const char* NombreFasePaso(TFasePaso f) {
  switch (f) {
    case TFasePaso::Fichas: return "fichas";
    case TFasePaso::InicioPaso: return "inicio del paso";
    case TFasePaso::Sorteos: return "sorteos";
    case TFasePaso::ValorInicial: return "valor al inicio";
    case TFasePaso::EstadoEntrada: return "estado de entrada";
    case TFasePaso::Fuentes: return "fuentes";
    case TFasePaso::EscribirEstado: return "escribir estado";
    case TFasePaso::CurvasHorarias: return "curvas horarias";
    case TFasePaso::Despacho: return "despacho";
    case TFasePaso::Resultados: return "resultados";
    case TFasePaso::EstadoSalida: return "estado de salida";
  }
  return "?";
}

// simulando_ is fixed here, so the globals' state must be set before construction; a later change
// does not switch the kind of draws.
TPasoCorrida::TPasoCorrida(TCorrida& corrida, int32_t nMaxIteraciones, bool sortear)
    : c_(corrida), g_(*corrida.Sala().globs), nMax_(nMaxIteraciones), sortear_(sortear),
      simulando_(corrida.Sala().globs->estado != CES_OPTIMIZANDO) {}

void TPasoCorrida::Ejecutar(TFasePaso f) {
  switch (f) {
    case TFasePaso::Fichas:
      g_.actualizadorFichas->ActualizarA(*g_.FechaInicioDelPaso);
      return;
    case TFasePaso::InicioPaso:
      c_.PrepararSorteosDelPaso();
      return;
    case TFasePaso::Sorteos:
      if (simulando_)
        c_.SortearPasoSim(sortear_);
      else
        c_.SortearPasoOpt(sortear_);
      return;
    case TFasePaso::ValorInicial:
      c_.CalcularCFAlInicioDelPaso(c_.TablaCFaux());
      return;
    case TFasePaso::EstadoEntrada:
      // The state point is set in the table first, because the run then loads its sources and
      // actors from it.
      g_.CF->SetEstadoDeEstrella();
      c_.CargarEstadoDeEstrella();
      return;
    case TFasePaso::Fuentes:
      c_.ActualizarFuentesDelPaso(true);
      return;
    case TFasePaso::EscribirEstado:
      c_.EscribirEstadoFuentes(true);
      c_.EscribirEstadoActores(true);
      return;
    case TFasePaso::CurvasHorarias:
      c_.PostizarPaso();
      return;
    case TFasePaso::Despacho:
      // The hook is used only when the pointer is set and the function it points to is not empty;
      // calling an empty std::function would throw.
      despacho = antesDelDespacho != nullptr && *antesDelDespacho ? c_.DespacharPaso(nMax_, *antesDelDespacho)
                                                                  : c_.DespacharPaso(nMax_);
      // The step's solver cost is published before the step's results event.
      if (simulando_) c_.Sala().CPSimplex = despacho.costo;
      return;
    case TFasePaso::Resultados:
      // The node prices are closed before the results that report them, and the generators end
      // their step after those results.
      c_.FinPasoNodos();
      c_.ResultadosDelPaso();
      c_.FinPasoGeneradores();
      return;
    case TFasePaso::EstadoSalida:
      c_.RestaurarEstado();
      return;
  }
}
