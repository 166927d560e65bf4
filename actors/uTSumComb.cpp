/*
 * Supplies fuel to a node at a limited flow and charges for it at a price that an index may scale.
 * When a sheet comes into force its price is converted once through the node's fuel; at each step
 * the available flow is set, the index is applied and one flow column per block enters the LP,
 * whose solution gives the flows and the cost. The step methods read the sheet through pa, which
 * RegistrarFichas sets. Flows are in m3/s and durations in hours, so the working price is per m3/s
 * held for one hour.
 */
#include "actors/uTSumComb.h"

#include <mutex>
#include <ostream>
#include <stdexcept>

#include "actors/uCombustible.h"
#include "actors/uDemandas.h"
#include "actors/unodocombustible.h"
#include "model/uactualizadorlpd.h"
#include "model/uauxiliares.h"
#include "sources/uFuentesAleatorias.h"

TFichaSuministroSimpleCombustible::TFichaSuministroSimpleCombustible(
    int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_, NReal QMax_,
    bool flg_QMedMax_, NReal QMedMax_, NReal precio_, std::string unidades_, bool aPCS_, NReal fd_, NReal TMR_,
    TFuenteAleatoria* indice_, std::string borne_)
    : TFichaLPD(capa_, std::move(fecha_), std::move(periodicidad_)),
      QMax(QMax_),
      flg_QMedMax_Activo(flg_QMedMax_),
      QMedMax(QMedMax_),
      Precio_por_unidad(precio_),
      unidades_del_precio(std::move(unidades_)),
      flg_precio_a_PCS(aPCS_),
      fd(fd_),
      TMR(TMR_),
      fuente_idxPrecioCombustible(indice_),
      borne_idxPrecioCombustible(std::move(borne_)) {}

void TFichaSuministroSimpleCombustible::Rec(Schema<TFichaSuministroSimpleCombustible> s) {
  TFichaLPD::Rec(s);
  using F = TFichaSuministroSimpleCombustible;
  s.add("QMax", &F::QMax, {0}, "0.0");
  s.add("flg_QMedMax_Activo", &F::flg_QMedMax_Activo, {128}, "F");
  s.add("QMedMax", &F::QMedMax, {128}, "0.0");
  s.add("Precio_por_unidad", &F::Precio_por_unidad, {0}, "0.0");
  s.add("unidades_del_precio", &F::unidades_del_precio, {0});
  s.add("flg_precio_a_PCS", &F::flg_precio_a_PCS, {0}, "F");
  s.add("fd", &F::fd, {0}, "0.0");
  s.add("TMR", &F::TMR, {0}, "0.0");
  s.add("fuente_idxPrecioCombustible", &F::fuente_idxPrecioCombustible, {0});
  s.add("borne_idxPrecioCombustible", &F::borne_idxPrecioCombustible, {0});
}

// Gives the mean-flow cap its values for records that do not carry it: no cap. idBorne is not
// registered in Rec, so -1 marks the index terminal as still to be resolved.
void TFichaSuministroSimpleCombustible::AntesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::AntesDeLeer(version, idHilo);
  flg_QMedMax_Activo = false;
  QMedMax = 0.0;
  idBorne = -1;
}

std::string TFichaSuministroSimpleCombustible::InfoAd() const {
  return "QMax: " + NRealToStrGeneral(QMax, 10) + ", Precio[" + unidades_del_precio +
         "]: " + NRealToStrGeneral(Precio_por_unidad, 10);
}

void TFichaSuministroSimpleCombustible::EscribirFilaParametros(std::ostream& f) const {
  f << NRealToStrFixed(QMax, 15, 2) << '\t' << NRealToStrFixed(Precio_por_unidad, 15, 2) << '\t'
    << unidades_del_precio << '\t';
}

TSuministroSimpleCombustible::TSuministroSimpleCombustible(int32_t capa_, std::string nombre_,
                                                           std::unique_ptr<TFichasLPD> lpdUnidades_,
                                                           TNodoCombustible* nodo_, std::unique_ptr<TFichasLPD> lpd_)
    : TSuministroCombustible(capa_, std::move(nombre_), nullptr, nullptr, std::move(lpdUnidades_), nodo_) {
  // The list is created before its owner, so the back pointer is set here. A null list is accepted
  // at this point; RegistrarFichas refuses it later.
  lpd = std::move(lpd_);
  if (lpd) lpd->propietario = this;
}

void TSuministroSimpleCombustible::Rec(Schema<TSuministroSimpleCombustible> s) {
  TSuministroCombustible::Rec(s);
  s.add("lpd", &TSuministroSimpleCombustible::lpd, {0});
}

void TSuministroSimpleCombustible::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TSuministroCombustible::DespuesDeLeer(version, idHilo);
  if (lpd) {
    lpd->propietario = this;
    // The sheet class is filled in only where the list came without one.
    if (lpd->claseDeFicha == nullptr) lpd->claseDeFicha = &typeid(TFichaSuministroSimpleCombustible);
    for (int32_t i = 0; i < lpd->Count(); ++i) {
      const auto* f = dynamic_cast<const TFichaSuministroSimpleCombustible*>(lpd->GetFicha(i));
      if (f == nullptr) continue;
      ExigirNoNegativo(*this, *f, "QMax", f->QMax);
      ExigirNoNegativo(*this, *f, "QMedMax", f->QMedMax);
      ExigirPrecio(*this, *f, "Precio_por_unidad", f->Precio_por_unidad);
      ExigirEnRango(*this, *f, "fd", f->fd, 0.0, 1.0);
      ExigirNoNegativo(*this, *f, "TMR", f->TMR);
    }
  }
}

void TSuministroSimpleCombustible::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TSuministroCombustible::RegistrarFichas(catalogo);
  // An empty list has to stop here, because the first sheet is taken further down without another
  // test.
  if (!lpd || lpd->Count() == 0)
    throw std::runtime_error("TSuministroSimpleCombustible.RegistrarFichas: el suministro " + nombre +
                             " no tiene fichas");
  // Expansion goes first, so that the updater and the checks below work on the expanded list.
  lpd->expandirFichas(catalogo, globs);
  lpd->RegistrarEnActualizador<TFichaSuministroSimpleCombustible>(this, *globs->actualizadorFichas, &pa);
  // PrecioBase is derived from the sheet, so each change of sheet must recompute it; otherwise the
  // old price would go on being used with the new limits.
  lpd->metodoCambioFicha = [this] { cambioFichaPD(); };
  // Every sheet is checked now, not just the first, so a bad unit text in a later sheet stops the
  // start-up and not a run already under way.
  for (int32_t i = 0; i < lpd->Count(); ++i) {
    auto* f = static_cast<TFichaSuministroSimpleCombustible*>(lpd->GetFicha(i));
    if (!UnidadDePrecioCombustibleValida(f->unidades_del_precio))
      throw std::runtime_error("TSuministroSimpleCombustible: suministro \"" + nombre + "\", ficha del " +
                               (f->fecha ? f->fecha->AsStr() : std::string("?")) +
                               ": unidades_del_precio debe ser USD/MBTU, USD/m3, USD/Ton, USD/kg o USD/MWh (vale \"" +
                               f->unidades_del_precio + "\")");
    f->idBorne = f->fuente_idxPrecioCombustible
                     ? ResolverBorneDeActor(*f->fuente_idxPrecioCombustible, f->borne_idxPrecioCombustible, *this)
                     : -1;
  }
  // Puts the first sheet in force at once, so that pa and PrecioBase are usable before the updater
  // makes its first change.
  pa = static_cast<TFichaSuministroSimpleCombustible*>(lpd->GetFicha(0));
  cambioFichaPD();
}

void TSuministroSimpleCombustible::cambioFichaPD() {
  if (pa == nullptr) return;
  const TCombustible& c = CombustibleDelNodo();
  // The heat value per unit of flow turns the converted price into USD per m3/s held one hour. The
  // LP then needs only flow and hours to get a cost.
  PrecioBase = c.ConvertirPrecioCombustible(pa->Precio_por_unidad, pa->unidades_del_precio, pa->flg_precio_a_PCS,
                                            nombre) *
               c.PCI_MW_Q;
}

void TSuministroSimpleCombustible::PubliVars() {
  TSuministroCombustible::PubliVars();
  PublicarVariableNR("Precio Operativo", "[USD/Q1h]", 6, 2, &PrecioOperativo, true);
}

// Sets the flow limit that FijarCotasLP applies to the blocks. With 2 operable units, QMax = 5 and
// fd = 0.9, forced availability gives 10 m3/s, a draw gives 0, 5 or 10, and the case without a
// draw gives the expected 9 while still counting 2 units.
void TSuministroSimpleCombustible::SortearDisponibilidad(bool sortear) {
  if (ForzamientoActivo() || globs->ObligarDisponibilidad_1_Vigente) {
    NUnidadesDisponibles = nUnidadesOperables(0);
    QDisponible = NUnidadesDisponibles * pa->QMax;
  } else if (sortear) {
    // The failure data of the sheet in force are set before the draw, so a change of sheet counts
    // from the next draw on.
    FijarParametrosDeFalla(pa->fd, pa->TMR, 0);
    NUnidadesDisponibles = SortearUnidades();
    QDisponible = NUnidadesDisponibles * pa->QMax;
  } else {
    NUnidadesDisponibles = nUnidadesOperables(0);
    QDisponible = NUnidadesDisponibles * pa->QMax * pa->fd;
  }
}

void TSuministroSimpleCombustible::PrepararPaso_ps() {
  // Starts again from the base price at each step, so index values do not pile up: a base of 720
  // with an index of 1.1 gives 792, whatever the previous step used.
  PrecioOperativo = PrecioBase;
  if (pa->fuente_idxPrecioCombustible) {
    // The position is used as an unsigned subscript, so a -1 must be resolved before the line
    // below.
    if (pa->idBorne < 0)
      pa->idBorne = ResolverBorneDeActor(*pa->fuente_idxPrecioCombustible, pa->borne_idxPrecioCombustible, *this);
    PrecioOperativo *= pa->fuente_idxPrecioCombustible->bornera[static_cast<size_t>(pa->idBorne)];
  }
}

void TSuministroSimpleCombustible::ReservarIndicesLP(int32_t& ivar_, int32_t& /*ivae_*/, int32_t& ires_) {
  ivar = ivar_;
  ivar_ += globs->NPostes;
  // The cap's row exists only while the flag is set. With the flag off, ires keeps an old value,
  // so its users test the flag first.
  if (pa->flg_QMedMax_Activo) ires = ires_++;
}

void TSuministroSimpleCombustible::CargarCoeficientesLP(TSimplex& spx) {
  const int32_t fila = iresNodoComb();
  for (int32_t k = 0; k < globs->NPostes; ++k) {
    const NReal d = globs->durpos[static_cast<size_t>(k)];
    spx.ponerElemento(fila + k, ivar + k, 1.0);
    // Row nf is the objective, which is maximised, so the cost enters with a minus sign.
    spx.ponerElemento(spx.nf, ivar + k, -PrecioOperativo * d);
  }
  if (pa->flg_QMedMax_Activo) {
    // The row reads hours x QMedMax - sum of duration x Q >= 0, with column nc holding the
    // constant. For a 168 h step and QMedMax = 2 the blocks share 336 m3/s-hours; no conversion to
    // m3 is needed because both sides use the same unit.
    spx.ponerElemento(ires, spx.nc, globs->HorasDelPaso * pa->QMedMax);
    for (int32_t k = 0; k < globs->NPostes; ++k)
      spx.ponerElemento(ires, ivar + k, -globs->durpos[static_cast<size_t>(k)]);
  }
}

void TSuministroSimpleCombustible::FijarCotasLP(TSimplex& spx) {
  for (int32_t k = 0; k < globs->NPostes; ++k) spx.set_cotaSuperior(ivar + k, QDisponible);
}

// Adds up flow x hours and prices the total, which repeats the LP's cost outside the solver: 2
// m3/s for 10 h and 1 m3/s for 5 h make 25, and at 720 the step costs 18000 USD.
void TSuministroSimpleCombustible::LeerSolucionLP(TSimplex& spx) {
  NReal v = 0.0;
  for (int32_t k = 0; k < globs->NPostes; ++k) {
    const auto kk = static_cast<size_t>(k);
    Q[kk] = spx.valorVariable(ivar + k);
    v += Q[kk] * globs->durpos[kk];
  }
  cdp = PrecioOperativo * v;
}

bool TSuministroSimpleCombustible::NombreColumnaLP(int32_t j, std::string& nombre_) const {
  if (globs == nullptr || !EnRango(j, ivar, globs->NPostes)) return false;
  nombre_ = nombre + "_Q[m3/s]" + std::to_string(j - ivar + 1);
  return true;
}

bool TSuministroSimpleCombustible::NombreFilaLP(int32_t i, std::string& nombre_) const {
  if (pa == nullptr || !pa->flg_QMedMax_Activo || i != ires) return false;
  nombre_ = nombre + "_QMedMax";
  return true;
}

// Without a sheet in force the supply reports full availability and no repair time.
NReal TSuministroSimpleCombustible::FactorDisponibilidad(int32_t) const { return pa != nullptr ? pa->fd : 1.0; }
NReal TSuministroSimpleCombustible::TiempoDeReparacionHoras(int32_t) const { return pa != nullptr ? pa->TMR : 0.0; }

void uTSumComb_Inicializar() {
  static std::once_flag una;
  // The base unit is started before this unit's own classes are registered. If the body throws,
  // call_once leaves the flag unset and the next call tries again.
  std::call_once(una, [] {
    uActorNodalCombustible_Inicializar();
    RegistrarClase<TFichaSuministroSimpleCombustible>("TFichaSuministroSimpleCombustible");
    RegistrarClase<TSuministroSimpleCombustible>("TSuministroSimpleCombustible");
  });
}
