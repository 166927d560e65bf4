// Where readers report the defects they pass over. The console (model/uconsola.h) is one sink; a
// worker copy of a case or the window collects the reports in a list instead, so that no worker
// ever waits on the console.
#pragma once

#include <mutex>
#include <string>
#include <vector>

class TSumideroDiagnosticos {
 public:
  virtual ~TSumideroDiagnosticos() = default;
  virtual void Reportar(const std::string& linea) = 0;
};

// Keeps the reports in order (several readers may share it).
class TSumideroLista : public TSumideroDiagnosticos {
 public:
  void Reportar(const std::string& linea) override;
  std::vector<std::string> Lineas() const;

 private:
  mutable std::mutex m_;
  std::vector<std::string> lineas_;
};
