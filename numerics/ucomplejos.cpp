/*
 * Implements degree conversion and polar forms; carg settles the axes before dividing, then
 * corrects the arctangent by quadrant.
 */
#include "numerics/ucomplejos.h"

#include <cmath>

namespace {
constexpr NReal kPi = 3.141592653589793;
}

NReal gradosARadianes(NReal x) { return x / 180.0 * kPi; }

NComplex numcPolar(NReal r, NReal theta) { return {r * std::cos(theta), r * std::sin(theta)}; }

NReal cmod(const NComplex& z) { return std::sqrt(cmod2(z)); }

NReal carg(const NComplex& z) {
  if (z.im == 0.0) return z.re < 0.0 ? kPi : 0.0;
  if (z.re == 0.0) return z.im > 0.0 ? kPi / 2 : -kPi / 2;
  NReal t = std::atan(z.im / z.re);
  if (z.re > 0.0) return t;
  // (-1, 1) has arctangent -pi/4, so adding pi gives 3pi/4.
  return z.im > 0.0 ? t + kPi : t - kPi;
}
