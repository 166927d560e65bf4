// Once a run is prepared, drawing a step allocates nothing: the global allocation functions of
// this test program count the calls made while a step of every kind of source is drawn.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/sources/conjunto_fuentes.h"

// The replacements pair malloc with free; GCC takes them for the built-in new and delete.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
std::atomic<bool> contar{false};
std::atomic<long> asignaciones{0};
}  // namespace

void* operator new(std::size_t n) {
  if (contar.load(std::memory_order_relaxed)) asignaciones.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(SinAsignaciones, DrawingAStepOfEverySourceAllocatesNothing) {
  ConjuntoDeFuentes c;
  c.paso(1);  // the first step of the chronicle
  asignaciones = 0;
  contar = true;
  for (int32_t k = 2; k <= 400; ++k) c.paso(k);  // crosses sheet changes and weekly periods
  contar = false;
  EXPECT_EQ(asignaciones.load(), 0);
  // The count does see allocations.
  contar = true;
  ::operator delete(::operator new(16));
  contar = false;
  EXPECT_EQ(asignaciones.load(), 1);
  // The run did draw.
  EXPECT_NE(c.fuentes[1]->bornera[0], 0.0);
  EXPECT_EQ(c.fuentes[0]->bornera[0], 7.0);
}

}  // namespace
