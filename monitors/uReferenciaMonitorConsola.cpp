/*
 * Resolves the single watched variable and builds a monitor whose procedure 1 sends its current
 * value as text to the run's line callback.
 */
#include "monitors/uReferenciaMonitorConsola.h"

#include <iostream>
#include <mutex>

std::unique_ptr<TProcWrapper> TMonConsola::resolverRefProc(int32_t idProc) {
  if (idProc == 1) return envolver(&TMonConsola::Escribir);
  errorProc("Metodo no registrado para ", idProc);
}

void TMonConsola::Escribir() {
  const std::string t = var->getNombre() + " = " + var->AsStr();
  // The callback may be empty, and then the text is dropped.
  if (linea) linea(t);
}

void TReferenciaMonConsola::CrearMonitor(const TCosasMonitoreables& cosas) {
  TVarDef* v = resolverUniVar(cosas, "en el monitor ");
  monitor = std::make_unique<TMonConsola>(v, cosas.linea);
}

void uReferenciaMonitorConsola_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] { RegistrarClase<TReferenciaMonConsola>("TReferenciaMonConsola"); });
}
