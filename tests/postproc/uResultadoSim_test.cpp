/*
 * Exercises the reading of simulation results and the operations that post-process them.
 * resultados() builds the text of a results file, the Resultados fixture writes it into a
 * temporary folder, and the tests read it back either as one file through TResultadoSim or as a
 * set chosen by a name pattern through TResultadosSim_MultiARchivo. Failures are compared by
 * exception text, which mensaje() collects. The remaining tests need no files: variable() fills a
 * TCronVar in memory, and an operation is built on it, prepared with inicializarResultado() and
 * then run with Evaluar().
 */
#include "postproc/uResultadoSim.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "postproc/uPostOpers.h"
#include "postproc/uResultadosSim_MultiArchivo.h"
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

// A results file of made-up figures: chronicles desde..hasta, nPasos daily steps from 2020-01-01,
// one actor "Dem" with its power "P" (value 10*chronicle + step) and the case's "CPDirecto".
std::string resultados(int desde, int hasta, int nPasos, bool conVersion = true, const std::string& unidad = "[MW]",
                       bool tabFinal = false) {
  std::string t;
  if (conVersion) t += "Versión del simulador:\tv9\n";
  t += "Inicio:\t2020-01-01\n";
  // The header's end date is the day after the last step: 3 steps from 2020-01-01 give 2020-01-04.
  // The rows below put a fixed "0" before the step number, so nPasos must stay at 9 or less to
  // give valid dates.
  t += "Fechas\t2020-01-01\thasta\t2020-01-" + std::string(nPasos + 1 < 10 ? "0" : "") + std::to_string(nPasos + 1) +
       "\n";
  t += "NCronicas\t" + std::to_string(hasta - desde + 1) + "\nNPasos\t" + std::to_string(nPasos) +
       "\nNPostes\t1\nDurPos\t24\nNActores\t1\nActores\nDem\tTDemanda\t-\n";
  for (int c = desde; c <= hasta; ++c) {
    t += "\nCronica\t" + std::to_string(c) + "\tsemilla\t31\n";
    t += std::string("paso\tfecha\tDem\tSala") + (tabFinal ? "\t" : "") + "\n";
    t += "-\t-\t" + unidad + "\tMUSD\n";
    t += "paso\tfecha\tP\tCPDirecto\n";
    t += "-\t-\t1\t1\n";
    // With k below 10 each value tells where it came from: 12 is chronicle 1, step 2, and 21 is
    // chronicle 2, step 1.
    for (int k = 1; k <= nPasos; ++k)
      t += std::to_string(k) + "\t2020-01-0" + std::to_string(k) + "\t" + std::to_string(10 * c + k) + "\t0.5" +
           (tabFinal ? "\t" : "") + "\n";
  }
  return t + "FIN\n";
}

class Resultados : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string p = (CarpetaDePruebas() / "tarvex_resXXXXXX").string();
    // mkdtemp overwrites the six X's in p itself, so p has to be a writable copy, and dir_ takes
    // the path once the folder exists.
    ASSERT_NE(mkdtemp(p.data()), nullptr);
    dir_ = p;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string escribir(const std::string& nombre, const std::string& texto) {
    const std::string a = (dir_ / nombre).string();
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the path is returned. Binary mode keeps the line ends as given.
    std::ofstream(a, std::ios::binary) << texto;
    return a;
  }
  // Builds the reader just to see whether its constructor throws. An empty return means that the
  // pattern was accepted.
  std::string mensaje(const std::string& patron) {
    try {
      TResultadosSim_MultiARchivo r(patron);
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }
  fs::path dir_;
};

TEST_F(Resultados, EncabezadoConYSinVersionUnidadesYTabFinal) {
  for (const bool conVersion : {true, false})
    for (const bool tab : {false, true}) {
      SCOPED_TRACE(std::to_string(conVersion) + std::to_string(tab));
      TResultadoSim r(escribir("r.xlt", resultados(1, 2, 3, conVersion, tab ? "MW" : "[MW]", tab)));
      EXPECT_EQ(r.encabezado->version, conVersion ? "v9" : "");
      EXPECT_EQ(r.encabezado->NCronicas, 2);
      EXPECT_EQ(r.encabezado->NPasos, 3);
      // The units row says "MW" in the runs with a trailing tab and "[MW]" in the others; the
      // reader yields the bracketed form for both. Index 2 is the P column, after paso and fecha.
      EXPECT_EQ(r.encabezado->unidades[2], "[MW]");
      EXPECT_EQ(r.ColumnasDeVariable("Dem", "P"), TDAofNInt{2});
      EXPECT_EQ(r.BuscarColumna("-", "CPDirecto"), 3);
      // Six reads consume the 2 chronicles of 3 steps: the second gives 10*1 + 2 = 12, the fourth
      // gives 10*2 + 1 = 21, and the sixth leaves the reader at the end of the file.
      r.LeerPaso();
      r.LeerPaso();
      EXPECT_EQ(r.valores[2], 12.0);
      r.LeerPaso();
      r.LeerPaso();  // into the second chronicle's block
      EXPECT_EQ(r.cronica, 2);
      EXPECT_EQ(r.valores[2], 21.0);
      r.LeerPaso();
      r.LeerPaso();
      EXPECT_TRUE(r.FinDeArchivo());
      // A date a hair before a step's start still falls in that step.
      EXPECT_EQ(r.FechaToKPaso(r.KPasoToFecha(3) - 1e-6), 3);
      // Dates outside the run are clamped: one before the start gives step 1, one after the end
      // gives NPasos + 1 = 4.
      EXPECT_EQ(r.FechaToKPaso(0.0), 1);
      EXPECT_EQ(r.FechaToKPaso(1e6), 4);
    }
}

TEST_F(Resultados, NombresDePartesYErroresDelConjunto) {
  int32_t d = 0, h = 0;
  EXPECT_TRUE(TResultadosSim_MultiARchivo::RangoDeCronicasDeArchivo("quoral_31_base_d00001a00020h.xlt", d, h));
  EXPECT_EQ(d, 1);
  EXPECT_EQ(h, 20);
  // Four digits are not a part's range.
  EXPECT_FALSE(TResultadosSim_MultiARchivo::RangoDeCronicasDeArchivo("quoral_31_base_d0001a0020h.xlt", d, h));
  TDAofString cuatro{"quoral_31_base_d0001a0020h.xlt"};
  EXPECT_THROW(TResultadosSim_MultiARchivo::SortByCronica(cuatro), std::runtime_error);
  TDAofString hueco{"q_d00021a00040h.xlt", "q_d00001a00019h.xlt"};
  // The parts cover 19 + 20 = 39 chronicles, and the negative sign reports the gap at chronicle
  // 20. The list is still sorted in place.
  EXPECT_EQ(TResultadosSim_MultiARchivo::SortByCronica(hueco), -39);
  EXPECT_EQ(hueco[0], "q_d00001a00019h.xlt");

  const std::string carpeta = dir_.string() + "/";
  escribir("quoral_31_base_d00001a00002h.xlt", resultados(1, 2, 2));
  escribir("quoral_31_base_d00004a00005h.xlt", resultados(4, 5, 2));
  EXPECT_EQ(mensaje(carpeta + "quoral_31_base_d*.xlt"),
            "Las partes de los resultados no son contiguas: entre quoral_31_base_d00001a00002h.xlt y "
            "quoral_31_base_d00004a00005h.xlt faltan las crónicas 3 a 3.");
  // This part fills the hole at chronicle 3 but repeats chronicle 2 of the first part, so the
  // complaint changes from a gap to an overlap.
  escribir("quoral_31_base_d00002a00003h.xlt", resultados(2, 3, 2));
  EXPECT_NE(mensaje(carpeta + "quoral_31_base_d*.xlt").find("se superponen las crónicas"), std::string::npos);
  // Nothing under the usual naming nor the older one.
  EXPECT_EQ(mensaje(carpeta + "quoral_31_otro_d*.xlt"), "No se encontraron resultados de simulación para procesar");
  EXPECT_EQ(mensaje(carpeta + "otro_d*.xlt"),
            "No se encontraron resultados de simulación para procesar: " + carpeta + "otro_d*.xlt");

  // The scenario word of a name resolves to the one file that matches; two matches are ambiguous.
  std::string n = carpeta + "quoral_7x2_{$escenario}.xlt";
  EXPECT_FALSE(TResultadosSim_MultiARchivo::ResolverEscenarioEnNombre(n));
  escribir("quoral_7x2_alto.xlt", resultados(1, 2, 2));
  EXPECT_TRUE(TResultadosSim_MultiARchivo::ResolverEscenarioEnNombre(n));
  EXPECT_EQ(n, carpeta + "quoral_7x2_alto.xlt");
  escribir("quoral_7x2_bajo.xlt", resultados(1, 2, 2));
  // The successful call replaced the scenario word inside n, so the pattern has to be restored
  // before the second lookup.
  n = carpeta + "quoral_7x2_{$escenario}.xlt";
  try {
    TResultadosSim_MultiARchivo::ResolverEscenarioEnNombre(n);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("es ambiguo: coinciden"), std::string::npos) << e.what();
  }
}

TEST_F(Resultados, NombreAntiguoDeUnSoloArchivo) {
  const std::string carpeta = dir_.string() + "/";
  // The chronicle count comes from the name.
  escribir("quoral_7x3_base.xlt", resultados(1, 3, 2));
  // No file matches this pattern, so the reader falls back to the older single-file name, where 7
  // becomes 7x3. With 2 steps in each of the 3 chronicles, the loop below reads 6 rows.
  TResultadosSim_MultiARchivo r(carpeta + "quoral_7_base_d*.xlt");
  EXPECT_EQ(r.NCronicas(), 3);
  int n = 0;
  while (!r.FinDeArchivo()) {
    r.LeerPaso();
    ++n;
  }
  EXPECT_EQ(n, 6);
  // A second file for the same 7 and base leaves two candidates under the older name, and the
  // reader refuses to choose.
  escribir("quoral_7x100_base.xlt", resultados(1, 3, 2));
  EXPECT_EQ(mensaje(carpeta + "quoral_7_base_d*.xlt"),
            "Hay demasiados resultados de simulación para la semilla y caso especificados. Elimine resultados o vuelva a "
            "simular.");
}

// Rows of v are steps and columns are chronicles. The sizes are taken before v is moved into
// valores, and the column count comes from v[0], so v needs at least one row.
std::unique_ptr<TCronVar> variable(const char* n, std::vector<TDAofNReal> v, NReal horas = 1.0) {
  auto x = std::make_unique<TCronVar>(n);
  x->inicializar(static_cast<int32_t>(v[0].size()), static_cast<int32_t>(v.size()), 0.0, horas);
  x->valores = std::move(v);
  return x;
}

TEST(PostOpersEstadisticas, CVaRRecronizarYPotenciaFirme) {
  // Mean of the positions 1..2 of each row (n = 4, p 0.3 and 0.6), of a sorted copy when asked.
  auto x = variable("x", {{4, 1, 3, 2}});
  // Positions count from 0: unsorted, {4, 1, 3, 2} gives (1 + 3) / 2 = 2. Sorted in either
  // direction, the two middle values are 2 and 3, so 1 and -1 both expect 2.5.
  for (const auto& [pre, esperado] : {std::pair{0, 2.0}, std::pair{1, 2.5}, std::pair{-1, 2.5}}) {
    TCronVar r("r");
    TPostOper_CVaR op(&r, x.get(), 0.3, 0.6, pre);
    op.inicializarResultado();
    op.Evaluar();
    EXPECT_DOUBLE_EQ(r.valores[0][0], esperado) << pre;
  }
  EXPECT_EQ(x->valores[0], (TDAofNReal{4, 1, 3, 2}));  // the input is not sorted

  // 4 sub-steps of 10 steps and 3 chronicles: 2 steps of 12 chronicles, steps 8 and 9 dropped.
  std::vector<TDAofNReal> v(10, TDAofNReal(3));
  // 100 * step + chronicle lets an expected value name the cell it came from.
  for (size_t k = 0; k < 10; ++k)
    for (size_t c = 0; c < 3; ++c) v[k][c] = 100.0 * k + c;
  auto y = variable("y", v);
  TCronVar rc("rc");
  TPostOper_Recronizar re(&rc, y.get(), 4);
  re.inicializarResultado();
  re.Evaluar();
  ASSERT_EQ(rc.nPasos, 2);
  ASSERT_EQ(rc.nCronicas, 12);
  // Source step 1 * 4 + 2 = 6 and chronicle 1 give 601. Sub-steps follow one another in blocks of
  // 3 columns, so it lands in column 7.
  EXPECT_EQ(rc.valores[1][2 * 3 + 1], 601.0);  // step 1, sub-step 2, chronicle 1
  EXPECT_DOUBLE_EQ(rc.durPasoHoras, 4.0);
  TCronVar vacia("v");
  // 11 sub-steps need more than the 10 steps available, so not even one whole result step can be
  // formed.
  TPostOper_Recronizar grande(&vacia, y.get(), 11);
  EXPECT_ANY_THROW(grande.inicializarResultado());

  auto a = variable("a", {{1, 3, 2}}), b = variable("b", {{5, 9, 7}});
  TCronVar pf("pf");
  TPostOper_potenciaFirmeHidraulica p(&pf, TDAOfCronVar{a.get(), b.get()});
  p.inicializarResultado();
  p.Evaluar();
  // Unlike CVaR, this operation reorders its inputs: their rows are left in descending order, so a
  // caller that still needs chronicle order must keep a copy.
  EXPECT_EQ(a->valores[0], (TDAofNReal{3, 2, 1}));
  EXPECT_EQ(b->valores[0], (TDAofNReal{9, 7, 5}));
}

TEST(PostOpersEstadisticas, CambioPasoDeTiempoSemanalAMensual) {
  // Five weekly steps (168 h) into one 730-hour step: four whole weeks and 58 h of the fifth.
  auto w = variable("w", {{10}, {20}, {30}, {40}, {50}}, 168.0);
  TCronVar suma("s"), media("m"), menor("n");
  TPostOper_cambioPasoDeTiempo t2(&suma, w.get(), 730.0, 2, -1);
  t2.inicializarResultado();
  t2.Evaluar();
  // The five weeks span 840 h, enough for one 730-hour step; the remaining 110 h yield no second
  // one.
  ASSERT_EQ(suma.nPasos, 1);
  // Mode 2 adds up the values, prorating the fifth by its share of hours: 100 + 50 * 58 / 168 is
  // about 117.26.
  EXPECT_NEAR(suma.valores[0][0], 100.0 + 50.0 * 58.0 / 168.0, 1e-9);
  TPostOper_cambioPasoDeTiempo t0(&media, w.get(), 730.0, 0, -1);
  t0.inicializarResultado();
  t0.Evaluar();
  // Mode 0 weights each value by the hours it contributes: (16800 + 2900) / 730 is about 26.99.
  EXPECT_NEAR(media.valores[0][0], (168.0 * 100.0 + 58.0 * 50.0) / 730.0, 1e-9);
  auto m = variable("mes", {{1}}, 730.0);
  TPostOper_cambioPasoDeTiempo t1(&menor, m.get(), 168.0, 1, -1);
  // The target step is shorter than the source step, 168 h against 730 h. Both calls sit inside
  // the macro, so either may be the one that throws.
  EXPECT_ANY_THROW({
    t1.inicializarResultado();
    t1.Evaluar();
  });
}

}  // namespace
