// TSolarTermico: a solar-thermal plant of identical units dispatched per block like an on/off
// thermal plant: A_k units on (an integer), each at least at PMin, and P_k the power above the
// minimums, so the block delivers P_k + PMin A_k. The solar power of one unit per block comes from
// a source terminal per block. Without a thermal store it caps each block; with one, a single row
// limits the step's energy, each block over the store's efficiency, to the solar energy.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "actors/uGeneradores.h"
#include "sources/uFuentesAleatorias.h"

inline constexpr const char* rsgeneradorsolartermico = "Generador Solar Térmico";

class TFichaSolarTermico : public TFichaLPD {
 public:
  NReal PMin = 0.0;
  NReal PMax = 0.0;
  NReal cv_min = 0.0;
  NReal cv = 0.0;
  Ref<TFuenteAleatoria> indicePreciosPorCombustible;
  std::string bornePreciosPorCombustible;
  NReal disp = 0.0;
  bool HayRestriccionEmaxPasoDeTiempo = false;  // older files; not used
  NReal EmaxPasoDeTiempo = 0.0;                 // older files; not used
  bool HayAlmacenDeEnergia = false;
  NReal tRepHoras = 0.0;
  NReal PagoPorDisponibilidad_USD_uh = 0.0;
  NReal PagoPorEnergia = 0.0;
  TDAofNReal rendimiento_almacen;
  NReal FAmp = 0.0;
  int32_t idBornePrecios = -1;

  using TFichaLPD::TFichaLPD;

  static void Rec(Schema<TFichaSolarTermico> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  // Older files with payments: an alert that a file written now no longer keeps them.
  void Create_ReadFromText(TArchiTexto& f) override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

class TSolarTermico : public TGenerador {
 public:
  std::unique_ptr<TListaDeCosas> fuentesAleatoriasPotenciasPorPoste;  // of TFuenteAleatoria_Borne, one per block

  TFichaSolarTermico* pa = nullptr;  // kept by the sheet updater
  NInt NMaquinasDisponibles = 0;
  NReal Pdisp = 0.0;
  NReal PMin = 0.0;
  NReal c0 = 0.0;   // [USD/h] of one unit at its minimum
  NReal cv = 0.0;   // [USD/MWh] above the minimum
  NReal cve = 0.0;  // [USD/MWh] paid per MWh delivered
  NReal ETotal = 0.0;
  TDAofNReal potenciaSolar;       // per block, one unit [MW]
  TDAofNReal disponibleSobreMin;  // per block, without a store [MW]
  TDAofNInt NMaqsDespachadas;
  TDAofNReal Costo;
  TDAofNReal PMaxPoste;  // per block: the units on times PMax [MW]
  NInt MaxNMaqsDespachadasEnElPaso = 0;
  NReal PMediaDespachada = 0.0;
  int32_t nForzadas = 0;   // units on under a forcing
  NReal PForzadaSobreMin = 0.0;

  TSolarTermico() = default;
  TSolarTermico(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_, std::unique_ptr<TListaDeCosas> fuentes_,
                std::unique_ptr<TFichasLPD> lpd_);

  static void Rec(Schema<TSolarTermico> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override { return {}; }
  std::string DescClase() const override { return rsgeneradorsolartermico; }
  const std::type_info& ClaseDeFicha() const override { return typeid(TFichaSolarTermico); }
  void PubliVars() override;
  // Refuses a block-source list shorter than NPostes and resolves every terminal.
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void RegistrarFichas(TCatalogoReferencias* catalogo) override;
  // Refuses a sheet whose store efficiencies are fewer than NPostes, or not positive with a store.
  void cambioFichaPD() override;
  NReal PotenciaFirme() override { return 0.0; }
  void SortearDisponibilidad(bool sortear) override;
  void PrepararPaso_ps() override;
  void ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) override;
  void CargarCoeficientesLP(TSimplex& spx) override;
  void FijarCotasLP(TSimplex& spx) override;
  void LeerSolucionLP(TSimplex& spx) override;
  void CalcularPMediaDespachada() override;
  bool NombreColumnaLP(int32_t j, std::string& nombre_) const override;
  bool NombreFilaLP(int32_t i, std::string& nombre_) const override;
  void VolcarDatosDelPaso(std::ostream& f, char separador) override;
  NReal FactorDisponibilidad(int32_t) const override { return pa != nullptr ? pa->disp : 0.0; }
  NReal TiempoDeReparacionHoras(int32_t) const override { return pa != nullptr ? pa->tRepHoras : 0.0; }

  // Units on and their power above the minimums that deliver a forced power pf with n units
  // available: m PMin <= pf <= m PMax when some m <= n allows it, else the nearest feasible.
  static void UnidadesParaPotenciaForzada(NReal pf, NReal pmin, NReal pmax, int32_t n, int32_t& m, NReal& sobreMin);

 private:
  std::vector<std::shared_ptr<TListaAcoplesVEntera>> acoples;  // one pair per block, kept between steps
  bool participa() const { return Pdisp != 0; }
  TFuenteAleatoria_Borne* fuenteDelPoste(int32_t k) const;
};

// Start procedure of the unit: registers TSolarTermico and TFichaSolarTermico (once).
void usolartermico_Inicializar();
