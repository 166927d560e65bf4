// The LNG terminal: a tank whose stored LNG volume is a continuous state variable, cargoes that
// arrive by a schedule, decisions to divert a scheduled cargo or to buy a spot one taken a fixed
// number of steps ahead (two-valued state variables), boil-off and own consumption, and the
// regasified send-out into a fuel node. Volumes of LNG in m3 of liquid; 1 m3 of LNG gives 610 m3
// of gas.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "actors/uAgendaGNL.h"
#include "actors/uTSumComb.h"
#include "state/uValorizacionAlmacen.h"

class TFuenteAleatoria;

class TFichaRegasificadora : public TFichaLPD {
 public:
  NReal fd = 0.0;
  NReal TMR = 0.0;
  Ref<TFuenteAleatoria> fuente_idxPrecioCombustible;  // multiplies the cargo cost
  std::string borne_idxPrecioCombustible;
  NReal VGNL_min = 0.0;    // [m3 LNG]
  NReal VGNL_max = 0.0;    // [m3 LNG]
  NReal QGN_BOG_ca = 0.0;  // boil-off [m3/s gas]
  NReal QGN_BOG_cb = 0.0;  // boil-off per stored m3 [m3/s gas per m3 LNG]
  NReal QGN_Max = 0.0;     // send-out per block [m3/s gas]
  NReal QGN_ConsumosPropios_ca = 0.0;  // own consumption [m3/s gas]
  NReal QGN_ConsumosPropios_cb = 0.0;  // share of the LNG lost in regasification
  NReal renRegas = 1.0;                // 1 - QGN_ConsumosPropios_cb
  // Keys of older files, read and not used.
  NReal renRegasArchivo = 0.0;
  NReal QGN_ConsumosPropiosArchivo = 0.0;
  int32_t idBorne = -1;  // run time

  TFichaRegasificadora() = default;
  TFichaRegasificadora(int32_t capa_, std::unique_ptr<TFecha> fecha_, NReal VGNL_min_, NReal VGNL_max_,
                       NReal QGN_BOG_ca_, NReal QGN_BOG_cb_, NReal QGN_Max_, NReal consumo_ca_, NReal consumo_cb_);

  static void Rec(Schema<TFichaRegasificadora> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

class TRegasificadora : public TSuministroCombustible {
 public:
  std::unique_ptr<TAgendaCargosGNL> Agenda;
  NReal VGNL_inicial = 0.0;
  NReal cvVert = 0.0;
  int32_t Ndiscret = 0;
  NReal VGNL_Cargo = 145000.0;
  NReal precio_Spot = 18.0;
  NReal precio_Desvio = 7.0;
  NReal precio_Agenda = 13.0;
  int32_t PASOS_X_SpotYDevios = 0;  // P
  TDAOfBoolean X_SpotYDesvios_inicial;

  // Run time.
  TFichaRegasificadora* pa = nullptr;
  NReal X_VGNL = 0.0;      // stock at the start of the step [m3 LNG]
  NReal VGNL_fin = 0.0;    // stock at the end of the step
  NReal Vvert = 0.0;       // vented [m3 LNG]
  TDAOfBoolean X;          // X[i]: act in the step i steps ahead
  TDAOfBoolean Xsiguiente;
  int32_t idxAgenda = 0;
  bool cargoAgendado = false, cargoDesviado = false, spotComprado = false;
  NReal VGNL_Descargado = 0.0;
  NReal VGNL_Desviado = 0.0;
  NReal CostoCargo = 0.0;  // [USD]
  NReal cv_GNL = 0.0;      // value of stored LNG [USD/m3 LNG]
  NReal dCF_Accion = 0.0;  // [USD]
  NReal tasaBOG = 0.0;     // [m3/s gas]
  NReal VGNL_BOG = 0.0;    // [m3 LNG]
  NReal consumoPropio = 0.0;  // [m3 LNG]
  // On: the stock left at the end of the step valued by the future-cost table's envelope over the
  // stocks the step can reach, as segments [m3 LNG] that add up to the next stock. Off (the
  // default, the cheaper policy on coarse stock grids): one value cv_GNL on the next-stock column.
  bool valorizarPorEnvolvente = false;
  static constexpr int32_t kMaxSegmentosValor = 4;
  TValorizacionAlmacen valorizacion;
  int32_t nSegmentosLP = 0;

  TRegasificadora() = default;
  TRegasificadora(int32_t capa_, std::string nombre_, TNodoCombustible* nodo_, std::unique_ptr<TAgendaCargosGNL> agenda_,
                  NReal VGNL_inicial_, int32_t Ndiscret_, int32_t P_, TDAOfBoolean X_inicial_,
                  std::unique_ptr<TFichasLPD> lpd_);

  static void Rec(Schema<TRegasificadora> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string DescClase() const override { return "Regasificadora"; }
  std::string InfoAd() const override { return {}; }
  const std::type_info& ClaseDeFicha() const override { return typeid(TFichaRegasificadora); }
  // Refuses a notice below one step and a terminal without a schedule.
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void RegistrarFichas(TCatalogoReferencias* catalogo) override;
  void PubliVars() override;
  // Refuses a sheet whose regasification efficiency is not positive.
  void cambioFichaPD() override;

  void InicioSim() override;
  void InicioOpt() override;
  void DimensionarEstado(int32_t& ixr_, int32_t& ixd_, int32_t& iauxr_, int32_t& iauxd_) override;
  void DeclararVariablesDeEstado(TAdminEstados& CF) override;
  void LeerEstadoDesdeCF() override;
  void EscribirEstadoEnCF(bool evolucionar) override;
  void RestaurarEstado() override;
  void InicioCronica() override;
  void PrepararPaso_ps() override;
  void ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) override;
  void CargarCoeficientesLP(TSimplex& spx) override;
  void FijarCotasLP(TSimplex& spx) override;
  void LeerSolucionLP(TSimplex& spx) override;
  bool NombreColumnaLP(int32_t j, std::string& nombre_) const override;
  bool NombreFilaLP(int32_t i, std::string& nombre_) const override;
  void EscribirEstadoOpt(std::ostream& f) override;
  void EscribirValorOpt(std::ostream& f) override;

  // Position in the discrete state vector of the variable that holds X[i].
  int32_t ixdDe(int32_t i) const { return ixd + PASOS_X_SpotYDevios - 1 - i; }
  // LNG used per m3/s of send-out in block k [m3 LNG].
  NReal GNLPorCaudal(int32_t k) const;
  // Whether a cargo enters the tank this step (scheduled and not diverted, or spot bought).
  bool LlegaCargo() const;

 private:
  int32_t nColumnasStock() const { return std::max(nSegmentosLP, 1); }
  // Most LNG the step may vent: a share over the overfill, or over the boil-off without one.
  NReal cotaVenteo() const;
};

// Start procedure of the unit: registers TRegasificadora and TFichaRegasificadora (once).
void uregasificadora_Inicializar();
