// Complex arithmetic on NComplex. Every operation returns its result by value: no shared temporaries,
// so results may be kept, nested and handed between threads freely.
#pragma once

#include "numerics/xmatdefs.h"

NReal gradosARadianes(NReal x);

constexpr NComplex numc(NReal re, NReal im) { return {re, im}; }
NComplex numcPolar(NReal r, NReal theta);

constexpr NComplex csuma(const NComplex& a, const NComplex& b) { return {a.re + b.re, a.im + b.im}; }
constexpr NComplex cresta(const NComplex& a, const NComplex& b) { return {a.re - b.re, a.im - b.im}; }
constexpr NComplex cprod(const NComplex& a, const NComplex& b) {
  return {a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im};
}
constexpr NComplex cconj(const NComplex& z) { return {z.re, -z.im}; }
constexpr NComplex cxr(NReal r, const NComplex& z) { return {z.re * r, z.im * r}; }
constexpr NReal cmod2(const NComplex& z) { return z.im * z.im + z.re * z.re; }
// 1/z; not defined for (0, 0).
constexpr NComplex cinv(const NComplex& z) { return cxr(1.0 / cmod2(z), cconj(z)); }
NReal cmod(const NComplex& z);
// Angle of z in (-pi, pi]; 0 for (0, 0).
NReal carg(const NComplex& z);
