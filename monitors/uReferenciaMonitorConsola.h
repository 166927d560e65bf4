// The console monitor: "name = value" on the run's lines each time it runs.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "monitors/uReferenciaMonitor.h"

// Pairs a monitor that prints one variable with the reference that is stored in the case and
// creates it; the reference resolves the variable, and the monitor then reads it at each call.
class TMonConsola : public TMonitores {
 public:
  // Not owned; it must outlive the monitor.
  TVarDef* var;
  std::function<void(const std::string&)> linea;
  TMonConsola(TVarDef* var_, std::function<void(const std::string&)> linea_) : var(var_), linea(std::move(linea_)) {}
  std::unique_ptr<TProcWrapper> resolverRefProc(int32_t idProc) override;
  std::string NombreClase() const override { return "TMonConsola"; }
  void Escribir();
};

class TReferenciaMonConsola : public TReferenciaMonUniVar {
 public:
  using TReferenciaMonUniVar::TReferenciaMonUniVar;
  static void Rec(Schema<TReferenciaMonConsola> s) { TReferenciaMonUniVar::Rec(s); }
  std::string DescClase() const override { return "Monitor de Consola"; }
  void CrearMonitor(const TCosasMonitoreables& cosas) override;
  // Must match the numbers accepted by TMonConsola::resolverRefProc.
  int32_t NProcedimientos() const override { return 1; }
};

void uReferenciaMonitorConsola_Inicializar();
