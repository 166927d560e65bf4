/*
 * Writes a file through a temporary sibling, so the destination name never shows half-written
 * content. The stream fills the temporary; Confirmar flushes, closes and syncs it, then gives it
 * the final name. Without a successful Confirmar the destructor or Confirmar itself removes the
 * temporary.
 */
#include "model/uarchivoseguro.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

// Keeps names distinct when one thread opens the same destination twice.
std::atomic<uint64_t> contadorTemporales{0};

std::string nombreTemporal(const std::string& destino) {
  const size_t hilo = std::hash<std::thread::id>{}(std::this_thread::get_id());
  return destino + "." + std::to_string(::getpid()) + "." + std::to_string(hilo) + "." +
         std::to_string(contadorTemporales.fetch_add(1)) + ".tmp";
}

bool sincronizar(const std::string& camino, int banderas) {
  const int fd = ::open(camino.c_str(), banderas | O_CLOEXEC);
  if (fd < 0) return false;
  int r;
  do {
    r = ::fsync(fd);
  } while (r != 0 && errno == EINTR);
  ::close(fd);
  return r == 0;
}

std::string carpetaDe(const std::string& archivo) {
  const std::filesystem::path p = std::filesystem::path(archivo).parent_path();
  return p.empty() ? std::string(".") : p.string();
}

}  // namespace

// The base starts with a null buffer because buf_ is not built yet; rdbuf then installs it and
// clears the error state that null left.
TArchivoSeguro::TArchivoSeguro(std::string destino)
    : std::ostream(nullptr), destino_(std::move(destino)), temporal_(nombreTemporal(destino_)) {
  rdbuf(&buf_);
  abierto_ = buf_.open(temporal_, std::ios::out | std::ios::binary | std::ios::trunc) != nullptr;
  if (!abierto_) setstate(std::ios::badbit);
}

TArchivoSeguro::~TArchivoSeguro() {
  if (confirmado_) return;
  buf_.close();
  if (abierto_) std::remove(temporal_.c_str());
}

bool TArchivoSeguro::Confirmar(bool reemplazar) {
  if (!abierto_ || confirmado_) return confirmado_;
  flush();
  bool ok = static_cast<bool>(*this);
  // close stands before ok so that the buffer is closed even when an earlier write failed.
  ok = buf_.close() != nullptr && ok;
  ok = ok && sincronizar(temporal_, O_RDONLY);
  if (ok) {
    if (reemplazar) {
      ok = std::rename(temporal_.c_str(), destino_.c_str()) == 0;
    } else {
      // A hard link never replaces an existing file: whoever came first stays.
      ok = ::link(temporal_.c_str(), destino_.c_str()) == 0 || errno == EEXIST;
      // After a link the file has two names, so the temporary one goes; on EEXIST the new content
      // is dropped and the call still succeeds.
      std::remove(temporal_.c_str());
    }
  }
  if (!ok) {
    std::remove(temporal_.c_str());
    abierto_ = false;
    return false;
  }
  confirmado_ = true;
  // Syncs the directory entry; the result is ignored because the destination is already in place.
  sincronizar(carpetaDe(destino_), O_RDONLY | O_DIRECTORY);
  return true;
}

void EscribirArchivoSeguro(const std::string& destino, const std::function<void(std::ostream&)>& escribir,
                           const std::string& mensajeError, bool reemplazar) {
  TArchivoSeguro f(destino);
  if (!f.abierto()) throw std::runtime_error(mensajeError);
  // If escribir throws, the destructor of f deletes the temporary and the destination stays
  // untouched.
  escribir(f);
  if (!f.Confirmar(reemplazar)) throw std::runtime_error(mensajeError);
}

void EscribirArchivoPorTemporal(const std::string& archivo, std::string_view contenido) {
  EscribirArchivoSeguro(archivo, [&](std::ostream& o) { o.write(contenido.data(), static_cast<std::streamsize>(contenido.size())); },
                        "Error al escribir el archivo: " + archivo);
}
