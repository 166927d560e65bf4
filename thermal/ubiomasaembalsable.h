// Biomass plant with a take-or-pay supply contract and a stockpile. The contracted energy arrives
// at a steady rate and is paid whether used or not; every MWh burnt or spilled is paid at a second
// price; biomass that does not fit in the stock is spilled. The stock, counted as the electric
// energy it can produce [MWh], is a continuous state of the optimiser. In each step the plant
// commits a whole number of machines, each at full power for the whole step.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "model/ufichasLPD.h"
#include "numerics/usimplex.h"
#include "state/uValorizacionAlmacen.h"
#include "thermal/ugter.h"

class TFuenteAleatoria;

class TFichaBiomasaEmbalsable : public TFichaLPD {
 public:
  NReal fd = 0.0;
  NReal TMR = 0.0;
  NReal PMax = 0.0;
  NReal PEC = 0.0;  // [USD/MWh] contracted energy
  NReal PEE = 0.0;  // [USD/MWh] energy burnt or spilled
  NReal PEX = 0.0;
  NReal cvea_impuesto = 0.0;
  NReal a_PEC = 1, b_PEC = 0, c_PEC = 0, d_PEC = 0;
  NReal a_PEE = 0, b_PEE = 1, c_PEE = 0, d_PEE = 0;
  NReal a_PEX = 0, b_PEX = 0, c_PEX = 1, d_PEX = 0;

  TFichaBiomasaEmbalsable() = default;
  TFichaBiomasaEmbalsable(int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_,
                          NReal fd_, NReal TMR_, NReal PMax_, NReal PEC_, NReal PEE_, NReal cvea_impuesto_ = 0.0);

  static void Rec(Schema<TFichaBiomasaEmbalsable> s);
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

class TBiomasaEmbalsable : public TGTerDe<TFichaBiomasaEmbalsable> {
 public:
  NReal ECA_DOPTOP = 0.0;  // [MWh] contracted per year
  NInt meses_TOP = 12;
  NInt NPuntos_EA = 0;
  NReal X_EA_inicial = 0.0;
  Ref<TFuenteAleatoria> ixA_fuente, ixB_fuente, ixC_fuente, ixD_fuente;
  std::string ixA_Borne_nombre, ixB_Borne_nombre, ixC_Borne_nombre, ixD_Borne_nombre;
  bool flg_imponer_cvea = false;

  // From the sheet in force: contracted energy per step, energy of one machine in a step, stock cap.
  NReal Ec = 0.0, Eu = 0.0, EAmax = 0.0;
  NInt NMaqsDisponibles = 0;
  NReal Pu = 0.0;  // power of one available machine
  NReal PECp = 0.0, PEEp = 0.0, PEXp = 0.0, cvea = 0.0;
  NInt U = 0;  // machines the stock and the deliveries can run for the whole step
  NReal X_EA = 0.0;
  NReal X_EA_Siguiente = 0.0;
  NInt NMaquinasDespachadas = 0;
  NReal EnergiaVertida_TOP = 0.0;
  NReal EnergiaDespachada_DOP = 0.0;
  NReal Pagos_TOP = 0.0;
  // The stock left at the end of the step valued by the future-cost table's envelope over the
  // stocks the step can reach, as segments [MWh] that add up to the next stock. Off: one value
  // cvea on the next-stock column.
  bool valorizarPorEnvolvente = true;
  static constexpr int32_t kMaxSegmentosValor = 4;
  TValorizacionAlmacen valorizacion;
  int32_t nSegmentosLP = 0;

  TBiomasaEmbalsable() = default;
  TBiomasaEmbalsable(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                     std::unique_ptr<TFichasLPD> lpdUnidades_, std::unique_ptr<TFichasLPD> lpd_, TNodo* nodo_,
                     NReal ECA_DOPTOP_, NInt meses_TOP_, NInt NPuntos_EA_, NReal X_EA_inicial_,
                     bool flg_imponer_cvea_ = false);

  static void Rec(Schema<TBiomasaEmbalsable> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  // Refuses a sheet of zero power.
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string DescClase() const override { return "Generador de Biomasa Embalsable"; }

  TARVEX_GTER_OPERACIONES_DEL_PASO
  // The state is named after the plant (name + "_EA"), so two plants never share one.
  TARVEX_GTER_OPERACIONES_DE_ESTADO
  void InicioCronica() override;

  void PrepararPaso_ps() override;
  NReal PotenciaFirme() override;
  NReal FactorDisponibilidad(int32_t kTipo) const override;
  NReal TiempoDeReparacionHoras(int32_t kTipo) const override;
  bool NombreFilaLP(int32_t i, std::string& nombre_) const override;

  // Base price b weighted by the indices A..D of the step: b x (sum of w x index + the weights of
  // the indices without a source). Also gives that multiplier.
  NReal PrecioIndexado(NReal b, NReal wA, NReal wB, NReal wC, NReal wD, NReal* multiplicador = nullptr);
  void cambioFicha();

 private:
  // Older names of the contract, the points and the price indices.
  NReal ECA_ant = 0.0;
  NInt NPuntos_ECA_ant = 0;
  Ref<TFuenteAleatoria> ixPEC_fuente_ant, ixPEE_fuente_ant;
  std::string ixPEC_Borne_ant, ixPEE_Borne_ant;
  bool nombresAntiguos = false;
  int32_t idBorne[4] = {-1, -1, -1, -1};
  void verificarFicha(const TFichaBiomasaEmbalsable& f) const;
  bool usaTramos() const;
};

// Start procedure of the unit: registers TBiomasaEmbalsable and its sheet (once).
void ubiomasaembalsable_Inicializar();
