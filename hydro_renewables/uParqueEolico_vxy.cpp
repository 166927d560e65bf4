/*
 * Models a wind farm whose loss factor and power curve depend on the direction of the wind. Sector
 * curves are separate named members for the sake of the file keys, and tables of member pointers
 * let the code walk them by index. DespuesDeLeer brings the older file layouts to one curve per
 * sector, and PrepararMemoria then checks the set and registers a two-terminal function with the
 * source. The unit draw and the LP columns come from TGeneradorPorPostes; only the availability
 * income is computed differently.
 */
#include "hydro_renewables/uParqueEolico_vxy.h"

#include <mutex>
#include <ostream>
#include <stdexcept>

#include "actors/uDemandas.h"
#include "model/uauxiliares.h"

// These strings also build the file keys in Rec and the error text in PrepararMemoria, so changing
// one changes which key is read.
const std::array<const char*, TParqueEolico_vxy::kSectores> TParqueEolico_vxy::kNombresSectores = {
    "N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE", "S", "SSO", "SO", "OSO", "O", "ONO", "NO", "NNO"};

using W = TParqueEolico_vxy;
// Must keep the order of kNombresSectores, because Rec pairs key and member by index: index 4
// joins "E" with CurvaVP_E. A swap would load curves into the wrong sectors without any error.
const std::array<W::TCurvaMiembro, W::kSectores> W::kCurvas = {
    &W::CurvaVP_N,  &W::CurvaVP_NNE, &W::CurvaVP_NE, &W::CurvaVP_ENE, &W::CurvaVP_E,  &W::CurvaVP_ESE,
    &W::CurvaVP_SE, &W::CurvaVP_SSE, &W::CurvaVP_S,  &W::CurvaVP_SSO, &W::CurvaVP_SO, &W::CurvaVP_OSO,
    &W::CurvaVP_O,  &W::CurvaVP_ONO, &W::CurvaVP_NO, &W::CurvaVP_NNO};
// Landing places for version 40 only. Its keys follow another order, so reading them straight into
// the named curves would put them under the wrong sector.
const std::array<W::TCurvaMiembro, W::kSectores> W::kCurvasV40 = {
    &W::v40_0, &W::v40_1, &W::v40_2,  &W::v40_3,  &W::v40_4,  &W::v40_5,  &W::v40_6,  &W::v40_7,
    &W::v40_8, &W::v40_9, &W::v40_10, &W::v40_11, &W::v40_12, &W::v40_13, &W::v40_14, &W::v40_15};

namespace {

// Keys of the sector curves in files of version 40 (sectors 0 to 15 in this order).
const char* const kClavesV40[TParqueEolico_vxy::kSectores] = {
    "CurvaVP_N", "CurvaVP_NNE", "CurvaVP_NE", "CurvaVP_ENE", "CurvaVP_ESE", "CurvaVP_SE", "CurvaVP_SSE", "CurvaVP_S",
    "CurvaVP_SSO", "CurvaVP_SO", "CurvaVP_OSO", "CurvaVP_O", "CurvaVP_ONO", "CurvaVP_NO", "CurvaVP_NNO", "CurvaVP_N"};

// Clonar returns the base type, so the pointer is cast back to the curve type; release() passes
// ownership over without a second owner. The arguments nullptr and 0 are passed through to Clonar.
std::unique_ptr<TFVectR> copia(const TFVectR& c) {
  std::unique_ptr<TCosa> x = c.Clonar(nullptr, 0);
  return std::unique_ptr<TFVectR>(static_cast<TFVectR*>(x.release()));
}

}  // namespace

TParqueEolico_vxy::TParqueEolico_vxy(int32_t capa_, std::string nombre_, const TFecha* nacimiento_,
                                     const TFecha* muerte_, std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_,
                                     NReal fdisp_, NReal tRepHoras_, TDAofNReal fPerdidas_, NReal fMultV_,
                                     std::array<std::unique_ptr<TFVectR>, kSectores> curvas_, TFuenteAleatoria* fuente_,
                                     std::string borne_vx_, std::string borne_vy_)
    : TGeneradorPorPostes(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_), nodo_),
      fdisp(fdisp_),
      tRepHoras(tRepHoras_),
      fPerdidasAerodinamicas(std::move(fPerdidas_)),
      fMultV(fMultV_),
      fuenteDeViento(fuente_),
      nombreBorne_vx(std::move(borne_vx_)),
      nombreBorne_vy(std::move(borne_vy_)) {
  // The curves move into the named members through curva(k). Null curves and a wrong number of
  // loss factors are accepted here and refused in PrepararMemoria.
  for (int32_t k = 0; k < kSectores; ++k) curva(k) = std::move(curvas_[static_cast<size_t>(k)]);
}

void TParqueEolico_vxy::Rec(Schema<TParqueEolico_vxy> s) {
  using W = TParqueEolico_vxy;
  // The version ranges are half open, so {0, 40}, {40, 41} and {41} never overlap and a file fills
  // just one of the three curve layouts.
  TGeneradorPostizador::Rec(s);
  s.add("fdisp", &W::fdisp, {0}, "0.0");
  s.add("tRepHoras", &W::tRepHoras, {0}, "0.0");
  s.add("fPerdidasAerodinamicas", &W::fPerdidasAerodinamicas, {0}, "[0| ]");
  s.add("fMultV", &W::fMultV, {39}, "1.0");
  s.add("CurvaVP", &W::CurvaVP, {0, 40});
  // Version 40: 16 keys in their own order (CurvaVP_N first and last, no CurvaVP_E).
  for (int32_t k = 0; k < kSectores; ++k) s.add(kClavesV40[k], kCurvasV40[static_cast<size_t>(k)], {40, 41});
  for (int32_t k = 0; k < kSectores; ++k)
    s.add(std::string("CurvaVP_") + kNombresSectores[static_cast<size_t>(k)], kCurvas[static_cast<size_t>(k)], {41});
  s.add("fuenteDeViento", &W::fuenteDeViento, {0});
  s.add("nombreBorne_vx", &W::nombreBorne_vx, {0});
  s.add("nombreBorne_vy", &W::nombreBorne_vy, {0});
  // Current names first, so that their defaults do not overwrite what an older name read.
  s.add("PagoPorEnergiaDisponible_USD_MWh", &W::PagoPorEnergiaDisponible_USD_MWh, {103}, "0.0");
  s.add("PagoPorEnergiaEntregada_USD_MWh", &W::PagoPorEnergiaEntregada_USD_MWh, {103}, "0.0");
  s.add("pagoPorEnergia", &W::PagoPorEnergiaEntregada_USD_MWh, {0, 98}, "0.0");
  s.add("PagoPorDisponibilidad_USD_MWh", &W::PagoPorEnergiaDisponible_USD_MWh, {98, 103}, "0.0");
  s.add("PagoPorEnergia_USD_MWh", &W::PagoPorEnergiaEntregada_USD_MWh, {98, 103}, "0.0");
}

void TParqueEolico_vxy::AntesDeLeer(int32_t version, int32_t idHilo) {
  TGeneradorPorPostes::AntesDeLeer(version, idHilo);
  // The payment keys depend on the version, so both fields start from zero whatever the object
  // held before.
  PagoPorEnergiaDisponible_USD_MWh = PagoPorEnergiaEntregada_USD_MWh = 0.0;
}

void TParqueEolico_vxy::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TGeneradorPorPostes::DespuesDeLeer(version, idHilo);
  if (version < 40) {
    // Every sector needs a copy of its own, since each member owns its curve. A missing single
    // curve leaves all sectors null, which PrepararMemoria reports.
    for (int32_t k = 0; k < kSectores; ++k) curva(k) = CurvaVP ? copia(*CurvaVP) : nullptr;
    CurvaVP.reset();
  } else if (version < 41) {
    // Place k of the version 40 list becomes sector k: the fifth key, CurvaVP_ESE, lands in v40_4
    // and from there in sector 4, the member CurvaVP_E. From version 41 on the curves are already
    // in place.
    for (int32_t k = 0; k < kSectores; ++k) curva(k) = std::move(this->*kCurvasV40[static_cast<size_t>(k)]);
  }
  verificarSectores();
  // The value -1 also tells PrepararMemoria that the function is still to be registered.
  idBorne_vx = idBorne_vy = -1;
}

void TParqueEolico_vxy::verificarSectores() const {
  // Another count would pick sectors past the 16 curves.
  if (fPerdidasAerodinamicas.size() != static_cast<size_t>(kSectores))
    throw std::runtime_error("TParqueEolico_vxy: el parque \"" + nombre + "\" tiene fPerdidasAerodinamicas con " +
                             std::to_string(fPerdidasAerodinamicas.size()) +
                             " valores, tiene que tener 16 (uno por sector)");
}

void TParqueEolico_vxy::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TGeneradorPorPostes::PrepararMemoria(catalogo, globs_);
  if (!fuenteDeViento)
    throw std::runtime_error("TParqueEolico_vxy: el parque \"" + nombre + "\" no tiene fuenteDeViento");
  // Repeated here because a farm built by the constructor never passed through DespuesDeLeer.
  verificarSectores();
  for (int32_t k = 0; k < kSectores; ++k)
    if (!curva(k))
      throw std::runtime_error("TParqueEolico_vxy: el parque \"" + nombre + "\" no tiene CurvaVP_" +
                               kNombresSectores[static_cast<size_t>(k)]);
  TFuenteAleatoria& f = *fuenteDeViento;
  verificarPasoDeSorteo(f, "TParqueEolico, necesita una fuente aleatoria con paso de sorteo = 1h. ", true);
  // Guards against registering a second function when memory is prepared again. The multipliers
  // are formed inside the guard too, so later changes to the loss factors or fMultV do not reach
  // them.
  if (idBorne_vx < 0) {
    // Missing terminals are an error here, never a -1 index later.
    idBorne_vx = ResolverBorneDeActor(f, nombreBorne_vx, *this);
    idBorne_vy = ResolverBorneDeActor(f, nombreBorne_vy, *this);
    multiplicadores.assign(static_cast<size_t>(kSectores), 0.0);
    punterosCurvas.assign(static_cast<size_t>(kSectores), nullptr);
    for (int32_t k = 0; k < kSectores; ++k) {
      // A sector loss factor of 0.95 with fMultV = 1.02 gives 0.969.
      multiplicadores[static_cast<size_t>(k)] = fPerdidasAerodinamicas[static_cast<size_t>(k)] * fMultV;
      // Borrowed pointers: the sectors keep ownership, so replacing a curve after this point would
      // leave a dangling entry.
      punterosCurvas[static_cast<size_t>(k)] = curva(k).get();
    }
    // The function receives the address of punterosCurvas, not the curves, so the vector has to
    // live as long as the function may be evaluated.
    auto fn = std::make_unique<TFf_xmult_ConSelectorYBuffer_vxy>(capa, &punterosCurvas, multiplicadores, 1.0,
                                                                 &globs->mes, &potenciaHorariaPorUnidad,
                                                                 &globs->iHoraDelPaso);
    idFuncion = f.RegistrarFuncionBiBorne(std::move(fn), nombreBorne_vx, nombreBorne_vy, -1);
  }
  // Stays outside the guard, so the sampling mode is set anew on each preparation.
  fijarModoDeMuestreo(f);
}

void TParqueEolico_vxy::SortearDisponibilidad(bool sortear) { SortearUnidadesDelParque(sortear, fdisp, tRepHoras); }

void TParqueEolico_vxy::PrepararPaso_ps() {
  TGeneradorPorPostes::PrepararPaso_ps();
  const TFuenteAleatoria& f = *fuenteDeViento;
  auto valor = [&f](int32_t i) {
    // An index that is unresolved or past the end of the terminal values reads as 0 instead of
    // touching memory outside the vector.
    return i >= 0 && static_cast<size_t>(i) < f.bornera.size() ? f.bornera[static_cast<size_t>(i)] : 0.0;
  };
  // The components are published as the source gives them, without fMultV or the sector factor.
  VVel_x = valor(idBorne_vx);
  VVel_y = valor(idBorne_vy);
}

void TParqueEolico_vxy::LeerSolucionLP(TSimplex& spx) {
  // The base has to run first: it resets both incomes and sets the availability income block by
  // block, which the line below then replaces. The energy income stays as the base computed it.
  TGeneradorPorPostes::LeerSolucionLP(spx);
  // Paid on the step's generable energy.
  Ingreso_PorDisponibilidad = energiaDelPaso * PagoPorEnergiaDisponible_USD_MWh;
}

void TParqueEolico_vxy::PubliVars() {
  TGeneradorPorPostes::PubliVars();
  PublicarVariableVNR("PotenciaGenerable", "[MW]", 6, 1, &potenciaPorPoste, true, true);
  PublicarVariableNR("VVel_x", "[m/s]", 6, 2, &VVel_x, true);
  PublicarVariableNR("VVel_y", "[m/s]", 6, 2, &VVel_y, true);
  PublicarVariableNI("NMaqsDisponibles", "-", &nMaqsDisponibles, true);
  PublicarVariableNR("CostoDirectoDelPaso", "[USD]", 6, 2, &cdp, true);
}

void TParqueEolico_vxy::VolcarDatosDelPaso(std::ostream& f, char sep) {
  TGeneradorPorPostes::VolcarDatosDelPaso(f, sep);
  f << sep << "VVel_vx[m/s]= " << NRealToStrFixed(VVel_x, 10, 3) << "\n";
  f << sep << "VVel_vy[m/s]= " << NRealToStrFixed(VVel_y, 10, 3) << "\n";
  // The block index printed here starts at 0, unlike the LP column names.
  for (size_t k = 0; k < potenciaPorPoste.size(); ++k)
    f << sep << "PPA[" << k << "][MW]: " << NRealToStrFixed(potenciaPorPoste[k], 10, 3) << "\n";
  f << "\n" << sep << "NMaquinasDisponibles= " << nMaqsDisponibles << "\n\n";
}

void uParqueEolico_vxy_Inicializar() {
  static std::once_flag una;
  // The generator and function classes are registered before the farm that builds on them; a throw
  // inside leaves the flag unset for another try.
  std::call_once(una, [] {
    uGeneradores_Inicializar();
    uFuncionesReales_Inicializar();
    RegistrarClase<TParqueEolico_vxy>("TParqueEolico_vxy");
  });
}
