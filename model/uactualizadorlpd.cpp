/*
 * Turns the registered lists into one sorted schedule and walks it with a cursor, kUltimaAplicada.
 * Calls go RegistrarFichas, Ordenar, Inicializar, then ActualizarA at each step. ActualizarHasta
 * stops at the first later entry, so it depends on the sorting.
 */
#include "model/uactualizadorlpd.h"

void TActualizadorFichasLPD::RegistrarFichas(TFichasLPD& fichas) {
  for (int32_t i = 0; i < fichas.Count(); ++i) {
    const TFichaLPD* f = fichas.GetFicha(i);
    if (!f->habilitada) continue;
    // Disabled sheets still count in i, so SetFichaPorIndice later gets a position in the whole
    // list.
    entradas.push_back(TFichaActualizar{f->fecha.get(), f->capa, i, &fichas});
  }
  listas.push_back(&fichas);
}

void TActualizadorFichasLPD::Ordenar(bool avanza) {
  avanzaEnElTiempo = avanza;
  OrdenarPorMezcla(entradas, auxOrden_, [](const TFichaActualizar& a, const TFichaActualizar& b) {
    const int c = a.fecha->Comparar(*b.fecha);
    // On equal dates the lower capa goes first, so the higher one is applied last.
    return c < 0 || (c == 0 && a.capa < b.capa);
  });
}

void TActualizadorFichasLPD::Inicializar(const TFecha& fechaIni, const TFecha& fechaFin) {
  if (entradas.empty()) return;
  if (avanzaEnElTiempo) {
    // ActualizarA rewinds only in backward mode, so the forward cursor is reset here.
    kUltimaAplicada = -1;
    fechaUltimaAplicada = nullptr;
    for (TFichasLPD* l : listas) l->SetFichaPorFecha(fechaFin);
    ActualizarA(fechaIni);
  } else {
    fechaUltimaAplicada = nullptr;
    ActualizarA(fechaFin);
    for (TFichasLPD* l : listas) l->SetFichaPorFecha(fechaFin);
  }
}

void TActualizadorFichasLPD::ActualizarA(const TFecha& fecha) {
  if (entradas.empty()) return;
  if (!avanzaEnElTiempo) {
    // Backward: nothing changes between the last applied date and a later or equal fecha;
    // an earlier fecha replays the schedule from its start.
    if (fechaUltimaAplicada != nullptr && fecha.Comparar(*fechaUltimaAplicada) >= 0) return;
    // With entries on days 1, 5 and 9 and day 5 applied last, day 6 returns above, while day 4
    // rewinds and applies only day 1.
    fechaUltimaAplicada = nullptr;
    kUltimaAplicada = -1;
  }
  ActualizarHasta(fecha);
}

void TActualizadorFichasLPD::ActualizarHasta(const TFecha& fecha) {
  if (fechaUltimaAplicada != nullptr && fecha.Comparar(*fechaUltimaAplicada) <= 0) return;
  const int32_t n = Count();
  while (kUltimaAplicada + 1 < n) {
    const TFichaActualizar& e = entradas[static_cast<size_t>(kUltimaAplicada + 1)];
    if (e.fecha->Comparar(fecha) > 0) break;
    fechaUltimaAplicada = e.fecha;
    ++kUltimaAplicada;
    e.fichas->SetFichaPorIndice(e.ificha);
  }
}

bool TActualizadorFichasLPD::chequeoFechas(const TFecha& fechaIni, const TFecha& fechaFin) const {
  for (const TFichasLPD* l : listas) {
    if (!l->chequeoFechas(fechaIni, fechaFin)) return false;
  }
  return true;
}

void TActualizadorFichasLPD::Limpiar() {
  entradas.clear();
  listas.clear();
  auxOrden_.clear();
  kUltimaAplicada = -1;
  fechaUltimaAplicada = nullptr;
}
