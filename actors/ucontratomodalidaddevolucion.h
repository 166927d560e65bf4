// TContratoModalidadDevolucion: an energy-loan contract with a neighbouring system at one node.
// In the import window the system may import energy against a credit; in the later return window
// it gives energy back by exporting; what is not returned by the end of the return window is
// paid at cvDevolucion. The remaining credit E_Credito [MWh] is a continuous state variable, and
// the contract prices its power with the future-cost derivative of that credit.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <typeinfo>

#include "actors/uComercioInternacional.h"
#include "state/uValorizacionAlmacen.h"

// Phase of the contract in a step.
enum TFaseDevolucion : NInt {
  kFaseFueraDeContrato = 0,  // neither import nor return
  kFaseImportacion = 1,
  kFaseDevolucion = 2,
  kFaseUltimaDevolucion = 3,  // the return's last step: the debt left is settled
};

class TFichaContratoModalidadDevolucion : public TFichaLPD {
 public:
  std::unique_ptr<TFecha> dtImpoIni, dtImpoFin, dtDevoIni, dtDevoFin;
  NReal EMaxImp = 0.0;   // [MWh]
  NReal PMaxImp = 0.0;   // [MW]
  NReal cvImp = 0.0;     // [USD/MWh]
  NReal renImp = 0.0;
  NReal fi = 0.0;
  NReal fdImp = 0.0;
  NReal PMaxExp = 0.0;   // [MW], <= 0
  NReal cvExp = 0.0;     // [USD/MWh]
  NReal renExp = 0.0;
  NReal cvDevolucion = 0.0;  // [USD/MWh]
  NReal fdExp = 0.0;

  TFichaContratoModalidadDevolucion();
  TFichaContratoModalidadDevolucion(int32_t capa_, std::unique_ptr<TFecha> fecha_, NReal impoIni, NReal impoFin,
                                    NReal devoIni, NReal devoFin, NReal EMaxImp_, NReal PMaxImp_, NReal cvImp_,
                                    NReal renImp_, NReal fi_, NReal fdImp_, NReal PMaxExp_, NReal cvExp_, NReal renExp_,
                                    NReal cvDevolucion_, NReal fdExp_);

  static void Rec(Schema<TFichaContratoModalidadDevolucion> s);
  void EscribirFilaParametros(std::ostream& f) const override;
};

class TContratoModalidadDevolucion : public TComercioInternacional {
 public:
  NReal E_Credito_ini = 0.0;
  int32_t NDisc = 0;
  TFichaContratoModalidadDevolucion* pa = nullptr;  // kept by the sheet updater

  NReal E_Credito = 0.0;           // start of the step [MWh]
  NReal E_CreditoSiguiente = 0.0;  // after the step's dispatch
  NReal dE_Credito = 0.0;
  NReal cv = 0.0;                  // [USD/MWh]
  NReal precioBase = 0.0;
  NReal derivadaCredito = 0.0;
  bool Disponible = false;
  NReal PDisponible = 0.0;  // [MW]
  NInt fase = kFaseFueraDeContrato;  // a TFaseDevolucion
  // The credit left at the end of the step valued by the future-cost table's envelope over the
  // credits the step can reach, as segments [MWh] that add up to the next credit. Off: one slope
  // at the state folded into cv.
  bool valorizarPorEnvolvente = true;
  static constexpr int32_t kMaxSegmentosValor = 4;
  TValorizacionAlmacen valorizacion;
  int32_t nSegmentosLP = 0;

  TContratoModalidadDevolucion() = default;
  // Owns lpd_.
  TContratoModalidadDevolucion(int32_t capa_, std::string nombre_, TNodo* nodo_, NReal E_Credito_ini_, int32_t NDisc_,
                               std::unique_ptr<TFichasLPD> lpd_);

  static void Rec(Schema<TContratoModalidadDevolucion> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string DescClase() const override { return "Contrato modalidad devolución"; }
  std::string InfoAd() const override { return {}; }
  const std::type_info& ClaseDeFicha() const override { return typeid(TFichaContratoModalidadDevolucion); }
  // Refuses sheets without their four window dates, or whose renImp is not positive.
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void RegistrarFichas(TCatalogoReferencias* catalogo) override;
  void PubliVars() override;

  void DimensionarEstado(int32_t& ixr_, int32_t& ixd_, int32_t& iauxr_, int32_t& iauxd_) override;
  void DeclararVariablesDeEstado(TAdminEstados& CF) override;
  void LeerEstadoDesdeCF() override;
  void EscribirEstadoEnCF(bool evolucionar) override;
  void RestaurarEstado() override;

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
  NReal FactorDisponibilidad(int32_t) const override;
  NReal TiempoDeReparacionHoras(int32_t) const override { return kTiempoDeReparacionComercioHoras; }

  // Phase of the step from t0 to t1 by the sheet in force.
  TFaseDevolucion CalcularFase(NReal t0, NReal t1) const;

 private:
  bool participa() const { return fase != kFaseFueraDeContrato && Disponible; }
  // Credit at the start of the segments plus their values in the solution.
  NReal creditoDeLosTramos(TSimplex& spx) const;
};

// Start procedure of the unit: registers TContratoModalidadDevolucion and its sheet (once).
void ucontratomodalidaddevolucion_Inicializar();
