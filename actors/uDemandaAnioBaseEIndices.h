// TDemandaAnioBaseEIndices: a demand built from one base year of an hourly data file, rescaled to
// the energy of each simulated year (GWh_anios, from AnioIni to AnioFin; years outside take the
// first or last entry).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "actors/uDemandas.h"

class TDemandaAnioBaseEIndices : public TDemanda {
 public:
  std::unique_ptr<TArchiRef> ArchiDatos;
  int32_t AnioIni = -1;
  int32_t AnioFin = -1;
  TDAofNReal GWh_anios;  // energy of each year [GWh]

  NReal inicioAnioBase = 0.0;  // the file's first hour
  TDAofNReal base;             // 8784 hourly values
  NReal f365 = 0.0, f366 = 0.0;

  TDemandaAnioBaseEIndices() = default;

  static void Rec(Schema<TDemandaAnioBaseEIndices> s);
  // Locates the file (a missing one raises the missing-file error naming the actor) and loads
  // the base year.
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string DescClase() const override {
    return "Demanda generada a partir de un año base y vector de energías anuales";
  }
  std::string InfoAd() const override { return ArchiDatos ? ArchiDatos->archi : std::string(); }
  // Loads the base year again, fills the years of older files and reports the years the energies
  // do not cover. Refuses an empty GWh_anios.
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;

  void InicioPaso() override;
  NReal PotenciaFirme() override;

  // Reads the base year from the file; a base year whose hours sum to 0 (or less) cannot be
  // rescaled and is refused.
  void CargarAnioBase();
  // Scale of the base year's values in year y.
  NReal FactorDelAnio(int32_t y) const;
};

// Start procedure of the unit: registers TDemandaAnioBaseEIndices (once).
void uDemandaAnioBaseEIndices_Inicializar();
