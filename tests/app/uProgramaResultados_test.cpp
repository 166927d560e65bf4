// The hydro-thermal example simulated, its result template filled and handed to the results
// program, and the workbook opened with an independent reader.
#include "app/uProgramaResultados.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/uListaDeArranque.h"
#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "engine/uresultadossim.h"
#include "engine/usalasdejuego.h"
#include "model/uauxiliares.h"
#include "model/uproceso.h"
#include "postproc/upreprocesador.h"

namespace fs = std::filesystem;

namespace {

TEST(PlantillasDeResultados, SustitucionDeVariablesYExpresiones) {
  TListaDeVariablesPP v;
  v.Agregar("escenario", "base");
  v.Agregar("nCronicasSim", "100");
  v.Agregar("eco", "{$escenario}");  // expanded when added
  EXPECT_EQ(SustituirEnLinea("sin variables", v), "sin variables");
  EXPECT_EQ(SustituirEnLinea("e={$escenario}; {$ eco }", v), "e=base; base");
  EXPECT_EQ(SustituirEnLinea("{$#I 2.5} {$#I -2.5} {$#I -2.6} {$#F 1/4}", v), "3 -2 -3 0.25");
  EXPECT_EQ(SustituirEnLinea("{$#F {$nCronicasSim}*2}", v), "200");
  for (const auto& [linea, mensaje] :
       {std::pair<std::string, std::string>{"x {$escenario", "Atención no encontré cierre } sustituyendo: {$escena"},
        {"{$#}", "{$#} no es una secuenca válida"},
        {"{$otra}", "No encontré definición para la variable: otra"}}) {
    try {
      SustituirEnLinea(linea, v);
      ADD_FAILURE() << linea;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), mensaje);
    }
  }
  // A value that could join an outer form is refused.
  EXPECT_THROW(v.Agregar("malo", "a}b"), std::runtime_error);
}

TEST(ProgramaDeResultados, ElLibroDelEjemploHidrotermico) {
  IniciarUnidades();
  auto sala = TSalaDeJuego::cargarSala(0, TARVEX_EXAMPLES "/ejemplo_hidrotermico.sla", "Base");
  const fs::path carpeta = fs::temp_directory_path() / ("tarvex_resultados_" + std::to_string(::getpid()));
  fs::remove_all(carpeta);
  fs::create_directories(carpeta);
  sala->carpetaCorrida = carpeta.string() + "/";
  OptimizarSala(*sala, 0, -1, false);
  SimularSala(*sala, 2, -1);
  const TGlobs& g = *sala->globs;
  TValoresCorridaPlantilla v;
  v.carpetaCorrida = sala->carpetaCorrida;
  v.archivoSala = sala->archivoSala;
  v.escenario = sala->EscenarioActivo;
  v.semillaSim = g.semilla_inicial_sim;
  v.nCronicasSim = g.NCronicasSim;
  v.fechaIniSim = g.fechaIniSim->dt;
  v.fechaFinSim = g.fechaFinSim->dt;
  v.fechaGuardaSim = g.fechaGuardaSim->dt;
  v.durPasoDias = g.HorasDelPaso / 24.0;
  std::ostringstream out;
  const TLanzamientoResultados r =
      LanzarPostProcesador(TARVEX_EXAMPLES "/resultados_hidrotermico.ql3", v, true, out, TARVEX_PROGRAMA_RESULTADOS);
  EXPECT_NE(out.str().find("HTML"), std::string::npos);
  ASSERT_TRUE(fs::exists(r.libro)) << r.salida;
  EXPECT_TRUE(fs::exists(carpeta / "potencia_base.xlt"));

  // The discounted direct cost of each chronicle, as the statistics file gives it in MUSD.
  std::ifstream f(NombreArchivoSimCosto(*sala));
  std::string l, costos;
  const std::string marca = "valor presente del costo  directos por cróncia [MUSD]: ";
  while (std::getline(f, l))
    if (l.compare(0, marca.size(), marca) == 0) costos = l.substr(marca.size());
  ASSERT_FALSE(costos.empty());
  const std::string guion = (carpeta / "leer.py").string();
  std::ofstream(guion) << "import sys, openpyxl\n"
                          "wb = openpyxl.load_workbook(sys.argv[1])\n"
                          "esperado = [float(x) for x in sys.argv[2].split()]\n"
                          "assert wb.sheetnames == ['gComparar', 'Comparar', 'gPotenciaBase', 'PotenciaBase', "
                          "'gCostoAcumulado', 'CostoAcumulado'], wb.sheetnames\n"
                          "ws = wb['CostoAcumulado']\n"
                          "assert ws.cell(1, 1).value.startswith('# Costo directo acumulado USD '), ws.cell(1, 1).value\n"
                          "cab = [c.value for c in ws[2]]\n"
                          "assert cab == ['paso', None] + ['Cron_%d' % (k + 1) for k in range(len(esperado))], cab\n"
                          "n = int(sys.argv[3])\n"
                          "assert ws.cell(2 + n, 1).value == str(n)\n"
                          "for c, e in enumerate(esperado):\n"
                          "    x = ws.cell(2 + n, 3 + c).value / 1e6\n"
                          "    assert abs(x - e) <= 1e-9 * abs(e), (c, x, e)\n"
                          "h = [c.value for c in wb['PotenciaBase'][2]]\n"
                          "assert h == ['paso', None, None, 'Prom', 'Pe5.0%', 'Pe50.0%', 'Pe95.0%'], h\n"
                          "assert len(wb['gPotenciaBase']._charts) == 1\n"
                          "assert len(wb['gPotenciaBase']._charts[0].series) == 4\n"
                          "assert len(wb['gComparar']._charts[0].series) == 2\n"
                          "print('ok')\n";
  const TResultadoProceso p = EjecutarProceso("/usr/bin/python3", {guion, r.libro, costos, std::to_string(g.NPasos)}, "", "");
  std::string salida;
  for (const std::string& s : p.piezas) salida += s;
  EXPECT_EQ(p.codigoSalida, 0) << salida;
  fs::remove_all(carpeta);
}

}  // namespace
