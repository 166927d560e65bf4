// TMercadoSpot_postizado: a spot market with a price per block (one source terminal per block),
// separate import and export columns, optional price caps and an optional trading margin that
// splits the trade's profit with the other market.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <typeinfo>

#include "actors/uComercioInternacional.h"
#include "sources/uFuentesAleatorias.h"

class TFichaMercadoSpot_postizado : public TFichaLPD {
 public:
  NReal fdisp = 0.0;
  NReal tRepHoras = 0.0;
  TDAofNReal Pmin;  // per block, per unit [MW]
  TDAofNReal Pmax;
  std::unique_ptr<TListaDeCosas> fuentesAleatoriasCostosVariablesPorPoste;  // of TFuenteAleatoria_Borne
  NReal topeSale = 10000.0;
  bool topeSaleActivo = false;
  NReal topeEntra = 10000.0;
  bool topeEntraActivo = false;
  bool activarMargenExportador = false;
  NReal deltaExportador = 0.0;
  NReal deltaImportador = 0.0;

  TFichaMercadoSpot_postizado();
  TFichaMercadoSpot_postizado(int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_,
                              NReal fdisp_, NReal tRepHoras_, TDAofNReal Pmin_, TDAofNReal Pmax_,
                              std::unique_ptr<TListaDeCosas> precios_);

  static void Rec(Schema<TFichaMercadoSpot_postizado> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override { return "Spot_postizado"; }
  void EscribirFilaParametros(std::ostream& f) const override;

  TFuenteAleatoria_Borne& Precio(int32_t k) const;
  int32_t NPrecios() const;
};

class TMercadoSpot_postizado : public TComercioInternacional {
 public:
  TFichaMercadoSpot_postizado* pa = nullptr;  // kept by the sheet updater
  TDAofNReal cv;                 // per block: source price [USD/MWh]
  TDAofNReal cvDespacho;         // per block: price used in the dispatch
  TDAofNReal Costo;              // per block [USD]
  TDAofNReal otroMercado_BeneficiosImpo;
  TDAofNReal otroMercado_BeneficiosExpo;
  TDAofNReal PMinDisponible, PMaxDisponible;  // per block [MW]
  NInt NMaquinasDisponibles = 0;

  TMercadoSpot_postizado() = default;
  TMercadoSpot_postizado(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                         std::unique_ptr<TFichasLPD> lpdUnidades_, std::unique_ptr<TFichasLPD> lpd_, TNodo* nodo_);

  static void Rec(Schema<TMercadoSpot_postizado> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string DescClase() const override { return "Spot de mercado postizado"; }
  std::string InfoAd() const override { return {}; }
  const std::type_info& ClaseDeFicha() const override { return typeid(TFichaMercadoSpot_postizado); }
  // Refuses sheets whose block arrays or price list have fewer than NPostes entries.
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void RegistrarFichas(TCatalogoReferencias* catalogo) override;
  void PubliVars() override;
  NReal FactorDisponibilidad(int32_t) const override { return pa != nullptr ? pa->fdisp : 0.0; }
  NReal TiempoDeReparacionHoras(int32_t) const override { return pa != nullptr ? pa->tRepHoras : 0.0; }

  void SortearDisponibilidad(bool sortear) override;
  void PrepararPaso_ps() override;
  void ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) override;
  void CargarCoeficientesLP(TSimplex& spx) override;
  void FijarCotasLP(TSimplex& spx) override;
  void LeerSolucionLP(TSimplex& spx) override;
  bool NombreColumnaLP(int32_t j, std::string& nombre_) const override;
  bool NombreFilaLP(int32_t, std::string&) const override { return false; }
  void VolcarDatosDelPaso(std::ostream& f, char separador) override;

 private:
  NReal dImp() const { return pa->activarMargenExportador ? pa->deltaImportador : 0.001; }
  NReal dExp() const { return pa->activarMargenExportador ? pa->deltaExportador : 0.001; }
  void revisarFicha(const TFichaMercadoSpot_postizado& f) const;
};

// Start procedure of the unit: registers TMercadoSpot_postizado and its sheet (once).
void uMercadoSpot_postizado_Inicializar();
