// TActor: the base of every element of the step's dispatch problem (nodes, links, demands,
// generators, markets, contracts, managed loads, the fuel network).
//
// Per dispatch, in the case's actor order: ReservarIndicesLP takes the actor's first column
// (ivar), integer variable (ivae) and row (ires) from the running counters, all starting at 1, and
// advances them by what the actor uses this step; then CargarCoeficientesLP, FijarCotasLP, the
// solve and LeerSolucionLP. Row k states  a[k,nc] + sum_j a[k,j] x_j >= 0  (= 0 once declared an
// equality); the last row is the objective, maximised, so a cost c [USD/MWh] of a power column in
// block k is written -c * durpos[k]. An actor injecting at a node writes +1 in the node's balance
// row of the block, a consumer -1, fixed powers go into the row's constant (a fixed demand D as -D).
//
// Optional operations: the case calls SortearDisponibilidad, NecesitaReiterar,
// CalcularPMediaDespachada, EscribirEstadoOpt, EscribirValorOpt, LeerEstadoDesdeCF,
// RestaurarEstado and PotenciaFirme only on the actors whose kind redefines them. The set is
// derived from the kind's own declarations when the class is registered (OperacionesDeClase):
// a kind just overrides the operation, and registering the class is what makes the case call it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "actors/uforzamientos.h"
#include "actors/uunidades.h"
#include "model/uCarpetasDeTrabajo.h"
#include "model/ufechas.h"
#include "model/ufichasLPD.h"
#include "numerics/usimplex.h"
#include "state/ucosaparticipedemercado.h"

// Bits of OperacionesRedefinidas.
enum TOperacionOpcional : uint32_t {
  OPA_SortearDisponibilidad = 1u << 0,
  OPA_NecesitaReiterar = 1u << 1,
  OPA_CalcularPMediaDespachada = 1u << 2,
  OPA_EscribirEstadoOpt = 1u << 3,
  OPA_EscribirValorOpt = 1u << 4,
  OPA_LeerEstadoDesdeCF = 1u << 5,
  OPA_RestaurarEstado = 1u << 6,
  OPA_PotenciaFirme = 1u << 7,
};

// An operation without a base behaviour called on a kind that does not provide it.
class EErrorAbstracto : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class TActor : public TCosaParticipeDeMercado {
 public:
  // ----- Case-file keys -----------------------------------------------------------------------
  std::unique_ptr<TFecha> nacimiento;  // nil or date 0: none
  std::unique_ptr<TFecha> muerte;
  bool AltaUnidades_CON_INCERTIDUMBRE = true;  // files 90..99 only
  std::unique_ptr<TFichasLPD> lpdUnidades;     // of TFichaUnidades
  std::unique_ptr<TFichasLPD> lpdForzamientos; // of TFichaForzamientos
  bool flg_ShowVisorMantenimientosProgramados = true;

  // ----- Run-time fields ----------------------------------------------------------------------
  int32_t ivar = 0;
  int32_t ires = 0;
  int32_t ivae = 0;
  int32_t ixr = 0;
  int32_t ixd = 0;
  int32_t iauxr = 0;
  TFichaUnidades* fichaUnidades = nullptr;         // in force, kept by the sheet updater
  TFichaForzamientos* fichaForzamiento = nullptr;  // in force, or nil
  std::vector<TRotRep_rec> rotRep;                 // one record per unit type
  NReal cdp = 0.0;                                 // direct cost of the step [USD]
  NReal UtilidadDirectaDelpaso = 0.0;              // [USD]
  NReal Ingreso_PorDisponibilidad = 0.0;           // [USD]
  NReal Ingreso_PorEnergia = 0.0;                  // [USD]

  // The case file the actor was read from and the line of each key read (for messages of checks
  // made after the load); empty for an actor built in code or copied for a worker.
  std::string archivoLeido;
  std::unordered_map<std::string, int32_t> lineasLeidas;
  void AlTerminarDeLeer(TArchiTexto& f) override;
  // " (archivo: <archivo>, línea: <n>)" of a key read, empty when unknown.
  std::string LugarDeClave(const std::string& clave) const;

  // Bare construction (reading).
  TActor() = default;
  // Copies both dates (nil stays nil), owns lpdUnidades_ (nil: one sheet of one unit) and
  // creates an empty forcing list.
  TActor(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
         std::unique_ptr<TFichasLPD> lpdUnidades_);
  ~TActor() override;

  static void Rec(Schema<TActor> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  // Completes the sheet lists and converts older files; raises when the unit sheets do not all
  // have the same number of unit types.
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  int32_t FiltrarCapas(const TDAofNInt& capasActivas) override;
  void AgregarACapas(std::vector<TCapa>& capas, TCosa* propietario, TListaDeCosas* lista) override;
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void RegistrarFichas(TCatalogoReferencias* catalogo) override;
  void PubliVars() override;

  // ----- Optional operations ------------------------------------------------------------------
  // The operations class D redefines: those whose declaration D sees is not the base's.
  template <class D>
  static constexpr uint32_t OperacionesDeClase();
  // The set of the object's registered class; raises std::logic_error when the class is not
  // registered (its operations would otherwise never be called).
  uint32_t OperacionesRedefinidas() const;
  bool Redefine(TOperacionOpcional op) const { return (OperacionesRedefinidas() & op) != 0; }

  // ----- Protocol -----------------------------------------------------------------------------
  virtual NReal PotenciaFirme();  // abstract
  // Resets the availability of every unit type (chronicle start of a simulation).
  virtual void InicioCronica();
  virtual void InicioPaso() {}
  virtual void SortearDisponibilidad(bool /*sortear*/) {}
  virtual void CalcularCurvaHoraria() {}
  virtual void PrepararPaso_ps() {}
  virtual void ReservarIndicesLP(int32_t& /*ivar*/, int32_t& /*ivae*/, int32_t& /*ires*/) {}
  virtual void CargarCoeficientesLP(TSimplex& /*spx*/) {}
  virtual void FijarCotasLP(TSimplex& /*spx*/) {}
  virtual void LeerSolucionLP(TSimplex& /*spx*/) {}
  virtual void CalcularPMediaDespachada() {}
  virtual void FinCronica() {}
  virtual bool NecesitaReiterar(int32_t nIter, NReal& cambio);  // abstract
  virtual void GuardarValorMarginal() {}
  virtual void AcumularValorMarginal(NReal /*peso*/) {}
  virtual bool NombreColumnaLP(int32_t /*j*/, std::string& /*nombre*/) const { return false; }
  virtual bool NombreFilaLP(int32_t /*i*/, std::string& /*nombre*/) const { return false; }
  virtual void EscribirEstadoOpt(std::ostream& f);  // abstract
  virtual void EscribirValorOpt(std::ostream& f);   // abstract
  // One line: class name, ", ", name.
  virtual void VolcarDatosDelPaso(std::ostream& f, char separador);
  virtual NReal FactorDisponibilidad(int32_t /*kTipo*/) const { return 1.0; }
  virtual NReal TiempoDeReparacionHoras(int32_t /*kTipo*/) const { return 0.0; }
  virtual const std::type_info& ClaseDeFicha() const;  // abstract
  // Called after every change of the unit sheet in force.
  virtual void cambioFichaUnidades() {}

  // ----- Units and availability ---------------------------------------------------------------
  // Stores fd and tRepHoras in record kTipo and derives its mode and probabilities.
  void FijarParametrosDeFalla(NReal fd, NReal tRepHoras, int32_t kTipo);
  // Folds a change of the sheet's count into record kTipo, draws its units; the available ones.
  int32_t SortearUnidadesDelTipo(int32_t kTipo);
  int32_t SortearUnidades() { return SortearUnidadesDelTipo(0); }
  // Only while simulating, with a forcing sheet in force that is active.
  bool ForzamientoActivo() const;
  // Independent and Markov draws of record r on the actor's own stream.
  void SorteoIndependiente(TRotRep_rec& r);
  void SorteoMarkov(TRotRep_rec& r);
  // Operable units of type k of the sheet in force (0 when none is in force).
  int32_t nUnidadesOperables(int32_t k) const;

  // 1 when a was born earlier than b, -1 when later, 0 when equal (no date counts as earliest
  // date 0).
  static int32_t CompararPorNacimiento(const TActor* a, const TActor* b);

  // Rows of the actor list of the results header.
  static void EscribirEncabezadoListaActores(std::ostream& f, const char* finDeLinea = "\r\n");
  void EscribirFilaListaActores(std::ostream& f, const char* finDeLinea = "\r\n") const;

  // Names of columns and rows: name + label + number, for kinds' dumps.
  bool EnRango(int32_t k, int32_t desde, int32_t n) const { return k >= desde && k < desde + n; }

 protected:
  [[noreturn]] void errorAbstracto(const char* operacion) const;
  // A uniform number of the actor's own stream.
  NReal rnd();
  static void alCambiarFichaUnidades(TCosaConNombre* propietario);
};

template <class D>
constexpr uint32_t TActor::OperacionesDeClase() {
  static_assert(std::is_base_of_v<TActor, D>);
  uint32_t m = 0;
  if constexpr (!std::is_same_v<decltype(&D::SortearDisponibilidad), void (TActor::*)(bool)>)
    m |= OPA_SortearDisponibilidad;
  if constexpr (!std::is_same_v<decltype(&D::NecesitaReiterar), bool (TActor::*)(int32_t, NReal&)>)
    m |= OPA_NecesitaReiterar;
  if constexpr (!std::is_same_v<decltype(&D::CalcularPMediaDespachada), void (TActor::*)()>)
    m |= OPA_CalcularPMediaDespachada;
  if constexpr (!std::is_same_v<decltype(&D::EscribirEstadoOpt), void (TActor::*)(std::ostream&)>)
    m |= OPA_EscribirEstadoOpt;
  if constexpr (!std::is_same_v<decltype(&D::EscribirValorOpt), void (TActor::*)(std::ostream&)>)
    m |= OPA_EscribirValorOpt;
  if constexpr (!std::is_same_v<decltype(&D::LeerEstadoDesdeCF), void (TCosaParticipeDeMercado::*)()>)
    m |= OPA_LeerEstadoDesdeCF;
  if constexpr (!std::is_same_v<decltype(&D::RestaurarEstado), void (TCosaParticipeDeMercado::*)()>)
    m |= OPA_RestaurarEstado;
  if constexpr (!std::is_same_v<decltype(&D::PotenciaFirme), NReal (TActor::*)()>) m |= OPA_PotenciaFirme;
  return m;
}

// A sheet list of one TFichaUnidades dated 0 with 1 installed unit and none in maintenance for
// each of nTipos types, both uncertainty flags false.
std::unique_ptr<TFichasLPD> CrearLpdUnidadesPorDefecto(int32_t nTipos, TCosaConNombre* propietario = nullptr);

// Adds (or subtracts) an hourly curve of the step to the globals' hourly net load; entries past the
// profile's hours (a step whose hours are not whole) are left out.
void SumarCurvaADemandaNetaHoraria(TGlobs& g, const TDAofNReal& curva, bool restar = false);
// Entries of the step's hourly arrays: one per started hour.
int32_t HorasDeCurvaDelPaso(const TGlobs& g);

// Checks of a sheet's keys when the case is read (the reader adds the file and the line): each
// raises, naming the actor, the sheet's date, the key and its value.
void ExigirFinito(const TActor& actor, const TFichaLPD& ficha, const char* clave, NReal valor);
// min <= valor <= max (and finite).
void ExigirEnRango(const TActor& actor, const TFichaLPD& ficha, const char* clave, NReal valor, NReal min, NReal max);
// Every item of a list, naming the item.
void ExigirEnRango(const TActor& actor, const TFichaLPD& ficha, const char* clave, const TDAofNReal& valores, NReal min,
                   NReal max);
// Finite and not negative (capacities, flows, volumes).
void ExigirNoNegativo(const TActor& actor, const TFichaLPD& ficha, const char* clave, NReal valor);
// An efficiency: 0 < valor <= 1 (a conversion never gives back more than it takes).
void ExigirRendimiento(const TActor& actor, const TFichaLPD& ficha, const char* clave, NReal valor);
// A variable cost or price: may be negative, within +-kPrecioMaximo.
void ExigirPrecio(const TActor& actor, const TFichaLPD& ficha, const char* clave, NReal valor);
// The text "<clase>.<nombre>, ficha del <fecha>" that names a sheet of an actor in those errors.
std::string ObjetoDeFicha(const TActor& actor, const TFichaLPD& ficha);

// Start procedure of the unit: registers nothing (the base is abstract).
void uActores_Inicializar();
