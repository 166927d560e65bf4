// TComercioInternacional: the base of the actors that trade power with a neighbouring system at
// one node (spot markets and the return contract). Positive power flows into the node (import).
#pragma once

#include <cstdint>
#include <string>

#include "actors/uActorNodal.h"

// Repair time of a trade link that fails [h]: markets and the return contract.
inline constexpr NReal kTiempoDeReparacionComercioHoras = 8.0;

class TComercioInternacional : public TActorUniNodal {
 public:
  using TActorUniNodal::TActorUniNodal;

  std::string DescClase() const override { return "Comercio Internacional"; }
  NReal PotenciaFirme() override { return 0.0; }

 protected:
  // Zero power and marginal value, and the unavailable-actor cost in every block.
  void InformarIndisponible();
  // P, Lambda_P and cv_Spot of block k from the value and reduced cost of a power column.
  void LeerPotencia(size_t k, NReal x, NReal costoReducido);
};

// Sheets whose block arrays must have at least nPostes entries: the message names the actor,
// the key and the sheet's date.
void ExigirEntradasPorPoste(const TCosaConNombre& actor, const TFichaLPD& ficha, const char* clave, size_t n,
                            size_t nPostes);
// Weekly arrays: 168 entries.
void ExigirEntradasSemanales(const TCosaConNombre& actor, const TFichaLPD& ficha, const char* clave, size_t n);
