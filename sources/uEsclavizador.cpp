/*
 * Holds what both resampling slaves share and decides which of them a source needs. A slave owns
 * its master, starts it together with itself and uses the same block indices, so one index means
 * the same entry in both arrays. EsclavizarSiCorresponde compares the draw period with the step
 * and returns either the source untouched or the slave that now owns it.
 */
#include "sources/uEsclavizador.h"

#include <algorithm>
#include <ostream>

#include "model/uauxiliares.h"
#include "sources/uEsclavizadorSobreMuestreado.h"
#include "sources/uEsclavizadorSubMuestreado.h"

TEsclavizador::TEsclavizador(int32_t capa_, std::string nombre_, std::unique_ptr<TFuenteAleatoria> fuente_)
    : TFuenteAleatoria(capa_, std::move(nombre_), 0, true), fuente(std::move(fuente_)) {}

void TEsclavizador::DimensionarEstado(int32_t& ixr, int32_t& ixd, int32_t& iauxr, int32_t& iauxd) {
  const int32_t r0 = ixr, d0 = ixd;
  fuente->DimensionarEstado(ixr, ixd, iauxr, iauxd);
  // Looks at the real and discrete state counters; a master that takes auxiliary variables alone
  // counts as stateless.
  maestraConEstado = ixr > r0 || ixd > d0;
}

void TEsclavizador::InicioSim() {
  TFuenteAleatoria::InicioSim();
  fuente->InicioSim();
}

void TEsclavizador::InicioOpt() {
  TFuenteAleatoria::InicioOpt();
  fuente->InicioOpt();
}

// To be called after the master's PrepararMemoria, as both slaves do.
void TEsclavizador::CopiarIndicesBornera() {
  const TFuenteAleatoria& m = *fuente;
  iniRB = m.iniRB;
  finRB = m.finRB;
  iniWa = m.iniWa;
  finWa = m.finWa;
  iniX = m.iniX;
  finX = m.finX;
  iniXs = m.iniXs;
  finXs = m.finXs;
  iniBC = m.iniBC;
  finBC = m.finBC;
}

void TEsclavizador::copiarBloque(const TDAofNReal& de, TDAofNReal& a, int32_t ini, int32_t fin) const {
  // Both ends are included, so 2 to 4 copies three entries, and an empty block has fin below ini.
  if (fin < ini) return;
  std::copy(de.begin() + ini, de.begin() + fin + 1, a.begin() + ini);
}

void TEsclavizador::volcarBorneraMaestra(std::ostream& f, char c) const {
  const std::string d = fuente->DescripcionBornera();
  f << c;
  for (char ch : d) {
    f << ch;
    if (ch == '\n') f << c;
  }
  f << '\n';
  for (size_t j = 0; j < fuente->bornera.size(); ++j)
    f << c << "esclava.bornera[" << j << "]= " << NRealToStrGeneral(fuente->bornera[j], 15) << '\n';
}

// Callers must put the step's own date back when they finish.
void TEsclavizador::calendarioEn(NReal dt) const { globs->CalcularCalendarioDelPaso(TFecha(dt)); }

std::unique_ptr<TFuenteAleatoria> EsclavizarSiCorresponde(std::unique_ptr<TFuenteAleatoria> fuente, const TGlobs& g,
                                                          int32_t capa) {
  const NReal h = static_cast<NReal>(fuente->durPasoDeSorteoEnHoras);
  if (fuente->durPasoDeSorteoEnHoras == 0 || std::abs(h - g.HorasDelPaso) < 1e-9) return fuente;
  // Stays valid after fuente is moved from, because the slave keeps the same object alive.
  TFuenteAleatoria* m = fuente.get();
  std::unique_ptr<TFuenteAleatoria> esclava;
  // With a 24-hour step, a 1-hour source is sub-sampled; with a 1-hour step, a 24-hour source is
  // over-sampled.
  if (h < g.HorasDelPaso) {
    const bool promediar = m->ResumirPromediando;
    esclava = std::make_unique<TEsclavizadorSubMuestreado>(capa, "SubMuestreada_" + m->nombre, std::move(fuente),
                                                           promediar);
  } else {
    esclava = std::make_unique<TEsclavizadorSobreMuestreado>(capa, "SobreMuestreada_" + m->nombre, std::move(fuente));
  }
  m->esclavizador = esclava.get();
  return esclava;
}
