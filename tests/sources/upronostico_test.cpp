/*
 * Checks three things: a scenario is picked by accumulated probability, a forecast finds its bias
 * and factor entries for a date, and text saved in several versions is read back. The first tests
 * build objects in memory, where FijarDuraciones both validates the probabilities and sets the
 * spans that IndicesEnCono needs. The reading tests compose text with archivo and pass it to
 * leerTexto, which splits, parses and clones it. The fixture runs upronostico_Inicializar before
 * each test.
 */
#include "sources/upronostico.h"

#include <gtest/gtest.h>

#include <string>

#include "model/uCosaConNombre.h"

namespace {

class Pronosticos : public ::testing::Test {
 protected:
  void SetUp() override { upronostico_Inicializar(); }
};

// Accepts any pair of probabilities, even an invalid one: the check comes later, in
// FijarDuraciones.
std::unique_ptr<TEscenarioDePronosticos> dosEscenarios(NReal p1, NReal p2) {
  auto e = std::make_unique<TEscenarioDePronosticos>(0);
  e->Agregar(std::make_unique<TPronosticos>(0, 0.0), p1);
  e->Agregar(std::make_unique<TPronosticos>(0, 0.0), p2);
  return e;
}

TEST_F(Pronosticos, ScenarioChosenByProbability) {
  auto e = dosEscenarios(0.3, 0.7);
  const struct {
    NReal xP;
    // The upper bound of a scenario belongs to it: with 0.3 and 0.7, xP = 0.3 still gives scenario
    // 0 and 0.30001 gives scenario 1.
    int escenario;
  } casos[] = {{0.0, 0}, {0.3, 0}, {0.30001, 1}, {1.0, 1}};
  for (const auto& c : casos) EXPECT_EQ(e->GetEscenarioPorP(c.xP), e->Escenario(c.escenario)) << c.xP;
  for (NReal x : {-0.1, 1.5}) {
    try {
      e->GetEscenarioPorP(x);
      FAIL();
    } catch (const std::runtime_error& er) {
      EXPECT_EQ(std::string(er.what()),
                std::string("TEscenarioDePronosticos.GetEscenarioPorP: 0<=xP<=1, xP=") + (x < 0 ? "-0.1" : "1.5"));
    }
  }
}

TEST_F(Pronosticos, ProbabilitiesMustBeNonNegativeAndAddUpToOne) {
  EXPECT_NO_THROW(dosEscenarios(0.25, 0.75)->FijarDuraciones(24));
  EXPECT_NO_THROW(TEscenarioDePronosticos(0).FijarDuraciones(24));  // no scenario
  // The sums are 1.1, 0.6 and 1.0, so the last pair can be refused only for its negative value.
  for (auto [p1, p2] : {std::pair{0.5, 0.6}, std::pair{0.3, 0.3}, std::pair{-0.2, 1.2}}) {
    EXPECT_THROW(dosEscenarios(p1, p2)->FijarDuraciones(24), std::runtime_error) << p1 << " " << p2;
  }
}

TEST_F(Pronosticos, IndicesInTheCone) {
  const NReal ini = EncodeDate(2024, 3, 1);
  TPronosticos esc(0, ini);
  // esc takes ownership, so p is a borrowed pointer that is valid only while esc keeps the item.
  auto* p = static_cast<TPronostico*>(esc.Items(esc.Add(std::make_unique<TPronostico>(0, 2, 3, 1, 1, "", ""))));
  p->sesgo = {1, 2, 3, 4, 5};
  p->factor = {};  // a factor span with no factors
  int32_t ks = 0, kf = 0;
  EXPECT_FALSE(p->IndicesEnCono(ini + 1, ks, kf));  // durations not fixed: never active
  esc.FijarDuraciones(24);
  EXPECT_EQ(p->escenarioPropietario, &esc);
  // The spans are in days: 2 + 3 steps of 24 hours give 5, and 1 + 1 give 2.
  EXPECT_EQ(p->duracionSesgo, 5.0);
  EXPECT_EQ(p->duracionFactor, 2.0);
  // One minute as a fraction of a day. Half a minute before ini still counts as inside, a whole
  // minute does not, and ini + 5 is already outside.
  const NReal min = 1.0 / 1440;
  const struct {
    NReal fecha;
    int32_t kSesgo;
  } casos[] = {{ini, 0},          {ini + 0.5, 0},           {ini + 1, 1},          {ini + 4.5, 4},
               {ini + 5 - 2 * min, 4}, {ini - 0.5 * min, 0}, {ini - min, -1},      {ini + 5, -1}};
  for (const auto& c : casos) {
    const bool activo = p->IndicesEnCono(c.fecha, ks, kf);
    EXPECT_EQ(ks, c.kSesgo) << c.fecha - ini;
    EXPECT_EQ(kf, -1);  // an empty factor array has no entry to read
    EXPECT_EQ(activo, c.kSesgo >= 0);
  }
  // The durations are not fixed again, so the array is looked at on each call; 1.5 days into the
  // cone falls in entry 1.
  p->factor = {0.5, 0.7};
  p->IndicesEnCono(ini + 1.5, ks, kf);
  EXPECT_EQ(kf, 1);
}

// claveProbabilidad brings its own semicolon and, if empty, its line is left out. extra is
// inserted as it stands, so it must bring its indentation and line end.
std::string archivo(int version, const std::string& claveProbabilidad, const std::string& extra = "") {
  std::string t = "VERSION=" + std::to_string(version) +
                  "\n_= <+TEscenarioDePronosticos>\n  capa= 0;\n  n= 1;\n  := <+TPronosticos>\n";
  if (!claveProbabilidad.empty()) t += "    " + claveProbabilidad + "\n";
  // Keys of older versions.
  const std::string viejas = version < 143 ? "      Serie= caudal;\n      p= 0.5;\n      nretardos= 1;\n" : "";
  const std::string guiaEg = version < 143 ? "      guia_eg= [2| 0, 0];\n      guia_pe= 0.5;\n" : "";
  t += extra + "    capa= 0;\n    n= 1;\n    := <+TPronostico>\n      capa= 0;\n" + viejas + "      guia= [2| 1, 2];\n" +
       guiaEg +
       "      NPCC= 1;\n      NPLC= 1;\n      NPSA= 0;\n      NPAC= 2;\n      sesgo= [2| 0.1, 0.2];\n"
       "      factor= [2| 1, 0.5];\n    <-TPronostico>;\n  <-TPronosticos>;\n<-TEscenarioDePronosticos>;\n";
  return t;
}

// Each line, the last included, must end in a line feed, because the scan resumes just after the
// one found.
std::unique_ptr<TEscenarioDePronosticos> leerTexto(const std::string& t) {
  TDAofString lineas;
  size_t a = 0;
  while (a < t.size()) {
    const size_t b = t.find('\n', a);
    lineas.push_back(t.substr(a, b - a));
    a = b + 1;
  }
  TCatalogoReferencias cat;
  // The parsed object is a temporary that dies with this statement, so the caller gets a clone.
  return ClonarComo(*dynamic_cast<TEscenarioDePronosticos*>(StringListToCosa(&cat, 0, lineas).get()), nullptr, 0);
}

TEST_F(Pronosticos, ProbabilityByFileVersion) {
  EXPECT_EQ(leerTexto(archivo(140, ""))->Escenario(0)->Probabilidad, 1.0);
  try {
    // P is a percentage, so 40 becomes 0.4, and the sum is already checked while loading.
    leerTexto(archivo(150, "P= 40;"));  // one scenario of 40 %
    FAIL();
  } catch (const std::exception& er) {
    EXPECT_NE(std::string(er.what()).find("deben sumar 1 y suman 0.4"), std::string::npos) << er.what();
  }
  auto v170 = leerTexto(archivo(170, "Probabilidad= 1;", "    fechaIniCono= 2024-03-01;\n"));
  TPronosticos* e = v170->Escenario(0);
  EXPECT_EQ(e->Probabilidad, 1.0);
  EXPECT_EQ(e->fechaIniCono->dt, EncodeDate(2024, 3, 1));
  TPronostico* p = e->Pronostico(0);
  EXPECT_EQ(p->NPAC, 2);
  EXPECT_EQ(p->factor, (TDAofNReal{1, 0.5}));
  // Files before version 166 have no cone date in the scenario.
  EXPECT_EQ(leerTexto(archivo(165, "Probabilidad= 1;"))->Escenario(0)->fechaIniCono->dt, 0.0);
}

TEST_F(Pronosticos, PercentagesOfVersion150) {
  std::string t = archivo(150, "P= 40;");
  // A second scenario of 60 %.
  const std::string bloque = t.substr(t.find("  := <+TPronosticos>"), t.find("<-TEscenarioDePronosticos>") - t.find("  := <+TPronosticos>"));
  std::string segundo = bloque;
  segundo.replace(segundo.find("P= 40;"), 6, "P= 60;");
  // Matching the next line too selects the scenario count and not the deeper n of the forecasts.
  t.replace(t.find("  n= 1;\n  := <+TPronosticos>"), 8, "  n= 2;\n");
  // Goes in before the outer closing tag, so the 60 % scenario comes second and 0.4 + 0.6 passes
  // the sum check.
  t.insert(t.find("<-TEscenarioDePronosticos>"), segundo);
  auto e = leerTexto(t);
  ASSERT_EQ(e->Count(), 2);
  EXPECT_DOUBLE_EQ(e->Escenario(0)->Probabilidad, 0.4);
  EXPECT_DOUBLE_EQ(e->Escenario(1)->Probabilidad, 0.6);
}

}  // namespace
