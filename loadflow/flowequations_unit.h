// The bus power-balance equations of the AC load flow and their derivatives, in the callback
// shapes of the complex Newton problem. The context is the network case being solved
// (TSalaFlucar): x(i) is the voltage of active bus i, x(N+i) its net injection P + jQ (per unit of
// SBASE). The residual stores conj(I(i)) in the case's corrientesBarras, which the derivatives of
// the same point read.
#pragma once

#include <cstdint>

#include "loadflow/matcpx.h"

TComplejo EcuacionBarra(void* sala, int32_t i, const TVectComplex& x);
// d/d|V(k)|
TComplejo DerivadaModuloTension(void* sala, int32_t i, int32_t k, int32_t parte, const TVectComplex& x);
// d/d angle(V(k)): dV(k) = j V(k) d angle
TComplejo DerivadaAnguloTension(void* sala, int32_t i, int32_t k, int32_t parte, const TVectComplex& x);
// -1 (-j) for the injection of bus i itself, else 0; v is the unknown N + k.
TComplejo DerivadaP(void* sala, int32_t i, int32_t v, int32_t parte, const TVectComplex& x);
TComplejo DerivadaQ(void* sala, int32_t i, int32_t v, int32_t parte, const TVectComplex& x);
