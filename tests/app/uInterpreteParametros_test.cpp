/*
 * Checks how command-line words of the form name=value become a list of pairs that is looked up by
 * name without regard to case. One test reads single values, another follows positions,
 * replacement and the default scenario, and the last covers words without an equals sign. Each
 * test builds its own interpreter, so they share no state.
 */
#include "app/uInterpreteParametros.h"

#include <gtest/gtest.h>

namespace {

TEST(InterpreteParametros, PaResDeLaLineaDeComandos) {
  struct Caso {
    std::vector<std::string> args;
    std::string nombre, valor;  // asked name and expected value ("<no>" when absent)
  };
  // The value starts after the first equals sign, so "a=b=c" gives "b=c". Blanks around a value
  // are dropped but those in a name count. One outer pair of quotes goes; a lone quote stays.
  const Caso casos[] = {
      {{"sala=C:\\casos\\ejemplo.sla"}, "sala", "C:\\casos\\ejemplo.sla"},
      {{"SALA=/casos/x.sla"}, "sala", "/casos/x.sla"},
      {{"sala=\"/mis casos/x.sla\""}, "Sala", "/mis casos/x.sla"},
      {{"sala=\"\""}, "sala", ""},
      {{"sala=\""}, "sala", "\""},
      {{"sala=\"a\"b\""}, "sala", "a\"b"},
      {{"sala=  \t /x.sla \r\n"}, "sala", "/x.sla"},
      {{"sala="}, "sala", ""},
      {{"sala"}, "sala", "sin valor"},
      {{"sala=a", "monitores=m", "sala=b"}, "sala", "b"},
      {{" sala =x"}, "sala", "<no>"},
      {{" sala =x"}, " sala ", "x"},
      {{"a=b=c"}, "a", "b=c"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.args.front());
    TInterpreteParametros p(c.args);
    // The fallback differs from "sin valor", so an absent name and a bare word cannot be confused.
    EXPECT_EQ(p.ValorDe(c.nombre, "<no>"), c.valor);
  }
}

TEST(InterpreteParametros, ListaPosicionesYEscenario) {
  const char* argv[] = {"tarvex", "sala=a", "Monitores=m", "SALA=b", "otro"};
  TInterpreteParametros p(5, argv);
  ASSERT_EQ(p.Count(), 3);  // the program is not read; a repeated name keeps its first place
  EXPECT_EQ(p.IndiceDe("SaLa"), 0);
  EXPECT_EQ(p.Items(0).valor, "b");
  EXPECT_EQ(p.Items(1).nombre, "monitores");
  EXPECT_EQ(p.IndiceDe("otro"), 2);
  EXPECT_EQ(p.IndiceDe("escenario"), -1);
  EXPECT_EQ(p.Escenario(), "__principal__");

  p.AgregarOReemplazar(std::make_unique<TPar>("escenario", ""));
  // An empty scenario counts as none given.
  EXPECT_EQ(p.Escenario(), "__principal__");
  p.AgregarOReemplazar(std::make_unique<TPar>("escenario", "Alto"));
  // Three pairs plus one: the second "escenario" replaced the first.
  EXPECT_EQ(p.Count(), 4);
  EXPECT_EQ(p.Escenario(), "Alto");
}

// A bare word keeps its "sin valor" value but is reported as a bad command line.
TEST(InterpreteParametros, PalabraSinIgualEsUnaLineaMala) {
  TInterpreteParametros p(std::vector<std::string>{"monitores=m.mon", "sala", "otro"});
  EXPECT_EQ(p.PalabrasSinValor(), (std::vector<std::string>{"sala", "otro"}));
  EXPECT_EQ(p.ErrorDeLinea(), "Parámetro sin valor: sala (se esperaba nombre=valor)");
  EXPECT_TRUE(TInterpreteParametros(std::vector<std::string>{"sala=", "a=b"}).ErrorDeLinea().empty());
}

}  // namespace
