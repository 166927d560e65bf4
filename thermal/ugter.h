// TGTer: the base of every thermal generator. A generator at one node with its dated parameter
// sheets (case key "lpd"), a constructor shared by every thermal kind, and the two cells of the
// firm-power tables.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "actors/uGeneradores.h"
#include "model/ufichasLPD.h"

class TNodo;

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
};
