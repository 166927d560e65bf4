/*
 * Adds to a transmission arc a programmable disconnection, driven by the integer state X_Desc. At
 * 0 the program may decide to disconnect; any other value is a countdown that moves by itself.
 * With D() = 3, N() = 2 and A() = 1, a decision takes X_Desc through 0, 2, 1, -4, -3, -2, -1 and
 * back to 0, and the arc is out at 1, -4, -3 and -2. LeerSolucionLP works out the next state, and
 * RestaurarEstado makes it current.
 */
#include "actors/uArcoConSalidaProgramable.h"

#include <cmath>
#include <mutex>
#include <ostream>

#include "actors/unodos.h"
#include "model/uauxiliares.h"
#include "state/uEstados.h"

void TFichaArcoConSalidaProgramable::Rec(Schema<TFichaArcoConSalidaProgramable> s) {
  TFichaArco::Rec(s);
  using F = TFichaArcoConSalidaProgramable;
  s.add("NPasosDePreAviso", &F::NPasosDePreAviso, {0}, "0");
  s.add("NPasosDeDesconexion", &F::NPasosDeDesconexion, {0}, "0");
  s.add("NPasosAntesNuevaProg", &F::NPasosAntesNuevaProg, {0}, "0");
  s.add("CostoPorDesconexion", &F::CostoPorDesconexion, {0}, "0.0");
}

void TFichaArcoConSalidaProgramable::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TFichaArco::DespuesDeLeer(version, idHilo);
  const std::pair<const char*, int32_t> cuentas[] = {{"NPasosDePreAviso", NPasosDePreAviso},
                                                     {"NPasosDeDesconexion", NPasosDeDesconexion},
                                                     {"NPasosAntesNuevaProg", NPasosAntesNuevaProg}};
  // Zero is accepted; the first negative count, in the order listed, is the one reported.
  for (const auto& [clave, v] : cuentas)
    if (v < 0)
      throw std::runtime_error(std::string("TFichaArcoConSalidaProgramable: ficha del ") + fecha->AsStr() + ": " +
                               clave + " = " + std::to_string(v) + ", tiene que ser " + clave + " >= 0");
}

// ---------------------------------------------------------------------------------------------

void TArcoConSalidaProgramable::Rec(Schema<TArcoConSalidaProgramable> s) {
  TArco::Rec(s);
  s.add("X_Desc_Ini", &TArcoConSalidaProgramable::X_Desc_Ini, {0}, "0");
}

void TArcoConSalidaProgramable::registrarEnActualizador() {
  lpd->RegistrarEnActualizador<TFichaArcoConSalidaProgramable>(this, *globs->actualizadorFichas, &fichaProg);
  lpd->metodoCambioFicha = [this] {
    // The updater fills only fichaProg. The inherited pointer is brought to the same sheet before
    // cambioFicha runs, so that both agree during the change.
    fichaArco = fichaProg;
    cambioFicha();
  };
}

void TArcoConSalidaProgramable::PubliVars() {
  TArco::PubliVars();
  PublicarVariableNI("X_Desc", "pasos", &X_Desc, true);
  PublicarVariableNR("dCF", "USD", 12, 2, &dCF, true);
}

// X_Desc runs from -(D() + A()) to N(), zero included; with 3, 2 and 1 that is -4 to 2, or 7
// values.
NInt TArcoConSalidaProgramable::NValores() const { return D() + N() + A() + 1; }

void TArcoConSalidaProgramable::DimensionarEstado(int32_t& /*ixr_*/, int32_t& ixd_, int32_t& /*iauxr_*/,
                                                  int32_t& /*iauxd_*/) {
  ixd = ixd_++;
}

void TArcoConSalidaProgramable::DeclararVariablesDeEstado(TAdminEstados& CF) {
  CF.Registrar_Discreta(ixd, NValores(), nombre + "_XDesc", "pasos");
}

void TArcoConSalidaProgramable::LeerEstadoDesdeCF() {
  // The stored index starts at 0, so D() + A() is taken off here and added back in
  // EscribirEstadoEnCF: with 3 and 1, index 0 is state -4.
  X_Desc = globs->CF->xd[static_cast<size_t>(ixd)] - D() - A();
  X_DescSiguiente = X_Desc;
}

void TArcoConSalidaProgramable::EscribirEstadoEnCF(bool /*evolucionar*/) {
  if (!globs->CF) return;
  globs->CF->xd[static_cast<size_t>(ixd)] = X_Desc + D() + A();
}

// Moves to the next state. After LeerEstadoDesdeCF or InicioCronica both values are equal, so
// without a solved step in between nothing changes.
void TArcoConSalidaProgramable::RestaurarEstado() { X_Desc = X_DescSiguiente; }

void TArcoConSalidaProgramable::InicioCronica() {
  TArco::InicioCronica();
  X_Desc = X_Desc_Ini;
  X_DescSiguiente = X_Desc;
}

bool TArcoConSalidaProgramable::Desconectado() const { return X_Desc == 1 || X_Desc < -A(); }

// Jump in X_Desc that this step would cause, which must agree with LeerSolucionLP. At 0 it is the
// jump if the disconnection is decided; at 1, with D() + A() = 4, it is -5, leading to -4.
NInt TArcoConSalidaProgramable::DeltaDelPaso() const {
  if (X_Desc < 0) return 1;
  if (X_Desc >= 2) return -1;
  if (X_Desc == 0) return N();
  return -(D() + A() + 1);
}

void TArcoConSalidaProgramable::PrepararPaso_ps() {
  dCF = 0.0;
  // Discounted change in future cost caused by that jump; it stays at zero when there is no CF.
  if (globs->CF) dCF = globs->CF->deltaCostoDiscreto(ixd, globs->kPasoOpt + 1, DeltaDelPaso()) * globs->fActPaso;
}

void TArcoConSalidaProgramable::ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& /*ires_*/) {
  if (Desconectado()) return;
  asegurarLimites();
  ivar = ivar_;
  ivar_ += globs->NPostes;
  // Only in state 0 is there something to decide, so only then is a column added after the flows,
  // with an integer index of its own.
  if (X_Desc == 0) {
    ++ivar_;
    ivae = ivae_++;
  }
}

void TArcoConSalidaProgramable::CargarCoeficientesLP(TSimplex& spx) {
  if (Desconectado()) return;
  cargarFlujo(spx, true);
  // In state 0 the future cost and the disconnection cost weigh on the decision variable, since
  // not disconnecting leaves the state unchanged. In the other states the move is forced, so its
  // cost is a constant of the objective.
  if (X_Desc == 0)
    spx.ponerElemento(spx.nf, ivar + globs->NPostes, -(dCF + fichaProg->CostoPorDesconexion));
  else
    spx.sumarElemento(spx.nf, spx.nc, -dCF);
}

void TArcoConSalidaProgramable::FijarCotasLP(TSimplex& spx) {
  if (Desconectado()) return;
  for (int32_t k = 0; k < globs->NPostes; ++k) spx.set_cotaSuperior(ivar + k, limites.PMax[static_cast<size_t>(k)]);
  if (X_Desc == 0) {
    const int32_t j = ivar + globs->NPostes;
    // An upper bound of 1 on an integer variable leaves a yes or no choice.
    spx.set_cotaSuperior(j, 1.0);
    spx.set_entera(ivae, j, 1);
  }
}

void TArcoConSalidaProgramable::LeerSolucionLP(TSimplex& spx) {
  cdp = 0.0;
  std::fill(P.begin(), P.end(), 0.0);
  std::fill(P_nodoA.begin(), P_nodoA.end(), 0.0);
  std::fill(P_nodoB.begin(), P_nodoB.end(), 0.0);
  std::fill(CostoCongestion.begin(), CostoCongestion.end(), 0.0);
  std::fill(Costo.begin(), Costo.end(), 0.0);
  if (Desconectado()) {
    // At 1 the countdown ends and the state jumps to its lowest value, from which it climbs back
    // to 0.
    X_DescSiguiente = X_Desc < 0 ? X_Desc + 1 : -(D() + A());
    return;
  }
  Ingreso_PorEnergia = 0.0;
  leerFlujo(spx, fichaProg->SumarPeajeAlCDP);
  // Ingreso_PorEnergia only carries the amount left by leerFlujo: it is zeroed before, moved to
  // cdp and cleared again.
  cdp = Ingreso_PorEnergia;
  Ingreso_PorEnergia = 0.0;
  if (X_Desc == 0) {
    const NReal d = spx.valorVariable(ivar + globs->NPostes);
    // Tolerates solver rounding: 0.9999 gives 1, while 0.7 gives 0.
    if (static_cast<NInt>(std::trunc(d + 0.2)) == 1) {
      X_DescSiguiente = N();
      // The disconnection is charged once, in the step that decides it, not when the arc goes out.
      cdp += fichaProg->CostoPorDesconexion;
    } else {
      X_DescSiguiente = 0;
    }
  } else if (X_Desc < 0) {
    X_DescSiguiente = X_Desc + 1;
  } else {
    X_DescSiguiente = X_Desc - 1;
  }
}

// Names the flow columns only; the decision column at ivar + NPostes is out of range and gives
// false.
bool TArcoConSalidaProgramable::NombreColumnaLP(int32_t j, std::string& nombre_) const {
  if (Desconectado() || globs == nullptr || !EnRango(j, ivar, globs->NPostes)) return false;
  nombre_ = nombre + "_P[MW]" + std::to_string(j - ivar + 1);
  return true;
}

void TArcoConSalidaProgramable::VolcarDatosDelPaso(std::ostream& f, char separador) {
  TArco::VolcarDatosDelPaso(f, separador);
  f << separador << "X_Desc= " << X_Desc << '\n';
  f << separador << "dCF= " << NRealToStrFixed(dCF, 15, 3) << '\n';
  f << '\n';
}

void uArcoConSalidaProgramable_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uArcos_Inicializar();
    RegistrarClase<TArcoConSalidaProgramable>("TArcoConSalidaProgramable");
    RegistrarClase<TFichaArcoConSalidaProgramable>("TFichaArcoConSalidaProgramable");
  });
}
