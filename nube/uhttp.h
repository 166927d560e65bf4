// Small HTTP client on libcurl: one form-encoded POST, the reply body and the status.
//
// Certificates are always verified (libcurl's defaults are never relaxed), redirects are not
// followed, only http and https are spoken, and a proxy is used only when the options name one
// (the proxy variables of the environment are ignored). Plain http is refused unless the host is a
// loopback address.
#pragma once

#include <cstdint>
#include <string>

struct THttpOpciones {
  // Empty: no proxy.
  std::string proxyHost;
  int32_t proxyPuerto = 0;
  std::string proxyUsuario;
  std::string proxyClave;
  // HTTP Basic credentials of the service (empty: none sent).
  std::string usuario;
  std::string clave;
  // Whole exchange and connection phase, in milliseconds.
  int32_t timeoutMs = 30000;
  int32_t timeoutConexionMs = 10000;
};

struct THttpRespuesta {
  // The exchange completed (a status was received, whatever it is).
  bool ok = false;
  int32_t status = 0;
  std::string cuerpo;
  // Transport failure text (never holds the URL or a credential).
  std::string error;
};

// The scheme and host of url are acceptable for a request: https, or http to a loopback host
// (127.0.0.0/8, localhost, ::1).
bool UrlHttpAdmitida(const std::string& url);

// POSTs cuerpo with content type "application/x-www-form-urlencoded". Transport failures come back
// with ok false; a URL that UrlHttpAdmitida rejects also does, without any traffic.
THttpRespuesta HttpPostForm(const std::string& url, const std::string& cuerpo, const THttpOpciones& op);
