/*
 * Exercises actors from three sides: built in code and dispatched on a real TMIPSimplex, read from
 * text under several version numbers, and asked for their optional operations, names and listings.
 * Actors built by hand receive the globals through PrepararMemoria before they claim LP indices;
 * sheets come into force only after RegistrarFichas and the ordering and initialising of the
 * updater. The reading tests wrap a body in a versioned text with textoActor and get a typed
 * object, or null, from leerComo. Class registration comes first in each test, through the fixture
 * or by a direct call.
 */
#include "actors/uActores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "actors/unodos.h"
#include "tests/actors/actores_prueba.h"
#include "tests/registro_operaciones.h"

namespace {

// A fixed withdrawal D per block at a node, written into the rows' constants.
class TCargaFija : public TActorUniNodal {
 public:
  NReal D = 0;
  TCargaFija(std::string n, TNodo* nodo_, NReal D_) : TActorUniNodal(0, std::move(n), nullptr, nullptr, nullptr, nodo_), D(D_) {}
  // The load has no column. It adds -D to the constant of each energy row, so the equality reads
  // generation - D = 0; adding instead of setting lets several loads share a node.
  void CargarCoeficientesLP(TSimplex& spx) override {
    for (int32_t k = 0; k < globs->NPostes; ++k) spx.sumarElemento(iresNodo() + k, spx.nc, -D);
  }
  // P is positive for power injected into the node, so the withdrawal is read back with a minus
  // sign.
  void LeerSolucionLP(TSimplex&) override {
    for (auto& p : P) p = -D;
  }
};

// An actor that redefines one optional operation.
class TActorConSorteo : public TActorPrueba {
 public:
  int sorteos = 0;
  using TActorPrueba::TActorPrueba;
  // Overriding the method is what puts its flag in the class's set; the body has no part in that.
  void SortearDisponibilidad(bool) override { ++sorteos; }
};
// Inherits the redefinition of its parent and adds one of its own.
class TActorHeredero : public TActorConSorteo {
 public:
  using TActorConSorteo::TActorConSorteo;
  // An empty body is enough, since the set records that the method is overridden and not what it
  // does.
  void RestaurarEstado() override {}
};
// Never registered: asking for its operations is an error, not an empty set.
class TActorSinRegistrar : public TActorConSorteo {
 public:
  using TActorConSorteo::TActorConSorteo;
};
// Lists only the types added here; TActorPrueba is registered by the shared header. The constant
// exists for its initialiser, which runs before the tests.
const bool kOperaciones = registrarOperaciones<TCargaFija, TActorConSorteo, TActorHeredero>();


class Actores : public ::testing::Test {
 protected:
  void SetUp() override { registrarClasesActoresPrueba(); }
};

// Merit order in numbers: of the 80 MW demanded, the plant at 20 USD/MWh gives its full 60 and the
// one at 50 covers the other 20, well under its bound of 100. The last MW therefore costs 50 in
// both blocks.
TEST_F(Actores, DespachoEnUnSimplexReal) {
  auto g = globsDePrueba({5, 3});
  TNodo n1(0, "N1");
  TActorPrueba barato("G1", &n1, 20, 60), caro("G2", &n1, 50, 100);
  TCargaFija dem("D1", &n1, 80);
  std::vector<TActor*> actores = {&n1, &dem, &barato, &caro};
  // The LP methods of the actors read the number of blocks and their hours from the globals, so
  // this precedes the first dispatch.
  for (TActor* a : actores) a->PrepararMemoria(nullptr, g.get());

  std::unique_ptr<TMIPSimplex> spx;
  // Fatal on failure, because the checks below use the solver and the values read back from it.
  ASSERT_EQ(despachar(actores, spx), 0);
  // Indices from 1: the node takes rows 1..2, the generators columns 1..2 and 3..4; the last row
  // is the objective and the last column the constants.
  EXPECT_EQ(n1.ires, 1);
  EXPECT_EQ(barato.ivar, 1);
  EXPECT_EQ(caro.ivar, 3);
  EXPECT_EQ(spx->nf, 3);
  EXPECT_EQ(spx->nc, 5);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_NEAR(barato.P[k], 60, 1e-9);
    EXPECT_NEAR(caro.P[k], 20, 1e-9);
    // The expensive plant is marginal in both blocks.
    EXPECT_NEAR(n1.cmg[k], 50, 1e-9);
  }
  // 60 MW at 20 USD/MWh over 5 + 3 hours is 9600. The other plant costs 20 * 50 * 8 = 8000, so the
  // objective is -17600.
  EXPECT_NEAR(barato.cdp, 60 * 20 * 8, 1e-6);
  // The step's cost is minus the objective.
  EXPECT_NEAR(-spx->valorObjetivo(), barato.cdp + caro.cdp, 1e-6);

  // The same sizes reuse the solver; names come from the actors, the rest are the defaults.
  TMIPSimplex* antes = spx.get();
  // 30 MW fit within the cheap plant's 60, which makes it the marginal one: cmg falls from 50 to
  // 20. The number of rows and columns does not depend on D.
  dem.D = 30;
  ASSERT_EQ(despachar(actores, spx), 0);
  EXPECT_EQ(spx.get(), antes);
  EXPECT_NEAR(n1.cmg[0], 20, 1e-9);
  std::string s;
  // Column 4 is the second of the generator that starts at column 3, hence block 2.
  spx->fNombreVar(s, 4);
  EXPECT_EQ(s, "G2_P2");
  spx->fNombreRes(s, 2);
  EXPECT_EQ(s, "N1res-nodo2");
  // Column 7 lies past every actor's columns, so none claims it and the default name is used.
  spx->fNombreVar(s, 7);
  EXPECT_EQ(s, "??_x7");
}

TEST_F(Actores, FilasDelNodoConYSinReservaRotante) {
  auto g = globsDePrueba({8, 8, 8});
  TNodo n1(0, "N1");
  n1.PrepararMemoria(nullptr, g.get());
  // The rows start at 4 and not at 1, to show that the node names them relative to its own first
  // row: row 4 is its row 1, row 6 its row 3.
  int32_t ivar = 1, ivae = 1, ires = 4;
  n1.ReservarIndicesLP(ivar, ivae, ires);
  EXPECT_EQ(n1.ires, 4);
  EXPECT_EQ(ires, 7);
  EXPECT_EQ(ivar, 1);
  std::string s;
  EXPECT_TRUE(n1.NombreFilaLP(4, s));
  EXPECT_EQ(s, "N1res-nodo1");
  EXPECT_TRUE(n1.NombreFilaLP(6, s));
  EXPECT_EQ(s, "N1res-nodo3");
  // Row 7 is the first one after the node's claim, so it must not answer for it; nor does it own
  // columns.
  EXPECT_FALSE(n1.NombreFilaLP(7, s));
  EXPECT_FALSE(n1.NombreColumnaLP(1, s));

  // With the flag set the node claims two rows per block: from row 1, 3 blocks take rows 1 to 6
  // and leave the counter at 7.
  g->flg_ReservaRotante = true;
  ires = 1;
  n1.ReservarIndicesLP(ivar, ivae, ires);
  EXPECT_EQ(ires, 7);
  EXPECT_TRUE(n1.NombreFilaLP(6, s));
  EXPECT_EQ(s, "N1res-nodo6");

  // Every row an equality; cmg from the dual of the energy rows.
  TSimplex spx(7, 2);
  // Of the solver's 7 rows the first six belong to the node and the seventh is the objective,
  // which the loop leaves out.
  n1.CargarCoeficientesLP(spx);
  for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(spx.flg_y[static_cast<size_t>(i)], 2) << i;
}

TEST_F(Actores, OperacionesOpcionalesYAbstractas) {
  auto g = globsDePrueba({24});
  TNodo n1(0, "N1");
  TActorPrueba simple("G1", &n1);
  TActorConSorteo conSorteo("G2", &n1);
  EXPECT_FALSE(simple.Redefine(OPA_SortearDisponibilidad));
  EXPECT_TRUE(conSorteo.Redefine(OPA_SortearDisponibilidad));
  EXPECT_FALSE(conSorteo.Redefine(OPA_NecesitaReiterar));
  EXPECT_FALSE(n1.Redefine(OPA_SortearDisponibilidad));
  // The set follows the overrides through the hierarchy.
  TActorHeredero heredero("G3", &n1);
  // The set is a bit mask, so the heir holds the union of its parent's flag and its own. The
  // static_assert below checks the same value from the class alone, without an object.
  EXPECT_EQ(heredero.OperacionesRedefinidas(), uint32_t{OPA_SortearDisponibilidad | OPA_RestaurarEstado});
  static_assert(TActor::OperacionesDeClase<TActorHeredero>() == (OPA_SortearDisponibilidad | OPA_RestaurarEstado));
  static_assert(TActor::OperacionesDeClase<TActorPrueba>() == 0);
  // Its parent is registered, yet that does not carry over: each class whose operations are asked
  // for needs its own registration.
  TActorSinRegistrar sinRegistrar("G4", &n1);
  EXPECT_THROW(sinRegistrar.Redefine(OPA_SortearDisponibilidad), std::logic_error);

  NReal cambio = 0;
  // The operations a class does not redefine raise an error instead of returning a neutral value,
  // so callers ask Redefine before calling an optional one.
  EXPECT_THROW(simple.NecesitaReiterar(1, cambio), EErrorAbstracto);
  EXPECT_THROW(simple.PotenciaFirme(), EErrorAbstracto);
  std::ostringstream f;
  EXPECT_THROW(simple.EscribirValorOpt(f), EErrorAbstracto);
  EXPECT_THROW(simple.ClaseDeFicha(), EErrorAbstracto);
  // This 1.0 is the default of fdPrueba, returned by the test actor's override.
  EXPECT_EQ(simple.FactorDisponibilidad(0), 1.0);
  TActor& base = n1;
  EXPECT_EQ(base.FactorDisponibilidad(0), 1.0);
  EXPECT_EQ(base.TiempoDeReparacionHoras(0), 0.0);
}

TEST_F(Actores, NacimientoListaYVolcado) {
  TNodo n1(0, "N1");
  TFecha f2020(fechaDt(2020, 1, 1)), f2025(fechaDt(2025, 6, 1));
  // C keeps no birth date, which is the case that has to sort last.
  TActorPrueba a("A", &n1), b("B", &n1), c("C", &n1);
  // The actor owns its date, so it gets a clone and the local one stays with the test.
  a.nacimiento = TFecha::Create_Clone(&f2020);
  b.nacimiento = TFecha::Create_Clone(&f2025);
  std::vector<TActor*> v = {&c, &a, &b};
  // The comparison is three-way and sort wants a strict less-than, hence the test against 0. The
  // order is newest first: 2025, then 2020, then the actor without a date.
  std::sort(v.begin(), v.end(), [](TActor* x, TActor* y) { return TActor::CompararPorNacimiento(x, y) < 0; });
  EXPECT_EQ(v[0]->nombre, "B");
  EXPECT_EQ(v[1]->nombre, "A");
  EXPECT_EQ(v[2]->nombre, "C");
  EXPECT_EQ(TActor::CompararPorNacimiento(&a, &b), 1);

  std::ostringstream f;
  TActor::EscribirEncabezadoListaActores(f);
  a.EscribirFilaListaActores(f);
  // The additional information is taken from the actor itself, so only the layout is fixed here:
  // tabs between columns and CR LF after each row.
  EXPECT_EQ(f.str(), "Nombre\tTipo de actor\tInformación adicional\r\nA\tTActorPrueba\t" + a.InfoAd() + "\r\n");
  std::ostringstream d;
  a.VolcarDatosDelPaso(d, '\t');
  // The step dump ends its line with a bare LF, unlike the list above, and the separator passed
  // does not show in this heading.
  EXPECT_EQ(d.str(), "TActorPrueba, A\n");
}

}  // namespace

namespace {

// The object is written under the key that leerCosa looks up. The body goes in unchanged just
// before the closing tag, so each of its lines must bring its own semicolon and line end.
std::string textoActor(int version, const std::string& cuerpo) {
  return "VERSION=" + std::to_string(version) + "\n_= <+TActorPrueba>\nnombre= G1;\n" + cuerpo + "<-TActorPrueba>;\n";
}

// Arrays are written as a count, a bar and the values. Both sheets have two unit types, and the
// second raises the first type from 2 units to 3.
const char* kUnidades2 =
    "lpdUnidades= <+TFichasLPD>\ncapa= 0;\nn= 2;\n"
    ":= <+TFichaUnidades>\nfecha= 2020-01-01;\nnUnidades= [2| 2, 1];\n<-TFichaUnidades>;\n"
    ":= <+TFichaUnidades>\nfecha= 2021-01-01;\nnUnidades= [2| 3, 1];\n<-TFichaUnidades>;\n"
    "<-TFichasLPD>;\n";

TEST_F(Actores, LecturaSegunLaVersion) {
  TCatalogoReferencias cat;
  // 85: no forcing list in the file; one inactive default sheet.
  auto a85 = leerComo<TActorPrueba>(textoActor(85, kUnidades2), &cat);
  ASSERT_TRUE(a85);
  ASSERT_EQ(a85->lpdForzamientos->Count(), 1);
  auto* fz = dynamic_cast<TFichaForzamientos*>(a85->lpdForzamientos->GetFicha(0));
  // Stops the test here if the sheet is of another kind, since the lines below dereference the
  // pointer.
  ASSERT_NE(fz, nullptr);
  EXPECT_FALSE(fz->activo);
  EXPECT_EQ(fz->P, (TDAofNReal{0.0}));
  EXPECT_EQ(fz->fecha->dt, 0.0);
  // The lists point back to the actor that holds them. The address stays valid after leerComo
  // because only the owning pointer changes hands, not the object.
  EXPECT_EQ(a85->lpdForzamientos->propietario, a85.get());
  EXPECT_EQ(a85->lpdUnidades->propietario, a85.get());
  EXPECT_TRUE(a85->flg_ShowVisorMantenimientosProgramados);
  // Older than 90: units added by a sheet enter in repair.
  for (int32_t i = 0; i < 2; ++i) {
    auto* u = static_cast<TFichaUnidades*>(a85->lpdUnidades->GetFicha(i));
    EXPECT_EQ(u->AltaConIncertidumbre, (TDAOfBoolean{1, 1}));
  }

  // Here the text carries a single flag for the whole actor, and reading spreads its 0 over both
  // types of both sheets.
  auto a95 = leerComo<TActorPrueba>(textoActor(95, std::string("AltaUnidades_CON_INCERTIDUMBRE= 0;\n") + kUnidades2), &cat);
  ASSERT_TRUE(a95);
  for (int32_t i = 0; i < 2; ++i) {
    auto* u = static_cast<TFichaUnidades*>(a95->lpdUnidades->GetFicha(i));
    EXPECT_EQ(u->AltaConIncertidumbre, (TDAOfBoolean{0, 0}));
  }

  // An empty unit list gets one sheet of one type with 1 unit.
  auto vacio = leerComo<TActorPrueba>(
      textoActor(170, "lpdUnidades= <+TFichasLPD>\ncapa= 0;\nn= 0;\n<-TFichasLPD>;\n"), &cat);
  ASSERT_TRUE(vacio);
  ASSERT_EQ(vacio->lpdUnidades->Count(), 1);
  auto* u = static_cast<TFichaUnidades*>(vacio->lpdUnidades->GetFicha(0));
  EXPECT_EQ(u->nUnidades_Instaladas, (TDAofNInt{1}));
  EXPECT_EQ(u->nUnidades_EnMantenimiento, (TDAofNInt{0}));
  EXPECT_EQ(u->AltaConIncertidumbre, (TDAOfBoolean{1}));
  EXPECT_EQ(u->InicioCronicaConIncertidumbre, (TDAOfBoolean{0}));

  // Forcings written as unit sheets by old files are replaced by the default forcing sheet.
  auto raro = leerComo<TActorPrueba>(
      textoActor(120,
                 "lpdForzamientos= <+TFichasLPD>\ncapa= 0;\nn= 1;\n"
                 ":= <+TFichaUnidades>\nfecha= 2020-01-01;\nnUnidades= [1| 2];\n<-TFichaUnidades>;\n"
                 "<-TFichasLPD>;\n"),
      &cat);
  ASSERT_TRUE(raro);
  ASSERT_EQ(raro->lpdForzamientos->Count(), 1);
  // The count alone would not tell a replaced sheet from the one in the text, as there is one
  // either way; the cast does.
  EXPECT_NE(dynamic_cast<TFichaForzamientos*>(raro->lpdForzamientos->GetFicha(0)), nullptr);
}

// The first sheet has two unit types and the second only one, while every array agrees in length
// within its own sheet, so the mismatch between sheets is what raises the error.
TEST_F(Actores, FichasDeUnidadesConDistintosTiposSeRechazan) {
  const std::string t = textoActor(
      170,
      "lpdUnidades= <+TFichasLPD>\ncapa= 0;\nn= 2;\n"
      ":= <+TFichaUnidades>\nfecha= 2020-01-01;\nnUnidades_Instaladas= [2| 2, 1];\n"
      "nUnidades_EnMantenimiento= [2| 0, 0];\nAltaConIncertidumbre= [2| 0, 0];\nInicioCronicaConIncertidumbre= [2| 0, 0];\n"
      "<-TFichaUnidades>;\n"
      ":= <+TFichaUnidades>\nfecha= 2021-01-01;\nnUnidades_Instaladas= [1| 3];\n"
      "nUnidades_EnMantenimiento= [1| 0];\nAltaConIncertidumbre= [1| 0];\nInicioCronicaConIncertidumbre= [1| 0];\n"
      "<-TFichaUnidades>;\n<-TFichasLPD>;\n");
  TCatalogoReferencias cat;
  try {
    leerCosa(t, &cat);
    // Reached only when reading raised nothing; FAIL records the failure and returns from the
    // test.
    FAIL() << "sin excepción";
  } catch (const std::exception& e) {
    // Looks for a fragment, so the text around it may change, but the message has to name the
    // actor.
    EXPECT_NE(std::string(e.what()).find("del actor \"G1\" no tienen todas la misma cantidad de tipos"), std::string::npos)
        << e.what();
  }
}

TEST_F(Actores, FichasRegistradasEnElActualizador) {
  auto g = globsDePrueba({24});
  TNodo n1(0, "N1");
  auto lista = std::make_unique<TFichasLPD>(0, "lpdUnidades", nullptr, typeid(TFichaUnidades));
  // Dated before the run starts on 1 January 2020, so its 2 units are in force from the beginning;
  // the next sheet, with 5, takes over on 10 January, inside the 30 days.
  lista->Add(std::make_unique<TFichaUnidades>(0, std::make_unique<TFecha>(fechaDt(2019, 1, 1)), nullptr, TDAofNInt{2},
                                              nullptr, TDAOfBoolean{0}, TDAOfBoolean{0}));
  lista->Add(std::make_unique<TFichaUnidades>(0, std::make_unique<TFecha>(fechaDt(2020, 1, 10)), nullptr,
                                              TDAofNInt{5}, nullptr, TDAOfBoolean{1}, TDAOfBoolean{0}));
  struct TContador : TActorPrueba {
    int cambios = 0;
    using TActorPrueba::TActorPrueba;
    // Counts the notices that the unit sheet in force has changed.
    void cambioFichaUnidades() override { ++cambios; }
  } a("G1", &n1, 0, 0, std::move(lista));
  a.PrepararMemoria(nullptr, g.get());
  // One entry per unit type, and the sheets have a single type.
  ASSERT_EQ(a.rotRep.size(), 1u);
  a.RegistrarFichas(nullptr);
  // Ordering comes after the actor has registered its sheets, and initialising after the ordering;
  // then fichaUnidades points to the sheet in force at the start.
  g->actualizadorFichas->Ordenar(true);
  g->actualizadorFichas->Inicializar(*g->fechaIniSim, *g->fechaFinSim);
  ASSERT_NE(a.fichaUnidades, nullptr);
  EXPECT_EQ(a.nUnidadesOperables(0), 2);
  EXPECT_EQ(a.fichaForzamiento, nullptr);  // a built actor has no forcing sheet
  // 15 January is past the second sheet's date, so the operable units go from 2 to 5.
  g->actualizadorFichas->ActualizarA(TFecha(fechaDt(2020, 1, 15)));
  EXPECT_EQ(a.nUnidadesOperables(0), 5);
  // At least one notice for each of the two sheets that came into force; more are accepted.
  EXPECT_GE(a.cambios, 2);
}

}  // namespace

namespace {

// Uses no fixture, so it registers the classes itself and also works when run alone.
TEST(RegistroActores, CadaUnidadRegistraSusClases) {
  registrarClasesActoresPrueba();
  for (const char* c : {"TFichaUnidades", "TFichaForzamientos", "TNodo", "TListNodo", "TDemanda01", "TFichaDemanda01",
                        "TListDemanda", "TListaCentralesAguasArriba", "TFichaCentralAguasArriba", "TListGenerador"})
    EXPECT_NE(BuscarFichaClase(c), nullptr) << c;
  // The bases have no entry, so the lookup by name gives null: a text has to name one of the
  // concrete classes.
  for (const char* c : {"TActor", "TActorNodal", "TActorUniNodal", "TActorBiNodal", "TGenerador", "TDemanda",
                        "TGeneradorPostizador", "TGeneradorHidraulico"})
    EXPECT_EQ(BuscarFichaClase(c), nullptr) << c;
}

}  // namespace
