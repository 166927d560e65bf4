// Links between nodes: TArco carries power from nodoA to nodoB with a per-block capacity,
// efficiency and toll. It is made of identical lines whose availability is drawn like generating
// units; an optional condition terminal takes the link out of service for a step.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <typeinfo>

#include "actors/uActorNodal.h"
#include "sources/uFuentesAleatorias.h"

class TFichaArco : public TFichaLPD {
 public:
  TDAofNReal rendimiento;  // per block [p.u.]
  TDAofNReal peaje;        // per block [USD/MWh]
  NReal fd = 0.0;          // availability factor of a line
  TDAofNReal PMax;         // capacity of one line per block [MW]
  NReal tRepHoras = 0.0;
  bool ConsiderarPeajeEnElDespacho = false;
  bool SumarPeajeAlCDP = false;
  NReal factorPeajeCDP = 0.0;
  NReal PagoPorDisponibilidad_USD_MWh = 0.0;

  // Single values of files older than version 69.
  NReal aux_rendimiento = 0.0, aux_peaje = 0.0, aux_PMax = 0.0;

  TFichaArco() = default;
  TFichaArco(int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_,
             TDAofNReal rendimiento_, TDAofNReal peaje_, NReal fd_, TDAofNReal PMax_, NReal tRepHoras_);

  static void Rec(Schema<TFichaArco> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;

  // Extends the three block arrays to n entries repeating the last one.
  void ExtenderAPostes(int32_t n);
};

// A link's per-block limits for the current step. They start from the sheet in force at every
// step and may be rewritten between the dispatches of the step (the load-flow iteration does);
// the sheets themselves are never written.
struct TLimitesArco {
  TDAofNReal rendimiento, peaje, PMax;
};

class TArco : public TActorBiNodal {
 public:
  Ref<TFuenteAleatoria> Condicion_fuente;
  std::string Condicion_nombreBorne;

  TFichaArco* fichaArco = nullptr;  // kept by the sheet updater
  NInt NLineasDisponibles = 0;
  TDAofNReal PMaxDisponible;   // per block [MW]
  TDAofNReal P;                // per block: flow leaving nodoA [MW]
  TDAofNReal Costo;            // per block: toll paid [USD]
  TDAofNReal CostoCongestion;  // per block [USD/MW]
  int32_t idBorneCondicion = -1;
  // The step's working limits, read by the dispatch in place of the sheet's arrays.
  TLimitesArco limites;
  // Lines counted in the capacity (available lines, times fd when the draw is not made):
  // PMaxDisponible = lineasEfectivas x limites.PMax.
  NReal lineasEfectivas = 0.0;

  TArco() = default;
  // Owns lpd_ (its sheets are TFichaArco).
  TArco(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
        std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodoA_, TNodo* nodoB_, std::unique_ptr<TFichasLPD> lpd_);

  static void Rec(Schema<TArco> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string DescClase() const override { return "Arco"; }
  std::string InfoAd() const override { return {}; }
  const std::type_info& ClaseDeFicha() const override { return typeid(TFichaArco); }
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void RegistrarFichas(TCatalogoReferencias* catalogo) override;
  void PubliVars() override;

  // The working limits start from the sheet.
  void InicioPaso() override;
  void SortearDisponibilidad(bool sortear) override;
  void PrepararPaso_ps() override;
  // Also takes the available capacity from the working PMax.
  void ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) override;
  void CargarCoeficientesLP(TSimplex& spx) override;
  void FijarCotasLP(TSimplex& spx) override;
  void LeerSolucionLP(TSimplex& spx) override;
  bool NombreColumnaLP(int32_t j, std::string& nombre_) const override;
  bool NombreFilaLP(int32_t, std::string&) const override { return false; }
  void VolcarDatosDelPaso(std::ostream& f, char separador) override;
  NReal FactorDisponibilidad(int32_t) const override { return fichaArco != nullptr ? fichaArco->fd : 0.0; }
  NReal TiempoDeReparacionHoras(int32_t) const override { return fichaArco != nullptr ? fichaArco->tRepHoras : 0.0; }

  // The power delivered at nodoB.
  bool OfertaEnSpot(int32_t poste, NReal& potencia) const override;

  // Working limits := the arrays of the sheet in force (no allocation once sized).
  void ReiniciarLimites();

 protected:
  // Refuses the sheet in force when the dispatch cannot use it (an efficiency that is not
  // positive is divided by).
  virtual void cambioFicha();
  // Registers lpd with the globals' updater, keeping the sheet in force.
  virtual void registrarEnActualizador();
  // The condition terminal says the link is out this step.
  bool condicionFuera() const;
  // Working limits sized like the sheet (reset from it when they are not).
  void asegurarLimites();
  void tomarCapacidadDisponible();
  void cargarFlujo(TSimplex& spx, bool conPeaje) const;
  void leerFlujo(TSimplex& spx, bool sumarCosto);
};

// "<clase>: el actor "<nombre>", ficha del <fecha>: <motivo>" (a runtime_error).
[[noreturn]] void RechazarFichaDeActor(const TCosaConNombre& actor, const TFichaLPD* ficha, const std::string& motivo);

// Start procedure of the unit: registers TArco and TFichaArco (once).
void uArcos_Inicializar();
