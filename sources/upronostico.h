// Forecasts that steer a synthetic-series source during the first steps after a date: per series
// a guide trajectory, a bias and a noise factor per step (TPronostico), grouped in scenarios with
// a probability (TPronosticos) and in the source's set of scenarios (TEscenarioDePronosticos).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/ucosa.h"
#include "model/ufechas.h"

class TPronosticos;

// Steps of each part of a forecast cone (NPCC, NPLC, NPSA, NPAC): over ten years of hourly steps.
inline constexpr int32_t kMaxPasosDelPronostico = 100000;

class TPronostico : public TCosa {
 public:
  NReal duracionSesgo = 0.0;   // days covered by sesgo: (NPCC + NPLC) steps
  NReal duracionFactor = 0.0;  // days covered by factor: (NPSA + NPAC) steps
  std::string serie;           // legacy key "Serie"
  TDAofNReal guia;
  TDAofNReal guia_eg;          // legacy
  NReal guia_pe = 0.0;         // legacy
  TDAofNReal sesgo;
  TDAofNReal factor;
  int32_t NPCC = 0, NPLC = 0, NPSA = 0, NPAC = 0;
  NReal AperturaInicial_pu = 0.0;
  std::string url_get, nombre_get;
  TPronosticos* escenarioPropietario = nullptr;  // not owned
  std::unique_ptr<TFecha> fechaIniConoLegado;     // key "fechaIniCono" of versions 164 and 165

  // Legacy keys read and discarded (they take the place of an auxiliary reading object).
  NReal aux_p = 0.0;
  int32_t aux_nretardos = 0;
  std::unique_ptr<TCosa> aux_fechaIniSesgo;

  TPronostico() = default;
  TPronostico(int32_t capa_, int32_t NPCC_, int32_t NPLC_, int32_t NPSA_, int32_t NPAC_, std::string url_get_,
              std::string nombre_get_);

  static void Rec(Schema<TPronostico> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;

  // Durations of both arrays for a step of h hours.
  void FijarDuraciones(NReal h);
  // Entries of sesgo and factor for fecha (-1 when the array does not apply there, also when it
  // is empty); true while at least one applies.
  bool IndicesEnCono(NReal fecha, int32_t& kSesgo, int32_t& kFactor) const;
};

class TPronosticos : public TListaDeCosas {
 public:
  NReal Probabilidad = 1.0;
  std::unique_ptr<TFecha> fechaIniCono;  // start of every forecast of the scenario

  TPronosticos() : fechaIniCono(std::make_unique<TFecha>()) {}
  TPronosticos(int32_t capa_, NReal fechaIniCono_)
      : TListaDeCosas(capa_, "Pronosticos"), fechaIniCono(std::make_unique<TFecha>(fechaIniCono_)) {}

  // Probabilidad and fechaIniCono by the file's version, then the list.
  void Create_ReadFromText(TArchiTexto& f) override;
  void WriteToText(TArchiTexto& f) const override;

  TPronostico* Pronostico(int32_t i) const { return static_cast<TPronostico*>(Items(i)); }
  void FijarDuraciones(NReal h);
};

class TEscenarioDePronosticos : public TListaDeCosas {
 public:
  TEscenarioDePronosticos() = default;
  explicit TEscenarioDePronosticos(int32_t capa_) : TListaDeCosas(capa_, "EscenarioDePronosticos") {}

  // Reads the list and refuses probabilities that are negative or do not add up to 1.
  void Create_ReadFromText(TArchiTexto& f) override;

  TPronosticos* Escenario(int32_t i) const { return static_cast<TPronosticos*>(Items(i)); }
  void Agregar(std::unique_ptr<TPronosticos> pronosticos, NReal probabilidad);
  // Checks the probabilities, then fixes the durations of every scenario.
  void FijarDuraciones(NReal h);
  // The scenario chosen by xP in [0, 1] through the running sum of the probabilities.
  TPronosticos* GetEscenarioPorP(NReal xP) const;
  // Raises unless every probability is non-negative and, with scenarios, they add up to 1.
  void ValidarProbabilidades() const;
};

// Registers TPronostico, TPronosticos and TEscenarioDePronosticos (once).
void upronostico_Inicializar();
