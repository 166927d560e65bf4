// The text object file: writer and pull-driven reader (TArchiTexto).
#include <charconv>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <istream>
#include <optional>
#include <ostream>
#include <unordered_map>

#include "model/uCarpetasDeTrabajo.h"
#include "model/uarchivoseguro.h"
#include "model/uauxiliares.h"
#include "model/ubuscaarchivos.h"
#include "model/ucosa.h"
#include "model/uconsola.h"
#include "model/ufechas.h"
#include "model/uparseadorsupersimple.h"

// Evaluator of the field texts of one reader: the basic catalogue, and the load's catalogue.
class TEvaluadorConCatalogo : public TEvaluadorExpresionesSimples {
 public:
  // Not owned, and null when the reader was given no catalogue.
  TCatalogo* catalogo;
  explicit TEvaluadorConCatalogo(TCatalogo* c) : TEvaluadorExpresionesSimples(true), catalogo(c) {
    nombresDesconocidosSonError = true;
  }
};

namespace {

// Only kCosa changes how a request is handled: pedir and entregarCosa compare against it. The
// other codes only choose the type name shown in messages, and kCosaRef has none there.
constexpr int kNReal = 0, kString = 1, kArchRef = 2, kEntero = 3, kFecha = 11, kCosa = 13, kCosaRef = 14;
// Bounds the recursion of leerBloque through ReadCosaFromText. The outermost block also sits on
// the stack, so 200 nested objects are accepted and the 201st is refused.
constexpr size_t kMaxAnidamiento = 200;

const char* nombreTipo(int tipo) {
  switch (tipo) {
    case kNReal: return "NReal";
    case kString: return "String";
    case kArchRef: return "Ref. Archivo Externo";
    case kEntero: return "Entero";
    case kFecha: return "Fecha";
    case kCosa: return "Cosa";
    default: return "";
  }
}

// Folds ASCII letters only; the bytes of accented letters must match exactly.
bool igualesSinCaso(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    char x = a[k], y = b[k];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool empiezaCon(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// Class name of a closing line "<-Clase>;".
std::string nombreDeCierre(const std::string& linea) {
  // The line must start with "<-", which callers test first. "<-TFoo>;" gives "TFoo"; without a
  // '>' the whole rest is returned.
  std::string s = linea.substr(2);
  const size_t p = s.find('>');
  return p == std::string::npos ? s : s.substr(0, p);
}

// finalObjeto writes this text followed by kCausa and causaRaiz searches for the same pair, so
// both must keep using these constants.
const std::string kFinalObjetoNil = "TListaDeObjetosPorLeer.FinalObjeto: xCosa=nil";
const std::string kCausa = " <- ";

// The first error behind a chain of failed blocks.
std::string causaRaiz(const std::string& m) {
  // Each enclosing block that fails wraps the message of the inner one. From "kLinea:(9)
  // ...xCosa=nil <- kLinea:(5) X" only "kLinea:(5) X" is kept, so the chain does not grow with the
  // nesting.
  const size_t p = m.find(kFinalObjetoNil + kCausa);
  if (p != std::string::npos) return m.substr(p + kFinalObjetoNil.size() + kCausa.size());
  return m;
}

double realDeTexto(const std::string& v) {
  const std::string t = Trim(v);
  double x = 0.0;
  // A plain number is converted directly, whatever the locale. The whole text must be consumed:
  // "1.5" is taken here, while "2*3" stops at the '*' and goes to the evaluator.
  auto r = std::from_chars(t.data(), t.data() + t.size(), x, std::chars_format::general);
  if (!t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size()) return x;
  return evalStrToNReal(t);
}

// The catalogue of a reader given none: references are counted and dropped (nothing resolves
// them).
class TCatalogoDescartable final : public TCatalogo {
 public:
  void RegistrarReferencia(TCosa*, const std::string&, const std::string&, void*, TAsignadorRef,
                           const std::string&) override {
    // The count has to be kept even though the references are dropped, because leerBloque measures
    // the catalogue before an object and truncates it back if the object fails.
    ++n_;
  }
  size_t CantidadDeReferencias() const override { return n_; }
  void TruncarReferencias(size_t n) override { n_ = std::min(n_, n); }

 private:
  size_t n_ = 0;
};

}  // namespace

std::unique_ptr<TFecha> FechaDeTextoArchivo(const std::string& texto, bool fechaAntigua);
std::string FechaATextoArchivo(const TFecha* fecha);

// A pending field of an object being read.
struct TCampoPendiente {
  std::string nombre;
  int tipo = 0;
  // Converts and stores a value text; it throws when the text is not valid, and asignarValor turns
  // that into a report.
  std::function<void(const std::string&)> alTexto;
  // Takes ownership of a nested object; it is called only for fields of type kCosa.
  std::function<void(std::unique_ptr<TCosa>&&)> alCosa;
  // Points to a local of the pedir call that made the request, so the field must leave the list
  // before that call returns. Its address also identifies the request. It is null in fields built
  // only to be reported.
  bool* hallado = nullptr;
};

// A single-line key met while another key was requested: it waits for its own request.
struct TValorSuelto {
  std::string clave, valor;
  // Line where the value ended, which for a value spread over several lines is the last of them.
  int32_t linea = 0;
};

// An object block met for a key not requested yet.
struct TCosaSuelta {
  std::string clave, clase;
  std::unique_ptr<TCosa> cosa;
};

// Keys met before their request, indexed by the key in lower case; among equal keys the first met
// is taken first.
template <class T>
struct TSueltosPorClave {
  std::vector<T> items;  // in file order; a taken one stays, moved from
  // Parallel to items: 1 when the item at that position has been handed out.
  std::vector<uint8_t> tomado;
  // Positions in items, not copies; this is why a taken item is never erased from the vector.
  std::unordered_map<std::string, std::deque<size_t>> indice;
  size_t quedan = 0;

  void push_back(T x) {
    // The index entry goes first: items.size() is still the position the new item will get, and
    // the key must be read before x is moved.
    indice[minusculas(x.clave)].push_back(items.size());
    items.push_back(std::move(x));
    tomado.push_back(0);
    ++quedan;
  }
  std::optional<T> tomar(const std::string& clave) {
    auto it = indice.find(minusculas(clave));
    if (it == indice.end()) return std::nullopt;
    const size_t k = it->second.front();
    it->second.pop_front();
    // A key with nothing left is removed, so an entry that is found has at least one position and
    // front() above is valid.
    if (it->second.empty()) indice.erase(it);
    tomado[k] = 1;
    --quedan;
    return std::move(items[k]);
  }
  bool empty() const { return quedan == 0; }
  // The first one met that is still here.
  const T& front() const {
    // Call it only when empty() is false; otherwise the search would run past the end of tomado.
    size_t k = 0;
    while (tomado[k]) ++k;
    return items[k];
  }
  void clear() {
    items.clear();
    tomado.clear();
    indice.clear();
    quedan = 0;
  }
};

// The pending fields of one block being read.
struct TListCamposParaLeer {
  // Class name that the closing line must carry; an empty one would accept any.
  std::string claseEsperada;
  std::string claveBloque;  // key of the field that receives the block's object
  // The object built for this block, held here until finalObjeto passes it to the enclosing block.
  // It stays null when the reading failed.
  std::unique_ptr<TCosa> xCosa;
  // Set once the closing line has been consumed. From then on requests are answered from the loose
  // keys or reported as missing, without reading further lines.
  bool cerrado = false;
  // The value of clave has not reached its final ';' yet, so the next line belongs to it.
  bool continuando = false;
  // Key of the last "key=" line seen. It survives that line because continuation lines, nested
  // blocks and error messages refer to it.
  std::string clave;
  std::string valor;
  int32_t lineaCierre = -1;
  std::vector<TCampoPendiente> pendientes;
  TSueltosPorClave<TValorSuelto> sueltos;
  TSueltosPorClave<TCosaSuelta> cosasSueltas;
  // Keys handed to a field of this block (in lower case) and the line of the value used.
  std::unordered_map<std::string, int32_t> lineasLeidas;
};

// ---------------------------------------------------------------------------------------------
// Opening and closing
// ---------------------------------------------------------------------------------------------

TArchiTexto::TArchiTexto(std::unique_ptr<std::istream> entrada, std::string archivo_, int32_t idHilo_,
                         TCatalogo* catalogo_)
    : idHilo(idHilo_), archivo(std::move(archivo_)), catalogo(catalogo_), entrada_(std::move(entrada)) {
  // The header is read during construction, so a bad version or bad line endings throw from the
  // constructor.
  abrirLectura();
}

TArchiTexto::TArchiTexto(std::unique_ptr<std::ostream> salida, std::string archivo_, bool realesExactos_)
    : archivo(std::move(archivo_)), realesExactos(realesExactos_), salida_(std::move(salida)) {
  // The destructor compares against this count to tell whether it runs because of an exception
  // raised after the writer was created.
  excepcionesAlCrear_ = std::uncaught_exceptions();
  escribirLineaCruda("VERSION=" + std::to_string(VERSION_ARCHI_TEXTO));
  nLinea = 1;
  version = VERSION_ARCHI_TEXTO;
}

std::unique_ptr<TArchiTexto> TArchiTexto::CreateForRead(int32_t idHilo, TCatalogo* catalogo, const std::string& archivo) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The overload with an error code does not throw, so a path that cannot be examined, or a
  // directory, ends in the same reading error as a missing file.
  if (!fs::is_regular_file(archivo, ec))
    throw EErrorDeLectura("TArchiTexto.CreateForRead: No se encuentra el archivo: " + archivo, archivo, 0, "");
  // Binary mode keeps the carriage returns in the text on every platform, and exigirFinesDeLinea
  // needs to see them.
  auto in = std::make_unique<std::ifstream>(archivo, std::ios::binary);
  if (!in->is_open())
    throw EErrorDeLectura("TArchiTexto.CreateForRead: No pude abrir archivo: " + archivo, archivo, 0, "");
  return std::make_unique<TArchiTexto>(std::move(in), archivo, idHilo, catalogo);
}

std::unique_ptr<TArchiTexto> TArchiTexto::CreateForWrite(const std::string& archivo, bool hacerBackup, int32_t nBackups) {
  auto out = std::make_unique<TArchivoSeguro>(archivo);
  if (!out->abierto()) throw std::runtime_error("TArchiTexto.CreateForWrite(" + archivo + ")");
  auto w = std::make_unique<TArchiTexto>(std::move(out), archivo, false);
  // Makes Cerrar rotate the backups and confirm the new file. A writer built directly over a
  // stream is only flushed and checked.
  w->escribeArchivo_ = true;
  // The previous file goes to the backups only once the new text is complete (Cerrar).
  w->hacerBackup_ = hacerBackup;
  w->nBackups_ = nBackups;
  return w;
}

void TArchiTexto::abrirLectura() {
  nLinea = 0;
  version = 0;
  std::string l;
  if (std::getline(*entrada_, l)) {
    exigirFinesDeLinea(l);
    l = Trim(l);
    // The 8 added below is the length of "VERSION=". A first line without that mark leaves the
    // version at 0, which also selects the old date format.
    const size_t p = l.find("VERSION=");
    if (p != std::string::npos) {
      nLinea = 1;
      version = versionDeTexto(Trim(std::string_view(l).substr(p + 8)));
    }
  }
  // Versions from 10000 upwards are let through even though they are greater than the installed
  // one.
  if (version > VERSION_ARCHI_TEXTO && version < 10000)
    throw EErrorDeLectura("El archivo " + archivo +
                              " esta escrito con una versión posterior a la instalada. Debe actualizar el software.",
                          archivo, nLinea, "VERSION");
  if (version < 46) fechaAntigua = true;
  auto fondo = std::make_unique<TListCamposParaLeer>();
  fondo->claseEsperada = "TODO";
  pila_.push_back(std::move(fondo));
}

// A first line holding a carriage return before its end: the file's lines end in CR alone (no text
// this writer makes holds one), and read as lines of LF it would be a single line.
void TArchiTexto::exigirFinesDeLinea(const std::string& primeraLinea) const {
  const size_t cr = primeraLinea.find('\r');
  // A CR in last position is the normal end of a CR LF line. "VERSION=50\r" passes, whereas
  // "VERSION=50\rA= 1;" is rejected.
  if (cr == std::string::npos || cr + 1 == primeraLinea.size()) return;
  throw EErrorDeLectura("El archivo " + archivo +
                            " tiene los fines de línea sólo con CR (retorno de carro): guárdelo con fines de línea LF "
                            "o CR LF.",
                        archivo, 1, "");
}

int32_t TArchiTexto::versionDeTexto(const std::string& texto) const {
  try {
    return StrToIntDecimal(texto);
  } catch (const std::exception& e) {
    throw EErrorDeLectura("kLinea:(1) " + MensajeCampoInvalido("encabezado del archivo", "VERSION", texto, e.what(), archivo),
                          archivo, 1, "VERSION");
  }
}

TArchiTexto::~TArchiTexto() {
  if (salida_ && !cerrado_) {
    // Unwinding from an error means the text is probably incomplete, so it must not replace the
    // file. Comparing with the count taken at creation, instead of with zero, lets a writer
    // created and finished during some other unwinding still close normally.
    if (std::uncaught_exceptions() > excepcionesAlCrear_) {
      // The previous file stays as it was (the temporary goes with the stream).
      salida_.reset();
    } else {
      // An exception may not leave the destructor, so a failure here is lost. A caller that must
      // know whether the file was saved has to call Cerrar itself.
      try {
        Cerrar();
      } catch (...) {
      }
    }
  }
  // For a reader, fields still waiting are reported as not found at the end of the file.
  for (auto& l : pila_)
    if (l) cerrarPendientes(*l, -1);
}

void TArchiTexto::Cerrar() {
  if (!salida_ || cerrado_) return;
  // Set before any step that can fail, so that the destructor does not try a failed closing again.
  cerrado_ = true;
  // The order protects the previous file: flush and check the new text, then rotate the backups,
  // and only then confirm the replacement.
  salida_->flush();
  const bool ok = static_cast<bool>(*salida_);
  auto* destino = dynamic_cast<TArchivoSeguro*>(salida_.get());
  if (!escribeArchivo_ || destino == nullptr) {
    if (!ok) throw std::runtime_error("TArchiTexto: error escribiendo " + archivo);
    return;
  }
  if (!ok) {
    salida_.reset();  // the temporary is removed
    throw std::runtime_error("TArchiTexto.CreateForWrite(" + archivo + ")");
  }
  std::error_code ec;
  // A first save has no previous file and so nothing to back up.
  if (hacerBackup_ && std::filesystem::exists(archivo, ec)) {
    try {
      RotarBackups(archivo, nBackups_);
    } catch (const std::exception& e) {
      // If the backup cannot be made the new text is given up instead of replacing a file that has
      // no copy.
      salida_.reset();
      throw std::runtime_error("TArchiTexto.CreateForWrite(" + archivo + ") " + e.what());
    }
  }
  if (!destino->Confirmar()) throw std::runtime_error("TArchiTexto.CreateForWrite(" + archivo + ")");
}

TEvaluadorExpresionesSimples& TArchiTexto::evaluador() {
  // Built on first use and then reused. It copies the catalogue pointer at that moment, so a later
  // change of catalogo does not reach it.
  if (!evaluador_) evaluador_ = std::make_unique<TEvaluadorConCatalogo>(catalogo);
  return *evaluador_;
}

// ---------------------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------------------

void TArchiTexto::escribirLineaCruda(const std::string& s) {
  // A reader has no output stream, so writing through it is a programming error and not a file
  // error.
  if (!salida_) throw std::logic_error("TArchiTexto: el archivo no está abierto para escribir");
  *salida_ << s << '\n';
  ++nLinea;
}

void TArchiTexto::WriteLine(const std::string& texto) { escribirLineaCruda(sangria_ + texto); }

void TArchiTexto::WriteString(const std::string& clave, const std::string& texto) {
  // These are the texts the reader could not give back: a line break would split the value, a
  // leading blank is trimmed after the '=', and "<+" would open an object. Trailing blanks survive
  // because the ';' follows them, and a ';' inside is harmless since only the last character of
  // the line ends a value.
  const char* motivo = nullptr;
  if (texto.find_first_of("\r\n") != std::string::npos)
    motivo = "contiene un salto de línea";
  else if (!texto.empty() && static_cast<unsigned char>(texto[0]) <= 32)
    motivo = "empieza con un blanco o un carácter de control";
  else if (empiezaCon(texto, "<+"))
    motivo = "empieza con \"<+\"";
  if (motivo != nullptr)
    throw std::runtime_error("TArchiTexto.WriteString(" + clave + "): el texto \"" + texto +
                             "\" no puede guardarse en el archivo " + archivo + ": " + motivo + ".");
  // An empty text is written as "clave= ;". The reader needs that ';', because nothing at all
  // after the '=' means that the value continues on the next lines.
  escribirLineaCruda(sangria_ + clave + "= " + texto + ";");
}

void TArchiTexto::WriteInteger(const std::string& clave, int32_t n) { WriteString(clave, std::to_string(n)); }

void TArchiTexto::WriteNReal(const std::string& clave, double x) {
  WriteString(clave, TValorCampo<double>::aTexto(x, realesExactos));
}

void TArchiTexto::WriteNRealFmt(const std::string& clave, double x, int precision, int /*decimales*/) {
  // With realesExactos the requested precision is ignored.
  WriteString(clave, realesExactos ? TValorCampo<double>::aTexto(x, true) : NRealToStrGeneral(x, precision));
}

void TArchiTexto::WriteBoolean(const std::string& clave, bool b) { WriteString(clave, b ? "1" : "0"); }

void TArchiTexto::WriteFecha(const std::string& clave, const TFecha* fecha) {
  WriteString(clave, FechaATextoArchivo(fecha));
}

void TArchiTexto::WriteArchRef(const std::string& clave, const TArchiRef* ref) {
  WriteString(clave, ref != nullptr ? ref->archi : std::string());
}

void TArchiTexto::WriteCosa(const std::string& clave, const TCosa* cosa) {
  if (cosa == nullptr) {
    // Written as a plain value, not as a block; leerCosaTipada takes it through its text setter
    // and leaves the pointer empty.
    WriteString(clave, "NIL");
    return;
  }
  cosa->WriteEncabezadoToText(*this, clave);
  cosa->WriteToText(*this);
  cosa->WriteCierreToText(*this, clave);
}

void TArchiTexto::WriteCosaRef(const std::string& clave, const TCosa* cosa) { WriteString(clave, RefToStr(cosa)); }

void TArchiTexto::WriteEncabezado(const std::string& clave, const std::string& clase) {
  escribirLineaCruda(sangria_ + clave + "= <+" + clase + ">");
  // Indents what follows until WriteCierre takes the two spaces back, so the calls must be paired.
  // The reader trims each line and does not depend on the indentation.
  sangria_ += "  ";
}

void TArchiTexto::WriteCierre(const std::string& /*clave*/, const std::string& clase) {
  sangria_.resize(sangria_.size() >= 2 ? sangria_.size() - 2 : 0);
  escribirLineaCruda(sangria_ + "<-" + clase + ">;");
}

// ---------------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------------

bool TArchiTexto::finDeArchivo() {
  // peek consumes nothing, so this can be asked repeatedly. It is also true for a writer and for a
  // stream that has failed.
  return !entrada_ || entrada_->peek() == std::char_traits<char>::eof();
}

std::string TArchiTexto::leerLinea() {
  // Loops that do not test for the end themselves, such as the one that finishes a block in
  // leerBloque, rely on this exception when the file is cut short.
  if (finDeArchivo()) throw std::runtime_error("Llegué al fin del archivo en forma inesperada.");
  std::string l;
  std::getline(*entrada_, l);
  ++nLinea;
  return Trim(l);
}

int32_t TArchiTexto::LineaDeClave(const std::string& clave) const {
  if (pila_.empty()) return 0;
  // Only the innermost open block is searched; 0 means that no field of it has used the key.
  const auto it = pila_.back()->lineasLeidas.find(minusculas(clave));
  return it == pila_.back()->lineasLeidas.end() ? 0 : it->second;
}

std::string TArchiTexto::claveDelBloque() const { return pila_.empty() ? std::string() : pila_.back()->claveBloque; }

bool TArchiTexto::bloqueTerminado() {
  if (pila_.empty()) return true;
  return pila_.back()->cerrado || finDeArchivo();
}

std::string TValorNoConvertido::Texto() const {
  return "kLinea:(" + std::to_string(linea) + ") ResolverCampoValor(" + clave + "," + valor + ") " + motivo +
         " (archivo: " + archivo + ")";
}

void TArchiTexto::reportar(const std::string& linea) {
  // Kept in the list even when the console is switched off, so the caller can still examine the
  // warnings after the load.
  avisos.push_back(linea);
  if (!avisosEnConsola) return;
  if (diagnosticos != nullptr)
    diagnosticos->Reportar(linea);
  else
    SumideroConsola().Reportar(linea);
}

void TArchiTexto::cerrarPendientes(TListCamposParaLeer& L, int32_t linea) {
  // A line of -1 selects the "end of file" wording. Each field is reported once, because the list
  // is emptied afterwards.
  for (const auto& c : L.pendientes)
    reportar("No se encontró una definición para el campo: " + c.nombre + " tipo: " + nombreTipo(c.tipo) +
             (linea == -1 ? std::string(" en el final del archivo.")
                          : " leyendo el final del objeto en la linea " + std::to_string(linea)));
  L.pendientes.clear();
}

TCatalogo& TArchiTexto::catalogoDeLaCarga() {
  if (catalogo != nullptr) return *catalogo;
  // Created only when a first reference has to be registered; tamCatalogo counts zero until then.
  if (!catalogoPropio_) catalogoPropio_ = std::make_unique<TCatalogoDescartable>();
  return *catalogoPropio_;
}

size_t TArchiTexto::tamCatalogo() const {
  const TCatalogo* c = catalogo != nullptr ? catalogo : catalogoPropio_.get();
  return c != nullptr ? c->CantidadDeReferencias() : 0;
}

void TArchiTexto::truncarCatalogo(size_t n) {
  TCatalogo* c = catalogo != nullptr ? catalogo : catalogoPropio_.get();
  // Discards the references added after the count n was taken. It undoes the registrations of an
  // object that failed, whose addresses must not be used once it is destroyed.
  if (c != nullptr && c->CantidadDeReferencias() > n) c->TruncarReferencias(n);
}

void TArchiTexto::registrarReferencia(TCosa* referente, const std::string& clase, const std::string& nombre,
                                      void* direccion, TAsignadorRef asignar, const std::string& clave) {
  // The class "?" stands for no object: nothing is registered and the pointer keeps the null it
  // was given.
  if (clase == "?") return;
  catalogoDeLaCarga().RegistrarReferencia(referente, clase, nombre, direccion, asignar, clave);
}

void TArchiTexto::lanzarErrorDeLectura(const std::string& mensaje, const std::string& clave) {
  throw EErrorDeLectura(mensaje, archivo, nLinea, clave);
}

// Hands a value text to pending field k of L, which is removed. A text that cannot be converted
// reports the field and raises ExcepcionResolverCampoValor.
void TArchiTexto::asignarValor(TListCamposParaLeer& L, size_t k, const std::string& clave, const std::string& valor) {
  // The field leaves the list before its setter runs, so it is gone whether the conversion
  // succeeds or throws. Position k must not be used after the erase.
  TCampoPendiente c = std::move(L.pendientes[k]);
  L.pendientes.erase(L.pendientes.begin() + static_cast<std::ptrdiff_t>(k));
  try {
    c.alTexto(valor);
    lineaDelValor = nLinea;
  } catch (const std::exception& e) {
    const std::string msg = "ResolverCampoValor(" + clave + "," + valor + ") " + e.what();
    // Kept in structured form besides the warning, so that the caller can list the values that
    // were not converted.
    valoresNoConvertidos.push_back(TValorNoConvertido{archivo, nLinea, clave, valor, e.what()});
    reportar(valoresNoConvertidos.back().Texto());
    TListCamposParaLeer uno;
    uno.pendientes.push_back(std::move(c));
    cerrarPendientes(uno, nLinea);
    throw ExcepcionResolverCampoValor(msg);
  }
  *c.hallado = true;
  // emplace does not overwrite, so the line of the first value used for the key is the one
  // remembered.
  L.lineasLeidas.emplace(minusculas(clave), lineaDelValor);
}

void TArchiTexto::resolverCampoValor(TListCamposParaLeer& L, const std::string& clave, const std::string& valor) {
  for (size_t k = 0; k < L.pendientes.size(); ++k)
    if (igualesSinCaso(L.pendientes[k].nombre, clave)) {
      asignarValor(L, k, clave, valor);
      return;
    }
  // Not asked for yet: kept for a later request of this block.
  L.sueltos.push_back(TValorSuelto{clave, valor, nLinea});
}

int TArchiTexto::procesarLinea(TListCamposParaLeer& L, const std::string& linea, std::string& clase) {
  // Returns 0 when the line was consumed, 1 when it closed the block and 2 when it opens an
  // object, whose class is left in clase. The closing test comes before the continuation test, so
  // a line starting with "<-" closes the block even in the middle of an unfinished value.
  if (empiezaCon(linea, "<-")) {
    if (!L.claseEsperada.empty() && nombreDeCierre(linea) != L.claseEsperada)
      throw EErrorDeLectura("Error, cierre de objeto : " + linea + " Se esperaba: <-" + L.claseEsperada +
                                ">, en línea: " + std::to_string(nLinea),
                            archivo, nLinea, L.claveBloque);
    L.continuando = false;
    // Whatever is still requested cannot appear after the closing line, so it is reported now.
    cerrarPendientes(L, nLinea);
    L.cerrado = true;
    L.lineaCierre = nLinea;
    return 1;
  }
  if (L.continuando) {
    // Lines are joined with one space: "k= 1 +" followed by "2;" gives "1 + 2".
    L.valor += " ";
    L.valor += linea;
    if (!L.valor.empty() && L.valor.back() == ';') {
      L.valor.pop_back();
      L.continuando = false;
      resolverCampoValor(L, L.clave, L.valor);
    }
    return 0;
  }
  // The first '=' separates key and value, so the value may contain others. Outside an unfinished
  // value, a line without '=' is skipped, blank ones included.
  const size_t p = linea.find('=');
  if (p == std::string::npos) return 0;
  L.clave = Trim(std::string_view(linea).substr(0, p));
  std::string valor = Trim(std::string_view(linea).substr(p + 1));
  if (valor.empty()) {
    L.continuando = true;
    L.valor.clear();
    return 0;
  }
  if (empiezaCon(valor, "<+")) {
    // "<+TFoo>" leaves "TFoo>" here; the '>' must be the last character and is then removed.
    std::string resto = valor.substr(2);
    if (resto.empty() || resto.back() != '>')
      throw std::runtime_error("Error, falta el > de cierre en fin de clase : " + resto);
    resto.pop_back();
    clase = resto;
    return 2;
  }
  if (valor.back() == ';') {
    valor.pop_back();
    resolverCampoValor(L, L.clave, valor);
    return 0;
  }
  L.continuando = true;
  L.valor = valor;
  return 0;
}

// After a value that could not be converted: the next non-blank line closes the block when it is
// its closing line, and is dropped otherwise.
void TArchiTexto::buscarCierreTrasError(TListCamposParaLeer& L, int& r) {
  r = 0;
  // The failed value is finished; without this the next line would be appended to it.
  L.continuando = false;
  while (!finDeArchivo()) {
    const std::string l = leerLinea();
    if (l.empty()) continue;
    if (empiezaCon(l, "<-") && nombreDeCierre(l) == L.claseEsperada) {
      cerrarPendientes(L, nLinea);
      L.cerrado = true;
      L.lineaCierre = nLinea;
      // Tells the loop in leerHastaResolver that the block is over.
      r = 1;
    }
    return;
  }
}

// A failure leaving block L carries its line, and the outermost block's also names the file;
// false when the message already has both.
bool TArchiTexto::completarMensajeDeError(const TListCamposParaLeer& L, std::string& m) const {
  // The message is inspected so that the line is added only once while the error climbs through
  // the enclosing blocks.
  const bool sinLinea = m.find("kLinea:") == std::string::npos;
  const bool sinArchivo = !pila_.empty() && &L == pila_.front().get() && m.find(archivo) == std::string::npos;
  if (sinLinea) m = "kLinea:(" + std::to_string(nLinea) + ") " + m;
  if (sinArchivo) m += " (archivo: " + archivo + ")";
  return sinLinea || sinArchivo;
}

void TArchiTexto::leerHastaResolver() {
  // The reference stays valid while nested blocks are pushed and popped, because the stack holds
  // pointers and not the blocks themselves.
  TListCamposParaLeer& L = *pila_.back();
  try {
    int r = 0;
    // Reads only as far as needed: until the request is satisfied, the block closes or the file
    // ends. Other keys met on the way are kept for later requests.
    while (r != 1 && !L.pendientes.empty() && !finDeArchivo()) {
      std::string clase;
      try {
        r = procesarLinea(L, leerLinea(), clase);
      } catch (const ExcepcionResolverCampoValor&) {
        // A value that cannot be converted is not fatal: asignarValor has already reported it and
        // the request simply ends without being found.
        buscarCierreTrasError(L, r);
        continue;
      }
      if (r == 2) {
        // Consumes the nested object up to its closing line and may satisfy the pending request
        // through entregarCosa.
        leerBloque(clase);
        r = 0;
      }
    }
  } catch (const EErrorDeLectura& e) {
    std::string m = e.what();
    if (!completarMensajeDeError(L, m)) throw;
    // The message is completed, but the place stays that of the original error, which may be in a
    // deeper block.
    throw EErrorDeLectura(m, e.archivo, e.linea, e.clave);
  } catch (const std::exception& e) {
    std::string m = e.what();
    completarMensajeDeError(L, m);
    // The last key read is blamed; if no key has been read yet, the one being requested.
    const std::string clave = !L.clave.empty() || L.pendientes.empty() ? L.clave : L.pendientes.front().nombre;
    lanzarErrorDeLectura(m, clave);
  }
}

// A nested block opens with class `clase`: its object is built by the registry, reads its own keys
// and is handed to the field of the enclosing block that asked for it.
void TArchiTexto::leerBloque(const std::string& clase) {
  // Stack depth and catalogue size on entry are the state that both error paths below return to.
  const size_t profundidad = pila_.size();
  const size_t nCatalogo = tamCatalogo();
  if (profundidad > kMaxAnidamiento)
    throw std::runtime_error("TArchiTexto: demasiados objetos anidados (más de " + std::to_string(kMaxAnidamiento) +
                             ") en el archivo " + archivo);
  {
    auto nuevo = std::make_unique<TListCamposParaLeer>();
    nuevo->claseEsperada = clase;
    // The enclosing block's last key is the one whose value opened this object; it is copied
    // because finalObjeto needs it for the delivery.
    nuevo->claveBloque = pila_.back()->clave;
    pila_.push_back(std::move(nuevo));
  }
  try {
    TListCamposParaLeer& Lp = *pila_.back();
    std::string causa;
    TLugarDeCausa lugar{nLinea, Lp.claveBloque};
    try {
      // The object makes its requests on this same reader, and they are answered from the block
      // just pushed. Objects inside it come back here recursively.
      Lp.xCosa = ReadCosaFromText(*this, clase);
    } catch (const std::exception& e) {
      // The block is dropped: skip to its closing line; the enclosing field then fails.
      causa = e.what();
      // An error that knows its line keeps it, so the enclosing fields point to the first failure
      // and not to where the skipping ended.
      if (const auto* el = dynamic_cast<const EErrorDeLectura*>(&e); el != nullptr && el->linea > 0)
        lugar = TLugarDeCausa{el->linea, el->clave};
      else
        lugar = TLugarDeCausa{nLinea, Lp.claveBloque};
      if (causa.find("kLinea:") == std::string::npos) causa = "kLinea:(" + std::to_string(nLinea) + ") " + causa;
      while (pila_.size() > profundidad + 1) pila_.pop_back();
      // The loose keys go too: finalObjeto would otherwise complain about unclaimed objects and
      // hide the real cause.
      Lp.pendientes.clear();
      Lp.sueltos.clear();
      Lp.cosasSueltas.clear();
      Lp.xCosa.reset();
      // The dropped object's references hold addresses inside it, so they must leave the catalogue
      // together with it.
      truncarCatalogo(nCatalogo);
      const std::string cierre = "<-" + clase + ">;";
      while (!finDeArchivo())
        if (leerLinea() == cierre) break;
      Lp.cerrado = true;
    }
    // The rest of the block, up to its closing line.
    while (!Lp.cerrado) {
      std::string c2;
      const int r = procesarLinea(Lp, leerLinea(), c2);
      if (r == 2) leerBloque(c2);
    }
    finalObjeto(causa, lugar);
  } catch (...) {
    while (pila_.size() > profundidad) pila_.pop_back();
    truncarCatalogo(nCatalogo);
    throw;
  }
}

void TArchiTexto::finalObjeto(const std::string& causa, const TLugarDeCausa& lugar) {
  std::unique_ptr<TListCamposParaLeer> Lp = std::move(pila_.back());
  // Popped before the delivery, so that the top of the stack is the enclosing block that receives
  // the object.
  pila_.pop_back();
  cerrarPendientes(*Lp, -1);
  avisarClavesRepetidas(*Lp);
  std::unique_ptr<TCosa> obj = std::move(Lp->xCosa);
  // Unclaimed text values are tolerated, but an unclaimed object means that the class did not ask
  // for a field that has one, and the load must not lose it silently.
  if (!Lp->cosasSueltas.empty())
    throw std::runtime_error("Aparentemente el objeto: " + Lp->claseEsperada +
                             " no tienen definido el campo: " + minusculas(Lp->cosasSueltas.front().clave));
  if (!obj) {
    std::string m = "kLinea:(" + std::to_string(nLinea) + ") " + kFinalObjetoNil;
    if (!causa.empty()) m += kCausa + causaRaiz(causa);
    // The fields name where the first error behind the dropped block happened.
    throw EErrorDeLectura(m, archivo, lugar.linea, lugar.clave);
  }
  entregarCosa(*pila_.back(), Lp->claveBloque, Lp->claseEsperada, std::move(obj));
}

// A line no request of the block took, whose key the block already read: the first one stays.
void TArchiTexto::avisarClavesRepetidas(const TListCamposParaLeer& L) {
  if (L.sueltos.empty()) return;
  for (size_t k = 0; k < L.sueltos.items.size(); ++k) {
    if (L.sueltos.tomado[k]) continue;
    const TValorSuelto& s = L.sueltos.items[k];
    const auto it = L.lineasLeidas.find(minusculas(s.clave));
    // The block never read this key, so it is an unknown key and not a repeated one; no warning is
    // given.
    if (it == L.lineasLeidas.end()) continue;
    reportar("Aviso: la clave " + s.clave + " está dos veces en el objeto " + L.claseEsperada + " del archivo " +
             archivo + " (líneas " + std::to_string(it->second) + " y " + std::to_string(s.linea) +
             "): se usa la línea " + std::to_string(it->second) + " y se descarta la " + std::to_string(s.linea) + ".");
  }
}

void TArchiTexto::entregarCosa(TListCamposParaLeer& P, const std::string& clave, const std::string& clase,
                               std::unique_ptr<TCosa> obj) {
  for (size_t k = 0; k < P.pendientes.size(); ++k) {
    if (!igualesSinCaso(P.pendientes[k].nombre, clave)) continue;
    // An object met for a text or number field is an error, since only kCosa fields have a setter
    // for objects.
    if (P.pendientes[k].tipo != kCosa)
      throw std::runtime_error("El campo: " + clave + " del objeto: " + P.claseEsperada + " espera un valor de tipo " +
                               nombreTipo(P.pendientes[k].tipo) + " y se encontró el objeto <+" + clase + "> (archivo: " +
                               archivo + ")");
    // Taken out of the list before alCosa, which may throw when the object's class is not the
    // expected one.
    TCampoPendiente c = std::move(P.pendientes[k]);
    P.pendientes.erase(P.pendientes.begin() + static_cast<std::ptrdiff_t>(k));
    c.alCosa(std::move(obj));
    *c.hallado = true;
    return;
  }
  // Only the outermost block remains, and there objects must be requested in file order. Inside an
  // object, one that comes early waits in cosasSueltas.
  if (pila_.size() == 1)
    throw std::runtime_error("Aparentemente el objeto: " + P.claseEsperada + " no tienen definido el campo: " +
                             minusculas(clave));
  P.cosasSueltas.push_back(TCosaSuelta{clave, clase, std::move(obj)});
}

bool TArchiTexto::pedir(const std::string& clave, int tipo, TAlTexto alTexto, TAlCosa alCosa) {
  if (!entrada_) throw std::logic_error("TArchiTexto: el archivo no está abierto para leer");
  if (pila_.empty()) throw std::runtime_error("Error, no hay un Objeto activo para lectura ");
  TListCamposParaLeer& L = *pila_.back();
  bool hallado = false;

  // A key met earlier in this block while another one was requested.
  if (auto suelta = L.cosasSueltas.tomar(clave)) {
    TCosaSuelta s = std::move(*suelta);
    if (tipo != kCosa)
      throw std::runtime_error("El campo: " + clave + " del objeto: " + L.claseEsperada + " espera un valor de tipo " +
                               nombreTipo(tipo) + " y se encontró el objeto <+" + s.clase + "> (archivo: " + archivo + ")");
    alCosa(std::move(s.cosa));
    return true;
  }
  if (auto suelto = L.sueltos.tomar(clave)) {
    TValorSuelto s = std::move(*suelto);
    L.pendientes.push_back(TCampoPendiente{clave, tipo, std::move(alTexto), std::move(alCosa), &hallado});
    const int32_t actual = nLinea;
    // The value is processed as if the reader were still on its line, so that errors and
    // LineaDeClave name the place where it stands; the current line is restored afterwards.
    nLinea = s.linea;
    // asignarValor has already reported the failure, so the request just returns false.
    try {
      asignarValor(L, L.pendientes.size() - 1, clave, s.valor);
    } catch (const ExcepcionResolverCampoValor&) {
    }
    nLinea = actual;
    return hallado;
  }
  if (L.cerrado) {
    // The block is over: the key is missing from it.
    TListCamposParaLeer uno;
    uno.pendientes.push_back(TCampoPendiente{clave, tipo, {}, {}, nullptr});
    // Reports the key against the closing line of the block; the caller's variable is not touched.
    cerrarPendientes(uno, L.lineaCierre);
    return false;
  }

  L.pendientes.push_back(TCampoPendiente{clave, tipo, std::move(alTexto), std::move(alCosa), &hallado});
  // The request ends here whatever happens: what it left pending is reported and dropped.
  struct TQuitar {
    TArchiTexto* f;
    TListCamposParaLeer* L;
    bool* h;
    // Stays false while an exception unwinds, so the error is not accompanied by a misleading "not
    // found" warning.
    bool informar = false;
    ~TQuitar() {
      // Searched by the address of hallado and not by position, because the list may have changed
      // while reading. A request already satisfied is no longer there, and nothing happens.
      for (size_t k = 0; k < L->pendientes.size(); ++k)
        if (L->pendientes[k].hallado == h) {
          TListCamposParaLeer uno;
          uno.pendientes.push_back(std::move(L->pendientes[k]));
          L->pendientes.erase(L->pendientes.begin() + static_cast<std::ptrdiff_t>(k));
          if (informar) f->cerrarPendientes(uno, -1);
          uno.pendientes.clear();
          return;
        }
    }
  } quitar{this, &L, &hallado};
  leerHastaResolver();
  quitar.informar = true;
  return hallado;
}

// ---------------------------------------------------------------------------------------------
// Read operations
// ---------------------------------------------------------------------------------------------

bool TArchiTexto::ReadNReal(const std::string& clave, double& x) {
  // The assignment happens only after a successful conversion, so a missing or invalid value
  // leaves x as the caller set it and false is returned.
  return pedir(clave, kNReal, [&x](const std::string& v) { x = realDeTexto(v); }, {});
}

bool TArchiTexto::ReadString(const std::string& clave, std::string& s) {
  return pedir(clave, kString, [&s](const std::string& v) { s = v; }, {});
}

bool TArchiTexto::ReadArchRef(const std::string& clave, std::unique_ptr<TArchiRef>& ref) {
  return pedir(
      clave, kArchRef, [this, &ref](const std::string& v) { ref = std::make_unique<TArchiRef>(ResolverEnCarpeta(carpetaBase, v)); },
      {});
}

bool TArchiTexto::ReadInteger(const std::string& clave, int32_t& n) {
  return pedir(clave, kEntero, [&n](const std::string& v) { n = StrToIntDecimal(Trim(v)); }, {});
}

bool TArchiTexto::ReadFecha(const std::string& clave, std::unique_ptr<TFecha>& fecha) {
  return pedir(
      clave, kFecha, [this, &fecha](const std::string& v) { fecha = FechaDeTextoArchivo(v, fechaAntigua); }, {});
}

bool TArchiTexto::ReadCosa(const std::string& clave, std::unique_ptr<TCosa>& cosa) {
  // A null check function means that an object of any class is accepted.
  return leerCosaTipada(clave, cosa, typeid(TCosa), nullptr);
}

bool TArchiTexto::leerCosaTipada(const std::string& clave, std::unique_ptr<TCosa>& destino, const std::type_info& tipo,
                                 bool (*esDelTipo)(const TCosa&)) {
  (void)tipo;
  return pedir(
      clave, kCosa, [&destino](const std::string&) { destino.reset(); },
      [&destino, &clave, esDelTipo](std::unique_ptr<TCosa>&& o) {
        // Checked before the assignment, so an object of the wrong class is destroyed and the
        // destination keeps what it had.
        if (o && esDelTipo != nullptr && !esDelTipo(*o))
          throw std::runtime_error("El objeto de clase " + o->NombreClase() +
                                   " no es de la clase que espera el campo: " + clave);
        destino = std::move(o);
      });
}

bool TArchiTexto::leerReferencia(const std::string& clave, void* direccion, TAsignadorRef asignar, TCosa* referente) {
  return pedir(
      clave, kCosaRef,
      [=, this](const std::string& v) {
        std::string clase, nombre;
        ReadRefToCosa(v, clase, nombre);
        // The pointer is null until the catalogue resolves it, because the object named may appear
        // later in the file. The address must therefore stay valid until then.
        asignar(direccion, nullptr);
        if (clase != "?") registrarReferencia(referente, clase, nombre, direccion, asignar, clave);
      },
      {});
}

std::unique_ptr<TCosa> TArchiTexto::ReadCosaFromText(TArchiTexto& f, const std::string& clase) {
  const TFichaClase& ficha = getClaseOf(clase);
  std::unique_ptr<TCosa> c = ficha.crear();
  // Reads from the block on top of the stack, so leerBloque has to push the block before calling
  // this function.
  c->Create_ReadFromText(f);
  // The installed substitutions (the remote store puts a stored object in its record's place).
  for (TSustitucionAlLeer sustituir : SustitucionesAlLeer()) c = sustituir(std::move(c), f);
  return c;
}
