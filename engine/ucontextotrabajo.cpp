/*
 * Counts finished chronicles under a mutex and reports the progress after each, with a time left
 * taken from the mean duration so far.
 */
#include "engine/ucontextotrabajo.h"

#include "engine/ucontextocorrida.h"

// A negative total counts as 0.
TAvanceSimulacion::TAvanceSimulacion(const TContextoCorrida& contexto, int32_t total)
    : contexto_(contexto), total_(total < 0 ? 0 : total), inicio_(std::chrono::steady_clock::now()) {}

void TAvanceSimulacion::Empezar() {
  std::lock_guard<std::mutex> lk(m_);
  terminadas_ = 0;
  inicio_ = std::chrono::steady_clock::now();
  TProgresoCorrida p;
  p.tipo = TProgresoCorrida::Tipo::simulacion;
  p.total = total_;
  contexto_.ProgresoAlReceptor(p);
}

void TAvanceSimulacion::CronicaTerminada() {
  // Counted and reported under one lock: the receiver sees the counts in order, one call at a time.
  std::lock_guard<std::mutex> lk(m_);
  // Capped at the total, so extra calls never report more done than there is.
  if (terminadas_ < total_) ++terminadas_;
  TProgresoCorrida p;
  p.tipo = TProgresoCorrida::Tipo::simulacion;
  p.hechos = terminadas_;
  p.total = total_;
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio_).count();
  // With 3 of 12 finished in 30 s, 30 / 3 * 9 gives 90 s left.
  p.segundosRestantes = terminadas_ > 0 ? s / terminadas_ * (total_ - terminadas_) : -1.0;
  contexto_.ProgresoAlReceptor(p);
}

int32_t TAvanceSimulacion::Terminadas() const {
  std::lock_guard<std::mutex> lk(m_);
  return terminadas_;
}
