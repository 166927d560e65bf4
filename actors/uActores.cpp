/*
 * Takes an actor from its case file to a state ready for dispatch and tracks how many of its units
 * are available. DespuesDeLeer normalizes dates and sheet lists, PrepararMemoria creates one
 * rotRep record per unit type, and RegistrarFichas hands the sheets to the updater that maintains
 * fichaUnidades and fichaForzamiento. InicioCronica then resets each record and derives its
 * failure parameters, on which the draws of SortearUnidadesDelTipo depend. The Exigir functions
 * share one way of naming a sheet in their errors.
 */
#include "actors/uActores.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <mutex>
#include <ostream>

#include "model/uCosaConNombre.h"

namespace {

// DespuesDeLeer adds this date-0 sheet when the forcing list would otherwise stay empty.
std::unique_ptr<TFichaForzamientos> forzamientoPorDefecto(int32_t capa) {
  return std::make_unique<TFichaForzamientos>(capa, std::make_unique<TFecha>(0.0), nullptr, false, TDAofNReal{0.0},
                                              false, false, false, 0.0, 0.0);
}

std::unique_ptr<TFichasLPD> listaForzamientos(int32_t capa, TCosaConNombre* propietario) {
  return std::make_unique<TFichasLPD>(capa, "lpdForzamientos", propietario, typeid(TFichaForzamientos));
}

NReal dtDe(const std::unique_ptr<TFecha>& f) { return f ? f->dt : 0.0; }

}  // namespace

std::unique_ptr<TFichasLPD> CrearLpdUnidadesPorDefecto(int32_t nTipos, TCosaConNombre* propietario) {
  auto lista = std::make_unique<TFichasLPD>(0, "lpdUnidades", propietario, typeid(TFichaUnidades));
  // A negative count is clamped to 0 and gives a sheet without types, which validarFichaUnidades
  // would refuse in an actor being read.
  const size_t n = static_cast<size_t>(std::max<int32_t>(nTipos, 0));
  lista->Add(std::make_unique<TFichaUnidades>(0, std::make_unique<TFecha>(0.0), nullptr, TDAofNInt(n, 1), nullptr,
                                              TDAOfBoolean(n, 0), TDAOfBoolean(n, 0)));
  return lista;
}

TActor::TActor(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
               std::unique_ptr<TFichasLPD> lpdUnidades_)
    : TCosaParticipeDeMercado(capa_, std::move(nombre_)),
      nacimiento(TFecha::Create_Clone(nacimiento_)),
      muerte(TFecha::Create_Clone(muerte_)),
      lpdUnidades(std::move(lpdUnidades_)) {
  flg_ShowVisorMantenimientosProgramados = true;
  globs = nullptr;
  lpd.reset();
  if (!lpdUnidades) lpdUnidades = CrearLpdUnidadesPorDefecto(1);
  // Set for both cases: a list passed in may have been built with no owner, as
  // CrearLpdUnidadesPorDefecto allows.
  lpdUnidades->propietario = this;
  lpdForzamientos = listaForzamientos(capa_, this);
}

TActor::~TActor() = default;

void TActor::Rec(Schema<TActor> s) {
  TCosaParticipeDeMercado::Rec(s);
  s.add("nacimiento", &TActor::nacimiento, {0}, "0");
  s.add("muerte", &TActor::muerte, {0}, "0");
  // One flag for the whole actor; DespuesDeLeer spreads it over the unit types of each sheet.
  s.add("AltaUnidades_CON_INCERTIDUMBRE", &TActor::AltaUnidades_CON_INCERTIDUMBRE, {90, 100}, "T");
  s.add("lpdUnidades", &TActor::lpdUnidades, {0});
  s.add("lpdForzamientos", &TActor::lpdForzamientos, {86});
  s.add("flg_ShowVisorMantenimientosProgramados", &TActor::flg_ShowVisorMantenimientosProgramados, {125}, "T");
}

void TActor::AlTerminarDeLeer(TArchiTexto& f) {
  TCosaParticipeDeMercado::AlTerminarDeLeer(f);
  // Only a file on disk: the lines of a copy in memory would name no file of the planner's.
  std::error_code ec;
  // With the error_code overload a path that cannot be queried gives false instead of throwing, so
  // reading goes on without recorded locations.
  if (!std::filesystem::is_regular_file(f.archivo, ec)) return;
  archivoLeido = f.archivo;
  const TCosa_RecDef& defs = recDef();
  // Keys are stored in lower case because LugarDeClave looks them up that way. A line of 0 or less
  // counts as not found and leaves no entry.
  for (size_t k = 0; k < defs.size(); ++k)
    if (const int32_t l = f.LineaDeClave(defs[k].nombre); l > 0) lineasLeidas.emplace(minusculas(defs[k].nombre), l);
}

std::string TActor::LugarDeClave(const std::string& clave) const {
  const auto it = lineasLeidas.find(minusculas(clave));
  if (it == lineasLeidas.end()) return {};
  return " (archivo: " + archivoLeido + ", línea: " + std::to_string(it->second) + ")";
}

void TActor::AntesDeLeer(int32_t version, int32_t idHilo) {
  lpd.reset();
  TCosaParticipeDeMercado::AntesDeLeer(version, idHilo);
}

std::string ObjetoDeFicha(const TActor& actor, const TFichaLPD& ficha) {
  return actor.ClaseNombre() + ", ficha del " + (ficha.fecha ? ficha.fecha->AsStr() : std::string("?"));
}

void ExigirFinito(const TActor& actor, const TFichaLPD& ficha, const char* clave, NReal valor) {
  // The bounds span the finite values of NReal. lowest() is needed for the lower one, since min()
  // of a floating type is its smallest positive normal number.
  ExigirValorEnRango(ObjetoDeFicha(actor, ficha), clave, valor, std::numeric_limits<NReal>::lowest(),
                     std::numeric_limits<NReal>::max());
}

void ExigirEnRango(const TActor& actor, const TFichaLPD& ficha, const char* clave, NReal valor, NReal min, NReal max) {
  ExigirValorEnRango(ObjetoDeFicha(actor, ficha), clave, valor, min, max);
}

void ExigirEnRango(const TActor& actor, const TFichaLPD& ficha, const char* clave, const TDAofNReal& valores, NReal min,
                   NReal max) {
  ExigirValoresEnRango(ObjetoDeFicha(actor, ficha), clave, valores, min, max);
}

void ExigirNoNegativo(const TActor& actor, const TFichaLPD& ficha, const char* clave, NReal valor) {
  ExigirValorEnRango(ObjetoDeFicha(actor, ficha), clave, valor, 0.0, std::numeric_limits<NReal>::max());
}

void ExigirRendimiento(const TActor& actor, const TFichaLPD& ficha, const char* clave, NReal valor) {
  // Stating the accepted range makes NaN fail both comparisons and reach the error; 0 is refused
  // and 1 is accepted.
  if (valor > 0 && valor <= 1) return;
  throw std::runtime_error(MensajeCampoInvalido(ObjetoDeFicha(actor, ficha), clave, NRealToStrGeneral(valor, 10),
                                                "un rendimiento debe ser mayor que 0 y no mayor que 1"));
}

void ExigirPrecio(const TActor& actor, const TFichaLPD& ficha, const char* clave, NReal valor) {
  ExigirValorEnRango(ObjetoDeFicha(actor, ficha), clave, valor, -kPrecioMaximo, kPrecioMaximo);
}

namespace {

// A unit sheet describes at least one unit type, every array has one entry per type, and no count
// is negative or leaves more units in maintenance than installed.
void validarFichaUnidades(const TActor& actor, const TFichaUnidades& f) {
  const std::string objeto = ObjetoDeFicha(actor, f);
  const size_t n = f.nUnidades_Instaladas.size();
  if (n == 0)
    throw std::runtime_error(MensajeCampoInvalido(objeto, "nUnidades_Instaladas", "[0| ]",
                                                  "debe haber al menos un tipo de unidad"));
  const std::pair<const char*, size_t> largos[] = {{"nUnidades_EnMantenimiento", f.nUnidades_EnMantenimiento.size()},
                                                   {"AltaConIncertidumbre", f.AltaConIncertidumbre.size()},
                                                   {"InicioCronicaConIncertidumbre",
                                                    f.InicioCronicaConIncertidumbre.size()}};
  // Lengths are checked before the loop below, which indexes nUnidades_EnMantenimiento with
  // positions taken from nUnidades_Instaladas.
  for (const auto& [clave, largo] : largos)
    if (largo != n)
      throw std::runtime_error(MensajeCampoInvalido(objeto, clave, "[" + std::to_string(largo) + "| ...]",
                                                    "debe tener " + std::to_string(n) +
                                                        " elementos, uno por tipo de unidad como nUnidades_Instaladas"));
  for (size_t k = 0; k < n; ++k) {
    const int32_t inst = f.nUnidades_Instaladas[k], mant = f.nUnidades_EnMantenimiento[k];
    if (inst < 0)
      throw std::runtime_error(MensajeCampoInvalido(objeto, "nUnidades_Instaladas", std::to_string(inst),
                                                    "la cantidad de unidades no puede ser negativa"));
    // With 3 units installed, 0 to 3 in maintenance pass and 4 raises.
    if (mant < 0 || mant > inst)
      throw std::runtime_error(MensajeCampoInvalido(objeto, "nUnidades_EnMantenimiento", std::to_string(mant),
                                                    "debe estar entre 0 y las unidades instaladas (" +
                                                        std::to_string(inst) + ")"));
  }
}

}  // namespace

// Leaves both sheet lists non-empty, owned by this actor and tagged with a sheet class, which
// later steps count on. Sheets are converted from older versions before they are validated, so a
// file is judged in its current form.
void TActor::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TCosaParticipeDeMercado::DespuesDeLeer(version, idHilo);
  // Date 0 is no date: kept as none, so it is written back as "0".
  if (nacimiento && nacimiento->dt == 0) nacimiento.reset();
  if (muerte && muerte->dt == 0) muerte.reset();
  // The schema reads this key from version 86 on; older files start with an empty list and receive
  // the default sheet at the end.
  if (version < 86 || !lpdForzamientos) lpdForzamientos = listaForzamientos(capa, this);

  if (!lpdUnidades) lpdUnidades = std::make_unique<TFichasLPD>(capa, "lpdUnidades", this, typeid(TFichaUnidades));
  lpdUnidades->propietario = this;
  if (lpdUnidades->claseDeFicha == nullptr) lpdUnidades->claseDeFicha = &typeid(TFichaUnidades);
  // An empty list gets one sheet with a single type of one unit. Its first flag is true, unlike
  // the sheet of CrearLpdUnidadesPorDefecto, where both are false.
  if (lpdUnidades->Count() == 0)
    lpdUnidades->Add(std::make_unique<TFichaUnidades>(capa, std::make_unique<TFecha>(0.0), nullptr, TDAofNInt{1},
                                                      nullptr, TDAOfBoolean{1}, TDAOfBoolean{0}));
  // -1 means that no sheet has set the number of types yet.
  int32_t nTipos = -1;
  for (int32_t i = 0; i < lpdUnidades->Count(); ++i) {
    auto* f = dynamic_cast<TFichaUnidades*>(lpdUnidades->GetFicha(i));
    if (f == nullptr)
      throw std::runtime_error("TActor.DespuesDeLeer: la lista lpdUnidades del actor \"" + nombre +
                               "\" contiene una ficha que no es de unidades");
    // Must come before validation, which wants one entry per type. A sheet with two types and the
    // actor's flag at true gets two true entries; a file older than 90 has no such key, so the
    // member's value at that point is used.
    if (version < 100) f->AltaConIncertidumbre.assign(f->nUnidades_Instaladas.size(), AltaUnidades_CON_INCERTIDUMBRE);
    validarFichaUnidades(*this, *f);
    // The first sheet fixes the number of types. PrepararMemoria sizes rotRep from that sheet
    // alone, so a later sheet with more types would have units without a record.
    if (nTipos < 0) {
      nTipos = f->nTipos();
    } else if (f->nTipos() != nTipos) {
      throw std::runtime_error("TActor.DespuesDeLeer: las fichas de unidades del actor \"" + nombre +
                               "\" no tienen todas la misma cantidad de tipos de unidades (" +
                               std::to_string(nTipos) + " y " + std::to_string(f->nTipos()) + ")");
    }
  }

  // The pointer refers to a sheet of a list that may have been replaced above or may be cleared
  // below, so it is dropped until RegistrarFichas connects it again.
  fichaForzamiento = nullptr;
  lpdForzamientos->propietario = this;
  if (lpdForzamientos->claseDeFicha == nullptr) lpdForzamientos->claseDeFicha = &typeid(TFichaForzamientos);
  const bool primeraEsDeUnidades =
      lpdForzamientos->Count() > 0 && dynamic_cast<TFichaUnidades*>(lpdForzamientos->GetFicha(0)) != nullptr;
  // A unit sheet in first place makes the whole list be discarded, and the next line puts the
  // default forcing in its place. Only the first sheet is examined.
  if (primeraEsDeUnidades) lpdForzamientos->Clear();
  if (lpdForzamientos->Count() == 0) lpdForzamientos->Add(forzamientoPorDefecto(capa));
}

int32_t TActor::FiltrarCapas(const TDAofNInt& capasActivas) {
  if (lpdUnidades) lpdUnidades->FiltrarCapas(capasActivas);
  if (lpdForzamientos) lpdForzamientos->FiltrarCapas(capasActivas);
  if (lpd) lpd->FiltrarCapas(capasActivas);
  return 0;
}

void TActor::AgregarACapas(std::vector<TCapa>& capas, TCosa* propietario, TListaDeCosas* lista) {
  TCosaParticipeDeMercado::AgregarACapas(capas, propietario, lista);
  for (TFichasLPD* l : {lpdUnidades.get(), lpdForzamientos.get()}) {
    if (l == nullptr) continue;
    for (int32_t i = 0; i < l->Count(); ++i) l->Items(i)->AgregarACapas(capas, this, l);
  }
}

void TActor::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TCosaParticipeDeMercado::PrepararMemoria(catalogo, globs_);
  int32_t nTipos = 0;
  if (lpdUnidades && lpdUnidades->Count() > 0) {
    if (auto* f = dynamic_cast<TFichaUnidades*>(lpdUnidades->GetFicha(0))) nTipos = f->nTipos();
  }
  // Sheet 0 is enough to know the number of types, because DespuesDeLeer made all sheets agree.
  // Without unit sheets the vector stays empty, and the at() calls of the draw methods would
  // throw.
  rotRep.assign(static_cast<size_t>(nTipos), TRotRep_rec{});
  cdp = 0.0;
  UtilidadDirectaDelpaso = 0.0;
  Ingreso_PorDisponibilidad = 0.0;
  Ingreso_PorEnergia = 0.0;
}

void TActor::alCambiarFichaUnidades(TCosaConNombre* propietario) {
  // The cast is unchecked: it relies on RegistrarFichas having passed this actor as the owner
  // along with the callback.
  static_cast<TActor*>(propietario)->cambioFichaUnidades();
}

void TActor::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TCosaParticipeDeMercado::RegistrarFichas(catalogo);
  // The list is expanded before it is registered, so that the updater works on the expanded
  // sheets. It also receives the address of fichaUnidades, so the actor must stay where it is in
  // memory while registered.
  lpdUnidades->expandirFichas(catalogo, globs);
  lpdUnidades->RegistrarConCambioFicha<TFichaUnidades>(this, *globs->actualizadorFichas, &fichaUnidades, nullptr,
                                                       &TActor::alCambiarFichaUnidades);
  fichaForzamiento = nullptr;
  if (lpdForzamientos && lpdForzamientos->Count() > 0) {
    lpdForzamientos->expandirFichas(catalogo, globs);
    lpdForzamientos->RegistrarEnActualizador<TFichaForzamientos>(this, *globs->actualizadorFichas, &fichaForzamiento);
  }
}

void TActor::PubliVars() {
  TCosaParticipeDeMercado::PubliVars();
  PublicarVariableNR("cdp", "[USD]", 12, 0, &cdp, true);
  PublicarVariableNR("Ingreso_PorDisponibilidad", "[USD]", 12, 0, &Ingreso_PorDisponibilidad, true);
  PublicarVariableNR("Ingreso_PorEnergia", "[USD]", 12, 0, &Ingreso_PorEnergia, true);
}

// ---------------------------------------------------------------------------------------------
// Protocol
// ---------------------------------------------------------------------------------------------

void TActor::errorAbstracto(const char* operacion) const {
  throw EErrorAbstracto(std::string("Error abstracto: ") + operacion + " no está definido en " + NombreClase() +
                        ", " + nombre);
}

uint32_t TActor::OperacionesRedefinidas() const {
  uint32_t m = 0;
  // typeid(*this) gives the object's dynamic class, so a derived kind must be registered itself;
  // having a registered base is not enough.
  if (!OperacionesRegistradas(typeid(*this), m))
    throw std::logic_error(std::string("TActor: la clase no está registrada: ") + typeid(*this).name());
  return m;
}

// errorAbstracto is declared noreturn, so these bodies need no return value.
NReal TActor::PotenciaFirme() { errorAbstracto("TActor.PotenciaFirme"); }
bool TActor::NecesitaReiterar(int32_t, NReal&) { errorAbstracto("TActor.NecesitaReiterar"); }
void TActor::EscribirEstadoOpt(std::ostream&) { errorAbstracto("TActor.EscribirEstadoOpt"); }
void TActor::EscribirValorOpt(std::ostream&) { errorAbstracto("TActor.EscribirValorOpt"); }
const std::type_info& TActor::ClaseDeFicha() const { errorAbstracto("TActor.ClaseDeFicha"); }

void TActor::VolcarDatosDelPaso(std::ostream& f, char /*separador*/) { f << ClaseNombre() << '\n'; }

// Starts every record with all its operable units available and none in repair, so 4 operable
// units give 4 and 0. Without a sheet in force the records stay as they were.
void TActor::InicioCronica() {
  if (fichaUnidades == nullptr) return;
  // Taking the smaller count keeps the index inside both the sheet and rotRep.
  const int32_t n = std::min<int32_t>(fichaUnidades->nTipos(), static_cast<int32_t>(rotRep.size()));
  for (int32_t k = 0; k < n; ++k) {
    TRotRep_rec& r = rotRep[static_cast<size_t>(k)];
    r.inicioCronicaConIncertidumbre = fichaUnidades->inicioCronicaConIncertidumbre(k);
    r.altaConIncertidumbre = fichaUnidades->altaConIncertidumbre(k);
    const int32_t a = fichaUnidades->nUnidadesOperables(k);
    r.nOperables = a;
    r.nDisponibles = a;
    r.nEnReparacion = 0;
    const NReal t = TiempoDeReparacionHoras(k);
    const NReal fd = FactorDisponibilidad(k);
    // Must precede the draw below, which reads the fd stored here.
    FijarParametrosDeFalla(fd, t, k);
    // The global flag forces a random start for each type; otherwise the type's own flag decides.
    // The draw is independent even for a Markov record, since a new chronicle has no previous
    // state to evolve from.
    if ((globs != nullptr && globs->ObligarInicioCronicaIncierto_1_Sim) || r.inicioCronicaConIncertidumbre)
      SorteoIndependiente(r);
  }
}

// ---------------------------------------------------------------------------------------------
// Units and availability
// ---------------------------------------------------------------------------------------------

NReal TActor::rnd() {
  if (!madreUniforme)
    throw std::logic_error("TActor.rnd: el actor " + nombre + " no tiene su fuente aleatoria (falta PrepararMemoria)");
  return madreUniforme->rnd();
}

int32_t TActor::nUnidadesOperables(int32_t k) const {
  return fichaUnidades != nullptr ? fichaUnidades->nUnidadesOperables(k) : 0;
}

// Chooses between two ways of drawing. When the step is shorter than the repair time, a unit's
// state carries over and a Markov chain is used, with probabilities that keep the long-run
// availability at fd; otherwise each step is drawn afresh.
void TActor::FijarParametrosDeFalla(NReal fd, NReal tRepHoras, int32_t kTipo) {
  TRotRep_rec& r = rotRep.at(static_cast<size_t>(kTipo));
  r.fd = fd;
  r.tRepHoras = tRepHoras;
  const NReal h = globs != nullptr ? globs->HorasDelPaso : 0.0;
  if (h < tRepHoras && fd > EpsilonMaquina) {
    // For a 24 h step, a 48 h repair and fd 0.9, pReparacion is 0.5 and pFalla is 0.5 * (1/0.9 -
    // 1), about 0.056. The chain then settles at 0.5 / 0.556 = 0.9, which is fd.
    r.pReparacion = h / tRepHoras;
    r.pFalla = r.pReparacion * (1.0 / fd - 1.0);
    // A low fd can push the failure probability to 1 or more: fd 0.3 with pReparacion 0.5 gives
    // about 1.17. Such a record falls through to the independent mode.
    if (r.pFalla < 1.0) {
      r.sorteoIndependiente = false;
      return;
    }
  }
  // In this mode the probabilities do not depend on the present state: fd 0.3 gives 0.3 for
  // available and 0.7 for failed.
  r.sorteoIndependiente = true;
  r.pReparacion = fd;
  r.pFalla = 1.0 - fd;
}

void TActor::SorteoIndependiente(TRotRep_rec& r) {
  const int32_t n = r.nDisponibles + r.nEnReparacion;
  int32_t k = 0;
  // With fd at 0 or below, all units go to repair and no number is taken from the actor's stream;
  // otherwise one is taken per unit. The total of available plus in repair is unchanged.
  if (r.fd > 0.0) {
    for (int32_t i = 0; i < n; ++i) {
      if (r.fd > rnd()) ++k;
    }
  }
  r.nDisponibles = k;
  r.nEnReparacion = n - k;
}

// Both counts are drawn from the state before the step, so a unit that fails now cannot also
// return now. With 5 available and 2 in repair, 1 failure and 2 returns leave 6 and 1, still 7 in
// total. Swapping the loops would change which random numbers serve each group.
void TActor::SorteoMarkov(TRotRep_rec& r) {
  int32_t fallas = 0;
  for (int32_t i = 0; i < r.nDisponibles; ++i) {
    if (rnd() < r.pFalla) ++fallas;
  }
  int32_t vueltas = 0;
  for (int32_t i = 0; i < r.nEnReparacion; ++i) {
    if (rnd() < r.pReparacion) ++vueltas;
  }
  r.nDisponibles += vueltas - fallas;
  r.nEnReparacion += fallas - vueltas;
}

int32_t TActor::SortearUnidadesDelTipo(int32_t kTipo) {
  TRotRep_rec& r = rotRep.at(static_cast<size_t>(kTipo));
  const int32_t a = nUnidadesOperables(kTipo);  // never negative
  // The record is brought into line with the sheet before drawing, because both draws take their
  // number of units from the record and not from the sheet.
  if (a != r.nOperables) {
    const int32_t d = a - r.nOperables;
    if (d > 0) {
      // Added units enter in repair when the type's flag asks for an uncertain start, and
      // otherwise as available. Going from 3 to 5 units adds 2 to one of the two groups.
      const bool enReparacion = fichaUnidades != nullptr && fichaUnidades->altaConIncertidumbre(kTipo);
      if (enReparacion)
        r.nEnReparacion += d;
      else
        r.nDisponibles += d;
    } else if (r.nOperables > 0) {
      // Removed units are shared between both groups in proportion, and a fraction of 0.55 or more
      // rounds up. With 10 units, 8 of them available, a drop to 7 gives 8 * 3 / 10 + 0.45 = 2.85,
      // cut to 2, which leaves 6 available and 1 in repair.
      const auto q = static_cast<int32_t>(static_cast<NReal>(r.nDisponibles) * static_cast<NReal>(-d) /
                                              static_cast<NReal>(r.nOperables) +
                                          0.45);
      r.nDisponibles = std::max<int32_t>(0, r.nDisponibles - q);
      // Taken as the remainder, so that both groups add up to the new count whatever the rounding
      // did.
      r.nEnReparacion = a - r.nDisponibles;
    } else {
      r.nDisponibles = 0;
      r.nEnReparacion = a;
    }
    r.nOperables = a;
  }
  // While optimizing, the split left by the previous step does not influence the draw, even in a
  // record set up for Markov. In other states the mode chosen by FijarParametrosDeFalla applies.
  const bool optimizando = globs != nullptr && globs->estado == CES_OPTIMIZANDO;
  if (optimizando || r.sorteoIndependiente)
    SorteoIndependiente(r);
  else
    SorteoMarkov(r);
  return r.nDisponibles;
}

bool TActor::ForzamientoActivo() const {
  return globs != nullptr && globs->estado == CES_SIMULANDO && fichaForzamiento != nullptr && fichaForzamiento->activo;
}

int32_t TActor::CompararPorNacimiento(const TActor* a, const TActor* b) {
  const NReal da = dtDe(a->nacimiento), db = dtDe(b->nacimiento);
  // An earlier birth gives 1, so a sort that puts negative results first lists the latest births
  // first.
  if (da < db) return 1;
  if (da > db) return -1;
  return 0;
}

void TActor::EscribirEncabezadoListaActores(std::ostream& f, const char* finDeLinea) {
  // These three columns match those of EscribirFilaListaActores; a change to one needs the same
  // change in the other.
  f << "Nombre" << '\t' << "Tipo de actor" << '\t' << "Información adicional" << finDeLinea;
}

void TActor::EscribirFilaListaActores(std::ostream& f, const char* finDeLinea) const {
  f << nombre << '\t' << NombreClase() << '\t' << InfoAd() << finDeLinea;
}

void SumarCurvaADemandaNetaHoraria(TGlobs& g, const TDAofNReal& curva, bool restar) {
  if (curva.size() <= g.demandaNetaHoraria.size()) {
    if (restar)
      g.RestarDeDemandaNetaHoraria(curva);
    else
      g.SumarADemandaNetaHoraria(curva);
    return;
  }
  // Reached only when the curve is longer than the profile: with 169 entries for 168 hours, the
  // first 168 are applied and the last is ignored.
  const size_t n = g.demandaNetaHoraria.size();
  for (size_t h = 0; h < n; ++h) g.demandaNetaHoraria[h] += restar ? -curva[h] : curva[h];
}

int32_t HorasDeCurvaDelPaso(const TGlobs& g) {
  if (!g.posteDeHora.empty()) return static_cast<int32_t>(g.posteDeHora.size());
  // Without an hour map the duration is rounded up: 1.5 h gives 2 entries. The 1e-9 keeps a
  // rounding error just above 168 from giving 169, and a duration of 0 still gives one entry.
  return std::max<int32_t>(1, static_cast<int32_t>(std::ceil(g.HorasDelPaso - 1e-9)));
}

void uActores_Inicializar() {
  static std::once_flag una;
  // Callers arriving from other threads wait until the first run ends, so on return the four units
  // below have been started.
  std::call_once(una, [] {
    ucosa_Inicializar();
    uCosaConNombre_Inicializar();
    uunidades_Inicializar();
    uforzamientos_Inicializar();
  });
}
