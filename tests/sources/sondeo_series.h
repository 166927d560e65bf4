// Shared by the series fuzz test and the libFuzzer program: a read series placed at dates before,
// at and well past its first record, each index of the placement handed to a check.
#pragma once

#include <cstdint>

#include "sources/uDatosHistoricos.h"

// indice(k) for every record index k of each placement (only when the series has records); the
// first series is then interpolated with it.
template <class F>
void sondearSeries(TDatosHistoricos& h, F&& indice) {
  TDAofNInt idx;
  TDAofNReal pesos;
  h.PrepararInterpolacion(idx, pesos);
  for (NReal t : {h.dtPrimera - 1000.3, h.dtPrimera, h.dtPrimera + 364.9, h.dtPrimera + 4000.7}) {
    h.PosicionEnDatos(1, t, idx, pesos);
    for (int32_t k : idx)
      if (h.NPuntosPorSerie > 0) indice(k);
    if (h.NSeriesArchivo > 0) h.ValorInterpolado(0, idx, pesos);
  }
}
