// Helpers of the reservoir-plant tests: a source whose terminals the test writes, a sheet
// with a simple level-volume curve, and a plant on a node with its sheet in force.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hydro_renewables/uHidroConEmbalse.h"
#include "model/uactualizadorlpd.h"
#include "state/uEstados.h"
#include "tests/actors/actores_prueba.h"

class TFuenteFijaHidro : public TFuenteAleatoria {
 public:
  TFuenteFijaHidro(std::string n, std::vector<std::string> bornes) : TFuenteAleatoria(0, std::move(n), 0, true) {
    *NombresDeBornes_Publicados = std::move(bornes);
  }
  void SortearBornera(TDAofNReal&) override {}
  void ValorEsperadoBornera(TDAofNReal&) override {}
};

// A future-cost table whose derivative the test sets.
class TCFDerivadaFija : public TAdminEstados {
 public:
  NReal dMasFijo = 0, dMenosFijo = 0;
  NInt kTPedido = -1;
  TCFDerivadaFija() : TAdminEstados(1, 0, 4) {}
  void derivadaConBorde(NInt, NInt kT, NReal& dMas, NReal& dMenos, NInt& borde, NReal& fraccion) override {
    kTPedido = kT;
    dMas = dMasFijo;
    dMenos = dMenosFijo;
    borde = 0;
    fraccion = 0;
  }
};

inline void registrarClasesHidroPrueba() {
  static std::once_flag una;
  std::call_once(una, [] {
    registrarClasesActoresPrueba();
    uHidroConEmbalse_Inicializar();
  });
}

// Levels 0..10 m over volumes 0, 40, 100 hm3 (quadratic: B = 60, C2 = 80); head about 55 m over a
// tailwater at -50 m; one unit of 100 MW and 200 m3/s. F: the sheet's kind, a reservoir sheet.
template <class F = TFichaHidroConEmbalse>
std::unique_ptr<F> fichaDePrueba(NReal dt = EncodeDate(2000, 1, 1)) {
  auto f = std::make_unique<F>(0, std::make_unique<TFecha>(dt), nullptr);
  f->hmin = 0;
  f->hmax = 10;
  f->PuntosCotaVolumen_h = {0, 5, 10};
  f->PuntosCotaVolumen_V = {0, 40, 100};
  f->hDescarga = -50;
  f->ren = 0.9;
  f->Pmax_Gen = 100;
  f->Qmax_Turb = 200;
  f->fDispo = 1;
  f->cotaMV0 = 0;
  f->cotaMV1 = 10;
  f->QMV1 = 1000;
  f->cotaControlCrecida_Inicio = 10;
  f->cotaControlCrecida_Medio = 11;
  f->cotaControlCrecida_Pleno = 12;
  f->saltoMinimoOperativo = 0.1;
  return f;
}

// The start of a step for the actors as a run does it: their step start, the availability draws,
// the hourly demand curves and the hours of each block.
inline void IniciarPasoDeActores(TGlobs& g, const std::vector<TActor*>& as) {
  for (TActor* a : as) a->InicioPaso();
  for (TActor* a : as) a->SortearDisponibilidad(false);
  g.LimpiarDemandaNetaHoraria();
  for (TActor* a : as) a->CalcularCurvaHoraria();
  g.AsignarHorasAPostes();
}

// One dispatch of the actors as a run builds it, the problem's columns and rows named by them;
// the upstream inflows of the plants conAportes go in after the coefficients. Every actor reads
// the solution when there is one. Returns the solver's code.
inline int32_t DespachoConNombres(const std::vector<TActor*>& as, const std::vector<TGeneradorHidraulico*>& conAportes,
                                  std::unique_ptr<TMIPSimplex>& spx) {
  int32_t ivar = 1, ivae = 1, ires = 1;
  for (TActor* a : as) a->ReservarIndicesLP(ivar, ivae, ires);
  auto nombreCol = [as](std::string& s, int32_t j) {
    for (TActor* a : as)
      if (a->NombreColumnaLP(j, s)) return;
    s = "??_x" + std::to_string(j);
  };
  auto nombreFila = [as](std::string& s, int32_t i) {
    for (TActor* a : as)
      if (a->NombreFilaLP(i, s)) return;
    s = "??_y" + std::to_string(i);
  };
  spx = TMIPSimplex::Create_init(ires, ivar, ivae - 1, nombreCol, nombreFila);
  for (TActor* a : as) a->CargarCoeficientesLP(*spx);
  for (TGeneradorHidraulico* h : conAportes) h->cargarAportesAguasArriba(*spx);
  for (TActor* a : as) a->FijarCotasLP(*spx);
  const int32_t r = spx->Solucionar();
  if (r >= 0)
    for (TActor* a : as) a->LeerSolucionLP(*spx);
  return r;
}

inline std::unique_ptr<TFichasLPD> listaDeFichas(std::unique_ptr<TFichaHidroConEmbalse> f) {
  auto l = std::make_unique<TFichasLPD>(0, "lpd", nullptr, typeid(TFichaHidroConEmbalse));
  l->Add(std::move(f));
  return l;
}

// A plant with its sheet in force in the step of globs.
struct TPlantaEnPaso {
  std::unique_ptr<THidroConEmbalse> p;
  explicit TPlantaEnPaso(TGlobs* g, TNodo* nodo, std::string nombre = "H", NReal hIni = 5,
                         std::unique_ptr<TFichaHidroConEmbalse> ficha = fichaDePrueba(),
                         TFuenteAleatoria* fuente = nullptr, std::string borne = {}, bool manual = true) {
    p = std::make_unique<THidroConEmbalse>(0, std::move(nombre), nullptr, nullptr, nullptr, nodo, hIni, 5,
                                           listaDeFichas(std::move(ficha)), fuente, std::move(borne), manual);
    p->PrepararMemoria(nullptr, g);
    p->RegistrarFichas(nullptr);
  }
};

// Sheets in force at step 1.
inline void activarFichas(TGlobs& g) {
  g.actualizadorFichas->Ordenar(true);
  g.actualizadorFichas->Inicializar(*g.fechaIniSim, *g.fechaFinSim);
  g.SetPaso(1);
  g.actualizadorFichas->ActualizarA(*g.FechaInicioDelPaso);
}
