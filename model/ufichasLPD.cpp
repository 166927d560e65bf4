/*
 * Keeps dated parameter sheets in a list and finds which one is in force on a date. A sheet with a
 * periodicity acts as a template: expansion leaves it disabled and appends dated, enabled copies
 * to the list. The order is to read or add sheets, register the owner's slots, expand for a
 * horizon, and then look up by date or index, which fills the slots and notifies the owner.
 * Expansion discards the earlier copies and sorts by date, and the lookups rely on that order.
 * Copies are not written to text, since they can be made again from their templates.
 */
#include "model/ufichasLPD.h"

#include <cmath>
#include <mutex>

#include "model/uCosaConNombre.h"


namespace {

// A null pointer reads as 0, the same value that TFecha uses for no date.
NReal dtDe(const std::unique_ptr<TFecha>& f) { return f ? f->dt : 0.0; }

// Replaces a null pointer with a date of 0, so that the code below can dereference dates without
// testing them.
std::unique_ptr<TFecha> fechaONula(std::unique_ptr<TFecha> f) {
  return f ? std::move(f) : std::make_unique<TFecha>();
}

// Shift of a date by n units of the periodicity's calendar unit.
void desplazarUnidades(TFecha& f, int32_t tipo, int64_t n) {
  // The calendar methods take int, so n has to fit in 32 bits; a negative n moves the date back.
  const int32_t m = static_cast<int32_t>(n);
  switch (tipo) {
    case 0:
      f.addAnios(m);
      break;
    case 1:
      f.addMeses(m);
      break;
    case 2:
      f.addDias(7 * m);
      break;
    default:
      f.addDias(m);
      break;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TPeriodicidad
// ---------------------------------------------------------------------------------------------

TPeriodicidad::TPeriodicidad(std::unique_ptr<TFecha> iniHorizonte_, std::unique_ptr<TFecha> finHorizonte_,
                             NReal durPeriodoEnHoras_, int32_t ciclosOn_, int32_t ciclosOff_, NReal ciclosOffset_,
                             int32_t tipo_)
    : iniHorizonte(fechaONula(std::move(iniHorizonte_))),
      finHorizonte(fechaONula(std::move(finHorizonte_))),
      ciclosOffset(ciclosOffset_),
      ciclosOn(ciclosOn_),
      ciclosOff(ciclosOff_),
      durPeriodoEnHoras(durPeriodoEnHoras_),
      tipo(tipo_) {}

void TPeriodicidad::Rec(Schema<TPeriodicidad> s) {
  TCosa::Rec(s);
  s.add("iniHorizonte", &TPeriodicidad::iniHorizonte, {147}, "0");
  s.add("finHorizonte", &TPeriodicidad::finHorizonte, {147}, "0");
  s.add("ciclosOffset", &TPeriodicidad::ciclosOffset, {147}, "0.0");
  s.add("ciclosOn", &TPeriodicidad::ciclosOn, {147}, "0");
  s.add("ciclosOff", &TPeriodicidad::ciclosOff, {147}, "0");
  s.add("durPeriodoEnHoras", &TPeriodicidad::durPeriodoEnHoras, {147}, "0.0");
  s.add("tipo", &TPeriodicidad::tipo, {147}, "0");
}

// Reading can leave a date null; this restores the non-null dates that the constructor also
// guarantees.
void TPeriodicidad::DespuesDeLeer(int32_t, int32_t) {
  iniHorizonte = fechaONula(std::move(iniHorizonte));
  finHorizonte = fechaONula(std::move(finHorizonte));
}

// Turns the period in hours into a whole number of calendar units, so that expandirseEn can step
// by real years or months. The year is 365.2425 days of 24 hours and the month a twelfth of it,
// hence the rounding: 8760 hours with tipo 0 give 0.9993, so 1 year, and 744 hours with tipo 1
// give 1.02, so 1 month. An unknown tipo throws here, although desplazarUnidades would treat it as
// days.
int32_t TPeriodicidad::duracionEnUnidadesCiclos() const {
  NReal horasPorUnidad = 0;
  switch (tipo) {
    case 0:
      horasPorUnidad = 8765.82;
      break;
    case 1:
      horasPorUnidad = 730.485;
      break;
    case 2:
      horasPorUnidad = 168;
      break;
    case 3:
      horasPorUnidad = 24;
      break;
    default:
      throw std::runtime_error("TPeriodicidad.duracionEnUnidadesCiclos: tipo de periodicidad desconocido " +
                               std::to_string(tipo));
  }
  // std::nearbyint rounds halves to even in the default rounding mode.
  return static_cast<int32_t>(std::nearbyint(durPeriodoEnHoras / horasPorUnidad));
}

// ---------------------------------------------------------------------------------------------
// TFichaLPD
// ---------------------------------------------------------------------------------------------

TFichaLPD::TFichaLPD(int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_)
    : TCosa(capa_),
      habilitada(periodicidad_ == nullptr),
      periodicidad(std::move(periodicidad_)),
      fecha(fechaONula(std::move(fecha_))) {}

// The aux_ fields hold the periodicity as loose values, the form that DespuesDeLeer converts for
// versions below 147; from 147 on the periodicity is an object of its own. A change to either form
// has to keep DespuesDeLeer in step.
void TFichaLPD::Rec(Schema<TFichaLPD> s) {
  TCosa::Rec(s);
  s.add("fecha", &TFichaLPD::fecha, {0}, "0");
  s.add("expandida", &TFichaLPD::expandida, {0}, "F");
  s.add("esPeriodica", &TFichaLPD::aux_esPeriodica, {0, 147}, "F");
  s.add("iniHorizonte", &TFichaLPD::aux_iniHorizonte, {0, 147}, "", &TFichaLPD::aux_esPeriodica);
  s.add("finHorizonte", &TFichaLPD::aux_finHorizonte, {0, 147}, "", &TFichaLPD::aux_esPeriodica);
  s.add("offset", &TFichaLPD::aux_offset, {0, 147}, "0", &TFichaLPD::aux_esPeriodica);
  s.add("ciclosOn", &TFichaLPD::aux_ciclosOn, {0, 147}, "0", &TFichaLPD::aux_esPeriodica);
  s.add("ciclosOff", &TFichaLPD::aux_ciclosOff, {0, 147}, "0", &TFichaLPD::aux_esPeriodica);
  s.add("durPeriodoEnHoras", &TFichaLPD::aux_durPeriodoEnHoras, {0, 147}, "0.0", &TFichaLPD::aux_esPeriodica);
  s.add("tipo", &TFichaLPD::aux_tipo, {0, 147}, "0", &TFichaLPD::aux_esPeriodica);
  s.add("periodicidad", &TFichaLPD::periodicidad, {147});
}

void TFichaLPD::limpiarAux() {
  aux_esPeriodica = false;
  aux_iniHorizonte.reset();
  aux_finHorizonte.reset();
  aux_offset = 0;
  aux_ciclosOn = 0;
  aux_ciclosOff = 0;
  aux_durPeriodoEnHoras = 0;
  aux_tipo = 0;
}

// Clears the aux_ fields first, so that values left by an earlier read cannot pass for data of
// this one.
void TFichaLPD::AntesDeLeer(int32_t version, int32_t idHilo) {
  TCosa::AntesDeLeer(version, idHilo);
  limpiarAux();
}

void TFichaLPD::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TCosa::DespuesDeLeer(version, idHilo);
  // The aux_ dates are moved into the new object and may be null, which its constructor turns into
  // dates of 0. An old sheet that is not periodic drops any periodicity it held.
  if (version < 147) {
    if (aux_esPeriodica) {
      periodicidad = std::make_unique<TPeriodicidad>(std::move(aux_iniHorizonte), std::move(aux_finHorizonte),
                                                     aux_durPeriodoEnHoras, aux_ciclosOn, aux_ciclosOff,
                                                     aux_offset, aux_tipo);
    } else {
      periodicidad.reset();
    }
  }
  // Has to come after the conversion above, which consumes these values.
  limpiarAux();
  fecha = fechaONula(std::move(fecha));
  // A periodic sheet is never in force itself; its expanded copies are.
  habilitada = periodicidad == nullptr;
}

// The asterisk marks a periodic sheet. The date is dereferenced without a test, relying on the
// constructor and DespuesDeLeer to keep it non-null.
std::string TFichaLPD::InfoAd() const {
  return TCosa::InfoAd() + fecha->AsStrSistema() + (periodicidad ? "*," : ",");
}

std::string TFichaLPD::FechaEInfo() const { return fecha->AsStrSistema() + ": " + InfoAd(); }

// Appends to lista one enabled copy for each active occurrence k of the period near the range
// fechaIni to fechaFin. A sheet without periodicity is only enabled. The list must already be free
// of earlier copies and has to be sorted afterwards, as expandirFichasEnRango does.
void TFichaLPD::expandirseEn(TCatalogo* catalogo, int32_t idHilo, TFichasLPD& lista, const TFecha& fechaIni,
                             const TFecha& fechaFin) {
  if (!periodicidad) {
    habilitada = true;
    return;
  }
  habilitada = false;
  const TPeriodicidad& p = *periodicidad;
  if (p.durPeriodoEnHoras == 0) {
    throw std::runtime_error(
        "TFichaLPD.expandirseEn .. durPeriodoEnHoras = 0. No puede especifiar fichas periódicas con período CERO");
  }
  // Added in 64 bits so that two large counts cannot overflow. It is the divisor of the remainder
  // below, so it must be positive.
  const int64_t nCiclo = static_cast<int64_t>(p.ciclosOn) + p.ciclosOff;
  if (nCiclo <= 0) {
    throw std::runtime_error(
        "TFichaLPD.expandirseEn .. ciclosOn + ciclosOff <= 0. No puede especificar fichas periódicas sin "
        "ciclos (ciclosOn = " +
        std::to_string(p.ciclosOn) + ", ciclosOff = " + std::to_string(p.ciclosOff) + ")");
  }

  const NReal P = p.durPeriodoEnHoras / 24.0;
  // The range is widened by one period and half a day at both ends, to take in occurrences just
  // outside it; chequeoFechas wants a sheet on either side. The periodicity's own horizon can only
  // narrow the range, and a horizon date of 0 sets no limit.
  NReal desde = fechaIni.dt - P - 0.5;
  const NReal ini = dtDe(p.iniHorizonte);
  if (ini != 0 && ini > desde) desde = ini;
  NReal hasta = fechaFin.dt + P + 0.5;
  const NReal fin = dtDe(p.finHorizonte);
  if (fin != 0 && fin < hasta) hasta = fin;

  const NReal base = fecha->dt + p.ciclosOffset * P;
  // k counts periods from base and may be negative. The 0.001 keeps an occurrence that falls a
  // hair before the limit: a quotient of 2.0005 gives k = 2 instead of 3.
  const NReal kIniR = std::ceil((desde - base) / P - 0.001);
  const NReal kFinR = std::floor((hasta - base) / P);
  if (!(kFinR >= kIniR)) return;  // also NaN
  const int64_t kIni = static_cast<int64_t>(kIniR);
  const int64_t kFin = static_cast<int64_t>(kFinR);

  for (int64_t k = kIni; k <= kFin; ++k) {
    // Position within the on/off cycle. The % of C++ keeps the sign of k, so nCiclo is added to
    // bring the result into 0..nCiclo-1. With ciclosOn = 1 and ciclosOff = 2, k = -1 gives 2 and
    // is skipped, while k = -3 gives 0 and makes a copy.
    const int64_t pos = ((k % nCiclo) + nCiclo) % nCiclo;
    if (pos >= p.ciclosOn) continue;
    std::unique_ptr<TFichaLPD> copia = ClonarComo<TFichaLPD>(*this, catalogo, idHilo);
    if (!copia->fecha) copia->fecha = std::make_unique<TFecha>();
    // The shifts start from the template's own date, not from the previous copy, so a clipped day
    // does not carry over: from 31 January, one month gives the end of February and two months
    // give 31 March.
    copia->fecha->dt = fecha->dt;

    const int32_t u = p.duracionEnUnidadesCiclos();
    desplazarUnidades(*copia->fecha, p.tipo, k * u);
    if (p.ciclosOffset != 0) {
      const NReal c = u * p.ciclosOffset;
      // trunc rounds toward zero, so both parts keep the sign of the offset: c = -1.5 splits into
      // t = -1 and fr = -0.5.
      const NReal t = std::trunc(c);
      desplazarUnidades(*copia->fecha, p.tipo, static_cast<int64_t>(t));
      const NReal fr = c - t;
      if (fr != 0) copia->fecha->dt += fr * p.durPeriodoEnHoras / 24.0;
    }

    // The clone carries the template's periodicity and would otherwise count as a template too.
    // The expandida mark is what lets BorrarFichasExpandidas and WriteToText tell it apart.
    copia->periodicidad.reset();
    copia->expandida = true;
    copia->habilitada = true;
    lista.Add(std::move(copia));
  }
}

// ---------------------------------------------------------------------------------------------
// TFichasLPD
// ---------------------------------------------------------------------------------------------

TFichasLPD::TFichasLPD(int32_t capa_, std::string nombre_, TCosaConNombre* propietario_,
                       const std::type_info& claseDeFicha_)
    : TListaDeCosas(capa_, std::move(nombre_)), propietario(propietario_), claseDeFicha(&claseDeFicha_) {}

// Registers only the base fields; the sheets go through Create_ReadFromText and WriteToText.
void TFichasLPD::Rec(Schema<TFichasLPD> s) { TCosa::Rec(s); }

// The type is checked once after reading because other methods, such as OrdenarPorFecha, cast the
// items with static_cast and no test.
void TFichasLPD::Create_ReadFromText(TArchiTexto& f) {
  TListaDeCosas::Create_ReadFromText(f);
  for (int32_t i = 0; i < Count(); ++i) {
    if (dynamic_cast<TFichaLPD*>(Items(i)) == nullptr) {
      throw std::runtime_error("TFichasLPD: el elemento " + std::to_string(i) + " (" + Items(i)->NombreClase() +
                               ") no es una ficha de parámetros dinámicos");
    }
  }
}

// Expanded copies are left out. They are discounted in a first pass because n is written ahead of
// the sheets and must match the number that follows.
void TFichasLPD::WriteToText(TArchiTexto& f) const {
  int32_t n = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    if (!GetFicha(i)->expandida) ++n;
  }
  f.WriteInteger("capa", capa);
  f.WriteInteger("n", n);
  bool primera = true;
  for (int32_t i = 0; i < Count(); ++i) {
    const TFichaLPD* ficha = GetFicha(i);
    if (ficha->expandida) continue;
    if (!primera) f.WriteLine("");
    f.WriteCosa(":", ficha);
    primera = false;
  }
}

// Keeps out objects of other classes, as the unchecked casts need. The list takes ownership; a
// rejected object is destroyed when the exception leaves.
int32_t TFichasLPD::Add(std::unique_ptr<TCosa> cosa) {
  if (dynamic_cast<TFichaLPD*>(cosa.get()) == nullptr) {
    throw std::runtime_error("TFichasLPD.Add: el objeto no es una ficha de parámetros dinámicos");
  }
  return TListaDeCosas::Add(std::move(cosa));
}

void TFichasLPD::errorClaseDeFicha(int32_t i) const {
  throw std::runtime_error("TFichasLPD.RegistrarEnActualizador: la ficha " + std::to_string(i) + " (" +
                           GetFicha(i)->NombreClase() + ") de la lista " + nombre +
                           " no es de la clase de la variable del propietario");
}

// Sets the slots that the lookups fill. Both change callbacks are cleared, so they have to be
// assigned after this call. A null owner keeps the one given earlier.
void TFichasLPD::registrar(TCosaConNombre* propietario_, TRanuraFicha actual, TRanuraFicha siguiente) {
  pFichaActual = actual;
  pFichaSiguiente = siguiente;
  if (propietario_ != nullptr) propietario = propietario_;
  procCambioFicha = nullptr;
  metodoCambioFicha = nullptr;
}

void TFichasLPD::expandirFichasSegunEstado(TCatalogo* catalogo, int32_t idHilo, int32_t estado, const TFecha* iniOpt_,
                                           const TFecha* finOpt_, const TFecha* iniSim_, const TFecha* finSim_) {
  // Run states of TEstadoSala (model/uglobs.h).
  constexpr int32_t kSinPreparar = 0, kOptimizando = 1, kSimulando = 4;
  // Stands in for a null date. The lambda returns references, so cero has to live as long as they
  // are used.
  const TFecha cero;
  auto fechaDe = [&cero](const TFecha* f) -> const TFecha& { return f != nullptr ? *f : cero; };
  const TFecha& iniOpt = fechaDe(iniOpt_);
  const TFecha& finOpt = fechaDe(finOpt_);
  const TFecha& iniSim = fechaDe(iniSim_);
  const TFecha& finSim = fechaDe(finSim_);
  // With both horizons the range runs from the earlier start to the later end, so one expansion
  // serves either. States other than these three throw.
  switch (estado) {
    case kSinPreparar:  // both horizons
      expandirFichasEnRango(catalogo, idHilo, iniSim.dt < iniOpt.dt ? iniSim : iniOpt,
                            finSim.dt > finOpt.dt ? finSim : finOpt);
      break;
    case kOptimizando:
      expandirFichasEnRango(catalogo, idHilo, iniOpt, finOpt);
      break;
    case kSimulando:
      expandirFichasEnRango(catalogo, idHilo, iniSim, finSim);
      break;
    default:
      throw std::runtime_error("TFichasLPD.expandirFichas en estado:" + std::to_string(estado));
  }
}

void TFichasLPD::expandirFichasEnRango(TCatalogo* catalogo, int32_t idHilo, const TFecha& fechaIni,
                                       const TFecha& fechaFin) {
  // Destroys the copies of the previous expansion, so a slot that pointed to one must be set again
  // before it is used.
  BorrarFichasExpandidas();
  // The count is taken before the loop because expandirseEn appends to this same list; the new
  // copies must not be visited.
  const int32_t n = Count();
  for (int32_t i = 0; i < n; ++i) GetFicha(i)->expandirseEn(catalogo, idHilo, *this, fechaIni, fechaFin);
  OrdenarPorFecha();
}

// Compacts the list in place, keeping the order of the sheets that stay. They are left disabled
// until expandirseEn decides on each. For A, x, B with x expanded, B moves onto x, which frees it,
// and the resize drops the empty last place.
void TFichasLPD::BorrarFichasExpandidas() {
  size_t j = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    TFichaLPD* f = static_cast<TFichaLPD*>(items[i].get());
    if (f->expandida) continue;  // released below
    f->habilitada = false;
    if (j != i) items[j] = std::move(items[i]);
    ++j;
  }
  items.resize(j);
}

void TFichasLPD::OrdenarPorFecha() {
  OrdenarPorMezcla(items, auxOrden_, [](const std::unique_ptr<TCosa>& a, const std::unique_ptr<TCosa>& b) {
    const TFichaLPD& fa = static_cast<const TFichaLPD&>(*a);
    const TFichaLPD& fb = static_cast<const TFichaLPD&>(*b);
    const int c = fa.fecha->Comparar(*fb.fecha);
    // Sheets whose dates compare equal go by ascending capa. For a later date, BuscarFichaVigente
    // walks past all of them, so the one with the highest capa ends up in force.
    return c < 0 || (c == 0 && fa.capa < fb.capa);
  });
  // The buffer is a member so that it can be reused; it is emptied so that no items stay in it.
  auxOrden_.clear();
}

// Passing -1 gives the first enabled sheet. The result is -1 when none follows.
int32_t TFichasLPD::SiguienteHabilitada(int32_t i) const {
  for (int32_t j = i + 1; j < Count(); ++j) {
    if (GetFicha(j)->habilitada) return j;
  }
  return -1;
}

// Passing Count() gives the last enabled sheet; a larger i is cut to that.
int32_t TFichasLPD::AnteriorHabilitada(int32_t i) const {
  for (int32_t j = std::min(i, Count()) - 1; j >= 0; --j) {
    if (GetFicha(j)->habilitada) return j;
  }
  return -1;
}

// Finds the enabled sheets around fecha in a list sorted by date. It returns 0 when fecha lies
// between two sheets, 1 when no enabled sheet follows, with both outputs on the last one, and -1
// when fecha is before the first, with both on the first. Without enabled sheets it also returns
// -1, with indices of -1 and null pointers. inicio is only a hint of where to start.
int TFichasLPD::BuscarFichaVigente(int32_t& i, int32_t& iSiguiente, TFichaLPD*& ficha, TFichaLPD*& fichaSiguiente,
                                   NReal fecha, int32_t inicio) const {
  const int32_t primera = SiguienteHabilitada(-1);
  if (primera < 0) {
    i = iSiguiente = -1;
    ficha = fichaSiguiente = nullptr;
    return -1;
  }
  if (inicio < 0 || inicio >= Count()) inicio = 0;
  // Start at the first enabled sheet from inicio on (or the last one before it).
  i = GetFicha(inicio)->habilitada ? inicio : SiguienteHabilitada(inicio);
  // Cannot fail, since at least one sheet is known to be enabled.
  if (i < 0) i = AnteriorHabilitada(inicio);
  ficha = GetFicha(i);

  if (fecha >= ficha->fecha->dt) {
    iSiguiente = SiguienteHabilitada(i);
    // With sheets at days 10, 20 and 30 and fecha 25, the search moves from 10 to 20 and stops
    // before 30, so it returns 0 with 20 and 30.
    while (iSiguiente >= 0 && fecha > GetFicha(iSiguiente)->fecha->dt) {
      i = iSiguiente;
      ficha = GetFicha(i);
      iSiguiente = SiguienteHabilitada(i);
    }
    if (iSiguiente >= 0) {
      fichaSiguiente = GetFicha(iSiguiente);
      return 0;
    }
    iSiguiente = i;
    fichaSiguiente = ficha;
    return 1;
  }

  for (int32_t j = AnteriorHabilitada(i); j >= 0; j = AnteriorHabilitada(j)) {
    if (fecha >= GetFicha(j)->fecha->dt) {
      // There is always a next one here, because the search started from an enabled sheet after j.
      iSiguiente = SiguienteHabilitada(j);
      i = j;
      ficha = GetFicha(j);
      fichaSiguiente = GetFicha(iSiguiente);
      return 0;
    }
  }
  i = iSiguiente = primera;
  ficha = fichaSiguiente = GetFicha(primera);
  return -1;
}

// Called once the slots are set, so that the callbacks see the new sheets. Both run if both are
// assigned.
void TFichasLPD::notificar() const {
  if (procCambioFicha != nullptr) procCambioFicha(propietario);
  if (metodoCambioFicha) metodoCambioFicha();
}

// Without a slot for the current sheet it does nothing and notifies nobody. With no enabled sheets
// the slots are set to null.
void TFichasLPD::SetFichaPorFecha(const TFecha& fecha) {
  if (!pFichaActual) return;
  int32_t i = 0, iSiguiente = 0;
  TFichaLPD* ficha = nullptr;
  TFichaLPD* fichaSiguiente = nullptr;
  const int res = BuscarFichaVigente(i, iSiguiente, ficha, fichaSiguiente, fecha, 0);
  if (pFichaSiguiente) {
    if (res < 0) {
      pFichaActual.set(nullptr);
      pFichaSiguiente.set(ficha);  // the first enabled sheet
    } else if (res == 0) {
      pFichaActual.set(ficha);
      pFichaSiguiente.set(fichaSiguiente);
    } else {
      pFichaActual.set(ficha);  // the last enabled sheet
      pFichaSiguiente.set(nullptr);
    }
  } else {
    // An owner with no slot for the next sheet gets the first enabled one even when fecha is
    // before it.
    pFichaActual.set(ficha);
  }
  notificar();
}

// Sheet i is taken as it is, enabled or not; only the next one is searched among the enabled.
void TFichasLPD::SetFichaPorIndice(int32_t i) {
  if (pFichaActual) pFichaActual.set(GetFicha(i));
  if (pFichaSiguiente) {
    const int32_t j = SiguienteHabilitada(i);
    pFichaSiguiente.set(j >= 0 ? GetFicha(j) : nullptr);
  }
  notificar();
}

// Checks that the enabled sheets cover the horizon, and throws instead of returning false. The
// first and last are found by position, so the list must be expanded and sorted before. Comparar
// works to the minute, so a first sheet 30 seconds after fechaIni is accepted.
bool TFichasLPD::chequeoFechas(const TFecha& fechaIni, const TFecha& fechaFin) const {
  if (propietario == nullptr) throw std::runtime_error("Error!! Propietario=NIL en TFichasLPD.chequeoFechas ");
  const int32_t primera = SiguienteHabilitada(-1);
  if (primera < 0) {
    throw std::runtime_error(std::string(rs_ufichaslpd_meselactor) + propietario->ClaseNombre() +
                             rs_ufichaslpd_exnotieneficha);
  }
  if (!pFichaActual) throw std::runtime_error("La ficha inicial es vacia en el actor " + propietario->nombre);
  if (fechaIni.Comparar(*GetFicha(primera)->fecha) == -1) {
    throw std::runtime_error("No hay una ficha con fecha anterior a la fecha de inicio en el actor " +
                             propietario->nombre);
  }
  // The end only matters to owners that use the next sheet, which need one dated at or after
  // fechaFin.
  if (!pFichaSiguiente) return true;
  const int32_t ultima = AnteriorHabilitada(Count());
  if (GetFicha(ultima)->fecha->Comparar(fechaFin) == -1) {
    throw std::runtime_error("No hay una ficha con fecha posterior a la fecha de fin en el actor " +
                             propietario->nombre);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

void ufichasLPD_Inicializar() {
  // Repeated or simultaneous calls register the classes just once.
  static std::once_flag una;
  std::call_once(una, [] {
    RegistrarClase<TPeriodicidad>("TPeriodicidad");
    RegistrarClase<TFichasLPD>("TFichasLPD");
  });
}
