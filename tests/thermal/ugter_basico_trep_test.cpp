// The basic plant with a repair state: transitions, the dispatch in each state, the capacity
// payment only while available, and the refusal of sheets that would divide by zero.
#include "thermal/ugter_basico_trep.h"

#include <gtest/gtest.h>

#include <cmath>

#include "termicas_prueba.h"

using namespace termicas_prueba;

namespace {

std::unique_ptr<TGTer_Basico_TRep> planta(NReal disp, NReal tRep, bool tope = false, bool inicioIncierto = false) {
  auto f = std::make_unique<TFichaGTer_Basico_TRep>(0, fecha0(), nullptr, 100, 50, nullptr, "", disp, tope, 1000, tRep,
                                                    2.0, 0.0);
  return std::make_unique<TGTer_Basico_TRep>(0, "G4", nullptr, nullptr, unidades(1, inicioIncierto),
                                             fichas(std::move(f)), nullptr, false, 0.0, false, false);
}

TGTer_Basico_TRep& tr(Sistema& s) { return static_cast<TGTer_Basico_TRep&>(*s.planta); }

}  // namespace

// One unit, disp 0.9, 48 h of repair and a 24-hour step: alfa = 0.5, beta = 0.5 / 0.9 - 0.5.
TEST(TGTer_Basico_TRep, TransicionesPorTabla) {
  Sistema s({10, 14}, {50, 50});
  s.preparar(planta(0.9, 48));
  TGTer_Basico_TRep& p = tr(s);
  EXPECT_DOUBLE_EQ(p.alfa, 0.5);
  EXPECT_DOUBLE_EQ(p.beta, 0.5 / 0.9 - 0.5);
  struct Caso {
    NInt estado;
    NReal r;
    NInt siguiente;
  };
  const NReal beta = p.beta;
  for (const Caso& c : {Caso{0, 0.49, 1}, Caso{0, 0.5, 0}, Caso{1, beta - 1e-12, 0}, Caso{1, beta, 1},
                        Caso{1, 1.1, 1}, Caso{0, 1.1, 0}}) {
    SCOPED_TRACE(std::to_string(c.estado) + " " + std::to_string(c.r));
    s.sortear(false);
    p.NMaqsDisponibles = c.estado;
    p.r = c.r;
    p.PrepararPaso_ps();
    EXPECT_EQ(p.estadoSiguiente, c.siguiente);
  }
  // Without draws r = 1.1, so no transition; with draws it comes from the plant's stream.
  p.SortearDisponibilidad(false);
  EXPECT_EQ(p.r, 1.1);
  p.SortearDisponibilidad(true);
  EXPECT_LT(p.r, 1.0);
  p.NMaqsDisponibles = 2;
  EXPECT_THROW(p.PrepararPaso_ps(), std::runtime_error);
}

TEST(TGTer_Basico_TRep, DespachoEnCadaEstado) {
  for (NInt estado : {0, 1}) {
    SCOPED_TRACE(estado);
    Sistema s({2, 3}, {60, 150});
    s.g->estado = CES_SIMULANDO;
    s.preparar(planta(0.9, 48, true));
    TGTer_Basico_TRep& p = tr(s);
    s.sortear(true);
    p.NMaqsDisponibles = estado;
    ASSERT_GE(s.despachar(), 0);
    // The columns and the cap row are in the problem whatever the state.
    EXPECT_EQ(s.columnas, 2);
    EXPECT_EQ(s.filas, 1);
    if (estado == 0) {
      for (NReal v : p.cv_Spot) EXPECT_EQ(v, CV_Indisponible());
      EXPECT_EQ(p.cdp, 0.0);
      EXPECT_EQ(p.Ingreso_PorDisponibilidad, 0.0);  // paid only while available
    } else {
      EXPECT_NEAR(p.P[0], 60, 1e-9);
      EXPECT_NEAR(p.P[1], 100, 1e-9);
      EXPECT_EQ(p.NMaqsDespachadas[1], 1);
      EXPECT_NEAR(p.cdp, (60 * 2 + 100 * 3) * 50, 1e-6);
      EXPECT_NEAR(p.Ingreso_PorDisponibilidad, 100 * 2.0 * 5, 1e-9);
    }
  }
}

TEST(TGTer_Basico_TRep, EstadoEnLaTablaYAlInicioDeLaCronica) {
  Sistema s({24}, {50});
  s.g->estado = CES_SIMULANDO;
  s.preparar(planta(0.9, 48));
  TGTer_Basico_TRep& p = tr(s);
  // A chronicle starts with the unit available.
  p.InicioCronica();
  EXPECT_EQ(p.NMaqsDisponibles, 1);
  p.estadoSiguiente = 0;
  p.RestaurarEstado();
  EXPECT_EQ(p.NMaqsDisponibles, 0);
  // With an uncertain start the unit is drawn available with probability disp.
  Sistema t({24}, {50});
  t.preparar(planta(0.5, 48, false, true));
  int disponibles = 0;
  for (int i = 0; i < 400; ++i) {
    tr(t).InicioCronica();
    disponibles += tr(t).NMaqsDisponibles;
  }
  EXPECT_GT(disponibles, 140);
  EXPECT_LT(disponibles, 260);
}

TEST(TGTer_Basico_TRep, FichaQueDivideSeRechazaAlEntrarEnVigor) {
  struct Caso {
    NReal disp, tRep;
    const char* clave;
  };
  for (const Caso& c : {Caso{0.9, 0, "tRepHoras"}, Caso{0, 48, "disp"}}) {
    SCOPED_TRACE(c.clave);
    Sistema s({24}, {50});
    try {
      s.preparar(planta(c.disp, c.tRep));
      FAIL() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("TGTer_Basico_TRep: central \"G4\", ficha del 1899-12-30: ") +
                                           c.clave + " debe ser positivo (vale 0)");
    }
  }
}
