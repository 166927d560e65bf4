/*
 * Builds and writes the text tables of an optimisation: one row per step with a value per state
 * point, plus optional per-actor tables. A single-thread run opens its tables on the terminal
 * frame, appends rows as the steps go backwards and finally closes or discards them, while the
 * multi-thread form composes the whole table in one string. Text passes from a line buffer to a
 * pending block and then to a temporary file, which takes its final name only on closing. Rows
 * take their date from the current step of the globals, so that step must match the row being
 * written.
 */
#include "engine/uoptres.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <thread>

#include "actors/uActores.h"
#include "model/uarchivoseguro.h"
#include "model/uauxiliares.h"
#include "model/uglobs.h"
#include "state/uEstados.h"

namespace {

constexpr const char* kFinDeLinea = "\r\n";
constexpr size_t kTamBloque = 1 << 16;

// Adds a CR only where an LF lacks one, so text that already has CR LF is not doubled: "a\nb\r\n"
// becomes "a\r\nb\r\n".
std::string conFinesCRLF(const std::string& s) {
  std::string r;
  r.reserve(s.size() + s.size() / 16);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) r.push_back('\r');
    r.push_back(s[i]);
  }
  return r;
}

// The seed and the draw count are part of the name, so runs that differ in either keep separate
// tables: seed 31 with 100 draws on scenario base gives "_31x100_base.xlt".
std::string sufijoCorrida(const TGlobs& g, const std::string& escenario) {
  if (!g.SortearOpt) return "_VE_" + escenario + ".xlt";
  return "_" + std::to_string(g.semilla_inicial_opt) + "x" + std::to_string(g.NCronicasOpt) + "_" + escenario +
         ".xlt";
}

void validarParteDeNombre(const std::string& nombre) {
  if (nombre.find('/') != std::string::npos || nombre.find('\\') != std::string::npos ||
      nombre.find("..") != std::string::npos)
    throw ENombreArchivoOpt(nombre, "TSalaDeJuego.AbrirArchivosOptRes: el nombre \"" + nombre +
                                        "\" no puede formar parte del nombre de un archivo (contiene un separador "
                                        "de carpetas o \"..\")");
}

// The date is that of the step the globals are set to, not of a step passed in; callers set the
// step first.
std::string fechaDelPaso(const TGlobs& g) { return g.FechaInicioDelPaso->AsStr(); }

// k, a TAB, the step's date, then every point's value at row k.
void lineaDelPaso(std::string& s, const TGlobs& g, const TAdminEstados& cf, int32_t k) {
  s += std::to_string(k);
  s += '\t';
  s += fechaDelPaso(g);
  const TConstelacion& c = *cf.constelacion;
  for (NInt i = 0; i < c.nEstrellas; ++i) {
    s += '\t';
    s += NRealToStrGeneral(c.CFEnOrdinal(k, i), 6);
  }
  s += kFinDeLinea;
}

void lineaDeColumnas(std::string& s, const TAdminEstados& cf) {
  s += "paso\\estado\tFecha";
  // Column headings count from 1 while ordinals count from 0: heading j stands over the value of
  // ordinal j - 1.
  for (NInt j = 1; j <= cf.constelacion->nEstrellas; ++j) {
    s += '\t';
    s += std::to_string(j);
  }
  s += kFinDeLinea;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool TArchivoPorTemporal::Abrir(const std::string& nombre) {
  Descartar();
  // Shared by all the objects of the process, so two files opened by the same thread for the same
  // name still get different temporaries.
  static std::atomic<unsigned> contador{0};
  nombre_ = nombre;
  // The temporary lies in the folder of the final name, which keeps the closing rename within one
  // folder.
  temporal_ = nombre + ".tmp" + std::to_string(getpid()) + "_" +
              std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()) % 100000) + "_" +
              std::to_string(contador.fetch_add(1));
  fd_ = ::open(temporal_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  falla_ = false;
  pendiente_.clear();
  linea_.str({});
  return fd_ >= 0;
}

void TArchivoPorTemporal::vaciar(bool todo) {
  if (fd_ < 0 || (!todo && pendiente_.size() < kTamBloque)) return;
  const char* p = pendiente_.data();
  size_t resta = pendiente_.size();
  while (!falla_ && resta > 0) {
    // A write may take only part of the text: if 60 of 100 bytes go out, p advances 60 and the
    // loop goes on with the other 40.
    const ssize_t n = ::write(fd_, p, resta);
    if (n < 0) {
      // A signal interrupted the call before anything was written, so the same piece is tried
      // again.
      if (errno == EINTR) continue;
      falla_ = true;
    } else {
      p += n;
      resta -= static_cast<size_t>(n);
    }
  }
  pendiente_.clear();
}

void TArchivoPorTemporal::Escribir(std::string_view texto) {
  if (fd_ < 0) return;
  // The cells gathered in the line buffer go before the new text; this is how TerminarLinea puts
  // the line end after them.
  pendiente_ += linea_.view();
  linea_.str({});
  pendiente_ += texto;
  vaciar(false);
}

void TArchivoPorTemporal::TerminarLinea() { Escribir(kFinDeLinea); }

void TArchivoPorTemporal::Cerrar() {
  if (fd_ < 0) return;
  // Moves cells still in the line buffer to the pending text, which is all that vaciar writes.
  Escribir({});
  vaciar(true);
  // The contents reach the disk before the rename, so a crash cannot leave the final name on a
  // table whose data was never stored.
  bool ok = !falla_ && ::fsync(fd_) == 0;
  if (::close(fd_) != 0) ok = false;
  // Marks the object closed before a possible throw, so a later Descartar, the destructor's
  // included, does nothing.
  fd_ = -1;
  std::error_code ec;
  if (ok) std::filesystem::rename(temporal_, nombre_, ec);
  if (!ok || ec) {
    std::filesystem::remove(temporal_, ec);
    throw std::runtime_error("Error al escribir el archivo: " + nombre_);
  }
}

void TArchivoPorTemporal::Descartar() {
  // After a successful Cerrar there is no descriptor, so destroying the object leaves the finished
  // table alone.
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  std::error_code ec;
  std::filesystem::remove(temporal_, ec);
  pendiente_.clear();
  linea_.str({});
}

// ---------------------------------------------------------------------------------------------

std::string EncabezadoOptRes(const TGlobs& g, bool multiHilo) {
  std::string s = "Versión del simulador:\t_176";
  s += kFinDeLinea;
  s += multiHilo ? "fActPaso:\t" : "fActPaso: \t";
  s += NRealToStrGeneral(g.fActPaso, 12);
  s += kFinDeLinea;
  return s;
}

std::string DescripcionOptRes(const TAdminEstados& cf, bool incluirUltimo) {
  std::ostringstream d;
  cf.constelacion->EscribirDescripcion(d, incluirUltimo);
  return conFinesCRLF(d.str());
}

std::string TArchivosOptRes::NombreOptRes(const TGlobs& g, const std::string& carpeta, const std::string& escenario) {
  return carpeta + "optres" + sufijoCorrida(g, escenario);
}

std::string TArchivosOptRes::NombreOptActor(const TGlobs& g, const std::string& carpeta, const std::string& actor,
                                            const std::string& escenario) {
  validarParteDeNombre(actor);
  validarParteDeNombre(escenario);
  return carpeta + "opt" + actor + sufijoCorrida(g, escenario);
}

void TArchivosOptRes::AbrirArchivosOptRes(TGlobs& g, TAdminEstados& cf, const std::string& carpeta,
                                          const std::string& escenario, bool escribirActores,
                                          const std::vector<TActor*>& actores) {
  DescartarArchivosOptRes();
  lstActoresConReporteOpt = actores;
  // Every name is checked before anything is created.
  std::vector<std::string> nombresActores;
  // Names follow the order of the actor list, and the files are created in that order, so index a
  // means the same actor in both lists.
  for (TActor* a : lstActoresConReporteOpt) nombresActores.push_back(NombreOptActor(g, carpeta, a->nombre, escenario));

  const std::string nombre = NombreOptRes(g, carpeta, escenario);
  if (!archiOptRes.Abrir(nombre)) throw std::runtime_error("No es posible crear el archivo: " + nombre);
  archivosOptAbiertos = true;
  if (escribirActores) {
    for (const std::string& n : nombresActores) {
      auto f = std::make_unique<TArchivoPorTemporal>();
      if (!f->Abrir(n)) throw std::runtime_error("Error de entrada/salida al crear el archivo: " + n);
      archisOptActores.push_back(std::move(f));
    }
  } else {
    // Errors are ignored here: usually there is no earlier table to delete.
    std::error_code ec;
    for (const std::string& n : nombresActores) std::filesystem::remove(n, ec);
  }

  const std::string encabezado = EncabezadoOptRes(g, false);
  archiOptRes.Escribir(encabezado);
  archiOptRes.Escribir(DescripcionOptRes(cf, true));
  if (!archisOptActores.empty()) {
    const std::string desc = "Versión del simulador:\t_176\r\nfActPaso:\t" + NRealToStrGeneral(g.fActPaso, 12) +
                             kFinDeLinea + DescripcionOptRes(cf, false);
    for (auto& f : archisOptActores) {
      f->Escribir(desc);
      f->linea() << "paso\\estado\tFecha";
    }
  }
  std::string s;
  lineaDeColumnas(s, cf);
  const int32_t kUltimo = g.NPasos + 1;
  const int32_t kActual = g.kpaso_;
  // The terminal row needs the date of step NPasos + 1, so the step is moved there and put back
  // before the actors prepare theirs; with NPasos 52 the row is 53.
  g.SetPaso(kUltimo);
  s += std::to_string(kUltimo);
  s += '\t';
  s += fechaDelPaso(g);
  g.SetPaso(kActual);
  archiOptRes.Escribir(s);

  cf.SetEstrellaCero();
  // The index i and the cursor of cf advance together: i picks the value of the cell, the cursor
  // the state the actors load.
  for (NInt i = 0; i < cf.nEstrellasPorPuntoT(); ++i) {
    cf.SetEstadoDeEstrella();
    for (size_t a = 0; a < archisOptActores.size(); ++a) {
      TActor* act = lstActoresConReporteOpt[a];
      // The state is loaded before the actor prepares and writes, so its cell belongs to the point
      // under the cursor.
      act->LeerEstadoDesdeCF();
      act->PrepararPaso_ps();
      act->EscribirEstadoOpt(archisOptActores[a]->linea());
    }
    archiOptRes.linea() << '\t' << NRealToStrGeneral(cf.constelacion->CFEnOrdinal(kUltimo, i), 6);
    cf.IncEstrella();
  }
  cf.SetEstrellaCero();
  archiOptRes.TerminarLinea();
  for (auto& f : archisOptActores) f->TerminarLinea();
}

void TArchivosOptRes::EscribirLineaOptRes(const TGlobs& g, const TAdminEstados& cf) {
  if (!archivosOptAbiertos) return;
  std::string s;
  lineaDelPaso(s, g, cf, g.kpaso_);
  archiOptRes.Escribir(s);
}

void TArchivosOptRes::IniciarLineaOptActores(const TGlobs& g) {
  // Leaves the line open in the buffer; EscribirEstadoActoresOpt adds a cell per call and
  // TerminarLineaOptActores ends it.
  for (auto& f : archisOptActores) f->linea() << g.kpaso_ << '\t' << fechaDelPaso(g);
}

void TArchivosOptRes::EscribirEstadoActoresOpt() {
  // Bounded by the files, not the actors: without per-actor tables the actor list may be filled
  // and nothing is written.
  for (size_t a = 0; a < archisOptActores.size(); ++a)
    lstActoresConReporteOpt[a]->EscribirValorOpt(archisOptActores[a]->linea());
}

void TArchivosOptRes::TerminarLineaOptActores() {
  for (auto& f : archisOptActores) f->TerminarLinea();
}

void TArchivosOptRes::CerrarArchivosOptRes() {
  if (!archivosOptAbiertos) return;
  archivosOptAbiertos = false;
  try {
    // The optimisation table goes last, so it is not put in place if an actor's table fails.
    // Tables already renamed by then stay.
    for (auto& f : archisOptActores) f->Cerrar();
    archiOptRes.Cerrar();
  } catch (...) {
    DescartarArchivosOptRes();
    throw;
  }
  archisOptActores.clear();
}

void TArchivosOptRes::DescartarArchivosOptRes() {
  for (auto& f : archisOptActores) f->Descartar();
  archisOptActores.clear();
  archiOptRes.Descartar();
  archivosOptAbiertos = false;
}

// ---------------------------------------------------------------------------------------------

void EscribirResultadosOpt(TGlobs& g, const TAdminEstados& cf, std::string carpeta, const std::string& escenario) {
  if (carpeta.empty() || carpeta.back() != '/') carpeta += '/';
  const std::string nombre = TArchivosOptRes::NombreOptRes(g, carpeta, escenario);
  g.EscribirAlerta("Escribiendo resultados en: " + nombre);
  std::string s = EncabezadoOptRes(g, true);
  s += DescripcionOptRes(cf, true);
  lineaDeColumnas(s, cf);
  // Each row sets its own step for the date; with NPasos 3 the rows are 4, 3, 2 and 1.
  for (int32_t k = g.NPasos + 1; k >= 1; --k) {
    g.SetPaso(k);
    lineaDelPaso(s, g, cf, k);
  }
  EscribirArchivoPorTemporal(nombre, s);
}
