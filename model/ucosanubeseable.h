// Base of every named object: a persistent object that can be marked as kept in the remote
// object store, and the reference record TRec_nubeseable that stands in a case file for such an
// object. Fetching the stored object is not done here: the store library (nube/) installs a
// substitution in the reader that puts the stored object in the record's place.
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

// The record written in place of a flagged object: its capa, identifier, version and flag.
class TRec_nubeseable : public TCosa {
 public:
  int32_t nb_nid = 0;
  int32_t nb_nid_version = 0;
  bool nb_flg_nubeseable = false;

  TRec_nubeseable() = default;
  TRec_nubeseable(int32_t capa_, int32_t nid_, int32_t version_, bool flg_)
      : TCosa(capa_), nb_nid(nid_), nb_nid_version(version_), nb_flg_nubeseable(flg_) {}

  static void Rec(Schema<TRec_nubeseable> s);
};

// The reference record of a flagged object; a flagged TCosaNubeseable writes its header, fields
// and closing line through it.
TRec_nubeseable RecNubeseableDe(const TCosaNubeseable& c);

// Start procedure of this unit: the object model core and the reference record (once).
void ucosanubeseable_Inicializar();
