// What older case files carried for the synthetic-series source before forecasts: determinism
// sheets (the values to follow per series) and the source's own parameter sheets, which no longer
// have an effect. Both are read so that such files load.
#pragma once

#include "model/ucosa.h"
#include "model/ufichasLPD.h"
#include "numerics/fddp.h"

class TFichaDeterminismo : public TCosa {
 public:
  TDAofNReal valores;

  TFichaDeterminismo() = default;
  TFichaDeterminismo(int32_t capa_, TDAofNReal valores_) : TCosa(capa_), valores(std::move(valores_)) {}

  static void Rec(Schema<TFichaDeterminismo> s);
};

class TFichaFuenteSintetizadorCEGH : public TFichaLPD {
 public:
  bool modificadoresRelativosVE = false;
  bool multiplicar_vm = false;
  TDAofNReal modificadoresValEsp;
  TDAofNReal modificadoresDevEst;
  TMatOf_ddp_VectDeMuestras deformadores;  // nothing fills it

  TFichaFuenteSintetizadorCEGH() = default;
  ~TFichaFuenteSintetizadorCEGH() override;

  static void Rec(Schema<TFichaFuenteSintetizadorCEGH> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string DescClase() const override { return "Ficha de sintetizador CEGH"; }
  std::string InfoAd() const override;
  // Its sheets have no parameters of effect.
  void EscribirFilaParametros(std::ostream& /*f*/) const override {}
};

// Registers TFichaDeterminismo and TFichaFuenteSintetizadorCEGH (once).
void ufichasdeterminismos_obsoleta_Inicializar();
