// Fuels: a named fuel with dated physical properties (density, lower and upper heating value), the
// energy conversions derived from them and the conversion of fuel prices into USD per MWh of heat.
// Fuels sit in the case's list Combustibles; they take part in a run but are not actors.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "model/ufichasLPD.h"
#include "state/ucosaparticipedemercado.h"

class TFichaCombustible : public TFichaLPD {
 public:
  NReal ro = 0.0;   // density [kg/m3]
  NReal PCI = 0.0;  // lower heating value [J/kg]
  NReal PCS = 0.0;  // upper heating value [J/kg]

  TFichaCombustible() = default;
  TFichaCombustible(int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_,
                    NReal ro_, NReal PCI_, NReal PCS_);

  static void Rec(Schema<TFichaCombustible> s);
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;
};

class TCombustible : public TCosaParticipeDeMercado {
 public:
  TFichaCombustible* pa = nullptr;  // sheet in force
  NReal PCI_J_m3 = 0.0;             // ro x PCI [J/m3]
  NReal PCI_MWh_m3 = 0.0;           // [MWh/m3]
  NReal PCI_MW_Q = 0.0;             // heat power of a flow of 1 m3/s [MW per m3/s]

  TCombustible() = default;
  // Owns lpd_ (its sheets are TFichaCombustible) and becomes its owner.
  TCombustible(int32_t capa_, std::string nombre_, std::unique_ptr<TFichasLPD> lpd_);

  static void Rec(Schema<TCombustible> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string DescClase() const override { return "Combustibles"; }
  std::string InfoAd() const override { return {}; }
  // Expands and registers the sheets; the first sheet is in force at once, with its derived values.
  void RegistrarFichas(TCatalogoReferencias* catalogo) override;

  // Recomputes the derived values from the sheet in force; a density or heating value that is not
  // positive is refused, naming the fuel, the key and the sheet's date.
  void cambioFichaPD() override;
  // A price in unidades converted to USD per MWh of lower heating value (aPCS: the price refers to
  // the upper heating value). A unit outside the five known ones is refused, naming quien.
  NReal ConvertirPrecioCombustible(NReal precio, const std::string& unidades, bool aPCS,
                                   const std::string& quien = {}) const;
  // The sheet in force (raises when the fuel has none registered yet).
  const TFichaCombustible& Ficha() const;
};

// True for the five unit texts of fuel prices.
bool UnidadDePrecioCombustibleValida(const std::string& unidades);

// Start procedure of the unit: registers TFichaCombustible and TCombustible (once).
void uCombustible_Inicializar();
