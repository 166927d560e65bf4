// The fuel-fed plants' flow limit, machine count and refused data.
#include <gtest/gtest.h>

#include "thermal/ugsimple_bicombustible.h"
#include "thermal/ugsimple_monocombustible.h"

TEST(PlantasACombustible, LimiteDeCaudalDeUnaMaquinaYDatosRechazados) {
  TFichaGSimple_MonoCombustible f(0, std::make_unique<TFecha>(0.0), 100, 1, 0, 0, 0, 50, 0.4);
  // ren 0.4 and 36e6 J/m3: k = 14.4 MW per m3/s; a QMax_A above PMax / k gives PMax / k.
  EXPECT_NEAR(QMaxDeMaquina(50, 100, 0.4, 36e6, "X", "ren_A", "C", f), 100 / 14.4, 1e-12);
  EXPECT_DOUBLE_EQ(QMaxDeMaquina(5, 100, 0.4, 36e6, "X", "ren_A", "C", f), 5);
  EXPECT_DOUBLE_EQ(QMaxDeMaquina(5, 0, 0.4, 36e6, "X", "ren_A", "C", f), 0);
  for (auto [ren, e] : {std::pair{0.0, 36e6}, std::pair{-0.1, 36e6}, std::pair{0.4, 0.0}}) {
    try {
      QMaxDeMaquina(5, 100, ren, e, "TGSimple_MonoCombustible", "ren_A", "C", f);
      ADD_FAILURE() << ren << " " << e;
    } catch (const std::runtime_error& x) {
      EXPECT_NE(std::string(x.what()).find("TGSimple_MonoCombustible: central \"C\", ficha del 1899-12-30: "),
                std::string::npos);
    }
  }
  // 0.001 MW or less counts no machine; 150 MW with PMax 100 counts 2.
  TDAofNReal P{0.001, 150, 100.0005};
  TDAofNInt n(3, -1);
  NInt mayor = 0;
  const NReal E = ContarMaquinasDespachadas(P, {1, 2, 3}, 100, n, mayor);
  EXPECT_EQ(n, (TDAofNInt{0, 2, 1}));
  EXPECT_EQ(mayor, 2);
  EXPECT_NEAR(E, 300 + 300.0015, 1e-9);
}
