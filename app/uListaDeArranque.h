// The start list of the program: one entry per unit, in a fixed order, each with a start
// procedure (almost always the registration of the unit's persistent classes in the class
// registry) and a stop procedure. The stop procedures run in the same order as the start ones.
//
// The global start and stop are counted: only the first start walks the list, and only the stop
// that brings the count back to zero walks it again. Only the main thread calls them, before any
// worker thread exists.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

struct TEntradaArranque {
  const char* unidad;
  // Nil while the unit does not exist yet, or when it has nothing to do.
  void (*iniciar)();
  void (*finalizar)();
};

// The 80 entries in start order.
std::span<const TEntradaArranque> ListaDeArranque();

// Walks the entries in table order calling the start (iniciar true) or the stop procedure of each.
// Catches nothing: an exception ends the walk and propagates.
void EjecutarListaDeArranque(bool iniciar, std::span<const TEntradaArranque> lista = ListaDeArranque());

// Global start: counts one more start; the first one runs the list's start procedures.
void IniciarUnidades(std::span<const TEntradaArranque> lista = ListaDeArranque());
// Global stop: counts one start less; when the count reaches zero the stop procedures run.
void FinalizarUnidades(std::span<const TEntradaArranque> lista = ListaDeArranque());
// Starts not yet matched by a stop.
int32_t ContadorDeArranque();

// The program's protected block: the global start, then cuerpo, then the global stop, which runs
// also when the start list or cuerpo raise (the exception then propagates).
void ConUnidadesIniciadas(const std::function<void()>& cuerpo,
                          std::span<const TEntradaArranque> lista = ListaDeArranque());
