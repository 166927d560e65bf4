/*
 * Interpolates a monthly lake evaporation rate between a dry and a wet table, according to how the
 * inflow compares with a very dry one.
 */
#include "hydro_renewables/uTasaEvaporacionLago.h"

#include <array>
#include <mutex>

#include "model/uauxiliares.h"

namespace {

// mm per season: Dec-Feb, Mar-May, Jun-Aug, Sep-Nov.
constexpr NReal kSeco[4] = {569, 364, 276, 440};
constexpr NReal kHumedo[4] = {437, 224, 184, 311};
// mm per 91.25-day season to m/s.
constexpr NReal kMmPorEstacionAMps = 7.884e9;

std::array<NReal, 12> tasaSeco{};
std::array<NReal, 12> tasaHumedo{};
std::once_flag inicializadas;

}  // namespace

void InicializarTasasEvaporacion() {
  std::call_once(inicializadas, [] {
    for (int mes = 1; mes <= 12; ++mes) {
      const int e = EstacionOfMes(mes);
      tasaSeco[static_cast<size_t>(mes - 1)] = kSeco[e] / kMmPorEstacionAMps;
      tasaHumedo[static_cast<size_t>(mes - 1)] = kHumedo[e] / kMmPorEstacionAMps;
    }
  });
}

NReal TasaEvaporacionLago(int mes, NReal QA, NReal QaMuySeco) {
  InicializarTasasEvaporacion();
  EstacionOfMes(mes);  // raises for a month outside 1..12
  const NReal seco = tasaSeco[static_cast<size_t>(mes - 1)];
  const NReal humedo = tasaHumedo[static_cast<size_t>(mes - 1)];
  // Leaving here also avoids dividing by zero or a tiny inflow.
  if (QaMuySeco <= 1) return humedo;
  const NReal r = QA / QaMuySeco;
  if (r <= 1) return seco;
  if (r >= 7.21) return humedo;
  // The divisor is 7.21 - 1, so w runs from 0 to 1 and the curve has no jump. At r = 4.105, w is
  // 0.5.
  const NReal w = (r - 1) / 6.21;
  return w * humedo + (1 - w) * seco;
}
