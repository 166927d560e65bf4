// The on/off plant with minimum up and down times: the counter's folding and decision steps, the
// transitions with their costs on the mixed-integer solver, the switch priced with the future-cost
// table, and the refusals.
#include "thermal/ugter_onoffporpaso_conrestricciones.h"

#include <gtest/gtest.h>

#include <sstream>

#include "state/uEstados.h"
#include "termicas_prueba.h"

using namespace termicas_prueba;

namespace {

// Settings of the data sheet that the cases vary. With the default minimums of 3 steps on and 2
// off, the folded counter has 3 + 2 = 5 points.
struct Hoja {
  NInt mOn = 3, mOff = 2;
  bool cicloOn = false, cicloOff = false;
  bool tope = false;
  NReal Emax = 0;
};

std::unique_ptr<TFichaGTer_OnOffPorPaso_ConRestricciones> ficha(const Hoja& h, NReal fecha = 0) {
  // PMin 40, PMax 100, c0 = 40 x 30 = 1200 USD/h, cv 50; start 1000, stop 400, 10 per step on, 5 off.
  return std::make_unique<TFichaGTer_OnOffPorPaso_ConRestricciones>(
      0, std::make_unique<TFecha>(fecha), nullptr, 40, 100, 30, 50, nullptr, "", 0.9, 100, h.tope, h.Emax, h.mOn,
      h.mOff, h.cicloOn, h.cicloOff, 1000, 400, 10, 5);
}

// Builds plant G5 with a single sheet and `x0` as its starting counter. A sheet that breaks the
// limits on minimum times already throws here, before any `Sistema` exists.
std::unique_ptr<TGTer_OnOffPorPaso_ConRestricciones> planta(int n, const Hoja& h, NInt x0 = 0) {
  return std::make_unique<TGTer_OnOffPorPaso_ConRestricciones>(0, "G5", nullptr, nullptr, unidades(n),
                                                               fichas(ficha(h)), nullptr, x0);
}

// The cast is unchecked, so it is valid only once `preparar` has received a plant built by
// `planta`.
TGTer_OnOffPorPaso_ConRestricciones& oo(Sistema& s) { return static_cast<TGTer_OnOffPorPaso_ConRestricciones&>(*s.planta); }

}  // namespace

// A positive counter is the number of steps on; zero and below count steps off, 0 being the first.
// Unfolded, the point is x + 1 held within 0..4, so x = 7 gives 4. With a cycle the count wraps:
// on with a minimum of 3, x = 4 returns to point 2 like x = 1, and x = 6 reaches 4 again. A switch
// is open only at the end points 0 and 4.
TEST(TGTer_OnOffPorPaso_ConRestricciones, IndiceYPasoDeDecisionPorTabla) {
  struct Caso {
    int32_t x;
    bool cicloOn, cicloOff;
    int32_t indice;
    bool decision;
  };
  // minimoNPasosOn = 3, minimoNPasosOff = 2: points 0 (off 2 steps or more) .. 4 (on 3 or more).
  const std::vector<Caso> casos = {
      {-1, false, false, 0, true},  {0, false, false, 1, false}, {-5, false, false, 0, true},
      {1, false, false, 2, false},  {2, false, false, 3, false}, {3, false, false, 4, true},
      {7, false, false, 4, true},   {4, true, false, 2, false},  {6, true, false, 4, true},
      {7, true, false, 2, false},   {-2, false, true, 1, false}, {-3, false, true, 0, true},
      {-4, false, true, 1, false},  {-5, false, true, 0, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(testing::Message() << "x= " << c.x << " ciclos " << c.cicloOn << c.cicloOff);
    const TReglasOnOff r{3, 2, c.cicloOn, c.cicloOff};
    EXPECT_EQ(IndiceOnOff(c.x, r), c.indice);
    EXPECT_EQ(PasoDeDecisionOnOff(c.x, r), c.decision);
  }
}

// Blocks of 2 h and 3 h (H = 5).
TEST(TGTer_OnOffPorPaso_ConRestricciones, TransicionesPorTabla) {
  // The column count shows which problem was built: one power per block plus the on/off integer in
  // a decision step (3), the powers alone when the machine must stay on (2), and nothing when it
  // must stay off or is unavailable (0).
  struct Caso {
    const char* nombre;
    NInt x;
    Hoja h;
    NReal cvRespaldo;
    TDAofNReal D;
    int sorteadas;
    int columnas, enteras;
    NInt despachadas, xSiguiente, cambio;
    NReal costoAPP, costoVariable;
  };
  Hoja ciclo;
  ciclo.cicloOn = true;
  Hoja tope;
  tope.tope = true;
  // 40 MW over 5 h already needs 200 MWh, so a cap of 150 leaves off as the only feasible choice
  // even against a backup at 1000. The integer column is still present.
  tope.Emax = 150;  // below PMin x H = 200
  // 6000 for the minimum plus 50 MWh above it at 50, which is 8500. Serving the same 250 MWh from
  // a backup at 10 costs 2500, hence the stop in the cheap-backup cases.
  const NReal marcha = 1200 * 5 + (10 * 2 + 10 * 3) * 50;  // 50 MW in both blocks
  const std::vector<Caso> casos = {
      {"sigue encendida", 3, {}, 1000, {50, 50}, 1, 3, 1, 1, 4, 0, 10, marcha},
      {"parada al cumplir el minimo", 3, {}, 10, {50, 50}, 1, 3, 1, 0, 0, -1, 405, 0},
      // Before its minimum time the machine runs at its minimum however cheap the backup.
      {"encendida sin decision", 1, {}, 10, {50, 50}, 1, 2, 0, 1, 2, 0, 10, 1200 * 5},
      {"ciclo: fuera del fin de ciclo", 4, ciclo, 10, {50, 50}, 1, 2, 0, 1, 5, 0, 10, 1200 * 5},
      {"ciclo: fin de ciclo", 6, ciclo, 10, {50, 50}, 1, 3, 1, 0, 0, -1, 405, 0},
      {"apagada sin derecho a arrancar", 0, {}, 1000, {50, 50}, 1, 0, 0, 0, -1, 0, 5, 0},
      {"arranque", -1, {}, 1000, {50, 50}, 1, 3, 1, 1, 1, 1, 1010, marcha},
      {"sigue apagada", -1, {}, 10, {50, 50}, 1, 3, 1, 0, -2, 0, 5, 0},
      {"tope bajo el minimo la mantiene apagada", -4, tope, 1000, {50, 50}, 1, 3, 1, 0, -5, 0, 5, 0},
      // A running machine that draws no availability is stopped.
      {"sin disponibilidad", 2, {}, 1000, {50, 50}, 0, 0, 0, 0, 0, -1, 405, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Sistema s({2, 3}, c.D, c.cvRespaldo);
    s.g->estado = CES_SIMULANDO;
    s.preparar(planta(1, c.h));
    auto& p = oo(s);
    s.sortear(false);
    // Availability and counter are overwritten between the draw and the dispatch, so each case
    // fixes its own starting point.
    p.NMaqsSorteadas = c.sorteadas;
    p.xOnOff = c.x;
    ASSERT_GE(s.despachar(), 0);
    EXPECT_EQ(s.columnas, c.columnas);
    EXPECT_EQ(s.enteras, c.enteras);
    EXPECT_EQ(p.NMaqsDespachadas_EstePaso, c.despachadas);
    EXPECT_EQ(p.xOnOff_Siguiente, c.xSiguiente);
    EXPECT_EQ(p.cambio, c.cambio);
    // The step cost joins the switch and the state reached: a start pays 1000 + 10 = 1010, a stop
    // 400 + 5 = 405, and staying put only 10 or 5.
    EXPECT_NEAR(p.CostoAPP, c.costoAPP, 1e-9);
    EXPECT_NEAR(p.CostoVariable, c.costoVariable, 1e-6);
    EXPECT_NEAR(p.cdp, c.costoAPP + c.costoVariable, 1e-6);
    p.CalcularPMediaDespachada();
    if (c.despachadas == 0) {
      EXPECT_EQ(p.PMediaDespachada, 0.0);
      for (NReal v : p.P) EXPECT_EQ(v, 0.0);
    }
    if (c.columnas == 0) {
      for (NReal v : p.cv_Spot) EXPECT_EQ(v, CV_Indisponible());
    }
    // The dispatch leaves its result in `xOnOff_Siguiente`; this call makes it the current counter
    // and turns the units dispatched into those of the previous step.
    p.RestaurarEstado();
    EXPECT_EQ(p.xOnOff, c.xSiguiente);
    EXPECT_EQ(p.NMaqsDespachadas_PasoAnterior, c.despachadas);
  }
}

// The capacity's rent with the machine at its limit and a backup at 1000: the limit row's multiplier
// in a decision step, the column's reduced cost otherwise; both 1000 - 50.
TEST(TGTer_OnOffPorPaso_ConRestricciones, LambdaPDeLaFilaODeLaCota) {
  // Counter 3 is a decision step, 1 is still inside the minimum time on. The load of 150 MW
  // exceeds the 100 MW limit, so the backup sets the price in both.
  for (NInt x : {3, 1}) {
    SCOPED_TRACE(x);
    Sistema s({2, 3}, {150, 150});
    s.g->estado = CES_SIMULANDO;
    s.preparar(planta(1, {}));
    s.sortear(false);
    oo(s).xOnOff = x;
    ASSERT_GE(s.despachar(), 0);
    for (size_t k = 0; k < 2; ++k) {
      EXPECT_NEAR(oo(s).Lambda_P[k], 950.0, 1e-6);
      EXPECT_NEAR(oo(s).cv_Spot[k], 50.0, 1e-6);
    }
  }
}

// The switch is priced with the table at the next step: e = fActPaso x (CF where a switch leads -
// CF where staying leads). Without a cycle staying keeps the point; with one it folds back.
TEST(TGTer_OnOffPorPaso_ConRestricciones, ElCambioSePrecioConLaTabla) {
  // Starting leads to x = 1, point 2, and stopping to x = 0, point 1. Worked out, e is 150, -450
  // and 100; in the last case staying off goes from x = -1 to -2, which the cycle folds to point 1
  // instead of 0.
  struct Caso {
    const char* nombre;
    Hoja h;
    NInt punto;
    NReal e;
  };
  Hoja cicloOff;
  cicloOff.cicloOff = true;
  // All five values differ, so reading a wrong point changes e.
  const TDAofNReal cf{1000, 1100, 1300, 1600, 2000};  // points 0..4 at the next step
  const std::vector<Caso> casos = {
      {"arranque", {}, 0, 0.5 * (1300 - 1000)},
      {"parada", {}, 4, 0.5 * (1100 - 2000)},
      {"arranque con ciclo", cicloOff, 0, 0.5 * (1300 - 1100)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Sistema s({2, 3}, {50, 50});
    s.g->estado = CES_OPTIMIZANDO;
    s.preparar(planta(1, c.h));
    auto& p = oo(s);
    int32_t ixr = 0, ixd = 0, a1 = 0, a2 = 0;
    p.DimensionarEstado(ixr, ixd, a1, a2);
    auto tabla = std::make_shared<TAdminEstados>(0, 1, 3);
    p.DeclararVariablesDeEstado(*tabla);
    ASSERT_EQ(tabla->defsDiscretas[0]->NPuntos, 5);
    EXPECT_EQ(tabla->defsDiscretas[0]->nombre, "G5_xOnOff");
    tabla->ClearElEspacioTiempo(*s.g->fechaIniOpt, *s.g->fechaFinOpt, s.g->HorasDelPaso, nullptr, false);
    // Only time index 2 is filled, the one after `kPasoOpt` = 1, because the switch is priced at
    // the next step.
    for (size_t k = 0; k < cf.size(); ++k) (*tabla->constelacion->CF)[2][k] = cf[k];
    s.g->CF = tabla;
    s.g->kPasoOpt = 1;
    s.g->fActPaso = 0.5;
    tabla->xd[0] = c.punto;
    p.LeerEstadoDesdeCF();
    // Reading the table inverts the folding: point 0 gives x = -1 and point 4 gives x = 3.
    EXPECT_EQ(p.xOnOff, c.punto - 1);
    p.EscribirEstadoEnCF(false);
    EXPECT_EQ(tabla->xd[0], c.punto);
    s.sortear(false);
    // The problem is only loaded, not solved, so the coefficients can be read as the plant wrote
    // them.
    s.cargar();
    EXPECT_NEAR(p.e, c.e, 1e-9);
    // The on/off column follows the two block powers.
    const int32_t jA = p.ivar + 2;
    if (p.xOnOff <= 0) {
      // Costs enter the objective row negated. The constant holds the cost of staying off, 5, and
      // the column the difference for starting: 6000 + 1000 + 10 - 5 + 150 = 7155 in the first
      // case.
      EXPECT_NEAR(s.spx->leerElemento(s.spx->nf, jA), -(1200 * 5 + 1000 + 10 - 5 + c.e), 1e-9);
      EXPECT_NEAR(s.spx->leerElemento(s.spx->nf, s.spx->nc), -5, 1e-9);
    } else {
      // Here the constant holds the cost of stopping, e included, and the column takes it back
      // when the machine stays on. Their sum at A = 1 is -(6000 + 10), with e cancelled.
      EXPECT_NEAR(s.spx->leerElemento(s.spx->nf, jA), -(1200 * 5) + 400 + 5 - 10 + c.e, 1e-9);
      EXPECT_NEAR(s.spx->leerElemento(s.spx->nf, s.spx->nc), -(400 + 5 + c.e), 1e-9);
    }
  }
}

TEST(TGTer_OnOffPorPaso_ConRestricciones, Rechazos) {
  // Returns the text of the error, or "sin error" when nothing was thrown, so a missing refusal
  // fails the comparison.
  auto mensaje = [](auto&& f) -> std::string {
    try {
      f();
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "sin error";
  };
  Hoja cero;
  cero.mOn = 0;
  EXPECT_EQ(mensaje([&] { planta(1, cero); }),
            "TGTer_OnOffPorPaso_ConRestricciones: central \"G5\", ficha del 1899-12-30: minimoNPasosOn debe ser al "
            "menos 1 (vale 0)");
  Hoja otra;
  // The sheets must agree because the minimums fix the number of points: 3 + 4 would give 7
  // instead of 5.
  otra.mOff = 4;
  EXPECT_EQ(mensaje([&] {
              auto l = fichas(ficha({}));
              l->Add(ficha(otra, EncodeDate(2030, 2, 1)));
              TGTer_OnOffPorPaso_ConRestricciones p(0, "G5", nullptr, nullptr, unidades(1), std::move(l), nullptr, 0);
            }),
            "TGTer_OnOffPorPaso_ConRestricciones: central \"G5\", ficha del 2030-02-01: minimoNPasosOff (4) difiere "
            "del de las otras fichas (2)");
  EXPECT_EQ(mensaje([&] {
              Sistema s({2, 3}, {50, 50});
              s.g->estado = CES_SIMULANDO;
              s.preparar(planta(2, {}, 3));
              s.sortear(false);
              oo(s).xOnOff = 3;
              s.despachar();
            }),
            "Por ahora TGer_onoffPorPasoConRestricciones soporta solamente centrales de una sóla máquina");
  // An empty list is not the same as a null pointer: the forcing is active but carries no power.
  const TDAofNReal vacia;
  EXPECT_EQ(mensaje([&] {
              Sistema s({2, 3}, {50, 50});
              s.preparar(planta(1, {}), &vacia);
            }),
            "TGTer_OnOffPorPaso_ConRestricciones: central \"G5\": la ficha de forzamiento activa no tiene potencia P");
}

TEST(TGTer_OnOffPorPaso_ConRestricciones, ForzadaYTextos) {
  // A single forced power serves both blocks. At a backup price of 10 the machine would otherwise
  // stop, as in the transitions table.
  const TDAofNReal f70{70};
  Sistema s({2, 3}, {70, 70}, 10);
  s.g->estado = CES_SIMULANDO;
  s.preparar(planta(1, {}), &f70);
  s.sortear(false);
  oo(s).xOnOff = 3;  // may stop, but the forcing keeps it on at 70 MW
  ASSERT_GE(s.despachar(), 0);
  EXPECT_EQ(oo(s).NMaqsDespachadas_EstePaso, 1);
  EXPECT_NEAR(oo(s).P[0], 70, 1e-7);
  EXPECT_NEAR(oo(s).P[1], 70, 1e-7);
  std::string n;
  ASSERT_TRUE(oo(s).NombreColumnaLP(oo(s).ivar + 2, n));
  EXPECT_EQ(n, "G5_A[MW]");
  ASSERT_TRUE(oo(s).NombreFilaLP(oo(s).ires + 1, n));
  EXPECT_EQ(n, "G5_res-A2");
  EXPECT_EQ(oo(s).pa->InfoAd(),
            "PMín= 40 MW, PMáx= 100 MW, cv_min= 30 USD/MWh, cv= 50 USD/MWh, fDisp= 0.9 p.u., tRep= 100h, "
            "mínNPasosOn= 3, mínNPasosOff= 2");
  std::ostringstream d;
  // The dump still shows 3, since the counter moves only in `RestaurarEstado`, which is not called
  // here.
  oo(s).DumpEstado(d);
  EXPECT_EQ(d.str(), "G5.xOnOff = 3\n");
}

// Versions 42 and 43 name the two cycle flags differently, and both spellings must reach the same
// fields.
TEST(TGTer_OnOffPorPaso_ConRestricciones, ArchivosAntiguos) {
  ugter_onoffporpaso_conrestricciones_Inicializar();
  for (const auto& [v, cuerpo] : std::vector<std::pair<int, std::string>>{
           {42, "minimoNPasosOn= 3;\ndecisionPasosOnPorCiclo= 1;\ndecisionPasosOffPorCiclo= 1;\n"},
           {43, "minimoNPasosOn= 3;\ndecisionOnOff_PorCiclo= 1;\ndecisionOffOn_PorCiclo= 1;\n"}}) {
    SCOPED_TRACE(v);
    auto f = leerComoDeTexto<TFichaGTer_OnOffPorPaso_ConRestricciones>(v, "TFichaGTer_OnOffPorPaso_ConRestricciones",
                                                                        cuerpo);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->minimoNPasosOn, 3);
    EXPECT_TRUE(f->decisionOnOff_PorCiclo);
    EXPECT_TRUE(f->decisionOffOn_PorCiclo);
  }
}
