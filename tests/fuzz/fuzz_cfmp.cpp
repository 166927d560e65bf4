// The reader of the planes future-cost table on any pair of texts: the input up to its first NUL
// byte is the planes file, the rest the coefficients file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "state/uEstados.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  static const std::string base =
      (std::filesystem::temp_directory_path() / ("tarvex_fuzz_cfmp_" + std::to_string(getpid()))).string();
  static const std::string pis = base + "_pis.txt", mus = base + "_mus.txt";
  const std::string todo(reinterpret_cast<const char*>(datos), n);
  const size_t corte = todo.find('\0');
  {
    std::ofstream f(pis, std::ios::binary | std::ios::trunc);
    f << todo.substr(0, corte);
  }
  {
    std::ofstream f(mus, std::ios::binary | std::ios::trunc);
    if (corte != std::string::npos) f << todo.substr(corte + 1);
  }
  try {
    auto t = TAdminEstados::CargarCF_MP_Vantel(pis, mus, TFecha(45000.0), TFecha(45007.0), 24.0);
    for (size_t k = 0; k < t->xr.size(); ++k) t->xr[k] = static_cast<NReal>(k) + 0.5;
    (void)t->costoFuturo(1);
  } catch (const std::exception&) {
  }
  return 0;
}
