// TDemanda01: a demand whose hourly profile comes from three daily curves (working day,
// half-holiday, holiday) of dated sheets, interpolated between the sheet in force and the next.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "actors/uDemandas.h"

class TFichaDemanda01 : public TFichaLPD {
 public:
  TDAofNReal PotDiaHabil;         // 24 entries, by hour of day [MW]
  TDAofNReal PotDiaMedioFeriado;  // 24 entries
  TDAofNReal PotDiaFeriado;       // 24 entries

  TFichaDemanda01() = default;
  TFichaDemanda01(int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_,
                  const TDAofNReal& habil, const TDAofNReal& medioFeriado, const TDAofNReal& feriado);

  static void Rec(Schema<TFichaDemanda01> s);
  // Raises when a curve does not have 24 entries.
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;

  // The curve of a day type (0 working day, 1 half-holiday, 2 holiday).
  const TDAofNReal& Curva(int tipoDeDia) const;
};

class TDemanda01 : public TDemanda {
 public:
  TFichaDemanda01* fichaActual = nullptr;     // kept by the sheet updater
  TFichaDemanda01* fichaSiguiente = nullptr;  // the next sheet, or the same one when it is the last

  TDemanda01() = default;
  // Owns lpd_ (its sheets are TFichaDemanda01).
  TDemanda01(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
             std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_, const TDAofNReal& falla_profundidad_,
             const TDAofNReal& falla_costo_, std::unique_ptr<TFichasLPD> lpd_, TFuenteAleatoria* fuente_ = nullptr,
             std::string nombreBorne_ = {});

  static void Rec(Schema<TDemanda01> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string DescClase() const override { return "3 Curvas Horarias"; }
  std::string InfoAd() const override { return {}; }
  const std::type_info& ClaseDeFicha() const override { return typeid(TFichaDemanda01); }
  void RegistrarFichas(TCatalogoReferencias* catalogo) override;

  // Hourly base of one unit from the sheets; with no later sheet (or one of the same date) the
  // sheet's own curves.
  void InicioPaso() override;
  // Operable units of type 0 times the largest block demand.
  NReal PotenciaFirme() override;

  // Weight of the next sheet at date dt: 0 without a later sheet.
  NReal PesoFichaSiguiente(NReal dt) const;
};

// Start procedure of the unit: registers TDemanda01 and TFichaDemanda01 (once).
void udemandas01_Inicializar();
