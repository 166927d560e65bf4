/*
 * Zeroes a vector, or resizes it while discarding its old values.
 */
#include "loadflow/matcpx.h"

#include <algorithm>

void TVectComplex::Ceros() { std::fill(v_.begin(), v_.end(), TComplejo{}); }

void TVectComplex::Redimensionar(int32_t n) { v_.assign(static_cast<size_t>(n < 0 ? 0 : n) + 1, TComplejo{}); }
