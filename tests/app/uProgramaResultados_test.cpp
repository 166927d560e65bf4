// The hydro-thermal example simulated, its result template filled and handed to the results
// program, and the workbook opened with an independent reader.
#include "app/uProgramaResultados.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include <unistd.h>

#include "app/uListaDeArranque.h"
#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "engine/uresultadossim.h"
#include "engine/usalasdejuego.h"
#include "model/uauxiliares.h"
#include "model/ufechas.h"
#include "model/uproceso.h"
#include "postproc/ulistaplantillasql3.h"
#include "postproc/upreprocesador.h"
#include "tests/texto_cosa.h"
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

TEST(PlantillasDeResultados, SustitucionDeVariablesYExpresiones) {
  TListaDeVariablesPP v;
  v.Agregar("escenario", "base");
  v.Agregar("nCronicasSim", "100");
  v.Agregar("eco", "{$escenario}");  // expanded when added
  EXPECT_EQ(SustituirEnLinea("sin variables", v), "sin variables");
  // Blanks around the name inside the braces are ignored.
  EXPECT_EQ(SustituirEnLinea("e={$escenario}; {$ eco }", v), "e=base; base");
  EXPECT_EQ(SustituirEnLinea("{$#I 2.5} {$#I -2.5} {$#I -2.6} {$#F 1/4}", v), "3 -2 -3 0.25");
  // The inner form is replaced first, leaving {$#F 100*2} to evaluate.
  EXPECT_EQ(SustituirEnLinea("{$#F {$nCronicasSim}*2}", v), "200");
  // The messages are compared whole, spelling included. The one for a missing brace quotes only
  // the start of the form: "{$escenario" is cut to its first 8 characters, "{$escena".
  for (const auto& [linea, mensaje] :
       {std::pair<std::string, std::string>{"x {$escenario", "Atención no encontré cierre } sustituyendo: {$escena"},
        {"{$#}", "{$#} no es una secuenca válida"},
        {"{$otra}", "No encontré definición para la variable: otra"}}) {
    try {
      SustituirEnLinea(linea, v);
      // Without this, a line that raised no error would pass unnoticed.
      ADD_FAILURE() << linea;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), mensaje);
    }
  }
  // A value that could join an outer form is refused.
  EXPECT_THROW(v.Agregar("malo", "a}b"), std::runtime_error);
}

// --help and -h print the usage (exit 0); no file or too many words are a bad command line.
TEST(ProgramaDeResultados, AyudaYLineaMala) {
  for (const char* w : {"--help", "-h"}) {
    std::ostringstream out, err;
    EXPECT_EQ(EjecutarProgramaResultados({w}, out, err), 0) << w << err.str();
    EXPECT_EQ(out.str().rfind("Uso: tarvex_resultados <archivo de definiciones>", 0), 0u) << out.str();
    EXPECT_NE(out.str().find("plantilla=<plantilla>"), std::string::npos);
    EXPECT_TRUE(err.str().empty());
  }
  // No words and three words both fall outside what is accepted; the usage then goes to the error
  // stream with exit code 2, not to the normal output as with the help.
  for (const std::vector<std::string>& a : {std::vector<std::string>{}, {"a", "b", "c"}}) {
    std::ostringstream out, err;
    EXPECT_EQ(EjecutarProgramaResultados(a, out, err), 2);
    EXPECT_EQ(err.str().rfind("Uso: ", 0), 0u) << err.str();
  }
}

// Filling a template file names the template and the line of a form that fails; a template whose
// lines end in CR alone is refused, naming it.
TEST(PlantillasDeResultados, ErroresDelArchivoDePlantillaConArchivoYLinea) {
  // The process number keeps test processes that run at once out of each other's folder.
  const fs::path dir = CarpetaDePruebas() / ("tarvex_plantilla_rota_" + std::to_string(getpid()));
  fs::create_directories(dir);
  TListaDeVariablesPP v;
  v.Agregar("fecha", "2025-01-01");
  // Writes the text as the template, fills it and returns the error message, or "sin error" when
  // the fill succeeds, so each case below is one comparison.
  const auto mensaje = [&](const std::string& texto) -> std::string {
    const std::string p = (dir / "p.ql3").string();
    // Binary mode keeps the line ends exactly as given, which is what these cases are about. The
    // temporary stream closes at the end of the statement, so the file is complete before it is
    // read.
    std::ofstream(p, std::ios::binary) << texto;
    try {
      PreprocesarArchivo(p, (dir / "lleno.ql3").string(), v);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "sin error";
  };
  const std::string p = (dir / "p.ql3").string();
  // The open form is on the fourth line, and a CR LF pair counts as one line end.
  EXPECT_EQ(mensaje("VERSION=17\r\n+Quoral\r\n{$fecha}\r\n{$fecha\r\n"),
            "Atención no encontré cierre } sustituyendo: {$fecha (archivo: " + p + ", línea: 4)");
  EXPECT_EQ(mensaje("VERSION=17\r+Quoral\r{$fecha}\r"),
            "El archivo " + p + " tiene los fines de línea sólo con CR (retorno de carro): guárdelo con fines de línea LF "
            "o CR LF.");
  // Neither failure may leave an output file behind. This has to be checked before the next case,
  // whose fill succeeds.
  EXPECT_FALSE(fs::exists(dir / "lleno.ql3"));
  EXPECT_EQ(mensaje("VERSION=17\n{$fecha}\n"), "sin error");
  fs::remove_all(dir);
}

// Goes the whole way in one test: load, optimise, simulate, fill the template, run the results
// program, then compare the workbook with the statistics file the simulation wrote.
TEST(ProgramaDeResultados, ElLibroDelEjemploHidrotermico) {
  IniciarUnidades();
  auto sala = TSalaDeJuego::cargarSala(0, TARVEX_EXAMPLES "/ejemplo_hidrotermico.sla", "Base");
  const fs::path carpeta = CarpetaDePruebas() / ("tarvex_resultados_" + std::to_string(::getpid()));
  fs::remove_all(carpeta);
  fs::create_directories(carpeta);
  // Set before anything runs, so that the output lands in the test's folder. The final slash is
  // needed because file names are appended directly to this text.
  sala->carpetaCorrida = carpeta.string() + "/";
  // This example has state variables, so its future-cost table must exist before the simulation.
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
  // The template takes the step in days: a step of 168 hours gives 7.
  v.durPasoDias = g.HorasDelPaso / 24.0;
  std::ostringstream out;
  const TLanzamientoResultados r =
      LanzarPostProcesador(TARVEX_EXAMPLES "/resultados_hidrotermico.ql3", v, true, out, TARVEX_PROGRAMA_RESULTADOS);
  EXPECT_NE(out.str().find("HTML"), std::string::npos);
  // The rest of the test opens this workbook, so it stops here if there is none and shows what the
  // program printed.
  ASSERT_TRUE(fs::exists(r.libro)) << r.salida;
  EXPECT_TRUE(fs::exists(carpeta / "potencia_base.xlt"));

  // The discounted direct cost of each chronicle, as the statistics file gives it in MUSD.
  std::ifstream f(NombreArchivoSimCosto(*sala));
  std::string l, costos;
  // This must match the statistics file letter by letter, double space and spelling included;
  // otherwise no cost line is found and the check after the loop stops the test.
  const std::string marca = "valor presente del costo  directos por cróncia [MUSD]: ";
  while (std::getline(f, l))
    if (l.compare(0, marca.size(), marca) == 0) costos = l.substr(marca.size());
  ASSERT_FALSE(costos.empty());
  const std::string guion = (carpeta / "leer.py").string();
  // In each data sheet row 1 is a title and row 2 the headings, so step n is on row 2 + n: with 10
  // steps the last is row 12. Chronicle c, counted from 0, is in column 3 + c. The accumulated
  // cost is in USD and is divided by 1e6 before it is compared with the MUSD figure, within one
  // part in 1e9. A failed assert ends Python with a non-zero code.
  std::ofstream(guion) << "import sys, openpyxl\n"
                          "wb = openpyxl.load_workbook(sys.argv[1])\n"
                          "esperado = [float(x) for x in sys.argv[2].split()]\n"
                          "assert wb.sheetnames == ['gComparar', 'Comparar', 'gPotenciaBase', 'PotenciaBase', "
                          "'gCostoAcumulado', 'CostoAcumulado'], wb.sheetnames\n"
                          "ws = wb['CostoAcumulado']\n"
                          "assert ws.cell(1, 1).value.startswith('# Costo directo acumulado USD '), ws.cell(1, 1).value\n"
                          "cab = [c.value for c in ws[2]]\n"
                          "assert cab == ['paso', 'fecha'] + ['Cron_%d' % (k + 1) for k in range(len(esperado))], cab\n"
                          "n = int(sys.argv[3])\n"
                          "assert ws.cell(2 + n, 1).value == n\n"
                          "for c, e in enumerate(esperado):\n"
                          "    x = ws.cell(2 + n, 3 + c).value / 1e6\n"
                          "    assert abs(x - e) <= 1e-9 * abs(e), (c, x, e)\n"
                          "h = [c.value for c in wb['PotenciaBase'][2]]\n"
                          "assert h == ['paso', None, 'fecha', 'Prom', 'Pe5.0%', 'Pe50.0%', 'Pe95.0%'], h\n"
                          "assert len(wb['gPotenciaBase']._charts) == 1\n"
                          "assert len(wb['gPotenciaBase']._charts[0].series) == 4\n"
                          "assert len(wb['gComparar']._charts[0].series) == 2\n"
                          "c = [c.value for c in wb['Comparar'][2]]\n"
                          "assert c == ['paso', 'fecha', 'CPD_Prom', 'CPDact_Prom'], c\n"
                          "print('ok')\n";
  // The costs travel as a single argument, which the script splits at the blanks.
  const TResultadoProceso p = EjecutarProceso("/usr/bin/python3", {guion, r.libro, costos, std::to_string(g.NPasos)}, "", "");
  std::string salida;
  for (const std::string& s : p.piezas) salida += s;
  EXPECT_EQ(p.codigoSalida, 0) << salida;
  // A failed ASSERT returns before this point and leaves the folder in place to be looked at.
  fs::remove_all(carpeta);
}

// A copy of an example whose template list holds the given templates (name, active, file).
std::string CopiaConPlantillas(const std::string& ejemplo, const fs::path& carpeta, const std::string& nombre,
                               const std::vector<std::tuple<std::string, bool, std::string>>& plantillas) {
  // The new list is built with the model's own classes and written by their own serialisation,
  // then put in place of the list in the example's text, so the format is not repeated here by
  // hand.
  std::ifstream f(std::string(TARVEX_EXAMPLES) + "/" + ejemplo);
  std::string texto((std::istreambuf_iterator<char>(f)), {});
  const std::string inicio = "PlantillasQuoral3= <+TListaPlantillasQuoral3>", fin = "<-TListaPlantillasQuoral3>;";
  const size_t a = texto.find(inicio), b = texto.find(fin, a);
  // Without both marks there is nothing to replace, and an unchanged copy would make the callers
  // test the wrong templates.
  if (a == std::string::npos || b == std::string::npos) throw std::runtime_error("sin lista de plantillas: " + ejemplo);
  TListaPlantillasQuoral3 l(0, "PlantillasQuoral3");
  for (const auto& [n, activa, archivo] : plantillas)
    l.Add(std::make_unique<TPlantillaQuoral3_rec>(0, n, activa, archivo));
  std::string lista = textoDe(l);
  lista = "PlantillasQuoral3" + lista.substr(lista.find("_= ") + 1);  // past the version line
  while (!lista.empty() && (lista.back() == '\n' || lista.back() == ';')) lista.pop_back();
  // The length stops one character short of the closing mark, so the example's own semicolon
  // stays; that is why the new text had its own trimmed.
  texto.replace(a, b + fin.size() - 1 - a, lista);
  const fs::path destino = carpeta / (nombre + ".sla");
  std::ofstream(destino) << texto;
  return destino.string();
}

// A file that cannot be opened gives an empty text, which then fails the caller's comparison.
std::string Leer(const std::string& archivo) {
  std::ifstream f(archivo);
  return std::string((std::istreambuf_iterator<char>(f)), {});
}

// The simulation fills the case's active templates itself, with the run's values; one that cannot
// be filled leaves the others filled and its message in the result; a stopped run fills none.
TEST(PlantillasDeResultados, LaSimulacionLlenaLasPlantillasActivas) {
  IniciarUnidades();
  const fs::path carpeta = CarpetaDePruebas() / ("tarvex_plantillas_" + std::to_string(::getpid()));
  fs::create_directories(carpeta);
  std::ofstream(carpeta / "buena.ql3") << "carpeta={$carpetaCorrida}\nsemilla={$semillaSim} n={$nCronicasSim} "
                                           "{$escenario}\n{$fechaIniSim} {$fechaFinSim}\n";
  std::ofstream(carpeta / "mala.ql3") << "ok\n{$noDefinida}\n";
  std::ofstream(carpeta / "apagada.ql3") << "{$escenario}\n";
  // The good template comes last, after a broken one and one whose file does not exist, so it is
  // filled only if the earlier ones do not end the loop.
  const std::string archivo = CopiaConPlantillas("ejemplo_termico.sla", carpeta, "plantillas_sim",
                                                 {{"mala", true, (carpeta / "mala.ql3").string()},
                                                  {"apagada", false, (carpeta / "apagada.ql3").string()},
                                                  {"falta", true, (carpeta / "no_esta.ql3").string()},
                                                  {"buena", true, (carpeta / "buena.ql3").string()}});
  auto sala = TSalaDeJuego::cargarSala(0, archivo, "Base");
  TGlobs& g = *sala->globs;
  // Changed after the load, so the filled text shows the values of the run and not those stored in
  // the case.
  g.NCronicasSim = 2;
  g.semilla_inicial_sim = 7;
  const TResultadoSimulacion r = SimularSala(*sala, 0, -1);
  ASSERT_EQ(r.estado, CES_SIMULACION_TERMINADA);
  EXPECT_EQ(r.valoresPlantilla.carpetaCorrida, sala->carpetaCorrida);
  EXPECT_EQ(r.valoresPlantilla.semillaSim, 7);
  ASSERT_EQ(r.plantillasLlenas.size(), 1u);
  EXPECT_EQ(r.plantillasLlenas[0].plantilla, (carpeta / "buena.ql3").string());
  // The name is made of the case, the scenario and the template file, joined by underscores.
  const std::string lleno = sala->carpetaCorrida + "plantillas_sim_Base_buena.txt";
  EXPECT_EQ(r.plantillasLlenas[0].archivoLleno, lleno);
  // The start date written is the one FechaIniResultados derives from the run's values, while the
  // end date is the simulation's own.
  EXPECT_EQ(Leer(lleno), "carpeta=" + sala->carpetaCorrida + "\nsemilla=7 n=2 Base\n" +
                             DateTimeToStrFecha(TSustituirVariablesPlantilla::FechaIniResultados(r.valoresPlantilla)) + " " + DateTimeToStrFecha(g.fechaFinSim->dt) + "\n");
  // Just one message for two active templates left unfilled: the one whose file is absent adds no
  // entry here.
  ASSERT_EQ(r.erroresPlantillas.size(), 1u);
  EXPECT_EQ(r.erroresPlantillas[0], "No encontré definición para la variable: noDefinida (archivo: " +
                                       (carpeta / "mala.ql3").string() + ", línea: 2)");
  EXPECT_FALSE(fs::exists(sala->carpetaCorrida + "plantillas_sim_Base_apagada.txt"));

  // Removed so that the last check speaks of the stopped run and not of the file left by the
  // first.
  fs::remove(lleno);
  // The stop is requested before the run begins, and the simulation has to honour it.
  g.abortar = true;
  const TResultadoSimulacion detenida = SimularSala(*sala, 0, -1);
  EXPECT_TRUE(detenida.plantillasLlenas.empty());
  EXPECT_TRUE(detenida.erroresPlantillas.empty());
  EXPECT_FALSE(fs::exists(lleno));
  fs::remove_all(carpeta);
}

// The batch program hands the template the simulation filled to the results program beside it:
// one command simulates and writes the workbook into the run's folder.
TEST(PlantillasDeResultados, ElProgramaBatchPasaLasPlantillasLlenas) {
  IniciarUnidades();
  const fs::path carpeta = CarpetaDePruebas() / ("tarvex_batch_plantillas_" + std::to_string(::getpid()));
  fs::create_directories(carpeta);
  const std::string archivo =
      CopiaConPlantillas("ejemplo_hidrotermico.sla", carpeta, "batch_plantillas",
                         {{"resultados", true, std::string(TARVEX_EXAMPLES) + "/resultados_hidrotermico.ql3"}});
  // This is a separate process, so no state of this one reaches it: the templates must come from
  // the case file.
  const TResultadoProceso p =
      EjecutarProceso(TARVEX_PROGRAMA_BATCH, {"sala=" + archivo, "escenario=Base", "optimizar=1", "hilos=2"}, "", "");
  std::string salida;
  for (const std::string& s : p.piezas) salida += s;
  ASSERT_EQ(p.codigoSalida, 0) << salida;
  const size_t k = salida.find("Resultados en: ");
  ASSERT_NE(k, std::string::npos) << salida;
  // The folder follows the 15 characters of the label, up to the line end. It already ends in a
  // slash, so names are appended as they are.
  const std::string run = salida.substr(k + 15, salida.find('\n', k) - k - 15);
  EXPECT_NE(salida.find("Definiciones llenas: " + run + "batch_plantillas_Base_resultados_hidrotermico.txt"),
            std::string::npos)
      << salida;
  // Here the template comes before the scenario, the reverse of the order in the filled
  // definitions' name.
  EXPECT_TRUE(fs::exists(run + "batch_plantillas_resultados_hidrotermico_Base.xlsx")) << salida;
  EXPECT_TRUE(fs::exists(run + "potencia_base.xlt"));
  fs::remove_all(carpeta);
}

}  // namespace
