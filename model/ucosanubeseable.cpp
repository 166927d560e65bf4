/*
 * Declares the stored-object fields and, when nb_flg_nubeseable is set, diverts header, body and
 * closing line to a temporary TRec_nubeseable. Each of the three steps tests the flag for itself,
 * so it must not change between them, or one object would be written partly as itself and partly
 * as its record. Start-up initialises the object model before registering the record class.
 */
#include "model/ucosanubeseable.h"

#include <mutex>

void TCosaNubeseable::Rec(Schema<TCosaNubeseable> s) {
  TCosa::Rec(s);
  s.add("nb_nid", &TCosaNubeseable::nb_nid, {169}, "0");
  s.add("nb_nid_version", &TCosaNubeseable::nb_nid_version, {169}, "0");
  s.add("nb_flg_nubeseable", &TCosaNubeseable::nb_flg_nubeseable, {169}, "F");
}

void TCosaNubeseable::WriteEncabezadoToText(TArchiTexto& f, const std::string& clave) const {
  if (nb_flg_nubeseable)
    RecNubeseableDe(*this).WriteEncabezadoToText(f, clave);
  else
    TCosa::WriteEncabezadoToText(f, clave);
}

void TCosaNubeseable::WriteToText(TArchiTexto& f) const {
  if (nb_flg_nubeseable)
    RecNubeseableDe(*this).WriteToText(f);
  else
    TCosa::WriteToText(f);
}

void TCosaNubeseable::WriteCierreToText(TArchiTexto& f, const std::string& clave) const {
  if (nb_flg_nubeseable)
    RecNubeseableDe(*this).WriteCierreToText(f, clave);
  else
    TCosa::WriteCierreToText(f, clave);
}

void TRec_nubeseable::Rec(Schema<TRec_nubeseable> s) {
  TCosa::Rec(s);
  s.add("nb_nid", &TRec_nubeseable::nb_nid, {169}, "0");
  s.add("nb_nid_version", &TRec_nubeseable::nb_nid_version, {169}, "0");
  s.add("nb_flg_nubeseable", &TRec_nubeseable::nb_flg_nubeseable, {169}, "F");
}

// Returns a copy, so each writing call works on its own snapshot.
TRec_nubeseable RecNubeseableDe(const TCosaNubeseable& c) {
  return TRec_nubeseable(c.capa, c.nb_nid, c.nb_nid_version, c.nb_flg_nubeseable);
}

void ucosanubeseable_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    ucosa_Inicializar();
    RegistrarClase<TRec_nubeseable>("TRec_nubeseable");
  });
}
