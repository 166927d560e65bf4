// The dual-fuel plant: in every block it may burn fuel A from NodoCombA and fuel B from NodoCombB in
// any mix; a mix fraction alfa per block shares the fuel capacity (A up to alfa of its maximum, B up
// to 1 - alfa of its own). As the single-fuel plant, no cost of its own in the dispatch.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "model/ufichasLPD.h"
#include "thermal/ugsimple_monocombustible.h"
#include "thermal/ugter.h"

class TNodoCombustible;

class TFichaGSimple_BiCombustible : public TFichaGSimple {
 public:
  NReal QMax_A = 0.0;  // [m3/s]
  NReal QMax_B = 0.0;
  NReal ren_A = 0.5;
  NReal ren_B = 0.5;

  TFichaGSimple_BiCombustible() = default;
  TFichaGSimple_BiCombustible(int32_t capa_, std::unique_ptr<TFecha> fecha_, NReal PMax_, NReal disp_,
                              NReal tRepHoras_, NReal PagoDisp_, NReal PagoEnergia_, NReal QMax_A_, NReal QMax_B_,
                              NReal ren_A_, NReal ren_B_);

  static void Rec(Schema<TFichaGSimple_BiCombustible> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
};

class TGSimple_BiCombustible : public TGTerDeUnidades<TFichaGSimple_BiCombustible> {
 public:
  Ref<TNodoCombustible> NodoCombA;
  Ref<TNodoCombustible> NodoCombB;

  NReal QAMax = 0.0, QBMax = 0.0;  // one machine [m3/s]
  NReal kA = 0.0, kB = 0.0;        // [MW per m3/s]
  NInt NMaqsDisponibles = 0;
  NReal PMaxDisponible = 0.0;
  NReal QAMaxDisponible = 0.0, QBMaxDisponible = 0.0;
  TDAofNReal QA, QB, alfa;  // per block
  TDAofNInt NMaqsDespachadas;
  NInt MaxNMaqsDespachadasEnElPaso = 0;
  NReal PMediaDespachada = 0.0;

  TGSimple_BiCombustible() = default;
  TGSimple_BiCombustible(int32_t capa_, std::string nombre_, std::unique_ptr<TFichasLPD> lpdUnidades_,
                         std::unique_ptr<TFichasLPD> lpd_, TNodo* nodo_, TNodoCombustible* a, TNodoCombustible* b);

  static void Rec(Schema<TGSimple_BiCombustible> s);
  std::string DescClase() const override { return "Generador simple bicombustible"; }

  TARVEX_GTER_OPERACIONES_DEL_PASO
  void cambioFichaPD() override;
  void InicioPaso() override;
  void CalcularPMediaDespachada() override;
  bool NombreFilaLP(int32_t i, std::string& nombre_) const override;
};

// Start procedure of the unit: registers TGSimple_BiCombustible and its sheet (once).
void ugsimple_bicombustible_Inicializar();
