/*
 * Reads a RAW network, turns it into the load-flow problem and brings the solution back to the
 * buses and transformers. The object owns its records in actores, and the typed lists point into
 * it; branches of negligible impedance join their buses while the file is read. NumerarBarras then
 * gives the remaining buses their positions, which the admittance stamps, the unknowns and the
 * solution all share, so it must run before CargarMY, DefinirProblema and LeerSolucion. CargarTaps
 * changes bus kinds and fills the regulator lists, so it has to precede DefinirProblema when taps
 * are solved.
 */
#include "loadflow/usalaflucar.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <stdexcept>

#include "loadflow/flowequations_unit.h"
#include "loadflow/utextoflucar.h"
#include "model/uauxiliares.h"
#include "model/uconsola.h"
#include "model/ucosa.h"

namespace {
constexpr double kPi = std::numbers::pi;

// The name with the extension of its last component replaced by ".raw".
std::string nombreRaw(const std::string& archivo) {
  std::filesystem::path p(archivo);
  p.replace_extension(".raw");
  return p.string();
}

}  // namespace

template <class T>
T* TSalaFlucar::agregar(std::unique_ptr<T> r) {
  // The pointer is taken before the move empties r. It stays valid when actores grows, because
  // only the owning pointers are relocated.
  T* p = r.get();
  actores.push_back(std::move(r));
  return p;
}

void TSalaFlucar::LeerArchivoRaw(const std::string& archivo) {
  // Whatever extension the caller gives, the .raw file is opened: red.txt and red both lead to
  // red.raw.
  const std::string nombre = nombreRaw(archivo);
  std::ifstream f(nombre, std::ios::binary);
  if (!f) throw std::runtime_error(" Error abriendo archivo " + nombre);
  LeerRaw(f, nombre);
}

void TSalaFlucar::LeerRaw(std::istream& f, const std::string& nombre) {
  archivo = nombre;
  TLectorRaw lector(f, nombre);
  try {
    leerSecciones(lector);
  } catch (const EErrorDeLectura&) {
    throw;
  } catch (const std::exception& e) {
    lector.Error(e.what());
  }
}

// Sections are told apart only by their order, so the calls below must follow the file's sequence:
// one read too many or too few would take the records of one kind for another.
void TSalaFlucar::leerSecciones(TLectorRaw& f) {
  auto* id = agregar(std::make_unique<TRaw_CaseIdentification>(*this, f));
  SBASE = id->SBASE;
  // The negated comparison also refuses NaN. Powers are later divided by SBASE to get per-unit
  // values.
  if (!(SBASE > 0.0)) f.Error("SBASE debe ser positivo; SBASE= " + rFlucar(SBASE, 1, 3), "SBASE", 1);
  revisionRaw = id->REV;
  escribir("");
  escribir(std::to_string(id->IC) + " " + cientificoFlucar(SBASE));
  escribir(id->titulo1);
  escribir(id->titulo2);
  escribir("");

  // Reads records of one section until its terminator (first field 0), which is dropped.
  auto seccion = [&](auto crear, auto guardar) {
    while (true) {
      // Taken before crear() advances the reader, so it is the line where the record begins even
      // when the record spans several.
      const int32_t linea = f.nLinea + 1;
      auto r = crear();
      if (r->I == 0) break;
      r->lineaRaw = linea;
      guardar(std::move(r));
    }
  };
  // A section read only to check that it is empty.
  auto vacia = [&](const std::string& clase) {
    TCamposRaw c(f);
    if (c.Int("I") != 0) f.Error(clase + ". (FALTA IMPLEMENTAR)");
  };

  seccion([&] { return std::make_unique<TRaw_Bus>(*this, f); },
          [&](std::unique_ptr<TRaw_Bus> b) {
            // Bus numbers are the key of every later lookup, so a duplicate is refused before it
            // enters barras or porNumero_.
            if (auto otra = porNumero_.find(b->I); otra != porNumero_.end())
              f.Error("la barra " + std::to_string(b->I) + " ya está definida en la línea " +
                          std::to_string(otra->second->lineaRaw),
                      "I");
            TRaw_Bus* p = agregar(std::move(b));
            barras.push_back(p);
            porNumero_.emplace(p->I, p);
          });
  escribir("");
  escribir("ESTO es el fin de las BARRAS 0 barras completas " + std::to_string(barras.size()));

  seccion([&] { return std::make_unique<TRaw_Load>(*this, f); },
          [&](std::unique_ptr<TRaw_Load> c) { cargas.push_back(agregar(std::move(c))); });
  escribir("");
  escribir("ESTO es el fin de las CARGAS  " + std::to_string(cargas.size()));

  // In an older file the next section is already the generators, and reading shunts here would
  // consume it.
  if (revisionRaw >= 32) {
    seccion([&] { return std::make_unique<TRaw_FixedShunt>(*this, f); },
            [&](std::unique_ptr<TRaw_FixedShunt> s) { shuntsFijos.push_back(agregar(std::move(s))); });
    escribir("");
    escribir("ESTO es el fin de las FIXED SHUNTS " + std::to_string(shuntsFijos.size()));
  }

  seccion([&] { return std::make_unique<TRaw_Generator>(*this, f); },
          [&](std::unique_ptr<TRaw_Generator> g) { generadores.push_back(agregar(std::move(g))); });
  escribir("");

  seccion([&] { return std::make_unique<TRaw_Branch>(*this, f); },
          [&](std::unique_ptr<TRaw_Branch> b) {
            // A branch out of service is freed here: it never reaches actores, so it takes no part
            // in merging, islands or stamps.
            if (b->ST != 1) return;
            TRaw_Branch* p = agregar(std::move(b));
            // The ends are needed at once, as FusionarBarras works on barraI and barraJ, while the
            // other records can wait for the pass at the end.
            p->ConectarBarras();
            const double z = std::abs(TComplejo(p->R, p->X));
            // A tie would give a huge or infinite admittance, so its buses become one and it goes
            // to uniones, which CargarMY does not stamp.
            if (!(z > umbralUnion)) {
              p->esUnion = true;
              FusionarBarras(*p);
              // The merge may have changed which bus leads, so the ends are looked up again.
              p->ConectarBarras();
              uniones.push_back(p);
            } else {
              p->esUnion = false;
              ramas.push_back(p);
            }
          });
  escribir("");

  seccion([&] { return std::make_unique<TRaw_TransformerAdjust>(*this, f); },
          [&](std::unique_ptr<TRaw_TransformerAdjust> t) {
            if (t->STAT != 1) return;
            TRaw_TransformerAdjust* p = agregar(std::move(t));
            try {
              p->ConectarBarras();
            } catch (const std::exception& e) {
              // The line given is the record's first one, as the reader has already moved past it.
              f.Error(e.what(), "", p->lineaRaw);
            }
            trafos.push_back(p);
          });
  escribir("");
  escribir("ESTO es el fin de las TRAFOS ");

  while (true) {
    TCamposRaw c(f);
    // The first field is read apart because it decides whether there is a record at all; the
    // constructor gets it together with the remaining fields.
    const int32_t I = c.Int("I");
    if (I == 0) break;
    areas.push_back(agregar(std::make_unique<TRaw_AreaInterchange>(*this, I, c)));
  }
  escribir("");
  escribir("ESTO es el fin de las AREAS");

  vacia("TRaw_TwoTerminal_DCLine");
  escribir("");
  escribir("ESTO es el fin de los terminales DC de 2 vias");

  auto shunts = [&] {
    seccion([&] { return std::make_unique<TRaw_SwitcheShunt>(*this, f); },
            [&](std::unique_ptr<TRaw_SwitcheShunt> s) { shuntsConmutables.push_back(agregar(std::move(s))); });
  };
  if (revisionRaw > 32) {
    vacia("VSC DC Line");
  } else {
    shunts();
    escribir("");
    escribir("ESTO es el fin de las SHUNTS");
  }

  vacia("TRaw_TransformerImpedanceCorrectionTables");
  escribir("");
  escribir("ESTO es el fin de las tablas de correccion de las impedancias de los TRAFOS");
  vacia("TRaw_MultiTerminal_DCLine");
  escribir("");
  escribir("ESTO es el fin de las terminales DC de multiples vias");

  // Keeps only the number of each record and, with conNombre, its name; the remaining fields are
  // not read.
  auto registros = [&](const char* clase, std::vector<TRaw_Registro*>& lista, bool conNombre) {
    while (true) {
      TCamposRaw c(f);
      const int32_t I = c.Int("I");
      if (I == 0) break;
      std::string nombre = conNombre ? c.Texto("NOMBRE") : std::string();
      lista.push_back(agregar(std::make_unique<TRaw_Registro>(*this, clase, I, std::move(nombre))));
    }
  };
  registros("TRaw_MultiSectionLineGrouping", lineasMultiseccion, false);
  escribir("");
  escribir("ESTO es el fin de las lineas agrupadas por seccion");
  registros("TRaw_Zone", zonas, true);
  escribir("");
  escribir("ESTO es el fin de las ZONAS");
  registros("TRaw_InterAreaTransfer", transferencias, false);
  escribir("");
  escribir("ESTO es el fin de las transferencia entre AREAS");
  registros("TRaw_Owner", propietarios, true);
  escribir("");
  escribir("ESTO es el fin de los OWNERS");
  {
    TCamposRaw c(f);
    if (c.Int("I") != 0) f.Error("TRaw_Facts. (FALTA IMPLEMENTAR) ");
  }
  escribir("");
  escribir("ESTO es el fin de los FACTS");
  if (revisionRaw == 32) {
    shunts();
    escribir("");
    escribir("ESTO es el fin de las SHUNTS " + std::to_string(shuntsConmutables.size()));
  }
  // Every record on a bus finds it now, so that one on a bus the file does not define is named with
  // its line.
  for (auto& a : actores) {
    try {
      a->ConectarBarras();
    } catch (const std::exception& e) {
      f.Error(e.what(), "", a->lineaRaw);
    }
  }
}

// ---- lookups and merging --------------------------------------------------------------------

namespace {
// Being noreturn, it lets the lookups end with this call and no return value.
[[noreturn]] void barraNoEncontrada(const char* operacion, const TActorFlucar* actor, int32_t I) {
  if (actor)
    throw std::runtime_error(std::string(operacion) + "; Actor:" + actor->ClassName() + "; Nombre: " + actor->nombre() +
                             "; I:" + std::to_string(I) + " (Barra no encontrada) ");
  throw std::runtime_error(std::string(operacion) + "; Actor: NIL; I:" + std::to_string(I) + " (Barra no encontrada) ");
}
}  // namespace

TRaw_Bus* TSalaFlucar::I_To_TodasLasBarras(const TActorFlucar* actor, int32_t I) const {
  auto it = porNumero_.find(I);
  if (it != porNumero_.end()) return it->second;
  // Number 0 means no bus and gives null; any other unknown number raises.
  if (I == 0) return nullptr;
  barraNoEncontrada("I_To_TodasLasBarras", actor, I);
}

TRaw_Bus* TSalaFlucar::Unir(const TActorFlucar* actor, int32_t I) const {
  TRaw_Bus* b = I_To_TodasLasBarras(actor, I);
  // Follow the merge chain to its end (bounded: a chain never visits a bus twice).
  for (size_t paso = 0; b && b->fusionada && paso <= barras.size(); ++paso)
    b = I_To_TodasLasBarras(actor, b->fusionadaEn);
  return b;
}

// Gives the 1-based position used by the matrix and the unknowns, or -1 for bus 0. A joined bus
// gets the position of its leader; a bus that exists but has no position, such as an isolated one,
// raises like an unknown one.
int32_t TSalaFlucar::I_to_N_Barras(const TActorFlucar* actor, int32_t I) const {
  if (I == 0) return -1;
  auto it = porNumero_.find(I);
  if (it != porNumero_.end()) {
    const TRaw_Bus* b = Unir(actor, I);
    if (b && b->activo() && b->indice >= 0) return b->indice + 1;
  }
  barraNoEncontrada("I_to_N_Barras", actor, I);
}

namespace {
// Strength of a bus kind in a merged group: swing, voltage-controlled, load bus, isolated.
int32_t fuerza(const TRaw_Bus& b) {
  switch (b.IDE) {
    case 3: return 3;
    case 2: return 2;
    case 1: return 1;
    default: return 0;
  }
}
}  // namespace

// The voltage a bus holds: the VS of its last generator in service, or VM when it has none.
// Generators are matched by bus number, since merging runs while the file is read, before they are
// connected; their section comes before the branches.
double TSalaFlucar::Consigna(const TRaw_Bus& b) const {
  double v = b.VM;
  for (const TRaw_Generator* g : generadores)
    if (g->I == b.I && g->STAT > 0) v = g->VS;
  return v;
}

void TSalaFlucar::FusionarBarras(TRaw_Branch& u) {
  TRaw_Bus* a = static_cast<TRaw_Bus*>(u.barraI);
  TRaw_Bus* b = static_cast<TRaw_Bus*>(u.barraJ);
  // Equal ends mean that earlier ties already joined both groups. Going on would join a bus into
  // itself and make a loop in the chain that Unir follows.
  if (!a || !b || a == b) return;
  // A bus marked isolated stays out with its loads and shunts, as behind a line: the tie joins
  // nothing.
  if (a->tipo == 4 || b->tipo == 4) return;
  // a and b lead their groups, each the strongest bus of its group.
  const int32_t fa = fuerza(*a), fb = fuerza(*b);
  const std::string cual = "la unión de barras " + std::to_string(u.I) + "-" + std::to_string(u.J) + " " + u.CKT;
  if (fa == 3 && fb == 3)
    throw std::runtime_error(cual + " junta las barras flotantes (IDE 3) " + std::to_string(a->I) + " y " +
                             std::to_string(b->I) + ": una red unida tiene una sola");
  // Two voltage-holding buses may join only with one common setpoint: 1.02 with 1.02 passes, 1.02
  // with 1.03 raises, because a single bus cannot hold both.
  if (fa >= 2 && fb >= 2) {
    const double ca = Consigna(*a), cb = Consigna(*b);
    if (std::abs(ca - cb) > 1e-9)
      throw std::runtime_error(cual + " junta las barras " + std::to_string(a->I) + " (tensión " + rFlucar(ca, 1, 5) +
                               ") y " + std::to_string(b->I) + " (tensión " + rFlucar(cb, 1, 5) +
                               "), que regulan tensión con consignas distintas");
  }
  auto fusionar = [](TRaw_Bus* en, TRaw_Bus* otra) {
    en->principal = true;
    otra->fusionada = true;
    otra->fusionadaEn = en->I;
  };
  if (fb > fa || (fb == fa && b->principal && !a->principal))
    fusionar(b, a);
  else
    fusionar(a, b);
}

TRaw_Bus* TSalaFlucar::BuscarBarraSlack() const {
  for (TRaw_Bus* b : barras)
    if (b->IDE == 3) return b;
  return nullptr;
}

namespace {
// The element of v of identifier id at bus I, or at the bus I was joined into.
template <class T>
T* BuscarEnBarra(const TSalaFlucar& sala, const std::vector<T*>& v, int32_t I, const std::string& id) {
  // Both sides are reduced to the leading bus: with 12 joined into 7, a load on 12 is found by
  // asking for either number.
  const TRaw_Bus* b = sala.Unir(nullptr, I);
  const int32_t n = b ? b->I : I;
  for (T* e : v) {
    // An element not connected yet has no barra, so its leader is looked up by number.
    const TBarra* be = e->barra ? e->barra : sala.Unir(e, e->I);
    if ((e->I == I || (be && be->I == n)) && e->ID == id) return e;
  }
  return nullptr;
}
}  // namespace

TRaw_Generator* TSalaFlucar::BuscarGenerador(int32_t I, const std::string& id) const {
  return BuscarEnBarra(*this, generadores, I, id);
}

TRaw_Load* TSalaFlucar::BuscarCarga(int32_t I, const std::string& id) const { return BuscarEnBarra(*this, cargas, I, id); }

// ---- building the problem -------------------------------------------------------------------

void TSalaFlucar::ConectarActores() {
  for (auto& a : actores) a->ConectarBarras();
}

void TSalaFlucar::NumerarBarras() {
  // The ends must be resolved first: RevisarIslas follows barraI and barraJ to walk the network.
  ConectarActores();
  barrasActivas.clear();
  for (TRaw_Bus* b : barras) {
    // Isolated and joined buses get -1 and the others consecutive positions from 0: buses 10, 11
    // (joined) and 12 get 0, -1 and 1.
    if (b->tipo == 4 || b->fusionada) {
      b->indice = -1;
    } else {
      b->indice = static_cast<int32_t>(barrasActivas.size());
      barrasActivas.push_back(b);
    }
  }
  nBarrasActivas = static_cast<int32_t>(barrasActivas.size());
  // Runs once the positions exist, as it uses them as indices, and before the matrix is touched,
  // so a network that cannot be solved stops here.
  RevisarIslas();
  // The matrix object is kept while the number of active buses is the same, and only cleared.
  if (!MY || MY->n() != nBarrasActivas)
    MY = std::make_unique<TSistema>(nBarrasActivas);
  else
    MY->Limpiar();
  for (TRaw_Bus* b : barrasActivas) b->LimpiarInyecciones();
}

// Raises unless each connected group of active buses holds a swing bus. A group without one has no
// angle reference and nothing to balance its power, which would show up later only as a singular
// Jacobian.
void TSalaFlucar::RevisarIslas() const {
  const std::string donde = archivo.empty() ? std::string() : " (archivo " + archivo + ")";
  const size_t n = barrasActivas.size();
  bool conFlotante = false;
  for (const TRaw_Bus* b : barrasActivas) conFlotante = conFlotante || b->IDE == 3;
  if (!conFlotante)
    throw std::runtime_error("TSalaFlucar.NumerarBarras: la red no tiene barra flotante (IDE 3) entre sus " +
                             std::to_string(n) + " barras activas" + donde);
  // Union-find over the positions of the active buses.
  std::vector<size_t> padre(n);
  for (size_t i = 0; i < n; ++i) padre[i] = i;
  // Climbs to the root and, on the way, points each visited position at its grandparent, which
  // keeps later climbs short.
  auto raiz = [&](size_t i) {
    while (padre[i] != i) i = padre[i] = padre[padre[i]];
    return i;
  };
  auto unir = [&](const TBarra* a, const TBarra* b) {
    // A negative index must not reach the cast to size_t, where it would become a huge position.
    if (!a || !b || !a->activo() || !b->activo() || a->indice < 0 || b->indice < 0) return;
    padre[raiz(static_cast<size_t>(a->indice))] = raiz(static_cast<size_t>(b->indice));
  };
  for (const TRaw_Branch* r : ramas)
    if (r->ST > 0 && !r->esUnion) unir(r->barraI, r->barraJ);
  for (const TRaw_TransformerAdjust* t : trafos)
    if (t->STAT > 0) unir(t->barraI, t->barraJ);
  // Marked by root, so it is filled only after the last union: a later one could change the roots.
  std::vector<char> conSwing(n, 0);
  for (size_t i = 0; i < n; ++i)
    if (barrasActivas[i]->IDE == 3) conSwing[raiz(i)] = 1;
  for (size_t i = 0; i < n; ++i) {
    const size_t r = raiz(i);
    if (conSwing[r]) continue;
    std::string lista;
    size_t cuantas = 0;
    // Starting at i is enough: earlier positions belong to groups with a swing bus, or the loop
    // would have raised there. All members are counted but ten at most are listed, so a group of
    // 12 shows ten numbers, an ellipsis and the count 12.
    for (size_t j = i; j < n; ++j) {
      if (raiz(j) != r) continue;
      if (cuantas < 10) lista += (cuantas ? ", " : "") + std::to_string(barrasActivas[j]->I);
      ++cuantas;
    }
    if (cuantas > 10) lista += ", ...";
    throw std::runtime_error("TSalaFlucar.NumerarBarras: una isla de la red no tiene barra flotante (IDE 3): barras " +
                             lista + " (" + std::to_string(cuantas) + (cuantas == 1 ? " barra)" : " barras)") + donde);
  }
}

// Needs the positions and the emptied matrix left by NumerarBarras.
void TSalaFlucar::CargarMY() {
  for (TRaw_Bus* b : barrasActivas) b->cargue_MY();
  for (TRaw_FixedShunt* s : shuntsFijos) s->cargue_MY();
  for (TRaw_Branch* r : ramas) r->cargue_MY();
  // Every revision stamps its transformers; revision 26 has its ratios in the branch records.
  for (TRaw_TransformerAdjust* t : trafos) t->cargue_MY();
  for (TRaw_SwitcheShunt* s : shuntsConmutables) s->cargue_MY();
  for (TRaw_Load* c : cargas) c->cargue_MY();
  for (TRaw_Generator* g : generadores) g->cargue_MY();
}

// Picks the transformers whose ratio will be solved and makes their from-bus voltage-controlled.
// As that bus then has IDE 2, a second transformer regulating it is passed over: the first in the
// list wins.
void TSalaFlucar::CargarTaps() {
  int32_t n = 0;
  for (TRaw_TransformerAdjust* t : trafos) {
    if (t->STAT == 0) continue;
    // Past these checks STAT can only be 1; the other states raise instead of being solved as if
    // fully in service.
    if (t->STAT < 0 || t->STAT > 4)
      throw std::runtime_error("CargarTaps() ... ata.STAT: " + std::to_string(t->STAT) + "; TrafoAdjust:" + t->NAME);
    if (t->STAT == 2)
      throw std::runtime_error("CargarTaps Only winding 2 out of service SIN IMPLEMENTAR; TrafoAdjust:" + t->NAME);
    if (t->STAT == 3)
      throw std::runtime_error("CargarTaps Only winding 3 out of service SIN IMPLEMENTAR; TrafoAdjust:" + t->NAME);
    if (t->STAT == 4)
      throw std::runtime_error("CargarTaps Only winding 1 out of service SIN IMPLEMENTAR; TrafoAdjust:" + t->NAME);
    if (t->COD1 != 1) continue;
    if (t->K != 0)
      throw std::runtime_error(
          "CargarTaps() ..Trafo de 3 bobinados ... el regulador de tab puede estar en los 3 bobinados; TrafoAdjust: " +
          t->NAME);
    if (!t->barraI || !t->barraJ || !t->barraI->activo() || !t->barraJ->activo())
      throw std::runtime_error("flujoraw.cargar_taps .. alguna barra desconectada: " + std::to_string(t->I) + ", " +
                               std::to_string(t->J));
    if (t->CNTRL != 1) continue;
    // With both ends on one bus the ratio has no voltage difference to act on, so no value of it
    // could hold the setpoint.
    if (t->barraI == t->barraJ)
      throw std::runtime_error("CargarTaps: las barras " + std::to_string(t->I) + " y " + std::to_string(t->J) +
                               " del regulador (" + t->Descripcion() +
                               ") están unidas por uniones de barras: su toma no puede regular la tensión");
    auto* desde = static_cast<TRaw_Bus*>(t->barraI);
    // A voltage already held (a generator bus, or the swing bus, which must stay one) is left.
    if (desde->IDE == 2 || desde->IDE == 3) continue;
    // Looked up before the lists grow, because it raises when there is no usable branch and must
    // not leave half a regulator behind.
    TRaw_Branch* rama = t->ajusteRev26 ? ramaDelAjuste(*t) : nullptr;
    // The three lists grow together: entry q of each describes the same regulator, and
    // DefinirProblema pairs them by position.
    barrasReguladas.Agregar(t->I);
    barrasOpuestas.Agregar(t->J);
    reguladores.push_back(t);
    if (rama) {
      t->rama = rama;
      rama->tapRegulado = true;
    }
    desde->IDE = 2;
    ++n;
  }
  escribir("ESTO ES EL FIN DE CARGAR LOS REGULADORES   reg: " + std::to_string(trafos.size()));
  escribir("Numero de reguladores " + std::to_string(n));
  // A batch run, a test or a worker copy never waits.
  if (ConsolaEsInteractiva()) ConsolaReportarYEsperar("", "");
}

namespace {
// Circuit identifiers compared without their quotes and blanks.
std::string circuito(const std::string& ckt) {
  std::string c;
  for (char ch : ckt)
    if (ch != '\'' && ch != '"' && ch != ' ') c += ch;
  return c;
}
}  // namespace

TRaw_Branch* TSalaFlucar::ramaDelAjuste(const TRaw_TransformerAdjust& t) const {
  const std::string ckt = circuito(t.CKT);
  auto es = [&](const TRaw_Branch* r) { return r->I == t.I && r->J == t.J && circuito(r->CKT) == ckt; };
  for (TRaw_Branch* r : ramas)
    if (es(r)) return r;
  // Ties are searched only after the branches fail, to tell a regulator on a tie from one with no
  // branch in service.
  for (const TRaw_Branch* u : uniones)
    if (es(u))
      throw std::runtime_error("CargarTaps: la rama del regulador (" + t.Descripcion() +
                               ") es una unión de barras (impedancia nula): su toma no puede regular la tensión");
  throw std::runtime_error("CargarTaps: el registro de ajuste (" + t.Descripcion() + ") no tiene rama en servicio de " +
                           std::to_string(t.I) + " a " + std::to_string(t.J) + " circuito " + t.CKT +
                           " que lleve su toma");
}

TSerieReguladora TSalaFlucar::SerieReguladora(const TRaw_TransformerAdjust& t) const {
  TCuadripolo m;
  TComplejo yrr;
  if (t.rama) {
    m = t.rama->ModeloRazonUno();
    // The branch comes from ramas, so its impedance is above umbralUnion and the division is
    // defined: R = 0 and X = 0.1 give -10j.
    yrr = 1.0 / TComplejo(t.rama->R, t.rama->X);
  } else {
    m = t.Modelo();
    yrr = 1.0 / TComplejo(t.R12, t.X12);
  }
  return {yrr, m.yij, m.yji};
}

// Lays out the complex unknowns in blocks of N: voltages at 1..N, net powers in per unit at
// N+1..2N and, with taps, ratios at 2N+1..3N. With N = 3, the second bus has its voltage at 2, its
// power at 5 and its tap at 8.
void TSalaFlucar::DefinirProblema(TProblemaCPX& p) {
  const int32_t N = nBarrasActivas;
  const double sb = SBASE;
  // Both are needed: the wish to solve taps and a problem created with room for the third block.
  const bool taps = conTaps && p.n() >= 3 * N;
  TContextoFlucar& c = ecuaciones.contexto;
  c.Reiniciar(MY.get(), N, taps);
  if (taps)
    for (int32_t q = 0; q < barrasReguladas.Cantidad(); ++q) {
      const int32_t r = I_to_N_Barras(nullptr, barrasReguladas.Item(q)), h = I_to_N_Barras(nullptr, barrasOpuestas.Item(q));
      // A pair listed without its transformer takes the whole admittance between its buses.
      const TSerieReguladora serie = static_cast<size_t>(q) < reguladores.size()
                                         ? SerieReguladora(*reguladores[static_cast<size_t>(q)])
                                         : TSerieReguladora{-MY->Coef(r, h), MY->Coef(r, h), MY->Coef(h, r)};
      c.AgregarRegulador(r, h, serie);
    }
  for (int32_t k = 1; k <= N; ++k) {
    const TRaw_Bus& b = *barrasActivas[static_cast<size_t>(k - 1)];
    const double va = b.VA / 180.0 * kPi;
    // Positions start at 1, so 0 in opuesta means that no regulator leaves this bus.
    const bool regulada = taps && c.opuesta[static_cast<size_t>(k)] != 0;
    // Each case leaves two real unknowns free per bus, to match its active and reactive balance:
    // angle and Q for a voltage-controlled bus, P and Q for the swing, magnitude and angle for a
    // load bus.
    switch (b.IDE) {
      case 2:
        p.DefinirVariable(k, FORMA_POLAR, 0.5, 1.5, b.VM, true, -1.6, 1.6, va, false);
        // Here the transformer holds the voltage, not a generator, so P and Q are both given and
        // the free tap takes the place of Q.
        if (regulada)
          p.DefinirVariableSinCotas(N + k, FORMA_RECTANGULAR, b.Pneta / sb, true, b.Qneta / sb, true);
        else
          p.DefinirVariable(N + k, FORMA_RECTANGULAR, 1.0, 1.0, b.Pneta / sb, true, b.Qmin / sb, b.Qmax / sb,
                            b.Qneta / sb, false);
        break;
      case 3:
        // Magnitude and angle are both fixed: this bus is the angle reference, and its free power
        // closes the balance.
        p.DefinirVariableSinCotas(k, FORMA_POLAR, b.VM, true, va, true);
        p.DefinirVariable(N + k, FORMA_RECTANGULAR, -9999, 9999, b.Pneta / sb, false, -9999, 9999, b.Qneta / sb, false);
        break;
      default:
        p.DefinirVariable(k, FORMA_POLAR, 0.5, 1.5, b.VM, false, -1.6, 1.6, va, false);
        p.DefinirVariableSinCotas(N + k, FORMA_RECTANGULAR, b.Pneta / sb, true, b.Qneta / sb, true);
        break;
    }
    if (taps) {
      // Only the magnitude of a regulated tap is free, starting from 1; its angle stays fixed at
      // 0. The remaining buses get a constant 1, so the block adds no unknowns for them.
      if (regulada)
        p.DefinirVariable(2 * N + k, FORMA_POLAR, 0.5, 1.5, 1.0, false, 0.0, 1.0, 0.0, true);
      else
        p.DefinirVariable(2 * N + k, FORMA_POLAR, 1.0, 1.0, 1.0, true, 0.0, 0.0, 0.0, true);
    }
  }
  // The problem receives a pointer to this object's equations, whose context was filled above, so
  // this object must outlive the solve.
  p.FijarEcuaciones(&ecuaciones);
}

// Voltages are copied even without convergence, so the buses then hold the last point tried.
// Ratios are taken only from a converged solve with taps.
void TSalaFlucar::LeerSolucion(const TProblemaCPX& p, bool convergio) {
  mensajeNoConvergencia = convergio ? std::string() : "No CONVERGIO " + p.Mensaje();
  const int32_t N = nBarrasActivas;
  for (int32_t k = 1; k <= N; ++k) {
    TRaw_Bus& b = *barrasActivas[static_cast<size_t>(k - 1)];
    // The polar form is rebuilt from the complex value, with VA in degrees between -180 and 180.
    b.VM = std::abs(p.x[k]);
    b.VA = std::arg(p.x[k]) * 180.0 / kPi;
  }
  if (p.n() < 3 * N)  // solved without taps: every transformer at its stamped ratio
    for (TRaw_TransformerAdjust* t : trafos) t->razonResuelta = 0.0;
  if (!convergio || barrasReguladas.Cantidad() == 0 || p.n() < 3 * N) return;
  for (int32_t k = 1; k <= N; ++k)
    escribir("tm= " + rFlucar(1.0 / p.x[2 * N + k].real(), 4, 4) + " < " + rFlucar(p.x[2 * N + k].imag(), 4, 4));
  // Each regulating transformer takes the ratio 1 / t solved at its from-bus; in revision 26 the
  // branch record that carries it does, and no other branch leaving that bus.
  for (TRaw_TransformerAdjust* t : reguladores) {
    if (!t->activo()) continue;
    // The unknown is the inverse of the ratio: a solved t of 0.95 gives 1 / 0.95 = 1.0526. It is
    // read at the position of the from-bus, the one DefinirProblema left free.
    const double razon = 1.0 / p.x[2 * N + I_to_N_Barras(t, t->I)].real();
    t->razonResuelta = razon;
    if (t->rama) t->rama->RATIO = razon;
  }
}

namespace {
// Applies the two-port to the end voltages, in per unit. Both currents count as entering the
// element, so the sum of the two powers is what it absorbs: 1.00 in at one end and -0.98 at the
// other leave 0.02.
TFlujoElemento flujo(const TCuadripolo& m, const TRaw_Bus* bi, const TRaw_Bus* bj) {
  const TComplejo vi = std::polar(bi->VM, bi->VA / 180.0 * kPi);
  const TComplejo vj = std::polar(bj->VM, bj->VA / 180.0 * kPi);
  const TComplejo iij = m.yii * vi + m.yij * vj;
  const TComplejo iji = m.yji * vi + m.yjj * vj;
  TFlujoElemento f;
  f.Sij = vi * std::conj(iij);
  f.Sji = vj * std::conj(iji);
  f.perdidas = f.Sij + f.Sji;
  f.Imax = std::abs(iji) < std::abs(iij) ? iij : iji;
  return f;
}
}  // namespace

TFlujoElemento TSalaFlucar::Flujo(const TCuadripolo& m, const TActorBiBarra* e) const {
  return flujo(m, static_cast<const TRaw_Bus*>(e->barraI), static_cast<const TRaw_Bus*>(e->barraJ));
}

TFlujoElemento TSalaFlucar::Flujo(const TCuadripolo& m, const TActorTriBarra* e) const {
  return flujo(m, static_cast<const TRaw_Bus*>(e->barraI), static_cast<const TRaw_Bus*>(e->barraJ));
}
