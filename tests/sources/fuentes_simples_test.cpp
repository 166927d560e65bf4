/*
 * Tests sources whose values come from their own dated sheets: a constant, three kinds of random
 * draw and a count of elapsed hours. A test adds the sheets, prepares the run, moves it to a step
 * so that the sheet for that date is in force, then calls SortearPaso and reads the first bornera
 * entry. Passing true asks for a draw and false for the expected value. The random streams start
 * from the run seed, which the tests that compare draws set after the preparation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sources/uFuenteConstante.h"
#include "sources/uFuenteGaussiana.h"
#include "sources/uFuenteTiempo.h"
#include "sources/uFuenteUniforme.h"
#include "sources/uFuenteWeibull.h"
#include "tests/sources/fuentes_prueba.h"

namespace {

void registrar() {
  registrarClasesPrueba();
  uFuenteConstante_Inicializar();
  uFuenteUniforme_Inicializar();
  uFuenteGaussiana_Inicializar();
  uFuenteWeibull_Inicializar();
  uFuenteTiempo_Inicializar();
}

// The run covers ten daily steps, 1 to 10 January, with the end date left out. Sources are
// declared after the globals they use, so they go first on destruction.
class FuentesSimples : public ::testing::Test {
 protected:
  void SetUp() override {
    registrar();
    globs = crearGlobs(ini, fin, {24.0});
  }
  const NReal ini = fechaDt(2020, 1, 1), fin = fechaDt(2020, 1, 11);
  std::unique_ptr<TGlobs> globs;
};

// A simulation goes through the dates forward and an optimisation backward, and both must find the
// same sheet in force at each step. Each direction has its own globals because the sheet updater
// is sorted and positioned for one direction.
TEST_F(FuentesSimples, ConstantFollowsItsSheetsForwardAndBackward) {
  for (bool avanza : {true, false}) {
    SCOPED_TRACE(avanza);
    auto g = crearGlobs(ini, fin, {24.0});
    TFuenteConstante c(0, "c", 0, true, {"v"});
    c.AgregarFicha(std::make_unique<TFichaFuenteConstante>(0, ini, 5.0));
    c.AgregarFicha(std::make_unique<TFichaFuenteConstante>(0, fechaDt(2020, 1, 5, 12), 7.0));
    g->estado = avanza ? CES_SIMULANDO : CES_OPTIMIZANDO;
    prepararCorrida(*g, {&c}, avanza);
    c.InicioCronica();
    std::vector<NReal> vistos(10);
    for (int k = 0; k < 10; ++k) {
      // Going backward, the first step visited is 9. Results are stored by step and not by order
      // of visit, so one expected list serves both directions.
      const int paso = avanza ? k : 9 - k;
      irAlPaso(*g, ini + paso);
      c.SortearPaso(false);
      vistos[static_cast<size_t>(paso)] = c.bornera[0];
    }
    // The sheet of 5 January 12:00 is in force from the first step at or after it: 6 January.
    EXPECT_EQ(vistos, (std::vector<NReal>{5, 5, 5, 5, 5, 7, 7, 7, 7, 7}));
  }
}

// The constant is written at the start of a chronicle or at the first draw after a sheet change,
// and is otherwise left alone. The value -1 is in no sheet, so it shows whether the entry was
// written again.
TEST_F(FuentesSimples, ConstantWritesOncePerChronicleOrSheetChange) {
  TFuenteConstante c(0, "c", 0, true, {"v"});
  c.AgregarFicha(std::make_unique<TFichaFuenteConstante>(0, ini, 5.0));
  c.AgregarFicha(std::make_unique<TFichaFuenteConstante>(0, fechaDt(2020, 1, 3), 7.0));
  prepararCorrida(*globs, {&c});
  // Preparing the run has already installed the first sheet, so 5 can be written here without
  // moving to a step.
  c.InicioCronica();
  EXPECT_EQ(c.bornera[0], 5);
  c.bornera[0] = -1;  // another party writes the entry
  c.SortearPaso(false);
  c.SortearPaso(true);
  EXPECT_EQ(c.bornera[0], -1);  // not undone
  irAlPaso(*globs, fechaDt(2020, 1, 3));
  c.SortearPaso(true);
  EXPECT_EQ(c.bornera[0], 7);  // the sheet change clears the held value
  c.bornera[0] = -1;
  c.InicioCronica();
  EXPECT_EQ(c.bornera[0], 7);
}

// Checks the expected values first, then the statistics of many draws. The uniform source expects
// the middle of its range, (2 + 4) / 2 = 3; the other two expect the first number of their sheets.
TEST_F(FuentesSimples, DrawsAndExpectedValues) {
  TFuenteUniforme u(0, "u", 0, true, {"x"});
  u.AgregarFicha(std::make_unique<TFichaFuenteUniforme>(0, ini, 2.0, 4.0));
  TFuenteGaussiana n(0, "n", 0, true, {"x"});
  n.AgregarFicha(std::make_unique<TFichaFuenteGaussiana>(0, ini, 10.0, 4.0));
  TFuenteWeibull w(0, "w", 0, true, {"x"});
  w.AgregarFicha(std::make_unique<TFichaFuenteWeibull>(0, ini, 8.0, 2.0));
  prepararCorrida(*globs, {&u, &n, &w});
  // The fixed seed makes the draws, and so the statistics below, the same on each run.
  globs->SetSemillaActual(17);

  u.SortearPaso(false);
  n.SortearPaso(false);
  w.SortearPaso(false);
  EXPECT_EQ(u.bornera[0], 3.0);
  EXPECT_EQ(n.bornera[0], 10.0);
  EXPECT_EQ(w.bornera[0], 8.0);

  const int N = 20000;
  NReal umin = 1e9, umax = -1e9, s1 = 0, s2 = 0, sw = 0;
  for (int i = 0; i < N; ++i) {
    u.SortearPaso(true);
    n.SortearPaso(true);
    w.SortearPaso(true);
    umin = std::min(umin, u.bornera[0]);
    umax = std::max(umax, u.bornera[0]);
    s1 += n.bornera[0];
    s2 += n.bornera[0] * n.bornera[0];
    sw += w.bornera[0];
  }
  EXPECT_GE(umin, 2.0);
  EXPECT_LT(umax, 4.0);
  // The top 0.01 of a range 2 wide is hit once in 200 draws on average, so 20000 draws should come
  // close to the upper limit, which itself is excluded.
  EXPECT_GT(umax, 3.99);
  // The mean of 20000 draws with a deviation of 4 strays by about 4 / sqrt(20000) = 0.03, well
  // inside the tolerance of 0.1.
  const NReal media = s1 / N;
  EXPECT_NEAR(media, 10.0, 0.1);
  EXPECT_NEAR(std::sqrt(s2 / N - media * media), 4.0, 0.15);  // a standard deviation of 4, not 2
  EXPECT_NEAR(sw / N, 8.0, 0.15);
}

// Two runs with the same seed must give the same numbers to sources of equal class and name, and
// different numbers to another name. The third part shows that drawing b between the draws of a
// does not shift a's stream.
TEST_F(FuentesSimples, StreamsAreLabelledByClassAndName) {
  auto sorteos = [](TFuenteAleatoria& f) {
    std::vector<NReal> r;
    for (int i = 0; i < 5; ++i) {
      f.SortearPaso(true);
      r.push_back(f.bornera[0]);
    }
    return r;
  };
  auto gaussiana = [&](const std::string& nombre) {
    auto f = std::make_unique<TFuenteGaussiana>(0, nombre, 0, true, TDAofString{"x"});
    f->AgregarFicha(std::make_unique<TFichaFuenteGaussiana>(0, ini, 0.0, 1.0));
    return f;
  };
  auto a = gaussiana("a"), b = gaussiana("b");
  auto g2 = crearGlobs(ini, fin, {24.0});
  auto a2 = gaussiana("a");  // same class and name in another copy of the case
  prepararCorrida(*globs, {a.get(), b.get()});
  prepararCorrida(*g2, {a2.get()});
  globs->SetSemillaActual(5);
  g2->SetSemillaActual(5);
  const std::vector<NReal> sa = sorteos(*a);
  EXPECT_EQ(sorteos(*a2), sa);
  EXPECT_NE(sorteos(*b), sa);
  // Draws of one source do not depend on the others drawn between them.
  globs->SetSemillaActual(5);
  // Setting the seed again takes the streams back to their first number without a new preparation;
  // otherwise a would go on with its sixth draw and could not be compared with sa.
  g2->SetSemillaActual(5);
  std::vector<NReal> intercalados;
  for (int i = 0; i < 5; ++i) {
    a->SortearPaso(true);
    b->SortearPaso(true);
    intercalados.push_back(a->bornera[0]);
  }
  EXPECT_EQ(intercalados, sa);
}

// The first sheet is valid and the second, of 4 January, holds the bad shape; zero is the limit
// case. Preparation and the move to that date are both inside the try, since a sheet is checked
// when it is installed and either call may do that. The message must identify the field, the
// source and the date of the sheet.
TEST_F(FuentesSimples, WeibullRefusesAShapeThatIsNotPositive) {
  for (NReal k : {0.0, -1.5}) {
    auto g = crearGlobs(ini, fin, {24.0});
    TFuenteWeibull w(0, "viento", 0, true, {"v"});
    w.AgregarFicha(std::make_unique<TFichaFuenteWeibull>(0, ini, 8.0, 2.0));
    w.AgregarFicha(std::make_unique<TFichaFuenteWeibull>(0, fechaDt(2020, 1, 4), 8.0, k));
    try {
      prepararCorrida(*g, {&w});
      irAlPaso(*g, fechaDt(2020, 1, 4));
      FAIL() << k;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("constanteK"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("viento"), std::string::npos);
      EXPECT_NE(std::string(e.what()).find("2020-01-04"), std::string::npos);
    }
  }
}

TEST_F(FuentesSimples, TimeSourceCountsWholeHoursWithATenthOfTolerance) {
  TFuenteTiempo t(0, "t", 0, true, {"h"});
  t.AgregarFicha(std::make_unique<TFichaFuenteTiempo>(0, ini, fechaDt(2020, 1, 1)));
  prepararCorrida(*globs, {&t});
  // Noon on 2 January is 36 hours after the start. At 11:55 there are 35.917 hours, and a tenth
  // more reaches 36; at 11:50 there are 35.833, and a tenth more still falls short, so the count
  // is 35.
  const struct {
    int hora, minuto;
    NReal horas;
  } casos[] = {{12, 0, 36}, {11, 55, 36}, {11, 50, 35}};
  for (const auto& c : casos) {
    irAlPaso(*globs, fechaDt(2020, 1, 2, c.hora, c.minuto));
    t.SortearPaso(true);
    EXPECT_EQ(t.bornera[0], c.horas) << c.hora << ":" << c.minuto;
    // Nothing is random here, so the expected value equals the drawn one.
    t.SortearPaso(false);
    EXPECT_EQ(t.bornera[0], c.horas);
  }
}

TEST_F(FuentesSimples, ReadFromTheCaseFileWithTheirSheets) {
  const TDAofString lineas = {
      "VERSION=170",
      "_= <+TFuenteUniforme>",
      "  capa= 0;",
      "  nombre= precio;",
      "  durPasoDeSorteoEnHoras= 0;",
      "  NombresDeBornes_Publicados= [1| p];",
      "  ResumirPromediando= 1;",
      "  lpd= <+TFichasLPD>",
      "    capa= 0;",
      "    n= 2;",
      "    := <+TFichaFuenteUniforme>",
      "      capa= 0;",
      "      fecha= 2020-01-01;",
      "      periodicidad= NIL;",
      "      minimo= 1;",
      "      maximo= 2;",
      "    <-TFichaFuenteUniforme>;",
      "    := <+TFichaFuenteUniforme>",
      "      capa= 0;",
      "      fecha= 2020-01-05;",
      "      periodicidad= NIL;",
      "      minimo= 10;",
      "      maximo= 10;",
      "    <-TFichaFuenteUniforme>;",
      "  <-TFichasLPD>;",
      "<-TFuenteUniforme>;",
  };
  TCatalogoReferencias cat;
  auto c = StringListToCosa(&cat, 0, lineas);
  auto* u = dynamic_cast<TFuenteUniforme*>(c.get());
  ASSERT_NE(u, nullptr);
  ASSERT_EQ(u->lpd->Count(), 2);
  // The text does not hold the owner of the sheets, so loading has to set it.
  EXPECT_EQ(u->lpd->propietario, u);
  EXPECT_EQ(u->InfoAd(), "0,  2020-01-01: Mínimo= 1, Máximo= 2, 2020-01-05: Mínimo= 10, Máximo= 10");
  EXPECT_EQ(u->lpd->GetFicha(0)->DescClase(), "Ficha de Fuente uniforme");
  prepararCorrida(*globs, {u});
  // The second sheet is in force on this date. Its limits are equal, so the draw is exactly 10
  // with no seed set.
  irAlPaso(*globs, fechaDt(2020, 1, 6));
  u->SortearPaso(true);
  EXPECT_EQ(u->bornera[0], 10.0);

  // Sheet-driven sources cannot be read from files older than version 19.
  try {
    StringListToCosa(&cat, 0, {"VERSION=18", "_= <+TFuenteUniforme>", "  capa= 0;", "<-TFuenteUniforme>;"});
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Lo siento pero la versión de archivo es MUY ANTIGUA y no es posible leerla"),
              std::string::npos)
        << e.what();
  }
}

// The constant's text includes the layer and the date, while the others show just their own
// values. The time source adds the hour because its start date may fall within a day.
TEST_F(FuentesSimples, SheetTexts) {
  TFichaFuenteConstante c(0, ini, 2.5);
  EXPECT_EQ(c.InfoAd(), "0, 2020-01-01,V:2.5");
  EXPECT_EQ(TFichaFuenteGaussiana(0, ini, 10, 4).InfoAd(), "ValorEsperado= 10, Varianza= 4");
  EXPECT_EQ(TFichaFuenteWeibull(0, ini, 7.25, 2).InfoAd(), "ValorEsperado= 7.25, K= 2");
  EXPECT_EQ(TFichaFuenteTiempo(0, ini, fechaDt(2020, 1, 1, 6)).InfoAd(), "fechaInicial= 2020-01-01 06:00:00");
  TFuenteTiempo t(0, "t", 0, true, {"h"});
  EXPECT_EQ(t.DescClase(), "Fuente de tiempo");
  EXPECT_EQ(TFuenteWeibull().DescClase(), "Fuente de Weibull");
}

}  // namespace
