/*
 * Loads monitor references from a file, links them to a case, and runs their procedures on the
 * case's events. ConectarASala subscribes the manager to the events; a simulation or optimisation
 * start makes PrepararMonitores drop the old monitors, order the references, create the monitors
 * and fill listasDeEventos, and DispararEvento then calls the list of the event raised. The
 * references own the monitors, while the lists own wrappers obtained from them, so wrappers are
 * removed before their monitor is freed.
 */
#include "monitors/uManejadoresDeMonitores.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "model/uglobs.h"
#include "monitors/uEventosOptSim.h"

TManejadoresDeMonitores::TManejadoresDeMonitores()
    : referenciasMonitores(std::make_unique<TListaDeCosasConNombre>(0, "Referencias Monitores")) {}

TManejadoresDeMonitores::TManejadoresDeMonitores(int32_t capa_, TSalaDeJuego* sala_)
    : TCosa(capa_), sala(sala_), referenciasMonitores(std::make_unique<TListaDeCosasConNombre>(capa_, "Referencias Monitores")) {}

TManejadoresDeMonitores::~TManejadoresDeMonitores() {
  // The wrappers go first, so that none is left behind by the monitor it came from.
  for (auto& l : listasDeEventos) l.clear();
  // The references free their monitors (an open results file gets its footer).
  referenciasMonitores.reset();
}

void TManejadoresDeMonitores::Rec(Schema<TManejadoresDeMonitores> s) {
  TCosa::Rec(s);
  s.add("sala", &TManejadoresDeMonitores::sala, {0});
  s.add("referenciasMonitores", &TManejadoresDeMonitores::referenciasMonitores, {0});
}

// Gives null for an item of another class, which is why callers test the result.
TReferenciaMonitor* TManejadoresDeMonitores::Referencia(int32_t i) const {
  return dynamic_cast<TReferenciaMonitor*>(referenciasMonitores->Items(i));
}

namespace {

// Accepts an optional sign followed by digits: "+12" passes, "" and "-" do not. The size of the
// number is not checked.
bool esEntero(const std::string& s) {
  if (s.empty()) return false;
  size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  if (i >= s.size()) return false;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// The load's catalogue, keeping the line each reference was read at.
class TCatalogoConLineas final : public TCatalogoReferencias {
 public:
  const TArchiTexto* lector = nullptr;
  // Keyed by the address of the referring field, which the catalogue entry also carries, so a
  // reference left unresolved can be traced to its line.
  std::unordered_map<const void*, int32_t> lineas;
  void RegistrarReferencia(TCosa* referente, const std::string& clase, const std::string& nombre, void* direccion,
                           TAsignadorRef asignar, const std::string& clave) override {
    TCatalogoReferencias::RegistrarReferencia(referente, clase, nombre, direccion, asignar, clave);
    if (lector != nullptr) lineas[direccion] = lector->nLinea;
  }
};

}  // namespace

std::unique_ptr<TManejadoresDeMonitores> TManejadoresDeMonitores::CargarManejadorDeMonitores(
    const std::string& archivo, bool mantenerNombres, TSalaDeJuego* sala) {
  if (!std::filesystem::is_regular_file(archivo))
    throw std::runtime_error("TManejadoresDeMonitores.CargarManejadorDeMonitores: no se encuentra el archivo " + archivo);
  // Declared before the reader, which is given its address, so that it is destroyed after the
  // reader.
  TCatalogoConLineas catalogo;
  auto f = TArchiTexto::CreateForRead(sala && sala->globs ? sala->globs->idHilo : 0, &catalogo, archivo);
  catalogo.lector = f.get();
  std::unique_ptr<TManejadoresDeMonitores> m;
  if (!f->ReadCosa("manejadorMonitores", m) || !m)
    throw std::runtime_error("TManejadoresDeMonitores.CargarManejadorDeMonitores: el archivo " + archivo +
                             " no tiene el objeto manejadorMonitores");
  if (!m->referenciasMonitores) m->referenciasMonitores = std::make_unique<TListaDeCosasConNombre>(m->capa, "Referencias Monitores");
  if (!mantenerNombres) m->ConvertirNombresViejos(f->version);
  if (sala != nullptr) {
    // Lookup lists only: nothing of the case is renamed.
    TVistaDeCosasConNombre aux("aux");
    aux.AgregarReferencia(sala);
    if (sala->globs) aux.AgregarReferencia(sala->globs.get());
    // Resolution goes in passes: the case and its globals, then actors, then sources, and finally
    // the monitors themselves. The last pass runs even without a case, since monitors can refer to
    // one another.
    catalogo.ResolverReferencias(aux);
    catalogo.ResolverReferencias(sala->ListaDeActores);
    if (sala->listaFuentes) catalogo.ResolverReferencias(*sala->listaFuentes);
  }
  catalogo.ResolverReferencias(*m->referenciasMonitores);
  // What is still in the catalogue after the passes counts as unresolved: it adds a warning and
  // raises the counter, but the load succeeds.
  for (const TFichaReferencia& r : catalogo.fichas) {
    // The window points the manager at its case: an unresolved case is not an error.
    if (r.referente == m.get() && (r.clave == "sala" || r.clase == "TSalaDeJuego")) continue;
    const TCosaConNombre* quien = dynamic_cast<const TCosaConNombre*>(r.referente);
    const auto l = catalogo.lineas.find(r.direccion);
    const std::string donde = l == catalogo.lineas.end() ? std::string()
                                                          : " (línea " + std::to_string(l->second) + ", campo " + r.clave + ")";
    m->avisosCarga.push_back("Referencia sin resolver <" + r.clase + "." + r.nombre + "> en " +
                             (quien ? quien->ClaseNombre() : std::string("?")) + " del archivo de monitores " + archivo +
                             donde);
    ++m->nReferenciasSinResolver;
  }
  // A case already resolved from the file is kept; the argument just fills a gap.
  if (sala != nullptr && !m->sala) m->sala = sala;
  return m;
}

// Updates variable names in place for files older than the current naming. The steps add up: a
// file below 19 goes through both blocks, one at 19 through the second alone.
void TManejadoresDeMonitores::ConvertirNombresViejos(int32_t version) {
  if (version >= 170 || !referenciasMonitores) return;
  static const std::pair<const char*, const char*> kCambios[] = {
      {"QAportesPropios", "QAportesP"},
      {"Congestión", "CostoCongestion"},
      {"NMaquinasDespachadas_EstePaso", "NMaqsDespachadas"},
      {"cv_agua_Dec", "CV_aguaDec"},
      {"cv_agua_Inc", "CV_aguaInc"}};
  for (int32_t i = 0; i < CantidadDeReferencias(); ++i) {
    TReferenciaMonitor* ref = Referencia(i);
    if (ref == nullptr) continue;
    for (TReferenciaDefVar* d : ref->referenciasDefVars()) {
      std::string& n = d->nombreVar;
      if (version < 19) {
        // Drops a bracketed index that is not an integer, so "X[abc]" becomes "X" while "X[3]"
        // stays for the next block.
        const size_t a = n.find('['), b = n.find(']');
        if (a != std::string::npos && b != std::string::npos && b > a && !esEntero(n.substr(a + 1, b - a - 1)))
          n.erase(a, b - a + 1);
      }
      if (version < 20) {
        for (const auto& [viejo, nuevo] : kCambios)
          if (n == viejo) {
            // Stopping at the first match keeps a new name from being compared with the remaining
            // pairs.
            n = nuevo;
            break;
          }
        if (d->claseCosa != "TReferenciaMonHistograma") {
          // "X[3]" becomes "X_P3", and text after the bracket is dropped; histogram references
          // keep the brackets.
          const size_t a = n.find('['), b = n.find(']');
          if (a != std::string::npos && b != std::string::npos && b > a) n = n.substr(0, a) + "_P" + n.substr(a + 1, b - a - 1);
        }
      }
    }
  }
}

void TManejadoresDeMonitores::DesconectarMonitor(TReferenciaMonitor* ref) {
  if (ref == nullptr || !ref->monitor) return;
  // The monitor must still exist here: it is asked for an equivalent wrapper for each event, and
  // the stored one is found by comparing values, not addresses. One match is erased per event
  // entry, mirroring the single insertion made when subscribing.
  for (const TEventoProc& e : ref->eventos) {
    std::unique_ptr<TProcWrapper> w;
    try {
      w = ref->monitor->resolverRefProc(e.idProc);
    } catch (const std::exception&) {
      continue;  // never subscribed
    }
    auto& lista = listasDeEventos[static_cast<size_t>(e.evento)];
    auto it = std::find_if(lista.begin(), lista.end(), [&](const std::unique_ptr<TProcWrapper>& x) { return *x == *w; });
    if (it != lista.end()) lista.erase(it);
  }
  ref->monitor.reset();
}

void TManejadoresDeMonitores::DesconectarTodos() {
  for (int32_t i = 0; i < CantidadDeReferencias(); ++i) {
    TReferenciaMonitor* r = Referencia(i);
    if (r == nullptr) continue;
    DesconectarMonitor(r);
    r->PubliVars();
  }
}

// Sorts the references so that each comes after the ones it watches; PrepararMonitores creates and
// subscribes in that order, so a watched monitor acts before its watcher on a shared event. A
// cycle raises before the owned list is touched.
void TManejadoresDeMonitores::OrdenarPorDependencias() {
  if (!referenciasMonitores) return;  // a file with no reference list has nothing to order
  const int32_t n = CantidadDeReferencias();
  std::vector<TReferenciaMonitor*> refs;
  for (int32_t i = 0; i < n; ++i) refs.push_back(Referencia(i));
  // An item that is not a monitor reference watches nothing and is watched by none, so it takes
  // part in no exchange.
  auto observa = [&](int32_t a, int32_t b) {
    const TReferenciaMonitor* ra = refs[static_cast<size_t>(a)];
    const TReferenciaMonitor* rb = refs[static_cast<size_t>(b)];
    return ra != nullptr && rb != nullptr && ra->referenciaA(*rb);
  };
  // The exchanges below never end on references that watch each other in a cycle: such a list is
  // refused first (a reference watching only itself is no cycle).
  {
    std::vector<int32_t> estado(static_cast<size_t>(n), 0);  // 0 new, 1 on the path, 2 done
    // Depth-first walk along "watches". Meeting a reference in state 1 means the path has returned
    // to itself: if A watches B and B watches A, visiting A leads to B, which finds A still on the
    // path.
    std::function<void(int32_t)> visitar = [&](int32_t i) {
      estado[static_cast<size_t>(i)] = 1;
      for (int32_t j = 0; j < n; ++j) {
        if (j == i || !observa(i, j)) continue;
        if (estado[static_cast<size_t>(j)] == 1)
          throw std::runtime_error("TManejadoresDeMonitores.OrdenarPorDependencias: los monitores " +
                                   refs[static_cast<size_t>(i)]->nombre + " y " + refs[static_cast<size_t>(j)]->nombre +
                                   " se observan en ciclo");
        if (estado[static_cast<size_t>(j)] == 0) visitar(j);
      }
      estado[static_cast<size_t>(i)] = 2;
    };
    for (int32_t i = 0; i < n; ++i)
      if (estado[static_cast<size_t>(i)] == 0) visitar(i);
  }
  // Each reference at i takes the place of the last one after it that it watches, which comes
  // forward to i; the reference now at i is looked at again until it watches none after it.
  std::vector<int32_t> pos(static_cast<size_t>(n));
  // pos[k] is the original index of the reference now at place k; just these indices move until
  // the order is settled.
  for (int32_t k = 0; k < n; ++k) pos[static_cast<size_t>(k)] = k;
  int32_t i = 0;
  // If A watches B and C, the list A, B, C becomes B, A, C and then B, C, A within one pass: p
  // follows A as it moves back, and i stays at 0 so that B is examined next.
  while (i < n - 1) {
    const int32_t r = pos[static_cast<size_t>(i)];
    int32_t p = i;
    int32_t j = i + 1;
    while (j < n) {
      if (observa(r, pos[static_cast<size_t>(j)])) {
        std::swap(pos[static_cast<size_t>(p)], pos[static_cast<size_t>(j)]);
        const int32_t antes = p;
        p = j;
        j = antes + 2;
      } else {
        ++j;
      }
    }
    // Moves on only when the reference at i watched nothing after it; otherwise a different one
    // now stands there.
    if (p == i) ++i;
  }
  // Reorder the owned list to match.
  std::vector<std::unique_ptr<TCosa>> items = referenciasMonitores->Clear();
  // pos holds each index exactly once, so every item is moved back once and none is lost.
  for (int32_t k = 0; k < n; ++k) referenciasMonitores->Add(std::move(items[static_cast<size_t>(pos[static_cast<size_t>(k)])]));
  for (int32_t k = 0; k < CantidadDeReferencias(); ++k)
    if (TReferenciaMonitor* r = Referencia(k)) r->setOrden(k);
}

// Gathers what monitors may watch: the case, its globals, actors, sources, replaced sources and
// the monitor references, leaving out things with no published variables. Without a case, only the
// references can appear.
TCosasMonitoreables TManejadoresDeMonitores::ListaCosasMonitoreables() const {
  TCosasMonitoreables c;
  auto publica = [](TCosaConNombre* x) { return x != nullptr && x->varDefs && x->varDefs->Count() > 0; };
  TSalaDeJuego* s = sala.get();
  c.sala = s;
  c.ventanas = fabricaVentanas;
  c.duenoGraficos = duenoVentanas;
  if (s != nullptr) {
    c.carpetaSalida = s->carpetaCorrida;
    const TContextoCorrida* ctx = &s->Contexto();
    // Holds a plain pointer to the case's context, so the function must not be called after the
    // case is gone.
    c.linea = [ctx](const std::string& t) { ctx->Linea(t); };
    if (publica(s)) c.Agregar(s);
    if (publica(s->globs.get())) c.Agregar(s->globs.get());
    for (int32_t i = 0; i < s->ListaDeActores.Count(); ++i)
      if (publica(s->ListaDeActores.Items(i))) c.Agregar(s->ListaDeActores.Items(i));
    if (s->listaFuentes)
      for (int32_t i = 0; i < s->listaFuentes->Count(); ++i)
        if (publica(s->listaFuentes->Items(i))) c.Agregar(s->listaFuentes->Items(i));
    for (int32_t i = 0; i < s->FuentesReemplazadas.Count(); ++i)
      if (publica(s->FuentesReemplazadas.Items(i))) c.Agregar(s->FuentesReemplazadas.Items(i));
  }
  for (int32_t i = 0; i < CantidadDeReferencias(); ++i)
    if (publica(Referencia(i))) c.Agregar(Referencia(i));
  return c;
}

// Rebuilds the monitors for a run. Mode 0 creates those with a simulation event, 1 those with an
// optimisation event, and 2 every enabled one. EMonitorException texts are collected and raised
// together at the end, so one failing monitor does not keep the others from being created.
void TManejadoresDeMonitores::PrepararMonitores(int32_t modo) {
  std::string errores;
  DesconectarTodos();
  OrdenarPorDependencias();
  // Taken after DesconectarTodos, which calls PubliVars on the references, and after the ordering,
  // so references are listed in their new order.
  const TCosasMonitoreables cosas = ListaCosasMonitoreables();
  auto suscribir = [&](TReferenciaMonitor* r) {
    // A reference whose events do not suit the mode has no monitor after the disconnection and is
    // passed over.
    if (!r->monitor) return;
    for (const TEventoProc& e : r->eventos)
      listasDeEventos[static_cast<size_t>(e.evento)].push_back(r->monitor->resolverRefProc(e.idProc));
  };
  for (int32_t i = 0; i < CantidadDeReferencias(); ++i) {
    TReferenciaMonitor* r = Referencia(i);
    if (r == nullptr || !r->enabled) continue;
    try {
      if ((modo == 0 && r->TieneEventoDeSimulacion()) || (modo == 1 && r->TieneEventoDeOptimizacion()) || modo == 2)
        r->CrearMonitor(cosas);
      suscribir(r);
    } catch (const EMonitorException& e) {
      errores += e.what();
      // A monitor that resolved some of its variables is still subscribed, though its message is
      // kept for the final exception.
      if (e.nResueltas > 0) {
        try {
          suscribir(r);
        } catch (const EMonitorException& e2) {
          errores += e2.what();
        }
      }
    }
  }
  if (!errores.empty()) throw EMonitorException(errores, 0);
}

void TManejadoresDeMonitores::DispararEvento(TEventoOptSim evento) {
  auto& lista = listasDeEventos[static_cast<size_t>(evento)];
  // The count is fixed beforehand, so a procedure added during the event waits for the next one;
  // the second test covers a list that shrinks meanwhile.
  const size_t n = lista.size();
  for (size_t k = 0; k < n && k < lista.size(); ++k) (*lista[k])();
}

void DispararEventoSim_InicioPaso(TSalaDeJuego& sala) { sala.globs->LanzarEvento(E_Sim_InicioPaso); }

// Requires a case with globals. An earlier connection is undone first, so connecting twice does
// not run each event twice.
void ConectarASala(TManejadoresDeMonitores& m, TSalaDeJuego& sala, std::function<void(const std::string&)> alerta) {
  DesconectarDeSala(m);
  TGlobs& g = *sala.globs;
  m.sala = &sala;
  m.conectadoA = &g;
  for (int32_t k = 0; k < CANTIDAD_EVENTOS_OPT_SIM; ++k) {
    const auto e = static_cast<TEventoOptSim>(k);
    // The subscriptions keep this plain pointer, so the manager must stay at the same address and
    // alive while connected.
    TManejadoresDeMonitores* pm = &m;
    m.suscripciones.push_back(g.eventos.Suscribir(e, [pm, e, alerta](TGlobs*) {
      // Preparation happens inside the start event and before its dispatch, so the new monitors
      // receive that same start event. A preparation error goes to alerta, when given, and the
      // monitors that were subscribed still run.
      if (e == E_Sim_Inicio || e == E_Opt_Inicio) {
        try {
          pm->PrepararMonitores(e == E_Sim_Inicio ? 0 : 1);
        } catch (const EMonitorException& err) {
          if (alerta) alerta(err.what());
        }
      }
      pm->DispararEvento(e);
    }));
  }
}

namespace {

// The thing of the case (the case, its globals, an actor, a source) of that class and name; nil when none.
const TCosaConNombre* CosaDeLaSala(const TSalaDeJuego* s, const std::string& clase, const std::string& nombre) {
  if (s == nullptr) return nullptr;
  // Class and name must both match, so an actor and a source sharing a name are told apart; the
  // first match wins.
  auto es = [&](const TCosaConNombre* c) { return c != nullptr && c->nombre == nombre && c->NombreClase() == clase; };
  if (es(s)) return s;
  if (es(s->globs.get())) return s->globs.get();
  for (int32_t i = 0; i < s->ListaDeActores.Count(); ++i)
    if (es(s->ListaDeActores.Items(i))) return s->ListaDeActores.Items(i);
  if (s->listaFuentes)
    for (int32_t i = 0; i < s->listaFuentes->Count(); ++i)
      if (es(s->listaFuentes->Items(i))) return s->listaFuentes->Items(i);
  return nullptr;
}

}  // namespace

// Returns one line per problem found in the enabled monitors, or an empty text when there is none.
// Whether a thing exists is checked against the manager's own case; whether a variable is
// published is checked against publicada, and skipped when that is null.
std::string CosasDeMonitoresQueLaSalaNoTiene(const TManejadoresDeMonitores& m, const std::string& archivo,
                                             const TSalaDeJuego* publicada) {
  const TSalaDeJuego* s = m.sala.get();
  // Looks among the monitor references themselves, disabled ones included, since a monitor may
  // watch another one.
  auto monitor = [&](const TReferenciaDefVar& d) -> const TCosaConNombre* {
    for (int32_t i = 0; i < m.CantidadDeReferencias(); ++i)
      if (const TReferenciaMonitor* r = m.Referencia(i);
          r != nullptr && r->nombre == d.nombreCosa && r->NombreClase() == d.claseCosa)
        return r;
    return nullptr;
  };
  std::string faltan;
  for (int32_t i = 0; i < m.CantidadDeReferencias(); ++i) {
    const TReferenciaMonitor* r = m.Referencia(i);
    if (r == nullptr || !r->enabled) continue;
    const std::string en =
        "El archivo de monitores " + archivo + " tiene en el monitor " + r->nombre + " (" + r->NombreClase() + ") ";
    for (const TReferenciaDefVar* d : r->referenciasDefVars()) {
      if (d == nullptr) continue;
      const std::string cosa = "<" + d->claseCosa + "." + d->nombreCosa + ">";
      if (CosaDeLaSala(s, d->claseCosa, d->nombreCosa) == nullptr) {
        if (monitor(*d) == nullptr) faltan += en + "una variable de " + cosa + ", que la sala no tiene.\n";
        continue;  // a monitor's own variables are published when the monitors are prepared
      }
      if (publicada == nullptr) continue;
      const TCosaConNombre* c = CosaDeLaSala(publicada, d->claseCosa, d->nombreCosa);
      if (c == nullptr || BuscarVarDef(*c, d->nombreVar) == nullptr)
        faltan += en + "la variable " + d->nombreVar + " de " + cosa + ", que no está entre las que publica.\n";
    }
  }
  return faltan;
}

// Does nothing harmful when not connected. While connected, it must be called before the case's
// globals are destroyed, because conectadoA is used to unsubscribe.
void DesconectarDeSala(TManejadoresDeMonitores& m) {
  if (m.conectadoA != nullptr) m.conectadoA->eventos.Desuscribir(m.suscripciones);
  m.suscripciones.clear();
  m.conectadoA = nullptr;
}

void uManejadoresDeMonitores_Inicializar() {
  // The class is registered once however many times, or from however many threads, this is called.
  static std::once_flag una;
  std::call_once(una, [] { RegistrarClase<TManejadoresDeMonitores>("TManejadoresDeMonitores"); });
}
