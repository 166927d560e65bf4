// The case's set of labelled uniform streams, all reseeded together from one run seed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "numerics/fddp.h"
#include "numerics/xmatdefs.h"

class TMadresUniformes;

// A uniform stream with the label that derives its seed from the run seed.
class TMadreUniformeEtiquetada : public TMadreUniforme {
 public:
  // Draws the sequence of seed 0 until the set is first reseeded.
  explicit TMadreUniformeEtiquetada(NInt etiqueta_) : TMadreUniforme(0), etiqueta(etiqueta_) {}
  ~TMadreUniformeEtiquetada() override;

  NInt etiqueta;

 private:
  friend class TMadresUniformes;
  TMadresUniformes* conjunto_ = nullptr;  // the set that reseeds this stream, if any
};

// Holds references to its streams, in order of creation. Each stream is owned by whoever asked for
// it; a stream freed before the set leaves the set, and freeing the set frees no stream.
class TMadresUniformes {
 public:
  explicit TMadresUniformes(NInt multSemilla_) : multSemilla(multSemilla_) {}
  ~TMadresUniformes();
  TMadresUniformes(const TMadresUniformes&) = delete;
  TMadresUniformes& operator=(const TMadresUniformes&) = delete;

  // New stream with that label, appended to the set; the caller owns it.
  std::unique_ptr<TMadreUniformeEtiquetada> nuevaMadre(NInt etiqueta);

  TMadreUniformeEtiquetada* getMadre(int i) const { return madres_[static_cast<size_t>(i)]; }
  int Count() const { return static_cast<int>(madres_.size()); }

  // Reseeds every stream from the run seed s and its label.
  void Reiniciar(NInt s);
  NInt getSemilla() const { return semilla; }

  // Seed that Reiniciar(s) gives a stream with that label.
  static NInt semillaDeMadre(NInt s, NInt multSemilla, NInt etiqueta);

  NInt multSemilla;
  NInt semilla = 0;

 private:
  friend class TMadreUniformeEtiquetada;
  void quitarMadre(const TMadreUniformeEtiquetada* m);
  std::vector<TMadreUniformeEtiquetada*> madres_;
};
