// libFuzzer entry for the series-file readers: any input either reads, with every date placed
// inside its records, or is refused with an ESeriesDeDatos naming the file and the line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "sources/uDatosHistoricos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    TDatosHistoricos h(in, "fuzz.txt");
    TDAofNInt idx;
    TDAofNReal pesos;
    h.PrepararInterpolacion(idx, pesos);
    for (NReal t : {h.dtPrimera - 1000.3, h.dtPrimera, h.dtPrimera + 364.9, h.dtPrimera + 4000.7}) {
      h.PosicionEnDatos(1, t, idx, pesos);
      for (int32_t k : idx)
        if (h.NPuntosPorSerie > 0 && (k < 0 || k >= h.NPuntosPorSerie)) std::abort();
      if (h.NSeriesArchivo > 0) h.ValorInterpolado(0, idx, pesos);
    }
  } catch (const ESeriesDeDatos& e) {
    if (e.linea < 1 || e.archivo != "fuzz.txt") std::abort();
  }
  return 0;
}
