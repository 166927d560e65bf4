// Persistent objects: the root class TCosa, the per-class field definitions (schema) declared from
// member pointers, the class registry, the text object file reader and writer (TArchiTexto), the
// owning list TListaDeCosas, cloning and the external file reference TArchiRef.
//
// A persistent class declares its keys once, in file order, after its parent's:
//
//   class TMiClase : public TCosaConNombre {
//    public:
//     int32_t NPostes = 0;
//     bool obligar = false;
//     static void Rec(Schema<TMiClase> s) {
//       TCosaConNombre::Rec(s);                               // inherited keys first
//       s.add("NPostes", &TMiClase::NPostes, {0}, "0");
//       s.add("Obligar_Sim", &TMiClase::obligar, {87}, "F");   // current key
//       s.add("Obligar", &TMiClase::obligar, {0, 87}, "F");    // older name, same field
//     }
//   };
//   ... RegistrarClase<TMiClase>("TMiClase");                  // in the unit's start procedure
//
// {desde, hasta} is [versionDesde, versionHasta), hasta 0 = still current. The value kind follows
// from the member type: int32_t, double, std::string, bool, std::unique_ptr<TFecha>, TDAofNInt,
// TDAofNReal, std::unique_ptr<TVectR>, TDAOfBoolean, TDAofString, std::unique_ptr<TStringList>,
// std::unique_ptr<T> for an owned TCosa descendant T, Ref<T> for a reference to a named object,
// std::unique_ptr<TArchiRef> for an external file. A last argument `&C::flag` (a bool member) makes
// the key conditional.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "model/uauxiliares.h"
#include "model/udiagnosticos.h"
#include "numerics/xmatdefs.h"

class TCosa;
class TArchiTexto;
class TFecha;
class TVectR;
class TEvaluadorExpresionesSimples;

// Format version written by every file; keys current in this version are the ones written.
inline constexpr int32_t VERSION_ARCHI_TEXTO = 170;

// A string list object held by a field (owned, may be nil).
using TStringList = TDAofString;

// Writes a resolved target into the variable at `direccion`; false when the target is not of the
// class the variable holds.
using TAsignadorRef = bool (*)(void* direccion, TCosa* destino);

// What the reader needs of the catalogue of a load: it keeps the references read, to be resolved
// after the load (TCatalogoReferencias, model/uCosaConNombre.h, resolves them against the lists
// of named objects), and forgets the ones of a block that is dropped.
class TCatalogo {
 public:
  virtual ~TCatalogo() = default;
  // A reference read for the field clave of referente: target class and name as written, and the
  // variable that receives the target.
  virtual void RegistrarReferencia(TCosa* referente, const std::string& clase, const std::string& nombre,
                                   void* direccion, TAsignadorRef asignar, const std::string& clave) = 0;
  // Entries kept so far, and dropping the ones after the first n.
  virtual size_t CantidadDeReferencias() const = 0;
  virtual void TruncarReferencias(size_t n) = 0;
};

// ---------------------------------------------------------------------------------------------
// Errors of reading a file
// ---------------------------------------------------------------------------------------------

// An error met while reading a file: the message as it always was, and where it happened as fields
// (linea 0 and clave empty when not known).
class EErrorDeLectura : public std::runtime_error {
 public:
  EErrorDeLectura(const std::string& mensaje, std::string archivo_, int32_t linea_, std::string clave_)
      : std::runtime_error(mensaje), archivo(std::move(archivo_)), linea(linea_), clave(std::move(clave_)) {}
  std::string archivo;
  int32_t linea = 0;
  std::string clave;
};

// The reader's form of a key whose value cannot be used: "Campo <clave> = "<valor>" (objeto:
// <objeto>, archivo: <archivo>): <razon>" (without the file when it is empty).
std::string MensajeCampoInvalido(const std::string& objeto, const std::string& clave, const std::string& valor,
                                 const std::string& razon, const std::string& archivo = "");

// Bounds of case keys whose sense leaves them open (the README lists them): prices, variable
// costs, tolls and failure costs in USD per unit; levels in m; counts a run multiplies its work by.
inline constexpr double kPrecioMaximo = 1e6;
inline constexpr double kCotaMaxima = 1e4;
// Lowest efficiency of a reservoir plant's turbines (`ren`) [p.u.].
inline constexpr double kRendimientoMinimoHidraulico = 0.01;
// Raises MensajeCampoInvalido(objeto, clave, ...) unless min <= valor <= max (NaN never passes).
void ExigirValorEnRango(const std::string& objeto, const std::string& clave, double valor, double min, double max);
// The same for every item of a list, the item named by its position from 1.
void ExigirValoresEnRango(const std::string& objeto, const std::string& clave, const std::vector<double>& valores,
                          double min, double max);
// A 0/1 key read as a number.
void ExigirCeroOUno(const std::string& objeto, const std::string& clave, double valor);

// ---------------------------------------------------------------------------------------------
// External file reference
// ---------------------------------------------------------------------------------------------

class TArchiRef {
 public:
  std::string archi;

  TArchiRef() = default;
  explicit TArchiRef(std::string a) : archi(std::move(a)) {}
  virtual ~TArchiRef() = default;

  const std::string& getArchi() const { return archi; }
  void setArchi(const std::string& a) { archi = a; }
  // The file as written, or the same bare name in a folder of the process-wide search list
  // (then archi becomes that path). False, archi unchanged, when not found.
  bool Localizar();
};

// ---------------------------------------------------------------------------------------------
// References to named objects
// ---------------------------------------------------------------------------------------------

// A reference field: points to a named object that is not owned. Read references stay nil until
// the catalogue of the load resolves them.
template <class T>
class Ref {
 public:
  T* p = nullptr;

  Ref() = default;
  Ref(T* x) : p(x) {}  // NOLINT: implicit on purpose
  Ref& operator=(T* x) {
    p = x;
    return *this;
  }
  T* get() const { return p; }
  T* operator->() const { return p; }
  T& operator*() const { return *p; }
  explicit operator bool() const { return p != nullptr; }
  bool operator==(const T* x) const { return p == x; }
};

template <class T>
bool asignarRef(void* direccion, TCosa* destino) {
  T* t = dynamic_cast<T*>(destino);
  if (destino != nullptr && t == nullptr) return false;
  static_cast<Ref<T>*>(direccion)->p = t;
  return true;
}

// A plain pointer slot of the references' class T (lists of references).
template <class T>
bool asignarPuntero(void* direccion, TCosa* destino) {
  T* t = dynamic_cast<T*>(destino);
  if (destino != nullptr && t == nullptr) return false;
  *static_cast<T**>(direccion) = t;
  return true;
}

// The object behind a reference (nil for nil).
template <class T>
TCosa* refComoCosa(const Ref<T>& r) {
  return r.p;  // T derives from TCosa
}

// ---------------------------------------------------------------------------------------------
// Field definitions
// ---------------------------------------------------------------------------------------------

struct TVersiones {
  int32_t desde = 0;
  int32_t hasta = 0;  // 0: still current
};

enum class TTipoCampo : uint8_t {
  Integer,
  Float,
  String,
  Boolean,
  Fecha,
  DAOfNInt,
  DAOfNReal,
  TVectR,
  DAOfBoolean,
  DAOfString,
  StringList,
  Cosa,
  CosaRef,
  ArchRef,
};

// One key of a class, shared by every instance of it.
class TCosa_CampoDef_BASE {
 public:
  std::string nombre;
  int32_t versionDesde = 0;
  int32_t versionHasta = 0;
  std::string valorPorDefecto;

  TCosa_CampoDef_BASE(std::string n, TVersiones v, std::string def)
      : nombre(std::move(n)), versionDesde(v.desde), versionHasta(v.hasta), valorPorDefecto(std::move(def)) {}
  virtual ~TCosa_CampoDef_BASE() = default;

  virtual TTipoCampo tipo() const = 0;
  virtual bool tieneCondicion() const { return false; }
  // The object's condition flag (true without a condition).
  virtual bool condicion(const TCosa&) const { return true; }

  // -1: files of this version no longer hold the key; 1: the key is newer than the file;
  // 0: the key is in the file; -2: 0 or 1 with a false condition.
  int32_t EstadoEnVersion(int32_t version, const TCosa& c) const;
  // The key is written by files of the current version (condition aside).
  bool vigente() const;

  // Text of the variable (not used for owned objects, references and file references, which the
  // writer handles). exacto: reals in their shortest exact form (clones) instead of the file forms.
  virtual std::string ValorToStr(const TCosa& c, bool exacto) const = 0;
  // Parses texto into the variable (stores only when asignar); true on success. Raises on a
  // malformed text. f gives the evaluator and date options of the file (may be nil).
  virtual bool Evaluar(TCosa& c, const std::string& texto, TArchiTexto* f, bool asignar) const = 0;

  // One field while an object is read (state 0), defaulted (state 1) and written.
  virtual void leer(TCosa& c, TArchiTexto& f) const;
  virtual void defecto(TCosa& c, TArchiTexto& f) const;
  virtual void escribir(const TCosa& c, TArchiTexto& f) const;
};

// The definitions of one class, in declaration order (inherited keys first).
class TCosa_RecDef {
 public:
  std::vector<std::unique_ptr<TCosa_CampoDef_BASE>> defs;
  size_t size() const { return defs.size(); }
  const TCosa_CampoDef_BASE& operator[](size_t k) const { return *defs[k]; }
  // First definition with that key (exact), nil when none.
  const TCosa_CampoDef_BASE* buscar(const std::string& clave) const;
};

// Text forms and parsing of each value kind. Raise on malformed texts with the parsers' messages.
template <class M>
struct TValorCampo;

#define TARVEX_VALOR_CAMPO(TIPO, KIND)                                                        \
  template <>                                                                                 \
  struct TValorCampo<TIPO> {                                                                  \
    static constexpr TTipoCampo tipo = TTipoCampo::KIND;                                      \
    static std::string aTexto(const TIPO& v, bool exacto);                                    \
    static bool evaluar(TIPO& v, const std::string& texto, TArchiTexto* f, bool asignar);     \
  };

TARVEX_VALOR_CAMPO(int32_t, Integer)
TARVEX_VALOR_CAMPO(double, Float)
TARVEX_VALOR_CAMPO(std::string, String)
TARVEX_VALOR_CAMPO(bool, Boolean)
TARVEX_VALOR_CAMPO(std::unique_ptr<TFecha>, Fecha)
TARVEX_VALOR_CAMPO(TDAofNInt, DAOfNInt)
TARVEX_VALOR_CAMPO(TDAofNReal, DAOfNReal)
TARVEX_VALOR_CAMPO(std::unique_ptr<TVectR>, TVectR)
TARVEX_VALOR_CAMPO(TDAOfBoolean, DAOfBoolean)
TARVEX_VALOR_CAMPO(TDAofString, DAOfString)
TARVEX_VALOR_CAMPO(std::unique_ptr<TStringList>, StringList)
TARVEX_VALOR_CAMPO(std::unique_ptr<TArchiRef>, ArchRef)
#undef TARVEX_VALOR_CAMPO

template <class M>
struct EsRef : std::false_type {};
template <class T>
struct EsRef<Ref<T>> : std::true_type {
  using tipo = T;
};

template <class M>
struct EsCosaPropia : std::false_type {};
template <class T>
  requires std::derived_from<T, TCosa>
struct EsCosaPropia<std::unique_ptr<T>> : std::true_type {
  using tipo = T;
};

// Common part of the typed definitions: the member and the optional condition of class C.
template <class C, class M>
class TCampoDefMiembro : public TCosa_CampoDef_BASE {
 public:
  M C::*var;
  bool C::*cond;

  TCampoDefMiembro(std::string n, M C::*v, TVersiones ver, std::string def, bool C::*c)
      : TCosa_CampoDef_BASE(std::move(n), ver, std::move(def)), var(v), cond(c) {}

  bool tieneCondicion() const override { return cond != nullptr; }
  bool condicion(const TCosa& c) const override {
    return cond == nullptr || static_cast<const C&>(c).*cond;
  }
  M& ref(TCosa& c) const { return static_cast<C&>(c).*var; }
  const M& ref(const TCosa& c) const { return static_cast<const C&>(c).*var; }
};

// Values with a text form (numbers, strings, Booleans, dates, arrays, vectors, string lists and
// file references).
template <class C, class M>
class TCampoDefValor final : public TCampoDefMiembro<C, M> {
 public:
  using TCampoDefMiembro<C, M>::TCampoDefMiembro;
  TTipoCampo tipo() const override { return TValorCampo<M>::tipo; }
  std::string ValorToStr(const TCosa& c, bool exacto) const override {
    return TValorCampo<M>::aTexto(this->ref(c), exacto);
  }
  bool Evaluar(TCosa& c, const std::string& texto, TArchiTexto* f, bool asignar) const override {
    return TValorCampo<M>::evaluar(this->ref(c), texto, f, asignar);
  }
};

// Owned object of class T (nil allowed).
void escribirCosa(TArchiTexto& f, const std::string& clave, const TCosa* cosa);

template <class C, class T>
class TCampoDefCosa final : public TCampoDefMiembro<C, std::unique_ptr<T>> {
 public:
  using TCampoDefMiembro<C, std::unique_ptr<T>>::TCampoDefMiembro;
  TTipoCampo tipo() const override { return TTipoCampo::Cosa; }
  std::string ValorToStr(const TCosa&, bool) const override { return {}; }
  bool Evaluar(TCosa&, const std::string&, TArchiTexto*, bool) const override { return true; }
  void leer(TCosa& c, TArchiTexto& f) const override;
  void defecto(TCosa&, TArchiTexto&) const override {}  // keeps what construction left
  void escribir(const TCosa& c, TArchiTexto& f) const override { escribirCosa(f, this->nombre, this->ref(c).get()); }
};

// Reference to a named object of class T.
void leerRef(TArchiTexto& f, const std::string& clave, void* direccion, TAsignadorRef asignar, TCosa* referente);
void escribirRef(TArchiTexto& f, const std::string& clave, const TCosa* destino);
// "<Clase.nombre>" of a named object; "<?.?>" for nil.
std::string RefToStr(const TCosa* destino);

template <class C, class T>
class TCampoDefRef final : public TCampoDefMiembro<C, Ref<T>> {
 public:
  using TCampoDefMiembro<C, Ref<T>>::TCampoDefMiembro;
  TTipoCampo tipo() const override { return TTipoCampo::CosaRef; }
  std::string ValorToStr(const TCosa& c, bool) const override { return RefToStr(refComoCosa(this->ref(c))); }
  bool Evaluar(TCosa&, const std::string& texto, TArchiTexto*, bool) const override;
  void leer(TCosa& c, TArchiTexto& f) const override {
    leerRef(f, this->nombre, &this->ref(c), &asignarRef<T>, &c);
  }
  // A reference key newer than the file is the empty reference.
  void defecto(TCosa& c, TArchiTexto&) const override { this->ref(c).p = nullptr; }
  void escribir(const TCosa& c, TArchiTexto& f) const override {
    escribirRef(f, this->nombre, refComoCosa(this->ref(c)));
  }
};

// References take no value from a text: parsing one always fails.
[[noreturn]] void evaluarRefDesdeTexto(const std::string& texto);
template <class C, class T>
bool TCampoDefRef<C, T>::Evaluar(TCosa&, const std::string& texto, TArchiTexto*, bool) const {
  evaluarRefDesdeTexto(texto);
}

// Declares the keys of class C on its class's definitions.
template <class C>
class Schema {
 public:
  explicit Schema(TCosa_RecDef& d) : def_(&d) {}
  // The schema of a derived class seen as its parent's, for the inherited Rec.
  template <class D>
    requires(std::derived_from<D, C> && !std::same_as<D, C>)
  Schema(const Schema<D>& otro) : def_(otro.recDef()) {}  // NOLINT: implicit on purpose

  template <class B, class M>
    requires std::derived_from<C, B>
  void add(std::string clave, M B::*var, TVersiones v, std::string porDefecto = {}) {
    agregar<M>(std::move(clave), static_cast<M C::*>(var), v, std::move(porDefecto), nullptr);
  }
  template <class B, class M, class B2>
    requires(std::derived_from<C, B> && std::derived_from<C, B2>)
  void add(std::string clave, M B::*var, TVersiones v, std::string porDefecto, bool B2::*cond) {
    agregar<M>(std::move(clave), static_cast<M C::*>(var), v, std::move(porDefecto),
               static_cast<bool C::*>(cond));
  }

  // A count key with an array key, and a count key with table columns: declare nothing (such
  // lines in a file are skipped as keys no field asks for).
  void addArrayConCantidad(const std::string&, const std::string&, TVersiones) {}
  void addTabla(const std::string&, std::initializer_list<const char*>, TVersiones) {}

  TCosa_RecDef* recDef() const { return def_; }

 private:
  template <class M>
  void agregar(std::string clave, M C::*var, TVersiones v, std::string porDefecto, bool C::*cond) {
    std::unique_ptr<TCosa_CampoDef_BASE> d;
    if constexpr (EsCosaPropia<M>::value) {
      d = std::make_unique<TCampoDefCosa<C, typename EsCosaPropia<M>::tipo>>(std::move(clave), var, v,
                                                                            std::move(porDefecto), cond);
    } else if constexpr (EsRef<M>::value) {
      d = std::make_unique<TCampoDefRef<C, typename EsRef<M>::tipo>>(std::move(clave), var, v,
                                                                    std::move(porDefecto), cond);
    } else {
      d = std::make_unique<TCampoDefValor<C, M>>(std::move(clave), var, v, std::move(porDefecto), cond);
    }
    def_->defs.push_back(std::move(d));
  }
  TCosa_RecDef* def_;
};

// ---------------------------------------------------------------------------------------------
// Layers
// ---------------------------------------------------------------------------------------------

class TListaDeCosas;

struct TCosaRec {
  TCosa* cosa = nullptr;
  TCosa* propietario = nullptr;
  TListaDeCosas* lista = nullptr;
};

struct TCapa {
  int32_t capa = 0;
  std::vector<TCosaRec> cosas;
};

// ---------------------------------------------------------------------------------------------
// TCosa
// ---------------------------------------------------------------------------------------------

class TCosa {
 public:
  int32_t capa = 0;
  int32_t nid = 0;
  int32_t nid_version = 0;
  bool flg_nubeseable = false;

  // Bare construction (every field zero, nil or empty): the registry's factory uses it to read.
  TCosa() = default;
  explicit TCosa(int32_t capa_) : capa(capa_) {}
  TCosa(const TCosa&) = delete;
  TCosa& operator=(const TCosa&) = delete;
  virtual ~TCosa() = default;

  static void Rec(Schema<TCosa> s);

  virtual void AntesDeLeer(int32_t /*version*/, int32_t /*idHilo*/) {}
  virtual void DespuesDeLeer(int32_t /*version*/, int32_t /*idHilo*/) {}
  // After DespuesDeLeer, with the reader still inside the object's block (LineaDeClave).
  virtual void AlTerminarDeLeer(TArchiTexto& /*f*/) {}

  // Fills a bare-constructed object from the reader: IniciarLectura, LeerCampos, FinalizarLectura.
  virtual void Create_ReadFromText(TArchiTexto& f);
  // Every field, one line each (EscribirCampos over all definitions).
  virtual void WriteToText(TArchiTexto& f) const;
  virtual void WriteEncabezadoToText(TArchiTexto& f, const std::string& clave) const;
  virtual void WriteCierreToText(TArchiTexto& f, const std::string& clave) const;

  // Deep copy through the writer and reader, in memory. References inside the copy are left
  // pending in catalogo (when given) for the caller to resolve.
  virtual std::unique_ptr<TCosa> Clonar(TCatalogo* catalogo, int32_t idHilo) const;

  virtual std::string InfoAd() const;
  virtual std::string DescClase() const { return "Cosa"; }
  virtual std::string getNombre() const { return "-"; }
  virtual int32_t FiltrarCapas(const TDAofNInt& /*capasActivas*/) { return 0; }
  virtual bool Validar() { return true; }
  virtual void RegistrarFunciones(TEvaluadorExpresionesSimples& /*catalogo*/) {}
  virtual void AgregarACapas(std::vector<TCapa>& capas, TCosa* propietario, TListaDeCosas* lista);

  // Partial steps of reading and writing (the cloud-storable base uses them).
  void IniciarLectura(TArchiTexto& f);
  void LeerCampos(TArchiTexto& f, int32_t desde, int32_t hasta);
  void FinalizarLectura(TArchiTexto& f);
  void EscribirCampos(TArchiTexto& f, int32_t desde, int32_t hasta) const;

  // The definitions of the object's class (raises when the class is not registered).
  const TCosa_RecDef& recDef() const;
  // The text of every written key, in order: (key, text); owned objects give an empty text.
  std::vector<std::pair<std::string, std::string>> Textos() const;
  // Registered name of the object's class ("<CLASE_NO_REGISTRADA>" when none).
  std::string NombreClase() const;

 private:
  // Which conditional definitions held at the end of reading (empty: never read, the conditions
  // are taken when writing).
  std::vector<uint8_t> condicionesAlLeer_;
  bool seEscribe(size_t k, const TCosa_CampoDef_BASE& d) const;
};

// ---------------------------------------------------------------------------------------------
// Class registry
// ---------------------------------------------------------------------------------------------

using TFabricaCosa = std::unique_ptr<TCosa> (*)();

struct TFichaClase {
  std::string nombre;
  std::type_index clase;
  TFabricaCosa crear;
  std::shared_ptr<const TCosa_RecDef> recDef;
};

// Appends an entry; raises once the registry is frozen.
int32_t RegistrarClase(const std::string& nombre, std::type_index clase, TFabricaCosa crear,
                       std::shared_ptr<const TCosa_RecDef> recDef);

// The traits word a class derives from its own declarations (the optional operations an actor
// kind redefines), kept by class; registering a class that computes one enters it, and classes
// that are never read from a file (test doubles) enter it with RegistrarOperacionesDeClase.
void RegistrarOperaciones(std::type_index clase, uint32_t operaciones);
// False when the class entered none.
bool OperacionesRegistradas(std::type_index clase, uint32_t& operaciones);

// Ends the start-up registration: the registry (and the reader's substitutions) are read-only from
// here on, so threads may read them without locks; a later RegistrarClase raises
// "RegistrarClase: el registro de clases está cerrado (" + nombre + ")". Called once by the
// program's start-up after every unit's start procedure, before any thread starts.
void CongelarRegistroDeClases();
bool RegistroDeClasesCongelado();

// A substitution of the reader: every object built from a block is handed to it, and the one it
// returns goes to the field (the same object, or one that stands in its place). The remote store
// installs one for its reference records. Registered at start-up, like classes.
using TSustitucionAlLeer = std::unique_ptr<TCosa> (*)(std::unique_ptr<TCosa> leido, TArchiTexto& f);
void RegistrarSustitucionAlLeer(TSustitucionAlLeer sustitucion);

// A class whose traits word is computed from the class itself (C::OperacionesDeClase<C>()).
template <class C>
concept ConOperacionesDeClase = requires {
  { C::template OperacionesDeClase<C>() } -> std::convertible_to<uint32_t>;
};

template <class C>
int32_t RegistrarClase(const std::string& nombre) {
  static_assert(std::derived_from<C, TCosa>);
  auto def = std::make_shared<TCosa_RecDef>();
  C::Rec(Schema<C>(*def));
  if constexpr (ConOperacionesDeClase<C>) RegistrarOperaciones(typeid(C), C::template OperacionesDeClase<C>());
  return RegistrarClase(nombre, typeid(C), []() -> std::unique_ptr<TCosa> { return std::make_unique<C>(); },
                        std::move(def));
}

template <ConOperacionesDeClase C>
void RegistrarOperacionesDeClase() {
  RegistrarOperaciones(typeid(C), C::template OperacionesDeClase<C>());
}

// First entry whose name equals nombre ignoring letter case; nil when none.
const TFichaClase* BuscarFichaClase(const std::string& nombre);
// First entry of that very class; nil when none.
const TFichaClase* BuscarFichaClase(std::type_index clase);
// Raises "ucosa.getClaseOf: Clase de Actor desconocida " + nombre when absent.
const TFichaClase& getClaseOf(const std::string& nombre);
// Name of the first entry of that very class; "<CLASE_NO_REGISTRADA>" when none.
std::string NombreDeClaseRegistrada(std::type_index clase);
template <class C>
std::string NombreDeClaseRegistrada() {
  return NombreDeClaseRegistrada(typeid(C));
}
// Number of entries.
int32_t CantidadDeClasesRegistradas();

// Start procedure of this unit: registers TListaDeCosas (once; later calls do nothing).
void ucosa_Inicializar();
// Stop procedure of this unit: empties the process-wide search-folder list. The class registry
// stays: the start procedures register once per process.
void ucosa_Finalizar();

// ---------------------------------------------------------------------------------------------
// Owning list of persistent objects
// ---------------------------------------------------------------------------------------------

using TDAOfTCosa = std::vector<TCosa*>;

class TListaDeCosas : public TCosa {
 public:
  std::vector<std::unique_ptr<TCosa>> items;
  std::string nombre;  // not written by this class

  TListaDeCosas() = default;
  TListaDeCosas(int32_t capa_, std::string nombre_) : TCosa(capa_), nombre(std::move(nombre_)) {}

  void Create_ReadFromText(TArchiTexto& f) override;
  void WriteToText(TArchiTexto& f) const override;
  int32_t FiltrarCapas(const TDAofNInt& capasActivas) override;

  // Appends an item; its index.
  virtual int32_t Add(std::unique_ptr<TCosa> cosa);

  int32_t Count() const { return static_cast<int32_t>(items.size()); }
  TCosa* Items(int32_t i) const { return items[static_cast<size_t>(i)].get(); }
  void Insert(int32_t i, std::unique_ptr<TCosa> cosa);
  // Removes item i and hands it to the caller.
  std::unique_ptr<TCosa> Delete(int32_t i);
  void Exchange(int32_t i, int32_t j);
  // Removes every item and hands them to the caller.
  std::vector<std::unique_ptr<TCosa>> Clear();
  void SetCapacity(int32_t n) { items.reserve(static_cast<size_t>(n)); }
  TDAOfTCosa ToDAOfTCosa() const;
};

// ---------------------------------------------------------------------------------------------
// Cloning and conversions
// ---------------------------------------------------------------------------------------------

// A deep copy as its own class (raises if the copy is not a T, which cannot happen for
// registered classes).
template <class T>
std::unique_ptr<T> ClonarComo(const T& x, TCatalogo* catalogo, int32_t idHilo) {
  std::unique_ptr<TCosa> c = x.Clonar(catalogo, idHilo);
  T* t = dynamic_cast<T*>(c.get());
  if (t == nullptr) throw std::runtime_error("Clonar: la copia no es de la clase del original");
  c.release();
  return std::unique_ptr<T>(t);
}

// The lines of the object's text (version line first, the block under the key "_"), in the file
// forms.
TDAofString CosaToStringList(const TCosa& cosa, int32_t idHilo);
// The object built from such lines.
std::unique_ptr<TCosa> StringListToCosa(TCatalogo* catalogo, int32_t idHilo, const TDAofString& lineas);

// ---------------------------------------------------------------------------------------------
// Text object file
// ---------------------------------------------------------------------------------------------

// A key that no pending field asked for.
class ExcepcionNoSePidioElCampo : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// A value that cannot be converted.
class ExcepcionResolverCampoValor : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value the reader could not convert and passed over (the field keeps its default): where it was
// and what it said.
struct TValorNoConvertido {
  std::string archivo;
  int32_t linea = 0;
  std::string clave;
  std::string valor;
  std::string motivo;  // the conversion's message
  // The reader's report of it: "kLinea:(N) ResolverCampoValor(clave,valor) motivo (archivo: ...)".
  std::string Texto() const;
};

struct TListCamposParaLeer;
class TEvaluadorConCatalogo;

// The substitutions registered so far, in order (for the reader).
const std::vector<TSustitucionAlLeer>& SustitucionesAlLeer();

class TArchiTexto {
 public:
  int32_t idHilo = 0;
  int32_t nLinea = 0;
  // Line of the last value handed to a field (messages of the field definitions).
  int32_t lineaDelValor = 0;
  int32_t version = 0;
  std::string archivo;
  std::string nombreObjetoActual;
  TCatalogo* catalogo = nullptr;
  // Where the reports go when avisosEnConsola (the console by default).
  TSumideroDiagnosticos* diagnosticos = nullptr;
  // Day-first dates (files older than version 46).
  bool fechaAntigua = false;
  // Writing: reals in their shortest exact form instead of the file forms (clones).
  bool realesExactos = false;
  // Reports of defects passed over (also given to the diagnostics sink).
  std::vector<std::string> avisos;
  // Every value that could not be converted, in the order met (each one is reported in avisos too).
  std::vector<TValorNoConvertido> valoresNoConvertidos;
  // A report of the object being read (kept in avisos and given to the sink like the reader's own).
  void Avisar(const std::string& linea) { reportar(linea); }
  // The reports also go to the sink: diagnosticos, or the console when none was given (which
  // waits for ENTER when standard input is a terminal).
  bool avisosEnConsola = true;
  // Reading: folder (ending with a separator) that relative names of external files resolve
  // against; the file references keep the resolved name. Empty: names stay as written.
  std::string carpetaBase;

  // Opens a file. Raise the messages of the format on failure.
  static std::unique_ptr<TArchiTexto> CreateForRead(int32_t idHilo, TCatalogo* catalogo, const std::string& archivo);
  static std::unique_ptr<TArchiTexto> CreateForWrite(const std::string& archivo, bool hacerBackup = false,
                                                     int32_t nBackups = 0);
  // Reader on a stream (archivo names it in messages).
  TArchiTexto(std::unique_ptr<std::istream> entrada, std::string archivo, int32_t idHilo, TCatalogo* catalogo);
  // Writer on a stream; writes the version line.
  TArchiTexto(std::unique_ptr<std::ostream> salida, std::string archivo, bool realesExactos = false);
  TArchiTexto(const TArchiTexto&) = delete;
  TArchiTexto& operator=(const TArchiTexto&) = delete;
  // Reports fields still pending; a writer not closed yet is closed (a file writer that is being
  // destroyed by an exception leaves the previous file intact).
  ~TArchiTexto();

  // Writer: flushes and, for a file, moves the written text into place. Raises on failure.
  void Cerrar();

  // Writing: each call writes one line.
  void WriteLine(const std::string& texto);
  // Raises when texto cannot come back as written (line breaks, leading blanks or control
  // characters, a leading "<+").
  void WriteString(const std::string& clave, const std::string& texto);
  void WriteInteger(const std::string& clave, int32_t n);
  void WriteNReal(const std::string& clave, double x);
  void WriteNRealFmt(const std::string& clave, double x, int precision, int decimales);
  void WriteBoolean(const std::string& clave, bool b);
  void WriteFecha(const std::string& clave, const TFecha* fecha);
  void WriteArchRef(const std::string& clave, const TArchiRef* ref);
  void WriteCosa(const std::string& clave, const TCosa* cosa);
  void WriteCosaRef(const std::string& clave, const TCosa* cosa);
  void WriteEncabezado(const std::string& clave, const std::string& clase);
  void WriteCierre(const std::string& clave, const std::string& clase);

  // Reading (keys are requested in file order; the variable keeps its value when the key never
  // comes). The Boolean result says whether the key was met.
  bool ReadNReal(const std::string& clave, double& x);
  bool ReadString(const std::string& clave, std::string& s);
  bool ReadArchRef(const std::string& clave, std::unique_ptr<TArchiRef>& ref);
  bool ReadInteger(const std::string& clave, int32_t& n);
  bool ReadFecha(const std::string& clave, std::unique_ptr<TFecha>& fecha);
  bool ReadCosa(const std::string& clave, std::unique_ptr<TCosa>& cosa);
  template <class T>
  bool ReadCosa(const std::string& clave, std::unique_ptr<T>& cosa);
  template <class T>
  bool ReadCosaRef(const std::string& clave, Ref<T>& ref, TCosa* referente) {
    return leerReferencia(clave, &ref, &asignarRef<T>, referente);
  }
  // Reference into a plain pointer slot of named objects (lists of references).
  template <class T>
  bool ReadCosaRefConNombre(const std::string& clave, T*& ref, TCosa* referente) {
    return leerReferencia(clave, &ref, &asignarPuntero<T>, referente);
  }

  // Builds an object of the registered class from the reader.
  static std::unique_ptr<TCosa> ReadCosaFromText(TArchiTexto& f, const std::string& clase);

  // Evaluator of the field texts (names that are neither functions nor assigned variables are
  // errors).
  TEvaluadorExpresionesSimples& evaluador();

  bool esLector() const { return entrada_ != nullptr; }
  // Reading: the line of the value the innermost block used for clave (any case); 0 when none.
  int32_t LineaDeClave(const std::string& clave) const;
  // Reading: the key of the innermost block being read ("" at the top level).
  std::string claveDelBloque() const;
  // Reading: the innermost block has been closed, or the file has ended.
  bool bloqueTerminado();

  // Low level, for the field definitions.
  bool leerCosaTipada(const std::string& clave, std::unique_ptr<TCosa>& destino, const std::type_info& tipo,
                      bool (*esDelTipo)(const TCosa&));
  bool leerReferencia(const std::string& clave, void* direccion, TAsignadorRef asignar, TCosa* referente);

 private:
  using TAlTexto = std::function<void(const std::string&)>;
  using TAlCosa = std::function<void(std::unique_ptr<TCosa>&&)>;

  bool pedir(const std::string& clave, int tipo, TAlTexto alTexto, TAlCosa alCosa);
  void leerHastaResolver();
  bool completarMensajeDeError(const TListCamposParaLeer& L, std::string& m) const;
  int procesarLinea(TListCamposParaLeer& L, const std::string& linea, std::string& clase);
  void resolverCampoValor(TListCamposParaLeer& L, const std::string& clave, const std::string& valor);
  void asignarValor(TListCamposParaLeer& L, size_t k, const std::string& clave, const std::string& valor);
  struct TLugarDeCausa {
    int32_t linea = 0;
    std::string clave;
  };
  void leerBloque(const std::string& clase);
  void finalObjeto(const std::string& causa, const TLugarDeCausa& lugar);
  void entregarCosa(TListCamposParaLeer& P, const std::string& clave, const std::string& clase,
                    std::unique_ptr<TCosa> obj);
  void buscarCierreTrasError(TListCamposParaLeer& L, int& r);
  void cerrarPendientes(TListCamposParaLeer& L, int32_t linea);
  void avisarClavesRepetidas(const TListCamposParaLeer& L);
  void reportar(const std::string& linea);
  std::string leerLinea();
  bool finDeArchivo();
  void abrirLectura();
  void exigirFinesDeLinea(const std::string& primeraLinea) const;
  int32_t versionDeTexto(const std::string& texto) const;
  void escribirLineaCruda(const std::string& s);
  void registrarReferencia(TCosa* referente, const std::string& clase, const std::string& nombre, void* direccion,
                           TAsignadorRef asignar, const std::string& clave);
  size_t tamCatalogo() const;
  void truncarCatalogo(size_t n);
  TCatalogo& catalogoDeLaCarga();
  [[noreturn]] void lanzarErrorDeLectura(const std::string& mensaje, const std::string& clave);

  // The file-format section of this reader or writer, entered while it exists (also when its
  // constructor fails).
  TSeccionFormatosArchivo seccionFormatos_;
  std::unique_ptr<std::istream> entrada_;
  std::unique_ptr<std::ostream> salida_;
  std::string sangria_;
  std::vector<std::unique_ptr<TListCamposParaLeer>> pila_;
  std::unique_ptr<TEvaluadorConCatalogo> evaluador_;
  std::unique_ptr<TCatalogo> catalogoPropio_;  // when the caller gives none
  bool escribeArchivo_ = false;                // a file writer: the stream is a TArchivoSeguro
  bool hacerBackup_ = false;                   // file writers: back up the previous file on closing
  int32_t nBackups_ = 0;
  bool cerrado_ = false;
  int excepcionesAlCrear_ = 0;
};

template <class T>
bool TArchiTexto::ReadCosa(const std::string& clave, std::unique_ptr<T>& cosa) {
  std::unique_ptr<TCosa> tmp;
  bool hallado = leerCosaTipada(clave, tmp, typeid(T), [](const TCosa& c) { return dynamic_cast<const T*>(&c) != nullptr; });
  if (hallado) cosa.reset(static_cast<T*>(tmp.release()));
  return hallado;
}

template <class C, class T>
void TCampoDefCosa<C, T>::leer(TCosa& c, TArchiTexto& f) const {
  f.ReadCosa(this->nombre, this->ref(c));
}
