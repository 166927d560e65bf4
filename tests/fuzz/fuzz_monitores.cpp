// The monitors file reader on any text, with every monitor reference kind registered: what reads
// is written again and must read back; a defect must come back as an exception, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "model/uCosaConNombre.h"
#include "monitors/uEventosOptSim.h"
#include "monitors/uManejadoresDeMonitores.h"
#include "monitors/uReferenciaMonArchivo.h"
#include "monitors/uReferenciaMonHistograma.h"
#include "monitors/uReferenciaMonQuoral.h"
#include "monitors/uReferenciaMonitorConsola.h"
#include "monitors/uReferenciaMonitorGraficoSimple.h"

namespace {

void registrar() {
  static const bool hecho = [] {
    uCosaConNombre_Inicializar();
    uEventosOptSim_Inicializar();
    uReferenciaMonitor_Inicializar();
    uReferenciaMonQuoral_Inicializar();
    uReferenciaMonArchivo_Inicializar();
    uReferenciaMonitorConsola_Inicializar();
    uReferenciaMonHistograma_Inicializar();
    uReferenciaMonitorGraficoSimple_Inicializar();
    uManejadoresDeMonitores_Inicializar();
    return true;
  }();
  (void)hecho;
}

// The manager of a monitors file's text, its references resolved against its own list.
std::unique_ptr<TManejadoresDeMonitores> leer(const std::string& texto) {
  TCatalogoReferencias cat;
  TArchiTexto r(std::make_unique<std::istringstream>(texto), "fuzz.mon", 0, &cat);
  r.avisosEnConsola = false;
  std::unique_ptr<TManejadoresDeMonitores> m;
  r.ReadCosa("manejadorMonitores", m);
  if (m && m->referenciasMonitores) cat.ResolverReferencias(*m->referenciasMonitores);
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  if (n > 1 << 16) return 0;
  registrar();
  std::unique_ptr<TManejadoresDeMonitores> m;
  try {
    m = leer(std::string(reinterpret_cast<const char*>(datos), n));
  } catch (const std::exception&) {
    return 0;
  }
  if (!m) return 0;
  // Walked as the manager walks them before a run.
  for (int32_t i = 0; i < m->CantidadDeReferencias(); ++i)
    if (TReferenciaMonitor* r = m->Referencia(i)) {
      (void)r->referenciasDefVars();
      (void)r->TieneEventoDeSimulacion();
    }
  try {
    m->OrdenarPorDependencias();
  } catch (const std::exception&) {
  }
  TDAofString escrito;
  try {
    escrito = CosaToStringList(*m, 0);
  } catch (const std::exception&) {
    return 0;  // a text the writer refuses (a name it cannot write back)
  }
  // What was written reads back.
  TCatalogoReferencias cat;
  if (!StringListToCosa(&cat, 0, escrito)) std::abort();
  return 0;
}
