#include "engine/ucontextotrabajo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "engine/ucontextocorrida.h"

// The simulation's progress counts the chronicles finished and estimates the time left from the
// rate so far times the chronicles that are still to run: nothing left at the last one, and never
// more than the elapsed time's share of what is left.
TEST(AvanceSimulacion, TiempoRestanteDeLoQueFalta) {
  TContextoCorrida contexto;
  std::vector<TProgresoCorrida> vistos;
  contexto.progreso = [&](const TProgresoCorrida& p) { vistos.push_back(p); };
  constexpr int32_t kTotal = 4;
  TAvanceSimulacion avance(contexto, kTotal);
  const auto antes = std::chrono::steady_clock::now();
  avance.Empezar();
  std::vector<double> transcurrido;
  for (int32_t k = 1; k <= kTotal; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    avance.CronicaTerminada();
    transcurrido.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - antes).count());
  }
  ASSERT_EQ(vistos.size(), static_cast<size_t>(kTotal + 1));
  EXPECT_EQ(vistos[0].hechos, 0);
  EXPECT_LT(vistos[0].segundosRestantes, 0.0);  // nothing finished: not known yet
  for (int32_t k = 1; k <= kTotal; ++k) {
    const TProgresoCorrida& p = vistos[static_cast<size_t>(k)];
    EXPECT_EQ(p.hechos, k);
    EXPECT_EQ(p.total, kTotal);
    EXPECT_GE(p.segundosRestantes, 0.0);
    // The run's own clock read inside the outer one: its rate per chronicle times those left.
    EXPECT_LE(p.segundosRestantes, transcurrido[static_cast<size_t>(k - 1)] / k * (kTotal - k)) << k;
  }
  EXPECT_EQ(vistos.back().segundosRestantes, 0.0);
  // More reports than chronicles never count past the total.
  avance.CronicaTerminada();
  EXPECT_EQ(avance.Terminadas(), kTotal);
  EXPECT_EQ(vistos.back().hechos, kTotal);
}
