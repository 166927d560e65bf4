// Persistent classes used by the object-model tests: every value kind, renamed keys over disjoint
// version ranges, conditional keys, owned objects and lists, references and file references.
#pragma once

#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "model/uCosaConNombre.h"
#include "model/ucosa.h"
#include "model/ufechas.h"
#include "numerics/matreal.h"
#include "tests/texto_cosa.h"

// The smallest named object with a value of its own. It serves as the owned object and as the
// reference target in the classes below.
class TPruebaNodo : public TCosaConNombre {
 public:
  double potencia = 0.0;
  TPruebaNodo() = default;
  explicit TPruebaNodo(std::string n, double p = 0.0) : TCosaConNombre(0, std::move(n)), potencia(p) {}
  static void Rec(Schema<TPruebaNodo> s) {
    // The base class registers its keys first, so they come before those of the derived class;
    // each Rec here follows this order.
    TCosaConNombre::Rec(s);
    s.add("potencia", &TPruebaNodo::potencia, {0}, "0");
  }
};

// A named class of its own, to check references to the wrong class.
class TPruebaOtra : public TCosaConNombre {
 public:
  TPruebaOtra() = default;
  explicit TPruebaOtra(std::string n) : TCosaConNombre(0, std::move(n)) {}
};

// Holds one field for each kind of value, plus the special keys: conditional, renamed and
// withdrawn. Each field is tied to its key in Rec, so a new field needs an entry there to be read.
class TPruebaTodo : public TCosaConNombre {
 public:
  int32_t entero = 0;
  double real = 0.0;
  std::string texto;
  bool flag = false;
  std::unique_ptr<TFecha> fecha;
  TDAofNInt enteros;
  TDAofNReal reales;
  std::unique_ptr<TVectR> vector;
  TDAOfBoolean booleanos;
  TDAofString textos;
  std::unique_ptr<TStringList> lineas;
  // propio and lista own their objects through unique_ptr, while ref only points to a node that
  // belongs elsewhere.
  std::unique_ptr<TPruebaNodo> propio;
  std::unique_ptr<TListaDeCosas> lista;
  Ref<TPruebaNodo> ref;
  std::unique_ptr<TArchiRef> archivo;
  bool conExtra = false;
  int32_t extra = 0;
  bool obligar = false;
  int32_t viejo = 0;

  TPruebaTodo() = default;
  explicit TPruebaTodo(std::string n) : TCosaConNombre(0, std::move(n)) {}

  static void Rec(Schema<TPruebaTodo> s) {
    TCosaConNombre::Rec(s);
    s.add("entero", &TPruebaTodo::entero, {0}, "0");
    // Defaults are texts in the notation of the files, expressions included: this one is worth
    // 53820.
    s.add("real", &TPruebaTodo::real, {0}, "26910 * 2");
    s.add("texto", &TPruebaTodo::texto, {0});
    s.add("flag", &TPruebaTodo::flag, {0}, "F");
    s.add("fecha", &TPruebaTodo::fecha, {0}, "0");
    s.add("enteros", &TPruebaTodo::enteros, {0}, "[0| ]");
    s.add("reales", &TPruebaTodo::reales, {0}, "[0| ]");
    s.add("vector", &TPruebaTodo::vector, {0}, "[0| ]");
    s.add("booleanos", &TPruebaTodo::booleanos, {0}, "[0| ]");
    s.add("textos", &TPruebaTodo::textos, {0}, "[0| ]");
    s.add("lineas", &TPruebaTodo::lineas, {0}, "[0| ]");
    s.add("propio", &TPruebaTodo::propio, {0});
    s.add("lista", &TPruebaTodo::lista, {0});
    s.add("ref", &TPruebaTodo::ref, {0});
    s.add("archivo", &TPruebaTodo::archivo, {0});
    s.add("conExtra", &TPruebaTodo::conExtra, {0}, "F");
    // The last argument makes this key depend on conExtra, which is registered just before it. The
    // default 7 differs from the member's initial 0, so a default that was applied can be told
    // from a field left alone.
    s.add("extra", &TPruebaTodo::extra, {0}, "7", &TPruebaTodo::conExtra);
    // Both keys fill the same member: the older name covers the versions up to the change at 87
    // and this one those from it on. The ranges must not overlap, or two keys would compete for
    // one field.
    s.add("Obligar_Sim", &TPruebaTodo::obligar, {87}, "F");
    s.add("Obligar", &TPruebaTodo::obligar, {0, 87}, "F");
    // A key with a lower and an upper version bound, for a value that files of other versions do
    // not carry.
    s.add("viejo", &TPruebaTodo::viejo, {45, 55}, "3");
  }
};

// A class added in a later version: new reference and file-reference keys and a plain key.
class TPruebaNueva : public TCosa {
 public:
  int32_t a = 0;
  Ref<TPruebaNodo> nuevaRef;
  std::unique_ptr<TArchiRef> nuevoArchivo;
  int32_t b = 0;
  static void Rec(Schema<TPruebaNueva> s) {
    TCosa::Rec(s);
    s.add("a", &TPruebaNueva::a, {0}, "0");
    // The two keys that start at version 150 sit between a and b, so reading an older text must
    // pass over them and still find b.
    s.add("nuevaRef", &TPruebaNueva::nuevaRef, {150}, "<TPruebaNodo.x>");
    s.add("nuevoArchivo", &TPruebaNueva::nuevoArchivo, {150}, "datos/defecto.txt");
    s.add("b", &TPruebaNueva::b, {0}, "-1");
  }
};

// Three plain keys, to check missing and misplaced keys.
class TPruebaABC : public TCosa {
 public:
  int32_t a = 0, b = 0, c = 0;
  std::unique_ptr<TPruebaNodo> nodo;
  static void Rec(Schema<TPruebaABC> s) {
    TCosa::Rec(s);
    // Three different defaults, none equal to the initial 0, show exactly which key was missing.
    s.add("a", &TPruebaABC::a, {0}, "-1");
    s.add("b", &TPruebaABC::b, {0}, "-2");
    s.add("c", &TPruebaABC::c, {0}, "-3");
    s.add("nodo", &TPruebaABC::nodo, {0});
  }
};

inline void registrarClasesDePrueba() {
  // In an inline function this flag is one object for the whole program, so the registration runs
  // once however many test files call it and from whichever thread.
  static std::once_flag una;
  std::call_once(una, [] {
    // Comes before the registrations of the classes derived from TCosaConNombre.
    uCosaConNombre_Inicializar();
    RegistrarClase<TPruebaNodo>("TPruebaNodo");
    RegistrarClase<TPruebaOtra>("TPruebaOtra");
    RegistrarClase<TPruebaTodo>("TPruebaTodo");
    RegistrarClase<TPruebaNueva>("TPruebaNueva");
    RegistrarClase<TPruebaABC>("TPruebaABC");
  });
}

// What one reading leaves behind. The values are copied out because the reader that produced them
// ends with leerTexto.
struct TLectura {
  std::unique_ptr<TCosa> cosa;
  std::vector<std::string> avisos;
  std::vector<TValorNoConvertido> noConvertidos;
  int32_t version = 0;
};

// Reads the key "_" from a text.
inline TLectura leerTexto(const std::string& texto, TCatalogo* catalogo = nullptr, const std::string& clave = "_") {
  TLectura res;
  // The reader takes ownership of the stream, so the text lives as long as the reader does.
  TArchiTexto r(std::make_unique<std::istringstream>(texto), "prueba.txt", 0, catalogo);
  // Set before reading, so that warnings are only collected in the list and not shown on the
  // console.
  r.avisosEnConsola = false;
  res.version = r.version;
  r.ReadCosa(clave, res.cosa);
  res.avisos = r.avisos;
  // Taken after ReadCosa, since the reading is what fills both lists.
  res.noConvertidos = r.valoresNoConvertidos;
  return res;
}

// Gives null when nothing was read or the object is of another class. The object still belongs to
// l, so the pointer must not outlive it.
template <class T>
T* como(const TLectura& l) {
  return dynamic_cast<T*>(l.cosa.get());
}
