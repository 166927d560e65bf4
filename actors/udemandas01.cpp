/*
 * Builds a demand's hourly power from dated sheets, each with one daily curve per type of day.
 * After reading, the sheet list is given its owner and sheet class; RegistrarFichas then hands the
 * updater the addresses of fichaActual and fichaSiguiente, which it keeps pointing at the right
 * sheets as the run advances. At each step start InicioPaso picks the curve for the day type from
 * both sheets and blends them by date into potenciaHorariaBase.
 */
#include "actors/udemandas01.h"

#include <algorithm>
#include <mutex>
#include <ostream>

#include "model/uauxiliares.h"

TFichaDemanda01::TFichaDemanda01(int32_t capa_, std::unique_ptr<TFecha> fecha_,
                                 std::unique_ptr<TPeriodicidad> periodicidad_, const TDAofNReal& habil,
                                 const TDAofNReal& medioFeriado, const TDAofNReal& feriado)
    : TFichaLPD(capa_, std::move(fecha_), std::move(periodicidad_)),
      PotDiaHabil(habil),
      PotDiaMedioFeriado(medioFeriado),
      PotDiaFeriado(feriado) {}

void TFichaDemanda01::Rec(Schema<TFichaDemanda01> s) {
  TFichaLPD::Rec(s);
  s.add("PotDiaHabil", &TFichaDemanda01::PotDiaHabil, {0});
  s.add("PotDiaMedioFeriado", &TFichaDemanda01::PotDiaMedioFeriado, {0});
  s.add("PotDiaFeriado", &TFichaDemanda01::PotDiaFeriado, {0});
}

void TFichaDemanda01::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::DespuesDeLeer(version, idHilo);
  const std::pair<const char*, const TDAofNReal*> curvas[] = {
      {"PotDiaHabil", &PotDiaHabil}, {"PotDiaMedioFeriado", &PotDiaMedioFeriado}, {"PotDiaFeriado", &PotDiaFeriado}};
  // InicioPaso indexes the curves by hour 0 to 23 without a bounds check, so a curve of another
  // length must be refused here. The key is paired with each curve so that the error can name it.
  for (const auto& [clave, c] : curvas)
    if (c->size() != 24)
      throw std::runtime_error(std::string("TFichaDemanda01: la curva ") + clave + " de la ficha del " +
                               fecha->AsStr() + " tiene " + std::to_string(c->size()) + " valores y debe tener 24");
}

std::string TFichaDemanda01::InfoAd() const {
  return "PotDíaHábil Media= " + NRealToStrGeneral(vpromedio(PotDiaHabil), 10) + " MW, " +
         "PotDíaMedioFeriado Media= " + NRealToStrGeneral(vpromedio(PotDiaMedioFeriado), 10) + " MW, " +
         "PotDíaFeriado Media= " + NRealToStrGeneral(vpromedio(PotDiaFeriado), 10) + " MW";
}

void TFichaDemanda01::EscribirFilaParametros(std::ostream& f) const {
  f << NRealToStrGeneral(vpromedio(PotDiaHabil), 10) << '\t' << NRealToStrGeneral(vpromedio(PotDiaMedioFeriado), 10)
    << '\t' << NRealToStrGeneral(vpromedio(PotDiaFeriado), 10);
}

const TDAofNReal& TFichaDemanda01::Curva(int tipoDeDia) const {
  switch (tipoDeDia) {
    case TIPODIA_SEMIFERIADO: return PotDiaMedioFeriado;
    case TIPODIA_FERIADO: return PotDiaFeriado;
    // Any type other than half-holiday or holiday gets the working-day curve.
    default: return PotDiaHabil;
  }
}

// ---------------------------------------------------------------------------------------------

TDemanda01::TDemanda01(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                       std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_, const TDAofNReal& falla_profundidad_,
                       const TDAofNReal& falla_costo_, std::unique_ptr<TFichasLPD> lpd_, TFuenteAleatoria* fuente_,
                       std::string nombreBorne_)
    : TDemanda(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_), nodo_, falla_profundidad_,
               falla_costo_, fuente_, std::move(nombreBorne_)) {
  lpd = std::move(lpd_);
  // A null list becomes an empty one, so later code can use lpd without testing it.
  if (!lpd) lpd = std::make_unique<TFichasLPD>(capa_, "lpd", this, typeid(TFichaDemanda01));
  lpd->propietario = this;
}

void TDemanda01::Rec(Schema<TDemanda01> s) {
  TDemanda::Rec(s);
  s.add("lpd", &TDemanda01::lpd, {0});
}

void TDemanda01::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TDemanda::DespuesDeLeer(version, idHilo);
  // The pointers refer to sheets of an earlier registration and stay null until RegistrarFichas
  // runs again.
  fichaActual = nullptr;
  fichaSiguiente = nullptr;
  if (!lpd) lpd = std::make_unique<TFichasLPD>(capa, "lpd", this, typeid(TFichaDemanda01));
  lpd->propietario = this;
  if (lpd->claseDeFicha == nullptr) lpd->claseDeFicha = &typeid(TFichaDemanda01);
}

void TDemanda01::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TDemanda::RegistrarFichas(catalogo);
  // Sheets are expanded before the list is registered. The updater receives the addresses of the
  // two members, so this object must stay at the same place in memory while it is registered.
  lpd->expandirFichas(catalogo, globs);
  lpd->RegistrarEnActualizador<TFichaDemanda01>(this, *globs->actualizadorFichas, &fichaActual, &fichaSiguiente);
}

NReal TDemanda01::PesoFichaSiguiente(NReal dt) const {
  if (fichaActual == nullptr || fichaSiguiente == nullptr || fichaSiguiente == fichaActual) return 0.0;
  const NReal d0 = fichaActual->fecha->dt, d1 = fichaSiguiente->fecha->dt;
  // Equal or reversed dates give weight 0, which also avoids a division by zero.
  if (!(d1 > d0)) return 0.0;
  // Linear in time: with sheets at days 100 and 110, day 103 gives 0.3. The result is not clamped,
  // so it lies in 0 to 1 only while dt is between the two dates.
  return (dt - d0) / (d1 - d0);
}

void TDemanda01::InicioPaso() {
  TDemanda::InicioPaso();
  if (fichaActual == nullptr) {
    // With no sheet in force the demand is zero; without this fill the values of the previous step
    // would remain.
    std::fill(potenciaHorariaBase.begin(), potenciaHorariaBase.end(), 0.0);
    return;
  }
  const TFecha& inicio = *globs->FechaInicioDelPaso;
  const NReal t = PesoFichaSiguiente(inicio.dt);
  // Day type and weight are taken once, at the step's start, and serve for all entries of the
  // step.
  const int tipo = inicio.TipoDeDia();
  const TDAofNReal& c = fichaActual->Curva(tipo);
  const TDAofNReal& s = (fichaSiguiente != nullptr ? fichaSiguiente : fichaActual)->Curva(tipo);
  int32_t h = inicio.horaDelDia();
  for (NReal& p : potenciaHorariaBase) {
    const auto hh = static_cast<size_t>(h);
    // With 100 MW in the current sheet, 120 MW in the next and t 0.3, the hour gets 106 MW. When
    // both sheets are the same, or t is 0, this is the current curve.
    p = c[hh] + (s[hh] - c[hh]) * t;
    h = (h + 1) % 24;
  }
}

NReal TDemanda01::PotenciaFirme() {
  // The test on PD avoids taking the maximum of an empty vector. Two operable units with block
  // demands of 80, 120 and 100 MW give 240 MW.
  return static_cast<NReal>(nUnidadesOperables(0)) * (PD.empty() ? 0.0 : vmax(PD));
}

void udemandas01_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uActorNodal_Inicializar();
    RegistrarClase<TDemanda01>("TDemanda01");
    RegistrarClase<TFichaDemanda01>("TFichaDemanda01");
  });
}
