/*
 * Reads, writes and checks the forecast scenarios of a source, and maps a date to the bias and
 * noise-factor entries that apply to it. Reading refuses cone sizes out of range and probabilities
 * that do not add up to 1. FijarDuraciones must then run with the step length: it goes from the
 * set to its scenarios and their forecasts, turning step counts into days and linking each
 * forecast to its scenario. Until that link exists IndicesEnCono finds nothing. GetEscenarioPorP
 * picks a scenario from a number in [0, 1].
 */
#include "sources/upronostico.h"

#include <cmath>
#include <mutex>
#include <stdexcept>

#include "model/uauxiliares.h"

namespace {
constexpr NReal kToleranciaProbabilidades = 1e-4;
constexpr NReal kUnMinuto = 1.0 / 1440.0;
}  // namespace

TPronostico::TPronostico(int32_t capa_, int32_t NPCC_, int32_t NPLC_, int32_t NPSA_, int32_t NPAC_,
                         std::string url_get_, std::string nombre_get_)
    : TCosa(capa_), guia_pe(0.5), NPCC(NPCC_), NPLC(NPLC_), NPSA(NPSA_), NPAC(NPAC_), url_get(std::move(url_get_)),
      nombre_get(std::move(nombre_get_)) {}

// The keys are the names used in the text files. A pair of numbers is a range of file versions
// whose end is excluded, so Serie belongs to versions 133 to 142; a lone number has no end.
void TPronostico::Rec(Schema<TPronostico> s) {
  TCosa::Rec(s);
  s.add("Serie", &TPronostico::serie, {133, 143});
  s.add("p", &TPronostico::aux_p, {133, 143}, "0.0");
  s.add("nretardos", &TPronostico::aux_nretardos, {0, 143}, "0");
  s.add("guia", &TPronostico::guia, {0});
  s.add("guia_eg", &TPronostico::guia_eg, {82, 143});
  s.add("guia_pe", &TPronostico::guia_pe, {0, 143}, "0.0");
  s.add("NPCC", &TPronostico::NPCC, {0}, "0");
  s.add("NPLC", &TPronostico::NPLC, {0}, "0");
  s.add("NPSA", &TPronostico::NPSA, {0}, "0");
  s.add("NPAC", &TPronostico::NPAC, {0}, "0");
  s.add("sesgo", &TPronostico::sesgo, {0});
  s.add("factor", &TPronostico::factor, {0});
  s.add("fechaIniSesgo", &TPronostico::aux_fechaIniSesgo, {0, 143});
  s.add("rangoFechaSesgo", &TPronostico::duracionSesgo, {0, 143}, "0.0");
  s.add("fechaIniCono", &TPronostico::fechaIniConoLegado, {164, 166}, "0");
  s.add("AperturaInicial_pu", &TPronostico::AperturaInicial_pu, {164}, "0.0");
  s.add("url_get", &TPronostico::url_get, {126});
  s.add("nombre_get", &TPronostico::nombre_get, {126});
}

// The constructor may have filled both names, and files before version 126 lack their keys;
// clearing them first keeps old values from surviving such a read.
void TPronostico::AntesDeLeer(int32_t version, int32_t idHilo) {
  TCosa::AntesDeLeer(version, idHilo);
  url_get.clear();
  nombre_get.clear();
  aux_fechaIniSesgo.reset();
}

void TPronostico::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TCosa::DespuesDeLeer(version, idHilo);
  // Files before version 82 have no guia_eg, so it gets one zero per entry of guia.
  if (version < 82) guia_eg.assign(guia.size(), 0.0);
  // The cone's steps size its arrays: refused before any of them is taken.
  for (const auto& [clave, n] : {std::pair{"NPCC", NPCC}, std::pair{"NPLC", NPLC}, std::pair{"NPSA", NPSA},
                                 std::pair{"NPAC", NPAC}})
    ExigirValorEnRango("TPronostico", clave, n, 0, kMaxPasosDelPronostico);
  // The legacy values are discarded.
  aux_p = 0.0;
  aux_nretardos = 0;
  aux_fechaIniSesgo.reset();
}

// Overwrites the duration an old file gave under rangoFechaSesgo. With NPCC = 12, NPLC = 36 and h
// = 1, sesgo covers 48 / 24 = 2 days.
void TPronostico::FijarDuraciones(NReal h) {
  duracionSesgo = static_cast<NReal>(NPCC + NPLC) * h / 24.0;
  duracionFactor = static_cast<NReal>(NPSA + NPAC) * h / 24.0;
}

// The added minute keeps a date rounded slightly below a step boundary in the step that starts
// there. With duracionSesgo = 1 and four entries, a date half a day into the cone gives 0.5007 * 4
// = 2.003, entry 2. A zero duration fails the test against a, so it is never a divisor.
bool TPronostico::IndicesEnCono(NReal fecha, int32_t& kSesgo, int32_t& kFactor) const {
  kSesgo = -1;
  kFactor = -1;
  if (escenarioPropietario == nullptr) return false;
  const NReal a = fecha - escenarioPropietario->fechaIniCono->dt + kUnMinuto;
  // Below a microsecond counts as the cone's start minus the minute of tolerance.
  if (a <= 1e-9) return false;
  // An empty array has no entry to read: it does not apply.
  if (a < duracionSesgo && !sesgo.empty())
    kSesgo = static_cast<int32_t>(std::trunc(a / duracionSesgo * static_cast<NReal>(sesgo.size())));
  if (a < duracionFactor && !factor.empty())
    kFactor = static_cast<int32_t>(std::trunc(a / duracionFactor * static_cast<NReal>(factor.size())));
  return kSesgo >= 0 || kFactor >= 0;
}

// ---------------------------------------------------------------------------------------------

void TPronosticos::Create_ReadFromText(TArchiTexto& f) {
  const int32_t v = f.version;
  // Before version 143 the file holds no probability and the scenario counts as certain; up to 163
  // it is a percentage, so P = 25 becomes 0.25.
  if (v < 143) {
    Probabilidad = 1.0;
  } else if (v < 164) {
    NReal p = 0.0;
    f.ReadNReal("P", p);
    Probabilidad = p / 100.0;
  } else {
    f.ReadNReal("Probabilidad", Probabilidad);
  }
  if (v >= 166) {
    f.ReadFecha("fechaIniCono", fechaIniCono);
  }
  // IndicesEnCono dereferences this date without a test, so it must not stay null.
  if (!fechaIniCono || v < 166) fechaIniCono = std::make_unique<TFecha>();
  TListaDeCosas::Create_ReadFromText(f);
}

void TPronosticos::WriteToText(TArchiTexto& f) const {
  f.WriteNReal("Probabilidad", Probabilidad);
  f.WriteFecha("fechaIniCono", fechaIniCono.get());
  TListaDeCosas::WriteToText(f);
}

void TPronosticos::FijarDuraciones(NReal h) {
  for (int32_t i = 0; i < Count(); ++i) {
    TPronostico* p = Pronostico(i);
    p->FijarDuraciones(h);
    p->escenarioPropietario = this;
  }
}

// ---------------------------------------------------------------------------------------------

void TEscenarioDePronosticos::Create_ReadFromText(TArchiTexto& f) {
  TListaDeCosas::Create_ReadFromText(f);
  ValidarProbabilidades();
}

// The sum is not checked here, since it is short of 1 until the last scenario is in;
// FijarDuraciones checks it later.
void TEscenarioDePronosticos::Agregar(std::unique_ptr<TPronosticos> pronosticos, NReal probabilidad) {
  pronosticos->Probabilidad = probabilidad;
  Add(std::move(pronosticos));
}

// The negated comparisons make a NaN fail too. Three scenarios of 0.33335 add up to 1.00005 and
// pass; three of 0.333 give 0.999 and are refused.
void TEscenarioDePronosticos::ValidarProbabilidades() const {
  if (Count() == 0) return;
  NReal suma = 0.0;
  for (int32_t i = 0; i < Count(); ++i) {
    const NReal p = Escenario(i)->Probabilidad;
    if (!(p >= 0.0))
      throw std::runtime_error("TEscenarioDePronosticos: la probabilidad del escenario " + std::to_string(i + 1) +
                               " es negativa: " + NRealToStrGeneral(p, 10));
    suma += p;
  }
  if (!(std::abs(suma - 1.0) <= kToleranciaProbabilidades))
    throw std::runtime_error("TEscenarioDePronosticos: las probabilidades de los escenarios deben sumar 1 y suman " +
                             NRealToStrGeneral(suma, 10));
}

void TEscenarioDePronosticos::FijarDuraciones(NReal h) {
  ValidarProbabilidades();
  for (int32_t i = 0; i < Count(); ++i) Escenario(i)->FijarDuraciones(h);
}

// With probabilities 0.2, 0.5 and 0.3, xP = 0.2 gives the first scenario and xP = 0.6 the second,
// where the running sum reaches 0.7.
TPronosticos* TEscenarioDePronosticos::GetEscenarioPorP(NReal xP) const {
  if (!(xP >= 0.0 && xP <= 1.0))
    throw std::runtime_error("TEscenarioDePronosticos.GetEscenarioPorP: 0<=xP<=1, xP=" + NRealToStrGeneral(xP, 3));
  if (Count() == 0) throw std::runtime_error("TEscenarioDePronosticos.GetEscenarioPorP: no hay escenarios");
  NReal suma = 0.0;
  for (int32_t i = 0; i < Count(); ++i) {
    suma += Escenario(i)->Probabilidad;
    if (xP <= suma) return Escenario(i);
  }
  return Escenario(Count() - 1);  // a sum short of xP by rounding
}

void upronostico_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    ucosa_Inicializar();
    RegistrarClase<TPronostico>("TPronostico");
    RegistrarClase<TPronosticos>("TPronosticos");
    RegistrarClase<TEscenarioDePronosticos>("TEscenarioDePronosticos");
  });
}
