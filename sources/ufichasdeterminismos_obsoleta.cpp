/*
 * Maps the saved fields of two superseded record types to members and registers their classes. The
 * multiplier lists changed name and number between file versions, so several version-bound entries
 * lead to the same members, and a step after reading supplies the list that the oldest files lack.
 */
#include "sources/ufichasdeterminismos_obsoleta.h"

#include <mutex>

#include "model/uauxiliares.h"
#include "sources/umodelosintcegh.h"

void TFichaDeterminismo::Rec(Schema<TFichaDeterminismo> s) {
  TCosa::Rec(s);
  s.add("valores", &TFichaDeterminismo::valores, {0});
}

TFichaFuenteSintetizadorCEGH::~TFichaFuenteSintetizadorCEGH() { LiberarDeformadores(deformadores); }

void TFichaFuenteSintetizadorCEGH::Rec(Schema<TFichaFuenteSintetizadorCEGH> s) {
  TFichaLPD::Rec(s);
  using C = TFichaFuenteSintetizadorCEGH;
  s.add("modificadoresRelativosVE", &C::modificadoresRelativosVE, {38}, "F");
  s.add("multiplicar_vm", &C::multiplicar_vm, {31}, "F");
  s.add("multiplicadoresVEs", &C::modificadoresValEsp, {0, 23});
  s.add("multiplicadoresVEs", &C::modificadoresValEsp, {23, 27});
  s.add("multiplicadoresStdDev", &C::modificadoresDevEst, {23, 27});
  s.add("modificadoresValEsp", &C::modificadoresValEsp, {27});
  s.add("modificadoresDevEst", &C::modificadoresDevEst, {27});
}

void TFichaFuenteSintetizadorCEGH::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::DespuesDeLeer(version, idHilo);
  // Files up to version 22 carry only the expected-value list. Three values there give deviations
  // of 1.0, 1.0, 1.0, so both lists keep the same length.
  if (version <= 22) modificadoresDevEst.assign(modificadoresValEsp.size(), 1.0);
}

std::string TFichaFuenteSintetizadorCEGH::InfoAd() const {
  std::string s;
  for (size_t k = 0; k < modificadoresValEsp.size(); ++k) {
    if (k > 0) s += ", ";
    s += "modVE[" + std::to_string(k + 1) + "]= " + NRealToStrGeneral(modificadoresValEsp[k], 10);
  }
  return s;
}

void ufichasdeterminismos_obsoleta_Inicializar() {
  static std::once_flag una;
  // Repeated calls register nothing again; the base units are initialised before the classes that
  // derive from theirs.
  std::call_once(una, [] {
    ucosa_Inicializar();
    ufichasLPD_Inicializar();
    RegistrarClase<TFichaDeterminismo>("TFichaDeterminismo");
    RegistrarClase<TFichaFuenteSintetizadorCEGH>("TFichaFuenteSintetizadorCEGH");
  });
}
