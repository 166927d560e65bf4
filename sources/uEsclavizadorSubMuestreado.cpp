/*
 * Runs a fast master several times within one step and reduces the samples to one set of values.
 * SortearPaso fills borneras with one copy of the master's array per sample;
 * CalcularSalidasDelPaso then averages them, or picks the sample at the drawn hour, into the
 * master's array. When a master with state is being optimised, the samples are first worked out
 * again from the state under evaluation. RestaurarEstado puts the last sample back, so the next
 * step follows from the end of this one and not from the summary.
 */
#include "sources/uEsclavizadorSubMuestreado.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>

#include "model/uauxiliares.h"

TEsclavizadorSubMuestreado::TEsclavizadorSubMuestreado(int32_t capa_, std::string nombre_,
                                                       std::unique_ptr<TFuenteAleatoria> fuente_,
                                                       bool ResumirPromediando_)
    : TEsclavizador(capa_, std::move(nombre_), std::move(fuente_)) {
  ResumirPromediando = ResumirPromediando_;
  resumirEnMaestra = true;
}

void TEsclavizadorSubMuestreado::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TFuenteAleatoria::PrepararMemoria(catalogo, globs_);
  fuente->PrepararMemoria(catalogo, globs_);
  CopiarIndicesBornera();
  const NReal r = globs->HorasDelPaso / static_cast<NReal>(periodo());
  // A 168-hour step with a 24-hour period gives 7 and is accepted; a 24-hour step with a 5-hour
  // period gives 4.8 and raises.
  if (periodo() <= 0 || std::abs(r - std::trunc(r)) > 1e-5) {
    throw std::runtime_error(
        "La fuente: " + fuente->nombre +
        " tiene un paso de tiempo de sorteo que no es un divisor exacto del paso de tiempo de simulación por lo que "
        "no puede ser usada en esta sála.");
  }
  // The tolerance comes off before rounding up, so 7.000005 gives 7 samples and not 8.
  nMuestrasDelPaso = static_cast<int32_t>(std::ceil(r - 1e-5));
  const size_t n = static_cast<size_t>(nMuestrasDelPaso);
  borneras.assign(n, TDAofNReal(fuente->bornera.size(), 0.0));
  posteDeMuestra.assign(n, 0);
  auxMuestras.assign(n, 0.0);
  idMuestraBorne.assign(fuente->bornera.size(), 0);
}

void TEsclavizadorSubMuestreado::InicioCronica() {
  fechaMuestra.dt = globs->FechaInicioDelPaso->dt;
  fuente->InicioCronica();
}

// Takes sample i: sets calendar and hour, optionally restores the master's state, then draws,
// evolves, evaluates and stores the whole array. It also moves fechaMuestra on by one period, so
// samples must be taken in order.
void TEsclavizadorSubMuestreado::muestra(int32_t i, bool s, bool enCalendarioDelPaso, bool restaurar) {
  const int32_t hora = i * periodo();
  if (!enCalendarioDelPaso) calendarioEn(fechaMuestra.dt);
  // Set after the calendar call, so this is the hour the master sees. For a 4-hour period, sample
  // 2 starts at hour 8.
  globs->iHoraDelPaso = hora;
  if (restaurar) fuente->RestaurarEstado();
  fuente->SortearPaso(s);
  fuente->EvolucionarEstado();
  fuente->EvaluarFuncionesRegistradas();
  std::copy(fuente->bornera.begin(), fuente->bornera.end(), borneras[static_cast<size_t>(i)].begin());
  const TDAofNInt& ph = globs->posteDeHora;
  // Hours past the end of the table take its last block; without a table the block is 0.
  posteDeMuestra[static_cast<size_t>(i)] =
      ph.empty() ? 0 : ph[std::min(static_cast<size_t>(hora), ph.size() - 1)];
  fechaMuestra.dt += static_cast<NReal>(periodo()) / 24.0;
}

void TEsclavizadorSubMuestreado::SortearPaso(bool sortear) {
  if (fuente->NBornesPublicados() == 0) return;
  const NReal inicioPaso = globs->FechaInicioDelPaso->dt;
  const int32_t n = nMuestrasDelPaso;
  if (globs->estado != CES_OPTIMIZANDO) {
    globs->iHoraDelPaso = 0;
    // The first sample uses the step's calendar as it stands and restores nothing, because this
    // class's RestaurarEstado does that from the previous step's last sample. fechaMuestra also
    // carries on from that step.
    muestra(0, sortear, true, false);
    for (int32_t i = 1; i < n; ++i) muestra(i, sortear, false, true);
  } else {
    // Set from the step each time, not carried over as in a simulation.
    fechaMuestra.dt = inicioPaso;
    if (!maestraConEstado && fuente->NBornesCalculados() > 0) {
      globs->iHoraDelPaso = 0;
      fuente->CalcularSalidasDesdeEstado();
      muestra(0, sortear, true, false);
      for (int32_t i = 1; i < n; ++i) muestra(i, sortear, false, true);
    } else {
      if (!maestraConEstado) {
        // This pass is not stored in borneras, but the first sample below restores the master from
        // what it leaves.
        fuente->CalcularSalidasDesdeEstado();
        fuente->SortearPaso(sortear);
        fuente->EvolucionarEstado();
        fuente->EvaluarFuncionesRegistradas();
      }
      for (int32_t i = 0; i < n; ++i) muestra(i, sortear, false, true);
    }
  }
  // The samples moved the calendar to the last of them; the rest of the step needs its own date.
  calendarioEn(inicioPaso);

  if (!ResumirPromediando) {
    // The sample that holds the hour drawn for the step (or for the entry's block).
    const int32_t p = periodo();
    for (size_t i = 0; i < idMuestraBorne.size(); ++i) {
      const int32_t poste = fuente->posteDeBorne[i];
      // An entry tied to no block uses the hour drawn for the step. With 4-hour samples, hour 10
      // falls in sample 2; the clamp keeps the index within the samples taken.
      int32_t hora = globs->horaSorteadaDelPaso;
      if (poste != -1 && static_cast<size_t>(poste) < globs->horaSorteadaDelPoste.size())
        hora = globs->horaSorteadaDelPoste[static_cast<size_t>(poste)];
      idMuestraBorne[i] = std::clamp(hora / p, 0, n - 1);
    }
  }
}

// Reduces each entry on its own, since entries of the same array may belong to different blocks.
// An entry tied to a block uses the samples of that block alone.
void TEsclavizadorSubMuestreado::resumirEnLaMaestra() {
  TDAofNReal& b = fuente->bornera;
  const int32_t n = nMuestrasDelPaso;
  for (size_t e = 0; e < b.size(); ++e) {
    const int32_t poste = fuente->posteDeBorne[e];
    if (ResumirPromediando) {
      NReal suma = 0.0;
      int32_t cnt = 0;
      for (int32_t j = 0; j < n; ++j) {
        if (poste != -1 && posteDeMuestra[static_cast<size_t>(j)] != poste) continue;
        suma += borneras[static_cast<size_t>(j)][e];
        ++cnt;
      }
      // An entry of a block no sample belongs to is 0.
      b[e] = cnt > 0 ? suma / static_cast<NReal>(cnt) : 0.0;
    } else {
      // The entry's samples in time order; the one at the drawn hour, or the last one before it.
      const int32_t elegida = idMuestraBorne[e];
      // pos is a place among the entry's own samples, not a sample number. If its block holds
      // samples 1, 3 and 5 and sample 4 is chosen, pos ends at 1 and sample 3 is used. If sample 0
      // is chosen, pos stays at -1 and the block's first sample, 1, is taken.
      int32_t m = 0, pos = -1;
      for (int32_t j = 0; j < n; ++j) {
        if (poste != -1 && posteDeMuestra[static_cast<size_t>(j)] != poste) continue;
        auxMuestras[static_cast<size_t>(m)] = borneras[static_cast<size_t>(j)][e];
        if (j <= elegida) pos = m;
        ++m;
      }
      b[e] = m == 0 ? 0.0 : auxMuestras[static_cast<size_t>(std::max(pos, 0))];
    }
  }
}

void TEsclavizadorSubMuestreado::CalcularSalidasDelPaso() {
  if (globs->estado == CES_OPTIMIZANDO && maestraConEstado) {
    // The samples' state and derived entries from the state point under evaluation.
    const NReal inicioPaso = globs->FechaInicioDelPaso->dt;
    fechaMuestra.dt = inicioPaso;
    globs->iHoraDelPaso = 0;
    TDAofNReal& b = fuente->bornera;
    for (int32_t i = 0; i < nMuestrasDelPaso; ++i) {
      TDAofNReal& bi = borneras[static_cast<size_t>(i)];
      // Sample 0 starts from the state already in the master; each later one restores it from
      // where the previous sample ended.
      if (i >= 1) {
        calendarioEn(fechaMuestra.dt);
        globs->iHoraDelPaso = i * periodo();
        fuente->RestaurarEstado();
      }
      // The master has a single array, so this sample's draw is loaded again before the state
      // evolves.
      if (fuente->NBornesPublicados() > 0) copiarBloque(bi, b, iniRB, finRB);
      fuente->EvolucionarEstado();
      fuente->EvaluarFuncionesRegistradas();
      // Saves from iniX to the end of the array, and leaves the entries before it as drawn.
      if (static_cast<size_t>(iniX) < b.size()) std::copy(b.begin() + iniX, b.end(), bi.begin() + iniX);
      fechaMuestra.dt += static_cast<NReal>(periodo()) / 24.0;
    }
    calendarioEn(inicioPaso);
  }
  // Comes before the master's own outputs, which are then computed on the summarised values.
  if (resumirEnMaestra && nMuestrasDelPaso > 0) resumirEnLaMaestra();
  fuente->CalcularSalidasDelPaso();
}

void TEsclavizadorSubMuestreado::RestaurarEstado() {
  if (nMuestrasDelPaso > 0) {
    const TDAofNReal& ultima = borneras[static_cast<size_t>(nMuestrasDelPaso - 1)];
    std::copy(ultima.begin(), ultima.end(), fuente->bornera.begin());
  }
  fuente->RestaurarEstado();
}

void TEsclavizadorSubMuestreado::LeerEstadoDesdeCF() {
  if (maestraConEstado) fuente->LeerEstadoDesdeCF();
}

void TEsclavizadorSubMuestreado::VolcarBornera(std::ostream& f, char c) const {
  TFuenteAleatoria::VolcarBornera(f, c);
  // After the draws, this date is the start of the sample that would follow the last one.
  f << c << "tA= " << fechaMuestra.AsStr() << '\n';
  f << c << "nMuestrasDelPaso= " << nMuestrasDelPaso << '\n';
  for (size_t i = 0; i < borneras.size(); ++i)
    for (size_t j = 0; j < borneras[i].size(); ++j)
      f << c << "borneras[" << i << "][" << j << "]= " << NRealToStrGeneral(borneras[i][j], 15) << '\n';
  volcarBorneraMaestra(f, c);
}
