// Fuel supplies: TSuministroCombustible, the base of the actors that inject fuel into a fuel node,
// and the simple supply, with a flow limit per unit, an optional cap on the step's mean flow and a
// price in one of five units converted through the node's fuel and optionally scaled by an index.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "actors/uActorNodalCombustible.h"

class TFuenteAleatoria;

class TSuministroCombustible : public TActorUniNodalCombustible {
 public:
  using TActorUniNodalCombustible::TActorUniNodalCombustible;
};

class TFichaSuministroSimpleCombustible : public TFichaLPD {
 public:
  NReal QMax = 0.0;  // per unit [m3/s]
  bool flg_QMedMax_Activo = false;
  NReal QMedMax = 0.0;  // [m3/s]
  NReal Precio_por_unidad = 0.0;
  std::string unidades_del_precio;
  bool flg_precio_a_PCS = false;
  NReal fd = 0.0;
  NReal TMR = 0.0;  // [h]
  Ref<TFuenteAleatoria> fuente_idxPrecioCombustible;
  std::string borne_idxPrecioCombustible;
  int32_t idBorne = -1;  // run time: the index terminal's position

  TFichaSuministroSimpleCombustible() = default;
  TFichaSuministroSimpleCombustible(int32_t capa_, std::unique_ptr<TFecha> fecha_,
                                    std::unique_ptr<TPeriodicidad> periodicidad_, NReal QMax_, bool flg_QMedMax_,
                                    NReal QMedMax_, NReal precio_, std::string unidades_, bool aPCS_, NReal fd_,
                                    NReal TMR_, TFuenteAleatoria* indice_ = nullptr, std::string borne_ = {});

  static void Rec(Schema<TFichaSuministroSimpleCombustible> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

class TSuministroSimpleCombustible : public TSuministroCombustible {
 public:
  TFichaSuministroSimpleCombustible* pa = nullptr;  // sheet in force
  NReal QDisponible = 0.0;                          // [m3/s]
  NInt NUnidadesDisponibles = 0;
  NReal PrecioBase = 0.0;       // [USD per m3/s held one hour]
  NReal PrecioOperativo = 0.0;  // the base price after the index

  TSuministroSimpleCombustible() = default;
  TSuministroSimpleCombustible(int32_t capa_, std::string nombre_, std::unique_ptr<TFichasLPD> lpdUnidades_,
                               TNodoCombustible* nodo_, std::unique_ptr<TFichasLPD> lpd_);

  static void Rec(Schema<TSuministroSimpleCombustible> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string DescClase() const override { return "Suministro Simple Combustible"; }
  std::string InfoAd() const override { return {}; }
  const std::type_info& ClaseDeFicha() const override { return typeid(TFichaSuministroSimpleCombustible); }
  void RegistrarFichas(TCatalogoReferencias* catalogo) override;
  void PubliVars() override;

  // Base price from the sheet in force and the node's fuel; a unit text outside the five is
  // refused, naming the supply and the sheet.
  void cambioFichaPD() override;
  void SortearDisponibilidad(bool sortear) override;
  void PrepararPaso_ps() override;
  void ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) override;
  void CargarCoeficientesLP(TSimplex& spx) override;
  void FijarCotasLP(TSimplex& spx) override;
  void LeerSolucionLP(TSimplex& spx) override;
  bool NombreColumnaLP(int32_t j, std::string& nombre_) const override;
  bool NombreFilaLP(int32_t i, std::string& nombre_) const override;
  NReal FactorDisponibilidad(int32_t kTipo) const override;
  NReal TiempoDeReparacionHoras(int32_t kTipo) const override;
};

// Start procedure of the unit: registers TSuministroSimpleCombustible and its sheet (once).
void uTSumComb_Inicializar();
