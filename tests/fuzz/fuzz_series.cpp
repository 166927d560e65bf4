// libFuzzer entry for the series-file readers: any input either reads, with every date placed
// inside its records, or is refused with an ESeriesDeDatos naming the file and the line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "sources/uDatosHistoricos.h"
#include "tests/sources/sondeo_series.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    TDatosHistoricos h(in, "fuzz.txt");
    sondearSeries(h, [&](int32_t k) {
      if (k < 0 || k >= h.NPuntosPorSerie) std::abort();
    });
  } catch (const ESeriesDeDatos& e) {
    if (e.linea < 1 || e.archivo != "fuzz.txt") std::abort();
  }
  return 0;
}
