/*
 * Checks the behaviour common to random sources through a small test source, TFuentePrueba.
 * Functions registered on published terminals add derived entries at the end of bornera, and
 * EvaluarFuncionesRegistradas fills them from the terminals' current values. Sizes and
 * registrations come first, then PrepararMemoria lays out the vector, and only after that are
 * values set or drawn. The remaining tests cover name lookup, draw dates, published variables, the
 * added cost and reading from text.
 */
#include "sources/uFuentesAleatorias.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model/uVarDefs.h"
#include "numerics/usimplex.h"
#include "tests/sources/fuentes_prueba.h"

namespace {

// The default globs has one 24-hour block per step over 2020; tests that need other blocks or
// shorter steps build their own.
class FuenteBase : public ::testing::Test {
 protected:
  void SetUp() override {
    registrarClasesPrueba();
    globs = crearGlobs(fechaDt(2020, 1, 1), fechaDt(2020, 12, 31), {24.0});
  }
  std::unique_ptr<TGlobs> globs;
};

// Without a line break rfind gives npos, and npos + 1 wraps to 0, so the whole text is returned.
std::string ultimaLinea(const std::string& s) { return s.substr(s.rfind('\n') + 1); }

TEST_F(FuenteBase, LayoutOfTheBlocks) {
  TFuentePrueba vacia("v", {});
  vacia.PrepararMemoria(nullptr, globs.get());
  EXPECT_TRUE(vacia.bornera.empty());
  EXPECT_EQ(vacia.DescripcionBornera(), "RB  : 0..-1\nWa   :0..-1\nX   :0..-1\nXs  :0..-1\nBC  :0..-1");

  // Two published terminals and three registrations: derived entries 2, 3 and 4.
  TFuentePrueba f("f", {"a", "b"});
  // The index is final already at registration, before PrepararMemoria: two terminals occupy 0 and
  // 1, so derived entries start at 2.
  EXPECT_EQ(f.RegistrarFuncion(std::make_unique<TFLineal>(1, 0), "a", -1), 2);
  EXPECT_EQ(f.RegistrarFuncion(std::make_unique<TFLineal>(2, 0), "b", -1), 3);
  EXPECT_EQ(f.RegistrarFuncionBiBorne(std::make_unique<TFResta>(), "a", "b", -1), 4);
  f.PrepararMemoria(nullptr, globs.get());
  EXPECT_EQ(f.bornera.size(), 5u);
  EXPECT_EQ(ultimaLinea(f.DescripcionBornera()), "BC  :2..4");

  // With additional draws and state the derived block comes after X and Xs.
  TFuentePrueba g("g", {"a"});
  // The extra draws and state must be set before registering, because the returned index counts
  // them: 1 terminal + 1 Wa + 2 X + 2 Xs puts the derived entry at 6.
  g.nWa = 1;
  g.nX = 2;
  EXPECT_EQ(g.RegistrarFuncion(std::make_unique<TFLineal>(1, 0), "a", -1), 6);
  g.PrepararMemoria(nullptr, globs.get());
  EXPECT_EQ(g.DescripcionBornera(), "RB  : 0..0\nWa   :1..1\nX   :2..3\nXs  :4..5\nBC  :6..6");
  EXPECT_EQ(g.bornera.size(), 7u);
  EXPECT_EQ(g.posteDeBorne, (TDAofNInt{-1, -1, -1, -1, -1, -1, -1}));
  // One hour in single precision.
  TFuentePrueba h("h", {"a"}, 1);
  h.PrepararMemoria(nullptr, globs.get());
  // The period is divided in single precision and then widened, so it differs from 1.0 / 24.0 in
  // double; the next check makes sure that the difference is real.
  EXPECT_EQ(h.durPasoDeSorteoEnDias, static_cast<double>(1.0f / 24.0f));
  EXPECT_NE(h.durPasoDeSorteoEnDias, 1.0 / 24.0);
}

TEST_F(FuenteBase, RegistrationsAreDeduplicatedByFunctionAndTerminal) {
  TFuentePrueba f("f", {"Viento", "Sol"});
  auto fn = std::make_shared<TFLineal>(3, 1);
  const int32_t i1 = f.RegistrarFuncion(fn, "viento", -1);
  // The repeated registration returns the old entry and its block, 2, is ignored; a caller cannot
  // change the block by registering again.
  EXPECT_EQ(f.RegistrarFuncion(fn, "VIENTO", 2), i1);  // same object, same terminal
  EXPECT_EQ(f.NRegistraciones(), 1);
  EXPECT_EQ(f.Registracion(0)->horario, -1);  // the first registration's block stays
  const int32_t i2 = f.RegistrarFuncion(fn, "sol", -1);  // same object, another terminal
  EXPECT_EQ(i2, i1 + 1);
  EXPECT_EQ(f.NRegistraciones(), 2);

  auto resta = std::make_shared<TFResta>();
  const int32_t j = f.RegistrarFuncionBiBorne(resta, "Viento", "Sol", -1);
  EXPECT_EQ(f.RegistrarFuncionBiBorne(resta, "viento", "sol", -1), j);
  // For a function of two terminals their order is part of the identity, since a - b and b - a are
  // different values.
  EXPECT_EQ(f.RegistrarFuncionBiBorne(resta, "Sol", "Viento", -1), j + 1);

  f.PrepararMemoria(nullptr, globs.get());
  EXPECT_EQ(f.idBorne("viento", fn.get()), i1);
  EXPECT_EQ(f.idBorne("Sol", fn.get()), i2);
  // This function was never registered with the source, so the lookup gives -1 instead of another
  // function's entry.
  TFLineal otra(1, 1);
  EXPECT_EQ(f.idBorne("Sol", &otra), -1);
  EXPECT_THROW(
      {
        try {
          f.idBorne("Sol", nullptr);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "TFuenteAleatoria.idBorne con func= nil ");
          // Rethrown so that EXPECT_THROW, outside, still sees the exception after its text has
          // been checked.
          throw;
        }
      },
      std::runtime_error);

  f.bornera[0] = 2;
  f.bornera[1] = 5;
  // With terminals 2 and 5, the linear function 3x + 1 gives 7 and 16, and the subtraction gives 2
  // - 5 = -3 and, with the terminals swapped, 3.
  f.EvaluarFuncionesRegistradas();
  EXPECT_EQ(f.bornera[static_cast<size_t>(i1)], 7);
  EXPECT_EQ(f.bornera[static_cast<size_t>(i2)], 16);
  EXPECT_EQ(f.bornera[static_cast<size_t>(j)], -3);
  EXPECT_EQ(f.bornera[static_cast<size_t>(j + 1)], 3);
}

TEST_F(FuenteBase, UnpublishedNamesNeverBecomeAnIndex) {
  TFuentePrueba f("eolo", {"v"});
  EXPECT_EQ(f.idBorne("V"), 0);  // case ignored
  EXPECT_EQ(f.idBorne("w"), -1);
  // The registration refuses the name (the function is freed with the refusal).
  try {
    f.RegistrarFuncion(std::make_unique<TFLineal>(1, 0), "w", -1);
    FAIL();
  } catch (const EBorneSinDefinir& e) {
    EXPECT_EQ(e.fuente, "eolo");
    EXPECT_EQ(e.borne, "w");
    EXPECT_NE(std::string(e.what()).find("\"eolo\""), std::string::npos);
  }
  EXPECT_THROW(f.RegistrarFuncionBiBorne(std::make_unique<TFResta>(), "v", "x", -1), EBorneSinDefinir);
  // Neither refused call leaves a partial registration behind, not even the one whose first
  // terminal exists.
  EXPECT_EQ(f.NRegistraciones(), 0);

  // A terminal reference that does not exist.
  TFuenteAleatoria_Borne ref(0, &f, "caudal");
  TFuentePrueba holder("central", {});
  try {
    // Building the reference with an unknown terminal is accepted; the name is checked when it is
    // resolved, and the error names both the source and the object that refers to it.
    ref.ResolverIdBorne(&holder);
    FAIL();
  } catch (const EBorneSinDefinir& e) {
    EXPECT_STREQ(e.what(), "Error en referencia a fuente: \"eolo\", por \"central\" el BORNE: \"caudal\" NO Existe!");
  }
  TFuenteAleatoria_Borne bien(0, &f, "V");
  EXPECT_EQ(bien.ResolverIdBorne(&holder), 0);
}

TEST_F(FuenteBase, DerivedTerminalRestrictedToOneBlock) {
  // Two blocks over a 24-hour step: hours 0..9 in block 0, 10..23 in block 1.
  auto g = crearGlobs(fechaDt(2020, 1, 1), fechaDt(2020, 2, 1), {10.0, 14.0});
  // The hour-to-block table has to agree with the block lengths given above, 10 and 14 hours.
  for (int h = 0; h < 24; ++h) g->posteDeHora[static_cast<size_t>(h)] = h < 10 ? 0 : 1;
  TFuentePrueba f("f", {"x"});
  const int32_t k = f.RegistrarFuncion(std::make_unique<TFLineal>(2, 0), "x", 1);
  const int32_t todos = f.RegistrarFuncion(std::make_unique<TFLineal>(1, 1), "x", -1);
  f.PrepararMemoria(nullptr, g.get());
  EXPECT_EQ(f.posteDeBorne[static_cast<size_t>(k)], 1);
  f.bornera[0] = 4;
  // The hours on both sides of the change of block. The restricted entry is 2 × 4 = 8 in block 1
  // and 0 outside it; the unrestricted one stays at 4 + 1 = 5.
  for (int h : {0, 9, 10, 23}) {
    g->iHoraDelPaso = h;
    f.EvaluarFuncionesRegistradas();
    EXPECT_EQ(f.bornera[static_cast<size_t>(k)], h < 10 ? 0.0 : 8.0) << h;
    EXPECT_EQ(f.bornera[static_cast<size_t>(todos)], 5.0);
  }
}

TEST_F(FuenteBase, DrawsExpectedValuesAndRunStarts) {
  TFuentePrueba f("f", {"x"});
  f.base = 10;
  f.PrepararMemoria(nullptr, globs.get());
  f.InicioCronica();  // draws
  EXPECT_EQ(f.bornera[0], 10);
  f.SortearPaso(true);
  EXPECT_EQ(f.bornera[0], 11);
  f.SortearPaso(false);
  f.SortearPaso(false);
  EXPECT_EQ(f.nEsperados, 2);  // recomputed at every call while nothing holds them
  EXPECT_EQ(f.bornera[0], -1);
  // Marks the stored expected values as still valid, so the next call without a draw leaves
  // nEsperados at 2.
  f.valoresVigentes = true;
  f.SortearPaso(false);
  EXPECT_EQ(f.nEsperados, 2);
  f.InicioSim();
  EXPECT_EQ(f.bornera[0], 0);

  try {
    // The base method cannot supply a direct cost; it throws, naming the class that has to
    // redefine it.
    f.CostoDirectoDelPaso();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "TFuenteAleatoria.CostoDirectoDelPaso: debería redefinir el método en TFuentePrueba");
  }
}

TEST_F(FuenteBase, NextDrawDateByPeriod) {
  // Half-hour steps: every period below is longer than the step.
  auto g = crearGlobs(fechaDt(2020, 1, 1), fechaDt(2020, 12, 31), {0.5});
  ponerPaso(*g, fechaDt(2020, 3, 5, 6));
  const NReal j = fechaDt(2020, 1, 1);
  const NReal ahora = fechaDt(2020, 3, 5, 6);
  struct Caso {
    int32_t horas;
    NReal esperado;
  };
  // 5 March 2020 is day 64 counted from 0. For 168 hours, 64.25 / 7 gives 9 whole periods, so the
  // next starts on day 70, 11 March. For 730 hours, 64.25 / 30.4167 gives 2, so the next starts 3
  // × 30.4167 = 91.25 days after 1 January.
  const Caso casos[] = {
      {0, fechaDt(2020, 3, 5, 6, 30)},  // the end of the step
      {1, fechaDt(2020, 3, 5, 7)},      // the next whole hour
      {24, fechaDt(2020, 3, 6)},        // start of the day plus the period
      {48, fechaDt(2020, 3, 7)},        // 2-day periods counted from 1 January: days 64..65
      {168, fechaDt(2020, 3, 11)},      // 7-day periods from 1 January: days 63..69
      {730, j + (std::trunc((ahora - j) / static_cast<double>(730.0f / 24.0f) + 0.001) + 1) *
                    static_cast<double>(730.0f / 24.0f)},
  };
  for (const Caso& c : casos) {
    TFuentePrueba f("f", {"x"}, c.horas);
    f.PrepararMemoria(nullptr, g.get());
    // Within the single-precision rounding of the period.
    EXPECT_NEAR(f.FechaProximoSorteo().dt, c.esperado, 1e-6) << c.horas;
  }
  // A period not longer than the step gives the end of the step.
  ponerPaso(*globs, fechaDt(2020, 3, 5, 6));
  // A 6-hour period fits several times in the 24-hour step, so the date returned is the end of the
  // step and not 12:00.
  TFuentePrueba corta("c", {"x"}, 6);
  corta.PrepararMemoria(nullptr, globs.get());
  EXPECT_EQ(corta.FechaProximoSorteo().dt, fechaDt(2020, 3, 6, 6));
}

TEST_F(FuenteBase, PublishedVariablesDumpAndCost) {
  TFuentePrueba f("eolo", {"v", "w"});
  f.RegistrarFuncion(std::make_unique<TFLineal>(1, 0), "w", -1);
  f.PrepararMemoria(nullptr, globs.get());
  // Must hold exactly the two terminals and the one derived entry, in that order.
  f.bornera = {1.5, -2, 0.1234};
  f.PubliVars();
  TVarDef* v = BuscarVarDef(f, "Borne");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(f.varsEnUso.Count(), 1);
  // Variable names count from 1, so Borne[3] is the entry that the dump below shows as bornera[2].
  ASSERT_NE(BuscarVarDef(f, "Borne[3]"), nullptr);
  EXPECT_EQ(BuscarVarDef(f, "Borne[4]"), nullptr);

  std::ostringstream o;
  f.VolcarBornera(o, '\t');
  EXPECT_EQ(o.str(),
            "TFuentePrueba, eolo\n\tNombre: v\n\tNombre: w\n\n"
            "\tRB  : 0..1\n\tWa   :2..1\n\tX   :2..1\n\tXs  :2..1\n\tBC  :2..2\n"
            "\tbornera[0]= 1.500\n\tbornera[1]= -2.000\n\tbornera[2]= 0.123\n\n");

  TSimplex s(3, 3);
  s.ponerElemento(3, 3, 5.0);
  CargarCostoAdicionalEnObjetivo(f, s);  // the base cost is 0
  EXPECT_EQ(s.leerElemento(3, 3), 5.0);
  f.costoAdicional = 1.5;
  CargarCostoAdicionalEnObjetivo(f, s);
  // The cost is subtracted from the corner element: 5.0 - 1.5 = 3.5.
  EXPECT_EQ(s.leerElemento(3, 3), 3.5);
}

TEST_F(FuenteBase, ReadFromTextAndSubSampledSlaveRule) {
  const TDAofString lineas = {
      "VERSION=170",
      "_= <+TFuentePrueba>",
      "  capa= 0;",
      "  nombre= hidro;",
      "  durPasoDeSorteoEnHoras= 1;",
      "  NombresDeBornes_Publicados= [2| Caudal, Aporte];",
      "  ResumirPromediando= 0;",
      "<-TFuentePrueba>;",
  };
  TCatalogoReferencias cat;
  auto c = StringListToCosa(&cat, 0, lineas);
  auto* f = dynamic_cast<TFuentePrueba*>(c.get());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->durPasoDeSorteoEnHoras, 1);
  EXPECT_FALSE(f->ResumirPromediando);
  EXPECT_EQ(f->idBorne("aporte"), 1);
  EXPECT_EQ(f->NombreBorne(0), "Caudal");

  // Only a source that is not averaged and is drawn more often than the step gives its slave.
  TFuentePrueba esclava("SubMuestreada_hidro", {});
  f->esclavizador = &esclava;
  // Both conditions hold here: averaging is off, and the 1-hour draw is shorter than the 24-hour
  // step. Turning averaging on is enough to lose the slave.
  EXPECT_EQ(f->EsclavizadorSubMuestreado(*globs), &esclava);
  f->ResumirPromediando = true;
  EXPECT_EQ(f->EsclavizadorSubMuestreado(*globs), nullptr);

  // A file older than version 42 keeps ResumirPromediando's default "T".
  auto d = StringListToCosa(&cat, 0, {"VERSION=30", "_= <+TFuentePrueba>", "  capa= 0;", "  nombre= x;",
                                      "  durPasoDeSorteoEnHoras= 0;", "  NombresDeBornes_Publicados= [1| x];",
                                      "<-TFuentePrueba>;"});
  // The text of version 30 has no such key, so the value seen is the default and not something
  // read.
  EXPECT_TRUE(dynamic_cast<TFuentePrueba*>(d.get())->ResumirPromediando);
}

}  // namespace
