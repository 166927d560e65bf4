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

  TGTer_OnOffPorPoste() = default;
  using TGTerDeUnidades<TFichaGTer_OnOffPorPoste>::TGTerDeUnidades;

  static void Rec(Schema<TGTer_OnOffPorPoste> s) { TGTer::Rec(s); }
  std::string DescClase() const override { return "Generador térmico con encendido y apagado por poste"; }
  std::string InfoAd() const override { return {}; }

  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void RegistrarFichas(TCatalogoReferencias* catalogo) override;
  void PubliVars() override;

  void SortearDisponibilidad(bool sortear) override;
  void PrepararPaso_ps() override;
  void ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) override;
  void CargarCoeficientesLP(TSimplex& spx) override;
  void FijarCotasLP(TSimplex& spx) override;
  void LeerSolucionLP(TSimplex& spx) override;
  void CalcularPMediaDespachada() override;
  bool NombreColumnaLP(int32_t j, std::string& nombre_) const override;
  bool NombreFilaLP(int32_t i, std::string& nombre_) const override;
  void VolcarDatosDelPaso(std::ostream& f, char separador) override;

 private:
  std::vector<std::shared_ptr<TListaAcoplesVEntera>> acoples;  // one pair per block, kept between steps
  bool conTope() const { return pa != nullptr && pa->HayRestriccionEmaxPasoDeTiempo; }
};

// Start procedure of the unit: registers TGTer_OnOffPorPoste and its sheet (once).
void ugter_onoffporposte_Inicializar();
