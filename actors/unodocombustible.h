// The fuel node: one flow-balance equality per load block in the step's problem, and its price per
// block from the rows' duals, in USD per million BTU of the fuel's upper heating value.
#pragma once

#include <cstdint>
#include <string>

#include "actors/uActores.h"

class TCombustible;

class TNodoCombustible : public TActor {
 public:
  Ref<TCombustible> combustible;
  TDAofNReal cmg;  // per block [USD/MBTU]

  TNodoCombustible() = default;
  TNodoCombustible(int32_t capa_, std::string nombre_, TCombustible* combustible_,
                   std::unique_ptr<TFichasLPD> lpdUnidades_ = nullptr)
      : TActor(capa_, std::move(nombre_), nullptr, nullptr, std::move(lpdUnidades_)), combustible(combustible_) {}

  static void Rec(Schema<TNodoCombustible> s);
  std::string DescClase() const override { return "Nodo Combustible"; }
  std::string InfoAd() const override { return {}; }
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void PubliVars() override;

  void ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) override;
  void CargarCoeficientesLP(TSimplex& spx) override;
  void LeerSolucionLP(TSimplex& spx) override;
  bool NombreColumnaLP(int32_t, std::string&) const override { return false; }
  bool NombreFilaLP(int32_t i, std::string& nombre_) const override;

  // The node's fuel; raises naming the node when it has none.
  TCombustible& Combustible() const;
};

// Start procedure of the unit: registers TNodoCombustible (once).
void unodocombustible_Inicializar();
