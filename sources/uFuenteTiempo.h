// A source whose output is the whole hours elapsed from the sheet's date to the step's start.
#pragma once

#include <memory>

#include "sources/uFuentesAleatorias.h"

class TFichaFuenteTiempo : public TFichaLPD {
 public:
  std::unique_ptr<TFecha> fechaInicial;

  TFichaFuenteTiempo() : fechaInicial(std::make_unique<TFecha>()) {}
  TFichaFuenteTiempo(int32_t capa_, NReal fecha_, NReal fechaInicial_)
      : TFichaLPD(capa_, std::make_unique<TFecha>(fecha_), nullptr), fechaInicial(std::make_unique<TFecha>(fechaInicial_)) {}

  static void Rec(Schema<TFichaFuenteTiempo> s);
  std::string DescClase() const override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

class TFuenteTiempo : public TFuenteConFichaActual<TFichaFuenteTiempo> {
 public:
  using TFuenteConFichaActual::TFuenteConFichaActual;

  static void Rec(Schema<TFuenteTiempo> s) { TFuenteAleatoriaConFichas::Rec(s); }
  std::string DescClase() const override { return "Fuente de tiempo"; }
  // Registered without a change procedure.
  void RegistrarFichas(TCatalogoReferencias* catalogo) override;
  void SortearBornera(TDAofNReal& b) override;
  void ValorEsperadoBornera(TDAofNReal& b) override { SortearBornera(b); }
};

// Registers TFuenteTiempo, then TFichaFuenteTiempo (once).
void uFuenteTiempo_Inicializar();
