// Independent reference of the subtractive generator, written from the published ran3 algorithm,
// for checking our streams draw for draw.
#pragma once

#include <cstdint>
#include <cstdlib>

class Ran3Referencia {
 public:
  static constexpr int64_t MBIG = 1000000000;
  static constexpr int64_t MSEED = 161803398;

  // Start value of the published routine for seed idum.
  static int64_t inicioPublicado(int64_t idum) { return std::llabs(MSEED - std::llabs(idum)) % MBIG; }
  // Start value of our streams: MSEED - |s| brought into [0, MBIG) by adding MBIG.
  static int64_t inicioSistema(int64_t s) {
    int64_t mj = MSEED - std::llabs(s);
    while (mj < 0) mj += MBIG;
    return mj % MBIG;
  }

  explicit Ran3Referencia(int64_t mj) {
    ma[55] = mj;
    int64_t mk = 1;
    for (int i = 1; i <= 54; i++) {
      const int ii = (21 * i) % 55;
      ma[ii] = mk;
      mk = mj - mk;
      if (mk < 0) mk += MBIG;
      mj = ma[ii];
    }
    for (int k = 1; k <= 4; k++)
      for (int i = 1; i <= 55; i++) {
        ma[i] -= ma[1 + (i + 30) % 55];
        if (ma[i] < 0) ma[i] += MBIG;
      }
  }

  // Next integer in [0, MBIG).
  int64_t siguiente() {
    if (++inext == 56) inext = 1;
    if (++inextp == 56) inextp = 1;
    int64_t mj = ma[inext] - ma[inextp];
    if (mj < 0) mj += MBIG;
    ma[inext] = mj;
    return mj;
  }
  // The draw as our streams return it.
  double siguienteReal() { return static_cast<double>(siguiente()) * 1e-9; }

 private:
  int64_t ma[56] = {};
  int inext = 0;
  int inextp = 31;
};
