// THidroDePasada: a hydro plant without storage. All the water that reaches it in a step, its own
// inflow from a source terminal plus what its upstream plants send, is turbined or spilled:
//     turbined + spilled = own inflow + upstream outflow   (hm3 of the step).
// The intake level is fixed; the tailwater rises with the outflow, so the plant asks for another
// dispatch of the step while its damped outflow moves by more than 10 %.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <typeinfo>

#include "actors/uGeneradores.h"
#include "sources/uFuentesAleatorias.h"
#include "hydro_renewables/uHidraulicaComun.h"

inline constexpr const char* rsghidraulicopasada = "Generador hidráulico de pasada";

class TFichaHidroDePasada : public TFichaLPD {
 public:
  NReal AreaCuenca_ha = 0.0;
  NReal hDescarga = 0.0;
  NReal cv_agua_USD_Hm3 = 0.0;
  NReal cv_agua_USD_MWh = 0.0;  // older files; not used
  NReal hToma = 0.0;
  NReal caQE = 0.0;
  NReal cbQE = 0.0;
  NReal ren = 0.0;
  NReal Pmax_Gen = 0.0;
  NReal Qmax_Turb = 0.0;
  NReal SaltoMinimoOperativo = 0.0;
  NReal fDispo = 0.0;
  NReal tRepHoras = 0.0;
  Ref<TGeneradorHidraulico> central_lagoDescarga;
  std::unique_ptr<TListaCentralesAguasArriba> centralesAguasArriba;
  bool HayRestriccionEmaxPasoDeTiempo = false;
  NReal EmaxPasoDeTiempo = 0.0;
  NReal PagoPorDisponibilidad_USD_MWh = 0.0;
  NReal PagoPorEnergia_USD_MWh = 0.0;

  TFichaHidroDePasada();
  TFichaHidroDePasada(int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_);

  static void Rec(Schema<TFichaHidroDePasada> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
  bool tieneAguasArriba() const { return centralesAguasArriba && centralesAguasArriba->Count() > 0; }
};

class THidroDePasada : public TGeneradorHidraulico {
 public:
  // ----- Case-file keys -----------------------------------------------------------------------
  Ref<TFuenteAleatoria> fuenteDeAportes;
  std::string nombreBorne;
  bool flg_FuenteDeEscurrimientos = false;
  bool flg_IgualPotenciaEnTodosLosPostes = false;

  // ----- Run-time -----------------------------------------------------------------------------
  TFichaHidroDePasada* pa = nullptr;  // kept by the sheet updater
  NReal Cota = 0.0;
  NReal Salto = 0.0;
  mutable NReal dh_RedQE = 0.0;
  NReal cv_USD_MWh = 0.0;
  NReal coefRen = 0.0;
  NReal factorEscurrimiento = 0.0;
  NInt NMaqsDisponibles = 0;
  NReal PmaxUnidad = 0.0, QmaxUnidad = 0.0;
  NReal potenciaEsperada = 0.0;
  NReal Pmax_Central = 0.0;
  bool turbinando = false;
  NReal QEmemoria = 0.0;
  TIteracionErogado iteracionErogado_;
  NReal energiaDelPaso = 0.0;
  NReal cv_agua_MLRB = 0.0;
  NReal Dual_Vertimiento = 0.0;
  int32_t idBorneAportes = -1;
  int32_t ivarVertimiento = 0, iresEMax = 0;

  THidroDePasada() = default;
  // Owns lpd_ (its sheets are TFichaHidroDePasada).
  THidroDePasada(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                 std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_, std::unique_ptr<TFichasLPD> lpd_,
                 TFuenteAleatoria* fuenteDeAportes_, std::string nombreBorne_);

  static void Rec(Schema<THidroDePasada> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override { return {}; }
  std::string DescClase() const override { return rsghidraulicopasada; }
  const std::type_info& ClaseDeFicha() const override { return typeid(TFichaHidroDePasada); }
  void RegistrarFunciones(TEvaluadorExpresionesSimples& catalogo) override;
  void PubliVars() override;
  // Refuses a sheet whose efficiency is not positive.
  void cambioFichaPD() override;
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void RegistrarFichas(TCatalogoReferencias* catalogo) override;
  void DimensionarEstado(int32_t& ixr_, int32_t& ixd_, int32_t& iauxr_, int32_t& iauxd_) override;
  void LeerEstadoDesdeCF() override;
  NReal PotenciaFirme() override;
  void InicioCronica() override;
  void SortearDisponibilidad(bool sortear) override;
  void PrepararPaso_ps() override;
  void ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) override;
  void CargarCoeficientesLP(TSimplex& spx) override;
  void FijarCotasLP(TSimplex& spx) override;
  void LeerSolucionLP(TSimplex& spx) override;
  bool NecesitaReiterar(int32_t nIter, NReal& cambio) override;
  void GuardarValorMarginal() override;
  void AcumularValorMarginal(NReal peso) override;
  bool NombreColumnaLP(int32_t j, std::string& nombre_) const override;
  bool NombreFilaLP(int32_t i, std::string& nombre_) const override;
  void VolcarDatosDelPaso(std::ostream& f, char separador) override;
  NReal FactorDisponibilidad(int32_t) const override { return pa != nullptr ? pa->fDispo : 0.0; }
  NReal TiempoDeReparacionHoras(int32_t) const override { return pa != nullptr ? pa->tRepHoras : 0.0; }

  NReal cotaToma() const override { return pa != nullptr ? pa->hToma : 0.0; }
  NReal cotaDescarga() const override;
  int32_t nColumnasDePotencia() const override;
  void cargarAportesAguasArriba(TSimplex& spx) override;
  // Without upstream plants the rise follows the own inflow, whatever QE.
  NReal calcular_dhRedQE(NReal QE) const override;
  TGeneradorHidraulico* centralLagoDescarga() const override;
  bool erogadoPorPoste() const override { return false; }
};

// Start procedure of the unit: registers THidroDePasada and TFichaHidroDePasada (once).
void uHidroDePasada_Inicializar();
