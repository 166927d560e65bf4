// Named objects, references between them and their resolution after a load, the owning list of
// named objects, the non-owning view of named objects and the list of references.
#pragma once

#include <deque>
#include <initializer_list>
#include <vector>

#include "model/ucosa.h"
#include "model/ucosanubeseable.h"

// Published variables of a named object (model/uVarDefs.h).
class TListaVarDefs;
struct TBorrarListaVarDefs {
  void operator()(TListaVarDefs* p) const;
};

class TCosaConNombre : public TCosaNubeseable {
 public:
  std::string nombre;
  // The published variables; nil until PubliVars first runs. Never shared with a clone.
  std::unique_ptr<TListaVarDefs, TBorrarListaVarDefs> varDefs;

  TCosaConNombre() = default;
  TCosaConNombre(int32_t capa_, std::string nombre_) : TCosaNubeseable(capa_), nombre(std::move(nombre_)) {}
  ~TCosaConNombre() override;

  static void Rec(Schema<TCosaConNombre> s);

  std::string DescClase() const override { return "Cosa con Nombre"; }
  std::string getNombre() const override { return nombre; }

  // Rebuilds the published variables from an empty list; redefinitions call it first.
  virtual void PubliVars();
  // The object's active dated parameter sheet changed.
  virtual void cambioFichaPD() {}
  // Text command hook: the reply lines (empty for an accepted command).
  virtual TDAofString EjecutarSentencia(const std::string& orden, const TDAofString& parametros);

  // Label of the object's random stream, from its class name and name.
  int32_t hashClaseYNombre() const;
  // Class name, ", ", name.
  std::string ClaseNombre() const;
};

// The label of hashClaseYNombre for a class name and a name.
int32_t hashClaseYNombre(const std::string& clase, const std::string& nombre);

// ---------------------------------------------------------------------------------------------

// Read access to a sequence of named objects, whether the list owns them or only refers to them:
// the lookups by name and the resolution of references take it.
class TListaConNombre {
 public:
  virtual int32_t CantidadDeElementos() const = 0;
  // Item i as a named object (nil when it is not one).
  virtual TCosaConNombre* ElementoConNombre(int32_t i) const = 0;

  // First item with that name (exact); nil when none.
  TCosaConNombre* BuscarPorNombre(const std::string& nombre) const;
  bool BuscarIndice(const std::string& nombre, int32_t& idx) const;
  // First item whose registered class name and name are clase and nombre (both exact).
  bool BuscarPorClaseYNombre(const std::string& clase, const std::string& nombre, int32_t& idx) const;

 protected:
  TListaConNombre() = default;
  TListaConNombre(const TListaConNombre&) = default;
  TListaConNombre& operator=(const TListaConNombre&) = default;
  ~TListaConNombre() = default;
};

class TListaDeCosasConNombre : public TListaDeCosas, public TListaConNombre {
 public:
  std::string Nombre;

  TListaDeCosasConNombre() = default;
  TListaDeCosasConNombre(int32_t capa_, std::string nombre_)
      : TListaDeCosas(capa_, nombre_), Nombre(std::move(nombre_)) {}

  void Create_ReadFromText(TArchiTexto& f) override;
  void WriteToText(TArchiTexto& f) const override;

  // Item i as a named object (nil when it is not one).
  TCosaConNombre* Items(int32_t i) const;
  void SetItem(int32_t i, std::unique_ptr<TCosaConNombre> cosa);
  int32_t CantidadDeElementos() const override { return Count(); }
  TCosaConNombre* ElementoConNombre(int32_t i) const override { return Items(i); }
  // Appends the object, renamed nombre$k first when its name is taken; its index.
  int32_t AgregarConNombreUnico(std::unique_ptr<TCosaConNombre> cosa);
};

// A view of named objects owned elsewhere (by lists of their own): it never frees, moves or
// writes them, and dropping it, or any of its items, leaves the objects as they are. Its owners
// must outlive its use.
class TVistaDeCosasConNombre final : public TListaConNombre {
 public:
  std::string Nombre;

  TVistaDeCosasConNombre() = default;
  explicit TVistaDeCosasConNombre(std::string nombre_) : Nombre(std::move(nombre_)) {}
  // The layer argument of the owning lists' constructor is accepted and ignored: a view has none.
  TVistaDeCosasConNombre(int32_t /*capa*/, std::string nombre_) : Nombre(std::move(nombre_)) {}

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TCosaConNombre* Items(int32_t i) const { return items_[static_cast<size_t>(i)]; }
  int32_t CantidadDeElementos() const override { return Count(); }
  TCosaConNombre* ElementoConNombre(int32_t i) const override { return Items(i); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  void AgregarReferencia(TCosaConNombre* cosa) { items_.push_back(cosa); }
  // Drops every reference (the objects stay).
  void Vaciar() { items_.clear(); }
  // Keeps the references to objects of the active layers; the count kept.
  int32_t FiltrarCapas(const TDAofNInt& capasActivas);

 private:
  std::vector<TCosaConNombre*> items_;
};

// A list of references to named objects (not owned).
class TListaDeReferenciasACosas : public TCosa {
 public:
  // Stable addresses: references read from a file are written here when resolved.
  std::deque<TCosaConNombre*> items;

  TListaDeReferenciasACosas() = default;
  explicit TListaDeReferenciasACosas(int32_t capa_) : TCosa(capa_) {}

  void Create_ReadFromText(TArchiTexto& f) override;
  void WriteToText(TArchiTexto& f) const override;
  int32_t FiltrarCapas(const TDAofNInt&) override { return 0; }
};

// ---------------------------------------------------------------------------------------------
// References pending after a read
// ---------------------------------------------------------------------------------------------

struct TFichaReferencia {
  TCosa* referente = nullptr;  // the object that holds the reference
  std::string clase;           // target class as written
  std::string nombre;          // target name
  void* direccion = nullptr;   // the variable that receives the target
  TAsignadorRef asignar = nullptr;
  std::string clave;           // key of the field (messages)
};

class TCatalogoReferencias : public TCatalogo {
 public:
  std::vector<TFichaReferencia> fichas;

  // Appends an entry unless clase is "?" (a nil reference).
  void RegistrarReferencia(TCosa* referente, const std::string& clase, const std::string& nombre, void* direccion,
                           TAsignadorRef asignar, const std::string& clave) override;
  void RegistrarReferencia(TCosa* referente, const std::string& clase, const std::string& nombre, void* direccion,
                           TAsignadorRef asignar) {
    RegistrarReferencia(referente, clase, nombre, direccion, asignar, std::string());
  }
  size_t CantidadDeReferencias() const override { return fichas.size(); }
  void TruncarReferencias(size_t n) override {
    if (fichas.size() > n) fichas.resize(n);
  }
  template <class T>
  void RegistrarReferencia(TCosa* referente, const std::string& clase, const std::string& nombre, Ref<T>& var) {
    RegistrarReferencia(referente, clase, nombre, &var, &asignarRef<T>);
  }
  int32_t NPendientes() const { return static_cast<int32_t>(fichas.size()); }

  // Resolves the entries that match an item of the list (class name and name, exact; the first
  // item wins); the number still pending. A match of a class the field cannot hold raises.
  int32_t ResolverReferencias(const TListaConNombre& lista);
  // Writes one line per pending entry (the file's folder is created when missing).
  void VolcarReferenciasPendientes(const std::string& archivo) const;
};

// Resolves the load's catalogue against the lists in order; when entries remain, writes them to
// archivoErrRefs (its folder created when missing) and raises the load's message followed by the
// file's path in parentheses.
void ResolverReferenciasDeLaCarga(TCatalogoReferencias& catalogo,
                                  std::initializer_list<const TListaConNombre*> listas,
                                  const std::string& archivoErrRefs = "errRefs.txt");

inline constexpr const char* kMsgReferenciasSinResolver =
    "TSalaDeJuego.cargarSala: Quedaron Referencias Sin Resolver Cargando la Sala. Puede Ver Que Referencias No Se "
    "Resolvieron En: errRefs.txt";

// Start procedure of this unit: registers TListaDeCosasConNombre and TListaDeReferenciasACosas
// (once; after the persistence core and the cloud-storable base).
void uCosaConNombre_Inicializar();
