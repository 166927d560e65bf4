#include "engine/ucorrida.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "actors/uGeneradores.h"
#include "actors/unodos.h"
#include "actors/uunidades.h"
#include "engine/usalasdejuego.h"
#include "model/ufechas.h"
#include "sources/uEsclavizador.h"
#include "sources/uFuentesAleatorias.h"
#include "thermal/ugter_basico.h"
#include "tests/registro_operaciones.h"
#include "tests/carpeta_pruebas.h"

namespace {

std::vector<std::string> registro;

void anotar(const std::string& quien, const std::string& que) { registro.push_back(quien + "." + que); }

// A generator that records the protocol calls; it draws availability and reports step results.
class TGeneradorRegistro : public TGenerador {
 public:
  TGeneradorRegistro(std::string n, TNodo* nodo_) : TGenerador(0, std::move(n), nullptr, nullptr, nullptr, nodo_) {}
  void InicioPaso() override { anotar(nombre, "InicioPaso"); }
  void SortearDisponibilidad(bool s) override { anotar(nombre, s ? "SortearDisponibilidad(T)" : "SortearDisponibilidad(F)"); }
  void CalcularCurvaHoraria() override { anotar(nombre, "CalcularCurvaHoraria"); }
  void LeerEstadoDesdeCF() override { anotar(nombre, "LeerEstadoDesdeCF"); }
  void CalcularPMediaDespachada() override {}
  void EscribirEstadoEnCF(bool e) override { anotar(nombre, e ? "EscribirEstadoEnCF(T)" : "EscribirEstadoEnCF(F)"); }
  void GuardarValorMarginal() override { anotar(nombre, "GuardarValorMarginal"); }
  void AcumularValorMarginal(NReal p) override { anotar(nombre, "AcumularValorMarginal(" + std::to_string(p) + ")"); }
};

// A load at a node that redefines nothing optional.
class TCargaMuda : public TActorUniNodal {
 public:
  TCargaMuda(std::string n, TNodo* nodo_) : TActorUniNodal(0, std::move(n), nullptr, nullptr, nullptr, nodo_) {}
  void InicioPaso() override { anotar(nombre, "InicioPaso"); }
  void CalcularCurvaHoraria() override { anotar(nombre, "CalcularCurvaHoraria"); }
  void GuardarValorMarginal() override { anotar(nombre, "GuardarValorMarginal"); }
};
const bool kOperaciones = registrarOperaciones<TNodo, TGTer_Basico, TGeneradorRegistro, TCargaMuda>();


// A source that records its calls; it may read other sources and hold one state variable.
class TFuenteRegistro : public TFuenteAleatoria {
 public:
  std::vector<const TFuenteAleatoria*> lee;
  bool conEstado = false;
  TFuenteRegistro(std::string n, int32_t durHoras = 0) : TFuenteAleatoria(0, std::move(n), durHoras, true) {
    *NombresDeBornes_Publicados = TDAofString{"x"};
  }
  void SortearBornera(TDAofNReal& b) override { b[0] = 1; }
  void ValorEsperadoBornera(TDAofNReal& b) override { b[0] = 1; }
  bool DependeDe(const TFuenteAleatoria* f) const override {
    for (auto* x : lee)
      if (x == f) return true;
    return false;
  }
  void SortearPaso(bool s) override {
    anotar(nombre, "SortearPaso");
    TFuenteAleatoria::SortearPaso(s);
  }
  void CalcularSalidasDelPaso() override { anotar(nombre, "CalcularSalidasDelPaso"); }
  void DimensionarEstado(int32_t& ixr, int32_t&, int32_t&, int32_t&) override {
    if (conEstado) ++ixr;
  }
  void LeerEstadoDesdeCF() override { anotar(nombre, "LeerEstadoDesdeCF"); }
  void EscribirEstadoEnCF(bool) override { anotar(nombre, "EscribirEstadoEnCF"); }
  void CalcularSalidasDesdeEstado() override { anotar(nombre, "CalcularSalidasDesdeEstado"); }
};

std::unique_ptr<TListaDeCosasConNombre> lista(const char* n) { return std::make_unique<TListaDeCosasConNombre>(0, n); }

// One node N1 with a load D1, a recording generator G1 and a basic thermal plant T1; sources
// a (reads b and the hourly h), b (with state) and h, drawn every hour in a 24-hour step.
struct Caso {
  TSalaDeJuego sala;
  TNodo* nodo;
  TGeneradorRegistro* g1;
  TGTer_Basico* t1;
  TFuenteRegistro *a, *b, *h;
  TCorrida corrida{sala};

  Caso() {
    uglobs_Inicializar();
    const NReal ini = EncodeDate(2030, 1, 1);
    sala.globs = std::make_unique<TGlobs>("globs", 0, std::make_unique<TFecha>(ini), std::make_unique<TFecha>(ini + 10),
                                          std::make_unique<TFecha>(ini), std::make_unique<TFecha>(ini),
                                          std::make_unique<TFecha>(ini + 20), TDAofNReal{4, 8, 12});
    sala.globs->tasaDeActualizacion = 0.1;
    sala.nods = lista("nods");
    sala.dems = lista("dems");
    sala.sums = lista("sums");
    sala.arcs = lista("arcs");
    sala.gens = lista("gens");
    sala.ComercioInternacional = lista("ci");
    sala.UsosGestionables = lista("ug");
    sala.listaFuentes = lista("fuentes");
    auto n = std::make_unique<TNodo>(0, "N1");
    nodo = n.get();
    sala.nods->Add(std::move(n));
    sala.dems->Add(std::make_unique<TCargaMuda>("D1", nodo));
    auto g = std::make_unique<TGeneradorRegistro>("G1", nodo);
    g1 = g.get();
    sala.gens->Add(std::move(g));
    auto lpd = std::make_unique<TFichasLPD>(0, "lpd", nullptr, typeid(TFichaGTer_Basico));
    lpd->Add(std::make_unique<TFichaGTer_Basico>(0, std::make_unique<TFecha>(0.0), nullptr, 100, 50, 0, nullptr, "", 1,
                                                 0, false, 0, 0, 0, 0));
    auto t = std::make_unique<TGTer_Basico>(0, "T1", nullptr, nullptr, nullptr, std::move(lpd), nodo, false, 0.0, false,
                                            false);
    t1 = t.get();
    sala.gens->Add(std::move(t));
    for (auto* l : sala.ListasDeActores())
      for (int32_t i = 0; l && i < l->Count(); ++i) sala.ListaDeActores.AgregarReferencia(l->Items(i));
    auto fa = std::make_unique<TFuenteRegistro>("a");
    auto fb = std::make_unique<TFuenteRegistro>("b");
    auto fh = std::make_unique<TFuenteRegistro>("h", 1);
    a = fa.get();
    b = fb.get();
    h = fh.get();
    a->lee = {b, h};
    b->conEstado = true;
    sala.listaFuentes->Add(std::move(fa));
    sala.listaFuentes->Add(std::move(fb));
    sala.listaFuentes->Add(std::move(fh));
  }
};

std::vector<std::string> nombres(const std::vector<TFuenteAleatoria*>& v) {
  std::vector<std::string> r;
  for (auto* f : v) r.push_back(f->nombre);
  return r;
}

}  // namespace

TEST(TCorrida, PreparacionArmaLosArreglosYListas) {
  Caso c;
  c.sala.globs->estado = CES_SIMULANDO;
  c.corrida.PrepararMemoriaYListados(true);
  TCorrida& k = c.corrida;
  ASSERT_EQ(k.Actores().size(), 4u);
  EXPECT_EQ(k.Actores()[0], c.nodo);
  EXPECT_EQ(k.Actores()[2], c.g1);
  ASSERT_EQ(k.GTers().size(), 1u);
  EXPECT_EQ(k.GTers()[0], c.t1);
  EXPECT_TRUE(k.GenHidraulicos().empty());
  // Only kinds that draw availability are asked to.
  ASSERT_EQ(k.ActoresConSorteo().size(), 2u);
  EXPECT_EQ(k.ActoresConSorteo()[0], c.g1);
  EXPECT_EQ(k.ActoresConSorteo()[1], c.t1);
  // b and h before a, which reads them; h drawn every hour is replaced by its slave.
  EXPECT_EQ(nombres(k.Fuentes()), (std::vector<std::string>{"b", "SubMuestreada_h", "a"}));
  EXPECT_NE(dynamic_cast<TEsclavizador*>(k.Fuentes()[1]), nullptr);
  EXPECT_EQ(c.h->esclavizador, k.Fuentes()[1]);
  EXPECT_EQ(c.sala.FuentesReemplazadas.Count(), 1);
  EXPECT_EQ(c.sala.BuscarCosa("h"), c.h);
  EXPECT_EQ(nombres(k.ListaFuentes_A()), (std::vector<std::string>{"b", "SubMuestreada_h"}));
  EXPECT_EQ(nombres(k.ListaFuentes_B()), (std::vector<std::string>{"a"}));
  EXPECT_EQ(c.sala.ListaFuentes_B.Count(), 1);
  // Merit lists of the node: suppliers are the generators, consumers the loads.
  ASSERT_EQ(c.nodo->oferentes.size(), 3u);
  EXPECT_EQ(c.nodo->oferentes[2], (std::vector<TActorNodal*>{c.g1, c.t1}));
  EXPECT_EQ(c.nodo->consumidores[0].size(), 1u);
  // Step values.
  EXPECT_EQ(c.sala.globs->NPasos, 10);
  EXPECT_DOUBLE_EQ(c.sala.globs->HorasDelPaso, 24.0);
  EXPECT_NEAR(c.sala.globs->fActPaso, std::pow(1.1, -24.0 / 8760.0), 1e-15);
  EXPECT_EQ(k.ContarVariablesDeEstado(), 1);
  k.ListarConEstado();
  EXPECT_EQ(nombres(k.lstFuentesConEstado()), (std::vector<std::string>{"b"}));
  EXPECT_EQ(k.lstActoresConEstado(), (std::vector<TActor*>{c.g1}));
  k.ListarConRestaurarEstado();
  EXPECT_EQ(nombres(k.lstFuentesRestaurar()), (std::vector<std::string>{"b", "SubMuestreada_h"}));
  k.ListarConResultadosDelPaso();
  EXPECT_EQ(k.lstActoresResultados(), (std::vector<TActor*>{c.g1, c.t1}));
}

// Every preparation recomputes the step's values: a new discount rate or a new horizon counts
// although the arrays are built only once.
TEST(TCorrida, CadaPreparacionRecalculaLosValoresDelPaso) {
  Caso c;
  c.sala.globs->estado = CES_SIMULANDO;
  c.corrida.PrepararMemoriaYListados(true);
  const TFuenteAleatoria* primera = c.corrida.Fuentes()[1];
  c.sala.globs->tasaDeActualizacion = 0.25;
  c.sala.globs->estado = CES_OPTIMIZANDO;
  c.corrida.PrepararMemoriaYListados(true);
  EXPECT_NEAR(c.sala.globs->fActPaso, std::pow(1.25, -24.0 / 8760.0), 1e-15);
  EXPECT_EQ(c.sala.globs->NPasos, 20);
  EXPECT_EQ(c.corrida.Fuentes()[1], primera);  // not wrapped twice
  EXPECT_EQ(c.sala.listaFuentes->Count(), 3);
}

TEST(TCorrida, SinRemuestreoCadaFuenteVaEnPersona) {
  Caso c;
  c.sala.globs->estado = CES_OPTIMIZANDO;
  c.corrida.PrepararMemoriaYListados(false);
  EXPECT_EQ(nombres(c.corrida.Fuentes()), (std::vector<std::string>{"b", "h", "a"}));
  EXPECT_EQ(c.sala.FuentesReemplazadas.Count(), 0);
  EXPECT_TRUE(c.corrida.ListaFuentes_B().empty());
}

TEST(TCorrida, LosGanchosDelPasoLlamanEnSuOrden) {
  Caso c;
  c.sala.globs->estado = CES_SIMULANDO;
  TCorrida& k = c.corrida;
  k.PrepararMemoriaYListados(false);
  k.PrepararActualizadorDeFichas(true);
  k.ContarVariablesDeEstado();
  k.ListarConEstado();
  c.sala.globs->pesoSorteo = 0.5;
  using V = std::vector<std::string>;
  auto paso = [&](const std::function<void()>& f) {
    registro.clear();
    f();
    return registro;
  };
  EXPECT_EQ(paso([&] { k.PrepararSorteosDelPaso(); }), (V{"D1.InicioPaso", "G1.InicioPaso"}));
  EXPECT_EQ(paso([&] { k.SortearPasoOpt(true); }),
            (V{"b.SortearPaso", "h.SortearPaso", "a.SortearPaso", "G1.SortearDisponibilidad(T)"}));
  // No resampled source: every source is computed in the ordinary way.
  EXPECT_EQ(paso([&] { k.ActualizarFuentesDelPaso(true); }),
            (V{"b.CalcularSalidasDelPaso", "h.CalcularSalidasDelPaso", "a.CalcularSalidasDelPaso"}));
  EXPECT_EQ(paso([&] { k.EscribirEstadoFuentes(true); }), (V{"b.EscribirEstadoEnCF"}));
  EXPECT_EQ(paso([&] { k.EscribirEstadoActores(false); }), (V{"G1.EscribirEstadoEnCF(F)"}));
  EXPECT_EQ(paso([&] { k.PostizarPaso(); }), (V{"D1.CalcularCurvaHoraria", "G1.CalcularCurvaHoraria"}));
  EXPECT_EQ(paso([&] { k.CargarEstadoDeEstrella(); }),
            (V{"b.LeerEstadoDesdeCF", "h.LeerEstadoDesdeCF", "a.LeerEstadoDesdeCF", "G1.LeerEstadoDesdeCF"}));
  EXPECT_EQ(paso([&] { k.GuardarValoresMarginales(); }), (V{"D1.GuardarValorMarginal", "G1.GuardarValorMarginal"}));
  EXPECT_EQ(paso([&] { k.AcumularValoresMarginales(); }), (V{"G1.AcumularValorMarginal(0.500000)"}));
}

TEST(TCorrida, ConRemuestreoLasDependientesSeSorteanDespues) {
  Caso c;
  c.sala.globs->estado = CES_SIMULANDO;
  TCorrida& k = c.corrida;
  k.PrepararMemoriaYListados(true);
  registro.clear();
  k.ActualizarFuentesDelPaso(true);
  // b is ordinary; a reads the resampled h, so it is drawn and computed after the first list.
  ASSERT_GE(registro.size(), 3u);
  EXPECT_EQ(registro.front(), "b.CalcularSalidasDelPaso");
  EXPECT_EQ(registro[registro.size() - 2], "a.SortearPaso");
  EXPECT_EQ(registro.back(), "a.CalcularSalidasDelPaso");
}

TEST(TCorrida, ReferenciasSinResolverFallanYQuedanEnErrRefs) {
  namespace fs = std::filesystem;
  const fs::path antes = fs::current_path();
  const fs::path d = CarpetaDePruebas() / ("tarvex_corrida_" + std::to_string(getpid()));
  fs::create_directories(d);
  fs::current_path(d);
  {
    Caso c;
    c.sala.globs->estado = CES_SIMULANDO;
    // An actor whose sheets refer to a source the case does not hold.
    struct TActorConRef : public TCargaMuda {
      using TCargaMuda::TCargaMuda;
      Ref<TCosaConNombre> otro;
      void RegistrarFichas(TCatalogoReferencias* cat) override {
        TCargaMuda::RegistrarFichas(cat);
        cat->RegistrarReferencia(this, "TFuenteRegistro", "fantasma", otro);
      }
    };
    registrarOperaciones<TActorConRef>();
    c.sala.dems->Add(std::make_unique<TActorConRef>("D2", c.nodo));
    c.sala.ListaDeActores.AgregarReferencia(c.sala.dems->Items(1));
    // The report goes to the case's output folder (created for it), never the current one.
    c.sala.carpetaCorrida = (d / "salida").string() + "/";
    try {
      c.corrida.PrepararMemoriaYListados(true);
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), "TSalaDeJuego.PrepararMemoriaYListados - Quedan referencias sin resolver");
    }
    EXPECT_TRUE(fs::exists(d / "salida" / "errRefs.txt"));
    EXPECT_FALSE(fs::exists(d / "errRefs.txt"));
  }
  fs::current_path(antes);
  fs::remove_all(d);
}

TEST(TCorrida, CasosDeBordeDeLaPreparacion) {
  {
    // A source drawn once per step (24 h) keeps its place.
    Caso c;
    c.h->durPasoDeSorteoEnHoras = 24;
    c.sala.globs->estado = CES_SIMULANDO;
    c.corrida.PrepararMemoriaYListados(true);
    EXPECT_EQ(nombres(c.corrida.Fuentes()), (std::vector<std::string>{"b", "h", "a"}));
  }
  {
    // A minute case of 10-minute steps: one block of 1/6 h.
    Caso c;
    c.h->durPasoDeSorteoEnHoras = 0;
    c.sala.globs->SalaMinutal = true;
    c.sala.globs->DurPaso_minutos = 10;
    c.sala.globs->estado = CES_SIMULANDO;
    c.corrida.PrepararMemoriaYListados(true);
    EXPECT_EQ(c.sala.globs->NPostes, 1);
    EXPECT_NEAR(c.sala.globs->durpos[0], 1.0 / 6.0, 1e-15);
    EXPECT_NEAR(c.sala.globs->fActPaso, std::pow(1.0 / 1.1, 1.0 / 52560.0), 1e-15);
  }
  {
    // A generator without per-block offered costs cannot enter the node's merit list.
    struct TSinCvSpot : public TGeneradorRegistro {
      using TGeneradorRegistro::TGeneradorRegistro;
      void PrepararMemoria(TCatalogoReferencias* cat, TGlobs* g) override {
        TGeneradorRegistro::PrepararMemoria(cat, g);
        cv_Spot.clear();
      }
    };
    registrarOperaciones<TSinCvSpot>();
    Caso c;
    c.sala.gens->Add(std::make_unique<TSinCvSpot>("G9", c.nodo));
    c.sala.globs->estado = CES_SIMULANDO;
    try {
      c.corrida.PrepararMemoriaYListados(true);
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()),
                "usalaDeJuego.PrepararMemoriaYListados, ERROR el generador: G9 no tiene cv_Spot definido");
    }
  }
}

// A kept basis is given back only to a dispatch of the same index, key and shape, within the range
// it was kept in; a solve with no optimum forgets it.
TEST(TBasesGuardadas, DaLaBaseSoloAlMismoPuntoClaveYForma) {
  TSimplex s(2, 2);  // x <= 1: -x + 1 >= 0, maximise x
  s.ponerElemento(1, 1, -1.0);
  s.ponerElemento(1, 2, 1.0);
  s.ponerElemento(2, 1, 1.0);
  ASSERT_EQ(s.Solucionar(), 0);
  TBasesGuardadas b;
  b.Guardar(5, 7, s);  // nothing opened: only the slot outside ranges exists
  EXPECT_EQ(b.Para(5, 7, 2, 2), nullptr);
  b.Guardar(TBasesGuardadas::kFueraDeRango, 7, s);
  EXPECT_NE(b.Para(TBasesGuardadas::kFueraDeRango, 7, 2, 2), nullptr);
  b.Abrir(4, 6);
  EXPECT_EQ(b.Para(TBasesGuardadas::kFueraDeRango, 7, 2, 2), nullptr);  // a new range drops everything
  b.Guardar(5, 7, s);
  b.Guardar(9, 7, s);  // outside the range: not kept
  EXPECT_NE(b.Para(5, 7, 2, 2), nullptr);
  EXPECT_EQ(b.Para(5, 8, 2, 2), nullptr);
  EXPECT_EQ(b.Para(5, 7, 3, 2), nullptr);
  EXPECT_EQ(b.Para(4, 7, 2, 2), nullptr);
  EXPECT_EQ(b.Para(9, 7, 2, 2), nullptr);
  EXPECT_GT(b.Bytes(), sizeof(TBasesGuardadas));
  TSimplex inf(2, 2);  // -x - 1 >= 0: infeasible
  inf.ponerElemento(1, 1, -1.0);
  inf.ponerElemento(1, 2, -1.0);
  ASSERT_NE(inf.Solucionar(), 0);
  b.Guardar(5, 7, inf);
  EXPECT_EQ(b.Para(5, 7, 2, 2), nullptr);
}

// Blocks are whole lines of the fastest coordinate (or pieces of a long line); a point's neighbour
// is the one before it on its line or, at a line's start, the same place on the line before, never
// outside its block.
TEST(TBloquesDeEstrellas, LineasEnterasYVecinosDentroDelBloque) {
  struct Caso {
    int32_t linea, tamano;
  };
  for (const Caso c : {Caso{1, 32}, Caso{2, 32}, Caso{5, 30}, Caso{10, 30}, Caso{20, 20}, Caso{40, 40}, Caso{64, 64},
                       Caso{65, 32}, Caso{101, 32}})
    EXPECT_EQ(TBloquesDeEstrellas::DeLaLinea(c.linea).tamano, c.tamano) << c.linea;
  const TBloquesDeEstrellas b = TBloquesDeEstrellas::DeLaLinea(5);  // 6 lines of 5
  struct Vecino {
    int32_t k, v;
  };
  for (const Vecino c : {Vecino{0, -1}, Vecino{1, 0}, Vecino{4, 3}, Vecino{5, 0}, Vecino{6, 5}, Vecino{25, 20},
                         Vecino{29, 28}, Vecino{30, -1}, Vecino{35, 30}, Vecino{31, 30}})
    EXPECT_EQ(b.Vecino(c.k), c.v) << c.k;
  const TBloquesDeEstrellas largo = TBloquesDeEstrellas::DeLaLinea(70);  // pieces of 32 of a line
  EXPECT_EQ(largo.Vecino(32), -1);
  EXPECT_EQ(largo.Vecino(64), -1);
  EXPECT_EQ(largo.Vecino(70), 69);  // the next line's start, in the block that began at 64
  EXPECT_EQ(largo.Vecino(96), -1);
}

TEST(TBloquesDeEstrellas, RangosDeBloquesEnteros) {
  using R = std::vector<std::pair<int32_t, int32_t>>;
  const TBloquesDeEstrellas b = TBloquesDeEstrellas::DeLaLinea(5);  // blocks of 30
  EXPECT_EQ(b.EnRangos(0, 99, 3), (R{{0, 59}, {60, 89}, {90, 99}}));
  EXPECT_EQ(b.EnRangos(0, 29, 3), (R{{0, 29}, {30, 29}, {30, 29}}));  // one block: the rest empty
  EXPECT_EQ(b.EnRangos(0, -1, 2), (R{{0, -1}, {0, -1}}));
  EXPECT_EQ(b.EnRangosQueAchican(0, 299, 2), (R{{0, 89}, {90, 149}, {150, 209}, {210, 239}, {240, 269}, {270, 299}}));
  EXPECT_EQ(b.EnRangosQueAchican(0, -1, 4), (R{{0, -1}}));
  for (const int32_t n : {1, 2, 3, 7, 50}) {
    const R r = b.EnRangos(0, 1000, n);
    int32_t siguiente = 0;
    for (const auto& [d, h] : r) {
      if (h < d) continue;
      EXPECT_EQ(d, siguiente);
      EXPECT_EQ(d % 30, 0);
      siguiente = h + 1;
    }
    EXPECT_EQ(siguiente, 1001) << n;
  }
}

// A point with no basis of its own takes its neighbour's in the block, within the range; off, none.
TEST(TBasesGuardadas, UnPuntoSinBaseTomaLaDeSuVecinoEnElBloque) {
  TSimplex s(2, 2);
  s.ponerElemento(1, 1, -1.0);
  s.ponerElemento(1, 2, 1.0);
  s.ponerElemento(2, 1, 1.0);
  ASSERT_EQ(s.Solucionar(), 0);
  TBasesGuardadas b;
  b.Abrir(30, 89, TBloquesDeEstrellas::DeLaLinea(5));
  b.Guardar(30, 7, s);
  EXPECT_NE(b.Para(31, 7, 2, 2), nullptr);  // from 30
  EXPECT_NE(b.Para(35, 7, 2, 2), nullptr);  // a line's start: from 30
  EXPECT_EQ(b.Para(32, 7, 2, 2), nullptr);  // 31 kept nothing
  EXPECT_EQ(b.Para(31, 8, 2, 2), nullptr);  // another key
  EXPECT_EQ(b.Para(31, 7, 3, 2), nullptr);  // another shape
  b.Guardar(59, 7, s);
  EXPECT_EQ(b.Para(60, 7, 2, 2), nullptr);  // a block's first point
  EXPECT_EQ(b.cntDeVecino, 2);
  TBasesGuardadas::conVecinos = false;
  EXPECT_EQ(b.Para(31, 7, 2, 2), nullptr);
  EXPECT_NE(b.Para(30, 7, 2, 2), nullptr);  // its own still
  TBasesGuardadas::conVecinos = true;
}
