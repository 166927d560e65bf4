/*
 * Picks, for each step, one terminal value from a list of entries by hour of day and, if the sheet
 * asks for it, by type of day. Each entry joins a terminal index of another source with three hour
 * lists, kept sorted because the step calculation searches them by halving. When the current sheet
 * changes, cambioFichaPD checks the indexes, and CalcularSalidasDelPaso relies on that check when
 * it reads the other source's bornera directly. That source must already hold its values for the
 * step; DependeDe tells whether a given source is one of those.
 */
#include "sources/uFuenteSelector_horario.h"

#include <algorithm>
#include <mutex>
#include <ostream>

#include "model/uauxiliares.h"

// ---------------------------------------------------------------------------------------------

TFuenteYHorario::TFuenteYHorario(int32_t capa_, TFuenteAleatoria* fuente_, int32_t idBorne_, TDAofNInt habil,
                                 TDAofNInt semiFeriado, TDAofNInt feriado)
    : TCosa(capa_),
      fuente(fuente_),
      idBorne(idBorne_),
      horario_FERIADO(std::move(feriado)),
      horario_SEMI_FERIADO(std::move(semiFeriado)),
      horario_HABIL(std::move(habil)) {
  ordenar();
}

void TFuenteYHorario::Rec(Schema<TFuenteYHorario> s) {
  TCosa::Rec(s);
  s.add("fuente", &TFuenteYHorario::fuente, {0});
  s.add("idBorne", &TFuenteYHorario::idBorne, {0}, "0");
  s.add("horario_HABIL", &TFuenteYHorario::horario_HABIL, {0});
  s.add("horario_SEMI_FERIADO", &TFuenteYHorario::horario_SEMI_FERIADO, {0});
  s.add("horario_FERIADO", &TFuenteYHorario::horario_FERIADO, {0});
}

void TFuenteYHorario::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TCosa::DespuesDeLeer(version, idHilo);
  ordenar();
}

// Needed after any change to the lists: with {20, 8, 14} left unsorted, the binary search in
// CalcularSalidasDelPaso could miss an hour that is present. Repeated hours do no harm.
void TFuenteYHorario::ordenar() {
  std::sort(horario_HABIL.begin(), horario_HABIL.end());
  std::sort(horario_SEMI_FERIADO.begin(), horario_SEMI_FERIADO.end());
  std::sort(horario_FERIADO.begin(), horario_FERIADO.end());
}

// Any value other than 1 or 2 gives the HABIL list, which therefore also serves sheets that ignore
// the type of day and pass 0.
const TDAofNInt& TFuenteYHorario::horario(int32_t tipoDeDia) const {
  switch (tipoDeDia) {
    case 1: return horario_SEMI_FERIADO;
    case 2: return horario_FERIADO;
    default: return horario_HABIL;
  }
}

// ---------------------------------------------------------------------------------------------

TFichaFuenteSelector_horario::TFichaFuenteSelector_horario(int32_t capa_, NReal fecha_, bool usarTipoDeDia_,
                                                           NReal habil, NReal semiFeriado, NReal feriado)
    : TFichaLPD(capa_, std::make_unique<TFecha>(fecha_), nullptr),
      usarTipoDeDia(usarTipoDeDia_),
      FuentesYHorarios(std::make_unique<TListaDeCosas>(capa_, "FuentesYHorarios")),
      ValorPorDefecto_HABIL(habil),
      ValorPorDefecto_SEMI_FERIADO(semiFeriado),
      ValorPorDefecto_FERIADO(feriado) {}

void TFichaFuenteSelector_horario::Rec(Schema<TFichaFuenteSelector_horario> s) {
  TFichaLPD::Rec(s);
  s.add("usarTipoDeDia", &TFichaFuenteSelector_horario::usarTipoDeDia, {0}, "F");
  s.add("FuentesYHorarios", &TFichaFuenteSelector_horario::FuentesYHorarios, {0});
  s.add("ValorPorDefecto_HABIL", &TFichaFuenteSelector_horario::ValorPorDefecto_HABIL, {0}, "0.0");
  s.add("ValorPorDefecto_SEMI_FERIADO", &TFichaFuenteSelector_horario::ValorPorDefecto_SEMI_FERIADO, {0}, "0.0");
  s.add("ValorPorDefecto_FERIADO", &TFichaFuenteSelector_horario::ValorPorDefecto_FERIADO, {0}, "0.0");
}

std::string TFichaFuenteSelector_horario::DescClase() const { return "Ficha de Fuente selector horario"; }

std::string TFichaFuenteSelector_horario::InfoAd() const { return "nHorarios: " + std::to_string(NEntradas()); }

void TFichaFuenteSelector_horario::EscribirFilaParametros(std::ostream& f) const {
  f << (usarTipoDeDia ? "-1" : "0") << '\t' << NEntradas() << '\t' << NRealToStrGeneral(ValorPorDefecto_HABIL, 10)
    << '\t' << NRealToStrGeneral(ValorPorDefecto_SEMI_FERIADO, 10) << '\t'
    << NRealToStrGeneral(ValorPorDefecto_FERIADO, 10);
}

TFuenteYHorario* TFichaFuenteSelector_horario::Agregar(std::unique_ptr<TFuenteYHorario> e) {
  if (!FuentesYHorarios) FuentesYHorarios = std::make_unique<TListaDeCosas>(capa, "FuentesYHorarios");
  // The bare pointer is taken before the move, which leaves e empty. The list owns the entry, so
  // the returned pointer must not be deleted nor outlive it.
  TFuenteYHorario* p = e.get();
  FuentesYHorarios->Add(std::move(e));
  return p;
}

// ---------------------------------------------------------------------------------------------

void TFuenteSelector_horario::cambioFichaPD() {
  AnularValoresVigentes();
  if (fichaActual == nullptr) return;
  const TFichaFuenteSelector_horario& f = *fichaActual;
  for (int32_t i = 0; i < f.NEntradas(); ++i) {
    const TFuenteYHorario* e = f.Entrada(i);
    // An entry without a source counts as having 0 terminals, so the test below rejects it
    // whatever its index. With 3 terminals, indexes 0 to 2 pass and 3 throws.
    const int32_t n = e->fuente ? e->fuente->TamanioBornera() : 0;
    if (e->idBorne < 0 || e->idBorne >= n) {
      const std::string nf = e->fuente ? e->fuente->nombre : "";
      throw EBorneSinDefinir("TFuenteSelector_horario: la entrada " + std::to_string(i + 1) + " de la ficha del " +
                                 f.fecha->AsStr() + " de la fuente \"" + nombre + "\" usa el idBorne " +
                                 std::to_string(e->idBorne) + " de la fuente \"" + nf +
                                 "\", cuya bornera tiene " + std::to_string(n) + " elementos",
                             nf, std::to_string(e->idBorne));
    }
  }
}

// Nothing is drawn here: the 0 only holds the place until CalcularSalidasDelPaso copies the
// selected terminal or a default.
void TFuenteSelector_horario::SortearBornera(TDAofNReal& b) {
  if (!b.empty()) b[0] = 0.0;
}

void TFuenteSelector_horario::CalcularSalidasDelPaso() {
  if (fichaActual == nullptr || bornera.empty()) return;
  const TFichaFuenteSelector_horario& f = *fichaActual;
  const int32_t h = globs->horaDelDiaDelPaso;
  // With usarTipoDeDia off, t stays 0, so a holiday uses the HABIL hours and, if no entry matches,
  // the HABIL default.
  const int32_t t = f.usarTipoDeDia ? globs->tipoDeDiaDelPaso : 0;
  for (int32_t i = 0; i < f.NEntradas(); ++i) {
    const TFuenteYHorario* e = f.Entrada(i);
    const TDAofNInt& horas = e->horario(t);
    // Entries are tried in list order and the first match ends the search: if entries 0 and 2 both
    // hold hour 18, entry 0 gives the value.
    if (std::binary_search(horas.begin(), horas.end(), h)) {
      bornera[0] = e->fuente->bornera[static_cast<size_t>(e->idBorne)];
      return;
    }
  }
  bornera[0] = t == 0 ? f.ValorPorDefecto_HABIL : (t == 1 ? f.ValorPorDefecto_SEMI_FERIADO : f.ValorPorDefecto_FERIADO);
}

bool TFuenteSelector_horario::DependeDe(const TFuenteAleatoria* fuente) const {
  // Goes through every sheet in lpd and not just the current one, so a source used only at another
  // date also counts as a dependency.
  for (int32_t i = 0; i < lpd->Count(); ++i) {
    const auto* f = static_cast<const TFichaFuenteSelector_horario*>(lpd->GetFicha(i));
    for (int32_t j = 0; j < f->NEntradas(); ++j)
      if (f->Entrada(j)->fuente == fuente) return true;
  }
  return false;
}

void uFuenteSelector_horario_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uFuentesAleatorias_Inicializar();
    RegistrarClase<TFuenteYHorario>("TFuenteYHorario");
    RegistrarClase<TFuenteSelector_horario>("TFuenteSelector_horario");
    RegistrarClase<TFichaFuenteSelector_horario>("TFichaFuenteSelector_horario");
  });
}
