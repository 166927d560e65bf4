// A small case whose optimal policy is known, for the optimisation tests and benchmarks: a store of
// energy on a grid, filled by a per-step inflow from a source and released into the node, beside a
// two-tier supply that serves a per-step demand.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "actors/uActorNodal.h"
#include "actors/unodos.h"
#include "engine/usalasdejuego.h"
#include "model/uglobs.h"
#include "numerics/usimplex.h"
#include "sources/uFuenteConstante.h"
#include "sources/uFuenteUniforme.h"
#include "state/uEstados.h"
#include "tests/registro_operaciones.h"
#include "tests/carpeta_pruebas.h"

namespace almacen_prueba {

namespace fs = std::filesystem;

constexpr NReal kHoras = 24.0;

// Serves the node's demand D[k] of step k: t1 up to P1 at c1 USD/MWh, t2 unbounded at c2.
class TSistemaPrueba : public TActorUniNodal {
 public:
  std::vector<NReal> D;
  NReal P1 = 0, c1 = 0, c2 = 0;
  TSistemaPrueba(TNodo* n, std::vector<NReal> D_, NReal P1_, NReal c1_, NReal c2_)
      : TActorUniNodal(0, "Sistema", nullptr, nullptr, nullptr, n), D(std::move(D_)), P1(P1_), c1(c1_), c2(c2_) {}
  NReal demanda() const { return D[static_cast<size_t>(globs->kpaso_ - 1)]; }
  void ReservarIndicesLP(int32_t& ivar_, int32_t&, int32_t&) override {
    ivar = ivar_;
    ivar_ += 2;
  }
  void CargarCoeficientesLP(TSimplex& spx) override {
    const int32_t r = iresNodo();
    spx.ponerElemento(r, ivar, 1.0);
    spx.ponerElemento(r, ivar + 1, 1.0);
    spx.ponerElemento(r, spx.nc, -demanda());
    spx.ponerElemento(spx.nf, ivar, -c1 * kHoras);
    spx.ponerElemento(spx.nf, ivar + 1, -c2 * kHoras);
  }
  void FijarCotasLP(TSimplex& spx) override { spx.set_cotaSuperior(ivar, P1); }
  void LeerSolucionLP(TSimplex& spx) override {
    cdp = kHoras * (c1 * spx.valorVariable(ivar) + c2 * spx.valorVariable(ivar + 1));
  }
};

// Stored energy V [MWh] on a grid over [0, Vmax]; inflow a from the source's first output; release
// r [MW] up to rmax into the node; free spill. The next step's cost is taken by its segments
// (the table is convex in V), so the dispatch's optimum is that of the dynamic programme; or, with
// segmentos false, by the table's slope at V (the water value of a hydro plant), a problem whose
// size does not grow with the grid.
class TAlmacenPrueba : public TActorUniNodal {
 public:
  NReal Vmax = 0, rmax = 0;
  int32_t nPuntos = 0;
  TFuenteAleatoria* fuente = nullptr;
  NReal V = 0, Vfin = 0, a = 0;
  int32_t fallarEnPaso = 0;
  bool conEstado = true;
  bool segmentos = true;
  std::string nombreVar = "V_Almacen";
  std::map<std::pair<int32_t, int32_t>, NReal> aportes;  // (step, chronicle) -> inflow seen
  int32_t iFilas = 0;
  std::function<NReal()> leerAporte;  // the inflow; nil: the source's first terminal

  TAlmacenPrueba(TNodo* n, TFuenteAleatoria* f, NReal Vmax_, int32_t np, NReal rmax_)
      : TActorUniNodal(0, "Almacen", nullptr, nullptr, nullptr, n), Vmax(Vmax_), rmax(rmax_), nPuntos(np), fuente(f) {}
  void DimensionarEstado(int32_t& ixr_, int32_t&, int32_t&, int32_t&) override {
    if (conEstado) ixr = ixr_++;
  }
  void DeclararVariablesDeEstado(TAdminEstados& cf) override {
    cf.Registrar_Continua(ixr, 0, Vmax, nPuntos, nombreVar, "MWh");
  }
  void LeerEstadoDesdeCF() override { V = globs->CF->xr[static_cast<size_t>(ixr)]; }
  void EscribirEstadoEnCF(bool) override { globs->CF->xr[static_cast<size_t>(ixr)] = V; }
  void RestaurarEstado() override { V = Vfin; }
  void InicioCronica() override {
    TActorUniNodal::InicioCronica();
    V = Vfin = 0;
  }
  void EscribirEstadoOpt(std::ostream& f) override { f << '\t' << V; }
  void EscribirValorOpt(std::ostream& f) override { f << '\t' << a; }

  void ReservarIndicesLP(int32_t& ivar_, int32_t&, int32_t& ires_) override {
    ivar = ivar_;
    ivar_ += segmentos ? 3 : 2;  // r, spill, future cost
    ires = ires_;
    ires_ += 2 + (segmentos ? nPuntos - 1 : 0);
  }
  void CargarCoeficientesLP(TSimplex& spx) override {
    TGlobs& g = *globs;
    if (g.kpaso_ == fallarEnPaso) throw std::runtime_error("falla de prueba");
    a = leerAporte ? leerAporte() : fuente->bornera[0];
    aportes[{g.kpaso_, g.kcronica}] = a;
    const int32_t r = ivar, s = ivar + 1, th = ivar + 2;
    spx.ponerElemento(iresNodo(), r, 1.0);
    // 0 <= V + a - r h - s <= Vmax
    spx.ponerElemento(ires, r, -kHoras);
    spx.ponerElemento(ires, s, -1.0);
    spx.ponerElemento(ires, spx.nc, V + a);
    spx.ponerElemento(ires + 1, r, kHoras);
    spx.ponerElemento(ires + 1, s, 1.0);
    spx.ponerElemento(ires + 1, spx.nc, Vmax - V - a);
    if (!segmentos) {
      NReal dMas = 0, dMenos = 0;
      g.CF->derivada(ixr, g.kpaso_ + 1, dMas, dMenos);
      spx.ponerElemento(spx.nf, r, g.fActPaso * dMenos * kHoras);
      spx.ponerElemento(spx.nf, s, g.fActPaso * dMenos);
      return;
    }
    // th >= F_j + m_j (V' - x_j) on every segment of the next step's frame
    const TConstelacion& c = *g.CF->constelacion;
    const NReal dx = Vmax / (nPuntos - 1);
    for (int32_t j = 0; j + 1 < nPuntos; ++j) {
      const NReal Fj = c.CFEnOrdinal(g.kpaso_ + 1, j), Fk = c.CFEnOrdinal(g.kpaso_ + 1, j + 1);
      const NReal m = (Fk - Fj) / dx;
      const int32_t fila = ires + 2 + j;
      spx.ponerElemento(fila, th, 1.0);
      spx.ponerElemento(fila, r, m * kHoras);
      spx.ponerElemento(fila, s, m);
      spx.ponerElemento(fila, spx.nc, -Fj - m * (V + a - j * dx));
    }
    spx.ponerElemento(spx.nf, th, -g.fActPaso);
  }
  void FijarCotasLP(TSimplex& spx) override { spx.set_cotaSuperior(ivar, rmax); }
  void LeerSolucionLP(TSimplex& spx) override {
    Vfin = V + a - spx.valorVariable(ivar) * kHoras - spx.valorVariable(ivar + 1);
    Vfin = std::clamp(Vfin, 0.0, Vmax);
    cdp = 0;
  }
};
inline const bool kOperacionesAlmacen = registrarOperaciones<TNodo, TSistemaPrueba, TAlmacenPrueba>();


struct Caso {
  fs::path carpeta;
  std::unique_ptr<TSalaDeJuego> sala;
  TSistemaPrueba* sistema = nullptr;
  TAlmacenPrueba* almacen = nullptr;
  static constexpr NReal Vmax = 4800, rmax = 150, P1 = 100, c1 = 40, c2 = 120;
  static constexpr int32_t nPuntos = 5;

  // sorteos: inflow uniform on [aMin, aMax]; else constant at aMin.
  Caso(const std::string& nombre, bool sorteos, NReal aMin, NReal aMax = 0, int32_t np = nPuntos) {
    carpeta = CarpetaDePruebas() / ("tarvex_opt_" + std::to_string(getpid()) + "_" + nombre);
    fs::remove_all(carpeta);
    fs::create_directories(carpeta);
    const NReal ini = static_cast<NReal>(DiaDeFechaCivil(2025, 1, 1));
    auto s = std::make_unique<TSalaDeJuego>();
    s->nombre = "sala";
    s->globs = std::make_unique<TGlobs>("globs", 0, std::make_unique<TFecha>(ini), std::make_unique<TFecha>(ini + 3),
                                        std::make_unique<TFecha>(ini), std::make_unique<TFecha>(ini),
                                        std::make_unique<TFecha>(ini + 3), TDAofNReal{kHoras});
    TGlobs& g = *s->globs;
    g.tasaDeActualizacion = 0.1;
    g.SortearOpt = sorteos;
    g.NCronicasOpt = 4;
    g.semilla_inicial_opt = 31;
    s->gens = std::make_unique<TListaDeCosasConNombre>(0, "Generadores");
    s->dems = std::make_unique<TListaDeCosasConNombre>(0, "Demandas");
    s->sums = std::make_unique<TListaDeCosasConNombre>(0, "Suministros");
    s->nods = std::make_unique<TListaDeCosasConNombre>(0, "Nodos");
    s->arcs = std::make_unique<TListaDeCosasConNombre>(0, "Arcos");
    s->ComercioInternacional = std::make_unique<TListaDeCosasConNombre>(0, "Comercio Internacional");
    s->UsosGestionables = std::make_unique<TListaDeCosasConNombre>(0, "UsosGestionables");
    s->listaFuentes = std::make_unique<TListaDeCosasConNombre>(0, "fuentes");
    s->Combustibles = std::make_unique<TListaDeCosasConNombre>(0, "Combustibles");
    s->enganchesContinuos = std::make_unique<TListaDeCosas>(0, "EnganchesContinuos");
    s->enganchesDiscretos = std::make_unique<TListaDeCosas>(0, "EnganchesDiscretos");
    s->EscenarioActivo = "base";
    s->Escenarios = std::make_unique<TListaEscenarios>("Escenarios");
    auto esc = std::make_unique<TEscenario_rec>("base");
    s->EscenarioActivoRec = esc.get();
    s->Escenarios->Add(std::move(esc));
    s->carpetaCorrida = carpeta.string() + "/";
    s->carpetaSala = carpeta.string() + "/";

    std::unique_ptr<TFuenteAleatoria> f;
    if (sorteos) {
      auto u = std::make_unique<TFuenteUniforme>(0, "Aporte", 0, true, TDAofString{"a"});
      u->AgregarFicha(std::make_unique<TFichaFuenteUniforme>(0, ini - 10, aMin, aMax));
      f = std::move(u);
    } else {
      auto c = std::make_unique<TFuenteConstante>(0, "Aporte", 0, false, TDAofString{"a"});
      c->AgregarFicha(std::make_unique<TFichaFuenteConstante>(0, ini - 10, aMin));
      f = std::move(c);
    }
    auto nodo = std::make_unique<TNodo>(0, "Centro");
    auto sis = std::make_unique<TSistemaPrueba>(nodo.get(), std::vector<NReal>{180, 60, 140}, P1, c1, c2);
    auto alm = std::make_unique<TAlmacenPrueba>(nodo.get(), f.get(), Vmax, np, rmax);
    sistema = sis.get();
    almacen = alm.get();
    s->ListaDeActores.AgregarReferencia(nodo.get());
    s->ListaDeActores.AgregarReferencia(sistema);
    s->ListaDeActores.AgregarReferencia(almacen);
    s->nods->Add(std::move(nodo));
    s->UsosGestionables->Add(std::move(sis));
    s->UsosGestionables->Add(std::move(alm));
    s->listaFuentes->Add(std::move(f));
    sala = std::move(s);
  }
  ~Caso() {
    sala.reset();
    std::error_code ec;
    fs::remove_all(carpeta, ec);
  }
  TGlobs& g() { return *sala->globs; }
  TAdminEstados& cf() { return *sala->globs->CF; }
  std::vector<std::string> archivos() const {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(carpeta)) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }
};

}  // namespace almacen_prueba
