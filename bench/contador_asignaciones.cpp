#include "bench/contador_asignaciones.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The replacements pair malloc with free; GCC takes them for the built-in new and delete.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
std::atomic<long> asignaciones{0};
}  // namespace

long AsignacionesHechas() { return asignaciones.load(std::memory_order_relaxed); }

void* operator new(std::size_t n) {
  asignaciones.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
