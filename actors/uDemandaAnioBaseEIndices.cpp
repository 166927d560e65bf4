/*
 * Builds an hourly demand curve by scaling the 8784 stored hours of a base year so that a whole
 * year adds up to the energy given for it. The file is loaded once after reading and again when
 * memory is prepared, which also yields the two scale factors, one for 365-day years and one for
 * leap years. At each step start the calendar position picks the base hours and the year picks the
 * factor, and the result goes to potenciaHorariaBase. TDemanda then applies units, source and
 * blocks to that curve, so it has to be filled before the availability draw.
 */
#include "actors/uDemandaAnioBaseEIndices.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numeric>

#include "actors/udatoshorariosdetallados.h"
#include "actors/unodos.h"
#include "model/uauxiliares.h"
#include "model/ubuscaarchivos.h"

void TDemandaAnioBaseEIndices::Rec(Schema<TDemandaAnioBaseEIndices> s) {
  TDemanda::Rec(s);
  using D = TDemandaAnioBaseEIndices;
  s.add("ArchiDatos", &D::ArchiDatos, {0});
  // Current keys first: the default they get in older files comes before the older key's value.
  s.add("AnioIni", &D::AnioIni, {12}, "-1");
  s.add("AnioFin", &D::AnioFin, {12}, "-1");
  s.add("GWh_anios", &D::GWh_anios, {12}, "[0| ]");
  s.add("indices", &D::GWh_anios, {0, 12}, "[0| ]");
}

void TDemandaAnioBaseEIndices::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TDemanda::DespuesDeLeer(version, idHilo);
  if (!ArchiDatos || !ArchiDatos->Localizar())
    throw ExceptionFileNotFound(ArchiDatos ? ArchiDatos->archi : std::string(),
                                "Creando el actor " + NombreClase() + ", " + nombre);
  CargarAnioBase();
}

void TDemandaAnioBaseEIndices::CargarAnioBase() {
  TDatosHorariosDetallados r(ArchiDatos ? ArchiDatos->archi : std::string());
  base.assign(8784, 0.0);
  r.ReadBuff(base, r.fechaInicial);
  ExigirValoresHorarios(base, 0, r.fechaInicial, true, kMaxPotenciaHoraria, r.archivo, NombreClase() + ", " + nombre);
  inicioAnioBase = r.fechaInicial;
  NReal s365 = 0.0;
  for (size_t h = 0; h < 8760; ++h) s365 += base[h];
  // The leap-year sum adds the last 24 stored hours to the 8760 already summed.
  const NReal s366 = s365 + std::accumulate(base.begin() + 8760, base.end(), 0.0);
  // Both sums become divisors below, so both are checked; writing the test as !(suma > 0) also
  // catches NaN.
  for (const auto& [horas, suma] : {std::pair<int, NReal>{8760, s365}, std::pair<int, NReal>{8784, s366}})
    if (!(suma > 0))
      throw std::runtime_error(NombreClase() + ": el actor \"" + nombre + "\", ArchiDatos " + r.archivo +
                               ": la suma de las primeras " + std::to_string(horas) + " horas del año base es " +
                               NRealToStrGeneral(suma, 10) + ", tiene que ser > 0");
  // The 1000 turns GWh into MWh. With a flat base of 100 MW, s365 is 876000; an energy of 1752 GWh
  // gives a factor of 1752 * 1000 / 876000 = 2, so 200 MW in every hour.
  f365 = 1000.0 / s365;
  f366 = 1000.0 / s366;
}

void TDemandaAnioBaseEIndices::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TDemanda::PrepararMemoria(catalogo, globs_);
  CargarAnioBase();
  if (GWh_anios.empty())
    throw std::runtime_error(NombreClase() + ": el actor \"" + nombre +
                             "\": GWh_anios no tiene valores, tiene que tener al menos uno");
  const TGlobs& g = *globs;
  const auto n = static_cast<int32_t>(GWh_anios.size());
  // A negative first year marks a file without the year keys. The years are then taken from the
  // optimisation start: 2010 with 5 energies ends in 2014, or earlier if the optimisation does.
  // This must come before the coverage warnings, which compare against both years.
  if (AnioIni < 0) {
    AnioIni = g.fechaIniOpt->anio();
    AnioFin = std::min(g.fechaFinOpt->anio(), AnioIni + n - 1);
    g.EscribirAlerta("Ojo, revise el actor Demanda: " + nombre +
                     ". Fue transformado desde una versión anterior que no especificaba el año de inicio y de fin.");
  }
  const std::string d = "ojo, La demanda (" + nombre;
  if (g.fechaIniSim->anio() < AnioIni)
    g.EscribirAlerta(d + ") no cubre el inicio de la Simulación, se usará el primer año para cubrir el hueco.");
  if (g.fechaIniOpt->anio() < AnioIni)
    g.EscribirAlerta(d + ") no cubre el inicio de la Optimización, se usará el primer año para cubrir el hueco.");
  if (AnioFin < g.fechaFinSim->anio())
    g.EscribirAlerta(d + ") no cubre el final de la Simulación, se usará el último año para cubrir el hueco.");
  if (AnioFin < g.fechaFinOpt->anio())
    g.EscribirAlerta(d + ") no cubre el final de la Optimización, se usará el último año para cubrir el hueco.");
}

NReal TDemandaAnioBaseEIndices::FactorDelAnio(int32_t y) const {
  const auto n = static_cast<int32_t>(GWh_anios.size());
  // Years outside the list take its nearest end: with AnioIni 2010 and 3 energies, 2008 gives
  // index 0 and 2015 gives index 2. The upper limit follows the number of energies, not AnioFin.
  const int32_t k = std::clamp(y - AnioIni, 0, std::max(n - 1, 0));
  const NReal e = n > 0 ? GWh_anios[static_cast<size_t>(k)] : 0.0;
  return e * (EsAnioBisiesto(y) ? f366 : f365);
}

void TDemandaAnioBaseEIndices::InicioPaso() {
  TDemanda::InicioPaso();
  const TFecha& t0 = *globs->FechaInicioDelPaso;
  const int32_t y = t0.anio();
  const NReal fy = FactorDelAnio(y);
  const NReal horas = t0.DiasDesdeInicioDelAnio() * 24.0;
  if (globs->SalaMinutal) {
    // Minute-scale steps interpolate between two hours: at hour 10.25, k is 10 and f is 0.25,
    // giving 0.75 * base[10] + 0.25 * base[11]. After the last stored hour the neighbour is
    // base[0].
    const auto k = static_cast<size_t>(std::clamp<NReal>(std::trunc(horas), 0, 8783));
    const NReal f = horas - static_cast<NReal>(k);
    const NReal sig = k + 1 < base.size() ? base[k + 1] : base[0];
    if (!potenciaHorariaBase.empty()) potenciaHorariaBase[0] = ((1 - f) * base[k] + f * sig) * fy;
    return;
  }
  // Index of the last hour of this year; hours past it belong to the next year and take that
  // year's factor.
  const int32_t L = EsAnioBisiesto(y) ? 8783 : 8759;
  // The small tolerance keeps an hour stored as 47.9999999 from being truncated to 47.
  const int32_t h = std::clamp(static_cast<int32_t>(std::trunc(horas + 1e-6)), 0, L);
  const auto H = static_cast<int32_t>(potenciaHorariaBase.size());
  const NReal fy1 = FactorDelAnio(y + 1);
  for (int32_t i = 0; i < H; ++i) {
    const auto ii = static_cast<size_t>(i);
    if (h + i <= L)
      potenciaHorariaBase[ii] = base[static_cast<size_t>(h + i)] * fy;
    else
      potenciaHorariaBase[ii] = base[static_cast<size_t>(std::min(i - (L - h + 1), 8783))] * fy1;
  }
}

NReal TDemandaAnioBaseEIndices::PotenciaFirme() {
  // PD has no entries until memory is prepared; the result is then 0 and vmax is not called on an
  // empty array.
  return static_cast<NReal>(nUnidadesOperables(0)) * (PD.empty() ? 0.0 : vmax(PD));
}

void uDemandaAnioBaseEIndices_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uActorNodal_Inicializar();
    RegistrarClase<TDemandaAnioBaseEIndices>("TDemandaAnioBaseEIndices");
  });
}
