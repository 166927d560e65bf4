// Fuel demands: a withdrawal from one fuel node at a flow given hour by hour, optionally modulated
// by a random source, with failure steps each of a depth and a cost per MWh of the fuel's heat.
// TDemandaCombustible holds the failure model and the dispatch (its hourly flow is filled by a
// derived kind); TDemandaCombustibleAnioBaseEIndices fills it from a base-year hourly profile
// scaled to a consumption per year.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "actors/uActorNodalCombustible.h"

class TFuenteAleatoria;

class TDemandaCombustible : public TActorUniNodalCombustible {
 public:
  TDAofNReal falla_profundidad;
  TDAofNReal falla_costo;  // [USD/MWh of heat]
  Ref<TFuenteAleatoria> fuente;
  std::string nombreBorne;
  Ref<TFuenteAleatoria> indiceCostoDeFalla;
  std::string borneIndiceCostoDeFalla;
  bool SumarCaudalHr = false;

  // Run time.
  TDAofNReal caudalHorario;  // per hour of the step [m3/s]
  TDAofNReal QBase;          // per block [m3/s]
  TDAofNReal QD;             // per block after modulation [m3/s]
  TDAofNReal costosFalla;    // per failure step [USD/MWh]
  NReal factorIndice = 1.0, multiplicador = 1.0;
  std::vector<TDAofNReal> QF;     // per failure step, per block [m3/s]
  std::vector<TDAofNReal> Costo;  // per failure step, per block [USD]
  int32_t idBorneFuente = -1, idBorneIndice = -1;

  TDemandaCombustible() = default;

  static void Rec(Schema<TDemandaCombustible> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void PubliVars() override;
  void PrepararPaso_ps() override;
  void ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) override;
  void CargarCoeficientesLP(TSimplex& spx) override;
  void FijarCotasLP(TSimplex& spx) override;
  void LeerSolucionLP(TSimplex& spx) override;
  bool NombreColumnaLP(int32_t j, std::string& nombre_) const override;
  bool NombreFilaLP(int32_t, std::string&) const override { return false; }
  void VolcarDatosDelPaso(std::ostream& f, char separador) override;

  int32_t NF() const { return static_cast<int32_t>(falla_profundidad.size()); }
};

class TDemandaCombustibleAnioBaseEIndices : public TDemandaCombustible {
 public:
  std::unique_ptr<TArchiRef> ArchiDatos;
  int32_t AnioIni = 0;
  int32_t AnioFin = 0;
  TDAofNReal xMm3_anios;  // [millions of m3]

  // Run time.
  TDAofNReal perfil;  // 8784 hours [m3/s]
  NReal fechaPrimera = 0.0;
  NReal normalizador365 = 0.0, normalizador366 = 0.0;

  TDemandaCombustibleAnioBaseEIndices() = default;

  static void Rec(Schema<TDemandaCombustibleAnioBaseEIndices> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string DescClase() const override { return "Demanda Combustible, año base y consumos anuales"; }
  std::string InfoAd() const override { return ArchiDatos ? ArchiDatos->getArchi() : std::string(); }
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void InicioPaso() override;

  // Loads the base year: a missing file raises the missing-file failure; a file shorter than a
  // leap year of data, or with values that are not finite, is refused naming the file.
  void CargarAnioBase();
  // The factor of calendar year y.
  NReal FactorAnio(int32_t y) const;
};

// Start procedure of the unit: registers TDemandaCombustibleAnioBaseEIndices (once).
void udemandaCombustibleAnioBaseEIndices_Inicializar();
