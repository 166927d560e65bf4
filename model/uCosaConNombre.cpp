/*
 * Gives objects a name, finds them by it in lists, and joins the references between them once a
 * load has read everything. A pending reference is kept in the catalogue as class, name and the
 * address to fill; ResolverReferenciasDeLaCarga passes the lists over it, and a match is assigned
 * and its entry removed. Entries left over are written to a file and raised as an error. Lookups
 * are linear and go through TListaConNombre, so owning lists and views are searched alike. Until
 * resolution the addresses are live, so whatever holds them must not be moved or freed.
 */
#include "model/uCosaConNombre.h"

#include <algorithm>
#include <filesystem>

#include <mutex>

#include "model/uVarDefs.h"
#include "model/uarchivoseguro.h"

// ---------------------------------------------------------------------------------------------
// TCosaConNombre
// ---------------------------------------------------------------------------------------------

void TBorrarListaVarDefs::operator()(TListaVarDefs* p) const { delete p; }
// The previous list is deleted here, so pointers into it do not survive a new publication.
void TCosaConNombre::PubliVars() { varDefs.reset(new TListaVarDefs()); }

TCosaConNombre::~TCosaConNombre() = default;

void TCosaConNombre::Rec(Schema<TCosaConNombre> s) {
  TCosaNubeseable::Rec(s);
  s.add("nombre", &TCosaConNombre::nombre, {0});
}

// The order is checked before the parameter count, so an unknown order with a wrong count reports
// only the order. A refusal is two lines, the first starting with "+ERROR"; SELECT with one
// parameter does nothing here and returns no lines.
TDAofString TCosaConNombre::EjecutarSentencia(const std::string& orden, const TDAofString& parametros) {
  TDAofString res;
  if (orden != "SELECT") {
    res.push_back("+ERROR en " + nombre + " EjecutarSentencia ");
    res.push_back("La orden " + orden + " no es conocida.");
  } else if (parametros.size() != 1) {
    res.push_back("+ERROR en " + nombre + " EjecutarSentencia ");
    res.push_back("Número inválido de parámetros. Se esperaba 1 y hay " + std::to_string(parametros.size()));
  }
  return res;
}

// Each byte is XORed in and the 32 bits are then rotated left by one, which makes the result
// depend on the order of the bytes. Nothing marks the border between the two texts: "A" with "B"
// and "AB" with an empty name both give 384 (65 turns into 130, 130 ^ 66 = 192, rotated to 384).
int32_t hashClaseYNombre(const std::string& clase, const std::string& nombre) {
  uint32_t h = 0;
  auto acumular = [&h](const std::string& s) {
    for (unsigned char b : s) {
      h ^= b;
      h = (h << 1) | (h >> 31);
    }
  };
  acumular(clase);
  acumular(nombre);
  // Negative values give their magnitude; the most negative one stays as it is.
  if (h == 0x80000000u) return INT32_MIN;
  // Unsigned subtraction gives the magnitude without signed overflow: 0xFFFFFFFF becomes 1.
  if ((h & 0x80000000u) != 0) return static_cast<int32_t>(0u - h);
  return static_cast<int32_t>(h);
}

// The leading :: is needed, since the plain name would find this member, which takes no arguments.
// Renaming an object changes its label.
int32_t TCosaConNombre::hashClaseYNombre() const { return ::hashClaseYNombre(NombreClase(), nombre); }

std::string TCosaConNombre::ClaseNombre() const { return NombreClase() + ", " + nombre; }

// ---------------------------------------------------------------------------------------------
// TListaDeCosasConNombre
// ---------------------------------------------------------------------------------------------

void TListaDeCosasConNombre::Create_ReadFromText(TArchiTexto& f) {
  f.ReadString("Nombre", Nombre);
  // Older texts carry a count at this place; it is read only to step past it and the value is
  // dropped.
  if (f.version < 2) {
    int32_t cnt_ids = 0;
    f.ReadInteger("cnt_ids", cnt_ids);
  }
  // Set before the base reads the items, so that the list's name is already in f during that read.
  f.nombreObjetoActual = Nombre;
  TListaDeCosas::Create_ReadFromText(f);
}

void TListaDeCosasConNombre::WriteToText(TArchiTexto& f) const {
  f.WriteString("Nombre", Nombre);
  TListaDeCosas::WriteToText(f);
}

TCosaConNombre* TListaDeCosasConNombre::Items(int32_t i) const {
  return dynamic_cast<TCosaConNombre*>(TListaDeCosas::Items(i));
}

void TListaDeCosasConNombre::SetItem(int32_t i, std::unique_ptr<TCosaConNombre> cosa) {
  // The object previously at i is destroyed, so references to it must be gone by then. The
  // position must already exist; this does not extend the list.
  items[static_cast<size_t>(i)] = std::move(cosa);
}

// ---------------------------------------------------------------------------------------------
// TListaConNombre, TVistaDeCosasConNombre
// ---------------------------------------------------------------------------------------------

TCosaConNombre* TListaConNombre::BuscarPorNombre(const std::string& nombre_) const {
  int32_t k = 0;
  return BuscarIndice(nombre_, k) ? ElementoConNombre(k) : nullptr;
}

// On failure idx keeps the value it had. Items that are not named objects are skipped but still
// count in the position returned.
bool TListaConNombre::BuscarIndice(const std::string& nombre_, int32_t& idx) const {
  const int32_t n = CantidadDeElementos();
  for (int32_t k = 0; k < n; ++k) {
    const TCosaConNombre* c = ElementoConNombre(k);
    if (c != nullptr && c->nombre == nombre_) {
      idx = k;
      return true;
    }
  }
  return false;
}

bool TListaConNombre::BuscarPorClaseYNombre(const std::string& clase, const std::string& nombre_, int32_t& idx) const {
  const int32_t n = CantidadDeElementos();
  for (int32_t k = 0; k < n; ++k) {
    const TCosaConNombre* c = ElementoConNombre(k);
    if (c != nullptr && c->nombre == nombre_ && c->NombreClase() == clase) {
      idx = k;
      return true;
    }
  }
  return false;
}

int32_t TVistaDeCosasConNombre::FiltrarCapas(const TDAofNInt& capasActivas) {
  // Null references go too, and an empty set of active layers empties the view. The order of those
  // kept does not change.
  std::erase_if(items_, [&](const TCosaConNombre* c) {
    return c == nullptr || std::find(capasActivas.begin(), capasActivas.end(), c->capa) == capasActivas.end();
  });
  return Count();
}

int32_t TListaDeCosasConNombre::AgregarConNombreUnico(std::unique_ptr<TCosaConNombre> cosa) {
  std::string candidato = cosa->nombre;
  int32_t k = 0, idx = 0;
  while (BuscarIndice(candidato, idx)) {
    ++k;
    // Built from the original name each time, so the suffixes do not pile up: with "gen" and
    // "gen$1" in the list, a new "gen" becomes "gen$2".
    candidato = cosa->nombre + "$" + std::to_string(k);
  }
  // Must come before the move below, which leaves cosa null.
  if (k > 0) cosa->nombre = candidato;
  items.push_back(std::move(cosa));
  return Count() - 1;
}

// ---------------------------------------------------------------------------------------------
// TListaDeReferenciasACosas
// ---------------------------------------------------------------------------------------------

void TListaDeReferenciasACosas::Create_ReadFromText(TArchiTexto& f) {
  IniciarLectura(f);
  // The declared fields come before the count, in the order WriteToText produces through its base
  // call.
  LeerCampos(f, 0, static_cast<int32_t>(recDef().size()) - 1);
  int32_t n = 0;
  f.ReadInteger("n", n);
  items.clear();
  for (int32_t k = 0; k < n; ++k) {
    // The slot is created first because the reader is handed its address. Adding and removing at
    // the end of a deque leaves the other elements where they are, so addresses given out earlier
    // still hold.
    items.push_back(nullptr);
    const bool hallado = f.ReadCosaRefConNombre(":", items.back(), this);
    if (hallado) continue;
    items.pop_back();  // a missing or unreadable item: the list comes out shorter
    // Ends the loop when n promises more items than the block contains.
    if (f.bloqueTerminado()) break;
  }
  FinalizarLectura(f);
}

void TListaDeReferenciasACosas::WriteToText(TArchiTexto& f) const {
  TCosa::WriteToText(f);
  f.WriteInteger("n", static_cast<int32_t>(items.size()));
  for (const TCosaConNombre* c : items) f.WriteCosaRef(":", c);
}

// ---------------------------------------------------------------------------------------------
// Catalogue of pending references
// ---------------------------------------------------------------------------------------------

void TCatalogoReferencias::RegistrarReferencia(TCosa* referente, const std::string& clase, const std::string& nombre,
                                               void* direccion, TAsignadorRef asignar, const std::string& clave) {
  // Such an entry has no target to find and would stay pending, making the load fail.
  if (clase == "?") return;
  fichas.push_back(TFichaReferencia{referente, clase, nombre, direccion, asignar, clave});
}

namespace {
std::string describirReferente(const TCosa* r) {
  if (const auto* cn = dynamic_cast<const TCosaConNombre*>(r)) return cn->ClaseNombre();
  return "?:";
}
}  // namespace

int32_t TCatalogoReferencias::ResolverReferencias(const TListaConNombre& lista) {
  size_t k = 0;
  // k advances only on a miss. After a match the erase brings the next entry to position k: with
  // a, b, c and b resolved at 1, c is then at 1 and is tried next.
  while (k < fichas.size()) {
    TFichaReferencia& e = fichas[k];
    int32_t idx = 0;
    if (!lista.BuscarPorClaseYNombre(e.clase, e.nombre, idx)) {
      ++k;
      continue;
    }
    // A refused assignment raises with this entry still in the catalogue, while those resolved
    // earlier are already filled and removed.
    if (!e.asignar(e.direccion, lista.ElementoConNombre(idx)))
      throw std::runtime_error("TCatalogoReferencias.ResolverReferencias: la referencia <" + e.clase + "." + e.nombre +
                               "> del campo " + e.clave + " de " + describirReferente(e.referente) +
                               " es a un objeto de una clase que el campo no admite.");
    fichas.erase(fichas.begin() + static_cast<std::ptrdiff_t>(k));
  }
  return NPendientes();
}

void TCatalogoReferencias::VolcarReferenciasPendientes(const std::string& archivo) const {
  std::error_code ec;
  const std::filesystem::path carpeta = std::filesystem::path(archivo).parent_path();
  // An error here is ignored because the write that follows reports the failure. A bare file name
  // has no parent, so nothing is created.
  if (!carpeta.empty()) std::filesystem::create_directories(carpeta, ec);
  EscribirArchivoSeguro(
      archivo,
      [this](std::ostream& f) {
        for (const auto& e : fichas) {
          const auto* cn = dynamic_cast<const TCosaConNombre*>(e.referente);
          f << (cn != nullptr ? cn->ClaseNombre() : std::string("?:")) << "-> <" << e.clase << "." << e.nombre
            << ">\n";
        }
      },
      "TCatalogoReferencias.VolcarReferenciasPendientes: no pude crear " + archivo);
}

void ResolverReferenciasDeLaCarga(TCatalogoReferencias& catalogo,
                                  std::initializer_list<const TListaConNombre*> listas,
                                  const std::string& archivoErrRefs) {
  // The lists are tried in turn, so when two hold the same class and name the earlier one supplies
  // the target. Null lists are skipped.
  for (const TListaConNombre* l : listas)
    if (l != nullptr) catalogo.ResolverReferencias(*l);
  if (catalogo.NPendientes() > 0) {
    catalogo.VolcarReferenciasPendientes(archivoErrRefs);
    throw std::runtime_error(std::string(kMsgReferenciasSinResolver) + " (" + archivoErrRefs + ")");
  }
}

void uCosaConNombre_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    // The base registers before the classes of this unit. If anything in here throws, call_once
    // leaves the flag unset and a later call tries again.
    ucosanubeseable_Inicializar();
    RegistrarClase<TListaDeCosasConNombre>("TListaDeCosasConNombre");
    RegistrarClase<TListaDeReferenciasACosas>("TListaDeReferenciasACosas");
  });
}
