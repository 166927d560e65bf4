#include "nube/uhttp.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "model/uauxiliares.h"

namespace {

void iniciarCurl() {
  static std::once_flag una;
  std::call_once(una, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool esLoopback(const std::string& hostEnMinusculas) {
  const std::string& h = hostEnMinusculas;
  if (h == "localhost" || h == "[::1]" || h == "::1") return true;
  // 127.a.b.c with decimal parts only
  if (h.rfind("127.", 0) != 0) return false;
  int puntos = 0;
  for (char c : h) {
    if (c == '.')
      ++puntos;
    else if (c < '0' || c > '9')
      return false;
  }
  return puntos == 3;
}

struct TUrlDeCurl {
  CURLU* u = curl_url();
  ~TUrlDeCurl() { curl_url_cleanup(u); }
  std::string parte(CURLUPart p) const {
    char* s = nullptr;
    if (curl_url_get(u, p, &s, 0) != CURLUE_OK || s == nullptr) return {};
    std::string r = s;
    curl_free(s);
    return r;
  }
};

size_t alCuerpo(char* datos, size_t tam, size_t n, void* destino) {
  static_cast<std::string*>(destino)->append(datos, tam * n);
  return tam * n;
}

}  // namespace

bool UrlHttpAdmitida(const std::string& url) {
  TUrlDeCurl u;
  if (u.u == nullptr || curl_url_set(u.u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  const std::string esquema = minusculas(u.parte(CURLUPART_SCHEME));
  if (esquema == "https") return true;
  return esquema == "http" && esLoopback(minusculas(u.parte(CURLUPART_HOST)));
}

THttpRespuesta HttpPostForm(const std::string& url, const std::string& cuerpo, const THttpOpciones& op) {
  THttpRespuesta r;
  if (!UrlHttpAdmitida(url)) {
    r.error = "url no admitida: se requiere https (http solo hacia la propia máquina)";
    return r;
  }
  iniciarCurl();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), &curl_easy_cleanup);
  if (!h) {
    r.error = "no se pudo iniciar el cliente HTTP";
    return r;
  }
  CURL* c = h.get();
  curl_slist* cabeceras = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
  cabeceras = curl_slist_append(cabeceras, "Expect:");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> guardaCabeceras(cabeceras, &curl_slist_free_all);

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, cuerpo.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(cuerpo.size()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabeceras);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(op.timeoutMs));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(op.timeoutConexionMs));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &alCuerpo);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.cuerpo);

  // An empty proxy text also keeps libcurl from taking one from the environment.
  curl_easy_setopt(c, CURLOPT_PROXY, op.proxyHost.c_str());
  curl_easy_setopt(c, CURLOPT_NOPROXY, "");
  if (!op.proxyHost.empty()) {
    if (op.proxyPuerto > 0) curl_easy_setopt(c, CURLOPT_PROXYPORT, static_cast<long>(op.proxyPuerto));
    if (!op.proxyUsuario.empty()) {
      curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, op.proxyUsuario.c_str());
      curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, op.proxyClave.c_str());
    }
  }
  if (!op.usuario.empty()) {
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(c, CURLOPT_USERNAME, op.usuario.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, op.clave.c_str());
  }

  const CURLcode res = curl_easy_perform(c);
  if (res == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    r.ok = true;
    r.status = static_cast<int32_t>(status);
  } else {
    r.error = curl_easy_strerror(res);
    r.cuerpo.clear();
  }
  return r;
}
