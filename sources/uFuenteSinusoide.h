// A source whose output is A · sin(W · x - Phi) (or the cosine) of a terminal x.
#pragma once

#include "sources/uFuentesAleatorias.h"

// Pairs a sheet holding the wave's parameters and its input terminal with the source that applies
// them. The source keeps the input's index between sheet changes, so the name is not searched
// again at each step. Drawing and expected value share one method because the output has no
// randomness of its own.
class TFichaFuenteSinusoide : public TFichaLPD {
 public:
  NReal parametroA = 0.0;
  NReal parametroW = 0.0;
  // Subtracted from the angle, so a positive value delays the wave.
  NReal parametroPhi = 0.0;
  bool esCoseno = false;
  Ref<TFuenteAleatoria> fuente;
  std::string borne;

  TFichaFuenteSinusoide() = default;
  TFichaFuenteSinusoide(int32_t capa_, NReal fecha_, NReal A, NReal W, NReal Phi, bool esCoseno_,
                        TFuenteAleatoria* fuente_, std::string borne_)
      : TFichaLPD(capa_, std::make_unique<TFecha>(fecha_), nullptr), parametroA(A), parametroW(W), parametroPhi(Phi),
        esCoseno(esCoseno_), fuente(fuente_), borne(std::move(borne_)) {}

  static void Rec(Schema<TFichaFuenteSinusoide> s);
  std::string DescClase() const override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

class TFuenteSinusoide : public TFuenteConFichaActual<TFichaFuenteSinusoide> {
 public:
  // Stays at -1 until a sheet is resolved; the step calculation leaves the output alone while it
  // is negative.
  int32_t idBorneFuente = -1;

  using TFuenteConFichaActual::TFuenteConFichaActual;

  // The source persists no keys of its own: the parameters live in the sheets.
  static void Rec(Schema<TFuenteSinusoide> s) { TFuenteAleatoriaConFichas::Rec(s); }
  std::string DescClase() const override { return "Fuente sinusoide"; }
  void SortearBornera(TDAofNReal& b) override;
  void ValorEsperadoBornera(TDAofNReal& b) override { SortearBornera(b); }
  void CalcularSalidasDelPaso() override;
  bool DependeDe(const TFuenteAleatoria* fuente) const override;
  void cambioFichaPD() override;
};

// Registers TFuenteSinusoide, then TFichaFuenteSinusoide (once).
void uFuenteSinusoide_Inicializar();
