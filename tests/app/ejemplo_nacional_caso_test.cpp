// The whole national example (too slow to optimise here): it loads with every file it reads and
// prepares its state grid, whose variables and sizes are fixed so that the grid cannot grow back
// past what optimises in minutes; and the files its documented commands use (the results
// definitions, the monitors file and the script) load or exist.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/uListaDeArranque.h"
#include "engine/uoptimizacion.h"
#include "engine/usalasdejuego.h"
#include "monitors/uManejadoresDeMonitores.h"
#include "postproc/uLectorQuoral3Defs.h"
#include "state/uEstados.h"
#include "state/uodt_types.h"
#include "ejemplos/ejemplo_nacional.h"
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

const std::string kEjemplos = TARVEX_EXAMPLES;

TEST(EjemploNacional, CasoCompletoCargaYSuGrillaTieneElTamanoFijado) {
  const fs::path dir = CarpetaDePruebas() / ("tarvex_nacional_caso_" + std::to_string(getpid()));
  const std::string archivo = ejemplo_nacional::Copiar(kEjemplos, dir.string(), "ejemplo_nacional", false);
  ConUnidadesIniciadas([&] {
    std::unique_ptr<TSalaDeJuego> sala = TSalaDeJuego::cargarSala(0, archivo, "Base");
    ASSERT_TRUE(sala);
    const std::unique_ptr<TAdminEstados> t = DeclaracionDeEstadosDeLaSala(*sala);
    ASSERT_TRUE(t);
    EXPECT_EQ(sala->globs->NPasos, 52);
    std::map<std::string, int> puntos;
    for (const auto& d : t->defsContinuas) puntos[d->nombre] = d->NPuntos;
    for (const auto& d : t->defsDiscretas) puntos[d->nombre] = d->NPuntos;
    // Two lakes (the binational one with its energy share) and the stores on their two ends;
    // the unit states of the commitment kinds and the LNG cargo decision.
    const std::map<std::string, int> esperados = {
        {"Lago_Vol", 8},        {"Binacional_Vol", 4}, {"Binacional_dEE", 2},       {"Bombeo_Vol", 2},
        {"Bateria_Carga", 2},   {"Prestamo_E_Credito", 2}, {"Biomasa_EA", 2},       {"Terminal_VolGNL", 2},
        {"Terminal_SpotYDesvio_0", 2}, {"Vapor_A", 2}, {"Motor_Disponible", 2},     {"Rigida_xOnOff", 3}};
    EXPECT_EQ(puntos, esperados);
    int64_t total = 1;
    for (const auto& [nombre, n] : puntos) total *= n;
    EXPECT_EQ(total, 49152);

    // The monitors file names variables of this case.
    auto monitores = TManejadoresDeMonitores::CargarManejadorDeMonitores(kEjemplos + "/monitores_nacional.mon", true,
                                                                          sala.get());
    ASSERT_TRUE(monitores);
    EXPECT_TRUE(monitores->avisosCarga.empty()) << monitores->avisosCarga.front();
    EXPECT_EQ(monitores->CantidadDeReferencias(), 4);
  });
  fs::remove_all(dir);

  TLectorQuoral3Defs definiciones;
  definiciones.LeerDefiniciones(kEjemplos + "/resultados_nacional.ql3", false, false);
  EXPECT_EQ(definiciones.printCronVars.size(), 7u);
  EXPECT_TRUE(fs::exists(kEjemplos + "/../scripts/ejemplo_nacional.sh"));
}

}  // namespace
