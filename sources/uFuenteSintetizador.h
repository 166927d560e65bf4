// The synthetic-series (CEGH) source: each step it draws Gaussian noise, advances the model's
// filter (steered by the forecast scenario in force) and turns the Gaussian state into the series'
// values through the model's deformers; or it replays a file of historical series.
//
// Terminal array: RB (noise, nB) | Wa (optimiser draws) | X (N) Y (N) | Xs (N) Ys (N) | BC.
// The published terminal named after a series is its entry in Y.
#pragma once

#include <memory>
#include <string>

#include "numerics/fddp.h"
#include "sources/uDatosHistoricos.h"
#include "sources/uFuentesAleatorias.h"
#include "sources/umodelosintcegh.h"
#include "sources/upronostico.h"

inline constexpr const char* rsSintetizadorCEGH = "Sintetizador CEGH";

class TFuenteSintetizadorCEGH : public TFuenteAleatoria {
 public:
  std::unique_ptr<TArchiRef> nombreArchivo;
  bool sincronizarConHistoricos = false;
  bool sincronizarConSemillaAleatoria = false;
  bool simularConDatosHistoricos = false;
  std::unique_ptr<TArchiRef> nombreArchivoDatosHistoricos;
  bool usarModeloAuxiliar = false;
  std::unique_ptr<TArchiRef> nombreArchivoModeloAuxiliar;
  std::string url_get;
  std::unique_ptr<TEscenarioDePronosticos> escenariosDePronosticos;

  // Models held through the model cache (released in the destructor).
  TModeloCEGH* modelo = nullptr;
  TModeloCEGH* modeloAuxiliar = nullptr;
  TModeloCEGH* modeloOptimizacion = nullptr;
  std::unique_ptr<TDatosHistoricos> datosHistoricos;
  TPronosticos* escenario = nullptr;  // the scenario in force; owned by escenariosDePronosticos
  std::unique_ptr<TMadreUniformeEtiquetada> madreEscenarios;
  std::unique_ptr<Tf_ddp_GaussianaNormal> fuenteGaussiana;
  int32_t anioBase = 0;
  TDAofNInt cursorActualIdx, cursorSiguienteIdx;
  TDAofNReal cursorActualPeso, cursorSiguientePeso;
  TDAofNReal XRed, XRedAux;
  NReal costoAdicional = 0.0;
  // Optimiser state: index of the first reduced variable in the table, the projections RT R of
  // the optimisation model (single pair, or one per period) and work arrays.
  int32_t ixr = 0;
  TMatR P;
  TDAofMatR P_Periodo;
  TDAofNReal XRedDelta, estadoConvertido;

  // Values of keys of older versions, read and ignored here.
  TDAofNReal aux_EstadoInicial_Real;
  bool aux_flag = false;
  TDAofNReal aux_factor_ruido;
  std::unique_ptr<TFecha> aux_fechaInisesgo;
  NReal aux_real = 0.0;
  int32_t aux_entero = 0;
  std::unique_ptr<TPronosticos> aux_pronosticos;
  std::unique_ptr<TListaDeCosas> aux_lDeterminismos;  // TFichaDeterminismo items
  // Keys declared again over older version ranges get fields of their own: a key newer than the
  // file takes its default, which must not overwrite what an older key read.
  std::unique_ptr<TArchiRef> aux_nombreArchivo_v0, aux_nombreArchivo_v10;
  std::unique_ptr<TListaDeCosas> aux_lDeterminismos_v10;

  TFuenteSintetizadorCEGH();
  // A source built in memory on a model file; no scenario list yet.
  TFuenteSintetizadorCEGH(int32_t capa_, std::string nombre_, const std::string& archivoModelo);
  ~TFuenteSintetizadorCEGH() override;

  static void Rec(Schema<TFuenteSintetizadorCEGH> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string DescClase() const override { return rsSintetizadorCEGH; }

  // Loads the models (and the historical series) of the file references.
  void CargarModelos();

  void PubliVars() override;
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void RestaurarEstado() override;
  void DumpEstado(std::ostream& f) override;
  void InicioSim() override;
  void SortearBornera(TDAofNReal& b) override;
  void ValorEsperadoBornera(TDAofNReal& b) override;
  void CalcularIndicesBornera() override;
  void DescripcionCronica(std::string& s) override;
  void InicioCronica() override;
  void CalcularSalidasDesdeEstado() override;
  void SortearPaso(bool sortear) override;
  void EvolucionarEstado() override;
  void CalcularSalidasDelPaso() override;
  void InicioOpt() override;
  void DimensionarEstado(int32_t& nContinuas, int32_t& nDiscretas, int32_t& nAuxReales,
                         int32_t& nAuxEnteras) override;
  // One variable per reduced coordinate, on the normal quantiles of the middles of its cells.
  void DeclararVariablesDeEstado(TAdminEstados& CF) override;
  // X from the table's reduced coordinates (expanded through RT, with the forecast guide and the
  // Wa noise in the directions the reducer does not see), then Y.
  void LeerEstadoDesdeCF() override;
  // R X (or Raux X into an auxiliary table) into the table; the current X whatever evolucionar.
  void EscribirEstadoEnCF(bool evolucionar) override;
  int32_t NBornesPublicados() const override;
  int32_t NBornesWa() const override;
  int32_t NBornesEstado() const override;
  NReal CostoAdicionalDelPaso() override { return costoAdicional; }
  int32_t idBorne(const std::string& nombreBorne) const override;
  int32_t BuscarBorne(const std::string& nombreBorne) const override;
  std::string NombreBorne(int32_t i) const override;
  std::string DescripcionBornera() const override;
  void VolcarBornera(std::ostream& f, char c) const override;

  // Period index of a model for the current step, from the globals' calendar.
  int32_t PeriodoActual(const TModeloCEGH& m) const;
  // First entries of the blocks X, Y, Xs and Ys.
  int32_t iniY() const { return iniX + dimEstado(); }
  int32_t iniYs() const { return iniXs + dimEstado(); }

 private:
  int32_t dimEstado() const { return modelo ? modelo->DimensionEstado() : 0; }
  void elegirEscenario();
  // Older files: determinism sheets become forecasts, and every series gets one.
  void convertirVersionesViejas(int32_t version);
  int32_t desplazamientoAnios() const;
  bool optimizando() const { return globs != nullptr && globs->estado == CES_OPTIMIZANDO; }
  // The reducer of the optimisation model in force for period p.
  const TMatR& reductor(int32_t p) const;
  // The X block that the table's variables describe: X itself, or while simulating with an
  // auxiliary optimisation model X converted into that model's Gaussian values.
  const NReal* estadoParaCF(const TModeloCEGH& destino);
};

// Registers TFuenteSintetizadorCEGH (once).
void uFuenteSintetizador_Inicializar();
