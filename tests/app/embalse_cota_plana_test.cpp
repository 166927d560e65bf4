// The hydro-thermal example's lake on levels that hardly change with the volume (500 to 502 m over
// the same volumes) and with every unit available: the lake is drained to its minimum volume
// step after step, and it must end every step within [V_min, V_max], at every grid size.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/app/corrida_ejemplo.h"

namespace {

using namespace corrida_ejemplo;

constexpr double kVmin = 200, kVmax = 2200;  // the curve's volumes at hmin and hmax [hm3]

std::string variante(const std::string& nombre, int nDisc) {
  const fs::path dir = CarpetaDePrueba("tarvex_cota_plana");
  return CopiarCaso(CarpetaEjemplos() / "ejemplo_hidrotermico.sla", dir, nombre, [nDisc](std::string& t) {
    Reemplazar(t, "PuntosCotaVolumen_h= [3| 40.0000000000, 50.0000000000, 60.0000000000];",
               "PuntosCotaVolumen_h= [3| 500, 501, 502];");
    for (const auto& [a, b] : {std::pair{"hmin= 40;", "hmin= 500;"}, std::pair{"hmax= 60;", "hmax= 502;"},
                               std::pair{"hIni= 50;", "hIni= 501;"}, std::pair{"hDescarga= 0;", "hDescarga= 455;"},
                               std::pair{"cotaMV0= 59;", "cotaMV0= 501.9;"}, std::pair{"cotaMV1= 60;", "cotaMV1= 502;"},
                               std::pair{"cotaControlCrecida_Inicio= 61;", "cotaControlCrecida_Inicio= 503;"},
                               std::pair{"cotaControlCrecida_Medio= 62;", "cotaControlCrecida_Medio= 504;"},
                               std::pair{"cotaControlCrecida_Pleno= 63;", "cotaControlCrecida_Pleno= 505;"},
                               std::pair{"fDispo= 0.95;", "fDispo= 1;"}})
      Reemplazar(t, a, b);
    Reemplazar(t, "NDisc= 11;", "NDisc= " + std::to_string(nDisc) + ";");
    for (const char* d : {"disp= 0.9;", "disp= 0.85;", "disp= 0.95;"}) Reemplazar(t, d, "disp= 1;");
  });
}

TEST(EmbalseDeCotaPlana, TerminaCadaPasoDentroDeSusVolumenes) {
  for (const int nDisc : {3, 5, 11}) {
    SCOPED_TRACE("NDisc " + std::to_string(nDisc));
    const std::string nombre = "cota_plana_" + std::to_string(nDisc);
    const Salida s = Correr({"sala=" + variante(nombre, nDisc), "escenario=Base", "optimizar=1", "hilos=0"});
    ASSERT_EQ(s.codigo, 0) << s.err;
    const std::vector<fs::path> archivos = ArchivosQuoral(s.carpeta);
    ASSERT_FALSE(archivos.empty());
    const ResultadosPorColumna r(archivos.back());
    double menor = kVmax;
    for (size_t c = 0; c < r.cronicas.size(); ++c)
      for (size_t p = 0; p < r.cronicas[c].size(); ++p) {
        // The volume at a step's start is where the step before ended.
        const double v = r.v(c, p, "Lago/Vol");
        EXPECT_GE(v, kVmin - 1e-7) << "crónica " << c + 1 << ", paso " << p + 1;
        EXPECT_LE(v, kVmax + 1e-7) << "crónica " << c + 1 << ", paso " << p + 1;
        menor = std::min(menor, v);
      }
    // The lake does reach its minimum: the bound is what holds it.
    EXPECT_LT(menor, kVmin + 1e-3);
  }
}

}  // namespace
