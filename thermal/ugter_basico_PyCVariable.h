// Thermal plant whose unit power and variable cost change by load block and by step: for every
// block, the power of one unit and the variable cost are current values of terminals of random
// sources; the cost may be scaled by a fuel-price index. No spinning reserve, no firm power.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "model/ufichasLPD.h"
#include "thermal/ugter.h"

class TFuenteAleatoria;
class TFuenteAleatoria_Borne;

class TFichaGTer_Basico_PyCVariable : public TFichaGTer {
 public:
  std::unique_ptr<TListaDeCosas> fuentesAleatoriasPotenciasPorPoste;        // of TFuenteAleatoria_Borne [MW]
  std::unique_ptr<TListaDeCosas> fuentesAleatoriasCostosVariablesPorPoste;  // of TFuenteAleatoria_Borne [USD/MWh]

  TFichaGTer_Basico_PyCVariable() = default;
  TFichaGTer_Basico_PyCVariable(int32_t capa_, std::unique_ptr<TFecha> fecha_,
                                std::unique_ptr<TPeriodicidad> periodicidad_,
                                std::unique_ptr<TListaDeCosas> potencias_, std::unique_ptr<TListaDeCosas> costos_,
                                TFuenteAleatoria* indice_, std::string borne_, NReal disp_, bool HayRestriccionEmax_,
                                NReal Emax_, NReal tRepHoras_, NReal PagoPorDisponibilidad_, NReal PagoPorEnergia_);

  static void Rec(Schema<TFichaGTer_Basico_PyCVariable> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;

  TFuenteAleatoria_Borne& Potencia(int32_t k) const;
  TFuenteAleatoria_Borne& Costo(int32_t k) const;
};

class TGTer_Basico_PyCVariable : public TGTerDe<TFichaGTer_Basico_PyCVariable> {
 public:
  NInt NMaqsDisponibles = 0;
  NReal u = 0.0;      // units available as a real (the expected value without draws)
  TDAofNReal PMax;    // per block: power available [MW]
  TDAofNReal cv;      // per block [USD/MWh]
  NReal cve = 0.0;    // energy payment [USD/MWh]
  TDAofNInt NMaqsDespachadas;
  TDAofNReal Costo;
  NInt MaxNMaqsDespachadasEnElPaso = 0;
  NReal PMediaDespachada = 0.0;

  using TGTerDe<TFichaGTer_Basico_PyCVariable>::TGTerDe;

  std::string DescClase() const override { return "Generador térmico básico con potencia y costo variable"; }

  TARVEX_GTER_OPERACIONES_DEL_PASO
  void PrepararPaso_ps() override;
  void CalcularPMediaDespachada() override;
  NReal PotenciaFirme() override { return 0.0; }
  NReal FactorDisponibilidad(int32_t kTipo) const override;
  NReal TiempoDeReparacionHoras(int32_t kTipo) const override;
  bool NombreFilaLP(int32_t i, std::string& nombre_) const override;

 private:
  bool enProblema() const { return u != 0.0; }
};

// Start procedure of the unit: registers TGTer_Basico_PyCVariable and its sheet (once).
void ugter_basico_PyCVariable_Inicializar();
