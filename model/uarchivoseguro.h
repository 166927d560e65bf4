// Writing a file so that a reader sees either the previous file or the complete new one: the text
// goes to a temporary beside the destination (a name unique per process and thread), which is
// synced to disk and then renamed onto the destination, and the folder is synced. On any failure,
// or when the writer is dropped without confirming, the temporary is removed and the destination
// is left as it was. Every file writer of the program goes through here.
#pragma once

#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

class TArchivoSeguro : public std::ostream {
 public:
  // Opens the temporary of destino (binary). abierto() tells whether it could be created.
  explicit TArchivoSeguro(std::string destino);
  TArchivoSeguro(const TArchivoSeguro&) = delete;
  TArchivoSeguro& operator=(const TArchivoSeguro&) = delete;
  // Not confirmed: the temporary is removed.
  ~TArchivoSeguro() override;

  bool abierto() const { return abierto_; }
  const std::string& destino() const { return destino_; }
  const std::string& temporal() const { return temporal_; }

  // Closes the text, syncs it, moves it onto the destination and syncs the folder; true when the
  // destination now holds the text. With reemplazar false an existing destination is kept (then
  // true as well: it holds what another writer put there). False on failure: the temporary is
  // removed and the destination untouched.
  bool Confirmar(bool reemplazar = true);

 private:
  std::string destino_;
  std::string temporal_;
  std::filebuf buf_;
  bool abierto_ = false;
  bool confirmado_ = false;
};

// Writes destino with what escribir puts in the stream; raises std::runtime_error(mensajeError)
// when the file cannot be written (the previous file intact). With reemplazar false an existing
// destination is kept.
void EscribirArchivoSeguro(const std::string& destino, const std::function<void(std::ostream&)>& escribir,
                           const std::string& mensajeError, bool reemplazar = true);

// Writes contenido as the whole of archivo through EscribirArchivoSeguro; the error names the file.
void EscribirArchivoPorTemporal(const std::string& archivo, std::string_view contenido);
