// Generator bases: TGenerador (one-node generating actor with emission attributes and an optional
// end-of-step investment signal), TGeneradorPostizador (plants whose output comes hour by hour,
// averaged into blocks through the globals' hour-to-block map) and TGeneradorHidraulico (hydro
// plants: tailwater rise and the coupling of a plant's outflow into the water balance of the
// plants downstream). The upstream plants of a hydro plant are a TListaCentralesAguasArriba.
// None of these bases writes into the step problem; the kinds do.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "actors/uActorNodal.h"

class TGenerador : public TActorUniNodal {
 public:
  NReal TonCO2xMWh = 0.0;
  bool LowCostMustRun = true;
  bool CleanDevelopmentMechanism = false;
  bool flg_CalcularGradienteDeInversion = false;

  NReal E_cmg = 0.0;    // published "E*cmg": the step's energy at the node's marginal costs [USD]
  NReal GradInv = 0.0;  // investment gradient [p.u.]

  TGenerador() = default;
  TGenerador(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
             std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_, NReal TonCO2xMWh_ = 0.0,
             bool LowCostMustRun_ = false, bool CleanDevelopmentMechanism_ = false,
             bool flg_CalcularGradienteDeInversion_ = false);

  static void Rec(Schema<TGenerador> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void PubliVars() override;

  // Supplies P of the block to the node's spot estimate.
  bool OfertaEnSpot(int32_t poste, NReal& potencia) const override;

  // After the step's last dispatch (simulation, generators with the flag set).
  virtual void CalcularGradienteDeInversion();
  // A TAB and the operable units of type 0, no line end.
  void ImprimirNUnidades(std::ostream& f) const;
};

class TGeneradorPostizador : public TGenerador {
 public:
  bool flg_RestarParaPostizado = false;

  bool promediarHoras = true;
  TDAofNReal potenciaHorariaPorUnidad;  // per hour of the step [MW], filled by the kind
  TDAofNReal potenciaHoraria;           // per hour, all available units [MW]
  TDAofNReal potenciaPorPoste;          // per block [MW]
  NReal energiaDelPaso = 0.0;           // [MWh]
  NReal unidadesDisponibles = 0.0;      // set by the kind's draw
  NReal& NMaqsDisponibles = unidadesDisponibles;  // the name the plant kinds use

  using TGenerador::TGenerador;

  static void Rec(Schema<TGeneradorPostizador> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void InicioPaso() override;
  void CalcularCurvaHoraria() override;
  void PrepararPaso_ps() override;
  // The wind and photovoltaic kinds call it at the end of their draw; it does nothing.
  virtual void PostSorteoDisponibilidad(bool /*sortear*/) {}
};

class TGeneradorHidraulico : public TGenerador {
 public:
  NReal caQE = 0.0;
  NReal cbQE = 0.0;
  NReal QErogadoVertice = 1e30;  // outflow at the vertex of the tailwater curve [m3/s]
  NReal dhQEVertice = 1e30;      // its rise [m]
  TDAofNReal Dual_QErogadoMin;   // per block, filled by the kinds

  // Step results of the kinds (the base only holds them).
  NReal QErogado = 0.0;    // [m3/s]
  NReal QTurbinado = 0.0;  // [m3/s]
  NReal QVertido = 0.0;    // [m3/s]
  NReal Vertimiento = 0.0;
  NReal QAportesP = 0.0;   // [m3/s]
  NReal CV_aguaInc = 0.0;  // [USD/hm3]
  NReal ce = 0.0;          // energy coefficient
  NReal VErogado = 0.0;    // [hm3]
  NReal VTurbinado = 0.0;  // [hm3]
  NReal VVertido = 0.0;    // [hm3]
  NReal VAportes = 0.0;    // [hm3]

  using TGenerador::TGenerador;

  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;

  virtual NReal cotaToma() const;      // abstract
  virtual NReal cotaDescarga() const;  // abstract
  // Turbined-power columns, first among the plant's columns: one per block.
  virtual int32_t nColumnasDePotencia() const;
  // Adds -coef times the outflow of each outflow column (as the plant wrote it into its own first
  // row) to row fila and, when cvAgua > 0, -coef * cvAgua times it to the objective.
  virtual void cargarErogadoEnFila(int32_t fila, NReal coef, NReal cvAgua, TSimplex& spx) const;
  virtual void cargarAportesAguasArriba(TSimplex& spx);  // abstract
  // Tailwater rise for the outflow QE [m].
  virtual NReal calcular_dhRedQE(NReal QE) const;
  virtual TGeneradorHidraulico* centralLagoDescarga() const;  // abstract
  // One spill column per block (true) or a single one.
  virtual bool erogadoPorPoste() const;  // abstract

  void setCoeficientesRedQE(NReal caQE_, NReal cbQE_);
};

// One upstream plant: the share coef of its outflow reaches the owner.
class TFichaCentralAguasArriba : public TCosa {
 public:
  Ref<TGeneradorHidraulico> central;
  NReal coef = 0.0;

  TFichaCentralAguasArriba() = default;
  TFichaCentralAguasArriba(int32_t capa_, TGeneradorHidraulico* central_, NReal coef_)
      : TCosa(capa_), central(central_), coef(coef_) {}

  static void Rec(Schema<TFichaCentralAguasArriba> s);
};

class TListaCentralesAguasArriba : public TListaDeCosas {
 public:
  using TListaDeCosas::TListaDeCosas;
  // Refuses files older than version 3.
  void Create_ReadFromText(TArchiTexto& f) override;
  TFichaCentralAguasArriba* Ficha(int32_t i) const { return static_cast<TFichaCentralAguasArriba*>(Items(i)); }
};

class TListGenerador : public TListaDeCosasConNombre {
 public:
  using TListaDeCosasConNombre::TListaDeCosasConNombre;
};

// Start procedure of the unit: registers TListaCentralesAguasArriba, TFichaCentralAguasArriba and
// TListGenerador (once).
void uGeneradores_Inicializar();
