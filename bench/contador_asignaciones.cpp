#include "bench/contador_asignaciones.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The replacements pair malloc with free; GCC takes them for the built-in new and delete.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
// One counter per thread slot, each on a cache line of its own: a single shared counter made the
// threads of the multi-thread benchmarks wait on each other at every allocation.
constexpr unsigned kRanuras = 64;
struct alignas(64) TContador {
  std::atomic<long> n{0};
};
TContador asignaciones[kRanuras];
std::atomic<unsigned> siguienteRanura{0};
thread_local const unsigned ranura = siguienteRanura.fetch_add(1, std::memory_order_relaxed) % kRanuras;
}  // namespace

long AsignacionesHechas() {
  long total = 0;
  for (const TContador& c : asignaciones) total += c.n.load(std::memory_order_relaxed);
  return total;
}

void* operator new(std::size_t n) {
  asignaciones[ranura].n.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
