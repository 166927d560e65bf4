// Demands: failure steps, source terminals, failure-cost index, the three-curve demand.
#include "actors/uDemandas.h"

#include <gtest/gtest.h>

#include <cmath>

#include "actors/uGeneradores.h"
#include "actors/udemandas01.h"
#include "tests/actors/actores_prueba.h"
#include "tests/registro_operaciones.h"

namespace {

// A source whose terminals the test writes.
class TFuenteFija : public TFuenteAleatoria {
 public:
  TFuenteFija(std::string n, std::vector<std::string> bornes) : TFuenteAleatoria(0, std::move(n), 0, true) {
    *NombresDeBornes_Publicados = std::move(bornes);
  }
  void SortearBornera(TDAofNReal&) override {}
  void ValorEsperadoBornera(TDAofNReal&) override {}
};

// A demand whose hourly base is a constant per unit.
class TDemandaPlana : public TDemanda {
 public:
  NReal base = 0;
  using TDemanda::TDemanda;
  void InicioPaso() override { std::fill(potenciaHorariaBase.begin(), potenciaHorariaBase.end(), base); }
};
const bool kOperaciones = registrarOperaciones<TDemandaPlana>();


class Demandas : public ::testing::Test {
 protected:
  void SetUp() override {
    registrarClasesActoresPrueba();
    udemandas01_Inicializar();
    uGeneradores_Inicializar();
  }
};

// One block of 10 h; demand of 100 MW with steps 0.05 at 300 and 0.95 at 2000.
struct TEscena {
  std::unique_ptr<TGlobs> g = globsDePrueba({10});
  TNodo nodo{0, "N1"};
  TFuenteFija fuente{"F", {"x", "indice"}};
  TDemandaPlana d{0, "D1", nullptr, nullptr, nullptr, &nodo, {0.05, 0.95}, {300, 2000}};

  TEscena() {
    g->PostesMonotonos = false;
    nodo.PrepararMemoria(nullptr, g.get());
    fuente.PrepararMemoria(nullptr, g.get());
    d.base = 100;
  }
  void prepararDemanda() {
    d.PrepararMemoria(nullptr, g.get());
    d.fichaUnidades = static_cast<TFichaUnidades*>(d.lpdUnidades->GetFicha(0));
  }
  // Start of step, units, hourly curve, hours to blocks and block demand.
  void paso(bool sortear = false) {
    d.InicioPaso();
    d.SortearDisponibilidad(sortear);
    g->LimpiarDemandaNetaHoraria();
    d.CalcularCurvaHoraria();
    g->AsignarHorasAPostes();
    d.PrepararPaso_ps();
  }
};

TEST_F(Demandas, EscalonesDeFallaEnElProblema) {
  TEscena e;
  e.prepararDemanda();
  e.paso();
  ASSERT_EQ(e.d.PD, (TDAofNReal{100}));
  int32_t ivar = 3, ivae = 1, ires = 1;
  e.nodo.ReservarIndicesLP(ivar, ivae, ires);
  e.d.ReservarIndicesLP(ivar, ivae, ires);
  EXPECT_EQ(e.d.ivar, 3);
  EXPECT_EQ(ivar, 5);
  TSimplex spx(ires, ivar);
  e.d.CargarCoeficientesLP(spx);
  e.d.FijarCotasLP(spx);
  EXPECT_DOUBLE_EQ(spx.leerElemento(1, spx.nc), -100);
  EXPECT_DOUBLE_EQ(spx.leerElemento(1, 3), 1);
  EXPECT_DOUBLE_EQ(spx.leerElemento(1, 4), 1);
  EXPECT_DOUBLE_EQ(spx.leerElemento(spx.nf, 3), -3000);
  EXPECT_DOUBLE_EQ(spx.leerElemento(spx.nf, 4), -20000);
  EXPECT_DOUBLE_EQ(spx.x_sup[3], 5);
  EXPECT_DOUBLE_EQ(spx.x_sup[4], 95);
  std::string s;
  EXPECT_TRUE(e.d.NombreColumnaLP(4, s));
  EXPECT_EQ(s, "D1_[MW]F2p1");
  EXPECT_FALSE(e.d.NombreColumnaLP(5, s));
  EXPECT_FALSE(e.d.NombreFilaLP(1, s));

  // A failure-cost index terminal of 1.5 scales both steps.
  TDemandaPlana con(0, "D2", nullptr, nullptr, nullptr, &e.nodo, {0.05, 0.95}, {300, 2000}, nullptr, "",
                    &e.fuente, "INDICE");  // terminal names ignore case
  con.PrepararMemoria(nullptr, e.g.get());
  e.fuente.bornera[1] = 1.5;
  con.PrepararPaso_ps();
  EXPECT_EQ(con.costoFalla, (TDAofNReal{450, 3000}));
  EXPECT_EQ(con.indiceCostoFalla, 1.5);
}

TEST_F(Demandas, CurvaHorariaConLaFuente) {
  struct Caso {
    bool conFuente, sumar;
    int32_t unidades;
    NReal v, hora;
  };
  const Caso casos[] = {
      {false, false, 1, 0, 100},
      {true, false, 1, -1.3, 0},      // multiplier clamped at 0
      {true, true, 1, -1.3, 98.7},    // added to each hour
      {true, false, 1, 0.2, 120},
      {true, true, 2, 5, 205},        // units scale the base before the source
      {false, false, 0, 0, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.v) + (c.sumar ? " sumar" : "") + " u" + std::to_string(c.unidades));
    TEscena e;
    e.d.lpdUnidades = CrearLpdUnidadesPorDefecto(1, &e.d);
    static_cast<TFichaUnidades*>(e.d.lpdUnidades->GetFicha(0))->nUnidades_Instaladas = {c.unidades};
    if (c.conFuente) {
      e.d.fuente = &e.fuente;
      e.d.nombreBorne = "x";
    }
    e.d.SumarEnergiaHr = c.sumar;
    e.prepararDemanda();
    e.d.fichaUnidades = static_cast<TFichaUnidades*>(e.d.lpdUnidades->GetFicha(0));
    e.fuente.bornera[0] = c.v;
    e.paso(false);
    EXPECT_EQ(e.d.NUnidades, c.unidades);
    ASSERT_EQ(e.d.potenciaHoraria.size(), 10u);
    for (NReal p : e.d.potenciaHoraria) EXPECT_NEAR(p, c.hora, 1e-12);
    // The profile is added to the globals' net load.
    EXPECT_NEAR(e.g->demandaNetaHoraria[3], c.hora, 1e-12);
  }
}

TEST_F(Demandas, VariosSorteosDelMismoPasoNoAcumulanLasUnidades) {
  // While optimising every draw of a step asks for the units again after one step start.
  TEscena e;
  static_cast<TFichaUnidades*>(e.d.lpdUnidades->GetFicha(0))->nUnidades_Instaladas = {2};
  e.prepararDemanda();
  e.d.InicioPaso();
  for (int sorteo = 0; sorteo < 3; ++sorteo) {
    e.d.SortearDisponibilidad(false);
    EXPECT_EQ(e.d.potenciaHorariaBase[0], 200) << sorteo;
  }
  // A draw without units, then one with them: the base comes back.
  static_cast<TFichaUnidades*>(e.d.lpdUnidades->GetFicha(0))->nUnidades_Instaladas = {0};
  e.d.SortearDisponibilidad(false);
  EXPECT_EQ(e.d.potenciaHorariaBase[0], 0);
  static_cast<TFichaUnidades*>(e.d.lpdUnidades->GetFicha(0))->nUnidades_Instaladas = {1};
  e.d.SortearDisponibilidad(false);
  EXPECT_EQ(e.d.potenciaHorariaBase[0], 100);
  // The next step's start is taken as the new base.
  e.g->SetPaso(2);
  e.d.base = 50;
  e.d.InicioPaso();
  e.d.SortearDisponibilidad(false);
  EXPECT_EQ(e.d.potenciaHorariaBase[0], 50);
}

TEST_F(Demandas, SinUnidadesNoEntraAlProblema) {
  TEscena e;
  static_cast<TFichaUnidades*>(e.d.lpdUnidades->GetFicha(0))->nUnidades_Instaladas = {0};
  e.prepararDemanda();
  e.d.fichaUnidades = static_cast<TFichaUnidades*>(e.d.lpdUnidades->GetFicha(0));
  e.d.PF[0] = {7};
  e.paso();
  EXPECT_EQ(e.d.NUnidades, 0);
  int32_t ivar = 1, ivae = 1, ires = 2;
  e.d.ReservarIndicesLP(ivar, ivae, ires);
  EXPECT_EQ(ivar, 1);
  TSimplex spx(2, 2);
  e.d.CargarCoeficientesLP(spx);
  EXPECT_EQ(spx.leerElemento(1, spx.nc), 0.0);
  e.d.LeerSolucionLP(spx);
  EXPECT_EQ(e.d.P, (TDAofNReal{0}));
  EXPECT_EQ(e.d.PF[0], (TDAofNReal{0}));
  EXPECT_EQ(e.d.cdp, 0.0);
  std::string s;
  EXPECT_FALSE(e.d.NombreColumnaLP(1, s));
}

TEST_F(Demandas, DespachoConFallaYPrecioSpot) {
  // 100 MW, a generator of 80 MW at 50 USD/MWh: 20 MW fail at 300 USD/MWh over the 10 h block.
  TEscena e;
  e.d.falla_profundidad = {1.0};
  e.d.falla_costo = {300};
  e.prepararDemanda();
  TGenerador gen(0, "G", nullptr, nullptr, nullptr, &e.nodo);
  struct TGenPrueba : TActorPrueba {
    using TActorPrueba::TActorPrueba;
  };
  TActorPrueba g1("G1", &e.nodo, 50, 80);
  g1.PrepararMemoria(nullptr, e.g.get());
  e.paso();
  std::unique_ptr<TMIPSimplex> spx;
  ASSERT_EQ(despachar({&e.nodo, &e.d, &g1}, spx), 0);
  EXPECT_NEAR(e.d.P[0], -80, 1e-9);
  EXPECT_NEAR(e.d.PF[0][0], 20, 1e-9);
  EXPECT_NEAR(e.d.CostoF[0][0], 60000, 1e-6);
  EXPECT_NEAR(e.d.cdp, 60000, 1e-6);
  EXPECT_NEAR(e.nodo.cmg[0], 300, 1e-9);

  // The node's estimate: the failing demand sets the price, capped at SpotMax; a generator
  // supplies through its P.
  gen.PrepararMemoria(nullptr, e.g.get());
  gen.P = {80};
  gen.cv_Spot = {50};
  e.nodo.LimpiarListasSpot();
  e.nodo.oferentes[0] = {&gen};
  e.nodo.consumidores[0] = {&e.d};
  e.nodo.EstimarSpotPorMerito();
  EXPECT_EQ(e.nodo.spot[0], 250);
  e.nodo.SpotMax = 1000;
  e.nodo.EstimarSpotPorMerito();
  EXPECT_EQ(e.nodo.spot[0], 300);
  e.d.Prioridad_DemSpot = 1;  // ignored: no load, no failure
  e.nodo.EstimarSpotPorMerito();
  EXPECT_EQ(e.nodo.spot[0], 0);

  std::ostringstream f;
  e.d.VolcarDatosDelPaso(f, '\t');
  EXPECT_EQ(f.str(), e.d.ClaseNombre() + "\n\tPPA[1]= 100.000\n\n");
}

TEST_F(Demandas, BorneInexistenteNombraFuenteActorYBorne) {
  TEscena e;
  e.d.fuente = &e.fuente;
  e.d.nombreBorne = "noexiste";
  try {
    e.prepararDemanda();
    FAIL() << "sin excepción";
  } catch (const EBorneSinDefinir& ex) {
    EXPECT_EQ(std::string(ex.what()), "Error en referencia a fuente: \"F\", por \"D1\" el BORNE: \"noexiste\" NO Existe!");
    EXPECT_EQ(ex.fuente, "F");
    EXPECT_EQ(ex.borne, "noexiste");
  }
  TDemandaPlana idx(0, "D3", nullptr, nullptr, nullptr, &e.nodo, {}, {}, nullptr, "", &e.fuente, "z");
  EXPECT_THROW(idx.PrepararMemoria(nullptr, e.g.get()), EBorneSinDefinir);
  TDemandaPlana mal(0, "D4", nullptr, nullptr, nullptr, &e.nodo, {0.1, 0.2}, {300});
  EXPECT_THROW(mal.PrepararMemoria(nullptr, e.g.get()), std::runtime_error);
}

// ---------------------------------------------------------------------------------------------
// Three daily curves
// ---------------------------------------------------------------------------------------------

TDAofNReal curva(NReal a) {
  TDAofNReal c(24);
  for (int h = 0; h < 24; ++h) c[static_cast<size_t>(h)] = a + h;
  return c;
}

std::unique_ptr<TFichasLPD> fichasDemanda01(std::initializer_list<std::pair<NReal, NReal>> fechasYNivel) {
  auto l = std::make_unique<TFichasLPD>(0, "lpd", nullptr, typeid(TFichaDemanda01));
  for (auto [dt, nivel] : fechasYNivel)
    l->Add(std::make_unique<TFichaDemanda01>(0, std::make_unique<TFecha>(dt), nullptr, curva(nivel),
                                             curva(nivel + 100), curva(nivel + 200)));
  return l;
}

// A three-curve demand whose sheets are in force at the step starting at inicio.
struct TEscena01 {
  std::unique_ptr<TGlobs> g;
  TNodo nodo{0, "N1"};
  std::unique_ptr<TDemanda01> d;

  TEscena01(NReal horas, NReal inicio, std::unique_ptr<TFichasLPD> fichas) {
    g = globsDePrueba({horas}, inicio);
    nodo.PrepararMemoria(nullptr, g.get());
    d = std::make_unique<TDemanda01>(0, "D", nullptr, nullptr, nullptr, &nodo, TDAofNReal{}, TDAofNReal{},
                                     std::move(fichas));
    d->PrepararMemoria(nullptr, g.get());
    d->RegistrarFichas(nullptr);
    g->actualizadorFichas->Ordenar(true);
    g->actualizadorFichas->Inicializar(*g->fechaIniSim, *g->fechaFinSim);
    g->SetPaso(1);
    g->actualizadorFichas->ActualizarA(*g->FechaInicioDelPaso);
    d->InicioPaso();
  }
};

TEST_F(Demandas, TresCurvasInterpoladasEntreFichas) {
  const NReal inicio = fechaDt(2020, 1, 2, 6);
  ASSERT_EQ(TipoDeDiaDT(inicio), TIPODIA_HABIL);
  TEscena01 e(4, inicio, fichasDemanda01({{fechaDt(2020, 1, 1), 0}, {fechaDt(2020, 1, 3), 40}}));
  ASSERT_NE(e.d->fichaSiguiente, e.d->fichaActual);
  EXPECT_DOUBLE_EQ(e.d->PesoFichaSiguiente(inicio), 0.625);
  ASSERT_EQ(e.d->potenciaHorariaBase.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(e.d->potenciaHorariaBase[static_cast<size_t>(i)], 6 + i + 40 * 0.625, 1e-9);
}

TEST_F(Demandas, TresCurvasUltimaFichaYDiaDelPrimerDia) {
  // Last sheet: its own curves, no NaN (the weight would divide by zero).
  const NReal viernes = fechaDt(2020, 1, 10, 22);
  TEscena01 u(4, viernes, fichasDemanda01({{fechaDt(2020, 1, 1), 0}}));
  EXPECT_TRUE(u.d->fichaSiguiente == nullptr || u.d->fichaSiguiente == u.d->fichaActual);
  EXPECT_EQ(u.d->PesoFichaSiguiente(viernes), 0.0);
  EXPECT_EQ(u.d->potenciaHorariaBase, (TDAofNReal{22, 23, 0, 1}));  // the hour wraps at midnight
  // Two sheets of the same date.
  TEscena01 iguales(2, viernes, fichasDemanda01({{fechaDt(2020, 1, 1), 0}, {fechaDt(2020, 1, 1), 0}}));
  for (NReal p : iguales.d->potenciaHorariaBase) EXPECT_FALSE(std::isnan(p));

  // 48 h from a Saturday that is not a holiday: the half-holiday curve for every hour.
  const NReal sabado = fechaDt(2020, 1, 4);
  ASSERT_EQ(TipoDeDiaDT(sabado), TIPODIA_SEMIFERIADO);
  ASSERT_EQ(TipoDeDiaDT(sabado + 1), TIPODIA_FERIADO);
  TEscena01 s(48, sabado, fichasDemanda01({{fechaDt(2020, 1, 1), 0}}));
  ASSERT_EQ(s.d->potenciaHorariaBase.size(), 48u);
  for (size_t i = 0; i < 48; ++i) EXPECT_DOUBLE_EQ(s.d->potenciaHorariaBase[i], 100 + static_cast<NReal>(i % 24));

  // Firm power: operable units times the largest block demand.
  s.d->fichaUnidades = static_cast<TFichaUnidades*>(s.d->lpdUnidades->GetFicha(0));
  s.d->PD = {30};
  EXPECT_EQ(s.d->PotenciaFirme(), 30);
  EXPECT_TRUE(s.d->Redefine(OPA_SortearDisponibilidad));
  EXPECT_TRUE(s.d->Redefine(OPA_PotenciaFirme));
}

TEST_F(Demandas, Demanda01LeidaYEscrita) {
  TDemanda01 d(0, "Dem", nullptr, nullptr, nullptr, nullptr, {0.1}, {500},
               fichasDemanda01({{fechaDt(2020, 1, 1), 10}}));
  const TDAofString texto = CosaToStringList(d, 0);
  TCatalogoReferencias cat;
  auto leida = StringListToCosa(&cat, 0, texto);
  auto* l = dynamic_cast<TDemanda01*>(leida.get());
  ASSERT_NE(l, nullptr);
  // A built demand has no forcing sheet yet; once read, the text comes back as written.
  const TDAofString texto2 = CosaToStringList(*l, 0);
  auto otra = StringListToCosa(&cat, 0, texto2);
  EXPECT_EQ(CosaToStringList(*otra, 0), texto2);
  EXPECT_EQ(texto2[7], "  nacimiento= 0;");
  ASSERT_EQ(l->lpd->Count(), 1);
  EXPECT_EQ(l->lpd->propietario, l);
  auto* f = static_cast<TFichaDemanda01*>(l->lpd->GetFicha(0));
  EXPECT_EQ(f->PotDiaHabil, curva(10));
  EXPECT_EQ(f->InfoAd(), "PotDíaHábil Media= 21.5 MW, PotDíaMedioFeriado Media= 121.5 MW, PotDíaFeriado Media= 221.5 MW");
  EXPECT_EQ(l->DescClase(), "3 Curvas Horarias");
  EXPECT_EQ(l->falla_costo, (TDAofNReal{500}));
  EXPECT_TRUE(l->flg_SumarParaPostizado);

  // A curve without its 24 values is refused.
  std::string corta;
  for (const auto& linea : texto2) corta += linea + "\n";
  const auto p = corta.find("PotDiaFeriado= [24|");
  ASSERT_NE(p, std::string::npos);
  corta.replace(p, corta.find(';', p) - p, "PotDiaFeriado= [2| 1, 2]");
  try {
    leerCosa(corta, &cat);
    FAIL() << "sin excepción";
  } catch (const std::exception& ex) {
    EXPECT_NE(std::string(ex.what()).find("la curva PotDiaFeriado de la ficha del 2020-01-01 tiene 2 valores y debe tener 24"),
              std::string::npos)
        << ex.what();
  }
}

}  // namespace
