/*
 * Keeps one entry per chronicle in parallel arrays and derives from them the mean, the tail
 * figures and the report. AcumularCronica fills an entry and AcumularCronicaAux completes it, in
 * that order. The figures read the arrays through completos, which leaves out unfinished
 * chronicles, and sort what it returns before taking a quantile. When every chronicle finished,
 * that sorting reorders the member array itself, after which an entry no longer tells its
 * chronicle.
 */
#include "engine/uacumuladores_sim.h"

#include <algorithm>
#include <cmath>

#include "model/uarchivoseguro.h"
#include "model/uauxiliares.h"
#include "model/uglobs.h"

namespace {

constexpr NReal kMUSD = 1000000.0;  // [USD/MUSD]
// Share of the chronicles whose cost lies above the VaR [p.u.]: the 5% tail of the reports.
constexpr NReal kNivelDeRiesgo = 0.05;
constexpr const char* kFinDeLinea = "\r\n";

NReal suma(std::span<const NReal> a) {
  NReal s = 0.0;
  for (NReal v : a) s += v;
  return s;
}

NReal media(std::span<const NReal> a) { return a.empty() ? 0.0 : suma(a) / static_cast<NReal>(a.size()); }

void ordenar(std::span<NReal> a) { std::sort(a.begin(), a.end()); }

// Writes the value in the unit it arrives in, whereas lista takes USD and divides by kMUSD itself.
void linea(std::string& s, NReal v, const char* unidad, const char* texto) {
  s += NRealToStrPorDefecto(v);
  s += '\t';
  s += unidad;
  s += '\t';
  s += texto;
  s += kFinDeLinea;
}

void lista(std::string& s, const char* titulo, std::span<const NReal> a) {
  s += titulo;
  for (NReal v : a) {
    s += '\t';
    s += NRealToStrPorDefecto(v / kMUSD);
  }
  s += kFinDeLinea;
}

}  // namespace

// The position t falls between two values and weighs them by its fraction. For 10, 20, 30, 40, 50
// and x = 0.05, t = 3.8 and the result is 0.2 * 40 + 0.8 * 50 = 48.
NReal ValorEnRiesgo(std::span<const NReal> ordenados, NReal x) {
  const size_t n = ordenados.size();
  if (n == 0) return 0.0;
  const NReal t = static_cast<NReal>(n - 1) * (1.0 - x);
  const size_t i = static_cast<size_t>(std::trunc(t));
  // Covers a single value and x = 0, where the neighbour i + 1 would lie past the end.
  if (i >= n - 1) return ordenados[n - 1];
  const NReal f = t - static_cast<NReal>(i);
  return (1.0 - f) * ordenados[i] + f * ordenados[i + 1];
}

// Averages whole values without interpolating: with 41 values and x = 0.05 the start is
// trunc(38.499) = 38, so the last three are averaged.
NReal ValorEnRiesgoCondicional(std::span<const NReal> ordenados, NReal x) {
  const size_t n = ordenados.size();
  if (n == 0) return 0.0;
  const NReal tc = std::trunc((1.0 - x) * static_cast<NReal>(n - 1) + 0.499);
  // The limits keep at least one value in the tail, so the divisor below cannot be 0.
  const size_t c = std::min(static_cast<size_t>(std::max(tc, 0.0)), n - 1);
  return suma(ordenados.subspan(c)) / static_cast<NReal>(n - c);
}

// A negative count is taken as 0. All arrays get the same length, which lets a bounds check on one
// of them stand for the rest.
TAcumuladores_Sim::TAcumuladores_Sim(TGlobs* globs_, int32_t NCronicas_)
    : globs(globs_), NCronicas(std::max<int32_t>(NCronicas_, 0)) {
  const size_t n = static_cast<size_t>(NCronicas);
  for (TDAofNReal* a : {&costo, &costoAux, &costoDirecto, &utilidad, &CFfinal, &CFauxFinal}) a->assign(n, 0.0);
  completa.assign(n, 0);
}

void TAcumuladores_Sim::AcumularCronica(int32_t i, NReal costoDirecto_, NReal utilidad_, NReal CFfinal_,
                                        bool completa_) {
  const size_t k = static_cast<size_t>(i);
  // The checked access comes first, so an index out of range throws before anything is written; a
  // negative one turns into a huge size_t and throws too.
  costoDirecto.at(k) = costoDirecto_;
  utilidad[k] = utilidad_;
  CFfinal[k] = CFfinal_;
  costo[k] = costoDirecto_ + CFfinal_;
  completa[k] = completa_ ? 1 : 0;
}

void TAcumuladores_Sim::AcumularCronicaAux(int32_t i, NReal CFauxFinal_) {
  const size_t k = static_cast<size_t>(i);
  CFauxFinal.at(k) = CFauxFinal_;
  // Reads the direct cost stored by AcumularCronica, which must therefore have run for this index.
  costoAux[k] = costoDirecto[k] + CFauxFinal_;
}

int32_t TAcumuladores_Sim::NCronicasCompletas() const {
  return static_cast<int32_t>(std::count(completa.begin(), completa.end(), uint8_t{1}));
}

// The result views either the array or copia, so copia must live as long as the span. In a partial
// run callers sort only the copy, which keeps the array aligned with completa.
std::span<NReal> TAcumuladores_Sim::completos(TDAofNReal& a, TDAofNReal& copia) const {
  if (NCronicasCompletas() == NCronicas) return a;
  copia.clear();
  for (size_t k = 0; k < a.size(); ++k)
    if (completa[k]) copia.push_back(a[k]);
  return copia;
}

NReal TAcumuladores_Sim::CostoEsperado() {
  TDAofNReal copia;
  return media(completos(costo, copia)) / kMUSD;
}

NReal TAcumuladores_Sim::CostoVaR(NReal x) {
  TDAofNReal copia;
  auto c = completos(costo, copia);
  ordenar(c);
  return ValorEnRiesgo(c, x) / kMUSD;
}

NReal TAcumuladores_Sim::CostoCVaR(NReal x) {
  TDAofNReal copia;
  auto c = completos(costo, copia);
  ordenar(c);
  return ValorEnRiesgoCondicional(c, x) / kMUSD;
}

void TAcumuladores_Sim::CalcularIndicadores(NReal& ve, NReal& VaR, NReal& CVaR) {
  ve = CostoEsperado();
  VaR = CostoVaR(kNivelDeRiesgo);
  CVaR = CostoCVaR(kNivelDeRiesgo);
}

std::string TAcumuladores_Sim::TextoReporte() {
  const int32_t n = NCronicasCompletas();
  std::string s;
  // With nothing completed the report is this single line and no statistics follow.
  if (n < 1) {
    s = "--- ERRRO --- NCronicas: " + std::to_string(n) + kFinDeLinea;
    return s;
  }
  // Each list has its own copy because all the spans are still in use when the text is put
  // together at the end.
  TDAofNReal cDirecto, cCF, cCFaux, cUtil, cCosto, cAux;
  const std::span<const NReal> directo = completos(costoDirecto, cDirecto);
  const std::span<const NReal> cf = completos(CFfinal, cCF);
  const std::span<const NReal> cfAux = completos(CFauxFinal, cCFaux);
  const std::span<const NReal> util = completos(utilidad, cUtil);
  const std::span<NReal> c = completos(costo, cCosto);
  const std::span<NReal> aux = completos(costoAux, cAux);

  const NReal ve = media(c) / kMUSD;
  // Only the two total costs are sorted. The other four lists keep chronicle order, so equal
  // positions in the report need not belong to the same chronicle.
  ordenar(c);
  const NReal VaR = ValorEnRiesgo(c, kNivelDeRiesgo) / kMUSD;
  const NReal CVaR = ValorEnRiesgoCondicional(c, kNivelDeRiesgo) / kMUSD;
  const NReal veAux = media(aux) / kMUSD;
  ordenar(aux);
  const NReal VaRAux = ValorEnRiesgo(aux, kNivelDeRiesgo) / kMUSD;

  linea(s, globs ? globs->tasaDeActualizacion : 0.0, "[p.u.]", "Tasa de descuento anual.");
  linea(s, ve, "[MUSD]", "Costo esperado");
  linea(s, VaR, "[MUSD]", "Costo con riesgo 5% de ser excedido.");
  linea(s, CVaR, "[MUSD]", "Costo CVaR(5%).");
  linea(s, veAux, "[MUSD]", "Costo auxiliar esperado (cdp+CFaux)");
  linea(s, VaRAux, "[MUSD]", "Costo auxiliar con riesgo 5% de ser excedido. (cdp+CFaux)");
  lista(s, "valor presente del costo (cdp+CF) por cróncia [MUSD] (Ordenado): ", c);
  lista(s, "valor presente del costo auxiliar (cdp+CFAux) por cróncia [MUSD] (Ordenado): ", aux);
  lista(s, "valor presente del costo  directos por cróncia [MUSD]: ", directo);
  lista(s, "valor presente del costo futuro al final de cada crónica [MUSD]: ", cf);
  lista(s, "valor presente del costo  futuro AUXiliar al final de cada crónica [MUSD]: ", cfAux);
  lista(s, "valor presente de la utilidad directa acumulada de cada crónica [MUSD]: ", util);
  if (n < NCronicas) {
    s += "SIMULACION PARCIAL: estadisticas sobre " + std::to_string(n) + " de " + std::to_string(NCronicas) +
         " crónicas completas.";
    s += kFinDeLinea;
  }
  return s;
}

// The file is written even when no chronicle completed; it then holds only the error line.
NReal TAcumuladores_Sim::EscribirReporte(const std::string& archivo) {
  const NReal ve = CostoEsperado();
  EscribirArchivoPorTemporal(archivo, TextoReporte());
  return NCronicasCompletas() < 1 ? 0.0 : ve;
}

// Afterwards no index is valid, and AcumularCronica throws for any chronicle.
void TAcumuladores_Sim::Free() {
  for (TDAofNReal* a : {&costo, &costoAux, &costoDirecto, &utilidad, &CFfinal, &CFauxFinal}) {
    a->clear();
    a->shrink_to_fit();
  }
  completa.clear();
  NCronicas = 0;
}
