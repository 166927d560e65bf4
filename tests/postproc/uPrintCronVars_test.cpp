/*
 * Checks the printers' definition lines and the sheet writer beneath them. The first test reads
 * six printer lines, writes them back and reads them again, then uses the same printer objects to
 * check refusals and script output. The second drives the writer against a recording workbook, so
 * buffering can be seen in the sequence of calls.
 */
#include "postproc/uPrintCronVars.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "postproc/uLectorQuoral3Defs.h"
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

// Each printer line read, written back and read again gives the same line.
TEST(Impresoras, LineaDeDefinicionDeIdaYVuelta) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  const fs::path dir = CarpetaDePruebas() / ("tarvex_print_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The checks below pick printers by position, 0 to 5, so this order must be kept.
  const std::string lineas[] = {
      "matrizDeDatos\tA\tM\t\"Título largo\"\tUSD\t2\tx\ty\t12\t2\tFalse\tTrue\tTrue\tFalse\t0\t1.5E+010",
      "histograma\t\"B c\"\tH\tT\tMW\t12\t2\tFalse\tTrue\tTrue\tTrue\t3\t0.05\t0.5\t0.95\tTrue\tTrue\tTrue\t0\t100",
      "histograma_text\tA\tsalida\tT\tMW\t12\t3\tTrue\tTrue\tTrue\tFalse\t0",
      "HistogramaGlobal\tA\tG\tT\tMW\t12\t2\t0\t10\t11",
      "CompararValoresMultiplesCronVars\t2\tA\tdis\tpri\tclRed\t\"B c\"\tare\tsec\t$00123456\tC\tT\tUSD\t12\t2\tpbex\t0.05\t"
      "\"\"\ttiempo\tnil\t-1\t1\tTrue\tTrue\tFalse\t0\t100\tMW\t12\t2\tTrue\tTrue\t0\t100",
      "Script_R_Octave_Matlab\t1\tA\tscripts\tanalisis\tx%3C-1%0D%0Ay\tR\tFalse\tFalse"};
  std::string texto = "VERSION=17\n+Quoral\n-Quoral\n+Fechas\n-Fechas\n+Indices\n-Indices\n+CronVars\nA\n\"B c\"\n-CronVars\n"
                      "+CronOpers\n-CronOpers\n+PostOpers\n-PostOpers\n+PrintCronVars\n";
  for (const auto& l : lineas) texto += l + "\n";
  texto += "-PrintCronVars\n";
  auto leer = [&](const std::string& t) {
    std::ofstream(dir / "d.ql3") << t;
    auto lector = std::make_unique<TLectorQuoral3Defs>();
    lector->LeerDefiniciones((dir / "d.ql3").string(), false, false);
    return lector;
  };
  auto a = leer(texto);
  ASSERT_EQ(a->printCronVars.size(), 6u);
  // 15 is the length of the section header with its line break: everything up to and including it
  // is reused, and just the printer lines are regenerated.
  std::string otra = texto.substr(0, texto.find("+PrintCronVars\n") + 15);
  for (const auto& p : a->printCronVars) otra += p->lineaDefinicion() + "\n";
  otra += "-PrintCronVars\n";
  auto b = leer(otra);
  // Compares the two readings and not the original text, because reading may normalise a field:
  // "salida" becomes "salida.xlt".
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(a->printCronVars[i]->lineaDefinicion(), b->printCronVars[i]->lineaDefinicion());
  EXPECT_EQ(a->printCronVars[2]->nombre, "salida.xlt");
  EXPECT_EQ(a->printCronVars[4]->nombresCronVars(), "A, B c");
  // Red is in the low byte, so clRed is 0x0000FF.
  EXPECT_EQ(a->printCronVars[4]->parametrosGraficos(), (TDAOfTColor{0x0000FF, 0x00123456}));
  // The code is percent-encoded to fit on one line: %3C is "<" and %0D%0A is the line break.
  EXPECT_EQ(dynamic_cast<TPrintCronVar_R&>(*a->printCronVars[5]).codigo, "x<-1\r\ny");

  // Never-sized CronVars are refused; a script folder or text file outside the run folder too.
  TLibroEnMemoria libro;
  TExcelFile w(&libro);
  w.FijarCarpetaSalida(dir.string());
  TDAofString errores;
  a->printCronVars[0]->validar(errores);
  EXPECT_EQ(errores, TDAofString{"La cronVar \"A\" no ha sido inicializada. Asegurese de que \"A\" sea el resultado de al "
                                 "menos una cronOper o una postOper."});
  // Must come after the check above, which needs A without a size. From here on A can be printed,
  // so the later exceptions come from the paths.
  a->cronVars[0]->inicializar(2, 2, 45658.0, 24.0);
  auto& r = dynamic_cast<TPrintCronVar_R&>(*a->printCronVars[5]);
  r.carpeta = "../fuera";
  EXPECT_THROW(r.Imprimir(w), std::runtime_error);
  r.carpeta = "scripts";
  r.Imprimir(w);
  EXPECT_TRUE(fs::exists(dir / "scripts" / "analisis.R"));
  EXPECT_TRUE(fs::exists(dir / "scripts" / "A_def.csv"));
  r.archivoScript = "../x";
  EXPECT_THROW(r.Imprimir(w), std::runtime_error);
  a->printCronVars[2]->nombre = "/etc/x.xlt";
  EXPECT_THROW(a->printCronVars[2]->Imprimir(w), std::runtime_error);
  fs::remove_all(dir);
}

TEST(EscritorDeHojas, LetrasBufferYTextosCortados) {
  // Letters have no zero digit, so the carry comes after Z: 702 = 26*26 + 26 is ZZ and 703 is AAA.
  for (const auto& [c, l] : {std::pair{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"},
                             {16384, "XFD"}})
    EXPECT_EQ(TExcelFile::letrasColumna(c), l);
  EXPECT_EQ(TExcelFile::nombreRango(2, 1, 10, 4), "A2:D10");
  TLibroRegistrador reg;
  // With a buffer of 3, the third value triggers one write to B4:D4 and the fourth waits. Columna
  // then gives 5, where the waiting value will go, not the column after it.
  TExcelFile w(&reg, 3);
  w.agregarHoja("Foo");
  w.activarHojaEn("Foo", 4, 2);
  for (int i = 0; i < 4; ++i) w.escribir(static_cast<double>(i));
  EXPECT_EQ(w.Columna(), 5);
  EXPECT_EQ(w.EnBuffer(), 1);
  w.nuevaLinea();
  w.nuevaLinea();
  EXPECT_EQ(w.Fila(), 5);
  EXPECT_EQ(reg.llamadas[1], "WorkSheets(1).Name=Foo");
  EXPECT_EQ(reg.llamadas[3], "Foo!B4:D4.Value=[0|1|2]");
  // 254 ASCII bytes and a two-byte character: the character is left out whole.
  EXPECT_EQ(CortarUTF8(std::string(254, 'a') + "ó", 255), std::string(254, 'a'));
  EXPECT_EQ(StringToTTipoGrafico("xAreaDisp"), TTipoGrafico::areaApilada);
  // Names must match in full; "area" alone is not accepted as a short form.
  EXPECT_THROW(StringToTTipoGrafico("area"), std::runtime_error);
  EXPECT_EQ(TTipoValoresACompararToShortStringSingular(TTipoValoresAComparar::var, 0.1), "VaR_ 10.00%");
}

}  // namespace
