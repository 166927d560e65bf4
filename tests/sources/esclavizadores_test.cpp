#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "sources/uEsclavizador.h"
#include "sources/uEsclavizadorSobreMuestreado.h"
#include "sources/uEsclavizadorSubMuestreado.h"
#include "tests/sources/fuentes_prueba.h"

namespace {

struct Corrida {
  std::unique_ptr<TGlobs> globs;
  std::unique_ptr<TFuenteAleatoria> fuente;  // the slave (or the source itself)
  TFuentePrueba* maestra = nullptr;

  Corrida(TDAofNReal durpos, int32_t durHoras, bool promediar, int32_t nX = 0, NReal ini = fechaDt(2020, 1, 3)) {
    registrarClasesPrueba();
    globs = crearGlobs(ini, fechaDt(2020, 3, 1), durpos);
    auto m = std::make_unique<TFuentePrueba>("x", TDAofString{"v"}, durHoras, promediar);
    m->nX = nX;
    maestra = m.get();
    fuente = EsclavizarSiCorresponde(std::move(m), *globs, 0);
  }
  void preparar(TEstadoSala estado = CES_SIMULANDO) {
    globs->estado = estado;
    fuente->PrepararMemoria(nullptr, globs.get());
    fuente->RegistrarFichas(nullptr);
    ponerPaso(*globs, globs->fechaIniSim->dt);
  }
  TDAofNReal salidas;  // the master's array as consumers read it in the last step

  // One simulated step starting at dt; the master's published value.
  NReal pasoSim(NReal dt) {
    ponerPaso(*globs, dt);
    fuente->SortearPaso(true);
    fuente->EvaluarFuncionesRegistradas();
    fuente->CalcularSalidasDelPaso();
    salidas = maestra->bornera;
    fuente->RestaurarEstado();
    return salidas[0];
  }
};

TEST(Esclavizadores, SlavesAreChosenByTheDrawPeriod) {
  Corrida igual({24.0}, 24, true), cero({24.0}, 0, true), sub({24.0}, 1, true), sobre({24.0}, 168, true);
  EXPECT_EQ(igual.fuente.get(), igual.maestra);
  EXPECT_EQ(cero.fuente.get(), cero.maestra);
  EXPECT_EQ(igual.maestra->esclavizador, nullptr);
  ASSERT_NE(dynamic_cast<TEsclavizadorSubMuestreado*>(sub.fuente.get()), nullptr);
  EXPECT_EQ(sub.fuente->nombre, "SubMuestreada_x");
  EXPECT_EQ(sub.maestra->esclavizador, sub.fuente.get());
  ASSERT_NE(dynamic_cast<TEsclavizadorSobreMuestreado*>(sobre.fuente.get()), nullptr);
  EXPECT_EQ(sobre.fuente->nombre, "SobreMuestreada_x");
}

TEST(Esclavizadores, SubSampledHourlySourceAveragesOrPicksTheDrawnHour) {
  for (bool promediar : {true, false}) {
    SCOPED_TRACE(promediar);
    Corrida c({24.0}, 1, promediar);
    c.preparar();
    auto* s = static_cast<TEsclavizadorSubMuestreado*>(c.fuente.get());
    EXPECT_EQ(s->nMuestrasDelPaso, 24);
    c.fuente->InicioCronica();  // the master draws once (value 0)
    c.globs->horaSorteadaDelPaso = 7;
    const NReal v = c.pasoSim(fechaDt(2020, 1, 3));
    // Draws 1..24 in this step.
    EXPECT_EQ(v, promediar ? 12.5 : 8.0);
    EXPECT_EQ(c.maestra->fechasDeSorteo.size(), 25u);
    EXPECT_NEAR(c.maestra->fechasDeSorteo[24], fechaDt(2020, 1, 3, 23), 1e-9);
    // The calendar is the step's own again.
    EXPECT_EQ(c.globs->FechaInicioDelPaso->dt, fechaDt(2020, 1, 3));
    // The next step goes on from the next day's hours.
    c.pasoSim(fechaDt(2020, 1, 4));
    EXPECT_NEAR(c.maestra->fechasDeSorteo[25], fechaDt(2020, 1, 4), 1e-9);
  }
}

TEST(Esclavizadores, PeriodThatDoesNotDivideTheStepIsRefused) {
  Corrida c({5.0}, 2, true);
  try {
    c.preparar();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "La fuente: x tiene un paso de tiempo de sorteo que no es un divisor exacto del paso de tiempo de "
                 "simulación por lo que no puede ser usada en esta sála.");
  }
  Corrida d({6.0}, 2, true);
  d.preparar();
  EXPECT_EQ(static_cast<TEsclavizadorSubMuestreado*>(d.fuente.get())->nMuestrasDelPaso, 3);
}

TEST(Esclavizadores, TwoHourSamplesInASixHourStepUseTheirOwnHours) {
  // Blocks of 2 and 4 hours: hours 0-1 in block 0, hours 2-5 in block 1.
  for (bool promediar : {true, false}) {
    SCOPED_TRACE(promediar);
    Corrida c({2.0, 4.0}, 2, promediar);
    const int32_t kTodos = c.maestra->RegistrarFuncion(std::make_unique<TFLineal>(1, 0), "v", -1);
    const int32_t kPoste1 = c.maestra->RegistrarFuncion(std::make_unique<TFLineal>(10, 0), "v", 1);
    c.globs->posteDeHora = {0, 0, 1, 1, 1, 1};
    c.preparar();
    auto* s = static_cast<TEsclavizadorSubMuestreado*>(c.fuente.get());
    ponerPaso(*c.globs, fechaDt(2020, 1, 3, 6));
    c.fuente->InicioCronica();  // draw 0
    c.globs->horaSorteadaDelPaso = 5;          // the third sample (hours 4-5)
    c.globs->horaSorteadaDelPoste = {1, 3};    // block 1 drawn at hour 3: the second sample
    const NReal v = c.pasoSim(fechaDt(2020, 1, 3, 6));
    EXPECT_EQ(s->posteDeMuestra, (TDAofNInt{0, 1, 1}));
    // After the step the master holds the last sample.
    EXPECT_EQ(c.maestra->bornera[static_cast<size_t>(kPoste1)], 30.0);
    // Samples drawn at 06:00, 08:00 and 10:00 with values 1, 2 and 3.
    ASSERT_EQ(c.maestra->fechasDeSorteo.size(), 4u);
    EXPECT_NEAR(c.maestra->fechasDeSorteo[2], fechaDt(2020, 1, 3, 8), 1e-9);
    EXPECT_NEAR(c.maestra->fechasDeSorteo[3], fechaDt(2020, 1, 3, 10), 1e-9);
    if (promediar) {
      EXPECT_EQ(v, 2.0);
      EXPECT_EQ(s->borneras[0][static_cast<size_t>(kPoste1)], 0.0);  // sample 0 lies in block 0
      EXPECT_EQ(s->borneras[1][static_cast<size_t>(kPoste1)], 20.0);
      // Entry of block 1: the mean of the samples of block 1 only.
      EXPECT_EQ(c.salidas[static_cast<size_t>(kPoste1)], 25.0);
    } else {
      EXPECT_EQ(v, 3.0);
      EXPECT_EQ(c.salidas[static_cast<size_t>(kTodos)], 3.0);
      EXPECT_EQ(c.salidas[static_cast<size_t>(kPoste1)], 20.0);
    }
  }
}

TEST(Esclavizadores, SubSampledStatefulMasterContinuesFromTheLastSample) {
  Corrida c({24.0}, 4, true, 1);
  c.preparar();
  c.fuente->InicioCronica();
  c.pasoSim(fechaDt(2020, 1, 3));
  const TFuentePrueba& m = *c.maestra;
  EXPECT_EQ(m.bornera[static_cast<size_t>(m.iniX)], 6.0);  // six samples, one evolution each
  c.pasoSim(fechaDt(2020, 1, 4));
  EXPECT_EQ(m.bornera[static_cast<size_t>(m.iniX)], 12.0);
}

TEST(Esclavizadores, SubSampledInTheOptimiserRestartsAtTheStep) {
  for (bool conDerivados : {false, true}) {
    SCOPED_TRACE(conDerivados);
    Corrida c({6.0}, 2, true);
    if (conDerivados) c.maestra->RegistrarFuncion(std::make_unique<TFLineal>(1, 0), "v", -1);
    c.preparar(CES_OPTIMIZANDO);
    const NReal s = fechaDt(2020, 1, 10, 6);
    ponerPaso(*c.globs, s);
    for (int draw = 0; draw < 2; ++draw) {
      c.maestra->fechasDeSorteo.clear();
      c.fuente->SortearPaso(true);
      c.fuente->CalcularSalidasDelPaso();
      // Without derived terminals an unstored draw comes first, on the step's calendar.
      std::vector<NReal> esperado = {s, s + 2.0 / 24, s + 4.0 / 24};
      if (!conDerivados) esperado.insert(esperado.begin(), s);
      ASSERT_EQ(c.maestra->fechasDeSorteo.size(), esperado.size());
      for (size_t i = 0; i < esperado.size(); ++i) EXPECT_NEAR(c.maestra->fechasDeSorteo[i], esperado[i], 1e-9);
      EXPECT_EQ(c.globs->FechaInicioDelPaso->dt, s);
    }
  }
}

TEST(Esclavizadores, OverSampledWeeklySourceHoldsItsDrawOverThePeriod) {
  Corrida c({24.0}, 168, true);
  c.preparar();
  c.maestra->costoAdicional = 7.0;
  EXPECT_DOUBLE_EQ(c.fuente->CostoAdicionalDelPaso(), 1.0);  // 24/168 of the master's
  for (int cronica = 0; cronica < 2; ++cronica) {
    SCOPED_TRACE(cronica);
    c.maestra->nSorteos = 0;
    c.maestra->fechasDeSorteo.clear();
    ponerPaso(*c.globs, fechaDt(2020, 1, 3));
    c.fuente->InicioCronica();  // the master's own first draw: 0
    std::vector<NReal> valores;
    for (int d = 3; d <= 16; ++d) valores.push_back(c.pasoSim(fechaDt(2020, 1, d)));
    // Periods from 1 January: [1, 8), [8, 15), [15, 22). The first step draws the period in force
    // (1) and the next one (2).
    EXPECT_EQ(valores, (std::vector<NReal>{1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 3, 3}));
    const std::vector<NReal> fechas = {fechaDt(2020, 1, 3), fechaDt(2020, 1, 1), fechaDt(2020, 1, 8),
                                       fechaDt(2020, 1, 15), fechaDt(2020, 1, 22)};
    ASSERT_EQ(c.maestra->fechasDeSorteo.size(), fechas.size());
    for (size_t i = 0; i < fechas.size(); ++i) EXPECT_NEAR(c.maestra->fechasDeSorteo[i], fechas[i], 1e-5);
  }
}

TEST(Esclavizadores, OverSampledStateAndOptimiser) {
  Corrida c({24.0}, 48, true, 1);
  c.preparar();
  ponerPaso(*c.globs, fechaDt(2020, 1, 3));
  c.fuente->InicioCronica();
  const TFuentePrueba& m = *c.maestra;
  const size_t x = static_cast<size_t>(m.iniX), xs = static_cast<size_t>(m.iniXs);
  c.pasoSim(fechaDt(2020, 1, 3));
  auto* s = static_cast<TEsclavizadorSobreMuestreado*>(c.fuente.get());
  // The next period's draw starts from the state the period in force leads to.
  EXPECT_EQ(s->borneraB[x], s->borneraA[xs]);
  EXPECT_EQ(m.bornera[xs], s->borneraA[xs]);

  // In the optimiser the draws pass through and the state stays within the held draw.
  Corrida o({24.0}, 48, true, 1);
  o.preparar(CES_OPTIMIZANDO);
  ponerPaso(*o.globs, fechaDt(2020, 1, 10));
  o.maestra->bornera[static_cast<size_t>(o.maestra->iniX)] = 4;
  o.fuente->SortearPaso(true);
  o.fuente->CalcularSalidasDelPaso();
  EXPECT_EQ(o.maestra->nSorteos, 1);
  EXPECT_EQ(o.maestra->bornera[static_cast<size_t>(o.maestra->iniXs)], 4);
}

}  // namespace
