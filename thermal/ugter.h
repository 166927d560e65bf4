// TGTer: the base of every thermal generator. A generator at one node with its dated parameter
// sheets (case key "lpd"), a constructor shared by every thermal kind, and the two cells of the
// firm-power tables.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "actors/uGeneradores.h"
#include "model/uactualizadorlpd.h"
#include "model/ufichasLPD.h"
#include "model/uglobs.h"

// Upper bound of a power column above what the committed machines give [p.u.]: the row of the
// power limit binds, not the column's bound.
inline constexpr NReal kFactorHolguraCota = 1.1;

class TNodo;
class TFuenteAleatoria;
class TFuenteAleatoria_Borne;
class TFichaForzamientos;

class TSimplex;

// The operations every thermal kind defines for a run and its steps: memory and sheets, the
// published variables, the availability draw, the step problem's columns, rows and bounds, the
// solution read back, the columns' names and the step's dump. A kind declares its other
// operations (the step's costs, its rows' names, its state) beside it.
#define TARVEX_GTER_OPERACIONES_DEL_PASO                                           \
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;   \
  void RegistrarFichas(TCatalogoReferencias* catalogo) override;                   \
  void PubliVars() override;                                                       \
  void SortearDisponibilidad(bool sortear) override;                               \
  void ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) override; \
  void CargarCoeficientesLP(TSimplex& spx) override;                               \
  void FijarCotasLP(TSimplex& spx) override;                                       \
  void LeerSolucionLP(TSimplex& spx) override;                                     \
  bool NombreColumnaLP(int32_t j, std::string& nombre_) const override;            \
  void VolcarDatosDelPaso(std::ostream& f, char separador) override;

// The operations of a kind with a state in the optimiser: its size, its declaration, reading it
// from the future-cost table and writing it back, and restoring it after a step.
#define TARVEX_GTER_OPERACIONES_DE_ESTADO                                                       \
  void DimensionarEstado(int32_t& ixr_, int32_t& ixd_, int32_t& iauxr_, int32_t& iauxd_) override; \
  void DeclararVariablesDeEstado(TAdminEstados& CF) override;                                   \
  void LeerEstadoDesdeCF() override;                                                            \
  void EscribirEstadoEnCF(bool evolucionar) override;                                           \
  void RestaurarEstado() override;

// The keys most thermal sheets share: the fuel-price index, the availability of a unit, the
// step's energy cap and the payments. A kind without some of them (the payments, say) leaves them
// at 0 and does not declare their keys.
class TFichaGTer : public TFichaLPD {
 public:
  Ref<TFuenteAleatoria> indicePreciosPorCombustible;  // nil: no index
  std::string bornePreciosPorCombustible;
  NReal disp = 0.0;       // availability factor of a unit [p.u.]
  NReal tRepHoras = 0.0;  // mean repair time [h]
  bool HayRestriccionEmaxPasoDeTiempo = false;
  NReal EmaxPasoDeTiempo = 0.0;               // [MWh]
  NReal PagoPorDisponibilidad_USD_MWh = 0.0;  // USD per MW available per hour
  NReal PagoPorEnergia_USD_MWh = 0.0;

  int32_t idBornePreciosPorCombustible = -1;  // run time

  TFichaGTer() = default;
  TFichaGTer(int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_,
             TFuenteAleatoria* indice_, std::string borne_, NReal disp_, NReal tRepHoras_, bool HayRestriccionEmax_,
             NReal Emax_, NReal PagoPorDisponibilidad_, NReal PagoPorEnergia_);

  // The index, its terminal (from vBorne), disp and the repair time (from vTRep), in this order.
  static void RecIndiceYDisponibilidad(Schema<TFichaGTer> s, int32_t vBorne, int32_t vTRep);
  // The energy cap: its switch and its value.
  static void RecTope(Schema<TFichaGTer> s);
  // The payments from file 98 on and, with claveAntigua, the older keys of files [desde, 98).
  static void RecPagos(Schema<TFichaGTer> s, const char* claveAntigua = nullptr, int32_t desde = 0);
  // Payments 0 and the terminal unresolved.
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
};

// The plant of a thermal kind whose sheets are of class F: the sheet in force pa and the sheet
// class, given to a sheet list read without one. A kind without keys of its own needs no Rec: the
// registry takes TGTer's.
template <class F>
class TGTerDe;

class TGTer : public TGenerador {
 public:
  TGTer() = default;
  // The plant takes both sheet lists and becomes their owner.
  TGTer(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
        std::unique_ptr<TFichasLPD> lpdUnidades_, std::unique_ptr<TFichasLPD> lpd_, TNodo* nodo_,
        bool flg_CalcularGradienteDeInversion_, NReal TonCO2xMWh_, bool LowCostMustRun_,
        bool CleanDevelopmentMechanism_);

  static void Rec(Schema<TGTer> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string DescClase() const override { return "Generador térmico"; }

  // A TAB, then for tipo 0 the plant's name, for 1 "[MW]", for any other "PFirme". No line end.
  virtual void EscribirEncabezadoPFirme(std::ostream& f, int32_t tipo);
  // A TAB and PotenciaFirme in the default real text. No line end.
  virtual void EscribirPFirme(std::ostream& f);

 protected:
  // Sheets of the plant's kind F: refused when there are none (clase names the kind in the
  // message), expanded over the run's dates and registered with the updater into pa.
  template <class F>
  void RegistrarFichasDeLaCentral(TCatalogoReferencias* catalogo, F*& pa, const std::string& clase) {
    if (!lpd) throw std::runtime_error(clase + ".RegistrarFichas: el generador " + nombre + " no tiene fichas");
    lpd->expandirFichas(catalogo, globs);
    lpd->template RegistrarEnActualizador<F>(this, *globs->actualizadorFichas, &pa);
  }
  // The same for a kind that keeps figures derived from the sheet in force: an empty list is
  // refused too, and cambio runs now on the first sheet and again at every change of sheet.
  template <class F>
  void RegistrarFichasConCambio(TCatalogoReferencias* catalogo, F*& pa, const std::string& clase,
                                TMetodoCambioFicha cambio) {
    if (!lpd || lpd->Count() == 0)
      throw std::runtime_error(clase + ".RegistrarFichas: el generador " + nombre + " no tiene fichas");
    RegistrarFichasDeLaCentral(catalogo, pa, clase);
    lpd->metodoCambioFicha = std::move(cambio);
    pa = static_cast<F*>(lpd->GetFicha(0));
    lpd->metodoCambioFicha();
  }
  // Units of type 0 available in the step, all of the same availability disp and repair time
  // tRepHoras: every operable unit under an active forcing or a forced availability, a draw when
  // sortear, else every operable unit at its expected share. Returns the factor of the units'
  // capacity: disp for the expected share, 1 otherwise. sorteado, when given, tells a draw.
  NReal SortearUnidadesDisponibles(bool sortear, NReal disp, NReal tRepHoras, NInt& nDisponibles,
                                   bool* sorteado = nullptr);
  // Firm power of the operable units at the sheet f in force: PMax x disp each (0 without a sheet).
  template <class F>
  NReal PotenciaFirmeDeUnidades(const F* f) const {
    return f != nullptr ? nUnidadesOperables(0) * f->PMax * f->disp : 0.0;
  }
  // The name of the power column j of a block (from ivar): the plant's name, "_P[MW]" and the
  // block; false outside the blocks.
  bool NombreColumnaDePotencia(int32_t j, std::string& nombre_) const;
  // The name of the energy-cap row when i is that row, fila: the plant's name and "_res-EMax".
  bool NombreFilaDelTope(int32_t i, int32_t fila, std::string& nombre_) const;
  // The power P and the per-block arrays given, NPostes zeros each; returns NPostes.
  size_t DimensionarPorPoste(std::initializer_list<TDAofNReal*> reales = {},
                             std::initializer_list<TDAofNInt*> enteros = {});
  // Mean power of P over the blocks of the step [MW].
  NReal PMediaDelPaso() const;
  // The blocks of a plant out of the step's problem: no power, no marginal value, and the cost of
  // an unavailable plant.
  void AnularDespachoPorPoste();
  // Units of an on/off plant available in the step and their power PMax x units (x disp for the
  // expected share), by SortearUnidadesDisponibles over its sheet f; a forcing the units cannot
  // meet is refused here, naming the plant.
  template <class F>
  NReal SortearUnidadesOnOff(bool sortear, const F& f, NInt& nDisponibles, bool* sorteado = nullptr);
  // The power columns ivar.. of the blocks: into the node's rows at cv per MWh (cvPorPoste[k] when
  // given), and, when filaTope >= 0, the step's energy cap Emax in that row.
  void CargarPotenciaPorPoste(TSimplex& spx, const TDAofNReal* cvPorPoste, NReal cv, int32_t filaTope, NReal Emax);
  // Their bounds: the forced power under an active forcing, else at most pmax (pmaxPorPoste[k]
  // when given).
  void FijarPotenciaPorPoste(TSimplex& spx, const TDAofNReal* pmaxPorPoste, NReal pmax);
  // Block k from its power column ivar + k: P, Lambda_P and cv_Spot. Above umbral MW, and with
  // units of pmax > 0, ceil((P - umbral) / pmax x u) units run at P x dur x cv, added to cdp and to
  // the energy E; else none run and costo is 0. Returns the units running.
  NInt LeerPotenciaDelPoste(const TSimplex& spx, size_t k, NReal umbral, NReal pmax, NReal u, NReal cv, NReal& costo,
                            NReal& E);
};

// Position of terminal borne in fuente's terminal array, resolved once into idBorne. A terminal the
// source does not publish raises EBorneSinDefinir naming quien (no console wait, never -1).
int32_t ResolverBorneTermico(TFuenteAleatoria& fuente, const std::string& borne, int32_t& idBorne,
                             const std::string& quien);
// The same for a terminal reference of a sheet's list.
int32_t ResolverBorneTermico(TFuenteAleatoria_Borne& b, const std::string& quien);
// Current value of a terminal reference.
NReal ValorBorneTermico(TFuenteAleatoria_Borne& b, const std::string& quien);
// The fuel-price index of the step: the terminal's current value, 1 without a source.
NReal IndicePreciosTermico(TFuenteAleatoria* fuente, const std::string& borne, int32_t& idBorne,
                           const std::string& quien);

// The end of a sheet's row of the parameters table: vacias empty cells, then a TAB.
void CerrarFilaParametros(std::ostream& f, int vacias);
// The row of a sheet of like units of power PMax, cost cv and availability disp.
void FilaParametrosBasica(std::ostream& f, NReal PMax, NReal cv, NReal disp);

// A sheet read from a file older than the fuel-price index (version 6) has no index.
template <class F>
void AjustarIndicePreciosAntiguo(F& f, int32_t version) {
  if (version < 6) {
    f.indicePreciosPorCombustible = nullptr;
    f.bornePreciosPorCombustible.clear();
  }
}
// The same, and a sheet older than the repair time (version 14) repairs in 360 h.
template <class F>
void AjustarFichaTermicaAntigua(F& f, int32_t version) {
  AjustarIndicePreciosAntiguo(f, version);
  if (version < 14) f.tRepHoras = 360.0;
}

// Commitment of an on/off plant under a forcing of power F: units A = min(N, ceil(F / PMax)) and
// the power above the minimum max(0, F - A x PMin). A forced power above N x PMax is refused,
// naming the plant.
struct TForzamientoOnOff {
  int32_t A = 0;
  NReal PSobreMinimo = 0.0;
};
TForzamientoOnOff CalcularForzamientoOnOff(NReal F, int32_t N, NReal PMin, NReal PMax, const std::string& quien);
// The forced power of the sheet (its first power value, 0 when it has none).
NReal PotenciaForzada(const TFichaForzamientos* f);

template <class F>
NReal TGTer::SortearUnidadesOnOff(bool sortear, const F& f, NInt& nDisponibles, bool* sorteado) {
  const NReal fd = SortearUnidadesDisponibles(sortear, f.disp, f.tRepHoras, nDisponibles, sorteado);
  const NReal pmax = nDisponibles * f.PMax * fd;
  if (ForzamientoActivo()) CalcularForzamientoOnOff(PotenciaForzada(fichaForzamiento), nDisponibles, f.PMin, f.PMax, nombre);
  return pmax;
}

class TSimplex;
// Marginal value of a plant's power limit row (capacity x units - power >= 0) per MWh of a block
// of dur hours: the row's multiplier, positive while the limit binds.
NReal MarginalDelLimite(const TSimplex& spx, int32_t fila, NReal dur);

template <class F>
class TGTerDe : public TGTer {
 public:
  F* pa = nullptr;  // kept by the sheet updater

  TGTerDe() = default;
  using TGTer::TGTer;

  const std::type_info& ClaseDeFicha() const override { return typeid(F); }
  std::string InfoAd() const override { return {}; }  // the sheets carry the information
  void DespuesDeLeer(int32_t version, int32_t idHilo) override {
    TGTer::DespuesDeLeer(version, idHilo);
    if (lpd && lpd->claseDeFicha == nullptr) lpd->claseDeFicha = &typeid(F);
  }

 protected:
  // Whether the sheet in force caps the step's energy (for sheets with that switch).
  bool conTope() const { return pa != nullptr && pa->HayRestriccionEmaxPasoDeTiempo; }
};

// A plant of like units whose sheet F gives each unit's PMax, disp and tRepHoras: its
// availability, repair time and firm power come from the sheet in force.
template <class F>
class TGTerDeUnidades : public TGTerDe<F> {
 public:
  using TGTerDe<F>::TGTerDe;

  NReal FactorDisponibilidad(int32_t) const override { return this->pa != nullptr ? this->pa->disp : 1.0; }
  NReal TiempoDeReparacionHoras(int32_t) const override { return this->pa != nullptr ? this->pa->tRepHoras : 0.0; }
  NReal PotenciaFirme() override { return this->PotenciaFirmeDeUnidades(this->pa); }
};

// The start procedure of a thermal unit: registers its two classes A and B under their names,
// in that order, once per process whatever the number of calls.
template <class A, class B>
void RegistrarClasesDeLaUnidad(const char* nombreA, const char* nombreB) {
  static std::once_flag una;
  std::call_once(una, [&] {
    RegistrarClase<A>(nombreA);
    RegistrarClase<B>(nombreB);
  });
}
