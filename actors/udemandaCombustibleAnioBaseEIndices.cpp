/*
 * Represents a fuel demand at a node, which the linear program must serve or leave unserved at a
 * cost in failure steps. The derived class reads a base-year profile and, in InicioPaso, scales it
 * by the year's consumption into caudalHorario. PrepararPaso_ps then averages those hours by poste
 * into QBase and applies the random source to get QD. The LP methods use QD and costosFalla, so
 * they need that step's preparation first, and LeerSolucionLP turns the solution back into flows
 * and costs.
 */
#include "actors/udemandaCombustibleAnioBaseEIndices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <ostream>
#include <stdexcept>

#include "actors/uCombustible.h"
#include "actors/uDemandas.h"
#include "actors/udatoshorariosdetallados.h"
#include "actors/unodocombustible.h"
#include "model/uauxiliares.h"
#include "model/ubuscaarchivos.h"
#include "sources/uFuentesAleatorias.h"

namespace {

// The hours of a leap year, 366 * 24; a base-year file must hold at least this many.
constexpr int32_t kHorasAnioBase = 8784;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Fuel demand
// ---------------------------------------------------------------------------------------------

void TDemandaCombustible::Rec(Schema<TDemandaCombustible> s) {
  TActorUniNodalCombustible::Rec(s);
  using D = TDemandaCombustible;
  s.add("falla_profundidad", &D::falla_profundidad, {0});
  s.add("falla_costo", &D::falla_costo, {0});
  s.add("fuente", &D::fuente, {0});
  s.add("nombreBorne", &D::nombreBorne, {0});
  s.add("indiceCostoDeFalla", &D::indiceCostoDeFalla, {0});
  s.add("borneIndiceCostoDeFalla", &D::borneIndiceCostoDeFalla, {0});
  s.add("SumarCaudalHr", &D::SumarCaudalHr, {0}, "F");
}

void TDemandaCombustible::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TActorUniNodalCombustible::DespuesDeLeer(version, idHilo);
  // Spare costs are accepted, but each depth needs its own cost because PrepararPaso_ps indexes
  // falla_costo by the position of the depth.
  if (falla_costo.size() < falla_profundidad.size())
    throw std::runtime_error("TDemandaCombustible: demanda \"" + nombre + "\": falla_costo tiene " +
                             std::to_string(falla_costo.size()) + " valores y falla_profundidad " +
                             std::to_string(falla_profundidad.size()));
  // Depths are fractions of the demand, since FijarCotasLP multiplies them by QD.
  ExigirValoresEnRango(ClaseNombre(), "falla_profundidad", falla_profundidad, 0.0, 1.0);
  ExigirValoresEnRango(ClaseNombre(), "falla_costo", falla_costo, 0.0, kPrecioMaximo);
}

void TDemandaCombustible::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TActorUniNodalCombustible::PrepararMemoria(catalogo, globs_);
  const size_t np = static_cast<size_t>(std::max<int32_t>(globs->NPostes, 0));
  const size_t nf = falla_profundidad.size();
  QBase.assign(np, 0.0);
  QD.assign(np, 0.0);
  // QF and Costo get one row per failure step and one column per poste, the layout that the LP
  // columns follow too.
  costosFalla.assign(nf, 0.0);
  QF.assign(nf, TDAofNReal(np, 0.0));
  Costo.assign(nf, TDAofNReal(np, 0.0));
  caudalHorario.assign(static_cast<size_t>(HorasDeCurvaDelPaso(*globs)), 0.0);
  // A missing terminal raises here, before the run (never a negative index).
  idBorneFuente = fuente ? ResolverBorneDeActor(*fuente, nombreBorne, *this) : -1;
  // The -1 is not used as an index: PrepararPaso_ps looks at the terminal only when the matching
  // pointer is set.
  idBorneIndice = indiceCostoDeFalla ? ResolverBorneDeActor(*indiceCostoDeFalla, borneIndiceCostoDeFalla, *this) : -1;
}

void TDemandaCombustible::PubliVars() {
  TActorUniNodalCombustible::PubliVars();
  PublicarVariableVNR("QD", "[m3/s]", 6, 1, &QD, true, true);
  // The number of published variables comes from the sizes set in PrepararMemoria, so that must
  // run first.
  for (size_t j = 0; j < QF.size(); ++j)
    PublicarVariableVNR("QF" + std::to_string(j + 1), "[m3/s]", 6, 1, &QF[j], true, true);
  for (size_t j = 0; j < Costo.size(); ++j)
    PublicarVariableVNR("Costo" + std::to_string(j + 1), "[USD]", 8, 1, &Costo[j], true, true);
}

void TDemandaCombustible::PrepararPaso_ps() {
  const size_t np = QBase.size();
  std::fill(QBase.begin(), QBase.end(), 0.0);
  const TDAofNInt& poste = globs->posteDeHora;
  // Adds each hour's flow to its poste; the division by durpos below makes it a mean. Two hours
  // with flows 2 and 4 in a poste of durpos 2 give a QBase of 3. durpos must not be zero.
  for (size_t h = 0; h < caudalHorario.size() && h < poste.size(); ++h) {
    const auto k = static_cast<size_t>(poste[h]);
    // A negative poste becomes a huge size_t in the cast, so this one test skips hours with an
    // index out of range on either side.
    if (k < np) QBase[k] += caudalHorario[h];
  }
  for (size_t k = 0; k < np; ++k) QBase[k] /= globs->durpos[k];
  factorIndice = indiceCostoDeFalla ? indiceCostoDeFalla->bornera[static_cast<size_t>(idBorneIndice)] : 1.0;
  for (size_t j = 0; j < costosFalla.size(); ++j) costosFalla[j] = falla_costo[j] * factorIndice;
  // The source acts in one of two ways. With SumarCaudalHr its value is a flow added to every
  // poste, and multiplicador stays 1. Otherwise it is a relative change: -0.2 gives a factor of
  // 0.8, and anything below -1 is cut to 0 so that the demand does not turn negative.
  multiplicador = 1.0;
  if (fuente) {
    const NReal v = fuente->bornera[static_cast<size_t>(idBorneFuente)];
    if (SumarCaudalHr) {
      for (size_t k = 0; k < np; ++k) QD[k] = QBase[k] + v;
      return;
    }
    multiplicador = std::max(1.0 + v, 0.0);
  }
  for (size_t k = 0; k < np; ++k) QD[k] = QBase[k] * multiplicador;
}

// Takes a block of NF() * NPostes columns ordered by failure step and then by poste. With 3
// postes, the second step in the third poste is ivar + 1 * 3 + 2 = ivar + 5. No rows are reserved,
// because the demand enters the node's balance rows.
void TDemandaCombustible::ReservarIndicesLP(int32_t& ivar_, int32_t& /*ivae_*/, int32_t& /*ires_*/) {
  ivar = ivar_;
  ivar_ += NF() * globs->NPostes;
}

void TDemandaCombustible::CargarCoeficientesLP(TSimplex& spx) {
  const int32_t np = globs->NPostes, fila = iresNodoComb();
  const NReal e = CombustibleDelNodo().PCI_MW_Q;
  // The demand is a constant withdrawal in the node's balance for the poste. It is added to the
  // constant term rather than set, so contributions already there are kept.
  for (int32_t k = 0; k < np; ++k) spx.sumarElemento(fila + k, spx.nc, -QD[static_cast<size_t>(k)]);
  for (int32_t j = 0; j < NF(); ++j)
    for (int32_t k = 0; k < np; ++k) {
      const int32_t col = ivar + j * np + k;
      spx.ponerElemento(fila + k, col, 1.0);
      // The objective row takes the failure cost with a minus sign. The product must stay equal to
      // the one in LeerSolucionLP, or the reported cost would differ from the optimised one.
      spx.ponerElemento(spx.nf, col, -globs->durpos[static_cast<size_t>(k)] * e * costosFalla[static_cast<size_t>(j)]);
    }
}

// Limits each failure step to its share of the demand: a depth of 0.1 with a QD of 5 allows at
// most 0.5 of unserved flow. The bounds follow QD, so they change from step to step.
void TDemandaCombustible::FijarCotasLP(TSimplex& spx) {
  const int32_t np = globs->NPostes;
  for (int32_t j = 0; j < NF(); ++j)
    for (int32_t k = 0; k < np; ++k)
      spx.set_cotaSuperior(ivar + j * np + k,
                           falla_profundidad[static_cast<size_t>(j)] * QD[static_cast<size_t>(k)]);
}

void TDemandaCombustible::LeerSolucionLP(TSimplex& spx) {
  const int32_t np = globs->NPostes;
  const NReal e = CombustibleDelNodo().PCI_MW_Q;
  cdp = 0.0;
  // Q is the net flow into the node, so it starts at the full withdrawal and each failure step
  // reduces it. A QD of 5 with 0.5 unserved ends at -4.5.
  for (int32_t k = 0; k < np; ++k) Q[static_cast<size_t>(k)] = -QD[static_cast<size_t>(k)];
  for (int32_t j = 0; j < NF(); ++j) {
    const auto jj = static_cast<size_t>(j);
    for (int32_t k = 0; k < np; ++k) {
      const auto kk = static_cast<size_t>(k);
      QF[jj][kk] = spx.valorVariable(ivar + j * np + k);
      Costo[jj][kk] = QF[jj][kk] * globs->durpos[kk] * (e * costosFalla[jj]);
      cdp += Costo[jj][kk];
      Q[kk] += QF[jj][kk];
    }
  }
}

bool TDemandaCombustible::NombreColumnaLP(int32_t j, std::string& nombre_) const {
  if (globs == nullptr || !EnRango(j, ivar, NF() * globs->NPostes)) return false;
  // Undoes the column order of ReservarIndicesLP. With 3 postes an offset of 5 gives step 5 / 3 +
  // 1 = 2 and poste 5 % 3 + 1 = 3. Before PrepararMemoria there is no globs, and the method
  // answers false.
  const int32_t d = j - ivar, np = globs->NPostes;
  nombre_ = nombre + "Q_[m3/s]_F" + std::to_string(d / np + 1) + "_p" + std::to_string(d % np + 1);
  return true;
}

void TDemandaCombustible::VolcarDatosDelPaso(std::ostream& f, char separador) {
  TActorUniNodalCombustible::VolcarDatosDelPaso(f, separador);
  for (size_t k = 0; k < QD.size(); ++k)
    f << separador << "QD[" << (k + 1) << "]= " << NRealToStrFixed(QD[k], 10, 3) << '\n';
  f << '\n';
}

// ---------------------------------------------------------------------------------------------
// Base year and yearly consumption
// ---------------------------------------------------------------------------------------------

void TDemandaCombustibleAnioBaseEIndices::Rec(Schema<TDemandaCombustibleAnioBaseEIndices> s) {
  TDemandaCombustible::Rec(s);
  using D = TDemandaCombustibleAnioBaseEIndices;
  s.add("ArchiDatos", &D::ArchiDatos, {0});
  s.add("AnioIni", &D::AnioIni, {0}, "0");
  s.add("AnioFin", &D::AnioFin, {0}, "0");
  s.add("xMm3_anios", &D::xMm3_anios, {0});
}

void TDemandaCombustibleAnioBaseEIndices::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TDemandaCombustible::DespuesDeLeer(version, idHilo);
  // Loading here makes a missing or bad file stop the reading of the case; PrepararMemoria loads
  // it again.
  CargarAnioBase();
}

// Reads the header and the first 8784 values, checks them, and derives the profile and its two
// normalisers. The members are assigned only after every check has passed, so a refused file
// leaves the previous profile in place. Data beyond those hours is not read.
void TDemandaCombustibleAnioBaseEIndices::CargarAnioBase() {
  const std::string contexto = "Creando el actor " + NombreClase() + " " + nombre;
  if (!ArchiDatos || ArchiDatos->getArchi().empty() || !ArchiDatos->Localizar())
    throw ExceptionFileNotFound(ArchiDatos ? ArchiDatos->getArchi() : std::string(), contexto);
  const std::string archi = ArchiDatos->getArchi();
  std::ifstream f(archi, std::ios::binary);
  if (!f) throw ExceptionFileNotFound(archi, contexto);
  auto leer = [&f](NReal* destino, size_t n) {
    f.read(reinterpret_cast<char*>(destino), static_cast<std::streamsize>(n * sizeof(NReal)));
    return static_cast<size_t>(f.gcount()) == n * sizeof(NReal);
  };
  NReal cabecera[2] = {0.0, 0.0};
  TDAofNReal crudo(kHorasAnioBase, 0.0);
  if (!leer(cabecera, 2) || !leer(crudo.data(), crudo.size()))
    throw std::runtime_error("TDemandaCombustibleAnioBaseEIndices: demanda \"" + nombre + "\": el archivo " + archi +
                             " no tiene las " + std::to_string(kHorasAnioBase) + " horas del año base");
  // An infinite maximum leaves only the finite and non-negative tests in force. The sums below
  // rely on there being no negative values.
  ExigirValoresHorarios(crudo, 0, cabecera[0], true, std::numeric_limits<NReal>::infinity(), archi,
                        "TDemandaCombustibleAnioBaseEIndices: demanda \"" + nombre + "\"");
  NReal s365 = 0.0, s366 = 0.0;
  for (size_t h = 0; h < crudo.size(); ++h) {
    // A common year uses only the first 8760 hours of the profile, so it needs a sum of its own.
    if (h < 8760) s365 += crudo[h];
    s366 += crudo[h];
  }
  // Finite values can still overflow when added. As none is negative, s366 is at least s365 and
  // testing it covers both.
  if (!std::isfinite(s366))
    throw std::runtime_error("TDemandaCombustibleAnioBaseEIndices: demanda \"" + nombre + "\": el archivo " + archi +
                             " suma más que el mayor real en el año base");
  // Both sums are divisors below. The first 365 days may add up to zero even when the last day
  // does not.
  if (!(s365 > 0.0) || !(s366 > 0.0))
    throw std::runtime_error("TDemandaCombustibleAnioBaseEIndices: demanda \"" + nombre + "\": el archivo " + archi +
                             " suma cero en el año base");
  fechaPrimera = cabecera[0];
  // Together with xMm3_anios, the normalisers make the year's volume come out right. If every hour
  // holds 2, s365 is 17520; a consumption of 8.76 gives a factor of 8.76 * 1000000 / 17520 = 500,
  // hence 1000 m3 per hour and 8.76 million over 8760 hours. The division by 3600 below turns the
  // hourly volume into m3/s.
  normalizador365 = 1000000.0 / s365;
  normalizador366 = 1000000.0 / s366;
  perfil.resize(crudo.size());
  for (size_t h = 0; h < crudo.size(); ++h) perfil[h] = crudo[h] / 3600.0;
}

void TDemandaCombustibleAnioBaseEIndices::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  // The base class sets globs, which the checks below read, and sizes caudalHorario for
  // InicioPaso.
  TDemandaCombustible::PrepararMemoria(catalogo, globs_);
  CargarAnioBase();
  if (xMm3_anios.empty())
    throw std::runtime_error("TDemandaCombustibleAnioBaseEIndices: demanda \"" + nombre + "\": xMm3_anios está vacío");
  auto anioDe = [](const std::unique_ptr<TFecha>& f) { return f ? DecodificarFecha(f->dt).anio : 0; };
  // A negative AnioIni means that the years were not given, and those of the optimisation horizon
  // are used. anioDe returns 0 for an absent date.
  if (AnioIni < 0) {
    AnioIni = anioDe(globs->fechaIniOpt);
    AnioFin = anioDe(globs->fechaFinOpt);
  }
  const auto n = static_cast<int32_t>(xMm3_anios.size());
  // With fewer consumptions than years, the final year is pulled back: three values for 2020 to
  // 2025 leave AnioFin at 2022.
  if (n < AnioFin - AnioIni + 1) {
    AnioFin = AnioIni + n - 1;
    globs->EscribirAlerta("Ojo, revise el actor Demanda: " + nombre +
                          ". Fue transformado desde una versión anterior que no especificaba el año de inicio y de fin.");
  }
  const std::string pre = "ojo, La demanda (" + nombre;
  // These alerts do not stop the run, because FactorAnio clamps years outside the data.
  if (anioDe(globs->fechaIniSim) < AnioIni)
    globs->EscribirAlerta(pre + ") no cubre el inicio de la Simulación, se usará el primer año para cubrir el hueco.");
  if (anioDe(globs->fechaIniOpt) < AnioIni)
    globs->EscribirAlerta(pre + ") no cubre el inicio de la Optimización, se usará el primer año para cubrir el hueco.");
  if (AnioFin < anioDe(globs->fechaFinSim))
    globs->EscribirAlerta(pre + ") no cubre el final de la Simulación, se usará el último año para cubrir el hueco.");
  if (AnioFin < anioDe(globs->fechaFinOpt))
    globs->EscribirAlerta(pre + ") no cubre el final de la Optimización, se usará el último año para cubrir el hueco.");
}

// Years outside the data take the nearest end of xMm3_anios. With three values from 2020, 2018
// uses the first, 2021 the second and 2030 the third. The normaliser still follows the year asked
// for, not the year whose consumption is borrowed. xMm3_anios must not be empty, which
// PrepararMemoria ensures.
NReal TDemandaCombustibleAnioBaseEIndices::FactorAnio(int32_t y) const {
  const int32_t ultimo = static_cast<int32_t>(xMm3_anios.size()) - 1;
  const int32_t i = std::clamp(y - AnioIni, 0, std::max(ultimo, 0));
  return xMm3_anios[static_cast<size_t>(i)] * (EsAnioBisiesto(y) ? normalizador366 : normalizador365);
}

// Fills caudalHorario for the step and must run before PrepararPaso_ps, which averages it by
// poste.
void TDemandaCombustibleAnioBaseEIndices::InicioPaso() {
  const NReal t = globs->FechaInicioDelPaso->dt;
  const TCamposFecha c = DecodificarFecha(t);
  const NReal inicioAnio = EncodeDate(c.anio, 1, 1);
  const NReal factor = FactorAnio(c.anio);
  const auto nPerfil = static_cast<int32_t>(perfil.size());
  if (globs->SalaMinutal) {
    // In this mode a single value is written, interpolated between two hours of the profile: 10.25
    // hours into the year gives 0.75 of hour 10 plus 0.25 of hour 11. After the profile's last
    // hour the neighbour is its first.
    const NReal horas = (t - inicioAnio) * 24.0;
    const auto h = std::clamp(static_cast<int32_t>(std::floor(horas)), 0, nPerfil - 1);
    const NReal u = horas - h;
    const NReal siguiente = h + 1 < nPerfil ? perfil[static_cast<size_t>(h + 1)] : perfil[0];
    if (!caudalHorario.empty()) caudalHorario[0] = (siguiente * u + (1.0 - u) * perfil[static_cast<size_t>(h)]) * factor;
    return;
  }
  const int32_t ultima = EsAnioBisiesto(c.anio) ? 8783 : 8759;
  // The small addition keeps an hour that comes out as 4.9999999 from being floored to 4.
  const auto h0 = std::clamp(static_cast<int32_t>(std::floor((t - inicioAnio) * 24.0 + 1e-6)), 0, ultima);
  const auto n = static_cast<int32_t>(caudalHorario.size());
  const NReal factorSiguiente = FactorAnio(c.anio + 1);
  for (int32_t i = 0; i < n; ++i) {
    // In a common year with h0 at 8750, i = 12 gives h = 8762, which is past 8759 and so reads
    // hour 8762 - 8759 - 1 = 2 of the profile with the next year's factor.
    const int32_t h = h0 + i;
    // Hours past the year's end take the next year from its first hour, with its factor.
    const NReal v = h <= ultima ? perfil[static_cast<size_t>(h)] * factor
                                : perfil[static_cast<size_t>(std::min(h - ultima - 1, nPerfil - 1))] * factorSiguiente;
    caudalHorario[static_cast<size_t>(i)] = v;
  }
}

void udemandaCombustibleAnioBaseEIndices_Inicializar() {
  static std::once_flag una;
  // Later calls do nothing, so other units can call this freely. The nodal fuel actor unit is
  // initialised before the class is registered.
  std::call_once(una, [] {
    uActorNodalCombustible_Inicializar();
    RegistrarClase<TDemandaCombustibleAnioBaseEIndices>("TDemandaCombustibleAnioBaseEIndices");
  });
}
