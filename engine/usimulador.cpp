/*
 * Simulates chronicles step by step and reduces each one to a discounted cost and profit. A master
 * creates the accumulators and the progress, lets an executor's batch call the range loop, then
 * takes the statistics and frees everything. A copy, recognised by a non-null sala.Trabajo(), goes
 * straight to the range loop with the accumulators of its context. The current chronicle, step and
 * run state live in sala.globs. CrearAcumuladores must come first, because the phases after it
 * dereference its objects unchecked.
 */
#include "engine/usimulador.h"

#include <filesystem>
#include <stdexcept>

#include "engine/uCalculadorEmisionesCO2.h"
#include "engine/uacumuladores_sim.h"
#include "engine/ucontextotrabajo.h"
#include "engine/ucorrida.h"
#include "engine/uejecutor.h"
#include "engine/upasocorrida.h"
#include "engine/uresultadossim.h"
#include "engine/usalasdejuego.h"
#include "model/uglobs.h"
#include "state/uEstados.h"

// Only references are kept, so the sala and its corrida must outlive the simulator.
TSimulador::TSimulador(TSalaDeJuego& sala_) : sala(sala_), corrida(sala_.Corrida()) {}

TSimulador::~TSimulador() { LiberarAcumuladores(); }

void TSimulador::PrepararRango() {
  TCorrida& c = corrida;
  c.CrearSpxProvisorio();
  c.PrepararMemoriaYListados(true);
  c.PrepararActualizadorDeFichas(true);
  c.InicioSim();
  c.ContarVariablesDeEstado();
  c.ListarConEstado();
  c.ListarConResultadosDelPaso();
  c.ListarGeneradoresMarcados();
  c.ListarConRestaurarEstado();
  c.ListarConReiteracion();
  c.ListarFuentesConDescripcion();
  c.PublicarVariables();
  if (sala.globs->publicarSoloVariablesUsadasEnQuoral3) sala.MarcarVariablesUsadasEnPlantillas();
}

void TSimulador::ExigirEspacioParaLaCorrida(int32_t nCronicas, int32_t nArchivos) {
  TGlobs& g = *sala.globs;
  // Preparation runs under CES_SIMULANDO; the earlier state is put back on success and on error,
  // so the estimate leaves no trace in it.
  const TEstadoSala estado = g.estado;
  g.estado = CES_SIMULANDO;
  try {
    PrepararRango();
    corrida.ExigirEspacioParaResultados(nCronicas, nArchivos);
  } catch (...) {
    g.estado = estado;
    throw;
  }
  g.estado = estado;
}

TEstadoSala TSimulador::SimularRango(int32_t idCopia, bool escribirArchivos, int32_t primera, int32_t ultima,
                                     TAcumuladores_Sim& acumuladores, int32_t primeraDelAcumulador,
                                     TAvanceSimulacion* avance) {
  TGlobs& g = *sala.globs;
  TCorrida& c = corrida;
  const bool esCopia = sala.Trabajo() != nullptr;
  try {
    g.ObligarDisponibilidad_1_Vigente = g.ObligarDisponibilidad_1_Sim;
    g.estado = CES_SIMULANDO;
    sala.CFaux = 0.0;
    g.kcronica = primera;
    // Both ends count: 11..20 gives 10. This overwrites the case's own number of chronicles.
    g.NCronicasSim = ultima - primera + 1;
    if (escribirArchivos) AbrirArchivoDeResultados(c, idCopia, primera, ultima);
    std::unique_ptr<TCalculadorEmisionesCO2> co2;
    if (escribirArchivos && g.Calcular_EmisionesCO2) co2 = std::make_unique<TCalculadorEmisionesCO2>(sala, idCopia);
    PrepararRango();
    if (escribirArchivos) {
      EscribirEncabezadoArchivoResultados(c, c.ArchivoDeResultados());
      // A copy's share was checked with the whole run, before the workers started.
      if (!esCopia) c.ExigirEspacioParaResultados(g.NCronicasSim, 1);
    }
    g.LanzarEvento(E_Sim_Inicio);

    const TContextoCorrida& contexto = sala.Contexto();
    TPasoCorrida paso(c, g.NMAX_ITERACIONESDELPASO_SIM, true);
    // A stop is tested between chronicles and between steps. The interrupted chronicle still
    // passes through its accumulation and FinCronica, and the results file still gets its footer.
    while (g.kcronica <= ultima && !sala.Detenida()) {
      // Without a progress receiver, a line at every chronicle's start (the share of the range
      // left); the receiver is told of every chronicle finished.
      if (!contexto.ConReceptorDeProgreso()) {
        // For the range 11..20, chronicle 11 reports 100 and chronicle 16 reports 50; the cast
        // drops any fraction.
        const int64_t resta = static_cast<int64_t>(
            (1.0 - static_cast<NReal>(g.kcronica - primera) / static_cast<NReal>(ultima - primera + 1)) * 100.0);
        contexto.Linea("sim: " + std::to_string(idCopia) + ", " + std::to_string(resta));
      }
      c.InicioCronica();
      NReal costoDirecto = 0.0, utilidad = 0.0, fAct = 1.0;
      bool calentando = g.fechaGuardaSim->Comparar(*g.fechaIniSim) > 0;
      if (escribirArchivos) EscribirCabezalCronica(c, c.ArchivoDeResultados());
      if (co2) co2->InicioCronica();
      while (g.kpaso_ <= g.NPasos && !sala.Detenida()) {
        g.LanzarEvento(E_Sim_InicioPaso);
        // Warm-up steps are simulated but neither written nor added up. Once the flag falls it
        // stays down for the rest of the chronicle, and the step that clears it already counts
        // whole.
        if (calentando) calentando = g.fechaGuardaSim->Comparar(*g.FechaInicioDelPaso) > 0;
        paso.Ejecutar(kPasoSimulado);
        if (escribirArchivos && !calentando) {
          EscribirLineaDelPaso(c, c.ArchivoDeResultados());
          if (co2) co2->AcumularPaso();
        }
        // The step's line and emissions are taken before this phase, the costs after it.
        paso.Ejecutar(TFasePaso::EstadoSalida);
        g.SetPaso(g.kpaso_ + 1);
        if (!calentando) {
          // The factor grows after use, so the first counted step weighs 1. With costs of 100 and
          // 100 and fActPaso 0.9, the sum is 100 + 90 = 190 and fAct ends at 0.81, ready to
          // discount the final-state value.
          costoDirecto += sala.CPDirecto * fAct;
          utilidad += sala.UPDirectA * fAct;
          fAct *= g.fActPaso;
        }
      }
      // With NPasos = 3, only a chronicle that ran its third step reaches kpaso_ = 4. A stop that
      // arrives after the last step therefore still leaves it complete.
      const bool completa = g.kpaso_ > g.NPasos;
      const NReal cf = g.CF != nullptr ? c.ValorarEstado(g.CF.get(), false) : 0.0;
      // Chronicle 13 goes to slot 2 when the accumulator starts at 11, and to slot 12 in a copy,
      // which passes 1. The slot is worked out before FinCronica closes the chronicle.
      const int32_t i = g.kcronica - primeraDelAcumulador;
      acumuladores.AcumularCronica(i, costoDirecto, utilidad, fAct * cf, completa);
      if (c.TablaCFaux()) acumuladores.AcumularCronicaAux(i, fAct * c.ValorarEstado(c.TablaCFaux(), true));
      c.FinCronica();
      if (co2) co2->FinCronica();
      if (avance != nullptr && completa) avance->CronicaTerminada();
    }
    c.FinSimulacion();
    g.estado = sala.Detenida() ? CES_SIMULACION_ABORTADA : CES_SIMULACION_TERMINADA;
    if (escribirArchivos) {
      EscribirPieArchivoResultados(c.ArchivoDeResultados());
      c.CerrarArchivoDeResultados();
      if (co2) co2->Cerrar();
    }
    return g.estado;
  } catch (...) {
    if (g.estado != CES_SIMULACION_TERMINADA) g.estado = CES_SIMULACION_ABORTADA;
    // What was written stays; the file is closed so that nothing stays open after the error.
    if (c.ArchivoDeResultadosAbierto()) c.CerrarArchivoDeResultados();
    throw;
  }
}

void TSimulador::CrearAcumuladores(int32_t primera, int32_t ultima, TContextoTrabajo* trabajo) {
  TGlobs& g = *sala.globs;
  g.estado = CES_SIMULANDO;
  sala.CFaux = 0.0;
  trabajo_ = trabajo;
  acumuladores_ = std::make_unique<TAcumuladores_Sim>(&g, ultima - primera + 1);
  avance_ = std::make_unique<TAvanceSimulacion>(sala.Contexto(), ultima - primera + 1);
  // The context only borrows these pointers; ownership stays here, and LiberarAcumuladores must
  // clear them before the objects die.
  if (trabajo != nullptr) {
    trabajo->acumuladores = acumuladores_.get();
    trabajo->avance = avance_.get();
  }
}

void TSimulador::SimularCronicas(TEjecutorCorrida& ejecutor) {
  TGlobs& g = *sala.globs;
  try {
    avance_->Empezar();
    ejecutor.Tanda(1);
    // A stop reaches the copies at their next chronicle or step: what it left unfinished counts.
    const bool terminadas = !acumuladores_->Parcial() && !sala.Detenida();
    // Replaces the state that a range run on this same case left in globs with the verdict for the
    // whole run.
    g.estado = terminadas ? CES_SIMULACION_TERMINADA : CES_SIMULACION_ABORTADA;
  } catch (...) {
    g.estado = CES_SIMULACION_ABORTADA;
    throw;
  }
}

TResultadoSimulacion TSimulador::EscribirReporte(bool escribirReporte) {
  TAcumuladores_Sim& a = *acumuladores_;
  if (escribirReporte) {
    if (!sala.carpetaCorrida.empty()) std::filesystem::create_directories(sala.carpetaCorrida);
    a.EscribirReporte(NombreArchivoSimCosto(sala));
  }
  return ResultadoDeLosAcumuladores(sala, a);
}

// Each part tolerates being empty, so the destructor can repeat the call after Simular has already
// made it.
void TSimulador::LiberarAcumuladores() {
  if (trabajo_ != nullptr) {
    trabajo_->acumuladores = nullptr;
    trabajo_->avance = nullptr;
    trabajo_ = nullptr;
  }
  if (acumuladores_) acumuladores_->Free();
  acumuladores_.reset();
  avance_.reset();
}

TResultadoSimulacion TSimulador::Simular(TEjecutorCorrida& ejecutor, int32_t primera, int32_t ultima,
                                         bool escribirReporte, TContextoTrabajo* trabajo) {
  TGlobs& g = *sala.globs;
  try {
    CrearAcumuladores(primera, ultima, trabajo);
    SimularCronicas(ejecutor);
    // The statistics are held by value before the accumulators they come from are released.
    const TResultadoSimulacion r = EscribirReporte(escribirReporte);
    LiberarAcumuladores();
    return r;
  } catch (...) {
    // A failure while writing the report keeps CES_SIMULACION_TERMINADA, since the chronicles
    // themselves did finish.
    if (g.estado != CES_SIMULACION_TERMINADA) g.estado = CES_SIMULACION_ABORTADA;
    LiberarAcumuladores();
    throw;
  }
}

TResultadoSimulacion TSimulador::SimularEnEsteHilo(int32_t idCopia, bool escribirArchivos, int32_t primera,
                                                   int32_t ultima) {
  TGlobs& g = *sala.globs;
  // One bad bound discards both: 5 and 0 run the whole case, not chronicle 5 onwards.
  if (primera < 1 || ultima < 1) {
    primera = 1;
    ultima = g.NCronicasSim;
  }
  if (const TContextoTrabajo* t = sala.Trabajo()) {
    if (t->acumuladores == nullptr)
      throw std::logic_error("TSimulador: el contexto de la copia no trae las casillas de una simulación");
    // Only the state is filled in; the costs are already in the shared slots.
    TResultadoSimulacion r;
    r.estado = SimularRango(idCopia, escribirArchivos, primera, ultima, *t->acumuladores, 1, t->avance);
    return r;
  }
  // The members are dereferenced when the batch runs, not here, so the executor can be built
  // before Simular creates the accumulators.
  TEjecutorCorrida esteHilo([&](int32_t) {
    SimularRango(idCopia, escribirArchivos, primera, ultima, *acumuladores_, primera, avance_.get());
  });
  return Simular(esteHilo, primera, ultima, escribirArchivos);
}
