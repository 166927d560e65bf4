// The plant whose unit power and cost come from source terminals block by block.
#include "thermal/ugter_basico_PyCVariable.h"

#include <gtest/gtest.h>

#include "sources/uFuentesAleatorias.h"
#include "termicas_prueba.h"

using namespace termicas_prueba;

namespace {

// A source publishing fixed values on its terminals "p1", "p2", "c1", "c2".
class TFuenteFija : public TFuenteAleatoria {
 public:
  TDAofNReal valores;
  explicit TFuenteFija(TDAofNReal v) : TFuenteAleatoria(0, "Fija", 0, true), valores(std::move(v)) {
    *NombresDeBornes_Publicados = TDAofString{"p1", "p2", "c1", "c2"};
  }
  void SortearBornera(TDAofNReal& b) override { b = valores; }
  void ValorEsperadoBornera(TDAofNReal& b) override { b = valores; }
};

std::unique_ptr<TListaDeCosas> lista(TFuenteAleatoria* f, std::initializer_list<const char*> bornes) {
  auto l = std::make_unique<TListaDeCosas>(0, "bornes");
  for (const char* b : bornes) l->Add(std::make_unique<TFuenteAleatoria_Borne>(0, f, b));
  return l;
}

std::unique_ptr<TGTer_Basico_PyCVariable> planta(TFuenteAleatoria* f, int n, NReal disp,
                                                 std::initializer_list<const char*> potencias = {"p1", "p2"}) {
  auto h = std::make_unique<TFichaGTer_Basico_PyCVariable>(0, fecha0(), nullptr, lista(f, potencias),
                                                           lista(f, {"c1", "c2"}), nullptr, "", disp, false, 0, 0,
                                                           1.0, 0.0);
  return std::make_unique<TGTer_Basico_PyCVariable>(0, "G5", nullptr, nullptr, unidades(n), fichas(std::move(h)),
                                                    nullptr, false, 0.0, false, false);
}

}  // namespace

// Blocks of 2 h and 3 h; the source gives the power of one unit and the cost of each block.
TEST(TGTer_Basico_PyCVariable, EjemplosDelDespachoPorTabla) {
  struct Caso {
    const char* nombre;
    TDAofNReal bornera;  // p1, p2, c1, c2
    int n;
    NReal disp;
    TDAofNReal D;
    NInt disponibles;
    TDAofNReal PMax, P;
    TDAofNInt maqs;
  };
  const std::vector<Caso> casos = {
      // Without draws u = 2 x 0.5 = 1: the block's power is the source's value.
      {"valor esperado", {80, 60, 40, 45}, 2, 0.5, {50, 70}, 2, {80, 60}, {50, 60}, {1, 1}},
      {"tres unidades", {80, 60, 40, 45}, 3, 1.0, {170, 70}, 3, {240, 180}, {170, 70}, {3, 2}},
      // A block without power: its column is bounded at 0, no machine, no cost.
      {"poste sin potencia", {80, 0, 40, 45}, 1, 1.0, {50, 70}, 1, {80, 0}, {50, 0}, {1, 0}},
      // 1e-6 MW is no machine; 2e-6 MW is one.
      {"umbral", {80, 60, 40, 45}, 1, 1.0, {1e-6, 2e-6}, 1, {80, 60}, {1e-6, 2e-6}, {0, 1}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TFuenteFija fuente(c.bornera);
    Sistema s({2, 3}, c.D);
    fuente.PrepararMemoria(nullptr, s.g.get());
    fuente.SortearPaso(true);
    s.preparar(planta(&fuente, c.n, c.disp));
    s.sortear(false);
    ASSERT_GE(s.despachar(), 0);
    auto& p = static_cast<TGTer_Basico_PyCVariable&>(*s.planta);
    EXPECT_EQ(p.NMaqsDisponibles, c.disponibles);
    EXPECT_EQ(s.columnas, 2);
    EXPECT_EQ(s.enteras, 0);
    NReal cdp = 0, ingreso = 0;
    for (size_t k = 0; k < 2; ++k) {
      EXPECT_DOUBLE_EQ(p.PMax[k], c.PMax[k]);
      EXPECT_NEAR(p.P[k], c.P[k], 1e-9);
      EXPECT_EQ(p.NMaqsDespachadas[k], c.maqs[k]) << k;
      EXPECT_NEAR(p.cv_Spot[k], s.nodo.cmg[k] - p.Lambda_P[k], 1e-9);
      if (c.maqs[k] > 0) cdp += c.P[k] * s.g->durpos[k] * c.bornera[2 + k];
      else EXPECT_EQ(p.Costo[k], 0.0);
      ingreso += c.PMax[k] * s.g->durpos[k];
    }
    EXPECT_NEAR(p.cdp, cdp, 1e-9);
    EXPECT_NEAR(p.Ingreso_PorDisponibilidad, ingreso, 1e-9);
  }
}

TEST(TGTer_Basico_PyCVariable, BorneInexistenteYListaCorta) {
  TFuenteFija fuente({80, 60, 40, 45});
  {
    Sistema s({2, 3}, {10, 10});
    fuente.PrepararMemoria(nullptr, s.g.get());
    fuente.SortearPaso(true);
    s.preparar(planta(&fuente, 1, 1.0, {"p1", "gasoil"}));
    s.sortear(false);
    try {
      s.planta->PrepararPaso_ps();
      FAIL() << "no error";
    } catch (const EBorneSinDefinir& e) {
      EXPECT_EQ(std::string(e.what()), "Error en referencia a fuente: \"Fija\", por \"G5\" el BORNE: \"gasoil\" NO Existe!");
    }
  }
  Sistema t({2, 3}, {10, 10});
  EXPECT_THROW(t.preparar(planta(&fuente, 1, 1.0, {"p1"})), std::runtime_error);
}
