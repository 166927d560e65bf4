// libFuzzer entry for the RAW network reader: any input either reads or is refused with an
// EErrorDeLectura naming the file and a line; a network that reads is built and, when small,
// solved, and a solve that converges leaves finite voltages. Building may refuse the network (an
// island without a swing bus, an element the model does not take) with a message.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "loadflow/uflucar.h"
#include "model/ucosa.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto sala = std::make_unique<TSalaFlucar>();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    sala->LeerRaw(in, "fuzz.raw");
  } catch (const EErrorDeLectura& e) {
    if (e.linea < 1 || e.archivo != "fuzz.raw") std::abort();
    return 0;
  }
  // The dense Newton step is cubic in the buses: larger inputs are only read.
  if (sala->barras.size() > 60) return 0;
  TFlucar flucar(std::move(sala));
  try {
    flucar.PrepararProblema();
  } catch (const std::runtime_error&) {
    return 0;
  }
  bool ok = false;
  try {
    ok = flucar.Resolver(1e-8, 20);
  } catch (const std::runtime_error&) {
    return 0;
  }
  if (ok)
    for (const TRaw_Bus* b : flucar.Sala().barrasActivas)
      if (!std::isfinite(b->VM) || !std::isfinite(b->VA)) std::abort();
  return 0;
}
