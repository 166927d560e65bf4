// The remote object store: its connection settings, the query protocol over HTTP (form POST,
// "+inicio_"/"+fin_" framing, retries), the generic data set of query results, URL encoding, the
// local cache of stored objects and the reference record TRec_nubeseable that stands in a case file
// for an object kept in the store.
//
// Settings come from the caller (ConfigurarNube) or, when none was given, from the environment on
// first use:
//   TARVEX_NUBE_URL           endpoint, e.g. https://host:8443/nube/ros (no scheme: https)
//   TARVEX_NUBE_URL_ALT       endpoint used when TARVEX_NUBE_URL is empty
//   TARVEX_NUBE_USUARIO       user of the service (HTTP Basic)
//   TARVEX_NUBE_CLAVE         password of the service
//   TARVEX_NUBE_PROXY         proxy as host or host:port (empty: no proxy)
//   TARVEX_NUBE_PROXY_USUARIO, TARVEX_NUBE_PROXY_CLAVE   proxy credentials
//   TARVEX_NUBE_CACHE         cache folder (default: "cache_nube" under the working-folder root)
// Nothing has a built-in value. With no endpoint the store works from the cache alone.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/ucosa.h"
#include "model/ucosanubeseable.h"
#include "nube/uhttp.h"

// ---------------------------------------------------------------------------------------------
// Connection
// ---------------------------------------------------------------------------------------------

// The HTTP part (proxy, the service's credentials, timeouts) is what every POST is sent with.
struct TConfigNube : THttpOpciones {
  std::string servidor;             // scheme, host and port, or the whole endpoint URL
  std::string servidorAlternativo;  // used when servidor is empty
  std::string rutaScript;           // path of the service script, appended to the server
  std::string carpetaCache;  // empty: CarpetaRaizDeTrabajo() + "cache_nube"
  int32_t pausaReintentoMs = 1000;  // wait before repeating a POST

  // Reads the TARVEX_NUBE_* variables (unset variables leave the fields empty).
  static TConfigNube DesdeEntorno();
};

class TConexionNube {
 public:
  explicit TConexionNube(TConfigNube cfg) : cfg_(std::move(cfg)) {}

  const TConfigNube& config() const { return cfg_; }
  // An endpoint is configured.
  bool tieneServidor() const { return !cfg_.servidor.empty() || !cfg_.servidorAlternativo.empty(); }
  // The connection has the service's credentials.
  bool autenticado() const { return tieneServidor() && !cfg_.usuario.empty() && !cfg_.clave.empty(); }
  // Server (or the alternative one) + script path; "https://" when the server names no scheme.
  std::string URL() const;
  // The cache folder in force.
  std::string CarpetaCache() const;
  THttpOpciones OpcionesHttp() const;

 private:
  TConfigNube cfg_;
};

// Installs the process-wide connection (threads that already hold the previous one keep it).
void ConfigurarNube(const TConfigNube& cfg);
// The process-wide connection: the installed one, or the one of the environment on first use.
std::shared_ptr<const TConexionNube> ConexionNube();

// ---------------------------------------------------------------------------------------------
// Result codes
// ---------------------------------------------------------------------------------------------

inline constexpr int32_t kNubeOk = 0;
inline constexpr int32_t kNubeFallaConexion = -1;
inline constexpr int32_t kNubeNoEnLaNube = -2;
inline constexpr int32_t kNubeNoEnCache = -3;
inline constexpr int32_t kNubeNoEnNingunLado = -4;
inline constexpr int32_t kNubeNoAutenticado = -5;
inline constexpr int32_t kNubeCredencialesInvalidas = -6;

std::string ErrCodNubeToString(int32_t cod);

// ---------------------------------------------------------------------------------------------
// Query protocol
// ---------------------------------------------------------------------------------------------

class ConsultaSQLException : public std::runtime_error {
 public:
  // codigo: a result code of the table above when the failure has one (0 otherwise).
  explicit ConsultaSQLException(const std::string& msg, int32_t codigo_ = 0)
      : std::runtime_error(msg), codigo(codigo_) {}
  int32_t codigo;
};

// "-", ".", digits, letters and "_" are kept; every other byte becomes %XX (upper-case hex).
std::string URLEncodeNube(const std::string& s);
// %XX gives that byte, other characters are copied ("+" stays "+"); a "%" not followed by two
// hexadecimal digits (also when fewer than two characters follow it) makes the whole result empty.
std::string URLDecodeNube(const std::string& s);

// Posts "xo=" + servicio [+ "&" + datos] and returns the data lines between the status line after
// "+inicio_<servicio>" and "+fin_<servicio>". A reply without the start marker is asked again up to
// maxReintentos times. Raises "Fallo de autenticación!!" without a connection, an endpoint or
// credentials; ConsultaSQLException for the framing and for rejected credentials.
TDAofString ros(const TConexionNube* c, const std::string& servicio, const std::string& datos, int32_t maxReintentos);

// A query of the store. It can only be built from validated identifiers, so no text from outside
// reaches the SQL.
class TConsultaNube {
 public:
  // The version nid_version of object nid (both ≥ 0; otherwise std::invalid_argument).
  static TConsultaNube CosaNube(int32_t nid, int32_t nid_version);
  const std::string& sql() const { return sql_; }

 private:
  explicit TConsultaNube(std::string sql) : sql_(std::move(sql)) {}
  std::string sql_;
};

// ---------------------------------------------------------------------------------------------
// Generic data set
// ---------------------------------------------------------------------------------------------

class TDataSetGenerico;

struct TDescripcionDeCampo {
  std::string nombre;  // lower case
  std::string descripcion;
};
using TDescripcionDeCampos = std::vector<TDescripcionDeCampo>;

class TDataRecord {
 public:
  TDataRecord(TDataSetGenerico* ds, int32_t nFields) : dataSet_(ds), valores_(static_cast<size_t>(nFields)) {}

  TDataSetGenerico* DataSet() const { return dataSet_; }
  void SetValor(int32_t k, std::string v) { valores_.at(static_cast<size_t>(k)) = std::move(v); }
  const std::string& GetValor(int32_t k) const { return valores_.at(static_cast<size_t>(k)); }
  // Raises " No se encuentra el campo: " + nombre for an unknown field.
  const std::string& GetByNameAsString(const std::string& nombre) const;
  // Every value followed by ", ".
  std::string AsText() const;

 private:
  TDataSetGenerico* dataSet_;
  std::vector<std::string> valores_;
};

using TDataRecords = std::vector<std::unique_ptr<TDataRecord>>;

// Field access on the current record of a data set.
class TFieldListEmulator {
 public:
  explicit TFieldListEmulator(TDataSetGenerico* ds) : ds_(ds) {}
  int32_t Count() const;
  // The value of that field in the current record (the first when the cursor is before it).
  const std::string& FieldByName(const std::string& nombre) const;

 private:
  TDataSetGenerico* ds_;
};

class TDataSetGenerico {
 public:
  TDataSetGenerico(int32_t nRecords, int32_t nFields);
  TDataSetGenerico(const TDataSetGenerico&) = delete;
  TDataSetGenerico& operator=(const TDataSetGenerico&) = delete;
  virtual ~TDataSetGenerico() = default;

  int32_t cursor = -1;
  int32_t nRecords = 0;
  int32_t nFields = 0;
  TDescripcionDeCampos descripciones;
  TDataRecords records;
  TFieldListEmulator fields{this};

  // cursor := 0; the first record or nil.
  TDataRecord* First();
  // cursor + 1 (at most nRecords); that record or nil.
  TDataRecord* Next();
  // Moves to the first record when before it; cursor ≥ nRecords.
  bool Eof();
  // The current record (nil outside the records).
  TDataRecord* Actual() const;
  // Index of the field named nombre (compared in lower case); raises " No se encuentra el campo: ".
  int32_t FieldIndex(const std::string& nombre) const;

 protected:
  void Redimensionar(int32_t nRecords, int32_t nFields);
};

// The data set of one query of the store (service "query", no retries).
class TResultadoQuery : public TDataSetGenerico {
 public:
  TResultadoQuery(const TConexionNube* c, const TConsultaNube& q);
  // The data set of the data lines of a reply.
  explicit TResultadoQuery(const TDAofString& lineas);

 private:
  void Llenar(const TDAofString& lineas);
};

// ---------------------------------------------------------------------------------------------
// Store operations and the cache
// ---------------------------------------------------------------------------------------------

// Creates the folder (one level) when missing and returns it; raises
// "Error al intentar crear la carpeta: " + carpeta.
std::string CarpetaCacheNube(const std::string& carpeta);
// The cache file of a version: <cache folder>/<nid>_v<version>.txt (the folder is created).
std::string NombreArchivoCacheNube(int32_t nid, int32_t nid_version);

// The side file of a cache file: archivo + ".sello", holding the file's size and checksum. The
// cache file itself is the object's text and one line end.
std::string ArchivoSelloCacheNube(const std::string& archivo);

// Each returns a result code and leaves the object's text in texto (empty unless 0). A cache file
// that does not match its side file is not in the cache (a notice says so); one without a side file
// is taken as it is and gets one, and one ending in the checksum line of the earlier build is
// checked against it and rewritten without it. Notices go to avisos, or to the console when nil.
int32_t LeerCosaDeCache(int32_t nid, int32_t nid_version, std::string& texto,
                        std::vector<std::string>* avisos = nullptr);
// The store's text of the object; raises "Fallo de autenticación!!" without an endpoint or
// credentials (before any traffic).
int32_t LeerCosaDeLaNube(int32_t nid, int32_t nid_version, std::string& texto);
int32_t LeerCosaDeLaNube(const TConexionNube* c, int32_t nid, int32_t nid_version, std::string& texto);
// The cache first, then the store; "not in the store" after a cache miss becomes -4.
int32_t ObtenerTextoCosaNube(int32_t nid, int32_t nid_version, std::string& texto,
                             std::vector<std::string>* avisos = nullptr);
// Creates the cache file with texto and a line end, and its side file; a sound existing file is
// left as it is, one refused is replaced.
void GuardarCosaEnCache(int32_t nid, int32_t nid_version, const std::string& texto);

// Lines of a text broken at CR LF, CR or LF (a final break adds no empty line).
TDAofString PartirLineas(const std::string& texto);
// Every line followed by one CR.
std::string UnirLineasCR(const TDAofString& lineas);

// ---------------------------------------------------------------------------------------------
// Reference record
// ---------------------------------------------------------------------------------------------

// The reader's substitution installed by unube_Inicializar: a TRec_nubeseable just read gives way
// to the object it stands for (the cache, else the store; built with the reader's catalogue and
// copy number; its text cached; the cache's notices reported by the reader); any other object is
// returned as it is.
std::unique_ptr<TCosa> CosaEnLugarDeRecNubeseable(std::unique_ptr<TCosa> c, TArchiTexto& f);

// Start procedure of this unit: the named-object core with the reference record, and the
// reader's substitution of records by stored objects (once).
void unube_Inicializar();
