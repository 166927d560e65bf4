/*
 * Writes a tab-separated text file during a run: two header lines, then value rows and fixed
 * messages as events fire. darRefProc turns a procedure name, plus an event for messages, into a
 * number, and resolverRefProc turns that number into a callable wrapper, so the two must agree.
 * AbrirArchivo has to run first, because the writers and CerrarArchivo reach the stream through
 * f(), which throws while nothing is open. CerrarArchivo confirms the stream, and the destructor
 * tries the same for a file still open.
 */
#include "monitors/uMonitorArchivo.h"

#include <mutex>
#include <stdexcept>

#include "monitors/uEventosOptSim.h"

namespace {
constexpr const char* kFin = "\r\n";

// Procedure numbers of the message of each event (0: none).
constexpr int32_t kProcDeMsg[13] = {5, 6, 7, 0, 12, 13, 14, 2, 3, 4, 9, 10, 11};
}  // namespace

TMonArchivo::TMonArchivo(std::vector<TVarDef*> vars_, std::string ruta_, const TDAofMsgs& mensajes_)
    : vars(std::move(vars_)), ruta(std::move(ruta_)), mensajes(mensajes_) {}

TMonArchivo::~TMonArchivo() {
  if (!abierto) return;
  try {
    CerrarArchivo();
  } catch (...) {
    // the temporary goes with the stream
  }
}

std::unique_ptr<TProcWrapper> TMonArchivo::resolverRefProc(int32_t idProc) {
  switch (idProc) {
    case 1: return envolver(&TMonArchivo::AbrirArchivo);
    // Wrapped procedures take no arguments, so the template fixes the event at compile time and
    // each message gets its own number.
    case 2: return envolver(&TMonArchivo::escribirMsg<E_Sim_Inicio>);
    case 3: return envolver(&TMonArchivo::escribirMsg<E_Sim_InicioCronica>);
    case 4: return envolver(&TMonArchivo::escribirMsg<E_Sim_InicioPaso>);
    case 5: return envolver(&TMonArchivo::escribirMsg<E_Opt_Inicio>);
    case 6: return envolver(&TMonArchivo::escribirMsg<E_Opt_InicioCalculosEtapa>);
    case 7: return envolver(&TMonArchivo::escribirMsg<E_Opt_InicioCronicaSorteos>);
    case 8: return envolver(&TMonArchivo::EscribirArchivo);
    case 9: return envolver(&TMonArchivo::escribirMsg<E_Sim_FinPaso>);
    case 10: return envolver(&TMonArchivo::escribirMsg<E_Sim_FinCronica>);
    case 11: return envolver(&TMonArchivo::escribirMsg<E_Sim_Fin>);
    case 12: return envolver(&TMonArchivo::escribirMsg<E_Opt_FinCronicaSorteos>);
    case 13: return envolver(&TMonArchivo::escribirMsg<E_Opt_FinCalculosEtapa>);
    case 14: return envolver(&TMonArchivo::escribirMsg<E_Opt_Fin>);
    case 15: return envolver(&TMonArchivo::CerrarArchivo);
    default: errorProc("TMonArchivo.resolverRefProc: Metodo no registrado para ", idProc);
  }
}

int32_t TMonArchivo::darRefProc(const std::string& nombreProc, TEventoOptSim evento) {
  if (nombreProc == "AbrirArchivo") return 1;
  if (nombreProc == "EscribirArchivo") return 8;
  if (nombreProc == "CerrarArchivo") return 15;
  if (nombreProc == "EscribirMsg" && evento >= 0 && evento < 13) {
    // Position 7 of the table holds 2, for instance, which resolverRefProc maps to the
    // E_Sim_Inicio message; position 3 holds 0 and ends in the exception.
    const int32_t k = kProcDeMsg[evento];
    if (k != 0) return k;
    throw std::runtime_error("TMonArchivo.darRefProc: Procedimiento no registrado " + nombreProc + " " +
                             NombreDeEvento(evento));
  }
  throw std::runtime_error("TMonArchivo.darRefProc: Procedimiento no registrado " + nombreProc);
}

std::ostream& TMonArchivo::f() {
  if (!abierto || !f_) throw std::runtime_error("TMonArchivo: el archivo " + ruta + " no está abierto");
  return *f_;
}

void TMonArchivo::AbrirArchivo() {
  // Dropping the old stream and flag first means a failed reopening leaves the monitor closed
  // instead of still writing to the earlier stream.
  f_.reset();
  abierto = false;
  auto nuevo = std::make_unique<TArchivoSeguro>(ruta);
  if (!nuevo->abierto()) throw std::runtime_error("TMonArchivo: no se puede crear el archivo " + ruta);
  f_ = std::move(nuevo);
  abierto = true;
  for (size_t k = 0; k < vars.size(); ++k) *f_ << (k ? "\t" : "") << vars[k]->getNombreCosa();
  *f_ << kFin;
  for (size_t k = 0; k < vars.size(); ++k) *f_ << (k ? "\t" : "") << vars[k]->getNombre();
  *f_ << kFin;
}

void TMonArchivo::EscribirArchivo() {
  std::ostream& o = f();
  for (size_t k = 0; k < vars.size(); ++k) o << (k ? "\t" : "") << vars[k]->AsStr();
  o << kFin;
}

void TMonArchivo::EscribirMsg(TEventoOptSim evento) { f() << mensajes[static_cast<size_t>(evento)] << kFin; }

void TMonArchivo::CerrarArchivo() {
  f();
  // Cleared before Confirmar so that, if it fails, the destructor does not try to close again. The
  // f() call above has already rejected a second close.
  abierto = false;
  auto cerrado = std::move(f_);
  if (!cerrado->Confirmar()) throw std::runtime_error("TMonArchivo: no se pudo escribir el archivo " + ruta);
}

void uMonitorArchivo_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] { RegistrarClase<TEventoOptSimMsgs>("TEventoOptSimMsgs"); });
}
