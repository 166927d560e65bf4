/*
 * Checks a future cost defined as the highest of a set of planes, each linear in the volumes. The
 * plane list is tried alone first, then the table built from a pis.txt and mus.txt pair, and last
 * another table that takes its final values from those planes. Tests of values read the shared
 * fixtures, while tests of file errors write their own files in a temporary folder. The plane
 * table evaluates whatever is in xr, so each check sets the state before asking for a cost or a
 * slope.
 */
#include "state/uRecCFMP.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "state/uEstados.h"
#include "tests/mensaje_de.h"
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

const std::string kFixtures = std::string(TARVEX_FIXTURES) + "/uEstados/";
const TFecha kIni(45000.0), kFin(45365.0);

// The process id keeps test processes that run side by side out of each other's folder, and the
// removal clears files left under the same name.
fs::path carpetaTemporal(const std::string& nombre) {
  fs::path p = CarpetaDePruebas() / ("tarvex_planos_" + std::to_string(getpid()) + "_" + nombre);
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

std::unique_ptr<TAdminEstados> planosDelFixture() {
  return TAdminEstados::CargarCF_MP_Vantel(kFixtures + "pis.txt", kFixtures + "mus.txt", kIni, kFin, 168);
}

// Plane 1 is constant at 10 and plane 2 is 5 plus the first argument, so they cross at 5: at 2
// plane 2 gives 7 and loses, at 8 it gives 13 and wins.
TEST(TListaRecCFMP, MaximoYEmpates) {
  TListaRecCFMP l;
  const TRecCFMP* g = nullptr;
  // With no planes there is no maximum to return and no plane for g to point to, so the call must
  // throw.
  EXPECT_ANY_THROW(l.CFMax(0, 0, 0, 0, g));
  l.Add(std::make_unique<TRecCFMP>(1));
  l.items[0]->mu = 10;
  l.Add(std::make_unique<TRecCFMP>(2));
  l.items[1]->mu = 5;
  l.items[1]->pi_2 = 1;
  EXPECT_EQ(l.CFMax(2, 0, 0, 0, g), 10);
  EXPECT_EQ(g->nivel, 1);
  EXPECT_EQ(l.CFMax(5, 0, 0, 0, g), 10);  // tie: the earlier plane
  EXPECT_EQ(g->nivel, 1);
  EXPECT_EQ(l.CFMax(8, 0, 0, 0, g), 13);
  EXPECT_EQ(g->nivel, 2);
}

// Fixture planes: 1 (mu 10, all 0), 2 (mu 5, pi_2 1), 3 (mu -150, pi_1 3, pi_2 1, pi_3 -2, pi_4
// 0.5); pis.txt does not end with a line break.
TEST(TAdminEstados_CFMPVantel, ValoresYPendientes) {
  auto t = planosDelFixture();
  auto* p = dynamic_cast<TAdminEstados_CFMPVantel*>(t.get());
  ASSERT_NE(p, nullptr);
  // A count of 3 also shows that the last line is kept although no line break closes it.
  ASSERT_EQ(p->planos.Count(), 3u);
  const TRecCFMP& r3 = *p->planos.items[2];
  EXPECT_EQ(r3.nivel, 3);
  EXPECT_EQ(r3.mu, -150);
  EXPECT_EQ(r3.pi_1, 3);
  EXPECT_EQ(r3.pi_3, -2);
  EXPECT_EQ(r3.pi_4, 0.5);
  EXPECT_EQ(r3.cota_1, 12);
  EXPECT_EQ(r3.cota_4, 42);

  EXPECT_EQ(t->nPuntosT, 2);
  EXPECT_EQ(t->nVarsDiscretas, 0);
  ASSERT_EQ(t->nVarsContinuas, 3);
  EXPECT_EQ(t->defsContinuas[2]->unidades, "Hm3");
  EXPECT_EQ(t->defsContinuas[2]->NPuntos, 100);
  EXPECT_EQ(t->fechaFin->dt, kFin.dt);

  struct Caso {
    NReal a, b, c;
    NReal valor;
    NReal d0, d1, d2;
  };
  const Caso casos[] = {
      {2, 0, 0, 10, 0, 0, 0},
      {8, 0, 0, 13, 1, 0, 0},
      // Plane 3: -150 + 100 + 0.5 * 100 + 3 * (2 * 50) = 300; the third volume counts twice.
      {100, 100, 50, 300, 1, 0.5, 6},
  };
  for (const Caso& c : casos) {
    t->xr = {c.a, c.b, c.c};
    // Time index 7 lies outside the 2 points of this table; the planes give the same cost for any
    // index used here.
    EXPECT_EQ(t->costoFuturo(7), c.valor);
    EXPECT_EQ(t->costoFuturoEnEstrella(0), c.valor);
    const NReal d[] = {c.d0, c.d1, c.d2};
    for (NInt i = 0; i < 3; ++i) {
      NReal dMas, dMenos, f = -1;
      // The odd starting values of borde and f prove that the call writes both zeros itself.
      NInt borde = -7;
      t->derivada(i, 1, dMas, dMenos);
      EXPECT_EQ(dMas, d[i]);
      // One plane is strictly highest around each of these states, so the slopes to both sides
      // agree.
      EXPECT_EQ(dMenos, d[i]);
      t->derivadaConBorde(i, 1, dMas, dMenos, borde, f);
      EXPECT_EQ(dMas, d[i]);
      EXPECT_EQ(borde, 0);
      EXPECT_EQ(f, 0);
    }
  }
  // The slope of the third volume matches the change of value it causes.
  t->xr = {100, 100, 50};
  EXPECT_DOUBLE_EQ(t->deltaCostoContinuo(2, 1, 1.0), 6.0);
  // Both volumes move at once along plane 3: 2 * 1 + 4 * 0.5 = 4.
  EXPECT_DOUBLE_EQ(t->deltaCostoContinuoCruzado(0, 1, 1, 2.0, 4.0), 4.0);
  EXPECT_EQ(t->xr, (TDAofNReal{100, 100, 50}));
  EXPECT_EQ(mensajeDe([&] { t->deltaCostoDiscreto(0, 1, 1); }), "Esta clase no soporta variables de estado discretas.");
  EXPECT_EQ(mensajeDe([&] { t->deltaCostoDiscretoEnEstrella(0, 1, 1); }),
            "Esta clase no soporta variables de estado discretas.");
}

TEST(TAdminEstados_CFMPVantel, LecturaDeArchivos) {
  fs::path d = carpetaTemporal("lectura");
  const std::string pis = (d / "pis.txt").string(), mus = (d / "mus.txt").string();
  std::ifstream musFixture(kFixtures + "mus.txt");
  std::ofstream(mus) << musFixture.rdbuf();
  // The temporary stream closes at the end of its statement, so the text is on disk before the
  // loader opens the file.
  auto cargar = [&](const std::string& textoPis) {
    std::ofstream(pis, std::ios::trunc) << textoPis;
    return TAdminEstados::CargarCF_MP_Vantel(pis, mus, kIni, kFin, 1);
  };
  auto nPlanos = [](const std::unique_ptr<TAdminEstados>& t) {
    return dynamic_cast<TAdminEstados_CFMPVantel&>(*t).planos.Count();
  };
  EXPECT_EQ(nPlanos(cargar("h1\nh2\n1 10\n2 5\n3 -150\n")), 3u);
  EXPECT_EQ(nPlanos(cargar("h1\nh2\n1 10\n2 5\n3 -150")), 3u);
  // Windows line ends and a blank line between planes are accepted, and lines of mus.txt beyond
  // the planes read do no harm.
  EXPECT_EQ(nPlanos(cargar("h1\r\nh2\r\n1 10\r\n\r\n2 5\r\n")), 2u);

  const std::string prefijo = "Error al intentar leer CF_MP_Vantel: " + pis + " o " + mus + ". Causa: ";
  // The second figure holds a letter O, not a zero; rfind from position 0 tests that the message
  // starts with the prefix.
  EXPECT_EQ(mensajeDe([&] { cargar("h1\nh2\n1 1O.5\n"); }).rfind(prefijo, 0), 0u);
  EXPECT_EQ(mensajeDe([&] { cargar("h1\nh2\n"); }).rfind(prefijo, 0), 0u);
  // Four planes need sixteen lines of mus.txt; it has twelve.
  EXPECT_NE(mensajeDe([&] { cargar("h\nh\n1 1\n2 2\n3 3\n4 4\n"); }).find(prefijo + "Faltan líneas"), std::string::npos);
  EXPECT_EQ(mensajeDe([&] {
              TAdminEstados::CargarCF_MP_Vantel((d / "no.txt").string(), mus, kIni, kFin, 1);
            }),
            "Error al intentar leer CF_MP_Vantel: " + (d / "no.txt").string() + " o " + mus +
                ". Causa: No pude abrir archivo: " + (d / "no.txt").string());
  {
    // Reservoir 2 appears twice and 3 is absent, so four lines are not enough by themselves. This
    // overwrites mus.txt for good and therefore comes last.
    std::ofstream(mus, std::ios::trunc) << "h\nh\n1 a 1 1\n2 a 1 1\n2 a 1 1\n4 a 1 1\n";
    EXPECT_NE(mensajeDe([&] { cargar("h\nh\n1 1\n"); }).find("no tiene los embalses 1 a 4"), std::string::npos);
  }
}

TEST(TAdminEstados_CFMPVantel, EngancheDelFrameFinal) {
  // The case's first reservoir is named like the plane table's first variable; the other two are
  // missing and take their midpoints (50 each). The date check does not apply to planes.
  auto t = std::make_unique<TAdminEstados>(1, 0, 2);
  // Three points on 0 to 200 put a at 0, 100 and 200, which gives 175, 275 and 375 below.
  t->Registrar_Continua(0, 0, 200, 3, kNombresVarsCFMP[0], "Hm3");
  t->ClearElEspacioTiempo(TFecha(50000), TFecha(50010), 24, nullptr, false);
  auto c = planosDelFixture();
  t->Enganchar(*c, nullptr, nullptr, false, "", false, "", nullptr, 1.0);
  // Plane 3 at (a, 50, 100): -150 + a + 25 + 300 = 175 + a; plane 2: 5 + a.
  const TDAofNReal& ultima = (*t->constelacion->CF)[t->nPuntosT - 1];
  ASSERT_EQ(ultima.size(), 3u);
  for (NInt i = 0; i < 3; ++i) EXPECT_NEAR(ultima[i], 175 + 100 * i, 1e-9) << i;
}

}  // namespace
