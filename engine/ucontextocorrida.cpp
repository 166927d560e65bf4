/*
 * Routes a run's output: text goes to the sink when one is set and to the console otherwise, and
 * progress goes to the receiver or falls back to such a line.
 */
#include "engine/ucontextocorrida.h"

#include "model/uconsola.h"
#include "model/udiagnosticos.h"

void TContextoCorrida::Linea(const std::string& texto) const {
  if (sumidero != nullptr)
    sumidero->Reportar(texto);
  else
    ConsolaEscribirLinea(texto);
}

void TContextoCorrida::Detalle(const std::string& texto) const {
  if (detalle) Linea(texto);
}

void TContextoCorrida::Progreso(const TProgresoCorrida& p, const std::string& linea) const {
  if (progreso)
    progreso(p);
  else
    Linea(linea);
}

std::shared_ptr<const TContextoCorrida> TContextoCorrida::PorDefecto() {
  // Built at the first call and const, so callers share one instance.
  static const std::shared_ptr<const TContextoCorrida> c = std::make_shared<const TContextoCorrida>();
  return c;
}
