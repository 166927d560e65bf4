// A source that passes, for the step's hour of day and type of day, a terminal of the first of
// several sources whose hour list holds that hour, or a default value per type of day.
#pragma once

#include "sources/uFuentesAleatorias.h"

// An entry of the hourly selector: a source's terminal (by index) and its hours per type of day.
class TFuenteYHorario : public TCosa {
 public:
  Ref<TFuenteAleatoria> fuente;
  int32_t idBorne = 0;
  TDAofNInt horario_FERIADO;
  TDAofNInt horario_SEMI_FERIADO;
  TDAofNInt horario_HABIL;

  TFuenteYHorario() = default;
  TFuenteYHorario(int32_t capa_, TFuenteAleatoria* fuente_, int32_t idBorne_, TDAofNInt habil, TDAofNInt semiFeriado,
                  TDAofNInt feriado);

  static void Rec(Schema<TFuenteYHorario> s);
  // Sorts the hour lists.
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  // The hour list of a type of day (0 HABIL, 1 SEMI_FERIADO, 2 FERIADO).
  const TDAofNInt& horario(int32_t tipoDeDia) const;
  void ordenar();
};

class TFichaFuenteSelector_horario : public TFichaLPD {
 public:
  bool usarTipoDeDia = false;
  std::unique_ptr<TListaDeCosas> FuentesYHorarios;  // of TFuenteYHorario
  NReal ValorPorDefecto_HABIL = 0.0;
  NReal ValorPorDefecto_SEMI_FERIADO = 0.0;
  NReal ValorPorDefecto_FERIADO = 0.0;

  TFichaFuenteSelector_horario() = default;
  TFichaFuenteSelector_horario(int32_t capa_, NReal fecha_, bool usarTipoDeDia_, NReal habil, NReal semiFeriado,
                               NReal feriado);

  static void Rec(Schema<TFichaFuenteSelector_horario> s);
  std::string DescClase() const override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;

  int32_t NEntradas() const { return FuentesYHorarios ? FuentesYHorarios->Count() : 0; }
  TFuenteYHorario* Entrada(int32_t i) const { return static_cast<TFuenteYHorario*>(FuentesYHorarios->Items(i)); }
  TFuenteYHorario* Agregar(std::unique_ptr<TFuenteYHorario> e);
};

class TFuenteSelector_horario : public TFuenteConFichaActual<TFichaFuenteSelector_horario> {
 public:
  using TFuenteConFichaActual::TFuenteConFichaActual;

  static void Rec(Schema<TFuenteSelector_horario> s) { TFuenteAleatoriaConFichas::Rec(s); }
  std::string DescClase() const override { return "Fuente selector horario"; }
  void SortearBornera(TDAofNReal& b) override;
  void ValorEsperadoBornera(TDAofNReal& b) override { SortearBornera(b); }
  void CalcularSalidasDelPaso() override;
  bool DependeDe(const TFuenteAleatoria* fuente) const override;
  // Checks every entry's terminal index against its source's terminal array.
  void cambioFichaPD() override;
};

// Registers TFuenteYHorario, TFuenteSelector_horario and TFichaFuenteSelector_horario (once).
void uFuenteSelector_horario_Inicializar();
