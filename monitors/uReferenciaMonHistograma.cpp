/*
 * Counts how often a variable falls in each interval, and publishes the counts through the
 * reference so that they can be read whether or not a monitor exists.
 */
#include "monitors/uReferenciaMonHistograma.h"

#include <cmath>
#include <mutex>

namespace {
constexpr NReal kLimiteFinal = 1.7E308;
}

TMonHistograma::TMonHistograma(TVarDef* var_, const TDAofNReal& intervalos) : var(var_), limites(intervalos) {
  // The extra limit catches values from the last given limit upwards, so two limits give three
  // counts.
  limites.push_back(kLimiteFinal);
  conteos.assign(limites.size(), 0);
}

std::unique_ptr<TProcWrapper> TMonHistograma::resolverRefProc(int32_t idProc) {
  if (idProc == 1) return envolver(&TMonHistograma::Contar);
  errorProc("Metodo no registrado para ", idProc);
}

void TMonHistograma::Contar() {
  const NReal x = var->AsNReal();
  if (std::isnan(x)) return;
  // The first limit strictly above the value wins, so limits must ascend: with 10 and 20, a value
  // of 10 goes to the second count and 25 to the third.
  for (size_t k = 0; k < limites.size(); ++k)
    if (limites[k] > x) {
      ++conteos[k];
      return;
    }
}

void TReferenciaMonHistograma::Rec(Schema<TReferenciaMonHistograma> s) {
  TReferenciaMonUniVar::Rec(s);
  s.add("intervalos", &TReferenciaMonHistograma::intervalos, {0});
}

void TReferenciaMonHistograma::PubliVars() {
  TReferenciaMonUniVar::PubliVars();
  // Same length as the monitor's conteos, so the published vector has one size before and after
  // CrearMonitor.
  ceros_.assign(intervalos.size() + 1, 0);
  PubliVarPVNI(*this, "Histograma", "", TAccesoVector<NInt>([this]() -> TDAofNInt* {
                 if (auto* m = dynamic_cast<TMonHistograma*>(monitor.get())) return &m->conteos;
                 return &ceros_;
               }),
               false);
}

void TReferenciaMonHistograma::CrearMonitor(const TCosasMonitoreables& cosas) {
  TVarDef* v = resolverUniVar(cosas, "En el monitor ");
  monitor = std::make_unique<TMonHistograma>(v, intervalos);
}

void uReferenciaMonHistograma_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] { RegistrarClase<TReferenciaMonHistograma>("TReferenciaMonHistograma"); });
}
