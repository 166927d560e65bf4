#include "loadflow/flowequations_unit.h"

#include "loadflow/usalaflucar.h"

namespace {
TSalaFlucar& sala_(void* p) { return *static_cast<TSalaFlucar*>(p); }

TComplejo unitario(const TComplejo& v) {
  const double m = std::abs(v);
  return m > 0.0 ? v / m : TComplejo(1.0, 0.0);
}
}  // namespace

TComplejo EcuacionBarra(void* p, int32_t i, const TVectComplex& x) {
  TSalaFlucar& s = sala_(p);
  const int32_t N = s.nBarrasActivas;
  TComplejo I;
  for (const TCoef& c : s.MY->NecPtr(i)->Coefs()) I += c.valor * x[c.columna];
  const TComplejo cI = std::conj(I);
  s.corrientesBarras[i] = cI;
  return x[i] * cI - x[N + i];
}

TComplejo DerivadaModuloTension(void* p, int32_t i, int32_t k, int32_t, const TVectComplex& x) {
  const TSalaFlucar& s = sala_(p);
  const TComplejo y = s.MY->Coef(i, k);
  if (k != i) return x[i] * std::conj(y * unitario(x[k]));
  const TComplejo u = unitario(x[i]);
  return u * s.corrientesBarras[i] + x[i] * std::conj(y * u);
}

TComplejo DerivadaAnguloTension(void* p, int32_t i, int32_t k, int32_t, const TVectComplex& x) {
  const TSalaFlucar& s = sala_(p);
  const TComplejo y = s.MY->Coef(i, k);
  const TComplejo w = TComplejo(0.0, 1.0) * x[k];
  if (k != i) return x[i] * std::conj(y * w);
  return w * s.corrientesBarras[i] + x[i] * std::conj(y * w);
}

TComplejo DerivadaP(void* p, int32_t i, int32_t v, int32_t, const TVectComplex&) {
  return v - sala_(p).nBarrasActivas == i ? TComplejo(-1.0, 0.0) : TComplejo();
}

TComplejo DerivadaQ(void* p, int32_t i, int32_t v, int32_t, const TVectComplex&) {
  return v - sala_(p).nBarrasActivas == i ? TComplejo(0.0, -1.0) : TComplejo();
}
