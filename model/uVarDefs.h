// Published variables: descriptors through which monitors, result templates and participants read,
// by name, a field of a named object while a run goes on. A descriptor never copies the value: it
// reaches the live field at every access and converts it on demand.
//
// Element views (one element of a dynamic array, or an element of a vector held inside a record
// of an array) keep a typed pointer to the array variable (or an accessor to it) and the element's
// position, never an address inside the array's storage: an array that was resized or reassigned
// after publication is read at its current contents. A view whose element no longer exists raises
// on access.
//
// Impossible conversions raise EConvertError (numerics/uevaluador.h) with their message.
// Number texts are locale-free: decimal mark "." always.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/ufechas.h"
#include "numerics/xmatdefs.h"

class TCosa;

// Live access to a vector: returns the vector now, or nullptr when it no longer exists (for a
// vector held in a record, when the record is gone).
template <class T>
using TAccesoVector = std::function<std::vector<T>*()>;

// ---------------------------------------------------------------------------------------------
// Base
// ---------------------------------------------------------------------------------------------

class TVarDef {
 public:
  TCosa* cosa = nullptr;  // the owner, a named object (not owned)
  int32_t idx = 0;                 // 1-based element number of per-block element views; 0 otherwise
  std::string nombre;
  std::string unidades;
  bool flg_publicar = false;  // set by the run engine when an active result template uses it

  TVarDef(TCosa* cosa_, std::string nombre_, std::string unidades_);
  TVarDef(const TVarDef&) = delete;
  TVarDef& operator=(const TVarDef&) = delete;
  virtual ~TVarDef() = default;

  // Header texts of result columns.
  virtual std::string getNombreCosa() const;
  virtual std::string getUnidades() const;
  virtual std::string getNombre() const;
  virtual std::string getIdxStr() const;
  virtual void getTextos(std::string& nombreCosa, std::string& unidades_, std::string& nombre_,
                         std::string& idxStr) const;

  virtual std::string AsStr() const = 0;
  virtual NReal AsNReal() const = 0;
  virtual NInt AsNInt() const = 0;
  virtual TDAofNReal AsDAOfNReal() const = 0;
  virtual TDAofNInt AsDAOfNInt() const = 0;
  virtual bool AsBoolean() const = 0;
  virtual TDAOfBoolean AsDAOfBoolean() const = 0;
  // A new date owned by the caller (nullptr for a date variable that holds none).
  virtual std::unique_ptr<TFecha> AsFecha() const = 0;
  virtual void SetFromStr(const std::string& texto) = 0;
  virtual std::string AsStrSerializado() const = 0;

  // Checks that the published value can be reached now; raises when an element view's element is
  // gone. Values are located again at every access, so nothing is cached here.
  virtual void ResolverDireccion() const {}

 protected:
  [[noreturn]] void ErrorElementoInexistente() const;
};

// ---------------------------------------------------------------------------------------------
// Scalars
// ---------------------------------------------------------------------------------------------

class TVarDef_NR : public TVarDef {
 public:
  int32_t precision;
  int32_t decimales;

  TVarDef_NR(TCosa* cosa_, std::string nombre_, std::string unidades_, int32_t precision_,
             int32_t decimales_, NReal* direccion_);

  std::string AsStr() const override;
  NReal AsNReal() const override;
  NInt AsNInt() const override;
  TDAofNReal AsDAOfNReal() const override;
  TDAofNInt AsDAOfNInt() const override;
  bool AsBoolean() const override;
  TDAOfBoolean AsDAOfBoolean() const override;
  std::unique_ptr<TFecha> AsFecha() const override;
  void SetFromStr(const std::string& texto) override;
  std::string AsStrSerializado() const override { return AsStr(); }
  void ResolverDireccion() const override { valor(); }

 protected:
  NReal* direccion = nullptr;       // plain variable
  TDAofNReal* arreglo = nullptr;    // element view: the array variable
  int32_t idxElemento = -1;         // element view: 0-based position in the array

  TVarDef_NR(TCosa* cosa_, std::string nombre_, std::string unidades_, int32_t precision_,
             int32_t decimales_, TDAofNReal* arreglo_, int32_t idxElemento_);
  NReal& valor() const;
};

// One real element of a dynamic array.
class TVarDef_PNR : public TVarDef_NR {
 public:
  TVarDef_PNR(TCosa* cosa_, std::string nombre_, std::string unidades_, TDAofNReal* arreglo_,
              int32_t idxElemento_, int32_t precision_, int32_t decimales_)
      : TVarDef_NR(cosa_, std::move(nombre_), std::move(unidades_), precision_, decimales_, arreglo_,
                   idxElemento_) {}
};

class TVarDef_NI : public TVarDef {
 public:
  TVarDef_NI(TCosa* cosa_, std::string nombre_, std::string unidades_, NInt* direccion_);

  // Element view of element idxElemento of a vector reached through `vector` (a vector held in a
  // record of an array, for instance).
  static std::unique_ptr<TVarDef_NI> Create_Elemento(TCosa* cosa_, std::string nombre_,
                                                     std::string unidades_, TAccesoVector<NInt> vector,
                                                     int32_t idxElemento_);

  std::string AsStr() const override;
  NReal AsNReal() const override;
  NInt AsNInt() const override;
  TDAofNReal AsDAOfNReal() const override;
  TDAofNInt AsDAOfNInt() const override;
  bool AsBoolean() const override;
  TDAOfBoolean AsDAOfBoolean() const override;
  std::unique_ptr<TFecha> AsFecha() const override;
  void SetFromStr(const std::string& texto) override;
  std::string AsStrSerializado() const override { return AsStr(); }
  void ResolverDireccion() const override { valor(); }

 protected:
  NInt* direccion = nullptr;   // plain variable
  TAccesoVector<NInt> arreglo;  // element view: the vector that holds the element
  int32_t idxElemento = -1;    // element view: 0-based position in that vector

  TVarDef_NI(TCosa* cosa_, std::string nombre_, std::string unidades_, TAccesoVector<NInt> arreglo_,
             int32_t idxElemento_);
  NInt& valor() const;
};

// One integer element of a dynamic array.
class TVarDef_PNI : public TVarDef_NI {
 public:
  TVarDef_PNI(TCosa* cosa_, std::string nombre_, std::string unidades_, TDAofNInt* arreglo_,
              int32_t idxElemento_);
};

class TVarDef_B : public TVarDef {
 public:
  TVarDef_B(TCosa* cosa_, std::string nombre_, std::string unidades_, bool* direccion_);

  std::string AsStr() const override;
  NReal AsNReal() const override;
  NInt AsNInt() const override;
  TDAofNReal AsDAOfNReal() const override;
  TDAofNInt AsDAOfNInt() const override;
  bool AsBoolean() const override;
  TDAOfBoolean AsDAOfBoolean() const override;
  std::unique_ptr<TFecha> AsFecha() const override;
  void SetFromStr(const std::string& texto) override;
  std::string AsStrSerializado() const override { return AsStr(); }

 protected:
  bool* direccion;
};

// A date variable: a date held through an owning pointer (which may be empty) or in place.
class TVarDef_Fecha : public TVarDef {
 public:
  TVarDef_Fecha(TCosa* cosa_, std::string nombre_, std::unique_ptr<TFecha>* direccion_);
  TVarDef_Fecha(TCosa* cosa_, std::string nombre_, TFecha* fecha_);

  // A variable that holds no date reads as "" and 0, and AsFecha gives nullptr.
  std::string AsStr() const override;
  NReal AsNReal() const override;
  NInt AsNInt() const override;
  TDAofNReal AsDAOfNReal() const override;
  TDAofNInt AsDAOfNInt() const override;
  bool AsBoolean() const override;
  TDAOfBoolean AsDAOfBoolean() const override;
  // A copy of the variable's date.
  std::unique_ptr<TFecha> AsFecha() const override;
  // The date set from the text ("0" or "Auto" reset it); when none is held, a new one parsed.
  void SetFromStr(const std::string& texto) override;
  std::string AsStrSerializado() const override { return AsStr(); }

  // The date now held (nullptr when none).
  TFecha* Fecha() const { return direccion ? direccion->get() : fecha; }

 protected:
  std::unique_ptr<TFecha>* direccion = nullptr;
  TFecha* fecha = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Vectors
// ---------------------------------------------------------------------------------------------

class TVarDef_V : public TVarDef {
 public:
  bool porPoste;  // one entry per load block: elements are named x_P1, x_P2, ...

  TVarDef_V(TCosa* cosa_, std::string nombre_, std::string unidades_, bool porPoste_)
      : TVarDef(cosa_, std::move(nombre_), std::move(unidades_)), porPoste(porPoste_) {}

  // Element i (0-based).
  virtual std::string AsStr_i(int32_t i) const = 0;
  virtual NReal AsNReal_i(int32_t i) const = 0;
  virtual NInt AsNInt_i(int32_t i) const = 0;
  virtual TDAofNReal AsDAOfNReal_i(int32_t i) const = 0;
  virtual TDAofNInt AsDAOfNInt_i(int32_t i) const = 0;
  virtual bool AsBoolean_i(int32_t i) const = 0;
  virtual TDAOfBoolean AsDAOfBoolean_i(int32_t i) const = 0;
  virtual std::unique_ptr<TFecha> AsFecha_i(int32_t i) const = 0;
  // The highest element index (number of elements minus one).
  virtual int32_t Count() const = 0;

  // One TAB-separated entry per element (a single entry for an empty vector).
  std::string getNombreCosa() const override;
  std::string getUnidades() const override;
  std::string getNombre() const override;
  std::string getIdxStr() const override;
  void getTextos(std::string& nombreCosa, std::string& unidades_, std::string& nombre_,
                 std::string& idxStr) const override;

 protected:
  // Name of the element at 0-based position i: x_P(i+1) or x[i+1].
  std::string NombreElemento(int32_t i) const;
  [[noreturn]] void ErrorIndice(int32_t i) const;
};

class TVarDef_VNR : public TVarDef_V {
 public:
  int32_t precision;
  int32_t decimales;

  TVarDef_VNR(TCosa* cosa_, std::string nombre_, std::string unidades_, TDAofNReal* direccion_,
              bool porPoste_, int32_t precision_, int32_t decimales_);

  std::string AsStr() const override;
  NReal AsNReal() const override;
  NInt AsNInt() const override;
  TDAofNReal AsDAOfNReal() const override;
  TDAofNInt AsDAOfNInt() const override;
  bool AsBoolean() const override;
  TDAOfBoolean AsDAOfBoolean() const override;
  std::unique_ptr<TFecha> AsFecha() const override;
  void SetFromStr(const std::string& texto) override;
  std::string AsStrSerializado() const override;

  std::string AsStr_i(int32_t i) const override;
  NReal AsNReal_i(int32_t i) const override;
  NInt AsNInt_i(int32_t i) const override;
  TDAofNReal AsDAOfNReal_i(int32_t i) const override;
  TDAofNInt AsDAOfNInt_i(int32_t i) const override;
  bool AsBoolean_i(int32_t i) const override;
  TDAOfBoolean AsDAOfBoolean_i(int32_t i) const override;
  std::unique_ptr<TFecha> AsFecha_i(int32_t i) const override;
  int32_t Count() const override;

  TDAofNReal* Vector() const { return direccion; }

 protected:
  TDAofNReal* direccion;
  NReal elemento(int32_t i) const;
};

class TVarDef_VNI : public TVarDef_V {
 public:
  TVarDef_VNI(TCosa* cosa_, std::string nombre_, std::string unidades_, TDAofNInt* direccion_,
              bool porPoste_);

  std::string AsStr() const override;
  NReal AsNReal() const override;
  NInt AsNInt() const override;
  TDAofNReal AsDAOfNReal() const override;
  TDAofNInt AsDAOfNInt() const override;
  bool AsBoolean() const override;
  TDAOfBoolean AsDAOfBoolean() const override;
  std::unique_ptr<TFecha> AsFecha() const override;
  void SetFromStr(const std::string& texto) override;
  std::string AsStrSerializado() const override;
  void ResolverDireccion() const override { vec(); }

  std::string AsStr_i(int32_t i) const override;
  NReal AsNReal_i(int32_t i) const override;
  NInt AsNInt_i(int32_t i) const override;
  TDAofNReal AsDAOfNReal_i(int32_t i) const override;
  TDAofNInt AsDAOfNInt_i(int32_t i) const override;
  bool AsBoolean_i(int32_t i) const override;
  TDAOfBoolean AsDAOfBoolean_i(int32_t i) const override;
  std::unique_ptr<TFecha> AsFecha_i(int32_t i) const override;
  int32_t Count() const override;

  // Live access to the vector (what element views of it use).
  const TAccesoVector<NInt>& Acceso() const { return acceso; }

 protected:
  TAccesoVector<NInt> acceso;

  TVarDef_VNI(TCosa* cosa_, std::string nombre_, std::string unidades_, TAccesoVector<NInt> acceso_,
              bool porPoste_);
  TDAofNInt& vec() const;
  NInt elemento(int32_t i) const;
};

// The integer vector held in a field of one record of an array.
class TVarDef_PVNI : public TVarDef_VNI {
 public:
  TVarDef_PVNI(TCosa* cosa_, std::string nombre_, std::string unidades_, TAccesoVector<NInt> acceso_,
               bool porPoste_)
      : TVarDef_VNI(cosa_, std::move(nombre_), std::move(unidades_), std::move(acceso_), porPoste_) {}
};

// ---------------------------------------------------------------------------------------------
// Lists
// ---------------------------------------------------------------------------------------------

// Ordered list that owns its descriptors (a named object's published variables). Name lookups are
// exact and take the first match.
class TListaVarDefs {
 public:
  std::vector<std::unique_ptr<TVarDef>> items;

  int32_t Count() const { return static_cast<int32_t>(items.size()); }
  TVarDef* Items(int32_t i) const { return items.at(static_cast<size_t>(i)).get(); }
  TVarDef* Add(std::unique_ptr<TVarDef> v);
  bool BuscarIndice(const std::string& nombre, int32_t& idx) const;
  TVarDef* Buscar(const std::string& nombre) const;
  void Clear() { items.clear(); }
};

// Ordered list of descriptors owned elsewhere (a participant's variables in use, a monitor's
// references). Must be rebuilt or dropped when the owner publishes again.
class TListaRefVarDefs {
 public:
  std::vector<TVarDef*> items;

  int32_t Count() const { return static_cast<int32_t>(items.size()); }
  TVarDef* Items(int32_t i) const { return items.at(static_cast<size_t>(i)); }
  void Add(TVarDef* v) { items.push_back(v); }
  void Delete(int32_t i) { items.erase(items.begin() + i); }
  bool BuscarIndice(const std::string& nombre, int32_t& idx) const;
  TVarDef* Buscar(const std::string& nombre) const;
  void Clear() { items.clear(); }
};

// ---------------------------------------------------------------------------------------------
// Names and lookups
// ---------------------------------------------------------------------------------------------

// Name of the element at 0-based position i of vector `nombre`: nombre_P(i+1) per block, else
// nombre[i+1].
std::string NombreDeElemento(const std::string& nombre, int32_t i, bool porPoste);

// For x[k] or x_Pk (k a decimal integer) the base name x; "" for any other name.
std::string NombreBase(const std::string& nombre);

// Real in exponent form: `precision` significant digits (1..15), "E", the exponent's sign and at
// least `digitosExponente` exponent digits (up to 4). 1234.5, 10, 4: 1.234500000E+0003.
std::string NRealToStrExponente(NReal x, int32_t precision, int32_t digitosExponente);

// Publishing works on any named object C (TCosaConNombre or a descendant: its field varDefs). The
// functions are templates so that this unit stays below the named objects that own the lists.

// The list of published variables of cosa, created when still nil.
template <class C>
TListaVarDefs& ListaVarDefsDe(C& cosa) {
  if (!cosa.varDefs) cosa.varDefs.reset(new TListaVarDefs());
  return *cosa.varDefs;
}

template <class T>
T* AgregarVarDef(TListaVarDefs& lista, std::unique_ptr<T> v) {
  T* res = v.get();
  lista.Add(std::move(v));
  return res;
}

// The first published variable of that name (exact); nullptr when none or nothing is published.
template <class C>
TVarDef* BuscarVarDef(const C& cosa, const std::string& nombre) {
  return cosa.varDefs ? cosa.varDefs->Buscar(nombre) : nullptr;
}
template <class C>
bool ExisteVarDef(const C& cosa, const std::string& nombre, TVarDef*& var) {
  var = BuscarVarDef(cosa, nombre);
  return var != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Publishing (called from PubliVars): each creates its descriptors with `cosa` as owner and
// appends them to cosa.varDefs (created when still nil). Nothing checks that a name is new.
// ---------------------------------------------------------------------------------------------

template <class C>
TVarDef_NR* PubliVarNR(C& cosa, const std::string& nombre, const std::string& unidades, int32_t precision,
                       int32_t decimales, NReal* direccion) {
  return AgregarVarDef(ListaVarDefsDe(cosa),
                       std::make_unique<TVarDef_NR>(&cosa, nombre, unidades, precision, decimales, direccion));
}
template <class C>
TVarDef_NI* PubliVarNI(C& cosa, const std::string& nombre, const std::string& unidades, NInt* direccion) {
  return AgregarVarDef(ListaVarDefsDe(cosa), std::make_unique<TVarDef_NI>(&cosa, nombre, unidades, direccion));
}
template <class C>
TVarDef_B* PubliVarB(C& cosa, const std::string& nombre, const std::string& unidades, bool* direccion) {
  return AgregarVarDef(ListaVarDefsDe(cosa), std::make_unique<TVarDef_B>(&cosa, nombre, unidades, direccion));
}
template <class C>
TVarDef_Fecha* PubliVarFecha(C& cosa, const std::string& nombre, std::unique_ptr<TFecha>* direccion) {
  return AgregarVarDef(ListaVarDefsDe(cosa), std::make_unique<TVarDef_Fecha>(&cosa, nombre, direccion));
}
template <class C>
TVarDef_Fecha* PubliVarFecha(C& cosa, const std::string& nombre, TFecha* fecha) {
  return AgregarVarDef(ListaVarDefsDe(cosa), std::make_unique<TVarDef_Fecha>(&cosa, nombre, fecha));
}

// The vector, then one element view per element, in order (per-block views get idx = position
// + 1). The descriptors are made by the functions below; the caller appends them.
std::vector<std::unique_ptr<TVarDef>> VarDefsVNR(TCosa* cosa, const std::string& nombre, const std::string& unidades,
                                                 int32_t precision, int32_t decimales, TDAofNReal* direccion,
                                                 bool porPoste);
std::vector<std::unique_ptr<TVarDef>> VarDefsVNI(TCosa* cosa, const std::string& nombre, const std::string& unidades,
                                                 TDAofNInt* direccion, bool porPoste);
std::vector<std::unique_ptr<TVarDef>> VarDefsPVNI(TCosa* cosa, const std::string& nombre,
                                                  const std::string& unidades, TAccesoVector<NInt> acceso,
                                                  bool porPoste);
// Appends the descriptors; the first one (nullptr when none) as T.
template <class T>
T* AgregarVarDefs(TListaVarDefs& lista, std::vector<std::unique_ptr<TVarDef>> v) {
  if (v.empty()) return nullptr;
  T* res = static_cast<T*>(v.front().get());
  for (auto& d : v) lista.Add(std::move(d));
  return res;
}

// An empty vector publishes nothing (nullptr). Otherwise the vector, then one element view per
// element, in order (per-block views get idx = position + 1).
template <class C>
TVarDef_VNR* PubliVarVNR(C& cosa, const std::string& nombre, const std::string& unidades, int32_t precision,
                         int32_t decimales, TDAofNReal* direccion, bool porPoste) {
  if (direccion->empty()) return nullptr;
  return AgregarVarDefs<TVarDef_VNR>(ListaVarDefsDe(cosa),
                                     VarDefsVNR(&cosa, nombre, unidades, precision, decimales, direccion, porPoste));
}
template <class C>
TVarDef_VNI* PubliVarVNI(C& cosa, const std::string& nombre, const std::string& unidades, TDAofNInt* direccion,
                         bool porPoste) {
  if (direccion->empty()) return nullptr;
  return AgregarVarDefs<TVarDef_VNI>(ListaVarDefsDe(cosa), VarDefsVNI(&cosa, nombre, unidades, direccion, porPoste));
}
// The integer vector reached through `acceso`, then one integer element view per element it holds
// now (idx 0).
template <class C>
TVarDef_PVNI* PubliVarPVNI(C& cosa, const std::string& nombre, const std::string& unidades,
                           TAccesoVector<NInt> acceso, bool porPoste) {
  return AgregarVarDefs<TVarDef_PVNI>(ListaVarDefsDe(cosa),
                                      VarDefsPVNI(&cosa, nombre, unidades, std::move(acceso), porPoste));
}
// The integer vector in field `campo` of record iRegistro of the array `registros`.
template <class C, class R>
TVarDef_PVNI* PubliVarPVNI(C& cosa, const std::string& nombre, const std::string& unidades,
                           std::vector<R>* registros, int32_t iRegistro, TDAofNInt R::*campo, bool porPoste) {
  TAccesoVector<NInt> acceso = [registros, iRegistro, campo]() -> TDAofNInt* {
    if (iRegistro < 0 || static_cast<size_t>(iRegistro) >= registros->size()) return nullptr;
    return &((*registros)[static_cast<size_t>(iRegistro)].*campo);
  };
  return PubliVarPVNI(cosa, nombre, unidades, std::move(acceso), porPoste);
}
