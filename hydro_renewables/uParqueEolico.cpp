/*
 * Turns the hourly wind of a source into generable power and offers it to the dispatch problem as
 * bounded columns. PrepararMemoria resolves the terminal and hands the source a function that
 * knows the farm's power buffer by address. Within a step the unit draw has to come first, because
 * ReservarIndicesLP decides from unidadesDisponibles whether columns exist, and conColumnas then
 * steers the loading, bounding, reading and naming of those columns. The block-power methods
 * belong to a base class that the sector-based wind farm shares.
 */
#include "hydro_renewables/uParqueEolico.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <ostream>
#include <stdexcept>

#include "actors/uDemandas.h"
#include "actors/unodos.h"
#include "model/uauxiliares.h"

// ---------------------------------------------------------------------------------------------
// The block-power pattern
// ---------------------------------------------------------------------------------------------

void TGeneradorPorPostes::ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) {
  // The decision is stored, so the later LP methods of the step agree with the columns reserved
  // here. The start indices are kept before ivar_ advances; ivae_ and ires_ stay as they came,
  // since the pattern adds no integer column and no row.
  conColumnas = unidadesDisponibles >= 1;
  ivar = ivar_;
  ivae = ivae_;
  ires = ires_;
  if (conColumnas) ivar_ += globs->NPostes;
}

void TGeneradorPorPostes::CargarCoeficientesLP(TSimplex& spx) {
  if (!conColumnas) return;
  const int32_t fila = iresNodo();
  // Each column enters its block's node balance with +1. No objective coefficient is written, so
  // the power costs nothing.
  for (int32_t k = 0; k < globs->NPostes; ++k) spx.ponerElemento(fila + k, ivar + k, 1.0);
}

void TGeneradorPorPostes::FijarCotasLP(TSimplex& spx) {
  if (!conColumnas) return;
  for (int32_t k = 0; k < globs->NPostes; ++k) {
    const NReal p = potenciaPorPoste[static_cast<size_t>(k)];
    // With 30 MW generable and cotaMaxima = 20 the bound is 20; the default 1e30 leaves the 30.
    // Power at or below the machine epsilon fixes the column instead of leaving a sliver of range.
    if (p > EpsilonMaquina)
      spx.set_cotaSuperior(ivar + k, std::min(p, cotaMaxima));
    else
      spx.set_valorFijo(ivar + k, 0.0);
  }
}

void TGeneradorPorPostes::LeerSolucionLP(TSimplex& spx) {
  cdp = 0.0;
  Ingreso_PorDisponibilidad = Ingreso_PorEnergia = 0.0;
  const size_t np = static_cast<size_t>(globs->NPostes);
  // Without columns ivar marks a position this plant did not reserve, so the solution must not be
  // read; the results are blanked to keep the previous step's values from surviving.
  if (!conColumnas) {
    std::fill(P.begin(), P.end(), 0.0);
    std::fill(Lambda_P.begin(), Lambda_P.end(), 0.0);
    std::fill(cv_Spot.begin(), cv_Spot.end(), CV_Indisponible());
    return;
  }
  for (size_t k = 0; k < np; ++k) {
    const NReal dur = globs->durpos[k];
    P[k] = spx.valorVariable(ivar + static_cast<int32_t>(k));
    // The reduced cost refers to one MW held through the whole block, so dividing by the hours
    // gives a value per MWh. For example, 200 over 10 h is 20, and with a node marginal cost of 50
    // cv_Spot becomes 30.
    Lambda_P[k] = spx.costoReducido(ivar + static_cast<int32_t>(k)) / dur;
    const NReal cmg = nodo && k < nodo->cmg.size() ? nodo->cmg[k] : 0.0;
    cv_Spot[k] = cmg - Lambda_P[k];
    // Availability is paid on the generable power before cotaMaxima cuts it, while the energy
    // payment below counts only the dispatched power.
    Ingreso_PorDisponibilidad += potenciaPorPoste[k] * dur * PagoPorEnergiaDisponible_USD_MWh;
    Ingreso_PorEnergia += P[k] * dur * PagoPorEnergiaEntregada_USD_MWh;
  }
}

bool TGeneradorPorPostes::NombreColumnaLP(int32_t j, std::string& s) const {
  if (!conColumnas || !EnRango(j, ivar, globs->NPostes)) return false;
  s = nombre + "_P[MW]" + std::to_string(j - ivar + 1);
  return true;
}

void TGeneradorPorPostes::verificarPasoDeSorteo(const TFuenteAleatoria& fuente, const char* prefijo,
                                                bool admitirPaso0) const {
  const int32_t d = fuente.durPasoDeSorteoEnHoras;
  // A draw step of 0 passes only if admitirPaso0 is set and the step lasts one hour within 1e-9;
  // with a 168-hour step it raises. A draw step of 1 passes for any step length.
  const bool pasoDeUnaHora = std::fabs(globs->HorasDelPaso - 1.0) < 1e-9;
  if (d == 1 || (admitirPaso0 && d == 0 && pasoDeUnaHora)) return;
  throw std::runtime_error(std::string(prefijo) + "El parque " + nombre + " está conectado a la fuente " +
                           fuente.nombre + " con paso de sorteo = " + std::to_string(d));
}

void TGeneradorPorPostes::fijarModoDeMuestreo(TFuenteAleatoria& fuente) {
  if (TFuenteAleatoria* esclava = fuente.EsclavizadorSubMuestreado(*globs); esclava != nullptr) {
    // This changes the slave source itself, not just this plant, so whoever else reads that slave
    // sees the setting too.
    esclava->resumirEnMaestra = false;
    promediarHoras = false;
  } else {
    promediarHoras = true;
  }
}

// ---------------------------------------------------------------------------------------------
// The wind farm
// ---------------------------------------------------------------------------------------------

TParqueEolico::TParqueEolico(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                             std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_, NReal fdisp_, NReal tRepHoras_,
                             TDAofNReal fSpeedUpMes_, NReal fPerdidasInterferencias_, std::unique_ptr<TFVectR> curva_,
                             TFuenteAleatoria* fuente_, std::string borne_)
    : TGeneradorPorPostes(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_), nodo_),
      fdisp(fdisp_),
      tRepHoras(tRepHoras_),
      fSpeedUpMes(std::move(fSpeedUpMes_)),
      fPerdidasInterferencias(fPerdidasInterferencias_),
      CurvaVP(std::move(curva_)),
      fuenteDeViento(fuente_),
      nombreBorne(std::move(borne_)) {
  // No reading hook runs for a farm built in code, so the multipliers are formed here. The count
  // of 12 is checked later, in PrepararMemoria.
  calcularMultiplicadores();
}

void TParqueEolico::Rec(Schema<TParqueEolico> s) {
  using W = TParqueEolico;
  // The intermediate class has no schema of its own, so its two payment fields are registered
  // here. A pair of versions is half open: {0, 7} covers files up to version 6 and {7} takes over
  // from there.
  TGeneradorPostizador::Rec(s);
  // Keys are found by name: the three layouts (before 7, 7 to 13, from 14) differ only in which
  // keys they hold.
  s.add("fdisp", &W::fdisp, {0}, "0.0");
  s.add("tRepHoras", &W::tRepHoras, {14}, "0.0");
  s.add("fSpeedUp", &W::fSpeedUp, {0, 7}, "0.0");
  s.add("fSpeedUpMes", &W::fSpeedUpMes, {7}, "[0| ]");
  s.add("fPerdidasInterferencias", &W::fPerdidasInterferencias, {0}, "0.0");
  s.add("CurvaVP", &W::CurvaVP, {0});
  s.add("fuenteDeViento", &W::fuenteDeViento, {0});
  s.add("nombreBorne", &W::nombreBorne, {0});
  // Current names first, so that their defaults do not overwrite what an older name read.
  s.add("PagoPorEnergiaDisponible_USD_MWh", &W::PagoPorEnergiaDisponible_USD_MWh, {103}, "0.0");
  s.add("PagoPorEnergiaEntregada_USD_MWh", &W::PagoPorEnergiaEntregada_USD_MWh, {103}, "0.0");
  s.add("pagoPorEnergia", &W::PagoPorEnergiaEntregada_USD_MWh, {36, 98}, "0.0");
  s.add("pagoPorPotenciaDisp", &W::PagoPorEnergiaDisponible_USD_MWh, {36, 98}, "0.0");
  s.add("PagoPorDisponibilidad_USD_MWh", &W::PagoPorEnergiaDisponible_USD_MWh, {98, 103}, "0.0");
  s.add("PagoPorEnergia_USD_MWh", &W::PagoPorEnergiaEntregada_USD_MWh, {98, 103}, "0.0");
}

void TParqueEolico::AntesDeLeer(int32_t version, int32_t idHilo) {
  TGeneradorPorPostes::AntesDeLeer(version, idHilo);
  // Files before version 36 hold no payment key under any name, so the fields must start from zero
  // here.
  PagoPorEnergiaDisponible_USD_MWh = PagoPorEnergiaEntregada_USD_MWh = 0.0;
}

void TParqueEolico::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TGeneradorPorPostes::DespuesDeLeer(version, idHilo);
  // The single factor is spread over the months before the size check, which an old file would
  // otherwise fail.
  if (version < 7) fSpeedUpMes.assign(12, fSpeedUp);
  if (version < 14) tRepHoras = 360;
  if (fSpeedUpMes.size() != 12)
    throw std::runtime_error("TParqueEolico: el parque \"" + nombre + "\" tiene fSpeedUpMes con " +
                             std::to_string(fSpeedUpMes.size()) + " valores, tiene que tener 12 (uno por mes)");
  calcularMultiplicadores();
  idBorne = -1;
}

void TParqueEolico::calcularMultiplicadores() {
  multiplicadores.assign(12, 0.0);
  // Interference 0.9 and a month factor of 1.1 give 0.99. The bound on size() lets the constructor
  // pass a short list without reading past its end; the months left over stay at 0.
  for (size_t m = 0; m < 12 && m < fSpeedUpMes.size(); ++m) multiplicadores[m] = fPerdidasInterferencias * fSpeedUpMes[m];
}

void TParqueEolico::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TGeneradorPorPostes::PrepararMemoria(catalogo, globs_);
  if (!fuenteDeViento)
    throw std::runtime_error("TParqueEolico: el parque \"" + nombre + "\" no tiene fuenteDeViento");
  if (!CurvaVP) throw std::runtime_error("TParqueEolico: el parque \"" + nombre + "\" no tiene CurvaVP");
  if (fSpeedUpMes.size() != 12)
    throw std::runtime_error("TParqueEolico: el parque \"" + nombre + "\" tiene fSpeedUpMes con " +
                             std::to_string(fSpeedUpMes.size()) + " valores, tiene que tener 12 (uno por mes)");
  TFuenteAleatoria& f = *fuenteDeViento;
  verificarPasoDeSorteo(f, "TParqueEolico, necesita una fuente aleatoria con paso de sorteo = 1h. ", true);
  // A missing terminal is an error here, never a -1 index later.
  idBorne = ResolverBorneDeActor(f, nombreBorne, *this);
  // The curve stays owned by the farm, and the function gets raw addresses of it, of the power
  // buffer and of the month and hour in globs. None of them may move or be replaced while the
  // source can still evaluate the function, whose ownership passes to the source on registration.
  auto fn = std::make_unique<TFf_xmult_conSelectorYBuffer>(capa, CurvaVP.get(), multiplicadores, 1.0, &globs->mes,
                                                           &potenciaHorariaPorUnidad, &globs->iHoraDelPaso);
  idFuncion = f.RegistrarFuncion(std::move(fn), nombreBorne, -1);
  fijarModoDeMuestreo(f);
}

void TGeneradorPorPostes::SortearUnidadesDelParque(bool sortear, NReal fdisp, NReal tRepHoras) {
  // Forced availability is tested first and so wins over sortear. In each branch
  // unidadesDisponibles is set before PostSorteoDisponibilidad runs.
  if (globs->ObligarDisponibilidad_1_Vigente) {
    unidadesDisponibles = nUnidadesOperables(0);
  } else if (sortear) {
    FijarParametrosDeFalla(fdisp, tRepHoras, 0);
    unidadesDisponibles = SortearUnidades();
  } else {
    unidadesDisponibles = nUnidadesOperables(0);
  }
  nMaqsDisponibles = static_cast<NInt>(unidadesDisponibles);
  PostSorteoDisponibilidad(sortear);
}

void TParqueEolico::SortearDisponibilidad(bool sortear) { SortearUnidadesDelParque(sortear, fdisp, tRepHoras); }

void TParqueEolico::PrepararPaso_ps() {
  TGeneradorPorPostes::PrepararPaso_ps();
  const size_t m = static_cast<size_t>(std::clamp(globs->mes, 1, 12) - 1);
  const TFuenteAleatoria& f = *fuenteDeViento;
  const NReal v = idBorne >= 0 && static_cast<size_t>(idBorne) < f.bornera.size() ? f.bornera[static_cast<size_t>(idBorne)] : 0.0;
  // Serves the results only: the interference factor is left out, so 8 m/s with a month factor of
  // 1.1 shows 8.8 even when the curve is entered with less. An unresolved terminal reads as 0.
  VVel = v * fSpeedUpMes[m];
}

void TParqueEolico::PubliVars() {
  TGeneradorPorPostes::PubliVars();
  PublicarVariableVNR("PotenciaGenerable", "[MW]", 6, 2, &potenciaPorPoste, true, true);
  PublicarVariableNR("VVel", "[m/s]", 6, 2, &VVel, true);
  PublicarVariableNI("NMaqsDisponibles", "-", &nMaqsDisponibles, true);
  PublicarVariableNR("CostoDirectoDelPaso", "[USD]", 12, 2, &cdp, true);
}

void TParqueEolico::VolcarDatosDelPaso(std::ostream& f, char sep) {
  TGeneradorPorPostes::VolcarDatosDelPaso(f, sep);
  f << sep << "VVel[m/s]= " << NRealToStrFixed(VVel, 10, 3) << "\n";
  // Blocks count from 0 here but from 1 in the LP column names.
  for (size_t k = 0; k < potenciaPorPoste.size(); ++k)
    f << sep << "PPA[" << k << "][MW]: " << NRealToStrFixed(potenciaPorPoste[k], 10, 3) << "\n";
  f << "\n" << sep << "NMaquinasDisponibles= " << nMaqsDisponibles << "\n\n";
}

void uParqueEolico_Inicializar() {
  static std::once_flag una;
  // If a registration throws, the flag stays unset and the next call tries again.
  std::call_once(una, [] {
    uGeneradores_Inicializar();
    uFuncionesReales_Inicializar();
    RegistrarClase<TParqueEolico>("TParqueEolico");
  });
}
