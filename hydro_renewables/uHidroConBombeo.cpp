/*
 * Adds pumping to the reservoir plant's step model. Once per step iteration the head gives the
 * energy needed per m3 pumped, which turns the flow and room limits into a power limit and scales
 * the coefficients of one extra column per block. The step methods run the reservoir version
 * first, because the pumping part uses the head, volumes, water value and row indices it leaves
 * behind. Pumped power is zero or negative throughout, so signs in the rows are the reverse of
 * what a positive pump load would need.
 */
#include "hydro_renewables/uHidroConBombeo.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "actors/unodos.h"
#include "model/uauxiliares.h"

void TFichaHidroConBombeo::Rec(Schema<TFichaHidroConBombeo> s) {
  using F = TFichaHidroConBombeo;
  TFichaHidroConEmbalse::Rec(s);
  s.add("PMaxBombeo", &F::PMaxBombeo, {0}, "0.0");
  s.add("QMaxBombeo", &F::QMaxBombeo, {0}, "0.0");
  s.add("renBombeo", &F::renBombeo, {0}, "0.0");
}

void THidroConBombeo::cambioFichaPD() {
  if (pa == nullptr) return;
  const std::string fecha = pa->fecha ? pa->fecha->AsStr() : std::string("?");
  const std::string prefijo = "THidroConBombeo.cambioFichaPD: central \"" + nombre + "\", ficha del " + fecha + ": ";
  // The type is checked before fichaBombeo() is used, since that accessor is an unchecked
  // static_cast.
  if (dynamic_cast<const TFichaHidroConBombeo*>(pa) == nullptr)
    throw std::runtime_error(prefijo + "la ficha no es TFichaHidroConBombeo");
  const NReal r = fichaBombeo().renBombeo;
  // Written as a negated range so that NaN is refused too.
  if (!(r > 0 && r <= 1))
    throw std::runtime_error(prefijo + "renBombeo = " + NRealToStrGeneral(r, 10) + ", tiene que ser 0 < renBombeo <= 1");
  THidroConEmbalse::cambioFichaPD();
  // Lifting 1 m3 by 1 m takes 9800 J, and 3.6e9 J make 1 MWh. With r = 0.8 this gives 3.4e-6, so a
  // head of 100 m costs 3.4e-4 MWh per m3.
  coefBombeo = 9800 / r / 3.6e9;
}

void THidroConBombeo::DespuesDeLeer(int32_t version, int32_t idHilo) {
  THidroConEmbalse::DespuesDeLeer(version, idHilo);
  for (int32_t i = 0; lpd && i < lpd->Count(); ++i)
    if (const auto* f = dynamic_cast<const TFichaHidroConBombeo*>(lpd->GetFicha(i)))
      ExigirRendimiento(*this, *f, "renBombeo", f->renBombeo);
}

void THidroConBombeo::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  THidroConEmbalse::PrepararMemoria(catalogo, globs_);
  PBombeado.assign(static_cast<size_t>(std::max<int32_t>(globs->NPostes, 0)), 0.0);
}

void THidroConBombeo::InicioCronica() {
  THidroConEmbalse::InicioCronica();
  QBombeado = VBombeado = 0.0;
}

void THidroConBombeo::PrepararPaso_ps() {
  THidroConEmbalse::PrepararPaso_ps();
  if (globs->cntIteracionesDelPaso <= 1) lecturasDelDespacho_ = 0;
  const TFichaHidroConBombeo& f = fichaBombeo();
  const NReal seg = globs->SegundosDelPaso;
  // The flow that would fill 99 % of the room left over the step.
  const NReal qLugar = std::max((V_max - Vs_SinErogado - VAportes) * 0.99 / (seg / 1e6), 0.0);
  ce_bombeo = salto * coefBombeo;
  // Flow times MWh/m3 times 3600 s/h is MW: 100 m3/s at 3.4e-4 MWh/m3 takes about 122 MW, which is
  // then cut to PMaxBombeo.
  PMaxBombeoDisponible = std::min(std::min(f.QMaxBombeo, qLugar) * ce_bombeo * 3600, f.PMaxBombeo);
  cva_inc = CV_aguaInc / (1e6 * ce_bombeo);
}

void THidroConBombeo::ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) {
  THidroConEmbalse::ReservarIndicesLP(ivar_, ivae_, ires_);
  // The pumping columns come right after those of the base, which is why NombreColumnaLP can hand
  // any index below ivarBombeo to the base.
  ivarBombeo = ivar_;
  ivar_ += globs->NPostes;
}

void THidroConBombeo::CargarCoeficientesLP(TSimplex& spx) {
  THidroConEmbalse::CargarCoeficientesLP(spx);
  const int32_t np = globs->NPostes, filaNodo = iresNodo();
  const bool porPoste = nPorPoste() > 1;
  for (int32_t k = 0; k < np; ++k) {
    const int32_t j = ivarBombeo + k;
    // Volume in hm3 that 1 MW of pumping moves during block k.
    const NReal a = globs->durpos[static_cast<size_t>(k)] / (1e6 * ce_bombeo);
    spx.ponerElemento(filaNodo + k, j, 1.0);
    // The column is not positive: pumping adds water.
    spx.ponerElemento(ires, j, -a);
    if (iresQTMin > 0) spx.ponerElemento(porPoste ? iresQTMin + k : iresQTMin, j, a);
  }
}

void THidroConBombeo::FijarCotasLP(TSimplex& spx) {
  THidroConEmbalse::FijarCotasLP(spx);
  for (int32_t k = 0; k < globs->NPostes; ++k) {
    const int32_t j = ivarBombeo + k;
    if (PMaxBombeoDisponible > 0) {
      spx.set_cotaInferior(j, -PMaxBombeoDisponible);
      spx.set_cotaSuperior(j, 0.0);
    } else {
      spx.set_valorFijo(j, 0.0);
    }
  }
}

void THidroConBombeo::LeerSolucionLP(TSimplex& spx) {
  const int64_t cnt = ++lecturasDelDespacho_;
  THidroConEmbalse::LeerSolucionLP(spx);
  energiaBombeada = 0.0;
  for (int32_t k = 0; k < globs->NPostes; ++k) {
    const auto kk = static_cast<size_t>(k);
    PBombeado[kk] = spx.valorVariable(ivarBombeo + k);
    // PBombeado is zero or negative, so subtracting it leaves a positive energy and, below,
    // positive pumped volume and flow.
    energiaBombeada -= PBombeado[kk] * globs->durpos[kk];
    if (PBombeado[kk] < -kUmbralSimultaneo && P[kk] > kUmbralSimultaneo)
      throw std::runtime_error("THidroConBombeo erogando y bombeando a la vez!!!, cnt_dbg: " + std::to_string(cnt) +
                               ", central: " + nombre + ", paso: " + std::to_string(globs->kpaso_) +
                               ", poste: " + std::to_string(k + 1));
  }
  VBombeado = energiaBombeada / (ce_bombeo * 1e6);
  QBombeado = 1e6 * VBombeado / globs->SegundosDelPaso;
}

bool THidroConBombeo::NombreColumnaLP(int32_t j, std::string& s) const {
  if (j < ivarBombeo) return THidroConEmbalse::NombreColumnaLP(j, s);
  if (!EnRango(j, ivarBombeo, globs->NPostes)) return false;
  s = nombre + "_PBombeado[MW]" + std::to_string(j - ivarBombeo + 1);
  return true;
}

void THidroConBombeo::cargarErogadoEnFila(int32_t fila, NReal coef, NReal cvAgua, TSimplex& spx) const {
  THidroConEmbalse::cargarErogadoEnFila(fila, coef, cvAgua, spx);
  for (int32_t k = 0; k < globs->NPostes; ++k) {
    const int32_t j = ivarBombeo + k;
    // Reads back this plant's own balance coefficient, so CargarCoeficientesLP must have filled
    // row ires before. It is -a, hence the receiving row gets +coef * a, which multiplied by a
    // negative power removes water there.
    const NReal e = spx.leerElemento(ires, j);
    spx.sumarElemento(fila, j, -coef * e);
    if (cvAgua > 0) spx.sumarElemento(spx.nf, j, -coef * e * cvAgua);
  }
}

void THidroConBombeo::PubliVars() {
  THidroConEmbalse::PubliVars();
  PublicarVariableVNR("PBombeado", "[MW]", 6, 1, &PBombeado, true, true);
  PublicarVariableNR("QBombeado", "[m3/s]", 8, 1, &QBombeado, true);
  PublicarVariableNR("cva_dec", "[USD/MWh]", 8, 1, &CV_USD_MWh, true);
  PublicarVariableNR("cva_inc", "[USD/MWh]", 8, 1, &cva_inc, true);
}

void uHidroConBombeo_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uHidroConEmbalse_Inicializar();
    RegistrarClase<THidroConBombeo>("THidroConBombeo");
    RegistrarClase<TFichaHidroConBombeo>("TFichaHidroConBombeo");
  });
}
