// Pieces of the network actor tests: a fixed load, a source whose terminals the test writes, and
// a scene of two nodes whose actors are dispatched on a real TMIPSimplex.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "actors/uunidades.h"
#include "sources/uFuentesAleatorias.h"
#include "tests/actors/actores_prueba.h"

namespace red_prueba {

// Withdraws D MW from its node in every block.
class TCargaFija : public TActorUniNodal {
 public:
  TDAofNReal D;
  TCargaFija(std::string n, TNodo* nodo_, TDAofNReal D_)
      : TActorUniNodal(0, std::move(n), nullptr, nullptr, nullptr, nodo_), D(std::move(D_)) {}
  void CargarCoeficientesLP(TSimplex& spx) override {
    for (int32_t k = 0; k < globs->NPostes; ++k) spx.sumarElemento(iresNodo() + k, spx.nc, -D[static_cast<size_t>(k)]);
  }
};

class TFuenteFija : public TFuenteAleatoria {
 public:
  TFuenteFija(std::string n, std::vector<std::string> bornes) : TFuenteAleatoria(0, std::move(n), 0, true) {
    *NombresDeBornes_Publicados = std::move(bornes);
  }
  void SortearBornera(TDAofNReal&) override {}
  void ValorEsperadoBornera(TDAofNReal&) override {}
};

// A unit sheet list of n installed units of one type.
inline std::unique_ptr<TFichasLPD> unidades(int32_t n) {
  auto l = CrearLpdUnidadesPorDefecto(1);
  static_cast<TFichaUnidades*>(l->GetFicha(0))->nUnidades_Instaladas[0] = n;
  return l;
}

// The actor's unit sheet in force (no sheet updater in these tests).
inline void conUnidades(TActor& a) { a.fichaUnidades = static_cast<TFichaUnidades*>(a.lpdUnidades->GetFicha(0)); }

struct TEscenaRed {
  std::unique_ptr<TGlobs> g;
  TNodo n1{0, "N1"}, n2{0, "N2"};
  TFuenteFija fuente{"F", {"precio", "cond"}};
  std::unique_ptr<TMIPSimplex> spx;

  explicit TEscenaRed(const TDAofNReal& durpos) : g(globsDePrueba(durpos)) {
    g->PostesMonotonos = false;
    g->FechaInicioDelPaso = std::make_unique<TFecha>(fechaDt(2020, 1, 1));
    g->FechaFinDelPaso = std::make_unique<TFecha>(fechaDt(2020, 1, 1) + g->HorasDelPaso / 24.0);
    n1.PrepararMemoria(nullptr, g.get());
    n2.PrepararMemoria(nullptr, g.get());
    fuente.PrepararMemoria(nullptr, g.get());
  }
  void preparar(TActor& a) {
    a.PrepararMemoria(nullptr, g.get());
    conUnidades(a);
  }
  // The nodes first, as the case orders its actors.
  int32_t despachar(std::vector<TActor*> actores) {
    actores.insert(actores.begin(), {&n1, &n2});
    return ::despachar(actores, spx);
  }
};

}  // namespace red_prueba
