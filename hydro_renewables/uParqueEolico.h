// TParqueEolico: a wind farm. The hourly wind speed of a source terminal, times the month's speed
// factor and the interference factor, enters the power curve of one unit; the base class forms
// the generable power per load block from the hours and the units available, and the farm offers
// one zero-cost column per block bounded by it.
//
// The block-power pattern shared with the photovoltaic plant lives in TGeneradorPorPostes below.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "actors/uGeneradores.h"
#include "model/uFuncionesReales.h"
#include "sources/uFuentesAleatorias.h"

inline constexpr const char* rsparqueeolico = "Parque eólico";

// One bounded zero-cost power column per block over the base's generable power.
class TGeneradorPorPostes : public TGeneradorPostizador {
 public:
  NReal PagoPorEnergiaDisponible_USD_MWh = 0.0;
  NReal PagoPorEnergiaEntregada_USD_MWh = 0.0;
  NInt nMaqsDisponibles = 0;  // NMaqsDisponibles as an integer, for the results
  bool conColumnas = false;   // columns taken this step

  using TGeneradorPostizador::TGeneradorPostizador;

  void ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) override;
  void CargarCoeficientesLP(TSimplex& spx) override;
  // Column k up to the block's generable power (and cotaMaxima), fixed at 0 without power.
  void FijarCotasLP(TSimplex& spx) override;
  void LeerSolucionLP(TSimplex& spx) override;
  bool NombreColumnaLP(int32_t j, std::string& nombre_) const override;
  NReal PotenciaFirme() override { return 0.0; }

 protected:
  NReal cotaMaxima = 1e30;  // a limit of the whole plant on every block [MW]
  // The source must draw every hour (or at the step when it lasts one hour, when admitirPaso0).
  void verificarPasoDeSorteo(const TFuenteAleatoria& fuente, const char* prefijo, bool admitirPaso0) const;
  // Per-hour mode, or the representative hour when the source is read through a sub-sampled slave.
  void fijarModoDeMuestreo(TFuenteAleatoria& fuente);
  // The draw of a park of like units of availability fdisp and repair time tRepHoras: every
  // operable unit under a forced availability, a draw when sortear, else every operable unit.
  void SortearUnidadesDelParque(bool sortear, NReal fdisp, NReal tRepHoras);
};

class TParqueEolico : public TGeneradorPorPostes {
 public:
  NReal fdisp = 0.0;
  NReal tRepHoras = 0.0;
  NReal fSpeedUp = 0.0;  // files before version 7
  TDAofNReal fSpeedUpMes;
  NReal fPerdidasInterferencias = 0.0;
  std::unique_ptr<TFVectR> CurvaVP;
  Ref<TFuenteAleatoria> fuenteDeViento;
  std::string nombreBorne;

  TDAofNReal multiplicadores;  // 12, one per month
  int32_t idBorne = -1;
  int32_t idFuncion = -1;
  NReal VVel = 0.0;

  TParqueEolico() = default;
  TParqueEolico(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_, NReal fdisp_, NReal tRepHoras_,
                TDAofNReal fSpeedUpMes_, NReal fPerdidasInterferencias_, std::unique_ptr<TFVectR> curva_,
                TFuenteAleatoria* fuente_, std::string borne_);

  static void Rec(Schema<TParqueEolico> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  // Builds the 12 monthly multipliers; refuses a fSpeedUpMes without 12 values.
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override { return {}; }
  std::string DescClase() const override { return rsparqueeolico; }
  void PubliVars() override;
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;

  void SortearDisponibilidad(bool sortear) override;
  void PrepararPaso_ps() override;
  void VolcarDatosDelPaso(std::ostream& f, char separador) override;
  NReal FactorDisponibilidad(int32_t) const override { return fdisp; }
  NReal TiempoDeReparacionHoras(int32_t) const override { return tRepHoras; }

 private:
  void calcularMultiplicadores();
};

// Start procedure of the unit: registers TParqueEolico (once).
void uParqueEolico_Inicializar();
