// The future-cost file reader on any bytes: the plain table and the resampled one.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "state/uEstados.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  static const std::string archivo =
      (std::filesystem::temp_directory_path() / ("tarvex_fuzz_cf_" + std::to_string(getpid()) + ".bin")).string();
  {
    std::ofstream f(archivo, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(datos), static_cast<std::streamsize>(n));
  }
  try {
    auto t = TAdminEstados::CargarCFDesdeArchivo(archivo);
    // A loaded table answers for its own horizon.
    if (t->nPuntosT > 2) (void)t->costoFuturo(1);
  } catch (const std::exception&) {
  }
  try {
    auto s = TAdminEstados_sobremuestreado::CargarCFDesdeArchivo(archivo, 45000.0, 45001.0, 6.0);
    (void)s->Ubicar(1);
  } catch (const std::exception&) {
  }
  return 0;
}
