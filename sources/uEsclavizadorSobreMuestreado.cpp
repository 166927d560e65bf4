/*
 * Spreads each draw of a slow master over the shorter steps of a simulation by keeping two arrays,
 * borneraA for the period in force and borneraB for the next one. SortearPaso draws when the step
 * reaches tB, CalcularSalidasDelPaso completes B and leaves A in the master's array, and
 * RestaurarEstado closes the draw by clearing the flags. A step has to call them in that order.
 * While optimising, both arrays are left alone and the master works directly.
 */
#include "sources/uEsclavizadorSobreMuestreado.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include "model/uauxiliares.h"

TEsclavizadorSobreMuestreado::TEsclavizadorSobreMuestreado(int32_t capa_, std::string nombre_,
                                                           std::unique_ptr<TFuenteAleatoria> fuente_)
    : TEsclavizador(capa_, std::move(nombre_), std::move(fuente_)) {}

void TEsclavizadorSobreMuestreado::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TFuenteAleatoria::PrepararMemoria(catalogo, globs_);
  fuente->PrepararMemoria(catalogo, globs_);
  CopiarIndicesBornera();
  const size_t n = fuente->bornera.size();
  borneraA.assign(n, 0.0);
  borneraB.assign(n, 0.0);
  borneraAux.assign(n, 0.0);
  const int32_t p = fuente->durPasoDeSorteoEnHoras;
  sorteosPorDia = static_cast<NReal>(24.0f / static_cast<float>(p));
  // Scales the additional cost: a 24-hour master charges 1/24 of it in each 1-hour step.
  fraccionDePeriodo = globs->HorasDelPaso / static_cast<NReal>(p);
}

void TEsclavizadorSobreMuestreado::InicioCronica() {
  tA.dt = globs->FechaInicioDelPaso->dt;
  // A zero date lies before the run's dates, so the first SortearPaso goes on to draw.
  tB.dt = 0.0;
  fuente->InicioCronica();
  if (fuente->NBornesEstado() > 0) copiarBloque(fuente->bornera, borneraA, iniX, finX);
  hayNuevoSorteo = false;
  primerSorteo = true;
}

void TEsclavizadorSobreMuestreado::SortearPaso(bool sortear) {
  if (globs->estado == CES_OPTIMIZANDO) {
    fuente->SortearPaso(sortear);
    return;
  }
  const NReal inicioPaso = globs->FechaInicioDelPaso->dt;
  // The step still lies inside the period in force, so the draws held are kept.
  if (globs->FechaInicioDelPaso->Comparar(tB) < 0) return;
  TFuenteAleatoria& m = *fuente;
  const bool hayRB = m.NBornesPublicados() > 0, hayX = m.NBornesEstado() > 0, hayBC = m.NBornesCalculados() > 0;
  hayNuevoSorteo = true;
  if (primerSorteo) {
    const NReal x = m.FechaProximoSorteo().dt;
    // The run may start in the middle of a period. With a one-day period, a step at 10:00 and the
    // next draw at midnight, tA becomes the midnight before the step.
    tA.dt = x - m.durPasoDeSorteoEnDias;
    calendarioEn(tA.dt);
    if (hayRB) {
      m.SortearPaso(sortear);
      copiarBloque(m.bornera, borneraA, iniRB, finRB);
    }
    if (hayX) {
      m.EvolucionarEstado();
      copiarBloque(m.bornera, borneraA, iniXs, finXs);
    }
    if (hayBC) {
      m.EvaluarFuncionesRegistradas();
      copiarBloque(m.bornera, borneraA, iniBC, finBC);
    }
    calendarioEn(inicioPaso);
    tB.dt = x;
  } else {
    // The draw prepared for the next period comes into force, and the old array is reused as the
    // buffer for the one after it. B must already hold its end state, which CalcularSalidasDelPaso
    // stored there.
    std::swap(borneraA, borneraB);
    tA.dt = tB.dt;
    tB.dt += static_cast<NReal>(m.durPasoDeSorteoEnHoras) / 24.0;
  }
  // The draw for B is made under the calendar of its own period, not that of the current step.
  calendarioEn(tB.dt);
  if (hayRB) {
    m.SortearPaso(sortear);
    copiarBloque(m.bornera, borneraB, iniRB, finRB);
  }
  // The next draw starts from the state the draw in force leads to.
  if (hayX) std::copy(borneraA.begin() + iniXs, borneraA.begin() + finXs + 1, borneraB.begin() + iniX);
  calendarioEn(inicioPaso);
}

void TEsclavizadorSobreMuestreado::CalcularSalidasDelPaso() {
  TFuenteAleatoria& m = *fuente;
  if (globs->estado == CES_OPTIMIZANDO) {
    m.CalcularSalidasDelPaso();
    // The state does not move within a held draw.
    if (finX >= iniX) std::copy(m.bornera.begin() + iniX, m.bornera.begin() + finX + 1, m.bornera.begin() + iniXs);
    m.EvaluarFuncionesRegistradas();
    return;
  }
  const NReal inicioPaso = globs->FechaInicioDelPaso->dt;
  // The flag stays set until RestaurarEstado, so a repeated call within the step works B out again
  // from the same draw.
  if (hayNuevoSorteo) {
    calendarioEn(tB.dt);
    copiarBloque(borneraB, m.bornera, iniRB, finRB);
    copiarBloque(borneraB, m.bornera, iniWa, finWa);
    copiarBloque(borneraB, m.bornera, iniX, finX);
    m.CalcularSalidasDelPaso();
    // Kept because this becomes the starting state of the draw after B, once the arrays are
    // swapped.
    if (m.NBornesEstado() > 0) copiarBloque(m.bornera, borneraB, iniXs, finXs);
    calendarioEn(inicioPaso);
  }
  // Loaded last, since the work on B left its values in the array that consumers read. The
  // calculated block is not copied but evaluated again, under the step's calendar.
  copiarBloque(borneraA, m.bornera, iniRB, finRB);
  copiarBloque(borneraA, m.bornera, iniX, finX);
  copiarBloque(borneraA, m.bornera, iniXs, finXs);
  m.EvaluarFuncionesRegistradas();
}

void TEsclavizadorSobreMuestreado::RestaurarEstado() {
  if (hayNuevoSorteo) {
    // Cleared here and not in SortearPaso, so the first draw counts as such for the whole step.
    primerSorteo = false;
    hayNuevoSorteo = false;
  }
  fuente->RestaurarEstado();
}

void TEsclavizadorSobreMuestreado::VolcarBornera(std::ostream& f, char c) const {
  TFuenteAleatoria::VolcarBornera(f, c);
  f << c << "tA= " << tA.AsStr() << '\n';
  f << c << "tB= " << tB.AsStr() << '\n';
  // Elapsed part of the period: 0.25 at 06:00 for a 24-hour master whose period began at midnight.
  const NReal frt = globs != nullptr ? (globs->FechaInicioDelPaso->dt - tA.dt) * sorteosPorDia : 0.0;
  f << c << "frt= " << NRealToStrFixed(frt, 17, 8) << '\n';
  for (size_t i = 0; i < borneraA.size(); ++i) f << c << "borneraA[" << i << "]= " << NRealToStrGeneral(borneraA[i], 15) << '\n';
  for (size_t i = 0; i < borneraB.size(); ++i) f << c << "borneraB[" << i << "]= " << NRealToStrGeneral(borneraB[i], 15) << '\n';
  volcarBorneraMaestra(f, c);
}
