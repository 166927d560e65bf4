/*
 * Tests sources that compute their value from the terminals of other sources, both for the number
 * they give and for the dependence they report. The inputs get their memory first; most tests then
 * write the inputs' bornera entries by hand instead of drawing them, so each expected value can be
 * worked out on paper. Preparing the sources under test ties their sheets to those terminals,
 * which is where a wrong terminal name is refused. Moving the run to a step puts the right sheet
 * in force, and CalcularSalidasDelPaso then reads the inputs. The later tests build the same
 * objects from case file text, where references between sources have to be resolved before the run
 * is prepared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

#include "sources/uFuenteCombinacion.h"
#include "sources/uFuenteMaxMin.h"
#include "sources/uFuenteProducto.h"
#include "sources/uFuenteSelector.h"
#include "sources/uFuenteSelector_horario.h"
#include "sources/uEsclavizador.h"
#include "sources/uFuenteSinusoide.h"
#include "sources/uFuenteUniforme.h"
#include "tests/sources/fuentes_prueba.h"
#include "tests/carpeta_pruebas.h"

namespace {

// Inputs a and b are members, so they outlive the sources that a test body declares and that point
// to them. They are declared after globs and so are destroyed before the globals they were
// prepared with.
class FuentesCombinadas : public ::testing::Test {
 protected:
  // Runs before each test, so the registration calls are repeated within one process and have to
  // tolerate that.
  void SetUp() override {
    registrarClasesPrueba();
    uFuenteProducto_Inicializar();
    uFuenteCombinacion_Inicializar();
    uFuenteSelector_Inicializar();
    uFuenteMaxMin_Inicializar();
    uFuenteSinusoide_Inicializar();
    uFuenteSelector_horario_Inicializar();
    // A single block of one hour makes the steps hourly, which the tests of the hourly selector
    // rely on.
    globs = crearGlobs(ini, fin, {1.0});
    a.PrepararMemoria(nullptr, globs.get());
    b.PrepararMemoria(nullptr, globs.get());
  }
  // Inputs prepared, then the sources under test; the sheets of the first step installed.
  void preparar(std::initializer_list<TFuenteAleatoria*> fuentes) {
    prepararCorrida(*globs, fuentes);
    irAlPaso(*globs, ini);
  }
  // The second terminal of b is ten times the first, so reading the wrong one shows in the result:
  // with y = 3 the entries are 3 and 30.
  void valores(NReal x, NReal y) {
    a.bornera[0] = x;
    b.bornera[0] = y;
    b.bornera[1] = 10 * y;
  }
  const NReal ini = fechaDt(2020, 1, 4), fin = fechaDt(2020, 1, 20);  // 4 January 2020 is a Saturday
  std::unique_ptr<TGlobs> globs;
  TFuentePrueba a{"a", {"x"}};
  TFuentePrueba b{"b", {"y", "z"}};
};

// The first sheet multiplies a's x by b's y, 2 * 3 = 6; the second, from 6 January, takes b's z
// and c's w. The dependence has to cover the sheets that are not yet in force, since they will
// read their inputs later in the run.
TEST_F(FuentesCombinadas, ProductFollowsItsSheetsAndDependsOnEverySheet) {
  TFuentePrueba c("c", {"w"});
  c.PrepararMemoria(nullptr, globs.get());
  TFuenteProducto p(0, "p", 0, true, {"v"});
  // The sheet asks for "X" while a publishes "x": terminal names match without regard to case.
  p.AgregarFicha(std::make_unique<TFichaFuenteProducto>(0, ini, &a, "X", &b, "y"));
  p.AgregarFicha(std::make_unique<TFichaFuenteProducto>(0, fechaDt(2020, 1, 6), &b, "z", &c, "w"));
  preparar({&p});
  EXPECT_TRUE(p.DependeDe(&a));
  EXPECT_TRUE(p.DependeDe(&c));  // named by a later sheet only
  EXPECT_FALSE(p.DependeDe(&p));
  valores(2, 3);
  c.bornera[0] = 0.5;
  // The product already holds its value after the draw, unlike the selector, maximum, minimum and
  // sinusoid sources tested further down, which hold 0 until their outputs are computed.
  p.SortearPaso(true);
  EXPECT_EQ(p.bornera[0], 6);
  // This is the last hourly step before the second sheet's date, so the first sheet must still be
  // in force.
  irAlPaso(*globs, fechaDt(2020, 1, 5, 23));
  p.CalcularSalidasDelPaso();
  EXPECT_EQ(p.bornera[0], 6);
  irAlPaso(*globs, fechaDt(2020, 1, 6));
  p.CalcularSalidasDelPaso();
  EXPECT_EQ(p.bornera[0], 15);  // 30 * 0.5
}

TEST_F(FuentesCombinadas, CombinationCarriesItsValueOnEveryPublishedTerminal) {
  TFuenteCombinacion c(0, "dif", 0, true, {"d1", "d2"});
  c.AgregarFicha(std::make_unique<TFichaFuenteCombinacion>(0, ini, 1.0, &a, "x", -1.0, &b, "y"));
  // The function 2x + 0 is registered on d1 before the memory is prepared; the index returned is
  // the position of its result in bornera.
  const int32_t k = c.RegistrarFuncion(std::make_unique<TFLineal>(2, 0), "d1", -1);
  preparar({&c});
  valores(7, 3);
  c.SortearPaso(true);
  // The function is evaluated before the outputs are computed and still gives 2 * 4 = 8, so the
  // draw has already left 7 - 3 = 4 on d1. Computing the outputs afterwards rewrites the published
  // terminals and must not spread over the derived entry.
  c.EvaluarFuncionesRegistradas();
  c.CalcularSalidasDelPaso();
  EXPECT_EQ(c.bornera[0], 4);
  EXPECT_EQ(c.bornera[1], 4);
  EXPECT_EQ(c.bornera[static_cast<size_t>(k)], 8);  // the derived entry keeps its function's value
  EXPECT_EQ(c.lpd->GetFicha(0)->InfoAd(), "a= 1, fuenteA= a, borneA= x, b= -1, fuenteB= b, borneB= y");

  // Each pass leaves one of the two terminals unknown. The error comes while the run is being
  // prepared, before any step, and tells the terminals apart by the letters A and B. Each pass has
  // its own globals, so a failed preparation leaves nothing behind in those of the fixture.
  for (bool enA : {true, false}) {
    auto g = crearGlobs(ini, fin, {1.0});
    TFuenteCombinacion m(0, "comb", 0, true, {"v"});
    m.AgregarFicha(enA ? std::make_unique<TFichaFuenteCombinacion>(0, ini, 1.0, &a, "nada", 1.0, &b, "y")
                       : std::make_unique<TFichaFuenteCombinacion>(0, ini, 1.0, &a, "x", 1.0, &b, "nada"));
    try {
      prepararCorrida(*g, {&m});
      FAIL();
    } catch (const EBorneSinDefinir& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("Error, borne ") + (enA ? "A" : "B") + " sin definir en fuente combinación: comb");
    }
  }
}

TEST_F(FuentesCombinadas, SelectorMaxMinAndSinusoid) {
  TFuentePrueba c("c", {"c"}), d("d", {"d"});
  c.PrepararMemoria(nullptr, globs.get());
  d.PrepararMemoria(nullptr, globs.get());
  c.bornera[0] = 100;
  d.bornera[0] = 200;
  TFuenteSelector s(0, "s", 0, true, {"v"});
  // The selector compares its first two terminals: it passes on the third when the first is
  // greater, and the fourth otherwise. Here that means 100 or 200.
  s.AgregarFicha(std::make_unique<TFichaFuenteSelector>(0, ini, &a, "x", &b, "y", &c, "c", &d, "d"));
  TFuenteMaxMin mx(0, "mx", 0, true, {"v"}), mn(0, "mn", 0, true, {"v"});
  mx.AgregarFicha(std::make_unique<TFichaFuenteMaxMin>(0, ini, 100.0, true, &a, "x"));
  mn.AgregarFicha(std::make_unique<TFichaFuenteMaxMin>(0, ini, 100.0, false, &a, "x"));
  TFuenteSinusoide sen(0, "sen", 0, true, {"v"}), cos(0, "cos", 0, true, {"v"});
  sen.AgregarFicha(std::make_unique<TFichaFuenteSinusoide>(0, ini, 2.0, 1.0, 0.0, false, &a, "x"));
  cos.AgregarFicha(std::make_unique<TFichaFuenteSinusoide>(0, ini, 2.0, 1.0, 0.0, true, &a, "x"));
  preparar({&s, &mx, &mn, &sen, &cos});
  EXPECT_TRUE(s.DependeDe(&d));
  EXPECT_TRUE(sen.DependeDe(&a));
  EXPECT_FALSE(sen.DependeDe(&b));

  // The draw alone leaves 0; the value comes with the step's outputs.
  valores(5, 5);
  for (TFuenteAleatoria* f : std::initializer_list<TFuenteAleatoria*>{&s, &mx, &mn, &sen, &cos}) {
    // The entry is set to -1 first, so that finding 0 proves the draw wrote it.
    f->bornera[0] = -1;
    f->SortearPaso(true);
    EXPECT_EQ(f->bornera[0], 0.0) << f->nombre;
  }
  const NReal nan = std::numeric_limits<NReal>::quiet_NaN();
  // The comparison is strict and has no tolerance: 5 against 5 selects d, while an excess of 1e-12
  // is enough to select c. A NaN on either side makes the comparison false and also selects d. For
  // the maximum and the minimum, a NaN input gives way to the base value of 100.
  const struct {
    NReal x, y, sel, max, min;
  } casos[] = {
      {5, 5, 200, 100, 5},
      {5 + 1e-12, 5, 100, 100, 5 + 1e-12},
      {150, 5, 100, 150, 100},
      {nan, 5, 200, 100, 100},
      {5, nan, 200, 100, 5},
  };
  for (const auto& k : casos) {
    valores(k.x, k.y);
    s.CalcularSalidasDelPaso();
    mx.CalcularSalidasDelPaso();
    mn.CalcularSalidasDelPaso();
    EXPECT_EQ(s.bornera[0], k.sel) << k.x << " " << k.y;
    EXPECT_EQ(mx.bornera[0], k.max) << k.x;
    EXPECT_EQ(mn.bornera[0], k.min) << k.x;
  }
  // With A = 2, W = 1 and no phase, the sine gives 2 * sin(pi / 2) = 2. The cosine gets a
  // tolerance because pi / 2 is rounded in floating point, which leaves about 1e-16 instead of 0.
  valores(std::numbers::pi / 2, 0);
  sen.CalcularSalidasDelPaso();
  cos.CalcularSalidasDelPaso();
  EXPECT_DOUBLE_EQ(sen.bornera[0], 2.0);
  EXPECT_NEAR(cos.bornera[0], 0.0, 1e-15);
  // A true flag appears as -1 in these texts.
  EXPECT_EQ(mx.lpd->GetFicha(0)->InfoAd(), "valorBase= 100,esMaximo= -1,fuente= a, borne= x");
  EXPECT_EQ(cos.lpd->GetFicha(0)->InfoAd(),
            "parametroA= 2,parametroW= 1,parametroPhi=0,esCoseno=-1,fuente= a, borne= x");
}

// In each factory just the last terminal named is missing from b, so the error has to come from
// that one, even for the selector with its four terminals. The exception's fields name the source
// that lacks the terminal, while its message also names the source that asked for it.
TEST_F(FuentesCombinadas, UnpublishedTerminalIsRefusedNamingSourceAndTerminal) {
  using Fabrica = std::function<std::unique_ptr<TFuenteAleatoriaConFichas>()>;
  const Fabrica fabricas[] = {
      [&] {
        auto f = std::make_unique<TFuenteProducto>(0, "p", 0, true, TDAofString{"v"});
        f->AgregarFicha(std::make_unique<TFichaFuenteProducto>(0, ini, &a, "x", &b, "inexistente"));
        return f;
      },
      [&] {
        auto f = std::make_unique<TFuenteSelector>(0, "s", 0, true, TDAofString{"v"});
        f->AgregarFicha(
            std::make_unique<TFichaFuenteSelector>(0, ini, &a, "x", &b, "y", &a, "x", &b, "inexistente"));
        return f;
      },
      [&] {
        auto f = std::make_unique<TFuenteMaxMin>(0, "m", 0, true, TDAofString{"v"});
        f->AgregarFicha(std::make_unique<TFichaFuenteMaxMin>(0, ini, 1.0, true, &b, "inexistente"));
        return f;
      },
      [&] {
        auto f = std::make_unique<TFuenteSinusoide>(0, "q", 0, true, TDAofString{"v"});
        f->AgregarFicha(std::make_unique<TFichaFuenteSinusoide>(0, ini, 1, 1, 0, false, &b, "inexistente"));
        return f;
      },
  };
  for (const Fabrica& fabrica : fabricas) {
    auto g = crearGlobs(ini, fin, {1.0});
    // Declared after g, so it is destroyed before the globals it was prepared with.
    auto f = fabrica();
    try {
      prepararCorrida(*g, {f.get()});
      FAIL() << f->nombre;
    } catch (const EBorneSinDefinir& e) {
      EXPECT_EQ(e.fuente, "b");
      EXPECT_EQ(e.borne, "inexistente");
      const std::string m = e.what();
      EXPECT_NE(m.find(": " + f->nombre), std::string::npos) << m;
      EXPECT_NE(m.find("\"inexistente\""), std::string::npos) << m;
    }
  }
}

// Two selectors share the same entries: h ignores the type of day and uses the first list and the
// first default on any date, while t picks the list and the default by type. Saturday takes the
// second of each and Sunday the third.
TEST_F(FuentesCombinadas, HourlySelectorByHourAndTypeOfDay) {
  TFuenteSelector_horario h(0, "h", 0, true, {"v"}), t(0, "t", 0, true, {"v"});
  for (TFuenteSelector_horario* s : {&h, &t}) {
    auto* f = s->AgregarFicha(std::make_unique<TFichaFuenteSelector_horario>(0, ini, s == &t, -1, -2, -3));
    // The hours are given out of order on purpose; 20, 8 and 9 must all be found.
    f->Agregar(std::make_unique<TFuenteYHorario>(0, &a, 0, TDAofNInt{20, 8, 9}, TDAofNInt{}, TDAofNInt{8}));
    f->Agregar(std::make_unique<TFuenteYHorario>(0, &b, 1, TDAofNInt{9, 10}, TDAofNInt{9}, TDAofNInt{9}));
  }
  preparar({&h, &t});
  EXPECT_TRUE(h.DependeDe(&b));
  EXPECT_EQ(h.lpd->GetFicha(0)->InfoAd(), "nHorarios: 2");
  valores(1, 2);  // a: 1, b's entry 1: 20
  // When two entries claim an hour, the first one added wins: Monday at 9 is in both lists and
  // gives 1, not 20. An hour in no list gives the default, as on Monday at 11, which gives -1. On
  // Saturday at 8, h still finds the hour in its first list and gives 1, while t finds no entry
  // for that type of day and gives -2.
  const struct {
    NReal dia;  // 6 Monday, 4 Saturday, 5 Sunday
    int hora;
    NReal sinTipo, conTipo;
  } casos[] = {
      {6, 8, 1, 1},    {6, 9, 1, 1},    {6, 10, 20, 20}, {6, 11, -1, -1}, {6, 20, 1, 1},
      {4, 8, 1, -2},   {4, 9, 1, 20},   {5, 8, 1, 1},    {5, 9, 1, 20},   {5, 10, 20, -3},
  };
  for (const auto& c : casos) {
    // The selectors take the hour and the type of day from the calendar of the step, so the run
    // has to be moved before they compute. The jump back from Monday to Saturday is harmless here
    // because a single sheet covers all the dates.
    irAlPaso(*globs, fechaDt(2020, 1, static_cast<int>(c.dia), c.hora));
    h.SortearPaso(true);
    EXPECT_EQ(h.bornera[0], 0.0);
    h.CalcularSalidasDelPaso();
    t.CalcularSalidasDelPaso();
    EXPECT_EQ(h.bornera[0], c.sinTipo) << c.dia << " " << c.hora;
    EXPECT_EQ(t.bornera[0], c.conTipo) << c.dia << " " << c.hora;
  }
}

// Entries of this sheet hold a terminal index instead of a name. The valid indexes of b are 0 and
// 1, so 2 is the first one out of range.
TEST_F(FuentesCombinadas, HourlySelectorChecksTheTerminalIndexWhenTheSheetComesIntoForce) {
  TFuenteSelector_horario h(0, "h", 0, true, {"v"});
  h.AgregarFicha(std::make_unique<TFichaFuenteSelector_horario>(0, ini, false, 0, 0, 0))
      ->Agregar(std::make_unique<TFuenteYHorario>(0, &a, 0, TDAofNInt{1}, TDAofNInt{}, TDAofNInt{}));
  h.AgregarFicha(std::make_unique<TFichaFuenteSelector_horario>(0, fechaDt(2020, 1, 10), false, 0, 0, 0))
      ->Agregar(std::make_unique<TFuenteYHorario>(0, &b, 2, TDAofNInt{1}, TDAofNInt{}, TDAofNInt{}));
  // The updater installs every list's last sheet while it positions the run, then the first.
  try {
    // This moves no further than 4 January, yet the sheet of 10 January is already refused here.
    preparar({&h});
    FAIL();
  } catch (const EBorneSinDefinir& e) {
    EXPECT_EQ(e.fuente, "b");
    EXPECT_NE(std::string(e.what()).find("\"h\""), std::string::npos) << e.what();
  }
}

// The source reference is left empty and two of the default values are absent from the text; the
// sheet must still load.
TEST_F(FuentesCombinadas, HourlySelectorReadFromTheCaseFile) {
  const TDAofString lineas = {
      "VERSION=170",
      "_= <+TFichaFuenteSelector_horario>",
      "  capa= 0;",
      "  fecha= 2020-01-01;",
      "  periodicidad= NIL;",
      "  usarTipoDeDia= 1;",
      "  FuentesYHorarios= <+TListaDeCosas>",
      "    capa= 0;",
      "    n= 1;",
      "    := <+TFuenteYHorario>",
      "      capa= 0;",
      "      fuente= <?.?>;",
      "      idBorne= 3;",
      "      horario_HABIL= [3| 22, 7, 15];",
      "      horario_SEMI_FERIADO= [0|];",
      "      horario_FERIADO= [2| 5, 1];",
      "    <-TFuenteYHorario>;",
      "  <-TListaDeCosas>;",
      "  ValorPorDefecto_HABIL= 1.5;",
      "<-TFichaFuenteSelector_horario>;",
  };
  TCatalogoReferencias cat;
  auto c = StringListToCosa(&cat, 0, lineas);
  auto* f = dynamic_cast<TFichaFuenteSelector_horario*>(c.get());
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->usarTipoDeDia);
  EXPECT_EQ(f->ValorPorDefecto_HABIL, 1.5);
  ASSERT_EQ(f->NEntradas(), 1);
  EXPECT_EQ(f->Entrada(0)->idBorne, 3);
  // The hours are sorted on loading: 22, 7, 15 in the text become 7, 15, 22.
  EXPECT_EQ(f->Entrada(0)->horario_HABIL, (TDAofNInt{7, 15, 22}));
  EXPECT_EQ(f->Entrada(0)->horario_FERIADO, (TDAofNInt{1, 5}));
}

TEST_F(FuentesCombinadas, CaseListWithReferencesReadsBackAndRuns) {
  uFuenteUniforme_Inicializar();
  TListFuenteAleatoria lista(0, "fuentes");
  auto u = std::make_unique<TFuenteUniforme>(0, "u", 0, true, TDAofString{"v"});
  // Equal limits make the draw exactly 3, so the product can be checked as 3 * 3 = 9 without
  // setting a seed.
  u->AgregarFicha(std::make_unique<TFichaFuenteUniforme>(0, ini, 3.0, 3.0));
  auto p = std::make_unique<TFuenteProducto>(0, "p", 0, true, TDAofString{"v"});
  // The sheet keeps the address of the source, which stays the same when ownership moves to the
  // list below. The pointers must be taken before that move, which leaves u empty.
  p->AgregarFicha(std::make_unique<TFichaFuenteProducto>(0, ini, u.get(), "V", u.get(), "v"));
  lista.Add(std::move(u));
  lista.Add(std::move(p));
  const TDAofString lineas = CosaToStringList(lista, 0);
  bool conReferencia = false;
  // The product's input must be written as a reference by class and name, not as a second copy of
  // the source.
  for (const std::string& l : lineas) conReferencia |= l.find("fuenteA= <TFuenteUniforme.u>;") != std::string::npos;
  EXPECT_TRUE(conReferencia);

  TCatalogoReferencias cat;
  auto c = StringListToCosa(&cat, 0, lineas);
  auto* leida = dynamic_cast<TListFuenteAleatoria*>(c.get());
  ASSERT_NE(leida, nullptr);
  // Reading leaves the references pending in the catalogue; this call looks them up among the
  // sources of the list that was read. It has to come before DependeDe or the preparation, which
  // use the pointers.
  ResolverReferenciasDeLaCarga(cat, {leida}, (CarpetaDePruebas() / "errRefs.txt").string());
  auto* u2 = dynamic_cast<TFuenteUniforme*>(leida->Items(0));
  auto* p2 = dynamic_cast<TFuenteProducto*>(leida->Items(1));
  ASSERT_TRUE(u2 && p2);
  EXPECT_TRUE(p2->DependeDe(u2));
  prepararCorrida(*globs, {u2, p2});
  irAlPaso(*globs, ini);
  u2->SortearPaso(true);
  p2->CalcularSalidasDelPaso();
  EXPECT_EQ(p2->bornera[0], 9.0);

  // A terminal reference held by an actor, read and resolved the same way.
  TCatalogoReferencias cat2;
  // The text uses the key fuentes, while the member it fills is fuente. The terminal "V" again
  // resolves to v, at index 0.
  auto b = StringListToCosa(&cat2, 0, {"VERSION=170", "_= <+TFuenteAleatoria_Borne>", "  capa= 0;",
                                       "  fuentes= <TFuenteProducto.p>;", "  borne= V;", "<-TFuenteAleatoria_Borne>;"});
  ResolverReferenciasDeLaCarga(cat2, {leida}, (CarpetaDePruebas() / "errRefs.txt").string());
  auto* borne = dynamic_cast<TFuenteAleatoria_Borne*>(b.get());
  ASSERT_NE(borne, nullptr);
  EXPECT_EQ(borne->fuente.get(), p2);
  EXPECT_EQ(borne->ResolverIdBorne(p2), 0);
}

// An hourly source in a run of 24 hour steps is handed to a slave that draws it. A source that
// reads the original must report that it depends on both, even though its sheet was made before
// the slave existed and names just the original.
TEST_F(FuentesCombinadas, DependsOnTheSlaveThatDrivesItsSource) {
  auto horaria = std::make_unique<TFuentePrueba>("horaria", TDAofString{"x"}, 0);
  horaria->durPasoDeSorteoEnHoras = 1;
  auto g24 = crearGlobs(ini, fin, {24.0});
  // Taken before ownership passes to the slave, which keeps the object alive, so the pointer stays
  // usable.
  TFuentePrueba* m = horaria.get();
  TFuenteMaxMin mx(0, "mx", 0, true, {"v"});
  mx.AgregarFicha(std::make_unique<TFichaFuenteMaxMin>(0, ini, 1.0, true, m, "x"));
  auto esclava = EsclavizarSiCorresponde(std::move(horaria), *g24, 0);
  EXPECT_TRUE(mx.DependeDe(m));
  EXPECT_TRUE(mx.DependeDe(esclava.get()));
  EXPECT_FALSE(mx.DependeDe(&a));
}

}  // namespace
