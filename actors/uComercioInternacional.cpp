/*
 * Turns the solved value of a power column into one block's results, zeroes those results for an
 * unavailable actor, and refuses sheets whose arrays have the wrong length.
 */
#include "actors/uComercioInternacional.h"

#include <algorithm>

#include "actors/uArcos.h"
#include "actors/unodos.h"

void TComercioInternacional::InformarIndisponible() {
  std::fill(P.begin(), P.end(), 0.0);
  std::fill(Lambda_P.begin(), Lambda_P.end(), 0.0);
  std::fill(cv_Spot.begin(), cv_Spot.end(), CV_Indisponible());
}

void TComercioInternacional::LeerPotencia(size_t k, NReal x, NReal costoReducido) {
  P[k] = x;
  // The reduced cost is per MW held through the whole block, so dividing by its hours gives a
  // value per MWh: 40 over 20 h is 2.
  Lambda_P[k] = costoReducido / globs->durpos[k];
  // Needs the Lambda_P[k] just set: a node price of 50 less 2 gives 48.
  cv_Spot[k] = nodo->cmg[k] - Lambda_P[k];
}

void ExigirEntradasPorPoste(const TCosaConNombre& actor, const TFichaLPD& ficha, const char* clave, size_t n,
                            size_t nPostes) {
  // A longer array passes; only a shortfall is refused.
  if (n < nPostes)
    RechazarFichaDeActor(actor, &ficha,
                         std::string(clave) + " tiene " + std::to_string(n) + " valores y tiene que tener al menos " +
                             std::to_string(nPostes) + " (uno por poste)");
}

void ExigirEntradasSemanales(const TCosaConNombre& actor, const TFichaLPD& ficha, const char* clave, size_t n) {
  if (n != 168)
    RechazarFichaDeActor(actor, &ficha,
                         std::string(clave) + " tiene " + std::to_string(n) +
                             " valores y tiene que tener 168 (uno por hora de la semana)");
}
