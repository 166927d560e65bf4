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

  // A flagged object is written as its reference record (TRec_nubeseable) under its own key.
  void WriteEncabezadoToText(TArchiTexto& f, const std::string& clave) const override;
  void WriteToText(TArchiTexto& f) const override;
  void WriteCierreToText(TArchiTexto& f, const std::string& clave) const override;
};

// Start procedure of this unit: the object model core and the reference record of the store.
void ucosanubeseable_Inicializar();
