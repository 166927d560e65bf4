/*
 * Keeps the clock, the horizons and the shared working tables of a run. Constructing or reading a
 * TGlobs checks the block durations, derives the step length from them and counts the steps
 * between the two horizon starts; SetPaso then places a step on the calendar with those values.
 * CalcularHorasPorPoste prepares the hourly profile, demand curves are added to it, and
 * AsignarHorasAPostes gives each hour a block. The auxiliary tables per state point come in pairs,
 * for the current and the next step, exchanged by pointer. ValidarGlobs refuses settings that a
 * load or a run cannot use.
 */
#include "model/uglobs.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>
#include <mutex>
#include <numeric>
#include <stdexcept>

#include "model/uVarDefs.h"
#include "model/uauxiliares.h"

namespace {

// One millisecond in days: calendar offsets are taken with this margin so that a step start that
// lands a rounding error short of an hour or a day boundary counts on the boundary.
constexpr NReal kMargenCalendarioDias = 1.0 / 86400000.0;

// 366 / 52 rounded to nine decimals: 52 weeks cover every year.
constexpr NReal kDiasPorSemanaDelAnio = 7.038461538;

// A nil date counts as date 0, so the step and horizon arithmetic below also works on a case whose
// dates are not set yet.
NReal dtDe(const std::unique_ptr<TFecha>& f) { return f ? f->dt : 0.0; }

// Nearest integer, halves to even.
int32_t redondearPar(NReal x) {
  // Only an exact half takes this path: 2.5 gives 2 * round(1.25) = 2 and 3.5 gives 2 *
  // round(1.75) = 4, where std::round alone would give 3 and 4.
  if (std::fabs(x - std::trunc(x)) == 0.5) return static_cast<int32_t>(2.0 * std::round(x / 2.0));
  return static_cast<int32_t>(std::round(x));
}

std::string real(NReal x) { return NRealToStrGeneral(x, 10); }

std::string textoFecha(NReal dt) {
  // A value outside the calendar, or one that is not finite, is shown as a plain number, so an
  // error message can still be built for a date that cannot be decoded.
  if (std::isfinite(dt) && dt >= PrimerDiaDelCalendario() && dt <= UltimoDiaDelCalendario() + 1.0)
    return DateTimeToStrFecha(dt);
  return real(dt);
}

// A step count held in 32 bits (ValidarGlobs refuses horizons beyond it): no overflow on the way.
int32_t pasosEnInt32(NReal n) {
  // The comparisons are negated so that a NaN also lands here and never reaches the cast, which
  // would be undefined for it and for values out of range.
  if (!(n > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (!(n < std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(n);
}

bool fechaEnCalendario(NReal dt) {
  // The upper bound is the day after the last one, excluded, so every time of day on 9999-12-31 is
  // accepted.
  return std::isfinite(dt) && dt >= PrimerDiaDelCalendario() && dt < UltimoDiaDelCalendario() + 1.0;
}

}  // namespace

NReal PrimerDiaDelCalendario() { return static_cast<NReal>(DiaDeFechaCivil(1, 1, 1)); }
NReal UltimoDiaDelCalendario() { return static_cast<NReal>(DiaDeFechaCivil(9999, 12, 31)); }

std::string estadoSalaToString(TEstadoSala estado) {
  switch (estado) {
    case CES_SIN_PREPARAR:
      return "CES_SIN_PREPARAR";
    case CES_OPTIMIZANDO:
      return "CES_OPTIMIZANDO";
    case CES_OPTIMIZACION_TERMINADA:
      return "CES_OPTIMIZACION_TERMINADA";
    case CES_OPTIMIZACION_ABORTADA:
      return "CES_OPTIMIZACION_ABORTADA";
    case CES_SIMULANDO:
      return "CES_SIMULANDO";
    case CES_SIMULACION_TERMINADA:
      return "CES_SIMULACION_TERMINADA";
    case CES_SIMULACION_ABORTADA:
      return "CES_SIMULACION_ABORTADA";
  }
  // The switch has no default branch; a number outside the enumeration, for instance one cast from
  // an integer, ends here instead of giving an empty name.
  throw std::runtime_error("uglobs.estadoSalaToString, estado desconocido");
}

// ---------------------------------------------------------------------------------------------
// Construction and persistence
// ---------------------------------------------------------------------------------------------

TGlobs::TGlobs() : FechaInicioDelPaso(std::make_unique<TFecha>()), FechaFinDelPaso(std::make_unique<TFecha>()) {}

// The order of the body matters: the step length is computed before anything divides by it, the
// offset between horizons before SetPaso uses it, and the state before SetPaso chooses its
// horizon. The dates are owned from here on, while the block durations are copied.
TGlobs::TGlobs(std::string nombre_, int32_t idHilo_, std::unique_ptr<TFecha> fechaIniSim_,
               std::unique_ptr<TFecha> fechaFinSim_, std::unique_ptr<TFecha> fechaGuardaSim_,
               std::unique_ptr<TFecha> fechaIniOpt_, std::unique_ptr<TFecha> fechaFinOpt_,
               const TDAofNReal& durpos_)
    : TCosaConNombre(0, std::move(nombre_)),
      FechaInicioDelPaso(std::make_unique<TFecha>()),
      FechaFinDelPaso(std::make_unique<TFecha>()) {
  husoHorario_UTC = -3.0;
  idHilo = idHilo_;
  escenarioActivo = nullptr;
  estado = CES_SIN_PREPARAR;
  actualizadorFichas = std::make_unique<TActualizadorFichasLPD>(this);
  abortar = false;
  fechaIniSim = std::move(fechaIniSim_);
  fechaFinSim = std::move(fechaFinSim_);
  fechaGuardaSim = std::move(fechaGuardaSim_);
  fechaIniOpt = std::move(fechaIniOpt_);
  fechaFinOpt = std::move(fechaFinOpt_);
  NPostes = static_cast<int32_t>(durpos_.size());
  durpos = durpos_;
  SalaMinutal = false;
  DurPaso_minutos = 10.0;
  CalcularDuracionDelPaso();  // validates the blocks, HorasDelPaso and durPasoDias
  invDurPos.resize(durpos.size());
  // Dividing is possible because CalcularDuracionDelPaso has already refused blocks that are zero,
  // negative or not finite.
  for (size_t i = 0; i < durpos.size(); ++i) invDurPos[i] = 1.0 / durpos[i];
  crearFuentesAleatorias();
  calcularDPasosSimOpt();
  // One entry per started hour: a step of 168 hours gets 168 entries and one of 10 minutes gets 1.
  // They point to block 0 until the profile is prepared.
  posteDeHora.assign(static_cast<size_t>(std::ceil(HorasDelPaso)), 0);
  calcularDerivadosDelPaso();
  FechaInicioDelPaso->dt = dtDe(fechaIniOpt);
  FechaFinDelPaso->dt = FechaInicioDelPaso->dt + durPasoDias;

  PostesMonotonos = true;
  SortearOpt = true;
  ObligarDisponibilidad_1_Sim = false;
  ObligarDisponibilidad_1_Opt = false;
  ObligarInicioCronicaIncierto_1_Sim = false;
  Deterministico = false;
  semilla_inicial_sim = 31;
  semilla_inicial_opt = 31;
  CF.reset();
  liberarBuffers();
  usar_CAR = false;
  RestarUtilidadesDelCostoFuturo = true;
  NDiscHistoCF = 0;
  probLimiteRiesgo = 0.0;
  CAR = 0.0;
  CAR_CVaR = true;
  // The state is not CES_OPTIMIZANDO here, so step 1 is counted from fechaIniSim and kPasoOpt
  // becomes 1 + dPasosSimOpt.
  SetPaso(1);
  alertasHabilitadas = false;
  NMAX_ITERACIONESDELPASO_OPT = 0;
  NMAX_ITERACIONESDELPASO_SIM = 4;
  // The arrays sized when a run is prepared start empty.
  demandaNetaHoraria.clear();
  horasDelPoste.clear();
  ordenDeHoras.clear();
  horasAcumuladas.clear();
  horaSorteadaDelPaso = 0;
  publicarSoloVariablesUsadasEnQuoral3 = true;
  flg_ReservaRotante = false;
}

TGlobs::~TGlobs() {
  LiberarCF();
  liberarBuffers();
}

// The numbers in braces are the file version from which a key exists and, when there is a second
// one, the version from which it no longer does. Two keys may share a field when their version
// ranges do not overlap.
void TGlobs::Rec(Schema<TGlobs> s) {
  TCosaConNombre::Rec(s);
  s.add("NPostes", &TGlobs::NPostes, {0}, "0");
  // Early files had a single pair of dates for both horizons; DespuesDeLeer passes these two on to
  // the simulation and optimisation dates.
  s.add("fechaIni", &TGlobs::fechaIni, {0, 25}, "0");
  s.add("fechaFin", &TGlobs::fechaFin, {0, 25}, "0");
  s.add("fechaIniSim", &TGlobs::fechaIniSim, {25}, "0");
  s.add("fechaFinSim", &TGlobs::fechaFinSim, {25}, "0");
  s.add("fechaGuardaSim", &TGlobs::fechaGuardaSim, {102}, "0");
  s.add("fechaIniOpt", &TGlobs::fechaIniOpt, {0}, "0");
  s.add("fechaFinOpt", &TGlobs::fechaFinOpt, {0}, "0");
  s.add("durpos", &TGlobs::durpos, {0});
  s.add("SalaMinutal", &TGlobs::SalaMinutal, {104}, "F");
  s.add("DurPaso_minutos", &TGlobs::DurPaso_minutos, {104}, "0.0");
  s.add("tasaDeActualizacion", &TGlobs::tasaDeActualizacion, {0}, "0.0");
  s.add("NCronicasSim", &TGlobs::NCronicasSim, {0}, "0");
  s.add("NCronicasOpt", &TGlobs::NCronicasOpt, {0}, "0");
  s.add("semilla_inicial_sim", &TGlobs::semilla_inicial_sim, {99}, "31");
  s.add("semilla_inicial_opt", &TGlobs::semilla_inicial_opt, {99}, "31");
  s.add("ObligarDisponibilidad_1_Sim", &TGlobs::ObligarDisponibilidad_1_Sim, {87}, "F");
  // The older key fills the simulation's flag only; the optimisation has had its own key since the
  // first version.
  s.add("ObligarDisponibilidad_1", &TGlobs::ObligarDisponibilidad_1_Sim, {0, 87}, "F");
  s.add("ObligarDisponibilidad_1_Opt", &TGlobs::ObligarDisponibilidad_1_Opt, {0}, "F");
  s.add("ObligarInicioCronicaIncierto_1_Sim", &TGlobs::ObligarInicioCronicaIncierto_1_Sim, {101}, "F");
  s.add("Deterministico", &TGlobs::Deterministico, {88}, "F");
  s.add("SortearOpt", &TGlobs::SortearOpt, {0}, "F");
  s.add("PostesMonotonos", &TGlobs::PostesMonotonos, {0}, "F");
  s.add("NMAX_ITERACIONESDELPASO_OPT", &TGlobs::NMAX_ITERACIONESDELPASO_OPT, {0}, "0");
  s.add("NMAX_ITERACIONESDELPASO_SIM", &TGlobs::NMAX_ITERACIONESDELPASO_SIM, {0}, "0");
  s.add("usar_CAR", &TGlobs::usar_CAR, {99}, "F");
  s.add("NDiscHistoCF", &TGlobs::NDiscHistoCF, {99}, "0");
  s.add("probLimiteRiesgo", &TGlobs::probLimiteRiesgo, {99}, "0.0");
  s.add("CAR", &TGlobs::CAR, {99}, "0.0");
  s.add("CAR_CVaR", &TGlobs::CAR_CVaR, {97}, "F");
  s.add("Calcular_EmisionesCO2", &TGlobs::Calcular_EmisionesCO2, {63}, "F");
  s.add("FactorEmisiones_MargenOperativoTipo", &TGlobs::FactorEmisiones_MargenOperativoTipo, {68}, "0");
  s.add("FactorEmisiones_ProyectoEolicoSolar", &TGlobs::FactorEmisiones_ProyectoEolicoSolar, {68}, "F");
  s.add("iteracion_flucar_Archivo_Flucar", &TGlobs::iteracion_flucar_Archivo_Flucar, {74});
  s.add("iteracion_flucar_modificar_rendimiento", &TGlobs::iteracion_flucar_modificar_rendimiento, {74}, "F");
  s.add("iteracion_flucar_modificar_capacidad", &TGlobs::iteracion_flucar_modificar_capacidad, {74}, "F");
  s.add("iteracion_flucar_modificar_peaje", &TGlobs::iteracion_flucar_modificar_peaje, {74}, "F");
  s.add("RestarUtilidadesDelCostoFuturo", &TGlobs::RestarUtilidadesDelCostoFuturo, {64}, "F");
  s.add("publicarSoloVariablesUsadasEnQuoral3", &TGlobs::publicarSoloVariablesUsadasEnQuoral3, {108}, "F");
  s.add("flg_ReservaRotante", &TGlobs::flg_ReservaRotante, {130}, "F");
  s.add("husoHorario_UTC", &TGlobs::husoHorario_UTC, {148}, "-3");
}

// Brings the object back to a known state before the keys are bound, so that dates and hour tables
// of an earlier content cannot mix with the new ones. What is derived from the keys is rebuilt in
// DespuesDeLeer.
void TGlobs::AntesDeLeer(int32_t /*version*/, int32_t /*idHilo_*/) {
  idHilo = 0;
  vaciarPerfilHorario();
  escenarioActivo = nullptr;
  fechaIni.reset();
  fechaFin.reset();
  fechaIniSim.reset();
  fechaFinSim.reset();
  fechaIniOpt.reset();
  fechaFinOpt.reset();
  fechaGuardaSim.reset();
  DurPaso_minutos = 10.0;
  Calcular_EmisionesCO2 = false;
  RestarUtilidadesDelCostoFuturo = false;
  iteracion_flucar_modificar_rendimiento = true;
  iteracion_flucar_modificar_capacidad = true;
  iteracion_flucar_modificar_peaje = false;
  FactorEmisiones_MargenOperativoTipo = 0;
  FactorEmisiones_ProyectoEolicoSolar = true;
  CAR_CVaR = true;
  ObligarInicioCronicaIncierto_1_Sim = false;
  SalaMinutal = false;
}

// Completes older files first, then validates, and only then derives: the dates and the block
// durations must be known to be usable before the step tables, the inverses, the step offset and
// the calendar are computed from them.
void TGlobs::DespuesDeLeer(int32_t version, int32_t idHilo_) {
  // Date 0 means no limit: ValidarGlobs skips its check of fechaGuardaSim for that value.
  if (version < 102) fechaGuardaSim = std::make_unique<TFecha>(0.0);
  if (version < 25) {
    auto heredar = [](std::unique_ptr<TFecha>& f, const std::unique_ptr<TFecha>& legado) {
      // A date that the file did give is kept. A nil or zero one takes the old common date, or
      // becomes date 0 when that is missing too, so none of the four remains nil.
      if (!f || f->dt == 0.0) f = std::make_unique<TFecha>(dtDe(legado));
    };
    heredar(fechaIniSim, fechaIni);
    heredar(fechaIniOpt, fechaIni);
    heredar(fechaFinSim, fechaFin);
    heredar(fechaFinOpt, fechaFin);
    NMAX_ITERACIONESDELPASO_OPT = 0;
    NMAX_ITERACIONESDELPASO_SIM = 4;
    usar_CAR = false;
    NDiscHistoCF = 0;
    probLimiteRiesgo = 0.0;
    CAR = 0.0;
  } else {
    LiberarTablasCAR();
  }
  alertasHabilitadas = false;
  // Has to precede SetPaso at the end, which decodes a date derived from fechaIniSim into year,
  // month and day.
  validarFechas();
  CalcularDuracionDelPaso();
  posteDeHora.assign(static_cast<size_t>(std::ceil(HorasDelPaso)), 0);
  invDurPos.resize(durpos.size());
  for (size_t i = 0; i < durpos.size(); ++i) invDurPos[i] = 1.0 / durpos[i];
  calcularDerivadosDelPaso();
  // Set before SetPaso, which counts from the optimisation's start only while the state is
  // CES_OPTIMIZANDO.
  estado = CES_SIN_PREPARAR;
  calcularDPasosSimOpt();
  idHilo = idHilo_;
  actualizadorFichas = std::make_unique<TActualizadorFichasLPD>(this);
  FechaInicioDelPaso->dt = dtDe(fechaIniOpt);
  FechaFinDelPaso->dt = FechaInicioDelPaso->dt + HorasDelPaso / 24.0;
  LiberarCF();
  // Subscriptions and the alert procedure belong to whoever was using the previous content, so a
  // freshly read object starts with none.
  LimpiarEventos();
  crearFuentesAleatorias();
  SetPaso(1);
}

std::string TGlobs::InfoAd() const {
  return TCosaConNombre::InfoAd() + DateTimeToStrFechaCompacta(dtDe(fechaIniSim));
}

bool TGlobs::Validar() {
  if (!TCosaConNombre::Validar()) return false;
  // The simulation horizon must lie inside the optimisation one, with equal dates allowed. Nil
  // dates compare as 0, so an object with no dates at all passes; ValidarGlobs is stricter for a
  // run.
  return dtDe(fechaIniOpt) <= dtDe(fechaIniSim) && dtDe(fechaIniSim) <= dtDe(fechaFinSim) &&
         dtDe(fechaFinSim) <= dtDe(fechaFinOpt);
}

void TGlobs::PubliVars() {
  TCosaConNombre::PubliVars();
  PubliVarFecha(*this, "FechaInicioDelPaso", &FechaInicioDelPaso);
  PubliVarFecha(*this, "FechaFinDelPaso", &FechaFinDelPaso);
  PubliVarNI(*this, "kPaso", "-", &kpaso_);
  PubliVarNI(*this, "kCronica", "-", &kcronica);
}

void TGlobs::cambioFichaPD() { throw std::runtime_error("Metodo abstracto cambioFichaPD en " + NombreClase()); }

// ---------------------------------------------------------------------------------------------
// Step length, steps and calendar
// ---------------------------------------------------------------------------------------------

void TGlobs::CalcularDuracionDelPaso() {
  // In this mode the blocks given by the caller or the file are replaced by a single one lasting
  // DurPaso_minutos: 10 minutes leave durpos with one element of 0.1667 hours and durPasoDias at
  // about 0.00694.
  if (SalaMinutal) {
    if (!(DurPaso_minutos > 0.0) || !std::isfinite(DurPaso_minutos))
      throw std::runtime_error("TGlobs: DurPaso_minutos = " + real(DurPaso_minutos) +
                               ", la duración del paso debe ser positiva");
    // The general limit in validarDuraciones would catch this as well, but its message would speak
    // of durpos, which the user does not enter in this mode.
    if (DurPaso_minutos > kMaxHorasDelPaso * 60.0)
      throw std::runtime_error("TGlobs: DurPaso_minutos = " + real(DurPaso_minutos) +
                               ", el paso no puede durar más de " + real(kMaxHorasDelPaso * 60.0) + " minutos");
    NPostes = 1;
    durpos.assign(1, DurPaso_minutos / 60.0);
  }
  HorasDelPaso = validarDuraciones();
  durPasoDias = HorasDelPaso / 24.0;
}

// Returns the length of the step in hours as the sum of its blocks, or raises. It changes nothing,
// so CalcularHorasPorPoste can call it again in case durpos was altered since the step length was
// computed.
NReal TGlobs::validarDuraciones() const {
  if (NPostes < 1)
    throw std::runtime_error("TGlobs: NPostes = " + std::to_string(NPostes) + ", debe haber al menos un poste");
  if (static_cast<size_t>(NPostes) != durpos.size())
    throw std::runtime_error("TGlobs: NPostes = " + std::to_string(NPostes) +
                             " no coincide con la cantidad de elementos de durpos (" + std::to_string(durpos.size()) +
                             ")");
  NReal suma = 0.0;
  for (size_t i = 0; i < durpos.size(); ++i) {
    // Written as a negated comparison so that a NaN duration is refused too.
    if (!(durpos[i] > 0.0) || !std::isfinite(durpos[i]))
      throw std::runtime_error("TGlobs: durpos[" + std::to_string(i + 1) + "] = " + real(durpos[i]) +
                               ", la duración de cada poste debe ser positiva");
    suma += durpos[i];
  }
  // The hour tables of a step are sized by its length.
  if (!(suma <= kMaxHorasDelPaso))
    throw std::runtime_error("TGlobs: durpos suma " + real(suma) + " horas, el paso no puede durar más de " +
                             real(kMaxHorasDelPaso) + " horas");
  // The step is counted in whole seconds.
  if (std::trunc(suma * 3600.0 + 0.1) < 1.0)
    throw std::runtime_error("TGlobs: durpos suma " + real(suma) + " horas, el paso debe durar al menos un segundo");
  return suma;
}

void TGlobs::calcularDerivadosDelPaso() {
  invHorasDelPaso = 1.0 / HorasDelPaso;
  // The 0.1 absorbs rounding in the hours: a step of 599.9999999 seconds counts as 600 and not
  // 599. validarDuraciones applies the same formula and demands at least 1, which keeps the next
  // division away from zero.
  SegundosDelPaso = static_cast<int32_t>(std::trunc(HorasDelPaso * 3600.0 + 0.1));
  invSegundosDelPaso = 1.0 / static_cast<NReal>(SegundosDelPaso);
}

void TGlobs::validarFechas() const {
  const std::pair<const char*, const std::unique_ptr<TFecha>*> fechas[] = {
      {"fechaIniSim", &fechaIniSim}, {"fechaFinSim", &fechaFinSim}, {"fechaGuardaSim", &fechaGuardaSim},
      {"fechaIniOpt", &fechaIniOpt}, {"fechaFinOpt", &fechaFinOpt}};
  // Nil dates are let through, since a case may be loaded before its horizons are set.
  for (const auto& [clave, f] : fechas)
    if (*f && !fechaEnCalendario((*f)->dt))
      throw std::runtime_error(MensajeCampoInvalido("TGlobs " + nombre, clave, real((*f)->dt),
                                                    "la fecha debe estar entre el 0001-01-01 y el 9999-12-31"));
}

void TGlobs::calcularDPasosSimOpt() {
  // Adding 0.5 before truncating rounds a positive offset to the nearest step, so a tiny error in
  // the dates does not lose one. With daily steps and a simulation starting 7 days after the
  // optimisation the result is 7.
  const NReal d = std::trunc((dtDe(fechaIniSim) - dtDe(fechaIniOpt)) / durPasoDias + 0.5);
  if (d < 0) throw std::runtime_error("Error, FechaIniSim < FechaIniOpt");
  // The negated form also stops a NaN, and the check has to come before the cast to 32 bits.
  if (!(d <= std::numeric_limits<int32_t>::max()))
    throw std::runtime_error("TGlobs: de fechaIniOpt a fechaIniSim hay " + real(d) +
                             " pasos, más de los que se pueden contar");
  dPasosSimOpt = static_cast<int32_t>(d);
}

// Needs NPostes and the object's name to be final: the first sizes the drawn hours and the second,
// through the hash, identifies the source requested from the pool.
void TGlobs::crearFuentesAleatorias() {
  // The source is let go before the pool it was obtained from is replaced.
  madreUniforme.reset();
  madresUniformes = std::make_unique<TMadresUniformes>(10000);
  horaSorteadaDelPoste.assign(static_cast<size_t>(std::max<int32_t>(NPostes, 0)), 0);
  madreUniforme = madresUniformes->nuevaMadre(hashClaseYNombre());
}

int32_t TGlobs::NPasosSim() const {
  // Gives zero steps instead of a division by zero while the step length has not been computed.
  if (!(durPasoDias > 0.0)) return 0;
  // Only complete steps count: a simulation of 10 days with steps of 168 hours has 1 step, and the
  // remaining 3 days are left out.
  return pasosEnInt32(std::trunc((dtDe(fechaFinSim) - dtDe(fechaIniSim)) / durPasoDias));
}

int32_t TGlobs::NPasosOpt() const {
  if (!(durPasoDias > 0.0)) return 0;
  return pasosEnInt32(std::trunc((dtDe(fechaFinOpt) - dtDe(fechaIniOpt)) / durPasoDias));
}

// Steps are numbered from 1. The start date is computed from the horizon's first date each time
// and not added up step by step, so steps can be visited in any order and rounding errors do not
// accumulate.
void TGlobs::SetPaso(int32_t k) {
  NReal base;
  if (estado == CES_OPTIMIZANDO) {
    base = dtDe(fechaIniOpt);
    kpaso_ = k;
    kPasoOpt = k;
  } else {
    base = dtDe(fechaIniSim);
    kpaso_ = k;
    // Translates a simulation step into the optimisation's numbering: with dPasosSimOpt = 7,
    // simulation step 1 is optimisation step 8. Outside the optimisation the two counters
    // therefore differ by that offset.
    kPasoOpt = k + dPasosSimOpt;
  }
  FechaInicioDelPaso->dt = base + static_cast<NReal>(k - 1) * durPasoDias;
  CalcularCalendarioDelPaso(*FechaInicioDelPaso);
}

// Sets both ends of the step from d and derives the calendar fields from its start alone; a step
// that crosses midnight or the end of a year belongs to the day and year in which it begins.
void TGlobs::CalcularCalendarioDelPaso(const TFecha& d) {
  const NReal t = d.dt;  // d may be FechaInicioDelPaso itself
  FechaInicioDelPaso->dt = t;
  FechaFinDelPaso->dt = t + durPasoDias;

  const TCamposFecha c = DecodificarFecha(t);
  // The first day of the year is kept between calls and recomputed only when the year changes;
  // dtInicioDelAnio and anio must therefore be updated together.
  if (c.anio != anio) {
    dtInicioDelAnio = static_cast<NReal>(DiaDeFechaCivil(c.anio, 1, 1));
    anio = c.anio;
  }
  mes = c.mes;
  dia = c.dia;
  // Days elapsed since 1 January at 00:00, so the first day of the year gives a value between 0
  // and 1. The week, the day and the hour of the year below all start from it.
  const NReal dias = t - dtInicioDelAnio + kMargenCalendarioDias;
  // With 7 elapsed days, 7 / 7.038 truncates to 0 and the week is still 1; with 8 it is 2. The cap
  // keeps the last instants of a leap year, where the margin could push the quotient to 52, inside
  // week 52.
  semanaDelAnio = std::min<int32_t>(static_cast<int32_t>(std::trunc(dias / kDiasPorSemanaDelAnio)) + 1, 52);
  diaDelAnio = static_cast<int32_t>(std::trunc(dias)) + 1;
  diaDeLaSemana = DiaDeLaSemanaDeDia(c.diaN) + 1;
  tipoDeDiaDelPaso = diaDeLaSemana == 1 ? 2 : (diaDeLaSemana == 7 ? 1 : 0);
  horaDelDiaDelPaso = FechaInicioDelPaso->horaDelDia();
  // Counted from 0: 2 January at 03:00 is 1.125 elapsed days, hour 27. The largest value, in a
  // leap year, is 8783 and fits in 16 bits.
  horaDelAnio = static_cast<uint16_t>(std::trunc(dias * 24.0));
}

NReal TGlobs::CalcularFActPaso() {
  // Converts the yearly rate to the length of the step, taking a year as 8760 hours. A rate of
  // 0.10 and a step of 168 hours give 1.1 to the power of -0.01918, about 0.99817.
  fActPaso = std::pow(1.0 + tasaDeActualizacion, -HorasDelPaso / 8760.0);
  return fActPaso;
}

NReal TGlobs::CalcularPesoSorteo() {
  // All draws weigh the same, for example 0.2 each when there are 5. Without draws the weight is
  // 0, which avoids dividing by zero.
  pesoSorteo = NCronicasOpt > 0 ? 1.0 / static_cast<NReal>(NCronicasOpt) : 0.0;
  return pesoSorteo;
}

// ---------------------------------------------------------------------------------------------
// What a run needs
// ---------------------------------------------------------------------------------------------

void ValidarGlobs(const TGlobs& g, const std::string& archivo, TUsoDeGlobs uso) {
  // The checks run from the cheapest to those that depend on them, and the first failure raises. A
  // load looks only at the range of each field; the runs skip that part and check how horizons,
  // steps and counts fit together.
  const std::string objeto = "TGlobs " + g.nombre;
  auto falla = [&](const char* clave, const std::string& valor, const std::string& razon) {
    // Carries the file and the key inside the exception, besides the text, so the caller can point
    // to the field at fault.
    throw EErrorDeLectura(MensajeCampoInvalido(objeto, clave, valor, razon, archivo), archivo, 0, clave);
  };
  auto entero = [](int64_t v) { return std::to_string(v); };

  if (uso == TUsoDeGlobs::Carga) {
    const std::pair<const char*, NReal> reales[] = {{"tasaDeActualizacion", g.tasaDeActualizacion},
                                                    {"DurPaso_minutos", g.DurPaso_minutos},
                                                    {"probLimiteRiesgo", g.probLimiteRiesgo},
                                                    {"CAR", g.CAR},
                                                    {"husoHorario_UTC", g.husoHorario_UTC}};
    for (const auto& [clave, v] : reales)
      if (!std::isfinite(v)) falla(clave, real(v), "el valor debe ser un número finito");
    // CalcularFActPaso raises 1 + tasaDeActualizacion to a fractional power, which needs a
    // positive base.
    if (!(g.tasaDeActualizacion > -1.0))
      falla("tasaDeActualizacion", real(g.tasaDeActualizacion), "la tasa de actualización debe ser mayor que -1");
    if (!(std::fabs(g.husoHorario_UTC) <= 24.0))
      falla("husoHorario_UTC", real(g.husoHorario_UTC), "el huso horario debe estar entre -24 y 24 horas");
    // The probability matters only when usar_CAR is set, so a case that does not use it can be
    // loaded with any finite value.
    if (g.usar_CAR && !(g.probLimiteRiesgo >= 0.0 && g.probLimiteRiesgo <= 1.0))
      falla("probLimiteRiesgo", real(g.probLimiteRiesgo), "la probabilidad debe estar entre 0 y 1");
    // The order of this array is part of the logic: the loop with the upper limit takes entries 1,
    // 2 and 3 by position and leaves out NCronicasSim, which has no such cap.
    const std::pair<const char*, int32_t> cuentas[] = {
        {"NCronicasSim", g.NCronicasSim},
        {"NCronicasOpt", g.NCronicasOpt},
        {"NMAX_ITERACIONESDELPASO_OPT", g.NMAX_ITERACIONESDELPASO_OPT},
        {"NMAX_ITERACIONESDELPASO_SIM", g.NMAX_ITERACIONESDELPASO_SIM}};
    for (const auto& [clave, v] : cuentas)
      if (v < 0) falla(clave, entero(v), "la cantidad no puede ser negativa");
    // The draws of a state point and the dispatch iterations of a step multiply every step's work.
    for (const auto& [clave, v] : {cuentas[1], cuentas[2], cuentas[3]})
      if (v > kMaxRepeticionesDelPaso)
        falla(clave, entero(v), "la cantidad debe estar entre 0 y " + entero(kMaxRepeticionesDelPaso));
    if (g.usar_CAR && g.NDiscHistoCF < 0)
      falla("NDiscHistoCF", entero(g.NDiscHistoCF), "la cantidad no puede ser negativa");

    const std::pair<const char*, const std::unique_ptr<TFecha>*> fechas[] = {
        {"fechaIniSim", &g.fechaIniSim}, {"fechaFinSim", &g.fechaFinSim}, {"fechaIniOpt", &g.fechaIniOpt},
        {"fechaFinOpt", &g.fechaFinOpt}, {"fechaGuardaSim", &g.fechaGuardaSim}};
    // A case without globals has none yet: the runs ask for them.
    for (const auto& [clave, f] : fechas) {
      if (*f && !fechaEnCalendario((*f)->dt))
        falla(clave, real((*f)->dt), "la fecha debe estar entre el 0001-01-01 y el 9999-12-31");
    }
    // Ends here for a load: horizons that are missing, out of order or too short do not prevent
    // opening a case, only running it.
    return;
  }

  // Both runs: the horizons in order and countable.
  for (const auto* f : {&g.fechaIniSim, &g.fechaFinSim, &g.fechaIniOpt, &g.fechaFinOpt})
    if (!*f) falla("fechaIniSim", "", "faltan las fechas de los horizontes");
  // The dates can be read directly from here on, because the loop above has raised if one of the
  // four is nil.
  const NReal iniOpt = g.fechaIniOpt->dt, finOpt = g.fechaFinOpt->dt;
  const NReal iniSim = g.fechaIniSim->dt, finSim = g.fechaFinSim->dt;
  if (!(iniOpt < finOpt))
    falla("fechaFinOpt", textoFecha(finOpt),
          "la optimización debe terminar después de empezar (fechaIniOpt = " + textoFecha(iniOpt) + ")");
  // Equal dates pass this comparison, unlike in the optimisation; a simulation run is stopped
  // further down when it has no complete step.
  if (!(iniSim <= finSim))
    falla("fechaFinSim", textoFecha(finSim),
          "la simulación no puede terminar antes de empezar (fechaIniSim = " + textoFecha(iniSim) + ")");
  if (!(iniOpt <= iniSim))
    falla("fechaIniSim", textoFecha(iniSim),
          "la simulación no puede empezar antes que la optimización (fechaIniOpt = " + textoFecha(iniOpt) + ")");
  // The steps of both horizons are counted in 32 bits, and the end of the last one is a date.
  const NReal pasosOpt = std::trunc((finOpt - iniOpt) / g.durPasoDias);
  // Kept as reals on purpose: NPasosSim and NPasosOpt cut their result to the 32-bit range, which
  // would hide the excess that the next checks look for. The added 2 leaves room for counters that
  // go past the last step.
  const NReal pasosSim = std::trunc((finSim - iniSim) / g.durPasoDias);
  if (!(pasosOpt + 2.0 <= std::numeric_limits<int32_t>::max()) ||
      !(finOpt + 2.0 * g.durPasoDias < UltimoDiaDelCalendario() + 1.0))
    falla("fechaFinOpt", textoFecha(finOpt),
          "el horizonte de optimización tiene " + real(pasosOpt) + " pasos de " + real(g.HorasDelPaso) +
              " horas, más de los que se pueden contar dentro del calendario");
  if (!(pasosSim + 2.0 <= std::numeric_limits<int32_t>::max()))
    falla("fechaFinSim", textoFecha(finSim),
          "el horizonte de simulación tiene " + real(pasosSim) + " pasos, más de los que se pueden contar");
  // The horizon may be in order and still be shorter than one step, for example 5 days with steps
  // of 168 hours.
  if (g.NPasosOpt() < 1)
    falla("fechaFinOpt", textoFecha(finOpt), "el horizonte de optimización no tiene ningún paso");
  if (uso == TUsoDeGlobs::Simulacion) {
    if (g.NCronicasSim < 1)
      falla("NCronicasSim", entero(g.NCronicasSim), "debe haber al menos una crónica para simular");
    if (g.NPasosSim() < 1)
      falla("fechaFinSim", textoFecha(finSim),
            "el horizonte de simulación no tiene ningún paso (fechaIniSim = " + textoFecha(iniSim) + ")");
  }
  if (uso != TUsoDeGlobs::Simulacion) return;
  // Steps before fechaGuardaSim are not written: at least the last one must be.
  if (g.fechaGuardaSim && g.fechaGuardaSim->dt != 0 &&
      !(g.fechaGuardaSim->dt <= iniSim + (g.NPasosSim() - 1) * g.durPasoDias))
    falla("fechaGuardaSim", textoFecha(g.fechaGuardaSim->dt),
          "la simulación no guardaría ningún paso (el último empieza el " +
              textoFecha(iniSim + (g.NPasosSim() - 1) * g.durPasoDias) + ")");
  // The simulation values the state it reaches with the optimisation's table at time point
  // NPasosSim + dPasosSimOpt + 1; the table's last one is NPasosOpt + 1.
  const int64_t ultimo = static_cast<int64_t>(g.NPasosSim()) + g.dPasosSimOpt;
  // With 52 simulation steps and an offset of 4, the optimisation needs at least 56 steps. The sum
  // is made in 64 bits because each term alone may be close to the 32-bit limit.
  if (ultimo > g.NPasosOpt())
    falla("fechaFinOpt", textoFecha(finOpt),
          "la optimización (" + entero(g.NPasosOpt()) + " pasos desde fechaIniOpt = " + textoFecha(iniOpt) +
              ") no cubre la simulación (" + entero(g.NPasosSim()) + " pasos desde el paso " +
              entero(int64_t{g.dPasosSimOpt} + 1) + ", hasta fechaFinSim = " + textoFecha(finSim) +
              "): se necesita NPasosSim + dPasosSimOpt <= NPasosOpt");
}

// ---------------------------------------------------------------------------------------------
// Seeds, alerts and events
// ---------------------------------------------------------------------------------------------

void TGlobs::SetSemillaActual(int32_t s) {
  // The value is recorded even when there is no pool of sources; with one, the pool is restarted
  // from it as well.
  semillaActual = s;
  if (madresUniformes) madresUniformes->Reiniciar(s);
}

void TGlobs::SetProcAlertas(TProcAlertas proc) {
  procAlertas = std::move(proc);
  // Looks at the member and not at the parameter, which has been moved from. Passing an empty
  // procedure thus turns the alerts off.
  alertasHabilitadas = static_cast<bool>(procAlertas);
}

void TGlobs::EscribirAlerta(const std::string& texto) const {
  // Both conditions are needed: the flag can silence an installed procedure, and calling an empty
  // one would throw.
  if (alertasHabilitadas && procAlertas) procAlertas(texto);
}

void TGlobs::LimpiarEventos() {
  eventos.DesuscribirTodos();
  procAlertas = nullptr;
  alertasHabilitadas = false;
}

// ---------------------------------------------------------------------------------------------
// Future-cost table
// ---------------------------------------------------------------------------------------------

void TGlobs::CompartirCF(std::shared_ptr<TAdminEstados> cf) { CF = std::move(cf); }

// Only this object's hold is dropped; the table lives on while another holder of the shared
// pointer, such as a copy that received it through CompartirCF, still has it.
void TGlobs::LiberarCF() { CF.reset(); }

// ---------------------------------------------------------------------------------------------
// Hourly profile
// ---------------------------------------------------------------------------------------------

void TGlobs::vaciarPerfilHorario() {
  posteDeHora.clear();
  demandaNetaHoraria.clear();
  horasDelPoste.clear();
  ordenDeHoras.clear();
  horasAcumuladas.clear();
  horaSorteadaDelPaso = 0;
  horaSorteadaDelPoste.clear();
}

// The profile is kept in whole hours and has at least one: a step of 10 minutes rounds to 0 and is
// raised to 1.
int32_t TGlobs::HorasDelPerfil() const { return std::max<int32_t>(1, redondearPar(HorasDelPaso)); }

// Prepares the hour tables from the block durations and must run before curves are added or hours
// assigned. Blocks of 5, 30, 91 and 42 hours give 168 profile hours and the accumulated limits 0,
// 5, 35, 126 and 168.
void TGlobs::CalcularHorasPorPoste() {
  const NReal H = validarDuraciones();
  const int32_t nHoras = std::max<int32_t>(1, redondearPar(H));
  const size_t P = durpos.size();
  demandaNetaHoraria.assign(static_cast<size_t>(nHoras), 0.0);
  ordenDeHoras.resize(static_cast<size_t>(nHoras));
  // Starts from chronological order; AsignarHorasAPostes rearranges it by demand when the blocks
  // are monotone.
  std::iota(ordenDeHoras.begin(), ordenDeHoras.end(), 0);
  // One element more than there are blocks: block j covers positions from element j up to, but not
  // including, element j + 1.
  horasAcumuladas.assign(P + 1, 0);
  horasDelPoste.assign(P, 0);
  int32_t suma = 0;
  for (size_t j = 0; j < P; ++j) {
    // Every block keeps at least one hour, so that its representative hour exists.
    const int32_t h = std::max<int32_t>(1, redondearPar(durpos[j]));
    horasDelPoste[j] = h;
    suma += h;
    horasAcumuladas[j + 1] = suma;
  }
  // Rounding each block and giving it at least one hour can exceed the step: four blocks of 0.25
  // hours ask for 4 whole hours in a step of 1. Accepting that would leave blocks without
  // positions in the profile.
  if (suma > nHoras)
    throw std::runtime_error("TGlobs.CalcularHorasPorPoste: las horas enteras de los postes (durpos) suman " +
                             std::to_string(suma) + " y superan las " + std::to_string(nHoras) +
                             " horas del paso");
  // Hours that the rounding leaves without a block belong to the last block.
  posteDeHora.assign(static_cast<size_t>(std::ceil(H)), static_cast<int32_t>(P) - 1);
  horaSorteadaDelPoste.assign(P, 0);
}

// The profile has to be cleared before the curves of another step are added, since
// AsignarHorasAPostes leaves it holding values, possibly sorted and no longer in order of hours.
void TGlobs::LimpiarDemandaNetaHoraria() { std::fill(demandaNetaHoraria.begin(), demandaNetaHoraria.end(), 0.0); }

namespace {
// A curve shorter than the profile is valid and touches only the first hours. A longer one would
// write beyond the end of the profile.
void verificarLargoCurva(const char* operacion, size_t largo, size_t perfil) {
  if (largo > perfil)
    throw std::length_error(std::string("TGlobs.") + operacion + ": la curva tiene " + std::to_string(largo) +
                            " horas y el perfil del paso " + std::to_string(perfil));
}
}  // namespace

void TGlobs::SumarADemandaNetaHoraria(const TDAofNReal& demanda) {
  // Checked before the first sum, so a refused curve leaves the profile as it was.
  verificarLargoCurva("SumarADemandaNetaHoraria", demanda.size(), demandaNetaHoraria.size());
  for (size_t i = 0; i < demanda.size(); ++i) demandaNetaHoraria[i] += demanda[i];
}

void TGlobs::RestarDeDemandaNetaHoraria(const TDAofNReal& demanda) {
  verificarLargoCurva("RestarDeDemandaNetaHoraria", demanda.size(), demandaNetaHoraria.size());
  for (size_t i = 0; i < demanda.size(); ++i) demandaNetaHoraria[i] -= demanda[i];
}

// Sorts the profile in place, records in ordenDeHoras which hour ended at each position, and hands
// consecutive positions to the blocks. Curves must be added before the call, because afterwards
// index k is a position and not an hour. The last result is kept and reused while its inputs
// repeat.
void TGlobs::AsignarHorasAPostes() {
  const size_t n = ordenDeHoras.size();
  TAsignacionDeHoras& u = ultimaAsignacionDeHoras;
  // Everything the result depends on is compared: the monotone flag, the hours of each block, the
  // table sizes and the demand itself. A new input to the assignment has to be added here and to
  // the saved record.
  if (u.valida && u.monotonos == PostesMonotonos && u.entrada.size() == demandaNetaHoraria.size() &&
      u.orden.size() == n && u.postes.size() == posteDeHora.size() && u.horasDelPoste == horasDelPoste &&
      // bit for bit, in one pass
      (u.entrada.empty() ||
       std::memcmp(u.entrada.data(), demandaNetaHoraria.data(), u.entrada.size() * sizeof(NReal)) == 0)) {
    // A reused result must leave the same traces as a computed one, so the sorted demand is
    // restored along with the order and the blocks.
    std::copy(u.ordenada.begin(), u.ordenada.end(), demandaNetaHoraria.begin());
    std::copy(u.orden.begin(), u.orden.end(), ordenDeHoras.begin());
    std::copy(u.postes.begin(), u.postes.end(), posteDeHora.begin());
    if (!horasAcumuladas.empty()) horasAcumuladas[0] = 0;
    return;
  }
  // The record is invalid while it is being rewritten; if an allocation throws halfway, the next
  // call computes again instead of using a half-filled record.
  u.valida = false;
  // Saved before sorting, because the comparison at the top is made against the demand as it
  // arrives.
  u.entrada.assign(demandaNetaHoraria.begin(), demandaNetaHoraria.end());
  std::iota(ordenDeHoras.begin(), ordenDeHoras.end(), 0);
  // Without monotone blocks the identity order stays, and the blocks take the hours
  // chronologically.
  if (PostesMonotonos && n > 0) QuickSortDescendenteConIndices(demandaNetaHoraria, ordenDeHoras);
  if (!horasAcumuladas.empty()) horasAcumuladas[0] = 0;
  size_t k = 0;
  const size_t P = horasDelPoste.size();
  // Demands of 10, 30 and 20 sort to 30, 20, 10 with order 1, 2, 0. With blocks of 1 and 2 hours,
  // hour 1 goes to block 0 and hours 2 and 0 to block 1, so posteDeHora becomes 1, 0, 1.
  for (size_t j = 0; j < P; ++j)
    for (int32_t h = 0; h < horasDelPoste[j] && k < n; ++h, ++k)
      posteDeHora[static_cast<size_t>(ordenDeHoras[k])] = static_cast<int32_t>(j);
  // Hours that the rounding leaves without a block belong to the last block.
  for (; k < n && P > 0; ++k) posteDeHora[static_cast<size_t>(ordenDeHoras[k])] = static_cast<int32_t>(P) - 1;
  u.ordenada.assign(demandaNetaHoraria.begin(), demandaNetaHoraria.end());
  u.orden.assign(ordenDeHoras.begin(), ordenDeHoras.end());
  u.postes.assign(posteDeHora.begin(), posteDeHora.end());
  u.horasDelPoste.assign(horasDelPoste.begin(), horasDelPoste.end());
  u.monotonos = PostesMonotonos;
  // Set last, once all the parts of the record are in place.
  u.valida = true;
}

// Draws one position for the whole step and then one inside each block. The number and order of
// the draws depend only on the blocks, so the same source state gives the same positions.
void TGlobs::SortearHorasRepresentativas() {
  const int32_t n = static_cast<int32_t>(ordenDeHoras.size());
  if (n == 0 || !madreUniforme) return;  // the profile was not prepared
  horaSorteadaDelPaso = madreUniforme->rndEntero(0, n - 1);
  int32_t a = 0;
  for (size_t j = 0; j < horasDelPoste.size(); ++j) {
    // Both ends are included. Blocks of 5, 30, 91 and 42 hours draw from 0 to 4, 5 to 34, 35 to
    // 125 and 126 to 167; these are positions along ordenDeHoras, where each block is a
    // consecutive run.
    const int32_t b = a + std::max<int32_t>(horasDelPoste[j], 1) - 1;
    horaSorteadaDelPoste[j] = madreUniforme->rndEntero(a, b);
    a = b + 1;
  }
}

// ---------------------------------------------------------------------------------------------
// Per-state-point tables
// ---------------------------------------------------------------------------------------------

void TGlobs::DimensionarBuffersDelPaso(int32_t nAuxReales, int32_t nAuxEnteros, int32_t nPuntos) {
  // A negative count is treated as zero, since converting it directly to size_t would ask for an
  // enormous table. Each table has one row per auxiliary variable and one column per state point.
  const size_t S = static_cast<size_t>(std::max<int32_t>(nPuntos, 0));
  const size_t nr = static_cast<size_t>(std::max<int32_t>(nAuxReales, 0));
  const size_t ne = static_cast<size_t>(std::max<int32_t>(nAuxEnteros, 0));
  auxRealesDelPasoSiguiente = std::make_shared<TMatOfNReal>(nr, TDAofNReal(S, 0.0));
  auxRealesDelPaso = std::make_shared<TMatOfNReal>(nr, TDAofNReal(S, 0.0));
  auxEnterosDelPasoSiguiente = std::make_shared<TMatOfNInt>(ne, TDAofNInt(S, 0));
  auxEnterosDelPaso = std::make_shared<TMatOfNInt>(ne, TDAofNInt(S, 0));
  buffersPropios = true;
}

// Both objects end up pointing to the same tables, so a write through one is seen by the other.
// The CAR tables are not included in the sharing.
void TGlobs::CompartirBuffersDelPaso(const TGlobs& maestro) {
  auxRealesDelPasoSiguiente = maestro.auxRealesDelPasoSiguiente;
  auxRealesDelPaso = maestro.auxRealesDelPaso;
  auxEnterosDelPasoSiguiente = maestro.auxEnterosDelPasoSiguiente;
  auxEnterosDelPaso = maestro.auxEnterosDelPaso;
  buffersPropios = false;
}

void TGlobs::DimensionarTablasCAR(int32_t nPuntos) {
  const size_t S = static_cast<size_t>(std::max<int32_t>(nPuntos, 0));
  const size_t nh = static_cast<size_t>(std::max<int32_t>(NDiscHistoCF, 0));
  // Each row holds NDiscHistoCF values for every draw, so 5 draws and 10 histogram values need 50
  // columns. The product is made in size_t, after the conversion, so it is not limited to 32 bits.
  const size_t nc = static_cast<size_t>(std::max<int32_t>(NCronicasOpt, 0)) * nh;
  costosDeSorteos = std::make_shared<TMatOfNReal>(S, TDAofNReal(nc, 0.0));
  histoCFDelPasoSiguiente = std::make_shared<TMatOfNReal>(S, TDAofNReal(nh, 0.0));
  histoCFDelPaso = std::make_shared<TMatOfNReal>(S, TDAofNReal(nh, 0.0));
}

void TGlobs::LiberarTablasCAR() {
  costosDeSorteos.reset();
  histoCFDelPasoSiguiente.reset();
  histoCFDelPaso.reset();
}

void TGlobs::liberarBuffers() {
  // A copy that shares the master's tables only drops its hold on them.
  auxRealesDelPasoSiguiente.reset();
  auxRealesDelPaso.reset();
  auxEnterosDelPasoSiguiente.reset();
  auxEnterosDelPaso.reset();
  LiberarTablasCAR();
  buffersPropios = false;
}

namespace {
// Zeroes columns desde to hasta, both included, in every row. The range is clipped to the row, and
// a table that was never sized is passed over.
template <class Fila>
void limpiarColumnas(std::vector<Fila>* tabla, int32_t desde, int32_t hasta) {
  if (tabla == nullptr) return;
  for (Fila& fila : *tabla) {
    // An empty row gives -1 here, so the loop does not run.
    const int32_t hi = std::min<int32_t>(hasta, static_cast<int32_t>(fila.size()) - 1);
    for (int32_t k = std::max<int32_t>(desde, 0); k <= hi; ++k) fila[static_cast<size_t>(k)] = 0;
  }
}
}  // namespace

// Touches only the tables of the current step; those of the next step hold results still to be
// read. An inverted range is taken as empty.
void TGlobs::LimpiarBuffersDelPaso(int32_t desde, int32_t hasta) {
  if (desde > hasta) return;
  limpiarColumnas(auxRealesDelPaso.get(), desde, hasta);
  limpiarColumnas(auxEnterosDelPaso.get(), desde, hasta);
}

// What was written for the current step becomes the next step's data, as a calculation going
// backwards in time needs. Only pointers are exchanged, so the new current tables still hold old
// values until they are cleaned or overwritten.
void TGlobs::RotarBuffersDelPaso() {
  // The swap affects this object's pointers alone. Copies that share the tables keep their former
  // pairing and have to rotate as well to stay in step.
  auxRealesDelPasoSiguiente.swap(auxRealesDelPaso);
  auxEnterosDelPasoSiguiente.swap(auxEnterosDelPaso);
  histoCFDelPasoSiguiente.swap(histoCFDelPaso);
}

// ---------------------------------------------------------------------------------------------

void uglobs_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    // The base unit is initialised before TGlobs is registered, and the once flag makes repeated
    // or simultaneous calls harmless.
    uCosaConNombre_Inicializar();
    RegistrarClase<TGlobs>("TGlobs");
  });
}
