/*
 * Registers labelled random streams by raw pointer and reseeds them together; whichever side of
 * the link is destroyed first clears it on the other.
 */
#include "numerics/umadresuniformes.h"

#include <algorithm>

TMadreUniformeEtiquetada::~TMadreUniformeEtiquetada() {
  if (conjunto_ != nullptr) conjunto_->quitarMadre(this);
}

TMadresUniformes::~TMadresUniformes() {
  // A stream may outlive the set; with its pointer cleared, its destructor does not call into a
  // freed set.
  for (TMadreUniformeEtiquetada* m : madres_) m->conjunto_ = nullptr;
}

std::unique_ptr<TMadreUniformeEtiquetada> TMadresUniformes::nuevaMadre(NInt etiqueta) {
  auto m = std::make_unique<TMadreUniformeEtiquetada>(etiqueta);
  m->conjunto_ = this;
  madres_.push_back(m.get());
  return m;
}

void TMadresUniformes::quitarMadre(const TMadreUniformeEtiquetada* m) {
  madres_.erase(std::remove(madres_.begin(), madres_.end(), m), madres_.end());
}

NInt TMadresUniformes::semillaDeMadre(NInt s, NInt multSemilla, NInt etiqueta) {
  // 64-bit product; the truncating remainder keeps the product's sign. The low 32 bits are taken
  // modulo 2^32, so negative remainders keep their two's-complement bits.
  const int64_t r = (static_cast<int64_t>(s) * multSemilla) % 4294967295LL;
  // With s = 5, multSemilla = 3 and label 6, r is 15 and the seed 15 xor 6 = 9.
  const uint32_t bajos = static_cast<uint32_t>(static_cast<uint64_t>(r));
  return static_cast<NInt>(bajos ^ static_cast<uint32_t>(etiqueta));
}

void TMadresUniformes::Reiniciar(NInt s) {
  semilla = s;
  for (TMadreUniformeEtiquetada* m : madres_) m->setSemilla(semillaDeMadre(s, multSemilla, m->etiqueta));
}
