/*
 * Runs the program's units' start and stop procedures from one constant table, guarded by one
 * shared counter. Control enters through the protected block or the counted start and stop; these
 * change the counter first, and only a change between zero and one reaches the walker, which calls
 * the procedures entry by entry. The counter belongs to the program and not to a list, so a nested
 * start given another list runs nothing from it. A start and its matching stop should therefore be
 * given the same list.
 */
#include "app/uListaDeArranque.h"

#include <array>
#include <atomic>

#include "actors/uActores.h"
#include "actors/uActorNodal.h"
#include "actors/uActorNodalCombustible.h"
#include "actors/uAgendaGNL.h"
#include "actors/uArcoCombustible.h"
#include "actors/uArcoConSalidaProgramable.h"
#include "actors/uArcos.h"
#include "actors/uCombustible.h"
#include "actors/ucontratomodalidaddevolucion.h"
#include "actors/uDemandaAnioBaseEIndices.h"
#include "actors/udemandaCombustibleAnioBaseEIndices.h"
#include "actors/udemandadetallada.h"
#include "actors/uDemandas.h"
#include "actors/udemandas01.h"
#include "actors/uforzamientos.h"
#include "actors/uGeneradores.h"
#include "actors/uMercadoSpot.h"
#include "actors/uMercadoSpot_postizado.h"
#include "actors/uMercadoSpotConDetalleHorarioSemanal.h"
#include "actors/unodocombustible.h"
#include "actors/unodos.h"
#include "actors/uregasificadora.h"
#include "actors/uTSumComb.h"
#include "actors/uunidades.h"
#include "actors/uusogestionable_postizado.h"
#include "engine/ucasos.h"
#include "engine/uescenarios.h"
#include "engine/usalasdejuego.h"
#include "hydro_renewables/ubancodebaterias01.h"
#include "hydro_renewables/uHidroConBombeo.h"
#include "hydro_renewables/uHidroConEmbalse.h"
#include "hydro_renewables/uHidroConEmbalseBinacional.h"
#include "hydro_renewables/uHidroDePasada.h"
#include "hydro_renewables/uParqueEolico.h"
#include "hydro_renewables/uParqueEolico_vxy.h"
#include "hydro_renewables/usolarpv.h"
#include "hydro_renewables/usolartermico.h"
#include "model/ucosa.h"
#include "model/uCosaConNombre.h"
#include "model/ucosanubeseable.h"
#include "model/ufichasLPD.h"
#include "model/ufichasolarpv.h"
#include "model/uFuncionesReales.h"
#include "model/uglobs.h"
#include "monitors/uEventosOptSim.h"
#include "monitors/uManejadoresDeMonitores.h"
#include "monitors/uMonitorArchivo.h"
#include "monitors/uReferenciaMonArchivo.h"
#include "monitors/uReferenciaMonHistograma.h"
#include "monitors/uReferenciaMonitor.h"
#include "monitors/uReferenciaMonitorConsola.h"
#include "monitors/uReferenciaMonitorGraficoSimple.h"
#include "monitors/uReferenciaMonQuoral.h"
#include "nube/unube.h"
#include "postproc/ulistaplantillasql3.h"
#include "sources/ufichasdeterminismos_obsoleta.h"
#include "sources/uFuenteCombinacion.h"
#include "sources/uFuenteConstante.h"
#include "sources/uFuenteGaussiana.h"
#include "sources/uFuenteMaxMin.h"
#include "sources/uFuenteProducto.h"
#include "sources/uFuentesAleatorias.h"
#include "sources/uFuenteSelector.h"
#include "sources/uFuenteSelector_horario.h"
#include "sources/uFuenteSintetizador.h"
#include "sources/uFuenteSinusoide.h"
#include "sources/uFuenteTiempo.h"
#include "sources/uFuenteUniforme.h"
#include "sources/uFuenteWeibull.h"
#include "sources/upronostico.h"
#include "state/uEstados.h"
#include "thermal/ubiomasaembalsable.h"
#include "thermal/ugsimple_bicombustible.h"
#include "thermal/ugsimple_monocombustible.h"
#include "thermal/ugter_arranqueparada.h"
#include "thermal/ugter_basico.h"
#include "thermal/ugter_basico_PyCVariable.h"
#include "thermal/ugter_basico_trep.h"
#include "thermal/ugter_combinado.h"
#include "thermal/ugter_onoffporpaso.h"
#include "thermal/ugter_onoffporpaso_conrestricciones.h"
#include "thermal/ugter_onoffporposte.h"

namespace {

// Starts not yet matched by a stop.
std::atomic<int32_t> contador{0};

// The remote store hooks its substitution into the reader with the persistent store classes.
void ucosanubeseable_Iniciar() {
  // An entry holds one start pointer without arguments, so this wrapper puts two procedures in a
  // single place of the table. If the first raises, the second does not run and the walk ends
  // there.
  ucosanubeseable_Inicializar();
  // Called from the second entry, so the remote store is in place before the third entry and the
  // ones after it start.
  unube_Inicializar();
}

// Units not built yet keep their place with nil procedures; so do the units whose stop has
// nothing to free.
constexpr std::array<TEntradaArranque, 80> kLista = {{
    {"ucosa", &ucosa_Inicializar, &ucosa_Finalizar},
    {"ucosanubeseable", &ucosanubeseable_Iniciar, nullptr},
    {"uCosaConNombre", &uCosaConNombre_Inicializar, nullptr},
    {"uglobs", &uglobs_Inicializar, nullptr},
    {"uFuncionesReales", &uFuncionesReales_Inicializar, nullptr},
    {"usalasdejuego", &usalasdejuego_Inicializar, nullptr},
    {"uEventosOptSim", &uEventosOptSim_Inicializar, nullptr},
    {"uManejadoresDeMonitores", &uManejadoresDeMonitores_Inicializar, nullptr},
    {"uReferenciaMonitor", &uReferenciaMonitor_Inicializar, nullptr},
    {"uReferenciaMonitorConsola", &uReferenciaMonitorConsola_Inicializar, nullptr},
    {"uReferenciaMonArchivo", &uReferenciaMonArchivo_Inicializar, nullptr},
    {"uReferenciaMonHistograma", &uReferenciaMonHistograma_Inicializar, nullptr},
    {"uReferenciaMonQuoral", &uReferenciaMonQuoral_Inicializar, nullptr},
    {"uMonitorArchivo", &uMonitorArchivo_Inicializar, nullptr},
    {"uReferenciaMonitorGraficoSimple", &uReferenciaMonitorGraficoSimple_Inicializar, nullptr},
    {"uunidades", &uunidades_Inicializar, nullptr},
    {"uforzamientos", &uforzamientos_Inicializar, nullptr},
    {"uActores", &uActores_Inicializar, nullptr},
    {"uActorNodal", &uActorNodal_Inicializar, nullptr},
    {"unodos", &unodos_Inicializar, nullptr},
    {"uArcos", &uArcos_Inicializar, nullptr},
    {"uArcoConSalidaProgramable", &uArcoConSalidaProgramable_Inicializar, nullptr},
    {"udemandas01", &udemandas01_Inicializar, nullptr},
    {"uDemandas", &uDemandas_Inicializar, nullptr},
    {"udemandadetallada", &udemandadetallada_Inicializar, nullptr},
    {"uDemandaAnioBaseEIndices", &uDemandaAnioBaseEIndices_Inicializar, nullptr},
    {"uGeneradores", &uGeneradores_Inicializar, nullptr},
    {"ugter_basico", &ugter_basico_Inicializar, nullptr},
    {"ugter_basico_trep", &ugter_basico_trep_Inicializar, nullptr},
    {"ugter_basico_PyCVariable", &ugter_basico_PyCVariable_Inicializar, nullptr},
    {"ugter_onoffporposte", &ugter_onoffporposte_Inicializar, nullptr},
    {"ugter_combinado", &ugter_combinado_Inicializar, nullptr},
    {"ugter_onoffporpaso", &ugter_onoffporpaso_Inicializar, nullptr},
    {"ugter_onoffporpaso_conrestricciones", &ugter_onoffporpaso_conrestricciones_Inicializar, nullptr},
    {"ugter_arranqueparada", &ugter_arranqueparada_Inicializar, nullptr},
    {"uCombustible", &uCombustible_Inicializar, nullptr},
    {"uActorNodalCombustible", &uActorNodalCombustible_Inicializar, nullptr},
    {"uArcoCombustible", &uArcoCombustible_Inicializar, nullptr},
    {"unodocombustible", &unodocombustible_Inicializar, nullptr},
    {"udemandaCombustibleAnioBaseEIndices", &udemandaCombustibleAnioBaseEIndices_Inicializar, nullptr},
    {"uTSumComb", &uTSumComb_Inicializar, nullptr},
    {"ugsimple_bicombustible", &ugsimple_bicombustible_Inicializar, nullptr},
    {"ugsimple_monocombustible", &ugsimple_monocombustible_Inicializar, nullptr},
    {"uregasificadora", &uregasificadora_Inicializar, nullptr},
    {"uAgendaGNL", &uAgendaGNL_Inicializar, nullptr},
    {"uParqueEolico", &uParqueEolico_Inicializar, nullptr},
    {"uParqueEolico_vxy", &uParqueEolico_vxy_Inicializar, nullptr},
    {"usolarpv", &usolarpv_Inicializar, nullptr},
    {"usolartermico", &usolartermico_Inicializar, nullptr},
    {"ubiomasaembalsable", &ubiomasaembalsable_Inicializar, nullptr},
    {"uHidroConEmbalse", &uHidroConEmbalse_Inicializar, nullptr},
    {"uHidroConBombeo", &uHidroConBombeo_Inicializar, nullptr},
    {"uHidroConEmbalseBinacional", &uHidroConEmbalseBinacional_Inicializar, nullptr},
    {"uHidroDePasada", &uHidroDePasada_Inicializar, nullptr},
    {"uMercadoSpot", &uMercadoSpot_Inicializar, nullptr},
    {"uMercadoSpot_postizado", &uMercadoSpot_postizado_Inicializar, nullptr},
    {"uMercadoSpotConDetalleHorarioSemanal", &uMercadoSpotConDetalleHorarioSemanal_Inicializar, nullptr},
    {"ucontratomodalidaddevolucion", &ucontratomodalidaddevolucion_Inicializar, nullptr},
    {"ubancodebaterias01", &ubancodebaterias01_Inicializar, nullptr},
    {"uusogestionable_postizado", &uusogestionable_postizado_Inicializar, nullptr},
    {"uFuentesAleatorias", &uFuentesAleatorias_Inicializar, nullptr},
    {"uFuenteWeibull", &uFuenteWeibull_Inicializar, nullptr},
    {"uFuenteGaussiana", &uFuenteGaussiana_Inicializar, nullptr},
    {"uFuenteConstante", &uFuenteConstante_Inicializar, nullptr},
    {"uFuenteUniforme", &uFuenteUniforme_Inicializar, nullptr},
    {"uFuenteSintetizador", &uFuenteSintetizador_Inicializar, nullptr},
    {"uFuenteCombinacion", &uFuenteCombinacion_Inicializar, nullptr},
    {"uFuenteProducto", &uFuenteProducto_Inicializar, nullptr},
    {"uFuenteSelector", &uFuenteSelector_Inicializar, nullptr},
    {"ufuentetiempo", &uFuenteTiempo_Inicializar, nullptr},
    {"ufuentesinusoide", &uFuenteSinusoide_Inicializar, nullptr},
    {"ufuentemaxmin", &uFuenteMaxMin_Inicializar, nullptr},
    {"ufuenteselector_horario", &uFuenteSelector_horario_Inicializar, nullptr},
    {"ufichasLPD", &ufichasLPD_Inicializar, nullptr},
    {"uEstados", &uEstados_Inicializar, nullptr},
    {"upronostico", &upronostico_Inicializar, nullptr},
    {"ufichasdeterminismos_obsoleta", &ufichasdeterminismos_obsoleta_Inicializar, nullptr},
    {"ulistaplantillasql3", &ulistaplantillasql3_Inicializar, nullptr},
    {"uescenarios", &uescenarios_Inicializar, nullptr},
    {"ucasos", &ucasos_Inicializar, nullptr},
}};

}  // namespace

// The span owns nothing: it points into the constant table, which lasts as long as the program, so
// callers may keep it. The header's default arguments call this function, which is how a call
// without a list reaches the built-in table.
std::span<const TEntradaArranque> ListaDeArranque() { return kLista; }

// Does not look at or change the counter, so a direct call runs the procedures again however many
// starts are pending. An empty list does nothing. With the built-in table and iniciar false, the
// one procedure called is ucosa_Finalizar, since the other entries have a nil stop.
void EjecutarListaDeArranque(bool iniciar, std::span<const TEntradaArranque> lista) {
  for (const TEntradaArranque& e : lista) {
    void (*p)() = iniciar ? e.iniciar : e.finalizar;
    // Calling through a nil function pointer is undefined behaviour, and nil is a normal value in
    // the table, so the test must stay.
    if (p != nullptr) p();
  }
}

// If a start procedure raises, the count has already gone up and stays up, so the caller still
// owes a stop. ConUnidadesIniciadas relies on this.
void IniciarUnidades(std::span<const TEntradaArranque> lista) {
  // fetch_add returns the value before the addition: the first start reads 0, leaves 1 and walks
  // the list; a nested one reads 1, leaves 2 and walks nothing. A start procedure that reads the
  // counter during the walk already sees 1.
  if (contador.fetch_add(1) == 0) EjecutarListaDeArranque(true, lista);
}

// Needs an earlier start to match. An extra stop at zero would leave -1, and the next start would
// then read -1 instead of 0 and skip the walk.
void FinalizarUnidades(std::span<const TEntradaArranque> lista) {
  // fetch_sub also returns the earlier value: going from 2 to 1 reads 2 and runs nothing, going
  // from 1 to 0 reads 1 and runs the stops. The count is lowered before the walk, so it stays at
  // zero even if a stop procedure raises.
  if (contador.fetch_sub(1) == 1) EjecutarListaDeArranque(false, lista);
}

// Called inside the body of an outermost protected block this gives 1, and 2 inside one nested in
// it.
int32_t ContadorDeArranque() { return contador.load(); }

// Blocks can be nested: the inner one moves the count from 1 to 2 and back, and the units stay
// started until the outer one ends.
void ConUnidadesIniciadas(const std::function<void()>& cuerpo, std::span<const TEntradaArranque> lista) {
  try {
    // Inside the try because a start that raises has already been counted; the handler's stop
    // brings the count back. That stop walks the whole list, including entries whose start was
    // never reached, so a stop procedure must cope with a unit that did not start.
    IniciarUnidades(lista);
    // An empty cuerpo raises std::bad_function_call here, after the units have started, and takes
    // the same way out as any other exception.
    cuerpo();
  } catch (...) {
    // If a stop procedure raises here, its exception leaves in place of the one being handled and
    // the rethrow below is not reached.
    FinalizarUnidades(lista);
    // A bare throw passes on the same exception object, so the caller can still catch it by its
    // own type.
    throw;
  }
  // Kept outside the try: inside it, a stop that raised would be caught and the count lowered a
  // second time for a single start.
  FinalizarUnidades(lista);
}
