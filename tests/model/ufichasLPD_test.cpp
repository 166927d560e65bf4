/*
 * Tests the list of dated sheets: expanding periodic sheets into dated copies, reading and writing
 * them, sorting, finding the sheet in force and installing it in an owner. Most tests fill the
 * fixture's list with agregar, turn a sheet periodic with periodica and call expandir before
 * looking at the list. Installing tests first register the list with an owner and an updater,
 * because registration tells the list which pointers to write. Failures are compared by their full
 * message text, so rewording a message in the model breaks these tests.
 */
#include "model/ufichasLPD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "model/uactualizadorlpd.h"
#include "model/uglobs.h"
#include "tests/model/ufichasLPD_prueba.h"

namespace {

// GoogleTest builds a new fixture for each test, so lista starts empty every time. Tests that loop
// over cases share one list inside the loop and must clear it themselves when a case needs a fresh
// start.
class FichasLPD : public ::testing::Test {
 protected:
  // Reading text creates objects from class names, so the sheet classes must be registered first.
  // The helper does the work once per process, however many tests call it.
  void SetUp() override { registrarClasesFichasPrueba(); }

  TFichasLPD lista{0, "fichas", nullptr, typeid(TFichaPruebaLPD)};

  // The order of the arguments differs from the sheet's constructor: here valor comes before capa.
  // The list owns the sheet, so the returned pointer is good for as long as the sheet stays in the
  // list.
  TFichaPruebaLPD* agregar(NReal dt, NReal valor = 0, int32_t capa = 0) {
    auto f = std::make_unique<TFichaPruebaLPD>(dt, capa, valor);
    // Taken before the move, since f is null once the list has the sheet.
    TFichaPruebaLPD* p = f.get();
    lista.Add(std::move(f));
    return p;
  }
  // Gives the range directly, so these tests need no globals; the range derived from the state of
  // a run has its own test below.
  void expandir(NReal ini, NReal fin) { lista.expandirFichasEnRango(nullptr, 0, TFecha(ini), TFecha(fin)); }

  // Dates of the copies, in list order.
  std::vector<std::string> copias() const {
    std::vector<std::string> r;
    for (int32_t i = 0; i < lista.Count(); ++i) {
      // AsStr leaves out the time at midnight, which is why expected texts mix "2014-06-01" with
      // "2014-11-30 12:00".
      if (lista.GetFicha(i)->expandida) r.push_back(lista.GetFicha(i)->fecha->AsStr());
    }
    return r;
  }
};

// Turns an expected failure into a text that can be compared. When f does not throw, the marker
// text comes back and the comparison fails showing it. Exceptions not derived from std::exception
// pass through.
std::string mensajeDe(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<sin error>";
}

// ---------------------------------------------------------------------------------------------
// Expansion
// ---------------------------------------------------------------------------------------------

struct CasoExpansion {
  const char* nombre;
  NReal fecha;
  // Length of one period in hours: the rows use 8760 for a year, 730 for a month, 168 for a week
  // and 24 for a day.
  NReal dur;
  // Consecutive periods with a copy, then consecutive periods without one. With 1 and 1 a sheet of
  // 2010 gives copies in 2014 and 2016 but not in 2015.
  int32_t on, off;
  // Shift of the first date, counted in periods. Its whole part moves by calendar units and its
  // fraction by hours of dur.
  NReal offset;
  // Calendar unit of the period: 0 years, 1 months, 2 weeks, 3 days.
  int32_t tipo;
  // Bounds of the periodicity itself, apart from the range asked for; 0 leaves that side open.
  NReal iniHorizonte, finHorizonte;
  NReal ini, fin;
  std::vector<std::string> esperadas;
};

// Copies reach past both ends of the range asked for: the plain annual sheet over 2015 and 2016
// also yields 2014-06-01, in force when 2015 starts, and 2017-06-01, the next one after 2016 ends.
TEST_F(FichasLPD, ExpandePeriodicasEnCopiasFechadas) {
  const NReal ini2015 = fechaDt(2015, 1, 1), fin2016 = fechaDt(2016, 12, 31);
  // The pattern also runs backward from the sheet's date: from 2020 with one on and one off, the
  // even years are on, which gives 2014 and 2016. Monthly copies clip the day to each month
  // without carrying it on: 31 January, 29 February, then 31 March again.
  const std::vector<CasoExpansion> casos = {
      {"anual", fechaDt(2010, 6, 1), 8760, 1, 0, 0, 0, 0, 0, ini2015, fin2016,
       {"2014-06-01", "2015-06-01", "2016-06-01", "2017-06-01"}},
      {"anual con fin de horizonte", fechaDt(2010, 6, 1), 8760, 1, 0, 0, 0, 0, fechaDt(2015, 12, 31), ini2015,
       fin2016, {"2014-06-01", "2015-06-01"}},
      {"un año si y uno no", fechaDt(2010, 6, 1), 8760, 1, 1, 0, 0, 0, 0, ini2015, fin2016,
       {"2014-06-01", "2016-06-01"}},
      {"un año si y uno no, hacia atras", fechaDt(2020, 6, 1), 8760, 1, 1, 0, 0, 0, 0, ini2015, fin2016,
       {"2014-06-01", "2016-06-01"}},
      // Half a period after the whole-year shift of trunc(0.5) = 0 years: + 182.5 days.
      {"medio periodo de desfasaje", fechaDt(2010, 6, 1), 8760, 1, 0, 0.5, 0, 0, 0, ini2015, fin2016,
       {"2014-11-30 12:00", "2015-11-30 12:00", "2016-11-30 12:00", "2017-11-30 12:00"}},
      {"mensual al 31", fechaDt(2015, 1, 31), 730, 1, 0, 0, 1, 0, 0, fechaDt(2016, 1, 15), fechaDt(2016, 3, 10),
       {"2015-12-31", "2016-01-31", "2016-02-29", "2016-03-31"}},
      {"semanal", fechaDt(2015, 1, 5), 168, 2, 1, 0, 2, 0, 0, fechaDt(2015, 1, 20), fechaDt(2015, 2, 5),
       {"2015-01-26", "2015-02-02"}},
      // 7 x trunc(1.5) days, then 0.5 x 168 h.
      {"semanal con desfasaje", fechaDt(2015, 1, 5), 168, 1, 0, 1.5, 2, 0, 0, fechaDt(2015, 2, 1),
       fechaDt(2015, 2, 10), {"2015-01-29 12:00", "2015-02-05 12:00", "2015-02-12 12:00"}},
      // The widened range ends are included: 8 Jan 12:00 is exactly one day and a half before.
      {"diaria dos si y uno no", fechaDt(2015, 1, 5, 12), 24, 2, 1, 0, 3, 0, 0, fechaDt(2015, 1, 10),
       fechaDt(2015, 1, 12), {"2015-01-08 12:00", "2015-01-09 12:00", "2015-01-11 12:00", "2015-01-12 12:00"}},
      {"anual con inicio de horizonte", fechaDt(2010, 6, 1), 8760, 1, 0, 0, 0, fechaDt(2015, 7, 1), 0, ini2015,
       fin2016, {"2016-06-01", "2017-06-01"}},
  };
  for (const CasoExpansion& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Frees the sheet and copies of the previous case, which would otherwise appear in copias.
    lista.Clear();
    TFichaPruebaLPD* f = agregar(c.fecha, 0.1234567890123456789);
    periodica(*f, c.dur, c.on, c.off, c.offset, c.tipo, c.iniHorizonte, c.finHorizonte);
    expandir(c.ini, c.fin);

    EXPECT_EQ(copias(), c.esperadas);
    // The original stays in the list, disabled and with its periodicity, so that it can be
    // expanded again for another range.
    EXPECT_FALSE(f->habilitada);
    ASSERT_NE(f->periodicidad, nullptr);
    for (int32_t i = 0; i < lista.Count(); ++i) {
      auto* x = static_cast<TFichaPruebaLPD*>(lista.GetFicha(i));
      if (x == f) continue;
      EXPECT_TRUE(x->expandida && x->habilitada);
      EXPECT_EQ(x->periodicidad, nullptr);
      EXPECT_EQ(x->valor, 0.1234567890123456789);  // copies carry reals exactly
      // Each copy is compared with whatever precedes it, the periodic original included, so the
      // list as a whole must come out in date order.
      if (i > 0) {
        EXPECT_LE(lista.GetFicha(i - 1)->fecha->Comparar(*x->fecha), 0);
      }
    }
  }
}

// Expands the same range twice. The second pass has to drop the four copies of the first, or the
// list would hold ten sheets instead of six.
TEST_F(FichasLPD, ReexpandirReemplazaLasCopiasYEscribirLasOmite) {
  agregar(fechaDt(2014, 1, 1), 1);
  periodica(*agregar(fechaDt(2010, 6, 1), 2), 8760, 1, 0);
  expandir(fechaDt(2015, 1, 1), fechaDt(2016, 12, 31));
  expandir(fechaDt(2015, 1, 1), fechaDt(2016, 12, 31));
  EXPECT_EQ(lista.Count(), 2 + 4);
  EXPECT_EQ(copias().size(), 4u);

  // The file holds only the sheets entered by the user; the periodic one keeps its periodicity.
  std::unique_ptr<TCosa> leido = StringListToCosa(nullptr, 0, CosaToStringList(lista, 0));
  // A view into leido, which keeps ownership; l must not be used after leido is gone.
  auto* l = dynamic_cast<TFichasLPD*>(leido.get());
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->Count(), 2);
  ASSERT_NE(l->GetFicha(0)->periodicidad, nullptr);  // sorted: the periodic sheet of 2010 first
  EXPECT_FALSE(l->GetFicha(0)->habilitada);
  EXPECT_EQ(l->GetFicha(0)->periodicidad->durPeriodoEnHoras, 8760);
  EXPECT_EQ(l->GetFicha(1)->periodicidad, nullptr);
  EXPECT_TRUE(l->GetFicha(1)->habilitada);
  EXPECT_EQ(lista.Count(), 6);  // writing did not touch the copies of the run

  // Removes the copies and keeps the two sheets entered, the periodic one among them.
  lista.BorrarFichasExpandidas();
  EXPECT_EQ(lista.Count(), 2);
  EXPECT_TRUE(copias().empty());
}

TEST_F(FichasLPD, ErroresDeExpansion) {
  const NReal ini = fechaDt(2015, 1, 1), fin = fechaDt(2015, 12, 31);
  struct Caso {
    NReal dur;
    int32_t on, off, tipo;
    std::string mensaje;
  };
  // The cycle check looks at the sum, not at each count: 2 on and -2 off is refused just like 0
  // and 0. The unit is checked too, so 7 is reported as unknown.
  const std::vector<Caso> casos = {
      {0, 1, 0, 0,
       "TFichaLPD.expandirseEn .. durPeriodoEnHoras = 0. No puede especifiar fichas periódicas con período CERO"},
      {8760, 0, 0, 0,
       "TFichaLPD.expandirseEn .. ciclosOn + ciclosOff <= 0. No puede especificar fichas periódicas sin ciclos "
       "(ciclosOn = 0, ciclosOff = 0)"},
      {8760, 2, -2, 0,
       "TFichaLPD.expandirseEn .. ciclosOn + ciclosOff <= 0. No puede especificar fichas periódicas sin ciclos "
       "(ciclosOn = 2, ciclosOff = -2)"},
      {8760, 1, 0, 7, "TPeriodicidad.duracionEnUnidadesCiclos: tipo de periodicidad desconocido 7"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.mensaje);
    lista.Clear();
    periodica(*agregar(fechaDt(2010, 6, 1)), c.dur, c.on, c.off, 0, c.tipo);
    EXPECT_EQ(mensajeDe([&] { expandir(ini, fin); }), c.mensaje);
  }
  EXPECT_EQ(mensajeDe([&] { lista.expandirFichas(nullptr, nullptr); }), "Llamó expandirFichas(globs = nil )");
}

// The range comes from the globals and depends on the run's state. Unprepared, it spans both
// horizons, 2015-01-01 to 2018-12-31; while optimising or simulating it is that run's own horizon.
TEST_F(FichasLPD, ElRangoDeExpansionSigueElEstadoDeLaSala) {
  // Simulation from mid 2015 to 2018, optimisation 2015 to 2016.
  TGlobs globs("globs", 3, std::make_unique<TFecha>(fechaDt(2015, 6, 1)), std::make_unique<TFecha>(fechaDt(2018, 12, 31)),
               std::make_unique<TFecha>(), std::make_unique<TFecha>(fechaDt(2015, 1, 1)),
               std::make_unique<TFecha>(fechaDt(2016, 12, 31)), TDAofNReal{24});
  periodica(*agregar(fechaDt(2010, 6, 1)), 8760, 1, 0);
  struct Caso {
    TEstadoSala estado;
    std::vector<std::string> copias;
  };
  const std::vector<Caso> casos = {
      {CES_SIN_PREPARAR, {"2014-06-01", "2015-06-01", "2016-06-01", "2017-06-01", "2018-06-01", "2019-06-01"}},
      {CES_OPTIMIZANDO, {"2014-06-01", "2015-06-01", "2016-06-01", "2017-06-01"}},
      {CES_SIMULANDO, {"2015-06-01", "2016-06-01", "2017-06-01", "2018-06-01", "2019-06-01"}},
  };
  // The list is not cleared between states, so each expansion must also replace the copies made
  // for the state before.
  for (const Caso& c : casos) {
    globs.estado = c.estado;
    lista.expandirFichas(nullptr, &globs);
    EXPECT_EQ(copias(), c.copias) << estadoSalaToString(c.estado);
  }
  // A finished optimisation has no range to expand for, so the call is refused; the 2 in the
  // message is the numeric value of the state.
  globs.estado = CES_OPTIMIZACION_TERMINADA;
  EXPECT_EQ(mensajeDe([&] { lista.expandirFichas(nullptr, &globs); }), "TFichasLPD.expandirFichas en estado:2");
}

TEST(Periodicidad, DuracionEnUnidadesRedondeaAlPar) {
  struct Caso {
    NReal horas;
    int32_t tipo, unidades;
  };
  for (const Caso& c : std::vector<Caso>{{8760, 0, 1}, {730, 1, 1}, {84, 2, 0}, {252, 2, 2}, {36, 3, 2}, {60, 3, 2}}) {
    TPeriodicidad p(nullptr, nullptr, c.horas, 1, 0, 0, c.tipo);
    EXPECT_EQ(p.duracionEnUnidadesCiclos(), c.unidades) << c.horas << " h, tipo " << c.tipo;
  }
}

// ---------------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------------

TEST_F(FichasLPD, ArchivoAntiguoLeeLaMismaPeriodicidad) {
  // In version 146 the periodicity is spread over the sheet's own keys behind the flag
  // esPeriodica, and offset is the key that fills ciclosOffset. A finHorizonte of 0 is kept as
  // date 0.
  const std::string v146 =
      "VERSION=146\n"
      "_= <+TFichaPruebaLPD>\n"
      "  capa= 2;\n"
      "  fecha= 2010-06-01;\n"
      "  expandida= F;\n"
      "  esPeriodica= T;\n"
      "  iniHorizonte= 2012-01-01;\n"
      "  finHorizonte= 0;\n"
      "  offset= 0.25;\n"
      "  ciclosOn= 1;\n"
      "  ciclosOff= 2;\n"
      "  durPeriodoEnHoras= 8760;\n"
      "  tipo= 0;\n"
      "  valor= 3;\n"
      "<-TFichaPruebaLPD>;\n";
  // With esPeriodica= F the periodicity keys are absent altogether, and reading must not expect
  // them.
  const std::string v146Ordinaria =
      "VERSION=146\n"
      "_= <+TFichaPruebaLPD>\n"
      "  capa= 0;\n"
      "  fecha= 2010-06-01;\n"
      "  expandida= F;\n"
      "  esPeriodica= F;\n"
      "  valor= 3;\n"
      "<-TFichaPruebaLPD>;\n";
  auto leer = [](const std::string& t) {
    std::vector<std::string> lineas;
    std::istringstream in(t);
    for (std::string l; std::getline(in, l);) lineas.push_back(l);
    std::unique_ptr<TCosa> c = StringListToCosa(nullptr, 0, lineas);
    auto* f = dynamic_cast<TFichaPruebaLPD*>(c.get());
    if (f == nullptr) throw std::runtime_error("no es una ficha de prueba");
    // Ownership passes to the returned pointer only after the cast has succeeded; on the throw
    // above, c still frees the object.
    c.release();
    return std::unique_ptr<TFichaPruebaLPD>(f);
  };
  std::unique_ptr<TFichaPruebaLPD> vieja = leer(v146);
  // The same sheet written in the current format and read back.
  std::unique_ptr<TFichaPruebaLPD> nueva = ClonarComo<TFichaPruebaLPD>(*vieja, nullptr, 0);
  // Both sheets must satisfy the same expectations, so nothing of the old layout may be lost on
  // the way through the current one.
  for (const TFichaPruebaLPD* f : {vieja.get(), nueva.get()}) {
    ASSERT_NE(f->periodicidad, nullptr);
    const TPeriodicidad& p = *f->periodicidad;
    EXPECT_EQ(f->capa, 2);
    EXPECT_EQ(f->fecha->dt, fechaDt(2010, 6, 1));
    EXPECT_EQ(p.iniHorizonte->dt, fechaDt(2012, 1, 1));
    EXPECT_EQ(p.finHorizonte->dt, 0);
    EXPECT_EQ(p.ciclosOffset, 0.25);
    EXPECT_EQ(p.ciclosOn, 1);
    EXPECT_EQ(p.ciclosOff, 2);
    EXPECT_EQ(p.durPeriodoEnHoras, 8760);
    EXPECT_EQ(f->valor, 3);
    // The text has no key for habilitada; reading derives it from the periodicity.
    EXPECT_FALSE(f->habilitada);
    // The asterisk after the date marks a periodic sheet; the ordinary one below prints without
    // it.
    EXPECT_EQ(f->InfoAd(), "2, 2010-06-01*,");
  }
  std::unique_ptr<TFichaPruebaLPD> ordinaria = leer(v146Ordinaria);
  EXPECT_EQ(ordinaria->periodicidad, nullptr);
  EXPECT_TRUE(ordinaria->habilitada);
  EXPECT_EQ(ordinaria->FechaEInfo(), "2010-06-01: 0, 2010-06-01,");
}

// Foreign objects are refused on both ways into the list: Add, and reading a text whose element is
// of another class.
TEST_F(FichasLPD, SoloAceptaFichas) {
  EXPECT_THROW(lista.Add(std::make_unique<TListaDeCosas>()), std::runtime_error);
  std::vector<std::string> lineas = {"VERSION=170", "_= <+TFichasLPD>", "  capa= 0;", "  n= 1;",
                                     "  := <+TListaDeCosas>", "    capa= 0;", "    n= 0;", "  <-TListaDeCosas>;",
                                     "<-TFichasLPD>;"};
  EXPECT_THROW(StringListToCosa(nullptr, 0, lineas), std::runtime_error);
}

// ---------------------------------------------------------------------------------------------
// Order and search
// ---------------------------------------------------------------------------------------------

TEST_F(FichasLPD, OrdenaPorMinutoYLuegoPorCapa) {
  // The two sheets of 1 January differ by 30 seconds and so fall in the same minute. Their layers
  // then decide: valor 2 in layer 0 goes before valor 1 in layer 1, although its time is later.
  agregar(fechaDt(2015, 3, 1), 4);
  agregar(fechaDt(2015, 1, 1, 10, 0, 0), 1, 1);
  agregar(fechaDt(2015, 1, 1, 10, 0, 30), 2, 0);
  agregar(fechaDt(2014, 12, 1), 3);
  lista.OrdenarPorFecha();
  std::vector<int> valores;
  for (int32_t i = 0; i < lista.Count(); ++i) valores.push_back(static_cast<int>(static_cast<TFichaPruebaLPD*>(lista.GetFicha(i))->valor));
  EXPECT_EQ(valores, (std::vector<int>{3, 2, 1, 4}));
}

TEST(OrdenarPorMezcla, EstableYSinPerderElementos) {
  std::vector<std::pair<int, int>> v, aux;  // (key, original position)
  uint32_t s = 12345;
  for (int k = 0; k < 1000; ++k) {
    // A fixed generator gives the same data on every run; the unsigned product wraps around by
    // definition. With 1000 elements and just 50 keys there are many ties, which is what tests
    // stability.
    s = s * 1103515245u + 12345u;
    v.emplace_back(static_cast<int>((s >> 16) % 50), k);
  }
  std::vector<std::pair<int, int>> esperado = v;
  std::sort(esperado.begin(), esperado.end());  // by key, then by position: the stable order
  std::vector<std::pair<int, int>> w = v;
  // Compares keys alone, so the positions show whether ties kept their order.
  OrdenarPorMezcla(w, aux, [](const auto& a, const auto& b) { return a.first < b.first; });
  EXPECT_EQ(w, esperado);

  // "Equal" meaning less than 3 apart is not transitive: the sort must still keep every element.
  w = v;
  // Keys 0, 2 and 4 show the problem: 0 ties with 2 and 2 with 4, yet 0 goes before 4. std::sort
  // requires a consistent order and could not be given this comparison.
  OrdenarPorMezcla(w, aux, [](const auto& a, const auto& b) { return b.first - a.first >= 3; });
  // No particular order is expected from such a comparison, so both sides are put in full order
  // and compared as collections.
  std::sort(w.begin(), w.end());
  EXPECT_EQ(w, esperado);
}

TEST_F(FichasLPD, BuscarFichaVigente) {
  agregar(fechaDt(2015, 1, 1), 1);
  agregar(fechaDt(2015, 1, 10), 10);
  struct Caso {
    NReal fecha;
    int32_t inicio;
    // A status, not an index: -1 when fecha precedes the sheets, 0 when a later sheet follows the
    // one in force, 1 when the one in force is the last.
    int resultado;
    // Without a sheet in force both indexes are 0; when the last sheet is in force both point to
    // it.
    int32_t i, iSiguiente;
  };
  const std::vector<Caso> casos = {
      {fechaDt(2015, 1, 10), 0, 0, 0, 1},    // a sheet dated exactly at fecha is not yet in force
      {fechaDt(2015, 1, 10), 1, 1, 1, 1},    // ... unless the search starts at it
      {fechaDt(2014, 12, 20), 0, -1, 0, 0},  // before every sheet
      {fechaDt(2015, 1, 5), 1, 0, 0, 1},     // backward from the second sheet
      {fechaDt(2015, 2, 1), 0, 1, 1, 1},
      {fechaDt(2015, 1, 5), 7, 0, 0, 1},     // invalid start: from 0
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(TFecha(c.fecha).AsStr() + " desde " + std::to_string(c.inicio));
    // Values the search cannot return, so an output left unwritten shows up.
    int32_t i = -9, is = -9;
    TFichaLPD *f = nullptr, *fs = nullptr;
    EXPECT_EQ(lista.BuscarFichaVigente(i, is, f, fs, c.fecha, c.inicio), c.resultado);
    EXPECT_EQ(i, c.i);
    EXPECT_EQ(is, c.iSiguiente);
    EXPECT_EQ(f, lista.GetFicha(c.i));
    EXPECT_EQ(fs, lista.GetFicha(c.iSiguiente));
  }
}

TEST_F(FichasLPD, LasFichasDeshabilitadasNoEstanVigentes) {
  // A periodic sheet dated inside the range stays in the list, disabled, among its copies.
  agregar(fechaDt(2015, 1, 1), 1);
  TFichaPruebaLPD* p = agregar(fechaDt(2015, 3, 1), 2);
  // One year on and one off: 2015 is on and 2016 off, so the range gets a single copy.
  periodica(*p, 8760, 1, 1);
  agregar(fechaDt(2015, 6, 1), 3);
  expandir(fechaDt(2015, 1, 1), fechaDt(2015, 12, 31));
  ASSERT_EQ(copias(), (std::vector<std::string>{"2015-03-01"}));
  // Reorder so that the disabled periodic sheet is the one dated at the search point.
  p->fecha->dt = fechaDt(2015, 4, 1);
  // Changing a date by hand leaves the list unsorted, and the search works on a sorted list.
  lista.OrdenarPorFecha();
  // Order: 01-01 (1), 03-01 copy (2), 04-01 periodic (disabled), 06-01 (3).

  int32_t i, is;
  TFichaLPD *f, *fs;
  // Starts before, at and after the disabled sheet. On 15 April it has the latest past date, yet
  // each search must settle on the copy at index 1 and name index 3 as the next.
  for (int32_t inicio : {0, 2, 3}) {
    SCOPED_TRACE(inicio);
    EXPECT_EQ(lista.BuscarFichaVigente(i, is, f, fs, fechaDt(2015, 4, 15), inicio), 0);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(is, 3);
    EXPECT_EQ(f, lista.GetFicha(1));
    EXPECT_TRUE(f->expandida);
    EXPECT_EQ(fs, lista.GetFicha(3));
  }

  TDuenoPrueba dueno("d");
  TActualizadorFichasLPD act;
  lista.RegistrarEnActualizador(&dueno, act, &dueno.actual, &dueno.siguiente);
  EXPECT_EQ(act.Count(), 3);  // the periodic sheet itself is not scheduled
  lista.SetFichaPorIndice(1);
  EXPECT_EQ(dueno.siguiente, lista.GetFicha(3));  // the next enabled sheet, past the periodic one

  // A list whose only sheet dated before the start is the disabled periodic one fails the check.
  TFichasLPD sola(0, "sola", &dueno, typeid(TFichaPruebaLPD));
  auto vieja = std::make_unique<TFichaPruebaLPD>(fechaDt(2000, 3, 1), 0, 0);
  periodica(*vieja, 8760, 1, 0);
  sola.Add(std::move(vieja));
  // The sheet of 2000 is far outside the range and stays first in the list, while its earliest
  // copy is dated 2014-03-01.
  sola.expandirFichasEnRango(nullptr, 0, TFecha(fechaDt(2015, 1, 1)), TFecha(fechaDt(2015, 12, 31)));
  sola.RegistrarEnActualizador(&dueno, act, &dueno.actual);
  ASSERT_EQ(sola.GetFicha(0)->fecha->dt, fechaDt(2000, 3, 1));
  EXPECT_EQ(mensajeDe([&] { sola.chequeoFechas(TFecha(fechaDt(2014, 1, 1)), TFecha(fechaDt(2015, 12, 31))); }),
            "No hay una ficha con fecha anterior a la fecha de inicio en el actor d");
  // A start equal to the date of the first enabled sheet is accepted.
  EXPECT_TRUE(sola.chequeoFechas(TFecha(fechaDt(2014, 3, 1)), TFecha(fechaDt(2015, 12, 31))));
}

TEST_F(FichasLPD, SinFichasHabilitadasNoSeInstalaNada) {
  periodica(*agregar(fechaDt(2010, 6, 1), 1), 8760, 1, 0, 0, 0, 0, fechaDt(2011, 1, 1));  // no copy in range
  expandir(fechaDt(2015, 1, 1), fechaDt(2015, 12, 31));
  ASSERT_EQ(lista.Count(), 1);
  TDuenoPrueba dueno("d");
  TActualizadorFichasLPD act;
  lista.RegistrarEnActualizador(&dueno, act, &dueno.actual, &dueno.siguiente);
  TFichaPruebaLPD marca;
  // Both pointers get a non-null value first, so finding them null later proves that
  // SetFichaPorFecha wrote them.
  dueno.actual = dueno.siguiente = &marca;
  lista.SetFichaPorFecha(TFecha(fechaDt(2015, 6, 1)));
  EXPECT_EQ(dueno.actual, nullptr);
  EXPECT_EQ(dueno.siguiente, nullptr);
  // A list holding nothing but a disabled sheet is reported as having no sheets.
  EXPECT_EQ(mensajeDe([&] { lista.chequeoFechas(TFecha(fechaDt(2015, 1, 1)), TFecha(fechaDt(2015, 12, 31))); }),
            "El actor TDuenoPrueba, d no tiene fichas.");
}

// ---------------------------------------------------------------------------------------------
// Installing into the owner
// ---------------------------------------------------------------------------------------------

TEST_F(FichasLPD, SetFichaPorFechaConYSinSiguiente) {
  agregar(fechaDt(2015, 1, 1), 1);
  agregar(fechaDt(2015, 1, 10), 10);
  struct Caso {
    NReal fecha;
    bool conSiguiente;
    int actual, siguiente;  // valor; 0 = nil
  };
  // Before the first sheet the result depends on the owner: with a next pointer, current is nil
  // and the first sheet is next; without one, the first sheet is installed as current straight
  // away.
  const std::vector<Caso> casos = {
      {fechaDt(2014, 12, 20), true, 0, 1}, {fechaDt(2014, 12, 20), false, 1, 0},
      {fechaDt(2015, 1, 5), true, 1, 10},  {fechaDt(2015, 1, 5), false, 1, 0},
      {fechaDt(2015, 2, 1), true, 10, 0},  {fechaDt(2015, 2, 1), false, 10, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(TFecha(c.fecha).AsStr() + (c.conSiguiente ? " con siguiente" : ""));
    TDuenoPrueba dueno("d");
    TActualizadorFichasLPD act;
    int llamadasMetodo = 0;
    lista.RegistrarConCambioFicha(&dueno, act, &dueno.actual, c.conSiguiente ? &dueno.siguiente : nullptr,
                                  &TDuenoPrueba::alCambiar);
    // Set after registering, because RegistrarEnActualizador clears both notifications. The lambda
    // refers to a local of this pass, so each pass installs its own.
    lista.metodoCambioFicha = [&] { ++llamadasMetodo; };
    lista.SetFichaPorFecha(TFecha(c.fecha));
    EXPECT_EQ(dueno.actual ? static_cast<int>(dueno.actual->valor) : 0, c.actual);
    EXPECT_EQ(dueno.siguiente ? static_cast<int>(dueno.siguiente->valor) : 0, c.siguiente);
    // One installation gives one call to each notification, even when the current sheet ends up
    // nil.
    EXPECT_EQ(dueno.cambios.size(), 1u);
    EXPECT_EQ(llamadasMetodo, 1);
  }
}

TEST_F(FichasLPD, RegistrarVerificaLaClaseYLimpiaLasNotificaciones) {
  agregar(fechaDt(2015, 1, 1), 1);
  TDuenoPrueba dueno("d");
  TActualizadorFichasLPD act;
  lista.procCambioFicha = &TDuenoPrueba::alCambiar;
  lista.metodoCambioFicha = [] {};
  // A pointer to the base class can receive any sheet, so registering with it passes the class
  // check.
  TFichaLPD* base = nullptr;
  lista.RegistrarEnActualizador(&dueno, act, &base);
  EXPECT_EQ(lista.procCambioFicha, nullptr);
  EXPECT_FALSE(lista.metodoCambioFicha);
  EXPECT_EQ(lista.propietario, &dueno);
  lista.RegistrarEnActualizador(nullptr, act, &base);
  EXPECT_EQ(lista.propietario, &dueno);  // a nil owner keeps the one given before

  lista.Add(std::make_unique<TFichaOtraLPD>(fechaDt(2015, 2, 1)));
  // Add accepted the other class; registration is what refuses it, since dueno.actual can point to
  // TFichaPruebaLPD alone.
  EXPECT_THROW(lista.RegistrarEnActualizador(&dueno, act, &dueno.actual), std::runtime_error);
}

// Walks through the checks in the order they are made: owner, sheets, installed pointers, start
// date and, for owners with a next pointer, end date.
TEST_F(FichasLPD, ChequeoFechas) {
  TDuenoPrueba dueno("Norte");
  TActualizadorFichasLPD act;
  const TFecha ini(fechaDt(2015, 1, 1)), fin(fechaDt(2015, 12, 31));
  EXPECT_EQ(mensajeDe([&] { lista.chequeoFechas(ini, fin); }), "Error!! Propietario=NIL en TFichasLPD.chequeoFechas ");
  lista.propietario = &dueno;
  EXPECT_EQ(mensajeDe([&] { lista.chequeoFechas(ini, fin); }), "El actor TDuenoPrueba, Norte no tiene fichas.");
  agregar(fechaDt(2015, 1, 1, 0, 0, 30), 1);  // 30 s after the start: the same minute
  // The list has a sheet by now, but without registration it has no current pointer to check.
  EXPECT_EQ(mensajeDe([&] { lista.chequeoFechas(ini, fin); }), "La ficha inicial es vacia en el actor Norte");
  lista.RegistrarEnActualizador(&dueno, act, &dueno.actual);
  EXPECT_TRUE(lista.chequeoFechas(ini, fin));
  // One minute earlier is enough to fail, while the 30 seconds above were not: dates are compared
  // by the minute.
  EXPECT_EQ(mensajeDe([&] { lista.chequeoFechas(TFecha(fechaDt(2014, 12, 31, 23, 59)), fin); }),
            "No hay una ficha con fecha anterior a la fecha de inicio en el actor Norte");
  lista.RegistrarEnActualizador(&dueno, act, &dueno.actual, &dueno.siguiente);
  EXPECT_EQ(mensajeDe([&] { lista.chequeoFechas(ini, fin); }),
            "No hay una ficha con fecha posterior a la fecha de fin en el actor Norte");
  // A sheet dated exactly at the end satisfies the check for a later sheet.
  agregar(fechaDt(2015, 12, 31), 2);
  EXPECT_TRUE(lista.chequeoFechas(ini, fin));
}

}  // namespace
