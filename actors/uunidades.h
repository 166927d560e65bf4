// Dated sheets of unit counts per unit type (TFichaUnidades) and the availability record of one
// unit type of an actor (TRotRep_rec).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "model/ufichasLPD.h"
#include "numerics/xmatdefs.h"

class TFichaUnidades : public TFichaLPD {
 public:
  TDAofNInt nUnidades_Instaladas;
  TDAofNInt nUnidades_EnMantenimiento;
  TDAOfBoolean AltaConIncertidumbre;
  TDAOfBoolean InicioCronicaConIncertidumbre;

  // Single-type count of files before version 50, bound only while reading.
  int32_t aux_nUnidades = 0;
  // Per-type counts under the older key (versions 50 to 123), bound only while reading.
  TDAofNInt aux_nUnidadesPorTipo;

  TFichaUnidades() = default;
  // Copies the arrays; an empty maintenance array gives zeros of the installed length.
  TFichaUnidades(int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_,
                 const TDAofNInt& instaladas, const TDAofNInt* enMantenimiento, const TDAOfBoolean& altaConIncertidumbre,
                 const TDAOfBoolean& inicioCronicaConIncertidumbre);

  static void Rec(Schema<TFichaUnidades> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override;
  void EscribirFilaParametros(std::ostream& f) const override;

  int32_t nTipos() const { return static_cast<int32_t>(nUnidades_Instaladas.size()); }
  // Units of type k in service at the sheet's date: installed less maintenance, never below 0.
  int32_t nUnidadesOperables(int32_t k) const;
  bool altaConIncertidumbre(int32_t k) const;
  bool inicioCronicaConIncertidumbre(int32_t k) const;
};

// Availability of one unit type of an actor. nDisponibles + nEnReparacion = nOperables.
struct TRotRep_rec {
  int32_t nOperables = 0;
  int32_t nDisponibles = 0;
  int32_t nEnReparacion = 0;
  NReal fd = 0.0;
  NReal tRepHoras = 0.0;
  NReal pReparacion = 0.0;
  NReal pFalla = 0.0;
  bool sorteoIndependiente = false;
  bool altaConIncertidumbre = false;
  bool inicioCronicaConIncertidumbre = false;
};

// Start procedure of the unit: registers TFichaUnidades (once).
void uunidades_Inicializar();
