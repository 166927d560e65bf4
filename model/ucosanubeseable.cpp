#include "model/ucosanubeseable.h"

#include "model/ucosa.h"
#include "model/unube.h"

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

void ucosanubeseable_Inicializar() {
  ucosa_Inicializar();
  unube_Inicializar();
}
