/*
 * Checks the CEGH synthesiser source on a model with two series, Hidro and Viento, copied into a
 * folder for each test. The source keeps its noises, Gaussian state X, real values Y and the
 * next-step Xs and Ys in one vector, bornera, which the tests read by position. A simulated step
 * sets the date in the shared globs, draws, computes the outputs and then restores, which turns Xs
 * and Ys into X and Y. Other tests replace the draws with historical records, read older text
 * versions, or exchange a reduced state with the optimiser's table.
 */
#include "sources/uFuenteSintetizador.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/ubuscaarchivos.h"
#include "sources/ufichasdeterminismos_obsoleta.h"
#include "state/uEstados.h"
#include "tests/sources/fuentes_prueba.h"
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

// Each test starts with a folder, a model copy and globs, but no source: it calls crear, or builds
// its own when options must be set before the records are loaded.
class Sintetizador : public ::testing::Test {
 protected:
  void SetUp() override {
    uFuenteSintetizador_Inicializar();
    // The process id separates test programs running at once, and this counter the tests within
    // one process.
    static std::atomic<int> n{0};
    dir = CarpetaDePruebas() / ("sint_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    modelo = (dir / "modelo.txt").string();
    fs::copy_file(std::string(TARVEX_FIXTURES) + "/cegh/v1_reductor.txt", modelo);
    // The source keeps seeing this object after PrepararMemoria, so a test can switch between
    // simulating and optimising by changing estado, without preparing again.
    globs = crearGlobs(kIni, fechaDt(2020, 12, 31), {24.0});
    globs->estado = CES_SIMULANDO;
  }
  void TearDown() override {
    fuente.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // The source on the model, prepared, with one scenario of the given forecasts.
  void crear(int nPronosticos, int NPCC = 0, int NPSA = 0, NReal apertura = 1.0) {
    // Replaces any earlier source, so a reference taken to the old one is dead after a second
    // call.
    fuente = std::make_unique<TFuenteSintetizadorCEGH>(0, "Sint", modelo);
    auto esc = std::make_unique<TPronosticos>(0, kIni);
    const TDAofNReal guias[2] = {{2.0, 2.5, 3.0, 3.5}, {4.0, 3.0, 2.5, 2.0}};
    for (int i = 0; i < nPronosticos; ++i) {
      auto p = std::make_unique<TPronostico>(0, NPCC, 0, NPSA, 0, "", "");
      p->AperturaInicial_pu = apertura;
      p->guia = guias[i % 2];
      esc->Add(std::move(p));
    }
    fuente->escenariosDePronosticos->Agregar(std::move(esc), 1.0);
    fuente->PrepararMemoria(nullptr, globs.get());
  }
  NReal b(int k) const { return fuente->bornera[static_cast<size_t>(k)]; }

  const NReal kIni = fechaDt(2020, 1, 10);
  fs::path dir;
  std::string modelo;
  // Members are destroyed in reverse order: declared above fuente, globs outlives the source that
  // received its raw pointer.
  std::unique_ptr<TGlobs> globs;
  std::unique_ptr<TFuenteSintetizadorCEGH> fuente;
};

TEST_F(Sintetizador, BorneraYNombres) {
  crear(2);
  TFuenteSintetizadorCEGH& f = *fuente;
  EXPECT_EQ(f.durPasoDeSorteoEnHoras, 24);
  EXPECT_EQ(*f.NombresDeBornes_Publicados, (TDAofString{"Hidro", "Viento"}));
  // nB = 2, Wa = the columns of the reduced noise matrix (1), then X, Y, Xs, Ys of 2 each.
  EXPECT_EQ(f.bornera.size(), 11u);
  // Blocks read first..last, both included. An empty block ends one before it starts, as BC does
  // here with no derived terminals.
  EXPECT_EQ(f.DescripcionBornera(), "RB: 0..1\nWa: 2..2\nX: 3..4\nY: 5..6\nXs: 7..8\nYs: 9..10\nBC: 11..10");
  // A published name resolves to its Y entry, 5 + series, and an unknown one to -1. In the other
  // direction, the noise at 0 and the next state at 7 give "?".
  EXPECT_EQ(f.idBorne("Viento"), 6);
  EXPECT_EQ(f.idBorne("Hidro"), 5);
  EXPECT_EQ(f.idBorne("Sol"), -1);
  EXPECT_EQ(f.NombreBorne(6), "Viento");
  EXPECT_EQ(f.NombreBorne(0), "?");
  EXPECT_EQ(f.NombreBorne(7), "?");
  EXPECT_EQ(f.DescClase(), "Sintetizador CEGH");
  std::ostringstream o;
  f.VolcarBornera(o, '#');
  EXPECT_NE(o.str().find("#RB: 0..1\nWa: 2..2"), std::string::npos);
  // The source holds the shared model.
  EXPECT_EQ(ReferenciasModeloCEGH(f.modelo), 1);
  // The raw pointer is kept to ask for the count once the source is gone; the fall from 1 to 0
  // shows that the destructor gave up its hold.
  TModeloCEGH* m = f.modelo;
  fuente.reset();
  EXPECT_EQ(ReferenciasModeloCEGH(m), 0);
}

TEST_F(Sintetizador, SorteosTruncadosYWaSoloOptimizando) {
  crear(2);
  TFuenteSintetizadorCEGH& f = *fuente;
  // 99 lies far outside the range of a draw: finding it again shows that Wa was not written,
  // losing it that Wa was drawn.
  f.bornera[2] = 99.0;
  for (int k = 0; k < 2000; ++k) {
    f.SortearBornera(f.bornera);
    for (int i = 0; i < 2; ++i) EXPECT_LE(std::abs(b(i)), 3.69);
  }
  EXPECT_EQ(b(2), 99.0);  // simulating: Wa keeps its value
  globs->estado = CES_OPTIMIZANDO;
  f.SortearBornera(f.bornera);
  EXPECT_NE(b(2), 99.0);
  f.ValorEsperadoBornera(f.bornera);
  EXPECT_EQ(b(0), 0.0);
  EXPECT_EQ(b(2), 0.0);
}

TEST_F(Sintetizador, FaltanPronosticos) {
  crear(1);
  // Stands outside the try: one forecast for two series must be accepted until InicioCronica needs
  // a starting value for each.
  fuente->InicioSim();
  try {
    fuente->InicioCronica();
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Falta especificar el valor inicial de alguno de los Bornes en Sint");
  }
}

TEST_F(Sintetizador, ElConoGuiaLaTrayectoria) {
  // Aperture 0 for four steps and three steps forced: the Gaussian path is the guide exactly.
  crear(2, 3, 4, 0.0);
  TFuenteSintetizadorCEGH& f = *fuente;
  f.InicioSim();
  ponerPaso(*globs, kIni);
  f.InicioCronica();
  const TPronosticos& esc = *f.escenariosDePronosticos->Escenario(0);
  for (int s = 0; s < 2; ++s) {
    EXPECT_NEAR(b(3 + s), esc.Pronostico(s)->guia_eg[0], 1e-12);
    EXPECT_EQ(b(5 + s), f.modelo->GaussAValor(b(3 + s), s + 1, 0));
  }
  // Step k starts at kIni + k - 1 and leads to guide point k. The guide has indices 0 to 3, so
  // steps 1 to 3 land on it; at step 4 the zero aperture still removes the noise, leaving 0.6 X.
  for (int k = 1; k <= 4; ++k) {
    ponerPaso(*globs, kIni + k - 1);
    f.SortearPaso(true);
    f.CalcularSalidasDelPaso();
    for (int s = 0; s < 2; ++s) {
      const NReal esperado = k <= 3 ? esc.Pronostico(s)->guia_eg[static_cast<size_t>(k)] : 0.6 * b(3 + s);
      EXPECT_NEAR(b(7 + s), esperado, 1e-12) << k << " " << s;
      EXPECT_EQ(b(9 + s), f.modelo->GaussAValor(b(7 + s), s + 1, 0));
    }
    // Has to follow the checks above, since the expected value of step 4 is built from the X that
    // this call overwrites with Xs.
    f.RestaurarEstado();
    EXPECT_EQ(b(3), b(7));
    EXPECT_EQ(b(5), b(9));
  }
  // Past the cone the plain filter step with its noise.
  ponerPaso(*globs, kIni + 4);
  f.SortearPaso(true);
  f.CalcularSalidasDelPaso();
  // The squared noise weights are 0.8² = 0.64 and 0.48² + 0.64² = 0.64; with 0.6² = 0.36 for the
  // state, independent unit noises keep each variance at 1.
  EXPECT_NEAR(b(7), 0.6 * b(3) + 0.8 * b(0), 1e-12);
  EXPECT_NEAR(b(8), 0.6 * b(4) + 0.48 * b(0) + 0.64 * b(1), 1e-12);
  EXPECT_EQ(f.CostoAdicionalDelPaso(), 0.0);
}

TEST_F(Sintetizador, SalidasDesdeEstadoNulo) {
  crear(2);
  ponerPaso(*globs, kIni);
  // A non-zero X shows that the call resets the state to 0 instead of computing Y from what it
  // finds.
  fuente->bornera[3] = 1.0;
  fuente->CalcularSalidasDesdeEstado();
  EXPECT_EQ(b(3), 0.0);
  EXPECT_EQ(b(5), fuente->modelo->GaussAValor(0.0, 1, 0));
  std::ostringstream o;
  fuente->DumpEstado(o);
  EXPECT_EQ(o.str().substr(0, 14), "Sint.Hidro = 2");
}

// Daily records of the model's two series from 2000-01-01: value k on day k (and k + 1000).
std::string registros(const std::string& nombres, int horas) {
  // The 1096 records are the 366 + 365 + 365 days of 2000 to 2002. Each row holds its own number
  // and then the two values.
  std::string t = "2\n2000 1 1 0 0 0\n" + std::to_string(horas) + "\n1096\n365\n" + nombres + "\n";
  for (int k = 0; k < 1096; ++k) t += std::to_string(k) + " " + std::to_string(k) + " " + std::to_string(k + 1000) + "\n";
  return t;
}

TEST_F(Sintetizador, DatosHistoricos) {
  const std::string h = (dir / "hist.txt").string();
  std::ofstream(h) << registros("Hidro Viento", 24);
  auto f = std::make_unique<TFuenteSintetizadorCEGH>(0, "Sint", modelo);
  // Set before CargarModelos, which reads the records and compares them with the model.
  f->simularConDatosHistoricos = true;
  f->nombreArchivoDatosHistoricos = std::make_unique<TArchiRef>(h);
  f->CargarModelos();
  // An empty scenario is enough: the starting values come from the records, so InicioCronica does
  // not need a forecast per series.
  f->escenariosDePronosticos->Agregar(std::make_unique<TPronosticos>(0, kIni), 1.0);
  f->PrepararMemoria(nullptr, globs.get());
  // Chronicle k starts about the calendar day of the start in the record's k-th year (years of
  // the record's own length), wrapping over the three years.
  NReal inicio[5] = {};
  for (int k = 1; k <= 4; ++k) {
    globs->kcronica = k;
    ponerPaso(*globs, kIni);
    f->InicioCronica();
    inicio[k] = f->bornera[5];
    // 10 January is day 9 of the record, so chronicle 2 starts near 9 + 365.2425 = 374.2,
    // chronicle 3 near 739.5 and chronicle 4 near 9 again. The tolerance of 1 allows for landing
    // on a whole record.
    EXPECT_NEAR(f->bornera[5], 9 + 365.2425 * ((k - 1) % 3), 1.0) << k;
    EXPECT_EQ(f->bornera[6], f->bornera[5] + 1000) << k;
    EXPECT_EQ(f->bornera[3], f->modelo->ValorAGauss(f->bornera[5], 1, 0));
    // The next step reads the next day.
    f->CalcularSalidasDelPaso();
    EXPECT_EQ(f->bornera[9], f->bornera[5] + 1) << k;
  }
  EXPECT_EQ(inicio[4], inicio[1]);
  // Synchronised with the records, every chronicle reads the simulated dates themselves.
  f->sincronizarConHistoricos = true;
  // Prepared again after the flag changes; the date in globs is still kIni from the loop above.
  f->PrepararMemoria(nullptr, globs.get());
  NReal sincronizado[3] = {};
  for (int k = 1; k <= 2; ++k) {
    globs->kcronica = k;
    f->InicioCronica();
    sincronizado[k] = f->bornera[5];
  }
  EXPECT_EQ(sincronizado[1], sincronizado[2]);
  f->sincronizarConHistoricos = false;
  f->PrepararMemoria(nullptr, globs.get());
  std::string d;
  globs->kcronica = 2;
  f->DescripcionCronica(d);
  EXPECT_EQ(d.substr(0, d.find('\t')), "TFuenteSintetizadorCEGH, Sint");
}

TEST_F(Sintetizador, DatosHistoricosQueNoCorresponden) {
  struct Caso {
    const char* nombres;
    int horas;
    const char* mensaje;
  };
  // Each case breaks one thing: a step of 168 hours against the model's 24, or the right names in
  // the wrong order, which shows that names are compared by position.
  const Caso casos[] = {
      {"Hidro Viento", 168,
       "Especificó un archivo de datos historicos con distinta duración de paso de sorteo que la del archivo del modelo."},
      {"Viento Hidro", 24, "Los bornes en el archivo del modelo difieren de los bornes en el archivo de datos historicos."},
  };
  for (const Caso& c : casos) {
    const std::string h = (dir / "hist2.txt").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before CargarModelos opens it.
    std::ofstream(h) << registros(c.nombres, c.horas);
    auto f = std::make_unique<TFuenteSintetizadorCEGH>(0, "Sint", modelo);
    f->simularConDatosHistoricos = true;
    f->nombreArchivoDatosHistoricos = std::make_unique<TArchiRef>(h);
    try {
      f->CargarModelos();
      ADD_FAILURE() << c.nombres;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.mensaje);
    }
  }
}

TEST_F(Sintetizador, ModeloInexistente) {
  try {
    // The missing model is detected by the constructor itself, and the message must also say which
    // source was being created.
    TFuenteSintetizadorCEGH f(0, "Sint", (dir / "no.txt").string());
    ADD_FAILURE();
  } catch (const ExceptionFileNotFound& e) {
    EXPECT_NE(std::string(e.what()).find("Creando la fuente TFuenteSintetizadorCEGH, Sint"), std::string::npos)
        << e.what();
  }
}

}  // namespace

namespace {

TEST_F(Sintetizador, LeidoDelArchivoDeLaSala) {
  crear(2, 2, 1, 0.5);
  const TDAofString lineas = CosaToStringList(*fuente, 0);
  TCatalogoReferencias cat;
  auto c = StringListToCosa(&cat, 0, lineas);
  auto* f = dynamic_cast<TFuenteSintetizadorCEGH*>(c.get());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->modelo, fuente->modelo);  // the same shared model
  EXPECT_EQ(ReferenciasModeloCEGH(f->modelo), 2);
  ASSERT_EQ(f->escenariosDePronosticos->Count(), 1);
  EXPECT_EQ(f->escenariosDePronosticos->Escenario(0)->Count(), 2);
  EXPECT_EQ(CosaToStringList(*f, 0), lineas);

  // A file older than version 143 carries one scenario: it gets probability 1.
  std::string t;
  for (const auto& l : lineas) t += l + "\n";
  // a and z bound the scenarios entry, from its key to the end of its closing line. They are
  // offsets into the unmodified text, so this entry is replaced before the version line, whose
  // length may change.
  const size_t a = t.find("  escenariosDePronosticos= ");
  const size_t z = t.find("<-TEscenarioDePronosticos>;\n") + std::string("<-TEscenarioDePronosticos>;\n").size();
  ASSERT_NE(a, std::string::npos);
  t.replace(a, z - a, "  pronosticos= <+TPronosticos>\n    capa= 0;\n    n= 0;\n  <-TPronosticos>;\n");
  t.replace(0, t.find('\n'), "VERSION=100");
  std::istringstream in(t);
  TDAofString viejas;
  for (std::string l; std::getline(in, l);) viejas.push_back(l);
  TCatalogoReferencias cat2;
  auto v = StringListToCosa(&cat2, 0, viejas);
  auto* g = dynamic_cast<TFuenteSintetizadorCEGH*>(v.get());
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->escenariosDePronosticos->Count(), 1);
  EXPECT_EQ(g->escenariosDePronosticos->Escenario(0)->Probabilidad, 1.0);
}

}  // namespace

namespace {

// The source's text at version v: the keys of the base and the model file from the current text,
// then the given older keys.
TDAofString textoViejo(const TDAofString& actuales, int v, const TDAofString& viejas) {
  TDAofString r{"VERSION=" + std::to_string(v), actuales[1]};
  for (const char* k : {"  capa=", "  nombre=", "  durPasoDeSorteoEnHoras=", "  NombresDeBornes_Publicados=",
                        "  nombreArchivo="})
    for (const auto& l : actuales)
      if (l.rfind(k, 0) == 0) r.push_back(l);
  r.insert(r.end(), viejas.begin(), viejas.end());
  r.push_back(actuales.back());
  return r;
}

TEST_F(Sintetizador, VersionesViejas) {
  crear(0);
  const TDAofString actuales = CosaToStringList(*fuente, 0);
  struct Caso {
    int version;
    TDAofString viejas;
    std::vector<TDAofNReal> guias;  // one per series
    std::vector<int> NPCC;
  };
  // An initial value of 1.5 becomes a one-value guide with NPCC 1, and a sheet of three values a
  // guide of three with NPCC 3. A series without data gets an empty guide and NPCC 0.
  const Caso casos[] = {
      // initial values of the oldest files: one-value guides
      {5, {"  EstadoInicial_Real= [2| 1.5, 3];", "  corridaDeterminista= 0;"}, {{1.5}, {3}}, {1, 1}},
      // determinism sheets become forecasts; a series without a sheet still gets a forecast
      {50,
       {"  lpd= <+TFichasLPD>", "    capa= 0;", "    n= 0;", "  <-TFichasLPD>;", "  lDeterminismos= <+TListaDeCosas>",
        "    capa= 0;", "    n= 1;", "    := <+TFichaDeterminismo>", "      capa= 0;", "      valores= [3| 2, 2.5, 3];",
        "    <-TFichaDeterminismo>;", "  <-TListaDeCosas>;", "  factor_ruido= [0|];"},
       {{2, 2.5, 3}, {}},
       {3, 0}},
      // no sheets at all
      {20, {}, {{}, {}}, {0, 0}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.version);
    TCatalogoReferencias cat;
    auto v = StringListToCosa(&cat, 0, textoViejo(actuales, c.version, c.viejas));
    auto* g = dynamic_cast<TFuenteSintetizadorCEGH*>(v.get());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->lpd, nullptr);
    ASSERT_EQ(g->escenariosDePronosticos->Count(), 1);
    const TPronosticos& esc = *g->escenariosDePronosticos->Escenario(0);
    EXPECT_EQ(esc.Probabilidad, 1.0);
    ASSERT_EQ(esc.Count(), 2);
    for (int s = 0; s < 2; ++s) {
      EXPECT_EQ(esc.Pronostico(s)->guia, c.guias[s]);
      EXPECT_EQ(esc.Pronostico(s)->NPCC, c.NPCC[s]);
      EXPECT_EQ(esc.Pronostico(s)->NPSA, c.NPCC[s]);
    }
    // The chronicle can start.
    g->PrepararMemoria(nullptr, globs.get());
    g->InicioSim();
    ponerPaso(*globs, kIni);
    // Each case ends with one forecast per series, even if its guide is empty, so the start does
    // not fail as in FaltanPronosticos.
    EXPECT_NO_THROW(g->InicioCronica());
    if (!c.guias[0].empty()) {
      EXPECT_NEAR(g->bornera[3], esc.Pronostico(0)->guia_eg[0], 1e-12);
    }
  }
}

TEST(FichaSintetizadorVieja, ModificadoresDeVersion22) {
  ufichasdeterminismos_obsoleta_Inicializar();
  TFichaFuenteSintetizadorCEGH f;
  // modificadoresDevEst is left unset; for version 22 DespuesDeLeer fills it with one neutral 1.0
  // per entry of modificadoresValEsp.
  f.modificadoresValEsp = {1.1, 0.9};
  f.DespuesDeLeer(22, 0);
  EXPECT_EQ(f.modificadoresDevEst, (TDAofNReal{1.0, 1.0}));
  EXPECT_EQ(f.InfoAd(), "modVE[1]= 1.1, modVE[2]= 0.9");
  EXPECT_EQ(f.DescClase(), "Ficha de sintetizador CEGH");
  TFichaFuenteSintetizadorCEGH g;
  g.DespuesDeLeer(30, 0);
  EXPECT_EQ(g.InfoAd(), "");
}

}  // namespace

namespace {

TEST_F(Sintetizador, VariablesPublicadas) {
  crear(2);
  fuente->PubliVars();
  std::string nombres;
  // Joining the entries in order lets one comparison cover names, units and order. Wa is numbered
  // because its single column belongs to neither series.
  for (int i = 0; i < fuente->varsEnUso.Count(); ++i) {
    const TVarDef* v = fuente->varsEnUso.Items(i);
    nombres += v->nombre + "(" + v->unidades + ") ";
  }
  EXPECT_EQ(nombres,
            "Borne(-) RB_Hidro(p.u.) RB_Viento(p.u.) Wa_1(p.u.) X_Hidro(p.u.) X_Viento(p.u.) Y_Hidro(_) Y_Viento(_) "
            "Xs_Hidro(p.u.) Xs_Viento(p.u.) Ys_Hidro(_) Ys_Viento(_) XRed(-) ");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The reduced state in the optimiser
// ---------------------------------------------------------------------------------------------

TEST_F(Sintetizador, VariablesReducidasConSuPropioPaso) {
  crear(2);
  int32_t nc = 0, nd = 0, ar = 0, ai = 0;
  // Adds the source's variables to counters shared with other participants, so they must hold the
  // earlier totals on entry.
  fuente->DimensionarEstado(nc, nd, ar, ai);
  EXPECT_EQ(nc, 1);
  EXPECT_EQ(nd + ar + ai, 0);
  TAdminEstados cf(1, 0, 1);
  fuente->DeclararVariablesDeEstado(cf);
  // Cells (0.25, 0.5, 0.25): the quantiles of 0.125, 0.5 and 0.875.
  const TDefVarContinua& d = *cf.defsContinuas[0];
  EXPECT_EQ(d.nombre, "Suma");
  EXPECT_EQ(d.unidades, "p.u. GN");
  ASSERT_EQ(d.NPuntos, 3);
  EXPECT_NEAR(d.x[0], -1.1503494, 5e-5);
  EXPECT_NEAR(d.x[1], 0.0, 5e-5);
  EXPECT_NEAR(d.x[2], 1.1503494, 5e-5);
  EXPECT_NEAR(d.dx, 1.1503494, 5e-5);

  // Two variables after another participant's: cells (0.5, 0.5), grid about +-0.674, and
  // (0.1, 0.8, 0.1), grid about (-1.645, 0, 1.645). Each keeps its own step.
  std::ifstream in(modelo);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string texto = ss.str();
  texto = texto.substr(0, texto.find("NReducidas")) + "NReducidas 2\nr 2 Uno 1 0\np 0.5 0.5\nr 3 Dos 0 1\np 0.1 0.8 0.1\n";
  const std::string otro = (dir / "dos.txt").string();
  std::ofstream(otro) << texto;
  TFuenteSintetizadorCEGH f2(0, "Dos", otro);
  // Starting at 1 stands for a variable already counted by someone else: ixr becomes 1 and the
  // counter ends at 1 + 2 = 3.
  nc = 1;
  f2.DimensionarEstado(nc, nd, ar, ai);
  EXPECT_EQ(f2.ixr, 1);
  EXPECT_EQ(nc, 3);
  TAdminEstados cf2(3, 0, 1);
  cf2.Registrar_Continua(0, 0, 10, 11, "V", "hm3");
  f2.DeclararVariablesDeEstado(cf2);
  EXPECT_EQ(cf2.defsContinuas[1]->nombre, "Uno");
  // Two cells of 0.5 have their midpoints at probabilities 0.25 and 0.75, a step of 2 × 0.6745 =
  // 1.349. Cells 0.1, 0.8, 0.1 have them at 0.05, 0.5 and 0.95, a step of 1.645.
  EXPECT_NEAR(cf2.defsContinuas[1]->dx, 1.3489795, 5e-5);
  EXPECT_EQ(cf2.defsContinuas[2]->nombre, "Dos");
  EXPECT_NEAR(cf2.defsContinuas[2]->dx, 1.6448536, 5e-5);
  EXPECT_NEAR(cf2.defsContinuas[0]->dx, 1.0, 1e-12);
}

TEST_F(Sintetizador, EstadoReducidoLeidoYEscritoEnLaTabla) {
  crear(2, 3, 4, 0.0);
  TFuenteSintetizadorCEGH& f = *fuente;
  globs->estado = CES_OPTIMIZANDO;
  int32_t nc = 0, nd = 0, ar = 0, ai = 0;
  f.DimensionarEstado(nc, nd, ar, ai);
  // The table is created with the dimension counted above, and it must exist before the source can
  // declare its variables in it.
  globs->CF = std::make_shared<TAdminEstados>(1, 0, 1);
  TAdminEstados& cf = *globs->CF;
  f.DeclararVariablesDeEstado(cf);
  f.InicioOpt();
  ponerPaso(*globs, kIni);
  f.SortearPaso(false);  // expected values: Wa at zero
  ASSERT_NE(f.escenario, nullptr);
  EXPECT_EQ(f.NBornesWa(), 1);
  EXPECT_EQ(b(2), 0.0);

  // Reduced coordinates equal to R times the guide give back the guide.
  NReal guia[2];
  for (int s = 0; s < 2; ++s) {
    const TPronostico& F = *f.escenario->Pronostico(s);
    int32_t ks = -1, kf = -1;
    F.IndicesEnCono(kIni, ks, kf);
    ASSERT_GE(ks, 0);
    guia[s] = F.guia_eg[static_cast<size_t>(ks)];
  }
  const TMatR& R = f.modelo->R;
  // One reduced coordinate does not determine two series; the guide settles which of the matching
  // X is taken. With xr equal to R times the guide and Wa at zero, that X is the guide itself.
  cf.xr[0] = R.leerElemento(1, 1) * guia[0] + R.leerElemento(1, 2) * guia[1];
  f.LeerEstadoDesdeCF();
  for (int s = 0; s < 2; ++s) {
    EXPECT_NEAR(b(3 + s), guia[s], 1e-12) << s;
    EXPECT_EQ(b(5 + s), f.modelo->GaussAValor(b(3 + s), s + 1, 0));
  }
  // A noise draw moves X only where the reducer does not see: R X is unchanged.
  const NReal xr0 = cf.xr[0];
  f.bornera[2] = 1.3;
  f.LeerEstadoDesdeCF();
  EXPECT_GT(std::abs(b(3) - guia[0]), 1e-3);
  // 77 is a marker: getting xr0 back shows that the value was recomputed from the state and not
  // left in place.
  cf.xr[0] = 77.0;
  f.EscribirEstadoEnCF(true);
  EXPECT_NEAR(cf.xr[0], xr0, 1e-12);
  const NReal escrito = cf.xr[0];
  cf.xr[0] = 77.0;
  f.EscribirEstadoEnCF(false);
  EXPECT_EQ(cf.xr[0], escrito);
  EXPECT_EQ(f.XRed[0], escrito);
  // Into the auxiliary table: Raux X.
  globs->usandoCFaux = true;
  f.EscribirEstadoEnCF(false);
  globs->usandoCFaux = false;
  EXPECT_NEAR(cf.xr[0], 0.5 * b(3) - 0.5 * b(4), 1e-12);
  EXPECT_EQ(f.XRedAux[0], cf.xr[0]);

  // A scenario without one forecast per series cannot steer the reduced state.
  crear(1);
  // crear has destroyed the source behind f, so the rest goes through fuente. The assignment
  // inside the call restarts the counter and still passes nc itself by reference.
  fuente->DimensionarEstado(nc = 0, nd, ar, ai);
  fuente->InicioOpt();
  fuente->SortearPaso(false);
  try {
    fuente->LeerEstadoDesdeCF();
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Falta especificar el valor inicial de alguno de los Bornes en Sint");
  }
}

TEST_F(Sintetizador, CostoDeLaTransicionPropia) {
  // A next frame linear in the reduced variable, slope 40: the source's cost is 40 times the
  // change of R X over its step; while simulating it is 0.
  crear(2);
  TFuenteSintetizadorCEGH& f = *fuente;
  globs->estado = CES_OPTIMIZANDO;
  int32_t nc = 0, nd = 0, ar = 0, ai = 0;
  f.DimensionarEstado(nc, nd, ar, ai);
  globs->CF = std::make_shared<TAdminEstados>(1, 0, 1);
  TAdminEstados& cf = *globs->CF;
  f.DeclararVariablesDeEstado(cf);
  cf.ClearElEspacioTiempo(TFecha(kIni), TFecha(kIni + 1), 24, nullptr, false);
  const TDefVarContinua& d = *cf.defsContinuas[0];
  // The frame is linear, so its constant 500 cancels in the difference between two states and the
  // slope of 40 alone sets the cost.
  for (int32_t i = 0; i < d.NPuntos; ++i) cf.constelacion->SetCF(1, i, 500.0 + 40.0 * d.x[static_cast<size_t>(i)]);
  globs->kPasoOpt = 0;
  f.InicioOpt();
  ponerPaso(*globs, kIni);
  f.SortearPaso(false);
  cf.xr[0] = 0.5;
  f.LeerEstadoDesdeCF();
  f.CalcularSalidasDelPaso();
  const TMatR& R = f.modelo->R;
  // R is indexed from 1. antes uses X and despues Xs, so their difference is the change over this
  // step, and antes must give back the 0.5 put into xr.
  const NReal antes = R.leerElemento(1, 1) * b(3) + R.leerElemento(1, 2) * b(4);
  const NReal despues = R.leerElemento(1, 1) * b(7) + R.leerElemento(1, 2) * b(8);
  EXPECT_NEAR(antes, 0.5, 1e-12);
  // Conditions for a meaningful check: with almost no change a cost of 0 would pass, and beyond
  // the last grid point, about 1.15, the frame has no values.
  ASSERT_GT(std::abs(despues - antes), 0.05);
  ASSERT_LT(std::abs(despues), d.x[2]);
  EXPECT_NEAR(f.CostoAdicionalDelPaso(), 40.0 * (despues - antes), 1e-9);
  globs->estado = CES_SIMULANDO;
  f.CalcularSalidasDelPaso();
  EXPECT_EQ(f.CostoAdicionalDelPaso(), 0.0);
}
