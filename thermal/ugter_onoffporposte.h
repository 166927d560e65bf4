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

class TFuenteAleatoria;

class TFichaGTer_OnOffPorPoste : public TFichaLPD {
 public:
  NReal PMin = 0.0;
  NReal PMax = 0.0;
  NReal cv_min = 0.0;
  NReal cv = 0.0;
  NReal cv_NoCombustible = 0.0;
  NReal rendimiento_pmin = 0.0;  // read and written, not used by the dispatch
  NReal rendimiento_pmax = 0.0;
  Ref<TFuenteAleatoria> indicePreciosPorCombustible;
  std::string bornePreciosPorCombustible;
  NReal disp = 0.0;
  NReal tRepHoras = 0.0;
  bool HayRestriccionEmaxPasoDeTiempo = false;
  NReal EmaxPasoDeTiempo = 0.0;
  NReal PagoPorDisponibilidad_USD_MWh = 0.0;
  NReal PagoPorEnergia_USD_MWh = 0.0;

  int32_t idBornePreciosPorCombustible = -1;  // run time

  TFichaGTer_OnOffPorPoste() = default;
  TFichaGTer_OnOffPorPoste(int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_,
                           NReal PMin_, NReal PMax_, NReal cv_min_, NReal cv_, NReal cv_NoCombustible_,
                           TFuenteAleatoria* indice_, std::string borne_, NReal disp_, NReal tRepHoras_,
                           bool HayRestriccionEmax_, NReal Emax_, NReal PagoPorDisponibilidad_, NReal PagoPorEnergia_);

  static void Rec(Schema<TFichaGTer_OnOffPorPoste> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

class TGTer_OnOffPorPoste : public TGTer {
 public:
  TFichaGTer_OnOffPorPoste* pa = nullptr;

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
  using TGTer::TGTer;

  static void Rec(Schema<TGTer_OnOffPorPoste> s) { TGTer::Rec(s); }
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string DescClase() const override { return "Generador térmico con encendido y apagado por poste"; }
  std::string InfoAd() const override { return {}; }
  const std::type_info& ClaseDeFicha() const override { return typeid(TFichaGTer_OnOffPorPoste); }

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
  NReal PotenciaFirme() override;
  NReal FactorDisponibilidad(int32_t kTipo) const override;
  NReal TiempoDeReparacionHoras(int32_t kTipo) const override;
  bool NombreColumnaLP(int32_t j, std::string& nombre_) const override;
  bool NombreFilaLP(int32_t i, std::string& nombre_) const override;
  void VolcarDatosDelPaso(std::ostream& f, char separador) override;

 private:
  std::vector<std::shared_ptr<TListaAcoplesVEntera>> acoples;  // one pair per block, kept between steps
  bool conTope() const { return pa != nullptr && pa->HayRestriccionEmaxPasoDeTiempo; }
};

// Start procedure of the unit: registers TGTer_OnOffPorPoste and its sheet (once).
void ugter_onoffporposte_Inicializar();
