// The console's wait for ENTER: a thread marked as never waiting goes on even when standard input
// is a terminal (a pseudo-terminal stands in for it here).
#include "model/uconsola.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

TEST(Consola, HiloSinEsperaNoEsperaENTERAunteUnaTerminal) {
  const int maestro = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(maestro, 0);
  ASSERT_EQ(grantpt(maestro), 0);
  ASSERT_EQ(unlockpt(maestro), 0);
  const int esclavo = open(ptsname(maestro), O_RDWR | O_NOCTTY);
  ASSERT_GE(esclavo, 0);
  const int stdinPrevio = dup(0);
  ASSERT_EQ(dup2(esclavo, 0), 0);
  ASSERT_TRUE(ConsolaEsInteractiva());

  testing::internal::CaptureStdout();
  auto f = std::async(std::launch::async, [] {
    ConsolaHiloSinEspera();
    ConsolaReportarYEsperar("aviso de un worker");
  });
  const bool volvio = f.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!volvio) {
    // Unblock the waiting reader so that the test ends.
    (void)!write(maestro, "\n", 1);
    f.wait();
  }
  const std::string salida = testing::internal::GetCapturedStdout();
  dup2(stdinPrevio, 0);
  close(stdinPrevio);
  close(esclavo);
  close(maestro);
  EXPECT_TRUE(volvio) << "el hilo esperó ENTER";
  EXPECT_EQ(salida, "aviso de un worker\n");
}
