/*
 * Tests the future-cost tables of TAdminEstados: a matrix with one row per time point and one
 * column per star, a star being one combination of grid indices. Small builders register the
 * variables, call ClearElEspacioTiempo to create the grid and then fill rows with costs simple
 * enough to check by hand. Tests then place the star or the continuous and discrete state and
 * compare interpolated costs, slopes and increments. The later groups save and reload tables with
 * their seals, damage the bytes on purpose, couple the last row of one table to another table, and
 * read a table at a finer time step.
 */
#include "state/uEstados.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <thread>

#include "model/uglobs.h"
#include "model/uparseadorsupersimple.h"
#include "tests/mensaje_de.h"
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

const TFecha kIni(45000.0);  // time point 1
// Seven days after kIni, which is 168 hours or two steps of 84. Many tests pass a step of 1 hour
// with the same dates, so the number of time points comes from the constructor argument and not
// from this range.
const TFecha kFin(45007.0);

// Gives each test an empty folder. The process id keeps test processes running side by side apart,
// and remove_all drops leftovers of an earlier run, so tests can count the entries in the folder.
// Two tests using the same name in one process would wipe each other's files.
fs::path carpetaTemporal(const std::string& nombre) {
  fs::path p = CarpetaDePruebas() / ("tarvex_state_" + std::to_string(getpid()) + "_" + nombre);
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// Binary mode keeps the bytes as stored, which the byte-for-byte comparisons need. A file that
// cannot be opened reads as an empty string.
std::string leerBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Replaces the whole file. The stream closes on return, so the bytes are written out before the
// caller opens the same path.
void escribirBytes(const fs::path& p, const std::string& b) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << b;
}

// One continuous variable on 0, 10, 20, 30 with costs 100, 80, 70, 65 at time point 1.
std::unique_ptr<TAdminEstados> tablaDeEjemplo() {
  // The third argument is two less than the number of time points: 2 here gives rows 0 to 3. Row 0
  // comes before the first date, and row 1 belongs to kIni.
  auto t = std::make_unique<TAdminEstados>(1, 0, 2);
  t->Registrar_Continua(0, 0, 30, 4, "V", "hm3");
  t->ClearElEspacioTiempo(kIni, kFin, 84, nullptr, false);
  const NReal c[] = {100, 80, 70, 65};
  for (NInt i = 0; i < 4; ++i) t->constelacion->SetCF(1, i, c[i]);
  return t;
}

// Slopes at a grid point come from the neighbouring costs divided by the spacing of 10. At index 1
// the right slope is (70 - 80) / 10 = -1 and the left one (80 - 100) / 10 = -2.
TEST(TAdminEstados, DerivadasEnEstrella) {
  auto t = tablaDeEjemplo();
  struct Caso {
    NInt k;
    NReal dMas, dMenos;
    NInt borde;
    NReal dMasRegla, dMenosRegla;
  };
  // At an end one neighbour is absent. derivadaEnEstrellaConBorde repeats the existing slope and
  // reports the side in borde, -1 for the bottom and 1 for the top. derivadaEnEstrella applies a
  // rule instead: at index 0 the left slope doubles from -2 to -4, and at index 3 the right slope
  // becomes 0.
  const Caso casos[] = {
      {1, -1.0, -2.0, 0, -1.0, -2.0},
      {0, -2.0, -2.0, -1, -2.0, -4.0},
      {3, -0.5, -0.5, 1, 0.0, -0.5},
  };
  for (const Caso& c : casos) {
    t->SetOrdinalEstrella(c.k);
    NReal dMas, dMenos;
    NInt borde;
    t->derivadaEnEstrellaConBorde(0, 1, dMas, dMenos, borde);
    EXPECT_DOUBLE_EQ(dMas, c.dMas) << c.k;
    EXPECT_DOUBLE_EQ(dMenos, c.dMenos) << c.k;
    EXPECT_EQ(borde, c.borde) << c.k;
    t->derivadaEnEstrella(0, 1, dMas, dMenos);
    EXPECT_DOUBLE_EQ(dMas, c.dMasRegla) << c.k;
    EXPECT_DOUBLE_EQ(dMenos, c.dMenosRegla) << c.k;
    // Evaluating slopes must leave the star where it was, since callers go on walking the grid
    // from it.
    EXPECT_EQ(t->idxC[0], c.k);
  }
}

// The same two slope functions, now at a continuous state that may lie between grid points or
// outside the grid.
TEST(TAdminEstados, DerivadasEnElEstado) {
  auto t = tablaDeEjemplo();
  struct Caso {
    NReal x;
    NReal dMas, dMenos;
    NInt borde;
    NReal fraccion;
    NReal dMasRegla, dMenosRegla;
  };
  // The fraction is the place of x in its cell, held within 0 and 1: 15 gives 0.5, 35 gives 1 and
  // -5 gives 0. borde marks the whole first or last cell, so 5 already gives -1 and 25 gives 1. At
  // 15 the right slopes of the two nodes, -1 and -0.5, average to -0.75, and the left ones, -2 and
  // -1, to -1.5.
  const Caso casos[] = {
      {15, -0.75, -1.5, 0, 0.5, -0.75, -1.5},
      {25, -0.3125, -0.75, 1, 0.5, -0.3125, -0.75},
      {30, 0.0, -0.5, 1, 1.0, 0.0, -0.5},
      {35, 0.1875, -0.25, 1, 1.0, 0.0, -0.25},
      {5, -1.5, -2.375, -1, 0.5, -1.5, -2.6875},
      {0, -2.0, -3.0, -1, 0.0, -2.0, -4.0},
      {-5, -1.0, -4.875, -1, 0.0, -1.0, -2.0},
  };
  for (const Caso& c : casos) {
    t->xr[0] = c.x;
    NReal dMas, dMenos, f;
    NInt borde;
    t->derivadaConBorde(0, 1, dMas, dMenos, borde, f);
    EXPECT_DOUBLE_EQ(dMas, c.dMas) << c.x;
    EXPECT_DOUBLE_EQ(dMenos, c.dMenos) << c.x;
    EXPECT_EQ(borde, c.borde) << c.x;
    EXPECT_DOUBLE_EQ(f, c.fraccion) << c.x;
    // derivada agrees with derivadaConBorde in the interior, as at 15, but applies the edge rule
    // towards the outside: at 35 the right slope 0.1875 becomes 0, and at 5 the left slope goes
    // from -2.375 to -2.6875.
    t->derivada(0, 1, dMas, dMenos);
    EXPECT_DOUBLE_EQ(dMas, c.dMasRegla) << c.x;
    EXPECT_DOUBLE_EQ(dMenos, c.dMenosRegla) << c.x;
    EXPECT_EQ(t->xr[0], c.x);
  }
  t->xr[0] = 25;
  // Midway between 70 and 65 the cost is 67.5. Past the top, at 35, the cost stays at the last
  // value, 65, while the slopes above do change outside the grid.
  EXPECT_DOUBLE_EQ(t->costoFuturo(1), 67.5);
  t->xr[0] = 35;
  EXPECT_DOUBLE_EQ(t->costoFuturo(1), 65.0);
}

// With two points there is a single cell, and the edge rule does not apply: both sides return (30
// - 50) / 10 = -2 inside, at the ends and outside.
TEST(TAdminEstados, DosPuntosPendienteDeLaCelda) {
  auto t = std::make_unique<TAdminEstados>(1, 0, 1);
  t->Registrar_Continua(0, 0, 10, 2, "V", "");
  t->ClearElEspacioTiempo(kIni, kFin, 1, nullptr, false);
  t->constelacion->SetCF(1, 0, 50);
  t->constelacion->SetCF(1, 1, 30);
  for (NReal x : {-1.0, 0.0, 4.0, 10.0, 12.0}) {
    t->xr[0] = x;
    NReal dMas, dMenos;
    t->derivada(0, 1, dMas, dMenos);
    EXPECT_DOUBLE_EQ(dMas, -2.0) << x;
    EXPECT_DOUBLE_EQ(dMenos, -2.0) << x;
  }
}

TEST(TAdminEstados, RecorridoYDeltas) {
  // Continuous 0..30 (4 points) and a discrete variable of 2 values; slice 1 costs 50 more.
  auto t = std::make_unique<TAdminEstados>(1, 1, 1);
  t->Registrar_Continua(0, 0, 30, 4, "V", "hm3");
  t->Registrar_Discreta(0, 2, "U", "");
  t->ClearElEspacioTiempo(kIni, kFin, 1, nullptr, false);
  // Lookups by name are case-sensitive and return -1 when nothing matches.
  EXPECT_EQ(t->BuscarContinua("V"), 0);
  EXPECT_EQ(t->BuscarContinua("v"), -1);
  EXPECT_EQ(t->BuscarDiscreta("U"), 0);
  EXPECT_EQ(t->nEstrellasPorPuntoT(), 8);

  const NReal c[] = {100, 80, 70, 65};
  NInt vueltas = 0;
  t->SetEstrellaCero();
  // The loop must be do-while: star zero is a valid point that has to be handled before the first
  // advance, and IncEstrella returns false when it wraps, after the last star has been visited.
  do {
    // Copies the grid values of the current star into xr and xd. Without this call xd[0] below
    // would not follow the star.
    t->SetEstadoDeEstrella();
    EXPECT_EQ(t->ordinalEstrellaActual, vueltas);
    t->SetCF(1, c[t->idxC[0]] + 50 * t->xd[0]);
    // Accumulating 1 and then 2 must leave 3 in each of the eight columns of row 0, which shows
    // that AcumCF adds where SetCF replaces.
    t->AcumCF(0, 1.0);
    t->AcumCF(0, 2.0);
    ++vueltas;
  } while (t->IncEstrella());
  EXPECT_EQ(vueltas, 8);
  EXPECT_EQ(t->ordinalEstrellaActual, 0);
  EXPECT_EQ((*t->constelacion->CF)[0], TDAofNReal(8, 3.0));

  // Continuous indices vary fastest, so ordinal 5 with four continuous points is 1 + 4 * 1. Its
  // cost is 80 + 50 = 130, and stepping the discrete index down by one leaves 80, a change of -50.
  t->SetOrdinalEstrella(5);  // index 1, value 1
  EXPECT_EQ(t->idxC[0], 1);
  EXPECT_EQ(t->idxD[0], 1);
  EXPECT_DOUBLE_EQ(t->costoFuturoEnEstrella(1), 130.0);
  EXPECT_DOUBLE_EQ(t->deltaCostoDiscretoEnEstrella(0, 1, -1), -50.0);
  EXPECT_EQ(t->idxD[0], 1);

  t->xr[0] = 15;
  t->xd[0] = 0;
  // The increment is tried on the state and then undone, as the check of xd after it confirms.
  // Both values share the same interpolated continuous part, so only the 50 of the second slice
  // remains.
  EXPECT_DOUBLE_EQ(t->deltaCostoDiscreto(0, 1, 1), 50.0);
  EXPECT_EQ(t->xd[0], 0);
  // The cost is 75 at 15 and 67.5 at 25, so the change is -7.5. A zero increment must give exactly
  // 0, hence the exact comparison that follows.
  EXPECT_DOUBLE_EQ(t->deltaCostoContinuo(0, 1, 10), -7.5);
  EXPECT_EQ(t->deltaCostoContinuo(0, 1, 0), 0.0);
  EXPECT_EQ(t->deltaCostoContinuoCruzado(0, 0, 1, 0, 7), 0.0);
  // Both indices name the same variable here, so the move starts from 15 - 10 = 5, where the cost
  // is 90, and ends at 15, where it is 75.
  EXPECT_DOUBLE_EQ(t->deltaCostoContinuoCruzado(0, 0, 1, 10, -10), -15.0);  // from 5 to 15
  EXPECT_EQ(t->xr[0], 15);

  // Six points walked: true five times, then false with the ordinal back at 0.
  auto s = std::make_unique<TAdminEstados>(1, 1, 0);
  s->Registrar_Continua(0, 0, 1, 3, "A", "");
  s->Registrar_Discreta(0, 2, "B", "");
  s->ClearElEspacioTiempo(kIni, kFin, 1, nullptr, false);
  std::vector<bool> r;
  for (int k = 0; k < 6; ++k) r.push_back(s->IncEstrella());
  EXPECT_EQ(r, (std::vector<bool>{true, true, true, true, true, false}));
  EXPECT_EQ(s->ordinalEstrellaActual, 0);
}

// Interpolates whole rows of a separate table at once, with one row per star and several values in
// each. The result must equal interpolating each column alone through costoFuturo.
TEST(TAdminEstados, InterpolarVector) {
  auto t = std::make_unique<TAdminEstados>(2, 0, 1);
  t->Registrar_Continua(0, 0, 1, 2, "A", "");
  t->Registrar_Continua(1, 0, 2, 3, "B", "");
  t->ClearElEspacioTiempo(kIni, kFin, 1, nullptr, false);
  TMatOfNReal tabla(6, TDAofNReal(3));
  for (NInt o = 0; o < 6; ++o)
    for (NInt l = 0; l < 3; ++l) tabla[o][l] = o * 10.0 + l * l;
  // A moves the ordinal by 1 per cell and B by 2, so this state sits at 0.25 + 2 * 1.5 = 3.25. As
  // the table is linear in the ordinal, column l should give 32.5 + l * l.
  t->xr = {0.25, 1.5};
  // One slot more on each side than the three values written from position 1. The -1 left in slots
  // 0 and 4 proves that the call writes nothing outside its range.
  TDAofNReal destino(5, -1.0);
  t->InterpolarVector(destino, 1, tabla);
  EXPECT_EQ(destino[0], -1.0);
  EXPECT_EQ(destino[4], -1.0);
  for (NInt l = 0; l < 3; ++l) {
    // Row 0 of the cost matrix is borrowed to hold one column at a time, so costoFuturo(0) gives
    // the reference for that column.
    for (NInt o = 0; o < 6; ++o) t->constelacion->SetCF(0, o, tabla[o][l]);
    EXPECT_DOUBLE_EQ(destino[1 + l], t->costoFuturo(0)) << l;
  }
}

// A failed registration leaves the slot usable: after three refusals the same index is registered
// with good values and the table goes on to the checks of ClearElEspacioTiempo.
TEST(TAdminEstados, ErroresDeConstruccion) {
  TAdminEstados t(1, 0, 1);
  EXPECT_EQ(mensajeDe([&] { t.Registrar_Continua(0, 0, 1, 1, "Vol", "hm3"); }),
            "TAdminEstados.Registrar_Continua, Nombre: Vol NPuntos :1. Tiene que ser > 1");
  // An empty or reversed range is refused as the file reader does.
  EXPECT_EQ(mensajeDe([&] { t.Registrar_Continua(0, 5, 5, 3, "Vol", "hm3"); }),
            "TAdminEstados.Registrar_Continua, Nombre: Vol xmin: 5 xmax: 5. Tiene que ser xmin < xmax");
  EXPECT_EQ(mensajeDe([&] { t.Registrar_Continua(0, 10, 2.5, 3, "Vol", "hm3"); }),
            "TAdminEstados.Registrar_Continua, Nombre: Vol xmin: 10 xmax: 2.5. Tiene que ser xmin < xmax");
  t.Registrar_Continua(0, 0, 1, 2, "Vol", "hm3");
  EXPECT_EQ(mensajeDe([&] {
              // The matrix has the right shape, 3 time points by 2 stars, so the refusal comes
              // from combining a supplied matrix with deterministic mode.
              t.ClearElEspacioTiempo(kIni, kFin, 1, std::make_shared<TMatOfNReal>(3, TDAofNReal(2)), true);
            }),
            "TAdminEstados.ClearElEspacioTiempo ... deterministico  and ( costofuturo <> nil ) no es posible");
  EXPECT_EQ(mensajeDe([&] {
              // Here the mode is allowed but the matrix has 2 rows where the table has 3 time
              // points, so the shape check refuses it.
              t.ClearElEspacioTiempo(kIni, kFin, 1, std::make_shared<TMatOfNReal>(2, TDAofNReal(2)), false);
            }),
            kMsgCFNoCoincide);
  // Room was reserved for one continuous variable that nobody registered, so the grid cannot be
  // built and the call must throw.
  TAdminEstados sinRegistrar(1, 0, 1);
  EXPECT_ANY_THROW(sinRegistrar.ClearElEspacioTiempo(kIni, kFin, 1, nullptr, false));
}

// In deterministic mode the values come from the records of a controller, each with one cost and
// one gradient, and not from interpolating a grid. The matrix shrinks to two rows.
TEST(TAdminEstados, ModoDeterministico) {
  auto t = std::make_unique<TAdminEstados>(1, 1, 3);  // 5 time points
  t->Registrar_Continua(0, 0, 30, 4, "V", "");
  t->Registrar_Discreta(0, 2, "U", "");
  t->ClearElEspacioTiempo(kIni, kFin, 1, nullptr, true);
  ASSERT_TRUE(t->controlador);
  ASSERT_EQ(t->controlador->registros.size(), 4u);
  EXPECT_EQ(t->constelacion->nPuntosT, 2);
  for (NInt k = 1; k <= 4; ++k) {
    // Time points count from 1 and the vector from 0, so time point k is held in record k - 1. The
    // multiples of k make reading a wrong record show up at once.
    TGradInfo& g = *t->controlador->registros[k - 1];
    g.valorCF = 1000 * k;
    g.dCostoContinuas[0] = -k;
    g.dCostoDiscretas[0] = 7 * k;
  }
  t->constelacion->SetCF(1, 0, 5.0);
  t->constelacion->SetCF(1, 1, 6.0);
  t->xr[0] = 5;
  NReal dMas, dMenos, f;
  NInt borde;
  // The record answers whatever the state is: xr is 5, yet the result is exactly the 3000 stored
  // for time point 3.
  EXPECT_EQ(t->costoFuturo(3), 3000.0);
  t->derivadaConBorde(0, 2, dMas, dMenos, borde, f);
  EXPECT_EQ(dMas, -2.0);
  EXPECT_EQ(dMenos, -2.0);
  // A stored gradient has one slope for both sides and no cell, so borde and the fraction come
  // back as zero.
  EXPECT_EQ(borde, 0);
  EXPECT_EQ(f, 0.0);
  t->derivada(0, 4, dMas, dMenos);
  EXPECT_EQ(dMas, -4.0);
  EXPECT_EQ(dMenos, -4.0);
  EXPECT_EQ(t->deltaCostoDiscreto(0, 1, 1), 7.0);
  // The stored discrete difference is returned as it is, without scaling by the increment or
  // following its sign: 1 and -3 both give 7.
  EXPECT_EQ(t->deltaCostoDiscreto(0, 1, -3), 7.0);
  // Beyond the controller the two-row grid answers from its row 1.
  EXPECT_DOUBLE_EQ(t->costoFuturo(5), 5.5);

  fs::path d = carpetaTemporal("det");
  EXPECT_EQ(mensajeDe([&] { t->GuardarCFEnArchivo((d / "CF_x.bin").string()); }),
            "TAdminEstados.GuardarCFEnArchivo: una tabla en modo determinístico no se puede guardar en archivo: " +
                (d / "CF_x.bin").string());
  // The refusal has to come before anything is created, so neither the target nor a temporary may
  // appear in the folder.
  EXPECT_FALSE(fs::exists(d / "CF_x.bin"));
  EXPECT_TRUE(fs::is_empty(d));
  EXPECT_ANY_THROW(t->Clonar());
}

// A clone has its own state, star, definitions and constelacion, but points to the same cost
// matrix. That lets workers move independently while the costs one writes are seen by the others.
TEST(TAdminEstados, ClonComparteSoloLaMatriz) {
  auto t = tablaDeEjemplo();
  t->xr[0] = 15;
  t->SetOrdinalEstrella(2);
  auto c = t->Clonar();
  EXPECT_EQ(c->nPuntosT, t->nPuntosT);
  EXPECT_EQ(c->fechaIni->dt, kIni.dt);
  EXPECT_EQ(c->horasDelPaso, 84);
  EXPECT_EQ(c->xr[0], 15);
  EXPECT_EQ(c->ordinalEstrellaActual, 2);
  EXPECT_NE(c->defsContinuas[0], t->defsContinuas[0]);
  EXPECT_NE(c->constelacion->defsContinuas[0], t->constelacion->defsContinuas[0]);
  EXPECT_EQ(c->constelacion->CF, t->constelacion->CF);
  EXPECT_NE(c->constelacion.get(), t->constelacion.get());

  c->xr[0] = 25;
  c->SetOrdinalEstrella(3);
  EXPECT_EQ(t->xr[0], 15);
  EXPECT_EQ(t->idxC[0], 2);
  EXPECT_DOUBLE_EQ(c->costoFuturo(1), 67.5);
  EXPECT_DOUBLE_EQ(t->costoFuturo(1), 75.0);
  // Each table writes at its own star: the original at star 2 and the clone at star 3. The clone
  // still reads 0 in row 2 until it moves to star 2, where it finds the 123 written through the
  // original.
  t->SetCF(2, 123.0);
  c->SetCF(0, 9.0);
  EXPECT_EQ(c->costoFuturoEnEstrella(2), 0.0);
  c->SetOrdinalEstrella(2);
  EXPECT_EQ(c->costoFuturoEnEstrella(2), 123.0);
  EXPECT_EQ(t->constelacion->CFEnOrdinal(0, 3), 9.0);
}

// A table of 2 continuous and 1 discrete variables; registrations are the same for the master and
// a worker that builds its own table over the master's matrix.
std::unique_ptr<TAdminEstados> tablaParaHilos() {
  auto t = std::make_unique<TAdminEstados>(2, 1, 3);
  t->Registrar_Continua(0, 0, 60, 7, "A", "");
  t->Registrar_Continua(1, -1, 1, 5, "B", "");
  t->Registrar_Discreta(0, 3, "D", "");
  return t;
}

// One step of the backward pass over ordinals [a, b]: each point values a moved state at kT + 1.
void recorrerTramo(TAdminEstados& t, NInt kT, NInt a, NInt b) {
  t.SetOrdinalEstrella(a);
  for (NInt o = a; o <= b; ++o) {
    t.SetEstadoDeEstrella();
    // Moves the state off the grid points so that costoFuturo has to interpolate. The first
    // variable may pass its upper end of 60, which also exercises the edge rule.
    t.xr[0] += 3.7;
    t.xr[1] *= 0.5;
    t.xd[0] = (t.xd[0] + 1) % 3;
    NReal dMas, dMenos;
    t.derivada(0, kT + 1, dMas, dMenos);
    // Adding the ordinal makes each result depend on its own star, so a value written to the wrong
    // column cannot pass unnoticed.
    t.SetCF(kT, t.costoFuturo(kT + 1) + 0.01 * dMas + o);
    // The star must advance with o, since SetCF writes at the current star and not at o.
    t.IncEstrella();
  }
}

TEST(TAdminEstados, HilosEscribenEstrellasDisjuntas) {
  auto maestro = tablaParaHilos();
  maestro->ClearElEspacioTiempo(kIni, kFin, 1, nullptr, false);
  const NInt nE = maestro->nEstrellasPorPuntoT();
  // 7 * 5 * 3 stars. The split below, 0 to 51 and 52 to 104, depends on this number.
  ASSERT_EQ(nE, 105);
  for (NInt o = 0; o < nE; ++o) maestro->constelacion->SetCF(3, o, std::sin(o * 0.37) * 100 + o);

  // A single-threaded pass gives the reference. Row 2 is then cleared, so a star that the workers
  // skip cannot keep a correct value from this pass.
  recorrerTramo(*maestro, 2, 0, nE - 1);
  const TDAofNReal referencia = (*maestro->constelacion->CF)[2];
  std::fill((*maestro->constelacion->CF)[2].begin(), (*maestro->constelacion->CF)[2].end(), 0.0);

  // One worker is a clone; the other has its own table over the master's matrix.
  auto w1 = maestro->Clonar();
  auto w2 = tablaParaHilos();
  // Building over an existing matrix must keep its contents: row 3 already holds the costs that
  // the workers read. Both workers are set up before the threads start.
  w2->ClearElEspacioTiempo(kIni, kFin, 1, maestro->constelacion->CF, false);
  std::thread h1([&] { recorrerTramo(*w1, 2, 0, 51); });
  std::thread h2([&] { recorrerTramo(*w2, 2, 52, nE - 1); });
  h1.join();
  h2.join();
  // Exact equality is expected because a star's result does not depend on which thread computes it
  // or in which order.
  EXPECT_EQ((*maestro->constelacion->CF)[2], referencia);
}

// ---------------------------------------------------------------------------------------------
// File
// ---------------------------------------------------------------------------------------------

// The table held by the hand-made fixture files.
std::unique_ptr<TAdminEstados> tablaDelFixture() {
  auto t = std::make_unique<TAdminEstados>(1, 1, 2);
  t->Registrar_Continua(0, 0, 10, 2, "V", "hm3");
  t->Registrar_Discreta(0, 2, "U", "");
  t->ClearElEspacioTiempo(kIni, kFin, 84, nullptr, false);
  for (NInt k = 0; k < 4; ++k)
    for (NInt o = 0; o < 4; ++o) t->constelacion->SetCF(k, o, k * 10 + o + 0.5);
  // The state and the star are set apart on purpose: xd is 1 while idxD is 0, so a loader that
  // derived one from the other would be caught. The ordinal does agree with the indices: 1 + 2 * 0
  // = 1.
  t->xr = {5.0};
  t->xd = {1};
  t->idxC = {1};
  t->idxD = {0};
  t->ordinalEstrellaActual = 1;
  return t;
}

// Compares everything that a saved table must bring back. The variable counts use ASSERT so that
// the function returns before the loops index definitions that one of the tables lacks.
void esperarIguales(const TAdminEstados& a, const TAdminEstados& b) {
  EXPECT_EQ(a.fechaIni->dt, b.fechaIni->dt);
  EXPECT_EQ(a.fechaFin->dt, b.fechaFin->dt);
  EXPECT_EQ(a.horasDelPaso, b.horasDelPaso);
  EXPECT_EQ(a.nPuntosT, b.nPuntosT);
  ASSERT_EQ(a.nVarsContinuas, b.nVarsContinuas);
  ASSERT_EQ(a.nVarsDiscretas, b.nVarsDiscretas);
  for (NInt i = 0; i < a.nVarsContinuas; ++i) {
    EXPECT_EQ(a.defsContinuas[i]->nombre, b.defsContinuas[i]->nombre);
    EXPECT_EQ(a.defsContinuas[i]->unidades, b.defsContinuas[i]->unidades);
    EXPECT_EQ(a.defsContinuas[i]->x, b.defsContinuas[i]->x);
    // The constelacion keeps its own copy of each grid, so it is checked against the other table's
    // definitions as well.
    EXPECT_EQ(a.constelacion->defsContinuas[i]->x, b.defsContinuas[i]->x);
    // Only the presence of an auxiliary variable is compared here; tests that need its values
    // check them separately.
    EXPECT_EQ(!a.defsContinuas[i]->aux, !b.defsContinuas[i]->aux);
  }
  for (NInt j = 0; j < a.nVarsDiscretas; ++j) {
    EXPECT_EQ(a.defsDiscretas[j]->nombre, b.defsDiscretas[j]->nombre);
    EXPECT_EQ(a.defsDiscretas[j]->x, b.defsDiscretas[j]->x);
  }
  EXPECT_EQ(*a.constelacion->CF, *b.constelacion->CF);
  EXPECT_EQ(a.xr, b.xr);
  EXPECT_EQ(a.xd, b.xd);
  EXPECT_EQ(a.idxC, b.idxC);
  EXPECT_EQ(a.idxD, b.idxD);
  EXPECT_EQ(a.ordinalEstrellaActual, b.ordinalEstrellaActual);
  EXPECT_FALSE(b.deterministico);
  EXPECT_FALSE(b.controlador);
}

const std::string kFixtures = std::string(TARVEX_FIXTURES) + "/uEstados/";

// Fixes the file layout: saving must reproduce the version 2 fixture byte for byte, and both the
// version 1 and the version 2 file must load as the same table.
TEST(ArchivoCF, DisenoFijadoPorLosFixtures) {
  fs::path d = carpetaTemporal("fixture");
  auto t = tablaDelFixture();
  t->GuardarCFEnArchivo((d / "CF_a.bin").string());
  EXPECT_EQ(leerBytes(d / "CF_a.bin"), leerBytes(kFixtures + "cf_v2.bin"));

  for (const char* f : {"cf_v2.bin", "cf_v1.bin"}) {
    SCOPED_TRACE(f);
    auto l = TAdminEstados::CargarCFDesdeArchivo(kFixtures + f);
    esperarIguales(*t, *l);
    // After loading, the table and its grid must hold separate definition objects, as they do in a
    // cloned table.
    EXPECT_NE(l->defsContinuas[0], l->constelacion->defsContinuas[0]);
  }
}

TEST(ArchivoCF, IdaYVuelta) {
  fs::path d = carpetaTemporal("idavuelta");
  auto t = std::make_unique<TAdminEstados>(2, 0, 5);
  t->Registrar_Continua(0, 0, 100, 11, "Vol_Bonete", "hm3");
  // A function cannot be stored in the file, so what has to survive is the auxiliary variable's
  // tabulated values, compared further down.
  t->Registrar_ContinuaAux(0, "Cota_Bonete", "m", [](NReal v) { return 70 + v * v / 1000; });
  t->Registrar_Continua(1, -3, 3, 3, "Stock", "t");
  // Fractional dates and a step of 168.5 hours catch a format that would round them to whole
  // numbers.
  t->ClearElEspacioTiempo(TFecha(44000.25), TFecha(44035.25), 168.5, nullptr, false);
  for (NInt k = 0; k < t->nPuntosT; ++k)
    for (NInt o = 0; o < t->nEstrellasPorPuntoT(); ++o) t->constelacion->SetCF(k, o, 1.0 / 3 + k * 1e-7 * o);
  t->xr = {12.5, -1};
  // With 11 points in the first variable, 17 means indices 6 and 1, as 6 + 11 * 1 = 17.
  t->SetOrdinalEstrella(17);
  const std::string archivo = (d / "CF_esc.bin").string();
  t->GuardarCFEnArchivo(archivo);
  auto l = TAdminEstados::CargarCFDesdeArchivo(archivo);
  esperarIguales(*t, *l);
  EXPECT_TRUE(l->xd.empty());
  EXPECT_TRUE(l->defsDiscretas.empty());
  ASSERT_TRUE(l->defsContinuas[0]->aux);
  EXPECT_EQ(l->defsContinuas[0]->aux->x, t->defsContinuas[0]->aux->x);
  EXPECT_TRUE(t->CompararConCFAux(*l));
  // Nothing but the file and its seal is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(d), fs::directory_iterator()), 2);
  EXPECT_TRUE(VerificarSelloCF(archivo));
}

// A seal is its lines: blanks and line ends after them are still one, anything else is not. A table
// whose grid differs from the declaration between its ends is not the declared one.
TEST(ArchivoCF, SelloConColaYGrillaInteriorDistinta) {
  fs::path d = carpetaTemporal("sellocola");
  auto t = std::make_unique<TAdminEstados>(1, 0, 3);
  t->Registrar_Continua(0, 0, 100, 11, "Vol", "hm3");
  t->ClearElEspacioTiempo(TFecha(44000), TFecha(44021), 168, nullptr, false);
  const std::string archivo = (d / "CF.bin").string();
  t->GuardarCFEnArchivo(archivo);
  // The seal as it was first written, and with the case the table was made for (a path with
  // blanks and non-ASCII letters, kept whole, blanks at its end too).
  fs::create_directories(d / "Mi carpeta ñandú");
  const std::string sala = (d / "Mi carpeta ñandú" / "mi sala .sla").string();
  escribirBytes(sala, "texto de la sala");
  for (const bool conSala : {false, true}) {
    SCOPED_TRACE(conSala);
    // With an empty case path the seal takes its first form. With a path it takes the second,
    // which adds the path and its checksum, so verifying also tells which case the table was made
    // for.
    t->GuardarCFEnArchivo(archivo, conSala ? sala : "");
    TSalaDelSello hecha;
    EXPECT_TRUE(VerificarSelloCF(archivo, &hecha));
    EXPECT_EQ(hecha.archivo, conSala ? sala : "");
    EXPECT_EQ(hecha.huella, conSala ? HuellaDeArchivoCF(sala) : "");
    const std::string sello = leerBytes(ArchivoSelloCF(archivo));
    // Searching backwards from position 0 can only match at the start, so a result of 0 means that
    // the seal begins with that header.
    EXPECT_EQ(sello.rfind(conSala ? "TarvexSelloCF 2\n" : "TarvexSelloCF 1\n", 0), 0u) << sello;
    for (const std::string& cola : {std::string("\n"), std::string(" "), std::string(" \t\r\n\n")}) {
      escribirBytes(ArchivoSelloCF(archivo), sello + cola);
      EXPECT_TRUE(VerificarSelloCF(archivo, &hecha));
      EXPECT_EQ(hecha.archivo, conSala ? sala : "");
    }
    // The second tail starts with allowed blanks but ends in a letter, and the third is a mebibyte
    // of zero bytes, which do not count as blanks.
    for (const std::string& cola : {std::string("x"), std::string(" \nx"), std::string(1 << 20, '\0')}) {
      escribirBytes(ArchivoSelloCF(archivo), sello + cola);
      const std::string m = mensajeDe([&] { VerificarSelloCF(archivo); });
      EXPECT_NE(m.find("no coincide con su sello"), std::string::npos) << m;
      EXPECT_NE(m.find("el sello tiene datos después de su suma de verificación"), std::string::npos) << m;
    }
    // A second-form seal without its case's checksum is not one.
    if (conSala) {
      // Cuts the text at its last checksum key, so the path is still there but its checksum is
      // not.
      escribirBytes(ArchivoSelloCF(archivo), sello.substr(0, sello.rfind("sala_fnv1a64=")));
      EXPECT_NE(mensajeDe([&] { VerificarSelloCF(archivo); }).find("el sello no tiene el formato esperado"),
                std::string::npos);
    }
  }

  // The seal on disk is still the one cut above, so loading the table does not depend on its seal
  // being valid.
  auto l = TAdminEstados::CargarCFDesdeArchivo(archivo);
  EXPECT_EQ(l->DiferenciasConDeclaracion(*t), "");
  // The grid runs from 0 to 100 in steps of 10, so element 3 is 30 and becomes 30.5 while both
  // ends stay equal. The message counts variables and points from 1, hence point 4.
  l->defsContinuas[0]->x[3] += 0.5;
  EXPECT_EQ(l->DiferenciasConDeclaracion(*t), "variable continua 1 (Vol) punto 4: 30.5 en el archivo y 30 en la sala");
}

TEST(ArchivoCF, LectorRechazaArchivosDanados) {
  const std::string bueno = leerBytes(kFixtures + "cf_v2.bin");
  fs::path d = carpetaTemporal("danados");
  const std::string archivo = (d / "CF_mal.bin").string();
  // Writes the bytes as a table file, tries to load it and returns the error text, so each case is
  // one changed copy of a good file.
  auto cargar = [&](const std::string& bytes) {
    escribirBytes(archivo, bytes);
    return mensajeDe([&] { TAdminEstados::CargarCFDesdeArchivo(archivo); });
  };
  // Overwrites four bytes of a copy and leaves the length alone, so the reader meets a wrong value
  // and not a cut file.
  auto conInt = [&](size_t pos, NInt v) {
    std::string b = bueno;
    std::memcpy(&b[pos], &v, 4);  // the tests run on little-endian hosts
    return b;
  };
  // Every cut of the file fails cleanly, naming the file.
  for (size_t n = 0; n < bueno.size(); ++n)
    EXPECT_NE(cargar(bueno.substr(0, n)).find("Error al leer el archivo de costo futuro: " + archivo), std::string::npos)
        << n;

  EXPECT_EQ(cargar(conInt(8, 3)), "Versión desconocida del archivo de costo futuro: 3. Archivo: " + archivo);
  EXPECT_EQ(cargar(conInt(8, 0)), "Versión desconocida del archivo de costo futuro: 0. Archivo: " + archivo);
  // Offsets in the fixture: 36 and 40 the two counts of continuous variables, 48 nPuntosT,
  // 52 the count of continuous records, 68 the first record's NPuntos.
  const std::pair<std::string, std::string> casos[] = {
      {conInt(36, 2), "continuas difieren"},
      {conInt(36, 1000000), "continuas difieren"},
      {conInt(48, 1), "nPuntosT"},
      {conInt(48, 5), "nPuntosT"},
      {conInt(52, 2), "nContinuas"},
      {conInt(52, 500000000), "Cantidad inválida (nContinuas)"},
      {conInt(68, 1), "Tiene que ser > 1"},
      {bueno + std::string(1, '\0'), "sobrantes"},
      {conInt(bueno.size() - 24, 2), "xd fuera de la grilla"},
      {conInt(bueno.size() - 24, -1), "xd fuera de la grilla"},
      // The state's grid indices at the end (both variables have two points): 0 and 1 only.
      {conInt(bueno.size() - 16, 2), "idxC fuera de la grilla"},
      {conInt(bueno.size() - 16, -1), "idxC fuera de la grilla"},
      {conInt(bueno.size() - 8, 2), "idxD fuera de la grilla"},
      {conInt(bueno.size() - 8, -1), "idxD fuera de la grilla"},
      {bueno.substr(0, bueno.size() - 4) + std::string("\x07\x00\x00\x00", 4), "ordinalEstrellaActual"},
  };
  for (const auto& [bytes, parte] : casos) {
    std::string m = cargar(bytes);
    EXPECT_NE(m.find(archivo), std::string::npos) << m;
    EXPECT_NE(m.find(parte), std::string::npos) << m;
  }
  EXPECT_EQ(mensajeDe([&] { TAdminEstados::CargarCFDesdeArchivo((d / "no_existe.bin").string()); }),
            "Error, no pude abrir el archivo: " + (d / "no_existe.bin").string());
}

// Checks that the three real numbers of the header are refused when not finite or out of range,
// before they can be used as dates or as a step.
TEST(ArchivoCF, LectorRechazaFechasYHorasImposibles) {
  const std::string bueno = leerBytes(kFixtures + "cf_v2.bin");
  fs::path d = carpetaTemporal("fechas");
  const std::string archivo = (d / "CF_mal.bin").string();
  // Offsets in the fixture: 12 fechaIni, 20 fechaFin, 28 horasDelPaso.
  auto conReal = [&](size_t pos, NReal x) {
    std::string b = bueno;
    std::memcpy(&b[pos], &x, 8);
    escribirBytes(archivo, b);
    return mensajeDe([&] { TAdminEstados::CargarCFDesdeArchivo(archivo); });
  };
  const NReal inf = std::numeric_limits<NReal>::infinity();
  const NReal nan = std::numeric_limits<NReal>::quiet_NaN();
  const struct {
    size_t pos;
    NReal x;
    std::string parte;
  } casos[] = {
      {12, 1e300, "fechaIni inválida: 1E300"}, {12, -inf, "fechaIni inválida: -INF"},
      {12, nan, "fechaIni inválida"},           {12, -700000, "fechaIni inválida: -700000"},
      {20, 3e6, "fechaFin inválida: 3000000"},  {20, inf, "fechaFin inválida: INF"},
      {28, inf, "horasDelPaso inválido: INF"},  {28, nan, "horasDelPaso inválido"},
      {28, 0, "horasDelPaso inválido: 0"},      {28, -24, "horasDelPaso inválido: -24"},
      {28, 1e9, "horasDelPaso inválido: 1000000000"},
  };
  for (const auto& c : casos) {
    const std::string m = conReal(c.pos, c.x);
    EXPECT_EQ(m.rfind("Error al leer el archivo de costo futuro: " + archivo + ". " + c.parte, 0), 0u) << m;
  }
  // The edges of the calendar and of the step still load.
  EXPECT_EQ(conReal(12, static_cast<NReal>(DiaDeFechaCivil(1, 1, 1))), "<sin excepción>");
  EXPECT_EQ(conReal(28, kMaxHorasDelPaso), "<sin excepción>");
}

TEST(ArchivoCF, TamanoDeLaMatrizSinDesborde) {
  // Ten discrete variables of 1256466276 points together and 1835180978 time points: the matrix's
  // byte count wraps past 2^64 to 31808, which the file then holds.
  const NInt puntos[] = {2, 2, 3, 3, 3, 13, 19, 19, 37, 67};
  const NInt nPuntosT = 1835180978;
  std::ostringstream s;
  TEscritorBinario f(s);
  f.EscribirReal(-1.0);
  f.EscribirInt(2);
  f.EscribirReal(kIni.dt);
  f.EscribirReal(kFin.dt);
  f.EscribirReal(24);
  f.EscribirInt(0);
  f.EscribirInt(0);
  f.EscribirInt(10);
  f.EscribirInt(nPuntosT);
  for (int vez = 0; vez < 2; ++vez) {  // the table's variables, then the grid's
    f.EscribirInt(0);
    f.EscribirInt(10);
    for (NInt k = 0; k < 10; ++k) TDefVarDiscreta("d" + std::to_string(k), "", puntos[k]).GuardarEnArchivo(f);
  }
  f.EscribirInt(nPuntosT);
  const std::string cabeza = s.str();
  // After the 31808 bytes come 4 * 4 + 4 zero bytes for the tail of the file. A check comparing
  // the wrapped size with the remaining bytes would accept this file, so the size must be tested
  // without the product wrapping.
  const std::string bytes = cabeza + std::string(31808 + 4 * 4 + 4, '\0');
  fs::path d = carpetaTemporal("desborde");
  const std::string archivo = (d / "CF_grande.bin").string();
  escribirBytes(archivo, bytes);
  const std::string m = mensajeDe([&] { TAdminEstados::CargarCFDesdeArchivo(archivo); });
  EXPECT_EQ(m, "Error al leer el archivo de costo futuro: " + archivo +
                   ". La matriz de costo futuro no cabe en el archivo");
}

// Saving must be all or nothing: if it fails at any stage the earlier table and its seal stay as
// they were.
TEST(ArchivoCF, FalloAMitadDeEscrituraConservaElAnterior) {
  fs::path d = carpetaTemporal("atomico");
  const std::string archivo = (d / "CF_a.bin").string();
  auto chica = tablaDelFixture();
  chica->GuardarCFEnArchivo(archivo);
  const std::string anterior = leerBytes(archivo);

  auto grande = std::make_unique<TAdminEstados>(1, 0, 10);
  // 12 rows of 1000 values of 8 bytes are 96000 bytes, far more than the 4096 allowed below.
  grande->Registrar_Continua(0, 0, 1, 1000, "V", "");
  grande->ClearElEspacioTiempo(kIni, kFin, 1, nullptr, false);

  // Files may not grow past 4 KB: the write fails in the middle of the matrix.
  auto anteriorSenal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit viejo;
  getrlimit(RLIMIT_FSIZE, &viejo);
  rlimit limite = viejo;
  // Only the soft limit is lowered, so the process may raise it again without special rights.
  limite.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &limite);
  std::string m = mensajeDe([&] { grande->GuardarCFEnArchivo(archivo); });
  // The limit applies to the whole process, so it goes back before any check runs; otherwise later
  // writes in this and other tests would fail too.
  setrlimit(RLIMIT_FSIZE, &viejo);
  std::signal(SIGXFSZ, anteriorSenal);

  EXPECT_EQ(m.rfind("Error al escribir el archivo de costo futuro: " + archivo, 0), 0u) << m;
  EXPECT_EQ(leerBytes(archivo), anterior);
  // The previous table and its seal, which still matches it.
  EXPECT_EQ(std::distance(fs::directory_iterator(d), fs::directory_iterator()), 2);
  EXPECT_TRUE(VerificarSelloCF(archivo));

  // A target that cannot be replaced (a folder) fails after writing; no temporary is left.
  fs::create_directory(d / "carpeta.bin");
  EXPECT_NE(mensajeDe([&] { chica->GuardarCFEnArchivo((d / "carpeta.bin").string()); })
                .find("Error al escribir el archivo de costo futuro"),
            std::string::npos);
  // Three entries: the table, its seal and the new folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(d), fs::directory_iterator()), 3);

  // A failed save must not block later ones: with the limit restored the same table replaces the
  // old file.
  grande->GuardarCFEnArchivo(archivo);
  EXPECT_EQ(TAdminEstados::CargarCFDesdeArchivo(archivo)->nPuntosT, 12);
}

// An incompatible table is reported with all its differences in one message, joined by commas, and
// not just the first one found.
TEST(ArchivoCF, CompatibilidadYCargaAuxiliar) {
  auto a = tablaDelFixture();
  auto b = std::make_unique<TAdminEstados>(1, 0, 2);
  b->Registrar_Continua(0, 0, 10, 2, "V", "hm3");
  b->ClearElEspacioTiempo(kIni, kFin, 85, nullptr, false);
  EXPECT_EQ(mensajeDe([&] { a->CompararConCFAux(*b); }),
            "CFAux incompatible!!! : horasDelPaso <> CFAux.horasDelPaso, nVarsDiscretas <> CFAux.nVarsDiscretas");
  auto c = std::make_unique<TAdminEstados>(1, 1, 3);
  c->Registrar_Continua(0, 0, 10, 2, "V", "hm3");
  c->Registrar_Discreta(0, 2, "U", "");
  c->ClearElEspacioTiempo(TFecha(1), TFecha(2), 84, nullptr, false);
  EXPECT_EQ(mensajeDe([&] { a->CompararConCFAux(*c); }),
            "CFAux incompatible!!! : nPuntosT <> CFAux.nPuntosT, fechaIni.dt <> CFAux.fechaIni.dt, "
            "fechaFin.dt <> CFAux.fechaFin.dt");

  fs::path d = carpetaTemporal("aux");
  a->GuardarCFEnArchivo((d / "CF_otra.bin").string());
  // The stored path may come from another system. Its last part is looked for in the given folder,
  // and it must be split at backslashes as well as at slashes.
  auto l = TAdminEstados::CargarCFAux("C:\\no\\existe\\CF_otra.bin", d.string());
  esperarIguales(*a, *l);
  l = TAdminEstados::CargarCFAux((d / "falta" / "CF_otra.bin").string(), d.string());
  EXPECT_EQ(l->nPuntosT, 4);

  const std::string falta = (d / "CF_falta.bin").string();
  // When the file is in neither place, the message names the path tried in the given folder and
  // carries the original cause at its end.
  EXPECT_EQ(mensajeDe([&] { TAdminEstados::CargarCFAux("/x/CF_falta.bin", d.string()); }),
            "Error al intentar leer CFaux: " + falta +
                ". Capaz deba optimizar la otra sala primero. Causa: Error, no pude abrir el archivo: " + falta);
}

// ---------------------------------------------------------------------------------------------
// Final-frame coupling
// ---------------------------------------------------------------------------------------------

// Coupled table C: time points one day apart from kIni; continuous A on 0..10 (3 points) and B on
// 0..4 (3 points), discrete E of 2 values; value at time point k = 1000 k + 10 A + B + 100 E.
std::unique_ptr<TAdminEstados> tablaAcoplada() {
  auto c = std::make_unique<TAdminEstados>(2, 1, 6);
  c->Registrar_Continua(0, 0, 10, 3, "A", "");
  c->Registrar_Continua(1, 0, 4, 3, "B", "");
  c->Registrar_Discreta(0, 2, "E", "");
  c->ClearElEspacioTiempo(kIni, TFecha(kIni.dt + 6), 24, nullptr, false);
  // The value is linear in time and in each variable, so interpolation gives the formula itself
  // between grid points and expected results can be written directly.
  for (NInt k = 0; k < c->nPuntosT; ++k) {
    c->SetEstrellaCero();
    do {
      c->SetEstadoDeEstrella();
      c->SetCF(k, 1000 * k + 10 * c->xr[0] + c->xr[1] + 100 * c->xd[0]);
    } while (c->IncEstrella());
  }
  return c;
}

// Table being optimised, ending at fin: A on 0..10 with 5 points, and optionally E.
std::unique_ptr<TAdminEstados> tablaOptimizada(NReal fin, bool conE) {
  auto t = std::make_unique<TAdminEstados>(1, conE ? 1 : 0, 3);
  t->Registrar_Continua(0, 0, 10, 5, "A", "");
  if (conE) t->Registrar_Discreta(0, 2, "E", "");
  // With five time points, 1 is fin - 3 and 4, the last row, is fin. The coupling writes to that
  // row.
  t->ClearElEspacioTiempo(TFecha(fin - 3), TFecha(fin), 24, nullptr, false);
  return t;
}

// Returns a copy, so a row kept before a call can be compared with the one after it.
TDAofNReal ultimaFila(const TAdminEstados& t) { return (*t.constelacion->CF)[t.nPuntosT - 1]; }

TEST(Enganche, PorNombres) {
  auto c = tablaAcoplada();
  {
    SCOPED_TRACE("date on time point 3, B at its midpoint");
    auto t = tablaOptimizada(kIni.dt + 2, true);
    // B is not in this table and has no entry, so it takes the middle of its range, 2. For A = 2.5
    // and E = 1 the result is 3000 + 25 + 2 + 100 = 3127.
    t->InicializarFrameFinal(*c, nullptr, nullptr, false, "", 1.0);
    TDAofNReal esperado;
    for (NInt e = 0; e < 2; ++e)
      for (NInt i = 0; i < 5; ++i) esperado.push_back(3000 + 10 * (2.5 * i) + 2 + 100 * e);
    EXPECT_EQ(ultimaFila(*t), esperado);
  }
  {
    SCOPED_TRACE("halfway between time points 2 and 3, B from an entry, E missing at 0, factor 2");
    auto t = tablaOptimizada(kIni.dt + 1.5, false);
    TListaDeCosas ec;
    ec.items.push_back(std::make_unique<TEngancheCFReal>("Otra", "", 9.0));
    // Entries match by name and the first match wins: B becomes 3, and neither the later 1 nor the
    // entry for a variable that does not exist counts.
    ec.items.push_back(std::make_unique<TEngancheCFReal>("B", "", 3.0));
    ec.items.push_back(std::make_unique<TEngancheCFReal>("B", "", 1.0));
    t->constelacion->SetCF(1, 0, 7.0);
    t->InicializarFrameFinal(*c, &ec, nullptr, false, "", 2.0);
    for (NInt i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(ultimaFila(*t)[i], 2 * (2500 + 25 * i + 3)) << i;
    // The factor multiplies the whole table and not just the coupled row: the 7 placed in row 1
    // becomes 14.
    EXPECT_EQ((*t->constelacion->CF)[1][0], 14.0);
  }
  {
    SCOPED_TRACE("averaging the missing B (0, 2, 4) and E (0, 1) despite entries");
    auto t = tablaOptimizada(kIni.dt + 2, false);
    TListaDeCosas ec, ed;
    ec.items.push_back(std::make_unique<TEngancheCFReal>("B", "", 3.0));
    ed.items.push_back(std::make_unique<TEngancheCFEntero>("E", "", 1));
    // With averaging on, the entries are ignored: B contributes the mean of 0, 2 and 4, which is
    // 2, and E the mean of 0 and 100, which is 50.
    t->InicializarFrameFinal(*c, &ec, &ed, true, "", 1.0);
    for (NInt i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(ultimaFila(*t)[i], 3000 + 25 * i + 2 + 50) << i;
  }
  {
    SCOPED_TRACE("discrete entry without averaging");
    auto t = tablaOptimizada(kIni.dt + 2, false);
    TListaDeCosas ed;
    ed.items.push_back(std::make_unique<TEngancheCFEntero>("E", "", 1));
    t->Enganchar(*c, nullptr, &ed, false, "", false, "", nullptr, 1.0);
    EXPECT_DOUBLE_EQ(ultimaFila(*t)[0], 3000 + 2 + 100);
  }
}

// The coupling date must lie inside the other table's period, with its end left out: kIni + 6 is
// the last date and is refused just like dates outside.
TEST(Enganche, FechaFueraDelArchivo) {
  auto c = tablaAcoplada();
  for (NReal fin : {kIni.dt - 0.5, kIni.dt + 6.5, kIni.dt + 6}) {
    auto t = tablaOptimizada(fin, false);
    t->constelacion->SetCF(t->nPuntosT - 1, 0, 4.0);
    std::string m = mensajeDe([&] { t->InicializarFrameFinal(*c, nullptr, nullptr, false, "", 1.0); });
    EXPECT_EQ(m.rfind("TAdminEstados.InicializarFrameFinal: se desea enganchar el ", 0), 0u) << m;
    EXPECT_NE(m.find(" y el archivo de costo futuro con que desea enganchar va desde el " + kIni.AsStrSistema() +
                     " hasta el " + TFecha(kIni.dt + 6).AsStrSistema() +
                     ".\nLa fecha de enganche debe estar contenida dentro del período de optimización del "
                     "archivo CF.bin"),
              std::string::npos)
        << m;
    // The check comes before any write, so the last row keeps its earlier value.
    EXPECT_EQ(ultimaFila(*t)[0], 4.0);
  }
}

TEST(Enganche, Uniformizar) {
  auto t = std::make_unique<TAdminEstados>(2, 1, 1);
  t->Registrar_Continua(0, 0, 2, 3, "A", "");
  t->Registrar_Continua(1, 0, 1, 2, "B", "");
  t->Registrar_Discreta(0, 2, "E", "");
  t->ClearElEspacioTiempo(kIni, kFin, 1, nullptr, false);
  const NInt R = t->nPuntosT - 1;
  auto llenar = [&] {
    t->SetEstrellaCero();
    do {
      // Each variable uses its own decimal digit, so a result shows directly which variables were
      // averaged and which kept their index.
      t->SetCF(R, t->idxC[0] * 1 + t->idxC[1] * 10 + t->idxD[0] * 100);
    } while (t->IncEstrella());
  };
  llenar();
  const TDAofNReal antes = ultimaFila(*t);
  // All names are looked up before anything changes: A is valid and comes first, yet the row stays
  // untouched because the second name fails.
  EXPECT_EQ(mensajeDe([&] { t->Uniformizar("A; Falta"); }),
            "No enonctré: Falta, en la función de CF. Imposible aplicar uniformizador sobre dicha variable");
  EXPECT_EQ(ultimaFila(*t), antes);

  t->Uniformizar("  ");
  EXPECT_EQ(ultimaFila(*t), antes);

  t->Uniformizar("A");  // mean over A's indices 0, 1, 2 is 1
  for (NInt o = 0; o < 12; ++o) {
    TDAofNInt c, d;
    t->constelacion->IndicesDeOrdinal(o, c, d);
    EXPECT_EQ(ultimaFila(*t)[o], 1 + c[1] * 10 + d[0] * 100) << o;
  }
  llenar();
  // The trailing semicolon adds no empty name. B averages 0 and 10 to 5, E averages 0 and 100 to
  // 50, and o % 3 is the index of A, which is kept.
  t->Uniformizar("E;B;");
  for (NInt o = 0; o < 12; ++o) EXPECT_EQ(ultimaFila(*t)[o], (o % 3) + 5 + 50) << o;
}

TEST(Enganche, EcualizarYLlenar) {
  auto t = std::make_unique<TAdminEstados>(1, 0, 3);  // rows 0..4
  t->Registrar_Continua(0, 0, 1, 2, "A", "");
  t->ClearElEspacioTiempo(kIni, kFin, 1, nullptr, false);
  // A reference to the table's own matrix, so assigning base to it resets the costs between cases.
  TMatOfNReal& M = *t->constelacion->CF;
  const TMatOfNReal base{{-1, -1}, {1, 10}, {2, 20}, {4, 40}, {8, 80}};
  M = base;
  EXPECT_EQ(mensajeDe([&] { t->Ecualizar(0); }), "TAdminEstados.Ecualizar nPasos <= 0 ");
  EXPECT_EQ(M, base);
  t->Ecualizar(1);
  EXPECT_EQ(M, base);
  t->Ecualizar(2);
  // Each row becomes the mean of itself and the next one: (1 + 2) / 2 = 1.5, (2 + 4) / 2 = 3 and
  // (4 + 8) / 2 = 6. Row 4 has no next row and takes the last full window, 6. Row 0 is left alone.
  EXPECT_EQ(M, (TMatOfNReal{{-1, -1}, {1.5, 15}, {3, 30}, {6, 60}, {6, 60}}));
  M = base;
  t->Ecualizar(9);
  // A window longer than the table shrinks to the four rows from 1 on, whose mean is 15 / 4 =
  // 3.75.
  EXPECT_EQ(M, (TMatOfNReal{{-1, -1}, {3.75, 37.5}, {3.75, 37.5}, {3.75, 37.5}, {3.75, 37.5}}));
  M = base;
  t->LlenarConUltimoFrame();
  EXPECT_EQ(M, (TMatOfNReal{{-1, -1}, {8, 80}, {8, 80}, {8, 80}, {8, 80}}));
}

TEST(Enganche, ValoresDeVersionesViejas) {
  struct Caso {
    int version;
    std::string nombre;
    std::string nombreFinal, unidadesFinal;
  };
  // Up to version 93 the units were part of the name in brackets. Those records are split and
  // trimmed, and the units passed in are replaced even when the name has none. Brackets in the
  // wrong order leave the name whole, and version 94 changes nothing.
  const Caso casos[] = {
      {93, "V1[hm3]", "V1", "hm3"},
      {93, " V1 [ hm3 ] ", "V1", "hm3"},
      {93, "V1", "V1", ""},
      {93, "V1]x[", "V1]x[", ""},
      {94, "V1[hm3]", "V1[hm3]", "u"},
  };
  for (const Caso& c : casos) {
    TEngancheCFReal r(c.nombre, "u", 1.5);
    r.DespuesDeLeer(c.version, 0);
    EXPECT_EQ(r.nombreVar, c.nombreFinal) << c.nombre;
    EXPECT_EQ(r.unidades, c.unidadesFinal) << c.nombre;
    TEngancheCFEntero e(c.nombre, "u", 2);
    e.DespuesDeLeer(c.version, 0);
    EXPECT_EQ(e.nombreVar, c.nombreFinal) << c.nombre;
    EXPECT_EQ(e.unidades, c.unidadesFinal) << c.nombre;
  }
}

// A case object that adds its own function to the evaluator, so a mapping script can call it by
// name.
class CasoConFunciones : public TCosa {
 public:
  void RegistrarFunciones(TEvaluadorExpresionesSimples& ev) override {
    ev.RegistrarFuncion(std::make_shared<TFunc_F_F_OfObject>("CE_Doble", [](NReal x) { return 2 * x; }));
  }
};

TEST(Enganche, PorGuionDeMapeo) {
  fs::path d = carpetaTemporal("mapeo");
  const std::string guion = (d / "mapeo.txt").string();
  {
    std::ofstream f(guion);
    f << "// A of this case is twice as big as the other's\n"
      << "$Y_A := $X_A / 2;\n"
      << "$Y_B := CE_Doble( 1 );  // 2\n"
      << "$Y_E := $X_E;\n";
  }
  auto c = tablaAcoplada();
  auto t = tablaOptimizada(kIni.dt + 2, true);
  CasoConFunciones cosa;
  t->Enganchar(*c, nullptr, nullptr, false, "", true, guion, &cosa, 1.0);
  TDAofNReal esperado;
  for (NInt e = 0; e < 2; ++e)
    for (NInt i = 0; i < 5; ++i) esperado.push_back(3000 + 10 * (1.25 * i) + 2 + 100 * e);
  EXPECT_EQ(ultimaFila(*t), esperado);

  // Without $Y_E the other table's E is averaged over its values; then uniformised over A.
  {
    std::ofstream f(guion);
    f << "$Y_A := $X_A; $Y_B := 4;\n";
  }
  // A is averaged over 0 to 10, so 10 * A contributes 50. B adds 4 and E, missing from the script,
  // adds the mean 50, so every star gives 3104. The script calls no case function, so a null
  // object is enough.
  t->InicializarFrameFinal_Mapeo(*c, guion, "A", nullptr, 1.0);
  for (NReal v : ultimaFila(*t)) EXPECT_DOUBLE_EQ(v, 3000 + 50 + 4 + 50);
}

// ---------------------------------------------------------------------------------------------
// Resampled table
// ---------------------------------------------------------------------------------------------

TEST(Sobremuestreado, PesosYHorizonte) {
  // The coupled table saved: time points one day apart, value 1000 k + ...
  fs::path d = carpetaTemporal("sobre");
  const std::string archivo = (d / "CF_diario.bin").string();
  auto base = tablaAcoplada();
  base->GuardarCFEnArchivo(archivo);

  // Simulation of 6-hour steps starting 1.2 h after the table: x = ((kT - 1) * 6 + 1.2) / 24.
  auto s = TAdminEstados_sobremuestreado::CargarCFDesdeArchivo(archivo, kIni.dt + 0.05, kIni.dt + 5, 6);
  EXPECT_NEAR(s->horasDesplazamiento, 1.2, 1e-6);
  s->xr = {5, 2};
  s->xd = {0};
  // kT 1: w2 = 0.05, only k1 = 1; kT 4: w2 = 0.8 (both); kT 5: w2 = 0.05 of the next day.
  EXPECT_EQ(s->Ubicar(1), 1);
  EXPECT_EQ(s->k1, 1);
  EXPECT_DOUBLE_EQ(s->costoFuturo(1), 1000 + 52);
  EXPECT_EQ(s->Ubicar(4), 0);
  // The weight is (3 * 6 + 1.2) / 24 = 0.8, so the time part is 0.2 * 1000 + 0.8 * 2000 = 1800.
  EXPECT_NEAR(s->costoFuturo(4), 1800 + 52, 1e-6);
  EXPECT_DOUBLE_EQ(s->costoFuturo(5), 2000 + 52);

  // 12-hour steps from the table's start + 11.4 h: w2 = 0.475 at kT 1, 0.975 at kT 2.
  auto m = TAdminEstados_sobremuestreado::CargarCFDesdeArchivo(archivo, kIni.dt + 11.4 / 24, kIni.dt + 5, 12);
  m->xr = {5, 2};
  m->xd = {1};
  EXPECT_EQ(m->Ubicar(2), 2);
  EXPECT_DOUBLE_EQ(m->costoFuturo(2), 2000 + 152);
  // Here the weight is 0.475, so the time part is 0.525 * 1000 + 0.475 * 2000 = 1475.
  EXPECT_NEAR(m->costoFuturo(1), 1475 + 152, 1e-6);
  EXPECT_NEAR(m->deltaCostoDiscreto(0, 1, -1), -100, 1e-9);
  EXPECT_NEAR(m->deltaCostoContinuo(0, 1, 1), 10, 1e-9);
  NReal dMas, dMenos, f;
  NInt borde;
  m->derivadaConBorde(1, 1, dMas, dMenos, borde, f);
  EXPECT_NEAR(dMas, 1, 1e-9);
  EXPECT_NEAR(dMenos, 1, 1e-9);
  EXPECT_EQ(borde, -1);  // B = 2 lies in the first cell of 0, 2, 4, at its top
  m->xr = {10, 2};
  m->derivada(0, 1, dMas, dMenos);
  EXPECT_EQ(dMas, 0.0);  // the edge rule at each time point, then the blend
  EXPECT_NEAR(dMenos, 10, 1e-9);
  m->SetOrdinalEstrella(0);
  m->derivadaEnEstrella(0, 1, dMas, dMenos);
  EXPECT_NEAR(dMas, 10, 1e-9);
  // At the lowest grid point the left slope is doubled at each time point, 2 * 10 = 20, and
  // blending two equal slopes keeps it.
  EXPECT_NEAR(dMenos, 20, 1e-9);

  auto clon = m->Clonar();
  // Clonar returns a pointer to the base type, so the cast proves that the copy is still a
  // resampling table, with its simulation step, offset and end date.
  auto* cs = dynamic_cast<TAdminEstados_sobremuestreado*>(clon.get());
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(cs->horasDelPasoSim, 12);
  EXPECT_EQ(cs->horasDesplazamiento, m->horasDesplazamiento);
  EXPECT_EQ(cs->fechaFinSim, kIni.dt + 5);
  cs->xr = {5, 2};
  cs->xd = {1};
  EXPECT_DOUBLE_EQ(cs->costoFuturo(2), 2000 + 152);

  // The simulation horizon must lie inside the table's (time points 1 to 7 = kIni .. kIni + 6).
  for (const auto& horizonte : {std::pair{kIni.dt - 0.1, kIni.dt + 2}, std::pair{kIni.dt + 1, kIni.dt + 6.5}}) {
    const NReal ini = horizonte.first, fin = horizonte.second;
    std::string msg = mensajeDe([&] { TAdminEstados_sobremuestreado::CargarCFDesdeArchivo(archivo, ini, fin, 6); });
    EXPECT_EQ(msg.rfind("TAdminEstados_sobremuestreado.CargarCFDesdeArchivo: el horizonte de simulación", 0), 0u)
        << msg;
    EXPECT_NE(msg.find(archivo), std::string::npos);
  }
  // A simulation that starts exactly at the table's first date is accepted.
  EXPECT_NO_THROW(TAdminEstados_sobremuestreado::CargarCFDesdeArchivo(archivo, kIni.dt, kIni.dt + 5, 6));
}

}  // namespace

namespace {

TEST(Enganche, ValoresLeidosDelArchivoDeTexto) {
  // The static initialiser registers the types once, even if the test is repeated in the same
  // process, and before the first text is read.
  static const bool registrado = (uEstados_Inicializar(), true);
  ASSERT_TRUE(registrado);
  auto leer = [](const TDAofString& l) { return StringListToCosa(nullptr, 0, l); };
  // A version 93 record has no units field. They are taken out of the name after reading, while
  // the version 120 record below keeps its brackets and reads its own units.
  auto r = leer({"VERSION=93", "_= <+TEngancheCFReal>", "  capa= 0;", "  nombreVar= V1[hm3];", "  valor= 2.5;",
                 "<-TEngancheCFReal>;"});
  auto* er = dynamic_cast<TEngancheCFReal*>(r.get());
  ASSERT_NE(er, nullptr);
  EXPECT_EQ(er->nombreVar, "V1");
  EXPECT_EQ(er->unidades, "hm3");
  EXPECT_EQ(er->valor, 2.5);
  auto e = leer({"VERSION=120", "_= <+TEngancheCFEntero>", "  capa= 0;", "  nombreVar= V1[hm3];",
                 "  unidades= x;", "  valor= 3;", "<-TEngancheCFEntero>;"});
  auto* ee = dynamic_cast<TEngancheCFEntero*>(e.get());
  ASSERT_NE(ee, nullptr);
  EXPECT_EQ(ee->nombreVar, "V1[hm3]");
  EXPECT_EQ(ee->unidades, "x");
  EXPECT_EQ(ee->valor, 3);
}

}  // namespace
