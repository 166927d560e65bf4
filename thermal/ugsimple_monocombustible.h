// The single-fuel plant: its only decision is the flow of one fuel it burns in each block, drawn
// from a fuel node. The flow column adds power to the electrical node (efficiency x the fuel's
// heating value) and withdraws the same flow from the fuel node; the fuel's cost is carried by the
// fuel network, so the plant has no cost of its own in the dispatch.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "model/ufichasLPD.h"
#include "thermal/ugter.h"

class TNodoCombustible;
class TCombustible;

// The sheet of the fuel-fed plants: like machines of power PMax, their availability, repair time
// and payments; the fuel flows and efficiencies are the kind's own.
class TFichaGSimple : public TFichaLPD {
 public:
  NReal PMax = 0.0;  // one machine [MW]
  NReal disp = 0.0;
  NReal tRepHoras = 0.0;
  NReal PagoPorDisponibilidad_USD_MWh = 0.0;
  NReal PagoPorEnergia_USD_MWh = 0.0;

  TFichaGSimple() = default;
  TFichaGSimple(int32_t capa_, std::unique_ptr<TFecha> fecha_, NReal PMax_, NReal disp_, NReal tRepHoras_,
                NReal PagoDisp_, NReal PagoEnergia_);

  // PMax, disp, tRepHoras and the payments, in this order.
  static void RecMaquinas(Schema<TFichaGSimple> s);
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

class TFichaGSimple_MonoCombustible : public TFichaGSimple {
 public:
  NReal QMax_A = 0.0;  // fuel flow of one machine [m3/s]
  NReal ren_A = 0.0;   // efficiency [p.u.]

  TFichaGSimple_MonoCombustible() = default;
  TFichaGSimple_MonoCombustible(int32_t capa_, std::unique_ptr<TFecha> fecha_, NReal PMax_, NReal disp_,
                                NReal tRepHoras_, NReal PagoDisp_, NReal PagoEnergia_, NReal QMax_A_, NReal ren_A_);

  static void Rec(Schema<TFichaGSimple_MonoCombustible> s);
};

class TGSimple_MonoCombustible : public TGTerDeUnidades<TFichaGSimple_MonoCombustible> {
 public:
  Ref<TNodoCombustible> NodoCombA;

  NReal QMax = 0.0;  // flow limit of one machine [m3/s]
  NReal k = 0.0;     // [MW per m3/s]
  NInt NMaqsDisponibles = 0;
  NReal PMaxDisponible = 0.0;  // [MW]
  NReal QMaxDisponible = 0.0;  // [m3/s]
  TDAofNReal QA;               // per block [m3/s]
  TDAofNInt NMaqsDespachadas;  // per block
  NInt MaxNMaqsDespachadasEnElPaso = 0;
  NReal PMediaDespachada = 0.0;

  TGSimple_MonoCombustible() = default;
  TGSimple_MonoCombustible(int32_t capa_, std::string nombre_, std::unique_ptr<TFichasLPD> lpdUnidades_,
                           std::unique_ptr<TFichasLPD> lpd_, TNodo* nodo_, TNodoCombustible* nodoComb_);

  static void Rec(Schema<TGSimple_MonoCombustible> s);
  std::string DescClase() const override { return "Generador simple MonoCombustible"; }

  TARVEX_GTER_OPERACIONES_DEL_PASO
  // Recomputes QMax; an efficiency or heating value that is not positive is refused, naming the plant.
  void cambioFichaPD() override;
  void InicioPaso() override;
  void CalcularPMediaDespachada() override;
  bool NombreFilaLP(int32_t, std::string&) const override { return false; }
};

// Shared by the fuel-fed plants. The fuel of a node, raising naming the plant and the key when the
// node or its fuel is missing.
TCombustible& CombustibleDeNodo(const TNodoCombustible* nodo, const std::string& planta, const char* clave);
// Flow limit of one machine: min(QMax, PMax x 1e6 / (ren x e)); a power, efficiency or heating
// value that is not positive is refused (PMax 0 gives 0), naming the plant, the key and the sheet's date.
NReal QMaxDeMaquina(NReal QMaxFicha, NReal PMax, NReal ren, NReal e, const char* claseYClave, const char* claveRen,
                    const std::string& planta, const TFichaLPD& ficha);
// The dispatch read back per block: machines (above 0.001 MW, ceiling over PMax), the step's
// largest count and the energy [MWh].
NReal ContarMaquinasDespachadas(const TDAofNReal& P, const TDAofNReal& durpos, NReal PMax, TDAofNInt& NMaqs,
                                NInt& maxNMaqs);
// The step's data of a plant of like units of power PMax: PMax, the power and the units available.
void VolcarDatosCombustible(std::ostream& f, char separador, NReal PMax, NReal PMaxDisponible, NInt NMaqsDisponibles);
// Start procedure of the unit: registers TGSimple_MonoCombustible and its sheet (once).
void ugsimple_monocombustible_Inicializar();
