/*
 * Gives a fuel node its balance rows in the step's linear problem and turns their duals into
 * prices. Rows must be reserved first, since loading, reading the solution and naming all count
 * from ires; cmg is sized in PrepararMemoria and refilled after each solution.
 */
#include "actors/unodocombustible.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "actors/uActorNodalCombustible.h"
#include "actors/uCombustible.h"

namespace {
// J per BTU.
constexpr NReal kJ_por_BTU = 1055.05585262;
}  // namespace

void TNodoCombustible::Rec(Schema<TNodoCombustible> s) {
  TActor::Rec(s);
  s.add("combustible", &TNodoCombustible::combustible, {0});
}

void TNodoCombustible::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TActor::PrepararMemoria(catalogo, globs_);
  cmg.assign(static_cast<size_t>(std::max<int32_t>(globs->NPostes, 0)), 0.0);
}

void TNodoCombustible::PubliVars() {
  TActor::PubliVars();
  // The price is per million BTU of upper heating value.
  PublicarVariableVNR("cmg", "[USD/MBTU]", 6, 1, &cmg, true, true);
}

TCombustible& TNodoCombustible::Combustible() const {
  if (!combustible) throw std::runtime_error("El nodo combustible " + nombre + " no tiene combustible");
  return *combustible;
}

void TNodoCombustible::ReservarIndicesLP(int32_t& /*ivar_*/, int32_t& /*ivae_*/, int32_t& ires_) {
  ires = ires_;
  // The counter moves past this node's rows so the next actor starts after them; the node adds no
  // variables.
  ires_ += globs->NPostes;
}

void TNodoCombustible::CargarCoeficientesLP(TSimplex& spx) {
  for (int32_t k = 0; k < globs->NPostes; ++k) spx.set_restriccionIgualdad(ires + k);
}

void TNodoCombustible::LeerSolucionLP(TSimplex& spx) {
  const TFichaCombustible& f = Combustible().Ficha();
  // Converts USD per (m3/s)h to USD/MBTU, with ro in kg/m3 and PCS in J/kg: 720 over 3600 is 0.2
  // USD/m3, over ro 0.8 is 0.25 USD/kg, over PCS 50e6 is 5e-9 USD/J, and so about 5.28 USD/MBTU.
  const NReal porMBTU = 1.0 / 3600.0 / f.ro / f.PCS * kJ_por_BTU * 1000000.0;
  for (int32_t k = 0; k < globs->NPostes; ++k) {
    const auto kk = static_cast<size_t>(k);
    // The dual covers the whole block, so it is divided by the block's duration; the sign is
    // turned to give a price.
    cmg[kk] = -spx.multiplicadorRestriccion(ires + k) / globs->durpos[kk] * porMBTU;
  }
}

bool TNodoCombustible::NombreFilaLP(int32_t i, std::string& nombre_) const {
  if (globs == nullptr || !EnRango(i, ires, globs->NPostes)) return false;
  nombre_ = nombre + "res-nodo" + std::to_string(i - ires + 1);
  return true;
}

void unodocombustible_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uActores_Inicializar();
    RegistrarClase<TNodoCombustible>("TNodoCombustible");
  });
}
