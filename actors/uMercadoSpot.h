// Spot markets priced by one source terminal (TBaseMercadoSpot) and the plain kind TMercadoSpot:
// one price per step, one power column per block between a minimum and a maximum (negative
// values are exports). The step's cost is the price times the energy bought.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <typeinfo>

#include "actors/uComercioInternacional.h"
#include "sources/uFuentesAleatorias.h"

class TBaseMercadoSpot : public TComercioInternacional {
 public:
  Ref<TFuenteAleatoria> fuente;
  std::string nombreBorne;
  int32_t idBorne = -1;
  TDAofNReal Costo;  // per block [USD], negative = income
  NInt NMaquinasDisponibles = 0;

  TBaseMercadoSpot() = default;
  // Owns lpd_ (sheets of ClaseDeFicha()).
  TBaseMercadoSpot(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                   std::unique_ptr<TFichasLPD> lpdUnidades_, std::unique_ptr<TFichasLPD> lpd_, TNodo* nodo_,
                   TFuenteAleatoria* fuente_, std::string nombreBorne_);

  static void Rec(Schema<TBaseMercadoSpot> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  // Resolves the price terminal: a name the source does not publish raises EBorneSinDefinir.
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void PubliVars() override;
  NReal TiempoDeReparacionHoras(int32_t) const override { return kTiempoDeReparacionComercioHoras; }

  // The price terminal's current value.
  NReal PrecioDeLaFuente() const { return fuente->bornera[static_cast<size_t>(idBorne)]; }
  bool NombreColumnaLP(int32_t j, std::string& nombre_) const override;
  bool NombreFilaLP(int32_t, std::string&) const override { return false; }
  void ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) override;
};

class TFichaMercadoSpot : public TFichaLPD {
 public:
  NReal Pmin = 0.0;  // per unit [MW], negative = export
  NReal Pmax = 0.0;
  NReal fdisp = 0.0;
  NReal fdispPMin = 0.0;  // files older than version 16, not used
  NReal fdispPMax = 0.0;  // files older than version 16

  TFichaMercadoSpot() = default;
  TFichaMercadoSpot(int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_,
                    NReal Pmin_, NReal Pmax_, NReal fdisp_)
      : TFichaLPD(capa_, std::move(fecha_), std::move(periodicidad_)), Pmin(Pmin_), Pmax(Pmax_), fdisp(fdisp_) {}

  static void Rec(Schema<TFichaMercadoSpot> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

class TMercadoSpot : public TBaseMercadoSpot {
 public:
  TFichaMercadoSpot* pa = nullptr;  // kept by the sheet updater
  NReal cv = 0.0;                   // [USD/MWh]
  NReal PMinDisponible = 0.0, PMaxDisponible = 0.0;  // [MW]

  using TBaseMercadoSpot::TBaseMercadoSpot;

  static void Rec(Schema<TMercadoSpot> s) { TBaseMercadoSpot::Rec(s); }
  std::string DescClase() const override { return "Spot de mercado"; }
  std::string InfoAd() const override { return {}; }
  const std::type_info& ClaseDeFicha() const override { return typeid(TFichaMercadoSpot); }
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void RegistrarFichas(TCatalogoReferencias* catalogo) override;
  void PubliVars() override;
  NReal FactorDisponibilidad(int32_t) const override { return pa != nullptr ? pa->fdisp : 0.0; }

  void SortearDisponibilidad(bool sortear) override;
  void PrepararPaso_ps() override;
  void CargarCoeficientesLP(TSimplex& spx) override;
  void FijarCotasLP(TSimplex& spx) override;
  void LeerSolucionLP(TSimplex& spx) override;
  void VolcarDatosDelPaso(std::ostream& f, char separador) override;
};

// Available units of a market this step and the factor of its per-unit limits: the units of
// the forced availability, of the draw (with the failure parameters fd and tRep) or, with draws
// off, the operable ones with factor fd.
struct TDisponibilidadMercado {
  NInt n = 0;
  NReal factor = 0.0;
};
TDisponibilidadMercado SortearDisponibilidadMercado(TActor& a, bool sortear, NReal fd, NReal tRep);

// Bounds of a power column: lo <= x <= hi, or x fixed at hi when they are less than 1 MW apart.
void AcotarPotencia(TSimplex& spx, int32_t j, NReal lo, NReal hi);

// Start procedure of the unit: registers TMercadoSpot and TFichaMercadoSpot (once).
void uMercadoSpot_Inicializar();
