/*
 * Guards a report list with a mutex; Lineas hands out a copy.
 */
#include "model/udiagnosticos.h"

void TSumideroLista::Reportar(const std::string& linea) {
  std::lock_guard<std::mutex> g(m_);
  lineas_.push_back(linea);
}

std::vector<std::string> TSumideroLista::Lineas() const {
  std::lock_guard<std::mutex> g(m_);
  return lineas_;
}
