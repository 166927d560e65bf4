// The definitions reader of the results templates on any text, in publish mode and through every
// section: every refusal must name the file and its line; any other exception, a crash, a hang
// or a huge allocation is a finding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/ucosa.h"
#include "postproc/uLectorQuoral3Defs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  if (n > 1 << 16) return 0;
  static const std::string archivo =
      (std::filesystem::temp_directory_path() / ("fuzz_plantilla_" + std::to_string(getpid()) + ".ql3")).string();
  {
    std::ofstream f(archivo, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(datos), static_cast<std::streamsize>(n));
  }
  for (const bool pararDespuesDeIndices : {true, false}) {
    TLectorQuoral3Defs lector;
    try {
      lector.LeerDefiniciones(archivo, false, pararDespuesDeIndices);
    } catch (const EErrorDeLectura& e) {
      const std::string m = e.what();
      if (e.archivo != archivo || m.find("(archivo: " + archivo + ", línea: ") == std::string::npos) std::abort();
    }
  }
  return 0;
}
