// Golden figures of the examples: the expected cost, its VaR(5%) and CVaR(5%) [MUSD] that the
// batch program prints (10 significant digits) for each example at its case's seed. Any change of
// a price, a cost or the step's solution moves them. When a change is meant to move them, check
// it and re-pin them here: this table is the only place that holds them.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>

namespace cifras_de_referencia {

struct TCifras {
  const char* ejemplo;
  double VE, VaR, CVaR;  // [MUSD]
};

// ---- Pinned figures ---------------------------------------------------------------------------
inline constexpr TCifras kCifras[] = {
    // example              VE            VaR(5%)       CVaR(5%)
    {"termico", 696.6424724, 847.5877117, 892.3308651},       // ejemplo_termico, simulated
    {"hidrotermico", 419.9012769, 471.3625413, 488.5176104},  // ejemplo_hidrotermico, optimised
    {"red", 226.004087, 263.3274274, 274.595111},             // ejemplo_red (two nodes), optimised
    {"gas", 332.2218126, 344.2163194, 345.0835579},           // ejemplo_gas, optimised
};
// -----------------------------------------------------------------------------------------------

inline constexpr double kToleranciaRelativa = 1e-9;

// The number after `clave` in the run's output (NaN when the line is missing).
inline double CifraDeLaSalida(const std::string& out, const std::string& clave) {
  const size_t p = out.find(clave);
  if (p == std::string::npos) return std::nan("");
  const char* ini = out.data() + p + clave.size();
  double v = 0;
  const auto r = std::from_chars(ini, out.data() + out.size(), v);
  return r.ec == std::errc() ? v : std::nan("");
}

// The three figures of the output against the pinned ones of `ejemplo`.
inline void RevisarCifras(const std::string& ejemplo, const std::string& out) {
  SCOPED_TRACE("cifras de " + ejemplo);
  const TCifras* c = nullptr;
  for (const TCifras& x : kCifras)
    if (ejemplo == x.ejemplo) c = &x;
  ASSERT_NE(c, nullptr);
  const std::pair<const char*, double> cifras[] = {
      {"CF_VE[MUSD]: ", c->VE}, {"CF_VaR(5%)[MUSD]: ", c->VaR}, {"CF_CVaR(5%)[MUSD]: ", c->CVaR}};
  for (const auto& [clave, esperada] : cifras) {
    const double v = CifraDeLaSalida(out, clave);
    EXPECT_NEAR(v, esperada, kToleranciaRelativa * std::abs(esperada)) << clave << "\n" << out;
  }
}

}  // namespace cifras_de_referencia
