// Pipelines: fuel carried from fuel node A to fuel node B in one direction, with a flow limit per
// line and block, a delivery efficiency per block, a toll per MWh of heat carried (that may steer the
// dispatch and enter the step's cost) and a capacity payment. The lines are unit type 0.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "actors/uActorNodalCombustible.h"

class TFichaArcoCombustible : public TFichaLPD {
 public:
  TDAofNReal rendimiento;  // per block: share of the flow leaving A that arrives at B
  TDAofNReal peaje;        // per block [USD/MWh of lower heating value]
  TDAofNReal QMax;         // per block: flow limit of a line [m3/s]
  NReal fd = 0.0;
  NReal TMR = 0.0;  // [h]
  bool ConsiderarPeajeEnElDespacho = true;
  bool SumarPeajeAlCDP = true;
  NReal factorPeajeCDP = 1.0;
  NReal PagoPorCapacidad_USD_por_MWh = 0.0;

  TFichaArcoCombustible() = default;
  TFichaArcoCombustible(int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_,
                        TDAofNReal rendimiento_, TDAofNReal peaje_, TDAofNReal QMax_, NReal fd_, NReal TMR_,
                        bool ConsiderarPeajeEnElDespacho_ = true, bool SumarPeajeAlCDP_ = true,
                        NReal factorPeajeCDP_ = 1.0, NReal PagoPorCapacidad_ = 0.0);

  static void Rec(Schema<TFichaArcoCombustible> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
  // Brings the three arrays to n entries, repeating the last value given; arrays without a value to
  // repeat, or tolls and limits shorter than the efficiencies, are refused naming quien.
  void Normalizar(int32_t n, const std::string& quien);
};

class TArcoCombustible : public TActorBiNodalCombustible {
 public:
  TFichaArcoCombustible* pa = nullptr;  // sheet in force
  NInt NLineasDisponibles = 0;
  TDAofNReal QDisponible;      // per block [m3/s]
  TDAofNReal Q;                // per block: flow leaving A [m3/s]
  TDAofNReal Costo;            // per block: toll [USD]
  TDAofNReal CostoCongestion;  // per block [USD/(m3/s)]

  TArcoCombustible() = default;
  TArcoCombustible(int32_t capa_, std::string nombre_, std::unique_ptr<TFichasLPD> lpdUnidades_,
                   TNodoCombustible* a, TNodoCombustible* b, std::unique_ptr<TFichasLPD> lpd_);

  static void Rec(Schema<TArcoCombustible> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string DescClase() const override { return "Arco Combustible"; }
  std::string InfoAd() const override { return {}; }
  const std::type_info& ClaseDeFicha() const override { return typeid(TFichaArcoCombustible); }
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void RegistrarFichas(TCatalogoReferencias* catalogo) override;
  void PubliVars() override;

  void SortearDisponibilidad(bool sortear) override;
  void ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) override;
  void CargarCoeficientesLP(TSimplex& spx) override;
  void FijarCotasLP(TSimplex& spx) override;
  void LeerSolucionLP(TSimplex& spx) override;
  bool NombreColumnaLP(int32_t j, std::string& nombre_) const override;
  bool NombreFilaLP(int32_t, std::string&) const override { return false; }
  NReal FactorDisponibilidad(int32_t kTipo) const override;
  NReal TiempoDeReparacionHoras(int32_t kTipo) const override;
  void VolcarDatosDelPaso(std::ostream& f, char separador) override;

 private:
  NReal PCI_MW_Q() const;
};

// Start procedure of the unit: registers TArcoCombustible and TFichaArcoCombustible (once).
void uArcoCombustible_Inicializar();
