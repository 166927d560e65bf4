#include "model/ufichasolarpv.h"

void TFichaSolarPV::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::DespuesDeLeer(version, idHilo);
  calcularPotenciaNeta();
}
