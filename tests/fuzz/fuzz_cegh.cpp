// Fuzz entry for the synthetic-series model readers. The first byte chooses the reader: even, the
// text file; odd, the binary cache. Every defect must come back as an error naming the file; any
// other exception, a crash, a hang or a huge allocation is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sources/umodelosintcegh.h"

namespace {

// Reading costs grow polynomially with the sizes a file declares (the stationary covariance
// solves an N² system); inputs stay small so that every run is quick.
constexpr size_t kTamMaximo = 2048;

void usar(const TModeloCEGH& m) {
  auto c = TModeloCEGH::Create_LoadFromCache(m.BytesCache(), "fuzz.bin");
  if (c->BytesCache() != m.BytesCache()) std::abort();
  std::vector<NReal> X(static_cast<size_t>(m.DimensionEstado()), 0.5), W(static_cast<size_t>(m.DimensionRuido()), 0.1);
  for (int32_t s = 1; s <= m.NSeries; ++s)
    for (int32_t p = 0; p < m.NPeriodos; ++p) {
      if (m.A || static_cast<size_t>(p) < m.A_Periodo.size()) (void)m.GaussSiguiente(s, X, W, p);
      (void)m.ValorAGauss(m.GaussAValor(0.3, s, p), s, p);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kTamMaximo) return 0;
  const std::string contenido(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool binario = (data[0] & 1) != 0;
  const char* nombre = binario ? "fuzz.bin" : "fuzz.txt";
  try {
    auto m = binario ? TModeloCEGH::Create_LoadFromCache(contenido, nombre)
                     : TModeloCEGH::Create_LoadFromText(contenido, nombre);
    usar(*m);
  } catch (const ECEGHArchivo& e) {
    if (std::string(e.what()).find(nombre) == std::string::npos) std::abort();
  }
  return 0;
}
