#include "model/ucosanubeseable.h"

#include "model/ucosa.h"

void TCosaNubeseable::Rec(Schema<TCosaNubeseable> s) {
  TCosa::Rec(s);
  s.add("nb_nid", &TCosaNubeseable::nb_nid, {169}, "0");
  s.add("nb_nid_version", &TCosaNubeseable::nb_nid_version, {169}, "0");
  s.add("nb_flg_nubeseable", &TCosaNubeseable::nb_flg_nubeseable, {169}, "F");
}

void ucosanubeseable_Inicializar() { ucosa_Inicializar(); }
