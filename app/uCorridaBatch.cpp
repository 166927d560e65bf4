#include "app/uCorridaBatch.h"

#include <cmath>
#include <exception>
#include <memory>

#include "app/uInterpreteParametros.h"
#include "app/uListaDeArranque.h"
#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "engine/uresultadossim.h"
#include "engine/usalasdejuego.h"
#include "model/uauxiliares.h"

namespace {

std::atomic<std::atomic<bool>*> gBanderaSIGINT{nullptr};

extern "C" void alRecibirSIGINT(int) {
  if (std::atomic<bool>* b = gBanderaSIGINT.load()) b->store(true);
}

bool esSi(const std::string& v) { return v == "1" || v == "s" || v == "S" || v == "si" || v == "true"; }

}  // namespace

TParadaPorSIGINT::TParadaPorSIGINT(std::atomic<bool>& bandera) {
  static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<std::atomic<bool>*>::is_always_lock_free,
                "the handler only touches lock-free atomics");
  gBanderaSIGINT.store(&bandera);
  struct sigaction sa {};
  sa.sa_handler = alRecibirSIGINT;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &anterior_);
}

TParadaPorSIGINT::~TParadaPorSIGINT() {
  sigaction(SIGINT, &anterior_, nullptr);
  gBanderaSIGINT.store(nullptr);
}

int EjecutarCorridaBatch(const std::vector<std::string>& argumentos, std::ostream& out, std::ostream& err) {
  const TInterpreteParametros p(argumentos);
  const std::string archivo = p.ValorDe("sala", "");
  if (archivo.empty()) {
    err << "Uso: tarvex_batch sala=<archivo .sla> [escenario=<nombre>] [optimizar=0|1] [simular=0|1] [hilos=0|-1|n] [tareas=-1|n]\n";
    return 2;
  }
  const bool optimizar = esSi(p.ValorDe("optimizar", "0"));
  const bool simular = esSi(p.ValorDe("simular", "1"));
  int32_t hilos = 0;
  if (!TryStrToIntDecimal(p.ValorDe("hilos", "0"), hilos)) {
    err << "hilos: se esperaba un entero\n";
    return 2;
  }
  int32_t tareas = -1;
  if (!TryStrToIntDecimal(p.ValorDe("tareas", "-1"), tareas)) {
    err << "tareas: se esperaba un entero\n";
    return 2;
  }
  int codigo = 0;
  try {
    ConUnidadesIniciadas([&] {
      std::unique_ptr<TSalaDeJuego> sala = TSalaDeJuego::cargarSala(0, archivo, p.Escenario());
      const TParadaPorSIGINT parada(sala->globs->abortar);
      if (optimizar) {
        // The simulation that follows must be possible before its table is replaced.
        if (simular) ValidarSimulacion(*sala);
        OptimizarSala(*sala, hilos, tareas, false);
        if (sala->globs->abortar) throw std::runtime_error("Optimización detenida: no se escribe el archivo de costo futuro.");
        const std::string cf = GuardarCFDeOptimizacion(*sala);
        if (!cf.empty())
          out << "Costo futuro en: " << cf << "\n";
        else if (sala->globs->estado == CES_OPTIMIZACION_ABORTADA)
          out << "Optimización detenida: no se escribe el archivo de costo futuro.\n";
        else
          out << "La sala no tiene variables de estado: no hay costo futuro que escribir.\n";
      } else if (simular) {
        // The scenario's future-cost file of an earlier optimisation, when there is one.
        sala->CargarCF(true);
      }
      if (simular) {
        BorrarArchivosDeResultadosPrevios(*sala);
        SimularSala(*sala, hilos, tareas);
        if (sala->globs->abortar) throw std::runtime_error("Simulación detenida: las cifras no se informan.");
        for (const auto& [que, v] : {std::pair<const char*, NReal>{"CF_VE", sala->CF_VE}, {"CF_VaR", sala->CF_VaR},
                                     {"CF_CVaR", sala->CF_CVaR}})
          if (!std::isfinite(v))
            throw std::runtime_error(std::string("La simulación dio una cifra que no es un número finito: ") + que +
                                     " = " + NRealToStrGeneral(v, 10));
        out << "CF_VE[MUSD]: " << NRealToStrGeneral(sala->CF_VE, 10) << "\n";
        out << "CF_VaR(5%)[MUSD]: " << NRealToStrGeneral(sala->CF_VaR, 10) << "\n";
        out << "CF_CVaR(5%)[MUSD]: " << NRealToStrGeneral(sala->CF_CVaR, 10) << "\n";
        out << "Resultados en: " << sala->carpetaCorrida << "\n";
      }
    });
  } catch (const std::exception& e) {
    err << e.what() << "\n";
    codigo = 1;
  }
  return codigo;
}
