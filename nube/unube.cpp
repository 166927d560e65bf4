/*
 * Fetches the text of stored objects by number and version, first from a folder of local files and
 * otherwise over HTTP, and puts the parsed object where a reference record was read. Control runs
 * from CosaEnLugarDeRecNubeseable to ObtenerTextoCosaNube, which tries LeerCosaDeCache and then
 * LeerCosaDeLaNube; the latter builds a TResultadoQuery, which posts through ros and lays the
 * reply out as records. Text that parses is handed to GuardarCosaEnCache for the next read. The
 * connection and the cache files are shared by the whole process, each behind its own mutex, while
 * the nesting depth is kept per thread. unube_Inicializar has to run before reading, or reference
 * records are not replaced.
 */
#include "nube/unube.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "model/uCarpetasDeTrabajo.h"
#include "model/uarchivoseguro.h"
#include "model/uauxiliares.h"
#include "model/uconsola.h"
#include "model/usellos.h"

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Connection
// ---------------------------------------------------------------------------------------------

namespace {

std::string entorno(const char* nombre) {
  const char* v = std::getenv(nombre);
  return v != nullptr ? std::string(v) : std::string();
}

// A static inside the function is built on the first call, in a thread-safe way, so the mutex also
// works for code that runs during static initialisation.
std::mutex& mutexConexion() {
  static std::mutex m;
  return m;
}

// Null until ConfigurarNube or the first ConexionNube fills it; callers hold mutexConexion. The
// settings behind the pointer are const, so a change swaps the pointer and never alters an object
// another thread is using.
std::shared_ptr<const TConexionNube>& conexionGlobal() {
  static std::shared_ptr<const TConexionNube> c;
  return c;
}

}  // namespace

// rutaScript and pausaReintentoMs have no variable and keep their defaults, so the URL variables
// must give the whole endpoint.
TConfigNube TConfigNube::DesdeEntorno() {
  TConfigNube c;
  c.servidor = entorno("TARVEX_NUBE_URL");
  c.servidorAlternativo = entorno("TARVEX_NUBE_URL_ALT");
  c.usuario = entorno("TARVEX_NUBE_USUARIO");
  c.clave = entorno("TARVEX_NUBE_CLAVE");
  c.proxyUsuario = entorno("TARVEX_NUBE_PROXY_USUARIO");
  c.proxyClave = entorno("TARVEX_NUBE_PROXY_CLAVE");
  c.carpetaCache = entorno("TARVEX_NUBE_CACHE");
  const std::string proxy = entorno("TARVEX_NUBE_PROXY");
  // The whole value is the host until a usable port is found: "proxy:abc" stays as it is and
  // proxyPuerto keeps its default.
  c.proxyHost = proxy;
  // host:port (an IPv6 literal keeps its brackets)
  const size_t p = proxy.rfind(':');
  // A "]" after the last colon means that the colon belongs to an IPv6 literal. "[::1]" is
  // therefore kept whole, while "[::1]:3128" splits into "[::1]" and 3128.
  if (p != std::string::npos && p + 1 < proxy.size() && proxy.find(']', p) == std::string::npos) {
    int32_t puerto = 0;
    if (TryStrToIntDecimal(std::string_view(proxy).substr(p + 1), puerto) && puerto > 0 && puerto < 65536) {
      c.proxyHost = proxy.substr(0, p);
      c.proxyPuerto = puerto;
    }
  }
  return c;
}

// Gives an empty string when neither server is set. A scheme that is present is left alone, even
// http; ros decides whether the URL is admitted.
std::string TConexionNube::URL() const {
  std::string s = !cfg_.servidor.empty() ? cfg_.servidor : cfg_.servidorAlternativo;
  if (s.empty()) return {};
  if (s.find("://") == std::string::npos) s = "https://" + s;
  const std::string& r = cfg_.rutaScript;
  if (!r.empty()) {
    const bool barraS = s.back() == '/', barraR = r.front() == '/';
    if (barraS && barraR)
      s.pop_back();
    else if (!barraS && !barraR)
      s += '/';
    s += r;
  }
  return s;
}

std::string TConexionNube::CarpetaCache() const {
  return !cfg_.carpetaCache.empty() ? cfg_.carpetaCache : CarpetaRaizDeTrabajo() + "cache_nube";
}

// Returns only the THttpOpciones base part of the settings, as a copy, so the server, path and
// cache fields do not travel to the HTTP layer.
THttpOpciones TConexionNube::OpcionesHttp() const { return cfg_; }

void ConfigurarNube(const TConfigNube& cfg) {
  // Built before the lock is taken, so the settings are copied without holding up other threads.
  auto c = std::make_shared<const TConexionNube>(cfg);
  std::lock_guard<std::mutex> l(mutexConexion());
  conexionGlobal() = std::move(c);
}

std::shared_ptr<const TConexionNube> ConexionNube() {
  std::lock_guard<std::mutex> l(mutexConexion());
  auto& c = conexionGlobal();
  // Done under the lock, so two threads making the first call share one connection. The
  // environment is read just this once; later changes to it have no effect unless ConfigurarNube
  // is called.
  if (!c) c = std::make_shared<const TConexionNube>(TConfigNube::DesdeEntorno());
  return c;
}

// ---------------------------------------------------------------------------------------------
// Result codes
// ---------------------------------------------------------------------------------------------

std::string ErrCodNubeToString(int32_t cod) {
  switch (cod) {
    case kNubeOk: return "";
    case kNubeFallaConexion: return "Falló conexión a la url_nube";
    case kNubeNoEnLaNube: return "Cosa no encontrada en la nube";
    case kNubeNoEnCache: return "Cosa no encontrada en el cache";
    case kNubeNoEnNingunLado: return "Cosa no encontrada ni en la nube, ni en cache";
    case kNubeNoAutenticado: return "Usuario no autenticado";
    case kNubeCredencialesInvalidas: return "Usuario o clave no validos";
    default: return "ErrCod: " + std::to_string(cod) + " DESCONOCIDO!.";
  }
}

// ---------------------------------------------------------------------------------------------
// URL encoding
// ---------------------------------------------------------------------------------------------

std::string URLEncodeNube(const std::string& s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string r;
  // Worst case: every byte becomes three characters.
  r.reserve(s.size() * 3);
  for (char ch : s) {
    // char may be signed; without the cast a byte such as 0xC3 would be negative and give a wrong
    // index into kHex.
    const auto b = static_cast<unsigned char>(ch);
    const bool copia = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '-' ||
                       b == '.' || b == '_';
    if (copia) {
      r += ch;
    } else {
      // High half first: "=" is 61, 61 >> 4 is 3 and 61 & 15 is 13, which gives "%3D".
      r += '%';
      r += kHex[b >> 4];
      r += kHex[b & 15];
    }
  }
  return r;
}

std::string URLDecodeNube(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (size_t k = 0; k < s.size(); ++k) {
    if (s[k] != '%') {
      r += s[k];
      continue;
    }
    // k + 2 is the last index needed. In "%4" it is 2 with size 2, so decoding stops; in "%41" it
    // is 2 with size 3 and goes on.
    if (k + 2 >= s.size()) return {};  // fewer than two characters follow
    const int a = valorHex(s[k + 1]), b = valorHex(s[k + 2]);
    if (a < 0 || b < 0) return {};
    // "%41" gives 4 * 16 + 1 = 65, the byte "A".
    r += static_cast<char>(a * 16 + b);
    // Skips the two digits; the loop's own ++k skips the "%".
    k += 2;
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------------------------

TDAofString PartirLineas(const std::string& texto) {
  // Empty lines in the middle are kept: "a\r\nb\n\nc" gives "a", "b", "" and "c".
  TDAofString res;
  std::string l;
  for (size_t k = 0; k < texto.size(); ++k) {
    const char c = texto[k];
    if (c == '\r' || c == '\n') {
      res.push_back(std::move(l));
      // A moved-from string has no guaranteed content, so it is emptied before the next line is
      // gathered.
      l.clear();
      // CR LF counts as one break; otherwise the LF would add an empty line.
      if (c == '\r' && k + 1 < texto.size() && texto[k + 1] == '\n') ++k;
    } else {
      l += c;
    }
  }
  if (!l.empty()) res.push_back(std::move(l));
  return res;
}

// Splitting the result with PartirLineas gives the same lines back, so the pair brings a text with
// mixed line ends to one form.
std::string UnirLineasCR(const TDAofString& lineas) {
  std::string r;
  for (const auto& l : lineas) {
    r += l;
    r += '\r';
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// Query protocol
// ---------------------------------------------------------------------------------------------

TDAofString ros(const TConexionNube* c, const std::string& servicio, const std::string& datos, int32_t maxReintentos) {
  // A plain runtime_error without a result code, raised before anything is sent.
  if (c == nullptr || !c->autenticado()) throw std::runtime_error("Fallo de autenticación!!");
  const std::string url = c->URL();
  if (!UrlHttpAdmitida(url))
    throw ConsultaSQLException("TResultadoQuery.ros: la url_nube no es admitida (se requiere https)",
                               kNubeFallaConexion);
  std::string cuerpo = "xo=" + servicio;
  if (!datos.empty()) cuerpo += "&" + datos;
  // Both markers carry the service name and are compared with whole lines, so "+inicio_query"
  // inside a longer line does not count.
  const std::string inicio = "+inicio_" + servicio;
  const std::string fin = "+fin_" + servicio;
  const THttpOpciones op = c->OpcionesHttp();

  for (int32_t intento = 0;; ) {
    const THttpRespuesta h = HttpPostForm(url, cuerpo, op);
    // Looked at before the marker, since posting the same credentials again would only use up
    // retries. Other statuses are not examined: the start marker decides whether the reply is
    // usable.
    if (h.ok && (h.status == 401 || h.status == 403))
      throw ConsultaSQLException("TResultadoQuery.ros: " + ErrCodNubeToString(kNubeCredencialesInvalidas),
                                 kNubeCredencialesInvalidas);
    TDAofString lineas = PartirLineas(h.cuerpo);
    const auto itInicio = std::find(lineas.begin(), lineas.end(), inicio);
    if (itInicio == lineas.end()) {
      // intento counts repeats, not posts: with 0 there is a single post, with 2 at most three. A
      // post that failed and brought no marker is treated the same way.
      if (intento >= maxReintentos)
        throw ConsultaSQLException("TResultadoQuery.ros: error, no se recibió " + inicio);
      ++intento;
      ConsolaEscribirLinea("reintentando: " + std::to_string(intento));
      if (c->config().pausaReintentoMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(c->config().pausaReintentoMs));
      continue;
    }
    // Drops the marker and whatever came before it.
    lineas.erase(lineas.begin(), itInicio + 1);
    // Nothing after the marker is not an error here; Llenar turns the empty list into an empty
    // data set.
    if (lineas.empty()) return lineas;
    // The lines after "+error" form the message, up to and including the end marker when it is
    // there.
    if (lineas.front() == "+error") {
      std::string msg;
      for (size_t k = 1; k < lineas.size(); ++k) {
        msg += lineas[k];
        msg += "\r\n";
        if (lineas[k] == fin) break;
      }
      throw ConsultaSQLException("TResultadoQuery.ros: " + msg);
    }
    // The status line goes, whatever its text; only "+error" is told apart.
    lineas.erase(lineas.begin());
    // Without an end marker find gives end() and nothing is cut. For queries, Llenar then compares
    // the number of lines with the announced counts.
    const auto itFin = std::find(lineas.begin(), lineas.end(), fin);
    lineas.erase(itFin, lineas.end());
    return lineas;
  }
}

TConsultaNube TConsultaNube::CosaNube(int32_t nid, int32_t nid_version) {
  if (nid < 0 || nid_version < 0)
    throw std::invalid_argument("TConsultaNube: identificador o versión no válidos: " + std::to_string(nid) + ", " +
                                std::to_string(nid_version));
  return TConsultaNube("SELECT * FROM nube_tarvex WHERE nid=" + std::to_string(nid) +
                       " AND nid_version=" + std::to_string(nid_version));
}

// ---------------------------------------------------------------------------------------------
// Generic data set
// ---------------------------------------------------------------------------------------------

const std::string& TDataRecord::GetByNameAsString(const std::string& nombre) const {
  // Field names are held once in the data set and a record holds only values by position, so the
  // name is turned into an index there.
  return GetValor(dataSet_->FieldIndex(nombre));
}

std::string TDataRecord::AsText() const {
  std::string r;
  for (const auto& v : valores_) {
    r += v;
    r += ", ";
  }
  return r;
}

int32_t TFieldListEmulator::Count() const { return ds_->nFields; }

const std::string& TFieldListEmulator::FieldByName(const std::string& nombre) const {
  const int32_t k = ds_->FieldIndex(nombre);
  const TDataRecord* r = ds_->Actual();
  // With the cursor at -1 the first record is read without moving the cursor. Past the last record
  // there is no such fallback and the call raises.
  if (r == nullptr && ds_->cursor < 0 && !ds_->records.empty()) r = ds_->records.front().get();
  if (r == nullptr) throw std::out_of_range("TFieldListEmulator: no hay registro actual");
  return r->GetValor(k);
}

TDataSetGenerico::TDataSetGenerico(int32_t nRecords_, int32_t nFields_) { Redimensionar(nRecords_, nFields_); }

// Frees the old records, so pointers got earlier from First, Next or Actual stop being valid.
// Negative counts become 0, and the cursor returns to before the first record.
void TDataSetGenerico::Redimensionar(int32_t nRecords_, int32_t nFields_) {
  nRecords = std::max(nRecords_, 0);
  nFields = std::max(nFields_, 0);
  cursor = -1;
  descripciones.assign(static_cast<size_t>(nFields), TDescripcionDeCampo{});
  records.clear();
  records.reserve(static_cast<size_t>(nRecords));
  for (int32_t k = 0; k < nRecords; ++k) records.push_back(std::make_unique<TDataRecord>(this, nFields));
}

TDataRecord* TDataSetGenerico::Actual() const {
  return cursor >= 0 && cursor < nRecords ? records[static_cast<size_t>(cursor)].get() : nullptr;
}

TDataRecord* TDataSetGenerico::First() {
  cursor = 0;
  return Actual();
}

TDataRecord* TDataSetGenerico::Next() {
  // From -1 this lands on the first record, like First. With two records the cursor goes 0, 1, 2
  // and then stays at 2, where Actual gives null.
  cursor = std::min(cursor + 1, nRecords);
  return Actual();
}

bool TDataSetGenerico::Eof() {
  // Lets a loop begin with Eof without calling First. In an empty set the cursor becomes 0, which
  // already equals nRecords, so the result is true.
  if (cursor == -1) First();
  return cursor >= nRecords;
}

// Only the searched name is lowered here, because Llenar stored the field names in lower case. If
// two fields share a name, the first one is found.
int32_t TDataSetGenerico::FieldIndex(const std::string& nombre) const {
  const std::string n = minusculas(nombre);
  for (size_t k = 0; k < descripciones.size(); ++k)
    if (descripciones[k].nombre == n) return static_cast<int32_t>(k);
  throw std::runtime_error(" No se encuentra el campo: " + nombre);
}

TResultadoQuery::TResultadoQuery(const TConexionNube* c, const TConsultaNube& q) : TDataSetGenerico(0, 0) {
  // The SQL is encoded because its spaces and "=" would otherwise mix with the syntax of the form
  // body.
  Llenar(ros(c, "query", "sql=" + URLEncodeNube(q.sql()), 0));
}

TResultadoQuery::TResultadoQuery(const TDAofString& lineas) : TDataSetGenerico(0, 0) { Llenar(lineas); }

// Expected order: record count, field count, all field descriptions, all field names, then the
// values record by record. One record of two fields takes 2 + 2 * 2 + 1 * 2 = 8 lines.
void TResultadoQuery::Llenar(const TDAofString& lineas) {
  if (lineas.empty()) {
    Redimensionar(0, 0);
    return;
  }
  if (lineas.size() < 2) throw ConsultaSQLException("TResultadoQuery: respuesta incompleta");
  const int32_t nr = StrToIntDecimal(Trim(lineas[0]));
  const int32_t nf = StrToIntDecimal(Trim(lineas[1]));
  if (nr < 0 || nf < 0) throw ConsultaSQLException("TResultadoQuery: cantidades no válidas en la respuesta");
  // Checked before anything is allocated: counts come from the reply.
  const int64_t necesarias = 2 + 2 * int64_t{nf} + int64_t{nr} * int64_t{nf};
  // The product of two int32_t counts fits in 64 bits, so huge counts cannot wrap round and pass
  // this test. Surplus lines are tolerated and ignored.
  if (static_cast<int64_t>(lineas.size()) < necesarias)
    throw ConsultaSQLException("TResultadoQuery: respuesta incompleta, se esperaban " + std::to_string(necesarias) +
                               " líneas y llegaron " + std::to_string(lineas.size()));
  Redimensionar(nr, nf);
  size_t i = 2;
  for (int32_t k = 0; k < nf; ++k) descripciones[static_cast<size_t>(k)].descripcion = lineas[i++];
  for (int32_t k = 0; k < nf; ++k) descripciones[static_cast<size_t>(k)].nombre = minusculas(lineas[i++]);
  // Only the values are URL-encoded. That lets a value contain line breaks, as %0D or %0A, and
  // still take one line of the reply.
  for (int32_t r = 0; r < nr; ++r)
    for (int32_t k = 0; k < nf; ++k) records[static_cast<size_t>(r)]->SetValor(k, URLDecodeNube(lineas[i++]));
}

// ---------------------------------------------------------------------------------------------
// Store operations and the cache
// ---------------------------------------------------------------------------------------------

std::string CarpetaCacheNube(const std::string& carpeta) {
  std::error_code ec;
  if (!fs::is_directory(carpeta, ec)) {
    ec.clear();
    fs::create_directory(carpeta, ec);
    // Looked at again after creating, so a folder made meanwhile by another process is accepted as
    // well.
    if (ec || !fs::is_directory(carpeta, ec)) throw std::runtime_error("Error al intentar crear la carpeta: " + carpeta);
  }
  return carpeta;
}

std::string NombreArchivoCacheNube(int32_t nid, int32_t nid_version) {
  // Asking for a name already creates the folder, so this can raise even when nothing is read or
  // written. Object 12, version 3 gives "12_v3.txt".
  std::string carpeta = CarpetaCacheNube(ConexionNube()->CarpetaCache());
  if (!carpeta.empty() && carpeta.back() != '/') carpeta += '/';
  return carpeta + std::to_string(nid) + "_v" + std::to_string(nid_version) + ".txt";
}

std::string ArchivoSelloCacheNube(const std::string& archivo) { return archivo + ".sello"; }

namespace {

// The closing line of a cache file of the earlier build: this mark and the FNV-1a 64 of what comes
// before it, in hexadecimal.
constexpr const char* kCierreAnteriorNube = "TarvexSumaNube fnv1a64= ";
constexpr const char* kMarcaSelloNube = "TarvexSelloNube 1";

// Worker copies of a case may read the same cached objects at once: the reading, setting right and
// writing of cache files is one at a time in the process.
std::mutex& mutexCacheNube() {
  static std::mutex m;
  return m;
}

void avisar(std::vector<std::string>* avisos, const std::string& t) {
  if (avisos != nullptr)
    avisos->push_back(t);
  else
    ConsolaEscribirLinea(t);
}

bool leerArchivo(const std::string& archivo, std::string& t) {
  // Binary, because size and checksum are taken over the exact bytes, line ends included.
  std::ifstream in(archivo, std::ios::binary);
  if (!in) return false;
  std::ostringstream todo;
  todo << in.rdbuf();
  t = todo.str();
  // An empty file counts as read: inserting no characters marks the string stream as failed, not
  // in.
  return !in.bad();
}

// Writes the side file of a cache file holding contenido.
void escribirSelloNube(const std::string& archivo, const std::string& contenido) {
  const std::string sello = ArchivoSelloCacheNube(archivo);
  // The checksum comes from the text in memory, not from the file just written, so a difference on
  // disk shows at the next read.
  const std::string t = TextoDeSello({kMarcaSelloNube, {{"", HuellaDeBytes(contenido)}}});
  EscribirArchivoSeguro(
      sello, [&t](std::ostream& out) { out << t; }, "GuardarCosaEnCache: no se pudo escribir " + sello);
}

// Writes a cache file and its side file (the old side file goes first).
void escribirCacheNube(const std::string& archivo, const std::string& contenido) {
  std::error_code ec;
  // If the process stops between the two writes, the file is left without a side file and is
  // accepted as it is; beside the old side file the new text would be refused. A side file that is
  // not there is no error, so ec is ignored.
  fs::remove(ArchivoSelloCacheNube(archivo), ec);
  EscribirArchivoSeguro(
      archivo, [&contenido](std::ostream& out) { out << contenido; }, "GuardarCosaEnCache: no se pudo escribir " + archivo);
  escribirSelloNube(archivo, contenido);
}

// The content of a cache file as it is laid out (the text and its line end); false when there is
// none or when it is refused (with a notice). A file without a side file is taken as it is, and one
// of the earlier build (ending in its checksum line) is checked and rewritten without that line;
// both then get their side file.
bool leerCacheNube(const std::string& archivo, std::string& contenido, std::vector<std::string>* avisos) {
  // The caller must hold mutexCacheNube, because this read may also write. contenido is set only
  // when the result is true.
  std::error_code ec;
  if (!fs::is_regular_file(archivo, ec)) return false;
  const std::string sello = ArchivoSelloCacheNube(archivo);
  const std::string refuso = "Nube: se descarta el objeto guardado en " + archivo + " y se pide a la nube: ";
  std::string t;
  if (!leerArchivo(archivo, t)) {
    avisar(avisos, refuso + "no se pudo leer");
    return false;
  }
  // When a side file exists it alone decides: if it cannot be read or parsed, the object is
  // refused, and the exception becomes a notice instead of reaching the caller.
  if (fs::exists(sello, ec)) {
    THuellaArchivo registrada;
    try {
      std::string ts;
      if (!leerArchivo(sello, ts)) throw std::runtime_error("no se pudo leer");
      registrada = LeerTextoDeSello(ts, kMarcaSelloNube, {""}).huellas[0].second;
    } catch (const std::exception& e) {
      avisar(avisos, refuso + "su archivo de verificación " + sello + " no es válido: " + e.what());
      return false;
    }
    const THuellaArchivo h = HuellaDeBytes(t);
    if (h != registrada) {
      avisar(avisos, refuso + "no coincide con su archivo de verificación " + sello + " (tiene " + TextoHuella(h) +
                         "; el archivo de verificación dice " + TextoHuella(registrada) + ")");
      return false;
    }
    contenido = std::move(t);
    return true;
  }
  const std::string marca = kCierreAnteriorNube;
  // Mark, 16 hexadecimal digits and the line end: 24 + 16 + 1 = 41 bytes. In a file of 100 bytes
  // the closing line would start at p = 59.
  const size_t largo = marca.size() + 16 + 1;
  const size_t p = t.size() >= largo ? t.size() - largo : 0;
  // The mark must also begin a line, so a text that merely has it in the middle of its last line
  // is not cut.
  const bool cierre = t.size() >= largo && t.back() == '\n' && t.compare(p, marca.size(), marca) == 0 &&
                      (p == 0 || t[p - 1] == '\n' || t[p - 1] == '\r');
  try {
    if (cierre) {
      // The digits start 17 bytes from the end, 83 in the example of 100 bytes, and cover the
      // bytes before p, here 0 to 58.
      if (t.compare(t.size() - 17, 16, Hexadecimal64(HuellaDeBytes(std::string_view(t).substr(0, p)).fnv1a64)) != 0) {
        avisar(avisos, refuso + "su línea de suma de verificación (de una versión anterior) no coincide con su contenido");
        return false;
      }
      // Cut before writing, so the new file, its side file and the returned text all agree.
      t.resize(p);
      escribirCacheNube(archivo, t);
      avisar(avisos, "Nube: el objeto guardado en " + archivo +
                         " terminaba en la línea de suma de verificación de una versión anterior: se reescribe sin ella, "
                         "con su archivo de verificación " + sello + ".");
    } else {
      escribirSelloNube(archivo, t);
      avisar(avisos, "Nube: el objeto guardado en " + archivo + " no tenía archivo de verificación: se usa como está y se "
                     "escribe " + sello + ".");
    }
  } catch (const std::exception& e) {
    // The text is sound; only its side file could not be written.
    avisar(avisos, std::string("Nube: ") + e.what());
  }
  contenido = std::move(t);
  return true;
}

}  // namespace

int32_t LeerCosaDeCache(int32_t nid, int32_t nid_version, std::string& texto, std::vector<std::string>* avisos) {
  texto.clear();
  std::string contenido;
  // Worked out before locking: it takes the connection mutex, and in this order the two mutexes
  // are not held together.
  const std::string archivo = NombreArchivoCacheNube(nid, nid_version);
  std::lock_guard<std::mutex> l(mutexCacheNube());
  if (!leerCacheNube(archivo, contenido, avisos)) return kNubeNoEnCache;
  // Brings the line ends to CR and absorbs the line end added on writing: "a\rb\r\n" gives
  // "a\rb\r".
  texto = UnirLineasCR(PartirLineas(contenido));
  return kNubeOk;
}

int32_t LeerCosaDeLaNube(int32_t nid, int32_t nid_version, std::string& texto) {
  // The temporary shared_ptr lives until the call returns, so the connection stays valid even if
  // ConfigurarNube replaces it meanwhile.
  return LeerCosaDeLaNube(ConexionNube().get(), nid, nid_version, texto);
}

int32_t LeerCosaDeLaNube(const TConexionNube* c, int32_t nid, int32_t nid_version, std::string& texto) {
  texto.clear();
  // Without an endpoint or credentials the query fails at once, with no traffic: "Fallo de
  // autenticación!!".
  const TConsultaNube q = TConsultaNube::CosaNube(nid, nid_version);
  try {
    TResultadoQuery res(c, q);
    // Eof has ruled out an empty result, so First below cannot give null.
    if (res.Eof()) return kNubeNoEnLaNube;
    texto = res.First()->GetByNameAsString("data_memo");
  } catch (const ConsultaSQLException& e) {
    // Rejected credentials are the one failure turned into a code; network, framing and
    // missing-field errors go on as exceptions.
    if (e.codigo == kNubeCredencialesInvalidas) return kNubeCredencialesInvalidas;
    throw;
  }
  return kNubeOk;
}

int32_t ObtenerTextoCosaNube(int32_t nid, int32_t nid_version, std::string& texto, std::vector<std::string>* avisos) {
  int32_t cod = LeerCosaDeCache(nid, nid_version, texto, avisos);
  // A refused cache file gives this same code, so it is fetched again. Rejected credentials pass
  // through unchanged.
  if (cod == kNubeNoEnCache) {
    cod = LeerCosaDeLaNube(nid, nid_version, texto);
    if (cod == kNubeNoEnLaNube) cod = kNubeNoEnNingunLado;
  }
  return cod;
}

// The file is read again under the lock, so the choice between keeping and replacing rests on its
// present state, not on an earlier read.
void GuardarCosaEnCache(int32_t nid, int32_t nid_version, const std::string& texto) {
  const std::string archivo = NombreArchivoCacheNube(nid, nid_version);
  std::lock_guard<std::mutex> l(mutexCacheNube());
  std::string contenido;
  std::vector<std::string> dados;  // the read before this one gave the notices of this file
  if (leerCacheNube(archivo, contenido, &dados)) return;
  // Written aside and moved into place, so that another process never reads half a file; a file
  // written meanwhile by another copy holds the same text.
  escribirCacheNube(archivo, texto + '\n');
}

// ---------------------------------------------------------------------------------------------
// Reference record
// ---------------------------------------------------------------------------------------------

namespace {
// Stored objects that hold records of other stored objects, on this thread (a record that leads
// back to itself would never end).
thread_local int32_t profundidadNube = 0;
constexpr int32_t kMaxProfundidadNube = 32;
}  // namespace

std::unique_ptr<TCosa> CosaEnLugarDeRecNubeseable(std::unique_ptr<TCosa> c, TArchiTexto& f) {
  // A null c also gives a null rec and is returned as it is.
  auto* rec = dynamic_cast<TRec_nubeseable*>(c.get());
  if (rec == nullptr) return c;
  const int32_t nb_nid = rec->nb_nid, nb_nid_version = rec->nb_nid_version;
  // Tested before counting: depths 0 to 31 pass, so 32 nested objects are allowed and the next one
  // raises.
  if (profundidadNube >= kMaxProfundidadNube)
    throw std::runtime_error("TRec_nubeseable: demasiados objetos de la nube anidados (nid " + std::to_string(nb_nid) +
                             ")");
  // Counting in a constructor and destructor lowers the depth on each way out, exceptions
  // included; otherwise a failed read would leave this thread closer to the limit.
  struct TProfundidad {
    TProfundidad() { ++profundidadNube; }
    ~TProfundidad() { --profundidadNube; }
  } profundidad;

  std::string texto;
  std::vector<std::string> avisos;
  const int32_t cod = ObtenerTextoCosaNube(nb_nid, nb_nid_version, texto, &avisos);
  // Reported before the code is tested, so a refused cache file is mentioned even when the store
  // then fails too.
  for (const std::string& a : avisos) f.Avisar(a);
  if (cod != kNubeOk) throw std::runtime_error("Error" + ErrCodNubeToString(cod));
  const TDAofString lineas = PartirLineas(texto);
  // Runs while the depth is raised, so reference records inside this text count as nested. Parsing
  // comes before caching, so a text that raises here is not written to the cache.
  std::unique_ptr<TCosa> cosa = StringListToCosa(f.catalogo, f.idHilo, lineas);
  GuardarCosaEnCache(nb_nid, nb_nid_version, UnirLineasCR(lineas));
  auto* cn = dynamic_cast<TCosaNubeseable*>(cosa.get());
  if (cn == nullptr)
    throw std::runtime_error("TRec_nubeseable: el objeto guardado (nid " + std::to_string(nb_nid) + ", versión " +
                             std::to_string(nb_nid_version) + ") es de la clase " + cosa->NombreClase() +
                             ", que no deriva de TCosaNubeseable");
  // The identity comes from the reference record and replaces whatever the parsed text set.
  cn->nb_flg_nubeseable = true;
  cn->nb_nid = nb_nid;
  cn->nb_nid_version = nb_nid_version;
  return cosa;
}

void unube_Inicializar() {
  static std::once_flag una;
  // Simultaneous first calls wait for one to finish. If it raises, the flag stays unset and a
  // later call tries again.
  std::call_once(una, [] {
    ucosanubeseable_Inicializar();
    RegistrarSustitucionAlLeer(&CosaEnLugarDeRecNubeseable);
  });
}
