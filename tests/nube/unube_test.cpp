// The remote object store against a small HTTP/1.1 server of the test's own on 127.0.0.1.
#include "nube/unube.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "model/uCosaConNombre.h"
#include "model/ucosa.h"
#include "model/usellos.h"
#include "tests/texto_cosa.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// ---------------------------------------------------------------------------------------------
// Loopback HTTP server: one request per connection, answered by a handler.
// ---------------------------------------------------------------------------------------------

struct TPedido {
  std::string metodo, ruta, cuerpo;
  std::map<std::string, std::string> cabeceras;  // lower-case names
};

struct TRespuesta {
  int status = 200;
  std::string cuerpo;
};

class TServidorPrueba {
 public:
  using TManejador = std::function<TRespuesta(const TPedido&)>;

  explicit TServidorPrueba(TManejador m) : manejador_(std::move(m)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int uno = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0)
      throw std::runtime_error("servidor de prueba: no se pudo escuchar");
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    puerto_ = ntohs(a.sin_port);
    hilo_ = std::thread([this] { atender(); });
  }
  ~TServidorPrueba() {
    parar_ = true;
    hilo_.join();
    ::close(fd_);
  }

  int puerto() const { return puerto_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(puerto_) + "/nube/ros"; }
  std::vector<TPedido> pedidos() const {
    std::lock_guard<std::mutex> l(m_);
    return pedidos_;
  }

 private:
  void atender() {
    while (!parar_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      timeval tv{2, 0};
      ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      TPedido pedido;
      if (leerPedido(c, pedido)) {
        {
          std::lock_guard<std::mutex> l(m_);
          pedidos_.push_back(pedido);
        }
        const TRespuesta r = manejador_(pedido);
        const std::string s = "HTTP/1.1 " + std::to_string(r.status) + " X\r\nContent-Type: text/plain\r\n" +
                              "Content-Length: " + std::to_string(r.cuerpo.size()) +
                              "\r\nConnection: close\r\n\r\n" + r.cuerpo;
        size_t hecho = 0;
        while (hecho < s.size()) {
          const ssize_t k = ::send(c, s.data() + hecho, s.size() - hecho, MSG_NOSIGNAL);
          if (k <= 0) break;
          hecho += static_cast<size_t>(k);
        }
      }
      ::close(c);
    }
  }

  static bool leerPedido(int c, TPedido& p) {
    std::string buf;
    char tmp[4096];
    size_t finCab = std::string::npos;
    while ((finCab = buf.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t k = ::recv(c, tmp, sizeof tmp, 0);
      if (k <= 0) return false;
      buf.append(tmp, static_cast<size_t>(k));
    }
    std::istringstream cab(buf.substr(0, finCab));
    std::string linea;
    std::getline(cab, linea);
    std::istringstream primera(linea);
    primera >> p.metodo >> p.ruta;
    while (std::getline(cab, linea)) {
      if (!linea.empty() && linea.back() == '\r') linea.pop_back();
      const size_t dp = linea.find(':');
      if (dp == std::string::npos) continue;
      std::string nombre = linea.substr(0, dp);
      for (char& ch : nombre) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      p.cabeceras[nombre] = linea.substr(linea.find_first_not_of(' ', dp + 1));
    }
    const size_t largo = p.cabeceras.count("content-length") ? std::stoul(p.cabeceras["content-length"]) : 0;
    p.cuerpo = buf.substr(finCab + 4);
    while (p.cuerpo.size() < largo) {
      const ssize_t k = ::recv(c, tmp, sizeof tmp, 0);
      if (k <= 0) return false;
      p.cuerpo.append(tmp, static_cast<size_t>(k));
    }
    return true;
  }

  TManejador manejador_;
  int fd_ = -1;
  int puerto_ = 0;
  std::atomic<bool> parar_{false};
  std::thread hilo_;
  mutable std::mutex m_;
  std::vector<TPedido> pedidos_;
};

std::string unir(std::initializer_list<const char*> lineas) {
  std::string r;
  for (const char* l : lineas) r += std::string(l) + "\r\n";
  return r;
}

// A port on which nothing listens.
int puertoLibre() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

// ---------------------------------------------------------------------------------------------
// Persistent classes of these tests
// ---------------------------------------------------------------------------------------------

class TPruebaNubeNodo : public TCosaConNombre {
 public:
  TPruebaNubeNodo() = default;
  explicit TPruebaNubeNodo(std::string n) : TCosaConNombre(0, std::move(n)) {}
};

// A named class; its flagged objects are written as their reference record.
class TPruebaNubeObjeto : public TCosaConNombre {
 public:
  double potencia = 0.0;
  std::string etiqueta;
  Ref<TPruebaNubeNodo> nodo;

  TPruebaNubeObjeto() = default;
  explicit TPruebaNubeObjeto(std::string n) : TCosaConNombre(0, std::move(n)) {}

  static void Rec(Schema<TPruebaNubeObjeto> s) {
    TCosaConNombre::Rec(s);
    s.add("potencia", &TPruebaNubeObjeto::potencia, {0}, "0");
    s.add("etiqueta", &TPruebaNubeObjeto::etiqueta, {0});
    s.add("nodo", &TPruebaNubeObjeto::nodo, {0});
  }
};

// Owns a stored object in a typed field.
class TPruebaNubeDueno : public TCosa {
 public:
  std::unique_ptr<TPruebaNubeObjeto> hijo;
  static void Rec(Schema<TPruebaNubeDueno> s) {
    TCosa::Rec(s);
    s.add("hijo", &TPruebaNubeDueno::hijo, {0});
  }
};

void registrar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uCosaConNombre_Inicializar();
    unube_Inicializar();
    RegistrarClase<TPruebaNubeNodo>("TPruebaNubeNodo");
    RegistrarClase<TPruebaNubeObjeto>("TPruebaNubeObjeto");
    RegistrarClase<TPruebaNubeDueno>("TPruebaNubeDueno");
  });
}

// Reads the key "_"; a reference record gives way to the object it stands for.
std::unique_ptr<TCosa> leer(const std::string& texto, TCatalogo* catalogo = nullptr) {
  std::unique_ptr<TCosa> c;
  TArchiTexto r(std::make_unique<std::istringstream>(texto), "caso.txt", 0, catalogo);
  r.avisosEnConsola = false;
  r.ReadCosa("_", c);
  return c;
}

// The bytes of a file ("" when it cannot be read).
std::string contenido(const std::string& archivo) {
  std::ifstream in(archivo, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void escribirArchivo(const std::string& archivo, const std::string& t) {
  std::ofstream(archivo, std::ios::binary | std::ios::trunc) << t;
}

// The only query the store may post: both identifiers as plain decimal digits.
bool consultaDeObjeto(const std::string& sql, int& nid, int& version) {
  static const std::string a = "SELECT * FROM nube_tarvex WHERE nid=", b = " AND nid_version=";
  auto digitos = [](const std::string& t) {
    return !t.empty() && t.size() < 10 && t.find_first_not_of("0123456789") == std::string::npos;
  };
  if (sql.rfind(a, 0) != 0) return false;
  const size_t k = sql.find(b, a.size());
  if (k == std::string::npos) return false;
  const std::string n = sql.substr(a.size(), k - a.size()), v = sql.substr(k + b.size());
  if (!digitos(n) || !digitos(v)) return false;
  nid = std::stoi(n);
  version = std::stoi(v);
  return true;
}

// A store of object texts behind the query service; it answers "+inicio_query" replies.
struct TAlmacen {
  std::map<std::pair<int, int>, std::string> textos;
  TRespuesta operator()(const TPedido& p) const {
    const size_t k = p.cuerpo.find("&sql=");
    const std::string sql = URLDecodeNube(p.cuerpo.substr(k + 5));
    int nid = 0, version = 0;
    if (p.cuerpo.rfind("xo=query", 0) != 0 || !consultaDeObjeto(sql, nid, version))
      return {200, unir({"+inicio_query", "+error", "consulta no admitida", "+fin_query"})};
    auto it = textos.find({nid, version});
    if (it == textos.end()) return {200, unir({"+inicio_query", "+ok", "0", "3", "a", "b", "c", "nid", "nid_version",
                                               "data_memo", "+fin_query"})};
    return {200, "+inicio_query\r\n+ok\r\n1\r\n3\r\na\r\nb\r\nc\r\nNID\r\nNid_Version\r\nDATA_MEMO\r\n" + std::to_string(nid) +
                     "\r\n" + std::to_string(version) + "\r\n" + URLEncodeNube(it->second) + "\r\n+fin_query\r\n"};
  }
};

class NubeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registrar();
    char plantilla[] = "/tmp/tarvex_nube_XXXXXX";
    ASSERT_NE(::mkdtemp(plantilla), nullptr);
    dir_ = plantilla;
    cache_ = (dir_ / "cache").string();
  }
  void TearDown() override {
    ConfigurarNube(TConfigNube{});
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Settings of a connection to url with short timeouts and no wait between attempts.
  TConfigNube config(const std::string& url, bool conCredenciales = true) const {
    TConfigNube c;
    c.servidor = url;
    c.carpetaCache = cache_;
    if (conCredenciales) {
      c.usuario = "prueba";
      c.clave = "secreto";
    }
    c.timeoutMs = 3000;
    c.timeoutConexionMs = 1000;
    c.pausaReintentoMs = 0;
    return c;
  }

  fs::path dir_;
  std::string cache_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

TEST(NubeTexto, URLEncodeCopiesOnlyTheSafeBytes) {
  EXPECT_EQ(URLEncodeNube("a b&c"), "a%20b%26c");
  EXPECT_EQ(URLEncodeNube("Az09-._"), "Az09-._");
  EXPECT_EQ(URLEncodeNube("+=/%\xC3\xB1\r\n"), "%2B%3D%2F%25%C3%B1%0D%0A");
  std::string todos;
  for (int b = 0; b < 256; ++b) todos += static_cast<char>(b);
  EXPECT_EQ(URLDecodeNube(URLEncodeNube(todos)), todos);
}

TEST(NubeTexto, URLDecodeNube) {
  const std::pair<const char*, std::string> casos[] = {
      {"abc%20def", "abc def"},
      {"a+b", "a+b"},
      {"%4a%4A", "JJ"},
      {"x%zzy", ""},   // not hexadecimal: the whole value is empty
      {"x%4", ""},     // one character after "%" at the end
      {"x%", ""},
      {"%2", ""},
      {"", ""},
  };
  for (const auto& [entrada, esperado] : casos) EXPECT_EQ(URLDecodeNube(entrada), esperado) << entrada;
}

TEST(NubeTexto, ErrCodNubeToString) {
  const std::pair<int32_t, const char*> casos[] = {
      {0, ""},
      {-1, "Falló conexión a la url_nube"},
      {-2, "Cosa no encontrada en la nube"},
      {-3, "Cosa no encontrada en el cache"},
      {-4, "Cosa no encontrada ni en la nube, ni en cache"},
      {-5, "Usuario no autenticado"},
      {-6, "Usuario o clave no validos"},
      {7, "ErrCod: 7 DESCONOCIDO!."},
  };
  for (const auto& [cod, texto] : casos) EXPECT_EQ(ErrCodNubeToString(cod), texto) << cod;
}

TEST(NubeTexto, PartirYUnirLineas) {
  EXPECT_EQ(PartirLineas("a\r\nb\rc\nd\r\n"), (TDAofString{"a", "b", "c", "d"}));
  EXPECT_EQ(PartirLineas("a\n\nb"), (TDAofString{"a", "", "b"}));
  EXPECT_EQ(UnirLineasCR({"a", "b"}), "a\rb\r");
}

TEST(NubeDataSet, NavigationAndFields) {
  TDataSetGenerico vacio(0, 0);
  EXPECT_TRUE(vacio.Eof());
  EXPECT_EQ(vacio.First(), nullptr);

  TDataSetGenerico ds(2, 2);
  ds.descripciones[0].nombre = "nid";
  ds.descripciones[1].nombre = "data_memo";
  ds.records[0]->SetValor(0, "1");
  ds.records[0]->SetValor(1, "x");
  ds.records[1]->SetValor(0, "2");
  ds.records[1]->SetValor(1, "y");
  EXPECT_EQ(ds.cursor, -1);
  EXPECT_FALSE(ds.Eof());  // moves to the first record
  EXPECT_EQ(ds.cursor, 0);
  EXPECT_EQ(ds.fields.FieldByName("DATA_MEMO"), "x");
  ASSERT_NE(ds.Next(), nullptr);
  EXPECT_EQ(ds.Actual()->GetByNameAsString("Nid"), "2");
  EXPECT_EQ(ds.Actual()->AsText(), "2, y, ");
  EXPECT_EQ(ds.Next(), nullptr);
  EXPECT_EQ(ds.Next(), nullptr);
  EXPECT_EQ(ds.cursor, 2);
  EXPECT_TRUE(ds.Eof());
  try {
    ds.FieldIndex("Falta");
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), " No se encuentra el campo: Falta");
  }
}

TEST(NubeDataSet, ReplyLinesFillTheDataSet) {
  TResultadoQuery q(TDAofString{"2", "2", "Ident.", "Texto", "NID", "Data_Memo", "1", "a%20b", "2", "%zz"});
  EXPECT_EQ(q.nRecords, 2);
  EXPECT_EQ(q.descripciones[0].descripcion, "Ident.");
  EXPECT_EQ(q.descripciones[1].nombre, "data_memo");
  EXPECT_EQ(q.First()->GetByNameAsString("data_memo"), "a b");
  EXPECT_EQ(q.Next()->GetByNameAsString("data_memo"), "");
  TResultadoQuery sinLineas(TDAofString{});
  EXPECT_EQ(sinLineas.nFields, 0);
  EXPECT_TRUE(sinLineas.Eof());

  EXPECT_THAT([] { TResultadoQuery x(TDAofString{"x", "1"}); },
              ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("'x' no es un valor entero válido")));
  // Counts larger than the reply: refused before anything is allocated.
  EXPECT_THROW(TResultadoQuery(TDAofString{"2000000000", "2000000000", "a"}), ConsultaSQLException);
  EXPECT_THROW(TResultadoQuery(TDAofString{"1", "-1"}), ConsultaSQLException);
}

TEST(NubeConsulta, BuiltOnlyFromValidIdentifiers) {
  EXPECT_EQ(TConsultaNube::CosaNube(15, 3).sql(), "SELECT * FROM nube_tarvex WHERE nid=15 AND nid_version=3");
  EXPECT_THROW(TConsultaNube::CosaNube(-1, 3), std::invalid_argument);
  EXPECT_THROW(TConsultaNube::CosaNube(1, -3), std::invalid_argument);
}

TEST(NubeConexion, URLAndAdmittedSchemes) {
  TConfigNube c;
  EXPECT_EQ(TConexionNube(c).URL(), "");
  c.servidorAlternativo = "alt.ejemplo";
  c.rutaScript = "ros";
  EXPECT_EQ(TConexionNube(c).URL(), "https://alt.ejemplo/ros");
  c.servidor = "https://nube.ejemplo:8443/";
  c.rutaScript = "/nube/ros";
  EXPECT_EQ(TConexionNube(c).URL(), "https://nube.ejemplo:8443/nube/ros");

  const std::pair<const char*, bool> casos[] = {
      {"https://nube.ejemplo/ros", true},     {"http://127.0.0.1:8080/ros", true},
      {"http://localhost/ros", true},         {"http://[::1]:80/ros", true},
      {"http://nube.ejemplo/ros", false},     {"http://127.0.0.1.ejemplo/ros", false},
      {"ftp://127.0.0.1/ros", false},         {"no es una url", false},
  };
  for (const auto& [url, admitida] : casos) EXPECT_EQ(UrlHttpAdmitida(url), admitida) << url;
}

TEST(NubeConexion, SettingsFromTheEnvironment) {
  ::setenv("TARVEX_NUBE_URL", "https://nube.ejemplo/ros", 1);
  ::setenv("TARVEX_NUBE_PROXY", "proxy.ejemplo:3128", 1);
  ::setenv("TARVEX_NUBE_USUARIO", "u", 1);
  ::unsetenv("TARVEX_NUBE_CLAVE");
  const TConfigNube c = TConfigNube::DesdeEntorno();
  ::unsetenv("TARVEX_NUBE_URL");
  ::unsetenv("TARVEX_NUBE_PROXY");
  ::unsetenv("TARVEX_NUBE_USUARIO");
  EXPECT_EQ(c.servidor, "https://nube.ejemplo/ros");
  EXPECT_EQ(c.proxyHost, "proxy.ejemplo");
  EXPECT_EQ(c.proxyPuerto, 3128);
  // A user without a password is not an authenticated connection.
  EXPECT_FALSE(TConexionNube(c).autenticado());
  EXPECT_TRUE(TConexionNube(TConfigNube::DesdeEntorno()).URL().empty());
}

// ---------------------------------------------------------------------------------------------
// The exchange

TEST_F(NubeTest, QueryPostsTheFormAndReadsTheFramedReply) {
  TServidorPrueba srv([](const TPedido&) {
    return TRespuesta{200, unir({"basura", "+inicio_query", "+ok", "1", "1", "texto", "data_memo", "abc%20def",
                                 "+fin_query", "basura"})};
  });
  const TConexionNube c(config(srv.url()));
  TResultadoQuery q(&c, TConsultaNube::CosaNube(15, 3));
  ASSERT_EQ(q.nRecords, 1);
  EXPECT_EQ(q.First()->GetByNameAsString("data_memo"), "abc def");

  const auto pedidos = srv.pedidos();
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].metodo, "POST");
  EXPECT_EQ(pedidos[0].ruta, "/nube/ros");
  EXPECT_EQ(pedidos[0].cabeceras.at("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(pedidos[0].cabeceras.at("authorization"), "Basic cHJ1ZWJhOnNlY3JldG8=");
  EXPECT_EQ(pedidos[0].cuerpo,
            "xo=query&sql=SELECT%20%2A%20FROM%20nube_tarvex%20WHERE%20nid%3D15%20AND%20nid_version%3D3");
}

TEST_F(NubeTest, ErrorReplyRaisesItsLines) {
  TServidorPrueba srv(
      [](const TPedido&) { return TRespuesta{200, unir({"+inicio_query", "+error", "mensaje", "+fin_query", "x"})}; });
  const TConexionNube c(config(srv.url()));
  try {
    ros(&c, "query", "", 0);
    FAIL();
  } catch (const ConsultaSQLException& e) {
    EXPECT_STREQ(e.what(), "TResultadoQuery.ros: mensaje\r\n+fin_query\r\n");
  }
  EXPECT_EQ(srv.pedidos()[0].cuerpo, "xo=query");
}

TEST_F(NubeTest, RepliesWithoutTheStartMarkerAreRetried) {
  std::atomic<int> n{0};
  TServidorPrueba srv([&n](const TPedido&) {
    if (++n < 3) return TRespuesta{500, "ocupado"};
    return TRespuesta{200, unir({"+inicio_ping", "+ok", "l1", "l2", "+fin_ping"})};
  });
  const TConexionNube c(config(srv.url()));
  ::testing::internal::CaptureStdout();
  const TDAofString lineas = ros(&c, "ping", "a=1", 2);
  const std::string consola = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(lineas, (TDAofString{"l1", "l2"}));
  EXPECT_THAT(consola, HasSubstr("reintentando: 1"));
  EXPECT_THAT(consola, HasSubstr("reintentando: 2"));
  EXPECT_EQ(srv.pedidos().size(), 3u);

  n = -10;  // never answers properly again
  ::testing::internal::CaptureStdout();
  EXPECT_THAT([&] { ros(&c, "ping", "", 1); },
              ::testing::ThrowsMessage<ConsultaSQLException>("TResultadoQuery.ros: error, no se recibió +inicio_ping"));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(srv.pedidos().size(), 5u);
}

TEST_F(NubeTest, NoConnectionOrNoCredentialsFailsBeforeAnyTraffic) {
  TServidorPrueba srv([](const TPedido&) { return TRespuesta{200, ""}; });
  const TConexionNube sinCredenciales(config(srv.url(), false));
  const TConexionNube sinServidor(config(""));
  for (const TConexionNube* c : {static_cast<const TConexionNube*>(nullptr), &sinCredenciales, &sinServidor})
    EXPECT_THAT([c] { ros(c, "query", "", 0); },
                ::testing::ThrowsMessage<std::runtime_error>("Fallo de autenticación!!"));
  // Plain http beyond this machine is refused.
  const TConexionNube externa(config("http://nube.ejemplo/ros"));
  EXPECT_THROW(ros(&externa, "query", "", 0), ConsultaSQLException);
  EXPECT_TRUE(srv.pedidos().empty());
}

TEST_F(NubeTest, TransportFailuresAndRejectedCredentials) {
  // Nothing listens: the attempt brings no start marker.
  const TConexionNube cerrada(config("http://127.0.0.1:" + std::to_string(puertoLibre()) + "/ros"));
  EXPECT_THAT([&] { TResultadoQuery q(&cerrada, TConsultaNube::CosaNube(1, 1)); },
              ::testing::ThrowsMessage<ConsultaSQLException>("TResultadoQuery.ros: error, no se recibió +inicio_query"));

  TServidorPrueba srv([](const TPedido&) { return TRespuesta{401, "no"}; });
  const TConexionNube c(config(srv.url()));
  std::string texto = "previo";
  EXPECT_EQ(LeerCosaDeLaNube(&c, 1, 1, texto), kNubeCredencialesInvalidas);
  EXPECT_EQ(texto, "");
}

TEST_F(NubeTest, ProxyOfTheSettingsCarriesTheRequest) {
  TServidorPrueba proxy([](const TPedido&) { return TRespuesta{200, unir({"+inicio_query", "+ok", "+fin_query"})}; });
  const std::string destino = "http://127.0.0.1:" + std::to_string(puertoLibre()) + "/nube/ros";
  TConfigNube cfg = config(destino);
  cfg.proxyHost = "127.0.0.1";
  cfg.proxyPuerto = proxy.puerto();
  cfg.proxyUsuario = "pu";
  cfg.proxyClave = "pc";
  const TConexionNube c(cfg);
  EXPECT_TRUE(ros(&c, "query", "", 0).empty());
  const auto pedidos = proxy.pedidos();
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].ruta, destino);
  EXPECT_EQ(pedidos[0].cabeceras.at("proxy-authorization"), "Basic cHU6cGM=");
}

// ---------------------------------------------------------------------------------------------
// The cache and the store operations

TEST_F(NubeTest, CacheFilesAreCreatedOnceAndReadWithCarriageReturns) {
  ConfigurarNube(config(""));
  EXPECT_EQ(NombreArchivoCacheNube(15, 3), cache_ + "/15_v3.txt");
  EXPECT_TRUE(fs::is_directory(cache_));

  std::string texto;
  EXPECT_EQ(LeerCosaDeCache(15, 3, texto), kNubeNoEnCache);
  GuardarCosaEnCache(15, 3, "uno\rdos\r");
  GuardarCosaEnCache(15, 3, "otro texto");  // an existing file is never rewritten
  EXPECT_EQ(LeerCosaDeCache(15, 3, texto), kNubeOk);
  EXPECT_EQ(texto, "uno\rdos\r");
  EXPECT_EQ(ObtenerTextoCosaNube(15, 3, texto), kNubeOk);
  // The file holds the text and one line end; its checksum is in the side file beside it.
  const std::string archivo = NombreArchivoCacheNube(15, 3);
  EXPECT_EQ(contenido(archivo), "uno\rdos\r\n");
  EXPECT_EQ(ArchivoSelloCacheNube(archivo), archivo + ".sello");
  EXPECT_EQ(contenido(archivo + ".sello"), TextoDeSello({"TarvexSelloNube 1", {{"", HuellaDeBytes("uno\rdos\r\n")}}}));

  // Not cached and no endpoint: the connection failure, with no traffic at all.
  // Not cached and no endpoint: the authentication failure, with no traffic at all.
  EXPECT_THAT([&] { ObtenerTextoCosaNube(15, 4, texto); },
              ::testing::ThrowsMessage<std::runtime_error>("Fallo de autenticación!!"));
  EXPECT_EQ(texto, "");

  ConfigurarNube([&] {
    TConfigNube c = config("");
    c.carpetaCache = (dir_ / "falta" / "cache").string();
    return c;
  }());
  EXPECT_THAT([] { NombreArchivoCacheNube(1, 1); },
              ::testing::ThrowsMessage<std::runtime_error>("Error al intentar crear la carpeta: " +
                                                           (dir_ / "falta" / "cache").string()));
}

// What a cache file holds decides how it is taken: with a side file it must match it; without one
// it is taken as the text and its line end (a file of another program), or, when it ends in the
// checksum line of the earlier build, checked against that line and rewritten without it.
TEST_F(NubeTest, CacheFilesAndTheirSideFiles) {
  TAlmacen almacen;
  almacen.textos[{15, 3}] = "de la nube";
  TServidorPrueba srv(std::ref(almacen));
  ConfigurarNube(config(srv.url()));
  const std::string archivo = NombreArchivoCacheNube(15, 3), sello = archivo + ".sello";
  const std::string plano = "uno\rdos\r\n";
  const std::string selloPlano = TextoDeSello({"TarvexSelloNube 1", {{"", HuellaDeBytes(plano)}}});
  const std::string cierre = "TarvexSumaNube fnv1a64= " + Hexadecimal64(HuellaDeBytes(plano).fnv1a64) + "\n";
  std::string cambiado = plano + cierre;
  cambiado[1] = 'N';

  struct Caso {
    const char* que;
    std::string archivo;
    std::optional<std::string> sello;
    bool tomado;     // taken from the cache (else fetched from the store)
    const char* aviso;
  };
  const Caso casos[] = {
      {"con su archivo de verificación", plano, selloPlano, true, nullptr},
      {"escrito aquí, sin archivo de verificación", plano, std::nullopt, true, "no tenía archivo de verificación"},
      {"de la versión anterior", plano + cierre, std::nullopt, true, "versión anterior: se reescribe sin ella"},
      {"dañado, con archivo de verificación", "uNo\rdos\r\n", selloPlano, false, "no coincide con su archivo de verificación"},
      {"cortado, con archivo de verificación", "uno\r", selloPlano, false, "no coincide con su archivo de verificación"},
      {"archivo de verificación que no lo es", plano, selloPlano + "x\n", false, "no es válido"},
      {"de la versión anterior, dañado", cambiado, std::nullopt, false, "no coincide con su contenido"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    escribirArchivo(archivo, c.archivo);
    fs::remove(sello);
    if (c.sello) escribirArchivo(sello, *c.sello);
    std::vector<std::string> avisos;
    std::string texto;
    const size_t pedidos = srv.pedidos().size();
    ASSERT_EQ(ObtenerTextoCosaNube(15, 3, texto, &avisos), kNubeOk);
    if (c.aviso == nullptr) {
      EXPECT_TRUE(avisos.empty());
    } else {
      ASSERT_EQ(avisos.size(), 1u);
      EXPECT_NE(avisos[0].find(archivo), std::string::npos) << avisos[0];
      EXPECT_NE(avisos[0].find(c.aviso), std::string::npos) << avisos[0];
    }
    EXPECT_EQ(srv.pedidos().size(), pedidos + (c.tomado ? 0 : 1));
    EXPECT_EQ(texto, c.tomado ? "uno\rdos\r" : "de la nube");
    if (c.tomado) {
      // Left (or set) in the plain layout, with its side file.
      EXPECT_EQ(contenido(archivo), plano);
      EXPECT_EQ(contenido(sello), selloPlano);
    } else {
      // The fetched text takes the refused file's place.
      GuardarCosaEnCache(15, 3, texto);
      EXPECT_EQ(contenido(archivo), "de la nube\n");
      EXPECT_TRUE(ObtenerTextoCosaNube(15, 3, texto, &avisos) == kNubeOk && texto == "de la nube\r");
    }
  }

  // Through the reader, the notice is the reader's report.
  ConfigurarNube(config(""));
  TPruebaNubeObjeto g("G3");
  std::string t;
  for (const auto& l : CosaToStringList(g, 0)) t += l + "\r";
  escribirArchivo(NombreArchivoCacheNube(30, 1), t + "\n");
  TArchiTexto r(std::make_unique<std::istringstream>("VERSION=170\n_= <+TRec_nubeseable>\n  capa= 0;\n  nb_nid= 30;\n"
                                                     "  nb_nid_version= 1;\n  nb_flg_nubeseable= 1;\n<-TRec_nubeseable>;\n"),
                "caso.txt", 0, nullptr);
  r.avisosEnConsola = false;
  std::unique_ptr<TCosa> leido;
  r.ReadCosa("_", leido);
  ASSERT_NE(dynamic_cast<TPruebaNubeObjeto*>(leido.get()), nullptr);
  ASSERT_EQ(r.avisos.size(), 1u);
  EXPECT_NE(r.avisos[0].find("no tenía archivo de verificación"), std::string::npos) << r.avisos[0];
}

TEST_F(NubeTest, ObtenerTextoAsksTheStoreAfterACacheMiss) {
  TAlmacen almacen;
  almacen.textos[{7, 2}] = "linea 1\r\nlinea 2";
  TServidorPrueba srv(std::ref(almacen));
  ConfigurarNube(config(srv.url()));
  std::string texto;
  EXPECT_EQ(ObtenerTextoCosaNube(7, 2, texto), kNubeOk);
  EXPECT_EQ(texto, "linea 1\r\nlinea 2");
  EXPECT_EQ(ObtenerTextoCosaNube(7, 3, texto), kNubeNoEnNingunLado);
  EXPECT_EQ(LeerCosaDeLaNube(7, 3, texto), kNubeNoEnLaNube);
}

// ---------------------------------------------------------------------------------------------
// Objects kept in the store

TEST_F(NubeTest, FlaggedObjectIsWrittenAsItsReferenceRecordAndReadBack) {
  // The store holds the object's complete text.
  TPruebaNubeObjeto original("G1");
  original.capa = 2;
  original.potencia = 12.5;
  original.etiqueta = "turbina";
  TPruebaNubeNodo nodo("N1");
  original.nodo = &nodo;
  TAlmacen almacen;
  {
    std::string t;
    for (const auto& l : CosaToStringList(original, 0)) t += l + "\n";
    almacen.textos[{15, 3}] = t;
  }
  TServidorPrueba srv(std::ref(almacen));
  ConfigurarNube(config(srv.url()));

  original.nb_flg_nubeseable = true;
  original.nb_nid = 15;
  original.nb_nid_version = 3;
  const std::string caso = textoDe(original);
  EXPECT_EQ(caso,
            "VERSION=170\n_= <+TRec_nubeseable>\n  capa= 2;\n  nb_nid= 15;\n  nb_nid_version= 3;\n"
            "  nb_flg_nubeseable= 1;\n<-TRec_nubeseable>;\n");

  auto comprobar = [&](const char* via) {
    TCatalogoReferencias catalogo;
    std::unique_ptr<TCosa> c = leer(caso, &catalogo);
    auto* o = dynamic_cast<TPruebaNubeObjeto*>(c.get());
    ASSERT_NE(o, nullptr) << via;
    EXPECT_EQ(o->nombre, "G1") << via;
    EXPECT_EQ(o->capa, 2) << via;
    EXPECT_DOUBLE_EQ(o->potencia, 12.5) << via;
    EXPECT_EQ(o->etiqueta, "turbina") << via;
    EXPECT_TRUE(o->nb_flg_nubeseable) << via;
    EXPECT_EQ(o->nb_nid, 15) << via;
    EXPECT_EQ(o->nb_nid_version, 3) << via;
    // Its references wait in the load's catalogue like the rest of the file.
    ASSERT_EQ(catalogo.NPendientes(), 1) << via;
    EXPECT_EQ(catalogo.fichas[0].nombre, "N1") << via;
    // Written again, it is a reference record once more.
    EXPECT_EQ(textoDe(*o), caso) << via;
  };

  comprobar("servidor");
  EXPECT_EQ(srv.pedidos().size(), 1u);
  ASSERT_TRUE(fs::is_regular_file(cache_ + "/15_v3.txt"));

  // Now the cache alone: no endpoint at all.
  ConfigurarNube(config(""));
  comprobar("cache");
  EXPECT_EQ(srv.pedidos().size(), 1u);
}

TEST_F(NubeTest, StoredObjectInATypedFieldTakesTheRecordsPlace) {
  TPruebaNubeObjeto guardado("G2");
  guardado.potencia = 7.25;
  ConfigurarNube(config(""));
  {
    std::string t;
    for (const auto& l : CosaToStringList(guardado, 0)) t += l + "\r";
    GuardarCosaEnCache(21, 4, t);
  }

  TPruebaNubeDueno dueno;
  dueno.hijo = std::make_unique<TPruebaNubeObjeto>("G2");
  dueno.hijo->nb_flg_nubeseable = true;
  dueno.hijo->nb_nid = 21;
  dueno.hijo->nb_nid_version = 4;
  const std::string caso = textoDe(dueno);
  EXPECT_NE(caso.find("hijo= <+TRec_nubeseable>"), std::string::npos) << caso;

  std::unique_ptr<TCosa> c = leer(caso);
  auto* d = dynamic_cast<TPruebaNubeDueno*>(c.get());
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->hijo, nullptr);
  EXPECT_EQ(d->hijo->nombre, "G2");
  EXPECT_DOUBLE_EQ(d->hijo->potencia, 7.25);
  EXPECT_EQ(textoDe(*d), caso);
}

TEST_F(NubeTest, ReferenceRecordOfAMissingObjectFailsTheLoad) {
  const TAlmacen vacio;
  TServidorPrueba srv(std::ref(vacio));
  ConfigurarNube(config(srv.url()));
  const std::string caso =
      "VERSION=170\n_= <+TRec_nubeseable>\n  capa= 0;\n  nb_nid= 9;\n  nb_nid_version= 1;\n"
      "  nb_flg_nubeseable= 1;\n<-TRec_nubeseable>;\n";
  EXPECT_THAT([&] { leer(caso); },
              ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("ErrorCosa no encontrada ni en la nube, ni en cache")));
  ConfigurarNube(config(""));
  EXPECT_THAT([&] { leer(caso); },
              ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("Fallo de autenticación!!")));

  // A stored text whose object is not a named one.
  ConfigurarNube(config(""));
  GuardarCosaEnCache(9, 1, "VERSION=170\r_= <+TListaDeCosas>\r  capa= 0;\r  n= 0;\r<-TListaDeCosas>;\r");
  EXPECT_THAT([&] { leer(caso); },
              ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("no deriva de TCosaNubeseable")));
}
