// The on/off plant committed per load block: in every block the dispatch chooses an integer
// number of machines. A block with no machine committed offers the plant's mean cost at full load
// as its marginal cost.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "model/ufichasLPD.h"
#include "numerics/usimplex.h"
#include "thermal/ugter.h"
#include "thermal/ugter_onoffporpaso.h"

class TFuenteAleatoria;

class TFichaGTer_OnOffPorPoste : public TFichaGTer_OnOff {
 public:
  NReal rendimiento_pmin = 0.0;  // read and written, not used by the dispatch
  NReal rendimiento_pmax = 0.0;

  using TFichaGTer_OnOff::TFichaGTer_OnOff;

  static void Rec(Schema<TFichaGTer_OnOffPorPoste> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
};

class TGTer_OnOffPorPoste : public TGTerDeUnidades<TFichaGTer_OnOffPorPoste> {
 public:
  NReal PMin = 0.0;
  NReal PxMax = 0.0;
  NReal c0 = 0.0;
  NReal cv = 0.0;
  NReal cve = 0.0;
  NReal cv_pleno = 0.0;  // mean cost at full load [USD/MWh]
  NInt NMaqsDisponibles = 0;
  NReal PMaxDisponible = 0.0;
  NReal PMediaDespachada = 0.0;
  TDAofNInt NMaqsDespachadas;  // per block
  NInt MaxNMaqsDespachadas = 0;
  TDAofNReal Costo;

  using TGTerDeUnidades<TFichaGTer_OnOffPorPoste>::TGTerDeUnidades;

  std::string DescClase() const override { return "Generador térmico con encendido y apagado por poste"; }

  TARVEX_GTER_OPERACIONES_DEL_PASO
  void PrepararPaso_ps() override;
  void CalcularPMediaDespachada() override;
  bool NombreFilaLP(int32_t i, std::string& nombre_) const override;

 private:
  std::vector<std::shared_ptr<TListaAcoplesVEntera>> acoples;  // one pair per block, kept between steps
};

// Start procedure of the unit: registers TGTer_OnOffPorPoste and its sheet (once).
void ugter_onoffporposte_Inicializar();
