/*
 * Fits a polynomial by summing the normal equations into a square matrix and solving them with
 * TMatR::Escalonar, then evaluates it or writes it out. The fit sets grado, which bounds both
 * evaluation and writing. Powers of x come from repeated multiplication during the summation.
 */
#include "numerics/ComPol.h"

#include <bit>

#include "numerics/matreal.h"

namespace {

// Taking bytes by shifting makes the output order independent of the host; nBytes must not exceed
// 8.
void escribirLE(std::ostream& os, uint64_t v, int nBytes) {
  char b[8];
  for (int i = 0; i < nBytes; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  os.write(b, nBytes);
}

}  // namespace

TPoliR::TPoliR(int32_t nMax) : coeficientes(static_cast<size_t>(nMax) + 1, 0.0) {}

bool TPoliR::ajustarMinimosCuadrados(int32_t n, std::span<const NReal> xs, std::span<const NReal> ys) {
  coeficientes.resize(static_cast<size_t>(n) + 1);
  grado = n;
  const int32_t m = n + 1;

  TMatR A(m, m);
  TMatR B(m, 1);
  for (size_t i = 0; i < xs.size(); ++i) {
    const NReal x = xs[i];
    const NReal y = ys[i];
    NReal p = 1.0;  // x^(r-1)
    for (int32_t r = 1; r <= m; ++r) {
      TVectR& fila = A[r];
      NReal xk = p;  // x^(k-1)
      for (int32_t k = r; k <= m; ++k) {
        fila.pv[k] += p * xk;
        xk *= x;
      }
      B[r].pv[1] += y * p;
      p *= x;
    }
  }
  // Only the upper triangle was summed; Escalonar also reads below the diagonal.
  for (int32_t r = 2; r <= m; ++r)
    for (int32_t k = 1; k < r; ++k) A[r].pv[k] = A[k].pv[r];

  bool ok = false;
  int32_t exponente = 0;
  A.Escalonar(B, ok, exponente);
  if (!ok) {
    grado = 0;
    return false;
  }
  // Escalonar has left the solution in B.
  for (int32_t j = 1; j <= m; ++j) coeficientes[j - 1] = B[j].pv[1];
  return true;
}

NReal TPoliR::valorEn(NReal x) const {
  NReal v = coeficientes[grado];
  for (int32_t i = grado - 1; i >= 0; --i) v = v * x + coeficientes[i];
  return v;
}

void TPoliR::WriteToStream(std::ostream& os) const {
  escribirLE(os, static_cast<uint32_t>(int32_t{8}), 4);
  escribirLE(os, static_cast<uint32_t>(grado), 4);
  for (int32_t i = 0; i <= grado; ++i) escribirLE(os, std::bit_cast<uint64_t>(coeficientes[i]), 8);
}
