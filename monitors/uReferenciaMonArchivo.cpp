/*
 * Keeps the settings of a file monitor and builds the TMonArchivo that does the writing. Messages
 * live in two forms: thirteen pairs of event name and text, which Rec registers, and the mensajes
 * table indexed by event, which the monitor uses. DespuesDeLeer moves the pairs into the table,
 * WriteToText fills them again for the write, and both clear them afterwards.
 */
#include "monitors/uReferenciaMonArchivo.h"

#include <mutex>

#include "monitors/uArchivosMonitor.h"
#include "monitors/uEventosOptSim.h"

namespace {
using Campo = std::string TReferenciaMonArchivo::*;  // mutable members
constexpr std::array<Campo, 13> kEventos = {&TReferenciaMonArchivo::ev0, &TReferenciaMonArchivo::ev1, &TReferenciaMonArchivo::ev2, &TReferenciaMonArchivo::ev3, &TReferenciaMonArchivo::ev4, &TReferenciaMonArchivo::ev5, &TReferenciaMonArchivo::ev6, &TReferenciaMonArchivo::ev7, &TReferenciaMonArchivo::ev8, &TReferenciaMonArchivo::ev9, &TReferenciaMonArchivo::ev10, &TReferenciaMonArchivo::ev11, &TReferenciaMonArchivo::ev12};
constexpr std::array<Campo, 13> kMensajes = {&TReferenciaMonArchivo::ms0, &TReferenciaMonArchivo::ms1, &TReferenciaMonArchivo::ms2, &TReferenciaMonArchivo::ms3, &TReferenciaMonArchivo::ms4, &TReferenciaMonArchivo::ms5, &TReferenciaMonArchivo::ms6, &TReferenciaMonArchivo::ms7, &TReferenciaMonArchivo::ms8, &TReferenciaMonArchivo::ms9, &TReferenciaMonArchivo::ms10, &TReferenciaMonArchivo::ms11, &TReferenciaMonArchivo::ms12};
}  // namespace

void TReferenciaMonArchivo::Rec(Schema<TReferenciaMonArchivo> s) {
  TReferenciaMonMultiVar::Rec(s);
  s.add("filename", &TReferenciaMonArchivo::filename, {0});
  for (size_t k = 0; k < 13; ++k) {
    // The same two keys are registered thirteen times, so the order of these calls is what tells
    // the pairs apart.
    s.add("evento", kEventos[k], {0});
    s.add("mensaje", kMensajes[k], {0});
  }
}

void TReferenciaMonArchivo::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TReferenciaMonMultiVar::DespuesDeLeer(version, idHilo);
  mensajes = TDAofMsgs{};
  for (size_t k = 0; k < 13; ++k) {
    // The event name picks the slot, not the position, so pairs may come in any order and a
    // repeated event keeps its last message.
    mensajes[static_cast<size_t>(EventoPorNombre(this->*kEventos[k]))] = this->*kMensajes[k];
    (this->*kEventos[k]).clear();
    (this->*kMensajes[k]).clear();
  }
}

// The pairs are written from the message table, one per event in event order.
void TReferenciaMonArchivo::WriteToText(TArchiTexto& f) const {
  auto* yo = const_cast<TReferenciaMonArchivo*>(this);  // the pairs are scratch fields of the writer
  for (size_t k = 0; k < 13; ++k) {
    yo->*kEventos[k] = NombreDeEvento(static_cast<TEventoOptSim>(k));
    yo->*kMensajes[k] = mensajes[k];
  }
  // The pairs must be filled by now, since they are the registered fields and mensajes is not.
  TReferenciaMonMultiVar::WriteToText(f);
  for (size_t k = 0; k < 13; ++k) {
    (yo->*kEventos[k]).clear();
    (yo->*kMensajes[k]).clear();
  }
}

void TReferenciaMonArchivo::CrearMonitor(const TCosasMonitoreables& cosas) {
  const std::string ruta = ArchivoEnCarpetaDeSalida(cosas.carpetaSalida, filename, nombre);
  crearMultiVar(cosas, true, [&](std::vector<TVarDef*>& vars) {
    // TMonArchivo stores its own copy of mensajes, so later edits here do not reach a monitor
    // already made.
    return std::make_unique<TMonArchivo>(vars, ruta, mensajes);
  });
}

void uReferenciaMonArchivo_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] { RegistrarClase<TReferenciaMonArchivo>("TReferenciaMonArchivo"); });
}
