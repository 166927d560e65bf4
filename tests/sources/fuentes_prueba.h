// Helpers shared by the source tests: a run's globals, a scripted source and small functions.
#pragma once

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/ufechas.h"
#include "model/uglobs.h"
#include "sources/uFuentesAleatorias.h"

inline NReal fechaDt(int anio, int mes, int dia, int hora = 0, int minuto = 0) {
  return EncodeDate(anio, mes, dia) + EncodeTime(hora, minuto, 0);
}

// Globals of a run over [ini, fin) with the given blocks (hours).
inline std::unique_ptr<TGlobs> crearGlobs(NReal ini, NReal fin, const TDAofNReal& durpos) {
  uglobs_Inicializar();
  return std::make_unique<TGlobs>("globs", 0, std::make_unique<TFecha>(ini), std::make_unique<TFecha>(fin),
                                  std::make_unique<TFecha>(0.0), std::make_unique<TFecha>(ini),
                                  std::make_unique<TFecha>(fin), durpos);
}

// The step starting at dt: date and calendar.
inline void ponerPaso(TGlobs& g, NReal dt) { g.CalcularCalendarioDelPaso(TFecha(dt)); }

// A source whose draws follow a script: draw k writes base + k into every published terminal,
// and the expected value writes esperado. Optional additional draws and state entries; the state
// counts draws (Xs := X + 1 on evolving; RestaurarEstado moves Xs into X).
class TFuentePrueba : public TFuenteAleatoria {
 public:
  NReal base = 0;
  NReal esperado = -1;
  int32_t nWa = 0, nX = 0;
  int32_t nSorteos = 0;
  int32_t nEsperados = 0;
  NReal costoAdicional = 0;  // 0 keeps the base's answer
  std::vector<NReal> fechasDeSorteo;  // the step start seen by each draw

  TFuentePrueba() = default;
  TFuentePrueba(std::string n, std::vector<std::string> bornes, int32_t durHoras = 0, bool promediar = true)
      : TFuenteAleatoria(0, std::move(n), durHoras, promediar) {
    *NombresDeBornes_Publicados = std::move(bornes);
  }
  static void Rec(Schema<TFuentePrueba> s) { TFuenteAleatoria::Rec(s); }

  int32_t NBornesWa() const override { return nWa; }
  NReal CostoAdicionalDelPaso() override {
    return costoAdicional != 0 ? costoAdicional : TFuenteAleatoria::CostoAdicionalDelPaso();
  }
  int32_t NBornesEstado() const override { return nX; }
  void SortearBornera(TDAofNReal& b) override {
    if (globs) fechasDeSorteo.push_back(globs->FechaInicioDelPaso->dt);
    for (int32_t i = iniRB; i <= finRB; ++i) b[static_cast<size_t>(i)] = base + nSorteos + (nX > 0 ? 100 * b[static_cast<size_t>(iniX)] : 0);
    ++nSorteos;
  }
  void ValorEsperadoBornera(TDAofNReal& b) override {
    ++nEsperados;
    for (int32_t i = iniRB; i <= finRB; ++i) b[static_cast<size_t>(i)] = esperado;
  }
  void EvolucionarEstado() override {
    for (int32_t i = 0; i < nX; ++i) bornera[static_cast<size_t>(iniXs + i)] = bornera[static_cast<size_t>(iniX + i)] + 1;
  }
  void RestaurarEstado() override {
    for (int32_t i = 0; i < nX; ++i) bornera[static_cast<size_t>(iniX + i)] = bornera[static_cast<size_t>(iniXs + i)];
  }
};

// x -> a * x + b.
class TFLineal : public TFRenR {
 public:
  NReal a, b;
  TFLineal(NReal a_, NReal b_) : a(a_), b(b_) {}
  NReal Evaluar(NReal x) override { return a * x + b; }
};

// (x, y) -> x - y.
class TFResta : public TFR2enR {
 public:
  NReal Evaluar(NReal x, NReal y) override { return x - y; }
};

inline void registrarClasesPrueba() {
  static std::once_flag una;
  std::call_once(una, [] {
    uglobs_Inicializar();
    uFuentesAleatorias_Inicializar();
    RegistrarClase<TFuentePrueba>("TFuentePrueba");
  });
}

// Prepares sources for a run of g and positions the sheet updater (forward or backward).
inline void prepararCorrida(TGlobs& g, std::initializer_list<TFuenteAleatoria*> fuentes, bool avanza = true) {
  for (TFuenteAleatoria* f : fuentes) f->PrepararMemoria(nullptr, &g);
  for (TFuenteAleatoria* f : fuentes) f->RegistrarFichas(nullptr);
  g.actualizadorFichas->Ordenar(avanza);
  g.actualizadorFichas->Inicializar(avanza ? *g.fechaIniSim : *g.fechaIniOpt,
                                    avanza ? *g.fechaFinSim : *g.fechaFinOpt);
}

// The step that starts at dt: sheets in force, then the calendar.
inline void irAlPaso(TGlobs& g, NReal dt) {
  g.actualizadorFichas->ActualizarA(TFecha(dt));
  ponerPaso(g, dt);
}
