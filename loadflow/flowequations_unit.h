// The bus power-balance equations of the AC load flow and their derivatives, evaluated at a point
// over a typed context. x(i) is the voltage of active bus i, x(N+i) its net injection P + jQ (per
// unit of SBASE) and, with taps, x(2N+r) the tap t of the transformer that regulates bus r. The
// bus current I(i) is worked out for each evaluation and used by the residual and the derivatives
// of that same evaluation; nothing is kept between evaluations.
//
// A regulated transformer between its regulated bus r and its opposite bus h is stamped in the
// admittance system with ratio 1, and its tap enters here on the transformer's own series terms
// only (yrr, yrh, yhr at ratio 1), never on another element between the same buses: with
// t = x(2N+r) row r takes Y(r,r) + yrr (t^2 - 1) and Y(r,h) + yrh (t - 1), row h takes
// Y(h,r) + yhr (t - 1). That is the off-nominal two-port of ratio 1 / t on r's side.
#pragma once

#include <cstdint>
#include <vector>

#include "loadflow/matcpx.h"
#include "loadflow/ucpxresolvecuacs.h"
#include "loadflow/usistema.h"

// The series terms a regulating transformer stamps at ratio 1: yrr at its regulated bus r, yrh and
// yhr between r and its opposite bus h.
struct TSerieReguladora {
  TComplejo yrr, yrh, yhr;
};

struct TContextoFlucar {
  const TSistema* MY = nullptr;
  int32_t N = 0;
  bool conTaps = false;
  // Per row 1..N: the row of the opposite bus when a tap regulates this bus, else 0.
  std::vector<int32_t> opuesta;
  // Per row 1..N: the regulated rows whose opposite bus is this one.
  std::vector<std::vector<int32_t>> reguladoras;
  // Per row 1..N: the regulating transformer's own series terms when the row is regulated.
  std::vector<TSerieReguladora> serie;

  // Sizes the tap lists for N rows, every bus plain.
  void Reiniciar(const TSistema* my, int32_t n, bool taps);
  void AgregarRegulador(int32_t r, int32_t h, const TSerieReguladora& s);
};

// The effective coefficient of V(k) in I(i) (the admittance with the taps applied).
TComplejo CoeficienteEfectivo(const TContextoFlucar& c, int32_t i, int32_t k, const TVectComplex& x);
// conj(I(i)) at x.
TComplejo CorrienteConjugada(const TContextoFlucar& c, int32_t i, const TVectComplex& x);
// The power mismatch of bus i: V(i) conj(I(i)) - S(i).
TComplejo EcuacionBarra(const TContextoFlucar& c, int32_t i, const TVectComplex& x);
// With cI = conj(I(i)) at the same x: d/d|V(k)| and d/d angle(V(k)) of equation i.
TComplejo DerivadaModuloTension(const TContextoFlucar& c, int32_t i, int32_t k, const TVectComplex& x,
                                const TComplejo& cI);
TComplejo DerivadaAnguloTension(const TContextoFlucar& c, int32_t i, int32_t k, const TVectComplex& x,
                                const TComplejo& cI);
// d/dP(k) and d/dQ(k): -1 and -j for the bus itself, else 0.
TComplejo DerivadaP(int32_t i, int32_t k);
TComplejo DerivadaQ(int32_t i, int32_t k);
// d/d|t(r)| and d/d angle(t(r)) of equation i, r a regulated row.
TComplejo DerivadaModuloTap(const TContextoFlucar& c, int32_t i, int32_t r, const TVectComplex& x);
TComplejo DerivadaAnguloTap(const TContextoFlucar& c, int32_t i, int32_t r, const TVectComplex& x);

// Every bus equation at x and, when J is given, every derivative the admittance pattern and the
// taps make possible (the same entries in the same order at every point).
class TEcuacionesFlucar : public TEcuacionesCPX {
 public:
  TContextoFlucar contexto;
  void Evaluar(const TVectComplex& x, TVectComplex& F, std::vector<TDerivadaCPX>* J) const override;
};
