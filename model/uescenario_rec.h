// A scenario of the case: a named set of active layers, with its own future-cost file name and a
// few stored flags. The global run parameters point to the active one; the case's scenario list
// and its activation belong to the run engine.
#pragma once

#include <string>

#include "model/uCosaConNombre.h"

class TEscenario_rec : public TCosaConNombre {
 public:
  TDAofNInt capasActivas;
  bool activa = false;
  std::string descripcion;
  bool run_opt = false;
  bool run_sim = false;
  bool run_ql3 = false;
  // Future-cost file of the scenario; empty: the default name for the scenario.
  std::string archi_CF;

  // Bare construction (reading).
  TEscenario_rec() = default;
  // Only layer 0 active, every flag set, empty texts.
  explicit TEscenario_rec(std::string nombre_, int32_t capa_ = 0)
      : TCosaConNombre(capa_, std::move(nombre_)),
        capasActivas{0},
        activa(true),
        run_opt(true),
        run_sim(true),
        run_ql3(true) {}

  static void Rec(Schema<TEscenario_rec> s) {
    TCosaConNombre::Rec(s);
    s.add("capasActivas", &TEscenario_rec::capasActivas, {0});
    s.add("activa", &TEscenario_rec::activa, {0}, "F");
    s.add("descripcion", &TEscenario_rec::descripcion, {0});
    s.add("run_opt", &TEscenario_rec::run_opt, {0}, "F");
    s.add("run_sim", &TEscenario_rec::run_sim, {0}, "F");
    s.add("run_ql3", &TEscenario_rec::run_ql3, {155}, "1");
    s.add("archi_CF", &TEscenario_rec::archi_CF, {157});
  }
  std::string DescClase() const override { return "Escenario"; }
};

// Registers TEscenario_rec (once; later calls do nothing).
void uescenario_rec_Inicializar();
