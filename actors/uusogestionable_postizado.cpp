/*
 * Moves a share of a demand's power between the blocks of a step while keeping the step's total
 * energy. PrepararPaso_ps derives the share and its energy from the sheet in force and the
 * demand's PD, which must already hold the step's values. ReservarIndicesLP then fixes the columns
 * and the row that the loading, reading and naming methods rely on. LeerSolucionLP turns the
 * solved columns into power, prices and utility. Before any step, PrepararMemoria sizes the block
 * arrays and RegistrarFichas ties pa to the sheet updater.
 */
#include "actors/uusogestionable_postizado.h"

#include <algorithm>
#include <mutex>
#include <ostream>

#include "actors/unodos.h"
#include "model/uauxiliares.h"

void TFichaUsoGestionable_postizado::Rec(Schema<TFichaUsoGestionable_postizado> s) {
  TFichaLPD::Rec(s);
  s.add("fdpp", &TFichaUsoGestionable_postizado::fdpp, {0}, "[0| ]");
  s.add("uvpp", &TFichaUsoGestionable_postizado::uvpp, {0}, "[0| ]");
}

void TFichaUsoGestionable_postizado::EscribirFilaParametros(std::ostream& f) const {
  // An empty array is printed as 0 without calling vpromedio.
  f << NRealToStrGeneral(fdpp.empty() ? 0.0 : vpromedio(fdpp), 10) << '\t'
    << NRealToStrGeneral(uvpp.empty() ? 0.0 : vpromedio(uvpp), 10);
}

void TFichaUsoGestionable_postizado::ExtenderAPostes(int32_t n) {
  const auto nn = static_cast<size_t>(std::max<int32_t>(n, 0));
  // Arrays are lengthened, never cut, so a repeated call with the same n changes nothing. With n =
  // 4, {0.2, 0.3} becomes {0.2, 0.3, 0.3, 0.3}.
  for (TDAofNReal* v : {&fdpp, &uvpp})
    if (v->size() < nn) v->resize(nn, v->empty() ? 0.0 : v->back());
}

std::string MensajeUsoGestionableSinDemanda(const std::string& nombre) {
  return "TUsoGestionable_postizado: el uso gestionable \"" + nombre + "\" no tiene Demanda";
}

TUsoGestionable_postizado::TUsoGestionable_postizado(int32_t capa_, std::string nombre_, const TFecha* nacimiento_,
                                                     const TFecha* muerte_, std::unique_ptr<TFichasLPD> lpdUnidades_,
                                                     TNodo* nodo_, TDemanda* demanda_, std::unique_ptr<TFichasLPD> lpd_)
    : TActorUniNodal(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_), nodo_),
      Demanda(demanda_) {
  lpd = std::move(lpd_);
  // A missing list is replaced by a new one for this sheet class, so later code can use lpd
  // without a null test.
  if (!lpd) lpd = std::make_unique<TFichasLPD>(capa_, "lpd", this, typeid(TFichaUsoGestionable_postizado));
  lpd->propietario = this;
}

void TUsoGestionable_postizado::Rec(Schema<TUsoGestionable_postizado> s) {
  TActorUniNodal::Rec(s);
  s.add("lpd", &TUsoGestionable_postizado::lpd, {0});
  s.add("Demanda", &TUsoGestionable_postizado::Demanda, {0});
}

void TUsoGestionable_postizado::Create_ReadFromText(TArchiTexto& f) {
  TActorUniNodal::Create_ReadFromText(f);
  // A null Demanda is ambiguous at this point: the field may be empty in the file, or its
  // reference may still be waiting to be resolved.
  if (Demanda) return;
  // The reference stays nil until the load resolves it: look for its entry in the catalogue.
  auto* catalogo = dynamic_cast<TCatalogoReferencias*>(f.catalogo);
  // With no such catalogue the two cases can't be told apart, so the load is let through and
  // PrepararMemoria makes the check.
  if (catalogo == nullptr) return;
  // Entries are matched by the address of this very member, so the object must not move between
  // the read and the resolution.
  for (const TFichaReferencia& e : catalogo->fichas)
    if (e.direccion == static_cast<void*>(&Demanda)) return;
  throw std::runtime_error(MensajeUsoGestionableSinDemanda(nombre));
}

void TUsoGestionable_postizado::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TActorUniNodal::DespuesDeLeer(version, idHilo);
  // No sheet is in force after a read; the updater sets the pointer later.
  pa = nullptr;
  if (!lpd) lpd = std::make_unique<TFichasLPD>(capa, "lpd", this, ClaseDeFicha());
  lpd->propietario = this;
  if (lpd->claseDeFicha == nullptr) lpd->claseDeFicha = &ClaseDeFicha();
  for (int32_t i = 0; i < lpd->Count(); ++i) {
    // Sheets of another class are skipped, not refused.
    const auto* f = dynamic_cast<const TFichaUsoGestionable_postizado*>(lpd->GetFicha(i));
    if (f == nullptr) continue;
    // The share of the demand that can be managed, and what a MWh of it is worth.
    ExigirEnRango(*this, *f, "fdpp", f->fdpp, 0.0, 1.0);
    // The utility may be negative, within the same limit as positive values.
    ExigirEnRango(*this, *f, "uvpp", f->uvpp, -kPrecioMaximo, kPrecioMaximo);
  }
}

void TUsoGestionable_postizado::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TActorUniNodal::PrepararMemoria(catalogo, globs_);
  if (!Demanda) throw std::runtime_error(MensajeUsoGestionableSinDemanda(nombre));
  const int32_t np = std::max<int32_t>(globs->NPostes, 0);
  // These lengths set how many blocks PrepararPaso_ps and LeerSolucionLP go through.
  pgpp.assign(static_cast<size_t>(np), 0.0);
  pdpp.assign(static_cast<size_t>(np), 0.0);
  for (int32_t i = 0; i < lpd->Count(); ++i)
    if (auto* f = dynamic_cast<TFichaUsoGestionable_postizado*>(lpd->GetFicha(i))) f->ExtenderAPostes(np);
}

void TUsoGestionable_postizado::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TActorUniNodal::RegistrarFichas(catalogo);
  // The sheets are extended again after this call, so that whatever the list then holds has a
  // value for each block; the step methods index fdpp and uvpp without a bounds test.
  lpd->expandirFichas(catalogo, globs);
  const int32_t np = std::max<int32_t>(globs->NPostes, 0);
  for (int32_t i = 0; i < lpd->Count(); ++i)
    if (auto* f = dynamic_cast<TFichaUsoGestionable_postizado*>(lpd->GetFicha(i))) f->ExtenderAPostes(np);
  // The updater receives the address of pa. This has to happen before the step methods, which
  // dereference pa unchecked.
  lpd->RegistrarEnActualizador<TFichaUsoGestionable_postizado>(this, *globs->actualizadorFichas, &pa);
}

void TUsoGestionable_postizado::PubliVars() {
  TActorUniNodal::PubliVars();
  PublicarVariableNR("UtilidadDirectaDelpaso", "[USD]", 6, 1, &UtilidadDirectaDelpaso, true);
  PublicarVariableVNR("pdpp", "[MW]", 6, 1, &pdpp, true, true);
  PublicarVariableVNR("pgpp", "[MW]", 6, 1, &pgpp, true, true);
}

void TUsoGestionable_postizado::PrepararPaso_ps() {
  const TFichaUsoGestionable_postizado& s = *pa;
  const TDAofNReal& PD = Demanda->PD;
  EnergiaGestionableDelPaso = 0.0;
  for (size_t k = 0; k < pgpp.size(); ++k) {
    // Blocks missing from PD count as 0 MW. With PD {100, 200}, a share of 0.1 and durations of 4
    // and 20 h, pgpp is {10, 20} and the energy is 40 + 400 = 440 MWh.
    pgpp[k] = (k < PD.size() ? PD[k] : 0.0) * s.fdpp[k];
    EnergiaGestionableDelPaso += pgpp[k] * globs->durpos[k];
  }
}

// Takes one column per block and a single row, then advances the counters for the next actor. From
// ivar_ = 10 with 3 blocks, it uses columns 10 to 12 and leaves 13.
void TUsoGestionable_postizado::ReservarIndicesLP(int32_t& ivar_, int32_t& /*ivae_*/, int32_t& ires_) {
  ivar = ivar_;
  ivar_ += globs->NPostes;
  ires = ires_;
  ires_ += 1;
}

void TUsoGestionable_postizado::CargarCoeficientesLP(TSimplex& spx) {
  const TFichaUsoGestionable_postizado& s = *pa;
  const int32_t fila = iresNodo();
  for (int32_t k = 0; k < globs->NPostes; ++k) {
    const auto kk = static_cast<size_t>(k);
    const NReal dur = globs->durpos[kk];
    // The node's row for block k receives pgpp - pdpp, the same net power that LeerSolucionLP
    // stores in P.
    spx.ponerElemento(fila + k, ivar + k, -1.0);
    // Added rather than set, because other actors at the node contribute to this constant too.
    spx.sumarElemento(fila + k, spx.nc, pgpp[kk]);
    // Together with the constant set after the loop, the row reads energy minus the sum of pdpp
    // times duration. For 440 MWh over 4 and 20 h, {60, 10} fits as well as {10, 20}, since 240 +
    // 200 = 440.
    spx.ponerElemento(ires, ivar + k, -dur);
    // Hours times USD/MWh gives the objective's coefficient per MW placed in the block.
    spx.ponerElemento(spx.nf, ivar + k, dur * s.uvpp[kk]);
  }
  spx.ponerElemento(ires, spx.nc, EnergiaGestionableDelPaso);
}

// As an equality, the row stops the dispatch from placing either less or more energy than was
// taken from the demand.
void TUsoGestionable_postizado::FijarCotasLP(TSimplex& spx) { spx.set_restriccionIgualdad(ires); }

void TUsoGestionable_postizado::LeerSolucionLP(TSimplex& spx) {
  const TFichaUsoGestionable_postizado& s = *pa;
  UtilidadDirectaDelpaso = 0.0;
  // P, Lambda_P and cv_Spot are indexed up to the length of pdpp, so they need at least that many
  // entries.
  for (size_t k = 0; k < pdpp.size(); ++k) {
    const int32_t j = ivar + static_cast<int32_t>(k);
    const NReal x = spx.valorVariable(j);
    const NReal dur = globs->durpos[k];
    pdpp[k] = x;
    P[k] = pgpp[k] - x;
    // The reduced cost is per MW over the whole block; dividing by its hours brings it to USD/MWh,
    // the unit needed to subtract it from the node's cmg. The duration must not be zero.
    Lambda_P[k] = spx.costoReducido(j) / dur;
    cv_Spot[k] = nodo->cmg[k] - Lambda_P[k];
    UtilidadDirectaDelpaso += x * dur * s.uvpp[k];
  }
}

bool TUsoGestionable_postizado::NombreColumnaLP(int32_t j, std::string& nombre_) const {
  // Without globs there is no block count, so no column is claimed. When false is returned,
  // nombre_ is left untouched.
  if (globs == nullptr || !EnRango(j, ivar, globs->NPostes)) return false;
  // Blocks are numbered from 1: with ivar = 10, column 11 ends in 2.
  nombre_ = nombre + "_pdpp[MW]" + std::to_string(j - ivar + 1);
  return true;
}

bool TUsoGestionable_postizado::NombreFilaLP(int32_t i, std::string& nombre_) const {
  if (i != ires) return false;
  nombre_ = "sum( pdpp[iposte]* dupos[iposte] ; iposte ) = EnergiaGestionableDelPaso ";
  return true;
}

void TUsoGestionable_postizado::VolcarDatosDelPaso(std::ostream& f, char separador) {
  TActorUniNodal::VolcarDatosDelPaso(f, separador);
  auto r = [](NReal x) { return NRealToStrFixed(x, 15, 3); };
  for (size_t k = 0; k < pdpp.size(); ++k) {
    f << separador << "Poste: " << (k + 1) << '\n';
    // Prints 0 when no sheet is in force or its array is too short, so the dump doesn't depend on
    // an active sheet.
    f << separador << "uvpp[USD/MWh]= " << r(pa != nullptr && k < pa->uvpp.size() ? pa->uvpp[k] : 0.0) << '\n';
    f << separador << "pdpp[MW]= " << r(pdpp[k]) << '\n';
    f << separador << "pgpp[MW]= " << r(pgpp[k]) << '\n';
  }
  f << '\n';
}

void uusogestionable_postizado_Inicializar() {
  static std::once_flag una;
  // The base unit is started before this unit's own classes are registered, and later calls do
  // nothing once this has succeeded.
  std::call_once(una, [] {
    uActorNodal_Inicializar();
    RegistrarClase<TUsoGestionable_postizado>("TUsoGestionable_postizado");
    RegistrarClase<TFichaUsoGestionable_postizado>("TFichaUsoGestionable_postizado");
  });
}
