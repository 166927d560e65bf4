/*
 * Trades with a market that has its own price source and power band in each block, using separate
 * import and export columns so that the two directions can carry different prices. The draw scales
 * the bands, and only then does the step preparation read the prices, since a high price may cut a
 * band's maximum to zero. Two prices live side by side: one, possibly capped, steers the dispatch,
 * and the source price enters the settlement. Sheets are checked for one entry per block before
 * the run, because the step methods index them by block without further tests.
 */
#include "actors/uMercadoSpot_postizado.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <ostream>

#include "actors/uMercadoSpot.h"
#include "actors/unodos.h"
#include "model/uauxiliares.h"

// Starts with an empty list, so NPrecios and Precio work on a real object before any prices are
// added.
TFichaMercadoSpot_postizado::TFichaMercadoSpot_postizado()
    : fuentesAleatoriasCostosVariablesPorPoste(std::make_unique<TListaDeCosas>(0, "fuentes")) {}

TFichaMercadoSpot_postizado::TFichaMercadoSpot_postizado(int32_t capa_, std::unique_ptr<TFecha> fecha_,
                                                         std::unique_ptr<TPeriodicidad> periodicidad_, NReal fdisp_,
                                                         NReal tRepHoras_, TDAofNReal Pmin_, TDAofNReal Pmax_,
                                                         std::unique_ptr<TListaDeCosas> precios_)
    : TFichaLPD(capa_, std::move(fecha_), std::move(periodicidad_)),
      fdisp(fdisp_),
      tRepHoras(tRepHoras_),
      Pmin(std::move(Pmin_)),
      Pmax(std::move(Pmax_)),
      fuentesAleatoriasCostosVariablesPorPoste(std::move(precios_)) {
  // A null list is replaced by an empty one; such a sheet then fails the count of prices in
  // revisarFicha unless the step has no blocks.
  if (!fuentesAleatoriasCostosVariablesPorPoste)
    fuentesAleatoriasCostosVariablesPorPoste = std::make_unique<TListaDeCosas>(capa_, "fuentes");
}

void TFichaMercadoSpot_postizado::Rec(Schema<TFichaMercadoSpot_postizado> s) {
  TFichaLPD::Rec(s);
  using F = TFichaMercadoSpot_postizado;
  s.add("fdisp", &F::fdisp, {0}, "0.0");
  s.add("tRepHoras", &F::tRepHoras, {0}, "0.0");
  s.add("Pmin", &F::Pmin, {0}, "[0| ]");
  s.add("Pmax", &F::Pmax, {0}, "[0| ]");
  s.add("fuentesAleatoriasCostosVariablesPorPoste", &F::fuentesAleatoriasCostosVariablesPorPoste, {0});
  s.add("topeSale", &F::topeSale, {50}, "10000");
  s.add("topeSaleActivo", &F::topeSaleActivo, {50}, "F");
  s.add("topeEntra", &F::topeEntra, {50}, "10000");
  s.add("topeEntraActivo", &F::topeEntraActivo, {50}, "F");
  s.add("activarMargenExportador", &F::activarMargenExportador, {76}, "F");
  s.add("deltaExportador", &F::deltaExportador, {76}, "0.0");
  s.add("deltaImportador", &F::deltaImportador, {77}, "0.0");
}

// Whatever a field held before, a file older than the version that introduced it ends with the
// neutral value: limits inactive and margins off.
void TFichaMercadoSpot_postizado::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::DespuesDeLeer(version, idHilo);
  if (version < 50) {
    topeSale = topeEntra = 10000.0;
    topeSaleActivo = topeEntraActivo = false;
  }
  if (version < 76) {
    activarMargenExportador = false;
    deltaExportador = 0.0;
  }
  // Has to follow the reset above. A version 76 file with an export margin of 5 gets an import
  // margin of 5, while a version 60 file gets 0 for both because deltaExportador has just been
  // cleared.
  if (version < 77) deltaImportador = deltaExportador;
  if (!fuentesAleatoriasCostosVariablesPorPoste)
    fuentesAleatoriasCostosVariablesPorPoste = std::make_unique<TListaDeCosas>(capa, "fuentes");
}

void TFichaMercadoSpot_postizado::EscribirFilaParametros(std::ostream& f) const {
  f << NRealToStrGeneral(fdisp, 10) << '\t' << NRealToStrGeneral(tRepHoras, 10);
}

int32_t TFichaMercadoSpot_postizado::NPrecios() const {
  return fuentesAleatoriasCostosVariablesPorPoste ? fuentesAleatoriasCostosVariablesPorPoste->Count() : 0;
}

// Takes a block index from 0, though the error text counts from 1. An element of another class
// raises an error that names the sheet's date, so callers can use the reference without a test.
TFuenteAleatoria_Borne& TFichaMercadoSpot_postizado::Precio(int32_t k) const {
  auto* b = dynamic_cast<TFuenteAleatoria_Borne*>(fuentesAleatoriasCostosVariablesPorPoste->Items(k));
  if (b == nullptr)
    throw std::runtime_error("TFichaMercadoSpot_postizado: ficha del " + fecha->AsStr() + ": el elemento " +
                             std::to_string(k + 1) +
                             " de fuentesAleatoriasCostosVariablesPorPoste no es un TFuenteAleatoria_Borne");
  return *b;
}

// ---------------------------------------------------------------------------------------------

TMercadoSpot_postizado::TMercadoSpot_postizado(int32_t capa_, std::string nombre_, const TFecha* nacimiento_,
                                               const TFecha* muerte_, std::unique_ptr<TFichasLPD> lpdUnidades_,
                                               std::unique_ptr<TFichasLPD> lpd_, TNodo* nodo_)
    : TComercioInternacional(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_), nodo_) {
  // From here on lpd is never null, and the list points back to this actor whether it was passed
  // in or created.
  lpd = std::move(lpd_);
  if (!lpd) lpd = std::make_unique<TFichasLPD>(capa_, "lpd", this, typeid(TFichaMercadoSpot_postizado));
  lpd->propietario = this;
}

void TMercadoSpot_postizado::Rec(Schema<TMercadoSpot_postizado> s) {
  TActorUniNodal::Rec(s);
  s.add("lpd", &TMercadoSpot_postizado::lpd, {0});
}

void TMercadoSpot_postizado::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TComercioInternacional::DespuesDeLeer(version, idHilo);
  // A pointer to a sheet from before the read must not survive it; the updater sets pa again after
  // RegistrarFichas.
  pa = nullptr;
  if (!lpd) lpd = std::make_unique<TFichasLPD>(capa, "lpd", this, ClaseDeFicha());
  lpd->propietario = this;
  if (lpd->claseDeFicha == nullptr) lpd->claseDeFicha = &ClaseDeFicha();
}

// Runs twice for a sheet: from PrepararMemoria, and again from RegistrarFichas once expandirFichas
// has worked on the list. The lengths are tested first because the value checks and the step
// methods assume one entry per block.
void TMercadoSpot_postizado::revisarFicha(const TFichaMercadoSpot_postizado& f) const {
  const auto np = static_cast<size_t>(std::max<int32_t>(globs->NPostes, 0));
  ExigirEntradasPorPoste(*this, f, "Pmin", f.Pmin.size(), np);
  ExigirEntradasPorPoste(*this, f, "Pmax", f.Pmax.size(), np);
  ExigirEntradasPorPoste(*this, f, "fuentesAleatoriasCostosVariablesPorPoste", static_cast<size_t>(f.NPrecios()), np);
  constexpr NReal kMax = std::numeric_limits<NReal>::max();
  ExigirEnRango(*this, f, "fdisp", f.fdisp, 0.0, 1.0);
  ExigirNoNegativo(*this, f, "tRepHoras", f.tRepHoras);
  ExigirEnRango(*this, f, "Pmin", f.Pmin, std::numeric_limits<NReal>::lowest(), kMax);
  // Pmin is the export when negative; Pmax may not leave the band empty.
  for (size_t k = 0; k < f.Pmax.size() && k < f.Pmin.size(); ++k)
    ExigirEnRango(*this, f, "Pmax", f.Pmax[k], f.Pmin[k], kMax);
  // The price limits may not be negative even when their flags are off.
  ExigirNoNegativo(*this, f, "topeSale", f.topeSale);
  ExigirNoNegativo(*this, f, "topeEntra", f.topeEntra);
  ExigirPrecio(*this, f, "deltaExportador", f.deltaExportador);
  ExigirPrecio(*this, f, "deltaImportador", f.deltaImportador);
}

void TMercadoSpot_postizado::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TComercioInternacional::PrepararMemoria(catalogo, globs_);
  // Everything indexed by block gets its size here, and the step methods only overwrite values. A
  // negative block count is cut to zero before it becomes a size_t.
  const auto n = static_cast<size_t>(std::max<int32_t>(globs->NPostes, 0));
  for (TDAofNReal* v : {&cv, &cvDespacho, &Costo, &otroMercado_BeneficiosImpo, &otroMercado_BeneficiosExpo,
                        &PMinDisponible, &PMaxDisponible})
    v->assign(n, 0.0);
  for (int32_t i = 0; i < lpd->Count(); ++i)
    if (auto* f = dynamic_cast<TFichaMercadoSpot_postizado*>(lpd->GetFicha(i))) revisarFicha(*f);
}

void TMercadoSpot_postizado::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TComercioInternacional::RegistrarFichas(catalogo);
  lpd->expandirFichas(catalogo, globs);
  lpd->RegistrarEnActualizador<TFichaMercadoSpot_postizado>(this, *globs->actualizadorFichas, &pa);
  // Every price terminal is resolved now: a missing one raises before the run.
  for (int32_t i = 0; i < lpd->Count(); ++i) {
    auto* f = static_cast<TFichaMercadoSpot_postizado*>(lpd->GetFicha(i));
    // Precio accepts only indices within the list, and the count of prices was tested just before,
    // so the loop below visits one price per block.
    revisarFicha(*f);
    for (int32_t k = 0; k < f->NPrecios(); ++k) f->Precio(k).ResolverIdBorne(this);
  }
}

void TMercadoSpot_postizado::PubliVars() {
  TComercioInternacional::PubliVars();
  PublicarVariableVNR("Costo", "[USD]", 6, 1, &Costo, true, true);
  PublicarVariableVNR("cv", "[USD/MWh]", 6, 1, &cv, true, true);
  PublicarVariableNI("NMaquinasDisponibles", "[u]", &NMaquinasDisponibles, true);
  PublicarVariableVNR("otroMercado_BeneficiosImpo", "[USD]", 6, 1, &otroMercado_BeneficiosImpo, true, true);
  PublicarVariableVNR("otroMercado_BeneficiosExpo", "[USD]", 6, 1, &otroMercado_BeneficiosExpo, true, true);
}

void TMercadoSpot_postizado::SortearDisponibilidad(bool sortear) {
  // The repair time comes from the sheet and can change with it, unlike the fixed one of
  // TMercadoSpot.
  const TDisponibilidadMercado d = SortearDisponibilidadMercado(*this, sortear, pa->fdisp, pa->tRepHoras);
  NMaquinasDisponibles = d.n;
  for (size_t k = 0; k < PMinDisponible.size(); ++k) {
    // Rebuilt from the sheet at every draw, which also undoes a maximum that PrepararPaso_ps set
    // to zero in an earlier step. Two drawn units with limits of -50 and 100 MW give -100 to 200.
    PMinDisponible[k] = pa->Pmin[k] * d.factor;
    PMaxDisponible[k] = pa->Pmax[k] * d.factor;
  }
}

void TMercadoSpot_postizado::PrepararPaso_ps() {
  const TFichaMercadoSpot_postizado& s = *pa;
  for (size_t k = 0; k < cv.size(); ++k) {
    TFuenteAleatoria_Borne& b = s.Precio(static_cast<int32_t>(k));
    cv[k] = b.fuente->bornera[static_cast<size_t>(b.ResolverIdBorne(this))];
    // From this price upwards nothing can be bought in the block, while a negative minimum still
    // allows sales: a band of -100 to 200 MW becomes -100 to 0. Running the draw after this line
    // would restore the 200.
    if (s.topeSaleActivo && cv[k] >= s.topeSale) PMaxDisponible[k] = 0.0;
    // The cap only changes the price the dispatch sees. With a source price of 300 and topeEntra
    // at 200 the program decides with 200, but LeerSolucionLP still settles with 300.
    cvDespacho[k] = s.topeEntraActivo ? std::min(cv[k], s.topeEntra) : cv[k];
  }
}

void TMercadoSpot_postizado::ReservarIndicesLP(int32_t& ivar_, int32_t& /*ivae_*/, int32_t& /*ires_*/) {
  if (NMaquinasDisponibles <= 0) return;
  ivar = ivar_;
  // Imports take the first NPostes columns from ivar and exports the next NPostes; the methods
  // below rely on that layout.
  ivar_ += 2 * globs->NPostes;
}

void TMercadoSpot_postizado::CargarCoeficientesLP(TSimplex& spx) {
  if (NMaquinasDisponibles <= 0) return;
  const int32_t np = globs->NPostes;
  const int32_t fila = iresNodo();
  for (int32_t k = 0; k < np; ++k) {
    const auto kk = static_cast<size_t>(k);
    const NReal dur = globs->durpos[kk];
    spx.ponerElemento(fila + k, ivar + k, 1.0);
    // Both columns enter the balance with +1, because the export column itself only takes values
    // of zero or less.
    spx.ponerElemento(fila + k, ivar + np + k, 1.0);
    // The margins separate the two directions. With a price of 50, dImp() at 2, dExp() at 3 and a
    // block of 10 h, the coefficients are -520 for import and -470 for export. Buying and selling
    // the same MW then loses 50, so the program gains nothing from using both columns at once.
    spx.ponerElemento(spx.nf, ivar + k, -(cvDespacho[kk] + dImp()) * dur);
    spx.ponerElemento(spx.nf, ivar + np + k, -(cvDespacho[kk] - dExp()) * dur);
  }
}

void TMercadoSpot_postizado::FijarCotasLP(TSimplex& spx) {
  if (NMaquinasDisponibles <= 0) return;
  const int32_t np = globs->NPostes;
  for (int32_t k = 0; k < np; ++k) {
    const auto kk = static_cast<size_t>(k);
    const NReal lo = PMinDisponible[kk], hi = PMaxDisponible[kk];
    // The band is split at zero between the columns. Limits of -100 and 200 give imports from 0 to
    // 200 and exports from -100 to 0; limits of 20 and 200 give imports from 20 to 200 and leave
    // the export at 0.
    if (std::abs(hi - lo) >= 1.0) {
      spx.set_cotaInferior(ivar + k, std::max(lo, 0.0));
      spx.set_cotaSuperior(ivar + k, std::max(hi, 0.0));
      spx.set_cotaInferior(ivar + np + k, std::min(lo, 0.0));
      spx.set_cotaSuperior(ivar + np + k, std::min(hi, 0.0));
    } else {
      // A band narrower than 1 MW is fixed at its upper limit, in the column that matches the
      // sign: -80 for both limits fixes the import at 0 and the export at -80.
      spx.set_valorFijo(ivar + k, std::max(hi, 0.0));
      spx.set_valorFijo(ivar + np + k, std::min(hi, 0.0));
    }
  }
}

void TMercadoSpot_postizado::LeerSolucionLP(TSimplex& spx) {
  // Cleared before the test of units, so a step without the market publishes zeros.
  cdp = 0.0;
  std::fill(Costo.begin(), Costo.end(), 0.0);
  std::fill(otroMercado_BeneficiosImpo.begin(), otroMercado_BeneficiosImpo.end(), 0.0);
  std::fill(otroMercado_BeneficiosExpo.begin(), otroMercado_BeneficiosExpo.end(), 0.0);
  if (NMaquinasDisponibles <= 0) {
    InformarIndisponible();
    return;
  }
  const TFichaMercadoSpot_postizado& s = *pa;
  const int32_t np = globs->NPostes;
  for (size_t k = 0; k < P.size(); ++k) {
    const int32_t j = ivar + static_cast<int32_t>(k);
    // The net power is the sum of both columns, 30 and -10 giving 20 MW. The reduced cost handed
    // over is that of the import column.
    LeerPotencia(k, spx.valorVariable(j) + spx.valorVariable(j + np), spx.costoReducido(j));
    const NReal dur = globs->durpos[k];
    // Without the margin flag both directions settle at the source price, not at the capped price
    // used in the objective.
    if (!s.activarMargenExportador) {
      Costo[k] = P[k] * cv[k] * dur;
    } else {
      const NReal e = P[k] * dur;
      if (e > 0) {
        // The importer pays the margin on top: 100 MWh at 50 with a margin of 2 cost 5200, of
        // which 200 are booked as the other market's gain on its export.
        Costo[k] = e * (cv[k] + s.deltaImportador);
        otroMercado_BeneficiosExpo[k] = e * s.deltaImportador;
      } else {
        // Exports settle at the node's marginal cost plus the margin, so cmg must already hold
        // this step's values. With a marginal cost of 40, a margin of 3 and a source price of 50,
        // selling 100 MWh gives a cost of -4300, and the other market gains (50 - 43) * 100 = 700.
        const NReal f = nodo->cmg[k] + s.deltaExportador;
        Costo[k] = e * f;
        otroMercado_BeneficiosImpo[k] = (cv[k] - f) * (-e);
      }
    }
    cdp += Costo[k];
  }
}

bool TMercadoSpot_postizado::NombreColumnaLP(int32_t j, std::string& nombre_) const {
  if (NMaquinasDisponibles <= 0 || globs == nullptr) return false;
  const int32_t np = globs->NPostes;
  if (EnRango(j, ivar, np)) {
    nombre_ = nombre + "_PImp[MW]" + std::to_string(j - ivar + 1);
    return true;
  }
  // The offset np leads to the second group: with ivar = 10 and 3 blocks, column 14 is the export
  // of block 2.
  if (EnRango(j, ivar + np, np)) {
    nombre_ = nombre + "_PExp[MW]" + std::to_string(j - ivar - np + 1);
    return true;
  }
  return false;
}

void TMercadoSpot_postizado::VolcarDatosDelPaso(std::ostream& f, char separador) {
  TComercioInternacional::VolcarDatosDelPaso(f, separador);
  auto r = [](NReal x) { return NRealToStrFixed(x, 15, 3); };
  for (size_t k = 0; k < cv.size(); ++k) {
    f << separador << "Poste: " << (k + 1) << '\n';
    f << separador << "cv[USD/MWh]= " << r(cv[k]) << '\n';
    // Writes the sheet's per-unit limit, before the draw and the price cut; a missing sheet or a
    // short array prints 0.
    f << separador << "PMin[MW]= " << r(pa != nullptr && k < pa->Pmin.size() ? pa->Pmin[k] : 0.0) << '\n';
    f << separador << "PMAx[MW]= " << r(pa != nullptr && k < pa->Pmax.size() ? pa->Pmax[k] : 0.0) << '\n';
  }
}

void uMercadoSpot_postizado_Inicializar() {
  static std::once_flag una;
  // The registration runs a single time even when several threads call this at once, and the base
  // unit is started before the two classes are added.
  std::call_once(una, [] {
    uActorNodal_Inicializar();
    RegistrarClase<TMercadoSpot_postizado>("TMercadoSpot_postizado");
    RegistrarClase<TFichaMercadoSpot_postizado>("TFichaMercadoSpot_postizado");
  });
}
