#include "engine/usimulador.h"

#include <filesystem>
#include <stdexcept>

#include "engine/uCalculadorEmisionesCO2.h"
#include "engine/uacumuladores_sim.h"
#include "engine/ucorrida.h"
#include "engine/uejecutor.h"
#include "engine/upasocorrida.h"
#include "engine/uresultadossim.h"
#include "engine/usalasdejuego.h"
#include "model/uglobs.h"
#include "state/uEstados.h"

TSimulador::TSimulador(TSalaDeJuego& sala_) : sala(sala_), corrida(sala_.Corrida()) {}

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
                                     TAcumuladores_Sim& acumuladores, int32_t primeraDelAcumulador) {
  TGlobs& g = *sala.globs;
  TCorrida& c = corrida;
  const bool esCopia = sala.salaMaestra != nullptr;
  try {
    g.ObligarDisponibilidad_1_Vigente = g.ObligarDisponibilidad_1_Sim;
    g.estado = CES_SIMULANDO;
    sala.CFaux = 0.0;
    g.kcronica = primera;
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
    TGlobs::LanzarEvento(&g, g.procSim_Inicio);
    c.Acumuladores = &acumuladores;

    TCorrida& global = esCopia ? sala.salaMaestra->Corrida() : c;
    const int32_t total = esCopia ? sala.salaMaestra->globs->NCronicasSim : g.NCronicasSim;
    TPasoCorrida paso(c, g.NMAX_ITERACIONESDELPASO_SIM, true);
    while (g.kcronica <= ultima && !sala.Detenida()) {
      const int64_t resta = static_cast<int64_t>(
          (1.0 - static_cast<NReal>(g.kcronica - primera) / static_cast<NReal>(ultima - primera + 1)) * 100.0);
      TProgresoCorrida pr;
      pr.tipo = TProgresoCorrida::Tipo::simulacion;
      pr.hechos = global.cronicasIniciadas_.fetch_add(1, std::memory_order_relaxed);
      pr.total = total;
      sala.Contexto().Progreso(pr, "sim: " + std::to_string(idCopia) + ", " + std::to_string(resta));
      c.InicioCronica();
      NReal costoDirecto = 0.0, utilidad = 0.0, fAct = 1.0;
      bool calentando = g.fechaGuardaSim->Comparar(*g.fechaIniSim) > 0;
      if (escribirArchivos) EscribirCabezalCronica(c, c.ArchivoDeResultados());
      if (co2) co2->InicioCronica();
      while (g.kpaso_ <= g.NPasos && !sala.Detenida()) {
        TGlobs::LanzarEvento(&g, g.procSim_InicioPaso);
        if (calentando) calentando = g.fechaGuardaSim->Comparar(*g.FechaInicioDelPaso) > 0;
        paso.Ejecutar(kPasoSimulado);
        if (escribirArchivos && !calentando) {
          EscribirLineaDelPaso(c, c.ArchivoDeResultados());
          if (co2) co2->AcumularPaso();
        }
        paso.Ejecutar(TFasePaso::EstadoSalida);
        g.SetPaso(g.kpaso_ + 1);
        if (!calentando) {
          costoDirecto += sala.CPDirecto * fAct;
          utilidad += sala.UPDirectA * fAct;
          fAct *= g.fActPaso;
        }
      }
      const bool completa = g.kpaso_ > g.NPasos;
      const NReal cf = g.CF != nullptr ? c.ValorarEstado(g.CF.get(), false) : 0.0;
      const int32_t i = g.kcronica - primeraDelAcumulador;
      acumuladores.AcumularCronica(i, costoDirecto, utilidad, fAct * cf, completa);
      if (c.tablaCFaux) acumuladores.AcumularCronicaAux(i, fAct * c.ValorarEstado(c.tablaCFaux.get(), true));
      c.FinCronica();
      if (co2) co2->FinCronica();
    }
    c.FinSimulacion();
    g.estado = sala.Detenida() ? CES_SIMULACION_ABORTADA : CES_SIMULACION_TERMINADA;
    if (escribirArchivos) {
      EscribirPieArchivoResultados(c.ArchivoDeResultados());
      c.CerrarArchivoDeResultados();
      if (co2) co2->Cerrar();
    }
    c.Acumuladores = nullptr;
    return g.estado;
  } catch (...) {
    if (g.estado != CES_SIMULACION_TERMINADA) g.estado = CES_SIMULACION_ABORTADA;
    // What was written stays; the file is closed so that nothing stays open after the error.
    if (c.ArchivoDeResultadosAbierto()) c.CerrarArchivoDeResultados();
    c.Acumuladores = nullptr;
    throw;
  }
}

TResultadoSimulacion TSimulador::Simular(TEjecutorCorrida& ejecutor, int32_t primera, int32_t ultima,
                                         bool escribirReporte) {
  TGlobs& g = *sala.globs;
  TCorrida& c = corrida;
  g.estado = CES_SIMULANDO;
  sala.CFaux = 0.0;
  c.cronicasIniciadas_ = 0;
  try {
    c.acumuladoresPropios_ = std::make_unique<TAcumuladores_Sim>(&g, ultima - primera + 1);
    TAcumuladores_Sim& a = *c.acumuladoresPropios_;
    c.Acumuladores = &a;
    ejecutor.Tanda(1);
    // A stop reaches the copies at their next chronicle or step: what it left unfinished counts.
    const bool terminadas = !a.Parcial() && !sala.Detenida();
    g.estado = terminadas ? CES_SIMULACION_TERMINADA : CES_SIMULACION_ABORTADA;
    if (escribirReporte) {
      if (!sala.carpetaCorrida.empty()) std::filesystem::create_directories(sala.carpetaCorrida);
      a.EscribirReporte(NombreArchivoSimCosto(sala));
    }
    const TResultadoSimulacion r = ResultadoDeLosAcumuladores(sala, a);
    a.Free();
    c.Acumuladores = nullptr;
    c.acumuladoresPropios_.reset();
    return r;
  } catch (...) {
    if (g.estado != CES_SIMULACION_TERMINADA) g.estado = CES_SIMULACION_ABORTADA;
    c.Acumuladores = nullptr;
    c.acumuladoresPropios_.reset();
    throw;
  }
}

TResultadoSimulacion TSimulador::SimularEnEsteHilo(int32_t idCopia, bool escribirArchivos, int32_t primera,
                                                   int32_t ultima) {
  TGlobs& g = *sala.globs;
  if (primera < 1 || ultima < 1) {
    primera = 1;
    ultima = g.NCronicasSim;
  }
  if (sala.salaMaestra != nullptr) {
    TAcumuladores_Sim* a = sala.salaMaestra->Corrida().Acumuladores;
    if (a == nullptr) throw std::logic_error("TSimulador: la sala maestra de la copia no está simulando");
    TResultadoSimulacion r;
    r.estado = SimularRango(idCopia, escribirArchivos, primera, ultima, *a, 1);
    return r;
  }
  TEjecutorCorrida esteHilo([&](int32_t) {
    SimularRango(idCopia, escribirArchivos, primera, ultima, *corrida.Acumuladores, primera);
  });
  return Simular(esteHilo, primera, ultima, escribirArchivos);
}
