/*
 * Dispatches a battery bank as a generator and a load at the same node, tied together by one
 * energy row that carries the charge from step to step. The charge is kept in MWh but enters the
 * state grid and the LP as a fraction of installed capacity. PrepararPaso_ps values stored energy
 * from the next step's cost table, or takes the manual price of the ficha, in which case no state
 * variable exists. The LP methods then depend on the segments and limits set earlier in the step,
 * and LeerSolucionLP leaves the new charge in X_Siguiente.
 */
#include "hydro_renewables/ubancodebaterias01.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <ostream>
#include <stdexcept>

#include "actors/unodos.h"
#include "model/uactualizadorlpd.h"
#include "model/uauxiliares.h"
#include "state/uEstados.h"

void TFichaBancoDeBaterias01::Rec(Schema<TFichaBancoDeBaterias01> s) {
  using F = TFichaBancoDeBaterias01;
  TFichaLPD::Rec(s);
  s.add("PMax_Gen", &F::PMax_Gen, {0}, "0.0");
  s.add("PMax_Dem", &F::PMax_Dem, {0}, "0.0");
  // The default 0.0 of both efficiencies lies outside the range cambioFichaPD accepts, so a ficha
  // without them is refused, not run with a zero divisor.
  s.add("ren_Gen", &F::ren_Gen, {0}, "0.0");
  s.add("ren_Dem", &F::ren_Dem, {0}, "0.0");
  s.add("CapacidadMaxima_MWh", &F::CapacidadMaxima_MWh, {0}, "0.0");
  s.add("fd", &F::fd, {0}, "0.0");
  s.add("TMR", &F::TMR, {0}, "0.0");
  s.add("cv_MWh_ValorizadoManual", &F::cv_MWh_ValorizadoManual, {121}, "0.0");
  s.add("pagoPorDisponibilidad_USDxMWhh", &F::pagoPorDisponibilidad_USDxMWhh, {149}, "0.0");
}

std::string TFichaBancoDeBaterias01::InfoAd() const {
  return "PMáxGen= " + NRealToStrGeneral(PMax_Gen, 10) + " MW, PMáxDem= " + NRealToStrGeneral(PMax_Dem, 10) +
         " MW, Capacidad= " + NRealToStrGeneral(CapacidadMaxima_MWh, 10) + " MWh";
}

void TFichaBancoDeBaterias01::EscribirFilaParametros(std::ostream& f) const {
  const NReal v[] = {PMax_Gen, PMax_Dem, ren_Gen, ren_Dem, CapacidadMaxima_MWh, fd, TMR};
  // Tabs go between the values only, with none at the end and no line break, so the caller can
  // continue the row.
  for (size_t k = 0; k < std::size(v); ++k) f << (k > 0 ? "\t" : "") << NRealToStrGeneral(v[k], 10);
}

TBancoDeBaterias01::TBancoDeBaterias01(int32_t capa_, std::string nombre_, const TFecha* nacimiento_,
                                       const TFecha* muerte_, std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_,
                                       NReal Carga_ini_, NInt NDisc_, bool flg_ValorizadoManual_,
                                       std::unique_ptr<TFichasLPD> lpd_)
    : TGenerador(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_), nodo_),
      Carga_ini(Carga_ini_),
      NDisc(NDisc_),
      flg_ValorizadoManual(flg_ValorizadoManual_) {
  lpd = std::move(lpd_);
  // An empty list that knows its ficha type replaces a missing one, so later code can use lpd
  // without testing for null.
  if (!lpd) lpd = std::make_unique<TFichasLPD>(capa_, "lpd", this, typeid(TFichaBancoDeBaterias01));
  lpd->propietario = this;
}

void TBancoDeBaterias01::Rec(Schema<TBancoDeBaterias01> s) {
  using B = TBancoDeBaterias01;
  TGenerador::Rec(s);
  s.add("Carga_ini", &B::Carga_ini, {0}, "0.0");
  s.add("NDisc", &B::NDisc, {0}, "0");
  s.add("flg_ValorizadoManual", &B::flg_ValorizadoManual, {121}, "F");
  s.add("lpd", &B::lpd, {0});
}

void TBancoDeBaterias01::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TGenerador::DespuesDeLeer(version, idHilo);
  // No ficha is in force after reading; pa gets its value once the updater works on the address
  // given in RegistrarFichas.
  pa = nullptr;
  if (!lpd) lpd = std::make_unique<TFichasLPD>(capa, "lpd", this, typeid(TFichaBancoDeBaterias01));
  lpd->propietario = this;
  if (lpd->claseDeFicha == nullptr) lpd->claseDeFicha = &typeid(TFichaBancoDeBaterias01);
  // Only the lower limit can be tested now. The upper one needs the units and the ficha in force,
  // so verificarCargaInicial tests it later.
  if (Carga_ini < 0)
    throw std::runtime_error("TBancoDeBaterias01: el banco \"" + nombre + "\" tiene Carga_ini = " +
                             NRealToStrGeneral(Carga_ini, 10) + " MWh, tiene que ser Carga_ini >= 0");
  for (int32_t i = 0; i < lpd->Count(); ++i)
    if (const auto* f = dynamic_cast<const TFichaBancoDeBaterias01*>(lpd->GetFicha(i))) {
      ExigirRendimiento(*this, *f, "ren_Gen", f->ren_Gen);
      ExigirRendimiento(*this, *f, "ren_Dem", f->ren_Dem);
    }
}

void TBancoDeBaterias01::cambioFichaPD() {
  if (pa == nullptr) return;
  auto rechazar = [this](const char* clave, NReal v) {
    const std::string fecha = pa->fecha ? pa->fecha->AsStr() : std::string("?");
    throw std::runtime_error("TBancoDeBaterias01.cambioFichaPD: banco \"" + nombre + "\", ficha del " + fecha + ": " +
                             clave + " = " + NRealToStrGeneral(v, 10) + ", tiene que ser 0 < " + clave + " <= 1");
  };
  // Written as a negated range so that a NaN is rejected too. Discharge divides by ren_Gen, so
  // zero must never reach the step calculations.
  if (!(pa->ren_Gen > 0 && pa->ren_Gen <= 1)) rechazar("ren_Gen", pa->ren_Gen);
  if (!(pa->ren_Dem > 0 && pa->ren_Dem <= 1)) rechazar("ren_Dem", pa->ren_Dem);
}

void TBancoDeBaterias01::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TGenerador::PrepararMemoria(catalogo, globs_);
  const size_t np = static_cast<size_t>(std::max<int32_t>(globs->NPostes, 0));
  PGen.assign(np, 0.0);
  PDem.assign(np, 0.0);
  TValorizacionAlmacen::ExigirMemoriaDeGrilla(NDisc, globs->NPasos, nombre);
  // A grid of 5 points has 4 intervals and asks for 4 segments, unless kMaxSegmentosValor is
  // lower. NDisc of 0 or 1 still reserves one segment and two points.
  valorizacion.Preparar(std::clamp<int32_t>(NDisc - 1, 1, kMaxSegmentosValor), std::max<int32_t>(NDisc, 2));
}

void TBancoDeBaterias01::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TGenerador::RegistrarFichas(catalogo);
  lpd->expandirFichas(catalogo, globs);
  // The updater receives the address of pa, and the callback below captures this, so the bank must
  // not move in memory after registration.
  lpd->RegistrarEnActualizador<TFichaBancoDeBaterias01>(this, *globs->actualizadorFichas, &pa);
  lpd->metodoCambioFicha = [this] { cambioFichaPD(); };
}

NReal TBancoDeBaterias01::CapacidadInstalada() const {
  // Counts installed units, not available ones, so a failure does not rescale the stored energy.
  // Three units of 40 MWh give 120 MWh; without a unit ficha or a ficha in force the result is 0.
  const NInt n = fichaUnidades != nullptr && !fichaUnidades->nUnidades_Instaladas.empty()
                     ? fichaUnidades->nUnidades_Instaladas[0]
                     : 0;
  return pa != nullptr ? n * pa->CapacidadMaxima_MWh : 0.0;
}

void TBancoDeBaterias01::verificarCargaInicial() const {
  const NReal c = CapacidadInstalada();
  // The margin of 1e-9 MWh lets a bank that starts exactly full pass despite rounding.
  if (Carga_ini > c + 1e-9)
    throw std::runtime_error("TBancoDeBaterias01: el banco \"" + nombre + "\" tiene Carga_ini = " +
                             NRealToStrGeneral(Carga_ini, 10) + " MWh, mayor que su capacidad instalada = " +
                             NRealToStrGeneral(c, 10) + " MWh");
}

// ----- State ------------------------------------------------------------------------------------

void TBancoDeBaterias01::DimensionarEstado(int32_t& ixr_, int32_t&, int32_t&, int32_t&) {
  // Under manual valuation no index is taken and ixr has no meaning, which is why each access to
  // the state tests the flag first.
  if (!flg_ValorizadoManual) ixr = ixr_++;
}

void TBancoDeBaterias01::DeclararVariablesDeEstado(TAdminEstados& CF) {
  if (flg_ValorizadoManual) return;
  // The grid runs over the fraction 0 to 1, so it stays valid when a ficha or the number of units
  // changes the capacity.
  CF.Registrar_Continua(ixr, 0, 1, NDisc, nombre + "_Carga", "p.u.", "NDisc");
  valorizacion.Preparar(std::clamp<int32_t>(NDisc - 1, 1, kMaxSegmentosValor), std::max<int32_t>(NDisc, 2));
}

void TBancoDeBaterias01::LeerEstadoDesdeCF() {
  capacidad = CapacidadInstalada();
  if (!flg_ValorizadoManual) {
    // The state is a fraction: 0.25 of 120 MWh is 30 MWh. The capacity must therefore be refreshed
    // first.
    X_Carga = globs->CF->xr[static_cast<size_t>(ixr)] * capacidad;
  } else {
    // Every point starts from the initial charge, never from the charge the point before left.
    verificarCargaInicial();
    X_Carga = Carga_ini;
  }
  // Should no LP be solved for this point, the charge simply carries over.
  X_Siguiente = X_Carga;
}

void TBancoDeBaterias01::EscribirEstadoEnCF(bool) {
  if (flg_ValorizadoManual || !globs->CF) return;
  // A bank without installed units has no scale: its state is 0, never 0 / 0.
  globs->CF->xr[static_cast<size_t>(ixr)] = capacidad > 0 ? X_Carga / capacidad : 0.0;
}

// Takes over the charge LeerSolucionLP found, or the unchanged one if nothing was solved since the
// state was set.
void TBancoDeBaterias01::RestaurarEstado() { X_Carga = X_Siguiente; }

void TBancoDeBaterias01::InicioCronica() {
  TGenerador::InicioCronica();
  capacidad = CapacidadInstalada();
  // The installed capacity may depend on the date, so the initial charge is tested against it at
  // the start of each series.
  verificarCargaInicial();
  X_Carga = X_Siguiente = Carga_ini;
}

// ----- Step ---------------------------------------------------------------------------------------

void TBancoDeBaterias01::SortearDisponibilidad(bool sortear) {
  capacidad = CapacidadInstalada();
  if (!globs->ObligarDisponibilidad_1_Vigente && sortear) {
    FijarParametrosDeFalla(pa->fd, pa->TMR, 0);
    NMaquinasDisponibles = SortearUnidades();
  } else {
    NMaquinasDisponibles = nUnidadesOperables(0);
  }
  // Power follows the available units while capacidad follows the installed ones: with 2 of 3
  // units of 10 MW running, the limit is 20 MW but all the stored energy remains.
  PMaxGenDisponible = NMaquinasDisponibles * pa->PMax_Gen;
  PMaxDemDisponible = NMaquinasDisponibles * pa->PMax_Dem;
}

void TBancoDeBaterias01::PrepararPaso_ps() {
  if (flg_ValorizadoManual || !globs->CF) {
    // The manual price goes straight to the single next-energy column; the segments are not
    // computed, and ReservarIndicesLP does not ask for them.
    cv_MWh = pa->cv_MWh_ValorizadoManual;
    return;
  }
  NReal dMas = 0, dMenos = 0, fraccion = 0;
  NInt borde = 0;
  globs->CF->derivadaConBorde(ixr, globs->kPasoOpt + 1, dMas, dMenos, borde, fraccion);
  // At an edge of the grid only one side has a neighbour, so that derivative is used alone;
  // inside, the two are averaged.
  const NReal d = borde < 0 ? dMas : borde > 0 ? dMenos : (dMas + dMenos) / 2;
  // No discount factor: the value is the table's derivative as it stands.
  cv_MWh = capacidad > 1e-5 ? -d / capacidad : -d;
  // The segments: the table's envelope from the charge a full discharge leaves to the one a full
  // charge reaches (in p.u.), every cell of the grid covered.
  if (capacidad > 0 && NMaquinasDisponibles > 0) {
    NReal salida = 0, entrada = 0;
    for (size_t k = 0; k < globs->durpos.size(); ++k) {
      // Delivering energy drains more than it yields and charging stores less than it takes. For
      // 20 MW over 2 h at 0.9 efficiency, 44.4 MWh leave or 36 MWh enter; from half of 120 MWh the
      // reachable range is about 0.13 to 0.80.
      salida += PMaxGenDisponible * globs->durpos[k] / pa->ren_Gen;
      entrada += PMaxDemDisponible * globs->durpos[k] * pa->ren_Dem;
    }
    const NReal x = X_Carga / capacidad;
    valorizacion.Calcular(*globs->CF, ixr, globs->kPasoOpt + 1, 0.0, 1.0, std::max(0.0, x - salida / capacidad),
                          std::min(1.0, x + entrada / capacidad), 1.0);
  } else {
    // With no capacity or no available unit there is no range to explore, so a single constant
    // value covers 0 to 1.
    valorizacion.Constante(0.0, 1.0, cv_MWh * capacidad);
  }
}

void TBancoDeBaterias01::ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) {
  ivar = ivar_;
  ivae = ivae_;
  ires = ires_;
  // Takes the largest segment count, not the count of this step, so the number of columns does not
  // vary with the envelope; FijarCotasLP fixes the spare ones at 0.
  nSegmentosLP = !flg_ValorizadoManual && globs->CF ? valorizacion.nMax() : 0;
  if (!conColumnas()) return;
  // Layout: generation per block, demand per block, then the segments or one next-energy column.
  // Four blocks with 4 segments take 12 columns, and 9 without segments.
  ivar_ += 2 * globs->NPostes + std::max(nSegmentosLP, 1);
  ires_ += 1;
}

void TBancoDeBaterias01::CargarCoeficientesLP(TSimplex& spx) {
  if (!conColumnas()) return;
  const int32_t np = globs->NPostes;
  const int32_t filaNodo = iresNodo();
  const int32_t jX = ivar + 2 * np;
  // The row in p.u. of the capacity: its terms are of the order of the other rows' and the next
  // energy column is the state itself.
  escalaFila = capacidad > 0 ? 1.0 / capacidad : 1.0;
  for (int32_t k = 0; k < np; ++k) {
    const NReal dur = globs->durpos[static_cast<size_t>(k)];
    const int32_t jG = ivar + k, jD = ivar + np + k;
    spx.ponerElemento(filaNodo + k, jG, 1.0);
    spx.ponerElemento(filaNodo + k, jD, -1.0);
    // MWh moved in the store per MW at the terminals. For 2 h and an efficiency of 0.9, generating
    // 1 MW takes out 2.22 and consuming 1 MW puts in 1.8.
    const NReal aG = -dur / pa->ren_Gen, aD = dur * pa->ren_Dem;
    spx.ponerElemento(ires, jG, aG * escalaFila);
    spx.ponerElemento(ires, jD, aD * escalaFila);
  }
  if (nSegmentosLP > 0) {
    // X next = x0 + the segments; the objective holds the envelope's change from X to X next.
    const NReal x = X_Carga * escalaFila;
    NReal valorActual = 0, desde = valorizacion.x0;
    for (int32_t i = 0; i < nSegmentosLP; ++i) {
      const NReal l = i < valorizacion.nSegmentos ? valorizacion.longitud[static_cast<size_t>(i)] : 0.0;
      const NReal v = i < valorizacion.nSegmentos ? valorizacion.valor[static_cast<size_t>(i)] : 0.0;
      spx.ponerElemento(ires, jX + i, -1.0);
      spx.ponerElemento(spx.nf, jX + i, v);
      // Adds the part of each segment lying below the present charge. With x0 = 0.1, two lengths
      // of 0.3 and x = 0.5, the first counts in full and the second for 0.1; with values 5 and 3
      // the sum is 1.8.
      valorActual += v * std::clamp(x - desde, 0.0, l);
      desde += l;
    }
    // The segments measure charge above x0, so x0 moves to the constant side of the row; otherwise
    // the balance would be off by that amount.
    spx.ponerElemento(ires, spx.nc, x - valorizacion.x0);
    // Added to the constant term, not written over it, because that term is shared by the whole
    // problem.
    spx.sumarElemento(spx.nf, spx.nc, -valorActual);
    return;
  }
  spx.ponerElemento(ires, jX, -1.0);
  spx.ponerElemento(ires, spx.nc, X_Carga * escalaFila);
  // The energy taken or put in, valued at cv_MWh: (X next - X) cv_MWh, which the state row makes
  // equal to the power columns' terms. Written on the next-energy column, whose reduced cost is
  // then a real price and not a tie at zero cost.
  spx.ponerElemento(spx.nf, jX, cv_MWh / escalaFila);
  spx.sumarElemento(spx.nf, spx.nc, -cv_MWh * X_Carga);
}

void TBancoDeBaterias01::FijarCotasLP(TSimplex& spx) {
  if (!conColumnas()) return;
  const int32_t np = globs->NPostes;
  for (int32_t k = 0; k < np; ++k) {
    spx.set_cotaSuperior(ivar + k, PMaxGenDisponible);
    spx.set_cotaSuperior(ivar + np + k, PMaxDemDisponible);
  }
  // The whole bank's energy, not one unit's.
  if (nSegmentosLP > 0) {
    for (int32_t i = 0; i < nSegmentosLP; ++i) {
      // Positions past the envelope's segments have no length of their own and count as 0, which
      // closes the column.
      const NReal l = capacidad > 0 && i < valorizacion.nSegmentos ? valorizacion.longitud[static_cast<size_t>(i)] : 0.0;
      if (l > 0)
        spx.set_cotaSuperior(ivar + 2 * np + i, l);
      else
        spx.set_valorFijo(ivar + 2 * np + i, 0.0);
    }
  } else {
    spx.set_cotaSuperior(ivar + 2 * np, capacidad > 0 ? 1.0 : 0.0);
  }
  // Equality is what conserves energy: as an inequality the row would let charge appear or vanish.
  spx.set_restriccionIgualdad(ires);
}

void TBancoDeBaterias01::LeerSolucionLP(TSimplex& spx) {
  cdp = 0.0;
  const size_t np = static_cast<size_t>(globs->NPostes);
  // The bank sits out the step, so the charge stays as it was and no availability is paid.
  if (!conColumnas()) {
    std::fill(PGen.begin(), PGen.end(), 0.0);
    std::fill(PDem.begin(), PDem.end(), 0.0);
    std::fill(P.begin(), P.end(), 0.0);
    std::fill(Lambda_P.begin(), Lambda_P.end(), 0.0);
    std::fill(cv_Spot.begin(), cv_Spot.end(), CV_Indisponible());
    Ingreso_PorDisponibilidad = 0.0;
    X_Siguiente = X_Carga;
    return;
  }
  for (size_t k = 0; k < np; ++k) {
    const int32_t kk = static_cast<int32_t>(k);
    PGen[k] = spx.valorVariable(ivar + kk);
    PDem[k] = spx.valorVariable(ivar + globs->NPostes + kk);
    // Net injection, negative while the bank charges. Lambda_P below comes from the generation
    // column alone.
    P[k] = PGen[k] - PDem[k];
    Lambda_P[k] = spx.costoReducido(ivar + kk) / globs->durpos[k];
    const NReal cmg = nodo && k < nodo->cmg.size() ? nodo->cmg[k] : 0.0;
    cv_Spot[k] = cmg - Lambda_P[k];
  }
  // Pays for available storage per hour: 2 units of 40 MWh at 0.5 over 168 h give 6720.
  Ingreso_PorDisponibilidad =
      NMaquinasDisponibles * pa->CapacidadMaxima_MWh * pa->pagoPorDisponibilidad_USDxMWhh * globs->HorasDelPaso;
  // Rebuilds the next charge from the base point and the segment columns, or from the single
  // column when there are none. With x0 = 0.1 and segments of 0.3 and 0.15 it is 0.55, or 66 MWh
  // of 120. The scale is the one CargarCoeficientesLP stored, so that method must have run for
  // this same problem.
  NReal xs = nSegmentosLP > 0 ? valorizacion.x0 : 0.0;
  for (int32_t i = 0; i < std::max(nSegmentosLP, 1); ++i) xs += spx.valorVariable(ivar + 2 * globs->NPostes + i);
  X_Siguiente = xs / escalaFila;
}

bool TBancoDeBaterias01::NombreColumnaLP(int32_t j, std::string& s) const {
  if (!conColumnas()) return false;
  const int32_t np = globs->NPostes;
  // The ranges follow the layout set in ReservarIndicesLP and must change with it; the printed
  // numbers start at 1.
  if (EnRango(j, ivar, np)) {
    s = nombre + "_PGen[MW]" + std::to_string(j - ivar + 1);
    return true;
  }
  if (EnRango(j, ivar + np, np)) {
    s = nombre + "_PDem[MW]" + std::to_string(j - ivar - np + 1);
    return true;
  }
  if (nSegmentosLP > 0 && EnRango(j, ivar + 2 * np, nSegmentosLP)) {
    s = nombre + "_Xs_Carga[p.u.]_Tramo" + std::to_string(j - ivar - 2 * np + 1);
    return true;
  }
  return false;
}

bool TBancoDeBaterias01::NombreFilaLP(int32_t i, std::string& s) const {
  if (!conColumnas() || i != ires) return false;
  s = nombre + "f(x,u,r)-Xs=0";
  return true;
}

// ----- Outputs ------------------------------------------------------------------------------------

void TBancoDeBaterias01::PubliVars() {
  TGenerador::PubliVars();
  PublicarVariableVNR("PGen", "[MW]", 6, 2, &PGen, true, true);
  PublicarVariableVNR("PDem", "[MW]", 6, 2, &PDem, true, true);
  PublicarVariableNR("cv_MWh", "[USD/MWh]", 6, 1, &cv_MWh, true);
  PublicarVariableNR("X_Carga", "[MWh]", 6, 1, &X_Carga, true);
  PublicarVariableNI("NMaquinasDisponibles", "-", &NMaquinasDisponibles, false);
}

// Both writers put the tab first, so they append one column to a line already begun.
void TBancoDeBaterias01::EscribirEstadoOpt(std::ostream& f) { f << '\t' << NRealToStrGeneral(X_Carga, 6); }
void TBancoDeBaterias01::EscribirValorOpt(std::ostream& f) { f << '\t' << NRealToStrGeneral(cv_MWh, 6); }

void TBancoDeBaterias01::VolcarDatosDelPaso(std::ostream& f, char sep) {
  TGenerador::VolcarDatosDelPaso(f, sep);
  f << sep << "Carga[MWh]= " << NRealToStrFixed(X_Carga, 10, 3) << "\n\n";
}

void ubancodebaterias01_Inicializar() {
  static std::once_flag una;
  // The bank and its ficha class are registered together, since a saved bank holds fichas of that
  // type in lpd.
  std::call_once(una, [] {
    uGeneradores_Inicializar();
    RegistrarClase<TBancoDeBaterias01>("TBancoDeBaterias01");
    RegistrarClase<TFichaBancoDeBaterias01>("TFichaBancoDeBaterias01");
  });
}
