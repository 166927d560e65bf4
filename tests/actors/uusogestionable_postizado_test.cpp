// The managed load: the energy it takes from its demand, its placement among the blocks on a
// real solver, the block arrays of short sheets, and a load without its demand.
#include "actors/uusogestionable_postizado.h"

#include <gtest/gtest.h>

#include "tests/actors/red_prueba.h"
#include "tests/mensaje_de.h"

using namespace red_prueba;

namespace {

class UsoGestionable : public ::testing::Test {
 protected:
  void SetUp() override {
    registrarClasesActoresPrueba();
    uusogestionable_postizado_Inicializar();
  }
};

// A demand of fixed block powers.
class TDemandaFija : public TDemanda {
 public:
  TDAofNReal fija;
  using TDemanda::TDemanda;
  void PrepararPaso_ps() override { PD = fija; }
};

TEST_F(UsoGestionable, MueveLaEnergiaAlPosteMasBarato) {
  // Blocks of 5 h and 19 h; demand 100 and 80 MW; 10 % manageable; energy at 10 USD/MWh in both.
  // The energy goes whole to the block of the higher utility.
  struct Caso {
    TDAofNReal uvpp;
    NReal pdpp0, pdpp1, utilidad;
  };
  for (const Caso& k : {Caso{{40, 0}, 202 / 5.0, 0, 202 * 40}, Caso{{0, 3}, 0, 202 / 19.0, 202 * 3}}) {
    TEscenaRed e({5, 19});
    TDemandaFija d(0, "D", nullptr, nullptr, nullptr, &e.n1, {}, {});
    d.fija = {100, 80};
    TUsoGestionable_postizado u(0, "U", nullptr, nullptr, nullptr, &e.n1, &d, nullptr);
    auto* f = new TFichaUsoGestionable_postizado(0, std::make_unique<TFecha>(), nullptr, {0.1}, k.uvpp);
    u.lpd->Add(std::unique_ptr<TCosa>(f));
    TActorPrueba gen("G", &e.n1, 10.0, 1000);
    for (TActor* a : std::initializer_list<TActor*>{&d, &u, &gen}) e.preparar(*a);
    u.pa = f;
    EXPECT_EQ(f->fdpp, (TDAofNReal{0.1, 0.1}));
    d.PrepararPaso_ps();
    u.PrepararPaso_ps();
    EXPECT_EQ(u.pgpp, (TDAofNReal{10, 8}));
    EXPECT_DOUBLE_EQ(u.EnergiaGestionableDelPaso, 202);
    ASSERT_EQ(e.despachar({&d, &gen, &u}), 0);
    EXPECT_NEAR(u.pdpp[0], k.pdpp0, 1e-9);
    EXPECT_NEAR(u.pdpp[1], k.pdpp1, 1e-9);
    EXPECT_NEAR(u.pdpp[0] * 5 + u.pdpp[1] * 19, 202, 1e-9);
    for (size_t j = 0; j < 2; ++j) EXPECT_NEAR(u.P[j], u.pgpp[j] - u.pdpp[j], 1e-12);
    EXPECT_NEAR(u.UtilidadDirectaDelpaso, k.utilidad, 1e-6);
    EXPECT_EQ(u.cdp, 0.0);
    std::string s;
    EXPECT_TRUE(u.NombreFilaLP(u.ires, s));
    EXPECT_EQ(s, "sum( pdpp[iposte]* dupos[iposte] ; iposte ) = EnergiaGestionableDelPaso ");
  }
}

TEST_F(UsoGestionable, SinDemandaSeRechazaAlCargar) {
  TCatalogoReferencias cat;
  auto texto = [](const std::string& demanda) {
    return "VERSION=170\n_= <+TUsoGestionable_postizado>\nnombre= Flexible;\nDemanda= " + demanda +
           ";\n<-TUsoGestionable_postizado>;\n";
  };
  const std::string m = mensajeDe([&] { leerCosa(texto("<?.?>"), &cat); });
  EXPECT_NE(m.find("\"Flexible\" no tiene Demanda"), std::string::npos) << m;
  auto ok = leerComo<TUsoGestionable_postizado>(texto("<TDemanda01.D>"), &cat);
  ASSERT_TRUE(ok);
  EXPECT_EQ(cat.NPendientes(), 1);
}

}  // namespace
