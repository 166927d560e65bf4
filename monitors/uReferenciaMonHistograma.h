// The histogram monitor: counts in which interval of a list of limits a variable falls; its
// reference publishes the counts ("Histograma" and Histograma[1..n]) for other monitors.
#pragma once

#include <memory>
#include <string>

#include "monitors/uReferenciaMonitor.h"

class TMonHistograma : public TMonitores {
 public:
  TVarDef* var;
  TDAofNReal limites;  // the intervals' upper limits, then 1.7E308
  TDAofNInt conteos;
  TMonHistograma(TVarDef* var_, const TDAofNReal& intervalos);
  std::unique_ptr<TProcWrapper> resolverRefProc(int32_t idProc) override;
  std::string NombreClase() const override { return "TMonHistograma"; }
  void Contar();
};

class TReferenciaMonHistograma : public TReferenciaMonUniVar {
 public:
  TDAofNReal intervalos;

  using TReferenciaMonUniVar::TReferenciaMonUniVar;
  static void Rec(Schema<TReferenciaMonHistograma> s);
  std::string DescClase() const override { return "Monitor de Histograma"; }
  void PubliVars() override;
  void CrearMonitor(const TCosasMonitoreables& cosas) override;
  int32_t NProcedimientos() const override { return 1; }

 private:
  TDAofNInt ceros_;  // what the counts read while no monitor exists
};

void uReferenciaMonHistograma_Inicializar();
