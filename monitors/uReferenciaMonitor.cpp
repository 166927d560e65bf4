/*
 * Turns the monitor references stored in a case into live monitors. Reading fills the text rows of
 * nEventos and the variable references; DespuesDeLeer then converts the rows into eventos, the
 * form the rest of the class works with, and WriteToText converts them back. CrearMonitor in the
 * derived kinds looks up the referenced things in TCosasMonitoreables through resolverUniVar or
 * crearMultiVar, which also build the error texts. So a reference must be read, or filled in
 * memory, before its monitor is created.
 */
#include "monitors/uReferenciaMonitor.h"

#include <charconv>
#include <mutex>

#include "monitors/uEventosOptSim.h"

// A linear search where class and name must both match exactly. Null entries are skipped, and the
// first match hides later duplicates.
TCosaConNombre* TCosasMonitoreables::Buscar(const std::string& clase, const std::string& nombre) const {
  for (TCosaConNombre* c : cosas)
    if (c != nullptr && c->nombre == nombre && c->NombreClase() == clase) return c;
  return nullptr;
}

// The closing carriage return lets callers append further messages, as crearMultiVar does when
// several variables fail.
std::string MsgNoSeEncuentraElActor(const std::string& clase, const std::string& nombre) {
  return "No se encuentra el actor " + clase + ", " + nombre + ".\r";
}

std::string MsgNoSeEncuentraLaVariable(const std::string& var, const std::string& clase, const std::string& nombre) {
  return "No se encuentra la variable " + var + " en el actor " + clase + ", " + nombre + ".\r";
}

// Splits at the last colon, so an event name may itself contain colons: "a:b:2" gives event "a:b"
// and procedure 2. The sign and range of the number are not judged here; DespuesDeLeer does that,
// since the limit depends on the monitor kind.
TEventoProc FilaDeEventos(const std::string& fila) {
  const size_t p = fila.rfind(':');
  const std::string cadena = p == std::string::npos ? fila : fila.substr(0, p);
  const std::string proc = p == std::string::npos ? std::string() : fila.substr(p + 1);
  TEventoProc r;
  r.evento = EventoPorNombre(cadena);
  int32_t n = 0;
  const auto [fin, ec] = std::from_chars(proc.data(), proc.data() + proc.size(), n);
  // The whole text after the colon must be consumed, so "2x", a number too big for 32 bits, and a
  // row with no colon or nothing after it are all refused.
  if (ec != std::errc() || fin != proc.data() + proc.size() || proc.empty())
    throw std::runtime_error("\"" + proc + "\" no es un valor entero válido");
  r.idProc = n;
  return r;
}

// Rows are parsed into a local array and checked before v is touched, so a bad row raises and
// leaves the old value in place. The check also runs when asignar is false. Text that is not a
// string array returns false instead of raising.
bool TValorCampo<TFilasEventos>::evaluar(TFilasEventos& v, const std::string& texto, TArchiTexto* f, bool asignar) {
  TDAofString filas;
  if (!TValorCampo<TDAofString>::evaluar(filas, texto, f, true)) return false;
  for (const std::string& fila : filas) (void)FilaDeEventos(fila);
  if (asignar) {
    v.filas = std::move(filas);
    v.archivo = f != nullptr ? f->archivo : std::string();
    v.linea = f != nullptr ? f->lineaDelValor : 0;
  }
  return true;
}

// ----- TReferenciaDefVar ------------------------------------------------------------------------

void TReferenciaDefVar::Rec(Schema<TReferenciaDefVar> s) {
  TCosa::Rec(s);
  s.add("nombreCosa", &TReferenciaDefVar::nombreCosa, {0});
  s.add("claseCosa", &TReferenciaDefVar::claseCosa, {0});
  s.add("nombreVar", &TReferenciaDefVar::nombreVar, {0});
}

TVarDef* TReferenciaDefVar::ResolverDefVar(const TCosasMonitoreables& cosas) const {
  TCosaConNombre* c = cosas.Buscar(claseCosa, nombreCosa);
  if (c == nullptr) throw EReferenciaDefVarException(MsgNoSeEncuentraElActor(claseCosa, nombreCosa));
  TVarDef* v = BuscarVarDef(*c, nombreVar);
  if (v == nullptr) throw EReferenciaDefVarException(MsgNoSeEncuentraLaVariable(nombreVar, claseCosa, nombreCosa));
  // The address is resolved before the variable is handed out, because monitors keep this pointer
  // and read the value through it at run time.
  v->ResolverDireccion();
  return v;
}

bool TReferenciaDefVar::Nombra(const TCosaConNombre& cosa) const {
  return nombreCosa == cosa.nombre && claseCosa == cosa.NombreClase();
}

// ----- TReferenciaMonitor -----------------------------------------------------------------------

TReferenciaMonitor::~TReferenciaMonitor() = default;

void TReferenciaMonitor::Rec(Schema<TReferenciaMonitor> s) {
  TCosaConNombre::Rec(s);
  s.add("enabled", &TReferenciaMonitor::enabled, {0}, "F");
  s.add("nEventos", &TReferenciaMonitor::nEventos, {0});
}

// Clears rows left by an earlier read, so that they cannot be taken for rows of the file about to
// be read.
void TReferenciaMonitor::AntesDeLeer(int32_t version, int32_t idHilo) {
  TCosaConNombre::AntesDeLeer(version, idHilo);
  nEventos = {};
}

// Drops the state of any earlier use (monitor, position, events) and rebuilds eventos from the
// rows just read. The range check waits until here because NProcedimientos is virtual: a kind with
// 2 procedures accepts "x:2" and refuses "x:0" and "x:3".
void TReferenciaMonitor::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TCosaConNombre::DespuesDeLeer(version, idHilo);
  monitor.reset();
  orden = -1;
  eventos.clear();
  // The rows are moved out first, so nEventos ends up empty even when a bad row raises below.
  const TFilasEventos leidas = std::move(nEventos);
  nEventos = {};
  for (const std::string& fila : leidas.filas) {
    const TEventoProc r = FilaDeEventos(fila);
    if (r.idProc < 1 || r.idProc > NProcedimientos()) {
      const std::string m =
          MensajeCampoInvalido(ClaseNombre(), "nEventos", fila,
                               "el monitor no tiene el procedimiento " + std::to_string(r.idProc) + " (tiene del 1 al " +
                                   std::to_string(NProcedimientos()) + ")",
                               leidas.archivo);
      throw EErrorDeLectura(leidas.linea > 0 ? "kLinea:(" + std::to_string(leidas.linea) + ") " + m : m,
                            leidas.archivo, leidas.linea, "nEventos");
    }
    eventos.push_back(r);
  }
}

// The schema writes the nEventos field, not eventos, so the rows are built just for the call. That
// is why nEventos is mutable in a const method, and why it is emptied on both the normal and the
// failing path.
void TReferenciaMonitor::WriteToText(TArchiTexto& f) const {
  nEventos = {};
  for (const TEventoProc& e : eventos) nEventos.filas.push_back(NombreDeEvento(e.evento) + ":" + std::to_string(e.idProc));
  try {
    TCosaConNombre::WriteToText(f);
  } catch (...) {
    nEventos = {};
    throw;
  }
  nEventos = {};
}

bool TReferenciaMonitor::referenciaA(const TCosaConNombre& cosa) const {
  for (const TReferenciaDefVar* r : referenciasDefVars())
    if (r->Nombra(cosa)) return true;
  return false;
}

bool TReferenciaMonitor::cambiarReferencia(const TCosaConNombre& viejo, const TCosaConNombre& nuevo) {
  bool cambio = false;
  for (TReferenciaDefVar* r : referenciasDefVars())
    if (r->Nombra(viejo)) {
      r->nombreCosa = nuevo.nombre;
      cambio = true;
    }
  return cambio;
}

bool TReferenciaMonitor::TieneEventoDeSimulacion() const {
  for (const TEventoProc& e : eventos)
    if (ClaseDeEvento(e.evento) == 1) return true;
  return false;
}

bool TReferenciaMonitor::TieneEventoDeOptimizacion() const {
  for (const TEventoProc& e : eventos)
    if (ClaseDeEvento(e.evento) == 2) return true;
  return false;
}

// Does not check idProc against NProcedimientos; that check is made in DespuesDeLeer, on rows read
// from a file.
void TReferenciaMonitor::AgregarEvento(TEventoOptSim e, int32_t idProc) { eventos.push_back(TEventoProc{e, idProc}); }

// ----- TReferenciaMonUniVar ---------------------------------------------------------------------

void TReferenciaMonUniVar::Rec(Schema<TReferenciaMonUniVar> s) {
  TReferenciaMonitor::Rec(s);
  s.add("nombreCosa", &TReferenciaMonUniVar::aux_nombreCosa, {0, 18});
  s.add("claseCosa", &TReferenciaMonUniVar::aux_claseCosa, {0, 18});
  s.add("nombreVar", &TReferenciaMonUniVar::aux_nombreVar, {0, 18});
  s.add("defVar", &TReferenciaMonUniVar::defVar, {18});
}

void TReferenciaMonUniVar::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TReferenciaMonitor::DespuesDeLeer(version, idHilo);
  // A version 17 file carries the three texts on the reference, so defVar is built from them here;
  // from version 18 on, defVar is a field of its own. The auxiliary texts are cleared in both
  // cases, leaving defVar as the one source.
  if (version < 18) defVar = std::make_unique<TReferenciaDefVar>(capa, aux_nombreCosa, aux_claseCosa, aux_nombreVar);
  aux_nombreCosa.clear();
  aux_claseCosa.clear();
  aux_nombreVar.clear();
}

TDAOfTReferenciaDefVar TReferenciaMonUniVar::referenciasDefVars() const {
  if (!defVar) return {};
  return {defVar.get()};
}

// Takes the same steps as ResolverDefVar, but raises EMonitorException with the monitor's name and
// a count of 0, since a single-variable monitor has nothing to fall back on.
TVarDef* TReferenciaMonUniVar::resolverUniVar(const TCosasMonitoreables& cosas,
                                               const std::string& enElMonitorActor) const {
  if (!defVar) throw EMonitorException("El monitor " + nombre + " no tiene variable.", 0);
  TCosaConNombre* c = cosas.Buscar(defVar->claseCosa, defVar->nombreCosa);
  if (c == nullptr)
    throw EMonitorException(MsgNoSeEncuentraElActor(defVar->claseCosa, defVar->nombreCosa) + enElMonitorActor + nombre + ".", 0);
  TVarDef* v = BuscarVarDef(*c, defVar->nombreVar);
  if (v == nullptr)
    throw EMonitorException(
        MsgNoSeEncuentraLaVariable(defVar->nombreVar, defVar->claseCosa, defVar->nombreCosa) + "En el monitor " + nombre + ".", 0);
  v->ResolverDireccion();
  return v;
}

// ----- TReferenciaMonMultiVar -------------------------------------------------------------------

TReferenciaMonMultiVar::TReferenciaMonMultiVar(int32_t capa_, std::string nombre_)
    : TReferenciaMonitor(capa_, std::move(nombre_)), defVars(std::make_unique<TListaDeCosas>(capa_, "defVars")) {}

void TReferenciaMonMultiVar::Rec(Schema<TReferenciaMonMultiVar> s) {
  TReferenciaMonitor::Rec(s);
  s.add("defVars", &TReferenciaMonMultiVar::defVars, {0});
}

TDAOfTReferenciaDefVar TReferenciaMonMultiVar::referenciasDefVars() const {
  TDAOfTReferenciaDefVar r;
  if (!defVars) return r;
  // Items of other classes in the list are skipped. The pointers returned are still owned by
  // defVars and last only as long as its items.
  for (int32_t i = 0; i < defVars->Count(); ++i)
    if (auto* d = dynamic_cast<TReferenciaDefVar*>(defVars->Items(i))) r.push_back(d);
  return r;
}

void TReferenciaMonMultiVar::AgregarVariable(std::unique_ptr<TReferenciaDefVar> v) {
  if (!defVars) defVars = std::make_unique<TListaDeCosas>(capa, "defVars");
  defVars->Add(std::move(v));
}

// A missing variable does not stop the others. With three references and one missing, crear gets
// two variables, monitor is set, and only then is the exception raised, with nResueltas 2. A
// caller that catches it must therefore expect a working monitor unless the count is 0.
void TReferenciaMonMultiVar::crearMultiVar(
    const TCosasMonitoreables& cosas, bool ordenarEventos,
    const std::function<std::unique_ptr<TMonitores>(std::vector<TVarDef*>&)>& crear) {
  // The sorted table replaces eventos itself, so a later WriteToText writes the rows in this
  // order.
  if (ordenarEventos) eventos = SortTDAOfEventoByProc(eventos);
  std::string errores;
  std::vector<TVarDef*> vars;
  for (TReferenciaDefVar* r : referenciasDefVars()) {
    try {
      vars.push_back(r->ResolverDefVar(cosas));
    } catch (const EReferenciaDefVarException& e) {
      errores += e.what();
    }
  }
  if (!vars.empty()) monitor = crear(vars);
  if (!errores.empty())
    throw EMonitorException(errores + "En el monitor " + nombre + ".", static_cast<int32_t>(vars.size()));
}

void uReferenciaMonitor_Inicializar() {
  // The flag makes repeated calls harmless: the class is registered once.
  static std::once_flag una;
  std::call_once(una, [] { RegistrarClase<TReferenciaDefVar>("TReferenciaDefVar"); });
}
