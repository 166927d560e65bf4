// The basic thermal plant: identical units of power PMax, a variable cost that may follow a
// fuel-price index (a terminal of a random source), an optional energy cap per step, optional
// spinning reserve, capacity and energy payments, and random availability of the units. It adds
// one power column per block to the step's problem, bounded by the power of the units available.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "model/ufichasLPD.h"
#include "thermal/ugter.h"

class TFuenteAleatoria;

class TFichaGTer_Basico : public TFichaGTer {
 public:
  NReal PMax = 0.0;              // one unit [MW]
  NReal cv = 0.0;                // [USD/MWh], scaled by the fuel-price index
  NReal cv_NoCombustible = 0.0;  // [USD/MWh], added after the scaling
  NReal fReserva = 0.0;          // ceiling of the spinning reserve, share of the available power

  TFichaGTer_Basico() = default;
  TFichaGTer_Basico(int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_,
                    NReal PMax_, NReal cv_, NReal cv_NoCombustible_, TFuenteAleatoria* indice_, std::string borne_,
                    NReal disp_, NReal tRepHoras_, bool HayRestriccionEmax_, NReal Emax_, NReal PagoPorDisponibilidad_,
                    NReal PagoPorEnergia_, NReal fReserva_);

  static void Rec(Schema<TFichaGTer_Basico> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;

  // The index terminal's position, resolved once; quien names the plant in the error of a
  // terminal the source does not publish.
  int32_t ResolverIdBorne(const std::string& quien);
  // Index of the step (1 without an index source).
  NReal IndicePrecios(const std::string& quien);
};

class TGTer_Basico : public TGTerDeUnidades<TFichaGTer_Basico> {
 public:
  // Step values.
  NReal cv = 0.0;   // [USD/MWh]
  NReal cve = 0.0;  // energy payment [USD/MWh]
  NInt NMaqsDisponibles = 0;
  NReal PMaxDisponible = 0.0;  // [MW]
  TDAofNInt NMaqsDespachadas;  // per block
  TDAofNReal Costo;            // per block [USD]
  NInt MaxNMaqsDespachadasEnElPaso = 0;
  NReal PMediaDespachada = 0.0;  // [MW]

  using TGTerDeUnidades<TFichaGTer_Basico>::TGTerDeUnidades;

  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string DescClase() const override { return "Generador térmico básico"; }

  TARVEX_GTER_OPERACIONES_DEL_PASO
  void PrepararPaso_ps() override;
  void CalcularPMediaDespachada() override;
  bool NombreFilaLP(int32_t i, std::string& nombre_) const override;

  // Rows of the plant in this step (0 when it takes none).
  int32_t nFilas() const;

 private:
  bool reserva() const;
};

// Start procedure of the unit: registers TGTer_Basico and TFichaGTer_Basico (once).
void ugter_basico_Inicializar();
