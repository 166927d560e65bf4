#include "state/ucontroladordeterministico.h"

TControladorDeterministico::TControladorDeterministico(NInt n, NInt m, NInt nRegistros) {
  registros.reserve(nRegistros > 0 ? static_cast<size_t>(nRegistros) : 0);
  for (NInt k = 0; k < nRegistros; ++k) registros.push_back(std::make_unique<TGradInfo>(n, m));
}
