#include "app/uCorridaBatch.h"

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

bool esSi(const std::string& v) { return v == "1" || v == "s" || v == "S" || v == "si" || v == "true"; }

}  // namespace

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
      if (optimizar) {
        OptimizarSala(*sala, hilos, tareas, false);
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
