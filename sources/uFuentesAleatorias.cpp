/*
 * Provides what the sources share: the layout of their terminal array, the search of terminals by
 * name, the choice between drawing and expected values, and functions computed from terminals.
 * Functions are registered first, then PrepararMemoria fixes the block indices and sizes the array
 * to include their outputs. During a run, SortearPaso fills the terminals and
 * EvaluarFuncionesRegistradas writes the computed ones at the end of the array. Sheet-driven
 * sources add a list of dated sheets to this, and terminal references let other objects find a
 * terminal once and keep its index.
 */
#include "sources/uFuentesAleatorias.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <ostream>

#include "model/uconsola.h"
#include "numerics/usimplex.h"

namespace {

// Ignores case for the plain letters a to z only. Bytes of accented letters must match exactly, so
// "Ñ" and "ñ" count as different.
bool igualesSinCaso(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and persistence
// ---------------------------------------------------------------------------------------------

void TFuenteAleatoria::iniciarVacia() {
  // Sets up the state that is not stored in the file, both on construction and before a read. The
  // registrations go before funcionesPropias because they point at functions which that list may
  // be the last to keep alive.
  FuncionesRegistradas = std::make_unique<TListaDeCosas>(capa, "FuncionesRegistradas");
  funcionesPropias.clear();
  bornera.clear();
  posteDeBorne.clear();
  esclavizador = nullptr;
  resumirEnMaestra = false;
}

TFuenteAleatoria::TFuenteAleatoria() { iniciarVacia(); }

TFuenteAleatoria::TFuenteAleatoria(int32_t capa_, std::string nombre_, int32_t durPasoDeSorteoEnHoras_,
                                   bool ResumirPromediando_)
    : TCosaParticipeDeMercado(capa_, std::move(nombre_)),
      durPasoDeSorteoEnHoras(durPasoDeSorteoEnHoras_),
      NombresDeBornes_Publicados(std::make_unique<TStringList>()),
      ResumirPromediando(ResumirPromediando_) {
  iniciarVacia();
}

TFuenteAleatoria::~TFuenteAleatoria() = default;

void TFuenteAleatoria::Rec(Schema<TFuenteAleatoria> s) {
  TCosaParticipeDeMercado::Rec(s);
  s.add("durPasoDeSorteoEnHoras", &TFuenteAleatoria::durPasoDeSorteoEnHoras, {0}, "0");
  s.add("NombresDeBornes_Publicados", &TFuenteAleatoria::NombresDeBornes_Publicados, {1});
  // Files from before version 42 lack this key and take true.
  s.add("ResumirPromediando", &TFuenteAleatoria::ResumirPromediando, {42}, "T");
}

void TFuenteAleatoria::AntesDeLeer(int32_t version, int32_t idHilo) {
  TCosaParticipeDeMercado::AntesDeLeer(version, idHilo);
  iniciarVacia();
}

void TFuenteAleatoria::PubliVars() {
  TCosaParticipeDeMercado::PubliVars();
  PublicarVariableVNR("Borne", "-", 15, 15, &bornera, false, true);
}

void TFuenteAleatoria::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TCosaParticipeDeMercado::PrepararMemoria(catalogo, globs_);
  CalcularIndicesBornera();
  // The state counts twice, once for X and once for Xs. With 2 published, 1 Wa, 3 state and 1
  // computed terminal the size is 2 + 1 + 6 + 1 = 10.
  const size_t n = static_cast<size_t>(NBornesPublicados() + NBornesWa() + 2 * NBornesEstado() + NBornesCalculados());
  bornera.assign(n, 0.0);
  // A -1 means no restriction to a load block; the loop below replaces it for function outputs
  // with the horario they were registered with.
  posteDeBorne.assign(n, -1);
  for (int32_t i = 0; i < NRegistraciones(); ++i) {
    const TFichaFuncion* r = Registracion(i);
    if (r != nullptr && r->idBorneSalida >= 0 && static_cast<size_t>(r->idBorneSalida) < n)
      posteDeBorne[static_cast<size_t>(r->idBorneSalida)] = r->horario;
  }
  // The period in days is computed in single precision, as the program always did.
  durPasoDeSorteoEnDias = static_cast<NReal>(static_cast<float>(durPasoDeSorteoEnHoras) / 24.0f);
}

// Clears the values but keeps the size, so the block indices stay valid.
void TFuenteAleatoria::InicioSim() {
  for (NReal& x : bornera) x = 0.0;
}

void TFuenteAleatoria::InicioOpt() {
  for (NReal& x : bornera) x = 0.0;
}

// ---------------------------------------------------------------------------------------------
// Protocol
// ---------------------------------------------------------------------------------------------

void TFuenteAleatoria::CalcularIndicesBornera() {
  // Lays the blocks end to end, with inclusive ends. For 2 published, 1 Wa, 3 state and 1 computed
  // terminal: RB 0..1, Wa 2..2, X 3..5, Xs 6..8 and BC 9..9. An empty block ends one before it
  // starts, so a loop from start to end does nothing.
  const int32_t nrb = NBornesPublicados(), nwa = NBornesWa(), nx = NBornesEstado(), nbc = NBornesCalculados();
  iniRB = 0;
  finRB = nrb - 1;
  iniWa = nrb;
  finWa = nrb + nwa - 1;
  iniX = finWa + 1;
  finX = iniX + nx - 1;
  iniXs = finX + 1;
  finXs = iniXs + nx - 1;
  iniBC = finXs + 1;
  finBC = iniBC + nbc - 1;
}

void TFuenteAleatoria::InicioCronica() {
  // Values left from the previous chronicle must not count as in force in the new one.
  valoresVigentes = false;
  SortearPaso(true);
}

// A draw is made whenever it is asked for. Without a draw, the expected values are computed only
// if none are in force; otherwise the terminals keep what they have.
void TFuenteAleatoria::SortearPaso(bool sortear) {
  if (sortear) {
    SortearBornera(bornera);
  } else if (!valoresVigentes) {
    ValorEsperadoBornera(bornera);
  }
}

void TFuenteAleatoria::EvaluarFuncionesRegistradas() {
  const int32_t n = NRegistraciones();
  if (n == 0) return;
  int32_t b = 0;
  // Without an hour map the step counts as block 0. An hour past the end of the map takes its last
  // entry: with the map {0, 0, 1}, hour 5 gives block 1.
  if (globs != nullptr && !globs->posteDeHora.empty()) {
    const size_t h = static_cast<size_t>(globs->iHoraDelPaso);
    b = h < globs->posteDeHora.size() ? globs->posteDeHora[h] : globs->posteDeHora.back();
  }
  for (int32_t i = 0; i < n; ++i) {
    const TFichaFuncion* r = Registracion(i);
    if (r == nullptr) continue;
    const size_t k = static_cast<size_t>(r->idBorneSalida);
    const int32_t s = posteDeBorne[k];
    // A function tied to one block gives 0 in the others: registered for block 2, its output is 0
    // while the step is in block 1.
    bornera[k] = (s == -1 || s == b) ? r->EvaluarEn(bornera) : 0.0;
  }
}

// Fails loudly instead of returning 0, so a class that is asked for a direct cost without defining
// one is noticed, by name.
NReal TFuenteAleatoria::CostoDirectoDelPaso() {
  throw std::runtime_error("TFuenteAleatoria.CostoDirectoDelPaso: debería redefinir el método en " + NombreClase());
}

int32_t TFuenteAleatoria::NBornesPublicados() const {
  return NombresDeBornes_Publicados ? static_cast<int32_t>(NombresDeBornes_Publicados->size()) : 0;
}

// Each registration owns exactly one output terminal.
int32_t TFuenteAleatoria::NBornesCalculados() const { return NRegistraciones(); }

// The position in the name list is also the index in the array, since the published block starts
// at 0. If a name is repeated, the first one wins; an unknown name gives -1.
int32_t TFuenteAleatoria::BuscarBorne(const std::string& nombreBorne) const {
  if (!NombresDeBornes_Publicados) return -1;
  const TStringList& l = *NombresDeBornes_Publicados;
  for (size_t i = 0; i < l.size(); ++i)
    if (igualesSinCaso(l[i], nombreBorne)) return static_cast<int32_t>(i);
  return -1;
}

int32_t TFuenteAleatoria::idBorne(const std::string& nombreBorne) const {
  const int32_t k = BuscarBorne(nombreBorne);
  if (k < 0) {
    // Waits for ENTER only when standard input is a terminal.
    ConsolaReportarYEsperar(" OJO ... borne sin resolver .... \nTFuenteAleatoria.idBorne, NombreBorne: " + nombreBorne +
                                ", res: " + std::to_string(k) + " , FUENTE: " + nombre,
                            "PRESIONE ENTER PARA CONTINUAR.");
  }
  // An unknown terminal is reported but still returned as -1, so callers must test the result or
  // use idBorneExistente.
  return k;
}

// Finds the output of a function already registered on a terminal, comparing functions by
// identity. It relies on iniBC, so CalcularIndicesBornera must have run. Two-terminal functions
// are passed over, and -1 means no such registration.
int32_t TFuenteAleatoria::idBorne(const std::string& nombreBorne, const TCosa* func) const {
  if (func == nullptr) throw std::runtime_error("TFuenteAleatoria.idBorne con func= nil ");
  const int32_t k = BuscarBorne(nombreBorne);
  for (int32_t i = 0; i < NRegistraciones(); ++i) {
    const TFichaFuncion* r = Registracion(i);
    if (r != nullptr && !r->esBiBorne() && r->GetFuncion() == func && r->idBorneEntrada == k) return iniBC + i;
  }
  return -1;
}

std::string TFuenteAleatoria::NombreBorne(int32_t i) const {
  if (!NombresDeBornes_Publicados || i < 0 || static_cast<size_t>(i) >= NombresDeBornes_Publicados->size())
    throw std::out_of_range("TFuenteAleatoria.NombreBorne: índice fuera de rango " + std::to_string(i) +
                            " en la fuente " + nombre);
  return (*NombresDeBornes_Publicados)[static_cast<size_t>(i)];
}

void TFuenteAleatoria::errorBorne(const std::string& nombreBorne, const std::string& quien) const {
  throw EBorneSinDefinir(quien + ": la fuente \"" + nombre + "\" no publica el borne \"" + nombreBorne + "\"", nombre,
                         nombreBorne);
}

// For callers that cannot go on without the terminal: the failed search is reported as usual and
// then raised as an exception.
int32_t TFuenteAleatoria::idBorneExistente(const std::string& nombreBorne, const std::string& quien) const {
  const int32_t k = idBorne(nombreBorne);
  if (k < 0) errorBorne(nombreBorne, quien);
  return k;
}

// Registrations hold plain pointers, so the source shares ownership to keep the functions alive. A
// function used on several terminals is kept once.
void TFuenteAleatoria::adoptarFuncion(std::shared_ptr<TCosa> f) {
  for (const auto& p : funcionesPropias)
    if (p == f) return;
  funcionesPropias.push_back(std::move(f));
}

// Worked out from the counts and not from iniBC, because functions are registered before the block
// indices are calculated.
int32_t TFuenteAleatoria::baseBC() const { return NBornesPublicados() + NBornesWa() + 2 * NBornesEstado(); }

// Returns the index of the function's output, reusing it if the same function is already on that
// terminal. With 2 published, 1 Wa and 3 state terminals, the first function gets 9 and the second
// 10. Register before PrepararMemoria, which sizes the array from the number of registrations.
int32_t TFuenteAleatoria::RegistrarFuncion(std::shared_ptr<TFRenR> func, const std::string& nombreBorne,
                                           int32_t horario) {
  const int32_t k = idBorneExistente(nombreBorne, "TFuenteAleatoria.RegistrarFuncion");
  const int32_t n = NRegistraciones();
  for (int32_t i = 0; i < n; ++i) {
    const TFichaFuncion* r = Registracion(i);
    if (r != nullptr && !r->esBiBorne() && r->GetFuncion() == func.get() && r->idBorneEntrada == k) return baseBC() + i;
  }
  const int32_t idx = baseBC() + n;
  FuncionesRegistradas->Add(std::make_unique<TFichaFuncion>(capa, func.get(), k, idx, horario));
  // Moved last, since the registration above still needs func.get().
  adoptarFuncion(std::move(func));
  return idx;
}

// Works like RegistrarFuncion, but the order of the terminals matters: the same function on (a, b)
// and on (b, a) gives two outputs.
int32_t TFuenteAleatoria::RegistrarFuncionBiBorne(std::shared_ptr<TFR2enR> func, const std::string& nombreBorneX,
                                                  const std::string& nombreBorneY, int32_t horario) {
  const int32_t kx = idBorneExistente(nombreBorneX, "TFuenteAleatoria.RegistrarFuncionBiBorne");
  const int32_t ky = idBorneExistente(nombreBorneY, "TFuenteAleatoria.RegistrarFuncionBiBorne");
  const int32_t n = NRegistraciones();
  for (int32_t i = 0; i < n; ++i) {
    // The cast gives null for single-terminal registrations, which are skipped.
    const auto* r = dynamic_cast<const TFichaFuncion_biborne*>(Registracion(i));
    if (r != nullptr && r->GetFuncion() == func.get() && r->idBorneX == kx && r->idBorneY == ky) return baseBC() + i;
  }
  const int32_t idx = baseBC() + n;
  FuncionesRegistradas->Add(std::make_unique<TFichaFuncion_biborne>(capa, func.get(), kx, ky, idx, horario));
  adoptarFuncion(std::move(func));
  return idx;
}

// The counts give the size before the array has been allocated; afterwards a larger allocated
// array prevails.
int32_t TFuenteAleatoria::TamanioBornera() const {
  const int32_t n = NBornesPublicados() + NBornesWa() + 2 * NBornesEstado() + NBornesCalculados();
  return std::max(n, static_cast<int32_t>(bornera.size()));
}

// A missing source is treated like an unknown terminal, so a valid index is returned or an
// exception leaves. With exacto the message goes out as given; otherwise the source and terminal
// names are added.
int32_t TFuenteAleatoria::resolverBorneDeFicha(const TFuenteAleatoria* fuente, const std::string& borne,
                                               const std::string& mensaje, bool exacto) {
  const int32_t k = fuente != nullptr ? fuente->idBorne(borne) : -1;
  if (k < 0) {
    const std::string nf = fuente != nullptr ? fuente->nombre : "";
    throw EBorneSinDefinir(exacto ? mensaje : mensaje + " (fuente \"" + nf + "\", borne \"" + borne + "\")", nf,
                           borne);
  }
  return k;
}

TFuenteAleatoria* TFuenteAleatoria::EsclavizadorSubMuestreado(const TGlobs& g) const {
  // Applies when the step is over an hour longer than the draw period and the source does not
  // average. A 168-hour step with hourly draws gives 167 > 1 and returns esclavizador; a 24-hour
  // step with daily draws gives 0 and returns null.
  if (!ResumirPromediando && g.HorasDelPaso - static_cast<NReal>(durPasoDeSorteoEnHoras) > 1.0) return esclavizador;
  return nullptr;
}

std::string TFuenteAleatoria::DescripcionBornera() const {
  return "RB  : 0.." + std::to_string(NBornesPublicados() - 1) + "\nWa   :" + std::to_string(iniWa) + ".." +
         std::to_string(finWa) + "\nX   :" + std::to_string(iniX) + ".." + std::to_string(finX) +
         "\nXs  :" + std::to_string(iniXs) + ".." + std::to_string(finXs) + "\nBC  :" + std::to_string(iniBC) +
         ".." + std::to_string(finBC);
}

void TFuenteAleatoria::VolcarBornera(std::ostream& f, char c) const {
  f << ClaseNombre() << '\n';
  for (int32_t i = 0; i < NBornesPublicados(); ++i) f << c << "Nombre: " << NombreBorne(i) << '\n';
  f << '\n';
  std::string d = DescripcionBornera();
  f << c;
  for (char ch : d) {
    f << ch;
    // Repeats the prefix after each line break, so the whole description stays indented.
    if (ch == '\n') f << c;
  }
  f << '\n';
  for (size_t i = 0; i < bornera.size(); ++i)
    f << c << "bornera[" << i << "]= " << NRealToStrFixed(bornera[i], 10, 3) << '\n';
  f << '\n';
}

TFecha TFuenteAleatoria::FechaProximoSorteo() const {
  const NReal d = durPasoDeSorteoEnDias;
  const NReal ahora = globs->FechaInicioDelPaso->dt;
  const NReal D = globs->durPasoDias;
  // When the step covers the draw period, or the period is zero, there is a draw at every step.
  if (d == 0.0 || d <= D) return TFecha(ahora + D);
  // The small margin keeps a period such as 0.99999 hours from truncating to 0.
  const int64_t h = static_cast<int64_t>(std::trunc(d * 24.0 + 0.01));
  // Hourly draws fall on whole hours: at 10:30 the next one is at 11:00.
  if (h == 1) return TFecha(std::trunc(ahora * 24.0 + 0.01) / 24.0 + d);
  // Counts from the start of the day: a 24-hour period at 15:00 gives the next midnight.
  if (h <= 24) return TFecha(std::trunc(ahora + 0.01) + d);
  // Longer periods: the end of the period in force, periods counted from 1 January of the step's
  // year (for periods over a week as well).
  const NReal j = globs->dtInicioDelAnio;
  // With a 7-day period and 10 days since 1 January, 10 / 7 truncates to 1, so the next draw is at
  // 1 * 7 + 7 = 14 days. The 0.001 makes a start exactly on a boundary count as the new period.
  return TFecha(std::trunc((ahora - j) / d + 0.001) * d + j + d);
}

// Lets a plain function pointer reach the virtual cambioFichaPD of the sheet's owner.
void TFuenteAleatoria::procCambioFicha(TCosaConNombre* propietario) { propietario->cambioFichaPD(); }

void CargarCostoAdicionalEnObjetivo(TFuenteAleatoria& fuente, TSimplex& simplex) {
  // The cost enters with its sign reversed: a cost of 5 adds -5 to the cell.
  simplex.sumarElemento(simplex.nf, simplex.nc, -fuente.CostoAdicionalDelPaso());
}

// ---------------------------------------------------------------------------------------------
// Sheet-driven sources
// ---------------------------------------------------------------------------------------------

void TFuenteAleatoriaConFichas::Rec(Schema<TFuenteAleatoriaConFichas> s) {
  TFuenteAleatoria::Rec(s);
  s.add("lpd", &TFuenteAleatoriaConFichas::lpd, {19});
}

void TFuenteAleatoriaConFichas::AntesDeLeer(int32_t version, int32_t idHilo) {
  // The list of sheets is a key from version 19 on, so an earlier file could not supply this
  // source's sheets.
  if (version < 19) throw std::runtime_error("Lo siento pero la versión de archivo es MUY ANTIGUA y no es posible leerla");
  TFuenteAleatoria::AntesDeLeer(version, idHilo);
}

void TFuenteAleatoriaConFichas::DespuesDeLeer(int32_t version, int32_t idHilo) {
  // A file may leave the list out, and a list that was read may lack its sheet class; both are
  // completed before the base class finishes the load.
  if (!lpd) crearListaDeFichas();
  if (lpd->claseDeFicha == nullptr) lpd->claseDeFicha = &ClaseDeFicha();
  TFuenteAleatoria::DespuesDeLeer(version, idHilo);
}

void TFuenteAleatoriaConFichas::crearListaDeFichas() {
  lpd = std::make_unique<TFichasLPD>(capa, "lpd", this, ClaseDeFicha());
}

void TFuenteAleatoriaConFichas::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TFuenteAleatoria::PrepararMemoria(catalogo, globs_);
  if (!lpd) crearListaDeFichas();
  // Comes after the base call because it uses the globs member, and after the list is sure to
  // exist.
  lpd->expandirFichas(catalogo, globs);
}

// One sheet is described in full without its date. With more, the first two appear with their
// dates, and " ..." shows that others follow.
std::string TFuenteAleatoriaConFichas::InfoAd() const {
  std::string s = TCosa::InfoAd();
  if (!s.empty()) s += ' ';
  if (!lpd) return s;
  const int32_t n = lpd->Count();
  if (n == 1) {
    s += lpd->GetFicha(0)->InfoAd();
  } else if (n >= 2) {
    s += lpd->GetFicha(0)->FechaEInfo() + ", " + lpd->GetFicha(1)->FechaEInfo();
    if (n > 2) s += " ...";
  }
  return s;
}

int32_t TFuenteAleatoriaConFichas::FiltrarCapas(const TDAofNInt& capasActivas) {
  return lpd ? lpd->FiltrarCapas(capasActivas) : 0;
}

void TFuenteAleatoriaConFichas::SetCallbackCambioFicha(TProcCambioFicha proc) {
  if (lpd) lpd->procCambioFicha = proc;
}

// ---------------------------------------------------------------------------------------------
// Terminal references
// ---------------------------------------------------------------------------------------------

void TFuenteAleatoria_Borne::Rec(Schema<TFuenteAleatoria_Borne> s) {
  TCosa::Rec(s);
  // The key in the file is plural although it holds one reference; renaming it would stop existing
  // files from loading it.
  s.add("fuentes", &TFuenteAleatoria_Borne::fuente, {0});
  s.add("borne", &TFuenteAleatoria_Borne::borne, {0});
}

// Searches once and keeps the index, so later calls cost nothing, but a change of source or
// terminal name after that is not noticed. A missing source or an unknown terminal throws, and
// referente serves just to name the user of the reference in the message.
int32_t TFuenteAleatoria_Borne::ResolverIdBorne(const TCosaConNombre* referente) {
  if (idBorneResuelto == -1) {
    if (fuente) idBorneResuelto = fuente->idBorne(borne);
    if (idBorneResuelto == -1) {
      throw EBorneSinDefinir("Error en referencia a fuente: \"" + std::string(fuente ? fuente->nombre : "") +
                                 "\", por \"" + std::string(referente ? referente->nombre : "") +
                                 "\" el BORNE: \"" + borne + "\" NO Existe!",
                             fuente ? fuente->nombre : "", borne);
    }
  }
  return idBorneResuelto;
}

// The base classes are registered first. Each source type calls this from its own initialiser, and
// call_once makes the repeats harmless.
void uFuentesAleatorias_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uCosaConNombre_Inicializar();
    ufichasLPD_Inicializar();
    RegistrarClase<TListFuenteAleatoria>("TListFuenteAleatoria");
    RegistrarClase<TFuenteAleatoria_Borne>("TFuenteAleatoria_Borne");
  });
}
