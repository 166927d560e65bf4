// Persistent objects, the class registry, lists and cloning.
#include "model/ucosa.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <limits>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "model/uauxiliares.h"
#include "model/ubuscaarchivos.h"

// ---------------------------------------------------------------------------------------------
// External file reference
// ---------------------------------------------------------------------------------------------

bool TArchiRef::Localizar() { return localizarArchivo(archi); }

// ---------------------------------------------------------------------------------------------
// Field definitions
// ---------------------------------------------------------------------------------------------

int32_t TCosa_CampoDef_BASE::EstadoEnVersion(int32_t version, const TCosa& c) const {
  // versionHasta is exclusive and 0 means no end. With versionDesde 167 and versionHasta 169,
  // version 166 gives 1 (use the default), 167 and 168 give 0 (read) and 169 gives -1. A false
  // condition gives -2 even where the result would have been 1, so the default is not applied
  // either.
  if (versionHasta > 0 && version >= versionHasta) return -1;
  const int32_t res = versionDesde > version ? 1 : 0;
  if (tieneCondicion() && !condicion(c)) return -2;
  return res;
}

bool TCosa_CampoDef_BASE::vigente() const {
  // The same half-open range, tested against the version being written: retired fields are still
  // read from old files but seEscribe leaves them out.
  return versionDesde <= VERSION_ARCHI_TEXTO && (versionHasta == 0 || VERSION_ARCHI_TEXTO < versionHasta);
}

const TCosa_CampoDef_BASE* TCosa_RecDef::buscar(const std::string& clave) const {
  // Linear search with an exact, case-sensitive match; nullptr when no field has that key.
  for (const auto& d : defs)
    if (d->nombre == clave) return d.get();
  return nullptr;
}

std::string MensajeCampoInvalido(const std::string& objeto, const std::string& clave, const std::string& valor,
                                 const std::string& razon, const std::string& archivo) {
  std::string m = "Campo " + clave + " = \"" + valor + "\" (objeto: " + objeto;
  if (!archivo.empty()) m += ", archivo: " + archivo;
  return m + "): " + razon;
}

void ExigirValorEnRango(const std::string& objeto, const std::string& clave, double valor, double min, double max) {
  // Written as a test for acceptance because NaN fails both comparisons and so falls through to
  // the error.
  if (valor >= min && valor <= max) return;
  constexpr double kMax = std::numeric_limits<double>::max();
  std::string razon = "el valor debe estar entre " + NRealToStrGeneral(min, 10) + " y " + NRealToStrGeneral(max, 10);
  // The reasons go from general to specific and a later match replaces an earlier one, so their
  // order matters: min 0 with the largest double as max passes through this text and ends as "no
  // negativo".
  if (max == kMax) razon = "el valor debe ser un número finito no menor que " + NRealToStrGeneral(min, 10);
  if (min == 0 && max == kMax) razon = "el valor debe ser un número finito no negativo";
  if (min == std::numeric_limits<double>::lowest() && max == kMax) razon = "el valor debe ser un número finito";
  throw std::runtime_error(MensajeCampoInvalido(objeto, clave, NRealToStrGeneral(valor, 10), razon));
}

void ExigirValoresEnRango(const std::string& objeto, const std::string& clave, const std::vector<double>& valores,
                          double min, double max) {
  // The first bad element ends the loop, since the call below raises for it; the catch only adds
  // its position, counted from 1. With {1, 5, 20} and the range 0 to 10 the message ends in
  // "(elemento 3 de 3)".
  for (size_t k = 0; k < valores.size(); ++k) {
    if (valores[k] >= min && valores[k] <= max) continue;
    try {
      ExigirValorEnRango(objeto, clave, valores[k], min, max);
    } catch (const std::runtime_error& e) {
      throw std::runtime_error(std::string(e.what()) + " (elemento " + std::to_string(k + 1) + " de " +
                               std::to_string(valores.size()) + ")");
    }
  }
}

void ExigirCeroOUno(const std::string& objeto, const std::string& clave, double valor) {
  // NaN equals neither value, so it is refused as well.
  if (valor == 0 || valor == 1) return;
  throw std::runtime_error(
      MensajeCampoInvalido(objeto, clave, NRealToStrGeneral(valor, 10), "el valor debe ser 0 o 1"));
}

namespace {

// Evaluates a field text, naming the file, line, key and text when it fails.
void evaluarCampo(const TCosa_CampoDef_BASE& d, TCosa& c, const std::string& texto, TArchiTexto& f,
                  bool porDefecto, int32_t linea) {
  try {
    d.Evaluar(c, texto, &f, true);
  } catch (const std::exception& e) {
    // Whatever standard exception the evaluation raises leaves here as EErrorDeLectura. A default
    // that fails is marked as such, because its text does not appear in the file.
    throw EErrorDeLectura("Campo " + d.nombre + (porDefecto ? " (valor por defecto)" : "") + " = \"" + texto +
                              "\" (archivo: " + f.archivo + ", línea: " + std::to_string(linea) + "): " + e.what(),
                          f.archivo, linea, d.nombre);
  }
}

}  // namespace

// File text and default text go through the same evaluation. They differ in the line reported on
// failure: that of the value when the key was found, the reader's current line when it was not.
void TCosa_CampoDef_BASE::leer(TCosa& c, TArchiTexto& f) const {
  std::string texto;
  bool hallado = false;
  if (tipo() == TTipoCampo::ArchRef) {
    // Read as a file reference, so that a missing key is reported with its own kind.
    std::unique_ptr<TArchiRef> r;
    hallado = f.ReadArchRef(nombre, r);
    // A key that is present without a reference leaves texto empty and is still evaluated as the
    // file's value, not as the default.
    if (hallado && r) texto = r->archi;
  } else {
    hallado = f.ReadString(nombre, texto);
  }
  // A key missing from its block keeps its default.
  if (hallado)
    evaluarCampo(*this, c, texto, f, false, f.lineaDelValor);
  else
    evaluarCampo(*this, c, valorPorDefecto, f, true, f.nLinea);
}

void TCosa_CampoDef_BASE::defecto(TCosa& c, TArchiTexto& f) const {
  evaluarCampo(*this, c, valorPorDefecto, f, true, f.nLinea);
}

void TCosa_CampoDef_BASE::escribir(const TCosa& c, TArchiTexto& f) const {
  // The writer's realesExactos decides how reals become text, which lets Clonar ask for exact ones
  // without the fields knowing.
  f.WriteString(nombre, ValorToStr(c, f.realesExactos));
}

void escribirCosa(TArchiTexto& f, const std::string& clave, const TCosa* cosa) { f.WriteCosa(clave, cosa); }

void leerRef(TArchiTexto& f, const std::string& clave, void* direccion, TAsignadorRef asignar, TCosa* referente) {
  f.leerReferencia(clave, direccion, asignar, referente);
}

void escribirRef(TArchiTexto& f, const std::string& clave, const TCosa* destino) { f.WriteCosaRef(clave, destino); }

std::string RefToStr(const TCosa* destino) {
  if (destino == nullptr) return "<?.?>";
  const std::string nombre = destino->getNombre();
  // ">" closes the reference text, so a name containing it would leave the end ambiguous. It is
  // refused when writing, before such a reference reaches a file.
  if (nombre.find('>') != std::string::npos)
    throw std::runtime_error("No se puede guardar una referencia a " + destino->NombreClase() + ", " + nombre +
                             ": el nombre contiene \">\".");
  return "<" + destino->NombreClase() + "." + nombre + ">";
}

// ---------------------------------------------------------------------------------------------
// Class registry
// ---------------------------------------------------------------------------------------------

namespace {

// Both indexes store positions in fichas. As a deque it keeps its entries in place on push_back,
// so the pointers handed out by BuscarFichaClase survive later registrations. Nothing here takes a
// lock: registration must not overlap with lookups from other threads.
struct TRegistro {
  std::atomic<bool> congelado{false};
  std::vector<TSustitucionAlLeer> sustituciones;
  std::deque<TFichaClase> fichas;
  std::unordered_map<std::string, size_t> porNombre;  // lower-case name -> first entry
  std::unordered_map<std::type_index, size_t> porClase;
  std::unordered_map<std::type_index, uint32_t> operaciones;
};

TRegistro& registro() {
  // Built on first use, so a registration made during static initialisation finds it ready.
  static TRegistro r;
  return r;
}

}  // namespace

int32_t RegistrarClase(const std::string& nombre, std::type_index clase, TFabricaCosa crear,
                       std::shared_ptr<const TCosa_RecDef> recDef) {
  TRegistro& r = registro();
  if (r.congelado.load(std::memory_order_acquire))
    throw std::logic_error("RegistrarClase: el registro de clases está cerrado (" + nombre + ")");
  const size_t k = r.fichas.size();
  r.fichas.push_back(TFichaClase{nombre, clase, crear, std::move(recDef)});
  // emplace keeps the first entry for a repeated key. Registering "TNodo" and then "tnodo" adds
  // two entries, but both names find the first one.
  r.porNombre.emplace(minusculas(nombre), k);
  // A class registered under two names is therefore found by either when reading, and is written
  // with the first.
  r.porClase.emplace(clase, k);
  return static_cast<int32_t>(k);
}

void RegistrarOperaciones(std::type_index clase, uint32_t operaciones) {
  TRegistro& r = registro();
  if (r.congelado.load(std::memory_order_acquire))
    throw std::logic_error(std::string("RegistrarClase: el registro de clases está cerrado (") + clase.name() + ")");
  // Here the last registration wins, unlike the names and classes above.
  r.operaciones[clase] = operaciones;
}

// When the class has no entry, operaciones keeps the caller's value.
bool OperacionesRegistradas(std::type_index clase, uint32_t& operaciones) {
  const TRegistro& r = registro();
  auto it = r.operaciones.find(clase);
  if (it == r.operaciones.end()) return false;
  operaciones = it->second;
  return true;
}

// The release store pairs with the acquire loads: a thread that sees the registry closed also sees
// the registrations made before closing it. There is no way to reopen it.
void CongelarRegistroDeClases() { registro().congelado.store(true, std::memory_order_release); }

bool RegistroDeClasesCongelado() { return registro().congelado.load(std::memory_order_acquire); }

void RegistrarSustitucionAlLeer(TSustitucionAlLeer sustitucion) {
  TRegistro& r = registro();
  if (r.congelado.load(std::memory_order_acquire))
    throw std::logic_error("RegistrarSustitucionAlLeer: el registro de clases está cerrado");
  // A repeated substitution is ignored; the others keep their order of registration.
  if (std::find(r.sustituciones.begin(), r.sustituciones.end(), sustitucion) == r.sustituciones.end())
    r.sustituciones.push_back(sustitucion);
}

const std::vector<TSustitucionAlLeer>& SustitucionesAlLeer() { return registro().sustituciones; }

const TFichaClase* BuscarFichaClase(const std::string& nombre) {
  const TRegistro& r = registro();
  auto it = r.porNombre.find(minusculas(nombre));
  return it == r.porNombre.end() ? nullptr : &r.fichas[it->second];
}

const TFichaClase& getClaseOf(const std::string& nombre) {
  const TFichaClase* f = BuscarFichaClase(nombre);
  if (f == nullptr) throw std::runtime_error("ucosa.getClaseOf: Clase de Actor desconocida " + nombre);
  return *f;
}

// An unregistered class gets a placeholder name here, while recDef raises for it.
std::string NombreDeClaseRegistrada(std::type_index clase) {
  const TRegistro& r = registro();
  auto it = r.porClase.find(clase);
  return it == r.porClase.end() ? std::string("<CLASE_NO_REGISTRADA>") : r.fichas[it->second].nombre;
}

int32_t CantidadDeClasesRegistradas() { return static_cast<int32_t>(registro().fichas.size()); }

const TFichaClase* BuscarFichaClase(std::type_index clase) {
  const TRegistro& r = registro();
  auto it = r.porClase.find(clase);
  return it == r.porClase.end() ? nullptr : &r.fichas[it->second];
}

namespace {
const TFichaClase* fichaDeClase(std::type_index clase) { return BuscarFichaClase(clase); }
}  // namespace

void ucosa_Inicializar() {
  static std::once_flag una;
  // A second registration would add another entry, hence call_once. The first call must come
  // before CongelarRegistroDeClases, or RegistrarClase raises.
  std::call_once(una, [] { RegistrarClase<TListaDeCosas>("TListaDeCosas"); });
}

// Empties only the search list. The class registry stays as it is, which fits the initialisation
// running just once.
void ucosa_Finalizar() { ListaCarpetasDeBusqueda().Clear(); }

// ---------------------------------------------------------------------------------------------
// TCosa
// ---------------------------------------------------------------------------------------------

void TCosa::Rec(Schema<TCosa> s) {
  s.add("capa", &TCosa::capa, {91}, "0");
  s.add("nid", &TCosa::nid, {167, 169}, "0");
  s.add("nid_version", &TCosa::nid_version, {167, 169}, "0");
  s.add("flg_nubeseable", &TCosa::flg_nubeseable, {167, 169}, "F");
}

const TCosa_RecDef& TCosa::recDef() const {
  // typeid of *this is the dynamic type, so this one method serves derived classes too. Each needs
  // its own registration: an unregistered one raises instead of falling back on its parent's
  // definition.
  const TFichaClase* f = fichaDeClase(typeid(*this));
  if (f == nullptr || !f->recDef)
    throw std::runtime_error(std::string("TCosa: la clase no está registrada: ") + typeid(*this).name());
  return *f->recDef;
}

std::string TCosa::NombreClase() const { return NombreDeClaseRegistrada(typeid(*this)); }

void TCosa::IniciarLectura(TArchiTexto& f) {
  // Forgets the decisions of an earlier reading, so that they cannot govern what is written after
  // this one. The hook then runs before any field is read.
  condicionesAlLeer_.clear();
  AntesDeLeer(f.version, f.idHilo);
}

void TCosa::LeerCampos(TArchiTexto& f, int32_t desde, int32_t hasta) {
  const TCosa_RecDef& defs = recDef();
  const int32_t n = static_cast<int32_t>(defs.size());
  // Both bounds are inclusive positions in the record definition and are clamped to it; an empty
  // definition gives hasta -1 from Create_ReadFromText and no turns.
  for (int32_t k = std::max(desde, 0); k <= hasta && k < n; ++k) {
    const TCosa_CampoDef_BASE& d = defs[static_cast<size_t>(k)];
    // Asked just before each field, so a condition can depend on fields at earlier positions,
    // which already have their values. States -1 and -2 leave the member as it was.
    switch (d.EstadoEnVersion(f.version, *this)) {
      case 0:
        d.leer(*this, f);
        break;
      case 1:
        d.defecto(*this, f);
        break;
      default:
        break;
    }
  }
}

void TCosa::FinalizarLectura(TArchiTexto& f) {
  // Both hooks may still change members, so they have to run before the conditions are evaluated.
  DespuesDeLeer(f.version, f.idHilo);
  AlTerminarDeLeer(f);
  // Conditions are taken at the end of reading: they decide which keys are written.
  const TCosa_RecDef& defs = recDef();
  condicionesAlLeer_.assign(defs.size(), 1);
  for (size_t k = 0; k < defs.size(); ++k) condicionesAlLeer_[k] = defs[k].condicion(*this) ? 1 : 0;
}

// The order is fixed: the first step clears the stored conditions, the second fills the members
// and the third stores the conditions from their final values.
void TCosa::Create_ReadFromText(TArchiTexto& f) {
  IniciarLectura(f);
  LeerCampos(f, 0, static_cast<int32_t>(recDef().size()) - 1);
  FinalizarLectura(f);
}

bool TCosa::seEscribe(size_t k, const TCosa_CampoDef_BASE& d) const {
  if (!d.vigente()) return false;
  if (!d.tieneCondicion()) return true;
  // An object that was read keeps the decision taken at the end of reading, even if its members
  // have changed since. One built in code has no stored decisions and evaluates the condition now.
  if (k < condicionesAlLeer_.size()) return condicionesAlLeer_[k] != 0;
  return d.condicion(*this);
}

void TCosa::EscribirCampos(TArchiTexto& f, int32_t desde, int32_t hasta) const {
  const TCosa_RecDef& defs = recDef();
  const int32_t n = static_cast<int32_t>(defs.size());
  for (int32_t k = std::max(desde, 0); k <= hasta && k < n; ++k) {
    const TCosa_CampoDef_BASE& d = defs[static_cast<size_t>(k)];
    if (seEscribe(static_cast<size_t>(k), d)) d.escribir(*this, f);
  }
}

void TCosa::WriteToText(TArchiTexto& f) const { EscribirCampos(f, 0, static_cast<int32_t>(recDef().size()) - 1); }

void TCosa::WriteEncabezadoToText(TArchiTexto& f, const std::string& clave) const {
  f.WriteEncabezado(clave, NombreClase());
}

void TCosa::WriteCierreToText(TArchiTexto& f, const std::string& clave) const { f.WriteCierre(clave, NombreClase()); }

std::vector<std::pair<std::string, std::string>> TCosa::Textos() const {
  std::vector<std::pair<std::string, std::string>> res;
  const TCosa_RecDef& defs = recDef();
  // Applies the same selection as EscribirCampos, so the pairs match the keys that would be
  // written, but without asking for exact reals.
  for (size_t k = 0; k < defs.size(); ++k)
    if (seEscribe(k, defs[k])) res.emplace_back(defs[k].nombre, defs[k].ValorToStr(*this, false));
  return res;
}

std::string TCosa::InfoAd() const { return std::to_string(capa) + ", "; }

void TCosa::AgregarACapas(std::vector<TCapa>& capas, TCosa* propietario, TListaDeCosas* lista) {
  // Groups appear in the order their layer is first met, not sorted: objects with capa 2, 0 and 2
  // give a group 2 with two objects, then a group 0 with one. The records hold plain pointers and
  // own nothing.
  auto it = std::find_if(capas.begin(), capas.end(), [&](const TCapa& c) { return c.capa == capa; });
  if (it == capas.end()) {
    capas.push_back(TCapa{capa, {}});
    // push_back may move the vector's storage, so the iterator has to be taken again.
    it = capas.end() - 1;
  }
  it->cosas.push_back(TCosaRec{this, propietario, lista});
}

// ---------------------------------------------------------------------------------------------
// Cloning
// ---------------------------------------------------------------------------------------------

namespace {

// Cloning works on string streams; this name merely accompanies them. Thread 3 gives
// "aux_clonar3.tmp".
std::string nombreClon(int32_t idHilo) { return "aux_clonar" + std::to_string(idHilo) + ".tmp"; }

std::string escribirEnMemoria(const TCosa& cosa, int32_t idHilo, bool exacto) {
  auto salida = std::make_unique<std::ostringstream>();
  // The writer takes ownership of the stream, so this pointer is good only while w lives: the text
  // is copied out after Cerrar and before w is destroyed.
  std::ostringstream* s = salida.get();
  TArchiTexto w(std::move(salida), nombreClon(idHilo), exacto);
  w.WriteCosa("_", &cosa);
  w.Cerrar();
  return s->str();
}

std::unique_ptr<TCosa> leerDeMemoria(const std::string& texto, TCatalogo* catalogo, int32_t idHilo) {
  std::unique_ptr<TCosa> copia;
  {
    // The block destroys the reader before the copy is checked and handed over, so its cleanup is
    // complete by then. The key "_" must be the one escribirEnMemoria writes.
    TArchiTexto r(std::make_unique<std::istringstream>(texto), nombreClon(idHilo), idHilo, catalogo);
    r.ReadCosa("_", copia);
  }
  if (!copia) throw std::runtime_error("TCosa.Clonar: no se pudo leer la copia del objeto");
  return copia;
}

}  // namespace

std::unique_ptr<TCosa> TCosa::Clonar(TCatalogo* catalogo, int32_t idHilo) const {
  // Copies by writing and reading back, with exact reals so that no digits are lost. Only what the
  // object writes is carried over: state outside its written fields does not reach the copy.
  return leerDeMemoria(escribirEnMemoria(*this, idHilo, true), catalogo, idHilo);
}

TDAofString CosaToStringList(const TCosa& cosa, int32_t idHilo) {
  // Meant as text, so exact reals are not requested; going through StringListToCosa may therefore
  // give less precise values than Clonar.
  const std::string texto = escribirEnMemoria(cosa, idHilo, false);
  TDAofString lineas;
  std::istringstream in(texto);
  std::string l;
  while (std::getline(in, l)) lineas.push_back(l);
  return lineas;
}

std::unique_ptr<TCosa> StringListToCosa(TCatalogo* catalogo, int32_t idHilo, const TDAofString& lineas) {
  std::string texto;
  for (const auto& l : lineas) {
    texto += l;
    // Puts back the line ends that getline removed in CosaToStringList.
    texto += '\n';
  }
  return leerDeMemoria(texto, catalogo, idHilo);
}

// ---------------------------------------------------------------------------------------------
// TListaDeCosas
// ---------------------------------------------------------------------------------------------

void TListaDeCosas::Create_ReadFromText(TArchiTexto& f) {
  f.ReadInteger("capa", capa);
  // WriteToText writes no key for the name; it comes from the object the reader is in.
  nombre = f.nombreObjetoActual;
  int32_t n = 0;
  f.ReadInteger("n", n);
  items.clear();
  // n is an upper bound, not a promise. With n 5 and three items in the block, the fourth search
  // fails at the end of the block and the loop leaves with three. Zero or a negative n reads none.
  for (int32_t k = 0; k < n; ++k) {
    std::unique_ptr<TCosa> item;
    const bool hallado = f.ReadCosa(":", item);
    if (item) items.push_back(std::move(item));  // items written "NIL" are dropped
    if (!hallado && f.bloqueTerminado()) break;    // the block is over: the rest are missing too
  }
}

void TListaDeCosas::WriteToText(TArchiTexto& f) const {
  f.WriteInteger("capa", capa);
  f.WriteInteger("n", Count());
  for (size_t k = 0; k < items.size(); ++k) {
    if (k > 0) f.WriteLine("");
    // Items share the key ":", so only their order tells them apart.
    f.WriteCosa(":", items[k].get());
  }
}

int32_t TListaDeCosas::Add(std::unique_ptr<TCosa> cosa) {
  items.push_back(std::move(cosa));
  return Count() - 1;
}

void TListaDeCosas::Insert(int32_t i, std::unique_ptr<TCosa> cosa) {
  // i goes from 0 to the size of the list, where it appends; it is not checked, and later items
  // move up one place.
  items.insert(items.begin() + i, std::move(cosa));
}

// Ownership passes to the caller: ignoring the result destroys the object. Later items move down
// one place, so stored positions beyond i no longer hold.
std::unique_ptr<TCosa> TListaDeCosas::Delete(int32_t i) {
  std::unique_ptr<TCosa> c = std::move(items[static_cast<size_t>(i)]);
  items.erase(items.begin() + i);
  return c;
}

void TListaDeCosas::Exchange(int32_t i, int32_t j) {
  // Only the owning pointers are swapped; the objects stay at their addresses and pointers to them
  // remain good.
  std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(j)]);
}

std::vector<std::unique_ptr<TCosa>> TListaDeCosas::Clear() {
  std::vector<std::unique_ptr<TCosa>> res = std::move(items);
  // A moved-from vector is valid but its content is unspecified; clear makes it certainly empty.
  // The caller now owns the objects.
  items.clear();
  return res;
}

TDAOfTCosa TListaDeCosas::ToDAOfTCosa() const {
  TDAOfTCosa res;
  res.reserve(items.size());
  // Positions match those of the list, null items included; the list still owns the objects.
  for (const auto& c : items) res.push_back(c.get());
  return res;
}

// Filters in place and in depth: items that stay filter their own contents. Layers 0, 3, 0 with
// only 0 active leave two items. Removed objects are destroyed, so pointers to them taken earlier
// must not be used. Null items go too, and an empty capasActivas empties the list.
int32_t TListaDeCosas::FiltrarCapas(const TDAofNInt& capasActivas) {
  size_t i = 0;
  while (i < items.size()) {
    TCosa* c = items[i].get();
    const bool activa =
        c != nullptr && std::find(capasActivas.begin(), capasActivas.end(), c->capa) != capasActivas.end();
    if (!activa) {
      // i stays put because the next item has moved into this position.
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      c->FiltrarCapas(capasActivas);
      ++i;
    }
  }
  return Count();
}
