// The results post-processor reads what the multi-thread simulation writes: the parts of the
// hydro-thermal example's results, read back as one set, give each chronicle's discounted direct
// cost equal to the statistics file's list.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "engine/uresultadossim.h"
#include "engine/usalasdejuego.h"
#include "hidrotermico_prueba.h"
#include "model/uauxiliares.h"
#include "postproc/uLectorQuoral3Defs.h"

using namespace salas_prueba;
using namespace hidrotermico_prueba;
namespace fs = std::filesystem;

namespace {

// The per-chronicle list of the statistics file, in MUSD.
TDAofNReal costosDirectos(const std::string& archivo) {
  // A file that cannot be opened gives no lines, so the result is the same empty list as when the
  // label is absent; the caller's size check then fails.
  std::ifstream f(archivo);
  std::string l;
  // Compared byte for byte from the start of the line, double space included, so it has to change
  // together with the text the simulation writes.
  const std::string marca = "valor presente del costo  directos por cróncia [MUSD]: ";
  while (std::getline(f, l))
    if (l.compare(0, marca.size(), marca) == 0) {
      std::string r = l.substr(marca.size());
      // The loop ends because NextFloat takes each number it reads off the front of r.
      TDAofNReal v;
      while (!Trim(r).empty()) v.push_back(NextFloat(r));
      return v;
    }
  return {};
}

// Checks the same sums along two routes: a hand-written loop over the joined parts, then the
// definitions-file operations. Both are compared with the list from the statistics file.
TEST(ResultadosPostProceso, LasPartesDeLaSimulacionMultihiloDanElCostoDirectoDeCadaCronica) {
  registrarHidrotermico();
  auto sala = TSalaDeJuego::cargarSala(0, kHidrotermico, "Base");
  const fs::path carpeta = carpetaTemporal("postproc_mh");
  sala->carpetaCorrida = carpeta.string() + "/";
  OptimizarSala(*sala, 0, -1, false);
  SimularSala(*sala, 3, -1);
  const TGlobs& g = *sala->globs;
  const TDAofNReal esperado = costosDirectos(NombreArchivoSimCosto(*sala));
  // Stops here on a short list, since esperado is indexed by chronicle further down.
  ASSERT_EQ(esperado.size(), static_cast<size_t>(g.NCronicasSim));

  // The wildcard stands for what differs between the parts, so one pattern gathers them all.
  const std::string patron = sala->carpetaCorrida + "quoral_" + std::to_string(g.semilla_inicial_sim) + "_Base_d*.xlt";
  {
    TResultadosSim_MultiARchivo r(patron);
    ASSERT_GE(r.archivos.size(), 2u);
    EXPECT_EQ(r.NCronicas(), g.NCronicasSim);
    const TDAofNInt col = r.ColumnasDeVariable("-", "CPDirecto");
    ASSERT_EQ(col.size(), 1u);
    TDAofNReal costo(static_cast<size_t>(g.NCronicasSim), 0.0);
    int32_t cronica = r.cronica, pasos = 0;
    NReal fAct = 1.0;
    r.Reiniciar();
    for (;;) {
      // Discounting restarts with each chronicle. With a step factor of 0.9 and costs 100, 100, a
      // chronicle adds 100 + 90 = 190, and the next one begins again at 1.
      if (r.cronica != cronica) {
        cronica = r.cronica;
        fAct = 1.0;
      }
      // Chronicles are numbered from 1; at() throws if a part carries a number outside the run.
      costo.at(static_cast<size_t>(r.cronica - 1)) += r.suma(col) * fAct;
      fAct *= g.fActPaso;
      ++pasos;
      // Tested after the current step is added and before another is read, so the last step is
      // counted too.
      if (r.FinDeArchivo()) break;
      r.LeerPaso();
    }
    EXPECT_EQ(pasos, g.NCronicasSim * g.NPasos);
    // The sums are divided by 1e6 to reach the list's MUSD; the tolerance is relative to each
    // expected value.
    for (size_t c = 0; c < costo.size(); ++c) EXPECT_NEAR(costo[c] / 1e6, esperado[c], 1e-9 * std::fabs(esperado[c])) << c;
  }

  // The same through a definitions file: the step cost, discounted and accumulated.
  const std::string defs = (carpeta / "costo.ql3").string();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // reader opens it.
  std::ofstream(defs) << "VERSION=17\n+Quoral\n" << patron << "\n-Quoral\n+Fechas\n{$fechaIniSim}\n{$fechaFinSim}\n-Fechas\n"
                      << "+Indices\niCPD\t-\tCPDirecto\t1\n-Indices\n+CronVars\nCPD\nCPDact\nCPDacum\n-CronVars\n"
                      << "+CronOpers\nsuma\tCPD\tiCPD\n-CronOpers\n+PostOpers\naplicarActualizador\tCPDact\tCPD\t"
                      << NRealToStrGeneral(g.fActPaso, 17) << "\nacumularCronVar\tCPDacum\tCPDact\n-PostOpers\n"
                      << "+PrintCronVars\n-PrintCronVars\n";
  TLectorQuoral3Defs lector;
  lector.LeerDefiniciones(defs, true, false);
  EXPECT_EQ(lector.contexto.nPasosFiltro, g.NPasos);
  EXPECT_EQ(lector.contexto.minNCronicas, g.NCronicasSim);
  EjecutarOperaciones(lector);
  // Position 2 is CPDacum, third in the +CronVars list written above.
  const TCronVar& acum = *lector.cronVars[2];
  ASSERT_EQ(acum.nCronicas, g.NCronicasSim);
  // The series is cumulative, so its last step holds the chronicle's whole discounted cost.
  for (int32_t c = 0; c < acum.nCronicas; ++c)
    EXPECT_NEAR(acum.getValor(g.NPasos - 1, c) / 1e6, esperado[static_cast<size_t>(c)],
                1e-9 * std::fabs(esperado[static_cast<size_t>(c)]))
        << c;
}

}  // namespace

namespace {

TEST(ResultadosPostProceso, PublicarSoloLoQueUsanLasPlantillas) {
  registrarHidrotermico();
  auto sala = TSalaDeJuego::cargarSala(0, kHidrotermico, "Base");
  const fs::path carpeta = carpetaTemporal("postproc_publicar");
  sala->carpetaCorrida = carpeta.string() + "/";
  const std::string defs = (carpeta / "plantilla.ql3").string();
  std::ofstream(defs) << "+Quoral\n{$carpetaCorrida}quoral_{$semillaSim}_{$escenario}_d*.xlt\n-Quoral\n+Fechas\n"
                      << "{$fechaIniSim}\n{$fechaFinSim}\n-Fechas\n+Indices\niP\tBase\tP\t1\n-Indices\n";
  // The template and the flag are set before the run, because they decide which columns the
  // simulation writes.
  sala->PlantillasQuoral3->Add(std::make_unique<TPlantillaQuoral3_rec>(0, "p", true, defs));
  sala->globs->publicarSoloVariablesUsadasEnQuoral3 = true;
  OptimizarSala(*sala, 0, -1, false);
  SimularSala(*sala, 0, -1);
  const std::string patron =
      sala->carpetaCorrida + "quoral_" + std::to_string(sala->globs->semilla_inicial_sim) + "_Base_d*.xlt";
  TResultadosSim_MultiARchivo r(patron);
  std::set<std::string> cosas;
  // Skips the first two column names; the set folds repeated ones together.
  for (size_t i = 2; i < r.encabezado->nombresCosas.size(); ++i) cosas.insert(r.encabezado->nombresCosas[i]);
  // Only the named actor's columns, besides the case's own.
  EXPECT_EQ(cosas, (std::set<std::string>{"Base", "-"}));
  // P takes one column per post, so the filter must keep all NPostes of them.
  EXPECT_EQ(r.ColumnasDeVariable("Base", "P").size(), static_cast<size_t>(sala->globs->NPostes));
}

}  // namespace
