// Base of every named object: a persistent object that can be marked as kept in the remote
// object store.
#pragma once

#include "model/ucosa.h"

class TCosaNubeseable : public TCosa {
 public:
  int32_t nb_nid = 0;
  int32_t nb_nid_version = 0;
  bool nb_flg_nubeseable = false;

  // Bare construction (reading): every field zero.
  TCosaNubeseable() = default;
  // Built in code: a new object of the store's first version.
  explicit TCosaNubeseable(int32_t capa_) : TCosa(capa_), nb_nid(1), nb_nid_version(1) {}

  static void Rec(Schema<TCosaNubeseable> s);
};

// Start procedure of this unit (nothing of its own is registered yet; kept in the start order).
void ucosanubeseable_Inicializar();
