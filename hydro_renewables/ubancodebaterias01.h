// TBancoDeBaterias01: a bank of identical battery units at one node that discharges (generates)
// and charges (consumes) in every load block. Its stored energy X [MWh] is a continuous state of
// the optimiser scaled to the installed capacity (0..1 p.u.), unless the bank is valued by hand
// with the sheet's fixed value per MWh. Per step:
//     X next = X - sum_k PGen_k dur_k / ren_Gen + sum_k PDem_k dur_k ren_Dem,  0 <= X next <= capacity.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <typeinfo>

#include "actors/uGeneradores.h"
#include "state/uValorizacionAlmacen.h"

inline constexpr const char* rsbancodebaterias01 = "Banco de Baterías";

class TFichaBancoDeBaterias01 : public TFichaLPD {
 public:
  NReal PMax_Gen = 0.0;             // discharge power of one unit [MW]
  NReal PMax_Dem = 0.0;             // charge power of one unit [MW]
  NReal ren_Gen = 0.0;              // discharge efficiency [p.u.]
  NReal ren_Dem = 0.0;              // charge efficiency [p.u.]
  NReal CapacidadMaxima_MWh = 0.0;  // energy of one unit [MWh]
  NReal fd = 0.0;
  NReal TMR = 0.0;
  NReal cv_MWh_ValorizadoManual = 0.0;
  NReal pagoPorDisponibilidad_USDxMWhh = 0.0;

  TFichaBancoDeBaterias01() = default;
  TFichaBancoDeBaterias01(int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_,
                          NReal PMax_Gen_, NReal PMax_Dem_, NReal ren_Gen_, NReal ren_Dem_, NReal capacidad_,
                          NReal fd_, NReal TMR_, NReal cvManual_ = 0.0, NReal pagoDisp_ = 0.0)
      : TFichaLPD(capa_, std::move(fecha_), std::move(periodicidad_)),
        PMax_Gen(PMax_Gen_),
        PMax_Dem(PMax_Dem_),
        ren_Gen(ren_Gen_),
        ren_Dem(ren_Dem_),
        CapacidadMaxima_MWh(capacidad_),
        fd(fd_),
        TMR(TMR_),
        cv_MWh_ValorizadoManual(cvManual_),
        pagoPorDisponibilidad_USDxMWhh(pagoDisp_) {}

  static void Rec(Schema<TFichaBancoDeBaterias01> s);
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

class TBancoDeBaterias01 : public TGenerador {
 public:
  // ----- Case-file keys -----------------------------------------------------------------------
  NReal Carga_ini = 0.0;  // [MWh]
  NInt NDisc = 0;
  bool flg_ValorizadoManual = false;

  // ----- Run-time -----------------------------------------------------------------------------
  TFichaBancoDeBaterias01* pa = nullptr;  // kept by the sheet updater
  NReal X_Carga = 0.0;      // start of the step [MWh]
  NReal X_Siguiente = 0.0;  // end of the step [MWh]
  NReal capacidad = 0.0;    // installed units x CapacidadMaxima_MWh [MWh]
  NInt NMaquinasDisponibles = 0;
  NReal PMaxGenDisponible = 0.0, PMaxDemDisponible = 0.0;  // [MW]
  NReal cv_MWh = 0.0;
  TDAofNReal PGen, PDem;
  NReal escalaFila = 1.0;  // the state row and the next-energy column in p.u. of the capacity
  // The value of the charge left at the end of the step: the table's envelope over the charges
  // the step can reach, as segments in p.u. that add up to the next charge.
  static constexpr int32_t kMaxSegmentosValor = 4;
  TValorizacionAlmacen valorizacion;
  int32_t nSegmentosLP = 0;

  TBancoDeBaterias01() = default;
  // Owns lpd_ (its sheets are TFichaBancoDeBaterias01).
  TBancoDeBaterias01(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                     std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_, NReal Carga_ini_, NInt NDisc_,
                     bool flg_ValorizadoManual_, std::unique_ptr<TFichasLPD> lpd_);

  static void Rec(Schema<TBancoDeBaterias01> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override { return {}; }
  std::string DescClase() const override { return rsbancodebaterias01; }
  const std::type_info& ClaseDeFicha() const override { return typeid(TFichaBancoDeBaterias01); }
  void PubliVars() override;
  // Refuses a sheet whose efficiencies would divide by zero.
  void cambioFichaPD() override;
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void RegistrarFichas(TCatalogoReferencias* catalogo) override;
  void DimensionarEstado(int32_t& ixr_, int32_t& ixd_, int32_t& iauxr_, int32_t& iauxd_) override;
  void DeclararVariablesDeEstado(TAdminEstados& CF) override;
  void LeerEstadoDesdeCF() override;
  void EscribirEstadoEnCF(bool evolucionar) override;
  void RestaurarEstado() override;

  NReal PotenciaFirme() override { return 0.0; }
  void InicioCronica() override;
  void SortearDisponibilidad(bool sortear) override;
  void PrepararPaso_ps() override;
  void ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) override;
  void CargarCoeficientesLP(TSimplex& spx) override;
  void FijarCotasLP(TSimplex& spx) override;
  void LeerSolucionLP(TSimplex& spx) override;
  bool NombreColumnaLP(int32_t j, std::string& nombre_) const override;
  bool NombreFilaLP(int32_t i, std::string& nombre_) const override;
  void EscribirEstadoOpt(std::ostream& f) override;
  void EscribirValorOpt(std::ostream& f) override;
  void VolcarDatosDelPaso(std::ostream& f, char separador) override;
  NReal FactorDisponibilidad(int32_t) const override { return pa != nullptr ? pa->fd : 0.0; }
  NReal TiempoDeReparacionHoras(int32_t) const override { return pa != nullptr ? pa->TMR : 0.0; }

  // Installed units of type 0 of the unit sheet in force x the capacity of one unit [MWh].
  NReal CapacidadInstalada() const;

 private:
  bool conColumnas() const { return NMaquinasDisponibles > 0; }
  // Carga_ini within [0, capacity in force]; raises naming the bank otherwise.
  void verificarCargaInicial() const;
};

// Start procedure of the unit: registers TBancoDeBaterias01 and TFichaBancoDeBaterias01 (once).
void ubancodebaterias01_Inicializar();
