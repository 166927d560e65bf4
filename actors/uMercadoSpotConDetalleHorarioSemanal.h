// TMercadoSpotDetalleHorarioSemanal: a spot market like TMercadoSpot whose minimum and maximum
// power and price adder are given for each of the 168 hours of a week (Sunday 00:00 first) and
// averaged into the step's blocks, with optional random multipliers of the power limits.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <typeinfo>

#include "actors/uMercadoSpot.h"

class TFichaMercadoSpotDetalleHorarioSemanal : public TFichaLPD {
 public:
  NReal fDisp = 0.0;
  TDAofNReal Pmins;       // 168 entries, per unit [MW]
  TDAofNReal Pmaxs;       // 168 entries
  TDAofNReal deltaCosto;  // 168 entries [USD/MWh]
  Ref<TFuenteAleatoria> multPMin;
  std::string borneMultPmin;
  Ref<TFuenteAleatoria> multPMax;
  std::string borneMultPmax;

  TFichaMercadoSpotDetalleHorarioSemanal() = default;
  TFichaMercadoSpotDetalleHorarioSemanal(int32_t capa_, std::unique_ptr<TFecha> fecha_,
                                         std::unique_ptr<TPeriodicidad> periodicidad_, NReal fDisp_, TDAofNReal Pmins_,
                                         TDAofNReal Pmaxs_, TDAofNReal deltaCosto_);

  static void Rec(Schema<TFichaMercadoSpotDetalleHorarioSemanal> s);
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

class TMercadoSpotDetalleHorarioSemanal : public TBaseMercadoSpot {
 public:
  TFichaMercadoSpotDetalleHorarioSemanal* pa = nullptr;  // kept by the sheet updater
  int32_t idBorneMultPMin = -1, idBorneMultPMax = -1;    // resolved on every change of sheet
  TDAofNReal cv;                                         // per block [USD/MWh]
  TDAofNReal PMinDisponible, PMaxDisponible;             // per block [MW]
  NReal factorDisponible = 0.0;  // scale of the per-unit hourly limits this step

  using TBaseMercadoSpot::TBaseMercadoSpot;

  static void Rec(Schema<TMercadoSpotDetalleHorarioSemanal> s) { TBaseMercadoSpot::Rec(s); }
  std::string DescClase() const override { return "Spot de mercado con detalle horario semanal"; }
  std::string InfoAd() const override { return {}; }
  const std::type_info& ClaseDeFicha() const override { return typeid(TFichaMercadoSpotDetalleHorarioSemanal); }
  // Refuses sheets whose weekly arrays do not have 168 entries.
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void RegistrarFichas(TCatalogoReferencias* catalogo) override;
  void PubliVars() override;
  NReal FactorDisponibilidad(int32_t) const override { return pa != nullptr ? pa->fDisp : 0.0; }

  // Draws the units; the block limits follow the step's hour map, so PrepararPaso_ps builds them.
  void SortearDisponibilidad(bool sortear) override;
  // Block limits and prices from the hours of the week the step covers.
  void PrepararPaso_ps() override;
  void CargarCoeficientesLP(TSimplex& spx) override;
  void FijarCotasLP(TSimplex& spx) override;
  void LeerSolucionLP(TSimplex& spx) override;
  void VolcarDatosDelPaso(std::ostream& f, char separador) override;

  // Hour of the week of the step's start: (weekday - 1) * 24 + hour, Sunday 00:00 = 0.
  int32_t HoraDeLaSemanaDelPaso() const;

 private:
  void cambioFicha();
};

// Start procedure of the unit: registers TMercadoSpotDetalleHorarioSemanal and its sheet (once).
void uMercadoSpotConDetalleHorarioSemanal_Inicializar();
